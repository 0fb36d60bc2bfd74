// The screen object's construction, state and forwarders, the fade and transition starters
// with their clamps, the screen's step, the widget setters and the mode sync.

#include "game/frontend/front_end_screen.h"

#include <array>
#include <bit>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "game/common/screen_fade.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/frontend/widgets.h"
#include "game/records/actor_record.h"
#include "game/shell/shell.h"
#include "runtime/guest_strings.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"

namespace qv::game::front_end_screen_test {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;

class FrontEndScreenTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    // The prompt's default labels are read from fixed guest addresses, so text has to be there
    // before a screen is constructed.
    PlantTextAt(kDefaultLabel0, "YES");
    PlantTextAt(kDefaultLabel1, "NO");
    PlantTextAt(kDefaultLabel2, "BACK");
    PlantTextAt(kEmptyPathText, "");
  }
  std::string Text(u32 address) { return ReadGuestCString(mem, address, 300); }
};

TEST_F(FrontEndScreenTest, OpenQuitMenuStoresItsFieldsThenTheLabelsThenClosesThePrompt) {
  const u32 screen = Allocate(656);
  // The fill makes untouched fields recognisable and shows that each expected 0 was really stored,
  // which a zeroed record would hide.
  for (u32 i = 0; i < 656; ++i) env().Store<u8>(screen + i, 0xCD);
  // The prompt's open sees every earlier step done; it is reached at its table entry.
  std::string seen;
  // The fake captures the record at the moment of the call, so the test checks the order of the
  // stores and not just their final values.
  Fake<void(u32, u32, u32, u32, u32), kThis> open(
      sym::game::BuildQuitMenuLabels.address,
      [&](Env&, u32 self, u32 mode, u32 title, u32 second, u32 colour) {
        const FrontEndScreen s = Screen(self);
        // The run "0000" in the expected text is successor, state, elapsed and input_blocked;
        // "255000" is mode 255 followed by three zero arguments.
        seen = std::to_string(s.vtable()) + " " + std::to_string(s.first()) + " " +
               std::to_string(s.second()) + " " + std::to_string(s.successor()) +
               std::to_string(s.state()) + std::to_string(s.elapsed()) +
               std::to_string(s.input_blocked()) + " " + Text(s.prompt_label0().Address()) +
               Text(s.prompt_label1().Address()) + Text(s.prompt_label2().Address()) + " " +
               std::to_string(mode) + std::to_string(title) + std::to_string(second) +
               std::to_string(colour);
      });
  // 0xFFFFFFFE goes in unsigned and reads back as -2, because the field is signed.
  EXPECT_EQ(CallThiscall(sym::game::OpenQuitMenu.address, screen, 7u, 0xFFFFFFFEu), screen);
  EXPECT_EQ(seen, std::to_string(kScreenBaseVtable) + " 7 -2 0000 YESNOBACK 255000");
  // Construction leaves entered and step alone, so both still hold the fill.
  EXPECT_EQ(Screen(screen).entered(), 0xCDCDCDCDu);
  EXPECT_EQ(Screen(screen).step(), 0xCD);
}

TEST_F(FrontEndScreenTest, OpenQuitMenuLeavesThePromptClosedAndScreenGetStateFwdGivesTheState) {
  const u32 screen = Allocate(656);
  // No fake stands at the prompt's entry here, so these values are what the prompt's own code
  // leaves for mode 0xFF.
  CallThiscall(sym::game::OpenQuitMenu.address, screen, 0u, 0u);
  const FrontEndScreen s = Screen(screen);
  EXPECT_EQ(s.prompt_count(), 0xFF);
  EXPECT_EQ(s.prompt_result(), 0xFF);
  EXPECT_EQ(s.prompt_cursor(), 0);
  EXPECT_EQ(CallThiscall(sym::game::ScreenGetStateFwdC.address, screen), 0u);
  // The state changes between the two forwarder calls, so a forwarder that gave a constant would
  // fail one of them.
  s.state() = 1;
  EXPECT_EQ(CallThiscall(sym::game::ScreenGetStateFwdF.address, screen), 1u);
}

TEST_F(FrontEndScreenTest, ScreenResetStateClearsTheStateBeforeSlotSevenAndGivesItsResult) {
  const u32 screen = MakeScreen(9);
  // 99 differs from both states used here, so a hook that never ran cannot pass for one that saw
  // 0.
  u32 state_seen = 99;
  Fake<u32(u32), kThis> reset([&](Env&, u32 self) {
    state_seen = Screen(self).state();
    return 0x77u;
  });
  // The hook is the eighth word, index 7; the other slots are 0 because a reset has no reason to
  // call them.
  const u32 table = PlantWords({0, 0, 0, 0, 0, 0, 0, reset.address()});
  Screen(screen).vtable() = table;
  Screen(screen).state() = 1;
  EXPECT_EQ(CallThiscall(sym::game::ScreenResetState.address, screen), 0x77u);
  EXPECT_EQ(state_seen, 0u);
  // Raised again so that the forwarder has a state to clear, rather than finding the 0 left by the
  // direct call.
  Screen(screen).state() = 1;
  EXPECT_EQ(CallThiscall(sym::game::ScreenResetStateFwdB.address, screen), 0x77u);
  EXPECT_EQ(Screen(screen).state(), 0u);
}

