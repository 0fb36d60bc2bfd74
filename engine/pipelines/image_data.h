#pragma once
// The values of the game image that the code of engine/pipelines/ is the first to read,
// by role, at the addresses the image has them, read in place at each use. Those the
// rest of the engine shares are in engine/core/image_data.h.

#include "engine/core/image_data.h"

namespace qv::game {

// The pipeline module's cluster heap (a memory pool).
inline constexpr u32 kClusterHeap = 0x34C474;

// The running pipeline, the run's success flag, and the parameter pair {input word, heap}
// whose address every node body receives.
inline constexpr u32 kRunningPipeline = 0x351DA0;
inline constexpr u32 kRunSucceeded = 0x351DA8;
inline constexpr u32 kRunParameters = 0x351DB0;

// The scratch arena's top and bottom words.
inline constexpr u32 kScratchTop = 0x34C4CC;
inline constexpr u32 kScratchBottom = 0x34C4D0;

// The present parameters the device is created and reset with.
inline constexpr u32 kDevicePresentParams = 0x34C4D8;

}  // namespace qv::game
