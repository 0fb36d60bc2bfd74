#pragma once
// The voice slot, the record of one DirectSound buffer the audio layer owns for the whole
// run, and the voice handles that name a slot by its table and index.

#include <optional>

#include "runtime/guest.h"

namespace qv::game {

// The 24-byte filter descriptor of a buffer: mode, quality and four coefficients.
struct VoiceFilter : GuestRecord<24> {
  auto mode() const { return Field<u32, 0>(); }
  auto quality() const { return Field<u32, 4>(); }
  auto coefficients() const { return Field<u32[4], 8>(); }
};

struct VoiceSlot : GuestRecord<68> {
  auto buffer() const { return Field<u32, 0>(); }
  auto created_mark() const { return Field<u16, 4>(); }  // 255 at creation
  auto flags() const { return Field<u16, 6>(); }
  // Front left, front right, back left, back right, in millibels, as last set.
  auto levels() const { return Field<s32[4], 8>(); }
  auto filter() const { return Field<VoiceFilter, 40>(); }
  auto effect_send() const { return Field<u8, 64>(); }
};

// Slot flags. Free and reserved are whole values; the others are bits.
inline constexpr u16 kSlotFree = 1;
inline constexpr u16 kSlotReserved = 2;
inline constexpr u16 kSlotOneShot = 0x10;
inline constexpr u16 kSlotKeptOut = 0x20;
inline constexpr u16 kSlotStopRequested = 0x40;
inline constexpr u16 kSlotReleaseRequested = 0x80;

inline constexpr u32 kVoiceTableCount = 3;
// The handle that names no voice.
inline constexpr u32 kNoVoice = 255;
inline constexpr s32 kSilentMb = -10000;

// The slot count of a table.
u16 VoiceCount(Env& g, u32 table);
// Slot `index` of a table.
VoiceSlot SlotAt(Env& g, u32 table, u32 index);
// The handle of slot `index` of a table.
u32 VoiceHandle(Env& g, u32 table, u32 index);
// The slot a handle (its low 16 bits) names; none for 255 and for handles whose table is
// 3 or whose index is at or past the table's count, which name no slot either.
std::optional<VoiceSlot> FindVoiceSlot(Env& g, u32 handle);

}  // namespace qv::game
