#pragma once
// The synthetic image's typed functions that its other files call by name.

#include "runtime/guest.h"

namespace qv::synthetic {

u32 Add3(u32 a, u32 b, u32 c);

}  // namespace qv::synthetic
