// The PDF writer of page images (see pdf_writer.h).
//
// Geometry follows the printer it stands in for: device pixels at 1200 per
// inch, the page image fitted into the paper keeping its proportions, the
// page contents drawn through the device-to-points matrix and the page's
// own matrix, each text object at Qt's glyph positions (a run's origin cut
// to Qt's 1/64 units, then the glyphs' kerned advances), numbers written
// as Qt's PDF engine writes them. A reader that places the glyphs (a
// viewer, a text extractor) therefore finds every glyph where the
// printer's PDF had it.
#include "runtime/printer/pdf_writer.h"

#include <zlib.h>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <stdexcept>
#include <vector>

#include "runtime/dates/day_number.h"
#include "runtime/text/codepage.h"

namespace rt {

namespace {

// Writes `value` as pdfNumber() does into `out`, which holds at least 24
// characters; returns the end.
char* writeNumber(double value, char* out) {
  if (std::isnan(value)) {
    *out++ = '0';
    return out;
  }
  if (value < 0) {
    value = -value;
    *out++ = '-';
  }
  if (value > 0x7fffffff) {
    *out++ = '0';
    return out;
  }
  auto whole = static_cast<unsigned int>(static_cast<int>(value));
  int fraction = static_cast<int>((value - static_cast<double>(whole)) * 1000000000);
  if (fraction == 1000000000) {
    ++whole;
    fraction = 0;
  }
  char digits[16];
  int n = 0;
  while (whole) {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  }
  int place = 100000000;
  if (n == 0) *out++ = '0';
  while (n) {
    *out++ = digits[--n];
    place /= 10;
    fraction /= 10;
  }
  if (fraction) {
    *out++ = '.';
    for (; place; place /= 10) *out++ = static_cast<char>('0' + (fraction / place) % 10);
  }
  return out;
}

void appendNumber(std::string& out, double value) {
  char buf[32];
  out.append(buf, static_cast<std::size_t>(writeNumber(value, buf) - buf));
}

void appendHex4(std::string& out, std::uint32_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char digits[4] = {kHex[(v >> 12) & 0xF], kHex[(v >> 8) & 0xF], kHex[(v >> 4) & 0xF], kHex[v & 0xF]};
  out.append(digits, 4);
}

}  // namespace

std::string pdfNumber(double value) {
  std::string out;
  appendNumber(out, value);
  return out;
}

namespace {

constexpr int kDevicePixelsPerInch = 1200;  // a high-resolution printer's

using wmf::qtFont;
using wmf::textOf;

using wmf::sameFont;

std::uint16_t u16(const QByteArray& table, qsizetype at) {
  if (at + 2 > table.size()) return 0;
  return static_cast<std::uint16_t>((static_cast<unsigned char>(table[at]) << 8) | static_cast<unsigned char>(table[at + 1]));
}
std::int16_t i16(const QByteArray& table, qsizetype at) { return static_cast<std::int16_t>(u16(table, at)); }

void putU16(std::string& out, std::uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
void putU32(std::string& out, std::uint32_t v) {
  putU16(out, v >> 16);
  putU16(out, v & 0xFFFF);
}

std::uint32_t tableChecksum(const QByteArray& data) {
  std::uint32_t sum = 0;
  for (qsizetype i = 0; i < data.size(); i += 4) {
    std::uint32_t word = 0;
    for (int k = 0; k < 4; ++k)
      word = (word << 8) | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0u);
    sum += word;
  }
  return sum;
}

std::uint32_t u32(const QByteArray& table, qsizetype at) {
  return (static_cast<std::uint32_t>(u16(table, at)) << 16) | u16(table, at + 2);
}

void setU16(QByteArray& table, qsizetype at, std::uint16_t v) {
  if (at + 2 > table.size()) return;
  table[at] = static_cast<char>(v >> 8);
  table[at + 1] = static_cast<char>(v & 0xFF);
}

// The glyphs a composite glyph is made of.
std::vector<std::uint32_t> componentsOf(const QByteArray& glyph) {
  std::vector<std::uint32_t> parts;
  if (glyph.size() < 10 || i16(glyph, 0) >= 0) return parts;
  constexpr std::uint16_t kWords = 0x0001, kScale = 0x0008, kMore = 0x0020, kXYScale = 0x0040, kTwoByTwo = 0x0080;
  qsizetype at = 10;
  for (;;) {
    if (at + 4 > glyph.size()) break;
    const std::uint16_t flags = u16(glyph, at);
    parts.push_back(u16(glyph, at + 2));
    at += 4 + ((flags & kWords) ? 4 : 2);
    if (flags & kScale) at += 2;
    else if (flags & kXYScale) at += 4;
    else if (flags & kTwoByTwo) at += 8;
    if (!(flags & kMore)) break;
  }
  return parts;
}

// The font program: the tables a PDF reader draws TrueType glyphs with,
// read from the font Qt resolved, as one TrueType file whose glyph outlines
// are only those of the glyphs used (and of their parts); every other
// glyph keeps its number and is left empty.
std::string trueTypeFile(const QRawFont& raw, const std::vector<char16_t>& shows) {
  static const char* const kTags[] = {"OS/2", "cmap", "cvt ", "fpgm", "gasp", "glyf", "head", "hhea",
                                      "hmtx", "loca", "maxp", "name", "post", "prep"};
  std::vector<std::pair<std::string, QByteArray>> tables;
  for (const char* tag : kTags) {
    QByteArray data = raw.fontTable(tag);
    if (!data.isEmpty()) tables.emplace_back(tag, std::move(data));
  }
  auto table = [&](const char* tag) -> QByteArray* {
    for (auto& [t, data] : tables)
      if (t == tag) return &data;
    return nullptr;
  };
  QByteArray* head = table("head");
  QByteArray* loca = table("loca");
  QByteArray* glyf = table("glyf");
  const QByteArray* maxp = table("maxp");
  if (head && loca && glyf && maxp) {
    const std::uint32_t glyphs = u16(*maxp, 4);
    const bool longOffsets = i16(*head, 50) != 0;
    const auto offset = [&](std::uint32_t g) -> std::uint32_t {
      return longOffsets ? u32(*loca, static_cast<qsizetype>(g) * 4) : 2u * u16(*loca, static_cast<qsizetype>(g) * 2);
    };
    std::vector<bool> keep(glyphs, false);
    std::vector<std::uint32_t> pending = {0};
    for (std::size_t g = 0; g < shows.size() && g < glyphs; ++g)
      if (shows[g] != 0) pending.push_back(static_cast<std::uint32_t>(g));
    while (!pending.empty()) {
      const std::uint32_t g = pending.back();
      pending.pop_back();
      if (g >= glyphs || keep[g]) continue;
      keep[g] = true;
      const std::uint32_t from = offset(g), to = offset(g + 1);
      if (to > from && to <= static_cast<std::uint32_t>(glyf->size()))
        for (std::uint32_t part : componentsOf(glyf->mid(from, to - from))) pending.push_back(part);
    }
    QByteArray subset, newLoca;
    for (std::uint32_t g = 0; g <= glyphs; ++g) {
      const auto at = static_cast<std::uint32_t>(subset.size());
      newLoca.append(static_cast<char>(at >> 24)).append(static_cast<char>(at >> 16));
      newLoca.append(static_cast<char>(at >> 8)).append(static_cast<char>(at));
      if (g == glyphs || !keep[g]) continue;
      const std::uint32_t from = offset(g), to = offset(g + 1);
      if (to > from && to <= static_cast<std::uint32_t>(glyf->size())) {
        subset.append(glyf->mid(from, to - from));
        while (subset.size() % 4) subset.append('\0');
      }
    }
    *glyf = subset;
    *loca = newLoca;
    setU16(*head, 50, 1);  // long offsets
  }
  const auto count = static_cast<std::uint32_t>(tables.size());
  std::uint32_t power = 1, log2 = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++log2;
  }
  std::string out;
  putU32(out, 0x00010000u);
  putU16(out, count);
  putU16(out, power * 16);
  putU16(out, log2);
  putU16(out, count * 16 - power * 16);
  std::uint32_t offset = 12 + 16 * count;
  for (const auto& [tag, data] : tables) {
    out += tag;
    putU32(out, tableChecksum(data));
    putU32(out, offset);
    putU32(out, static_cast<std::uint32_t>(data.size()));
    offset += static_cast<std::uint32_t>((data.size() + 3) & ~qsizetype{3});
  }
  for (const auto& [tag, data] : tables) {
    out.append(data.constData(), static_cast<std::size_t>(data.size()));
    out.append(static_cast<std::size_t>(((data.size() + 3) & ~qsizetype{3}) - data.size()), '\0');
  }
  return out;
}

std::string deflated(const std::string& data, int level) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), level) != Z_OK)
    throw std::runtime_error("no se pudo comprimir el PDF");
  out.resize(size);
  return out;
}

