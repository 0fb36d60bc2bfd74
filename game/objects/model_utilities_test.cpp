// Loading and animating whole models and the part callbacks, over planted models with the
// engine's walks, streams and interpolators as fakes.

#include <bit>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "engine/worlds/model_parts.h"
#include "game/common/image_data.h"
#include "game/objects/testing/object_model_fixture.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/morphing.h"
#include "symbols/engine/skins.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"

namespace qv::game::model_utilities_test {
namespace {

using testing::ExpectVec;
using testing::Fake;
using testing::LoadVec;
using testing::ObjectModelFixture;
using testing::StoreVec;
using testing::Vec;

// Parts have no skin unless a test enters their geometry in the skins map. The fake reads the map
// at each call, so a test can add skins between two calls on the same model.
class ModelUtilities : public ObjectModelFixture {
 protected:
  void SetUp() override {
    ObjectModelFixture::SetUp();
    // The values are chosen to be easy to follow in the tests: a limit of 0.01 for key-table
    // deltas and half a second for each morph key.
    PlantF32At(kClipPoseLimit.address, 0.01f);
    PlantF32At(kFloatZero.address, 0.0f);
    PlantF32At(kSpanStep.address, 0.5f);
    skin_get.emplace(sym::game::GeometryGetSkin.address,
                     [this](u32 geometry) { return skins.count(geometry) ? skins[geometry] : 0u; });
  }
  void TearDown() override {
    // The fake is taken down before the base fixture, in the reverse of the order in which SetUp
    // built them.
    skin_get.reset();
    ObjectModelFixture::TearDown();
  }
  std::map<u32, u32> skins;
  // Held as an optional so that it can be made after the base SetUp has run, not when the fixture
  // object is constructed.
  std::optional<Fn1> skin_get;
};

TEST_F(ModelUtilities, ModelLoadPlacedReadsScalesMovesAndAddsOnlyWhenAsked) {
  const u32 frame = PlantFrame({0, 0, 0});
  const u32 model = PlantModel(frame, {});
  bool has_chunk = true;
  Fn4 find(sym::game::StreamFindChunk.address, [&](u32, u32 type, u32 size, u32 version) {
    EXPECT_EQ(type, 16u);
    // Joining size and version with OR checks in one step that both are 0.
    EXPECT_EQ(size | version, 0u);
    return has_chunk ? 1u : 0u;
  });
  Fn1 read(sym::game::ModelStreamRead.address, [&](u32) { return model; });
  // One list takes the edits of both fakes, so it records the order of scale and translation as
  // well as their arguments.
  std::vector<std::pair<u32, u32>> edits;
  Fn3 scale(sym::game::FrameScale.address, [&](u32 f, u32 v, u32 mode) {
    edits.push_back({v, mode});
    return f;
  });
  Fn3 translate(sym::game::FrameTranslate.address, [&](u32 f, u32 v, u32 mode) {
    edits.push_back({v, mode});
    return f;
  });
  Fn1 record(sym::game::ModelMakeAnimState.address, [](u32) { return 0xA11u; });
  Fn2 add(sym::game::WorldAddModel.address, [](u32 w, u32) { return w; });
  // The scale starts at +28 and takes 12 bytes, which makes the record 40 bytes long.
  const u32 transform = Allocate(40);
  const u32 out = Allocate(4);
  const u32 entry = sym::game::ModelLoadPlaced.address;

  EXPECT_EQ(CallCdecl(entry, 0x5000u, 0x77u, transform, out, 0u), model);
  EXPECT_EQ(env().Load<u32>(out), 0xA11u);
  // Mode 0 replaces the matrix and mode 2 combines after it, so the scale has to be the first
  // entry.
  EXPECT_EQ(edits, (std::vector<std::pair<u32, u32>>{{transform + 28, 0}, {transform + 16, 2}}));
  EXPECT_TRUE(add.calls().empty()) << "add 0 leaves the model out of the world";
  // A null transform is allowed: the model keeps the placing it was read with and is still added
  // to the world.
  EXPECT_EQ(CallCdecl(entry, 0x5000u, 0x77u, 0u, out, 1u), model);
  ASSERT_EQ(add.calls().size(), 1u);
  EXPECT_EQ(std::get<1>(add.calls()[0].args), model);

  // A marker value shows that the failing load leaves the caller's record word alone.
  env().Store<u32>(out, 0x1234);
  has_chunk = false;
  EXPECT_EQ(CallCdecl(entry, 0x5000u, 0x77u, transform, out, 1u), 0u);
  EXPECT_EQ(env().Load<u32>(out), 0x1234u) << "no model chunk writes nothing";
  has_chunk = true;
  // Clearing the word at +4 removes the model's frame. The chunk is found and read as before, so
  // it is the missing frame that gives 0.
  env().Store<u32>(model + 4, 0);
  EXPECT_EQ(CallCdecl(entry, 0x5000u, 0x77u, transform, out, 1u), 0u) << "a frameless model";
  EXPECT_EQ(CallCdecl(entry, 0u, 0x77u, transform, out, 1u), 0u);
}

TEST_F(ModelUtilities, LoadHierarchyAnimationByNameUsesTheOpenStreamOrThePath) {
  bool has_chunk = true;
  Fn4 find(sym::game::StreamFindChunk.address, [&](u32, u32 type, u32, u32) {
    EXPECT_EQ(type, 27u);
    return has_chunk ? 1u : 0u;
  });
  // Each fake adds its own amount to its argument, so the result shows the route taken: 0x6000 + 1
  // comes from the stream, and name + 0x100 + 2 from the normalised path.
  Fn1 read(sym::game::AnimationStreamRead.address, [](u32 s) { return s + 1; });
  Fn1 normalise(sym::game::NormalizePath.address, [](u32 name) { return name + 0x100; });
  Fn1 load(sym::game::AnimationLoad.address, [](u32 path) { return path + 2; });
  Fake<void(u32)> release(sym::game::ReleaseIfSet.address, [](u32) {});
  const u32 name = PlantText("walk.anm");
  const u32 entry = sym::game::LoadHierarchyAnimationByName.address;
  env().Store<u32>(kSharedOpenStream, 0x6000);
  EXPECT_EQ(CallCdecl(entry, name), 0x6001u);
  // The stream is still open here, so this covers the fall back from a stream that lacks the
  // chunk; the next case has no stream at all.
  has_chunk = false;
  EXPECT_EQ(CallCdecl(entry, name), name + 0x102) << "the stream holds no chunk 27";
  env().Store<u32>(kSharedOpenStream, 0);
  EXPECT_EQ(CallCdecl(entry, name), name + 0x102);
  // Two of the three calls went by the path, and each released it. What is released is the
  // normalised path, not the caller's name.
  ASSERT_EQ(release.calls().size(), 2u);
  EXPECT_EQ(std::get<0>(release.calls()[1].args), name + 0x100);
}

TEST_F(ModelUtilities, ModelStartHierarchyAnimationAttachesToSkinnedPartsAndRuns) {
  const u32 skinned = PlantPart(0, PlantGeometry(1, 1));
  const u32 plain = PlantPart(0, PlantGeometry(1, 1));
  // One part has a skin and the other has none, so the list of attached parts shows that the
  // callback leaves unskinned parts out.
  skins[env()[Guest<ModelPart>{skinned}].geometry()] = 0x5C1;
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {skinned, plain});
  const u32 record = Allocate(48);
  // Bit 0 is set beforehand to show that the animating bits are added to the record's flags and do
  // not replace them: 0x1 | 0x3000 = 0x3001.
  env().Store<u32>(record, 0x1);
  u32 found = record;
  Fn1 find(sym::game::FrameFindPluginWord.address, [&](u32) { return found; });
  std::vector<u32> attached;
  Fn2 set(sym::game::PartSetSkeleton.address, [&](u32 part, u32 r) {
    EXPECT_EQ(r, record);
    attached.push_back(part);
    return r;
  });
  u32 restart_result = 1;
  std::vector<const char*> steps;
  Fn2 restart(sym::game::SkeletonSetAnimation.address, [&](Env& g, u32 r, u32) {
    // Checked inside the fake because the bits must be there by the time the animation is set, not
    // just at the end.
    EXPECT_EQ(g.Load<u32>(r), 0x3001u);
    steps.push_back("restart");
    return restart_result;
  });
  Fn1 prepare(sym::game::AnimationRecordPrepare.address, [&](u32 r) {
    steps.push_back("prepare");
    return r;
  });
  Fn1 update(sym::game::SkeletonUpdateMatrices.address, [&](u32 r) {
    steps.push_back("update");
    return r;
  });
  const u32 entry = sym::game::ModelStartHierarchyAnimation.address;
  EXPECT_EQ(CallCdecl(entry, model, 0xA0u), 1u);
  EXPECT_EQ(attached, std::vector<u32>{skinned});
  // Preparing the record and updating its matrices depend on the animation, so they must follow
  // the step that sets it.
  EXPECT_EQ(steps, (std::vector<const char*>{"restart", "prepare", "update"}));
  // When the animation is refused the result is 0; with no record found, as below, it is 0 as
  // well.
  restart_result = 0;
  EXPECT_EQ(CallCdecl(entry, model, 0xA0u), 0u);
  found = 0;
  EXPECT_EQ(CallCdecl(entry, model, 0xA0u), 0u);
}

// The two advances differ in where small deltas are dropped. The key-table one compares the delta
// with the limit before it walks the parts, while the other walks them whatever the delta is.
TEST_F(ModelUtilities, AdvancesVisitPartsByTheirThresholds) {
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {PlantPart(0, 0), PlantPart(0, 0)});
  std::vector<f32> key_table;
  Fn2 advance_table(sym::game::PartAdvanceKeyTable.address, [&](Env& g, u32 part, u32 d) {
    // The data argument is an address, and loading a float from it shows that the delta's bits
    // arrived unchanged.
    key_table.push_back(g.Load<f32>(d));
    return part;
  });
  std::vector<f32> interpolated;
  Fn1 current(sym::game::PartGetMorphSegmentIndex.address, [](u32) { return 0u; });
  Fake<u32(u32, f32)> advance(sym::game::PartMorphAdvance.address, [&](u32 part, f32 d) {
    interpolated.push_back(d);
    return part;
  });
  CallCdecl<void>(sym::game::ModelAdvanceKeyTable.address, model, 0.005f);
  EXPECT_TRUE(key_table.empty()) << "below the threshold no part is visited";
  CallCdecl<void>(sym::game::ModelAdvancePartInterpolators.address, model, 0.005f);
  // One entry for each of the two parts: 0.005 is below the key-table limit and still reaches
  // both.
  EXPECT_EQ(interpolated, (std::vector<f32>{0.005f, 0.005f})) << "no threshold";
  CallCdecl<void>(sym::game::ModelAdvanceKeyTable.address, model, 0.02f);
  EXPECT_EQ(key_table, (std::vector<f32>{0.02f, 0.02f}));
  interpolated.clear();
  // The planted constant is 0, so the part callback itself drops this delta after the walk has
  // reached it.
  CallCdecl<void>(sym::game::ModelAdvancePartInterpolators.address, model, 0.0f);
  EXPECT_TRUE(interpolated.empty()) << "a delta equal to the constant advances nothing";
}

