// The "Disco" PDF in the fonts the font dialog offers, against the
// preview's drawing of the same page. For families that scripts/install-deps
// installs (TrueType; CFF outlines of a face Qt draws from its Type 1 file;
// a family without a bold face, drawn regular at 8 points and emboldened
// below 64 pixels as Qt does; a family without an italic face, slanted; a
// family whose letters all come from Qt's fallback face; a family with an
// italic face only) the PDF's text is the page's text, its rendering by
// poppler is close to the page as the metafile player draws it for the
// preview (closer than the same page in the nearest wrong style), and qpdf
// finds nothing wrong; every glyph the pages show has an outline in the
// font program embedded; and a face that cannot be embedded ends a "Disco"
// run with exit 4 and the reason, leaving the earlier file as it was.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/printer/pdf_writer.h"
#include "runtime/wmf/metafile.h"
#include "tests/support/command_run.h"
#include "tests/support/cups_server.h"

namespace {

using rt::wmf::FontSpec;
using rt::wmf::HAlign;
using rt::wmf::Page;
using rt::wmf::TextRun;

// Texts of a statement and every Windows-1252 letter, one run per line
// (so that poppler reads the runs apart), in the three alignments.
Page pageIn(const FontSpec& font) {
  const char* texts[] = {
      "Impresion de Libranzas",
      "Se\xF1ores: cr\xE9" "dito, indemnizaci\xF3n, obligaci\xF3n",
      "Valor a Pagar 1,234,567 Totales .. 9,100",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
      "abcdefghijklmnopqrstuvwxyz 0123456789",
      "\xC1\xC9\xCD\xD3\xDA\xD1\xDC \xE1\xE9\xED\xF3\xFA\xF1\xFC \xBF\xA1 \x80 \x8A\x8C\x9A\x9C\x9F",
      "AVoWA Ty. 7,777 (fi fl) [x] #5 @ 50% & $",
  };
  Page page;
  int y = 800;
  int i = 0;
  for (const char* text : texts) {
    const HAlign align = static_cast<HAlign>(i++ % 3);
    const int x = align == HAlign::Left ? 800 : align == HAlign::Center ? 4250 : 7700;
    page.texts.push_back(TextRun{x, y, text, font, align});
    y += std::max(300, font.height * 2);
  }
  return page;
}

FontSpec font(const char* face, int height, int weight, bool italic) {
  FontSpec f;
  f.face = face;
  f.height = height;
  f.weight = weight;
  f.italic = italic;
  return f;
}

QPageLayout letter() {
  return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
}

std::string saved(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path.toStdString();
}

std::string disco(const QTemporaryDir& dir, const QString& name, const Page& page) {
  rt::PdfWriter writer(letter());
  writer.addPage(page);
  return saved(dir, name, writer.finish());
}

// The part of the page the texts are in, at one pixel per thousandth of
// an inch: there Qt's painter draws the glyphs untransformed, as FreeType
// makes them (a face emboldened by a twenty-fourth of its size; at a
// preview's zoom Qt applies the strength of the font's size to the glyph
// scaled down, and draws small synthesized bold far too bold).
constexpr int kDotsPerInch = 1000;
const QRect kTexts(700, 700, 7100, 2500);

// The page as the run time plays it for the preview: the metafile player on
// an image, with the preview's antialiasing.
QImage previewOf(const Page& page) {
  QImage image(kTexts.size(), QImage::Format_Grayscale8);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.translate(-kTexts.topLeft());
  rt::wmf::play(page, painter, QRectF(0, 0, page.width, page.height));
  painter.end();
  return image;
}

QImage rendered(const QTemporaryDir& dir, const std::string& pdf) {
  const std::string base = dir.filePath("page").toStdString();
  lnstm::test::runTool({"pdftoppm", "-r", std::to_string(kDotsPerInch), "-gray", "-singlefile", "-x",
                        std::to_string(kTexts.x()), "-y", std::to_string(kTexts.y()), "-W",
                        std::to_string(kTexts.width()), "-H", std::to_string(kTexts.height()), pdf, base});
  return QImage(QString::fromStdString(base + ".pgm")).convertToFormat(QImage::Format_Grayscale8);
}

// How far two drawings of a page are apart: the ink of each block of
// 24 by 24 pixels (about 2/3 mm) compared, the differences added up, as a
// share of the ink of the second drawing. Two rasterizers' antialiasing
// of the same glyphs at the same places gives 0.04 to 0.09; the same page
// in bold instead of regular, upright instead of slanted, or in another
// face gives 0.4 to 0.95.
double apart(const QImage& a, const QImage& b) {
  constexpr int kBlock = 24;
  double difference = 0, ink = 0;
  const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
  for (int by = 0; by + kBlock <= h; by += kBlock)
    for (int bx = 0; bx + kBlock <= w; bx += kBlock) {
      double inkA = 0, inkB = 0;
      for (int y = by; y < by + kBlock; ++y) {
        const uchar* rowA = a.constScanLine(y);
        const uchar* rowB = b.constScanLine(y);
        for (int x = bx; x < bx + kBlock; ++x) {
          inkA += 255 - rowA[x];
          inkB += 255 - rowB[x];
        }
      }
      difference += std::abs(inkA - inkB);
      ink += inkB;
    }
  return ink > 0 ? difference / ink : 1.0;
}

std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string pageText(const Page& page) {
  std::string text;
  for (const TextRun& run : page.texts) text += rt::wmf::textOf(run.text).toStdString() + "\n";
  return text;
}

struct Case {
  const char* name;
  FontSpec font;
  std::optional<FontSpec> nearMiss;  // the style a wrong PDF would show
};

const Case kCases[] = {
    {"Liberation Sans, TrueType", font("Liberation Sans", 111, 400, false), font("Liberation Sans", 111, 700, false)},
    {"Nimbus Sans, CFF from a Type 1 face", font("Nimbus Sans", 111, 400, false), font("Nimbus Sans", 111, 700, false)},
    {"Nimbus Sans bold italic, CFF", font("Nimbus Sans", 150, 700, true), font("Nimbus Sans", 150, 700, false)},
    {"Gentium bold at 8 points, no bold face: drawn regular", font("Gentium", 111, 700, false), std::nullopt},
    {"Gentium bold at 4 points, no bold face: emboldened", font("Gentium", 56, 700, false), font("Gentium", 56, 400, false)},
    {"Noto Mono italic, no italic face: slanted", font("Noto Mono", 111, 400, true), font("Noto Mono", 111, 400, false)},
    {"D050000L, every letter from the fallback face", font("D050000L", 111, 400, false), font("Liberation Serif", 111, 400, false)},
    {"Z003 upright, an italic face only", font("Z003", 150, 400, false), std::nullopt},
};

// Near enough: antialiasing by two rasterizers, and nothing more.
constexpr double kCloseEnough = 0.15;

TEST(PdfFonts, TheDiscoPdfShowsThePreviewsTextInEveryFamily) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const QTemporaryDir dir;
    const Page page = pageIn(c.font);
    const std::string pdf = disco(dir, "disco.pdf", page);
    int status = -1;
    const std::string check = lnstm::test::runTool({"qpdf", "--check", pdf}, &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(wordsOf(lnstm::test::runTool({"pdftotext", "-raw", pdf, "-"})), wordsOf(pageText(page)));

    const QImage preview = previewOf(page);
    const double distance = apart(rendered(dir, pdf), preview);
    EXPECT_LT(distance, kCloseEnough);
    if (c.nearMiss) {
      const double missed = apart(previewOf(pageIn(*c.nearMiss)), preview);
      EXPECT_LT(distance * 2, missed) << "the wrong style is as near as the PDF: " << missed;
    }
  }
}

