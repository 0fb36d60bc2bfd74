// The code and key mappings over planted tables, and the carousel and wave steps.

#include "game/common/code_maps.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/testing/fake.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/common.h"

namespace qv::game::code_maps_test {
namespace {

using testing::Fake;
using testing::GameFixture;

using CodeMaps = GameFixture;

// Drives the mapping with a planted table whose order is the reverse of kCodeCases, so a result
// that ignored the table and used the case order would show up.
TEST_F(CodeMaps, MapCodeToValueThroughTheJumpTable) {
  // The labels planted in reverse order: group 0 names the base-2 case, group 6 the
  // base-14 one.
  PlantJumpTableAt(0xD38BC, {0xD3899, 0xD387E, 0xD3863, 0xD3848, 0xD382D, 0xD380F, 0xD37F1});
  struct Case {
    u32 code;
    u32 value;
  };
  // Codes 1, 30 and those above 30 never reach the table. The rest cover group edges: 14 is group
  // 3 with offset 0 on base 6, and 29 is group 6 with offset 3 on base 14, giving 17.
  const Case cases[] = {{0, 0},   {1, 1},    {2, 2},     {5, 5},    {6, 26},  {9, 29},
                        {10, 10}, {14, 6},   {18, 22},   {22, 18},  {26, 14}, {29, 17},
                        {30, 30}, {31, 127}, {200, 127}, {255, 127}};
  for (const Case& c : cases) {
    EXPECT_EQ(CallCdecl(sym::game::MapCodeToValue.address, c.code), c.value) << c.code;
  }
  // Code 0 is the group-0 case's base - 2.
  PlantJumpTableAt(0xD38BC, {0xD387E});
  EXPECT_EQ(CallCdecl(sym::game::MapCodeToValue.address, 0), 24u);
}

// Code 7 falls in group 1, so it reads the second planted word. That word is the fake's address
// and equals no case label, so the mapping must call it once and pass its eax on unchanged, with
// no base or offset added.
TEST_F(CodeMaps, MapCodeToValueWordOfNoCaseReachesCallIndirect) {
  u32 called = 0;
  Fake<u32()> elsewhere([&] {
    ++called;
    return 0x66u;
  });
  PlantJumpTableAt(0xD38BC, {0xD3899, elsewhere.address()});
  EXPECT_EQ(CallCdecl(sym::game::MapCodeToValue.address, 7), 0x66u);
  EXPECT_EQ(called, 1u);
}

TEST_F(CodeMaps, MapKeyAUnmapKeyAMapKeyBCDFirstMatch) {
  // Key 5 occurs twice, with values 50 and 51, to tell a first match from a last one. The value 51
  // is still reachable from the other side, through UnmapKeyA and MapKeyD.
  Env g = env();
  // A's keys and values; A's values are D's keys.
  const u32 keys_a[] = {5, 6, 5, 7};
  const u32 values_a[] = {50, 60, 51, 70};
  // Parallel to values_a rather than to keys_a, since MapKeyD searches A's values: 51 stands third
  // there and so leads to 510.
  const u32 values_d[] = {500, 600, 510, 700};
  for (u32 i = 0; i < 4; ++i) {
    g.Store<u32>(0x2BA278 + 4 * i, keys_a[i]);
    g.Store<u32>(0x2BA268 + 4 * i, values_a[i]);
    g.Store<u32>(0x2D1C68 + 4 * i, values_d[i]);
    g.Store<u32>(0x2BA218 + 4 * i, 100 + i % 2);  // B: 100, 101, 100, 101
    g.Store<u32>(0x2D1C14 + 4 * i, 1000 + i);
  }
  // Table C is the one with sixteen entries, so its last key is 215 and 216 is the first miss.
  for (u32 i = 0; i < 16; ++i) {
    g.Store<u32>(0x2BA228 + 4 * i, 200 + i);
    g.Store<u32>(0x2D1C28 + 4 * i, 2000 + i);
  }
  struct Case {
    const char* name;
    u32 entry;
    u32 key;
    u32 value;
  };
  // Each miss uses the table's own miss result. Key 5 is present in A but is not one of A's
  // values, so both UnmapKeyA and MapKeyD must miss it. Key 101 in B occurs at positions 1 and 3
  // and must give 1001, not 1003.
  const Case cases[] = {
      {"A", sym::game::MapKeyA.address, 5, 50},
      {"A", sym::game::MapKeyA.address, 7, 70},
      {"A", sym::game::MapKeyA.address, 8, 0xFFFFFFFF},
      {"unmap A", sym::game::UnmapKeyA.address, 51, 5},
      {"unmap A", sym::game::UnmapKeyA.address, 60, 6},
      {"unmap A", sym::game::UnmapKeyA.address, 5, 0xFFFFFFFF},
      {"B", sym::game::MapKeyB.address, 101, 1001},
      {"B", sym::game::MapKeyB.address, 102, 0},
      {"C", sym::game::MapKeyC.address, 215, 2015},
      {"C", sym::game::MapKeyC.address, 216, 0},
      {"D", sym::game::MapKeyD.address, 51, 510},
      {"D", sym::game::MapKeyD.address, 5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallCdecl(c.entry, c.key), c.value) << c.name << " " << c.key;
  }
}

TEST_F(CodeMaps, ValueForFirstSetBitAndPickByteTable) {
  Env g = env();
  // An eighth word is planted although only seven bits count, so reading it for mask 0x80 would
  // give 0x707 instead of 0.
  for (u32 b = 0; b < 8; ++b) g.Store<u32>(0x2D2230 + 4 * b, 0x700 + b);
  struct Case {
    u32 mask;
    u32 value;
  };
  const Case cases[] = {{0x80, 0}, {0x06, 0x701}, {0x40, 0x706}, {0, 0}, {0xFF, 0x700}};
  for (const Case& c : cases) {
    EXPECT_EQ(CallCdecl(sym::game::ValueForFirstSetBit.address, c.mask), c.value) << c.mask;
  }
  // Index 0xFF is the last byte of the first table, directly before the second table begins, so it
  // must be taken as unsigned.
  g.Store<u8>(0x2CF9E8 + 0xFF, 0x11);
  g.Store<u8>(0x2CFAE8 + 0xFF, 0x22);
  const u32 pick = sym::game::PickByteTable.address;
  EXPECT_EQ(CallCdecl(pick, 0xFF, 0) & 0xFF, 0x11u);
  // The selector 0x100 has a zero low byte, which shows that the whole word is tested. The result
  // is masked because only the low byte of eax belongs to a u8 return.
  EXPECT_EQ(CallCdecl(pick, 0xFF, 0x100) & 0xFF, 0x22u);
}

TEST_F(CodeMaps, CycleFloatAndStateFloatConstant) {
  Env g = env();
  for (u32 i = 0; i < 74; ++i) g.Store<f32>(0x2DD420 + 4 * i, static_cast<f32>(i) + 0.5f);
  // A value other than zero proves that the result outside state 2 is loaded from the image and
  // not a literal.
  PlantF32At(0x2B9B30, -9.0f);
  const u32 self = Allocate(0x100);
  const u32 cycle = sym::game::CycleFloat.address;
  g.Store<u32>(self + 0x80, 2);
  // 75 leaves 1 after division by 74, hence the table's second float, 1.5.
  g.Store<u32>(self + 4, 75);
  EXPECT_EQ(CallThiscall<f32>(cycle, self), 1.5f);
  // 4294967295 leaves 43 after division by 74; a signed reading would be -1 and leave the table.
  g.Store<u32>(self + 4, 0xFFFFFFFF);
  EXPECT_EQ(CallThiscall<f32>(cycle, self), 43.5f) << "taken unsigned";
  g.Store<u32>(self + 0x80, 3);
  EXPECT_EQ(CallThiscall<f32>(cycle, self), -9.0f);

  // Five distinct floats, so that each result names the branch which produced it.
  PlantF32At(0x2BEDB0, 1.0f);
  PlantF32At(0x2BEDAC, 2.0f);
  PlantF32At(0x2BEDA8, 3.0f);
  PlantF32At(0x2BEDF8, 4.0f);
  PlantF32At(0x2BB01C, 5.0f);
  const u32 state = sym::game::StateFloatConstant.address;
  const u32 record = Allocate(0xF0);
  // The link points at a word that starts as zero, so the same record later serves both the clear
  // and the set case.
  const u32 linked = PlantWords({0});
  EXPECT_EQ(CallThiscall<f32>(state, self, 0, 0, 0), 1.0f);
  g.Store<u32>(record + 0xE8, 2);
  EXPECT_EQ(CallThiscall<f32>(state, self, record, 0, 0), 2.0f);
  g.Store<u32>(record + 0xE8, 1);
  EXPECT_EQ(CallThiscall<f32>(state, self, record, 0, 0), 3.0f);
  g.Store<u32>(record + 0xEC, linked);
  EXPECT_EQ(CallThiscall<f32>(state, self, record, 0, 0), 5.0f);
  g.Store<u32>(linked, 1);
  EXPECT_EQ(CallThiscall<f32>(state, self, record, 0, 0), 4.0f);
}

// Plants a half width that puts window edges on exactly representable floats, so that the strict
// comparisons can be checked at equality rather than merely close to it.
TEST_F(CodeMaps, FindTargetWindowStrictAtTargetPlusOrMinusE) {
  // e makes 14.9 - e exactly 10.
  PlantF64At(0x2BB000, 14.9 - 10.0);
  const u32 self = Allocate(0xA80);
  const u32 entry = sym::game::FindTargetWindow.address;
  struct Case {
    f32 v;
    s32 window;
  };
  const Case cases[] = {
      {10.0f, -1},         // exactly at 14.9 - e: no window of that target
      {10.000001f, 1},     //
      {0.0f, -1},          // exactly at 4.9 - e as well
      {0.001f, 4},         // inside 4.9's window only
      {-5.1f, 0},          //
      {64.9f + 6.0f, -1},  // above every window
  };
  // The bounds pass through the precision setting, so the edge cases are repeated under each one
  // and must not move.
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      env().Store<f32>(self + 0xA60, c.v);
      EXPECT_EQ(static_cast<s32>(CallThiscall(entry, self)), c.window) << c.v;
    }
  });
  // 999 is the one id that means no target; its neighbour 998 must already give the address of the
  // float at +0xA60.
  env().Store<u32>(self + 0xA70, 999);
  EXPECT_EQ(CallThiscall(sym::game::TargetIfSet.address, self), 0u);
  env().Store<u32>(self + 0xA70, 998);
  EXPECT_EQ(CallThiscall(sym::game::TargetIfSet.address, self), self + 0xA60);
}

