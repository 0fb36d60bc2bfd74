// The catch frame of the guest-throw tests: it holds that a throw reached it, and it leaves
// the chain and the stack as it found them.

#include "game/testing/guest_throw.h"

#include <string>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"

namespace qv::game::testing::guest_throw_test {
namespace {

class CatchFrames : public GameFixture {
 protected:
  u32 Chain() { return env().Load<u32>(ctx.fs_base); }
};

TEST_F(CatchFrames, CatchesAThrowFromGuestCodeAndUnlinksItselfAtItsEnd) {
  Env g = env();
  const u32 chain = Chain();
  const u32 esp = ctx.esp;
  Fake<void()> raises(RaiseGameThrow);
  {
    CatchFrame catching(g);
    EXPECT_EQ(Chain(), catching.Address());
    EXPECT_EQ(g.Load<u32>(catching.Address()), chain);
    EXPECT_TRUE(catching.Catches([&] { g.Call(raises.fn()); }));
  }
  EXPECT_EQ(Chain(), chain);
  EXPECT_EQ(ctx.esp, esp);
}

// A body that returns, or a throw that a frame inside it catches, is no catch of its own.
TEST_F(CatchFrames, FailsWhereNoThrowReachesIt) {
  Env g = env();
  CatchFrame outer(g);
  EXPECT_FALSE(outer.Catches([] {}));
  CatchFrame inner(g);
  Fake<void()> raises(RaiseGameThrow);
  const ::testing::AssertionResult caught = outer.Catches([&] { g.Call(raises.fn()); });
  EXPECT_FALSE(caught);
  EXPECT_NE(std::string(caught.message()).find("not at the catch frame"), std::string::npos);
}

}  // namespace
}  // namespace qv::game::testing::guest_throw_test
