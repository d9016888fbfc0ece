// The print preview: how long it takes from opening to the first page
// drawn, and to the thumbnails in view drawn after it, on a statement of
// 200 pages against one of 2. A preview that read or drew every page at
// opening would grow with the pages; this one should cost about the same.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>

#include "runtime/preview/preview_dialog.h"
#include "runtime/preview/preview_page_view.h"
#include "runtime/preview/thumbnail_panel.h"
#include "runtime/wmf/metafile.h"

namespace {

using rt::wmf::FontSpec;
using rt::wmf::HAlign;

// Pages shaped like a statement's: a header, then forty-five schedule
// lines of dates, periods and right-aligned amounts.
rt::wmf::Page statementPage(int number) {
  FontSpec title;
  title.weight = 700;
  rt::wmf::Page page;
  page.texts.push_back({2094 + 1932, 1188, "Impresion de Libranzas", title, HAlign::Center});
  page.texts.push_back({396, 1011, "COMPA\xD1\xCD" "A DE PRUEBA S.A.", FontSpec{}, HAlign::Center});
  page.texts.push_back({6740, 1011, "Pagina " + std::to_string(number), FontSpec{}, HAlign::Left});
  for (int line = 0; line < 45; ++line) {
    const int y = 1604 + 21 + line * 177;
    const std::string n = std::to_string(1'000'000 + line * 12'345 + number);
    page.texts.push_back({614, y, "15.03.2024", FontSpec{}, HAlign::Left});
    page.texts.push_back({1500, y, std::to_string(line + 1), FontSpec{}, HAlign::Left});
    page.texts.push_back({614 + 2240 - 60, y, "12,345", FontSpec{}, HAlign::Right});
    page.texts.push_back({614 + 3073 - 60, y, "1,012,345", FontSpec{}, HAlign::Right});
    page.texts.push_back({614 + 3969 - 60, y, n, FontSpec{}, HAlign::Right});
    page.texts.push_back({614 + 5865, y, "0401", FontSpec{}, HAlign::Left});
  }
  page.lines.push_back({354, 1604, 8135, 1604, 10, 0});
  return page;
}

struct PageFiles {
  explicit PageFiles(int count) {
    for (int n = 1; n <= count; ++n) {
      paths.push_back(dir.filePath(QStringLiteral("page%1.wmf").arg(n)).toStdString());
      rt::wmf::writeFile(statementPage(n), paths.back());
    }
  }
  QTemporaryDir dir;
  std::vector<std::string> paths;
};

// Notes when the page view has been drawn the first time. The paint is
// handed on from here so that its end is known: processEvents goes on to
// whatever comes after it (the thumbnails) before it returns.
class FirstPaint : public QObject {
 public:
  std::optional<std::chrono::steady_clock::time_point> done;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || done) return false;
    static_cast<QObject*>(watched)->event(event);
    done = std::chrono::steady_clock::now();
    return true;
  }
};

enum class Until { PageDrawn, ThumbnailsDrawn };

bool thumbnailsInViewDrawn(const rt::ThumbnailPanel& panel) {
  const auto [first, last] = panel.pagesInView();
  for (int page = first; page >= 1 && page <= last; ++page)
    if (!panel.model().hasPicture(page)) return false;
  return true;
}

const char* label(Until until) {
  return until == Until::PageDrawn ? "until the first page is drawn" : "until the thumbnails are drawn";
}

// Milliseconds from opening the preview until its page view has been
// drawn, or until the thumbnails in view have been drawn as well.
double millisecondsToOpen(const std::vector<std::string>& pages, Until until) {
  const auto start = std::chrono::steady_clock::now();
  rt::PreviewDialog dialog(rt::wmf::inFiles(pages), {});
  FirstPaint paint;
  dialog.pageView()->viewport()->installEventFilter(&paint);
  dialog.show();
  while (!paint.done) QApplication::processEvents(QEventLoop::AllEvents, 10);
  auto end = *paint.done;
  if (until == Until::ThumbnailsDrawn) {
    while (!thumbnailsInViewDrawn(*dialog.thumbnails()))
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    end = std::chrono::steady_clock::now();
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void OpenPreview(benchmark::State& state) {
  const PageFiles files(static_cast<int>(state.range(0)));
  const Until until = state.range(1) == 0 ? Until::PageDrawn : Until::ThumbnailsDrawn;
  for (auto _ : state) state.SetIterationTime(millisecondsToOpen(files.paths, until) / 1000);
  state.SetLabel(label(until));
}
BENCHMARK(OpenPreview)
    ->ArgsProduct({{2, 200}, {0, 1}})
    ->ArgNames({"pages", "thumbnails"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Both openings in every iteration, so that the ratio compares like with
// like (the same fonts held, the same machine load).
void OpenPreview200Against2(benchmark::State& state) {
  const PageFiles two(2);
  const PageFiles twoHundred(200);
  const Until until = state.range(0) == 0 ? Until::PageDrawn : Until::ThumbnailsDrawn;
  double shortTotal = 0, longTotal = 0;
  for (auto _ : state) {
    shortTotal += millisecondsToOpen(two.paths, until);
    longTotal += millisecondsToOpen(twoHundred.paths, until);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ms_2_pages"] = shortTotal / iterations;
  state.counters["ms_200_pages"] = longTotal / iterations;
  state.counters["ratio_200_to_2"] = longTotal / shortTotal;
  state.SetLabel(label(until));
}
BENCHMARK(OpenPreview200Against2)->ArgName("thumbnails")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
