#pragma once
// The two places where the game layer steers the renderer core: how many
// simulated vertical blanks the game's present waits for, and a hook that may
// change each projection matrix the game sets.

#include <atomic>
#include <cstdint>

namespace qv::d3d {

// 0 at start: the present waits for no vertical blank. Only the game layer's
// frame-rate-cap hooks write it.
extern std::atomic<int32_t> FrameDivider;

// Called with the host copy of the projection matrix (4x4 floats, row-major)
// right after the game sets it; empty at start, filled once by the game layer.
using ProjectionHookFn = void (*)(float* matrix);
extern std::atomic<ProjectionHookFn> ProjectionHook;

}  // namespace qv::d3d
