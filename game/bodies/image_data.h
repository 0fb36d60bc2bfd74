#pragma once
// The values of the game image that the code of game/bodies/ is the first to read, by role,
// at the addresses the image has them, read in place at each use. Those shared with other
// folders are in game/common/image_data.h.

#include "game/common/image_data.h"

namespace qv::game {

inline constexpr Guest<f32> kSpinLimit{0x2BAC74};

// The level's data version, stored before the level objects are read.
inline constexpr u32 kLevelDataVersionWord = 0x2D308C;

// List A's head and id counter (its count is in game/common/image_data.h).
inline constexpr u32 kBillboardListHead = 0x332920;
inline constexpr u32 kBillboardIdCounter = 0x332928;

// Ring A's active and ended flags (its low flag is in game/common/image_data.h).
inline constexpr u32 kRingAActive = 0x332FEC;
inline constexpr u32 kRingAEnded = 0x332FF4;

// The level's render-state record (game/bodies/level_render_states.h views it).
struct LevelRenderStates;
inline constexpr Guest<LevelRenderStates> kLevelRenderStates{0x3331F0};

// The rings' words: ring A's 20 node words and 20 tilt matrices, its angle, tilted flag,
// elapsed time, cleared flag, radius and rate; ring B's 15 node words, its active, elapsed
// and angle words and its radius (its ended and late flags are in
// game/common/image_data.h); the bursts' 10 node words and 10 ages in milliseconds. The
// effect slots' reset writes the radii and the rate too.
inline constexpr u32 kRingASlots = 0x332950;
inline constexpr u32 kRingATilts = 0x3329E0;
inline constexpr u32 kRingAAngle = 0x332FF8;
inline constexpr u32 kRingATilted = 0x332FFC;
inline constexpr u32 kRingAElapsed = 0x333000;
inline constexpr u32 kRingACleared = 0x333004;
inline constexpr u32 kRingARadius = 0x2D2FFC;
inline constexpr u32 kRingARate = 0x2D3000;
inline constexpr u32 kRingBSlots = 0x3329A0;
inline constexpr u32 kRingBActive = 0x333008;
inline constexpr u32 kRingBElapsed = 0x33306C;
inline constexpr u32 kRingBAngle = 0x333070;
inline constexpr u32 kRingBRadius = 0x2D3004;
inline constexpr u32 kBurstSlots = 0x333014;
inline constexpr u32 kBurstAges = 0x33303C;

// The effect slots' words: the crystal ring, the spin body's node, the ring's light, the
// spin body's angle and its next angle, whether the spin has finished and the impact's id.
inline constexpr u32 kRingWord = 0x332FE0;
inline constexpr u32 kSpinNode = 0x332FE4;
inline constexpr u32 kLightWord = 0x332FE8;
inline constexpr u32 kSpinBodyAngle = 0x333064;
inline constexpr u32 kSpinBodyAngleNext = 0x333068;
inline constexpr u32 kSpinFinished = 0x2D2FF8;
inline constexpr u32 kImpactId = 0x2D2FF4;

// The body library's chunk type and the textured id range, low and high.
inline constexpr u32 kLibraryChunkType = 0x2BACE4;
inline constexpr u32 kTexturedLow = 0x2BACD0;
inline constexpr u32 kTexturedHigh = 0x2BACD4;

// The level-object manager's sequence clock and four flag words, its spin angle and the
// world of its bodies.
inline constexpr u32 kSequenceClock = 0x3335A0;
inline constexpr u32 kSequenceFlags = 0x3335A4;
inline constexpr u32 kSpinAngle = 0x3335B4;
inline constexpr u32 kBodyWorld = 0x3331E8;

// The translucent parts' state, which is list C of the level objects (five words the lists'
// reset clears; game/bodies/translucent_parts.h views it).
struct TranslucentState;
inline constexpr Guest<TranslucentState> kTranslucentState{0x332930};

}  // namespace qv::game
