// The vector, box and sphere routines: stores, the equality tests through the entries
// they call, lengths under both precisions, and the assertions' texts and lines.

#include "game/common/vectors.h"

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/fake.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"

namespace qv::game::vectors_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using testing::GuestAssertion;

// An integer argument converts to f32 first, so Bits(4) is the pattern of 4.0f, not the integer 4.
constexpr u32 Bits(f32 value) {
  return std::bit_cast<u32>(value);
}

// Fixture that plants in guest memory what the routines' assertions read: the file name, the
// expression texts and the line bases. It also turns a raised assertion into a value whose fields
// a test can compare.
class Vectors : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    PlantTextAt(0x2B9748, "vector.cpp");
    PlantTextAt(0x2B97C8, "box");
    PlantTextAt(0x2B97C0, "centre");
    PlantTextAt(0x2B97AC, "p");
    PlantTextAt(0x2B979C, "q");
    PlantTextAt(0x2B978C, "r");
    PlantTextAt(0x2B9740, "v");
    Env g = env();
    // Three different bases show which one a routine used: the expected lines are 100 + 4 for the
    // box, 200 + 6 for p and 300 + 2 for v.
    g.Store<u32>(0x2CF224, 100);
    g.Store<u32>(0x2CF220, 200);
    g.Store<u32>(0x2CF21C, 300);
  }
  u32 PlantVec(f32 x, f32 y, f32 z) { return PlantWords({Bits(x), Bits(y), Bits(z)}); }
  void ExpectVec(u32 at, f32 x, f32 y, f32 z) {
    Env g = env();
    EXPECT_EQ(g.Load<f32>(at), x);
    EXPECT_EQ(g.Load<f32>(at + 4), y);
    EXPECT_EQ(g.Load<f32>(at + 8), z);
  }
  // The assertion a call raises.
  template <class F>
  GuestAssertion AssertionOf(F call) {
    try {
      call();
    } catch (const GuestAssertion& a) {
      return a;
    }
    // Reached only when nothing was thrown. The failure is non-fatal, so an empty assertion goes
    // back and the caller's comparisons still run.
    ADD_FAILURE() << "no assertion";
    return {};
  }
};

TEST_F(Vectors, Vec3SetVec3CopyBoxSetBoxZeroSphereZero) {
  Env g = env();
  const u32 v = Allocate(12);
  EXPECT_EQ(CallCdecl(sym::game::Vec3Set.address, v, 0x11, 0x22, 0x33), v);
  EXPECT_EQ(g.Load<u32>(v + 4), 0x22u);
  const u32 copy = Allocate(12);
  CallCdecl<void>(sym::game::Vec3Copy.address, copy, v);
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(g.Load<u32>(copy + 8), 0x33u);

  const u32 box = Allocate(28);
  // The word just past the 24-byte box is a guard: it is read back after both BoxSet and BoxZero,
  // so an overrun by either shows.
  g.Store<u32>(box + 24, 0x77);
  const u32 a = PlantVec(1, 2, 3);
  const u32 b = PlantVec(4, 5, 6);
  CallCdecl<void>(sym::game::BoxSet.address, box, a, b);
  EXPECT_TRUE(KeepsEax());
  ExpectVec(box, 1, 2, 3);
  ExpectVec(box + 12, 4, 5, 6);
  CallCdecl<void>(sym::game::BoxZero.address, box);
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(g.Load<u32>(box + 4 * i), 0u);
  EXPECT_EQ(g.Load<u32>(box + 24), 0x77u);

  const u32 sphere = PlantWords({1, 2, 3, 4, 5});
  CallCdecl<void>(sym::game::SphereZero.address, sphere);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g.Load<u32>(sphere + 4 * i), 0u);
  EXPECT_EQ(g.Load<u32>(sphere + 16), 5u);
}

TEST_F(Vectors, InitVectorPairDegenerateAndSwapped) {
  const u32 box = Allocate(24);
  const u32 entry = sym::game::InitVectorPair.address;
  CallCdecl<void>(entry, box, 2.5f);
  ExpectVec(box, -2.5f, -2.5f, -2.5f);
  ExpectVec(box + 12, 2.5f, 2.5f, 2.5f);
  CallCdecl<void>(entry, box, 0.0f);
  ExpectVec(box, 0, 0, 0);
  ExpectVec(box + 12, 0, 0, 0);
  CallCdecl<void>(entry, box, -1.0f);
  ExpectVec(box, 1, 1, 1);
  ExpectVec(box + 12, -1, -1, -1);
}

