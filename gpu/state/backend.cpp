#include "gpu/state/backend.h"

namespace qv::gpu {

bool sameStateAsLastDraw = false;
thread_local const AssembledVertices* preparedDraw = nullptr;
thread_local bool preparedDrawOk = false;

// Pure, yet every concrete destructor ends here.
Backend::~Backend() = default;

}  // namespace qv::gpu
