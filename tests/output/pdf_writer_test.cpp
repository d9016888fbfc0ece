// The PDF writer of page images against Qt's PDF engine, read back with
// poppler's tools: every word at the same place with the same box (as
// pdftotext -bbox gives them), for texts in every alignment, several
// fonts, sizes and colours, Windows-1252 letters and trailing blanks, on
// portrait, landscape and other papers; the fonts embedded with a map to
// the characters; the title; and the numbers written as Qt writes them.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/printer/pdf_writer.h"
#include "runtime/wmf/metafile.h"
#include "tests/support/cups_server.h"

namespace {

// Documents made one after the other are compared byte for byte, and each
// carries its creation date: the clock is held still, before anything
// reads it, so that two documents made across a second's turn still agree.
[[maybe_unused]] const bool clockFixed = setenv("LNSTM_FIXED_NOW", "2026-12-22T10:30:00", 1) == 0;

using rt::wmf::HAlign;
using rt::wmf::Page;
using rt::wmf::TextRun;

TEST(PdfNumber, IsWrittenAsQtsPdfEngineWritesIt) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {792, "792"},
      {1.2, "1.19999999"},
      {0.06, "0.060000000"},
      {-0.06, "-0.060000000"},
      {74.03125, "74.0312500"},
      {2145.984375, "2145.98437"},
      {-1111.484375, "-1111.48437"},
      {0.5, "0.500000000"},
      {123456789.5, "123456789"},
      {1e10, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::pdfNumber(c.value), c.text) << c.value;
}

TextRun run(int x, int y, std::string text, HAlign align, int height = 111, int weight = 400, bool italic = false,
            std::uint32_t color = 0) {
  TextRun r;
  r.x = x;
  r.y = y;
  r.text = std::move(text);
  r.align = align;
  r.font.height = height;
  r.font.weight = weight;
  r.font.italic = italic;
  r.font.color = color;
  return r;
}

Page samplePage(int width, int height) {
  Page page;
  page.width = width;
  page.height = height;
  page.texts = {
      run(4392, 198, "Impresion de Libranzas", HAlign::Center),
      run(6375, 21, "Pagina    1", HAlign::Left),
      run(1500, 1000, "-123,456,789", HAlign::Right),
      run(1500, 1177, "9,100", HAlign::Right),
      run(1500, 1354, "Deudor ", HAlign::Right),
      run(600, 1600, "Se\xF1ores, cr\xE9" "dito, indemnizaci\xF3n", HAlign::Left),
      run(3000, 2000, "AVoWA Ty. 7,777", HAlign::Left, 200, 700),
      run(3000, 2400, "cursiva en color", HAlign::Center, 150, 400, true, 0x00336699),
      run(7000, 2800, "!", HAlign::Left),
      run(5000, 3200, "Totales ..", HAlign::Right, 111, 700, true),
      [] {
        TextRun r = run(1000, 3800, "subrayado y tachado", HAlign::Left);
        r.font.underline = r.font.strikeOut = true;
        return r;
      }(),
  };
  page.lines = {rt::wmf::Line{969, 3500, 5886, 3500, 0, 0}};
  return page;
}

QPageLayout layoutFor(const Page& page) {
  const bool letter = std::min(page.width, page.height) == 8500 && std::max(page.width, page.height) == 11000;
  const QPageSize size = letter ? QPageSize(QPageSize::Letter)
                                : QPageSize(QSizeF(std::min(page.width, page.height) / 1000.0,
                                                   std::max(page.width, page.height) / 1000.0),
                                            QPageSize::Inch, QString(), QPageSize::ExactMatch);
  return QPageLayout(size, page.width > page.height ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
}

// The page through the metafile player on Qt's PDF engine at a printer's
// 1200 dots per inch, as the statement's PDF was made before.
QByteArray throughQt(const std::vector<Page>& pages) {
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(1200);
  const QPageLayout layout = layoutFor(pages.front());
  writer.setPageLayout(layout);
  QPainter painter(&writer);
  const QRectF paper = layout.fullRectPixels(1200);
  bool first = true;
  for (const Page& page : pages) {
    if (!first) writer.newPage();
    first = false;
    const double scale = std::min(paper.width() / page.width, paper.height() / page.height);
    const QSizeF size(page.width * scale, page.height * scale);
    rt::wmf::play(page, painter,
                  QRectF(paper.center().x() - size.width() / 2, paper.center().y() - size.height() / 2, size.width(),
                         size.height()));
  }
  painter.end();
  return pdf;
}

QByteArray throughWriter(const std::vector<Page>& pages, const QString& title = {}) {
  rt::PdfWriter writer(layoutFor(pages.front()));
  if (!title.isEmpty()) writer.setTitle(title);
  for (const Page& page : pages) writer.addPage(page);
  return writer.finish();
}

std::string saved(const QTemporaryDir& dir, const char* name, const QByteArray& pdf) {
  const QString path = dir.filePath(QString::fromLatin1(name));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pdf);
  return path.toStdString();
}

