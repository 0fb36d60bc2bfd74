#include "base/hooks/swap.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace qv::hooks {
namespace {

void Nothing() {}
bool No() {
  return false;
}
void NoStep(Redraw) {}

const SwapHooks kDefault = {
    &Nothing, &No,     &Nothing, &Nothing,
    &No,      &NoStep, &NoStep,  [](uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t) {},
};

std::atomic<const SwapHooks*>& Slot() {
  static std::atomic<const SwapHooks*> slot{&kDefault};
  return slot;
}

}  // namespace

void SetSwapHooks(const SwapHooks& hooks) {
  // Every table set stays: a reader may still hold the one before. Only tests set more
  // than one.
  static std::mutex mutex;
  static auto* tables = new std::vector<std::unique_ptr<const SwapHooks>>;
  const std::lock_guard lock(mutex);
  tables->push_back(std::make_unique<const SwapHooks>(hooks));
  Slot().store(tables->back().get());
}

const SwapHooks& GetSwapHooks() {
  return *Slot().load();
}

}  // namespace qv::hooks
