// The hierarchy time step and the per-node bounds of skinned parts, over a planted skinned
// model whose nodes sit at known positions and whose bind matrices are the identity, so
// that every box can be worked out by hand.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/objects/model_bounds.h"
#include "game/objects/testing/object_model_fixture.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/skins.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game::skinned_bounds_test {
namespace {

using testing::ExpectVec;
using testing::Fake;
using testing::LoadVec;
using testing::ObjectModelFixture;
using testing::StoreVec;
using testing::Vec;

// Output boxes start inside out, with -kBig as maximum and kBig as minimum, so the first merged
// point replaces both corners.
constexpr f32 kBig = 1e30f;

// Slot k of bones belongs to slot k of weights. Unused slots name bone 0 with weight 0.
struct Vertex {
  Vec position;
  std::array<u8, 4> bones;
  std::array<f32, 4> weights;
};

// Replaces the skin and interpolator calls with fakes over small planted blocks. The steps list
// keeps the order of time and matrix calls, with the flag word as it stood at each time call.
class SkinnedBounds : public ObjectModelFixture {
 protected:
  void SetUp() override {
    ObjectModelFixture::SetUp();
    PlantF32At(kHierarchyTimeTolerance.address, 0.001f);
    PlantF32At(kFloatZero.address, 0.0f);
    // A start point of zeros means that each node box contains its node's origin, which the
    // expected corners below rely on.
    StoreVec(env(), kSkinSumStart, {0, 0, 0});
    // A geometry that SkinnedPart did not enter in the map answers 0 and so counts as having no
    // skin.
    skin_get.emplace(sym::game::GeometryGetSkin.address,
                     [this](u32 geometry) { return skins.count(geometry) ? skins[geometry] : 0u; });
    // The planted skin is four words: the matrix count, then the addresses of the inverse
    // matrices, bone indexes and weights.
    word1.emplace(sym::game::SkinGetBoneMatrices.address,
                  [](Env& g, u32 s) { return g.Load<u32>(s + 4); });
    word2.emplace(sym::game::SkinGetBoneIndices.address,
                  [](Env& g, u32 s) { return g.Load<u32>(s + 8); });
    word3.emplace(sym::game::SkinGetWeights.address,
                  [](Env& g, u32 s) { return g.Load<u32>(s + 12); });
    set_time.emplace(sym::game::SkeletonSetTime.address, [this](Env& g, u32 h, f32 t) {
      steps.push_back("time " + std::to_string(t) + " flags " + std::to_string(g.Load<u32>(h)));
      return h;
    });
    update.emplace(sym::game::SkeletonUpdateMatrices.address, [this](u32 h) {
      steps.push_back("update");
      return h;
    });
    // Four nodes, each frame the identity at its position.
    const Vec at[4] = {{0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {0, 0, -10}};
    hierarchy = Allocate(52);
    // A nonzero flag word, so that a run which restored 0 instead of the saved value would be
    // noticed.
    env().Store<u32>(hierarchy, 0x11);
    env().Store<u32>(hierarchy + 4, 4);
    env().Store<f32>(hierarchy + 12, 0.75f);
    const u32 nodes = Allocate(16 * 4);
    // The node table hangs off the interpolator's last word. Its entries are 16 bytes long with
    // the frame at offset 12.
    env().Store<u32>(hierarchy + 48, nodes);
    for (u32 d = 0; d < 4; ++d) env().Store<u32>(nodes + 16 * d + 12, PlantFrame(at[d]));
    job = Allocate(BoundsJob::kSize);
    const BoundsJob j = env()[Guest<BoundsJob>{job}];
    j.hierarchy() = hierarchy;
    j.part() = 0;
    j.threshold() = 0.1f;
    j.node_boxes() = Allocate(24 * 4);
    j.destination() = PlantBox({-kBig, -kBig, -kBig}, {kBig, kBig, kBig});
    j.options() = 0;
  }
  void TearDown() override {
    // The fakes go in the reverse order of SetUp and before the base fixture is torn down.
    update.reset();
    set_time.reset();
    word3.reset();
    word2.reset();
    word1.reset();
    skin_get.reset();
    ObjectModelFixture::TearDown();
  }
  // A part whose geometry's first key holds the vertices, with skin data of `matrices`
  // identity bind matrices.
  u32 SkinnedPart(const std::vector<Vertex>& vertices, u32 matrices = 4, u32 targets = 1) {
    const u32 geometry = PlantGeometry(static_cast<u32>(vertices.size()), targets);
    // Follows the geometry's morph target pointer at 104 to the positions pointer at 20 of the
    // first target.
    const u32 positions = env().Load<u32>(env().Load<u32>(geometry + 104) + 20);
    const u32 skin = Allocate(16);
    const u32 inverse = Allocate(64 * matrices);
    for (u32 m = 0; m < matrices; ++m) {
      for (u32 w = 0; w < 64; w += 4) env().Store<f32>(inverse + 64 * m + w, 0.0f);
      // A step of 20 is one 16-byte row plus one 4-byte column, so offsets 0, 20 and 40 are the
      // diagonal.
      for (u32 r = 0; r < 3; ++r) env().Store<f32>(inverse + 64 * m + 20 * r, 1.0f);
    }
    const u32 bones = Allocate(4 * static_cast<u32>(vertices.size()));
    const u32 weights = Allocate(16 * static_cast<u32>(vertices.size()));
    for (u32 v = 0; v < vertices.size(); ++v) {
      StoreVec(env(), positions + 12 * v, vertices[v].position);
      for (u32 k = 0; k < 4; ++k) {
        env().Store<u8>(bones + 4 * v + k, vertices[v].bones[k]);
        env().Store<f32>(weights + 16 * v + 4 * k, vertices[v].weights[k]);
      }
    }
    env().Store<u32>(skin, matrices);
    env().Store<u32>(skin + 4, inverse);
    env().Store<u32>(skin + 8, bones);
    env().Store<u32>(skin + 12, weights);
    // Entering the skin under its geometry is what makes the part skinned for the fake lookup.
    skins[geometry] = skin;
    return PlantPart(PlantFrame({0, 0, 0}), geometry);
  }
  void ExpectNodeBox(u32 d, Vec max, Vec min) {
    // The job is read anew on each use, and a box is 24 bytes with its maximum first.
    const u32 box = env()[Guest<BoundsJob>{job}].node_boxes() + 24 * d;
    ExpectVec(Read(box), max, ("node max " + std::to_string(d)).c_str());
    ExpectVec(Read(box + 12), min, ("node min " + std::to_string(d)).c_str());
  }
  BoundsJob Job() { return env()[Guest<BoundsJob>{job}]; }

  std::map<u32, u32> skins;
  std::vector<std::string> steps;
  u32 hierarchy = 0;
  u32 job = 0;
  std::optional<Fn1> skin_get;
  std::optional<Fn1> word1;
  std::optional<Fn1> word2;
  std::optional<Fn1> word3;
  std::optional<Fake<u32(u32, f32)>> set_time;
  std::optional<Fn1> update;
};

// One interpolator at time 0.75 goes through each branch of the step in turn, and the two lists
// are checked as they grow.
TEST_F(SkinnedBounds, TimeStepWithinToleranceBackwardAndForward) {
  std::vector<std::string> calls;
  Fake<u32(u32, f32)> rewind(sym::game::SkeletonRewind.address, [&](u32 h, f32 dt) {
    calls.push_back("rewind " + std::to_string(dt));
    return h;
  });
  Fake<u32(u32, f32)> add(sym::game::SkeletonAdvance.address, [&](u32 h, f32 dt) {
    calls.push_back("add " + std::to_string(dt));
    return h;
  });
  Fn2 restart(sym::game::SkeletonSetAnimation.address, [&](u32 h, u32 a) {
    calls.push_back("restart " + std::to_string(a));
    return h;
  });
  const u32 entry = sym::game::HierarchyAdvanceTime.address;
  env().Store<u32>(hierarchy + 8, 0xA7);
  // 0.0005 lies inside the planted tolerance of 0.001.
  CallCdecl<void>(entry, hierarchy, 0.0005f, 1u);
  EXPECT_TRUE(calls.empty() && steps.empty()) << "within the tolerance, even with update set";
  CallCdecl<void>(entry, hierarchy, -0.25f, 0u);
  // Word 16 chooses the forward branch: 1 adds the step, 0 sets the animation again and then the
  // time.
  env().Store<u32>(hierarchy + 16, 1);
  CallCdecl<void>(entry, hierarchy, 0.5f, 0u);
  env().Store<u32>(hierarchy + 16, 0);
  CallCdecl<void>(entry, hierarchy, 0.5f, 1u);
  EXPECT_EQ(calls, (std::vector<std::string>{"rewind 0.250000", "add 0.500000", "restart 167"}));
  // 0.75 + 0.5 = 1.25, and the flags read 17, which is 0x11: a plain time step does not touch
  // them. The update comes last, after the new time is set.
  EXPECT_EQ(steps, (std::vector<std::string>{"time 1.250000 flags 17", "update"}));
  // Without an animation even a set update flag moves no matrix.
  env().Store<u32>(hierarchy + 8, 0);
  CallCdecl<void>(entry, hierarchy, 0.5f, 1u);
  EXPECT_EQ(calls.size(), 3u) << "no animation";
  EXPECT_EQ(steps.size(), 2u);
}

// Vertex (1, 0, 0), half on node 0 and half on node 1, blends to (6, 0, 0): that is (6, 0, 0) for
// node 0 and (-4, 0, 0) for node 1. Vertex (0, 1, 0), wholly on node 1, stays (0, 1, 0) there.
TEST_F(SkinnedBounds, PlantedModelGivesTheNodeAndOutputBoxesByHand) {
  const u32 first = SkinnedPart(
      {{{1, 0, 0}, {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}}, {{0, 1, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}});
  const u32 second = SkinnedPart({{{0, 0, 1}, {2, 1, 0, 0}, {0.75f, 0.25f, 0, 0}}});
  Job().model() = PlantModel(PlantFrame({0, 0, 0}), {first, second});
  EXPECT_EQ(CallCdecl(sym::game::HierarchyComputeBounds.address, job), 1u);
  ExpectNodeBox(0, {6, 0, 0}, {0, 0, 0});
  // The second part's vertex blends 0.75 of (0, 5, 1) with 0.25 of (10, 0, 1) to (2.5, 3.75, 1).
  // Less node 1's position that is (-7.5, 3.75, 1); less node 2's it is (2.5, -1.25, 1).
  ExpectNodeBox(1, {0, 3.75f, 1}, {-7.5f, 0, 0});
  ExpectNodeBox(2, {2.5f, 0, 1}, {0, -1.25f, 0});
  ExpectNodeBox(3, {0, 0, 0}, {0, 0, 0});
  ExpectVec(Read(Job().destination()), {10, 5, 1}, "output max");
  // The -10 comes from node 3, which no vertex touches: its start point is carried to the node's
  // position.
  ExpectVec(Read(Job().destination() + 12), {0, 0, -10}, "output min");
  EXPECT_EQ(env().Load<u32>(hierarchy), 0x11u) << "the flag word is restored";
  // 24593 is 0x6011, the flag word during the run. The second pair shows the pose worked out again
  // after 0x11 is back.
  EXPECT_EQ(steps, (std::vector<std::string>{"time 0.750000 flags 24593", "update",
                                             "time 0.750000 flags 17", "update"}));
}

TEST_F(SkinnedBounds, ModelQueryPointInSkinModeRunsTheJobOverTheModel) {
  const u32 first = SkinnedPart(
      {{{1, 0, 0}, {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}}, {{0, 1, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}});
  const u32 second = SkinnedPart({{{0, 0, 1}, {2, 1, 0, 0}, {0.75f, 0.25f, 0, 0}}});
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {first, second});
  PlantF32At(kModelBoundsExtent.address, kBig);
  Fn1 find(sym::game::FrameFindPluginWord.address, [this](u32) { return hierarchy; });
  // The job is the heap's: its node boxes are read when the run restores the flag word.
  u32 running = 0;
  // Takes the place of the real count to learn the job's address, which ModelQueryPoint does not
  // give out. The count is still read through the job's hierarchy pointer.
  Fn1 nodes(sym::game::GetNodeCount.address, [&](Env& g, u32 j) {
    running = j;
    return g.Load<u32>(g.Load<u32>(j + 4) + 4);
  });
  std::vector<Vec> node_boxes;
  set_time.reset();
  set_time.emplace(sym::game::SkeletonSetTime.address, [&](Env& g, u32 h, f32) {
    // The flag word is back to 0x11 only at the second time call, when the parts are done and the
    // job is still allocated. At the first call it is 0x6011.
    if (g.Load<u32>(h) == 0x11 && running != 0 && node_boxes.empty()) {
      const u32 boxes = g.Load<u32>(running + 16);
      for (u32 i = 0; i < 8; ++i) node_boxes.push_back(LoadVec(g, boxes + 12 * i));
    }
    return h;
  });
  const u32 box = Allocate(24);
  const u32 query = Allocate(PartQuery::kSize);
  env().Store<u32>(query, 0);
  env().Store<u32>(query + 8, box);
  EXPECT_EQ(CallCdecl(sym::game::ModelQueryPoint.address, model, query, 1u, 0.1f), box);
  // Four boxes of two corners each.
  ASSERT_EQ(node_boxes.size(), 8u);
  const std::vector<Vec> want = {{6, 0, 0},    {0, 0, 0},      {0, 3.75f, 1}, {-7.5f, 0, 0},
                                 {2.5f, 0, 1}, {0, -1.25f, 0}, {0, 0, 0},     {0, 0, 0}};
  for (u32 i = 0; i < 8; ++i) ExpectVec(node_boxes[i], want[i], "node box corner");
  ExpectVec(Read(box), {10, 5, 1}, "output max");
  ExpectVec(Read(box + 12), {0, 0, -10}, "output min");
  // The query must have freed its heap blocks by the time it returns.
  EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(SkinnedBounds, OneOutputBoxPerPartWithBitFour) {
  const u32 first = SkinnedPart(
      {{{1, 0, 0}, {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}}, {{0, 1, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}});
  const u32 second = SkinnedPart({{{0, 0, 1}, {2, 1, 0, 0}, {0.75f, 0.25f, 0, 0}}});
  Job().model() = PlantModel(PlantFrame({0, 0, 0}), {first, second});
  // One box of 24 bytes for each of the two skinned parts, each started inside out.
  const u32 boxes = Allocate(48);
  for (u32 i = 0; i < 2; ++i) {
    StoreVec(env(), boxes + 24 * i, {-kBig, -kBig, -kBig});
    StoreVec(env(), boxes + 24 * i + 12, {kBig, kBig, kBig});
  }
  Job().destination() = boxes;
  Job().options() = kQueryBoxPerPart;
  CallCdecl(sym::game::HierarchyComputeBounds.address, job);
  // The destination has moved on one box per part, 2 x 24 = 48 bytes.
  EXPECT_EQ(u32{Job().destination()}, boxes + 48);
  // The maximum z is 0 because the vertex at z = 1 belongs to the second part. The 10 and the 5
  // come from the positions of nodes 1 and 2.
  ExpectVec(Read(boxes), {10, 5, 0}, "first part max");
  ExpectVec(Read(boxes + 12), {0, 0, -10}, "first part min");
  ExpectVec(Read(boxes + 24), {10, 5, 1}, "second part max");
}

TEST_F(SkinnedBounds, ThresholdUntouchedNodesAndPartsWithoutSkin) {
  // Each weight equals the threshold of 0.1 and none exceeds it. The four slots name the same
  // bone, so adding them up would give 0.4 and wrongly count the vertex.
  const u32 part = SkinnedPart({{{1, 1, 1}, {3, 3, 3, 3}, {0.1f, 0.1f, 0.1f, 0.1f}}});
  const u32 bare = PlantPart(PlantFrame({0, 0, 0}), PlantGeometry(2, 1));
  Job().model() = PlantModel(PlantFrame({0, 0, 0}), {bare});
  CallCdecl(sym::game::HierarchyComputeBounds.address, job);
  for (u32 d = 0; d < 4; ++d) ExpectNodeBox(d, {0, 0, 0}, {0, 0, 0});
  // The output box is still inside out: not even the nodes' start points are merged for a part
  // without skin.
  ExpectVec(Read(Job().destination()), {kBig * -1, -kBig, -kBig}, "a part without skin");
  Job().model() = PlantModel(PlantFrame({0, 0, 0}), {part});
  CallCdecl(sym::game::HierarchyComputeBounds.address, job);
  for (u32 d = 0; d < 4; ++d) ExpectNodeBox(d, {0, 0, 0}, {0, 0, 0});
  // The untouched nodes' base points still enter the output box.
  ExpectVec(Read(Job().destination()), {10, 5, 0}, "output max");
  ExpectVec(Read(Job().destination() + 12), {0, 0, -10}, "output min");
}

TEST_F(SkinnedBounds, BonesOutsideTheNodesOrTheSkinAreLeftOutOfTheBlend) {
  // Bone 9 is past the four nodes; bone 3 past the skin's three matrices.
  const u32 part = SkinnedPart({{{2, 0, 0}, {0, 9, 3, 0}, {0.5f, 0.5f, 0.25f, 0}}}, 3);
  Job().model() = PlantModel(PlantFrame({0, 0, 0}), {part});
  CallCdecl(sym::game::HierarchyComputeBounds.address, job);
  ExpectNodeBox(0, {1, 0, 0}, {0, 0, 0});
  // Bone 3 still counts the vertex for node 3, whose own matrices are there.
  ExpectNodeBox(3, {1, 0, 10}, {0, 0, 0});
}

TEST_F(SkinnedBounds, SeveralMorphTargetsPrintAndUseTheFirst) {
  std::vector<u32> printed;
  Fake<void(u32), Convention::kStdcall> print(sym::game::SdkDebugPrint.address,
                                              [&](u32 text) { printed.push_back(text); });
  const u32 part = SkinnedPart({{{1, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}}}, 4, 2);
  // With this option the run takes the part from the job and needs no model.
  Job().options() = kQuerySinglePart;
  Job().part() = part;
  CallCdecl(sym::game::HierarchyComputeBounds.address, job);
  // The text is printed once for the part, not once per vertex or node.
  EXPECT_EQ(printed, std::vector<u32>{kSeveralMorphTargetsText});
  ExpectNodeBox(0, {1, 0, 0}, {0, 0, 0});
}

TEST_F(SkinnedBounds, ModelSpaceOnlyForOnePartOrOneBoxEach) {
  const u32 part = SkinnedPart({{{1, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}}});
  std::vector<u32> moved;
  Fn2 relative(sym::game::PartRelativeMatrix.address, [](u32, u32) { return 0x3300u; });
  Fn2 transform(sym::game::BoxTransform.address, [&](u32 box, u32 m) {
    EXPECT_EQ(m, 0x3300u);
    moved.push_back(box);
    return box;
  });
  Job().part() = part;
  const u32 out = Job().destination();
  // Bit 0x2 asks for model space but takes effect only together with 0x8 or 0x10. So 0xA and 0x12
  // move the box, while 0x2 and 0x8 alone do not.
  for (const u32 options : {0x2u, 0xAu, 0x12u, 0x8u}) {
    Job().options() = options;
    // Set back for each run, since a run with one box per part moves the destination on.
    Job().destination() = out;
    EXPECT_EQ(CallCdecl(sym::game::PartAccumulateNodeBounds.address, part, job), part);
  }
  // Both entries are the box as it was before the destination moved, so the transform comes before
  // the advance.
  EXPECT_EQ(moved, (std::vector<u32>{out, out}));
  // The job's second word is its hierarchy pointer.
  EXPECT_EQ(CallCdecl(sym::game::GetWord1Strict.address, job), hierarchy);
}

}  // namespace
}  // namespace qv::game::skinned_bounds_test
