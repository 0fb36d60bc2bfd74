/*
 * Lets tests drive the debug menu through its guest entry points and inspect it through raw state
 * words. SetUp plants data and installs the fakes; the Add helpers create entries over labels and
 * variables the fixture owns, and Pad, Key and Mouse build an event record and post it. What the
 * menu does comes back through the variables, the entry links and the vectors the fakes fill.
 */
#pragma once
// The debug menu's state words, and a fixture with its texts and values planted, the
// functions it calls faked and recorded, and helpers that add entries and post input.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/table.h"

namespace qv::game::debug_menu_testing {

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
constexpr u32 kRowCount = 0x2CF97C;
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

// One DebugTextPrint call, in argument order. The text is copied when the call is made, so later
// changes to the guest buffer don't affect it.
struct Printed {
  u32 font;
  std::string text;
  s32 x, y;
  u32 flag;
};

class DebugMenu : public GameFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  Env E() { return Env{ctx, mem}; }
  // Fakes of different signatures share one list as shared_ptr<void>, which still destroys each
  // with its real type. They stay installed as long as the fixture holds them.
  template <class Sig, Convention C = Convention::kCdecl, class B>
  void On(const char* name, B body) {
    fakes.push_back(std::make_shared<Fake<Sig, C>>(testing::SymbolNamed(name), body));
  }
  // A writable label for entry i, and variable i.
  u32 Label(u32 i, const std::string& text) { return PlantTextAt(label + 16 * i, text); }
  // Variables are 4 bytes apart and labels 16, with room for 64 of each, so i stays below 64 and a
  // label has at most 15 characters before its terminator.
  u32 Var(u32 i) { return vars + 4 * i; }
  std::string TextAt(u32 at) {
    std::string s;
    for (; E().Load<u8>(at) != 0; ++at) s += E().Load<char>(at);
    return s;
  }
  // The guest call takes the callback before the limits; the helper puts it later so that tests
  // can leave it out.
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
  // Allocates the 16 bytes of an event. Pad and Key put their value in the second word, while
  // Mouse uses the first and adds two floats at offsets 8 and 12.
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
    // Counts the links at offset 36 until an entry has none. With three entries the newest gives 2
    // and the oldest 0; no current entry gives 0 as well.
    s32 n = 0;
    for (u32 at = E().Load<u32>(kCurrent); at != 0 && E().Load<u32>(at + 36) != 0;
         at = E().Load<u32>(at + 36)) {
      ++n;
    }
    return n;
  }
  // The entry bound to variable i.
  u32 EntryOfVar(u32 i) {
    // Walks from the head and compares the variable address at offset 8, giving 0 when no entry is
    // bound to it.
    for (u32 at = E().Load<u32>(kHead); at != 0; at = E().Load<u32>(at + 36)) {
      if (E().Load<u32>(at + 8) == Var(i)) return at;
    }
    return 0;
  }

  u32 now = 0;
  u32 label = 0, vars = 0;
  // The answers of the fake callback; a test may change them between events.
  s32 selectable = 1, verdict = 1;
  std::vector<s32> reasons;
  std::vector<std::string> normalised;
  u32 released = 0, fatal = 0, flushes = 0;
  std::vector<Printed> printed;
  std::vector<std::pair<u32, u32>> dispatched;
  // Created in SetUp, so Cb can be used only after that has run.
  std::unique_ptr<Fake<s32(s32)>> callback;
  std::vector<std::shared_ptr<void>> fakes;
};

}  // namespace qv::game::debug_menu_testing
