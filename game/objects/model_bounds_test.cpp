// Model bounds part by part and through the bounds job, the object's record of its model,
// and the object's world box, part boxes and sphere, over planted models.

#include "game/objects/model_bounds.h"

#include <bit>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/worlds/model_parts.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/object_model_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/skins.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"

namespace qv::game::model_bounds_test {
namespace {

using testing::ExpectVec;
using testing::Fake;
using testing::LoadVec;
using testing::ObjectModelFixture;
using testing::StoreVec;
using testing::Vec;

// The half-size of the empty box. Planted vertices have to stay well inside it, or they would not
// replace its corners.
constexpr f32 kExtent = 1000.0f;

// Replaces the matrix, transform and skin lookups with simple fakes, so that expected boxes can be
// worked out by adding frame positions.
class ModelBounds : public ObjectModelFixture {
 protected:
  void SetUp() override {
    ObjectModelFixture::SetUp();
    // ModelQueryPoint reads the extent to reset a box, and PartBoundsCallback reads the one to get
    // the first key's weight.
    PlantF32At(kModelBoundsExtent.address, kExtent);
    PlantF32At(kFloatOne.address, 1.0f);
    // The word at part + 4 is the part's frame, and the matrix handed back lies 16 bytes into it.
    relative.emplace(sym::game::PartRelativeMatrix.address,
                     [](Env& g, u32 part, u32) { return g.Load<u32>(part + 4) + 16; });
    // The position is read at offset 48 of the matrix and the rotation is not looked at, so frames
    // in these tests may only be translated.
    box_transform.emplace(sym::game::BoxTransform.address, [](Env& g, u32 box, u32 m) {
      // Rigid moves of the fixture's frames: both corners shift by the position.
      for (u32 c = 0; c < 3; ++c) {
        const f32 d = g.Load<f32>(m + 48 + 4 * c);
        g.Store<f32>(box + 4 * c, g.Load<f32>(box + 4 * c) + d);
        g.Store<f32>(box + 12 + 4 * c, g.Load<f32>(box + 12 + 4 * c) + d);
      }
      return box;
    });
    // No geometry has a skin here; the test of the bounds job asks for that path by passing mode 1
    // itself.
    skin.emplace(sym::game::GeometryGetSkin.address, [](u32) { return 0u; });
  }
  // The fakes go in the reverse order of their creation, before the base fixture they were set up
  // on.
  void TearDown() override {
    skin.reset();
    box_transform.reset();
    relative.reset();
    ObjectModelFixture::TearDown();
  }
  // Fills in the options and destination by hand, without PartQueryInit, so that a test controls
  // exactly what the query says.
  u32 Query(u32 options, u32 destination) {
    const u32 q = Allocate(PartQuery::kSize);
    env().Store<u32>(q, options);
    env().Store<u32>(q + 8, destination);
    return q;
  }
  std::optional<Fn2> relative;
  std::optional<Fn2> box_transform;
  std::optional<Fn1> skin;
};

// The geometry without vertices still merges a box, but one inverted at the float limits: its
// maximum is below -1000 and its minimum above 1000, so neither comparison succeeds. The second
// part has no geometry and returns earlier.
TEST_F(ModelBounds, PartsWithoutVerticesLeaveTheEmptyBox) {
  const u32 frame = PlantFrame({0, 0, 0});
  const u32 model = PlantModel(frame, {PlantPart(frame, PlantGeometry(0, 1)), PlantPart(frame, 0)});
  // Starting from ones shows that the query itself resets the box.
  const u32 box = PlantBox({1, 1, 1}, {1, 1, 1});
  EXPECT_EQ(CallCdecl(sym::game::ModelQueryPoint.address, model, Query(0, box), 0u, 0.0f), box);
  ExpectVec(Read(box), {-kExtent, -kExtent, -kExtent}, "max");
  ExpectVec(Read(box + 12), {kExtent, kExtent, kExtent}, "min");
}

// All three parts sit at x = 10 and have 2, 3 and 1 vertices, which tells their boxes apart.
TEST_F(ModelBounds, OneBoxPerPartInModelSpaceMovesTheDestination) {
  const u32 at = PlantFrame({10, 0, 0});
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {PlantPart(at, PlantGeometry(2, 1)),
                                                       PlantPart(at, PlantGeometry(3, 1)),
                                                       PlantPart(at, PlantGeometry(1, 1))});
  const u32 boxes = Allocate(24 * 3);
  const u32 q = Query(kQueryBoxPerPart | kQueryModelSpace, boxes);
  CallCdecl(sym::game::ModelQueryPoint.address, model, q, 0u, 0.0f);
  // Three boxes of 24 bytes move the destination by 72.
  EXPECT_EQ(env().Load<u32>(q + 8), boxes + 72);
  // Vertex i of the first key is at (i, 2i, 3i), so the highest index in each part decides its
  // maximum. The second part reaches (2, 4, 6), which its frame moves to (12, 4, 6).
  const f32 top[3] = {1, 2, 0};
  for (u32 i = 0; i < 3; ++i) {
    ExpectVec(Read(boxes + 24 * i), {10 + top[i], 2 * top[i], 3 * top[i]}, "max");
    ExpectVec(Read(boxes + 24 * i + 12), {10, 0, 0}, "min");
  }
}

// Position 0.25 of 0.5 weighs keys 1 and 2 by one half each. The first vertex averages to 150 on
// every axis, and the second lies (1, 2, 3) further on.
TEST_F(ModelBounds, HalfWayThroughAKeyGivesMidpoints) {
  const u32 geometry = PlantGeometry(2, 3);
  const u32 part = PlantPart(PlantFrame({0, 0, 0}), geometry);
  const ModelPart p = env()[Guest<ModelPart>{part}];
  p.first_target() = static_cast<u16>(1);
  p.second_target() = static_cast<u16>(2);
  p.duration() = 0.5f;
  p.position() = 0.25f;
  // The callback is called directly, with no ModelQueryPoint to reset the box, so the test plants
  // the empty box itself.
  const u32 box = PlantBox({-kExtent, -kExtent, -kExtent}, {kExtent, kExtent, kExtent});
  EXPECT_EQ(CallCdecl(sym::game::PartBoundsCallback.address, part, Query(0, box)), part);
  ExpectVec(Read(box), {151, 152, 153}, "max");
  ExpectVec(Read(box + 12), {150, 150, 150}, "min");

  // Keys outside the geometry's array come from a bad file: the part adds nothing.
  for (const auto& [start, end] : {std::pair{1, 3}, {-1, 0}, {3, 1}}) {
    // The cast keeps the bits of -1 as 0xFFFF, which the callback reads back as -1. The three
    // pairs cover an end past the array, a negative start and a start past the array.
    p.first_target() = static_cast<u16>(static_cast<s16>(start));
    p.second_target() = static_cast<u16>(static_cast<s16>(end));
    const u32 empty = PlantBox({-kExtent, -kExtent, -kExtent}, {kExtent, kExtent, kExtent});
    EXPECT_EQ(CallCdecl(sym::game::PartBoundsCallback.address, part, Query(0, empty)), part);
    ExpectVec(Read(empty), {-kExtent, -kExtent, -kExtent}, "untouched");
  }
}

TEST_F(ModelBounds, MergeTakesGreaterMaximaAndSmallerMinimaButNoNaN) {
  const u32 entry = sym::game::BoxMerge.address;
  const u32 box = PlantBox({1, 2, 3}, {-1, -2, -3});
  // Merging a box into itself must change nothing, since no value is strictly greater or smaller
  // than itself.
  EXPECT_EQ(CallCdecl(entry, box, box), box);
  ExpectVec(Read(box), {1, 2, 3}, "itself, max");
  ExpectVec(Read(box + 12), {-1, -2, -3}, "itself, min");
  const f32 nan = std::nanf("");
  // NaN loses on x, 5 beats 2 and 0 does not beat 3. Among the minima -1 does not beat -2, but -7
  // beats -3.
  CallCdecl(entry, box, PlantBox({nan, 5, 0}, {nan, -1, -7}));
  ExpectVec(Read(box), {1, 5, 3}, "max");
  ExpectVec(Read(box + 12), {-1, -2, -7}, "min");
  EXPECT_EQ(CallCdecl(entry, 0u, box), 0u);
  EXPECT_EQ(CallCdecl(entry, box, 0u), box);
}

// Refuses each of the job's two allocations in turn, then lets a job run and looks at its fields
// from inside the run.
TEST_F(ModelBounds, AFailedJobLeavesTheEmptyBoxAndFreesWhatItHad) {
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {});
  const u32 hierarchy = Allocate(52);
  // Three nodes, from which the job sizes its box array.
  env().Store<u32>(hierarchy + 4, 3);
  // A non-zero hierarchy is needed to reach the job at all.
  Fn1 find(sym::game::FrameFindPluginWord.address, [&](u32) { return hierarchy; });
  // The bounds run reads the node count first: the fake checks the job there.
  std::vector<u32> jobs;
  Fake<u32(u32, f32)> set_time(sym::game::SkeletonSetTime.address, [](u32 h, f32) { return h; });
  Fn1 update(sym::game::SkeletonUpdateMatrices.address, [](u32 h) { return h; });
  Fn1 nodes(sym::game::GetNodeCount.address, [&](Env& g, u32 job) {
    const BoundsJob j = g[Guest<BoundsJob>{job}];
    EXPECT_EQ(u32{j.model()}, model);
    EXPECT_EQ(u32{j.hierarchy()}, hierarchy);
    // Zero for the part: ModelQueryPoint asks about the whole model.
    EXPECT_EQ(u32{j.part()}, 0u);
    EXPECT_EQ(f32{j.threshold()}, 0.25f);
    // 3 nodes * 24 bytes.
    EXPECT_EQ(BlockSize(j.node_boxes()), 72u);
    // 0x12 is model space together with one box per part, carried over from the query.
    EXPECT_EQ(u32{j.options()}, 0x12u);
    jobs.push_back(j.destination());
    // With no nodes the run has nothing to work through, so the test needs no skin data.
    return 0u;
  });
  // Refusing the first allocation leaves no job. Refusing the second leaves a job without its
  // array, which has to be released again; both must end with no live block.
  for (const u32 refused : {1u, 2u}) {
    const u32 box = PlantBox({1, 1, 1}, {1, 1, 1});
    FailAllocation(refused);
    CallCdecl(sym::game::ModelQueryPoint.address, model, Query(0, box), 1u, 0.0f);
    ExpectVec(Read(box), {-kExtent, -kExtent, -kExtent}, "max");
    EXPECT_EQ(LiveBlocks(), 0u) << "refusal " << refused;
  }
  // Neither refused job may have reached the run.
  EXPECT_TRUE(jobs.empty());
  // Zero turns the refusals off again.
  FailAllocation(0);
  const u32 box = PlantBox({1, 1, 1}, {1, 1, 1});
  CallCdecl(sym::game::ModelQueryPoint.address, model, Query(0x12, box), 1u, 0.25f);
  EXPECT_EQ(jobs, std::vector<u32>{box});
  EXPECT_EQ(LiveBlocks(), 0u) << "the job is freed";
}

