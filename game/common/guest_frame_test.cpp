#include "game/common/guest_frame.h"

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"

namespace qv::game {
namespace {

using testing::GameFixture;

TEST_F(GameFixture, GuestFrameLaysOutTheFrameAndRestoresItOnReturn) {
  Env g = env();
  ctx.ebp = 0x4242;
  const u32 esp = ctx.esp;
  {
    GuestFrame frame(g, 0x1234, 16);
    EXPECT_EQ(frame.Ebp(), esp - 4);
    EXPECT_EQ(ctx.ebp, frame.Ebp());
    EXPECT_EQ(g.Load<u32>(frame.Ebp()), 0x4242u) << "the caller's ebp";
    EXPECT_EQ(HookFrame(g).Local<u32>(4), 0x1234u) << "this at [ebp - 4]";
    EXPECT_EQ(frame.Local(20), ctx.esp) << "the locals below it";
  }
  EXPECT_EQ(ctx.esp, esp);
  EXPECT_EQ(ctx.ebp, 0x4242u);
}

TEST_F(GameFixture, GuestFrameLeftByAResumeLeavesTheRegistersToIt) {
  Env g = env();
  ctx.ebp = 0x4242;
  const u32 esp = ctx.esp;
  try {
    GuestFrame frame(g, 0x1234, 16);
    throw X86Resume{0x12345, esp};
  } catch (const X86Resume&) {
  }
  EXPECT_EQ(ctx.esp, esp - 24);
  EXPECT_EQ(ctx.ebp, esp - 4);
}

}  // namespace
}  // namespace qv::game