std::string hex4(std::uint32_t v) {
  std::string out;
  appendHex4(out, v);
  return out;
}

std::string fixedPoint(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%f", v);
  return buf;
}

// Qt's 1/64 units: a position is cut toward zero, an advance is exact.
std::int64_t toFixed(double v) { return static_cast<std::int64_t>(static_cast<int>(v * 64.0)); }

std::string colorOperands(std::uint32_t colorRef) {
  const QColor c(static_cast<int>(colorRef & 0xFFu), static_cast<int>((colorRef >> 8) & 0xFFu),
                 static_cast<int>((colorRef >> 16) & 0xFFu));
  return pdfNumber(c.redF()) + " " + pdfNumber(c.greenF()) + " " + pdfNumber(c.blueF());
}

}  // namespace

struct PdfWriter::Impl {
  // One embedded font program: a face Qt resolved, in any size.
  struct Embedded {
    QRawFont raw;
    int resource = 0;      // /F<resource>
    int objectBase = 0;    // its five objects: Type0, CIDFont, descriptor, program, ToUnicode
    std::vector<char16_t> shows;  // by glyph: the character it shows; 0 while unused

    void use(std::uint32_t glyph, char16_t c) {
      if (glyph >= shows.size()) shows.resize(std::max<std::size_t>(glyph + 1, 2 * shows.size()), 0);
      if (shows[glyph] == 0) shows[glyph] = c == 0 ? u' ' : c;
    }
    std::vector<std::pair<std::uint32_t, char16_t>> used() const {
      std::vector<std::pair<std::uint32_t, char16_t>> out;
      for (std::size_t g = 0; g < shows.size(); ++g)
        if (shows[g] != 0) out.emplace_back(static_cast<std::uint32_t>(g), shows[g]);
      return out;
    }
  };
  // One font of the runs: a face at a size.
  struct RunFont {
    wmf::FontSpec wanted;
    QRawFont raw;
    double ascent = 0;
    Embedded* embedded = nullptr;
  };

