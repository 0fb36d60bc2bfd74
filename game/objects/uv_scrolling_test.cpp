// Texture coordinates scrolled and reset, the key-table step of a part, and the material
// transform plugin with its shared record, over planted geometries and materials.

#include "game/objects/uv_scrolling.h"

#include <vector>

#include <gtest/gtest.h>

#include "engine/worlds/geometry.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/object_model_fixture.h"
#include "symbols/engine/morphing.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/objects.h"

namespace qv::game::uv_scrolling_test {
namespace {

using testing::Fake;
using testing::ObjectModelFixture;

// Plants geometries by raw byte offsets, 28 for the set count and 48 for the slot array, so the
// tests check the layout itself and not the constants of the code under test.
class UvScrolling : public ObjectModelFixture {
 protected:
  // A geometry of two vertices with `sets` coordinate sets; slot k holds u = k, v = 10 k.
  u32 PlantUvGeometry(s32 sets) {
    const u32 geometry = PlantGeometry(2, 1);
    env().Store<s32>(geometry + 28, sets);
    // All eight slots start null, so a slot that is not filled below reads as having no
    // coordinates.
    for (u32 k = 0; k < 8; ++k) env().Store<u32>(geometry + 48 + 4 * k, 0);
    // Three slots are filled whatever `sets` says. A geometry declared with two sets still has
    // data in slot 2, which lets a test show that the count, not a null slot, stops the change.
    for (u32 k = 0; k < 3; ++k) {
      const u32 uv = Allocate(16);
      for (u32 i = 0; i < 2; ++i) {
        env().Store<f32>(uv + 8 * i, static_cast<f32>(k));
        env().Store<f32>(uv + 8 * i + 4, 10.0f * static_cast<f32>(k));
      }
      env().Store<u32>(geometry + 48 + 4 * k, uv);
    }
    return geometry;
  }
  // Reads back one float of vertex i: c = 0 gives u and c = 1 gives v, with 8 bytes to a vertex.
  f32 U(u32 geometry, u32 slot, u32 i, u32 c = 0) {
    return env().Load<f32>(env().Load<u32>(geometry + 48 + 4 * slot) + 8 * i + 4 * c);
  }
};

TEST_F(UvScrolling, OffsetsAddToTheSlotOfTheSetUnderBothPrecisions) {
  // The fakes give results that can be traced: set 2 maps to slot 1, and its lock flags become
  // 0x200.
  Fn1 slot(sym::game::TexCoordSetIndex.address, [](u32 set) { return set - 1; });
  Fn1 flags(sym::game::UvSetLockFlags.address, [](u32 set) { return set << 8; });
  Fn2 lock(sym::game::GeometryLock.address, [](u32 g, u32) { return g; });
  Fn1 unlock(sym::game::GeometryUnlock.address, [](u32 g) { return g; });
  const u32 geometry = PlantUvGeometry(2);
  const u32 part = PlantPart(0, geometry);
  const u32 scroll = Allocate(20);
  env().Store<s32>(scroll, 2);
  env().Store<f32>(scroll + 12, 0.1f);
  env().Store<f32>(scroll + 16, 0.25f);
  // The two control words differ in the x87 precision field, 24-bit for 0x7F and 64-bit for 0x37F.
  // The offset is applied once under each, so the expected values below carry two steps.
  for (const u16 control : {u16{0x7F}, u16{0x37F}}) {
    ctx.fpu_control = control;
    EXPECT_EQ(CallCdecl(sym::game::PartOffsetUvSet.address, part, scroll), part);
  }
  // The expected u is rounded to float after each step, as the stored coordinate is. For v the sum
  // is 10 + 0.25 + 0.25 = 10.5, which is exact.
  const f32 u = static_cast<f32>(1.0f + 0.1f);
  EXPECT_EQ(U(geometry, 1, 1), static_cast<f32>(u + 0.1f));
  EXPECT_EQ(U(geometry, 1, 0, 1), 10.5f);
  EXPECT_EQ(U(geometry, 0, 0), 0.0f) << "other slots untouched";
  EXPECT_EQ(std::get<1>(lock.calls()[0].args), 0x200u);
  EXPECT_EQ(unlock.calls().size(), 2u);

  // Set 3 exceeds the declared two. Slot 2 keeps its planted 2.0, and the lock count stays at the
  // two calls made before.
  env().Store<s32>(scroll, 3);
  EXPECT_EQ(CallCdecl(sym::game::PartOffsetUvSet.address, part, scroll), part)
      << "fewer coordinate sets than asked: unchanged, the walk goes on";
  EXPECT_EQ(U(geometry, 2, 0), 2.0f);
  EXPECT_EQ(lock.calls().size(), 2u);
  // A part without a geometry must come back unchanged too, before a geometry field is read.
  const u32 bare = PlantPart(0, 0);
  EXPECT_EQ(CallCdecl(sym::game::PartOffsetUvSet.address, bare, scroll), bare);
}

TEST_F(UvScrolling, ResetVisitsOnlyForSetsOneToEightWithoutSkip) {
  std::vector<u32> sets;
  // The fake reads the set through the address it is given, which checks that the argument arrives
  // as a pointer to a word and not as the number.
  Fn2 clear(sym::game::PartClearTexCoords.address, [&](Env& g, u32 part, u32 set) {
    sets.push_back(g.Load<u32>(set));
    return part;
  });
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {PlantPart(0, 0)});
  const u32 entry = sym::game::ModelResetUvSet.address;
  // Values on both sides of the range: 0 wraps in the unsigned check, 9 is the first above it, and
  // 0xFFFFFFFF stands for -1.
  for (const u32 set : {0u, 9u, 0xFFFFFFFFu}) CallCdecl<void>(entry, model, set, 0u);
  // A valid set with a nonzero skip must not start the walk either.
  CallCdecl<void>(entry, model, 3u, 1u);
  EXPECT_TRUE(sets.empty());
  CallCdecl<void>(entry, model, 1u, 0u);
  CallCdecl<void>(entry, model, 8u, 0u);
  EXPECT_EQ(sets, (std::vector<u32>{1, 8}));
}

TEST_F(UvScrolling, StopClearsTheLayersOnBitAndResetsUnlessFrozen) {
  std::vector<u32> sets;
  Fn2 clear(sym::game::PartClearTexCoords.address, [&](Env& g, u32 part, u32 set) {
    sets.push_back(g.Load<u32>(set));
    return part;
  });
  const u32 object = PlantRecord<Object>().address;
  const Object o = env()[Guest<Object>{object}];
  o.model() = PlantModel(PlantFrame({0, 0, 0}), {PlantPart(0, 0)});
  o.flags() = 0;
  // The flag words of layers 1 and 2, at 444 + 16 and 444 + 32. Each holds more than the on bit,
  // so the test can see that 0x5 becomes 0x4 and 0x7 becomes 0x6 with the other bits kept.
  env().Store<u32>(object + 460, 0x5);
  env().Store<u32>(object + 476, 0x7);
  CallThiscall<void>(sym::game::ObjectStopUvScroll.address, object, 1u, 2u);
  EXPECT_EQ(env().Load<u32>(object + 460), 0x4u);
  // With the frozen bit set, the second stop still clears its layer's on bit but adds no entry to
  // `sets`, which holds only the 2 from the first stop.
  o.flags() = 0x10;
  CallThiscall<void>(sym::game::ObjectStopUvScroll.address, object, 2u, 3u);
  EXPECT_EQ(env().Load<u32>(object + 476), 0x6u);
  EXPECT_EQ(sets, std::vector<u32>{2}) << "frozen objects keep their coordinates";
  EXPECT_EQ(CallThiscall(sym::game::ObjectUvScrollFrozen.address, object), 0x10u);
}

TEST_F(UvScrolling, KeyTableStepOnlyForGeometriesWithKeys) {
  // The fake answers from bit 4 of the geometry's address. Shifting `with` by 0x10 from a 32-byte
  // boundary sets that bit, while `without` leaves it clear.
  Fn1 keys(sym::game::GeometryGetDeltaTargetCount.address, [](u32 g) { return g & 0x10; });
  std::vector<f32> steps;
  Fake<u32(u32, f32)> advance(sym::game::PartDeltaAdvance.address, [&](u32 p, f32 d) {
    steps.push_back(d);
    return p;
  });
  const u32 delta = PlantF32(0.125f);
  const u32 with = Allocate(Geometry::kSize, 32) + 0x10;
  const u32 without = Allocate(Geometry::kSize, 32);
  // The three cases are a geometry with targets, one without, and no geometry at all. The part
  // comes back each time, but only the first may record a step.
  for (const u32 geometry : {with, without, 0u}) {
    const u32 part = PlantPart(0, geometry);
    EXPECT_EQ(CallCdecl(sym::game::PartAdvanceKeyTable.address, part, delta), part);
  }
  EXPECT_EQ(steps, std::vector<f32>{0.125f});
}

TEST_F(UvScrolling, PluginRegistersConstructsCopiesAndSharesOneRecord) {
  // The registry checks the size, the id and the three callback addresses, then hands out offset
  // 0x40, where the rest of the test looks for the plugin data.
  Fake<s32(u32, u32, u32, u32, u32)> registry(
      sym::game::MaterialRegisterPlugin.address,
      [](u32 size, u32 id, u32 construct, u32 destruct, u32 copy) {
        EXPECT_EQ(size, 68u);
        EXPECT_EQ(id, 0x1FFu);
        EXPECT_EQ(construct, 0x2A940u);
        EXPECT_EQ(destruct, 0x2AB20u);
        EXPECT_EQ(copy, 0x2ABA0u);
        return 0x40;
      });
  u32 next_record = 0x5100;
  // Each creation gives a new number, so a record made again can be told from one that was kept.
  Fake<u32()> make(sym::game::PipelineWithPartCallback.address, [&]() { return next_record++; });
  std::vector<u32> destroyed;
  Fn1 destroy(sym::game::PipelineDestroy.address, [&](u32 r) {
    destroyed.push_back(r);
    return 1u;
  });
  // The offset, the instance count and the shared record live in guest globals, so the test sets
  // its own starting point.
  env().Store<u32>(kTexTransformPluginOffset, 0);
  env().Store<u32>(kTexTransformInstances, 0);
  env().Store<u32>(kPartWord108Value, 0);
  const u32 a = Allocate(0x40 + 68);
  const u32 b = Allocate(0x40 + 68);
  const u32 construct = sym::game::MaterialTexTransformConstruct.address;
  EXPECT_EQ(CallCdecl(construct, a, 0x40u, 68u), a);
  EXPECT_EQ(env().Load<u32>(kTexTransformInstances), 0u) << "no offset yet: nothing";
  EXPECT_EQ(CallCdecl(sym::game::RegisterMaterialTexTransformPlugin.address), 1u);
  EXPECT_EQ(env().Load<u32>(kTexTransformPluginOffset), 0x40u);

  CallCdecl(construct, a, 0x40u, 68u);
  EXPECT_EQ(env().Load<u32>(kPartWord108Value), 0x5100u);
  const f32 initial[16] = {1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0};
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(env().Load<f32>(a + 0x40 + 4 * i), initial[i]) << i;
  EXPECT_EQ(env().Load<u32>(a + 0x40 + 64), 0u);
  // The second material raises the count to 2 but must not make another record.
  CallCdecl(construct, b, 0x40u, 68u);
  EXPECT_EQ(make.calls().size(), 1u);
  EXPECT_EQ(env().Load<u32>(kTexTransformInstances), 2u);

  // Distinct patterns in all 17 words show a missed or misplaced word. The last, 0xA000 + 16 =
  // 0xA010, sits at byte 64, where the word getter reads.
  for (u32 i = 0; i < 17; ++i) env().Store<u32>(a + 0x40 + 4 * i, 0xA000 + i);
  EXPECT_EQ(CallCdecl(sym::game::MaterialTexTransformCopy.address, b, a, 0x40u, 68u), b);
  for (u32 i = 0; i < 17; ++i) EXPECT_EQ(env().Load<u32>(b + 0x40 + 4 * i), 0xA000 + i);
  EXPECT_EQ(CallCdecl(sym::game::MaterialTexTransformWord.address, b), 0xA010u);

  const u32 destruct = sym::game::MaterialTexTransformDestruct.address;
  // Destroying the first of two materials leaves the count at 1, so the record must survive until
  // the second one goes.
  EXPECT_EQ(CallCdecl(destruct, a, 0x40u, 68u), a);
  EXPECT_TRUE(destroyed.empty());
  CallCdecl(destruct, b, 0x40u, 68u);
  EXPECT_EQ(destroyed, std::vector<u32>{0x5100});
  EXPECT_EQ(env().Load<u32>(kPartWord108Value), 0u);
  // The count is back at 0, so this construction has to make a fresh record, 0x5101.
  CallCdecl(construct, a, 0x40u, 68u);
  EXPECT_EQ(env().Load<u32>(kPartWord108Value), 0x5101u) << "made again";
}

}  // namespace
}  // namespace qv::game::uv_scrolling_test
