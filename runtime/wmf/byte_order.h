// Little-endian byte order for the metafile writer and reader.
//
// Every multi-byte value of a metafile is little-endian whatever the host
// is, so values are put together and taken apart by shifts, never by the
// host's own order. The reader
// works over a std::span and answers any read past its end with
// FormatError: a truncated or lying file can never make it read out of
// bounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

#include "runtime/wmf/metafile.h"

namespace rt::wmf {

// Writes into a buffer that grows by doubling: a value's bytes are put
// into their room in one go (the compiler makes the shifts one store)
// rather than appended one by one.
class ByteWriter {
 public:
  // Room for `bytes` more, so that the bytes written after go in without
  // moving the ones before.
  void reserve(std::size_t bytes) {
    if (bytes > bytes_.size() - size_) bytes_.resize(size_ + bytes);
  }
  void u8(std::uint8_t v) { *room(1) = v; }
  void u16(std::uint16_t v) { putU16(room(2), v); }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v) { putU32(room(4), v); }
  void raw(std::span<const unsigned char> b) {
    if (!b.empty()) std::memcpy(room(b.size()), b.data(), b.size());
  }
  void zeros(std::size_t n) {
    if (n != 0) std::memset(room(n), 0, n);
  }
  void padToEven() {
    if (size_ % 2 != 0) u8(0);
  }
  // Overwrites four bytes already written (a size known only later).
  void patchU32(std::size_t at, std::uint32_t v) {
    if (at > size_ || size_ - at < 4) throw std::out_of_range("metafile: patch past the bytes written");
    putU32(bytes_.data() + at, v);
  }
  std::size_t size() const { return size_; }
  std::span<const unsigned char> bytes() const { return {bytes_.data(), size_}; }
  // The bytes written, in a vector as large as they are.
  std::vector<unsigned char> take() {
    bytes_.resize(size_);
    bytes_.shrink_to_fit();
    size_ = 0;
    return std::move(bytes_);
  }

  static void putU16(unsigned char* at, std::uint16_t v) {
    at[0] = static_cast<unsigned char>(v & 0xFFu);
    at[1] = static_cast<unsigned char>(v >> 8);
  }
  static void putU32(unsigned char* at, std::uint32_t v) {
    putU16(at, static_cast<std::uint16_t>(v & 0xFFFFu));
    putU16(at + 2, static_cast<std::uint16_t>(v >> 16));
  }

 private:
  // The next `n` bytes of the buffer, counted as written.
  unsigned char* room(std::size_t n) {
    if (n > bytes_.size() - size_) bytes_.resize(std::max(bytes_.size() * 2, size_ + n));
    unsigned char* at = bytes_.data() + size_;
    size_ += n;
    return at;
  }

  std::vector<unsigned char> bytes_;  // the first size_ written, the rest room
  std::size_t size_ = 0;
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
