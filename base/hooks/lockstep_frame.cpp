/*
 * Keeps one table of frame-step calls in which no slot is ever null, so callers can call through
 * it unchecked.
 */
#include "base/hooks/lockstep_frame.h"

#include "base/pad_state.h"

namespace qv::hooks {
namespace {

input::PadState* NoPad(input::PadState* out) {
  *out = input::PadState();
  return out;
}

void NoCaption(const std::string&, double) {}

LockstepFrame& Slots() {
  static LockstepFrame slots{&NoPad, &NoCaption};
  return slots;
}

}  // namespace

void SetLockstepFrame(const LockstepFrame& frame) {
  // Replaces both slots: a null member brings back its default, not the previous call.
  Slots() = {frame.local_pad != nullptr ? frame.local_pad : &NoPad,
             frame.caption != nullptr ? frame.caption : &NoCaption};
}

const LockstepFrame& GetLockstepFrame() {
  return Slots();
}

}  // namespace qv::hooks
