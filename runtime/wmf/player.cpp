// The metafile player: draws a page onto any QPainter (an image, a PDF
// writer, a printer, a widget).
//
// The page's thousandths of an inch are mapped onto the target rectangle
// by the painter's transform, so fonts and pens are given in page units.
// A font's height is the character height (em size), which is Qt's pixel
// size; the text's y is the top of its cell, so the baseline lies one
// ascent below it, and x is the reference point of the alignment.
#include <algorithm>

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

QString textOf(const std::string& cp1252) { return QString::fromStdString(rt::toUtf8(cp1252)); }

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

double alignedLeft(const TextRun& run, double advance) {
  switch (run.align) {
    case HAlign::Left: return run.x;
    case HAlign::Center: return run.x - advance / 2;
    case HAlign::Right: return run.x - advance;
  }
  return run.x;
}

void drawText(QPainter& painter, const TextRun& run) {
  const QFont font = qtFont(run.font);
  const QString text = textOf(run.text);
  const QFontMetricsF metrics(font, painter.device());
  painter.setFont(font);
  painter.setPen(colorOf(run.font.color));
  painter.drawText(QPointF(alignedLeft(run, metrics.horizontalAdvance(text)), run.y + metrics.ascent()), text);
}

void drawLine(QPainter& painter, const Line& line) {
  QPen pen(colorOf(line.color));
  pen.setWidth(line.width);  // 0: cosmetic, one device pixel
  painter.setPen(pen);
  painter.drawLine(QLineF(line.x1, line.y1, line.x2, line.y2));
}

}  // namespace

void play(const Page& page, QPainter& painter, const QRectF& target) {
  if (page.width <= 0 || page.height <= 0) return;
  painter.save();
  painter.translate(target.topLeft());
  painter.scale(target.width() / page.width, target.height() / page.height);
  for (const TextRun& run : page.texts) drawText(painter, run);
  for (const Line& line : page.lines) drawLine(painter, line);
  painter.restore();
}

}  // namespace rt::wmf
