// Where the characters of a page stand, and finding and selecting them
// (see page_text.h).
#include "runtime/preview/page_text.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <memory>
#include <numeric>

namespace rt {
namespace {

// run.x is the anchor that the alignment refers to, not always the left edge: with x 1000 and
// advance 300 the text starts at 1000, 850 or 700.
double alignedLeft(const wmf::TextRun& run, double advance) {
  switch (run.align) {
    case wmf::HAlign::Left: return run.x;
    case wmf::HAlign::Center: return run.x - advance / 2;
    case wmf::HAlign::Right: return run.x - advance;
  }
  // Reached only by a value outside the enumerators, which is placed as left-aligned.
  return run.x;
}

// A statement's pages hold two or three fonts: one metrics object each.
class MetricsByFont {
 public:
  // The reference stays good while entries_ grows, because each metrics object has its own heap
  // allocation and only the pointers move.
  const QFontMetricsF& of(const wmf::FontSpec& wanted) {
    for (const auto& [known, metrics] : entries_)
      if (wmf::sameFont(known, wanted)) return *metrics;
    entries_.emplace_back(wanted, std::make_unique<QFontMetricsF>(wmf::qtFont(wanted)));
    return *entries_.back().second;
  }

 private:
  std::vector<std::pair<wmf::FontSpec, std::unique_ptr<QFontMetricsF>>> entries_;
};

PageText::Run measured(const wmf::TextRun& run, const QFontMetricsF& metrics) {
  PageText::Run out;
  out.text = wmf::textOf(run.text);
  // The advance of each prefix, so that kerning between the characters
  // is where the player puts it.
  out.edges.reserve(static_cast<std::size_t>(out.text.size()) + 1);
  // The loop includes the full length, giving one edge more than there are characters: "abc"
  // yields four, starting at 0.
  for (qsizetype i = 0; i <= out.text.size(); ++i) out.edges.push_back(metrics.horizontalAdvance(out.text.left(i)));
  const double left = alignedLeft(run, out.edges.back());
  // The edges were measured from 0; shifting them by the aligned start turns them into page
  // positions.
  for (double& edge : out.edges) edge += left;
  out.box = QRectF(left, run.y, out.edges.back() - left, metrics.height());
  return out;
}

// Not symmetric: a cell from 100 to 300 has its centre at 200, outside one from 210 to 250, whose
// centre 230 lies inside the first. The sort therefore asks both ways.
bool sameLine(const QRectF& a, const QRectF& b) {
  return a.center().y() >= b.top() && a.center().y() <= b.bottom();
}

}  // namespace

// runs_ keeps the order of page.texts, and Match::run is an index into it.
PageText::PageText(const wmf::Page& page) {
  MetricsByFont metrics;
  runs_.reserve(page.texts.size());
  for (const wmf::TextRun& run : page.texts) runs_.push_back(measured(run, metrics.of(run.font)));
}

QString PageText::folded(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    // The base letter of a decomposed character ("é" is "e" and an accent).
    const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
    // Only the first character of the decomposition is kept, so "É" becomes "e" and the length is
    // unchanged. find() needs this to use haystack positions as indexes into edges.
    out += decomposed.isEmpty() ? c : decomposed.front().toCaseFolded();
  }
  return out;
}

// Runs meeting the area, top to bottom, then left to right within a line.
std::vector<int> PageText::readingOrder(const QRectF& area) const {
  std::vector<int> order;
  for (int i = 0; i < static_cast<int>(runs_.size()); ++i)
    if (runs_[static_cast<std::size_t>(i)].box.intersects(area)) order.push_back(i);
  // Stable, so runs of one line with the same left edge keep their page order.
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    const QRectF& ra = runs_[static_cast<std::size_t>(a)].box;
    const QRectF& rb = runs_[static_cast<std::size_t>(b)].box;
    if (!sameLine(ra, rb) && !sameLine(rb, ra)) return ra.top() < rb.top();
    return ra.left() < rb.left();
  });
  return order;
}

std::vector<PageText::Match> PageText::find(const QString& wanted) const {
  std::vector<Match> matches;
  const QString needle = folded(wanted);
  // Besides matching nothing, this protects the loop below: an empty needle is found everywhere
  // and would never advance the position.
  if (needle.trimmed().isEmpty()) return matches;
  for (const int i : readingOrder(QRectF(-1e9, -1e9, 2e9, 2e9))) {
    const Run& run = runs_[static_cast<std::size_t>(i)];
    const QString haystack = folded(run.text);
    // The search resumes after the whole match, so matches never overlap: "aa" is found once in
    // "aaa", twice in "aaaa".
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.size())) {
      const auto from = static_cast<std::size_t>(at);
      const auto to = from + static_cast<std::size_t>(needle.size());
      // A match at the end of a run uses the extra last edge: three characters from 2 in "total"
      // end at edges[5].
      const QRectF box(run.edges[from], run.box.top(), run.edges[to] - run.edges[from], run.box.height());
      matches.push_back({i, static_cast<int>(at), static_cast<int>(needle.size()), box});
    }
  }
  return matches;
}

QString PageText::textIn(const QRectF& area) const {
  QString text;
  const Run* previous = nullptr;
  for (const int i : readingOrder(area)) {
    const Run& run = runs_[static_cast<std::size_t>(i)];
    // The separator goes in before each run but the first, so the text never ends with one.
    if (previous) text += sameLine(run.box, previous->box) ? QLatin1Char(' ') : QLatin1Char('\n');
    text += run.text.trimmed();
    previous = &run;
  }
  return text;
}

// Gives whole cells even where the area touches only part of one, in page order rather than
// reading order.
std::vector<QRectF> PageText::boxesIn(const QRectF& area) const {
  std::vector<QRectF> boxes;
  for (const Run& run : runs_)
    if (run.box.intersects(area)) boxes.push_back(run.box);
  return boxes;
}

}  // namespace rt
