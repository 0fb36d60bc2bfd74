// The HUD over faked drawing: the digits of a value, counter A counting toward its target,
// the cycle button without items, the timer's text, the demo label alone, and the item in
// use drawn enlarged only for a selection of an item.

#include "game/options/hud.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/string_library.h"
#include "game/common/image_data.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/options/attract.h"
#include "game/options/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/message_panel.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/game/options.h"

namespace qv::game::hud_test {
namespace {

using testing::AddLogged;
using testing::GameFixture;

constexpr Convention kPlain = Convention::kCdecl;
constexpr Convention kThis = Convention::kThiscall;
// Must equal the address hud.cpp takes from kDisplayShownA, or the tests would write to a record
// that the code does not read.
constexpr u32 kHudAt = 0x339630;

// One logged call of a faked routine. For the widget routines the first word is the widget's
// address, which is how the tests tell widgets apart.
struct Call {
  std::string name;
  std::vector<u32> words;
};

class HudTest : public GameFixture {
 protected:
  // Plants a player, the format texts and the full item times, because the code reads all of them
  // from guest memory. Counters start hidden and the style unset, so each test switches on what it
  // needs.
  void SetUp() override {
    GameFixture::SetUp();
    player = Guest<ActorRecord>{Allocate(ActorRecord::kSize)};
    strings.InstallFakes();
    env()[kActorPointer] = player;
    AddLogged<kThis, u32, u32>(fakes, log, sym::game::WidgetDraw.address, "draw",
                               [](Env&, u32) { return 1u; });
    AddLogged<kThis, void, u32, f32, f32, f32, f32, f32, f32>(
        fakes, log, sym::game::WidgetPlaceSprite.address, "sprite",
        [](Env&, u32, f32, f32, f32, f32, f32, f32) {});
    AddLogged<kThis, void, u32, f32, f32, f32, f32, f32, f32>(
        fakes, log, sym::game::WidgetPlaceSpriteAlt.address, "timer",
        [](Env&, u32, f32, f32, f32, f32, f32, f32) {});
    AddLogged<kPlain, void, u32, u32, f32>(fakes, log, sym::game::DrawWidgetGraphics.address, "box",
                                           [](Env&, u32, u32, f32) {});
    // Reads the string during the call, since DrawItemRow keeps it in a frame that ends with the
    // loop pass; the logged address alone would be of no use afterwards.
    AddLogged<kPlain, void, u32, f32, f32, f32, f32, u8>(
        fakes, log, sym::game::TextPrintBox.address, "print",
        [this](Env& g, u32 text, f32, f32, f32, f32, u8) {
          printed.push_back(ReadGuestCString(g.mem, text, 16));
        });
    AddLogged<kPlain, void, u32, u32, u32, u32>(fakes, log, sym::game::SetDrawColour.address,
                                                "colour", [](Env&, u32, u32, u32, u32) {});
    // The width of 2 pads with spaces, which gives UpdateTimer something to replace with zeros.
    PlantTextAt(kTimerFormat, "%2d:%2d");
    PlantTextAt(kTimerOverText, "--:--");
    PlantTextAt(kItemCountFormat, "%d");
    env()[kItem0Time] = 10000.0f;
    env()[kItem12Time] = 7000.0f;
  }
  Hud H() { return env()[Guest<Hud>{kHudAt}]; }
  Shell TheShell() { return env()[CurrentShell(env())]; }
  // Moves the old frame time into the previous one before adding dt. In the reverse order the two
  // would be equal and no time would seem to pass.
  void Update(u32 dt) {
    TheShell().previous_frame_time() = TheShell().frame_time();
    TheShell().frame_time() = TheShell().frame_time() + dt;
    CallCdecl<void>(sym::game::HudUpdate.address);
  }
  // Clears the log first, so the result holds the calls of this one draw.
  std::vector<Call> Draw() {
    log.clear();
    CallCdecl<void>(sym::game::HudDraw.address);
    return log;
  }
  // The name is compared first, so words.at(0) is read only for matching calls.
  u32 Calls(const std::vector<Call>& calls, const std::string& name, u32 self) {
    u32 n = 0;
    for (const Call& c : calls) n += c.name == name && c.words.at(0) == self ? 1 : 0;
    return n;
  }

