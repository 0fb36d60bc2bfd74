// The direction blends, cosines, distance and segment test on planted vectors, each under
// both precision settings.

#include "game/machines/motion_vectors.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/machines/testing/actor_places_fixture.h"
#include "symbols/game/machines.h"

namespace qv::game::places_testing::motion_vectors_test {
namespace {

using V = std::array<f32, 3>;
// Compares false with everything, so it reaches the branch an ordinary "t greater than the
// threshold" test rejects.
constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();

// One row of the blend tables. The threshold belongs to the row because the side of it t falls on
// decides between turning towards b and towards -b.
struct BlendCase {
  const char* name;
  f64 threshold;
  V a, b;
  f32 t;
  V out;
};

// Vectors live in guest memory as three consecutive floats: Vec plants one and gives its address,
// Read takes it back from offsets 0, 4 and 8.
class MotionVectors : public ActorPlacesFixture {
 protected:
  u32 Vec(const V& v) { return Vector(v[0], v[1], v[2]); }
  V Read(u32 at) { return {env().Load<f32>(at), env().Load<f32>(at + 4), env().Load<f32>(at + 8)}; }
  // Overwrites the image's own word, so a row's outcome rests on the threshold it names and on
  // nothing loaded with the image.
  void SetThreshold(f64 k) { env()[kPvsSignThreshold] = k; }
  template <size_t N>
  void ExpectBlends(u32 entry, const BlendCase (&cases)[N]);
};

// Compares by component with a tolerance, as the expected values include rounded roots; the
// message tells which row and component failed.
void ExpectNear(const V& got, const V& want, const char* name) {
  for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << name << " component " << i;
}

// Neither blend gives a result its callers read: only out is checked.
template <size_t N>
void MotionVectors::ExpectBlends(u32 entry, const BlendCase (&cases)[N]) {
  ForEachPrecision([&] {
    for (const BlendCase& c : cases) {
      SetThreshold(c.threshold);
      // The nines differ from every expected component, so one the blend fails to write shows up.
      const u32 out = Vec({9, 9, 9});
      // The arguments go in as 32-bit words, hence t as its bit pattern and not converted to an
      // integer.
      CallAtTableShape(Convention::kCdecl, entry,
                       {Vec(c.a), Vec(c.b), out, std::bit_cast<u32>(c.t)});
      ExpectNear(Read(out), c.out, c.name);
    }
  });
}

// Only x and z turn, and a's y passes through. For t 1, a = (3, 5, 4) has the flat length 5 and b
// points along z, so the result is (0, 5, 5): the last 5 is the length, the middle one a's y, and
// b's y of 7 counts for nothing. Half way, (2, 0) and the unit (0, 1) mix to equal parts and are
// scaled back to length 2, which gives a root of two on each axis.
TEST_F(MotionVectors, BlendDirectionFlatTurnsInThePlaneAtTheFlatLengthKeepingY) {
  const BlendCase cases[] = {
      {"t 0 keeps a's direction", -1.0, {3, 5, 4}, {0, 9, 1}, 0.0f, {3, 5, 4}},
      {"t 1 gives b's direction", 0.5, {3, 5, 4}, {0, 7, 2}, 1.0f, {0, 5, 5}},
      {"half way", 0.0, {2, -1, 0}, {0, 3, 2}, 0.5f, {std::sqrt(2.0f), -1, std::sqrt(2.0f)}},
      {"a negative t turns towards -b", 0.0, {3, 5, 4}, {0, 0, 1}, -1.0f, {0, 5, -5}},
      // Towards b by 0.5 would cancel the direction; towards -b keeps it.
      {"t at the threshold turns away", 0.5, {2, 1, 0}, {-1, 0, 0}, 0.5f, {2, 1, 0}},
  };
  ExpectBlends(sym::game::BlendDirectionFlat.address, cases);
}

// The output may be the input a. The flat length 5 has to come from the old x and z before either
// is overwritten, and y must survive the call.
TEST_F(MotionVectors, BlendDirectionFlatIntoItsOwnInputReadsYAfterWritingX) {
  SetThreshold(0.5);
  const u32 a = Vec({3, 5, 4});
  CallCdecl<void>(sym::game::BlendDirectionFlat.address, a, Vec({0, 0, 1}), a, 1.0f);
  ExpectNear(Read(a), {0, 5, 5}, "in place");
}

// Calls both functions directly, since the changed argument slot must be read back afterwards.
// With the threshold at 0, the inputs -0.25, 0 and NaN come back with their sign flipped, while
// 0.75 is above it and stays.
TEST_F(MotionVectors, BlendDirectionFlatAndComputeMotionVectorsCNegateTInTheirArgumentSlot) {
  struct Case {
    f32 t;
    f32 slot;
  };
  // A NaN is at or below the threshold too: unordered.
  const Case cases[] = {{-0.25f, 0.25f}, {0.0f, -0.0f}, {0.75f, 0.75f}, {kNaN, -kNaN}};
  for (const bool flat : {true, false}) {
    for (const Case& c : cases) {
      SetThreshold(0.0);
      // Five words: the one at the stack pointer, then a, b, out and t, which puts t at offset 16.
      const u32 stack = Allocate(20);
      Env g = env();
      g.Store<f32>(stack + 16, c.t);
      const kernel::Args args(mem, stack);
      const u32 a = Vec({1, 0, 0});
      const u32 b = Vec({0, 0, 1});
      if (flat) {
        BlendDirectionFlat(g, args, a, b, Vec({}), c.t);
      } else {
        ComputeMotionVectorsC(g, args, a, b, Vec({}), c.t);
      }
      // Bits are compared because as floats -0 equals 0, which would hide a missing flip, and a
      // NaN equals nothing, not even itself.
      const u32 bits = g.Load<u32>(stack + 16);
      u32 want = 0;
      std::memcpy(&want, &c.slot, 4);
      EXPECT_EQ(bits, want) << flat << " " << c.t;
    }
  }
}

// Here y takes part in both the length and the turn: (0, 3, 4) has length 5, so t 1 towards x
// gives (5, 0, 0). The length of b plays no part: half way from (0, 2, 0) towards (0, 0, 7) still
// has length 2.
TEST_F(MotionVectors, ComputeMotionVectorsCTurnsInSpaceAtALength) {
  const BlendCase cases[] = {
      {"t 0 keeps a", -1.0, {0, 3, 4}, {1, 0, 0}, 0.0f, {0, 3, 4}},
      {"t 1 gives b's direction", 0.5, {0, 3, 4}, {2, 0, 0}, 1.0f, {5, 0, 0}},
      {"a negative t turns towards -b", 0.0, {0, 3, 4}, {1, 0, 0}, -1.0f, {-5, 0, 0}},
      {"half way", 0.0, {0, 2, 0}, {0, 0, 7}, 0.5f, {0, std::sqrt(2.0f), std::sqrt(2.0f)}},
      {"t at the threshold turns away", 0.5, {0, 2, 0}, {0, -1, 0}, 0.5f, {0, 2, 0}},
  };
  ExpectBlends(sym::game::ComputeMotionVectorsC.address, cases);
}

struct CosineCase {
  const char* name;
  V a, b;
  f64 cosine;
};

// A negative zero counts as zero too, as the second row shows. For "only y", the dot product 2
// over the lengths 2 and root 2 gives the root of 0.5.
TEST_F(MotionVectors, ComputeMotionVectorsEGivesTheCosineAndZeroForAZeroVector) {
  const CosineCase cases[] = {
      {"zero a", {0, 0, 0}, {1, 2, 3}, 0.0},      {"zero b", {1, 2, 3}, {-0.0f, 0, 0}, 0.0},
      {"right angle", {1, 0, 0}, {0, 1, 0}, 0.0}, {"same way", {1, 2, 2}, {2, 4, 4}, 1.0},
      {"opposite", {1, 0, 0}, {-3, 0, 0}, -1.0},  {"only y", {0, 2, 0}, {0, 1, 1}, std::sqrt(0.5)},
  };
  ForEachPrecision([&] {
    for (const CosineCase& c : cases) {
      EXPECT_NEAR(CallCdecl<f64>(sym::game::ComputeMotionVectorsE.address, Vec(c.a), Vec(c.b)),
                  c.cosine, 1e-6)
          << c.name;
    }
  });
}

// A vector along y alone is a zero vector once y is dropped, so it answers 0. In "same way
// whatever y", (3, 4) and (6, 8) give 50 / (5 * 10) = 1 although their y values point opposite
// ways.
TEST_F(MotionVectors, VectorCosineFlatDropsY) {
  const CosineCase cases[] = {
      {"a only along y", {0, 5, 0}, {1, 0, 0}, 0.0},
      {"b only along y", {1, 0, 0}, {0, -5, 0}, 0.0},
      {"right angle", {1, 9, 0}, {0, -3, 2}, 0.0},
      {"same way whatever y", {3, 1, 4}, {6, -7, 8}, 1.0},
      {"half turned", {1, 0, 0}, {1, 100, 1}, std::sqrt(0.5)},
  };
  ForEachPrecision([&] {
    for (const CosineCase& c : cases) {
      EXPECT_NEAR(CallCdecl<f64>(sym::game::VectorCosineFlat.address, Vec(c.a), Vec(c.b)), c.cosine,
                  1e-6)
          << c.name;
    }
  });
}

// The first row's q differs from p only in y, so seen from above there is no line, and the offset
// (3, 4) gives 5. In "behind p" the foot of the perpendicular lies at x -3, outside p to q, and
// the distance is still 4.
TEST_F(MotionVectors, PointLineDistanceFlatMeasuresFromTheLineInThePlane) {
  struct Case {
    const char* name;
    V p, q, r;
    f64 distance;
  };
  const Case cases[] = {
      {"q at p gives the distance from p", {1, 0, 1}, {1, 8, 1}, {4, 9, 5}, 5.0},
      {"r at p", {1, 0, 1}, {5, 0, 1}, {1, 3, 1}, 0.0},
      {"beside the line", {0, 0, 0}, {10, 0, 0}, {3, 7, 4}, 4.0},
      {"behind p, the whole line counts", {0, 0, 0}, {10, 0, 0}, {-3, 0, 4}, 4.0},
      {"slanted", {0, 0, 0}, {1, 0, 1}, {0, 0, 2}, std::sqrt(2.0)},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      EXPECT_NEAR(
          CallCdecl<f64>(sym::game::PointLineDistanceFlat.address, Vec(c.p), Vec(c.q), Vec(c.r)),
          c.distance, 1e-5)
          << c.name;
    }
  });
}

