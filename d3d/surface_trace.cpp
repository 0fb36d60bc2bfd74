#include "d3d/surface_trace.h"

namespace qv::d3d {

bool SurfaceTraceOn() {
  return false;
}

void TraceLock(uint32_t /*header*/) {}

void TraceDraw(const gpu::DeviceState& /*state*/) {}

void TraceClear(const gpu::DeviceState& /*state*/) {}

void TraceCopy(const gpu::SurfaceRef& /*source*/, const gpu::SurfaceRef& /*destination*/,
               uint32_t /*count*/) {}

void TraceFrame(uint32_t /*screen*/) {}

}  // namespace qv::d3d
