// The debug menu: adding entries and each refusal, hotkey suffixes and widths, value
// adjustment, navigation over separators and refusing entries, removal and selection,
// modes, set-up and close; the pad, key, hotkey, stick and mouse input and the auto-repeat;
// the frame with its entries and text pages, and the text file's lines.

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/draw_fakes.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/core.h"

namespace qv::game {
namespace {

using testing::Fake;
using testing::GameFixture;

constexpr u32 kMemoryHooks = 0x352B70;
// Menu state.
constexpr u32 kReady = 0x2CF940;
constexpr u32 kDim = 0x2CF944;
constexpr u32 kHighlight = 0x2CF948;
constexpr u32 kLine = 0x2CF94C;
constexpr u32 kNormal = 0x2CF950;
constexpr u32 kCurrent = 0x2CF954;
constexpr u32 kHead = 0x2CF958;
constexpr u32 kBackground = 0x2CF960;
constexpr u32 kForeground = 0x2CF964;
constexpr u32 kHeld = 0x2CF968;
constexpr u32 kWidest = 0x2CF970;
constexpr u32 kMode = 0x2CF974;
constexpr u32 kCount = 0x2CF978;
constexpr u32 kRows = 0x2CF97C;
constexpr u32 kPageRows = 0x2CF980;
constexpr u32 kLineCount = 0x2CF984;
constexpr u32 kFirstLine = 0x2CF988;
constexpr u32 kLastRow = 0x2CF9C8;
constexpr u32 kSavedMode = 0x3309C8;
constexpr u32 kEmptyText = 0x330AD0;
constexpr u32 kCurrentRow = 0x330CD8;
constexpr u32 kFirstRow = 0x330CDC;
constexpr u32 kDragging = 0x330CE0;
constexpr u32 kLines = 0x34F020;
constexpr u32 kSlots = 0x37B000;

struct Printed {
  u32 font;
  std::string text;
  s32 x, y;
  u32 flag;
};

class DebugMenu : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    const char* texts[] = {"%s", "%s", "%d", "%.2f", "%%-%ds", "on", "off", "", "...", "run"};
    for (u32 i = 0; i < 10; ++i) PlantTextAt(kSlots + 4 * (4080 + 3 * i), texts[i]);
    PlantTextAt(kSlots + 4 * 4110, "cannot copy");
    PlantTextAt(0x2CF994, "no text");
    PlantTextAt(0x2CF9AC, "menu.txt");
    PlantTextAt(0x2CF9BC, "menu2.txt");
    PlantTextAt(0x2B9BCC, "r");
    PlantF32At(0x2B9B4C, 0.5f);
    PlantF32At(0x2B9B48, 0.1f);
    PlantF32At(0x2B9B30, 0.0f);
    ASSERT_EQ(CallCdecl(sym::game::FileFunctionsOpen.address), 1u);
    On<u32()>("game::GetTimeMs", [this] { return now; });
    On<u32(u32)>("game::NormalizePath", [this](Env& g, u32 p) {
      std::string s;
      for (u32 at = p; g.Load<u8>(at) != 0; ++at) s += g.Load<char>(at);
      normalised.push_back(s);
      return PlantText(s);
    });
    On<void(u32)>("game::ReleaseIfSet", [this](u32) { ++released; });
    On<void(u32)>("game::FatalMessageB", [this](u32 text) { fatal = text; });
    On<u32(u32, u32, s32, s32, u32)>("game::DebugTextPrint",
                                     [this](Env& g, u32 font, u32 text, s32 x, s32 y, u32 flag) {
                                       std::string s;
                                       for (u32 at = text; g.Load<u8>(at) != 0; ++at)
                                         s += g.Load<char>(at);
                                       printed.push_back({font, s, x, y, flag});
                                       return 1u;
                                     });
    On<u32()>("game::DebugTextFlush", [this] {
      ++flushes;
      return 1u;
    });
    callback = std::make_unique<Fake<s32(s32)>>([this](s32 reason) {
      reasons.push_back(reason);
      return reason == 1 ? selectable : verdict;
    });
    label = Allocate(16 * 64);
    vars = Allocate(4 * 64);
  }
  void TearDown() override {
    CallCdecl(testing::SymbolNamed("game::DebugMenuClose"));
    GameFixture::TearDown();
  }
  Env E() { return Env{ctx, mem}; }
  template <class Sig, Convention C = Convention::kCdecl, class B>
  void On(const char* name, B body) {
    fakes.push_back(std::make_shared<Fake<Sig, C>>(testing::SymbolNamed(name), body));
  }
  // A writable label for entry i, and variable i.
  u32 Label(u32 i, const std::string& text) { return PlantTextAt(label + 16 * i, text); }
  u32 Var(u32 i) { return vars + 4 * i; }
  std::string TextAt(u32 at) {
    std::string s;
    for (; E().Load<u8>(at) != 0; ++at) s += E().Load<char>(at);
    return s;
  }
  u32 AddInt(u32 i, const std::string& text, s32 lo, s32 hi, s32 step = 1, u32 cb = 0,
             u32 names = 0) {
    return CallCdecl(testing::SymbolNamed("game::DebugMenuAddInt"), Label(i, text), Var(i), cb, lo,
                     hi, step, names);
  }
  u32 AddFloat(u32 i, const std::string& text, f32 lo, f32 hi, f32 step, u32 cb = 0) {
    return CallCdecl(testing::SymbolNamed("game::DebugMenuAddFloat"), Label(i, text), Var(i), cb,
                     lo, hi, step);
  }
  u32 AddSwitch(u32 i, const std::string& text, u32 cb = 0) {
    return CallCdecl(testing::SymbolNamed("game::DebugMenuAddSwitch"), Label(i, text), Var(i), cb);
  }
  u32 AddMomentary(u32 i, const std::string& text, u32 cb = 0) {
    return CallCdecl(testing::SymbolNamed("game::DebugMenuAddMomentary"), Label(i, text), Var(i),
                     cb);
  }
  s32 Value(u32 i) { return E().Load<s32>(Var(i)); }
  f32 FloatValue(u32 i) { return E().Load<f32>(Var(i)); }
  u32 Cb() { return callback->address(); }
  u32 Data(u32 word0, u32 word1) {
    const u32 d = Allocate(16);
    E().Store<u32>(d, word0);
    E().Store<u32>(d + 4, word1);
    return d;
  }
  u32 Pad(u32 code, u32 buttons) {
    return CallCdecl(testing::SymbolNamed("game::DebugMenuPadEvent"), code, Data(0, buttons));
  }
  u32 Key(u32 code, u32 key) {
    return CallCdecl(testing::SymbolNamed("game::DebugMenuKeyEvent"), code, Data(0, key));
  }
  u32 Mouse(u32 code, u32 word0, f32 a = 0, f32 b = 0) {
    const u32 d = Data(word0, 0);
    E().Store<f32>(d + 8, a);
    E().Store<f32>(d + 12, b);
    return CallCdecl(testing::SymbolNamed("game::DebugMenuMouse"), code, d);
  }
  // The row of the current entry counted from the oldest, from the links.
  s32 CurrentIndex() {
    s32 n = 0;
    for (u32 at = E().Load<u32>(kCurrent); at != 0 && E().Load<u32>(at + 36) != 0;
         at = E().Load<u32>(at + 36)) {
      ++n;
    }
    return n;
  }
  // The entry bound to variable i.
  u32 EntryOfVar(u32 i) {
    for (u32 at = E().Load<u32>(kHead); at != 0; at = E().Load<u32>(at + 36)) {
      if (E().Load<u32>(at + 8) == Var(i)) return at;
    }
    return 0;
  }

