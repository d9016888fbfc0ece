// The text of a page image as the preview finds and selects it: where each
// run and each of its characters stands on the page, the matches of a
// searched text, and the text inside a rectangle as lines.
//
// Positions are in the page's thousandths of an inch, measured with the
// font the player draws the run in (wmf::qtFont), so that a highlight
// covers the characters shown. Searching ignores case and accents, as a
// clerk types ("pagina" finds "Página"); a match lies within one run.
#pragma once

#include <QRectF>
#include <QString>

#include <vector>

#include "runtime/wmf/metafile.h"

namespace rt {

class PageText {
 public:
  // One run as drawn: its text and the left edge of each of its
  // characters, with the right edge of the last one at the end.
  struct Run {
    QString text;
    QRectF box;                 // the run's cell on the page
    std::vector<double> edges;  // text.size() + 1 positions, page units
  };

  // A found text: the run and the characters of it.
  struct Match {
    int run = 0;
    int from = 0;
    int length = 0;
    QRectF box;  // page units
  };

  explicit PageText(const wmf::Page& page);

  const std::vector<Run>& runs() const { return runs_; }
  // Every match of `wanted` on the page, top to bottom, left to right. An
  // empty or blank text matches nothing.
  std::vector<Match> find(const QString& wanted) const;
  // The runs whose cells meet `area`, as lines of text: runs of one line
  // (their cells overlap in height) joined by a blank, left to right, the
  // lines top to bottom joined by a line end.
  QString textIn(const QRectF& area) const;
  // Every run's cell that meets `area`.
  std::vector<QRectF> boxesIn(const QRectF& area) const;
  QString allText() const { return textIn(QRectF(-1e9, -1e9, 2e9, 2e9)); }

  // The text as it is compared: case folded, accents taken off, one
  // character for each character of `text` (so that positions carry over).
  static QString folded(const QString& text);

 private:
  std::vector<int> readingOrder(const QRectF& area) const;

  std::vector<Run> runs_;
};

}  // namespace rt