TEST_F(CodeMaps, StepCarouselWrapsAndTurnsNearTheTarget) {
  Env g = env();
  // Room for two records after the 0x358 bytes of header; the second is stepped so that the
  // 112-byte stride is exercised too.
  const u32 self = Allocate(0x358 + 112 * 2);
  const u32 game = Allocate(0x40);
  g.Store<u32>(0x32FE1C, game);
  // The current actor's value at +0x34 is what the carousel searches for, but only when the id at
  // +0x30, set per case, is the expected type.
  g.Store<u32>(game + 0x34, 0x99);
  const u32 record = self + 0x358 + 112;  // record 1
  struct Case {
    const char* what;
    u32 type;
    std::vector<u32> values;
    s32 index;
    u32 forward;
    s32 next_index;
    u32 next_forward;
  };
  constexpr u32 kTarget = 0x40000AC;
  // With eight values, index 0 and the target at 2, the distance is 2, so forward is cleared and
  // the index goes from 0 to -1 and wraps to 7. With ten values and the target at 4, the distance
  // of 4 is over the limit and the step simply goes to 1. In the last case, the target at 6 would
  // also be near, yet only the one at 2 counts.
  const Case cases[] = {
      {"the last index forward wraps to 0", 0, {10, 20, 30, 40}, 3, 1, 0, 1},
      {"index 0 backward wraps to the last", 0, {10, 20, 30, 40}, 0, 0, 3, 0},
      {"the target 2 above turns forward back", kTarget, {1, 2, 0x99, 4, 5, 6, 7, 8}, 0, 1, 7, 0},
      {"the target 2 below turns backward forward",
       kTarget,
       {1, 2, 3, 0x99, 5, 6, 7, 8},
       5,
       0,
       6,
       1},
      {"the target 4 away: no turn", kTarget, {1, 2, 3, 4, 0x99, 6, 7, 8, 9, 10}, 0, 1, 1, 1},
      {"1 away round the end, 7 above: backward turns",
       kTarget,
       {1, 2, 3, 4, 5, 6, 7, 0x99},
       0,
       0,
       1,
       1},
      {"1 away round the end, 7 above: forward stays",
       kTarget,
       {1, 2, 3, 4, 5, 6, 7, 0x99},
       0,
       1,
       1,
       1},
      {"the target's value in another game record: no turn",
       0x40000AD,
       {1, 2, 0x99, 4, 5, 6, 7, 8},
       0,
       1,
       1,
       1},
      {"the first occurrence", kTarget, {1, 2, 0x99, 4, 5, 6, 0x99, 8}, 0, 1, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g.Store<u32>(game + 0x30, c.type);
    const u32 values = Allocate(4 * static_cast<u32>(c.values.size()));
    for (u32 i = 0; i < c.values.size(); ++i) g.Store<u32>(values + 4 * i, c.values[i]);
    g.Store<s32>(record, static_cast<s32>(c.values.size()));
    g.Store<s32>(record + 4, c.index);
    g.Store<u32>(record + 8, c.forward);
    // A marker that no carousel holds, so an unwritten value field is noticed.
    g.Store<u32>(record + 12, 0xDEAD);
    g.Store<u32>(record + 20, values);
    CallThiscall<void>(sym::game::StepCarousel.address, self, 1);
    // The step returns nothing, so the caller's eax must survive it.
    EXPECT_TRUE(KeepsEax());
    EXPECT_EQ(g.Load<s32>(record + 4), c.next_index);
    EXPECT_EQ(g.Load<u32>(record + 8) != 0, c.next_forward != 0);
    EXPECT_EQ(g.Load<u32>(record + 12), c.values[static_cast<u32>(c.next_index)]);
  }
  // A count of zero returns before the index moves, which would otherwise have changed from 2.
  g.Store<s32>(record, 0);
  g.Store<s32>(record + 4, 2);
  g.Store<u32>(record + 12, 0xDEAD);
  CallThiscall<void>(sym::game::StepCarousel.address, self, 1);
  EXPECT_EQ(g.Load<s32>(record + 4), 2) << "a carousel of no values";
  EXPECT_EQ(g.Load<u32>(record + 12), 0xDEADu);
}

// Plants round thresholds in place of the image's, so the branches split at 0 and 0.5, and sets
// the record to the wave's state. The two clock words 1000 and 990 make each frame add 10 to the
// timer.
class StepWave : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    PlantF32At(0x2BC600, 0.0f);   // rise end
    PlantF32At(0x2BD278, 1.0f);   // rise base
    PlantF32At(0x2BAD7C, 0.5f);   // fall end
    PlantF32At(0x2BD274, 0.25f);  // fall offset
    self_ = Allocate(0x5BC + 80 * 8);
    Env g = env();
    g.Store<u8>(self_ + 0x0D, 20);
    g.Store<u32>(0x330040, 1000);
    g.Store<u32>(0x330044, 990);
  }
  void Positions(const f32 (&p)[8], f32 speed) {
    for (u32 s = 0; s < 8; ++s) {
      env().Store<f32>(0x2D97B8 + 4 * s, p[s]);
      env().Store<f32>(0x2D9798 + 4 * s, speed);
    }
  }
  void Step() { CallThiscall<void>(sym::game::StepWave.address, self_); }
  f32 Output(u32 s) { return env().Load<f32>(self_ + 0x5BC + 80 * s); }
  u32 self_ = 0;
};

