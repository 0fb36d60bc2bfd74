#pragma once
// A skeleton's node matrices: each node's local matrix from its pose through the kind's
// to-matrix function, times its parent's, the hierarchy walked by the nodes' push and pop
// flags; into the skeleton's matrix array and, as its flags ask, into the linked frames.

#include "engine/collision/skeletons.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kNodeStackRoom = 31;

u32 SkeletonUpdateMatrices(Env& g, Guest<Skeleton> skeleton);

}  // namespace qv::game
