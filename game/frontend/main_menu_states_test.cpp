// The main menu's entry, input and states: the cursor's moves and wraps by stage code, back
// and confirm by cursor, the press-START port search, the highlight, a staggered slide at
// several frame times, a slide-out, the main-list items carried out (with the mended stage
// flag index), the audio-settings queries, the Exit prompt's answers with the quit seam, and
// the title and Story Mode runs of a menu built at its constructor.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/patch_hooks.h"
#include "game/frontend/image_data.h"
#include "game/frontend/main_menu.h"
#include "game/frontend/screen_constructors.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/shell/shell.h"
#include "runtime/guest_strings.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game::main_menu_states_test {
namespace {

using testing::Fake;

// Add takes this convention by default, so a fake declared without one receives the called object
// as its first argument. Free functions are declared with kPlain instead.
constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// The hook is a bare function pointer that can't capture the fixture, so the count lives at
// namespace level and SetUp zeroes it for the next test.
u32 g_quits = 0;
// After a false return the menu carries on: the Exit test still finds the prompt closed and state
// 22 once the hook has counted.
bool CountQuit(Env&, HookFrame) {
  ++g_quits;
  return false;
}

// Runs the menu against fakes that write a word to the log when called. A test puts the menu in a
// state with At, drives it with Input or Step, then compares the log, the controller request and
// the menu's fields. Call order is therefore part of what is checked, and a changed log word
// breaks the expected strings.
class MainMenuStatesTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    g_quits = 0;
    PlantF32At(kWaveRiseEnd.address, 0.0f);
    PlantF32At(kOverlayWidthFraction.address, 0.5f);
    PlantF32At(k2DFarCorner, 0.0f);
    PlantF32At(kRenderStatesMode8First.address, 0.125f);
    PlantF32At(kMenuSlideOutDistance.address, 0.3f);
    // Positions are x and y pairs, 8 bytes apart. Item i sits at x = 0.0625 * i and y = 0.25, and
    // its widget is number i + 3, so item 2 shows up in the slide logs as w5 at x 0.125.
    for (u32 i = 0; i < 6; ++i) {
      PlantF32At(kMenuItemPositions + 8 * i, 0.0625f * static_cast<f32>(i));
      PlantF32At(kMenuItemPositions + 8 * i + 4, 0.25f);
      PlantF32At(kMenuSecondaryPositions + 8 * i, 0.5f);
      PlantF32At(kMenuSecondaryPositions + 8 * i + 4, 0.25f);
    }
    PlantTextAt(kAllStagesName, "OPENALL");
    PlantTextAt(kExitPromptTitle, "EXIT?");
    ResetSlides();
    menu = Allocate(MainMenu::kSize);
    // Input does nothing while this is 0, so tests that skip MainMenuEnter need it set here.
    M().base().entered() = 1;
    pads = Allocate(64);
    env()[CurrentShell(env())].pad_manager() = Guest<PadManager>{pads};
    // Setting 1 is what arrives at SetControllerLayout, hence "Layout:6" in the expected logs.
    env()[CurrentShell(env())].state().settings()[1] = 6;

