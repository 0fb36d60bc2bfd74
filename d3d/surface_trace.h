#pragma once
// The surface trace: for a while after a snapshot, one log line a frame naming the
// off-screen surfaces the frame drew into, cleared, copied or locked. Not kept yet: the
// trace is never on and the swap's line says nothing.

#include <cstdint>

namespace qv::d3d {

bool SurfaceTraceOn();

// One more lock of a texture's or surface's data (other resources are ignored).
void TraceLock(uint32_t header);

// The swap, with the virtual data address of the picture about to be shown.
void TraceFrame(uint32_t screen);

}  // namespace qv::d3d
