// The PDF writer of page images (see pdf_writer.h).
//
// Geometry follows the printer it stands in for: device pixels at 1200 per
// inch, the page image fitted into the paper keeping its proportions, the
// page contents drawn through the device-to-points matrix and the page's
// own matrix, each run's first glyph at Qt's position (its origin cut to
// Qt's 1/64 units) and the next ones at its kerned advances, numbers
// written as Qt's PDF engine writes them. A reader that places the glyphs
// (a viewer, a text extractor) therefore finds every glyph where the
// printer's PDF had it, to a billionth of a point.
#include "runtime/printer/pdf_writer.h"

#include <libdeflate.h>

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "runtime/dates/day_number.h"
#include "runtime/printer/pdf_font_program.h"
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

// The font programs read on this thread, kept from one PDF to the next:
// reading one copies every table of the face out of Qt, and the PDFs of
// a run of statements embed the same faces one after another. A face is
// known by its names and its header (which holds the font file's
// checksum and dates), so that a font file replaced meanwhile is read
// anew. A face that cannot be embedded is not kept: it throws each time.
std::shared_ptr<const pdf::FontProgram> programFor(const QRawFont& raw) {
  using Key = std::tuple<QString, QString, QByteArray>;
  thread_local std::map<Key, std::shared_ptr<const pdf::FontProgram>> kept;
  Key key{raw.familyName(), raw.styleName(), raw.fontTable("head")};
  if (auto it = kept.find(key); it != kept.end()) return it->second;
  auto program = std::make_shared<const pdf::FontProgram>(raw);
  kept.emplace(std::move(key), program);
  return program;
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

// Deflate (the zlib format of /FlateDecode) by libdeflate: on the big
// benchmark case's 159 page contents (11.8 MB) its level 1 makes 707 KB in
// 15 ms of processor time, where its level 4 made 611 KB in 27 ms and
// zlib's fastest level 784 KB in about the same: the whole PDF is some
// 5 % larger than Qt's PDF engine makes of the same pages, for 12 ms less
// a statement. Page contents are compressed as they come, at that level;
// fonts and maps once at the end, at level 9.
class Deflater {
 public:
  explicit Deflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {
    if (!compressor_) throw std::bad_alloc();
  }
  std::string operator()(const std::string& data) const {
    std::string out(libdeflate_zlib_compress_bound(compressor_.get(), data.size()), '\0');
    const std::size_t size = libdeflate_zlib_compress(compressor_.get(), data.data(), data.size(), out.data(), out.size());
    if (size == 0) throw std::runtime_error("no se pudo comprimir el PDF");
    out.resize(size);
    return out;
  }

 private:
  struct Free {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  std::unique_ptr<libdeflate_compressor, Free> compressor_;
};
constexpr int kContentLevel = 1;
constexpr int kFontLevel = 9;

// The texts of a font kept laid out: a statement's labels and most of its
// figures. Each holds its run's glyphs (24 bytes a glyph), so the bound is
// some hundred kilobytes a font, whatever the number of pages.
constexpr std::size_t kLaidOutTexts = 1024;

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

// What Qt's painter draws when the family lacks the face asked for (the
// rules of its FreeType engine, which the preview and the printer share):
// an upright face asked for italic is slanted by FreeType's oblique shear;
// a face lighter than bold (by its OS/2 weight and style), not of fixed
// pitch, asked for bold below 64 pixels is emboldened by a twenty-fourth
// of its size. Above 64 pixels (4.6 points on the page) Qt draws it as it is.
constexpr double kObliqueShear = 0x366A / 65536.0;
constexpr int kEmboldenBelowPixels = 64;
constexpr double kEmboldenPerSize = 1.0 / 24;

// A TJ adjustment, in thousandths of the text size, to twelve decimals.
constexpr long double kAdjustmentScale = 1e12L;
void appendAdjustment(std::string& out, std::int64_t units) {
  if (units < 0) {
    out += '-';
    units = -units;
  }
  constexpr std::int64_t kScale = 1000000000000;
  if (units >= kScale) out += std::to_string(units / kScale);
  std::int64_t fraction = units % kScale;
  if (fraction == 0) return;
  char digits[12];
  int n = 12;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --n;
  }
  for (int i = n - 1; i >= 0; --i, fraction /= 10) digits[i] = static_cast<char>('0' + fraction % 10);
  out += '.';
  out.append(digits, static_cast<std::size_t>(n));
}

}  // namespace

