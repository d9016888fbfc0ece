// Numbers as they lie in fixed-layout records.
//
// A record field must sit at an exact byte offset, so the numeric field
// types here have alignment 1: the value is held in its bytes and copied
// in and out. Working variables use plain double and std::int32_t.
#pragma once

#include <cstdint>
#include <cstring>

namespace rt {

template <class T>
struct Stored {
  unsigned char bytes[sizeof(T)];

  Stored() { std::memset(bytes, 0, sizeof bytes); }
  Stored(T v) { set(v); }  // NOLINT: numbers convert freely
  Stored& operator=(T v) { set(v); return *this; }

  T get() const { T v; std::memcpy(&v, bytes, sizeof v); return v; }
  void set(T v) { std::memcpy(bytes, &v, sizeof v); }
  operator T() const { return get(); }  // NOLINT

  Stored& operator+=(T v) { set(static_cast<T>(get() + v)); return *this; }
  Stored& operator-=(T v) { set(static_cast<T>(get() - v)); return *this; }
};

using Real = Stored<double>;         // REAL: 8-byte double
using Long = Stored<std::int32_t>;   // LONG: signed 32-bit
using Short = Stored<std::int16_t>;  // SHORT: signed 16-bit
using Byte = std::uint8_t;           // BYTE: unsigned 8-bit

static_assert(alignof(Real) == 1 && sizeof(Real) == 8);
static_assert(alignof(Long) == 1 && sizeof(Long) == 4);
static_assert(alignof(Short) == 1 && sizeof(Short) == 2);

}  // namespace rt
