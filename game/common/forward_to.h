#pragma once
// The one-jump forwarders of the screens' classes: each class's state getter and reset go on
// at the shared screen method, on their caller's frame.

#include "runtime/guest.h"

namespace qv::game {

// A forwarder (this) that goes on at kTarget, a row of the shape u32(u32) thiscall.
template <const auto& kTarget>
GuestFn<u32(u32), Convention::kThiscall> ForwardTo(Env&, u32) {
  return kTarget.fn();
}

}  // namespace qv::game