// Adds an object whose model has three parts, with 2, 3 and 1 vertices, all on one frame at (5, 6,
// 7).
class ObjectBoxes : public ModelBounds {
 protected:
  void SetUp() override {
    ModelBounds::SetUp();
    object = PlantRecord<Object>().address;
    frame = PlantFrame({5, 6, 7});
    const Object o = env()[Guest<Object>{object}];
    o.model() = PlantModel(
        frame, {PlantPart(frame, PlantGeometry(2, 1)), PlantPart(frame, PlantGeometry(3, 1)),
                PlantPart(frame, PlantGeometry(1, 1))});
    // A bit that ObjectFinishModel does not own, planted to show that it survives.
    o.flags() = 0x1;
    // The stored local box, maximum at 100 and minimum at 112. It is centred on the origin, and
    // its differing sides make the equalised result easy to tell from the plain one.
    StoreVec(env(), object + 100, {1, 2, 3});
    StoreVec(env(), object + 112, {-1, -2, -3});
    // No pose flags means the first-key option stays clear, so the parts go through
    // PartBoundsCallback.
    pose_flags.emplace(sym::game::ObjectPoseFlags.address, [](u32, u32) { return 0u; });
    // The member is read at each call, so a test can switch the object's pose off halfway.
    animates.emplace(sym::game::ObjectHasPose.address, [this](u32) { return animating; });
    // The pair holds the sphere's address and a word that is non-zero until the first part has
    // been seen. Three parts therefore end with radius 3.
    sphere.emplace(sym::game::PartSphereVisitor.address, [](Env& g, u32 part, u32 pair) {
      // Each part adds 1 to the radius; the first sets the centre.
      const u32 s = g.Load<u32>(pair);
      if (g.Load<u32>(pair + 4) != 0) {
        StoreVec(g, s, {0.5f, 0.5f, 0.5f});
        g.Store<f32>(s + 12, 0.0f);
        g.Store<u32>(pair + 4, 0);
      }
      g.Store<f32>(s + 12, g.Load<f32>(s + 12) + 1.0f);
      return part;
    });
    count.emplace(sym::game::PartCountCallback.address, [](Env& g, u32 part, u32 n) {
      g.Store<u32>(n, g.Load<u32>(n) + 1);
      return part;
    });
  }
  void TearDown() override {
    count.reset();
    sphere.reset();
    animates.reset();
    pose_flags.reset();
    ModelBounds::TearDown();
  }
  u32 object = 0;
  u32 frame = 0;
  u32 animating = 1;
  std::optional<Fake<u32(u32, u32), Convention::kThiscall>> pose_flags;
  std::optional<Fake<u32(u32), Convention::kThiscall>> animates;
  std::optional<Fn2> sphere;
  std::optional<Fn2> count;
};