  qv::testing::StringLibrary strings;
  std::vector<std::shared_ptr<void>> fakes;
  std::vector<Call> log;
  std::vector<std::string> printed;
  Guest<ActorRecord> player;
};

TEST_F(HudTest, ValuesShowOneTwoOrThreeDigits) {
  H().counter_a().visible() = 1;
  // The values sit at the edges of the digit ranges: 10 and 100 are the first to need two and
  // three digits. Filtering by the digit widget's address leaves out every other placement.
  for (const auto& [value, digits] : {std::pair{7u, 1u}, {10u, 2u}, {100u, 3u}}) {
    H().counter_a().value() = static_cast<u16>(value);
    EXPECT_EQ(Calls(Draw(), "sprite", H().counter_a().digit().Address()), digits) << value;
  }
}

TEST_F(HudTest, CounterAMovesByOnePerThirtyMillisecondsTowardItsTarget) {
  TheShell().level_index() = 3;
  H().counter_a().visible() = 1;
  // Set by hand because PrepareSharedWidgets does not run in this test.
  H().counter_a().frames() = 7;
  env()[player].collected() = 50;
  // Each 30 ms update exceeds the 29 ms threshold and gives one step, so ten updates reach 10. The
  // next 45 would lead to 55, but the value stops at its target of 50.
  for (int i = 0; i < 10; ++i) Update(30);
  EXPECT_EQ(u32{H().counter_a().value()}, 10u);
  for (int i = 0; i < 45; ++i) Update(30);
  EXPECT_EQ(u32{H().counter_a().value()}, 50u);
  // The placement sets it at once.
  env()[player].collected() = 7;
  CallCdecl<void>(sym::game::OptionsSelectByMode.address);
  EXPECT_EQ(u32{H().counter_a().value()}, 7u);
}

TEST_F(HudTest, TheCycleButtonDoesNothingWithAllCountsZeroAndSelectsTheFirstItemWithOne) {
  TheShell().level_index() = 3;
  // HudUpdate returns before the item input while counter C is hidden, so it has to be visible
  // here.
  H().counter_c().visible() = 1;
  env()[kHudStyle] = 1;
  // Binds the cycle button to bit 0x40, the same bit that is then set in the shell's buttons.
  env().Store<u32>(kAction2Mask + 124, 0x40);
  TheShell().buttons() = 0x40;
  Update(16);
  EXPECT_EQ(env()[kItemHighlight], 0);
  // Item 0 still has no count, so the search passes over it and selects item 1.
  TheShell().state().good_counts()[1] = 2;
  Update(16);
  EXPECT_EQ(env()[kItemHighlight], 1);
  EXPECT_EQ(u32{env()[kSelectedItem]}, 1u);
}

TEST_F(HudTest, TheTimerShowsMinutesAndSecondsAndAFixedTextPastAnHour) {
  const Guest<WorldRoot> world{Allocate(WorldRoot::kSize)};
  env()[kWorldRootPointer] = world;
  TheShell().level_index() = 3;
  env()[kHudStyle] = 2;
  env()[kLevelStartClock] = 1000;
  // The start clock of 1000 is subtracted again, leaving 125000 ms: 2 minutes and 5 seconds.
  env()[world].time() = 1000 + 125000;
  Update(16);
  EXPECT_EQ(ReadGuestCString(env().mem, kTimerText, 16), "02:05");
  // 61 minutes is the first value above the limit of 60, so the fixed text replaces the digits.
  env()[world].time() = 1000 + 61 * 60000 + 5000;
  Update(16);
  EXPECT_EQ(ReadGuestCString(env().mem, kTimerText, 16), "--:--");
}

TEST_F(HudTest, DuringADemoOnlyTheLabelIsDrawn) {
  const u32 attract = Allocate(GameStateRecord::kSize);
  env()[kGameStateRecordPointer] = Guest<GameStateRecord>{attract};
  env()[Guest<GameStateRecord>{attract}].state_code() = kAttractPlaying;
  // Makes counter A drawable, so that a single logged call shows it was held back by the demo.
  H().counter_a().visible() = 1;
  const std::vector<Call> calls = Draw();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].words.at(0), H().demo_label().Address());
}

