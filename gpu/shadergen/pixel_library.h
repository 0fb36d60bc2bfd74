#pragma once
// The HLSL functions every generated pixel shader carries before its textures and main:
// signed bytes, the depth compare (from the hooks), the console's colour key applied
// before filtering, the reads the backends choose for pictures shown larger than the
// console drew them, and the alpha test.

#include <string>

namespace qv::gpu {

// sbyte, the hooks' shadow function, cktex, sharptap, smoothtap, crisptap, spreadtap,
// alphatest, in that order; the generated calls bind to their names and argument order.
std::string PixelLibraryHlsl();

}  // namespace qv::gpu
