// The lane levels' record: construction on a used block with its thirteen sound loads, a
// load raising inside the frame, teardown and deletion, the display reset in stage 11 and
// 12, the slot switch over every slot, and the state helpers' edge cases.

#include "game/levels/level_record.h"

#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/matrix.h"
#include "game/levels/testing/level_record_fixture.h"
#include "game/testing/guest_throw.h"
#include "symbols/image.h"

namespace qv::game::level_record_test {
namespace {

using testing::SceneCall;

// Just a recognisable address: the constructor has to copy it into the record, and the test does
// not read through it.
constexpr u32 kModelTrees = 0x5A5A0;
// Four 0xCD fill bytes read as one word; a field that still holds this was not written by the
// constructor.
constexpr u32 kUsed = 0xCDCDCDCD;

class LevelRecordTest : public testing::LevelRecordFixture {
 protected:
  // Reads by byte offset and not through the accessors, so the tests also pin the record's layout.
  u32 Word(u32 offset) { return env().Load<u32>(record + offset); }
};

TEST_F(LevelRecordTest, LevelRecordCtorOnAUsedBlockFillsItsTablesAndLoadsTheSoundsInOrder) {
  Env g = env();
  // Filling the whole block with a nonzero byte separates fields the constructor sets to 0 from
  // fields it leaves alone.
  for (u32 i = 0; i < LevelRecord::kSize; ++i) g.Store<u8>(record + i, 0xCD);
  World().model_trees() = Guest<TextureEffectTable>{kModelTrees};
  EXPECT_EQ(CallThiscall(sym::game::LevelRecordCtor.address, record), record);
  const std::vector<u32> rows = {0x20001AC, 0x20001B0, 0x20001AC, 0x20001B8, 0x20001B4,
                                 0x20001B4, 0x20001AC, 0x20001AC, 0x20001B4};
  const std::vector<u32> last = {0x20001AE, 0x20001B2, 0x20001AE, 0x200025C, 0x20001B4,
                                 0x20001B4, 0x20001AE, 0x20001AE, 0x20001BA};
  // Each mode's row is nine words, 36 bytes; modes 0 and 1 hold equal rows and mode 2 has its own.
  for (u32 k = 0; k < 9; ++k) {
    EXPECT_EQ(Word(1648 + 4 * k), rows[k]);
    EXPECT_EQ(Word(1648 + 36 + 4 * k), rows[k]);
    EXPECT_EQ(Word(1648 + 72 + 4 * k), last[k]);
  }
  EXPECT_EQ(Word(640), 0x20001BCu);
  EXPECT_EQ(Word(644), 0x20001BEu);
  // Lane k's reward, target, companion and node words by mode.
  const u32 lanes[4][12] = {{0x2000166, 0x200016E, 0x2000176, 0x20001C4, 0x20001CC, 0x20001D4,
                             0x20001DC, 0x20001E4, 0x20001EC, 0x4000124, 0x4000128, 0x400012C},
                            {0x2000164, 0x2000170, 0x2000174, 0x20001C6, 0x20001CE, 0x20001D6,
                             0x20001DE, 0x20001E6, 0x20001EE, 0x4000125, 0x4000129, 0x400012D},
                            {0x2000162, 0x200016A, 0x2000172, 0x20001C8, 0x20001D0, 0x20001D8,
                             0x20001E0, 0x20001E8, 0x20001F0, 0x4000126, 0x400012A, 0x400012E},
                            {0x2000168, 0x200016C, 0x2000178, 0x20001CA, 0x20001D2, 0x20001DA,
                             0x20001E2, 0x20001EA, 0x20001F2, 0x4000127, 0x400012B, 0x400012F}};
  for (u32 k = 0; k < 4; ++k) {
    // A lane is 112 bytes with its words from +12: lane 1's first target word, i = 3, is at 768 +
    // 112 + 12 + 12 = 904.
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(Word(768 + 112 * k + 12 + 4 * i), lanes[k][i]);
    EXPECT_EQ(Word(768 + 112 * k), kUsed) << "the lane's points are dealt later";
  }
  EXPECT_EQ(Word(1216), 0x7100000u);
  // Entries are 128 bytes apart, with the id at +0 and the active flag at +120, which construction
  // must leave untouched.
  for (u32 e = 0; e < 5; ++e) {
    EXPECT_EQ(Word(128 * e), 0x7100020u);
    EXPECT_EQ(Word(128 * e + 120), kUsed);
  }
  EXPECT_EQ(Word(1580), 0x20001FCu);
  EXPECT_EQ(Word(1584), 0x20001FEu);
  EXPECT_EQ(Word(1620), table);
  EXPECT_EQ(Word(1612), level_objects);
  EXPECT_EQ(Word(1616), kModelTrees);
  EXPECT_EQ(Word(1832), 11u);
  // The launch count and the two clocks are the fields that start at 0.
  for (const u32 offset : {1600u, 1604u, 1608u}) EXPECT_EQ(Word(offset), 0u);
  // These words keep the fill; the one at 1856 is cleared later, by the display reset.
  for (const u32 offset : {1596u, 1828u, 1568u, 1856u}) EXPECT_EQ(Word(offset), kUsed);
  // The whole log is compared, so the order counts: the component first, then thirteen loads, then
  // one audio update. The twelve mode records step by 36 bytes, and the moving sound's record lies
  // 40 bytes before the first of them.
  std::vector<SceneCall> expected = {{"ComponentShakeCtor", {record + 1624}}};
  for (u32 n = 0; n < 12; ++n)
    expected.push_back({"AudioLoadRequest", {0x2BC344, 0x335988 + 36 * n}});
  expected.push_back({"AudioLoadRequest", {0x2BC338, 0x335960}});
  expected.push_back({"UpdateAudioState", {26}});
  EXPECT_EQ(log, expected);
  EXPECT_EQ(g[kLevelSoundsLoaded], 1u);
}

TEST_F(LevelRecordTest, LevelRecordCtorRaisingInASoundLoadDestroysTheComponent) {
  Env g = env();
  // The very first load raises, at a point where the component is built and the frame is in state
  // 0.
  testing::Fake<void(u32, u32), Convention::kCdecl> load(
      sym::game::AudioLoadRequest.address,
      [](Env& inner, u32, u32) { testing::RaiseGameThrow(inner); });
  testing::CatchFrame catching(g);
  EXPECT_TRUE(catching.Catches([&] { CallThiscall(sym::game::LevelRecordCtor.address, record); }));
  // The unwind must destroy the component exactly once, at its address inside the record.
  EXPECT_EQ(CallsOf("ComponentShakeDtor"),
            (std::vector<SceneCall>{{"ComponentShakeDtor", {record + 1624}}}));
}

TEST_F(LevelRecordTest, LevelRecordDtorStoresEachStopResultThenDestroysTheComponent) {
  Env g = env();
  // Set beforehand so that the 0 read at the end shows the destructor cleared it.
  g[kLevelSoundsLoaded] = 1;
  CallThiscall<void>(sym::game::LevelRecordDtor.address, record);
  std::vector<SceneCall> expected;
  // In this scene a stop returns 0xFFFFFFFF, so finding that word in each record proves the result
  // was stored back. The sounds go in the order they were loaded, and the component comes last.
  for (u32 n = 0; n < 12; ++n) {
    expected.push_back({"StopSoundHandle", {0x335988 + 36 * n, 0}});
    EXPECT_EQ(g.Load<u32>(0x335988 + 36 * n), 0xFFFFFFFFu);
  }
  expected.push_back({"StopSoundHandle", {0x335960, 0}});
  expected.push_back({"ComponentShakeDtor", {record + 1624}});
  EXPECT_EQ(log, expected);
  EXPECT_EQ(g.Load<u32>(0x335960), 0xFFFFFFFFu);
  EXPECT_EQ(g[kLevelSoundsLoaded], 0u);
}

TEST_F(LevelRecordTest, LevelDeleteCurrentFreesTheRecordOnceAndClearsTheGlobal) {
  Env g = env();
  g.Store<u32>(kTrackFlaggedObject.address, 0);
  CallCdecl<void>(sym::game::LevelDeleteCurrent.address);
  EXPECT_TRUE(log.empty()) << "the global already 0";
  // No constructor runs on this block; the destructor needs just the component's address inside it
  // and the global sound records.
  const u32 block = CallCdecl(sym::game::CrtOperatorNew.address, LevelRecord::kSize);
  const u32 live = LiveBlocks();
  // With flags 0 the record is destroyed but the block stays allocated, so the live count holds
  // and the same block can be deleted again below.
  EXPECT_EQ(CallThiscall(sym::game::LevelRecordDeletingDtor.address, block, 0u), block);
  EXPECT_EQ(LiveBlocks(), live);
  g.Store<u32>(kTrackFlaggedObject.address, block);
  // This path passes flag 1, so the count drops by one and the global goes back to 0.
  CallCdecl<void>(sym::game::LevelDeleteCurrent.address);
  EXPECT_EQ(LiveBlocks(), live - 1);
  EXPECT_EQ(g.Load<u32>(kTrackFlaggedObject.address), 0u);
  // One destruction came from the direct call with flags 0 and one from the delete through the
  // global; the first call, with the global at 0, added none.
  EXPECT_EQ(CallsOf("ComponentShakeDtor").size(), 2u);
}

// A record built on a fresh block and reset in stage 11 shows mode 0's slot-4 object at the
// stage-11 position; in stage 12 it shows slot 0 of its mode at the mode's position.
TEST_F(LevelRecordTest, LevelResetDisplayScalesByEightKeepingTheStagePosition) {
  // The reset looks up handles in the record's own table, so construction has to come first.
  CallThiscall(sym::game::LevelRecordCtor.address, record);
  // These two handles cover both cases: slot 4 is 0x20001B4 and slot 0 is 0x20001AC, in mode 0 and
  // mode 1 alike.
  for (const u32 h : {0x20001ACu, 0x20001B4u}) AddObject(h);
  struct Case {
    s32 stage, mode;
    u32 shown;
    std::array<f32, 3> position;
  } cases[] = {{11, 0, 4, {-4.5f, 6.25f, 7.75f}}, {12, 1, 0, {11.0f, 22.0f, 13.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    const LevelRecord r = R();
    r.stage() = c.stage;
    r.mode() = c.mode;
    // A slot other than 4, to show that the reset hides slot 4's object and not that of the slot
    // stored before.
    r.slot() = 1;
    // Stale values everywhere show that the matrix is set to identity before the scale: scaling
    // the 3.0 left there would give 24.0 and not 8.0 on the diagonal.
    for (u32 i = 0; i < 16; ++i) env().Store<f32>(r.display_matrix() + 4 * i, 3.0f);
    // The six words the reset must clear start at 9, so the zero check at the end cannot pass by
    // chance.
    for (const u32 offset : {1844u, 1836u, 1824u, 1848u, 1852u, 1856u})
      env().Store<u32>(record + offset, 9);
    for (const u32 h : {0x20001ACu, 0x20001B4u}) ObjectOf(h).in_world() = 1;
    ClearLog();
    CallThiscall<void>(sym::game::LevelResetDisplay.address, record);
    const Matrix m = env()[Guest<Matrix>{r.display_matrix()}];
    // Matrix rows are 16 bytes apart; the 3 by 3 part must be 8.0 on the diagonal and 0 elsewhere.
    for (u32 row = 0; row < 3; ++row) {
      for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(env().Load<f32>(m.Address() + 16 * row + 4 * k), row == k ? 8.0f : 0.0f);
      }
    }
    for (u32 k = 0; k < 3; ++k) EXPECT_EQ(m.position()[k], c.position[k]);
    EXPECT_EQ(m.flags() & kMatrixTypeBits, 0u) << "marked changed";
    EXPECT_EQ(r.slot(), static_cast<s32>(c.shown));
    const u32 slot4 = DisplayHandle(env(), Self(), static_cast<u32>(c.mode), 4);
    const u32 shown = DisplayHandle(env(), Self(), static_cast<u32>(c.mode), c.shown);
    // In stage 11 the same object is hidden and shown again, so it must end up in the world.
    EXPECT_EQ(ObjectOf(shown).in_world(), 1u);
    if (c.shown != 4) {
      EXPECT_EQ(ObjectOf(slot4).in_world(), 0u) << "slot 4 was current";
    }
    const auto in_world = CallsOf("HandleSetInWorld");
    // The switch itself makes two of these calls and arming the object adds another, so the count
    // is a lower bound and just the first call is pinned.
    ASSERT_GE(in_world.size(), 2u);
    EXPECT_EQ(in_world[0], (SceneCall{"HandleSetInWorld", {table, slot4, 0, 0}}));
    for (const u32 offset : {1844u, 1836u, 1824u, 1848u, 1852u, 1856u}) EXPECT_EQ(Word(offset), 0u);
  }
}

TEST_F(LevelRecordTest, LevelSwitchDisplaySlotArmsBySlotCaseAndShowsTheNextModeInSlot5) {
  PlantDisplayTable();
  // Slots 0 to 6 reach the labels in order, slot 7 a stray word, slot 8 the first label.
  const u32 stray =
      PlantCases(kDisplaySlotTable,
                 std::vector<u32>{0xB1136, 0xB1150, 0xB1167, 0xB117E, 0xB1195, 0xB11AC, 0xB11C1});
  // Word 8 sits at byte 32, so slot 8 arms with the first value.
  env().Store<u32>(kDisplaySlotTable + 32, 0xB1136);
  ASSERT_EQ(stray, 7u);
  // Mode 0 with slot 5 shows row 1's object but arms it with mode 0's last value, because the case
  // for mode 2 does not apply. Slot 9 is past the cases and also gets the last value; in mode 1
  // its handle is the word at row 2, slot 0.
  struct Case {
    s32 mode;
    u32 slot, row;
    f32 value;
  } cases[] = {{0, 0, 0, ArmValue(0, 0)}, {1, 1, 1, ArmValue(1, 1)}, {0, 2, 0, ArmValue(0, 2)},
               {0, 3, 0, ArmValue(0, 3)}, {0, 4, 0, ArmValue(0, 4)}, {0, 5, 1, ArmValue(0, 4)},
               {1, 5, 2, ArmValue(1, 4)}, {0, 6, 0, ArmValue(0, 4)}, {2, 8, 2, ArmValue(2, 0)},
               {1, 9, 1, ArmValue(1, 4)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    R().mode() = c.mode;
    R().slot() = 3;
    ClearLog();
    CallThiscall<void>(sym::game::LevelSwitchDisplaySlot.address, record, c.slot);
    // The planted handles encode their place, 0x100 + 16 * mode + slot: leaving slot 3 in mode 1
    // is 0x113.
    const u32 leaving = 0x100 + 16 * static_cast<u32>(c.mode) + 3;
    const u32 h = DisplayHandle(env(), Self(), c.row, c.slot);  // slot 9 reads the next row
    const u32 v = Bits(c.value);
    // The first two calls and the last one come from the switch; the six between them come from
    // arming the object with the case's value. That is why the new object enters the world twice
    // and its animation is stopped twice.
    EXPECT_EQ(log, (std::vector<SceneCall>{{"HandleSetInWorld", {table, leaving, 0, 0}},
                                           {"HandleSetInWorld", {table, h, 1, 0}},
                                           {"HandleSetAnimationModes", {table, h, 1}},
                                           {"HandleSetTimedMode", {table, h, 0, 1, 1}},
                                           {"HandleSetFlag4", {table, h, 1}},
                                           {"HandleSetLinkedValue", {table, h, 0, v}},
                                           {"HandleSetInWorld", {table, h, 1, 0}},
                                           {"HandleStopAnimation", {table, h}},
                                           {"HandleStopAnimation", {table, h}}}));
    EXPECT_EQ(R().slot(), static_cast<s32>(c.slot));
  }
  // Mode 2's own case arms with 8.0 (its row 3 lies past the table, in the display matrix).
  R().mode() = 2;
  // Row 3, slot 5 is byte 108 + 20 from the table's start, so a known handle is planted there for
  // the lookup to find.
  env().Store<u32>(record + 1648 + 108 + 20, 0x777);
  ClearLog();
  CallThiscall<void>(sym::game::LevelSwitchDisplaySlot.address, record, 5u);
  EXPECT_EQ(CallsOf("HandleSetLinkedValue"),
            (std::vector<SceneCall>{{"HandleSetLinkedValue", {table, 0x777, 0, Bits(8.0f)}}}));
  // A stray word leaves after the two world changes; the slot stays.
  R().mode() = 0;
  R().slot() = 3;
  ClearLog();
  // Slot 7 holds the stray word, so no arming call follows and slot 3 remains the stored one.
  CallThiscall<void>(sym::game::LevelSwitchDisplaySlot.address, record, 7u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"HandleSetInWorld", "HandleSetInWorld", "stray"}));
  EXPECT_EQ(R().slot(), 3);
}

TEST_F(LevelRecordTest, LevelClearActorFlagsAfterDelayActsOnlyPastOneSecondUnsigned) {
  // Exactly 1000 ms is too early and 1001 ms acts. A clock of 5 against a start of 10 wraps to
  // 0xFFFFFFFB, which counts as past the delay.
  struct Case {
    u32 clock, entered;
    bool acts;
  } cases[] = {{2000, 1000, false}, {2001, 1000, true}, {5, 10, true}, {1000, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    R().clock() = c.clock;
    R().state_time() = c.entered;
    ClearLog();
    CallThiscall<void>(sym::game::LevelClearActorFlagsAfterDelay.address, record);
    const std::vector<SceneCall> acted = {{"SetFlagGroup", {actor, 0, 0}},
                                          {"StageActorSetSequence", {record, 1}}};
    EXPECT_EQ(log, c.acts ? acted : std::vector<SceneCall>{});
  }
  // Enabling has no delay: it acts at once, with 1 as the last argument.
  CallThiscall<void>(sym::game::LevelEnableActorFlags.address, record);
  EXPECT_EQ(log.back(), (SceneCall{"SetFlagGroup", {actor, 0, 1}}));
}

TEST_F(LevelRecordTest, ActorActionInRange19To32TakesBothEndsAndNoNegative) {
  // Both ends and their outer neighbours are tried, and -19 would count as inside if the sign were
  // dropped.
  for (const auto& [action, in] : std::vector<std::pair<s32, u32>>{
           {18, 0}, {19, 1}, {25, 1}, {32, 1}, {33, 0}, {-1, 0}, {-19, 0}}) {
    Actor().index() = action;
    // The record address is 0 because the check reads the current actor and not the record.
    EXPECT_EQ(CallThiscall(sym::game::ActorActionInRange19To32.address, 0u), in) << action;
  }
}

TEST_F(LevelRecordTest, LevelUpdateActiveEntriesVisitsTheActiveOnesInOrder) {
  // Entry 3 is marked before entry 1, yet the log must list entry 1 first: the visit goes by
  // index. Each call carries the entry's address, 128 bytes per index, and the index itself.
  for (const u32 e : {3u, 1u}) env().Store<u32>(record + 128 * e + 120, 1);
  CallThiscall<void>(sym::game::LevelUpdateActiveEntries.address, record);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"StageActorUpdateShot", {record, record + 128, 1}},
                                         {"StageActorUpdateShot", {record, record + 384, 3}}}));
}

