#pragma once
// The keyframe-animation module, engine plugin 0x11E: its attach, which registers the
// module and the frame plugin with its stream functions, and its open, which creates the
// animation pool and registers the engine's own keyframe kind.

#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kAnimationRecordSize = 20;
constexpr u32 kAnimationsPerBlock = 20;

u32 KeyframeModuleAttach(Env& g);
u32 KeyframeModuleOpen(Env& g, u32 object, u32 offset, u32 size);

}  // namespace qv::game
