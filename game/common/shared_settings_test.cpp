// The shared settings globals as their setters and readers leave them, and the three
// controller layouts.

#include "game/common/shared_settings.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/game/common.h"
#include "symbols/table.h"

namespace qv::game::shared_settings_test {
namespace {

using testing::GameFixture;

using SharedSettings = GameFixture;

// The colour is one word with red in the low byte and alpha in the top byte: alpha 1 with the
// other channels 0 reads back as 0x01000000.
constexpr u32 kColour = 0x339328;
constexpr u32 kColourEnable = 0x33939C;

// The three calls build on each other. The second shows that all zero clears the enable word while
// the earlier red stays in the colour word. The third shows that alpha alone counts as a colour:
// black with alpha 1 replaces the red and switches the enable word on again.
TEST_F(SharedSettings, SetGlobalColourAllZeroOnlySwitchesItOff) {
  Env g = env();
  CallCdecl<void>(sym::game::SetGlobalColour.address, 0xFF, 0, 0, 0xFF);
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(g.Load<u32>(kColour), 0xFF0000FFu);
  EXPECT_EQ(g.Load<u32>(kColourEnable), 1u);
  CallCdecl<void>(sym::game::SetGlobalColour.address, 0, 0, 0, 0);
  EXPECT_EQ(g.Load<u32>(kColour), 0xFF0000FFu) << "the red kept";
  EXPECT_EQ(g.Load<u32>(kColourEnable), 0u);
  CallCdecl<void>(sym::game::SetGlobalColour.address, 0, 0, 0, 1);
  EXPECT_EQ(g.Load<u32>(kColour), 0x01000000u);
  EXPECT_EQ(g.Load<u32>(kColourEnable), 1u);
}

// The slots' words start at 0x339364, four bytes apart, so slot 3's word is at 0x339370, and a
// non-zero word there counts as present. Slot 2's word is not planted, so the first call rests on
// it reading as absent in a fresh fixture.
TEST_F(SharedSettings, SelectSlotIfPresentKeepsTheSelectionOfAnAbsentSlot) {
  Env g = env();
  g.Store<u32>(0x339364 + 4 * 3, 0x100);  // slot 3 present
  // A selection of 9 matches neither slot tried, so a selection written for the absent slot 2
  // would show.
  g.Store<u8>(0x3393A0, 9);
  EXPECT_EQ(CallCdecl(sym::game::SelectSlotIfPresent.address, 2), 0u);
  EXPECT_EQ(g.Load<u8>(0x3393A0), 9);
  EXPECT_EQ(CallCdecl(sym::game::SelectSlotIfPresent.address, 3), 1u);
  EXPECT_EQ(g.Load<u8>(0x3393A0), 3);
}

// One call yields the result twice, as the integer -7 in eax and as the double -7.0 on the x87
// stack.
TEST_F(SharedSettings, SetSharedIntGivesTheValueInEaxAndOnTheX87Stack) {
  const u32 top = ctx.fpu_top;
  EXPECT_EQ(CallCdecl<f64>(sym::game::SetSharedInt.address, -7), -7.0);
  EXPECT_EQ(ctx.eax, static_cast<u32>(-7));
  // The stack top must be back where it was once the result has been taken, so a push too many or
  // too few shows here.
  EXPECT_EQ(ctx.fpu_top, top);
  EXPECT_EQ(env().Load<s32>(0x339358), -7);
}

// A routine of words: its stack words, what it gives, and the words it leaves.
struct Stored {
  u32 address;
  u32 value;
};
// The words in before are planted ahead of the call and those in after are compared behind it.
// When keeps_eax is true the result word is not looked at.
struct WordCase {
  u32 entry;
  std::vector<u32> args;
  bool keeps_eax;
  u32 result;
  std::vector<Stored> after;
  std::vector<Stored> before = {};
};
// Fills the result column of rows whose keeps_eax is true, where the loop never compares it.
constexpr u32 kNoResult = 0;

TEST_F(SharedSettings, SetGlobalPairAndTheOtherSharedWordRoutines) {
  // SetSharedPairC also clears the two words behind its pair, so both are planted non-zero first;
  // otherwise a missing clear would go unseen. SetGlobalTableWord takes the value first and the
  // index second: 15 with index 5 lands at 0x33B2B8 + 5 * 4, which is +20. GetGlobalRecordWord
  // follows a pointer: the word at 0x33B1F8 is made to point at 0x336000 and the result comes from
  // +4 of that record.
  const WordCase cases[] = {
      {sym::game::SetGlobalPair.address, {1, 2}, true, kNoResult, {{0x339510, 1}, {0x339514, 2}}},
      {sym::game::SetSharedPairB.address, {3, 4}, true, kNoResult, {{0x33935C, 3}, {0x339360, 4}}},
      {sym::game::SetSharedPairC.address,
       {5, 6},
       true,
       kNoResult,
       {{0x33938C, 5}, {0x339390, 6}, {0x339394, 0}, {0x339398, 0}},
       {{0x339394, 0x77}, {0x339398, 0x88}}},
      {sym::game::SetSharedTriple.address,
       {7, 8, 9},
       true,
       kNoResult,
       {{0x2DB43C, 7}, {0x2DB440, 8}, {0x2DB444, 9}}},
      {sym::game::SetGlobalWord<0x1349A>.address,
       {0x3F800000},
       false,
       0x3F800000,
       {{0x2DB424, 0x3F800000}}},
      {sym::game::SetGlobalWord<0x1266C>.address, {11}, false, 11, {{0x2DB428, 11}}},
      {sym::game::SetGlobalWord<0x1331E>.address, {12}, false, 12, {{0x33B360, 12}}},
      {sym::game::SetGlobalWord<0x135EE>.address, {13}, false, 13, {{0x333488, 13}}},
      {sym::game::SetGlobalWord<0x139D1>.address, {14}, false, 14, {{0x333344, 14}}},
      {sym::game::SetGlobalTableWord<0x12EF5>.address,
       {15, 5},
       true,
       kNoResult,
       {{0x33B2B8 + 20, 15}}},
      {sym::game::GetGlobalWord<0x12DF6>.address, {}, false, 21, {}, {{0x33300C, 21}}},
      {sym::game::GetGlobalWord<0x12FF9>.address, {}, false, 22, {}, {{0x2CF974, 22}}},
      {sym::game::GetGlobalWord<0x132BF>.address, {}, false, 23, {}, {{0x332924, 23}}},
      {sym::game::GetGlobalWord<0x1363E>.address, {}, false, 24, {}, {{0x333010, 24}}},
      {sym::game::GetGlobalRecordWord<0x13CD8>.address,
       {},
       false,
       25,
       {},
       {{0x33B1F8, 0x336000}, {0x336004, 25}}},
      {sym::game::GlobalAddress<0x12C25>.address, {}, false, 0x33348C, {}},
      {sym::game::GlobalAddress<0x13D2D>.address, {}, false, 0x333490, {}},
      {sym::game::GlobalAddress<0x12D29>.address, {}, false, 0x333494, {}},
      {sym::game::CameraFrameDeltaCell.address, {}, false, 0x2D3CCC, {}},
      {sym::game::AsyncReadCompletion.address, {1, 2, 3}, true, kNoResult, {{0x33AFFC, 1}}},
      {sym::game::SyncReadCompletion.address, {1, 2, 3}, true, kNoResult, {{0x33AFF0, 1}}},
      {sym::game::ClearGlobalWord<0x11B7C>.address,
       {},
       true,
       kNoResult,
       {{0x333010, 0}},
       {{0x333010, 5}}},
      {sym::game::ClearGlobalWord<0x11B81>.address,
       {},
       true,
       kNoResult,
       {{0x332FF0, 0}},
       {{0x332FF0, 5}}},
      {sym::game::SnapshotInputWord.address,
       {},
       false,
       0x20000001,
       {{0x334E9C, 0x20000001}},
       {{0x32FE20, 0x20000001}}},
  };
  Env g = env();
  // Memory is not reset between rows, so a row has to plant what its routine reads. For example, a
  // reader row leaves 24 at 0x333010, and the later row that clears this word plants 5 there
  // first.
  for (const WordCase& c : cases) {
    SCOPED_TRACE(FindSymbol(c.entry)->name);
    for (const Stored& s : c.before) g.Store<u32>(s.address, s.value);
    // The calling convention comes from the symbol table, which lets one loop call routines of
    // different shapes.
    const qv::testing::CallResult r =
        CallAtTableShape(FindSymbol(c.entry)->shape.convention, c.entry, c.args);
    if (c.keeps_eax) {
      EXPECT_TRUE(KeepsEax());
    } else {
      EXPECT_EQ(r.eax, c.result);
    }
    for (const Stored& s : c.after)
      EXPECT_EQ(g.Load<u32>(s.address), s.value) << std::hex << s.address;
  }
}

// Three different values at the source and three separate output words make a swapped or repeated
// pointer visible.
TEST_F(SharedSettings, GetSharedTripleAndTheFloatReaders) {
  Env g = env();
  g.Store<u32>(0x2DB43C, 31);
  g.Store<u32>(0x2DB440, 32);
  g.Store<u32>(0x2DB444, 33);
  const u32 out = Allocate(12);
  CallCdecl<void>(sym::game::GetSharedTriple.address, out, out + 4, out + 8);
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(g.Load<u32>(out), 31u);
  EXPECT_EQ(g.Load<u32>(out + 4), 32u);
  EXPECT_EQ(g.Load<u32>(out + 8), 33u);

  // These are the cells that SetGlobalWord<0x1349A> and SetGlobalWord<0x1266C> store as plain
  // words. The floats used are exact in binary, so comparing them with equality holds.
  g.Store<f32>(0x2DB424, 1.25f);
  g.Store<f32>(0x2DB428, -3.5f);
  PlantF32At(0x2B9B30, 0.75f);
  EXPECT_EQ(CallCdecl<f32>(sym::game::GetGlobalFloat<0x1306C>.address), 1.25f);
  EXPECT_EQ(CallCdecl<f32>(sym::game::GetGlobalFloat<0x1380A>.address), -3.5f);
  EXPECT_EQ(CallCdecl<f32>(sym::game::GetSharedFloatConstant.address), 0.75f);
}

// The words that the layouts may fill, in address order. They are not contiguous, and masks[i] of
// a case belongs to kBindings[i], so the two lists must keep the same order.
constexpr u32 kBindings[] = {0x34EF14, 0x34EF38, 0x34EF3C, 0x34EF80, 0x34EF84, 0x34EF88,
                             0x34EF8C, 0x34EF90, 0x34EF94, 0x34EF98, 0x34EF9C};

TEST_F(SharedSettings, SetControllerLayoutFillsTheBindingTable) {
  struct Case {
    std::vector<u8> layouts;  // selected in this order
    u32 masks[11];
  };
  // Layout 1 leaves the last entry alone: started from zeros it stays 0, but after layout 0 it
  // still holds that layout's 0x8. Layouts 3 and 255 must change nothing, which shows both over
  // layout 2's masks and, for 3, over a cleared table.
  const Case cases[] = {
      {{0}, {0x10, 0x40, 0x4, 0x80, 0x200, 0x100, 0x1, 0x800, 0x2, 0x20, 0x8}},
      {{1}, {0x20, 0x80, 0x4, 0x40, 0x200, 0x100, 0x1, 0x800, 0x2, 0x10, 0}},
      {{0, 1}, {0x20, 0x80, 0x4, 0x40, 0x200, 0x100, 0x1, 0x800, 0x2, 0x10, 0x8}},
      {{2}, {0x10, 0x40, 0x4, 0x20, 0x200, 0x100, 0x1, 0x400, 0x2, 0x80, 0x8}},
      {{2, 3}, {0x10, 0x40, 0x4, 0x20, 0x200, 0x100, 0x1, 0x400, 0x2, 0x80, 0x8}},
      {{2, 255}, {0x10, 0x40, 0x4, 0x20, 0x200, 0x100, 0x1, 0x400, 0x2, 0x80, 0x8}},
      {{3}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  Env g = env();
  for (const Case& c : cases) {
    // The whole span is cleared before each case. Without this the {1} case would find the 0x8
    // that the {0} case left in the last entry.
    for (u32 at = 0x34EF14; at <= 0x34EF9C; at += 4) g.Store<u32>(at, 0);
    for (u8 layout : c.layouts) {
      SCOPED_TRACE(::testing::Message() << "layout " << int{layout});
      CallCdecl<void>(sym::game::SetControllerLayout.address, layout);
      EXPECT_TRUE(KeepsEax());
    }
    for (u32 i = 0; i < 11; ++i) {
      EXPECT_EQ(g.Load<u32>(kBindings[i]), c.masks[i])
          << "last layout " << int{c.layouts.back()} << " entry " << std::hex << kBindings[i];
    }
    // These four words lie inside the cleared span but are not binding entries, so they must still
    // be 0; a layout writing past the entry at 0x34EF3C would show here.
    for (u32 at = 0x34EF40; at <= 0x34EF4C; at += 4) EXPECT_EQ(g.Load<u32>(at), 0u);
  }
}

}  // namespace
}  // namespace qv::game::shared_settings_test