TEST_F(LevelRecordTest, LevelSignalStage13AndLevelAdvanceStage11ActOnlyInTheirStage) {
  R().clock() = 4321;
  // Stage 12 belongs to neither method, so both must return without a call.
  R().stage() = 12;
  CallThiscall<void>(sym::game::LevelSignalStage13.address, record);
  CallThiscall<void>(sym::game::LevelAdvanceStage11.address, record);
  EXPECT_TRUE(log.empty());
  R().stage() = 13;
  CallThiscall<void>(sym::game::LevelSignalStage13.address, record);
  EXPECT_EQ(R().stamp(), 4321u);
  EXPECT_EQ(R().signalled(), 1);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"UpdateAudioState", {28}}}));

  // Stage 11 fetches its object and places it at the display; a level without it keeps 0.
  const u32 position = R().display_position().Address();
  for (u32 k = 0; k < 3; ++k) R().display_position()[k] = 1.5f * static_cast<f32>(k + 1);
  const std::vector<u32> at = {Bits(1.5f), Bits(3.0f), Bits(4.5f)};
  // The missing object comes first: the stage still becomes 12 and the audio update still follows,
  // without the three calls on the object. The stage is put back to 11 each time, as the method
  // acts in no other.
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present);
    const u32 object = present ? AddLevelObject(0x7100023) : 0;
    R().stage() = 11;
    ClearLog();
    CallThiscall<void>(sym::game::LevelAdvanceStage11.address, record);
    EXPECT_EQ(R().stage(), 12);
    EXPECT_EQ(R().stage_object(), object);
    std::vector<SceneCall> expected = {{"LevelObjectFindById", {level_objects, 0x7100023}}};
    if (present) {
      expected.push_back({"SetMember106Thunk", {object, 1}});
      expected.push_back({"SimBodyClearThunk", {object}});
      // The scene logs the position's address and also the three floats found there, so the entry
      // shows what the object was placed with.
      expected.push_back(
          {"LevelObjectSetTransform", {level_objects, object, position, at[0], at[1], at[2]}});
    }
    expected.push_back({"UpdateAudioState", {27}});
    EXPECT_EQ(log, expected);
  }
}

