#pragma once
// The shell's pad manager, the input source the options layer runs: the one view of it that
// the shell, the front end, the options and the actor read (the shell's word +28 holds it).

#include "runtime/guest.h"

namespace qv::game {

// The input source: the four ports' button words copied each frame, and the list of
// presses it records and plays back, 16-byte entries {word, time since the previous,
// previous, next} in recording order.
struct PadManager : GuestRecord<64> {
  static constexpr s8 kAnyPort = -1;
  static constexpr s32 kLive = 0;
  static constexpr s32 kPlayback = 1;
  static constexpr s32 kRecord = 2;
  auto vtable() const { return Field<u32, 0>(); }
  auto port() const { return Field<s8, 4>(); }  // 0 to 3, or kAnyPort
  auto mode() const { return Field<s32, 8>(); }
  // The world clock at the last recorded or replayed press.
  auto last_time() const { return Field<u32, 12>(); }
  auto held() const { return Field<u32[4], 16>(); }
  auto pressed() const { return Field<u32[4], 32>(); }
  auto hold() const { return Field<s32, 48>(); }  // non-zero: playback does not advance
  auto position() const { return Field<u32, 52>(); }
  auto count() const { return Field<u32, 56>(); }
  auto first() const { return Field<u32, 60>(); }
};

struct PadEntry : GuestRecord<16> {
  auto word() const { return Field<u32, 0>(); }
  auto time() const { return Field<u32, 4>(); }  // ms since the previous entry
  auto previous() const { return Field<u32, 8>(); }
  auto next() const { return Field<u32, 12>(); }
};

}  // namespace qv::game
