#pragma once
// Two calls of the console's Direct3D library that have no replacement: the read-back of
// vertex constants and the viewport's offset and scale, answered from the Direct3D
// replacements' device state under the device lock.

#include "runtime/guest.h"

namespace qv::game {

// Constants of program registers reg .. reg + count - 1 (register -96 is device slot 0),
// 16 bytes each; registers past the last slot are left out.
u32 SdkDeviceGetVertexShaderConstant(Env& g, s32 reg, u32 data, u32 count);
// Four floats each, as the replacements form the viewport constants.
u32 SdkDeviceGetViewportOffsetAndScale(Env& g, u32 offset, u32 scale);

}  // namespace qv::game
