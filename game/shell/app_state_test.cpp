// The application record, its sinks, the fatal messages and debug outputs, and the frame
// tails the image lists inside the empty routine and the debug output.

#include "game/shell/app_state.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/game/shell.h"
#include "symbols/table.h"

namespace qv::game::app_state_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using testing::GuestDebugBreak;

// Written out as a number so that the static_assert below ties kAppState to this address.
constexpr u32 kAppStateAddress = 0x34EFC0;

class AppStateTest : public GameFixture {
 protected:
  // A view of the record in guest memory, not a copy: what a test writes through it is what the
  // routines read.
  AppState App() { return Env{ctx, mem}[kAppState]; }
};

TEST_F(AppStateTest, AppStateInitEmptiesTheRecordAndAnswersTheHooksOne) {
  static_assert(kAppState.address == kAppStateAddress);
  // Fills each field with something other than 0 first, so that the zeros checked below can only
  // come from the init.
  App().width() = 640;
  App().height() = 480;
  App().quit() = 1;
  for (u32 i = 0; i < 3; ++i) {
    App().sinks()[i].installed() = 1;
    App().sinks()[i].handler() = GuestFn<u32(u32, u32)>{0x1234};
  }
  EXPECT_EQ(CallCdecl(sym::game::AppStateInit.address), 1u);
  EXPECT_EQ(s32{App().width()}, 0);
  EXPECT_EQ(s32{App().height()}, 0);
  EXPECT_EQ(u32{App().quit()}, 0u);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(u32{App().sinks()[i].installed()}, 0u);
    EXPECT_EQ(App().sinks()[i].handler().Get().address, 0u);
  }
}

TEST_F(AppStateTest, InstallEventHandlerTakesIndexesZeroToTwoAndRefusesTheRest) {
  struct Case {
    u32 index;
    u32 result;
  };
  // 3 is the first index past the sinks. 0x80000000 and 0xFFFFFFFF are negative when read as
  // signed and would pass a signed check against the upper limit alone.
  const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 0}, {0xFFFFFFFF, 0}, {0x80000000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    for (u32 i = 0; i < 3; ++i) {
      App().sinks()[i].installed() = 0;
      App().sinks()[i].handler() = GuestFn<u32(u32, u32)>{0};
    }
    EXPECT_EQ(CallCdecl(sym::game::InstallEventHandler.address, c.index, 0xABC0u), c.result);
    for (u32 i = 0; i < 3; ++i) {
      // For a refused index this is false for all three sinks, so the loop also proves that a
      // refusal writes nothing.
      const bool set = c.result == 1 && i == c.index;
      EXPECT_EQ(u32{App().sinks()[i].installed()}, set ? 1u : 0u);
      EXPECT_EQ(App().sinks()[i].handler().Get().address, set ? 0xABC0u : 0u);
    }
  }
}

TEST_F(AppStateTest, PostToSinkCallsTheInstalledHandlerAndAnswersTwoForAnEmptySink) {
  const u32 posts[] = {sym::game::PostToSink0.address, sym::game::PostToSink1.address,
                       sym::game::PostToSink2.address};
  for (u32 sink = 0; sink < 3; ++sink) {
    SCOPED_TRACE(sink);
    // The answer depends on the sink, 22 + 1 = 23 for sink 1, which shows that the right handler
    // ran and that its answer comes back unchanged.
    Fake<u32(u32, u32)> handler([sink](u32 code, u32) { return code + sink; });
    // Also clears the sink filled in the round before, whose fake handler no longer exists.
    CallCdecl(sym::game::AppStateInit.address);
    // An empty sink, even with a handler word left in it, calls nothing.
    App().sinks()[sink].handler() = GuestFn<u32(u32, u32)>{handler.address()};
    EXPECT_EQ(CallCdecl(posts[sink], 22u, 0x5000u), 2u);
    EXPECT_TRUE(handler.calls().empty());
    CallCdecl(sym::game::InstallEventHandler.address, sink, handler.address());
    EXPECT_EQ(CallCdecl(posts[sink], 22u, 0x5000u), 22u + sink);
    ASSERT_EQ(handler.calls().size(), 1u);
    EXPECT_EQ(std::get<0>(handler.calls()[0].args), 22u);
    EXPECT_EQ(std::get<1>(handler.calls()[0].args), 0x5000u);
    // The other sinks stay empty.
    for (u32 other = 0; other < 3; ++other) {
      if (other != sink) {
        EXPECT_EQ(CallCdecl(posts[other], 22u, 0u), 2u);
      }
    }
  }
}

TEST_F(AppStateTest, FatalMessagePostsTheKeyReleaseToSinkZeroThenStopsWithTheText) {
  const u32 text = PlantText("out of memory");
  for (const u32 entry : {sym::game::FatalMessage.address, sym::game::FatalMessageB.address}) {
    SCOPED_TRACE(entry);
    std::vector<std::vector<u32>> posted;
    // Copies the record's two words while the handler runs, because the stack frame that holds
    // them is gone once the post is over.
    Fake<u32(u32, u32)> handler([&](Env& g, u32 code, u32 data) {
      posted.push_back({code, g.Load<u32>(data), g.Load<u32>(data + 4)});
      return 1u;
    });
    CallCdecl(sym::game::AppStateInit.address);
    CallCdecl(sym::game::InstallEventHandler.address, 0u, handler.address());
    // The debug break leaves the call as an exception, so the guest stack pointer is not wound
    // back by a normal return. It is saved here and restored after the catch for the next round.
    const u32 esp = ctx.esp;
    try {
      CallCdecl(entry, text);
      ADD_FAILURE() << "returned";
    } catch (const GuestDebugBreak& stop) {
      EXPECT_EQ(stop.text, "out of memory");
    }
    ctx.esp = esp;
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], (std::vector<u32>{20, 255, 255}));
    // The record lies in the routine's own frame, below the caller's stack.
    EXPECT_LT(std::get<1>(handler.calls()[0].args), esp);
  }
}