// The pages and words with their boxes, as poppler reads them.
std::vector<std::string> wordsAndBoxes(const std::string& pdf) {
  std::istringstream in(lnstm::test::runTool({"pdftotext", "-bbox", pdf, "-"}));
  std::vector<std::string> kept;
  for (std::string line; std::getline(in, line);)
    if (line.find("<word") != std::string::npos || line.find("<page") != std::string::npos) kept.push_back(line);
  return kept;
}

struct Word {
  std::string text;
  double box[4] = {0, 0, 0, 0};
};

std::vector<Word> parsed(const std::vector<std::string>& lines) {
  std::vector<Word> words;
  for (const std::string& line : lines) {
    Word w;
    const char* names[] = {"xMin=\"", "yMin=\"", "xMax=\"", "yMax=\"", "width=\"", "height=\""};
    int found = 0;
    for (int i = 0; i < 6 && found < 4; ++i) {
      const std::size_t at = line.find(names[i]);
      if (at != std::string::npos) w.box[found++] = std::stod(line.substr(at + std::strlen(names[i])));
    }
    const std::size_t open = line.find('>'), close = line.rfind('<');
    w.text = close > open ? line.substr(open + 1, close - open - 1) : line;
    words.push_back(w);
  }
  return words;
}

const struct Paper {
  const char* name;
  int width, height;
} kPapers[] = {{"letter", 8500, 11000}, {"landscape", 11000, 8500}, {"other", 8000, 12000}};

// The statement's own font (Arial, 8 points, regular): every word and box
// exactly as Qt's engine gives them.
TEST(PdfWriter, PutsEveryWordOfTheReportFontWhereQtsPdfEnginePutsIt) {
  const QTemporaryDir dir;
  for (const Paper& paper : kPapers) {
    SCOPED_TRACE(paper.name);
    Page page = samplePage(paper.width, paper.height);
    for (TextRun& r : page.texts) r.font = rt::wmf::FontSpec{};
    const std::vector<Page> pages = {page, page};
    const std::vector<std::string> expected = wordsAndBoxes(saved(dir, "qt.pdf", throughQt(pages)));
    const std::vector<std::string> written = wordsAndBoxes(saved(dir, "writer.pdf", throughWriter(pages)));
    ASSERT_GT(expected.size(), 20u);
    EXPECT_EQ(written, expected);
  }
}

