#pragma once
// The declarations every generated vertex and pixel shader begins with: the stage
// interface VOut and the constant buffers VC (b0) and DC (b1). Both stages of a draw declare
// the same buffers, so the backends fill one constant layout and bind it to both.

#include <string>

namespace qv::gpu {

// Takes hook slot 1 from the hooks current at the call.
std::string SharedDeclarationsHlsl();

}  // namespace qv::gpu
