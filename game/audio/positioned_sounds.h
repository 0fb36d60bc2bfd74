#pragma once
// The game's own 3-D sound: one listener, and for each positioned voice four speaker
// levels from the listener-relative position, a linear roll-off inside a range and a pan
// law; the starts, moves and stops of positioned sounds and voice lines, and the stop of a
// sound set's sound.

#include "runtime/guest.h"

namespace qv::game {

void SetListener(Env& g, s32 x, s32 y, s32 z, s32 heading);
void SetEffectLevel(Env& g, u32 level);
// `position` is the address of three s32 {x, y, z}.
u32 PlaceVoice3D(Env& g, u32 voice, u32 position, u32 range);
u32 IsNearerToListener(Env& g, s32 ax, s32 az, s32 bx, s32 bz);
u32 StartPositionedSound(Env& g, const kernel::Args& args, u32 id, s32 x, s32 y, s32 z, u32 range);
u32 MovePositionedSound(Env& g, const kernel::Args& args, u32 voice, s32 x, s32 y, s32 z,
                        u32 range);
u32 StopVoice(Env& g, u32 voice);
u32 PlayVoiceLineAt(Env& g, const kernel::Args& args, u32 line, s32 x, s32 y, s32 z, u32 range,
                    u32 flat);
u32 StopSoundHandle(Env& g, u32 record, u32 cue_flag);

}  // namespace qv::game