TEST_F(ModelUtilities, CountsPartsAndAsksForSkinOnEveryPart) {
  const u32 a = PlantPart(0, PlantGeometry(1, 1));
  const u32 b = PlantPart(0, PlantGeometry(1, 1));
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {a, b, PlantPart(0, PlantGeometry(1, 1))});
  Fn2 count(sym::game::PartCountCallback.address, [](Env& g, u32 part, u32 n) {
    g.Store<u32>(n, g.Load<u32>(n) + 1);
    return part;
  });
  EXPECT_EQ(CallCdecl(sym::game::ModelCountParts14093.address, model), 3u);
  const u32 mode = sym::game::ModelPartQueryMode.address;
  // No callback runs on an empty model, so the starting value 1 comes back. The 7 is the extra
  // word that callers push and has no effect.
  EXPECT_EQ(CallCdecl(mode, PlantModel(PlantFrame({0, 0, 0}), {}), 7u), 1u) << "no parts";
  skins[env()[Guest<ModelPart>{a}].geometry()] = 1;
  // One skinned part out of three is not enough.
  EXPECT_EQ(CallCdecl(mode, model, 7u), 0u);
  for (const u32 p : {a, b}) skins[env()[Guest<ModelPart>{p}].geometry()] = 1;
  // The third part was planted inline and has no variable, so its address is read back from the
  // planted model at +20.
  skins[env()[Guest<ModelPart>{env().Load<u32>(model + 20)}].geometry()] = 1;
  EXPECT_EQ(CallCdecl(mode, model, 7u), 1u);
}