  explicit Impl(const QPageLayout& layout) {
    const QRect pixels = layout.fullRectPixels(kDevicePixelsPerInch);
    paper = QRectF(0, 0, pixels.width(), pixels.height());
    const QRectF points = layout.fullRectPoints();
    mediaWidth = points.width();
    mediaHeight = points.height();
    out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    offsets.push_back(0);  // object 0
    reserveObject();       // 1: catalog
    reserveObject();       // 2: page tree
    reserveObject();       // 3: document information
  }

  int reserveObject() {
    offsets.push_back(0);
    return static_cast<int>(offsets.size()) - 1;
  }
  void beginObject(int number) {
    offsets[static_cast<std::size_t>(number)] = position();
    out += std::to_string(number) + " 0 obj\n";
  }
  void writeObject(int number, const std::string& body) {
    beginObject(number);
    out += body;
    out += "\nendobj\n";
  }
  void writeStream(int number, const std::string& dictionary, const std::string& data) {
    beginObject(number);
    out += "<<" + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    out += data;
    out += "\nendstream\nendobj\n";
  }

  RunFont& fontFor(const wmf::FontSpec& wanted) {
    if (lastFont && sameFont(lastFont->wanted, wanted)) return *lastFont;
    for (auto& f : runFonts)
      if (sameFont(f->wanted, wanted)) return *(lastFont = f.get());
    const QFont font = qtFont(wanted);
    auto f = std::make_unique<RunFont>();
    f->wanted = wanted;
    f->raw = QRawFont::fromFont(font);
    if (!f->raw.isValid()) throw std::runtime_error("no se pudo cargar la fuente " + wanted.face);
    f->ascent = QFontMetricsF(font).ascent();
    f->embedded = &embeddedFor(f->raw);
    runFonts.push_back(std::move(f));
    return *(lastFont = runFonts.back().get());
  }

