// The text dump of page images and the golden-file comparison.
#include "tests/support/page_dump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "runtime/text/codepage.h"

namespace lnstm::test {
namespace {

// Turns page images into plain text, one line for each text run and drawn line, and compares that
// text with a golden file. Runs are sorted by position, while drawn lines keep the page's order.
// The comparison is byte for byte, and only a mismatch is split into lines to find the first
// difference. With LNSTM_UPDATE_GOLDEN set to 1 the file is written instead of compared, so the
// check then passes whatever the text says.
const char* alignmentName(rt::wmf::HAlign align) {
  switch (align) {
    case rt::wmf::HAlign::Left: return "left";
    case rt::wmf::HAlign::Center: return "center";
    case rt::wmf::HAlign::Right: return "right";
  }
  return "?";
}

std::string fontOf(const rt::wmf::FontSpec& f) {
  std::string s = f.face + " " + std::to_string(f.height) + " " + std::to_string(f.weight);
  if (f.italic) s += " italic";
  if (f.underline) s += " underline";
  if (f.strikeOut) s += " strikeout";
  if (f.color != 0) {
    // Holds the 7 characters of " color=", up to 8 hex digits and the closing zero, exactly 16. A
    // color of 255 prints as 0000FF.
    char color[16];
    std::snprintf(color, sizeof color, " color=%06X", static_cast<unsigned>(f.color));
    s += color;
  }
  return s;
}

// The text between quotes; a quote or a backslash in it is escaped, so
// that the end of the text is never in doubt.
std::string betweenQuotes(std::string_view cp1252) {
  std::string s = "\"";
  // Going byte by byte is sound in UTF-8, since the bytes of a multi-byte character are never
  // equal to a quote or a backslash.
  for (const char c : rt::toUtf8(cp1252)) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s + "\"";
}

std::string field(int value, int width) {
  std::string s = std::to_string(value);
  // Pads on the left: 42 in width 6 gets four blanks. A number wider than the field is kept whole,
  // and the test keeps the unsigned subtraction from wrapping.
  return std::string(s.size() < static_cast<std::size_t>(width) ? width - s.size() : 0, ' ') + s;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string differenceOf(const std::string& actual, const std::string& golden) {
  // Splitting drops the line ends, so texts that differ only in a final newline give equal lists,
  // and the message then shows the end of both sides.
  const std::vector<std::string> a = splitLines(actual), g = splitLines(golden);
  std::size_t i = 0;
  while (i < a.size() && i < g.size() && a[i] == g[i]) ++i;
  std::ostringstream out;
  out << "first difference at line " << i + 1 << ":\n  golden: "
      << (i < g.size() ? g[i] : std::string("(end of file)")) << "\n  now:    "
      << (i < a.size() ? a[i] : std::string("(end of the dump)"));
  return out.str();
}

bool updatingGolden() {
  const char* update = std::getenv("LNSTM_UPDATE_GOLDEN");
  return update != nullptr && std::string_view(update) == "1";
}

}  // namespace

std::string dumpPage(const rt::wmf::Page& page) {
  std::vector<rt::wmf::TextRun> texts = page.texts;
  // Sorts a copy, top to bottom and then left to right. Being stable, it keeps runs at the same
  // position in the page's order, so the dump does not vary between runs of the tests.
  std::stable_sort(texts.begin(), texts.end(),
                   [](const auto& a, const auto& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  std::string out = "size " + std::to_string(page.width) + " x " + std::to_string(page.height) + "\n";
  for (const rt::wmf::TextRun& r : texts) {
    const std::string align = alignmentName(r.align);
    // The alignment column is 7 wide and the longest name, "center", has 6 letters. A name longer
    // than 7 would make the unsigned subtraction wrap.
    out += "text y" + field(r.y, 6) + " x" + field(r.x, 5) + " " + align + std::string(7 - align.size(), ' ') +
           fontOf(r.font) + "  " + betweenQuotes(r.text) + "\n";
  }
  for (const rt::wmf::Line& l : page.lines) {
    out += "line (" + std::to_string(l.x1) + "," + std::to_string(l.y1) + ")-(" + std::to_string(l.x2) + "," +
           std::to_string(l.y2) + ") width " + std::to_string(l.width);
    if (l.color != 0) {
      char color[16];
      std::snprintf(color, sizeof color, " color=%06X", static_cast<unsigned>(l.color));
      out += color;
    }
    out += "\n";
  }
  return out;
}

std::string dumpPages(const std::vector<rt::wmf::Page>& pages) {
  std::string out;
  for (std::size_t i = 0; i < pages.size(); ++i)
    out += "== page " + std::to_string(i + 1) + "\n" + dumpPage(pages[i]);
  return out;
}

::testing::AssertionResult matchesGolden(const std::string& text, const std::string& goldenPath) {
  const QString path = QString::fromStdString(goldenPath);
  if (updatingGolden()) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old golden file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
        !file.commit())
      return ::testing::AssertionFailure() << "cannot write the golden file " << goldenPath;
    return ::testing::AssertionSuccess() << "golden file written: " << goldenPath;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return ::testing::AssertionFailure() << "no golden file " << goldenPath
                                         << " (LNSTM_UPDATE_GOLDEN=1 writes it, to be reviewed)";
  const QByteArray golden = file.readAll();
  if (text == std::string_view(golden.constData(), static_cast<std::size_t>(golden.size())))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the pages differ from " << goldenPath << "\n"
                                       << differenceOf(text, golden.toStdString())
                                       << "\n(after a reviewed change of the layout, LNSTM_UPDATE_GOLDEN=1 "
                                          "writes the golden file again)";
}

std::vector<rt::wmf::Page> readPages(const rt::PageQueue& queue) {
  std::vector<rt::wmf::Page> pages;
  // Images in the queue are numbered from 1, so the last one is records() itself.
  for (std::size_t p = 1; p <= queue.records(); ++p) pages.push_back(queue.image(p).page());
  return pages;
}

// Returns the first run, in the page's own order, whose whole text is equal; part of a run does
// not match. The text must be in the page's Windows-1252 encoding, not UTF-8, which matters for
// accented letters. The pointer is into the page and holds only while its texts stay unchanged.
const rt::wmf::TextRun* findText(const rt::wmf::Page& page, const std::string& text) {
  for (const auto& r : page.texts)
    if (r.text == text) return &r;
  return nullptr;
}

}  // namespace lnstm::test
