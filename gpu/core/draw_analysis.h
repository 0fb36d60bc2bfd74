#pragma once
// Looks at an assembled draw without changing what is drawn, except for point draws:
// points drawn as squares of their point size, and the draw's part of the draw trace.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "gpu/core/vertex_assembly.h"
#include "gpu/state/device_state.h"

namespace qv::gpu {

// Bit 0: point draws without indices are drawn as squares of their size. Clear at start,
// and nothing in the program sets it.
extern std::atomic<uint8_t> pointsAsSquares;

// Where a flat draw lands on the screen: minimum x, maximum x, minimum y, maximum y, -1 to 1
// across the render target, y upward.
using DrawBox = std::array<float, 4>;
using DrawBoxHook = void (*)(const DeviceState& state, const DrawBox& box);
// Read by the backends before each draw; empty, and nothing in the program fills it, so
// the backends never compute a box.
extern std::atomic<DrawBoxHook> drawBoxHook;

// Runs at the end of every successful assembly; only a point draw while the switch is set
// changes: an identity index list of its own is dropped, and a draw without indices
// becomes squares.
void PointsAsSquares(const DeviceState& state, AssembledVertices& draw);

// The middle part of a draw's trace line (at most 255 characters): register 0's buffer,
// its box of positions and the range of the first texture coordinates. Empty without
// register 0. `mem` is the guest space the buffers point into.
std::string DescribeDraw(const uint8_t* mem, const AssembledVertices& draw);

// Sets the switch and restores the once-per-run lines.
void SetPointsAsSquaresForTest(bool on);

}  // namespace qv::gpu