TEST_F(ModelUtilities, MorphKeysChainEachTargetToTheNext) {
  std::vector<std::array<u32, 4>> keys;
  std::vector<f32> durations;
  Fake<u32(u32, s32)> create(sym::game::GeometryMorphSegmentsCreate.address,
                             [](u32 geometry, s32) { return geometry; });
  Fake<u32(u32, s32, u32, u32, f32)> set(
      sym::game::GeometrySetMorphSegment.address,
      [&](u32 geometry, s32 key, u32 from, u32 to, f32 duration) {
        // The fourth element is a constant 0 that fills the array and carries no argument.
        keys.push_back({static_cast<u32>(key), from, to, 0});
        durations.push_back(duration);
        return geometry;
      });
  Fake<u32(u32, s32)> start(sym::game::PartStartMorphSegment.address,
                            [](u32 part, s32) { return part; });
  const u32 flag = Allocate(4);
  // The flag starts at 7, neither 0 nor 1, so a part that leaves it alone can be told from one
  // that writes either value.
  env().Store<u32>(flag, 7);
  const u32 entry = sym::game::PartSetupMorphKeys.address;
  const u32 one = PlantPart(0, PlantGeometry(2, 1));
  EXPECT_EQ(CallCdecl(entry, one, flag), one);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(env().Load<u32>(flag), 7u) << "one key leaves the flag";
  const u32 three = PlantPart(0, PlantGeometry(2, 3));
  EXPECT_EQ(CallCdecl(entry, three, flag), three);
  EXPECT_EQ(keys, (std::vector<std::array<u32, 4>>{{0, 0, 1, 0}, {1, 1, 2, 0}, {2, 2, 2, 0}}));
  EXPECT_EQ(durations, (std::vector<f32>{0.5f, 0.5f, 0.001f}));
  EXPECT_EQ(env().Load<u32>(flag), 1u);
  // Two parts were set up but one start was made, at key 0, so the part with a single target
  // starts nothing.
  ASSERT_EQ(start.calls().size(), 1u);
  EXPECT_EQ(std::get<1>(start.calls()[0].args), 0);
}