TEST_F(FrontEndScreenTest, ScreenStartFadeMode2And1ClampTheDurationAndWriteItBack) {
  struct Case {
    s32 asked;
    s32 runs;
  };
  // The cases take each limit, the value just outside it, and zero and negative requests, which
  // both run for 300.
  const Case cases[] = {{0, 300}, {299, 300}, {300, 300}, {2500, 2500}, {2501, 2500}, {-7, 300}};
  for (const u32 entry :
       {sym::game::ScreenStartFadeMode2.address, sym::game::ScreenStartFadeMode1.address}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.asked);
      // Emptied for each case so that TakeLog below gives this call's entry alone.
      log.clear();
      // 0x1234 is no screen record; the starters take a screen but never read it.
      CallThiscall<void>(entry, 0x1234u, c.asked);
      // The argument word lies just below the caller's esp once the call has popped it.
      EXPECT_EQ(env().Load<s32>(ctx.esp - 4), c.runs);
      // The mode 2 start is observed through the log, the mode 1 start through the fade record.
      if (entry == sym::game::ScreenStartFadeMode2.address) {
        EXPECT_EQ(TakeLog(), "FadeIn:" + std::to_string(c.runs) + ",0");
      } else {
        EXPECT_EQ(env()[kScreenFade].mode(), 1);
        EXPECT_EQ(env()[kScreenFade].duration(), c.runs);
      }
    }
  }
}

TEST_F(FrontEndScreenTest,
       SetTransitionStateAndScreenFadeStartMode10StoreLevelZeroForANegativeOneButGiveItBack) {
  const ScreenFadeState f = env()[kScreenFade];
  // Nonzero counters, so that the zero sum checked below can come only from the start clearing
  // them.
  f.steps_done() = 5;
  f.frames_in_step() = 6;
  f.elapsed() = 7;
  f.second_level() = 3;
  EXPECT_EQ(CallCdecl<s32>(sym::game::SetTransitionState.address, 400, -5), -5);
  EXPECT_EQ(f.mode(), 11);
  EXPECT_EQ(f.duration(), 400);
  // The level -5 is held as 0 here, although the call still gives back -5.
  EXPECT_EQ(f.interval(), 0);
  EXPECT_EQ(f.steps_done() + f.frames_in_step() + f.elapsed(), 0);
  EXPECT_EQ(f.second_level(), 255u);
  EXPECT_EQ(CallCdecl<s32>(sym::game::ScreenFadeStartMode10.address, 500, 9), 9);
  EXPECT_EQ(f.mode(), 10);
  // A positive level is held as given, and this start replaces the 255 left by the previous one
  // with 0.
  EXPECT_EQ(f.interval(), 9);
  EXPECT_EQ(f.second_level(), 0u);
}

TEST_F(FrontEndScreenTest, ScreenStartTransitionClampsAndStartsOnlyWhileTheOverlayStateIsZero) {
  const ScreenFadeState f = env()[kScreenFade];
  for (const auto& [asked, runs] : {std::pair{5, 10}, {10, 10}, {250, 250}, {300, 250}}) {
    // Mode is cleared each round so that 11 must come from this call. Status is not, so the loop
    // relies on it still being 0 after each start; otherwise the next case would be refused.
    f.mode() = 0;
    CallThiscall<void>(sym::game::ScreenStartTransition.address, 0u, asked);
    EXPECT_EQ(f.mode(), 11);
    EXPECT_EQ(f.duration(), runs);
  }
  // The duration of 100 lies within the limits, so the nonzero status alone keeps mode 2 from
  // being replaced.
  f.mode() = 2;
  f.status() = 1;
  CallThiscall<void>(sym::game::ScreenStartTransition.address, 0u, 100);
  EXPECT_EQ(f.mode(), 2);
}

TEST_F(FrontEndScreenTest, ScreenStepSwallowsTheEdgesWhileBlockedAndRunsInputOnlyWhenEntered) {
  const u32 screen = MakeScreen(13);
  const FrontEndScreen s = Screen(screen);
  // The state and entered are both set, so only the block can hold the input back in this first
  // step.
  s.state() = 1;
  s.entered() = 1;
  s.input_blocked() = 1;
  SetEdges(0x1010);
  CallThiscall<void>(sym::game::ScreenStep.address, screen);
  EXPECT_EQ(Edges(), 0u);
  EXPECT_EQ(TakeLog(), "");
  s.input_blocked() = 0;
  SetEdges(0x2);
  // Each row is state, entered and expected log: either flag missing gives nothing, and both
  // together reach the input slot of screen 13.
  for (const auto& [state, entered, expected] :
       {std::tuple{0u, 1u, ""}, {1u, 0u, ""}, {1u, 1u, "Input:13"}}) {
    s.state() = state;
    s.entered() = entered;
    CallThiscall<void>(sym::game::ScreenStep.address, screen);
    EXPECT_EQ(TakeLog(), expected);
  }
  // The edges survive all three unblocked steps, including the two that returned early; only a
  // blocked step clears them.
  EXPECT_EQ(Edges(), 0x2u);
  // These entries go straight to their slots, without the checks ScreenStep makes.
  CallThiscall<void>(sym::game::ScreenCallSlot4.address, screen);
  CallThiscall<void>(sym::game::ScreenCallSlot7.address, screen);
  EXPECT_EQ(TakeLog(), "Step:13 Reset:13");
}

