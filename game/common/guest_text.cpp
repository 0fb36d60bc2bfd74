/*
 * Computes the string routines directly on guest memory, where a u32 guest address added to g.mem
 * gives the host byte. The copying routines first measure with LengthWithin and then copy with
 * Move, and both helpers cut their range at the top of the space. The comparisons walk byte by
 * byte instead and test InSpace before they load. No state is kept between calls.
 */
#include "game/common/guest_text.h"

#include <algorithm>
#include <cstring>

namespace qv::game {
namespace {

constexpr u64 kSpaceEnd = 0x100000000ull;

// Bytes before the terminator, at most `limit`, never past the top of the space. A byte at a
// time: the C library's search loads the aligned blocks
// around the text, bytes past its end that the image's read trace would take for reads.
u32 LengthWithin(const Env& g, u32 text, u64 limit) {
  const u8* start = g.mem + text;
  return static_cast<u32>(std::find(start, start + ClampToSpace(text, limit), u8{0}) - start);
}

// Copies `count` bytes (cut at the top of the space on either side) as memmove does.
void Move(const Env& g, u32 destination, u32 source, u64 count) {
  // The destination's cut is fed into the source's, so the shorter of the two ranges wins.
  const u64 bytes = ClampToSpace(source, ClampToSpace(destination, count));
  std::memmove(g.mem + destination, g.mem + source, bytes);
}

s32 Sign(int difference) {
  return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

}  // namespace

u32 GuestStrlen(const Env& g, u32 text) {
  return LengthWithin(g, text, kSpaceEnd);
}

u32 GuestStrcpy(const Env& g, u32 destination, u32 source) {
  const u32 length = GuestStrlen(g, source);
  // The extra byte carries the terminator, and the sum is widened first so that it cannot wrap.
  Move(g, destination, source, u64{length} + 1);
  return destination;
}

u32 GuestStrncpy(const Env& g, u32 destination, u32 source, u32 count) {
  const u32 length = LengthWithin(g, source, count);
  Move(g, destination, source, length);
  // Kept in 64 bits: four bytes copied to 0xFFFFFFFC end at 0x100000000, which as a u32 would wrap
  // and pad from guest address 0.
  const u64 pad_at = u64{destination} + length;
  if (pad_at < kSpaceEnd) {
    std::memset(g.mem + pad_at, 0, ClampToSpace(static_cast<u32>(pad_at), count - length));
  }
  return destination;
}

u32 GuestStrcat(const Env& g, u32 destination, u32 source) {
  GuestStrcpy(g, destination + GuestStrlen(g, destination), source);
  return destination;
}

u32 GuestStrncat(const Env& g, u32 destination, u32 source, u32 count) {
  const u32 end = destination + GuestStrlen(g, destination);
  const u32 length = LengthWithin(g, source, count);
  Move(g, end, source, length);
  // The move brings no terminator with it, so one is stored here, provided its byte still lies
  // inside the space.
  if (InSpace(end, u64{length} + 1)) g.Store<u8>(end + length, 0);
  return destination;
}

s32 GuestStrncmp(const Env& g, u32 a, u32 b, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    // Reaching the top of the space with no difference so far counts as equal.
    if (!InSpace(a, u64{i} + 1) || !InSpace(b, u64{i} + 1)) return 0;
    const u8 x = g.Load<u8>(a + i);
    const u8 y = g.Load<u8>(b + i);
    if (x != y) return Sign(int{x} - int{y});
    if (x == 0) return 0;
  }
  return 0;
}

s32 GuestStrnicmp(const Env& g, u32 a, u32 b, u32 count) {
  const auto lower = [](u8 c) {
    return c >= 'A' && c <= 'Z' ? static_cast<u8>(c + ('a' - 'A')) : c;
  };
  for (u32 i = 0; i < count; ++i) {
    if (!InSpace(a, u64{i} + 1) || !InSpace(b, u64{i} + 1)) return 0;
    const u8 x = lower(g.Load<u8>(a + i));
    const u8 y = lower(g.Load<u8>(b + i));
    if (x != y) return Sign(int{x} - int{y});
    if (x == 0) return 0;
  }
  return 0;
}

s32 GuestStrcmp(const Env& g, u32 a, u32 b) {
  return GuestStrncmp(g, a, b, 0xFFFFFFFFu);
}

u32 GuestStrstr(const Env& g, u32 text, u32 needle) {
  const u32 needle_length = GuestStrlen(g, needle);
  const u32 text_length = GuestStrlen(g, text);
  if (needle_length == 0) return text;
  // With "hello" and "llo", i runs from 0 to 2, so memcmp stays inside the text; a needle longer
  // than the text never enters the loop.
  for (u32 i = 0; u64{i} + needle_length <= text_length; ++i) {
    if (std::memcmp(g.mem + text + i, g.mem + needle, needle_length) == 0) return text + i;
  }
  return 0;
}

u32 GuestStrchr(const Env& g, u32 text, u32 character) {
  const u8 wanted = static_cast<u8>(character);
  const u32 length = GuestStrlen(g, text);
  // The search below covers only the bytes before the terminator, so a wanted zero is answered
  // here.
  if (wanted == 0) return InSpace(text, u64{length} + 1) ? text + length : 0;
  const u8* start = g.mem + text;
  const u8* found = std::find(start, start + length, wanted);
  return found == start + length ? 0 : text + static_cast<u32>(found - start);
}

}  // namespace qv::game
