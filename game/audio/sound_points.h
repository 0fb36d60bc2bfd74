#pragma once
// The ambient sound points that play while the listener is within their range, and the
// delayed cues game events schedule on the world clock: both walked every frame.

#include "runtime/guest.h"

namespace qv::game {

struct DelayedCue : GuestRecord<8> {
  auto due() const { return Field<u32, 0>(); }  // 0 while the slot is free
  auto cue() const { return Field<s32, 4>(); }  // -1 plays nothing when due
};

void UpdateSoundPoints(Env& g);
void StopSoundPoints(Env& g);
void AddDelayedCue(Env& g, s32 cue, u32 delay);
void UpdateDelayedCues(Env& g);
void ClearDelayedCues(Env& g);

}  // namespace qv::game
