#include "game/common/guest_frame.h"

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"

namespace qv::game::guest_frame_test {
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
    EXPECT_EQ(frame.Local(20, 16), ctx.esp) << "the locals below it";
    EXPECT_EQ(frame.Local(8, 4), frame.Ebp() - 8);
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

// Host code that runs while an exception unwinds (a destructor) may open a frame of its
// own: only an exception thrown past the frame leaves its registers alone.
TEST_F(GameFixture, GuestFrameOpenedDuringAnUnwindRestoresOnItsOwnReturn) {
  struct Cleanup {
    Env& g;
    u32& esp;
    u32& ebp;
    ~Cleanup() {
      { GuestFrame frame(g, 0x5678, 8); }
      esp = g.ctx.esp;
      ebp = g.ctx.ebp;
    }
  };
  Env g = env();
  ctx.ebp = 0x4242;
  const u32 esp = ctx.esp;
  u32 seen_esp = 0;
  u32 seen_ebp = 0;
  try {
    Cleanup cleanup{g, seen_esp, seen_ebp};
    throw X86Resume{0x12345, esp};
  } catch (const X86Resume&) {
  }
  EXPECT_EQ(seen_esp, esp);
  EXPECT_EQ(seen_ebp, 0x4242u);
}

using GuestFrameDeathTest = GameFixture;

// A local must lie wholly between the object word and the bottom of the frame's locals.
TEST_F(GuestFrameDeathTest, ALocalOverTheObjectWordOrPastTheLocalsAborts) {
  Env g = env();
  GuestFrame frame(g, 0x1234, 16);
  struct Case {
    u32 offset, size;
  };
  for (const Case& c : {Case{16, 16}, Case{4, 4}, Case{8, 8}, Case{24, 4}, Case{20, 17}}) {
    EXPECT_DEATH(frame.Local(c.offset, c.size), "guest frame local") << c.offset << " " << c.size;
  }
}

}  // namespace
}  // namespace qv::game::guest_frame_test
