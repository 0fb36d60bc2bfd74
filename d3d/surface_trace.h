#pragma once
// The surface trace: for a while after a snapshot, one log line a frame naming the
// off-screen surfaces the frame drew into, cleared, copied or locked. Not kept yet: the
// trace is never on and the swap's line says nothing.

#include <cstdint>

#include "gpu/state/device_state.h"
#include "gpu/state/surface_ref.h"

namespace qv::d3d {

bool SurfaceTraceOn();

// One more lock of a texture's or surface's data (other resources are ignored).
void TraceLock(uint32_t header);

// One more draw into the state's colour target with its stage-0 texture.
void TraceDraw(const gpu::DeviceState& state);

// One more clear of the state's colour target.
void TraceClear(const gpu::DeviceState& state);

// A rectangle copy of count rectangles from source to destination.
void TraceCopy(const gpu::SurfaceRef& source, const gpu::SurfaceRef& destination, uint32_t count);

// The swap, with the virtual data address of the picture about to be shown.
void TraceFrame(uint32_t screen);

}  // namespace qv::d3d
