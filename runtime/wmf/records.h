// The numbers of the Windows metafile format that the writer and the
// reader share: the placeable header, the header, record functions and
// the constants of the few records a page uses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt::wmf::format {

inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
inline constexpr std::size_t kPlaceableBytes = 22;   // 11 words, checksum last
inline constexpr std::uint16_t kUnitsPerInch = 1000;

inline constexpr std::uint16_t kMemoryMetafile = 1;
inline constexpr std::uint16_t kDiskMetafile = 2;
inline constexpr std::uint16_t kHeaderWords = 9;
inline constexpr std::uint16_t kVersion1 = 0x0100;
inline constexpr std::uint16_t kVersion3 = 0x0300;

inline constexpr std::uint32_t kMinRecordWords = 3;  // size (2 words) and function

enum Function : std::uint16_t {
  EndOfFile = 0x0000,
  SetBkMode = 0x0102,
  SetMapMode = 0x0103,
  SelectObject = 0x012D,
  SetTextAlign = 0x012E,
  DeleteObject = 0x01F0,
  SetTextColor = 0x0209,
  SetWindowOrg = 0x020B,
  SetWindowExt = 0x020C,
  LineTo = 0x0213,
  MoveTo = 0x0214,
  CreatePenIndirect = 0x02FA,
  CreateFontIndirect = 0x02FB,
  ExtTextOut = 0x0A32,
};

inline constexpr std::uint16_t kAnisotropic = 8;
inline constexpr std::uint16_t kTransparent = 1;
inline constexpr std::uint16_t kSolidPen = 0;

// Text alignment flags: TA_TOP and TA_NOUPDATECP are 0.
inline constexpr std::uint16_t kAlignUpdateCp = 0x0001;
inline constexpr std::uint16_t kAlignRight = 0x0002;
inline constexpr std::uint16_t kAlignCenter = 0x0006;
inline constexpr std::uint16_t kAlignHorizontalMask = 0x0006;

// ExtTextOut options that bring a rectangle into the record.
inline constexpr std::uint16_t kTextOpaque = 0x0002;
inline constexpr std::uint16_t kTextClipped = 0x0004;

inline constexpr std::uint8_t kAnsiCharset = 0;
inline constexpr std::size_t kFaceNameBytes = 32;   // NUL included

}  // namespace rt::wmf::format
