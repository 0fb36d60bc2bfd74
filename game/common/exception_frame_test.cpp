#include "game/common/exception_frame.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "game/testing/guest_throw.h"

namespace qv::game::exception_frame_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using testing::RaiseGameThrow;

constexpr u32 kStateBuilt = 1;

// The cleanups the frame kind of the test ran, as (state, object).
std::vector<std::pair<u32, u32>>* g_cleanups = nullptr;

void RecordCleanup(Env&, u32 state, u32 object) {
  g_cleanups->push_back({state, object});
}

class ExceptionFrames : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    g_cleanups = &cleanups_;
    handler_ = InstallFake(Cdecl<ExceptionFrameHandler<RecordCleanup>>);
    // The chain as the thread starts it: ended.
    env().Store<u32>(ctx.fs_base, kernel::kChainEnd);
  }
  void TearDown() override {
    g_cleanups = nullptr;
    GameFixture::TearDown();
  }

  u32 Chain() { return env().Load<u32>(ctx.fs_base); }

  std::vector<std::pair<u32, u32>> cleanups_;
  u32 handler_ = 0;
};

TEST_F(ExceptionFrames, ExceptionFrameNormalExitUnlinks) {
  Env g = env();
  const u32 esp = ctx.esp;
  {
    ExceptionFrame frame(g, handler_, 0x1234, kStateBuilt);
    EXPECT_EQ(Chain(), frame.Record().Address());
    EXPECT_EQ(frame.Record().next(), kernel::kChainEnd);
    EXPECT_LT(ctx.esp, esp);
  }
  EXPECT_EQ(Chain(), kernel::kChainEnd);
  EXPECT_EQ(ctx.esp, esp);
  EXPECT_TRUE(cleanups_.empty());
}

// A frame of a caller further out that catches every guest C++ exception: it unwinds
// the chain to itself and resumes at its catch block, here a host exception.
u32 g_catch_frame = 0;

u32 CatchAll(Env& g, Guest<kernel::ExceptionRecord> record, u32 frame, u32, u32) {
  if ((g[record].flags() & kernel::kExceptionUnwinding) != 0) return kContinueSearch;
  kernel::kimpl_RtlUnwind(g, frame, 0, record, 0);
  throw X86Resume{0x12345, g_catch_frame};
}

TEST_F(ExceptionFrames, ExceptionFrameCleansUpOnceWhenAGuestExceptionIsCaughtFurtherOut) {
  Env g = env();
  // The outer frame's registration {next, handler} below the test's esp.
  const u32 outer = Allocate(8);
  const u32 catch_all = InstallFake(Cdecl<CatchAll>);
  g.Store<u32>(outer, Chain());
  g.Store<u32>(outer + 4, catch_all);
  g.Store<u32>(ctx.fs_base, outer);
  g_catch_frame = outer;

  // A game routine that raises the game's throw from inside its frame.
  Fake<void()> raises(RaiseGameThrow);
  u32 inner_record = 0;
  try {
    ExceptionFrame frame(g, handler_, 0x1234, kStateBuilt);
    inner_record = frame.Record().Address();
    g.Call(raises.fn());
    ADD_FAILURE() << "the exception was not caught further out";
  } catch (const X86Resume& resume) {
    EXPECT_EQ(resume.target, 0x12345u);
  }
  ASSERT_NE(inner_record, 0u);
  EXPECT_EQ(cleanups_, (std::vector<std::pair<u32, u32>>{{kStateBuilt, 0x1234}}));
  EXPECT_EQ(Chain(), outer) << "fs:[0] as the guest unwind left it";
}

TEST_F(ExceptionFrames, ExceptionFrameStateSelectsTheCleanup) {
  Env g = env();
  ExceptionFrame frame(g, handler_, 0x77, 0xFFFFFFFF);
  frame.SetState(3);
  EXPECT_EQ(frame.Record().state(), 3u);
  // The unwind a guest exception makes, called on the frame's record.
  const u32 record = Allocate(kernel::ExceptionRecord::kSize);
  g[Guest<kernel::ExceptionRecord>{record}].flags() = kernel::kExceptionUnwinding;
  EXPECT_EQ(
      g.Call(GuestFn<u32(u32, u32, u32, u32)>{handler_}, record, frame.Record().Address(), 0, 0),
      kContinueSearch);
  EXPECT_EQ(cleanups_, (std::vector<std::pair<u32, u32>>{{3, 0x77}}));
  // A dispatch that is not an unwind runs nothing.
  g[Guest<kernel::ExceptionRecord>{record}].flags() = 0;
  g.Call(GuestFn<u32(u32, u32, u32, u32)>{handler_}, record, frame.Record().Address(), 0, 0);
  EXPECT_EQ(cleanups_.size(), 1u);
}

