#include "d3d/surface_trace.h"

namespace qv::d3d {

bool SurfaceTraceOn() {
  return false;
}

void TraceLock(uint32_t /*header*/) {}

void TraceFrame(uint32_t /*screen*/) {}

}  // namespace qv::d3d
