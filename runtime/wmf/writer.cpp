// The metafile writer: turns a page into a placeable Windows metafile.
//
// Layout of the file: the placeable header (the page as bounding box at
// 1000 units per inch, with its checksum), the metafile header, the
// mapping records (anisotropic, window at 0,0 with the page as extent,
// transparent background), the text runs, the lines, the deletion of the
// objects still alive and the end record. A font or pen object is made
// only when a run needs another one than the one selected, and objects
// take the lowest free slot of the object table, as a player allots them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <vector>

#include "runtime/wmf/byte_order.h"
#include "runtime/wmf/metafile.h"
#include "runtime/wmf/records.h"

namespace rt::wmf {
namespace {

using namespace format;

// Out of line: the message is built only for the page that fails, and
// the check itself stays small enough to go inline at every coordinate.
[[noreturn]] void throwOutsideShort(int v, const char* what) {
  throw EncodeError(std::string("metafile: ") + what + " " + std::to_string(v) + " outside 16 bits");
}

inline std::int16_t checkedShort(int v, const char* what) {
  if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
    throwOutsideShort(v, what);
  return static_cast<std::int16_t>(v);
}

// The placeable header and the metafile header.
constexpr std::size_t kHeadBytes = kPlaceableBytes + std::size_t{kHeaderWords} * 2;
// A record's size and function.
constexpr std::size_t kRecordHeadBytes = std::size_t{kMinRecordWords} * 2;
// A font's parameters: five shorts, eight bytes, the face name's field.
constexpr std::size_t kFontBytes = 5 * 2 + 8 + kFaceNameBytes;
// The zeros that pad a face name to its field.
constexpr std::array<unsigned char, kFaceNameBytes> kFacePadding{};

std::int16_t checkedPositive(int v, const char* what) {
  if (v <= 0) throw EncodeError(std::string("metafile: ") + what + " must be positive");
  return checkedShort(v, what);
}

std::uint32_t checkedColor(std::uint32_t color) {
  if (color > 0x00FFFFFFu) throw EncodeError("metafile: colour must be 0x00BBGGRR");
  return color;
}

// The object-defining part of a font: the colour is the text colour, a
// state of its own, so two runs that differ only in colour share a font.
bool sameFontObject(const FontSpec& a, const FontSpec& b) {
  return a.face == b.face && a.height == b.height && a.weight == b.weight && a.italic == b.italic &&
         a.underline == b.underline && a.strikeOut == b.strikeOut;
}

std::uint16_t alignFlags(HAlign align) {
  switch (align) {
    case HAlign::Left: return 0;
    case HAlign::Center: return kAlignCenter;
    case HAlign::Right: return kAlignRight;
  }
  return 0;
}

// Slots of the player's object table, so that indices match its own.
class ObjectTable {
 public:
  std::uint16_t allot() {
    auto free = std::find(used_.begin(), used_.end(), false);
    if (free != used_.end()) {
      *free = true;
      return static_cast<std::uint16_t>(free - used_.begin());
    }
    used_.push_back(true);
    return static_cast<std::uint16_t>(used_.size() - 1);
  }
  void release(std::uint16_t index) { used_.at(index) = false; }
  std::uint16_t peak() const { return static_cast<std::uint16_t>(used_.size()); }

 private:
  std::vector<bool> used_;
};

// The file as it is written: room for the headers first, filled at the
// end, then the records.
class RecordStream {
 public:
  RecordStream() { out_.block(kHeadBytes); }

  // A record is its size in words, its function and its parameters:
  // `paramBytes` of them, padded to a whole word. Taken from the buffer in
  // one block, so that each value is a store rather than an append.
  template <typename Fill>
  void record(Function function, std::size_t paramBytes, Fill&& fill) {
    const std::size_t pad = paramBytes % 2;
    const std::size_t bytes = kRecordHeadBytes + paramBytes + pad;
    const auto words = static_cast<std::uint32_t>(bytes / 2);
    ByteBlock block = out_.block(bytes);
    block.u32(words);
    block.u16(function);
    fill(block);
    if (pad != 0) block.u8(0);
    if (block.left() != 0) throw std::logic_error("metafile: record parameters of another size than declared");
    maxWords_ = std::max(maxWords_, words);
  }
  void record(Function function) {
    record(function, 0, [](ByteBlock&) {});
  }
  std::uint32_t maxWords() const { return maxWords_; }
  std::size_t recordBytes() const { return out_.size() - kHeadBytes; }
  ByteBlock head() { return out_.rewrite(0, kHeadBytes); }
  std::span<const unsigned char> bytes() const { return out_.bytes(); }
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  ByteWriter out_;
  std::uint32_t maxWords_ = 0;
};

class PageWriter {
 public:
  explicit PageWriter(const Page& page)
      : page_(page),
        width_(checkedPositive(page.width, "page width")),
        height_(checkedPositive(page.height, "page height")) {}

