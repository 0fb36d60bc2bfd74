/*
 * Checks the matrix stack through guest calls by symbol name, looking at the depth, the slots and
 * the current matrix in the module block. Most tests first mark both caches valid, then see
 * whether the call cleared them, since that differs between operations and even between the kinds
 * of push. Failing creation is staged by replacing MatrixCreate with a fake that answers 0. The
 * pools of paints and 2-D objects are tested here as well.
 */
#include "engine/fonts/ctm_stack.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/fonts/module_2d.h"
#include "engine/testing/two_d_fixture.h"
#include "symbols/engine/transforms.h"

namespace qv::ctm_stack_test {
namespace {

using testing::HostMatrix;
using testing::Word;

class CtmStack : public testing::TwoDFixture {
 protected:
  void SetUp() override {
    TwoDFixture::SetUp();
    Open();
  }
  uint32_t Depth() { return static_cast<uint32_t>(s32{Block().ctm_depth()}); }
  uint32_t Ctm() { return Call("game::CtmGet", {}); }
  // Sets both flags by hand, without building what they stand for; the tests only watch who clears
  // them.
  void MarkValid() {
    Block().matrices_valid() = 1;
    Block().flatness_valid() = 1;
  }
  bool Valid() { return Block().matrices_valid() == 1 && Block().flatness_valid() == 1; }
  // Not the opposite of Valid: with just one of the two flags cleared, both answer false, so a
  // partial invalidation fails either check.
  bool Cleared() { return Block().matrices_valid() == 0 && Block().flatness_valid() == 0; }
  // (x, y, 0) through the CTM.
  std::array<float, 3> Map(float x, float y) {
    float in[3] = {x, y, 0}, out[3];
    testing::HostTransformPoints(out, in, 1, Read(Ctm()));
    return {out[0], out[1], out[2]};
  }

