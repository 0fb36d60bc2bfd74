/*
 * Exercises guest exception frames on a handler chain that starts out ended, checking what they
 * leave in fs:[0], in esp and on the guest heap. The base fixture installs a frame handler whose
 * cleanup logs its state and object; the log is reached through a global because a cleanup is a
 * template argument and cannot carry a fixture pointer. Frames are then left normally, left by a
 * guest throw, or have their handler called directly with chosen flags. The derived fixture
 * installs the block-freeing cleanup instead and follows a block through success, refusal and a
 * throw.
 */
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
    // A frame record names its handler by guest address, so the host function needs such an
    // address before a test can open a frame.
    handler_ = InstallFake(Cdecl<ExceptionFrameHandler<RecordCleanup>>);
    // The chain as the thread starts it: ended.
    env().Store<u32>(ctx.fs_base, kernel::kChainEnd);
  }
  void TearDown() override {
    // The global points into this fixture, so it is dropped before the list it refers to goes
    // away.
    g_cleanups = nullptr;
    GameFixture::TearDown();
  }

  u32 Chain() { return env().Load<u32>(ctx.fs_base); }

  std::vector<std::pair<u32, u32>> cleanups_;
  kernel::ExceptionHandlerFn handler_;
};

TEST_F(ExceptionFrames, ExceptionFrameNormalExitUnlinks) {
  Env g = env();
  const u32 esp = ctx.esp;
  {
    ExceptionFrame frame(g, handler_.address, 0x1234, kStateBuilt);
    EXPECT_EQ(Chain(), frame.Record().Address());
    EXPECT_EQ(frame.Record().next(), kernel::kChainEnd);
    EXPECT_LT(ctx.esp, esp);
  }
  EXPECT_EQ(Chain(), kernel::kChainEnd);
  EXPECT_EQ(ctx.esp, esp);
  EXPECT_TRUE(cleanups_.empty());
}

TEST_F(ExceptionFrames, ExceptionFrameCleansUpOnceWhenAGuestExceptionIsCaughtFurtherOut) {
  Env g = env();
  // Set up before the inner frame, so that it lies further out and the unwind has to pass the
  // inner record to reach it.
  testing::CatchFrame catching(g);
  // A game routine that raises the game's throw from inside its frame.
  Fake<void()> raises(RaiseGameThrow);
  // Set inside the lambda; a nonzero value afterwards shows that the frame was really linked
  // before the throw.
  u32 inner_record = 0;
  EXPECT_TRUE(catching.Catches([&] {
    ExceptionFrame frame(g, handler_.address, 0x1234, kStateBuilt);
    inner_record = frame.Record().Address();
    g.Call(raises.fn());
  })) << "fs:[0] as the guest unwind left it";
  ASSERT_NE(inner_record, 0u);
  // Exactly one entry is expected: the handler logs only when an unwind flag is set, so a call
  // that merely searches for a catcher adds nothing.
  EXPECT_EQ(cleanups_, (std::vector<std::pair<u32, u32>>{{kStateBuilt, 0x1234}}));
}

TEST_F(ExceptionFrames, ExceptionFrameStateSelectsTheCleanup) {
  Env g = env();
  ExceptionFrame frame(g, handler_.address, 0x77, 0xFFFFFFFF);
  // The handler reads the state from the guest record when it is called, so the cleanup must see 3
  // and not the 0xFFFFFFFF given at construction.
  frame.SetState(3);
  EXPECT_EQ(frame.Record().state(), 3u);
  // The unwind a guest exception makes, called on the frame's record.
  const u32 record = Allocate(kernel::ExceptionRecord::kSize);
  g[Guest<kernel::ExceptionRecord>{record}].flags() = kernel::kExceptionUnwinding;
  EXPECT_EQ(g.Call(handler_, record, frame.Record().Address(), 0, 0), kContinueSearch);
  EXPECT_EQ(cleanups_, (std::vector<std::pair<u32, u32>>{{3, 0x77}}));
  // A dispatch that is not an unwind runs nothing.
  g[Guest<kernel::ExceptionRecord>{record}].flags() = 0;
  g.Call(handler_, record, frame.Record().Address(), 0, 0);
  EXPECT_EQ(cleanups_.size(), 1u);
}

// A guest object built inside a frame whose cleanup frees its block.
class CreateInFrames : public ExceptionFrames {
 protected:
  static constexpr u32 kSize = 0x30;
  // A nonzero old value tells a slot that was never written from one that was given 0 by a refused
  // allocation.
  static constexpr u32 kOld = 0x5555;

  void SetUp() override {
    ExceptionFrames::SetUp();
    free_handler_ = InstallFake(Cdecl<ExceptionFrameHandler<FreeBlock>>);
    slot_ = Allocate(4);
    env().Store<u32>(slot_, kOld);
  }

  kernel::ExceptionHandlerFn free_handler_;
  u32 slot_ = 0;
};

TEST_F(CreateInFrames, StoresWhatTheConstructorBuiltInsideTheFrame) {
  Env g = env();
  const u32 live = LiveBlocks();
  const u32 esp = ctx.esp;
  u32 seen = 0;
  const u32 built =
      CreateInFrame(g, kSize, free_handler_.address, Guest<u32>{slot_}, [&](u32 block) {
        seen = block;
        EXPECT_EQ(BlockSize(block), kSize);
        const ExceptionFrameRecord r = g[Guest<ExceptionFrameRecord>{Chain()}];
        EXPECT_EQ(r.next(), kernel::kChainEnd);
        EXPECT_EQ(r.handler(), free_handler_.address);
        EXPECT_EQ(r.state(), 0u);
        EXPECT_EQ(r.object(), block);
        // Returning an address 8 past the block makes the result differ from the block, so the
        // checks below can tell which of the two was stored.
        return block + 8;
      });
  ASSERT_NE(seen, 0u);
  EXPECT_EQ(built, seen + 8) << "what the constructor returned";
  EXPECT_EQ(g.Load<u32>(slot_), seen + 8);
  EXPECT_EQ(LiveBlocks(), live + 1) << "the built object keeps its block";
  EXPECT_EQ(Chain(), kernel::kChainEnd);
  EXPECT_EQ(ctx.esp, esp);
  // The heap knows the block by its start, so it is freed through seen; built points 8 bytes into
  // it.
  g.Call(sym::game::CrtOperatorDelete, seen);
}

TEST_F(CreateInFrames, ARefusedBlockStoresZeroWithoutConstructing) {
  Env g = env();
  FailAllocation(1);
  bool constructed = false;
  EXPECT_EQ(CreateInFrame(g, kSize, free_handler_.address, Guest<u32>{slot_},
                          [&](u32) {
                            constructed = true;
                            // The result 1 would show up in both the return value and the slot if
                            // the constructor ran by mistake.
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
  testing::CatchFrame catching(g);
  Fake<void()> raises(RaiseGameThrow);
  EXPECT_TRUE(catching.Catches([&] {
    CreateInFrame(g, kSize, free_handler_.address, Guest<u32>{slot_}, [&](u32 block) {
      // Shows the block exists before the throw, so the unchanged count at the end means it was
      // freed, not that it was never allocated.
      EXPECT_EQ(LiveBlocks(), live + 1);
      g.Call(raises.fn());
      return block;
    });
  }));
  EXPECT_EQ(LiveBlocks(), live) << "the block is freed";
  // The throw leaves CreateInFrame before its store to the slot is reached.
  EXPECT_EQ(g.Load<u32>(slot_), kOld) << "nothing is stored";
}

}  // namespace
}  // namespace qv::game::exception_frame_test
