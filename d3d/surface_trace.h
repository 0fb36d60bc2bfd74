#pragma once
// The surface trace: for a while after a snapshot, one log line a frame naming the
// off-screen surfaces the frame drew into, cleared, copied or locked, by the virtual
// address of their data (0 for no surface).

#include <cstdint>

#include "gpu/state/device_state.h"
#include "gpu/state/surface_ref.h"
#include "runtime/guest.h"

namespace qv::d3d {

// Every feeding point asks this first: true while the snapshot's end time
// (app::SurfaceTraceUntil) lies ahead and fewer than 3000 lines were written. When either
// fails it switches the trace off with "trace: surfaces, off again". While the trace is
// off it costs one atomic load.
bool SurfaceTraceOn();

// One more lock of a texture's or surface's data (other resources are ignored).
void TraceLock(const Env& g, u32 header);

// One more draw into the state's colour target with its stage-0 texture.
void TraceDraw(uint8_t* mem, const gpu::DeviceState& state);

// One more clear of the state's colour target.
void TraceClear(const gpu::DeviceState& state);

// A rectangle copy of count rectangles from source to destination.
void TraceCopy(const gpu::SurfaceRef& source, const gpu::SurfaceRef& destination, uint32_t count);

// The swap, with the virtual data address of the picture about to be shown: writes the
// frame's line when it touched anything but the screen, and starts the next frame empty.
void TraceFrame(uint32_t screen);

// Test hook: no lines written, nothing gathered.
void ResetSurfaceTraceForTest();

}  // namespace qv::d3d
