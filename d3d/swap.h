#pragma once
// The swap that ends every game frame, and the small entries around the game's buffers:
// the getters of back buffer, render target and depth surface, the gamma ramp, and
// keeping the last picture across a relaunch.

#include <atomic>
#include <cstdint>

#include "runtime/guest.h"

namespace qv::d3d {

// Swaps over the whole process; the surface trace's frame number.
extern std::atomic<uint32_t> presentCount;

u32 hle_D3DDevice_Swap(Env& g, u32 flags);
u32 hle_D3DDevice_GetBackBuffer(Env& g, s32 index);
u32 hle_D3DDevice_GetRenderTarget(Env& g);
u32 hle_D3DDevice_GetDepthStencilSurface(Env& g);
u32 hle_D3DDevice_SetGammaRamp(Env& g, u32 flags, u32 ramp);
u32 hle_D3DDevice_PersistDisplay(Env& g);

// Test hook: the process count and the once-per-process lines as at start.
void ResetSwapForTest();

}  // namespace qv::d3d
