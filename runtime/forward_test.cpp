// The forwarding form: a function that ends by jumping to another leaves the target its
// caller's return address and arguments, and the row carries the target's shape.

#include <gtest/gtest.h>

#include "runtime/guest.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::forward_test {
namespace {

struct Seen {
  uint32_t esp = 0;
  uint32_t return_address = 0;
  uint32_t first = 0;
};
Seen g_seen;
uint32_t g_target = 0;

// A stdcall target that notes what it was entered with.
u32 Target(Env& g, u32 a, u32 b) {
  g_seen = {g.ctx.esp, g.Load<u32>(g.ctx.esp), a};
  return a - b;
}

GuestFn<u32(u32, u32), Convention::kStdcall> PickTarget(Env& /*g*/, u32 /*a*/, u32 /*b*/) {
  return {g_target};
}

using Forwarding = testing::GuestFixture;

TEST_F(Forwarding, ForwardLeavesEspAndTheReturnAddressAsItsCaller) {
  g_target = InstallFake(Stdcall<Target>);
  static_assert(Forward<PickTarget>.kShape.convention == Convention::kStdcall);
  static_assert(Forward<PickTarget>.kShape.stack_words == 2);
  static_assert(Forward<PickTarget>.kShape.result == ResultKind::kEax);
  const uint32_t forwarder = InstallFake(Forward<PickTarget>);

  const testing::CallResult result = CallCheckedAt(forwarder, Forward<PickTarget>.kShape, {50, 8});
  EXPECT_EQ(result.eax, 42u);
  EXPECT_EQ(g_seen.return_address, testing::kTestReturn);
  EXPECT_EQ(g_seen.first, 50u);
  // The target ran on the caller's frame: esp as the caller left it at the call.
  EXPECT_EQ(g_seen.esp, ctx.esp - 12);
}

}  // namespace
}  // namespace qv::forward_test
