#pragma once
// The render-thread proxy that device creation puts in front of the started backend when
// the render-thread switch is on. Not built yet: the backend is used as it is, on the
// calling thread.

#include <memory>

#include "gpu/state/backend.h"

namespace qv::gpu {

std::unique_ptr<Backend> MakeThreaded(std::unique_ptr<Backend> backend);

}  // namespace qv::gpu