// --- The glyphs shown against the font programs embedded, read back with
// qpdf's JSON (every object, streams decoded) and Qt's font loader.

struct Document {
  QJsonObject objects;
  QJsonObject object(const QJsonValue& reference) const {
    const QJsonObject entry = objects.value("obj:" + reference.toString()).toObject();
    return entry.contains("stream") ? entry.value("stream").toObject() : entry.value("value").toObject();
  }
  QByteArray data(const QJsonValue& reference) const {
    return QByteArray::fromBase64(object(reference).value("data").toString().toLatin1());
  }
};

Document readBack(const std::string& pdf) {
  const std::string json = lnstm::test::runTool(
      {"qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=all", "--json-key=qpdf", pdf, "-"});
  const QJsonArray qpdf = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object().value("qpdf").toArray();
  return Document{qpdf.at(1).toObject()};
}

// The character each glyph shows, by the font's ToUnicode map.
std::map<unsigned, QChar> charactersOf(const QByteArray& map) {
  std::map<unsigned, QChar> shows;
  static const QRegularExpression entry(QStringLiteral("<([0-9A-F]{4})> <([0-9A-F]{4})>"));
  for (auto it = entry.globalMatch(QString::fromLatin1(map)); it.hasNext();) {
    const auto m = it.next();
    shows[m.captured(1).toUInt(nullptr, 16)] = QChar(static_cast<char16_t>(m.captured(2).toUInt(nullptr, 16)));
  }
  return shows;
}

