// The metafile reader: turns a placeable Windows metafile back into the
// page model.
//
// The reader checks the placeable header (key and checksum) and the
// metafile header (size against the file), then walks the records by
// their sizes, keeping the state a player keeps: the object table, the
// selected font and pen, the text colour and alignment, the window origin
// and the current position. Texts and lines come out with the state in
// force. Records the page model has no use for are skipped by their
// size; anything inconsistent is a FormatError. Every read goes through a
// bounds-checked ByteReader.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runtime/wmf/byte_order.h"
#include "runtime/wmf/metafile.h"
#include "runtime/wmf/records.h"

namespace rt::wmf {
namespace {

using namespace format;

// Records that make an object the page model does not use; they still
// take a slot of the object table, so later indices stay right.
bool createsOtherObject(std::uint16_t function) {
  switch (function) {
    case 0x00F7:  // CreatePalette
    case 0x0142:  // DibCreatePatternBrush
    case 0x01F9:  // CreatePatternBrush
    case 0x02FC:  // CreateBrushIndirect
    case 0x06FF:  // CreateRegion
      return true;
    default:
      return false;
  }
}

struct PenObject {
  int width = 0;
  std::uint32_t color = 0;
  bool visible = true;
};
struct OtherObject {};
using Object = std::variant<FontSpec, PenObject, OtherObject>;

constexpr std::uint16_t kNullPen = 5;

HAlign alignFromFlags(std::uint16_t flags) {
  switch (flags & kAlignHorizontalMask) {
    case kAlignCenter: return HAlign::Center;
    case kAlignRight: return HAlign::Right;
    default: return HAlign::Left;
  }
}

class PageReader {
 public:
  explicit PageReader(std::span<const unsigned char> bytes) : in_(bytes) {}

  Page read() {
    readPlaceable();
    readHeader();
    while (!in_.atEnd()) {
      if (readRecord()) {
        if (!in_.atEnd()) throw FormatError("metafile: data after the end record");
        return std::move(page_);
      }
    }
    throw FormatError("metafile: no end record");
  }

 private:
  void readPlaceable() {
    const auto headBytes = in_.bytes(kPlaceableBytes);
    std::uint16_t checksum = 0;
    ByteReader words(headBytes.first(20));
    for (int i = 0; i < 10; ++i) checksum ^= words.u16();
    ByteReader head(headBytes);
    if (head.u32() != kPlaceableKey) throw FormatError("metafile: not a placeable metafile");
    head.u16();  // handle
    const int left = head.i16(), top = head.i16(), right = head.i16(), bottom = head.i16();
    head.u16();  // units per inch: the page model keeps logical units
    head.u32();  // reserved
    if (head.u16() != checksum) throw FormatError("metafile: placeable header checksum mismatch");
    if (right <= left || bottom <= top) throw FormatError("metafile: empty bounding box");
    page_.width = right - left;
    page_.height = bottom - top;
  }

  void readHeader() {
    const std::size_t metafileBytes = in_.remaining();
    const std::uint16_t type = in_.u16();
    if (type != kMemoryMetafile && type != kDiskMetafile) throw FormatError("metafile: unknown metafile type");
    if (in_.u16() != kHeaderWords) throw FormatError("metafile: header size is not 9 words");
    const std::uint16_t version = in_.u16();
    if (version != kVersion1 && version != kVersion3) throw FormatError("metafile: unknown version");
    const std::uint64_t sizeWords = in_.u32();
    if (sizeWords * 2 != metafileBytes) throw FormatError("metafile: size field disagrees with the file");
    objects_.resize(in_.u16());
    in_.u32();  // largest record: every record is checked against the file instead
    in_.u16();  // unused
  }

  // Reads one record; true when it was the end record.
  bool readRecord() {
    ByteReader sizeField(in_.bytes(4));
    const std::uint64_t words = sizeField.u32();
    if (words < kMinRecordWords) throw FormatError("metafile: record smaller than 3 words");
    if (words * 2 - 4 > in_.remaining()) throw FormatError("metafile: record runs past the end");
    ByteReader record(in_.bytes(static_cast<std::size_t>(words * 2 - 4)));
    const std::uint16_t function = record.u16();
    play(function, record);
    return function == EndOfFile;
  }

