#pragma once
// The C runtime's pure string, memory and truncation routines, computed in place on guest
// memory with the results the image's own routines give, so game code need not call
// their entries. No routine reaches past the 4 GB space: a text that runs to its top ends
// there.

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
// The image's block copy copes with overlapping ranges, as memmove does.
u32 GuestMemcpy(const Env& g, u32 destination, u32 source, u32 count);
u32 GuestMemmove(const Env& g, u32 destination, u32 source, u32 count);
u32 GuestMemset(const Env& g, u32 destination, u32 value, u32 count);

// The runtime's float-to-integer truncation: toward zero into 64 bits, the
// integer-indefinite value for NaN and out of range; a 32-bit use keeps the low word.
inline s64 Ftol(f64 value) {
  return cpu::TruncateToInt<int64_t>(value);
}

}  // namespace qv::game
