#pragma once
// The frame both vertex generators write their bodies into, in this order: the shared
// declarations, kVertexLibraryHlsl, VertexInputHlsl, kVertexRegistersHlsl, the body,
// kVertexEndingHlsl. Bodies work in the console's screen space (x and y in target pixels,
// z in depth units); only the ending converts to host clip space.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::gpu {

// HLSL functions with the console's vertex arithmetic (0 times anything is 0, clamped
// reciprocals, the address register's rounding) and the fog factor.
extern const std::string_view kVertexLibraryHlsl;

// The input structures and the head of main, up to and including its opening line.
// `attribute_mask` bit n: input register n is fed; `input_kinds` holds the conversion kind
// of attribute n in bits 4n..4n+3 (0 none, 1 pad w, 2 int to float, 3 int3 pad w, 4 packed
// normal, 5 homogeneous xy; 6 and above are read as float4).
std::string VertexInputHlsl(uint32_t attribute_mask, uint64_t input_kinds);

// The console's register set as locals with the console's defaults; later passes match it
// as a whole.
extern const std::string_view kVertexRegistersHlsl;

// Turns oPos into the host clip position and fills VOut; closes main.
extern const std::string_view kVertexEndingHlsl;

}  // namespace qv::gpu
