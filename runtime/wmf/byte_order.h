// Little-endian byte order for the metafile writer and reader.
//
// Every multi-byte value of a metafile is little-endian whatever the host
// is, so values are put together and taken apart byte by byte. The reader
// works over a std::span and answers any read past its end with
// FormatError: a truncated or lying file can never make it read out of
// bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/wmf/metafile.h"

namespace rt::wmf {

class ByteWriter {
 public:
  // Room for `bytes` more, so that the bytes written after go in without
  // moving the ones before.
  void reserve(std::size_t bytes) { bytes_.reserve(bytes_.size() + bytes); }
  void u8(std::uint8_t v) { bytes_.push_back(v); }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v & 0xFFu));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v & 0xFFFFu));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void raw(std::span<const unsigned char> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void padToEven() {
    if (bytes_.size() % 2 != 0) u8(0);
  }
  // Overwrites four bytes already written (a size known only later).
  void patchU32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFFu);
  }
  std::size_t size() const { return bytes_.size(); }
  const std::vector<unsigned char>& bytes() const { return bytes_; }
  std::vector<unsigned char> take() { return std::move(bytes_); }

 private:
  std::vector<unsigned char> bytes_;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const unsigned char> data) : data_(data) {}

  std::uint8_t u8() { return take(1)[0]; }
  std::uint16_t u16() {
    auto b = take(2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::uint32_t u32() {
    std::uint32_t lo = u16();
    std::uint32_t hi = u16();
    return lo | (hi << 16);
  }
  std::span<const unsigned char> bytes(std::size_t n) { return take(n); }
  void skip(std::size_t n) { take(n); }

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool atEnd() const { return pos_ == data_.size(); }

 private:
  std::span<const unsigned char> take(std::size_t n) {
    if (n > remaining()) throw FormatError("metafile: unexpected end of data");
    auto part = data_.subspan(pos_, n);
    pos_ += n;
    return part;
  }

  std::span<const unsigned char> data_;
  std::size_t pos_ = 0;
};

}  // namespace rt::wmf