  // Stands in for MatrixCreate when no matrix can be had.
  static u32 NoMatrix() { return 0; }
};

using PaintPoolOpen = testing::TwoDFixture;
using CtmStackOpen = CtmStack;
using CtmPush = CtmStack;
using CtmPushMultiply = CtmStack;
using CtmPop = CtmStack;
using CtmTranslate = CtmStack;
using CtmRotate = CtmStack;
using CtmLoadIdentity = CtmStack;

// Runs on the plain fixture without Open, so the pools are opened and closed by the test's own
// calls.
TEST_F(PaintPoolOpen, PoolsOpenAndCloseToZero) {
  for (const auto& [open, close] :
       {std::pair{"game::PaintPoolOpen", "game::PaintPoolClose"},
        std::pair{"game::Object2DPoolOpen", "game::Object2DPoolClose"}}) {
    EXPECT_EQ(Call(open, {}), 1u) << open;
    const uint32_t pool = std::string_view(open) == "game::PaintPoolOpen"
                              ? Block().paint_pool().Get().address
                              : Block().object2d_pool().Get().address;
    EXPECT_NE(pool, 0u) << open;
    EXPECT_EQ(Call(close, {}), 1u) << close;
  }
  EXPECT_EQ(Block().paint_pool().Get().address, 0u);
  EXPECT_EQ(Block().object2d_pool().Get().address, 0u);
}

TEST_F(CtmStackOpen, LeavesOneIdentityAtDepthZeroAndTheDefaults) {
  EXPECT_EQ(Depth(), 0u);
  EXPECT_EQ(Read(Ctm()), HostMatrix::Identity());
  EXPECT_EQ(Read(Ctm()).flags, 0x20003u);
  EXPECT_EQ(Block().ctm_stack()[0].Get().address, Ctm());
  // The other slots are empty because matrices are made only when a push first reaches their
  // depth.
  for (uint32_t i = 1; i < 32; ++i) EXPECT_EQ(Block().ctm_stack()[i].Get().address, 0u) << i;
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(u16{Block().index_list()[i]}, i);
  EXPECT_EQ(f32{Block().flatness()}, 0.5f);
  EXPECT_EQ(f32{Block().depth()}, 1.0f);
  EXPECT_EQ(Block().camera2d().Get().address, camera);  // set again by the camera step
}

TEST_F(CtmLoadIdentity, OrsTheIdentityBitsIntoTheFlagWord) {
  // Offset 12 is the flag word. Its two planted bits lie outside the identity bits 0x20003, so the
  // result must hold both sets: 0x80020043.
  env().Store<u32>(Ctm() + 12, 0x80000040);
  env().Store<f32>(Ctm() + 48, 5.0f);
  MarkValid();
  EXPECT_EQ(Call("game::CtmLoadIdentity", {}), 1u);
  EXPECT_EQ(Read(Ctm()), HostMatrix::Identity());
  EXPECT_EQ(Read(Ctm()).flags, 0x80020043u);
  EXPECT_TRUE(Cleared());
}

TEST_F(CtmPush, ThirtyOnePushesReachTheLimit) {
  MarkValid();
  for (uint32_t i = 1; i <= 31; ++i) ASSERT_EQ(Call("game::CtmPush", {}), 1u) << i;
  EXPECT_EQ(Depth(), 31u);
  // Plain pushes copy the top, so even 31 of them leave the caches valid.
  EXPECT_TRUE(Valid());
  EXPECT_EQ(Call("game::CtmPush", {}), 0u);
  // Refused like the push before it, but this kind clears the caches before it looks for room.
  EXPECT_EQ(Call("game::CtmPushLoad", {Ctm()}), 0u);
  EXPECT_EQ(Depth(), 31u);
  EXPECT_TRUE(Cleared());
  // Marked anew, or the clearing by CtmPushLoad would hide whether CtmPushMultiply clears them
  // itself.
  MarkValid();
  EXPECT_EQ(Call("game::CtmPushMultiply", {Ctm()}), 0u);
  EXPECT_EQ(Depth(), 31u);
  EXPECT_TRUE(Cleared());
}

TEST_F(CtmPush, APushAfterAPopReusesTheMatrixOfThatDepth) {
  ASSERT_EQ(Call("game::CtmPush", {}), 1u);
  const uint32_t first = Ctm();
  ASSERT_EQ(Call("game::CtmPop", {}), 1u);
  const uint32_t allocations = Allocations();
  // From here on a new matrix cannot be had, so the push succeeds only by taking the one left in
  // the slot.
  InstallFakeOver(sym::game::MatrixCreate.address, Cdecl<NoMatrix>);
  ASSERT_EQ(Call("game::CtmPush", {}), 1u);
  EXPECT_EQ(Ctm(), first);
  EXPECT_EQ(Allocations(), allocations);
}

TEST_F(CtmPush, WithoutAMatrixForTheNewDepthIsRefusedLikeOneAtTheLimit) {
  InstallFakeOver(sym::game::MatrixCreate.address, Cdecl<NoMatrix>);
  MarkValid();
  EXPECT_EQ(Call("game::CtmPush", {}), 0u);
  EXPECT_EQ(Depth(), 0u);
  EXPECT_TRUE(Valid());
  // Zero asks for a duplicate of the top, which needs a matrix for the new depth just the same.
  EXPECT_EQ(Call("game::CtmPushMultiply", {0}), 0u);
  EXPECT_EQ(Depth(), 0u);
  EXPECT_TRUE(Cleared());
  // The failed creation must not leave anything in the slot, or a later push would take it for a
  // matrix.
  EXPECT_EQ(Block().ctm_stack()[1].Get().address, 0u);
}

TEST_F(CtmPushMultiply, PutsTheMatrixFirstAndZeroDuplicates) {
  HostMatrix m = HostMatrix::Identity();
  // A quarter turn with uneven scaling and an offset, chosen so that the order shows: before the
  // scale of (2, 3) its offset (3, 4) becomes (6, 12), after it the offset would stay (3, 4).
  m.rows = {{{0, 2, 0}, {-1, 0, 0}, {0, 0, 1}, {3, 4, 0}}};
  const uint32_t planted = Plant(m, 0);
  ASSERT_EQ(Call("game::CtmScale", {Word(2.0f), Word(3.0f)}), 1u);
  const HostMatrix below = Read(Ctm());
  ASSERT_EQ(Call("game::CtmPushMultiply", {planted}), 1u);
  EXPECT_EQ(Read(Ctm()), testing::HostProduct(m, below));
  EXPECT_EQ(Call("game::CtmPop", {}), 1u);
  // Back at depth 0 with an identity below, the product must be the planted matrix itself.
  ASSERT_EQ(Call("game::CtmLoadIdentity", {}), 1u);
  ASSERT_EQ(Call("game::CtmPushMultiply", {planted}), 1u);
  EXPECT_EQ(Read(Ctm()), m);
  MarkValid();
  ASSERT_EQ(Call("game::CtmPushMultiply", {0}), 1u);
  EXPECT_EQ(Read(Ctm()), m);
  // The multiply and the duplicate each moved the depth by one, after the pop had brought it back
  // to 0.
  EXPECT_EQ(Depth(), 2u);
  EXPECT_TRUE(Cleared());
}

TEST_F(CtmPop, AtDepthZeroChangesNothing) {
  MarkValid();
  EXPECT_EQ(Call("game::CtmPop", {}), 0u);
  EXPECT_EQ(Depth(), 0u);
  EXPECT_TRUE(Valid());
  ASSERT_EQ(Call("game::CtmPush", {}), 1u);
  MarkValid();
  EXPECT_EQ(Call("game::CtmPop", {}), 1u);
  EXPECT_EQ(Depth(), 0u);
  EXPECT_TRUE(Cleared());
}

TEST_F(CtmTranslate, ActsFirstInTheScaledSpace) {
  ASSERT_EQ(Call("game::CtmScale", {Word(2.0f), Word(2.0f)}), 1u);
  MarkValid();
  ASSERT_EQ(Call("game::CtmTranslate", {Word(10.0f), Word(0.0f)}), 1u);
  EXPECT_TRUE(Cleared());
  const auto p = Map(1, 0);
  // (1 + 10) * 2 = 22; a translation acting last would give 1 * 2 + 10 = 12.
  EXPECT_EQ(p[0], 22.0f);
  EXPECT_EQ(p[1], 0.0f);
  EXPECT_EQ(p[2], 0.0f);
}

TEST_F(CtmRotate, TurnsAboutZInDegrees) {
  ASSERT_EQ(Call("game::CtmTranslate", {Word(5.0f), Word(0.0f)}), 1u);
  MarkValid();
  ASSERT_EQ(Call("game::CtmRotate", {Word(90.0f)}), 1u);
  EXPECT_TRUE(Cleared());
  const auto p = Map(1, 0);
  // The turn acts first and takes (1, 0) to (0, 1), then the translation moves it to (5, 1). In
  // the other order the point would end at (0, 6).
  EXPECT_NEAR(p[0], 5.0f, 1e-6f);
  EXPECT_NEAR(p[1], 1.0f, 1e-6f);
}

TEST_F(CtmStackOpen, CloseDestroysEveryMatrixMade) {
  // Three pushes on top of the opening matrix leave four slots filled for the close to empty.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Call("game::CtmPush", {}), 1u);
  Call("game::CtmStackClose", {});
  EXPECT_EQ(Depth(), 0u);
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(Block().ctm_stack()[i].Get().address, 0u) << i;
  Call("game::PathModuleClose", {});
  opened = false;
}

}  // namespace
}  // namespace qv::ctm_stack_test