TEST_F(FrontEndScreenTest,
       WidgetSetCornerColoursRectWord0SetSharedFloatQuadAndPostFrontEndRequestStoreLowBytes) {
  const u32 record = Allocate(80);
  // Each argument keeps only its low byte: 0x1FF, 0x102, 0x3 and 0x4FF give FF, 02, 03 and FF,
  // packed as 0xFF0302FF into all four corner words.
  EXPECT_EQ(
      CallThiscall(sym::game::WidgetSetCornerColours.address, record, 0x1FFu, 0x102u, 0x3u, 0x4FFu),
      record);
  for (u32 corner = 0; corner < 4; ++corner) {
    EXPECT_EQ(env().Load<u32>(record + 4 * corner), 0xFF0302FFu);
  }
  // The rectangle goes over the same first four words the colours took, so the checks below also
  // show the colours replaced.
  EXPECT_EQ(CallThiscall(sym::game::WidgetSetRect.address, record, 0.25f, 0.5f, 1.0f, 2.0f),
            record);
  for (u32 word = 0; word < 4; ++word) {
    EXPECT_EQ(env().Load<f32>(record + 4 * word), (std::array{0.25f, 0.5f, 1.0f, 2.0f}[word]))
        << word;
  }
  EXPECT_EQ(CallThiscall(sym::game::WidgetSetWord0.address, record, 0xABCDu), record);
  EXPECT_EQ(env().Load<u32>(record), 0xABCDu);
  CallCdecl<void>(sym::game::SetSharedFloatQuad.address, 0.1f, 0.2f, 0.3f, 0.4f);
  // The fourth float lies 12 bytes past the first, which pins both ends of the quad.
  EXPECT_EQ(env().Load<f32>(0x339398), 0.4f);
  EXPECT_EQ(env().Load<f32>(0x33938C), 0.1f);
  // 0x164 keeps its low byte 0x64, which is 100; 0x1FF and 0xFFFFFFFF both keep 0xFF, which reads
  // as -1 in a signed byte.
  EXPECT_EQ(CallThiscall(sym::game::PostFrontEndRequest.address, kFrontEndController.address,
                         0x164u, 1u, 0x1FFu, 0xFFFFFFFFu),
            kFrontEndController.address);
  const FrontEndController c = Controller();
  EXPECT_EQ(c.request_from(), 100);
  EXPECT_EQ(c.request_to(), -1);
  EXPECT_EQ(c.request_parameter(), -1);
  EXPECT_EQ(c.request_pending(), 1u);
}

TEST_F(FrontEndScreenTest, FrontEndSyncModeShowsThePointsByTheLevelNumber) {
  // Three distinct values identify the source of the points: 1234 is the player's record, 77 the
  // shell's state, and the 9 planted below means the sync left them alone.
  env()[Guest<ActorRecord>{player}].collected() = 1234;
  env()[CurrentShell(env())].state().points_low() = 77;
  // Level 5 shows the player's points and levels 0, 32 and 33 the shell's, while 31, 34 and
  // 0xFFFFFFFF change nothing; 31 and 34 sit just outside the 32 to 33 pair.
  for (const auto& [level, shown] : {std::pair{5u, 1234},
                                     {31u, 9},
                                     {0u, 77},
                                     {33u, 77},
                                     {32u, 77},
                                     {0xFFFFFFFFu, 9},
                                     {34u, 9}}) {
    SCOPED_TRACE(level);
    SetLevel(level);
    // Planted anew for each level, because the previous round may have replaced the points and has
    // cleared the three words.
    env()[kDisplayPoints] = 9;
    env()[kDisplayShownA] = 1;
    env()[kDisplayShownB] = 1;
    env()[kDisplayShownC] = 1;
    CallCdecl<void>(sym::game::FrontEndSyncMode.address);
    EXPECT_EQ(env()[kDisplayPoints], shown);
    // The three words are cleared for every level listed, even where the points stay as they were.
    EXPECT_EQ(env()[kDisplayShownA] + env()[kDisplayShownB] + env()[kDisplayShownC], 0u);
  }
}

}  // namespace
}  // namespace qv::game::front_end_screen_test
