// The material transform callbacks, texture matrices, lock flags and the play and step
// records, over planted materials whose plugin sits at a planted offset.

#include <bit>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/objects/testing/object_model_fixture.h"
#include "symbols/game/objects.h"

namespace qv::game::material_transforms_test {
namespace {

using testing::Fake;
using testing::ObjectModelFixture;

// The plugin's block starts this far into a planted material. Within it the first transform sits
// at 0, the second at 32 and the stage texture word at 64.
constexpr u32 kOffset = 0x20;

class MaterialTransforms : public ObjectModelFixture {
 protected:
  void SetUp() override {
    ObjectModelFixture::SetUp();
    // The callbacks find the plugin through this word of the image, so it has to hold kOffset
    // before a material is touched.
    env().Store<u32>(kTexTransformPluginOffset, kOffset);
    // Sets 1 to 8 map to the slot of the same number and larger ones to 0, so that the tests can
    // choose a stage, or none, by the set number alone.
    slot.emplace(sym::game::TexCoordSetIndex.address, [](u32 set) { return set <= 8 ? set : 0; });
  }
  void TearDown() override {
    slot.reset();
    ObjectModelFixture::TearDown();
  }
  // A material whose transforms have scales (2, 4) and (3, 5) and block (1, 2, 3, 4).
  u32 PlantMaterial() {
    // Two transforms of 32 bytes and the texture word make 68.
    const u32 m = Allocate(kOffset + 68);
    for (const u32 t : {0u, 32u}) {
      const f32 block[4] = {1, 2, 3, 4};
      for (u32 i = 0; i < 4; ++i) env().Store<f32>(m + kOffset + t + 4 * i, block[i]);
      env().Store<f32>(m + kOffset + t + 16, t == 0 ? 2.0f : 3.0f);
      env().Store<f32>(m + kOffset + t + 20, t == 0 ? 4.0f : 5.0f);
      // The offsets start from zero, so what the matrices show later comes from the steps alone.
      env().Store<f32>(m + kOffset + t + 24, 0.0f);
      env().Store<f32>(m + kOffset + t + 28, 0.0f);
    }
    return m;
  }
  // A scroll step holds its set at 0 and the two offset changes at 12 and 16. The words at 4 and 8
  // are not filled in, as these tests do not depend on them.
  u32 Step(u32 set, f32 du, f32 dv) {
    const u32 s = Allocate(20);
    env().Store<u32>(s, set);
    env().Store<f32>(s + 12, du);
    env().Store<f32>(s + 16, dv);
    return s;
  }
  // Reads the six matrix values back as floats and checks on the way that the entry returns its
  // material.
  std::vector<f32> Matrix(u32 entry, u32 material) {
    const u32 out = Allocate(24);
    EXPECT_EQ(CallCdecl(entry, material, out), material);
    std::vector<f32> v;
    for (u32 i = 0; i < 6; ++i) v.push_back(env().Load<f32>(out + 4 * i));
    return v;
  }
  std::optional<Fn1> slot;
};

TEST_F(MaterialTransforms, ScrollingMovesTheOffsetsOfTheSlotsStage) {
  const u32 m = PlantMaterial();
  const u32 callback = sym::game::MaterialScrollTransformCallback.address;
  // Steps add up: two of (0.25, 0.5) leave the offsets at (0.5, 1.0).
  for (u32 i = 0; i < 2; ++i) EXPECT_EQ(CallCdecl(callback, m, Step(1, 0.25f, 0.5f)), m);
  // The block's values are multiplied by the scales in turn, 1 * 2, 2 * 4, 3 * 2 and 4 * 4, and
  // the offsets are scaled as well, giving 1 and 4.
  EXPECT_EQ(Matrix(sym::game::MaterialStage1TextureMatrix.address, m),
            (std::vector<f32>{2, 8, 6, 16, 0.5f * 2, 1.0f * 4}));
  for (u32 i = 0; i < 2; ++i) CallCdecl(callback, m, Step(2, 0.25f, 0.5f));
  // Stage 2 scales the block by 3 and 5 in the same way, but its offsets come out unscaled.
  EXPECT_EQ(Matrix(sym::game::MaterialStage2TextureMatrix.address, m),
            (std::vector<f32>{3, 10, 9, 20, 0.5f, 1.0f}));
  // Seventeen words cover all 68 bytes. Sets 0 and 9 map to slot 0 and set 3 to slot 3, and none
  // of them may change a word of either transform.
  std::vector<u32> before;
  for (u32 i = 0; i < 17; ++i) before.push_back(env().Load<u32>(m + kOffset + 4 * i));
  for (const u32 set : {0u, 3u, 9u}) CallCdecl(callback, m, Step(set, 1.0f, 1.0f));
  for (u32 i = 0; i < 17; ++i) EXPECT_EQ(env().Load<u32>(m + kOffset + 4 * i), before[i]) << i;
}

TEST_F(MaterialTransforms, StageTextureAndTheModelWalk) {
  const u32 m = PlantMaterial();
  EXPECT_EQ(CallCdecl(sym::game::MaterialSetStageTextureCallback.address, m, 0x7E7u), m);
  EXPECT_EQ(env().Load<u32>(m + kOffset + 64), 0x7E7u);
  std::vector<u32> walked;
  // The fake stands in for the walk over one part's materials and notes the step it is handed, so
  // two parts must give two entries. The null model must add none.
  Fn2 materials(sym::game::PartForAllMaterials.address, [&](u32 part, u32 step) {
    walked.push_back(step);
    return part;
  });
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {PlantPart(0, 0), PlantPart(0, 0)});
  CallCdecl<void>(sym::game::ModelScrollMaterialTransforms.address, model, 0x5E9u);
  CallCdecl<void>(sym::game::ModelScrollMaterialTransforms.address, 0u, 0x5E9u);
  EXPECT_EQ(walked, (std::vector<u32>{0x5E9, 0x5E9}));
}

TEST_F(MaterialTransforms, LockFlagsThroughTheImagesCaseTable) {
  const u32 cases[10] = {0x33B3E, 0x33B37, 0x33AEF, 0x33AF8, 0x33B01,
                         0x33B0A, 0x33B13, 0x33B1C, 0x33B25, 0x33B2E};
  // The table is indexed by set + 1: entry 0 serves set 0xFFFFFFFF and entry 9 serves set 8.
  for (u32 i = 0; i < 10; ++i) env().Store<u32>(kUvSetLockCaseTable + 4 * i, cases[i]);
  const u32 entry = sym::game::UvSetLockFlags.address;
  EXPECT_EQ(CallCdecl(entry, 0xFFFFFFFFu), 0u);
  // Set 0 asks for all the sets at once: 0xFF0 is the union of the eight single bits 0x10 to 0x800
  // checked next.
  EXPECT_EQ(CallCdecl(entry, 0u), 0xFF0u);
  for (u32 set = 1; set <= 8; ++set) EXPECT_EQ(CallCdecl(entry, set), 0x10u << (set - 1)) << set;
  // Sets 9 and 0xFFFFFFFE lie just past either end of the table and give 0.
  EXPECT_EQ(CallCdecl(entry, 9u), 0u);
  EXPECT_EQ(CallCdecl(entry, 0xFFFFFFFEu), 0u);
  Fake<u32()> other([]() { return 0x4242u; });
  // Entry 3 belongs to set 2.
  env().Store<u32>(kUvSetLockCaseTable + 4 * 3, other.address());
  EXPECT_EQ(CallCdecl(entry, 2u), 0x4242u) << "another case address reaches the dispatcher";
  EXPECT_EQ(other.calls().size(), 1u);
}

TEST_F(MaterialTransforms, PlayRecordsResetAndCompare) {
  const u32 a = Allocate(32);
  const u32 b = Allocate(32);
  EXPECT_EQ(CallThiscall(sym::game::ClipPlayRecordReset.address, a), a);
  // 0x3F800000 is the bit pattern of 1.0f.
  const u32 reset[8] = {0, 1, 0x3F800000, 0x3F800000, 0, 0, 0, 0};
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(env().Load<u32>(a + 4 * i), reset[i]);
  const u32 equal = sym::game::ClipPlayRecordEqual.address;
  // Only the low byte of the result is compared; the upper bits carry no meaning here.
  const auto same = [&](u32 x, u32 y) { return CallCdecl(equal, x, y) & 0xFF; };
  const auto copy = [&] {
    // Copying whole words keeps the exact bits, which the NaN case below relies on.
    for (u32 i = 0; i < 32; i += 4) env().Store<u32>(b + i, env().Load<u32>(a + i));
  };
  copy();
  EXPECT_EQ(same(a, b), 1u);
  env().Store<f32>(b + 24, -0.0f);
  EXPECT_EQ(same(a, b), 1u) << "0.0 equals -0.0";
  env().Store<u32>(b + 20, 7);
  EXPECT_EQ(same(a, b), 0u);
  env().Store<f32>(a + 28, std::nanf(""));
  copy();
  EXPECT_EQ(same(a, b), 0u) << "the same NaN bits compare unequal";
  // The record still holds the NaN, so equality here has to come from the addresses being the
  // same.
  EXPECT_EQ(same(a, a), 1u) << "one address";
}

TEST_F(MaterialTransforms, StepRecordTakesTheSetAndFourWords) {
  const u32 step = Allocate(20);
  const u32 src = Allocate(16);
  for (u32 i = 0; i < 4; ++i) env().Store<u32>(src + 4 * i, 0xB0 + i);
  EXPECT_EQ(CallThiscall(sym::game::UvScrollStepSet.address, step, 3u, src), step);
  EXPECT_EQ(env().Load<u32>(step), 3u);
  // The four source words land directly after the set, at offsets 4 to 16.
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(env().Load<u32>(step + 4 + 4 * i), 0xB0 + i);
}

}  // namespace
}  // namespace qv::game::material_transforms_test
