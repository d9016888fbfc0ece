// The font programs of the PDF writer: for each face Qt draws a run with,
// the outlines a PDF reader draws (TrueType or CFF), subset by HarfBuzz's
// subsetter, and what the PDF says of the face (widths, metrics, style).
//
// The face is the one Qt resolved, read from its own OpenType tables. A
// face whose file holds none (a Type 1 font: fontconfig hands Qt the Type 1
// files of the URW families before their OpenType files) is embedded from
// the OpenType file of the same family and style that fontconfig knows,
// its glyphs found by character; the outlines are the same design. A face
// with no such file, with no outlines a PDF takes (bitmaps, CFF2) or whose
// licence forbids embedding cannot be embedded: FontError, with the reason
// in words a user understands.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>

class QRawFont;

namespace rt::pdf {

struct FontError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class FontProgram {
 public:
  enum class Outlines { TrueType, Cff };

  // Throws FontError when the face cannot be embedded.
  explicit FontProgram(const QRawFont& drawn);
  ~FontProgram();
  FontProgram(const FontProgram&) = delete;
  FontProgram& operator=(const FontProgram&) = delete;

  Outlines outlines() const;
  // The glyph of the embedded program that draws glyph `drawn` of the face
  // Qt drew with, which shows `c`; 0 when the program has none.
  std::uint32_t glyphFor(std::uint32_t drawn, char32_t c) const;

  // The face as Qt's FreeType engine sees it when it decides what to
  // synthesize: itself bold or italic, of fixed pitch, its weight class
  // (none for a face drawn without OpenType tables).
  bool bold() const;
  bool italic() const;
  bool fixedPitch() const;
  int weightClass() const;  // 0: the face Qt drew has no OS/2 table

  // In font units of the embedded program.
  int unitsPerEm() const;
  int advance(std::uint32_t glyph) const;
  struct Box {
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  };
  Box bounds(std::uint32_t glyph) const;
  int ascender() const;
  int descender() const;
  int capHeight() const;
  double italicAngle() const;

  // The family and style the face is known by, for the font's name.
  QString familyName() const;
  QString styleName() const;

  // The font file with the outlines of `glyphs` (and of the glyphs they are
  // made of), each at its own number, without hinting, layout tables or
  // glyph names. Throws FontError when the subsetter fails.
  std::string subset(const std::vector<std::uint32_t>& glyphs) const;

 private:
  struct Face;
  std::unique_ptr<Face> face_;
};

}  // namespace rt::pdf
