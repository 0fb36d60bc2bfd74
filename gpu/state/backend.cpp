#include "gpu/state/backend.h"

namespace qv::gpu {

// Pure, yet every concrete destructor ends here.
Backend::~Backend() = default;

}  // namespace qv::gpu
