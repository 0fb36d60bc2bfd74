// The latches, toggles, counters and selections, each test in the routine's order.

#include "game/common/latches.h"

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/game/common.h"

namespace qv::game::latches_test {
namespace {

using testing::GameFixture;

using Latches = GameFixture;

// The steps run as one sequence, since each call leaves its input word at 0x334BE0 for the next to
// compare with. The last word differs from the one before only in bit 1 while 0x20000000 stays
// set, and it still toggles: a change of the whole word counts as a press, not a rise of that one
// bit.
TEST_F(Latches, PressToggleTogglesOncePerPress) {
  Env g = env();
  const u32 self = Allocate(16);
  const u32 entry = sym::game::PressToggle.address;
  struct Step {
    u32 input;
    u32 result;
    u8 toggle;
  };
  const Step steps[] = {
      {0x20000001, 1, 1},           // pressed: toggled on
      {0x20000001, 0x20000001, 1},  // held: the word itself, no toggle
      {0x00000001, 0, 1},           // released
      {0x20000001, 0, 0},           // pressed again: toggled off
      {0x20000003, 1, 1},           // another word with the bit: toggles
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << std::hex << s.input);
    g.Store<u32>(0x32FE20, s.input);
    EXPECT_EQ(CallThiscall(entry, self), s.result);
    EXPECT_EQ(g.Load<u8>(0x334BDC), s.toggle);
    EXPECT_EQ(g.Load<u32>(0x334BE0), s.input);
  }
}

// The latch at 0x33719C is shared between objects, while the signed byte c at +0x0D belongs to
// each. Two objects show that one can release what the other took.
TEST_F(Latches, SharedLatchStepTakesAndReleasesTheLatch) {
  Env g = env();
  const u32 entry = sym::game::SharedLatchStep.address;
  const u32 taker = Allocate(16);
  const u32 releaser = Allocate(16);
  g.Store<u32>(0x3371A0, 0x55);
  g.Store<s8>(taker + 0x0D, 2);
  CallThiscall<void>(entry, taker);
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(g.Load<u32>(0x33719C), 1u) << "c = 2 takes the latch";
  EXPECT_EQ(g.Load<u32>(0x3371A0), 0x55u);
  EXPECT_EQ(g.Load<s8>(taker + 0x0D), 2);
  CallThiscall<void>(entry, taker);
  EXPECT_EQ(g.Load<u32>(0x33719C), 1u) << "and keeps it";
  g.Store<s8>(releaser + 0x0D, 1);
  CallThiscall<void>(entry, releaser);
  EXPECT_EQ(g.Load<u32>(0x33719C), 0u) << "c = 1 releases it";
  EXPECT_EQ(g.Load<u32>(0x3371A0), 0u);
  EXPECT_EQ(g.Load<s8>(releaser + 0x0D), 0);

  // A free latch and c = 1: taken and released at once. A negative c changes nothing.
  g.Store<u32>(0x3371A0, 0x66);
  // The latch is still 0 from the release above, so this one call goes through both halves: the
  // word drops from 0x66 to 0 and c goes from 1 to 0.
  g.Store<s8>(releaser + 0x0D, 1);
  CallThiscall<void>(entry, releaser);
  EXPECT_EQ(g.Load<u32>(0x33719C), 0u);
  EXPECT_EQ(g.Load<u32>(0x3371A0), 0u);
  EXPECT_EQ(g.Load<s8>(releaser + 0x0D), 0);
  g.Store<s8>(releaser + 0x0D, -1);
  CallThiscall<void>(entry, releaser);
  EXPECT_EQ(g.Load<u32>(0x33719C), 0u);
  EXPECT_EQ(g.Load<s8>(releaser + 0x0D), -1);
  // A latch of another value: nothing.
  g.Store<u32>(0x33719C, 2);
  // The same c = 1 released a latch of 1. With 2 there it must survive, so the release depends on
  // the latch's exact value, not on its being nonzero.
  g.Store<s8>(releaser + 0x0D, 1);
  CallThiscall<void>(entry, releaser);
  EXPECT_EQ(g.Load<u32>(0x33719C), 2u);
  EXPECT_EQ(g.Load<s8>(releaser + 0x0D), 1);
}

TEST_F(Latches, CountWhileSwitchedCountsOnlyWhenBothAreOn) {
  Env g = env();
  const u32 self = Allocate(16);
  const u32 entry = sym::game::CountWhileSwitched.address;
  struct Case {
    u8 byte;
    u32 on;
    u32 counted;
  };
  // The byte counts when it is nonzero, as 0x80 shows, but the switch word has to be exactly 1: a
  // 2 there leaves the counter alone.
  const Case cases[] = {{1, 1, 1}, {0, 1, 0}, {1, 2, 0}, {0x80, 1, 1}};
  for (const Case& c : cases) {
    g.Store<u8>(self + 0x0D, c.byte);
    g.Store<u32>(0x336A30, c.on);
    g.Store<u32>(0x336A34, 10);
    CallThiscall<void>(entry, self);
    EXPECT_EQ(g.Load<u32>(0x336A34), 10 + c.counted) << int{c.byte} << " " << c.on;
  }
}

TEST_F(Latches, MatchLatchSetsOnAMatchThenStores) {
  Env g = env();
  const u32 entry = sym::game::MatchLatch.address;
  const u32 p = PlantWords({7});
  // The value passed is compared with the word at p, 7. The first two calls give their value back,
  // and the matching one sets the flag at 0x332518; the call after that replaces the 7 with its
  // own 9 and gives 0.
  EXPECT_EQ(CallCdecl(entry, 6, p), 6u);
  EXPECT_EQ(g.Load<u32>(0x332518), 0u);
  EXPECT_EQ(CallCdecl(entry, 7, p), 7u);
  EXPECT_EQ(g.Load<u32>(0x332518), 1u);
  EXPECT_EQ(CallCdecl(entry, 9, p), 0u);
  EXPECT_EQ(g.Load<u32>(p), 9u);
}

TEST_F(Latches, EnterMode5KeepsThePreviousModeWhenAlreadyIn5) {
  Env g = env();
  const u32 entry = sym::game::EnterMode5.address;
  g.Store<u32>(0x3338BC, 0);
  g.Store<u32>(0x3338C0, 2);
  EXPECT_EQ(CallCdecl(entry, 0x11, 0x12), 0u) << "without a camera";
  EXPECT_EQ(g.Load<u32>(0x3338C0), 2u);
  EXPECT_EQ(g.Load<u32>(0x33393C), 0u);
  g.Store<u32>(0x333934, 1);
  EXPECT_EQ(CallCdecl(entry, 0x11, 0x12), 1u);
  EXPECT_EQ(g.Load<u32>(0x3338BC), 2u);
  EXPECT_EQ(g.Load<u32>(0x3338C0), 5u);
  EXPECT_EQ(g.Load<u32>(0x33393C), 0x11u);
  EXPECT_EQ(g.Load<u32>(0x333940), 0x12u);
  // The current mode is already 5. Copying it to 0x3338BC, as the call before did with 2, would
  // lose that 2, so just the two argument words are replaced.
  EXPECT_EQ(CallCdecl(entry, 0x21, 0x22), 1u);
  EXPECT_EQ(g.Load<u32>(0x3338BC), 2u) << "the remembered mode kept";
  EXPECT_EQ(g.Load<u32>(0x33393C), 0x21u);
  EXPECT_EQ(g.Load<u32>(0x333940), 0x22u);
}

TEST_F(Latches, SelectPresetByIndex) {
  Env g = env();
  struct Case {
    u32 index;
    u32 first;
    u32 second;
  };
  // Indexes 0 to 2 store a pair of addresses. 3 is the first past them, and 0xFFFFFFFF catches a
  // signed comparison, which would let it pass as -1; both must leave the planted values.
  const Case cases[] = {{0, 0x2DE8A0, 0x2DE810},
                        {1, 0x2DE890, 0x2DE850},
                        {2, 0x2DE898, 0x2DE7D0},
                        {3, 0xAAAA, 0xBBBB},
                        {0xFFFFFFFF, 0xAAAA, 0xBBBB}};
  for (const Case& c : cases) {
    g.Store<u32>(0x33B354, 0xAAAA);
    g.Store<u32>(0x33B344, 0xBBBB);
    g.Store<u32>(0x2DE7C0, c.index);
    CallCdecl<void>(sym::game::SelectPreset.address);
    EXPECT_TRUE(KeepsEax());
    EXPECT_EQ(g.Load<u32>(0x33B354), c.first) << c.index;
    EXPECT_EQ(g.Load<u32>(0x33B344), c.second) << c.index;
  }
}

TEST_F(Latches, UpdateTypeSwitchesByTheGameRecordsType) {
  Env g = env();
  const u32 game = Allocate(0x40);
  const u32 a = Allocate(0x100);
  const u32 b = Allocate(0x100);
  g.Store<u32>(0x32FE1C, game);
  g.Store<u32>(0x334A08, a);
  g.Store<u32>(0x334A0C, b);
  struct Case {
    u32 type;
    u32 a;
    u32 b;
  };
  // The first type clears the word in a, the second the one in b, and a type that is neither sets
  // both. The 7 planted before each call shows that both words are written every time.
  const Case cases[] = {{0x400016B, 0, 1}, {0x40001C1, 1, 0}, {0x4000001, 1, 1}};
  for (const Case& c : cases) {
    g.Store<u32>(game + 0x30, c.type);
    g.Store<u32>(a + 0xE0, 7);
    g.Store<u32>(b + 0xE0, 7);
    CallCdecl<void>(sym::game::UpdateTypeSwitches.address);
    EXPECT_EQ(g.Load<u32>(a + 0xE0), c.a) << std::hex << c.type;
    EXPECT_EQ(g.Load<u32>(b + 0xE0), c.b) << std::hex << c.type;
  }
}

TEST_F(Latches, SelectedListValueCountsFromTheEnd) {
  Env g = env();
  // Three elements: values 100, 101, 102 in list order.
  u32 elements[3];
  for (u32& e : elements) e = Allocate(0x24);
  for (u32 i = 0; i < 3; ++i) {
    g.Store<u32>(elements[i] + 0x1C, 100 + i);
    g.Store<u32>(elements[i] + 0x20, i < 2 ? elements[i + 1] : 0);
  }
  struct Case {
    u32 first;
    u32 count;
    s32 position;
    u32 result;
    const char* what;
  };
  // The walk takes count - 1 - position steps from the first element. With 3 and 0 that is 2
  // steps, to 102; with 3 and 5 the number is negative and no step is taken. A count of 4 needs 3
  // steps, and the third lands on the 0 that ends the list.
  const Case cases[] = {
      {elements[0], 3, 0, 102, "the last element"},
      {elements[0], 3, 2, 100, "the first element"},
      {elements[0], 3, 1, 101, ""},
      {elements[0], 3, 5, 100, "a position past the count: no step"},
      {elements[0], 3, -1, 0, "no selection"},
      {elements[0], 0, 0, 0, "an empty list"},
      {0, 3, 0, 0, "no first element"},
      {elements[0], 5, 0, 0, "the walk meets an empty link"},
      {elements[0], 4, 0, 0, "the last step reaches an empty link"},
  };
  for (const Case& c : cases) {
    g.Store<u32>(0x330DCC, c.first);
    g.Store<u32>(0x330DD0, c.count);
    g.Store<s32>(0x2CFC18, c.position);
    EXPECT_EQ(CallCdecl(sym::game::SelectedListValue.address), c.result) << c.what;
  }
}

TEST_F(Latches, CountToLimitStoresOnTheCallAfterTheLimit) {
  Env g = env();
  const u32 entry = sym::game::CountToLimit.address;
  EXPECT_EQ(CallCdecl(entry, 0x42, 0), 0x42u) << "no record";
  // The words are the limit, the count and the stored value. Two calls raise the count to 2; the
  // third finds it at the limit, stores 0x44 and gives 0 without counting further.
  const u32 r = PlantWords({2, 0, 0xEEEE});
  EXPECT_EQ(CallCdecl(entry, 0x42, r), 0x42u);
  EXPECT_EQ(g.Load<u32>(r + 4), 1u);
  EXPECT_EQ(CallCdecl(entry, 0x43, r), 0x43u);
  EXPECT_EQ(g.Load<u32>(r + 4), 2u);
  EXPECT_EQ(g.Load<u32>(r + 8), 0xEEEEu);
  EXPECT_EQ(CallCdecl(entry, 0x44, r), 0u);
  EXPECT_EQ(g.Load<u32>(r + 4), 2u);
  EXPECT_EQ(g.Load<u32>(r + 8), 0x44u);
}

TEST_F(Latches, MarkTableRecordClearsBit1AndSetsBit4) {
  Env g = env();
  u32 tables[4];
  for (u32 i = 0; i < 4; ++i) {
    tables[i] = Allocate(68 * 8);
    g.Store<u32>(0x33B328 + 4 * i, tables[i]);
  }
  // The low five bits of 0xFFFFFF22 are 2. With that shift the id's low two bits choose the table
  // and the rest the record: 0x17 is binary 10111, table 3 and record 5.
  g.Store<u32>(0x2C05D0, 0xFFFFFF22);  // s = 2
  const u32 entry = sym::game::MarkTableRecord.address;
  // id 0x17: table 3, record 0x17 >> 2 = 5.
  g.Store<u16>(tables[3] + 68 * 5 + 6, 0x8003);
  CallCdecl<void>(entry, 0x17);
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(g.Load<u16>(tables[3] + 68 * 5 + 6), 0x8011);
  // id 255 is skipped (it would name table 3, record 63).
  g.Store<u32>(0x33B328 + 12, 0);
  // With table 3's address now 0, marking record 63 would touch address 68 * 63 + 6 = 4290, so the
  // id has to be turned away before the table is used.
  CallCdecl<void>(entry, 255);
}

}  // namespace
}  // namespace qv::game::latches_test
