#pragma once
// The two rings of simulated bodies and the burst slots: ring A turns, shrinks, swells and
// tilts its bodies about the circle's tangents until it has closed; ring B turns and closes
// in and ends after two seconds; bursts are copies of a library body that end after 2300 ms.
// Their slots and state are guest globals.
// A level without the library bodies they copy leaves the ring bodies their own texture and a
// burst slot empty.

#include "game/bodies/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// The rings' and bursts' slot counts (their words are in game/bodies/image_data.h).
inline constexpr u32 kRingACount = 20;
inline constexpr u32 kRingBCount = 15;
inline constexpr u32 kBurstCount = 10;

void BodyRingASpawn(Env& g, u32 world, u32 position);
void BodyRingAUpdate(Env& g, u32 world);
void BodyRingARelease(Env& g, u32 world);
void BodyRingAReleaseReset(Env& g, u32 world);
void BodyRingBStart(Env& g, u32 world, u32 position);
void BodyRingBUpdate(Env& g, u32 world);
void BodyBurstSpawn(Env& g, u32 ignored, u32 position);
void BodyBurstsUpdate(Env& g, u32 world);
void ForEachSlotOfTen(Env& g, u32 world);

}  // namespace qv::game