TEST_F(AppStateTest, DebugOutputsHandTheirTextToTheDebugPrint) {
  const u32 text = PlantText("no level file");
  struct Case {
    u32 entry;
    std::vector<u32> args;
  };
  // DebugOutput is called both at its body and at its slot. DebugOutputSecond gets 0x77 as its
  // first argument, so a routine that printed the wrong one would not stop with the expected text.
  const Case cases[] = {
      {sym::game::DebugOutput.address, {text}},
      {sym::game::DebugOutput.slot, {text}},
      {sym::game::DebugOutputB.address, {text}},
      {sym::game::DebugOutputSecond.address, {0x77u, text}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const u32 esp = ctx.esp;
    try {
      CallAtTableShape(Convention::kCdecl, c.entry, c.args);
      ADD_FAILURE() << "returned";
    } catch (const GuestDebugBreak& stop) {
      EXPECT_EQ(stop.text, "no level file");
    }
    ctx.esp = esp;
  }
}

// A routine that does nothing must also leave the return register as it was, at either address.
TEST_F(AppStateTest, EmptyRoutine11C71KeepsEaxAtItsBodyAndItsSlot) {
  for (const u32 entry :
       {sym::game::EmptyRoutine11C71.address, sym::game::EmptyRoutine11C71.slot}) {
    CallCdecl<void>(entry);
    EXPECT_TRUE(KeepsEax());
  }
}

// Each tail entry entered where the debug frame (push ebp; mov ebp, esp; sub esp, 16;
// push ebx, esi, edi) has it: it restores what is still saved and returns to the caller.
TEST_F(AppStateTest, EmptyRoutineTailAndDebugOutputTailReturnToTheCallerWithItsRegisters) {
  // The order matters: the points up to kBeforeEbx follow the pops of edi, esi and ebx, and the
  // comparisons below use it to tell which registers are still on the stack.
  enum Point { kBeforeEdi, kBeforeEsi, kBeforeEbx, kInBody, kBeforeEbp, kBeforeRet };
  struct Case {
    u32 entry;
    Point point;
  };
  const Case cases[] = {
      {0x20021, kBeforeEbp}, {0x20023, kInBody},    {0x20026, kInBody},    {0x20027, kInBody},
      {0x20028, kInBody},    {0x20029, kBeforeEdi}, {0x2002A, kBeforeEsi}, {0x2002B, kBeforeEbx},
      {0x2002C, kInBody},    {0x2002F, kBeforeRet}, {0x2005C, kBeforeEdi}, {0x2005D, kBeforeEsi},
      {0x2005E, kBeforeEbx}, {0x2005F, kInBody},
  };
  constexpr u32 kEbp = 0x0BB00000, kEbx = 0x0BB10000, kEsi = 0x0BB20000, kEdi = 0x0BB30000;
  constexpr u32 kGarbage = 0xDEADBEEF;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const u32 esp = ctx.esp;
    Env g{ctx, mem};
    // Lays out the stack as the full entry code would leave it: return address, saved ebp, 16
    // bytes of locals, then ebx, esi and edi at 20, 24 and 28 below the frame.
    const u32 ret_at = esp - 4;
    const u32 frame = esp - 8;
    g.Store<u32>(ret_at, 0x00C0FFEE);
    g.Store<u32>(frame, kEbp);
    g.Store<u32>(frame - 20, kEbx);
    g.Store<u32>(frame - 24, kEsi);
    g.Store<u32>(frame - 28, kEdi);
    ctx.ebp = frame;
    // A register still to be popped starts as garbage and one already popped holds the caller's
    // value. At kBeforeEsi, ebx and esi are garbage and edi is right, so both a missing pop and
    // one too many show up.
    ctx.ebx = c.point <= kBeforeEbx ? kGarbage : kEbx;
    ctx.esi = c.point <= kBeforeEsi ? kGarbage : kEsi;
    ctx.edi = c.point <= kBeforeEdi ? kGarbage : kEdi;
    switch (c.point) {
      case kBeforeEdi:
        ctx.esp = frame - 28;
        break;
      case kBeforeEsi:
        ctx.esp = frame - 24;
        break;
      case kBeforeEbx:
        ctx.esp = frame - 20;
        break;
      case kInBody:
        // Lies 12 bytes below the lowest saved register, so the saved ebp is found only if esp is
        // reset from ebp first.
        ctx.esp = frame - 40;
        break;
      case kBeforeEbp:
        ctx.esp = frame;
        break;
      case kBeforeRet:
        ctx.esp = ret_at;
        // Before the ret, ebp has already been popped, so it holds the caller's value and no
        // longer the frame.
        ctx.ebp = kEbp;
        break;
    }
    ASSERT_NE(FindSymbol(c.entry), nullptr);
    dispatch::CallIndirect(ctx, mem, c.entry);
    // The return address at esp - 4 must be gone as well, which puts esp back where the caller had
    // it.
    EXPECT_EQ(ctx.esp, esp);
    EXPECT_EQ(ctx.ebp, kEbp);
    EXPECT_EQ(ctx.ebx, kEbx);
    EXPECT_EQ(ctx.esi, kEsi);
    EXPECT_EQ(ctx.edi, kEdi);
    ctx.esp = esp;
  }
}

}  // namespace
}  // namespace qv::game::app_state_test