// Uses one speed for all slots and start positions that fall into all three branches: slot 0 lands
// at -0.2 and still rises, slot 2 at 0.2 falls, slot 4 at 0.7 rests at the top value. The speed
// changes only in the middle branch.
TEST_F(StepWave, StepWaveMovesEachSlotByItsSpeed) {
  Env g = env();
  const f32 p[8] = {-0.3f, -0.1f, 0.1f, 0.3f, 0.6f, 0.45f, -1.0f, 0.2f};
  Positions(p, 0.1f);
  // 15 + 10 passes the tick of 20, so this step moves the slots and clears the timer.
  g.Store<s32>(self_ + 0x10, 15);
  Step();
  EXPECT_EQ(g.Load<s32>(self_ + 0x10), 0);
  for (u32 s = 0; s < 8; ++s) {
    SCOPED_TRACE(s);
    const f32 x = p[s] + 0.1f;
    EXPECT_EQ(g.Load<f32>(0x2D97B8 + 4 * s), x);
    if (x < 0.0f) {
      EXPECT_EQ(Output(s), 1.0f - x);
      EXPECT_EQ(g.Load<f32>(0x2D9798 + 4 * s), 0.1f);
    } else if (x < 0.5f) {
      EXPECT_EQ(Output(s), x + 0.25f);
      EXPECT_EQ(g.Load<f32>(0x2D9798 + 4 * s), 0.049f);
    } else {
      EXPECT_EQ(Output(s), 0.7f);
      EXPECT_EQ(g.Load<f32>(0x2D9798 + 4 * s), 0.1f);
    }
  }
  EXPECT_EQ(g.Load<u8>(self_ + 0x0D), 20) << "slot 7 below the fall end: no reset";
}