  void play(std::uint16_t function, ByteReader& r) {
    switch (function) {
      case EndOfFile: break;
      case SetWindowOrg: originY_ = r.i16(); originX_ = r.i16(); break;
      case SetTextAlign: align_ = alignFromFlags(r.u16()); break;
      case SetTextColor: textColor_ = r.u32() & 0x00FFFFFFu; break;
      case CreateFontIndirect: store(readFont(r)); break;
      case CreatePenIndirect: store(readPen(r)); break;
      case SelectObject: select(r.u16()); break;
      case DeleteObject: slot(r.u16()).reset(); break;
      case MoveTo: positionY_ = r.i16() - originY_; positionX_ = r.i16() - originX_; break;
      case LineTo: lineTo(r); break;
      case ExtTextOut: textOut(r); break;
      default:
        if (createsOtherObject(function)) store(OtherObject{});
        break;  // mapping, background and the rest: nothing for the page model
    }
  }

  static FontSpec readFont(ByteReader& r) {
    FontSpec font;
    font.height = std::abs(static_cast<int>(r.i16()));
    r.i16();  // width
    r.i16();  // escapement
    r.i16();  // orientation
    font.weight = r.i16();
    font.italic = r.u8() != 0;
    font.underline = r.u8() != 0;
    font.strikeOut = r.u8() != 0;
    r.skip(5);  // charset, precisions, quality, pitch and family
    font.face.clear();
    const std::size_t faceBytes = std::min(r.remaining(), kFaceNameBytes);
    for (unsigned char c : r.bytes(faceBytes)) {
      if (c == 0) break;
      font.face.push_back(static_cast<char>(c));
    }
    return font;
  }

  static PenObject readPen(ByteReader& r) {
    PenObject pen;
    pen.visible = (r.u16() & 0x000F) != kNullPen;
    pen.width = std::abs(static_cast<int>(r.i16()));
    r.i16();  // the y of the width point is unused
    pen.color = r.u32() & 0x00FFFFFFu;
    return pen;
  }

  void store(Object object) {
    for (auto& entry : objects_) {
      if (!entry) {
        entry = std::move(object);
        return;
      }
    }
    throw FormatError("metafile: more objects than the header declares");
  }

  std::optional<Object>& slot(std::uint16_t index) {
    if (index >= objects_.size()) throw FormatError("metafile: object index out of range");
    if (!objects_[index]) throw FormatError("metafile: object index refers to an empty slot");
    return objects_[index];
  }

  void select(std::uint16_t index) {
    const Object& object = *slot(index);
    if (const auto* font = std::get_if<FontSpec>(&object)) font_ = *font;
    if (const auto* pen = std::get_if<PenObject>(&object)) pen_ = *pen;
  }

  void lineTo(ByteReader& r) {
    const int y = r.i16() - originY_;
    const int x = r.i16() - originX_;
    if (pen_.visible) page_.lines.push_back(Line{positionX_, positionY_, x, y, pen_.width, pen_.color});
    positionX_ = x;
    positionY_ = y;
  }

  void textOut(ByteReader& r) {
    TextRun run;
    run.y = r.i16() - originY_;
    run.x = r.i16() - originX_;
    const int length = r.i16();
    const std::uint16_t options = r.u16();
    if (length < 0) throw FormatError("metafile: negative text length");
    if (options & (kTextOpaque | kTextClipped)) r.skip(8);
    if (static_cast<std::size_t>(length) > r.remaining()) throw FormatError("metafile: text runs past its record");
    const auto text = r.bytes(static_cast<std::size_t>(length));
    run.text.assign(text.begin(), text.end());
    run.font = font_;
    run.font.color = textColor_;
    run.align = align_;
    page_.texts.push_back(std::move(run));
  }

  ByteReader in_;
  Page page_;
  std::vector<std::optional<Object>> objects_;
  FontSpec font_;
  PenObject pen_;
  std::uint32_t textColor_ = 0;
  HAlign align_ = HAlign::Left;
  int originX_ = 0, originY_ = 0;
  int positionX_ = 0, positionY_ = 0;
};

}  // namespace

Page decode(std::span<const unsigned char> bytes) { return PageReader(bytes).read(); }

Page readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("no se pudo abrir la imagen de página " + path);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw std::runtime_error("no se pudo leer la imagen de página " + path);
  return decode(bytes);
}

}  // namespace rt::wmf
