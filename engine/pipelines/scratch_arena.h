#pragma once
// The two-ended scratch arena: 4-byte aligned blocks from both ends of one range, long-lived
// ones from the bottom and short-lived ones from the top, with no bookkeeping. The pipeline
// build points it at its work buffer by setting both words.

#include "engine/pipelines/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ScratchAllocTop(Env& g, u32 size);
u32 ScratchAllocBottom(Env& g, u32 size);

}  // namespace qv::game
