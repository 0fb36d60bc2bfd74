// The debug menu: adding entries and each refusal, hotkey suffixes and widths, value
// adjustment, navigation over separators and refusing entries, removal and selection,
// modes, set-up and close.

#include <bit>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/shell/testing/debug_menu_fixture.h"
#include "game/testing/draw_fakes.h"
#include "symbols/engine/core.h"

namespace qv::game::debug_menu_testing::debug_menu_test {
namespace {

// Every call here passes raw argument words and must answer 0 without adding to the list or taking
// from it, which the count and the head at the end confirm.
TEST_F(DebugMenu, DebugMenuAddRefusesBadEntries) {
  const u32 l = Label(0, "x");
  const u32 v = Var(0);
  // A table for the range 0 to 1, which needs two names. The second pointer is null, so both the
  // add and the later range change that use it must be refused.
  const u32 names = Allocate(16);
  E().Store<u32>(names, l);
  E().Store<u32>(names + 4, 0);  // no name for the second value
  const f32 nan = std::nanf("");
  struct Case {
    const char* what;
    std::vector<u32> args;
    const char* fn;
  };
  // Arguments travel as 32-bit words, so a float goes in as its bit pattern, not as a converted
  // integer.
  const auto F = [](f32 f) { return std::bit_cast<u32>(f); };
  // Var(9) belongs to no entry, so the two range setters and the removal find nothing to work on.
  // The float NaN rows matter because a plain "maximum below minimum" comparison is false for NaN
  // and would let them through.
  const Case cases[] = {
      {"switch without label", {0, v, 0}, "game::DebugMenuAddSwitch"},
      {"switch without variable", {l, 0, 0}, "game::DebugMenuAddSwitch"},
      {"momentary without label", {0, v, 0}, "game::DebugMenuAddMomentary"},
      {"momentary without variable", {l, 0, 0}, "game::DebugMenuAddMomentary"},
      {"int without label", {0, v, 0, 0, 3, 1, 0}, "game::DebugMenuAddInt"},
      {"int without variable", {l, 0, 0, 0, 3, 1, 0}, "game::DebugMenuAddInt"},
      {"int maximum below minimum", {l, v, 0, 3, 2, 1, 0}, "game::DebugMenuAddInt"},
      {"int negative range upside down",
       {l, v, 0, u32(-1), u32(-2), 1, 0},
       "game::DebugMenuAddInt"},
      {"int name missing", {l, v, 0, 0, 1, 1, names}, "game::DebugMenuAddInt"},
      {"float without label", {0, v, 0, F(0), F(1), F(1)}, "game::DebugMenuAddFloat"},
      {"float upside down", {l, v, 0, F(2), F(1), F(1)}, "game::DebugMenuAddFloat"},
      {"float minimum nan", {l, v, 0, F(nan), F(1), F(1)}, "game::DebugMenuAddFloat"},
      {"float maximum nan", {l, v, 0, F(0), F(nan), F(1)}, "game::DebugMenuAddFloat"},
      {"action without label", {0, 0}, "game::DebugMenuAddAction"},
      {"int set range unknown", {Var(9), 0, 1, 1, 0}, "game::DebugMenuSetIntRange"},
      {"float set range unknown", {Var(9), F(0), F(1), F(1)}, "game::DebugMenuSetFloatRange"},
      {"remove unknown", {Var(9)}, "game::DebugMenuRemove"},
  };
  // The range setters look an entry up by its variable, so Var(1) and Var(2) need entries before
  // the cases below can reach the checks on the range and the names.
  ASSERT_EQ(AddInt(1, "kept", 0, 3), 1u);
  ASSERT_EQ(AddFloat(2, "kept f", 0, 1, 0.5f), 1u);
  const Case more[] = {
      {"int set range upside down", {Var(1), 3, 2, 1, 0}, "game::DebugMenuSetIntRange"},
      {"int set range name missing", {Var(1), 0, 1, 1, names}, "game::DebugMenuSetIntRange"},
      {"float set range upside down", {Var(2), F(2), F(1), F(1)}, "game::DebugMenuSetFloatRange"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(more), std::end(more));
  for (const Case& c : all) {
    EXPECT_EQ(CallAtTableShape(Convention::kCdecl, testing::SymbolNamed(c.fn), c.args).eax, 0u)
        << c.what;
  }
  EXPECT_EQ(E().Load<s32>(kCount), 2);
  // A refused allocation leaves the list as it was; the separator still answers 1.
  FailAllocation(1);
  EXPECT_EQ(AddSwitch(3, "no room"), 0u);
  FailAllocation(1);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuAddSeparator")), 1u);
  EXPECT_EQ(E().Load<s32>(kCount), 2);
  // The head is the newest entry and its word at offset 8 is the variable. Finding Var(2) there
  // shows that neither the switch nor the separator was linked in.
  EXPECT_EQ(E().Load<u32>(E().Load<u32>(kHead) + 8), Var(2));
}

// Adding an entry cuts a hotkey suffix off its label and widens the menu where needed. The first
// half checks the suffix, the second the width.
TEST_F(DebugMenu, DebugMenuFinishEntryCutsHotkeysAndMeasures) {
  struct Case {
    const char* text;
    const char* kept;
    s32 hotkey;
  };
  // F1 to F9 give 128 plus the digit, so "SpeedF5" keeps "Speed" with 133, while F0 is left as
  // text. An underscore and one more character give that character's code, case kept: X is 88, x
  // is 120, a space 32. "Go_" has nothing after the underscore and stays whole.
  const Case cases[] = {
      {"SpeedF5", "Speed", 133},
      {"F1", "", 129},
      {"F9", "", 137},
      {"GoF0", "GoF0", 0},
      {"A", "A", 0},
      {"Fog_X", "Fog", 88},
      {"Fog_x", "Fog", 120},
      {"Sp_ ", "Sp", 32},
      {"Go_", "Go_", 0},
      {"F", "F", 0},
  };
  u32 i = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(AddSwitch(i, c.text), 1u) << c.text;
    // A new entry becomes the head, so this is the one just added; its label pointer is at offset
    // 4 and its hotkey at 28.
    const u32 at = E().Load<u32>(kHead);
    EXPECT_EQ(TextAt(E().Load<u32>(at + 4)), c.kept) << c.text;
    EXPECT_EQ(E().Load<s32>(at + 28), c.hotkey) << c.text;
    ++i;
  }
  // Widths: value + label + 3, the widest kept.
  struct Width {
    const char* what;
    s32 widest;
  };
  // The labels above have already set a width. From 0, each entry below must be wider than the one
  // before to show, because the word only grows: 10, 12, 17, 20, then 22.
  E().Store<s32>(kWidest, 0);
  AddSwitch(20, "abcd");  // on/off: 3
  EXPECT_EQ(E().Load<s32>(kWidest), 3 + 4 + 3);
  // The longer of the two bounds counts as the value's width: "-1000" has 5 characters against 1
  // for "5", which gives 12.
  AddInt(21, "abcd", -1000, 5);  // "-1000"
  EXPECT_EQ(E().Load<s32>(kWidest), 5 + 4 + 3);
  const u32 names = Allocate(12);
  E().Store<u32>(names, PlantText("a"));
  E().Store<u32>(names + 4, PlantText("twelve chars"));
  E().Store<u32>(names + 8, PlantText("b"));
  // One name for each of 4, 5 and 6. The longest is in the middle, so measuring only the names of
  // the two bounds would miss its 12 characters.
  AddInt(22, "ab", 4, 6, 1, 0, names);
  EXPECT_EQ(E().Load<s32>(kWidest), 12 + 2 + 3);
  // Floats are measured with two decimals, so -100 takes 7 characters and the total is 20.
  AddFloat(23, "abcdefghij", -100.0f, 1.0f, 0.5f);  // "-100.00"
  EXPECT_EQ(E().Load<s32>(kWidest), 7 + 10 + 3);
  CallCdecl(testing::SymbolNamed("game::DebugMenuAddAction"), Label(24, "abcdefghijklmnop"),
            Cb());  // "run"
  EXPECT_EQ(E().Load<s32>(kWidest), 3 + 16 + 3);
}

// Stepping past a bound takes an integer or a switch to the opposite bound, but leaves a float at
// the bound it passed.
TEST_F(DebugMenu, DebugMenuAdjustWrapsIntegersAndClampsFloats) {
  struct Case {
    const char* what;
    s32 kind;
    f32 lo, hi, step, start;
    s32 direction;
    f32 after;
  };
  // Wrapping drops the overshoot: in "int signed", -2 plus 2 is 0, above the maximum of -1, so the
  // result is the minimum -5 and not a value further in. In "int big step", 8 less 4 stays inside
  // the range and gives 4.
  const Case cases[] = {
      {"int at the top", 2, 0, 3, 1, 3, 1, 0},
      {"int at the bottom", 2, 0, 3, 1, 0, -1, 3},
      {"int inside", 2, 0, 3, 1, 1, 1, 2},
      {"int signed", 2, -5, -1, 2, -2, 1, -5},
      {"int big step", 2, 0, 9, 4, 8, -1, 4},
      {"switch on", 0, 0, 1, 1, 0, 1, 1},
      {"switch wraps", 0, 0, 1, 1, 1, 1, 0},
      {"switch back", 0, 0, 1, 1, 0, -1, 1},
      {"float clamped high", 3, 0, 1, 0.25f, 1, 1, 1},
      {"float clamped low", 3, 0, 1, 0.25f, 0, -1, 0},
      {"float step", 3, 0, 1, 0.25f, 0.5f, 1, 0.75f},
  };
  for (const Case& c : cases) {
    // Empties the list, so the entry added next is the first one and therefore the current one,
    // which is what the adjustment acts on.
    CallCdecl(testing::SymbolNamed("game::DebugMenuClose"));
    if (c.kind == 3) {
      AddFloat(0, "f", c.lo, c.hi, c.step, Cb());
      // Written after the entry is added, so the adjustment starts from exactly this value.
      E().Store<f32>(Var(0), c.start);
    } else if (c.kind == 2) {
      AddInt(0, "i", static_cast<s32>(c.lo), static_cast<s32>(c.hi), static_cast<s32>(c.step),
             Cb());
      E().Store<s32>(Var(0), static_cast<s32>(c.start));
    } else {
      AddSwitch(0, "s", Cb());
      E().Store<s32>(Var(0), static_cast<s32>(c.start));
    }
    // Drops anything recorded before this point; the single reason 0 expected below must then come
    // from the adjustment itself.
    reasons.clear();
    EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuAdjust"), c.direction), 1u) << c.what;
    if (c.kind == 3) {
      EXPECT_EQ(FloatValue(0), c.after) << c.what;
    } else {
      EXPECT_EQ(Value(0), static_cast<s32>(c.after)) << c.what;
    }
    EXPECT_EQ(reasons, std::vector<s32>{0}) << c.what;
  }
  // The callback's 0 makes the change report 0; the change stays.
  verdict = 0;
  // The float entry of the last case is still current and holds 0.75, so one step of 0.25 down
  // gives the 0.5 checked next.
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuAdjust"), -1), 0u);
  EXPECT_EQ(FloatValue(0), 0.5f);
  // An action changes nothing but calls back; no current entry, no adjustment.
  verdict = 1;
  CallCdecl(testing::SymbolNamed("game::DebugMenuClose"));
  CallCdecl(testing::SymbolNamed("game::DebugMenuAddAction"), Label(0, "act"), Cb());
  reasons.clear();
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuAdjust"), 1), 1u);
  EXPECT_EQ(reasons, std::vector<s32>{0});
  CallCdecl(testing::SymbolNamed("game::DebugMenuClose"));
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuAdjust"), 1), 0u);
}

// Next moves towards the newest entry and previous towards the oldest. The list runs, from row 0:
// a switch, a separator, a switch with a callback, a switch.
TEST_F(DebugMenu, DebugMenuNextAndPreviousPassOverWhatCannotBeSelected) {
  AddSwitch(0, "oldest");
  CallCdecl(testing::SymbolNamed("game::DebugMenuAddSeparator"));
  AddSwitch(2, "refuses", Cb());
  AddSwitch(3, "newest");
  // Makes the callback refuse selection. Only entries added with Cb() are affected; those without
  // a callback can still be selected.
  selectable = 0;
  EXPECT_EQ(E().Load<u32>(kCurrent), EntryOfVar(0));  // the first entry added
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuNext")), 1u);
  EXPECT_EQ(E().Load<u32>(kCurrent), EntryOfVar(3));
  // The separator and the refusing entry are passed over but still count as rows, so the step goes
  // from row 0 to row 3.
  EXPECT_EQ(E().Load<s32>(kCurrentRow), 3);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuNext")), 0u);  // already the newest
  EXPECT_EQ(E().Load<u32>(kCurrent), EntryOfVar(3));
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuPrevious")), 1u);
  EXPECT_EQ(E().Load<u32>(kCurrent), EntryOfVar(0));
  EXPECT_EQ(E().Load<s32>(kCurrentRow), 0);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuPrevious")), 0u);
  // With every later entry refusing, next walks to the newest and answers 0.
  CallCdecl(testing::SymbolNamed("game::DebugMenuRemove"), Var(3));
  AddSwitch(4, "refuses too", Cb());
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuNext")), 0u);
  // The walk ends on the newest entry and leaves it current although it refuses; the answer 0 is
  // what tells the caller that nothing selectable was found.
  EXPECT_EQ(E().Load<u32>(kCurrent), EntryOfVar(4));
  EXPECT_EQ(CurrentIndex(), 3);
  // Reaching the entry the step began at stops it.
  E().Store<u32>(0x2CF95C, EntryOfVar(2));
  // From Var(4) the first entry reached is Var(2), which matches the planted word. The walk ends
  // there with 0 instead of going on to the oldest entry, which could be selected.
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuPrevious")), 0u);
  EXPECT_EQ(E().Load<u32>(kCurrent), EntryOfVar(2));
}

// Removal and selection find an entry by its variable or by its callback. Only "b" has a callback
// here, so Cb() can mean no other entry.
TEST_F(DebugMenu, DebugMenuRemoveAndSelect) {
  AddSwitch(0, "a");
  AddSwitch(1, "b", Cb());
  AddSwitch(2, "c");
  const u32 b = EntryOfVar(1);
  // Removing the newest makes its older neighbour the head.
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuRemove"), Var(2)), 1u);
  EXPECT_EQ(E().Load<u32>(kHead), b);
  // Offset 40 links to the next newer entry. It must be cleared when that neighbour goes, or the
  // new head would still point at the removed one.
  EXPECT_EQ(E().Load<u32>(b + 40), 0u);
  EXPECT_EQ(E().Load<s32>(kCount), 2);
  // Selecting by the callback; the row stays as it was.
  E().Store<s32>(kCurrentRow, 7);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuSelect"), Cb()), 1u);
  EXPECT_EQ(E().Load<u32>(kCurrent), b);
  EXPECT_EQ(E().Load<s32>(kCurrentRow), 7);
  // Removing the current entry makes the oldest current at row 0.
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuRemove"), Cb()), 1u);
  EXPECT_EQ(E().Load<u32>(kCurrent), EntryOfVar(0));
  EXPECT_EQ(E().Load<s32>(kCurrentRow), 0);
  EXPECT_EQ(E().Load<u32>(EntryOfVar(0) + 40), 0u);
  // An unknown variable does more than answer 0: it also clears the selection, so no entry is
  // current afterwards.
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuSelect"), Var(5)), 0u);
  EXPECT_EQ(E().Load<u32>(kCurrent), 0u);
  // The range is set again with the variable clamped into it.
  AddInt(6, "n", 0, 9);
  // 8 lies inside the old range 0 to 9 but above the new 2 to 5, so it comes down to 5. The float
  // below goes the other way, from -3 up to the new minimum 1.5.
  E().Store<s32>(Var(6), 8);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuSetIntRange"), Var(6), 2, 5, 1, 0u), 1u);
  EXPECT_EQ(Value(6), 5);
  AddFloat(7, "f", 0, 9, 1);
  E().Store<f32>(Var(7), -3.0f);
  EXPECT_EQ(
      CallCdecl(testing::SymbolNamed("game::DebugMenuSetFloatRange"), Var(7), 1.5f, 2.0f, 0.1f),
      1u);
  EXPECT_EQ(FloatValue(7), 1.5f);
}

TEST_F(DebugMenu, DebugMenuSetModeCycleModeAndToggleTextPage) {
  struct Case {
    s32 from, to;
    bool entries;
    u32 answer;
    s32 mode, saved;
  };
  // Asking for mode 1 with no entries ends in mode 2 and still answers 1. Entering mode 2 sets the
  // saved mode to 0, even from mode 1, while going from 2 to 2 leaves it alone. Modes 3 and -1 are
  // refused with nothing changed.
  const Case cases[] = {
      {0, 1, true, 1, 1, 9}, {0, 1, false, 1, 2, 0}, {1, 2, true, 1, 2, 0},  {2, 0, true, 1, 0, 9},
      {2, 2, true, 1, 2, 9}, {1, 3, true, 0, 1, 9},  {1, -1, true, 0, 1, 9},
  };
  for (const Case& c : cases) {
    CallCdecl(testing::SymbolNamed("game::DebugMenuClose"));
    if (c.entries) AddSwitch(0, "s");
    E().Store<s32>(kMode, c.from);
    // 9 is not a mode, so finding it afterwards proves that the saved mode was not written.
    E().Store<s32>(kSavedMode, 9);
    EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuSetMode"), c.to), c.answer)
        << c.from << c.to;
    EXPECT_EQ(E().Load<s32>(kMode), c.mode) << c.from << c.to;
    EXPECT_EQ(E().Load<s32>(kSavedMode), c.saved) << c.from << c.to;
  }
  // Cycling: 0, 1, 2 and back; the text page returns to the mode it was entered from.
  E().Store<s32>(kMode, 0);
  std::vector<s32> seen;
  for (int i = 0; i < 3; ++i) {
    CallCdecl(testing::SymbolNamed("game::DebugMenuCycleMode"));
    seen.push_back(E().Load<s32>(kMode));
  }
  EXPECT_EQ(seen, (std::vector<s32>{1, 2, 0}));
  // DebugMenuSetMode would save 0 here, so the way back to mode 1 depends on the toggle recording
  // the mode it left.
  E().Store<s32>(kMode, 1);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuToggleTextPage")), 1u);
  EXPECT_EQ(E().Load<s32>(kMode), 2);
  CallCdecl(testing::SymbolNamed("game::DebugMenuToggleTextPage"));
  EXPECT_EQ(E().Load<s32>(kMode), 1);
}

// Stands in for font rasters and colour blending, recording the colours, the blend ratios and the
// order of destruction. The rasters are real guest allocations, so one that is not freed is seen
// as a leak.
class DebugMenuFonts : public DebugMenu {
 protected:
  void SetUp() override {
    DebugMenu::SetUp();
    On<u32(u32, u32)>("game::DebugFontCreateRaster", [this](Env& g, u32 text, u32 back) {
      // Both colours arrive as addresses. The attempt is recorded before the failure check, so a
      // failed one counts too; fail_at is therefore counted from 1, and its default 0 never
      // matches.
      made.push_back({g.Load<u32>(text), g.Load<u32>(back)});
      if (made.size() == fail_at) return 0u;
      // Allocates through the first memory hook; the destroy fake frees through the second, the
      // word 4 bytes on, so the two balance.
      return g.Call(GuestFn<u32(u32)>{g.Load<u32>(kMemoryHooks)}, 32u);
    });
    On<u32(u32)>("game::DebugFontDestroyRaster", [this](Env& g, u32 raster) {
      destroyed.push_back(raster);
      g.Call(GuestFn<void(u32)>{g.Load<u32>(kMemoryHooks + 4)}, raster);
      return 1u;
    });
    On<u32(u32, u32, f32, u32)>("game::ColourBlend", [this](Env& g, u32 a, u32 b, f32 t, u32 out) {
      blends.push_back(t);
      // These are the addresses of the menu's own colour words, not the caller's, so set-up must
      // have stored both colours there before it blends.
      EXPECT_EQ(a, kForeground);
      EXPECT_EQ(b, kBackground);
      // Set-up blends at 0.2 and 0.5; the split at 0.3 gives each its own colour, so the fonts
      // below show which blend they used.
      g.Store<u32>(out, t < 0.3f ? 0x20202020u : 0x50505050u);
      return 0u;
    });
    fg = Allocate(4);
    bg = Allocate(4);
    E().Store<u32>(fg, 0xFFFFFFFFu);
    E().Store<u32>(bg, 0x01000000u);
  }
  std::vector<std::pair<u32, u32>> made;
  std::vector<u32> destroyed;
  std::vector<f32> blends;
  size_t fail_at = 0;
  u32 fg = 0, bg = 0;
};

TEST_F(DebugMenuFonts, DebugMenuSetUpMakesFourFontsAndLoadsTheTextPage) {
  // A non-zero mark, so that the 0 found later shows set-up cleared the word.
  E().Store<u32>(kEmptyText, 0x77777777u);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuSetUp"), 1u, fg, bg), 1u);
  EXPECT_EQ(E().Load<u32>(kForeground), 0xFFFFFFFFu);
  EXPECT_EQ(E().Load<u32>(kBackground), 0x01000000u);
  using P = std::pair<u32, u32>;
  // Two blends serve three fonts: the 0.2 one is the dim text, and the 0.5 one is both the
  // highlight's background and the line's text.
  EXPECT_EQ(made, (std::vector<P>{{0xFFFFFFFF, 0x01000000},     // normal
                                  {0x20202020, 0x01000000},     // dim
                                  {0xFFFFFFFF, 0x50505050},     // highlight
                                  {0x50505050, 0x01000000}}));  // line
  EXPECT_EQ(blends, (std::vector<f32>{0.2f, 0.5f}));
  EXPECT_EQ(E().Load<s32>(kMode), 1);
  EXPECT_EQ(E().Load<u32>(kReady), 1u);
  EXPECT_EQ(E().Load<u32>(kEmptyText), 0u);
  // No text file: the page holds its one line.
  EXPECT_EQ(E().Load<u32>(kLineCount), 1u);
  EXPECT_EQ(TextAt(E().Load<u32>(kLines)), "no text");
  AddSwitch(0, "s");
  // Read before closing, which clears these words. They are listed in the order they are
  // destroyed, which differs from the order they are made in.
  const u32 fonts[] = {E().Load<u32>(kDim), E().Load<u32>(kHighlight), E().Load<u32>(kLine),
                       E().Load<u32>(kNormal)};
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuClose")), 1u);
  EXPECT_EQ(destroyed, std::vector<u32>(std::begin(fonts), std::end(fonts)));
  for (const u32 word : {kDim, kHighlight, kLine, kNormal, kHead, kCurrent, kReady}) {
    EXPECT_EQ(E().Load<u32>(word), 0u) << std::hex << word;
  }
  EXPECT_EQ(E().Load<s32>(kCount), 0);
  EXPECT_EQ(E().Load<u32>(kLineCount), 0u);
}

TEST_F(DebugMenuFonts, DebugMenuSetUpFailureFreesTheFontsMadeSoFar) {
  struct Case {
    u32 make_normal;
    size_t fail_at;
    u32 made;
  };
  // Set-up stops at the first failure, so the attempts equal fail_at. With a first argument of 1,
  // attempts 1, 3 and 4 are the normal, highlight and line fonts.
  const Case cases[] = {{1, 1, 1}, {1, 3, 3}, {0, 1, 1}, {0, 3, 3}, {1, 4, 4}};
  for (const Case& c : cases) {
    made.clear();
    fail_at = c.fail_at;
    EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuSetUp"), c.make_normal, fg, bg), 0u);
    EXPECT_EQ(made.size(), c.made);
    for (const u32 word : {kDim, kHighlight, kLine, kNormal}) {
      // Even the words of fonts that were made before the failure must be 0, so that nothing later
      // uses or frees a destroyed raster.
      EXPECT_EQ(E().Load<u32>(word), 0u) << c.make_normal << c.fail_at;
    }
    EXPECT_EQ(E().Load<u32>(kReady), 0u);
  }
  // Every font made was freed (the fixture fails the test on a leak).
}

}  // namespace
}  // namespace qv::game::debug_menu_testing::debug_menu_test
