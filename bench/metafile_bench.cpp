// Page images: how fast a statement's pages become metafiles, how large
// they are, and how fast they are drawn onto an image.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "runtime/wmf/metafile.h"

namespace {

using rt::wmf::FontSpec;
using rt::wmf::HAlign;

// Forty pages shaped like a statement's: a header, then fifty schedule
// lines of right-aligned amounts, about sixty runs per page.
std::vector<rt::wmf::Page> statementPages() {
  FontSpec title;
  title.weight = 700;
  std::vector<rt::wmf::Page> pages(40);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    auto& page = pages[p];
    page.texts.push_back({2094 + 1932, 1188, "Impresion de Libranzas", title, HAlign::Center});
    page.texts.push_back({396, 1011, "COMPA\xD1\xCD" "A DE PRUEBA S.A.", FontSpec{}, HAlign::Center});
    page.texts.push_back({6740, 1011, "Pagina " + std::to_string(p + 1), FontSpec{}, HAlign::Left});
    page.texts.push_back({6739, 1188, "Fecha :", FontSpec{}, HAlign::Right});
    page.texts.push_back({7125, 1188, "15.03.2024", FontSpec{}, HAlign::Left});
    for (int line = 0; line < 11; ++line) {
      const int y = 1604 + 21 + line * 177;
      const std::string n = std::to_string(1'000'000 + line * 12'345 + static_cast<int>(p));
      page.texts.push_back({614 + 1417 - 60, y, n.substr(0, 1) + "," + n.substr(1, 3) + "," + n.substr(4),
                            FontSpec{}, HAlign::Right});
      page.texts.push_back({614 + 2240 - 60, y, "12,345", FontSpec{}, HAlign::Right});
      page.texts.push_back({614 + 3073 - 60, y, "1,012,345", FontSpec{}, HAlign::Right});
      page.texts.push_back({614 + 3969 - 60, y, n, FontSpec{}, HAlign::Right});
      page.texts.push_back({614 + 5865, y, "0401", FontSpec{}, HAlign::Left});
    }
    page.lines.push_back({354 + 969, 9000, 354 + 5886, 9000, 0, 0});
  }
  return pages;
}

void EncodePages(benchmark::State& state) {
  const auto pages = statementPages();
  std::size_t bytes = 0, encoded = 0;
  for (auto _ : state) {
    for (const auto& page : pages) {
      auto file = rt::wmf::encode(page);
      bytes += file.size();
      benchmark::DoNotOptimize(file.data());
    }
    encoded += pages.size();
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(encoded), benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = static_cast<double>(bytes) / static_cast<double>(encoded);
}
BENCHMARK(EncodePages);

void DecodePages(benchmark::State& state) {
  std::vector<std::vector<unsigned char>> files;
  for (const auto& page : statementPages()) files.push_back(rt::wmf::encode(page));
  std::size_t decoded = 0;
  for (auto _ : state) {
    for (const auto& file : files) benchmark::DoNotOptimize(rt::wmf::decode(file));
    decoded += files.size();
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(decoded), benchmark::Counter::kIsRate);
}
BENCHMARK(DecodePages);

// Pages drawn at 100 pixels per inch, the size of a preview page.
void PlayPages(benchmark::State& state) {
  const auto pages = statementPages();
  QImage image(850, 1100, QImage::Format_RGB32);
  std::size_t played = 0;
  for (auto _ : state) {
    for (const auto& page : pages) {
      image.fill(Qt::white);
      QPainter painter(&image);
      rt::wmf::play(page, painter, QRectF(0, 0, 850, 1100));
    }
    played += pages.size();
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(played), benchmark::Counter::kIsRate);
}
BENCHMARK(PlayPages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