// Each r is p plus s times q - p, with s running from 0.37 to 21.83, so most lie well beyond q.
// The true distance is 0, where a squared distance rounded slightly below zero would turn into a
// NaN under the root.
TEST_F(MotionVectors, PointLineDistanceFlatOnTheLineIsZeroNotARootOfARoundingBelowZero) {
  const u32 p = Vec({0.1f, 0, 0.3f});
  const u32 q = Vec({3.7f, 0, 1.1f});
  ForEachPrecision([&] {
    for (u32 i = 1; i < 60; ++i) {
      const f32 s = 0.37f * static_cast<f32>(i);
      const u32 r = Vec({0.1f + 3.6f * s, 0, 0.3f + 0.8f * s});
      const f64 d = CallCdecl<f64>(sym::game::PointLineDistanceFlat.address, p, q, r);
      // Far along the line the cancellation leaves a few hundredths either way.
      EXPECT_FALSE(std::isnan(d)) << i;
      EXPECT_GE(d, 0.0) << i;
      EXPECT_LT(d, 0.1) << i;
    }
  });
}

// "Upright" means along z at one x, where a slope of z over x does not exist. In "lines cross
// beyond b" both lines meet at (1.5, 1.5), which a covers, but b ends at x 2.5. The row "on one
// line, far apart" pins that coinciding lines count as crossing though the segments share no
// point.
TEST_F(MotionVectors, SegmentsCrossFlatOverATableOfSegments) {
  struct Case {
    const char* name;
    V a1, a2, b1, b2;
    u8 cross;
  };
  const Case cases[] = {
      {"crossing", {0, 0, 0}, {2, 0, 2}, {0, 0, 2}, {2, 0, 0}, 1},
      {"crossing at an end point", {0, 0, 0}, {2, 0, 2}, {2, 0, 2}, {4, 0, 0}, 1},
      {"lines cross beyond a", {0, 0, 0}, {1, 0, 1}, {3, 0, 0}, {4, 0, -1}, 0},
      {"lines cross beyond b", {0, 0, 0}, {4, 0, 4}, {3, 0, 0}, {2.5f, 0, 0.5f}, 0},
      {"parallel apart", {0, 0, 0}, {1, 0, 1}, {0, 0, 1}, {1, 0, 2}, 0},
      {"on one line, far apart", {0, 0, 0}, {1, 0, 1}, {5, 0, 5}, {6, 0, 6}, 1},
      {"two upright on one x", {1, 0, 0}, {1, 0, 5}, {1, 0, 7}, {1, 0, 9}, 1},
      {"two upright apart", {1, 0, 0}, {1, 0, 5}, {2, 0, 0}, {2, 0, 5}, 0},
      {"upright across flat", {1, 0, -1}, {1, 0, 1}, {0, 0, 0}, {2, 0, 0}, 1},
      {"upright short of flat", {1, 0, 1}, {1, 0, 3}, {0, 0, 0}, {2, 0, 0}, 0},
      {"y plays no part", {0, 5, 0}, {2, -5, 2}, {0, 9, 2}, {2, 1, 0}, 1},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      EXPECT_EQ(CallCdecl<u8>(sym::game::SegmentsCrossFlat.address, Vec(c.a1), Vec(c.a2), Vec(c.b1),
                              Vec(c.b2)),
                c.cross)
          << c.name;
    }
  });
}

}  // namespace
}  // namespace qv::game::places_testing::motion_vectors_test
