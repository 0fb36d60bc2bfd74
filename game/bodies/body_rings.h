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

// Ring A.
inline constexpr u32 kRingASlots = 0x332950;  // 20 node words
inline constexpr u32 kRingATilts = 0x3329E0;  // 20 matrices
inline constexpr u32 kRingAAngle = 0x332FF8;
inline constexpr u32 kRingATilted = 0x332FFC;
inline constexpr u32 kRingAElapsed = 0x333000;
inline constexpr u32 kRingACleared = 0x333004;
inline constexpr u32 kRingARadius = 0x2D2FFC;
inline constexpr u32 kRingARate = 0x2D3000;
inline constexpr u32 kRingACount = 20;
// Ring B.
inline constexpr u32 kRingBSlots = 0x3329A0;  // 15 node words
inline constexpr u32 kRingBActive = 0x333008;
inline constexpr u32 kRingBEnded = 0x33300C;
inline constexpr u32 kRingBLate = 0x333010;
inline constexpr u32 kRingBElapsed = 0x33306C;
inline constexpr u32 kRingBAngle = 0x333070;
inline constexpr u32 kRingBRadius = 0x2D3004;
inline constexpr u32 kRingBCount = 15;
// Bursts.
inline constexpr u32 kBurstSlots = 0x333014;  // 10 node words
inline constexpr u32 kBurstAges = 0x33303C;   // 10 words of milliseconds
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