TEST_F(Vectors, BoxCentreAtKeepsTheCornerOrder) {
  const u32 box = PlantWords({Bits(4), Bits(4), Bits(4), Bits(2), Bits(0), Bits(-2)});
  const u32 centre = PlantVec(10, 10, 10);
  // The box is not planted again between precisions: after the first pass its halves are still 1,
  // 2 and 3, so recentring on (10, 10, 10) gives the same corners.
  ForEachPrecision([&] {
    CallCdecl<void>(sym::game::BoxCentreAt.address, box, centre);
    ExpectVec(box, 11, 12, 13);
    ExpectVec(box + 12, 9, 8, 7);
  });
  // A box whose first corner is the smaller stays so.
  const u32 other = PlantWords({Bits(-1), Bits(0), Bits(0), Bits(1), Bits(0.5f), Bits(0)});
  // The halves are -1, -0.25 and 0, so the first corner lands at 10 - 1, 10 - 0.25 and 10; all of
  // these are exact in single precision.
  CallCdecl<void>(sym::game::BoxCentreAt.address, other, centre);
  ExpectVec(other, 9, 9.75f, 10);
  ExpectVec(other + 12, 11, 10.25f, 10);
}

TEST_F(Vectors, BoxCentreAtCheckThreePointersVec3Length11FFAAssertTheirPointers) {
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* expression;
    u32 line;
  };
  // Passed as the box too in the centre case: 12 bytes are enough because the assertion fires
  // before a corner is read.
  const u32 v = PlantVec(1, 1, 1);
  const Case cases[] = {
      {"BoxCentreAt box", [&] { CallCdecl<void>(sym::game::BoxCentreAt.address, 0, v); }, "box",
       104},
      {"BoxCentreAt centre", [&] { CallCdecl<void>(sym::game::BoxCentreAt.address, v, 0); },
       "centre", 105},
      {"CheckThreePointers p", [&] { CallCdecl(sym::game::CheckThreePointers.address, 0, v, v); },
       "p", 206},
      {"CheckThreePointers q", [&] { CallCdecl(sym::game::CheckThreePointers.address, v, 0, v); },
       "q", 207},
      {"CheckThreePointers r", [&] { CallCdecl(sym::game::CheckThreePointers.address, v, v, 0); },
       "r", 208},
      {"Vec3Length11FFA v", [&] { CallCdecl<f64>(sym::game::Vec3Length11FFA.address, 0); }, "v",
       302},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GuestAssertion a = AssertionOf(c.call);
    EXPECT_EQ(a.expression, c.expression);
    EXPECT_EQ(a.file, "vector.cpp");
    EXPECT_EQ(a.line, c.line);
  }
  EXPECT_EQ(CallCdecl(sym::game::CheckThreePointers.address, v, v, v), 0u);
}

TEST_F(Vectors, Vec3Length11FFAAndVec3DistanceLeaveTheRoot) {
  const u32 a = PlantVec(3, 4, 0);
  const u32 b = PlantVec(1, 2, 3);
  const u32 c = PlantVec(4, 6, 3);
  // 1 + 2^-12 squared needs more than a float: 1 + 2^-11 in single precision.
  const u32 d = PlantVec(1 + 0x1p-12f, 0, 0);
  ForEachPrecision([&] {
    // An f64 result comes back on the x87 stack; an unchanged top shows that the call left nothing
    // behind.
    const u32 top = ctx.fpu_top;
    EXPECT_EQ(CallCdecl<f64>(sym::game::Vec3Length11FFA.address, a), 5.0);
    EXPECT_EQ(ctx.fpu_top, top);
    EXPECT_EQ(CallCdecl<f64>(sym::game::Vec3Distance.address, b, c), 5.0);
    const f64 length = CallCdecl<f64>(sym::game::Vec3Length11FFA.address, d);
    // Bits 8 and 9 of the control word select the precision, and 00 is single. In the wider modes
    // the square 1 + 2^-11 + 2^-24 is held exactly, so the root is 1 + 2^-12.
    if ((ctx.fpu_control & 0x300) == 0) {
      EXPECT_EQ(length, static_cast<f32>(std::sqrt(1.0 + 0x1p-11)));
    } else {
      EXPECT_EQ(length, 1 + 0x1p-12);
    }
  });
}