// The three-vertex part reaches (2, 4, 6), and the frame moves that to (7, 10, 13). The lowest
// vertex, at the origin, moves to (5, 6, 7).
TEST_F(ObjectBoxes, FinishModelRecordsCountSphereAndBox) {
  EXPECT_EQ(CallThiscall(sym::game::ObjectFinishModel.address, object), 1u);
  const Object o = env()[Guest<Object>{object}];
  EXPECT_EQ(u32{o.part_box_count()}, 3u);
  ExpectVec(Read(object + 8), {0.5f, 0.5f, 0.5f}, "sphere centre");
  EXPECT_EQ(env().Load<f32>(object + 20), 3.0f);
  // The parts' first keys, moved by the part frame's position into model space.
  ExpectVec(Read(object + 100), {7, 10, 13}, "box max");
  ExpectVec(Read(object + 112), {5, 6, 7}, "box min");
  // The planted 0x1, the animates bit 0x8 and the finished bit 0x10000000.
  EXPECT_EQ(u32{o.flags()}, 0x10000009u);
  ASSERT_EQ(pose_flags->calls().size(), 1u);
  // ObjectFinishModel passes 1 here, while the world box built from the parts passes 0.
  EXPECT_EQ(std::get<1>(pose_flags->calls()[0].args), 1u);

  animating = 0;
  o.flags() = 0;
  CallThiscall(sym::game::ObjectFinishModel.address, object);
  // Without a pose only the finished bit is set.
  EXPECT_EQ(u32{o.flags()}, 0x10000000u);
  o.model() = 0;
  EXPECT_EQ(CallThiscall(sym::game::ObjectFinishModel.address, object), 0u);
}

