#pragma once
// The effects image the game downloads, parsed only far enough to build the descriptor it
// expects (zero-filled segments in place of the effects, which never run: the room reverb
// is the host's), and the output meters the game reads, answered from the mixer's.

#include <cstdint>
#include <span>

#include "runtime/guest_types.h"

namespace qv::dsound {

constexpr u32 kMaxEffects = 64;
constexpr u32 kSegmentsPerEffect = 4;
constexpr u32 kMinSegmentBytes = 64;

// An image of `length` bytes, its words read where they lie: in host bytes, or in guest
// memory at `guest` (the length kept inside the 4 GB space).
struct EffectsImage {
  std::span<const u8> host;
  u32 guest = 0;
  u64 length = 0;
};
EffectsImage HostImage(std::span<const u8> bytes);
EffectsImage GuestImage(u32 address, u64 length);

// The descriptor's guest address; 0 when the system pool could not give one, and then
// nothing is written.
u32 ParseEffectsImage(u8* mem, const EffectsImage& image, const char* label);

// Test hook: the clock of the output-level refreshes (nanoseconds), and the state back to
// its first-read form.
void SetLevelsClockForTest(s64 (*clock)());

}  // namespace qv::dsound