  std::vector<unsigned char> write() {
    records_.reserve(expectedBytes());
    writeMapping();
    for (const TextRun& run : page_.texts) writeText(run);
    for (const Line& line : page_.lines) writeLine(line);
    if (font_) deleteObject(font_->slot);
    if (pen_) deleteObject(pen_->slot);
    records_.record(EndOfFile);
    return assemble();
  }

 private:
  struct FontInUse { FontSpec font; std::uint16_t slot; };
  struct PenInUse { int width; std::uint32_t color; std::uint16_t slot; };

  void writeMapping() {
    records_.record(SetMapMode, 2, [](ByteBlock& w) { w.u16(kAnisotropic); });
    records_.record(SetWindowOrg, 4, [](ByteBlock& w) { w.i16(0); w.i16(0); });
    records_.record(SetWindowExt, 4, [this](ByteBlock& w) { w.i16(height_); w.i16(width_); });
    records_.record(SetBkMode, 2, [](ByteBlock& w) { w.u16(kTransparent); });
  }

  void writeText(const TextRun& run) {
    const std::int16_t x = checkedShort(run.x, "text x");
    const std::int16_t y = checkedShort(run.y, "text y");
    if (run.text.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
      throw EncodeError("metafile: text longer than 32767 bytes");
    useFont(run.font);
    useTextColor(checkedColor(run.font.color));
    useAlign(alignFlags(run.align));
    records_.record(ExtTextOut, 8 + run.text.size(), [&](ByteBlock& w) {
      w.i16(y);
      w.i16(x);
      w.i16(static_cast<std::int16_t>(run.text.size()));
      w.u16(0);  // no options, hence no rectangle
      w.raw({reinterpret_cast<const unsigned char*>(run.text.data()), run.text.size()});
    });
  }

  void writeLine(const Line& line) {
    const std::int16_t x1 = checkedShort(line.x1, "line x"), y1 = checkedShort(line.y1, "line y");
    const std::int16_t x2 = checkedShort(line.x2, "line x"), y2 = checkedShort(line.y2, "line y");
    if (line.width < 0) throw EncodeError("metafile: negative pen width");
    usePen(checkedShort(line.width, "pen width"), checkedColor(line.color));
    records_.record(MoveTo, 4, [&](ByteBlock& w) { w.i16(y1); w.i16(x1); });
    records_.record(LineTo, 4, [&](ByteBlock& w) { w.i16(y2); w.i16(x2); });
  }

  void useFont(const FontSpec& wanted) {
    if (font_ && sameFontObject(font_->font, wanted)) return;
    const std::int16_t height = checkedPositive(wanted.height, "font height");
    if (wanted.weight < 0 || wanted.weight > 1000) throw EncodeError("metafile: font weight outside 0..1000");
    if (wanted.face.size() >= kFaceNameBytes || wanted.face.find('\0') != std::string::npos)
      throw EncodeError("metafile: face name must be at most 31 bytes without zero bytes");
    const std::uint16_t slot = objects_.allot();
    records_.record(CreateFontIndirect, kFontBytes, [&](ByteBlock& w) {
      w.i16(static_cast<std::int16_t>(-height));  // negative: character height, not cell height
      w.i16(0);                                   // width: the face's own
      w.i16(0);                                   // escapement
      w.i16(0);                                   // orientation
      w.i16(static_cast<std::int16_t>(wanted.weight));
      w.u8(wanted.italic ? 1 : 0);
      w.u8(wanted.underline ? 1 : 0);
      w.u8(wanted.strikeOut ? 1 : 0);
      w.u8(kAnsiCharset);
      w.u8(0);  // output precision: default
      w.u8(0);  // clip precision: default
      w.u8(0);  // quality: default
      w.u8(0);  // pitch and family: default
      // The face name, zero-padded to its field (checked above: it fits
      // with its zero byte).
      w.raw({reinterpret_cast<const unsigned char*>(wanted.face.data()), wanted.face.size()});
      w.raw(std::span(kFacePadding).subspan(wanted.face.size()));
    });
    selectObject(slot);
    if (font_) deleteObject(font_->slot);
    font_ = FontInUse{wanted, slot};
  }

  void usePen(std::int16_t width, std::uint32_t color) {
    if (pen_ && pen_->width == width && pen_->color == color) return;
    const std::uint16_t slot = objects_.allot();
    records_.record(CreatePenIndirect, 10, [&](ByteBlock& w) {
      w.u16(kSolidPen);
      w.i16(width);
      w.i16(0);
      w.u32(color);
    });
    selectObject(slot);
    if (pen_) deleteObject(pen_->slot);
    pen_ = PenInUse{width, color, slot};
  }

  void useTextColor(std::uint32_t color) {
    if (textColor_ == color) return;
    records_.record(SetTextColor, 4, [&](ByteBlock& w) { w.u32(color); });
    textColor_ = color;
  }

  void useAlign(std::uint16_t flags) {
    if (align_ == flags) return;
    records_.record(SetTextAlign, 2, [&](ByteBlock& w) { w.u16(flags); });
    align_ = flags;
  }

  void selectObject(std::uint16_t slot) {
    records_.record(SelectObject, 2, [&](ByteBlock& w) { w.u16(slot); });
  }
  void deleteObject(std::uint16_t slot) {
    records_.record(DeleteObject, 2, [&](ByteBlock& w) { w.u16(slot); });
    objects_.release(slot);
  }

  // About what the records take: a text's own record with its string, and
  // now and then a font, a colour or an alignment selected; a line's two.
  std::size_t expectedBytes() const {
    std::size_t bytes = 256;
    for (const TextRun& run : page_.texts) bytes += 48 + run.text.size();
    return bytes + 24 * page_.lines.size();
  }

  // The file in one buffer of exactly its size: a page image held in
  // memory keeps the buffer as it is.
  std::vector<unsigned char> assemble() {
    ByteBlock out = records_.head();
    writePlaceableHeader(out, records_.bytes());
    const std::size_t metafileBytes = std::size_t{kHeaderWords} * 2 + records_.recordBytes();
    out.u16(kMemoryMetafile);
    out.u16(kHeaderWords);
    out.u16(kVersion3);
    out.u32(static_cast<std::uint32_t>(metafileBytes / 2));
    out.u16(objects_.peak());
    out.u32(records_.maxWords());
    out.u16(0);
    if (out.left() != 0) throw std::logic_error("metafile: headers shorter than their room");
    const std::span<const unsigned char> file = records_.bytes();
    return std::vector<unsigned char>(file.begin(), file.end());
  }

  // Its checksum is that of the ten words before it, read back from
  // `head`, the bytes `out` fills.
  void writePlaceableHeader(ByteBlock& out, std::span<const unsigned char> head) const {
    out.u32(kPlaceableKey);
    out.u16(0);  // handle: unused on disk
    out.i16(0);
    out.i16(0);
    out.i16(width_);
    out.i16(height_);
    out.u16(kUnitsPerInch);
    out.u32(0);
    std::uint16_t checksum = 0;
    for (std::size_t i = 0; i < 20; i += 2) checksum ^= static_cast<std::uint16_t>(head[i] | (head[i + 1] << 8));
    out.u16(checksum);
  }

  const Page& page_;
  std::int16_t width_, height_;
  RecordStream records_;
  ObjectTable objects_;
  std::optional<FontInUse> font_;
  std::optional<PenInUse> pen_;
  std::optional<std::uint32_t> textColor_;
  std::optional<std::uint16_t> align_;
};

}  // namespace

std::vector<unsigned char> encode(const Page& page) { return PageWriter(page).write(); }

void writeFile(const Page& page, const std::string& path) {
  const std::vector<unsigned char> bytes = encode(page);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("no se pudo crear la imagen de página " + path);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) throw std::runtime_error("no se pudo escribir la imagen de página " + path);
}

}  // namespace rt::wmf