// The first argument chooses the stored local box and the second holds option bits. The result is
// written at 52 and its address returned, or 0 when the object has no model.
TEST_F(ObjectBoxes, WorldBoxFromTheLocalBox) {
  const u32 entry = sym::game::ObjectUpdateWorldBox.address;
  EXPECT_EQ(CallThiscall(entry, object, 1u, 0u, 0u), object + 52);
  ExpectVec(Read(object + 52), {1, 2, 3}, "flags 0: the local box");
  ExpectVec(Read(object + 64), {-1, -2, -3}, "flags 0: the local box");
  CallThiscall(entry, object, 1u, 2u, 0u);
  // The frame position plus each stored corner: 5 + 1, 6 + 2, 7 + 3 and 5 - 1, 6 - 2, 7 - 3.
  ExpectVec(Read(object + 52), {6, 8, 10}, "centred on the world position");
  ExpectVec(Read(object + 64), {4, 4, 4}, "centred on the world position");
  CallThiscall(entry, object, 1u, 1u, 0u);
  // The frame only translates, so transforming gives the same maximum as centring did.
  ExpectVec(Read(object + 52), {6, 8, 10}, "transformed");
  CallThiscall(entry, object, 1u, 8u, 0u);
  // The widths are 2 along x and 6 along z. A quarter of their sum is 2, which becomes the
  // half-width on both axes, and y keeps its own 2.
  ExpectVec(Read(object + 52), {2, 2, 2}, "equalised");
  ExpectVec(Read(object + 64), {-2, -2, -2}, "equalised");
  env()[Guest<Object>{object}].model() = 0;
  EXPECT_EQ(CallThiscall(entry, object, 1u, 0u, 0u), 0u);
}

TEST_F(ObjectBoxes, WorldBoxFromTheParts) {
  CallThiscall(sym::game::ObjectUpdateWorldBox.address, object, 0u, 8u, 0u);
  // Model space (+5, +6, +7), then the world matrix (+5, +6, +7) again; bit 3 not looked at.
  ExpectVec(Read(object + 52), {12, 16, 20}, "max");
  ExpectVec(Read(object + 64), {10, 12, 14}, "min");
  ASSERT_EQ(pose_flags->calls().size(), 1u);
  EXPECT_EQ(std::get<1>(pose_flags->calls()[0].args), 0u);
}