  Embedded& embeddedFor(const QRawFont& raw) {
    for (auto& e : embeddedFonts)
      if (e->raw.familyName() == raw.familyName() && e->raw.styleName() == raw.styleName() &&
          e->raw.weight() == raw.weight() && e->raw.style() == raw.style())
        return *e;
    auto e = std::make_unique<Embedded>();
    e->raw = raw;
    e->resource = static_cast<int>(embeddedFonts.size()) + 1;
    e->objectBase = reserveObject();
    for (int i = 1; i < 5; ++i) reserveObject();
    embeddedFonts.push_back(std::move(e));
    return *embeddedFonts.back();
  }

  // The page image fitted into the paper keeping its proportions, centred.
  QRectF fitted(const wmf::Page& page) const {
    const double scale = std::min(paper.width() / page.width, paper.height() / page.height);
    const QSizeF size(page.width * scale, page.height * scale);
    return QRectF(paper.center().x() - size.width() / 2, paper.center().y() - size.height() / 2, size.width(),
                  size.height());
  }

  void drawText(std::string& content, const wmf::TextRun& run, std::set<int>& fontsOnPage) {
    RunFont& font = fontFor(run.font);
    const QString text = textOf(run.text);
    const QList<quint32> glyphs = font.raw.glyphIndexesForString(text);
    const QList<QPointF> advances = font.raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    std::int64_t total = 0;
    for (const QPointF& a : advances) total += std::llround(a.x() * 64.0);
    const double advance = static_cast<double>(total) / 64.0;
    double left = run.x;
    if (run.align == wmf::HAlign::Center) left = run.x - advance / 2;
    if (run.align == wmf::HAlign::Right) left = run.x - advance;

    fontsOnPage.insert(font.embedded->resource);
    if (!textColor || *textColor != run.font.color) {
      content += colorOperands(run.font.color) + " rg\n";
      textColor = run.font.color;
    }
    content += "/F";
    content += std::to_string(font.embedded->resource);
    content += ' ';
    appendNumber(content, std::max(1, font.wanted.height));
    content += " Tf 1 0 0 -1 0 0 Tm\n";
    std::int64_t x = toFixed(left);
    const std::int64_t y = toFixed(run.y + font.ascent);
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      if (i == 0) {
        appendNumber(content, static_cast<double>(x) / 64.0);
        content += ' ';
        appendNumber(content, static_cast<double>(-y) / 64.0);
        content += " Td <";
      } else {
        content += stepText(x - previousX);
      }
      appendHex4(content, glyphs[i]);
      content += "> Tj\n";
      font.embedded->use(glyphs[i], i < text.size() ? text[i].unicode() : u' ');
      previousX = x;
      x += std::llround(advances[i].x() * 64.0);
    }
    // Underline and strike-out as the painter draws them: the width of the
    // text, one line thickness, below the baseline by the font's underline
    // position, or a third of the ascent above it.
    if (!glyphs.isEmpty() && (run.font.underline || run.font.strikeOut)) {
      const double baseline = run.y + font.ascent;
      const double thickness = std::max(1.0, font.raw.lineThickness());
      if (run.font.underline)
        decorations.push_back({left, left + advance, baseline + font.raw.underlinePosition(), thickness, run.font.color});
      if (run.font.strikeOut)
        decorations.push_back({left, left + advance, baseline - font.ascent / 3, thickness, run.font.color});
    }
  }

  // "dx 0 Td <" for a step of dx/64 along the line: a few steps (the
  // digits' advance, the blank's) make up most of every page.
  const std::string& stepText(std::int64_t step) {
    auto it = steps.find(step);
    if (it != steps.end()) return it->second;
    std::string text;
    appendNumber(text, static_cast<double>(step) / 64.0);
    text += " 0 Td <";
    return steps.emplace(step, std::move(text)).first->second;
  }

  void addPage(const wmf::Page& page) {
    if (page.width <= 0 || page.height <= 0) throw std::runtime_error("pagina sin tamano");
    const QRectF target = fitted(page);
    const double sx = target.width() / page.width, sy = target.height() / page.height;
    std::string content;
    content.reserve(64 * 1024);
    content += pdfNumber(72.0 / kDevicePixelsPerInch) + " 0 0 " + pdfNumber(-72.0 / kDevicePixelsPerInch) +
               " 0 " + pdfNumber(mediaHeight) + " cm\n";
    content += "q " + pdfNumber(sx) + " 0 0 " + pdfNumber(sy) + " " + pdfNumber(target.left()) + " " +
               pdfNumber(target.top()) + " cm\n";
    std::set<int> fontsOnPage;
    textColor.reset();
    if (!page.texts.empty()) {
      content += "BT\n";
      for (const wmf::TextRun& run : page.texts) drawText(content, run, fontsOnPage);
      content += "ET\n";
    }
    for (const Decoration& d : decorations)
      content += colorOperands(d.color) + " RG " + pdfNumber(d.thickness) + " w " + pdfNumber(d.x1) + " " +
                 pdfNumber(d.y) + " m " + pdfNumber(d.x2) + " " + pdfNumber(d.y) + " l S\n";
    decorations.clear();
    for (const wmf::Line& line : page.lines) {
      content += colorOperands(line.color) + " RG " + pdfNumber(line.width) + " w " + pdfNumber(line.x1) + " " +
                 pdfNumber(line.y1) + " m " + pdfNumber(line.x2) + " " + pdfNumber(line.y2) + " l S\n";
    }
    content += "Q\n";

    const int pageObject = reserveObject();
    const int contentObject = reserveObject();
    std::string fonts;
    for (int f : fontsOnPage) {
      const Embedded& e = *embeddedFonts[static_cast<std::size_t>(f - 1)];
      fonts += " /F" + std::to_string(f) + " " + std::to_string(e.objectBase) + " 0 R";
    }
    writeObject(pageObject, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + fixedPoint(mediaWidth) + " " +
                                fixedPoint(mediaHeight) + "] /Resources << /Font <<" + fonts +
                                " >> >> /Contents " + std::to_string(contentObject) + " 0 R >>");
    writeStream(contentObject, " /Filter /FlateDecode", deflated(content, Z_BEST_SPEED));
    pageObjects.push_back(pageObject);
  }

  // Widths in thousandths of the em, from the font's own advances.
  static std::string widthsOf(const Embedded& e) {
    const QByteArray head = e.raw.fontTable("head");
    const QByteArray hhea = e.raw.fontTable("hhea");
    const QByteArray hmtx = e.raw.fontTable("hmtx");
    const double unitsPerEm = u16(head, 18) > 0 ? u16(head, 18) : 1000;
    const std::uint16_t metrics = u16(hhea, 34);
    std::string w = "[";
    for (const auto& [glyph, unused] : e.used()) {
      const std::uint32_t at = std::min<std::uint32_t>(glyph, metrics > 0 ? metrics - 1u : 0u);
      const double advance = u16(hmtx, static_cast<qsizetype>(at) * 4);
      w += std::to_string(glyph) + " [" + std::to_string(std::lround(advance * 1000 / unitsPerEm)) + "] ";
    }
    return w + "]";
  }

  static std::string toUnicodeOf(const Embedded& e) {
    std::string map =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    const std::vector<std::pair<std::uint32_t, char16_t>> entries = e.used();
    for (std::size_t i = 0; i < entries.size(); i += 100) {
      const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
      map += std::to_string(n) + " beginbfchar\n";
      for (std::size_t k = i; k < i + n; ++k)
        map += "<" + hex4(entries[k].first) + "> <" + hex4(entries[k].second) + ">\n";
      map += "endbfchar\n";
    }
    return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  }

  void writeFont(const Embedded& e) {
    const QByteArray head = e.raw.fontTable("head");
    const QByteArray hhea = e.raw.fontTable("hhea");
    const double unitsPerEm = u16(head, 18) > 0 ? u16(head, 18) : 1000;
    const auto em = [&](int v) { return pdfNumber(v * 1000.0 / unitsPerEm); };
    std::string name;
    for (QChar c : e.raw.familyName() + e.raw.styleName())
      if (c.isLetterOrNumber() && c.unicode() < 0x80) name += static_cast<char>(c.unicode());
    if (e.raw.styleName() == QStringLiteral("Regular")) name = name.substr(0, name.size() - 7);
    // A font program that holds only some glyphs is named as a subset.
    std::string tag = "AAAAAA";
    for (int i = e.resource, k = 5; i > 0 && k >= 0; i /= 26, --k) tag[static_cast<std::size_t>(k)] = static_cast<char>('A' + i % 26);
    name = tag + "+" + name;
    const int type0 = e.objectBase, cid = type0 + 1, descriptor = type0 + 2, program = type0 + 3,
              toUnicode = type0 + 4;
    writeObject(type0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                           " /Encoding /Identity-H /DescendantFonts [" + std::to_string(cid) +
                           " 0 R] /ToUnicode " + std::to_string(toUnicode) + " 0 R >>");
    writeObject(cid, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                         " /FontDescriptor " + std::to_string(descriptor) +
                         " 0 R /CIDToGIDMap /Identity /W " + widthsOf(e) + " >>");
    writeObject(descriptor, "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [" +
                                em(i16(head, 36)) + " " + em(i16(head, 38)) + " " + em(i16(head, 40)) + " " +
                                em(i16(head, 42)) + "] /ItalicAngle " + pdfNumber(e.raw.style() == QFont::StyleNormal ? 0 : -12) +
                                " /Ascent " + em(i16(hhea, 4)) + " /Descent " + em(i16(hhea, 6)) +
                                " /CapHeight " + em(i16(hhea, 4)) + " /StemV 80 /FontFile2 " +
                                std::to_string(program) + " 0 R >>");
    const std::string file = trueTypeFile(e.raw, e.shows);
    writeStream(program, " /Filter /FlateDecode /Length1 " + std::to_string(file.size()),
                deflated(file, Z_DEFAULT_COMPRESSION));
    writeStream(toUnicode, "", toUnicodeOf(e));
  }

  QByteArray finish() {
    for (const auto& e : embeddedFonts) writeFont(*e);
    std::string kids;
    for (int p : pageObjects) kids += std::to_string(p) + " 0 R ";
    writeObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    writeObject(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageObjects.size()) + " >>");
    char date[32];
    const std::time_t now = currentTime();  // the clock fixed for reproducible output too
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof date, "D:%Y%m%d%H%M%SZ", &utc);
    std::string titleEntry;
    if (!title.isEmpty()) {
      titleEntry = " /Title <FEFF";
      for (QChar c : title) titleEntry += hex4(c.unicode());
      titleEntry += ">";
    }
    writeObject(3, std::string("<<") + titleEntry + " /Producer (lnstm " LNSTM_VERSION ") /CreationDate (" + date + ") >>");
    const std::size_t xref = position();
    out += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
    for (std::size_t i = 1; i < offsets.size(); ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i]);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    if (sink) {
      handOver();
      return {};
    }
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
  }

  // Where the next byte lands in the document.
  std::size_t position() const { return handedOver + out.size(); }
  // What is written so far goes to the sink; after its first refusal
  // nothing more is handed over (the caller reads the failure there).
  void handOver() {
    if (sinkRefused || out.empty()) return;
    sinkRefused = !sink(std::string_view(out));
    handedOver += out.size();
    out.clear();
  }

  QRectF paper;
  double mediaWidth = 612, mediaHeight = 792;
  std::string out;              // the bytes not yet handed to the sink
  PdfWriter::Sink sink;         // none: the whole document stays in `out`
  std::size_t handedOver = 0;
  bool sinkRefused = false;
  std::vector<std::size_t> offsets;
  std::vector<int> pageObjects;
  std::vector<std::unique_ptr<RunFont>> runFonts;
  std::vector<std::unique_ptr<Embedded>> embeddedFonts;
  RunFont* lastFont = nullptr;
  std::optional<std::uint32_t> textColor;
  QString title;
  std::int64_t previousX = 0;
  struct Decoration {
    double x1, x2, y, thickness;
    std::uint32_t color;
  };
  std::vector<Decoration> decorations;  // of the page being drawn
  std::unordered_map<std::int64_t, std::string> steps;
};

PdfWriter::PdfWriter(const QPageLayout& layout, Sink sink) : impl_(std::make_unique<Impl>(layout)) {
  impl_->sink = std::move(sink);
}
PdfWriter::~PdfWriter() = default;

void PdfWriter::addPage(const wmf::Page& page) {
  impl_->addPage(page);
  // Handed over in pieces of some tens of pages, not a write per page.
  constexpr std::size_t kHandOverBytes = std::size_t{256} << 10;
  if (impl_->sink && impl_->out.size() >= kHandOverBytes) impl_->handOver();
}
void PdfWriter::setTitle(const QString& title) { impl_->title = title; }
int PdfWriter::pages() const { return static_cast<int>(impl_->pageObjects.size()); }
QByteArray PdfWriter::finish() { return impl_->finish(); }

}  // namespace rt
