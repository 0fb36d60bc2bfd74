#include "base/hooks/swap.h"

#include <atomic>

#include "base/hooks/snapshot.h"

namespace qv::hooks {
namespace {

void Nothing() {}

const SwapHooks kDefault = {
    &Nothing,
    &Nothing,
    &app::CountDownSnapshotFrame,
    &Nothing,
    &Nothing,
    &Nothing,
    [](uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t) {},
};

std::atomic<const SwapHooks*>& Slot() {
  static std::atomic<const SwapHooks*> slot{&kDefault};
  return slot;
}

}  // namespace

void SetSwapHooks(const SwapHooks& hooks) {
  Slot().store(new SwapHooks(hooks));
}

const SwapHooks& GetSwapHooks() {
  return *Slot().load();
}

}  // namespace qv::hooks