// The time is the key times the step of 0.5 plus the position within the key. Key 2 at position
// 0.25 gives 2 * 0.5 + 0.25 = 1.25.
TEST_F(ModelUtilities, PartAnimationTimeByKey) {
  const u32 part = PlantPart(0, PlantGeometry(1, 4));
  env()[Guest<ModelPart>{part}].position() = 0.25f;
  s32 key = 0;
  Fake<s32(u32)> current(sym::game::PartGetMorphSegmentIndex.address, [&](u32) { return key; });
  // The constant is planted as -1 instead of 0, so a result taken from it cannot be mistaken for a
  // computed time of 0.
  PlantF32At(kFloatZero.address, -1.0f);
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {part});
  const u32 entry = sym::game::PartAnimationTime.address;
  const struct {
    s32 key;
    f64 time;
  } cases[] = {{0, 0.25}, {2, 1.25}, {3, 1.5}, {7, 1.5}, {-1, -1.0}};
  for (const auto& c : cases) {
    key = c.key;
    EXPECT_DOUBLE_EQ(CallCdecl<f64>(entry, model, part), c.time) << "key " << c.key;
  }
  EXPECT_DOUBLE_EQ(CallCdecl<f64>(entry, model, PlantPart(0, PlantGeometry(1, 1))), -1.0);
}