// A guest object built inside a frame whose cleanup frees its block.
class CreateInFrames : public ExceptionFrames {
 protected:
  static constexpr u32 kSize = 0x30;
  static constexpr u32 kOld = 0x5555;

  void SetUp() override {
    ExceptionFrames::SetUp();
    free_handler_ = InstallFake(Cdecl<ExceptionFrameHandler<FreeBlock>>);
    slot_ = Allocate(4);
    env().Store<u32>(slot_, kOld);
  }

  u32 free_handler_ = 0;
  u32 slot_ = 0;
};

TEST_F(CreateInFrames, StoresWhatTheConstructorBuiltInsideTheFrame) {
  Env g = env();
  const u32 live = LiveBlocks();
  const u32 esp = ctx.esp;
  u32 seen = 0;
  const u32 built = CreateInFrame(g, kSize, free_handler_, Guest<u32>{slot_}, [&](u32 block) {
    seen = block;
    EXPECT_EQ(BlockSize(block), kSize);
    const ExceptionFrameRecord r = g[Guest<ExceptionFrameRecord>{Chain()}];
    EXPECT_EQ(r.next(), kernel::kChainEnd);
    EXPECT_EQ(r.handler(), free_handler_);
    EXPECT_EQ(r.state(), 0u);
    EXPECT_EQ(r.object(), block);
    return block + 8;
  });
  ASSERT_NE(seen, 0u);
  EXPECT_EQ(built, seen + 8) << "what the constructor returned";
  EXPECT_EQ(g.Load<u32>(slot_), seen + 8);
  EXPECT_EQ(LiveBlocks(), live + 1) << "the built object keeps its block";
  EXPECT_EQ(Chain(), kernel::kChainEnd);
  EXPECT_EQ(ctx.esp, esp);
  g.Call(sym::game::CrtOperatorDelete, seen);
}

TEST_F(CreateInFrames, ARefusedBlockStoresZeroWithoutConstructing) {
  Env g = env();
  FailAllocation(1);
  bool constructed = false;
  EXPECT_EQ(CreateInFrame(g, kSize, free_handler_, Guest<u32>{slot_},
                          [&](u32) {
                            constructed = true;
                            return 1u;
                          }),
            0u);
  EXPECT_FALSE(constructed);
  EXPECT_EQ(g.Load<u32>(slot_), 0u);
  EXPECT_EQ(Chain(), kernel::kChainEnd);
}

TEST_F(CreateInFrames, AConstructorThatRaisesFreesTheBlockAndStoresNothing) {
  Env g = env();
  const u32 live = LiveBlocks();
  const u32 outer = Allocate(8);
  g.Store<u32>(outer, Chain());
  g.Store<u32>(outer + 4, InstallFake(Cdecl<CatchAll>));
  g.Store<u32>(ctx.fs_base, outer);
  g_catch_frame = outer;
  Fake<void()> raises(RaiseGameThrow);
  try {
    CreateInFrame(g, kSize, free_handler_, Guest<u32>{slot_}, [&](u32 block) {
      EXPECT_EQ(LiveBlocks(), live + 1);
      g.Call(raises.fn());
      return block;
    });
    ADD_FAILURE() << "the exception was not caught further out";
  } catch (const X86Resume& resume) {
    EXPECT_EQ(resume.target, 0x12345u);
  }
  EXPECT_EQ(LiveBlocks(), live) << "the block is freed";
  EXPECT_EQ(g.Load<u32>(slot_), kOld) << "nothing is stored";
  EXPECT_EQ(Chain(), outer);
  g.Store<u32>(ctx.fs_base, kernel::kChainEnd);
}

}  // namespace
}  // namespace qv::game::exception_frame_test