TEST_F(Vectors, BoxEqualStopsAtTheFirstFailingCorner) {
  std::vector<bool> answers;
  // Hands out the queued answers in order. The queue must hold at least as many answers as there
  // are calls, since front() needs a non-empty vector.
  Fake<u8(u32, u32)> equal(sym::game::Vec3Equal.address, [&](u32, u32) -> u8 {
    // Copied to a plain bool first: front() of a vector of bool gives a proxy into storage that
    // the erase shifts.
    const bool answer = answers.front();
    answers.erase(answers.begin());
    return answer ? 1 : 0;
  });
  const u32 a = Allocate(24);
  const u32 b = Allocate(24);
  struct Case {
    std::vector<bool> answers;
    u32 result;
    size_t calls;
  };
  const Case cases[] = {{{true, true}, 1, 2}, {{true, false}, 0, 2}, {{false}, 0, 1}};
  size_t before = 0;
  for (const Case& c : cases) {
    answers = c.answers;
    // The answer is a u8, so only the low byte of the returned word is compared.
    EXPECT_EQ(CallCdecl(sym::game::BoxEqual.address, a, b) & 0xFF, c.result);
    // The fake's call log grows across the cases, hence the difference from before; the check is
    // fatal because the lines below index into the log.
    ASSERT_EQ(equal.calls().size() - before, c.calls);
    EXPECT_EQ(std::get<0>(equal.calls()[before].args), a);
    EXPECT_EQ(std::get<1>(equal.calls()[before].args), b);
    if (c.calls == 2) {
      EXPECT_EQ(std::get<0>(equal.calls()[before + 1].args), a + 12);
      EXPECT_EQ(std::get<1>(equal.calls()[before + 1].args), b + 12);
    }
    before = equal.calls().size();
  }
}

TEST_F(Vectors, SphereEqualAtExactlyTheTolerance) {
  PlantF32At(0x2B7C60, 0.5f);
  bool centres_equal = true;
  Fake<u8(u32, u32)> equal(sym::game::Vec3Equal.address,
                           [&](u32, u32) -> u8 { return centres_equal ? 1 : 0; });
  Fake<u8(f32, f32, f32)> within(sym::game::FloatWithinRange.address,
                                 [](f32 x, f32 centre, f32 radius) -> u8 {
                                   return centre - radius < x && x < centre + radius ? 1 : 0;
                                 });
  // The range is open: 2.5 - 0.5 < 2.0 is false, so a and b differ, while 2.25 - 0.5 < 2.0 < 2.25
  // + 0.5 makes a and c equal. These values are exact in binary, so the first case sits right on
  // the bound.
  const u32 a = PlantWords({0, 0, 0, Bits(2.0f)});
  const u32 b = PlantWords({0, 0, 0, Bits(2.5f)});
  const u32 c = PlantWords({0, 0, 0, Bits(2.25f)});
  const u32 entry = sym::game::SphereEqual.address;
  EXPECT_EQ(CallCdecl(entry, a, b) & 0xFF, 0u) << "radii differing by the tolerance";
  ASSERT_EQ(within.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(within.calls()[0].args), 2.0f);
  EXPECT_EQ(std::get<1>(within.calls()[0].args), 2.5f);
  EXPECT_EQ(std::get<2>(within.calls()[0].args), 0.5f);
  EXPECT_EQ(CallCdecl(entry, a, c) & 0xFF, 1u);
  centres_equal = false;
  EXPECT_EQ(CallCdecl(entry, a, c) & 0xFF, 0u);
  // The two calls are those of the comparisons above; the third SphereEqual ended at the centres.
  EXPECT_EQ(within.calls().size(), 2u) << "the radii not compared";
}

}  // namespace
}  // namespace qv::game::vectors_test