// The local sphere is at 8 with its radius at 20, and the world sphere at 24 with its radius at
// 36.
TEST_F(ObjectBoxes, WorldSphereMovesTheStoredCentre) {
  StoreVec(env(), object + 8, {1, 1, 1});
  env().Store<f32>(object + 20, 9.0f);
  EXPECT_EQ(CallThiscall(sym::game::ObjectWorldBoundingSphere.address, object, 1u), object + 24);
  ExpectVec(Read(object + 24), {6, 7, 8}, "centre");
  EXPECT_EQ(env().Load<f32>(object + 36), 9.0f);
  // With 0 the radius is taken afresh from the parts, one for each of three, replacing the stored
  // 9. The centre still starts from the stored (1, 1, 1) and not from the fake's 0.5.
  CallThiscall(sym::game::ObjectWorldBoundingSphere.address, object, 0u);
  EXPECT_EQ(env().Load<f32>(object + 36), 3.0f) << "the model's sphere";
  ExpectVec(Read(object + 24), {6, 7, 8}, "still the stored local centre moved");
}

TEST_F(ObjectBoxes, UnknownKeyOrNameGivesZeroAndLeavesTheBox) {
  Fn2 find(sym::game::ModelGetPart.address, [](u32, u32) { return 0u; });
  // The record carries the wanted name from offset 4, the same place where PartFindByFrameName
  // reads it.
  Fn2 by_name(sym::game::ModelVisitWithRecord.address, [](Env& g, u32, u32 record) {
    EXPECT_EQ(ReadGuestCString(g.mem, record + 4, 40), "hand");
    return 0u;
  });
  Fake<u32(u32, u32, u32)> copy([](Env& g, u32 to, u32 from, u32 n) {
    // The name is copied as a fixed 32 bytes whatever its length, which is why the test allocates
    // a full 32 for it below.
    EXPECT_EQ(n, 32u);
    for (u32 i = 0; i < n; ++i) g.Store<u8>(to + i, g.Load<u8>(from + i));
    return to;
  });
  // The copy is reached through a slot of the string function table, so the fake's address is
  // planted there.
  env().Store<u32>(kStringFunctions + 0x0C, copy.address());
  const u32 box = PlantBox({1, 2, 3}, {4, 5, 6});
  EXPECT_EQ(CallThiscall(sym::game::ObjectPartBoxByKey.address, object, 3u, box, 0u, 0u), 0u);
  const u32 name = Allocate(32);
  PlantTextAt(name, "hand");
  EXPECT_EQ(CallThiscall(sym::game::ObjectPartBoxByName.address, object, name, box, 0u, 0u), 0u);
  ExpectVec(Read(box), {1, 2, 3}, "unchanged");
  ExpectVec(Read(box + 12), {4, 5, 6}, "unchanged");
  EXPECT_EQ(by_name.calls().size(), 1u);
}

TEST_F(ObjectBoxes, PartBoxAsksForTheModelSpaceBoxOfOnePart) {
  const u32 part = env().Load<u32>(env()[Guest<Object>{object}].model() + 12);
  Fn2 find(sym::game::ModelGetPart.address, [part](u32, u32 key) { return key == 1 ? part : 0u; });
  Fake<u32(u32, u32, u32, u32, u32)> query(sym::game::ModelBounds.address,
                                           [&](Env& g, u32, u32 p, u32 q, u32 mode, u32) {
                                             EXPECT_EQ(p, part);
                                             // 0xA is model space (0x2) plus single part (0x8).
                                             EXPECT_EQ(g.Load<u32>(q), 0xAu);
                                             EXPECT_EQ(mode, 0u);
                                             // Any non-zero answer counts as success; the entry
                                             // itself returns 1 and not this value.
                                             return 0x77u;
                                           });
  const u32 box = PlantBox({1, 1, 1}, {0, 0, 0});
  EXPECT_EQ(CallThiscall(sym::game::ObjectPartBoxByKey.address, object, 1u, box, 1u, 0u), 1u);
  // The fake query leaves the box as planted, so the expected maximum is (1, 1, 1) moved by the
  // frame's (5, 6, 7).
  ExpectVec(Read(box), {6, 7, 8}, "into the world");
}

}  // namespace
}  // namespace qv::game::model_bounds_test