  u32 now = 0;
  u32 label = 0, vars = 0;
  s32 selectable = 1, verdict = 1;
  std::vector<s32> reasons;
  std::vector<std::string> normalised;
  u32 released = 0, fatal = 0, flushes = 0;
  std::vector<Printed> printed;
  std::vector<std::pair<u32, u32>> dispatched;
  std::unique_ptr<Fake<s32(s32)>> callback;
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(DebugMenu, DebugMenuAddRefusesBadEntries) {
  const u32 l = Label(0, "x");
  const u32 v = Var(0);
  const u32 names = Allocate(16);
  E().Store<u32>(names, l);
  E().Store<u32>(names + 4, 0);  // no name for the second value
  const f32 nan = std::nanf("");
  struct Case {
    const char* what;
    std::vector<u32> args;
    const char* fn;
  };
  const auto F = [](f32 f) { return std::bit_cast<u32>(f); };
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
  EXPECT_EQ(E().Load<u32>(E().Load<u32>(kHead) + 8), Var(2));
}

TEST_F(DebugMenu, DebugMenuFinishEntryCutsHotkeysAndMeasures) {
  struct Case {
    const char* text;
    const char* kept;
    s32 hotkey;
  };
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
  E().Store<s32>(kWidest, 0);
  AddSwitch(20, "abcd");  // on/off: 3
  EXPECT_EQ(E().Load<s32>(kWidest), 3 + 4 + 3);
  AddInt(21, "abcd", -1000, 5);  // "-1000"
  EXPECT_EQ(E().Load<s32>(kWidest), 5 + 4 + 3);
  const u32 names = Allocate(12);
  E().Store<u32>(names, PlantText("a"));
  E().Store<u32>(names + 4, PlantText("twelve chars"));
  E().Store<u32>(names + 8, PlantText("b"));
  AddInt(22, "ab", 4, 6, 1, 0, names);
  EXPECT_EQ(E().Load<s32>(kWidest), 12 + 2 + 3);
  AddFloat(23, "abcdefghij", -100.0f, 1.0f, 0.5f);  // "-100.00"
  EXPECT_EQ(E().Load<s32>(kWidest), 7 + 10 + 3);
  CallCdecl(testing::SymbolNamed("game::DebugMenuAddAction"), Label(24, "abcdefghijklmnop"),
            Cb());  // "run"
  EXPECT_EQ(E().Load<s32>(kWidest), 3 + 16 + 3);
}

TEST_F(DebugMenu, DebugMenuAdjustWrapsIntegersAndClampsFloats) {
  struct Case {
    const char* what;
    s32 kind;
    f32 lo, hi, step, start;
    s32 direction;
    f32 after;
  };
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
    CallCdecl(testing::SymbolNamed("game::DebugMenuClose"));
    if (c.kind == 3) {
      AddFloat(0, "f", c.lo, c.hi, c.step, Cb());
      E().Store<f32>(Var(0), c.start);
    } else if (c.kind == 2) {
      AddInt(0, "i", static_cast<s32>(c.lo), static_cast<s32>(c.hi), static_cast<s32>(c.step),
             Cb());
      E().Store<s32>(Var(0), static_cast<s32>(c.start));
    } else {
      AddSwitch(0, "s", Cb());
      E().Store<s32>(Var(0), static_cast<s32>(c.start));
    }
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

TEST_F(DebugMenu, DebugMenuNextAndPreviousPassOverWhatCannotBeSelected) {
  AddSwitch(0, "oldest");
  CallCdecl(testing::SymbolNamed("game::DebugMenuAddSeparator"));
  AddSwitch(2, "refuses", Cb());
  AddSwitch(3, "newest");
  selectable = 0;
  EXPECT_EQ(E().Load<u32>(kCurrent), EntryOfVar(0));  // the first entry added
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuNext")), 1u);
  EXPECT_EQ(E().Load<u32>(kCurrent), EntryOfVar(3));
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
  EXPECT_EQ(E().Load<u32>(kCurrent), EntryOfVar(4));
  EXPECT_EQ(CurrentIndex(), 3);
  // Reaching the entry the step began at stops it.
  E().Store<u32>(0x2CF95C, EntryOfVar(2));
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuPrevious")), 0u);
  EXPECT_EQ(E().Load<u32>(kCurrent), EntryOfVar(2));
}

TEST_F(DebugMenu, DebugMenuRemoveAndSelect) {
  AddSwitch(0, "a");
  AddSwitch(1, "b", Cb());
  AddSwitch(2, "c");
  const u32 b = EntryOfVar(1);
  // Removing the newest makes its older neighbour the head.
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuRemove"), Var(2)), 1u);
  EXPECT_EQ(E().Load<u32>(kHead), b);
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
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuSelect"), Var(5)), 0u);
  EXPECT_EQ(E().Load<u32>(kCurrent), 0u);
  // The range is set again with the variable clamped into it.
  AddInt(6, "n", 0, 9);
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
  const Case cases[] = {
      {0, 1, true, 1, 1, 9}, {0, 1, false, 1, 2, 0}, {1, 2, true, 1, 2, 0},  {2, 0, true, 1, 0, 9},
      {2, 2, true, 1, 2, 9}, {1, 3, true, 0, 1, 9},  {1, -1, true, 0, 1, 9},
  };
  for (const Case& c : cases) {
    CallCdecl(testing::SymbolNamed("game::DebugMenuClose"));
    if (c.entries) AddSwitch(0, "s");
    E().Store<s32>(kMode, c.from);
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
  E().Store<s32>(kMode, 1);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuToggleTextPage")), 1u);
  EXPECT_EQ(E().Load<s32>(kMode), 2);
  CallCdecl(testing::SymbolNamed("game::DebugMenuToggleTextPage"));
  EXPECT_EQ(E().Load<s32>(kMode), 1);
}

class DebugMenuFonts : public DebugMenu {
 protected:
  void SetUp() override {
    DebugMenu::SetUp();
    On<u32(u32, u32)>("game::DebugFontCreateRaster", [this](Env& g, u32 text, u32 back) {
      made.push_back({g.Load<u32>(text), g.Load<u32>(back)});
      if (made.size() == fail_at) return 0u;
      return g.Call(GuestFn<u32(u32)>{g.Load<u32>(kMemoryHooks)}, 32u);
    });
    On<u32(u32)>("game::DebugFontDestroyRaster", [this](Env& g, u32 raster) {
      destroyed.push_back(raster);
      g.Call(GuestFn<void(u32)>{g.Load<u32>(kMemoryHooks + 4)}, raster);
      return 1u;
    });
    On<u32(u32, u32, f32, u32)>("game::ColourBlend", [this](Env& g, u32 a, u32 b, f32 t, u32 out) {
      blends.push_back(t);
      EXPECT_EQ(a, kForeground);
      EXPECT_EQ(b, kBackground);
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
  E().Store<u32>(kEmptyText, 0x77777777u);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuSetUp"), 1u, fg, bg), 1u);
  EXPECT_EQ(E().Load<u32>(kForeground), 0xFFFFFFFFu);
  EXPECT_EQ(E().Load<u32>(kBackground), 0x01000000u);
  using P = std::pair<u32, u32>;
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
  const Case cases[] = {{1, 1, 1}, {1, 3, 3}, {0, 1, 1}, {0, 3, 3}, {1, 4, 4}};
  for (const Case& c : cases) {
    made.clear();
    fail_at = c.fail_at;
    EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuSetUp"), c.make_normal, fg, bg), 0u);
    EXPECT_EQ(made.size(), c.made);
    for (const u32 word : {kDim, kHighlight, kLine, kNormal}) {
      EXPECT_EQ(E().Load<u32>(word), 0u) << c.make_normal << c.fail_at;
    }
    EXPECT_EQ(E().Load<u32>(kReady), 0u);
  }
  // Every font made was freed (the fixture fails the test on a leak).
}

// Input.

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

// The pages.

class DebugMenuPages : public DebugMenu {
 protected:
  void SetUp() override {
    DebugMenu::SetUp();
    On<u32(u32, u32)>("game::CameraSetOverlayEnabled", [this](u32 c, u32 v) {
      EXPECT_EQ(c, camera);
      plugin.push_back(v);
      const u32 was = plugin_word;
      plugin_word = v;
      return was;
    });
    On<u32()>("game::OverlayImageGetRect", [this] { return block; });
    On<u32(u32, u32)>("game::DebugFontGetInfoChecked", [this](Env& g, u32 font, u32 m) {
      EXPECT_NE(font, 0u);
      const u32 values[] = {8, 14, 9, 15, 91, 16, 6};
      for (u32 i = 0; i < 7; ++i) g.Store<u32>(m + 4 * i, values[i]);
      return 1u;
    });
    On<u32(u32, u32, u32)>("game::CameraClear", [this](Env& g, u32 c, u32 colour, u32 mode) {
      cleared.push_back({c, g.Load<u32>(colour), mode});
      return c;
    });
    camera = Allocate(140);
    raster = Allocate(32);
    E().Store<u32>(camera + 96, raster);
    SetHeight(14 * 20);
    E().Store<u32>(kNormal, 0x1001);
    E().Store<u32>(kHighlight, 0x1002);
    E().Store<u32>(kDim, 0x1003);
    E().Store<u32>(kLine, 0x1004);
    E().Store<u32>(kBackground, 0x11223344u);
  }
  void TearDown() override {
    for (const u32 word : {kNormal, kHighlight, kDim, kLine}) E().Store<u32>(word, 0);
    DebugMenu::TearDown();
  }
  void SetHeight(u32 h) { E().Store<u32>(raster + 16, h); }
  u32 Frame(u32 font = 0) {
    return CallCdecl(testing::SymbolNamed("game::DebugMenuFrame"), camera, font);
  }
  std::vector<std::string> Texts(u32 font) {
    std::vector<std::string> out;
    for (const Printed& p : printed) {
      if (p.font == font) out.push_back(p.text);
    }
    return out;
  }

  u32 camera = 0, raster = 0, block = 0, plugin_word = 0;
  std::vector<u32> plugin;
  struct Clear {
    u32 camera, colour, mode;
    bool operator==(const Clear&) const = default;
  };
  std::vector<Clear> cleared;
};

TEST_F(DebugMenuPages, DebugMenuFrameDrawsNoPage) {
  AddSwitch(0, "s");
  struct Case {
    const char* what;
    s32 mode;
    u32 normal, font, height, block_line;
  };
  // 20 rows of 14 pixels: 14 rows after the six reserved.
  const Case cases[] = {
      {"mode 0", 0, 0x1001, 0x1001, 280, 0},
      {"no font", 1, 0, 0, 280, 0},
      {"a raster too low", 1, 0x1001, 0, 14 * 8, 0},
      {"too low beside the engine's line", 1, 0x1001, 0, 280, 280 - 12 * 14},
  };
  for (const Case& c : cases) {
    plugin.clear();
    E().Store<s32>(kMode, c.mode);
    E().Store<u32>(kNormal, c.normal);
    SetHeight(c.height);
    block = 0;
    if (c.block_line != 0) {
      block = Allocate(8);
      E().Store<u32>(block + 4, c.block_line);
    }
    EXPECT_EQ(Frame(c.font), 0u) << c.what;
    EXPECT_EQ(plugin, std::vector<u32>{1}) << c.what;
  }
  EXPECT_TRUE(printed.empty());
  // Just enough: rows 14 less the engine's 11 leaves 3, one row of entries.
  E().Store<u32>(kNormal, 0x1001);
  SetHeight(280);
  E().Store<u32>(block + 4, 280 - 11 * 14);
  EXPECT_EQ(Frame(), 1u);
  EXPECT_EQ(E().Load<s32>(kRows), 1);
  EXPECT_EQ(E().Load<s32>(kPageRows), 14);
}

TEST_F(DebugMenuPages, DebugMenuFrameEntriesPage) {
  // Twelve entries (rows 0 to 11), the fourth a separator and the sixth refusing.
  for (u32 i = 0; i < 12; ++i) {
    if (i == 3) {
      CallCdecl(testing::SymbolNamed("game::DebugMenuAddSeparator"));
    } else if (i == 5) {
      AddInt(i, "refuses", 0, 3, 1, Cb());
    } else {
      AddSwitch(i, "e" + std::to_string(i));
    }
  }
  selectable = 0;
  E().Store<s32>(kMode, 1);
  SetHeight(14 * 14);  // 8 rows, 6 for entries, a window of 5
  EXPECT_EQ(Frame(), 1u);
  EXPECT_EQ(E().Load<s32>(kRows), 6);
  EXPECT_EQ(E().Load<s32>(kFirstRow), 0);
  EXPECT_EQ(E().Load<s32>(kLastRow), 5);
  EXPECT_EQ(flushes, 1u);
  // Given font first, then the highlight, then the dim; rows from the oldest down.
  const s32 widest = E().Load<s32>(kWidest);
  const auto line = [&](const std::string& l, const std::string& v) {
    return l + std::string(static_cast<size_t>(widest) - v.size() - l.size(), ' ') + v;
  };
  EXPECT_EQ(Texts(0x1002), std::vector<std::string>{line("e0", "off")});
  EXPECT_EQ(Texts(0x1001),
            (std::vector<std::string>{line("e1", "off"), line("e2", "off"), line("e4", "off")}));
  EXPECT_EQ(Texts(0x1003), std::vector<std::string>{line("refuses", "0")});
  ASSERT_EQ(Texts(0x1004).size(), 2u);  // the separator's dashes and the lower marker
  // The pass of the given font: e1, e2, the separator's dashes, e4; then e0 highlighted.
  const Printed dash = printed[2];
  EXPECT_EQ(dash.font, 0x1004u);
  EXPECT_EQ(dash.text, std::string(line("e0", "off").size() - 2, '-'));
  EXPECT_EQ(dash.x, 6 * 8);
  EXPECT_EQ(dash.y, (4 + 2) * 14);
  EXPECT_EQ(printed[0].x, 40);
  EXPECT_EQ(printed[0].y, 4 * 14);
  EXPECT_EQ(printed[0].flag, 1u);
  EXPECT_EQ(printed[4].y, 3 * 14);
  EXPECT_EQ(printed[4].flag, 0u);
  const Printed more = printed.back();
  EXPECT_EQ(more.text, "...");
  EXPECT_EQ(more.y, (6 + 3) * 14);
  EXPECT_EQ(more.x, 40 + (static_cast<s32>(line("e0", "off").size()) * 8 - 3 * 8) / 2);

  // Selecting below the last row scrolls so that it is the last row shown; both markers.
  CallCdecl(testing::SymbolNamed("game::DebugMenuSelect"), Var(8));
  E().Store<s32>(kCurrentRow, 8);
  printed.clear();
  EXPECT_EQ(Frame(), 1u);
  EXPECT_EQ(E().Load<s32>(kLastRow), 8);
  EXPECT_EQ(E().Load<s32>(kFirstRow), 3);
  EXPECT_EQ(Texts(0x1002), std::vector<std::string>{line("e8", "off")});
  std::vector<s32> marker_rows;
  for (const Printed& p : printed) {
    if (p.text == "...") marker_rows.push_back(p.y / 14);
  }
  EXPECT_EQ(marker_rows, (std::vector<s32>{2, 9}));
  // The last rows: no marker below.
  CallCdecl(testing::SymbolNamed("game::DebugMenuSelect"), Var(11));
  E().Store<s32>(kCurrentRow, 11);
  printed.clear();
  Frame();
  marker_rows.clear();
  for (const Printed& p : printed) {
    if (p.text == "...") marker_rows.push_back(p.y / 14);
  }
  EXPECT_EQ(marker_rows, std::vector<s32>{2});
  // A current entry that refuses moves the selection on as it is drawn, and is dimmed.
  CallCdecl(testing::SymbolNamed("game::DebugMenuSelect"), Cb());
  E().Store<s32>(kCurrentRow, 5);
  E().Store<u32>(0x2CF95C, 0);
  printed.clear();
  Frame();
  EXPECT_EQ(E().Load<u32>(kCurrent), EntryOfVar(6));
  EXPECT_EQ(Texts(0x1003), std::vector<std::string>{line("refuses", "0")});
}

TEST_F(DebugMenuPages, DebugMenuLoadTextAndTheTextPage) {
  std::string file = std::string(200, 'a') + "\n" + "tab\there\r\n" + "\x80high\n";
  files.Put("menu2.txt", file);
  E().Store<u32>(kLineCount, 0);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuLoadText")), 1u);
  EXPECT_EQ(normalised, (std::vector<std::string>{"menu.txt", "menu2.txt"}));
  EXPECT_EQ(released, 2u);
  std::vector<std::string> lines;
  for (u32 i = 0; i < E().Load<u32>(kLineCount); ++i)
    lines.push_back(TextAt(E().Load<u32>(kLines + 4 * i)));
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(77, 'a'), std::string(77, 'a'),
                                             std::string(46, 'a') + " ", "tab here  ", " high "}));
  // Drawn on the background from the top, however far down the first line was.
  E().Store<s32>(kMode, 2);
  E().Store<s32>(kFirstLine, 4);
  SetHeight(14 * 16);  // 10 page rows
  plugin_word = 0;
  EXPECT_EQ(Frame(0x1009), 1u);
  EXPECT_EQ(cleared, (std::vector<Clear>{{camera, 0x11223344u, 3}}));
  EXPECT_EQ(E().Load<s32>(kFirstLine), 0);
  ASSERT_EQ(printed.size(), 5u);
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_EQ(printed[i].text, lines[i]);
    EXPECT_EQ(printed[i].font, 0x1009u);
    EXPECT_EQ(printed[i].x, 40);
    EXPECT_EQ(printed[i].y, static_cast<s32>((i + 2) * 14));
  }
  EXPECT_EQ(flushes, 1u);
  EXPECT_EQ(plugin, (std::vector<u32>{1, 0}));
  // Two lines fewer on the page than in the file: scrolled as far as the last line.
  SetHeight(14 * 9);  // 3 page rows
  printed.clear();
  E().Store<s32>(kFirstLine, 4);
  Frame(0x1009);
  EXPECT_EQ(E().Load<s32>(kFirstLine), 2);
  EXPECT_EQ(printed.size(), 3u);
  CallCdecl(testing::SymbolNamed("game::DebugMenuEmptyText"));
  EXPECT_EQ(E().Load<u32>(kLineCount), 0u);
  EXPECT_EQ(E().Load<u32>(kLines), 0u);
}

TEST_F(DebugMenuPages, DebugMenuLoadTextWithoutAFileAndPastTheTable) {
  E().Store<u32>(kLineCount, 0);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuLoadText")), 0u);
  EXPECT_EQ(E().Load<u32>(kLineCount), 1u);
  EXPECT_EQ(TextAt(E().Load<u32>(kLines)), "no text");
  EXPECT_EQ(released, 2u);
  // The first name is taken when it opens; lines past the table's 1024 are dropped.
  std::string file;
  for (int i = 0; i < 1030; ++i) file += std::to_string(i) + "\n";
  files.Put("menu.txt", file);
  const u32 next_global = 0x350E30;
  E().Store<u32>(next_global, 0x5A5A5A5Au);
  EXPECT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuLoadText")), 1u);
  EXPECT_EQ(E().Load<u32>(kLineCount), 1024u);
  EXPECT_EQ(TextAt(E().Load<u32>(kLines + 4 * 1023)), "1023 ");
  EXPECT_EQ(E().Load<u32>(next_global), 0x5A5A5A5Au);
  // A line that cannot be copied is a fatal message.
  CallCdecl(testing::SymbolNamed("game::DebugMenuEmptyText"));
  FailAllocation(1);
  CallCdecl(testing::SymbolNamed("game::DebugMenuLoadText"));
  EXPECT_EQ(fatal, kSlots + 4 * 4110);
}

// The whole path: the handler in sink 2, pad events posted there, and the next frame.
TEST_F(DebugMenuPages, DebugMenuSinkHandlerDrivesTheMenuAndTheNextFrame) {
  PlantJumpTableAt(0x1A418, {0x1A460, 0x1A600, 0x1A5E0, 0x1A6B0, 0x1A6B0});
  ASSERT_EQ(CallCdecl(testing::SymbolNamed("game::AppStateInit")), 1u);
  ASSERT_EQ(CallCdecl(testing::SymbolNamed("game::DebugMenuInstallSinkHandler")), 1u);
  AddSwitch(0, "first");
  AddInt(1, "level", 0, 3);
  E().Store<s32>(kMode, 1);
  const auto post = [&](u32 code, u32 buttons) {
    return CallCdecl(testing::SymbolNamed("game::PostToSink2"), code, Data(0, buttons));
  };
  EXPECT_EQ(post(22, 8), 1u);  // down
  EXPECT_EQ(post(23, 8), 1u);  // released: the menu lets it go on to the table
  EXPECT_EQ(post(22, 2), 1u);  // right
  EXPECT_EQ(post(23, 2), 1u);
  EXPECT_EQ(CurrentIndex(), 1);
  EXPECT_EQ(Value(1), 1);
  printed.clear();
  EXPECT_EQ(Frame(), 1u);
  const s32 widest = E().Load<s32>(kWidest);
  EXPECT_EQ(Texts(0x1002), std::vector<std::string>{
                               "level" + std::string(static_cast<size_t>(widest) - 6, ' ') + "1"});
}

}  // namespace
}  // namespace qv::game
