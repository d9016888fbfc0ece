// Page images as Windows metafiles: the page model, the writer and the
// player.
//
// A page is a list of text runs and rule lines in thousandths of an inch.
// The writer produces a placeable metafile at 1000 units per inch (header
// with checksum, the page as bounding box), anisotropic mapping with the
// page as window extent, fonts with negative heights (character height),
// text in Windows-1252 through ExtTextOut with alignment flags, pens and
// lines, and the end record. The player reads such a file back into the
// page model, or draws it onto any QPainter; a truncated or malformed file
// is answered with FormatError, never a crash or a read out of bounds.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class QFont;
class QPainter;
class QString;
class QRectF;

namespace rt::wmf {

struct FontSpec {
  std::string face = "Arial";
  int height = 111;          // character height, thousandths of an inch (8 pt = 111)
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::uint32_t color = 0;   // 0x00BBGGRR
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

enum class HAlign { Left, Center, Right };

// A text run: x is the reference point of the alignment (left edge, centre
// or right end of the text), y the top of the text cell.
struct TextRun {
  int x = 0;
  int y = 0;
  std::string text;          // Windows-1252
  FontSpec font;
  HAlign align = HAlign::Left;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct Line {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int width = 0;             // pen width; 0 is the thinnest line
  std::uint32_t color = 0;
  friend bool operator==(const Line&, const Line&) = default;
};

struct Page {
  int width = 8500;          // thousandths of an inch
  int height = 11000;
  std::vector<TextRun> texts;
  std::vector<Line> lines;
  friend bool operator==(const Page&, const Page&) = default;
};

struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A page the format cannot hold: a coordinate or size outside 16 bits, a
// page or font size not positive, a colour with its high byte set, a face
// name longer than 31 bytes or holding a zero byte, a text over 32767 bytes.
struct EncodeError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

std::vector<unsigned char> encode(const Page& page);  // throws EncodeError
// Writes the page to a file; throws std::runtime_error when it cannot.
void writeFile(const Page& page, const std::string& path);

// The page size is the placeable header's bounding box; positions are
// logical units from the window origin; the font of a run carries the
// text colour in force. Records the page model does not use are skipped.
Page decode(std::span<const unsigned char> bytes);   // throws FormatError
Page readFile(const std::string& path);              // throws FormatError / runtime_error

// The Qt font of a run, and a run's text for Qt (its bytes are
// Windows-1252): made once here, so that whatever draws a page (the
// player, the PDF writer) measures with the same font.
QFont qtFont(const FontSpec& font);
QString textOf(const std::string& cp1252);
// Whether two runs draw with the same font (the colour is the pen's).
bool sameFont(const FontSpec& a, const FontSpec& b);

// Draws a page scaled into the target rectangle of the painter.
void play(const Page& page, QPainter& painter, const QRectF& target);

// Draws page after page onto one painter, keeping one font and its metrics
// per distinct font (a statement draws tens of thousands of runs in two or
// three fonts) and leaving the painter's font and pen alone while they
// stay the same. Measures exactly as play() does; bound to the painter's
// device, so one Player serves one painter.
class Player {
 public:
  explicit Player(QPainter& painter);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  void play(const Page& page, const QRectF& target);

 private:
  struct Fonts;
  QPainter& painter_;
  std::unique_ptr<Fonts> fonts_;
};

}  // namespace rt::wmf
