#pragma once
// The ribbon the world record holds at its +52: a strip that grows along a curve from a
// start point towards an end point, drawn as a model in the world.

#include "runtime/guest.h"

namespace qv::game {

struct Ribbon : GuestRecord<132> {
  auto vtable() const { return Field<u32, 0>(); }
};

}  // namespace qv::game
