#include "gpu/state/backend.h"

namespace qv::gpu {

bool sameStateAsLastDraw = false;

// Pure, yet every concrete destructor ends here.
Backend::~Backend() = default;

}  // namespace qv::gpu