TEST_F(ModelUtilities, BindMatricesInvertTheSkinsAndAreHeldToTheRecord) {
  const u32 skin = Allocate(8);
  const u32 matrices = Allocate(64 * 3);
  // Each bind matrix is a copy of a frame's matrix moved by 1, 2 or 3 in x, so its inverse has the
  // same distance with the sign turned and each slot can be recognised.
  for (u32 i = 0; i < 3; ++i) {
    const u32 frame = PlantFrame({static_cast<f32>(i + 1), 0, 0});
    for (u32 w = 0; w < 64; w += 4)
      env().Store<u32>(matrices + 64 * i + w, env().Load<u32>(frame + 16 + w));
  }
  env().Store<u32>(skin, 3);
  env().Store<u32>(skin + 4, matrices);
  const u32 record = Allocate(64);
  const u32 out = Allocate(64 * 3);
  // The filler marks matrices that were not written.
  for (u32 w = 0; w < 64 * 3; w += 4) env().Store<u32>(out + w, 0xEEEEEEEE);
  env().Store<u32>(record + 40, out);
  const u32 entry = sym::game::AnimationRecordSetBindMatrices.address;

  env().Store<u32>(record, 0);
  // The record has two nodes and the skin three matrices, so the smaller count must rule. Writing
  // by the skin's count would run past the room of a record that has two.
  env().Store<u32>(record + 4, 2);
  CallCdecl<void>(entry, record, skin);
  EXPECT_EQ(env().Load<u32>(record), 0x4000u);
  // The position row lies 48 bytes into a matrix, and the matrices follow one another every 64
  // bytes.
  ExpectVec(Read(out + 48), {-1, 0, 0}, "first inverse");
  ExpectVec(Read(out + 64 + 48), {-2, 0, 0}, "second inverse");
  EXPECT_EQ(env().Load<u32>(out + 128), 0xEEEEEEEEu) << "no more than the record's node count";

  env().Store<u32>(skin, 0);
  env().Store<u32>(record, 0x10);
  CallCdecl<void>(entry, record, skin);
  // Bit 14 is added to the flags already there, 0x10 | 0x4000, even though there is nothing to
  // invert.
  EXPECT_EQ(env().Load<u32>(record), 0x4010u) << "count 0 only sets bit 14";
  // With bit 1 set in the record's flags the call does nothing: the flags stay at 2 and no matrix
  // is inverted, although the skin has three again.
  env().Store<u32>(record, 0x2);
  env().Store<u32>(skin, 3);
  invert->calls();
  const size_t before = invert->calls().size();
  CallCdecl<void>(entry, record, skin);
  EXPECT_EQ(env().Load<u32>(record), 0x2u);
  EXPECT_EQ(invert->calls().size(), before);
}

// The result word is written for frames without data too, so a later frame can replace an earlier
// answer. From the root, the middle branch leaves 0 and the second child then writes 0xDA7A.
TEST_F(ModelUtilities, FrameFindHierarchyLeavesTheLastValueWritten) {
  const u32 leaf = PlantFrame({0, 0, 0});
  const u32 data_child = PlantFrame({0, 0, 0});
  const u32 middle = PlantFrame({0, 0, 0}, {leaf});
  const u32 root = PlantFrame({0, 0, 0}, {middle, data_child});
  Fn1 data(sym::game::FrameGetSkeleton.address,
           [&](u32 frame) { return frame == data_child ? 0xDA7Au : 0u; });
  const u32 result = Allocate(4);
  EXPECT_EQ(CallCdecl(sym::game::FrameFindHierarchy.address, root, result), root);
  EXPECT_EQ(env().Load<u32>(result), 0xDA7Au);
  EXPECT_EQ(CallCdecl(sym::game::FrameFindHierarchy.address, middle, result), middle);
  // The word held 0xDA7A from the call before, so this 0 was written by the search.
  EXPECT_EQ(env().Load<u32>(result), 0u);
  // A frame that has the data itself returns 0, which ends a walk over siblings. The root above
  // returned itself although its child had the data.
  EXPECT_EQ(CallCdecl(sym::game::FrameFindHierarchy.address, data_child, result), 0u);
}

