// Little-endian byte order for the metafile writer and reader.
//
// Every multi-byte value of a metafile is little-endian whatever the host
// is, so values are put together and taken apart by shifts, never in the
// host's own order. The writer hands out blocks of the size a record
// declares and refuses a write past a block's end. The reader works over a
// std::span and answers any read past its end with FormatError: a
// truncated or lying file can never make it read out of bounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "runtime/wmf/metafile.h"

namespace rt::wmf {

inline void putU16(unsigned char* at, std::uint16_t v) {
  at[0] = static_cast<unsigned char>(v & 0xFFu);
  at[1] = static_cast<unsigned char>(v >> 8);
}
inline void putU32(unsigned char* at, std::uint32_t v) {
  putU16(at, static_cast<std::uint16_t>(v & 0xFFFFu));
  putU16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

// A run of bytes taken from a ByteWriter in one go and filled in order: a
// value goes into its room with a store per byte (the compiler joins
// them), never past the end of the block.
class ByteBlock {
 public:
  ByteBlock(unsigned char* at, std::size_t size) : at_(at), end_(at + size) {}
  void u8(std::uint8_t v) { *room(1) = v; }
  void u16(std::uint16_t v) { putU16(room(2), v); }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v) { putU32(room(4), v); }
  void raw(std::span<const unsigned char> b) {
    if (!b.empty()) std::memcpy(room(b.size()), b.data(), b.size());
  }
  // What is still to be filled.
  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }

 private:
  unsigned char* room(std::size_t n) {
    if (n > left()) throw std::out_of_range("metafile: write past the end of a block");
    unsigned char* at = at_;
    at_ += n;
    return at;
  }

  unsigned char* at_;
  unsigned char* end_;
};

// A buffer written a block at a time. Its room is not cleared first:
// every byte of a block is written by whoever takes it.
class ByteWriter {
 public:
  // Room for `bytes` more, so that the bytes written after go in without
  // moving the ones before.
  void reserve(std::size_t bytes) {
    if (bytes > capacity_ - size_) moveTo(size_ + bytes);
  }
  // The next `n` bytes, to be filled; valid until the next block.
  ByteBlock block(std::size_t n) {
    if (n > capacity_ - size_) moveTo(std::max(2 * capacity_, size_ + n));
    unsigned char* at = buffer_.get() + size_;
    size_ += n;
    return ByteBlock(at, n);
  }
  // Bytes already taken, to be filled again (a header known only at the
  // end).
  ByteBlock rewrite(std::size_t at, std::size_t n) {
    if (at > size_ || n > size_ - at) throw std::out_of_range("metafile: rewrite past the bytes written");
    return ByteBlock(buffer_.get() + at, n);
  }
  std::size_t size() const { return size_; }
  std::span<const unsigned char> bytes() const { return {buffer_.get(), size_}; }

 private:
  void moveTo(std::size_t capacity) {
    auto larger = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    if (size_ != 0) std::memcpy(larger.get(), buffer_.get(), size_);
    buffer_ = std::move(larger);
    capacity_ = capacity;
  }

  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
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
