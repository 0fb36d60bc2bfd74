#pragma once
// The speaker levels of a voice: the millibel volumes of its eight mix-bin pairs (four
// directions, centre, low frequency, two effect sends), staged in the current speaker
// mode's pairs and handed to the voice's buffer.

#include "runtime/guest.h"

namespace qv::game {

void SetVoiceLevels(Env& g, u32 voice, s32 front_left, s32 front_right, s32 back_left,
                    s32 back_right);
void SetVoiceLevelsStereo(Env& g, u32 voice, s32 left, s32 right);
void SetVoiceLevelsCentre(Env& g, u32 voice, s32 centre, s32 others);

}  // namespace qv::game