TEST(PdfFonts, EveryGlyphShownHasAnOutlineInTheEmbeddedFont) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const QTemporaryDir dir;
    const Document pdf = readBack(disco(dir, "disco.pdf", pageIn(c.font)));
    int checked = 0;
    for (const QString& key : pdf.objects.keys()) {
      const QJsonObject page = pdf.objects.value(key).toObject().value("value").toObject();
      if (page.value("/Type").toString() != "/Page") continue;
      const QJsonObject fonts = page.value("/Resources").toObject().value("/Font").toObject();
      struct Embedded {
        QRawFont program;
        std::map<unsigned, QChar> shows;
      };
      std::map<QString, Embedded> byName;
      for (const QString& name : fonts.keys()) {
        const QJsonObject type0 = pdf.object(fonts.value(name));
        const QJsonObject cid = pdf.object(type0.value("/DescendantFonts").toArray().at(0));
        const QJsonObject descriptor = pdf.object(cid.value("/FontDescriptor"));
        const QJsonValue file = descriptor.contains("/FontFile2") ? descriptor.value("/FontFile2")
                                                                  : descriptor.value("/FontFile3");
        Embedded e{QRawFont(pdf.data(file), 100), charactersOf(pdf.data(type0.value("/ToUnicode")))};
        ASSERT_TRUE(e.program.isValid()) << name.toStdString();
        byName.emplace(name, std::move(e));
      }
      const QString content = QString::fromLatin1(pdf.data(page.value("/Contents")));
      static const QRegularExpression showing(QStringLiteral("(/F\\d+) [\\d.]+ Tf|\\[([^\\]]*)\\] TJ"));
      static const QRegularExpression hex(QStringLiteral("<([0-9A-F]*)>"));
      const Embedded* current = nullptr;
      for (auto it = showing.globalMatch(content); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(1).isEmpty()) {
          current = &byName.at(m.captured(1));
          continue;
        }
        ASSERT_NE(current, nullptr);
        for (auto h = hex.globalMatch(m.captured(2)); h.hasNext();) {
          const QString glyphs = h.next().captured(1);
          for (qsizetype i = 0; i + 4 <= glyphs.size(); i += 4) {
            const unsigned glyph = glyphs.mid(i, 4).toUInt(nullptr, 16);
            const auto shown = current->shows.find(glyph);
            ASSERT_NE(shown, current->shows.end()) << "glyph " << glyph << " has no character";
            if (shown->second.isSpace()) continue;
            EXPECT_FALSE(current->program.pathForGlyph(glyph).isEmpty())
                << "glyph " << glyph << " for '" << QString(shown->second).toStdString() << "' has no outline";
            ++checked;
          }
        }
      }
    }
    EXPECT_GT(checked, 150);
  }
}

// Bitstream Charter is installed in Type 1 outlines only, with no OpenType
// file of it: the PDF cannot hold it. The run says so and fails its
// output; the file that was there stays as it was, and no other is left.
TEST(PdfFonts, AFontThatCannotBeEmbeddedFailsTheDiscoOutputWithItsName) {
  const QTemporaryDir dir;
  const QString db = dir.filePath("demo.sqlite");
  auto init = lnstm::test::startCommand({"init-demo", db});
  ASSERT_EQ(lnstm::test::finishCommand(*init).status, 0);
  const QString out = dir.filePath("estado.pdf");
  saved(dir, "estado.pdf", "earlier statement");
  auto run = lnstm::test::startCommand({"print", "--db", db, "--employee", "1001", "--loan", "P-2021-001", "--batch",
                                        "--dest", "Disco", "--out", out, "--preview", "print", "--font",
                                        "Bitstream Charter,8"});
  const lnstm::test::CommandOutcome r = lnstm::test::finishCommand(*run);
  EXPECT_EQ(r.status, 4) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Bitstream Charter")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("no se puede incrustar")) << r.err.toStdString();
  QFile earlier(out);
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), QByteArray("earlier statement"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"demo.sqlite", "estado.pdf"}));
}

}  // namespace
