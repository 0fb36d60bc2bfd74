// Classification, pivot frames, the wave, the probe test, the horizontal equalising and the
// small routines of the object models.

#include <bit>
#include <cmath>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/string_functions.h"
#include "engine/worlds/geometry.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/object_model_fixture.h"
#include "runtime/guest_strings.h"
#include "runtime/math/math.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/morphing.h"
#include "symbols/engine/skins.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game::model_classes_test {
namespace {

using testing::ExpectVec;
using testing::Fake;
using testing::LoadVec;
using testing::ObjectModelFixture;
using testing::StoreVec;
using testing::Vec;

class ModelClasses : public ObjectModelFixture {};

// The four results are separate values, not bits joined together. A model with hierarchy data
// gives 2, the same data with a morph part gives 8 and not 10, and a key-table answer on top of
// both gives 16. A change that ORs the results would fail here.
TEST_F(ModelClasses, LaterClassificationsOverrideEarlierOnes) {
  // The second number is the morph target count. Two targets make the part a morph part, while the
  // one target of the next geometry leaves nothing to move between.
  const u32 morph = PlantPart(0, PlantGeometry(1, 2));
  const u32 still = PlantPart(0, PlantGeometry(1, 1));
  // These are the engine calls that setting up morph keys makes. They are faked so that the part
  // with two targets can pass through classification without a real interpolator.
  Fake<u32(u32, s32)> create(sym::game::GeometryMorphSegmentsCreate.address,
                             [](u32 g, s32) { return g; });
  Fake<u32(u32, s32, u32, u32, f32)> set(sym::game::GeometrySetMorphSegment.address,
                                         [](u32 g, s32, u32, u32, f32) { return g; });
  Fake<u32(u32, s32)> start(sym::game::PartStartMorphSegment.address, [](u32 p, s32) { return p; });
  // Both words are captured by reference, so the same two models can be classified again after an
  // answer changes.
  u32 hierarchy = 0;
  u32 key_tables = 0;
  Fn1 find(sym::game::FrameFindPluginWord.address, [&](u32) { return hierarchy; });
  Fn1 tables(sym::game::ModelHasContextEntry.address, [&](u32) { return key_tables; });
  const u32 frame = PlantFrame({0, 0, 0});
  const u32 plain = PlantModel(frame, {still});
  const u32 morphing = PlantModel(frame, {still, morph});
  const u32 entry = sym::game::ModelClassify.address;
  EXPECT_EQ(CallCdecl(entry, plain), 0u);
  hierarchy = 1;
  EXPECT_EQ(CallCdecl(entry, plain), 2u);
  EXPECT_EQ(CallCdecl(entry, morphing), 8u) << "hierarchy data and morph parts";
  key_tables = 1;
  EXPECT_EQ(CallCdecl(entry, morphing), 16u) << "hierarchy data and key-table parts";
}

// The search goes down two levels and falls back by one: a child without children of its own is
// itself the pivot, and no child at all gives 0.
TEST_F(ModelClasses, PivotFrameIsTheFirstChildOfTheFirstChild) {
  // This callback stores the child it is handed and returns 0, which ends the walk over the
  // children. That makes the first child the one kept; returning the child would let later
  // siblings overwrite it.
  Fn2 store(sym::game::FrameStoreFirstChild.address, [](Env& g, u32 child, u32 found) {
    g.Store<u32>(found, child);
    return 0u;
  });
  const u32 entry = sym::game::ModelGetPivotFrame.address;
  EXPECT_EQ(CallCdecl(entry, PlantModel(PlantFrame({0, 0, 0}), {})), 0u) << "no children";
  const u32 lone = PlantFrame({0, 0, 0});
  EXPECT_EQ(CallCdecl(entry, PlantModel(PlantFrame({0, 0, 0}, {lone}), {})), lone);
  const u32 grandchild = PlantFrame({0, 0, 0});
  const u32 child = PlantFrame({0, 0, 0}, {grandchild, PlantFrame({0, 0, 0})});
  // The root has two children and the first of these has two more, so taking the last child at
  // either level, or stopping after one level, would give another frame.
  EXPECT_EQ(CallCdecl(entry, PlantModel(PlantFrame({0, 0, 0}, {child, lone}), {})), grandchild);
  EXPECT_EQ(CallCdecl(entry, PlantModel(0, {})), 0u);
}

TEST_F(ModelClasses, SetPositionWritesTheTranslationRow) {
  const u32 frame = PlantFrame({1, 1, 1});
  Fn3 transform(sym::game::FrameTransform.address, [](u32 f, u32, u32) { return f; });
  const u32 pos = Allocate(12);
  StoreVec(env(), pos, {4, 5, 6});
  CallCdecl<void>(sym::game::ModelSetPosition.address, PlantModel(frame, {}), pos);
  // The frame's matrix starts at +16 and its position row lies 48 bytes into it, hence +64.
  ExpectVec(Read(frame + 64), {4, 5, 6}, "position");
  ASSERT_EQ(transform.calls().size(), 1u);
  // The frame is transformed by its own matrix with mode 0, which is replace. The matrix keeps its
  // values, and the call gives the engine the chance to note that the frame has changed.
  EXPECT_EQ(std::get<1>(transform.calls()[0].args), frame + 16);
  EXPECT_EQ(std::get<2>(transform.calls()[0].args), 0u);
  CallCdecl<void>(sym::game::ModelSetPosition.address, PlantModel(0, {}), pos);
  // The count is still 1 from the first model, so a model without a frame is left before the
  // engine is called.
  EXPECT_EQ(transform.calls().size(), 1u);
}

// The wave adds sin((time + y / 3) / 0.7) / 4 to z with the constants planted here. At time 0.5 a
// vertex with y 0 rises by sin(0.714) / 4, about 0.164. The expected values must repeat the
// routine's rounding step by step, because they are compared exactly.
TEST_F(ModelClasses, WaveMovesZOnlyAtTheControlWordsPrecision) {
  PlantF32At(kPvsPercentScale.address, 3.0f);
  PlantF64At(kWavePhaseDivisor.address, 0.7);
  PlantF64At(kWaveRiseDivisor.address, 4.0);
  Fn2 lock(sym::game::GeometryLock.address, [](u32 g, u32) { return g; });
  Fn1 unlock(sym::game::GeometryUnlock.address, [](u32 g) { return g; });
  const u32 geometry = PlantGeometry(3, 1);
  // The word at +44 must not be 0 or the geometry is skipped; the end of the test clears it to
  // show that.
  env().Store<u32>(geometry + 44, 1);
  const u32 part = PlantPart(0, geometry);
  const u32 time = PlantF32(0.5f);
  const u32 positions = env().Load<u32>(env().Load<u32>(geometry + 104) + 20);
  for (const bool extended : {false, true}) {
    // The precision field is bits 8 and 9 of the x87 control word. 0x37F has both set, for
    // extended precision, and 0x7F has both clear, for single precision.
    ctx.fpu_control = extended ? 0x37F : 0x7F;
    std::vector<Vec> before;
    // The positions are read again in each round because the wave adds to z in place; the second
    // round starts from what the first one left.
    for (u32 i = 0; i < 3; ++i) before.push_back(Read(positions + 12 * i));
    EXPECT_EQ(CallCdecl(sym::game::PartWaveDeform.address, part, time), part);
    for (u32 i = 0; i < 3; ++i) {
      const Vec now = Read(positions + 12 * i);
      EXPECT_EQ(now[0], before[i][0]);
      EXPECT_EQ(now[1], before[i][1]);
      f64 phase, rise, z;
      if (extended) {
        phase = (0.5 + f64{before[i][1]} / 3.0) / 0.7;
        rise = math::Sin(phase) / 4.0;
        z = f64{before[i][2]} + rise;
      } else {
        // In single precision each intermediate result is rounded to 32 bits, so the order of the
        // operations matters. Joining two steps under one rounding could change the last bit.
        const auto s = [](f64 v) { return f64{static_cast<f32>(v)}; };
        phase = s(s(0.5 + s(f64{before[i][1]} / 3.0)) / 0.7);
        rise = s(s(math::Sin(phase)) / 4.0);
        z = s(f64{before[i][2]} + rise);
      }
      EXPECT_EQ(now[2], static_cast<f32>(z)) << "vertex " << i << (extended ? " extended" : "");
    }
  }
  EXPECT_EQ(std::get<1>(lock.calls()[0].args), 1u);
  EXPECT_EQ(unlock.calls().size(), 2u);
  env().Store<u32>(geometry + 44, 0);
  // Reading from +8 takes in the first vertex's z, the coordinate that the wave would have moved.
  const Vec kept = Read(positions + 8);
  CallCdecl(sym::game::PartWaveDeform.address, part, time);
  ExpectVec(Read(positions + 8), kept, "a geometry whose +44 is 0 is skipped");
  // Three calls were made but two locks taken, so the skipped geometry is not locked either.
  EXPECT_EQ(lock.calls().size(), 2u);
}

TEST_F(ModelClasses, FindByFrameNameMatchesOnlyStringData) {
  std::map<u32, u32> arrays;
  Fn2 get_array(sym::game::FrameUserDataArrayGet.address,
                [&](u32 frame, u32) { return arrays.count(frame) ? arrays[frame] : 0u; });
  Fn2 get_string(sym::game::UserDataArrayGetString.address,
                 [](Env& g, u32 array, u32) { return g.Load<u32>(array + 8); });
  // The routine reaches its string compare through a pointer in a guest table, so the fake is
  // given an address of its own and planted in that table. As with strcmp, 0 means equal.
  Fake<s32(u32, u32)> compare([](Env& g, u32 a, u32 b) {
    return ReadGuestCString(g.mem, a, 64) == ReadGuestCString(g.mem, b, 64) ? 0 : 1;
  });
  env().Store<u32>(kStringFunctions + 0x24, compare.address());
  const auto array = [&](u32 kind, const char* text) {
    const u32 a = Allocate(12);
    env().Store<u32>(a + 4, kind);
    env().Store<u32>(a + 8, PlantText(text));
    return a;
  };
  const u32 f1 = PlantFrame({0, 0, 0});
  const u32 f2 = PlantFrame({0, 0, 0});
  const u32 f3 = PlantFrame({0, 0, 0});
  // Both arrays hold the matching text and differ in their kind. Kind 2 must be passed over even
  // though its text would match; kind 3 is string data.
  arrays[f1] = array(2, "arm");
  arrays[f3] = array(3, "arm");
  // The search record holds the wanted name from +4 and the part found at +36.
  const u32 search = Allocate(40);
  PlantTextAt(search + 4, "arm");
  env().Store<u32>(search + 36, 0x5EA);
  const u32 entry = sym::game::PartFindByFrameName.address;
  // A frame with data of the wrong kind, a frame with no data and a part with no frame each give
  // the part back, so a walk would go on to the next part.
  for (const u32 f : {f1, f2, 0u}) {
    const u32 p = PlantPart(f, 0);
    EXPECT_EQ(CallCdecl(entry, p, search), p);
  }
  EXPECT_EQ(env().Load<u32>(search + 36), 0x5EAu) << "no string data leaves +36";
  const u32 match = PlantPart(f3, 0);
  CallCdecl(entry, match, search);
  EXPECT_EQ(env().Load<u32>(search + 36), match);
}

TEST_F(ModelClasses, FloatMinGivesTheSecondUnlessTheFirstIsLess) {
  const u32 entry = sym::game::FloatMin.address;
  const f32 nan = std::nanf("");
  EXPECT_EQ(CallCdecl<f64>(entry, 1.0f, 2.0f), 1.0);
  // The two zeros compare equal, so the first is not less and the second is given. The bits are
  // compared because an ordinary comparison could not tell -0.0 from 0.0.
  EXPECT_EQ(std::bit_cast<u64>(CallCdecl<f64>(entry, -0.0f, 0.0f)), std::bit_cast<u64>(0.0));
  EXPECT_EQ(CallCdecl<f64>(entry, nan, 3.0f), 3.0);
  // A comparison with NaN is false, so the second argument wins whichever side the NaN is on. The
  // result therefore depends on the argument order, unlike that of std::fmin.
  EXPECT_TRUE(std::isnan(CallCdecl<f64>(entry, 3.0f, nan)));
}

TEST_F(ModelClasses, EqualiseMakesXAndZTheirAverageAboutTheCentre) {
  // The box is 4 wide in x and 2 in z, so both become 3. About the centres 3 and 1 that gives x
  // from 1.5 to 4.5 and z from -0.5 to 2.5, with y untouched.
  const u32 box = PlantBox({5, 9, 2}, {1, -9, 0});
  EXPECT_EQ(CallCdecl(sym::game::BoxEqualiseHorizontal.address, box), box);
  ExpectVec(Read(box), {4.5f, 9, 2.5f}, "max");
  ExpectVec(Read(box + 12), {1.5f, -9, -0.5f}, "min");
}

TEST_F(ModelClasses, ProbeTestsTheTwelveTrianglesInTableOrder) {
  std::vector<u16> table;
  // Multiplying by 5 modulo 8 visits the corners in a scrambled order, so a routine that ignored
  // the table and counted upwards would fail.
  for (u16 i = 0; i < 36; ++i) table.push_back(static_cast<u16>((i * 5) % 8));
  for (u32 i = 0; i < table.size(); ++i) env().Store<u16>(kBoxTriangleTable + 2 * i, table[i]);
  const u32 box = PlantBox({1, 2, 3}, {-1, -2, -3});
  // Bits 0, 1 and 2 of a corner number choose the maximum of x, y and z. Corner 5 is 101 in binary
  // and so is {1, -2, 3}.
  const auto corner = [](u32 k) {
    return Vec{(k & 1) ? 1.0f : -1.0f, (k & 2) ? 2.0f : -2.0f, (k & 4) ? 3.0f : -3.0f};
  };
  u32 hit_at = 99;
  std::vector<Vec> seen;
  Fn4 test(sym::game::TriangleBoxTest.address, [&](Env& g, u32 probe, u32 a, u32 b, u32 c) {
    EXPECT_EQ(probe, 0x9B0u);
    for (const u32 p : {a, b, c}) seen.push_back(LoadVec(g, p));
    // Three corners are recorded for each triangle, so the size divided by 3 is the number of the
    // current triangle, counted from 1. The starting value 99 is never reached and means no hit.
    return seen.size() / 3 == hit_at ? 1u : 0u;
  });
  const u32 entry = sym::game::BoxHitByProbe.address;
  EXPECT_EQ(CallCdecl(entry, box, 0x9B0u), 0u);
  ASSERT_EQ(seen.size(), 36u);
  for (u32 i = 0; i < 36; ++i) ExpectVec(seen[i], corner(table[i]), "corner");
  seen.clear();
  hit_at = 4;
  EXPECT_EQ(CallCdecl(entry, box, 0x9B0u), 1u);
  EXPECT_EQ(seen.size(), 12u) << "the first hit ends the test";
  EXPECT_EQ(CallCdecl(entry, 0u, 0x9B0u), 0u);
  EXPECT_EQ(CallCdecl(entry, box, 0u), 0u);
}

TEST_F(ModelClasses, SmallRoutines) {
  const u32 object = PlantRecord<Object>().address;
  const Object o = env()[Guest<Object>{object}];
  o.model() = 0x77;
  o.kind() = 0;
  o.play_flags() = 0x6;
  // The play flags are 6 at this point and the answer is still 1; it turns to 0 when the kind
  // becomes 0x10, so it is the kind that is tested.
  EXPECT_EQ(CallThiscall(sym::game::ObjectFlagsClear.address, object), 1u);
  o.kind() = 0x10;
  EXPECT_EQ(CallThiscall(sym::game::ObjectFlagsClear.address, object), 0u);
  // The masked bit itself is given, 6 & 4 = 4, and not a 1.
  EXPECT_EQ(CallThiscall(sym::game::ObjectPlayFlag4.address, object), 4u);
  EXPECT_EQ(CallThiscall(sym::game::ObjectClearModel.address, object), object);
  EXPECT_EQ(u32{o.model()}, 0u);
  const u32 record = Allocate(48);
  // The member is counted in words of four bytes, so member 10 lies at +40.
  env().Store<u32>(record + 40, 0x4040);
  EXPECT_EQ(CallThiscall(sym::game::GetMember10.address, record), 0x4040u);
  EXPECT_EQ(CallThiscall(sym::game::PairInitZeroOne.address, record), record);
  EXPECT_EQ(env().Load<u32>(record), 0u);
  EXPECT_EQ(env().Load<u32>(record + 4), 1u);
  env().Store<u32>(record + 12, 5);
  EXPECT_EQ(CallThiscall(sym::game::QuadClear.address, record), record);
  EXPECT_EQ(env().Load<u32>(record + 12), 0u);

  const u32 counter = Allocate(4);
  env().Store<u32>(counter, 2);
  Fn1 skin(sym::game::GeometryGetSkin.address, [](u32 geometry) { return geometry & 1; });
  // The alignment of 16 keeps bit 0 of the address clear, so the fake above reports no skin for
  // this geometry.
  const u32 geometry = Allocate(Geometry::kSize, 16);
  const u32 part = PlantPart(0, geometry);
  EXPECT_EQ(CallCdecl(sym::game::PartCountWithoutExtension.address, part, counter), part);
  EXPECT_EQ(env().Load<u32>(counter), 3u);
  // A part without a skin clears the word and returns 0, which ends the walk, since one such part
  // settles the answer for the model.
  EXPECT_EQ(CallCdecl(sym::game::PartRequireExtension.address, part, counter), 0u);
  EXPECT_EQ(env().Load<u32>(counter), 0u);
}

TEST_F(ModelClasses, DeletingDestructorsFreeOnlyWithBitZero) {
  const u32 node = Allocate(8);
  EXPECT_EQ(CallThiscall(sym::game::ResourceNodeDelete.address, node, 0u), node);
  EXPECT_EQ(env().Load<u32>(node), kResourceNodeVtable.address);
  std::vector<u32> destroyed;
  Fake<u32(u32), Convention::kThiscall> a(sym::game::ObjectTableRecordADestroy.address, [&](u32 r) {
    destroyed.push_back(1);
    return r;
  });
  Fake<u32(u32), Convention::kThiscall> b(sym::game::ObjectTableRecordBDestroy.address, [&](u32 r) {
    destroyed.push_back(2);
    return r;
  });
  std::vector<u32> freed;
  Fake<void(u32)> release(sym::game::CrtOperatorDelete.address,
                          [&](u32 block) { freed.push_back(block); });
  // Bit 0 is clear in 2, so the record is destroyed but not freed. The later calls with 1 and 3
  // have it set and also free the block.
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableRecordDeleteA.address, node, 2u), node);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableRecordDeleteACopy.address, node, 1u), node);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableRecordDeleteB.address, node, 3u), node);
  EXPECT_EQ(CallThiscall(sym::game::ResourceNodeDelete.address, node, 1u), node);
  // Delete A and its copy both run destructor A, and B runs its own. The same block can serve for
  // all the calls because the fake release leaves its memory in place.
  EXPECT_EQ(destroyed, (std::vector<u32>{1, 1, 2}));
  EXPECT_EQ(freed, (std::vector<u32>{node, node, node}));
}

}  // namespace
}  // namespace qv::game::model_classes_test