TEST_F(ModelUtilities, PartQueriesStopWhereTheirTextsSay) {
  const u32 skinned = PlantPart(0, PlantGeometry(1, 1));
  skins[env()[Guest<ModelPart>{skinned}].geometry()] = 9;
  const u32 plain = PlantPart(0, PlantGeometry(1, 1));
  const u32 flag = Allocate(4);
  env().Store<u32>(flag, 0);
  // Returning the part lets a walk go on, and returning 0 ends it. Detection can stop at the first
  // skinned part because one is enough.
  EXPECT_EQ(CallCdecl(sym::game::PartDetectSkin.address, plain, flag), plain);
  EXPECT_EQ(env().Load<u32>(flag), 0u);
  EXPECT_EQ(CallCdecl(sym::game::PartDetectSkin.address, skinned, flag), 0u);
  EXPECT_EQ(env().Load<u32>(flag), 1u);

  Fn1 attached(sym::game::PartGetSkeleton.address, [](u32 part) { return part + 1; });
  // This callback returns 0 even for a plain part, so a walk that uses it takes the record of the
  // first part it meets.
  EXPECT_EQ(CallCdecl(sym::game::PartGetAttachedRecord.address, plain, flag), 0u);
  EXPECT_EQ(env().Load<u32>(flag), plain + 1);

  // The camera is reached in steps: the root pointer, the word at its +24, and the member call,
  // whose fake adds 1. The test below therefore expects 0x4401.
  const u32 root = Allocate(32);
  env().Store<u32>(kWorldRootPointer.address, root);
  env().Store<u32>(root + 24, 0x4400);
  PlantF32At(kPatchFactorThree.address, 2.0f);
  Fake<u32(u32), Convention::kThiscall> camera(sym::game::GetMember48.address,
                                               [](u32 holder) { return holder + 1; });
  const u32 sphere = Allocate(16);
  StoreVec(env(), sphere, {1, 2, 3});
  env().Store<f32>(sphere + 12, 1.5f);
  u32 has_sphere = sphere;
  Fn1 world_sphere(sym::game::ModelPartGetWorldSphere.address, [&](u32) { return has_sphere; });
  u32 sees = 0;
  Fn2 test(sym::game::CameraTestSphere.address, [&](Env& g, u32 cam, u32 s) {
    EXPECT_EQ(cam, 0x4401u);
    ExpectVec(LoadVec(g, s), {1, 2, 3}, "centre");
    // The radius is multiplied by the planted factor, 1.5 * 2 = 3, while the centre stays as it
    // was, so a part counts as visible a little before its own sphere comes into view.
    EXPECT_EQ(g.Load<f32>(s + 12), 3.0f);
    return sees;
  });
  env().Store<u32>(flag, 0);
  const u32 visible = sym::game::PartVisibleToCamera.address;
  EXPECT_EQ(CallCdecl(visible, plain, flag), plain);
  EXPECT_EQ(env().Load<u32>(flag), 0u);
  // A result other than 0 counts as seen, and the flag is set to 1 rather than to the 2 that the
  // camera test gave.
  sees = 2;
  EXPECT_EQ(CallCdecl(visible, plain, flag), 0u);
  EXPECT_EQ(env().Load<u32>(flag), 1u);
  // The camera test would still answer 2, so getting the part back shows that a part without a
  // sphere is passed over and not taken as visible.
  has_sphere = 0;
  EXPECT_EQ(CallCdecl(visible, plain, flag), plain);
}

}  // namespace
}  // namespace qv::game::model_utilities_test
