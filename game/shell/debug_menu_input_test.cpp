// The debug menu's input: the pad, key, hotkey, stick and mouse events and the auto-repeat.

#include <bit>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/shell/testing/debug_menu_fixture.h"
#include "game/testing/draw_fakes.h"
#include "symbols/engine/core.h"

namespace qv::game::debug_menu_testing::debug_menu_input_test {
namespace {

TEST_F(DebugMenu, DebugMenuPadEventByMode) {
  AddSwitch(0, "a");
  AddSwitch(1, "b");
  AddInt(2, "c", 0, 3);
  struct Case {
    s32 mode;
    u32 code, buttons;
    u32 answer;
    s32 mode_after, index_after;
  };
  const Case cases[] = {
      {1, 22, 8, 1, 1, 1},    {1, 22, 8, 1, 1, 2},    {1, 22, 4, 1, 1, 1},  // next, next, previous
      {1, 22, 0x40, 2, 1, 1}, {1, 23, 8, 2, 1, 1},    {1, 24, 0, 2, 1, 1},  // nothing for these
      {1, 25, 8, 2, 1, 1},    {1, 23, 0x20, 1, 2, 1}, {2, 22, 8, 1, 2, 1},  // mode button
      {2, 99, 0, 1, 2, 1},    {2, 23, 0x20, 1, 0, 1}, {0, 22, 8, 2, 0, 1}, {0, 23, 0x20, 1, 1, 1},
  };
  for (const Case& c : cases) {
    E().Store<s32>(kMode, c.mode);
    EXPECT_EQ(Pad(c.code, c.buttons), c.answer) << c.mode << " " << c.code << " " << c.buttons;
    EXPECT_EQ(E().Load<s32>(kMode), c.mode_after) << c.mode << " " << c.code;
    EXPECT_EQ(CurrentIndex(), c.index_after) << c.mode << " " << c.code;
  }
  // Left and right adjust the current entry.
  E().Store<s32>(kMode, 1);
  CallCdecl(testing::SymbolNamed("game::DebugMenuSelect"), Var(2));
  Pad(22, 2);
  Pad(22, 2);
  Pad(22, 1 | 2);  // left before right
  EXPECT_EQ(Value(2), 1);
  // The text page scrolls.
  E().Store<s32>(kMode, 2);
  E().Store<s32>(kPageRows, 10);
  struct Scroll {
    u32 buttons;
    s32 from, to;
  };
  const Scroll scrolls[] = {{8, 3, 4},       {4, 3, 2},       {4, 0, 0},
                            {0x2000, 3, 13}, {0x1000, 13, 3}, {0x1000, 3, 0}};
  for (const Scroll& s : scrolls) {
    E().Store<s32>(kFirstLine, s.from);
    EXPECT_EQ(Pad(22, s.buttons), 1u);
    EXPECT_EQ(E().Load<s32>(kFirstLine), s.to) << s.buttons;
  }
}

TEST_F(DebugMenu, DebugMenuRepeatStepsAfter700ThenEvery50) {
  for (u32 i = 0; i < 40; ++i) AddSwitch(i, "e");
  E().Store<s32>(kMode, 1);
  now = 1000;
  Pad(22, 8);  // one step at once
  std::vector<std::pair<u32, s32>> steps;
  for (now = 1000; now <= 1900; now += 10) {
    const s32 before = CurrentIndex();
    const u32 r = CallCdecl(testing::SymbolNamed("game::DebugMenuRepeat"));
    if (CurrentIndex() != before) steps.push_back({now - 1000, CurrentIndex()});
    EXPECT_EQ(r, CurrentIndex() != before ? 1u : 0u) << now;
  }
  using S = std::pair<u32, s32>;
  EXPECT_EQ(steps, (std::vector<S>{{700, 2}, {750, 3}, {800, 4}, {850, 5}, {900, 6}}));
  // The release ends the hold.
  Pad(23, 8);
  EXPECT_EQ(E().Load<u32>(kHeld), 0u);
  now += 1000;
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuRepeat")), 0u);
  // A hold that saw no input for more than 1000 ms stops; the clock may wrap.
  now = 0xFFFFFF00u;
  Pad(22, 8);
  now = 0xFFFFFF00u + 1001;
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuRepeat")), 0u);
  now = 0xFFFFFF00u + 1000;
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuRepeat")), 1u);
  // Triggers and keys 172 to 175 never repeat.
  struct Case {
    u32 code, word, answer;
  };
  const Case cases[] = {{22, 0x100, 0}, {22, 0x208, 0}, {19, 172, 0}, {19, 175, 0},
                        {19, 171, 1},   {22, 0x10, 1},  {20, 3, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(
        CallCdecl(testing::SymbolNamed("game::DebugMenuRecordInput"), c.code, Data(0, c.word)),
        c.answer)
        << c.code << " " << c.word;
  }
  EXPECT_EQ(E().Load<u32>(kHeld), 0u);
}

TEST_F(DebugMenu, DebugMenuHotkeyFoldsLettersAndRestoresTheCurrentEntry) {
  AddSwitch(0, "upper_X");
  AddSwitch(1, "lower_x");
  AddMomentary(2, "fireF5", Cb());
  AddSwitch(3, "plain");
  const u32 current = E().Load<u32>(kCurrent);
  struct Case {
    u32 code, key;
    u32 answer;
    s32 v0, v1, v2;
  };
  const Case cases[] = {
      {19, 'x', 1, 1, 0, 0}, {19, 'X', 1, 0, 0, 0},  // both reach _X
      {20, 'x', 1, 0, 0, 0},                         // a switch ignores the release
      {19, 133, 1, 0, 0, 1}, {20, 133, 1, 0, 0, 0},  // momentary: pressed, released
      {19, 0, 2, 0, 0, 0},                           // no hotkey is no key
      {19, 'y', 2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    reasons.clear();
    EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuHotkey"), c.code, Data(0, c.key)),
              c.answer)
        << c.code << " " << c.key;
    EXPECT_EQ(Value(0), c.v0) << c.key;
    EXPECT_EQ(Value(1), c.v1) << c.key;
    EXPECT_EQ(Value(2), c.v2) << c.key;
    EXPECT_EQ(E().Load<u32>(kCurrent), current);
  }
  // A momentary callback's 0 keeps the variable down; one refusing selection is no match.
  verdict = 0;
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuHotkey"), 19u, Data(0, 133)), 1u);
  EXPECT_EQ(Value(2), 0);
  selectable = 0;
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuHotkey"), 19u, Data(0, 133)), 2u);
}

TEST_F(DebugMenu, DebugMenuKeyEventKeyDownAndKeyUp) {
  On<u32(u32, u32)>("game::DispatchEvent", [this](u32 code, u32 data) {
    dispatched.push_back({code, data});
    return 1u;
  });
  AddSwitch(0, "a");
  AddMomentary(1, "m", Cb());
  AddInt(2, "n_N", 0, 9);
  E().Store<s32>(kMode, 1);
  EXPECT_EQ(Key(19, 148), 1u);  // next
  EXPECT_EQ(CurrentIndex(), 1);
  E().Store<s32>(Var(1), 1);
  reasons.clear();
  EXPECT_EQ(Key(20, 171), 1u);  // a momentary let go
  EXPECT_EQ(Value(1), 0);
  EXPECT_EQ(reasons, std::vector<s32>{0});
  EXPECT_EQ(Key(20, 148), 2u);
  EXPECT_EQ(Key(19, 148), 1u);
  EXPECT_EQ(Key(19, 150), 1u);
  EXPECT_EQ(Key(19, 150), 1u);
  EXPECT_EQ(Key(19, 149), 1u);
  EXPECT_EQ(Value(2), 1);
  EXPECT_EQ(Key(20, 150), 2u);  // not a momentary entry
  EXPECT_EQ(Key(19, 147), 1u);
  EXPECT_EQ(CurrentIndex(), 1);
  EXPECT_EQ(Key(19, 'n'), 1u);  // the hotkey first
  EXPECT_EQ(Value(2), 2);
  EXPECT_EQ(Key(19, 99), 2u);
  EXPECT_EQ(Key(19, 32), 1u);  // space cycles
  EXPECT_EQ(E().Load<s32>(kMode), 2);
  // The text page's keys.
  E().Store<s32>(kPageRows, 10);
  struct Scroll {
    u32 key;
    s32 from, to;
  };
  const Scroll scrolls[] = {{145, 20, 12}, {145, 5, 0}, {146, 5, 13},
                            {147, 5, 4},   {147, 0, 0}, {148, 5, 6}};
  for (const Scroll& s : scrolls) {
    E().Store<s32>(kFirstLine, s.from);
    EXPECT_EQ(Key(19, s.key), 1u);
    EXPECT_EQ(E().Load<s32>(kFirstLine), s.to) << s.key;
  }
  EXPECT_TRUE(dispatched.empty());
  EXPECT_EQ(Key(19, 128), 1u);
  EXPECT_EQ(dispatched, (std::vector<std::pair<u32, u32>>{{21, 0}}));
  E().Store<s32>(kMode, 0);
  EXPECT_EQ(Key(19, 148), 2u);
}

TEST_F(DebugMenu, DebugMenuStickAndMouseMoveFloats) {
  AddSwitch(0, "s");
  AddFloat(1, "f", 0, 10, 1);
  E().Store<s32>(kMode, 1);
  // Not a float: nothing, and the drag flag cleared.
  E().Store<u32>(kDragging, 1);
  const u32 stick = Data(0, 0);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuStick"), stick), 2u);
  EXPECT_EQ(Mouse(5, 0), 2u);
  EXPECT_EQ(E().Load<u32>(kDragging), 0u);
  CallCdecl(testing::SymbolNamed("game::DebugMenuSelect"), Var(1));
  struct Case {
    f32 x, y;
    f32 after;
  };
  // The larger of -x and y, squared keeping its sign, times 0.5, of the range 10.
  const Case cases[] = {{-0.5f, 0.2f, 6.25f}, {0.2f, -0.6f, 4.45f}, {0.4f, 0.4f, 3.65f},
                        {0, 0, 3.65f},        {-1, 0, 8.65f},       {-1, 0, 10}};
  E().Store<f32>(Var(1), 5.0f);
  for (const Case& c : cases) {
    E().Store<f32>(stick, c.x);
    E().Store<f32>(stick + 4, c.y);
    EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuStick"), stick), 1u);
    EXPECT_NEAR(FloatValue(1), c.after, 1e-5) << c.x << " " << c.y;
  }
  // A drag: the larger of +8 and -(+12), times 0.1, of the range.
  E().Store<f32>(Var(1), 5.0f);
  EXPECT_EQ(Mouse(7, 0, 1, 0), 2u);  // no drag yet
  EXPECT_EQ(Mouse(5, 0), 1u);
  EXPECT_EQ(Mouse(7, 0, 1, 0.5f), 1u);
  EXPECT_NEAR(FloatValue(1), 6.0f, 1e-5);
  EXPECT_EQ(Mouse(7, 0, 0.5f, 2), 1u);
  EXPECT_NEAR(FloatValue(1), 4.0f, 1e-5);
  EXPECT_EQ(Mouse(6, 0), 1u);
  EXPECT_EQ(Mouse(7, 0, 1, 0), 2u);
  EXPECT_NEAR(FloatValue(1), 4.0f, 1e-5);
  // The wheel: previous for a non-zero word, else next; on the text page two lines.
  EXPECT_EQ(Mouse(8, 1), 1u);
  EXPECT_EQ(CurrentIndex(), 0);
  EXPECT_EQ(Mouse(8, 0), 1u);
  EXPECT_EQ(CurrentIndex(), 1);
  E().Store<s32>(kMode, 2);
  E().Store<s32>(kFirstLine, 1);
  EXPECT_EQ(Mouse(8, 0), 1u);
  EXPECT_EQ(E().Load<s32>(kFirstLine), 3);
  EXPECT_EQ(Mouse(8, 1), 1u);
  EXPECT_EQ(Mouse(8, 1), 1u);
  EXPECT_EQ(E().Load<s32>(kFirstLine), 0);
  EXPECT_EQ(Mouse(3, 0), 1u);
  E().Store<s32>(kMode, 0);
  EXPECT_EQ(Mouse(8, 0), 2u);
}

}  // namespace
}  // namespace qv::game::debug_menu_testing::debug_menu_input_test
