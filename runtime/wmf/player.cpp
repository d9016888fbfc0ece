// The metafile player: draws a page onto any QPainter (an image, a PDF
// writer, a printer, a widget).
//
// The page's thousandths of an inch are mapped onto the target rectangle
// by the painter's transform, so fonts and pens are given in page units.
// A font's height is the character height (em size), which is Qt's pixel
// size; the text's y is the top of its cell, so the baseline lies one
// ascent below it, and x is the reference point of the alignment.
//
// A Player keeps one QFont and its metrics per distinct font of the runs it
// draws: building a font and its metrics costs more than drawing the run,
// and a statement draws tens of thousands of runs in two or three fonts.
// The advance is measured only where the alignment needs it (centred and
// right-aligned runs).
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "runtime/text/codepage.h"
#include "runtime/wmf/metafile.h"

namespace rt::wmf {
namespace {

QColor colorOf(std::uint32_t colorRef) {
  return QColor(static_cast<int>(colorRef & 0xFFu), static_cast<int>((colorRef >> 8) & 0xFFu),
                static_cast<int>((colorRef >> 16) & 0xFFu));
}

// What makes a font: the colour of a run is the pen's, not the font's.
double alignedLeft(const TextRun& run, double advance) {
  switch (run.align) {
    case HAlign::Left: return run.x;
    case HAlign::Center: return run.x - advance / 2;
    case HAlign::Right: return run.x - advance;
  }
  return run.x;
}

}  // namespace

// Plain ASCII (nearly every run: digits, separators, codes) is the same in
// Windows-1252 and Latin-1; anything else goes through the code page.
QString textOf(const std::string& cp1252) {
  const bool ascii = std::all_of(cp1252.begin(), cp1252.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return QString::fromLatin1(cp1252.data(), static_cast<qsizetype>(cp1252.size()));
  return QString::fromStdString(rt::toUtf8(cp1252));
}

QFont qtFont(const FontSpec& wanted) {
  QFont font(textOf(wanted.face));
  font.setPixelSize(std::max(1, wanted.height));
  // Weight 0 asks for the face's default, which is regular.
  font.setWeight(static_cast<QFont::Weight>(wanted.weight <= 0 ? 400 : std::min(wanted.weight, 1000)));
  font.setItalic(wanted.italic);
  font.setUnderline(wanted.underline);
  font.setStrikeOut(wanted.strikeOut);
  // Hinting tuned to one device would move texts from screen to paper.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

bool sameFont(const FontSpec& a, const FontSpec& b) {
  return a.face == b.face && a.height == b.height && a.weight == b.weight && a.italic == b.italic &&
         a.underline == b.underline && a.strikeOut == b.strikeOut;
}

struct Player::Fonts {
  struct Entry {
    FontSpec wanted;
    QFont font;
    QFontMetricsF metrics;
    double ascent;
  };
  std::vector<std::unique_ptr<Entry>> entries;  // a handful: searched in order
  const Entry* selected = nullptr;              // the painter's font, when set by us
  std::optional<QPen> pen;                      // the painter's pen, when set by us

  const Entry& entryFor(const FontSpec& wanted, QPaintDevice* device) {
    for (const auto& e : entries)
      if (sameFont(e->wanted, wanted)) return *e;
    QFont font = qtFont(wanted);
    QFontMetricsF metrics(font, device);
    const double ascent = metrics.ascent();
    entries.push_back(std::make_unique<Entry>(Entry{wanted, std::move(font), std::move(metrics), ascent}));
    return *entries.back();
  }
};

Player::Player(QPainter& painter) : painter_(painter), fonts_(std::make_unique<Fonts>()) {}
Player::~Player() = default;

void Player::play(const Page& page, const QRectF& target) {
  if (page.width <= 0 || page.height <= 0) return;
  painter_.save();
  // save()/restore() bring back the painter's own font and pen.
  fonts_->selected = nullptr;
  fonts_->pen.reset();
  painter_.translate(target.topLeft());
  painter_.scale(target.width() / page.width, target.height() / page.height);
  auto usePen = [&](const QPen& pen) {
    if (fonts_->pen && *fonts_->pen == pen) return;
    painter_.setPen(pen);
    fonts_->pen = pen;
  };
  for (const TextRun& run : page.texts) {
    const Fonts::Entry& font = fonts_->entryFor(run.font, painter_.device());
    const QString text = textOf(run.text);
    const double advance = run.align == HAlign::Left ? 0.0 : font.metrics.horizontalAdvance(text);
    if (fonts_->selected != &font) {
      painter_.setFont(font.font);
      fonts_->selected = &font;
    }
    usePen(QPen(colorOf(run.font.color)));
    painter_.drawText(QPointF(alignedLeft(run, advance), run.y + font.ascent), text);
  }
  for (const Line& line : page.lines) {
    QPen pen(colorOf(line.color));
    pen.setWidth(line.width);  // 0: cosmetic, one device pixel
    usePen(pen);
    painter_.drawLine(QLineF(line.x1, line.y1, line.x2, line.y2));
  }
  painter_.restore();
  fonts_->selected = nullptr;
  fonts_->pen.reset();
}

void play(const Page& page, QPainter& painter, const QRectF& target) { Player(painter).play(page, target); }

}  // namespace rt::wmf
