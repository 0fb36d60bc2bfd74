/*
 * Calls the guest vector routines by symbol name on planted vectors and checks their results, the
 * vectors they write and the recorded error. The error pair {0, 0x80000000} stands for no error,
 * and {1, 25} for a length at or below the module's zero. The array transforms are tested through
 * the replaceable function words and also directly through the points default. Tests that change
 * those words put the defaults back at the end.
 */
#include "engine/transforms/vectors.h"

#include <bit>
#include <cmath>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/booted_engine.h"
#include "symbols/engine/transforms.h"

namespace qv::vectors_test {
namespace {

using testing::HostMatrix;
using testing::Word;

class Vectors : public testing::BootedEngineFixture {
 protected:
  // A guest function returns a float in the x87 register st0, not in the integer result, so the
  // value is taken from there and narrowed to float.
  float CallFloat(std::string_view name, const std::vector<uint32_t>& args) {
    return static_cast<float>(CallSymbol(SymbolNamed(name), args).st0);
  }
};

using Vec3Normalize = Vectors;
using Vec3NormalizeFast = Vectors;
using Vec3Length = Vectors;
using Vec3TransformPoints = Vectors;
using Vec3TransformPointsDefault = Vectors;
using VectorSetTransformFunctions = Vectors;

TEST_F(Vec3Normalize, ScalesToUnitLengthAndGivesTheLength) {
  ForEachPrecision([&] {
    const uint32_t in = PlantVec({3, 0, 4});
    const uint32_t out = PlantVec({9, 9, 9});
    EXPECT_EQ(CallFloat("game::Vec3Normalize", {out, in}), 5.0f);
    ExpectNear(ReadVec(out), {0.6f, 0, 0.8f});
    EXPECT_EQ(CallFloat("game::Vec3Length", {in}), 5.0f);
    // Vec2Length reads the first two floats of the same {3, 0, 4}, so the 4 does not count and the
    // length is 3.
    EXPECT_EQ(CallFloat("game::Vec2Length", {in}), 3.0f);
    EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000000}));
  });
}

TEST_F(Vec3Normalize, AZeroVectorRecordsTheErrorAndStillWritesOut) {
  const uint32_t in = PlantVec({0, 0, 0});
  const uint32_t out = PlantVec({9, 9, 9});
  EXPECT_EQ(CallFloat("game::Vec3Normalize", {out, in}), 0.0f);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{1, 25}));
  // The reciprocal of 0 is infinity and 0 times infinity is NaN, so the 9s must have been replaced
  // in all three components.
  for (float c : ReadVec(out)) EXPECT_TRUE(std::isnan(c));
  EXPECT_EQ(CallFloat("game::Vec2Normalize", {out, in}), 0.0f);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{1, 25}));
}

TEST_F(Vec3Normalize, ALengthAtTheImageZeroCountsAsZero) {
  // With the module's zero raised to 5, a vector of length exactly 5 tests the boundary: it is not
  // above the limit and so counts as zero, yet it is still scaled correctly.
  PlantImageData(std::vector{testing::ImageWord(game::kFloatZero.address, Word(5.0f))});
  const uint32_t out = PlantVec({0, 0, 0});
  EXPECT_EQ(CallFloat("game::Vec3Normalize", {out, PlantVec({3, 0, 4})}), 5.0f);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{1, 25}));
  ExpectNear(ReadVec(out), {0.6f, 0, 0.8f});
}

TEST_F(Vec3NormalizeFast, AZeroVectorGivesAnInfinityAndNoError) {
  const uint32_t out = PlantVec({9, 9, 9});
  // This form returns 1 / length, hence an infinity here where Vec3Normalize returns 0.
  EXPECT_TRUE(std::isinf(CallFloat("game::Vec3NormalizeFast", {out, PlantVec({0, 0, 0})})));
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000000}));
}