    // Entry 0 lets the fake pick its own address. The next line stores that address in the string
    // function table, so it must run before another Add overwrites last_fake.
    Add<u32(u32, u32), kPlain>(0, [](Env& g, u32 a, u32 b) { return u32(GuestStrcmp(g, a, b)); });
    env().Store<u32>(kStringFunctions + 0x24, last_fake);
    // 0xFF is the value that keeps the Exit prompt waiting, so the step never answers by itself;
    // tests write prompt_result when they want an answer.
    Add<u8(u32)>(sym::game::StepPrompt.address, [](Env&, u32) { return u8{0xFF}; });
    Add<u32(u32, u32, u32)>(sym::game::ForwardSetValues.address,
                            [this](Env&, u32 self, u32 x, u32 y) {
                              log.push_back("at " + Name(self) + " " + F(x) + "," + F(y));
                              return self;
                            });
    // The mode is narrowed to a signed byte before it is logged, so closing the prompt with 0xFF
    // reads "Prompt:-1" and opening it with 2 reads "Prompt:2".
    Add<void(u32, u32, u32, u32, u32)>(sym::game::BuildQuitMenuLabels.address,
                                       [this](Env&, u32, u32 mode, u32, u32, u32) {
                                         log.push_back("Prompt:" + std::to_string(s32(s8(mode))));
                                       });
    Add<void(u32, u32, u32)>(sym::game::FrontEndPlaceItems.address,
                             [this](Env&, u32, u32 r, u32 c) {
                               log.push_back("Row:" + std::to_string(r) + "," + std::to_string(c));
                             });
    Add<void(u32, u32)>(sym::game::ClearFlagBit.address, [this](Env&, u32, u32 row) {
      log.push_back("Clear:" + std::to_string(row));
    });
    Add<void(), kPlain>(sym::game::PlaySoundCue2.address, [this](Env&) { log.push_back("Cue2"); });
    Add<void(u8), kPlain>(sym::game::SetControllerLayout.address, [this](Env&, u8 layout) {
      log.push_back("Layout:" + std::to_string(layout));
    });
    Add<u8(u8), kPlain>(sym::game::MapCodeToValueAlt.address, [](Env&, u8 code) { return code; });
    // Codes up to 30 pass through and larger ones become 127, far beyond the 32 stage flags. Code
    // 200 in the item cases relies on this.
    Add<u32(u8), kPlain>(sym::game::MapCodeToValue.address,
                         [](Env&, u8 code) { return u32{code > 30 ? u8{127} : code}; });
    Add<void(u32, s32)>(sym::game::ScreenStartFadeMode1.address, [this](Env&, u32, s32 d) {
      log.push_back("FadeOut:" + std::to_string(d));
    });
    Add<s32(s32, s32), kPlain>(
        sym::game::SetTransitionState.address, [this](Env&, s32 d, s32 level) {
          log.push_back("Transition:" + std::to_string(d) + "," + std::to_string(level));
          return level;
        });
    Add<u32(), Convention::kStdcall>(sym::game::SdkXGetAudioFlags.address,
                                     [this](Env&) { return audio_answer; });
    // Ports from connected_from upwards count as connected. Together with opened, the one port
    // that reports a press, this lets a test have START pressed on a port that isn't connected.
    Add<u32(u32, u32)>(sym::game::InputPortConnected.address,
                       [this](Env&, u32, u32 port) { return u32{port >= connected_from}; });
    Add<u32(u32, u32)>(sym::game::InputPressedOf.address,
                       [this](Env&, u32, u32 port) { return u32{port == opened}; });
  }
  void TearDown() override {
    // The hook is set outside the guest environment, so it is cleared here to keep CountQuit from
    // running in later tests.
    SetPatchHook(PatchSite::kQuitFromMainMenu, nullptr);
    FrontEndFixture::TearDown();
  }
  // Builds a fake at the given guest entry, or at an address of its own for entry 0, and records
  // that address in last_fake. The fakes vector holds the fake until the fixture goes, since guest
  // code calls it by address; shared_ptr<void> still destroys it as its real type.
  template <class Signature, Convention Conv = kThis, class Body>
  void Add(u32 entry, Body body) {
    std::shared_ptr<Fake<Signature, Conv>> fake =
        entry == 0 ? std::make_shared<Fake<Signature, Conv>>(body)
                   : std::make_shared<Fake<Signature, Conv>>(entry, body);
    last_fake = fake->address();
    fakes.push_back(fake);
  }
  static std::string F(u32 bits) { return testing::DrawnNumber(std::bit_cast<f32>(bits)); }
  // Widgets are 80 bytes each, so the distance from the first one divided by 80 is the index: 400
  // bytes in is w5.
  std::string Name(u32 at) { return "w" + std::to_string((at - M().widgets().Address()) / 80); }
  MainMenu M() { return env()[Guest<MainMenu>{menu}]; }
  MenuSlides Slides() { return env()[Guest<MenuSlides>{kMenuSlideWords}]; }
  ShellState Progress() { return env()[CurrentShell(env())].state(); }
  // Starts the entries one step apart, at -0.25, -0.5, -0.75 and for the list -1, with a step of
  // 0.25, so they land on successive ticks. A finished slide writes other start values, so a
  // second run in the same test must call this again.
  void ResetSlides() {
    const MenuSlides s = Slides();
    for (u32 i = 0; i < 3; ++i) s.title_velocities()[i] = 0.25f;
    for (u32 i = 0; i < 3; ++i) s.title_positions()[i] = -0.25f * static_cast<f32>(i + 1);
    for (u32 i = 0; i < 4; ++i) s.list_velocities()[i] = 0.25f;
    for (u32 i = 0; i < 4; ++i) s.list_positions()[i] = -0.25f * static_cast<f32>(i + 1);
    s.out_index() = 5;
  }
  void Input(u32 edges) {
    SetEdges(edges);
    CallThiscall<void>(sym::game::MainMenuInput.address, menu);
  }
  void Step(u32 ms) {
    SetFrameTime(ms);
    CallThiscall<void>(sym::game::MainMenuScreen.address, menu);
  }
  s32 Cursor() { return M().base().first(); }
  u32 State() { return M().base().step(); }
  // Jumps straight into a state without the steps that lead there. Input is on by default; the
  // slide tests pass ready as 0 so they can see the slide's end turn it on.
  void At(u32 state, s32 cursor, u32 ready = 1) {
    M().base().step() = static_cast<u8>(state);
    M().base().first() = cursor;
    M().base().ready() = ready;
  }

  u32 menu = 0;
  u32 pads = 0;
  u32 last_fake = 0;
  u32 audio_answer = 0;
  u32 connected_from = 0;
  u32 opened = 99;
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(MainMenuStatesTest, MainMenuInputMovesTheCursorAndSkipsItemThreeBelowStageCodeTwo) {
  // Each row is a starting cursor and one press. 0x01 steps down and 0x02 steps up, wrapping
  // inside the cursor's own group: 2 goes to 5, 0 to 1 and 100 to 104. With code 0 or 1, item 3 is
  // passed over in both directions, so 2 goes to 4 and 4 back to 2. At -1 there is no move and no
  // cue.
  struct Case {
    u8 code;
    s32 from;
    u32 edges;
    s32 to;
    const char* log;
  };
  const Case cases[] = {
      {5, 2, 0x01, 5, "Cue0:0"},     {5, 5, 0x02, 2, "Cue0:0"},     {5, 3, 0x01, 2, "Cue0:0"},
      {5, 2, 0x02, 3, "Cue0:0"},     {0, 2, 0x02, 4, "Cue0:0"},     {0, 4, 0x01, 2, "Cue0:0"},
      {1, 4, 0x01, 2, "Cue0:0"},     {1, 2, 0x02, 4, "Cue0:0"},     {5, -1, 0x01, -1, ""},
      {5, -1, 0x02, -1, ""},         {5, 0, 0x01, 1, "Cue0:0"},     {5, 1, 0x02, 0, "Cue0:0"},
      {5, 100, 0x01, 104, "Cue0:0"}, {5, 104, 0x02, 100, "Cue0:0"}, {5, 10, 0x01, 9, "Cue0:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.from));
    env()[CurrentShell(env())].state().last_stage_code() = c.code;
    At(0, c.from);
    Input(c.edges);
    EXPECT_EQ(Cursor(), c.to);
    EXPECT_EQ(TakeLog(), c.log);
  }
  // The highlight: the cursor's item 16, the others of the list 0.
  env()[CurrentShell(env())].state().last_stage_code() = 5;
  At(0, 2);
  // Filled with 200 first, so a 0 read afterwards proves the widget was written. The press moves
  // the cursor from 2 to 3, and 3 + 3 makes widget 6 the highlighted one.
  for (u32 k = 3; k < 10; ++k) M().widgets()[k].mode() = 200;
  Input(0x02);
  EXPECT_EQ((std::vector<u32>{M().widgets()[5].mode(), M().widgets()[6].mode(),
                              M().widgets()[7].mode(), M().widgets()[8].mode()}),
            (std::vector<u32>{0, 16, 0, 0}));
  // On a title choice, also while input is off.
  At(0, 1, 0);
  Input(0);
  EXPECT_EQ(
      (std::vector<u32>{M().widgets()[3].mode(), M().widgets()[4].mode(), M().widgets()[9].mode()}),
      (std::vector<u32>{0, 16, 0}));
  TakeLog();
}

TEST_F(MainMenuStatesTest, MainMenuInputActsOnBackAndConfirmByCursor) {
  struct Case {
    s32 cursor;
    u32 edges;
    u32 state;
    const char* log;
  };
  // Back is 0x80, and 0x10 and 0x1000 both confirm. The same press leads to different states by
  // cursor: 0x80 gives 82 on items 0 and 10 but 92 on 101. On item 2 it is ignored, so state 7 and
  // an empty log remain.
  const Case cases[] = {
      {0, 0x80, 82, "Cue2"},     {10, 0x80, 82, "Cue2"},
      {10, 0x10, 86, "Cue1:0"},  {101, 0x1000, 90, ""},
      {101, 0x80, 92, ""},       {1, 0x10, 46, "Cue1:0"},
      {3, 0x1000, 22, "Cue1:0"}, {5, 0x10, 21, "Prompt:2 Row:0,0 Cue1:0"},
      {2, 0x80, 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    At(7, c.cursor);
    M().choice_taken() = 0;
    Input(c.edges);
    EXPECT_EQ(State(), c.state);
    EXPECT_EQ(TakeLog(), c.log);
    // A press that is acted on also turns input off, so a second press can't start another action
    // during the slide that follows.
    EXPECT_EQ(u32{M().base().ready()}, c.state == 7 ? 1u : 0u);
  }
  // The loop clears the mark before each press, so this reads the last row: an ignored back leaves
  // it at 0. Confirming item 4 below sets it to 255.
  EXPECT_EQ(u32{M().choice_taken()}, 0u);
  At(7, 4);
  Input(0x10);
  EXPECT_EQ(u32{M().choice_taken()}, 255u);
  // Nothing while the screen is not active.
  At(7, 4);
  M().base().entered() = 0;
  Input(0x10);
  EXPECT_EQ(State(), 7u);
  TakeLog();
}

TEST_F(MainMenuStatesTest, MainMenuInputTakesTheFirstOpenPortOnStart) {
  const PadManager p = env()[Guest<PadManager>{pads}];
  // Columns are the first connected port, the port with START pressed and the expected result. {1,
  // 2} finds port 2; {0, 99} has no press and {3, 2} has its press on an unconnected port, so both
  // store -1, read here as 255. State 80 follows in all three.
  for (const auto& [from, open, port] : {std::tuple{1u, 2u, 2u}, {0u, 99u, 255u}, {3u, 2u, 255u}}) {
    SCOPED_TRACE(port);
    connected_from = from;
    opened = open;
    At(0, -1);
    Input(0x1000);
    EXPECT_EQ(u32{static_cast<u8>(s8{p.port()})}, port);
    EXPECT_EQ(State(), 80u);
    EXPECT_EQ(u32{M().base().ready()}, 0u);
  }
  // Without START the port is cleared and the title waits.
  p.port() = 1;
  At(0, -1);
  Input(0x10);
  // The port was 1 beforehand, so -1 shows that it is cleared even when the press is not START.
  EXPECT_EQ(s32{p.port()}, -1);
  EXPECT_EQ(State(), 0u);
}

// A tick per frame once the timer passes 20 ms, however long the frame.
TEST_F(MainMenuStatesTest, MainMenuScreenSlidesTheListOneStepAFrame) {
  At(20, 2, 0);
  Step(5);
  EXPECT_EQ(TakeLog(), "");
  Step(21);
  // A waiting entry is drawn at its planted y plus its stored offset: item 3 goes from -0.5 to
  // -0.25, and 0.25 - 0.25 gives 0. Item 2 reaches offset 0 on this tick, appears at 0.75, and its
  // step drops to 0.049, so the next frame draws it at 0.701.
  EXPECT_EQ(TakeLog(), "at w5 0.125,0.75 at w6 0.1875,0 at w7 0.25,-0.25 at w8 0.3125,-0.5");
  EXPECT_EQ(f32{Slides().list_velocities()[0]}, 0.049f);
  Step(60);
  EXPECT_EQ(TakeLog(), "at w5 0.125,0.701 at w6 0.1875,0.75 at w7 0.25,0 at w8 0.3125,-0.25");
  // The last item reaches U after twelve more ticks at 0.049 from 0.
  for (u32 i = 0; i < 12; ++i) Step(60);
  EXPECT_EQ(State(), 20u);
  Step(60);
  EXPECT_EQ(State(), 0u);
  EXPECT_EQ(u32{M().base().ready()}, 1u);
  // Finishing the slide also stores the start values for the next one, which differ from the ones
  // ResetSlides plants.
  EXPECT_EQ(f32{Slides().list_velocities()[2]}, 0.07f);
  EXPECT_EQ(f32{Slides().list_positions()[3]}, -1.39f);
  TakeLog();
}

TEST_F(MainMenuStatesTest, MainMenuScreenSlidesTheTitleChoicesOutUpToTheLine) {
  At(46, 0, 0);
  Step(15);
  EXPECT_EQ(TakeLog(), "");
  Step(16);
  // The first tick takes 0.1 off the planted y of 0.25, giving 0.15. Two more frames complete the
  // planted distance of 0.3, and the offset is back at 0 for the next slide.
  EXPECT_EQ(TakeLog(), "at w3 0,0.15 at w4 0.0625,0.15 at w9 0.4125,0.025");
  Step(16);
  Step(16);
  EXPECT_EQ(State(), 47u);
  EXPECT_EQ(f32{env()[Guest<MenuTimers>{kMenuTimerWords}].choice_out_offsets()[0]}, 0.0f);
  TakeLog();
}

TEST_F(MainMenuStatesTest, MainMenuScreenCarriesOutTheMainListItems) {
  // Code 200 becomes 127 in the fake above, and this word lies 127 words past 0x330074. It has to
  // keep 0xABCD while flags 1 to 30 are set for that code.
  const u32 beyond = 0x330074 + 4 * 127;  // inside the best-time table
  struct Case {
    s32 item;
    u8 code;
    const char* name;
    const char* log;
    std::vector<s32> request;
    u32 flags_set;  // of 0..31
  };
  // For item 2, code 0 sets one flag and requests 1, while code 30 sets none and requests 33. Item
  // 3 sets as many flags as the code, so code 4 gives four, up to 30. The planted name sets all 32
  // through item 2 but 30 through item 3.
  const Case cases[] = {
      {2, 0, "X", "Layout:6 FadeOut:500 Sequence", {1, 1, 22, 1}, 1},
      {2, 30, "X", "Layout:6 FadeOut:500 Sequence", {1, 1, 22, 33}, 0},
      {2, 4, "OPENALL", "Layout:6 FadeOut:500 Sequence", {1, 1, 22, 33}, 32},
      {3, 4, "X", "Layout:6 Sequence FadeOut:500", {1, 1, 22, 33}, 4},
      {3, 200, "X", "Layout:6 Sequence FadeOut:500", {1, 1, 22, 33}, 30},
      {3, 4, "OPENALL", "Layout:6 Sequence FadeOut:500", {1, 1, 22, 33}, 30},
      {4, 0, "X", "Transition:500,0", {1, 1, 4, 0}, 0},
      {5, 0, "X", "Transition:500,0 Sequence", {1, 2, 1, -1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + " " + std::to_string(c.code) + " " + c.name);
    env()[CurrentShell(env())].state().last_stage_code() = c.code;
    WriteGuestCString(env(), Progress().text().Address(), c.name);
    // Flags 0 and 31 start at 7, the rest at 9: a cleared flag reads 0.
    for (u32 k = 0; k < 32; ++k) Progress().stage_flags()[k] = k == 0 || k == 31 ? 7 : 9;
    env().Store<u32>(beyond, 0xABCD);
    At(11, c.item, 1);
    Step(1);
    // The log is one string, so order counts: item 2 starts its fade before the Sequence call and
    // item 3 after it.
    EXPECT_EQ(TakeLog(), c.log);
    EXPECT_EQ(TakeRequest(), c.request);
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(u32{M().item_done()}, 1u);
    EXPECT_EQ(u32{M().base().ready()}, 0u);
    EXPECT_EQ(u32{M().choice_taken()}, 255u);
    EXPECT_EQ(env().Load<u32>(beyond), 0xABCDu);
    if (c.item > 3) continue;
    u32 set = 0;
    for (u32 k = 0; k < 32; ++k) set += Progress().stage_flags()[k] == 1 ? 1 : 0;
    EXPECT_EQ(set, c.flags_set);
    // A 9 left here would be a flag that was neither cleared nor set, so this checks that the
    // whole range 1 to 30 was rewritten.
    for (u32 k = 1; k <= 30; ++k) EXPECT_NE(u32{Progress().stage_flags()[k]}, 9u) << k;
    if (c.flags_set != 32) {
      EXPECT_EQ(u32{Progress().stage_flags()[31]}, 7u);
    }
  }
  EXPECT_EQ(env()[kHubEntryMode], 2u);
}

TEST_F(MainMenuStatesTest, MainMenuScreenSetsTheSoundModeFromTheThreeAudioQueries) {
  // The high half of the answer is ignored, so 0x30001 gives mode 0 just as 1 does. The rest is
  // matched as a whole value: 7 also has bit 0 set, yet it falls to mode 1 as 0 does.
  for (const auto& [answer, mode] :
       {std::pair{1u, 0u}, {0u, 1u}, {2u, 2u}, {7u, 1u}, {0x30001u, 0u}}) {
    SCOPED_TRACE(answer);
    audio_answer = answer;
    Progress().settings()[3] = 9;
    At(47, 0);
    Step(1);
    EXPECT_EQ(u32{Progress().settings()[3]}, mode);
    EXPECT_EQ(State(), 48u);
    EXPECT_EQ(u32{M().base().ready()}, 0u);
    // The reset gave the record its start values, the sound mode among them.
    EXPECT_EQ(u32{Progress().slot_state()}, 1u);
  }
  At(48, 1);
  Step(1);
  EXPECT_EQ(TakeLog(), "Transition:500,0");
  EXPECT_EQ(TakeRequest(), (std::vector<s32>{1, 1, 14, 1}));
  EXPECT_EQ(State(), 48u);
}

TEST_F(MainMenuStatesTest, MainMenuScreenAnswersTheExitPromptAndQuitsOnYes) {
  SetPatchHook(PatchSite::kQuitFromMainMenu, &CountQuit);
  At(21, 5, 0);
  // 0xFF means no answer yet and the prompt stays open. An answer of 1 returns to the list with
  // the cursor still on item 5; 0 means yes.
  M().base().prompt_result() = 0xFF;
  Step(1);
  EXPECT_EQ(State(), 21u);
  M().base().prompt_result() = 1;
  Step(1);
  EXPECT_EQ(TakeLog(), "Prompt:-1 Clear:0");
  EXPECT_EQ(State(), 0u);
  EXPECT_EQ(u32{M().base().ready()}, 1u);
  EXPECT_EQ(Cursor(), 5);
  EXPECT_EQ(g_quits, 0u);
  At(21, 5, 0);
  M().base().prompt_result() = 0;
  Step(1);
  EXPECT_EQ(g_quits, 1u);
  EXPECT_EQ(TakeLog(), "Prompt:-1 Clear:0");
  EXPECT_EQ(State(), 22u);
  // The list slides out item by item, then the Exit item is carried out.
  for (u32 i = 0; i < 40 && State() != 0; ++i) Step(16);
  // Still 1, because the hook runs when the prompt is answered and not again when the item is
  // carried out.
  EXPECT_EQ(g_quits, 1u);
  EXPECT_EQ(TakeRequest(), (std::vector<s32>{1, 2, 1, -1}));
  TakeLog();
}

// A menu built at its constructor: from the press-START title with START on port 0 to the
// title choices with input on; and from the main list, a confirmed Story Mode.
TEST_F(MainMenuStatesTest, AMenuBuiltAtConstructMainMenuRunsFromTitleAndFromStoryMode) {
  // Places the C++ constructor at its guest entry, so the call below goes through the guest
  // address and convention.
  Add<u32(u32)>(sym::game::ConstructMainMenu.address,
                [](Env& g, u32 self) { return ConstructMainMenu(g, Guest<PanelScreen>{self}); });
  // The constructor points the menu at kMainMenuVtable. Copying the fixture's nine entries there
  // sends the menu's virtual calls to the functions the fixture provides.
  for (u32 i = 0; i < 9; ++i)
    env().Store<u32>(kMainMenuVtable + 4 * i, env().Load<u32>(vtable + 4 * i));
  for (const s32 item : {-1, 2}) {
    SCOPED_TRACE(item);
    ResetSlides();
    menu = CallCdecl<u32>(sym::game::CrtOperatorNew.address, MainMenu::kSize);
    EXPECT_EQ(CallThiscall(sym::game::ConstructMainMenu.address, menu), menu);
    EXPECT_EQ(env().Load<u32>(menu), kMainMenuVtable);
    TakeLog();
    // The item picks the entry path: -1 starts at the title in state 79, and 2 starts with the
    // list sliding in, state 20.
    CallThiscall<void>(sym::game::MainMenuEnter.address, menu, static_cast<u32>(item));
    EXPECT_EQ(TakeLog(), "Open1:0");
    M().base().entered() = 1;
    if (item == -1) {
      EXPECT_EQ(State(), 79u);
      Step(16);
      EXPECT_EQ(State(), 0u);
      connected_from = 0;
      opened = 0;
      Input(0x1000);
      EXPECT_EQ(s32{env()[Guest<PadManager>{pads}].port()}, 0);
      std::vector<u32> states;
      // The states are recorded before their step runs, so front() is the one START led to and
      // back() is the last before input opens at state 0.
      for (u32 i = 0; i < 40 && State() != 0; ++i) {
        states.push_back(State());
        Step(700);
      }
      EXPECT_EQ(states.front(), 80u);
      EXPECT_EQ(states[1], 1u);
      EXPECT_EQ(states[2], 3u);
      EXPECT_EQ(states.back(), 4u);
      EXPECT_EQ(Cursor(), 0);
      EXPECT_EQ(u32{M().base().ready()}, 1u);
      EXPECT_EQ(u32{M().base().entered()}, 1u);
    } else {
      env()[CurrentShell(env())].state().last_stage_code() = 0;
      EXPECT_EQ(State(), 20u);
      for (u32 i = 0; i < 40 && State() != 0; ++i) Step(30);
      EXPECT_EQ(u32{M().base().ready()}, 1u);
      Input(0x1000);
      EXPECT_EQ(State(), 22u);
      // Waits for the request, not for state 0, because the request is the result under test. With
      // code 0, Story Mode gives the same request and flag as the first row of the item cases.
      for (u32 i = 0; i < 80 && Controller().request_pending() == 0; ++i) Step(16);
      EXPECT_EQ(TakeRequest(), (std::vector<s32>{1, 1, 22, 1}));
      EXPECT_EQ(u32{Progress().stage_flags()[1]}, 1u);
    }
    TakeLog();
    CallCdecl<void>(sym::game::CrtFree.address, menu);
  }
}

}  // namespace
}  // namespace qv::game::main_menu_states_test
