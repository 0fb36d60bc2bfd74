#pragma once
// The vertex and transform debug log: budgeted lines for user-pointer draws, immediate-mode
// primitives and transform changes. Not kept yet: no line is ever admitted.

#include <atomic>
#include <cstdint>

namespace qv::d3d {

// Whether a call site with this line counter and budget may write one more line.
bool VertexLogAllowed(std::atomic<int32_t>& site, int32_t budget);

}  // namespace qv::d3d
