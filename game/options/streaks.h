#pragma once
// The field of coloured line streaks behind the front end's pictures, each thrown in again
// at a random place when its life runs out, and the fixed overlay of blue strips.

#include "runtime/guest.h"

namespace qv::game {

// The effect is built, on a fresh vertex buffer; a buffer that cannot be allocated leaves
// the effect off.
void CreateOptionsObject(Env& g);
// Off, the buffer freed; without a buffer nothing is freed.
u32 ReleaseOptionsObject(Env& g);
void UpdateStreaks(Env& g);
void DrawStreaks(Env& g);
void DrawBlueStrips(Env& g);

}  // namespace qv::game
