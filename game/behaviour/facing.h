#pragma once
// The facing step the level controllers share: an object's matrix turned so that its at row
// points along a direction and its right row is up x at, the up row and position kept.

#include "runtime/guest.h"

namespace qv::game {

// at = the normalised direction, written into the matrix's at row; right = up x at,
// normalised in place unless told otherwise. `direction` is a guest vector of three floats.
void FaceDirection(Env& g, u32 matrix, u32 direction, bool normalise_right = true);

}  // namespace qv::game
