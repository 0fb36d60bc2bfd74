#pragma once
// The time step of a hierarchy interpolator, and the boxes of a model's skinned parts per
// hierarchy node: each vertex a node influences enough is skinned with its four bones,
// boxed in the node's space, and the node boxes are carried into one output box.
// A bone index past the nodes or the skin's matrices is left out of the blend.

#include "runtime/guest.h"

namespace qv::game {

void HierarchyAdvanceTime(Env& g, u32 interpolator, f32 dt, u32 update);
u32 HierarchyComputeBounds(Env& g, u32 job);
// A bone index not below the node count or the skin's matrix count is left out of the blend.
u32 PartAccumulateNodeBounds(Env& g, u32 part, u32 job);
u32 GetWord1Strict(Env& g, u32 record);

}  // namespace qv::game
