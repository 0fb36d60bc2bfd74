// The float and vector helpers under both x87 precisions where they compute.

#include "game/common/float_helpers.h"

#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/game/common.h"

namespace qv::game::float_helpers_test {
namespace {

using testing::GameFixture;

using FloatHelpers = GameFixture;

// Bits 8 and 9 of the x87 control word are the precision control; both clear selects the 24-bit
// significand of single precision.
constexpr bool IsSingle(u16 control) {
  return (control & 0x300) == 0;
}

TEST_F(FloatHelpers, CopyMatrix130SetVec3WStoreVec4SplitClearVec44) {
  Env g = env();
  const u32 record = Allocate(0x170);
  for (u32 i = 0; i < 16; ++i) g.Store<u32>(record + 0x130 + 4 * i, 0x100 + i);
  // CopyMatrix130 takes the address of a word that holds the record's address, hence this extra
  // level.
  const u32 ref = PlantWords({record});
  const u32 dst = Allocate(0x60);
  EXPECT_EQ(CallCdecl(sym::game::CopyMatrix130.address, dst, ref), dst);
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(g.Load<u32>(dst + 4 * i), 0x100 + i) << i;

  // The fourth word, 4, must not show up after SetVec3W, which puts its own argument 9 there, but
  // StoreVec4Split does read it.
  const u32 src = PlantWords({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(CallCdecl(sym::game::SetVec3W.address, dst, src, 9), dst);
  EXPECT_EQ(g.Load<u32>(dst), 1u);
  EXPECT_EQ(g.Load<u32>(dst + 8), 3u);
  EXPECT_EQ(g.Load<u32>(dst + 12), 9u);
  // The matrix copy above left 0x104 in the fifth word, which makes it a guard against writing too
  // far.
  EXPECT_EQ(g.Load<u32>(dst + 16), 0x104u) << "nothing past the fourth word";

  const u32 split = PlantWords({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6});
  EXPECT_EQ(CallCdecl(sym::game::StoreVec4Split.address, split, src), split);
  // From the source 1, 2, 3, 4 the fourth word goes to index 1 and the others to indexes 3 to 5;
  // indexes 0, 2 and 6 keep their planted values.
  const u32 after[] = {0xA0, 4, 0xA2, 1, 2, 3, 0xA6};
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(g.Load<u32>(split + 4 * i), after[i]) << i;

  g.Store<u32>(dst + 0x40, 7);
  // The 7 at 0x50, like the one at 0x40, borders the cleared words and must survive.
  for (u32 at : {0x44u, 0x48u, 0x4Cu, 0x50u}) g.Store<u32>(dst + at, 7);
  EXPECT_EQ(CallCdecl(sym::game::ClearVec44.address, dst), dst);
  EXPECT_EQ(g.Load<u32>(dst + 0x40), 7u);
  EXPECT_EQ(g.Load<u32>(dst + 0x44), 0u);
  EXPECT_EQ(g.Load<u32>(dst + 0x48), 0u);
  EXPECT_EQ(g.Load<u32>(dst + 0x4C), 0u);
  EXPECT_EQ(g.Load<u32>(dst + 0x50), 7u);
}

TEST_F(FloatHelpers, SetTablePair10AndSetTablePair30) {
  Env g = env();
  const u32 base = Allocate(0x100);
  // Plants the table's address in the global word the setters read it from.
  g.Store<u32>(0x2D1A3C, base);
  const u32 src = PlantWords({0x11, 0x22});
  EXPECT_EQ(CallCdecl(sym::game::SetTablePair10.address, 0x40, src), 0x40u);
  // The offset 0x40 plus the routine's own 0x10 gives 0x50; the second setter adds 0x30 and gives
  // 0x70.
  EXPECT_EQ(g.Load<u32>(base + 0x50), 0x11u);
  EXPECT_EQ(g.Load<u32>(base + 0x54), 0x22u);
  EXPECT_EQ(CallCdecl(sym::game::SetTablePair30.address, 0x40, src), 0x40u);
  EXPECT_EQ(g.Load<u32>(base + 0x70), 0x11u);
  EXPECT_EQ(g.Load<u32>(base + 0x74), 0x22u);
}

TEST_F(FloatHelpers, ScaledPairSumRoundsTheSumsAtThePrecision) {
  Env g = env();
  // The factor is read from guest memory, so the test can choose 1.5, which makes the rounding of
  // the sum visible in the result.
  PlantF32At(0x2B97BC, 1.5f);
  // 1 + 2^-24 is a tie in single precision (to 1) and exact in double; times 1.5 it then
  // rounds up to the next float.
  const u32 pair = Allocate(24);
  const f32 p[6] = {1.0f, 2.0f, -4.0f, 0x1p-24f, 0.5f, 1.0f};
  for (u32 i = 0; i < 6; ++i) g.Store<f32>(pair + 4 * i, p[i]);
  const u32 out = Allocate(12);
  ForEachPrecision([&] {
    EXPECT_EQ(CallCdecl(sym::game::ScaledPairSum.address, out, pair), pair);
    // In double the product exceeds 1.5 by 1.5 * 2^-24, three quarters of the float spacing 2^-23
    // there, so the store rounds up.
    EXPECT_EQ(g.Load<f32>(out), IsSingle(ctx.fpu_control) ? 1.5f : 1.5f + 0x1p-23f);
    // The other sums, 2.5 and -3, and their products are exact, so they match at either precision.
    EXPECT_EQ(g.Load<f32>(out + 4), 3.75f);
    EXPECT_EQ(g.Load<f32>(out + 8), -4.5f);
  });
}

TEST_F(FloatHelpers, AbsVec3NegatesBelowTheThresholdOrUnordered) {
  Env g = env();
  const u32 out = Allocate(12);
  PlantF32At(0x2B9B30, 0.0f);
  ForEachPrecision([&] {
    EXPECT_EQ(CallCdecl(sym::game::AbsVec3.address, out, -1.0f, 2.0f, -3.0f), out);
    EXPECT_EQ(g.Load<f32>(out), 1.0f);
    EXPECT_EQ(g.Load<f32>(out + 4), 2.0f);
    EXPECT_EQ(g.Load<f32>(out + 8), 3.0f);
  });
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  CallCdecl(sym::game::AbsVec3.address, out, nan, 0.0f, 2.0f);
  // Compared as bits, since a NaN equals nothing and only the sign bit shows the negation.
  EXPECT_EQ(std::bit_cast<u32>(g.Load<f32>(out)), std::bit_cast<u32>(-nan)) << "negated";
  // With the threshold at 2.5 the routine is no longer an absolute value: 2 lies below it and
  // comes out as -2.
  PlantF32At(0x2B9B30, 2.5f);
  CallCdecl(sym::game::AbsVec3.address, out, -1.0f, 2.0f, 3.0f);
  EXPECT_EQ(g.Load<f32>(out), 1.0f);
  EXPECT_EQ(g.Load<f32>(out + 4), -2.0f);
  EXPECT_EQ(g.Load<f32>(out + 8), 3.0f);
}

TEST_F(FloatHelpers, DifferenceBelowAndAnyAxisClose) {
  PlantF32At(0x2B9B4C, 0.25f);
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  const u32 self = Allocate(16);
  ForEachPrecision([&] {
    const u32 below = sym::game::DifferenceBelow.address;
    EXPECT_EQ(CallCdecl(below, 1.0f, 2.0f, 1.5f) & 0xFF, 1u);
    // 2 - 1.5 is exactly the limit 0.5, and the comparison is strict.
    EXPECT_EQ(CallCdecl(below, 0.5f, 2.0f, 1.5f) & 0xFF, 0u);
    EXPECT_EQ(CallCdecl(below, 1.0f, nan, 1.5f) & 0xFF, 0u);
    const u32 close = sym::game::AnyAxisClose.address;
    EXPECT_EQ(CallThiscall(close, self, 1.0f, 2.0f, 3.0f, 5.0f, 2.0f, 3.0f), 1u)
        << "differing only in x: y is within the tolerance";
    // Only z is close here, differing by 0.125, so the loop has to reach the last axis.
    EXPECT_EQ(CallThiscall(close, self, 1.0f, 2.0f, 3.0f, 5.0f, 6.0f, 3.125f), 1u);
    EXPECT_EQ(CallThiscall(close, self, 1.0f, 2.0f, 3.0f, 5.0f, 6.0f, 7.0f), 0u);
    // x differs by exactly 0.25, y by 4 and z by 0.5. These values are exact in binary, so the
    // equality holds at each precision.
    EXPECT_EQ(CallThiscall(close, self, 1.0f, 2.0f, 3.0f, 1.25f, -2.0f, 3.5f), 0u)
        << "a difference of the tolerance is not below it";
  });
}

TEST_F(FloatHelpers, SpanForCountNeedsTwoEntries) {
  Env g = env();
  PlantF32At(0x2BA6FC, 0.25f);
  const u32 record = Allocate(0x1C);
  const u32 list = Allocate(0x1C);
  // The formula gives no negative result for a positive step and two or more entries, so -1 marks
  // an output left untouched.
  const u32 out = Plant<f32>(-1.0f).address;
  const u32 entry = sym::game::SpanForCount.address;
  CallCdecl<void>(entry, record, out);
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(g.Load<f32>(out), -1.0f) << "no list";
  g.Store<u32>(record + 0x18, list);
  // The -3 checks that the count is compared as signed; read as unsigned it would pass for a huge
  // one.
  for (s32 n : {1, 0, -3}) {
    g.Store<s32>(list + 0x18, n);
    CallCdecl<void>(entry, record, out);
    EXPECT_EQ(g.Load<f32>(out), -1.0f) << n;
  }
  // Five entries have four steps between them, and 4 * 0.25 is 1.
  g.Store<s32>(list + 0x18, 5);
  ForEachPrecision([&] {
    CallCdecl<void>(entry, record, out);
    EXPECT_EQ(g.Load<f32>(out), 1.0f);
  });
}

}  // namespace
}  // namespace qv::game::float_helpers_test
