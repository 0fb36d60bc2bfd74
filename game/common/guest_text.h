#pragma once
// The C runtime's pure string, memory and truncation routines, computed in place on guest
// memory with the results the image's own routines give, so game code need not call
// their entries. No routine reaches past the 4 GB space: a text that runs to its top ends
// there.

#include <cstring>

#include "runtime/guest.h"

namespace qv::game {

u32 GuestStrlen(const Env& g, u32 text);
// Each of these gives the destination.
u32 GuestStrcpy(const Env& g, u32 destination, u32 source);
// At most `count` bytes of the source, the rest of the field zero-padded; a source of
// `count` bytes or more leaves the field unterminated.
u32 GuestStrncpy(const Env& g, u32 destination, u32 source, u32 count);
u32 GuestStrcat(const Env& g, u32 destination, u32 source);
// At most `count` bytes of the source, then a terminator.
u32 GuestStrncat(const Env& g, u32 destination, u32 source, u32 count);
// -1, 0 or 1, comparing the bytes unsigned.
s32 GuestStrcmp(const Env& g, u32 a, u32 b);
s32 GuestStrncmp(const Env& g, u32 a, u32 b, u32 count);
// As GuestStrncmp with the letters A to Z taken as a to z (the C runtime's _strnicmp).
s32 GuestStrnicmp(const Env& g, u32 a, u32 b, u32 count);
// The first occurrence of `needle` in `text`, or 0; `text` itself for an empty needle.
u32 GuestStrstr(const Env& g, u32 text, u32 needle);
// The first occurrence of the byte in `text`, its terminator included, or 0.
u32 GuestStrchr(const Env& g, u32 text, u32 character);
// The image's block copy copes with overlapping ranges, as memmove does. Inline: routines
// copy matrices, vectors and colours of a size they know in their per-element loops, and a
// copy of a known size that lies inside the space is then a few moves (read whole before
// any is written, which the compiler does for a copy but not for a move of over 16 bytes);
// a range that runs to the top of the space is cut there.
inline u32 GuestMemmove(const Env& g, u32 destination, u32 source, u32 count) {
  constexpr u32 kMostHeld = 64;
  if (InSpace(destination, count) && InSpace(source, count)) [[likely]] {
    if (__builtin_constant_p(count) && count <= kMostHeld) {
      u8 held[kMostHeld];
      std::memcpy(held, g.mem + source, count);
      std::memcpy(g.mem + destination, held, count);
    } else {
      std::memmove(g.mem + destination, g.mem + source, count);
    }
  } else {
    std::memmove(g.mem + destination, g.mem + source,
                 ClampToSpace(source, ClampToSpace(destination, count)));
  }
  return destination;
}
inline u32 GuestMemcpy(const Env& g, u32 destination, u32 source, u32 count) {
  return GuestMemmove(g, destination, source, count);
}
inline u32 GuestMemset(const Env& g, u32 destination, u32 value, u32 count) {
  if (InSpace(destination, count)) [[likely]] {
    std::memset(g.mem + destination, static_cast<u8>(value), count);
  } else {
    std::memset(g.mem + destination, static_cast<u8>(value), ClampToSpace(destination, count));
  }
  return destination;
}

// The runtime's float-to-integer truncation: toward zero into 64 bits, the
// integer-indefinite value for NaN and out of range; a 32-bit use keeps the low word.
inline s64 Ftol(f64 value) {
  return cpu::TruncateToInt<int64_t>(value);
}

}  // namespace qv::game