TEST_F(LevelRecordTest, LevelPlaceActorAtCurrentPointOrientsOnlyAtAListedPoint) {
  // The child lists three points, so index 2 is the last valid one and index 3 is just past the
  // end.
  const u32 node = AddChild(0x4000050, 0x300, 3);
  // The node's word at +236 leads to its point list, which in turn holds the address of the first
  // point.
  const u32 first =
      env().Load<u32>(env()[Guest<testing::ScenePointList>{env().Load<u32>(node + 236)}].first());
  // Points are 172 bytes apart with the position floats at +52, so the third point gets 2, 3 and 4
  // at byte 396 and on.
  for (u32 k = 0; k < 3; ++k)
    env().Store<f32>(first + 2 * 172 + 52 + 4 * k, 2.0f + static_cast<f32>(k));
  // The cases are no request, a listed point, an index equal to the count, and an id that no child
  // has.
  struct Case {
    u32 request, id, spot;
    bool orients;
  } cases[] = {{0, 0x4000050, 2, false},
               {1, 0x4000050, 2, true},
               {1, 0x4000050, 3, false},
               {1, 0x4000051, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spot);
    Actor().restarted() = c.request;
    Actor().id() = c.id;
    Actor().spot() = c.spot;
    ClearLog();
    CallThiscall<void>(sym::game::LevelPlaceActorAtCurrentPoint.address, record);
    // The request ends up cleared in each case, including those where the node or the point is not
    // found.
    EXPECT_EQ(Actor().restarted(), 0u);
    if (c.request == 0) {
      EXPECT_TRUE(log.empty());
      continue;
    }
    // With a request set, the reset and the lookup happen whether or not a point follows.
    std::vector<SceneCall> expected = {{"StageActorReset", {record}},
                                       {"ChildListFindById", {child_owner, c.id}}};
    if (c.orients) {
      // The arguments after the actor are the fixed direction 0, 0, -1 and then the point's
      // position.
      expected.push_back(
          {"OrientActorMatrix", {actor, 0, 0, Bits(-1.0f), Bits(2.0f), Bits(3.0f), Bits(4.0f)}});
    }
    EXPECT_EQ(log, expected);
  }
}

}  // namespace
}  // namespace qv::game::level_record_test
