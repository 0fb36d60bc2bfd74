// The angle-slot record's life: construction on a filled block (its tables, angles and the
// calls in order), a refused block, a guest exception in construction, the deleting
// destructor with and without bit 0, the update run on the record of the global, and the
// debug boxes.

#include <bit>

#include <gtest/gtest.h>

#include "game/levels/testing/angle_slot_fixture.h"
#include "game/testing/guest_throw.h"
#include "symbols/image.h"

namespace qv::game::angle_slot_record_test {
namespace {

using testing::Fake;
using testing::SceneCall;

// Adds to the shared fixture a scene that construction can run on and a helper that runs the
// constructor directly on a dirty block, so the tests can tell what it wrote from what was there.
class AngleSlotRecordTest : public testing::AngleSlotFixture {
 protected:
  // Objects for the handles the constructor writes, the floor and slot B 0 placed.
  void PlantConstructedScene() {
    AddObject(0x2000132);
    // Seven handles, 0x20000CE to 0x20000DA, serve slots 2 to 8 of table A. Slot 1 has the
    // separate handle 0x2000132, out of step with the rest.
    for (u32 d = 0; d < 7; ++d) AddObject(0x20000CE + 2 * d);
    for (u32 d = 0; d < 8; ++d) AddObject(0x200013C + 2 * d);
    for (u32 i = 0; i < 8; ++i) AddChild(0x40000EA + i, 0);
    AddChild(0x4000091, 0);
    SetPosition(0x200002C, 1.0f, 7.0f, 3.0f);
    SetPosition(0x20000CA, 4.0f, 5.0f, 6.0f);
    // The constructor stamps the phase with the world time, so 777 must come back in phase_stamp.
    World().time() = 777;
  }
  u32 Construct() {
    const u32 block = Allocate(AngleSlotRecord::kSize);
    env().Store<u32>(kTrackStateObjectC, 0);
    // Filling the block with 0xCD makes a field that the constructor leaves alone read as a large
    // odd value. Without it, the checks for 0 on hits, activity, stage and station could pass on
    // memory that happened to be zero.
    for (u32 k = 0; k < AngleSlotRecord::kSize; ++k) env().Store<u8>(block + k, 0xCD);
    // The calls logged by the set-up are dropped here, so indexes into the log count from the
    // constructor's first call.
    ClearLog();
    CallThiscall<void>(sym::game::AngleSlotRecordCtor.address, block, world);
    return block;
  }
};

TEST_F(AngleSlotRecordTest, AngleSlotRecordCtorWritesTheTablesAndAnglesOnAFilledBlock) {
  PlantConstructedScene();
  World().child_list_owner() = Guest<ChildListOwner>{child_owner};
  const u32 block = Construct();
  const AngleSlotRecord r = env()[Guest<AngleSlotRecord>{block}];
  const u32 a[] = {0x20000CA, 0x2000132, 0x20000CE, 0x20000D0, 0x20000D2,
                   0x20000D4, 0x20000D6, 0x20000D8, 0x20000DA};
  const u32 ids[] = {0x4000067, 0x400009E, 0x400006B, 0x400006C, 0x400006D,
                     0x400006E, 0x400006F, 0x4000070, 0x4000071};
  const f32 angles[] = {0.0f, 45.0f, 87.0f, 135.0f, 177.0f, 224.5f, 267.3f, 314.5f, 357.2f};
  for (u32 i = 0; i < 9; ++i) {
    EXPECT_EQ(r.handles_a()[i], a[i]) << i;
    // Slot 0 has the same handle in both tables. The others step by 2 from 0x200013C, so slot 3 of
    // table B is 0x2000140.
    EXPECT_EQ(r.handles_b()[i], i == 0 ? 0x20000CAu : 0x200013Cu + 2 * (i - 1)) << i;
    EXPECT_EQ(r.slot_ids()[i], ids[i]) << i;
    EXPECT_EQ(r.angles()[i], angles[i]) << i;
    EXPECT_EQ(r.hits()[i], 0u) << i;
  }
  // The plates run downwards by 2, but the last one, 0x200016A, lies above the first. The table is
  // therefore written out, while the base handles can be computed.
  const u32 plates[] = {0x2000168, 0x2000166, 0x2000164, 0x2000162,
                        0x2000160, 0x200015E, 0x200015C, 0x200016A};
  const u32 plate_ids[] = {0x40000C9, 0x40000C8, 0x40000C7, 0x40000C6,
                           0x40000C5, 0x40000C4, 0x40000C3, 0x40000CA};
  const u32 markers[] = {0x200011A, 0x200019C, 0x200019E, 0x20001A0,
                         0x20001A2, 0x20001A4, 0x20001A6, 0x20001A8};
  for (u32 s = 0; s < 8; ++s) {
    EXPECT_EQ(r.base_handles()[s], 0x200016Cu + 2 * s);
    EXPECT_EQ(r.base_ids()[s], 0x40000D0u + s);
    EXPECT_EQ(r.plate_handles()[s], plates[s]);
    EXPECT_EQ(r.plate_ids()[s], plate_ids[s]);
    EXPECT_EQ(r.marker_handles()[s], markers[s]);
    // Station 0 has its own marker id and the rest count up from 0x40000EA, so station 7 gets
    // 0x40000F0.
    EXPECT_EQ(r.marker_ids()[s], s == 0 ? 0x4000091u : 0x40000EAu + s - 1);
    EXPECT_EQ(r.activity()[s], 0);
  }
  for (u32 s = 0; s < 4; ++s) EXPECT_EQ(r.stage_parts()[s], 0x1000004u + s);
  EXPECT_EQ(r.floor_handle(), 0x200002Cu);
  EXPECT_EQ(r.floor_id(), 0x4000017u);
  EXPECT_EQ(r.body_id(), 0x7100001u);
  EXPECT_EQ(r.body(), body);
  EXPECT_EQ(r.template_ids()[0], 0x7100005u);
  EXPECT_EQ(r.template_ids()[1], 0x7100006u);
  EXPECT_EQ(r.template_ids()[2], 0x7100007u);
  EXPECT_EQ(r.count(), 9u);
  EXPECT_EQ(r.stage(), 0);
  EXPECT_EQ(r.stages(), 3);
  EXPECT_EQ(r.station(), 0);
  EXPECT_EQ(r.spin_speed(), 0.2f);
  EXPECT_EQ(r.word584(), 0.0f);
  EXPECT_EQ(r.level_height(), -8.0f);
  EXPECT_EQ(r.station_height(), -40.0f);
  EXPECT_EQ(r.phase_stamp(), 777u);
  EXPECT_EQ(r.table(), table);
  EXPECT_EQ(r.child_owner(), child_owner);
  EXPECT_EQ(r.level_objects(), level_objects);
  EXPECT_EQ(r.state(), 6);
  EXPECT_EQ(env()[kChallengeViewFlag], 0u);
  // The floor is lowered to the level height; every slot object goes to slot B 0's
  // position lowered by the image's value.
  EXPECT_EQ(Position(0x200002C), (std::array<f32, 3>{1.0f, -8.0f, 3.0f}));
  // These are slots 1 and 8 of table A and slot 8 of table B. Slot B 0 stands at (4, 5, 6), so a
  // drop of 2 gives y = 3 with x and z kept.
  for (const u32 h : {0x2000132u, 0x20000DAu, 0x200014Au}) {
    EXPECT_EQ(Position(h), (std::array<f32, 3>{4.0f, 3.0f, 6.0f})) << std::hex << h;
  }

  // Slot 0 is not taken out nor turned in the first pass but is placed with the rest.
  const std::vector<SceneCall> turns = CallsOf("HandleRotateAboutUp");
  // The loop below reads up to index 7 + 8 = 15. More turns may follow, so only a lower bound is
  // required.
  ASSERT_GE(turns.size(), 16u);
  // The first eight turns are slots 1 to 8 of table A and the next eight are the same slots of
  // table B, each by its own start angle. The log keeps floats as their bit patterns, hence the
  // bit_cast.
  for (u32 i = 1; i < 9; ++i) {
    EXPECT_EQ(turns[i - 1],
              (SceneCall{"HandleRotateAboutUp", {table, a[i], std::bit_cast<u32>(angles[i])}}));
    EXPECT_EQ(turns[7 + i],
              (SceneCall{"HandleRotateAboutUp",
                         {table, 0x200013Cu + 2 * (i - 1), std::bit_cast<u32>(angles[i])}}));
  }
  // The names given here are left out of the result. What remains are the calls made once or
  // twice, whose order can then be compared as a whole.
  const std::vector<std::string> order =
      Names({"HandleSetInWorld", "HandleRotateAboutUp", "ChildListFindById", "HandleGetPosition",
             "HandleSetModelPosition", "HandleResumeAnimation", "HandleSetTimedMode",
             "HandleGetModel", "ModelTreeForAllParts", "HandleSetLinkedValue",
             "HandleSetAnimationModes", "HandleStopAnimation"});
  // The component is built before anything else and cleared last. The members are set both before
  // and after the body restart, so the repeated name is expected.
  EXPECT_EQ(order, (std::vector<std::string>{
                       "ComponentShakeCtor", "LevelObjectFindById", "SimBodyClearIfRunningThunk",
                       "GroupChallengeSetAllMembers", "SimBodyRestartThunk",
                       "GroupChallengeSetAllMembers", "ComponentShakeClear"}));
  EXPECT_EQ(CallsOf("HandleSetLinkedValue")[0],
            (SceneCall{"HandleSetLinkedValue", {table, 0x20000CA, 0, std::bit_cast<u32>(10.0f)}}));
  EXPECT_EQ(CallsOf("HandleSetTimedMode")[0],
            (SceneCall{"HandleSetTimedMode", {table, 0x200011A, 0, 2, 1}}));
}

// Follows the global through a successful creation, an update and a failed creation. The global
// must end at 0, because the update uses it to decide whether there is a record to run.
TEST_F(AngleSlotRecordTest, AngleSlotRecordCreateStoresTheRecordOrZero) {
  PlantConstructedScene();
  const u32 made = CallStdcall(sym::game::AngleSlotRecordCreate.address, world);
  EXPECT_NE(made, 0u);
  EXPECT_EQ(env().Load<u32>(kTrackStateObjectC), made);
  EXPECT_EQ(env()[Guest<AngleSlotRecord>{made}].state(), 6);
  // The level's update runs on the record the global holds.
  ClearLog();
  CallCdecl<void>(sym::game::AngleSlotRecordRunCurrent.address);
  // The component lies 600 bytes into the record, so this address shows that the update reached
  // the record held by the global.
  EXPECT_EQ(CallsOf("ComponentShakeUpdate"),
            (std::vector<SceneCall>{{"ComponentShakeUpdate", {made + 600}}}));
  CallCdecl<void>(sym::game::CrtOperatorDelete.address, made);

  // The global still holds the address of the block just deleted. A refused allocation must
  // overwrite it with 0, or the next update would run on freed memory.
  FailAllocation(1);
  EXPECT_EQ(CallStdcall(sym::game::AngleSlotRecordCreate.address, world), 0u);
  EXPECT_EQ(env().Load<u32>(kTrackStateObjectC), 0u);
  // The level's update then runs nothing.
  ClearLog();
  CallCdecl<void>(sym::game::AngleSlotRecordRunCurrent.address);
  EXPECT_TRUE(log.empty());
}

// An exception halfway through construction has two things to undo: the component already built
// inside the block, and the block itself.
TEST_F(AngleSlotRecordTest, AngleSlotRecordCreateUndoesTheComponentAndBlockWhenConstructionRaises) {
  Env g = env();
  const u32 live = LiveBlocks();
  // The members are set only after the component's constructor has run, as the order checked in
  // the first test shows. Raising here therefore leaves a built component behind in an unfinished
  // record.
  Fake<void(u32, u32), Convention::kThiscall> raise(
      sym::game::GroupChallengeSetAllMembers.address,
      [](Env& inner, u32, u32) { testing::RaiseGameThrow(inner); });
  testing::CatchFrame catching(g);
  EXPECT_TRUE(
      catching.Catches([&] { CallStdcall(sym::game::AngleSlotRecordCreate.address, world); }));
  EXPECT_EQ(LiveBlocks(), live) << "the block is freed";
  EXPECT_EQ(CallsOf("ComponentShakeDtor").size(), 1u);
}

// The same block goes through the destructor twice, first with flag 2 and then with flag 1. The
// constructor is not run on it, as the test is about the flag and the component's address.
TEST_F(AngleSlotRecordTest, AngleSlotRecordDeletingDtorFreesOnlyWithBitZero) {
  const u32 live = LiveBlocks();
  const u32 block = CallCdecl(sym::game::CrtOperatorNew.address, AngleSlotRecord::kSize);
  ASSERT_EQ(LiveBlocks(), live + 1);
  EXPECT_EQ(CallThiscall(sym::game::AngleSlotRecordDeletingDtor.address, block, 2u), block);
  EXPECT_EQ(LiveBlocks(), live + 1) << "without bit 0 the memory stays";
  // The log is read before the second call, so exactly one entry is expected. The component is
  // destroyed even when the memory stays.
  EXPECT_EQ(CallsOf("ComponentShakeDtor"),
            (std::vector<SceneCall>{{"ComponentShakeDtor", {block + 600}}}));
  // The address comes back even though the block is freed by then, so it may be compared but not
  // read.
  EXPECT_EQ(CallThiscall(sym::game::AngleSlotRecordDeletingDtor.address, block, 1u), block);
  EXPECT_EQ(LiveBlocks(), live);
}

TEST_F(AngleSlotRecordTest, AngleSlotRecordDrawDebugBoxesDrawsTheSlotsFloorAndActor) {
  Env g = env();
  const ActorRecord a = Actor();
  // The maximum corner comes first and the minimum corner second.
  const f32 box[] = {2.0f, 3.0f, 4.0f, -2.0f, -3.0f, -4.0f};
  for (u32 k = 0; k < 6; ++k) a.box()[k] = box[k];
  R().count() = 2;
  std::vector<std::vector<f32>> drawn;
  // Stands in for the transform and records each box. A vertex takes 36 bytes, with its position
  // in the first 12 and its colour at byte 24.
  Fake<u32(u32, u32, u32, u32), Convention::kCdecl> transform(
      sym::game::Immediate3DTransform.address, [&](Env& e, u32 v, u32 n, u32 m, u32 flags) {
        std::vector<f32> corners;
        for (u32 i = 0; i < n; ++i) {
          for (u32 c = 0; c < 3; ++c) corners.push_back(e.Load<f32>(v + 36 * i + 4 * c));
          // The size is read before this box is added, so 2 means the third box, the floor's green
          // one.
          EXPECT_EQ(e.Load<u32>(v + 36 * i + 24), drawn.size() == 2 ? 0xFF00FF00u : 0xFFFF0000u)
              << drawn.size();
        }
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(m == 0, drawn.size() >= 2) << drawn.size();
        drawn.push_back(corners);
        // The box has been added by now, so 4 means the fourth call. Returning 0 there must stop
        // its drawing, which leaves four transforms but three indexed draws.
        return drawn.size() == 4 ? 0u : 1u;
      });
  CallThiscall<void>(sym::game::AngleSlotRecordDrawDebugBoxes.address, self);
  // Two slot boxes, the floor's green box and the actor's widened box (not drawn on).
  ASSERT_EQ(drawn.size(), 4u);
  // Vertex 5 starts at 5 x 3 = 15. Its x goes from 2 to 2.5 and its z from 4 to 4.5, while y goes
  // from -3 to -3.25, so the height is widened by less than the sides.
  const std::vector<f32> widened = drawn[3];
  // Vertex 5: x and z from the maximum corner, y from the minimum.
  EXPECT_EQ(widened[15], 2.5f);
  EXPECT_EQ(widened[16], -3.25f);
  EXPECT_EQ(widened[17], 4.5f);
  EXPECT_EQ(widened[0], -2.5f);
  EXPECT_EQ(CallsOf("Immediate3DDrawIndexed").size(), 3u);
  const u32 indices = CallsOf("Immediate3DDrawIndexed")[0].words[1];
  // Twelve edges as index pairs: the loop 0-1-3-2, the loop 4-5-7-6, then the four edges that join
  // them.
  const u16 edges[] = {0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7, 7, 6, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7};
  for (u32 k = 0; k < 24; ++k) EXPECT_EQ(g.Load<u16>(indices + 2 * k), edges[k]) << k;
  EXPECT_EQ(CallsOf("ChildGetBox")[0].words[1], 0x4000017u);
  EXPECT_EQ(CallsOf("DrawBoxOutline")[0].words[2], 0xFF123456u);
  EXPECT_EQ(CallsOf("HandleUpdateTransform")[2],
            (SceneCall{"HandleUpdateTransform", {table, 0x200002C, 1, 12, 0}}));
}

}  // namespace
}  // namespace qv::game::angle_slot_record_test