TEST_F(Vec3TransformPoints, MovesPointsAndLeavesDirectionsThroughTheDefaults) {
  HostMatrix m = HostMatrix::Identity();
  m.rows[3] = {1, 2, 3};
  const uint32_t matrix = Plant(m, 3);
  const float points[] = {0, 0, 0, -1, 5, 0.5f};
  const uint32_t in = PlantBytes(points, sizeof points);
  // The output starts as a copy of the input, so a call that wrote nothing would fail the checks
  // below.
  const uint32_t out = PlantBytes(points, sizeof points);
  EXPECT_EQ(CallNamed("game::Vec3TransformPoints", {out, in, 2, matrix}), out);
  ExpectNear(ReadVec(out), {1, 2, 3});
  // The second point is {-1, 5, 0.5} + {1, 2, 3} = {0, 7, 3.5}, found 12 bytes on because the
  // vectors are packed.
  ExpectNear(ReadVec(out + 12), {0, 7, 3.5f});
  // Runs in place. The matrix is the identity apart from its position, so directions must come
  // back unchanged.
  EXPECT_EQ(CallNamed("game::Vec3TransformVectors", {in, in, 2, matrix}), in);
  ExpectNear(ReadVec(in + 12), {-1, 5, 0.5f});
  // A count of 0 writes nothing.
  EXPECT_EQ(CallNamed("game::Vec3TransformPoints", {in, out, 0, matrix}), in);
  // The first vector of out is {1, 2, 3} by now, so a single stray copy would show here.
  ExpectNear(ReadVec(in), {0, 0, 0});
}

TEST_F(VectorSetTransformFunctions, ReplacedFunctionsAreReachedOnTheCallersFrame) {
  // (out, in, count, matrix)
  const testing::Fake<u32(u32, u32, u32, u32)> replaced(
      [](u32 out, u32, u32, u32) { return out + 1; });
  const uint32_t fake = replaced.address();
  EXPECT_EQ(CallNamed("game::VectorSetTransformFunctions", {fake, fake}), 1u);
  for (const char* name : {"game::Vec3TransformPoints", "game::Vec3TransformVectors"}) {
    const size_t calls = replaced.calls().size();
    const uint32_t esp = ctx.esp;
    // The addresses are made up; the fake does not follow them, it only has its arguments
    // recorded.
    EXPECT_EQ(CallNamed(name, {0x100, 0x200, 7, 0x300}), 0x101u);
    ASSERT_EQ(replaced.calls().size(), calls + 1);
    EXPECT_EQ(std::get<2>(replaced.calls().back().args), 7u);
    // The replaced function saw the caller's own return address at esp.
    EXPECT_EQ(replaced.calls().back().esp, esp - 4 * 5);
  }
  CallNamed("game::VectorSetTransformFunctions", {0, 0});
  const game::VectorModule block = game::VectorModuleBlock(env());
  EXPECT_EQ(block.transform_points(), sym::game::Vec3TransformPointsDefault.address);
  EXPECT_EQ(block.transform_vectors(), sym::game::Vec3TransformVectorsDefault.address);
}

TEST_F(Vec3TransformPointsDefault, MatchesTheHostLoopAndStoresEachPrecisionsSum) {
  const HostMatrix m = Sample();
  std::vector<float> points;
  // Thirty floats make ten points, with components rising from -4.0 in steps of 0.37, so both
  // signs are covered.
  for (int i = 0; i < 30; ++i) points.push_back(static_cast<float>(i) * 0.37f - 4.0f);
  std::vector<float> want(points.size());
  testing::HostTransformPoints(want.data(), points.data(), 10, m);
  ForEachPrecision([&] {
    // The transform works in place, so the points are planted again for each precision.
    const uint32_t in = PlantBytes(points.data(), 4 * 30);
    CallNamed("game::Vec3TransformPointsDefault", {in, in, 10, Plant(m, 0)});
    for (uint32_t i = 0; i < 10; ++i) {
      ExpectNear(ReadVec(in + 12 * i), {want[3 * i], want[3 * i + 1], want[3 * i + 2]});
    }
  });
  // 2^24 + 1 rounds away in single precision before the position takes 2^24 off again.
  HostMatrix big = HostMatrix::Identity();
  big.rows[0] = {16777216.0f, 0, 0};
  big.rows[1] = {1, 1, 0};
  big.rows[3] = {-16777216.0f, 0, 0};
  std::vector<float> seen;
  ForEachPrecision([&] {
    const uint32_t p = PlantVec({1, 1, 0});
    CallNamed("game::Vec3TransformPointsDefault", {p, p, 1, Plant(big, 0)});
    seen.push_back(ReadVec(p)[0]);
  });
  // The wider precision runs first and keeps the 1; single precision gives 0.
  EXPECT_EQ(seen, (std::vector<float>{1.0f, 0.0f}));
}

}  // namespace
}  // namespace qv::vectors_test
