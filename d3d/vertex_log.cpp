#include "d3d/vertex_log.h"

namespace qv::d3d {

bool VertexLogAllowed(std::atomic<int32_t>& /*site*/, int32_t /*budget*/) {
  return false;
}

}  // namespace qv::d3d
