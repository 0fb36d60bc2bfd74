#pragma once
// The values of the game image that the code of engine/pipelines/ is the first to read,
// by role, at the addresses the image has them, read in place at each use. Those the
// rest of the engine shares are in engine/core/image_data.h.

#include "engine/core/image_data.h"

namespace qv::game {

struct DeviceGlobals;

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

// The device material last sent.
inline constexpr u32 kSentMaterial = 0x34C520;
// The surfaces last bound.
inline constexpr u32 kTargetColourSurface = 0x34C58C;
inline constexpr u32 kTargetDepthSurface = 0x34C590;

// The device layer's ring of vertex buffers (engine/pipelines/device_draws.h views it).
inline constexpr u32 kVertexBufferRing = 0x34C564;

// The device layer's globals (engine/pipelines/device_globals.h views them).
inline constexpr Guest<DeviceGlobals> kDeviceGlobals{0x352940};

// The engine's memory-function table, as request 4 hands it over.
inline constexpr u32 kDeviceMemoryFunctions = 0x352A0C;

// The current tables, laid out as the wanted ones.
inline constexpr u32 kCurrentRenderStates = 0x3521E0;
inline constexpr u32 kCurrentStageStates = 0x351DE0;
inline constexpr u32 kCurrentStageTextures = 0x352930;

// 3-D immediate mode's words: its block's offset in the engine globals, the open count and
// the block's absolute address.
inline constexpr u32 kImmediate3DOffset = 0x352A10;
inline constexpr u32 kImmediate3DOpenCount = 0x352A14;
inline constexpr u32 kImmediate3DBlock = 0x34C478;

// The counting plugin's count (s32).
inline constexpr u32 kCountingPluginCount = 0x34C5A8;

// The pipeline module's words: its open flag and the offset of its block inside the engine
// globals, and the heap word of the run's parameter pair.
inline constexpr u32 kPipelineModuleOpen = 0x34C470;
inline constexpr u32 kPipelineModuleOffset = 0x351DC4;
inline constexpr u32 kRunHeap = 0x351DB4;

// The plugin-entry pool, the registry list and its count.
inline constexpr u32 kPluginEntryPool = 0x34C598;
inline constexpr u32 kPluginRegistryList = 0x34C59C;
inline constexpr u32 kPluginRegistryCount = 0x34C5A0;

// The projection block the clippers and the transform and clip nodes share
// (engine/pipelines/vertex_records.h views it).
inline constexpr u32 kProjectionGlobals = 0x351D60;

// The engine codes of the engine render states and the shader handles last sent
// (engine/pipelines/device_state.h views them).
inline constexpr u32 kDeviceStateCaches = 0x34C480;

}  // namespace qv::game
