#pragma once
// Library functions whose replacements only count and answer: the game's calls of them
// change nothing on the host.

#include "runtime/guest_types.h"

namespace qv::d3d {

u32 hle_D3D_ReturnTrue();
u32 hle_D3D_ReturnZero();
u32 hle_D3D_ReturnZero2();
u32 hle_D3D_IgnoreOneArgument(u32 ignored);
u32 hle_D3D_IgnoreOneArgument2(u32 ignored);
u32 hle_D3D_IgnoreOneArgument3(u32 ignored);
u32 hle_D3D_IgnoreTwoArguments(u32 ignored, u32 ignored2);

}  // namespace qv::d3d
