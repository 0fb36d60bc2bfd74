#pragma once
// The console's fixed-function texture-stage colour and alpha operations (the Direct3D 8
// numbering) as HLSL expressions over the texts of a stage's three arguments.

#include <cstdint>
#include <string>

namespace qv::gpu {

// `a`, `b` and `c` are the texts of arguments 1, 2 and 0, each ending in ".rgb" or ".a".
// Every operation number gives a text; the unknown ones keep the current value.
void StageOpHlsl(std::string& out, uint32_t operation, const std::string& a, const std::string& b,
                 const std::string& c, uint32_t stage, bool alpha);

}  // namespace qv::gpu
