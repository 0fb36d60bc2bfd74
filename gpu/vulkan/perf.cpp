/*
 * Reduces an environment variable to a yes or no, kept in a static that C++ initialises once.
 */
#include "gpu/vulkan/perf.h"

#include <cstdlib>

namespace qv::gpu {

bool PerfSwitchValueOn(const char* value) {
  return value != nullptr && value[0] != '\0' && value[0] != '0';
}

bool PerfStatsOn() {
  static const bool on = PerfSwitchValueOn(std::getenv("XBE_PERF"));
  return on;
}

}  // namespace qv::gpu