// Slot 7 moves from 0.45 to 0.55, past the fall end, and ends the wave. The outputs were written
// before the reset, so they still hold 0.7 while positions and speeds are back at their starting
// values.
TEST_F(StepWave, StepWaveResetsWhenTheLastSlotIsDown) {
  Env g = env();
  const f32 p[8] = {0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.45f};
  Positions(p, 0.1f);
  g.Store<s32>(self_ + 0x10, 15);
  Step();
  EXPECT_EQ(g.Load<u8>(self_ + 0x0D), 0);
  const f32 starts[8] = {-0.55f, -0.69f, -0.83f, -0.97f, -1.11f, -1.25f, -1.39f, -1.53f};
  for (u32 s = 0; s < 8; ++s) {
    EXPECT_EQ(g.Load<f32>(0x2D97B8 + 4 * s), starts[s]) << s;
    EXPECT_EQ(g.Load<f32>(0x2D9798 + 4 * s), 0.07f) << s;
    EXPECT_EQ(Output(s), 0.7f) << s;
  }
}

TEST_F(StepWave, StepWaveWaitsForItsTickAndItsState) {
  Env g = env();
  const f32 p[8] = {};
  Positions(p, 0.1f);
  g.Store<s32>(self_ + 0x10, 10);  // + 10 = 20: not yet
  Step();
  EXPECT_EQ(g.Load<s32>(self_ + 0x10), 20);
  EXPECT_EQ(g.Load<f32>(0x2D97B8), 0.0f);
  // State 19 must return before the timer is touched; a timer of 30 would otherwise have triggered
  // a step.
  g.Store<u8>(self_ + 0x0D, 19);
  g.Store<s32>(self_ + 0x10, 30);
  Step();
  EXPECT_EQ(g.Load<s32>(self_ + 0x10), 30) << "another state: nothing";
  EXPECT_EQ(g.Load<f32>(0x2D97B8), 0.0f);
}

}  // namespace
}  // namespace qv::game::code_maps_test
