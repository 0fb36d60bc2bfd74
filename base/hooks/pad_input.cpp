#include "base/hooks/pad_input.h"

namespace qv::hooks {
namespace {

PadInput& Slots() {
  static PadInput slots;
  return slots;
}

}  // namespace

void SetPadInput(const PadInput& pad_input) {
  Slots() = pad_input;
}

const PadInput& GetPadInput() {
  return Slots();
}

}  // namespace qv::hooks