// Random texts of every printable Windows-1252 character, in every
// alignment, in the report's font: exactly where Qt's engine puts them.
TEST(PdfWriter, PutsRandomTextsOfTheReportFontWhereQtsPdfEnginePutsThem) {
  const QTemporaryDir dir;
  std::mt19937 rng(11);
  std::string printable;
  for (int c = 0x21; c <= 0xFF; ++c)
    if (c < 0x7F || (c >= 0xA1 && c != 0xAD) || c == 0x80 || c == 0x8A || c == 0x8C || c == 0x91 || c == 0x92 ||
        c == 0x93 || c == 0x94 || c == 0x96 || c == 0x99 || c == 0x9A || c == 0xF1)
      printable += static_cast<char>(c);
  std::vector<Page> pages;
  for (int p = 0; p < 3; ++p) {
    Page page;
    for (int i = 0; i < 60; ++i) {
      std::string text;
      const int words = 1 + static_cast<int>(rng() % 3);
      for (int w = 0; w < words; ++w) {
        if (w > 0) text += ' ';
        for (int k = 1 + static_cast<int>(rng() % 9); k > 0; --k) text += printable[rng() % printable.size()];
      }
      const HAlign align = static_cast<HAlign>(rng() % 3);
      page.texts.push_back(run(2000 + static_cast<int>(rng() % 4000), 100 + i * 177, text, align));
    }
    pages.push_back(page);
  }
  const std::vector<std::string> expected = wordsAndBoxes(saved(dir, "qt.pdf", throughQt(pages)));
  const std::vector<std::string> written = wordsAndBoxes(saved(dir, "writer.pdf", throughWriter(pages)));
  ASSERT_GT(expected.size(), 300u);
  EXPECT_EQ(written, expected);
}

// Other faces and sizes (a replacement font of the print settings): the
// same words, each box within a hundredth of a point of Qt's (Qt's shaper
// and the font's kerning table may round a kerned advance apart by 1/64
// of a thousandth of an inch).
TEST(PdfWriter, PutsEveryWordOfOtherFontsWithinAHairOfQtsPdfEngine) {
  const QTemporaryDir dir;
  for (const Paper& paper : kPapers) {
    SCOPED_TRACE(paper.name);
    const std::vector<Page> pages = {samplePage(paper.width, paper.height)};
    const std::vector<Word> expected = parsed(wordsAndBoxes(saved(dir, "qt.pdf", throughQt(pages))));
    const std::vector<Word> written = parsed(wordsAndBoxes(saved(dir, "writer.pdf", throughWriter(pages))));
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
      EXPECT_EQ(written[i].text, expected[i].text);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(written[i].box[k], expected[i].box[k], 0.01) << expected[i].text;
    }
  }
}

// Handed to a sink as it grows, the document is byte for byte the one
// held whole; a sink that refuses is handed nothing more.
TEST(PdfWriter, HandsTheSameDocumentToASinkInPieces) {
  const std::vector<Page> pages(400, samplePage(8500, 11000));
  const QByteArray whole = throughWriter(pages, "Estado");
  std::vector<std::size_t> pieces;
  std::string streamed;
  rt::PdfWriter writer(layoutFor(pages.front()), [&](std::string_view bytes) {
    pieces.push_back(bytes.size());
    streamed += bytes;
    return true;
  });
  writer.setTitle("Estado");
  for (const Page& page : pages) writer.addPage(page);
  EXPECT_TRUE(writer.finish().isEmpty());
  EXPECT_EQ(streamed, whole.toStdString());
  EXPECT_GE(pieces.size(), 2u) << "the pages were handed over before the end (" << whole.size() << " bytes)";

  int calls = 0;
  rt::PdfWriter refused(layoutFor(pages.front()), [&](std::string_view) {
    ++calls;
    return false;
  });
  for (const Page& page : pages) refused.addPage(page);
  refused.finish();
  EXPECT_EQ(calls, 1);
}

TEST(PdfWriter, EmbedsItsFontsWithTheirCharactersAndGivesTheTitle) {
  const QTemporaryDir dir;
  const std::string pdf = saved(dir, "writer.pdf", throughWriter({samplePage(8500, 11000)}, "Estado del pr\u00e9stamo"));
  const std::string fonts = lnstm::test::runTool({"pdffonts", pdf});
  std::istringstream lines(fonts);
  int listed = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("CID TrueType") == std::string::npos) continue;
    ++listed;
    EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;  // embedded, a subset, with a ToUnicode map
  }
  EXPECT_GE(listed, 3);  // regular, bold, italic, bold italic
  EXPECT_NE(lnstm::test::runTool({"pdftotext", pdf, "-"}).find("Señores, crédito, indemnización"), std::string::npos);
  EXPECT_NE(lnstm::test::runTool({"pdfinfo", pdf}).find("Title:           Estado del préstamo"), std::string::npos);
}

}  // namespace