struct PdfWriter::Impl {
  // One embedded font program: a face Qt drew with, in any size.
  struct Embedded {
    std::shared_ptr<const pdf::FontProgram> program;
    QString family, style;        // of the face Qt drew with
    int resource = 0;             // /F<resource>
    int objectBase = 0;           // its five objects: Type0, CIDFont, descriptor, program, ToUnicode
    std::vector<char16_t> shows;  // by glyph of the program: the character it shows; 0 while unused
    std::vector<int> widths;      // by glyph: thousandths of the em; -1 until asked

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
    // The width the PDF gives the glyph, from the face's own advances.
    int width(std::uint32_t glyph) {
      if (glyph >= widths.size()) widths.resize(std::max<std::size_t>(glyph + 1, 2 * widths.size()), -1);
      int& w = widths[glyph];
      if (w < 0) {
        const double unitsPerEm = program->unitsPerEm() > 0 ? program->unitsPerEm() : 1000;
        w = static_cast<int>(std::lround(program->advance(glyph) * 1000 / unitsPerEm));
      }
      return w;
    }
  };
  // A face as a run's font draws it: its program and what Qt synthesizes.
  struct FaceUse {
    Embedded* embedded = nullptr;
    bool oblique = false;
    bool embolden = false;
  };
  // One font of the runs: a face at a size, and the faces Qt falls back on
  // for the characters it lacks.
  // A glyph as Qt draws it: the program's glyph, where it starts (Qt's
  // 1/64 units from the run's left edge) and the character it shows.
  struct Glyph {
    std::uint32_t id;
    std::int64_t x;
    char16_t c;
  };
  // Glyphs of one face, one after the other: [begin, end) of the run's.
  struct Segment {
    const FaceUse* face;
    std::size_t begin, end;
  };
  // A run laid out: where its glyphs go and how wide it is.
  struct LaidOut {
    std::vector<Glyph> glyphs;
    std::vector<Segment> segments;
    double advance = 0;  // the run's width
  };
  struct RunFont {
    wmf::FontSpec wanted;
    QFont font;
    QRawFont raw;
    double ascent = 0;
    FaceUse face;
    std::deque<std::pair<QString, FaceUse>> fallbacks;  // by family and style; never moved
    // The texts of this font laid out so far: labels, headings and most
    // figures come back on every page, and a layout (Qt's glyphs and
    // kerning) depends on nothing else. At most kLaidOutTexts of them.
    std::unordered_map<QString, LaidOut> laidOutTexts;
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
    auto f = std::make_unique<RunFont>();
    f->wanted = wanted;
    f->font = qtFont(wanted);
    f->raw = QRawFont::fromFont(f->font);
    if (!f->raw.isValid()) throw std::runtime_error("no se pudo cargar la fuente " + wanted.face);
    f->ascent = QFontMetricsF(f->font).ascent();
    f->face = faceUse(f->raw, f->font);
    runFonts.push_back(std::move(f));
    return *(lastFont = runFonts.back().get());
  }

  FaceUse faceUse(const QRawFont& raw, const QFont& wanted) {
    FaceUse use;
    use.embedded = &embeddedFor(raw);
    const pdf::FontProgram& face = *use.embedded->program;
    use.oblique = wanted.style() != QFont::StyleNormal && !face.italic();
    use.embolden = wanted.weight() >= QFont::Bold && !face.bold() && !face.fixedPitch() && face.weightClass() > 0 &&
                   face.weightClass() < 700 && wanted.pixelSize() < kEmboldenBelowPixels;
    return use;
  }

  static QString faceKey(const QRawFont& raw) { return raw.familyName() + QChar(u'\n') + raw.styleName(); }

  const FaceUse& fallbackFor(RunFont& font, const QRawFont& raw) {
    const QString key = faceKey(raw);
    if (key == faceKey(font.raw)) return font.face;
    for (const auto& [k, use] : font.fallbacks)
      if (k == key) return use;
    return font.fallbacks.emplace_back(key, faceUse(raw, font.font)).second;
  }

