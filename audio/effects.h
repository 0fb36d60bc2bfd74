#pragma once
// The effects image the game downloads, parsed only far enough to build the descriptor it
// expects (zero-filled segments in place of the effects, which never run: the room reverb
// is the host's), and the output meters the game reads, answered from the mixer's.

#include <cstdint>
#include <span>

#include "runtime/guest_types.h"
#include "runtime/guest_view.h"

namespace qv::dsound {

constexpr u32 kMaxEffects = 64;
constexpr u32 kSegmentsPerEffect = 4;
constexpr u32 kMinSegmentBytes = 64;
constexpr u32 kEffectRecordBytes = 32;

// The descriptor: count and size word, then {address, size} per segment of each effect.
struct EffectsDescriptor : GuestRecord<8 + kMaxEffects * kEffectRecordBytes> {
  auto count() const { return Field<u32, 0>(); }
  auto size_word() const { return Field<u32, 4>(); }
  auto segments() const { return Field<u32[kMaxEffects * kSegmentsPerEffect * 2], 8>(); }
};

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
