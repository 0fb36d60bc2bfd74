#pragma once
// A game throw raised in guest code, for the tests of the guest exception frames that unwind
// or catch it.

#include "runtime/guest.h"

namespace qv::game::testing {

// Raises the game's C++ exception with its record below the caller's stack.
void RaiseGameThrow(Env& g);

}  // namespace qv::game::testing
