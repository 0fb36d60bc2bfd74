#pragma once
// The values of the game image that the code of engine/geometry/ is the first to read,
// by role, at the addresses the image has them, read in place at each use. Those the
// rest of the engine shares are in engine/core/image_data.h.

#include "engine/core/image_data.h"

namespace qv::game {

// The visibility plugin's module variables (engine/geometry/pvs_records.h holds the rest).
inline constexpr u32 kPvsCurrentWorld = 0x350E60;
inline constexpr u32 kPvsSectorDataOffset = 0x350E68;
inline constexpr u32 kPvsUseCollisionData = 0x350E6C;
inline constexpr u32 kPvsOneSidedOccluders = 0x350E70;
inline constexpr u32 kPvsSectorCount = 0x350E74;
inline constexpr u32 kPvsSamplesDone = 0x350E78;
inline constexpr u32 kPvsWorldDiagonal = 0x350E7C;
inline constexpr u32 kPvsViewerIndex = 0x350E84;
inline constexpr u32 kPvsLocatePoint = 0x350E88;
inline constexpr u32 kPvsViewerData = 0x350E94;

// The head word of the pass's copy of the occluder list.
inline constexpr u32 kPvsSampleList = 0x34BB28;

// The visibility plugin's block offset in a world and its sample spacing.
inline constexpr u32 kPvsWorldDataOffset = 0x350E64;
inline constexpr u32 kPvsSampleSpacing = 0x350E80;

}  // namespace qv::game
