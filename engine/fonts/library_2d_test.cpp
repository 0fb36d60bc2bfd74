/*
 * Runs the library's open and close in a guest environment and reads the module block's words
 * afterwards. The open is tried with a usable camera, with none and with a bare record; the close
 * is tried with matrices still pushed. Both open tests share one helper for what an open library
 * must look like.
 */
#include "engine/fonts/library_2d.h"

#include <gtest/gtest.h>

#include "engine/fonts/font.h"
#include "engine/testing/draw_2d_fixture.h"

namespace qv::library_2d_test {
namespace {

using testing::HostMatrix;

class Library2D : public testing::Draw2DFixture {
 protected:
  void ExpectOpenLayers() {
    EXPECT_NE(Block().paint_pool().Get().address, 0u);
    EXPECT_NE(Block().object2d_pool().Get().address, 0u);
    EXPECT_NE(Block().path_pool().Get().address, 0u);
    EXPECT_NE(Block().scratch_path().Get().address, 0u);
    EXPECT_NE(game::FontModuleBlock(env()).font_pool().Get().address, 0u);
    EXPECT_EQ(s32{Block().ctm_depth()}, 0);
    EXPECT_EQ(Read(Block().ctm_stack()[0].Get().address), HostMatrix::Identity());
    // At depth 0 just entry 0 of the 32 holds a matrix; entries 1 to 31 must be null.
    for (uint32_t i = 1; i < game::kCtmStackEntries; ++i) {
      EXPECT_EQ(Block().ctm_stack()[i].Get().address, 0u) << i;
    }
  }
};

using Open2D = Library2D;
using Close2D = Library2D;

TEST_F(Open2D, SetsTheModuleUpAndTakesTheCamera) {
  // A non-zero value beforehand proves that the open itself clears the flags.
  Block().transform_flags() = 9;
  OpenLibrary();
  ExpectOpenLayers();
  EXPECT_EQ(Block().camera2d().Get().address, camera);
  EXPECT_EQ(Block().transform_flags(), 0u);
  EXPECT_EQ(f32{Block().depth()}, 1.0f);
  EXPECT_EQ(f32{Block().flatness()}, 0.5f);
  for (uint32_t i = 0; i < game::kIndexListEntries; ++i) ASSERT_EQ(Block().index_list()[i], i);
}

TEST_F(Open2D, OpensEveryLayerWithoutACameraOrRaster) {
  const uint32_t bare = Allocate(game::Camera::kSize);
  for (const uint32_t c : {0u, bare}) {
    EXPECT_EQ(Call("game::Open2D", {c}), 0u) << c;
    ExpectOpenLayers();
    EXPECT_EQ(Block().camera2d().Get().address, 0u);
    // Each pass closes again, so the second camera value also starts from a closed library.
    EXPECT_EQ(Call("game::Close2D", {}), 1u);
  }
}

TEST_F(Close2D, LeavesEveryWordZeroAndNothingAllocated) {
  const auto open_and_close = [&] {
    // Two pushes without a pop leave the close a stack of depth 2 to unwind.
    OpenLibrary();
    Call("game::CtmPush", {});
    Call("game::CtmPush", {});
    CloseLibrary();
  };
  // The engine's matrix pool keeps the block it takes for the pushed matrices.
  open_and_close();
  // Counted after a full first round, so the block the matrix pool keeps is in both counts and a
  // difference can come from the second round alone.
  const uint32_t live = LiveBlocks();
  open_and_close();
  EXPECT_EQ(Block().paint_pool().Get().address, 0u);
  EXPECT_EQ(Block().object2d_pool().Get().address, 0u);
  EXPECT_EQ(Block().path_pool().Get().address, 0u);
  EXPECT_EQ(game::FontModuleBlock(env()).font_pool().Get().address, 0u);
  EXPECT_EQ(s32{Block().ctm_depth()}, 0);
  for (uint32_t i = 0; i < game::kCtmStackEntries; ++i) {
    EXPECT_EQ(Block().ctm_stack()[i].Get().address, 0u) << i;
  }
  EXPECT_EQ(Block().camera2d().Get().address, 0u);
  EXPECT_EQ(LiveBlocks(), live);
}

}  // namespace
}  // namespace qv::library_2d_test
