/*
 * Passes ownership of the backend straight through, so null gives null.
 */
#include "d3d/render_thread.h"

namespace qv::gpu {

std::unique_ptr<Backend> MakeThreaded(std::unique_ptr<Backend> backend) {
  return backend;
}

}  // namespace qv::gpu