  Embedded& embeddedFor(const QRawFont& raw) {
    for (auto& e : embeddedFonts)
      if (e->family == raw.familyName() && e->style == raw.styleName()) return *e;
    auto e = std::make_unique<Embedded>();
    e->program = programFor(raw);  // throws when it cannot be embedded
    e->family = raw.familyName();
    e->style = raw.styleName();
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

  // The glyphs of a run where Qt draws them. When the face has every
  // character, its glyphs and kerned advances; otherwise Qt's own layout
  // of the run, which takes each missing character from the face Qt falls
  // back on, as the preview draws it.
  void layOut(RunFont& font, const QString& text, LaidOut& run) {
    run.glyphs.clear();
    run.segments.clear();
    const QList<quint32> glyphs = font.raw.glyphIndexesForString(text);
    if (glyphs.contains(0u)) return layOutWithFallback(font, text, run);
    const QList<QPointF> advances = font.raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    const pdf::FontProgram& program = *font.face.embedded->program;
    std::int64_t x = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      const char16_t c = i < text.size() ? text[i].unicode() : u' ';
      run.glyphs.push_back({program.glyphFor(glyphs[i], c), x, c});
      x += std::llround(advances[i].x() * 64.0);
    }
    run.advance = static_cast<double>(x) / 64.0;
    if (!run.glyphs.empty()) run.segments.push_back({&font.face, 0, run.glyphs.size()});
  }

