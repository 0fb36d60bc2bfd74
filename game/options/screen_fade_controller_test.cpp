// The fade's update mode by mode against the planted full alpha (255), its clocks, the
// overlay's threshold, and the starter that does not wait.

#include "game/options/screen_fade_controller.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/common/screen_fade.h"
#include "game/options/testing/options_fixture.h"
#include "game/records/world_root.h"
#include "symbols/game/audio.h"
#include "symbols/game/options.h"

namespace qv::game::screen_fade_controller_test {
namespace {

using testing::Fake;
using testing::OptionsFixture;

// The functions are called through their symbols' addresses, so the registered rows and their
// calling conventions are tested along with the fade itself.
class ScreenFade : public OptionsFixture {
 protected:
  ScreenFadeState Fade() { return env()[kScreenFade]; }
  void Start(s32 mode, s32 duration, s32 interval, s32 elapsed) {
    Env g = env();
    ScreenFadeStart(g, mode, duration, interval);
    // Set after the start, because starting a fade puts the elapsed time back to 0.
    Fade().elapsed() = elapsed;
  }
  u32 Update() { return CallCdecl(sym::game::ScreenFade.address); }
  std::vector<u32> Alphas() {
    std::vector<u32> a;
    for (u32 c = 0; c < 4; ++c) a.push_back(u32{Fade().colours()[c]} >> 24);
    return a;
  }
  void SetColours(u32 word) {
    for (u32 c = 0; c < 4; ++c) Fade().colours()[c] = word;
  }
};

TEST_F(ScreenFade, OverlayModesScaleTheFullAlphaByElapsedTime) {
  // Equal clock values make each update's step 0, so the elapsed time stays where the test puts
  // it.
  Clock(1000, 1000);
  SetColours(0x00102030);
  // Corner 1 gets another colour and alpha than the rest, to show that it takes corner 0's alpha
  // and keeps its own colour.
  Fade().colours()[1] = 0xFF000000;
  Start(1, 1000, 0, 500);
  EXPECT_EQ(Update(), 0u);
  EXPECT_EQ(Alphas(), (std::vector<u32>(4, 127))) << "trunc(255 / 2), copied from corner 0";
  EXPECT_EQ(u32{Fade().colours()[1]} & 0xFFFFFFu, 0u) << "only the alpha bytes written";
  EXPECT_EQ(u32{Fade().shown()}, 1u);
  EXPECT_EQ(u32{Fade().status()}, 2u);

  Start(2, 1000, 0, 0);
  Update();
  EXPECT_EQ(Alphas(), (std::vector<u32>(4, 255)));
  // Elapsed equal to the duration is still inside the fade: the alpha reaches exactly 0 and the
  // mode is not yet reset.
  Fade().elapsed() = 1000;
  Update();
  EXPECT_EQ(Alphas(), (std::vector<u32>(4, 0)));
  // Past the duration: reset, the alpha left as it was.
  Fade().elapsed() = 1001;
  Update();
  EXPECT_EQ(s32{Fade().mode()}, 0);
  EXPECT_EQ(u32{Fade().shown()}, 1u);
  EXPECT_EQ(u32{Fade().second_level()}, 255u);
  EXPECT_EQ(Alphas(), (std::vector<u32>(4, 0)));

  Start(3, 0, 0, 0);
  Update();
  EXPECT_EQ(Alphas(), (std::vector<u32>(4, 255)));
  EXPECT_EQ(u32{Fade().status()}, 1u);
  Fade().mode() = 0;
  Update();
  EXPECT_EQ(u32{Fade().shown()}, 0u) << "no fade: the overlay is hidden";
}

TEST_F(ScreenFade, SteppedModeCountsCallsAndYieldsOnTheLastStep) {
  Start(6, 4, 0, 0);
  // Each step lowers 255 by 255 / 4 = 63.75. The values 191.25, 127.5, 63.75 and 0 then lose their
  // fractions.
  const std::vector<u32> expected = {191, 127, 63, 0};
  for (u32 call = 0; call < 4; ++call) {
    EXPECT_EQ(Update(), call == 3 ? 1u : 0u) << call;
    EXPECT_EQ(Alphas(), (std::vector<u32>(4, expected[call]))) << call;
  }
  EXPECT_EQ(s32{Fade().mode()}, 0);
  EXPECT_EQ(u32{Fade().status()}, 2u);

  // Two calls a step: the first call only counts and holds the overlay opaque.
  Start(6, 2, 1, 0);
  EXPECT_EQ(Update(), 0u);
  EXPECT_EQ(Alphas(), (std::vector<u32>(4, 255)));
  EXPECT_EQ(u32{Fade().status()}, 1u);
  EXPECT_EQ(Update(), 0u);
  // One of two steps is done: 255 - 127.5 = 127.5, cut to 127.
  EXPECT_EQ(Alphas(), (std::vector<u32>(4, 127)));

  // No steps: done at once, without a division by zero that would never end.
  Start(6, 0, 0, 0);
  EXPECT_EQ(Update(), 1u);
  EXPECT_EQ(Alphas(), (std::vector<u32>(4, 255)));
  EXPECT_EQ(s32{Fade().mode()}, 0);
}

TEST_F(ScreenFade, WidgetModesSetTheLevelAndEndVisibleOrHidden) {
  Clock(0, 0);
  // The overlay starts opaque, so the zero alphas at the end can only come from the widget fade
  // clearing them.
  SetColours(0xFF000000);
  Start(10, 1000, 0, 250);
  Update();
  // 255 x 250 / 1000 = 63.75, cut to 63.
  EXPECT_EQ(u32{Fade().second_level()}, 63u);
  EXPECT_EQ(u32{Fade().second_level_flag()}, 1u);
  EXPECT_EQ(u32{Fade().shown()}, 0u);
  Fade().elapsed() = 1001;
  Update();
  EXPECT_EQ(s32{Fade().mode()}, 0);
  EXPECT_EQ(u32{Fade().second_level()}, 255u);
  EXPECT_EQ(u32{Fade().second_level_flag()}, 0u);
  EXPECT_EQ(Alphas(), (std::vector<u32>(4, 0)));

  // Made opaque again, as the fade before has just cleared the alphas.
  SetColours(0xFF000000);
  Start(11, 1000, 0, 250);
  Update();
  // Fading out takes the same 63.75 away from 255, and 191.25 is cut to 191.
  EXPECT_EQ(u32{Fade().second_level()}, 191u);
  Fade().elapsed() = 1001;
  Update();
  EXPECT_EQ(s32{Fade().mode()}, 0);
  // Fading in ends with the level full and the flag down. Fading out must keep level 0 and the
  // flag up, or the widgets would come back.
  EXPECT_EQ(u32{Fade().second_level()}, 0u);
  EXPECT_EQ(u32{Fade().second_level_flag()}, 1u) << "the widgets stay invisible";
  EXPECT_EQ(Alphas(), (std::vector<u32>(4, 0)));
}

TEST_F(ScreenFade, ElapsedFollowsTheWorldClockWhileAWorldExists) {
  // With no world, the step is the frame clock's difference, 150 - 100 = 50.
  Clock(150, 100);
  Start(1, 1000, 0, 0);
  Update();
  EXPECT_EQ(s32{Fade().elapsed()}, 50);

  const Guest<WorldRoot> world{Allocate(WorldRoot::kSize)};
  env()[world].time() = 0x10;
  env()[world].previous_time() = 0xFFFFFFF0u;
  // From here the world's clock replaces the frame clock. Were the frame's 50 still used, elapsed
  // would be 100 and not 82.
  env()[kWorldRootPointer] = world;
  Update();
  EXPECT_EQ(s32{Fade().elapsed()}, 50 + 0x20) << "the world's clock, across its wrap";
}

TEST_F(ScreenFade, OverlayIsDrawnOnlyAboveAlpha15) {
  Fade().shown() = 1;
  // The alphas 16 and 15 lie on either side of the limit, so a compare that let 15 through would
  // be caught.
  SetColours(0x10000000);
  CallCdecl<void>(sym::game::DrawScreenFadeOverlay.address);
  EXPECT_FALSE(layer->Draws().empty()) << "alpha 16";

  layer->log.clear();
  SetColours(0x0F000000);
  CallCdecl<void>(sym::game::DrawScreenFadeOverlay.address);
  EXPECT_TRUE(layer->Draws().empty()) << "alpha 15";

  // Full alpha with the flag at 0 shows that the flag alone is enough to stop the drawing.
  SetColours(0xFF000000);
  Fade().shown() = 0;
  CallCdecl<void>(sym::game::DrawScreenFadeOverlay.address);
  EXPECT_TRUE(layer->Draws().empty()) << "hidden";
}

TEST_F(ScreenFade, ClearTimersKeepsColoursLevelAndFlags) {
  SetColours(0x80112233);
  // Every field starts away from 0, so a timer that was not cleared would show, and so would a
  // level, flag or colour that was.
  Start(6, 4, 2, 77);
  Fade().second_level() = 9;
  Fade().shown() = 1;
  Fade().status() = 1;
  CallCdecl<void>(sym::game::ScreenFadeClearTimers.address);
  EXPECT_EQ(s32{Fade().mode()}, 0);
  EXPECT_EQ(u32{Fade().status()}, 0u);
  EXPECT_EQ(s32{Fade().duration()}, 0);
  EXPECT_EQ(s32{Fade().interval()}, 0);
  EXPECT_EQ(s32{Fade().elapsed()}, 0);
  EXPECT_EQ(u32{Fade().second_level()}, 9u);
  EXPECT_EQ(u32{Fade().shown()}, 1u);
  EXPECT_EQ(u32{Fade().colours()[2]}, 0x80112233u);
}

TEST_F(ScreenFade, AudioFrameAndClockYieldsTheModeAfterTheAudio) {
  u32 audio = 0;
  Fake<void()> update(sym::game::UpdateAudioFrame.address, [&] { ++audio; });
  Start(11, 100, 0, 0);
  EXPECT_EQ(CallCdecl(sym::game::AudioFrameAndClock.address), 11u);
  Fade().mode() = 0;
  // The count of 2 below shows that the audio runs on every call, also when no fade is running.
  EXPECT_EQ(CallCdecl(sym::game::AudioFrameAndClock.address), 0u);
  EXPECT_EQ(audio, 2u);
}

TEST_F(ScreenFade, RunScreenFadeStartsModeOneAndReturns) {
  // No update is made between the call and the checks. The call returns with elapsed still 0, so
  // it cannot have waited for the fade.
  CallCdecl<void>(sym::game::RunScreenFade.address, 3, 4);
  EXPECT_EQ(s32{Fade().mode()}, 1);
  EXPECT_EQ(s32{Fade().duration()}, 30);
  EXPECT_EQ(s32{Fade().interval()}, 40);
  EXPECT_EQ(s32{Fade().elapsed()}, 0);
}

TEST_F(ScreenFade, ScreenFadeConstructLeavesABlackClearOverlayAndFullLevel) {
  // A record of the test's own, filled with stale values, shows that the constructor works on the
  // address it is given and not on the shared fade.
  const Guest<ScreenFadeState> record{Allocate(ScreenFadeState::kSize)};
  env()[record].shown() = 1;
  env()[record].status() = 2;
  env()[record].elapsed() = 5;
  EXPECT_EQ(CallThiscall(sym::game::ScreenFadeConstruct.address, record.address), record.address);
  const ScreenFadeState f = env()[record];
  EXPECT_EQ(u32{f.shown()}, 0u);
  EXPECT_EQ(u32{f.status()}, 0u);
  EXPECT_EQ(s32{f.elapsed()}, 0);
  EXPECT_EQ(u32{f.second_level()}, 255u);
  for (u32 c = 0; c < 4; ++c) EXPECT_EQ(u32{f.colours()[c]}, 0xFF000000u) << c;
}

}  // namespace
}  // namespace qv::game::screen_fade_controller_test
