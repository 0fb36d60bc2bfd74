/*
 * Defines the shared wait figures; XBE_PERF counts even when empty.
 */
#include "gpu/core/render_stats.h"

#include <cstdlib>

namespace qv::gpu {

RenderWaitStats renderWaitStats;
const bool perfTiming = std::getenv("XBE_PERF") != nullptr;

}  // namespace qv::gpu
