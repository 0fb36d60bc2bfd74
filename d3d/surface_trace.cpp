#include "d3d/surface_trace.h"

namespace qv::d3d {

bool SurfaceTraceOn() {
  return false;
}

void TraceFrame(uint32_t /*screen*/) {}

}  // namespace qv::d3d