  void layOutWithFallback(RunFont& font, const QString& text, LaidOut& laid) {
    QTextLayout layout(text, font.font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    laid.advance = QFontMetricsF(font.font).horizontalAdvance(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char16_t c = text[i].unicode();
      for (const QGlyphRun& glyphRun : layout.glyphRuns(static_cast<int>(i), 1)) {
        const FaceUse& face = fallbackFor(font, glyphRun.rawFont());
        const QList<quint32> ids = glyphRun.glyphIndexes();
        const QList<QPointF> at = glyphRun.positions();
        for (qsizetype k = 0; k < ids.size() && k < at.size(); ++k) {
          const Glyph g{face.embedded->program->glyphFor(ids[k], c), std::llround(at[k].x() * 64.0), c};
          if (laid.segments.empty() || laid.segments.back().face != &face)
            laid.segments.push_back({&face, laid.glyphs.size(), laid.glyphs.size()});
          Segment& segment = laid.segments.back();
          // One glyph drawn for several characters is shown once.
          if (segment.end > segment.begin && laid.glyphs.back().id == g.id && laid.glyphs.back().x == g.x) continue;
          laid.glyphs.push_back(g);
          segment.end = laid.glyphs.size();
        }
      }
    }
  }

  // The run laid out, once for each text of a font. The segments point at
  // the font's faces, which stay where they are (runFonts, fallbacks).
  const LaidOut& laidOutText(RunFont& font, const QString& text) {
    if (auto it = font.laidOutTexts.find(text); it != font.laidOutTexts.end()) return it->second;
    if (font.laidOutTexts.size() >= kLaidOutTexts) font.laidOutTexts.clear();  // memory flat in the pages
    LaidOut laid;
    layOut(font, text, laid);
    return font.laidOutTexts.emplace(text, std::move(laid)).first->second;
  }

  void drawText(std::string& content, const wmf::TextRun& run, std::set<int>& fontsOnPage) {
    RunFont& font = fontFor(run.font);
    const QString text = textOf(run.text);
    const LaidOut& laidOut = laidOutText(font, text);
    const double advance = laidOut.advance;
    double left = run.x;
    if (run.align == wmf::HAlign::Center) left = run.x - advance / 2;
    if (run.align == wmf::HAlign::Right) left = run.x - advance;
    if (laidOut.segments.empty()) return;

    if (!textColor || *textColor != run.font.color) {
      content += colorOperands(run.font.color) + " rg\n";
      textColor = run.font.color;
    }
    const std::int64_t x = toFixed(left);
    const std::int64_t y = toFixed(run.y + font.ascent);
    for (const Segment& segment : laidOut.segments)
      writeSegment(content, font, laidOut, segment, x, y, run.font.color, fontsOnPage);
    // Underline and strike-out as the painter draws them: the width of the
    // text, one line thickness, below the baseline by the font's underline
    // position, or a third of the ascent above it.
    if (run.font.underline || run.font.strikeOut) {
      const double baseline = run.y + font.ascent;
      const double thickness = std::max(1.0, font.raw.lineThickness());
      if (run.font.underline)
        decorations.push_back({left, left + advance, baseline + font.raw.underlinePosition(), thickness, run.font.color});
      if (run.font.strikeOut)
        decorations.push_back({left, left + advance, baseline - font.ascent / 3, thickness, run.font.color});
    }
  }

  // "><adjustment><" between two glyphs of a TJ: what brings the next glyph
  // from the glyph's width (thousandths of the size) to Qt's step (1/64
  // units), in thousandths of the size to twelve decimals; nothing when
  // they agree. A few widths, steps and sizes make up nearly every page,
  // so each is worked out once. Rounded so finely, the adjustments of a run
  // of a hundred glyphs add up to less than a billionth of a point: every
  // glyph lands where Qt's PDF engine put it, as a reader rounds positions.
  const std::string& adjustmentText(int width, std::int64_t step, int size) {
    const AdjustmentKey key{width, step, size};
    if (auto it = adjustments.find(key); it != adjustments.end()) return it->second;
    const long double wanted = width - static_cast<long double>(step) * 1000.0L / (64.0L * size);
    const auto units = static_cast<std::int64_t>(std::llround(wanted * kAdjustmentScale));
    std::string text;
    if (units != 0) {
      text += '>';
      appendAdjustment(text, units);
      text += '<';
    }
    return adjustments.emplace(key, std::move(text)).first->second;
  }

  // One text operator for the glyphs of a face: the first placed by the
  // text matrix at Qt's position, each next one by the face's width, with
  // an adjustment where Qt's advance differs from it.
  void writeSegment(std::string& content, const RunFont& font, const LaidOut& laidOut, const Segment& segment,
                    std::int64_t left, std::int64_t baseline, std::uint32_t color, std::set<int>& fontsOnPage) {
    Embedded& e = *segment.face->embedded;
    fontsOnPage.insert(e.resource);
    const int size = std::max(1, font.wanted.height);
    if (textResource != e.resource || textSize != size) {
      content += "/F";
      content += std::to_string(e.resource);
      content += ' ';
      appendNumber(content, size);
      content += " Tf\n";
      textResource = e.resource;
      textSize = size;
    }
    if (segment.face->embolden) {
      content += colorOperands(color) + " RG 2 Tr ";
      appendNumber(content, size * kEmboldenPerSize);
      content += " w\n";
    }
    content += segment.face->oblique ? kObliqueMatrix : "1 0 0 -1 ";
    const Glyph* glyphs = laidOut.glyphs.data();
    appendNumber(content, static_cast<double>(left + glyphs[segment.begin].x) / 64.0);
    content += ' ';
    appendNumber(content, static_cast<double>(baseline) / 64.0);
    content += " Tm [<";
    for (std::size_t i = segment.begin; i < segment.end; ++i) {
      appendHex4(content, glyphs[i].id);
      e.use(glyphs[i].id, glyphs[i].c);
      if (i + 1 < segment.end) content += adjustmentText(e.width(glyphs[i].id), glyphs[i + 1].x - glyphs[i].x, size);
    }
    content += ">] TJ\n";
    if (segment.face->embolden) content += "0 Tr\n";
  }

  void addPage(const wmf::Page& page) {
    if (page.width <= 0 || page.height <= 0) throw std::runtime_error("página sin tamaño");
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
    textResource = textSize = 0;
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
    writeStream(contentObject, " /Filter /FlateDecode", deflateContent(content));
    pageObjects.push_back(pageObject);
  }

  // Widths in thousandths of the em, from the face's own advances.
  static std::string widthsOf(Embedded& e) {
    std::string w = "[";
    for (const auto& [glyph, unused] : e.used()) w += std::to_string(glyph) + " [" + std::to_string(e.width(glyph)) + "] ";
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

  // The bounding box of the glyphs shown, in font units.
  static pdf::FontProgram::Box boundsOf(const Embedded& e) {
    pdf::FontProgram::Box all{};
    bool first = true;
    for (const auto& [glyph, unused] : e.used()) {
      const pdf::FontProgram::Box b = e.program->bounds(glyph);
      if (b.xMin == b.xMax && b.yMin == b.yMax) continue;
      if (first) all = b;
      all = {std::min(all.xMin, b.xMin), std::min(all.yMin, b.yMin), std::max(all.xMax, b.xMax),
             std::max(all.yMax, b.yMax)};
      first = false;
    }
    return all;
  }

  // The font as a PDF reader takes it: a composite font over the glyph
  // numbers of the face (Identity-H), whose program is the subset of the
  // glyphs shown: TrueType (FontFile2) or an OpenType file with CFF
  // outlines (FontFile3, PDF 1.6).
  void writeFont(Embedded& e) {
    const pdf::FontProgram& program = *e.program;
    const double unitsPerEm = program.unitsPerEm() > 0 ? program.unitsPerEm() : 1000;
    const auto em = [&](int v) { return pdfNumber(v * 1000.0 / unitsPerEm); };
    std::string name;
    for (QChar c : e.family + e.style)
      if (c.isLetterOrNumber() && c.unicode() < 0x80) name += static_cast<char>(c.unicode());
    if (e.style == QStringLiteral("Regular")) name = name.substr(0, name.size() - 7);
    // A font program that holds only some glyphs is named as a subset.
    std::string tag = "AAAAAA";
    for (int i = e.resource, k = 5; i > 0 && k >= 0; i /= 26, --k) tag[static_cast<std::size_t>(k)] = static_cast<char>('A' + i % 26);
    name = tag + "+" + name;
    const bool cff = program.outlines() == pdf::FontProgram::Outlines::Cff;
    const int type0 = e.objectBase, cid = type0 + 1, descriptor = type0 + 2, file = type0 + 3, toUnicode = type0 + 4;
    writeObject(type0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                           " /Encoding /Identity-H /DescendantFonts [" + std::to_string(cid) +
                           " 0 R] /ToUnicode " + std::to_string(toUnicode) + " 0 R >>");
    writeObject(cid, "<< /Type /Font /Subtype " + std::string(cff ? "/CIDFontType0" : "/CIDFontType2") +
                         " /BaseFont /" + name +
                         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                         " /FontDescriptor " + std::to_string(descriptor) + " 0 R" +
                         (cff ? "" : " /CIDToGIDMap /Identity") + " /W " + widthsOf(e) + " >>");
    const pdf::FontProgram::Box box = boundsOf(e);
    writeObject(descriptor, "<< /Type /FontDescriptor /FontName /" + name + " /Flags " +
                                std::to_string(program.italic() ? 4 + 64 : 4) + " /FontBBox [" + em(box.xMin) + " " +
                                em(box.yMin) + " " + em(box.xMax) + " " + em(box.yMax) + "] /ItalicAngle " +
                                pdfNumber(program.italicAngle()) + " /Ascent " + em(program.ascender()) +
                                " /Descent " + em(program.descender()) + " /CapHeight " + em(program.capHeight()) +
                                " /StemV 80 " + (cff ? "/FontFile3 " : "/FontFile2 ") + std::to_string(file) +
                                " 0 R >>");
    std::vector<std::uint32_t> glyphs;
    for (const auto& [glyph, unused] : e.used()) glyphs.push_back(glyph);
    const std::string subset = program.subset(glyphs);
    writeStream(file,
                cff ? std::string(" /Subtype /OpenType /Filter /FlateDecode")
                    : " /Filter /FlateDecode /Length1 " + std::to_string(subset.size()),
                deflateFont(subset));
    if (cff) openTypeFonts = true;
    writeStream(toUnicode, " /Filter /FlateDecode", deflateFont(toUnicodeOf(e)));
  }

  QByteArray finish() {
    for (auto& e : embeddedFonts) writeFont(*e);
    std::string kids;
    for (int p : pageObjects) kids += std::to_string(p) + " 0 R ";
    writeObject(1, std::string("<< /Type /Catalog /Pages 2 0 R") + (openTypeFonts ? " /Version /1.6" : "") + " >>");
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
  struct Decoration {
    double x1, x2, y, thickness;
    std::uint32_t color;
  };
  std::vector<Decoration> decorations;  // of the page being drawn
  Deflater deflateContent{kContentLevel};
  Deflater deflateFont{kFontLevel};
  int textResource = 0;  // the text font set on the page being drawn
  int textSize = 0;
  bool openTypeFonts = false;  // an OpenType font program makes the document PDF 1.6
  struct AdjustmentKey {
    int width;
    std::int64_t step;
    int size;
    bool operator==(const AdjustmentKey&) const = default;
  };
  struct AdjustmentHash {
    std::size_t operator()(const AdjustmentKey& k) const {
      return std::hash<std::int64_t>()(k.step * 1000003 + static_cast<std::int64_t>(k.width) * 4099 + k.size);
    }
  };
  std::unordered_map<AdjustmentKey, std::string, AdjustmentHash> adjustments;  // by width, step and size
  const std::string kObliqueMatrix = "1 0 " + pdfNumber(kObliqueShear) + " -1 ";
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