TEST_F(HudTest, AnItemInUseIsEnlargedOnlyForASelectionOfAnItem) {
  TheShell().level_index() = 3;
  env()[player].effect_mode() = 1;
  env()[player].effect_time() = 5000;
  // All counts are zero, so the item row draws nothing and any draw of item 0 comes from the
  // enlarged picture. The two boxes, bar and outline, are expected for both selections.
  for (const auto& [selection, enlarged] : {std::pair{u8{0}, 1u}, {u8{255}, 0u}}) {
    env()[kSelectedItem] = selection;
    const std::vector<Call> calls = Draw();
    EXPECT_EQ(Calls(calls, "draw", H().items()[0].Address()), enlarged) << u32{selection};
    u32 boxes = 0;
    for (const Call& c : calls) boxes += c.name == "box" ? 1 : 0;
    EXPECT_EQ(boxes, 2u) << u32{selection};
  }
  // Left from the first case: with selection 255 no item widget is touched, and the row skips
  // items without a count before setting a mode.
  EXPECT_EQ(u32{H().items()[0].mode()}, 34u);
}

TEST_F(HudTest, TheUseButtonStartsTheSelectedItemAndTakesOneFromItsCount) {
  TheShell().level_index() = 3;
  H().counter_c().visible() = 1;
  env()[kHudStyle] = 1;
  env().Store<u32>(kAction2Mask + 108, 0x80);
  const auto counts = TheShell().state().good_counts();
  struct Case {
    u8 item;
    u32 in_use, time;
  };
  for (const Case c : {Case{0, 1, 10000}, Case{1, 3, 7000}, Case{2, 2, 7000}}) {
    // The mode left by the previous case would block the input, so it is cleared before each one.
    env()[player].effect_mode() = 0;
    counts[c.item] = 2;
    env()[kItemHighlight] = 1;
    env()[kSelectedItem] = c.item;
    TheShell().buttons() = 0x80;
    Update(16);
    EXPECT_EQ(u32{env()[player].effect_mode()}, c.in_use) << u32{c.item};
    EXPECT_EQ(u32{env()[player].effect_time()}, c.time) << u32{c.item};
    EXPECT_EQ(u32{counts[c.item]}, 1u) << u32{c.item};
  }
  // While an item is in use no other starts.
  counts[0] = 2;
  env()[kSelectedItem] = 0;
  Update(16);
  EXPECT_EQ(u32{counts[0]}, 2u);
}

TEST_F(HudTest, TheItemRowDimsAllButTheSelectedItemAndPrintsCountsAboveOne) {
  TheShell().level_index() = 3;
  const auto counts = TheShell().state().good_counts();
  // Three different cases in one row: a count of 1 is drawn without a number, 3 is drawn with one,
  // and item 2 stays at zero and is not drawn.
  counts[0] = 1;
  counts[1] = 3;
  env()[kItemHighlight] = 1;
  env()[kSelectedItem] = 1;
  const Guest<MessagePanel> panel{Allocate(MessagePanel::kSize)};
  env().Store<u32>(kRequestRecord, panel.address);
  struct Case {
    u8 state;
    u8 kind;
    u32 dimmed, selected;
  };
  // The tutorial modes need both an open panel and kind 8; the first two cases each meet just one
  // of these and expect the usual 29 and 32.
  for (const Case c : {Case{MessagePanel::kIdle, 8, 29, 32}, Case{MessagePanel::kTyping, 0, 29, 32},
                       Case{MessagePanel::kTyping, 8, 0, 19}}) {
    env()[panel].state() = c.state;
    env()[kMsgKind] = c.kind;
    // Draw clears only the call log, so the printed texts have to be cleared here or they would
    // pile up over the cases.
    printed.clear();
    const std::vector<Call> calls = Draw();
    EXPECT_EQ(u32{H().items()[0].mode()}, c.dimmed) << u32{c.state} << " " << u32{c.kind};
    EXPECT_EQ(u32{H().items()[1].mode()}, c.selected) << u32{c.state} << " " << u32{c.kind};
    EXPECT_EQ(Calls(calls, "draw", H().items()[2].Address()), 0u);
    EXPECT_EQ(printed, std::vector<std::string>{"3"});
  }
}

}  // namespace
}  // namespace qv::game::hud_test
