// A PDF writer made for page images: text runs and rule lines, page after
// page, into a PDF held in memory or handed, as it grows, to a sink.
//
// Draws the text runs and rule lines of a page image where the metafile
// player, drawing through QPainter onto a high-resolution printer in PDF
// mode, puts them: each glyph where Qt's own shaping puts it (its glyphs
// and kerned advances, in Qt's 1/64 units; a character the face lacks
// from the face Qt falls back on, where Qt's layout of the run puts it),
// the run aligned on its measured advance, the baseline one ascent below
// the run's top, the page fitted into the paper of the first page as the
// printer fits it. It is not the same document: its own content streams,
// objects and font subsets; read back by poppler, every word of the
// report's own font has the box it has in Qt's PDF, and words of other
// faces and sizes are within a hundredth of a point of it (Qt's shaper
// and a font's kerning table may round a kerned advance apart), as
// tests/output/pdf_writer_test.cpp compares them. A face the
// family lacks is synthesized as Qt's painter draws it: slanted by
// FreeType's shear, emboldened below 64 pixels. Each run of one face is
// one text operator (TJ), its glyphs placed by the font's widths with an
// adjustment where Qt's advance differs. What it leaves out is the general
// painter: no text shaping beyond glyphs and kerning (the texts are
// Windows-1252), no transforms but the page's, no per-glyph drawing
// engine. Fonts are embedded as subsets made by HarfBuzz's subsetter
// (pdf_font_program.h: TrueType or CFF outlines, CID-keyed with the face's
// own glyph numbers, the outlines of the glyphs used) with a ToUnicode
// map, so the text stays searchable and copyable; a face that cannot be
// embedded is an error, never a page without its text.
//
// Memory: each page is encoded and compressed as it is added; what stays
// is one entry per font and the compressed PDF so far, or, with a sink,
// only what has not yet been handed to it (a few hundred kilobytes at
// most), so that a long statement takes no more memory than a short one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QPageLayout>

#include "runtime/wmf/metafile.h"

namespace rt {

class PdfWriter {
 public:
  // Takes the next bytes of the document, in order; false when it could
  // not (after which it is handed nothing more).
  using Sink = std::function<bool(std::string_view bytes)>;

  // The paper and orientation of every page (the first page's, as a
  // printer set up once keeps them). With a sink, the document is handed
  // to it as it is made instead of being kept whole.
  explicit PdfWriter(const QPageLayout& layout, Sink sink = {});
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Draws one page image on a new sheet, fitted into the paper keeping its
  // proportions and centred. Throws std::runtime_error with the reason, in
  // Spanish, when a run's font cannot be loaded or embedded
  // (pdf::FontError) or the page has no size; std::bad_alloc when memory
  // runs out.
  void addPage(const wmf::Page& page);
  int pages() const;
  // The document's title (its information dictionary); none when empty.
  void setTitle(const QString& title);

  // The whole document: the pages, the fonts, the cross-reference table;
  // with a sink, the rest of it is handed over and nothing returned. A
  // sink's refusal is not told here: the sink's owner knows why it
  // refused (a full disk, a write error) and tells it.
  QByteArray finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A number as Qt's PDF engine writes it: up to nine digits after the point
// less one per digit before it, cut (not rounded), no trailing point.
// Exposed for the tests.
std::string pdfNumber(double value);

}  // namespace rt
