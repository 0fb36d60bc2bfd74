#include "engine/testing/fake.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace qv::testing::detail {
namespace {

constexpr uint32_t kSlots = 256;

// The bodies of the live fakes; a test runs on one thread, and the slots are test state,
// not guest state.
std::array<FakeBody, kSlots> g_bodies;

template <uint32_t I>
void Trampoline(X86Context& ctx, uint8_t* mem) {
  if (!g_bodies[I]) {
    std::fprintf(stderr, "a fake was called after it ended (slot %u)\n", I);
    std::abort();
  }
  g_bodies[I](ctx, mem);
}

template <uint32_t... I>
constexpr std::array<HostFunction, kSlots> MakeTrampolines(std::integer_sequence<uint32_t, I...>) {
  return {&Trampoline<I>...};
}
constexpr std::array<HostFunction, kSlots> kTrampolines =
    MakeTrampolines(std::make_integer_sequence<uint32_t, kSlots>{});

}  // namespace

HostFunction ClaimFakeSlot(FakeBody body, uint32_t& slot) {
  // Slots are handed out in turn, so a slot an ended fake left at an entry is reused as late
  // as possible and a call through that entry still aborts instead of reaching a newer fake.
  static uint32_t next = 0;
  for (uint32_t n = 0; n < kSlots; ++n) {
    const uint32_t i = (next + n) % kSlots;
    if (!g_bodies[i]) {
      g_bodies[i] = std::move(body);
      slot = i;
      next = (i + 1) % kSlots;
      return kTrampolines[i];
    }
  }
  std::fprintf(stderr, "more than %u fakes at once\n", kSlots);
  std::abort();
}

void ReleaseFakeSlot(uint32_t slot) {
  g_bodies[slot] = nullptr;
}

}  // namespace qv::testing::detail
