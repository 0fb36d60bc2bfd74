/*
 * Holds the pad hooks, whose members start null, so readers must check each before use.
 */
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

std::atomic<void (*)()> CatchUpPresents{nullptr};

void RequestScreenshot() {
  // The wait comes before the request, so that no frame already presented can take it.
  if (void (*catch_up)() = CatchUpPresents.load()) catch_up();
  if (std::atomic<bool>* request = GetPadInput().screenshot_request) request->store(true);
}

}  // namespace qv::hooks
