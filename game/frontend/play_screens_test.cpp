// The screens over and after play driven by the real controller: their constructors, their
// virtual tables planted at the image's addresses, the pause screen opened by a START edge
// and closed through continue, and the level results of a world-select level recording the
// time and going on after two seconds. Only the leaves that load pictures, sound or pads
// are faked.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/string_library.h"
#include "game/common/image_data.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/frontend/level_results.h"
#include "game/frontend/pause_screen.h"
#include "game/frontend/screen_constructors.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/machines/image_data.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/pipelines.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"

namespace qv::game::play_screens_test {
namespace {

using testing::Fake;
using C = FrontEndController;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kLevel = 5;
constexpr u32 kFrameMs = 50;

class PlayScreensTest : public testing::FrontEndFixture {
 protected:
  PlayScreensTest() {
    KeepReal(sym::game::ConstructPauseScreen.address);
    KeepReal(sym::game::ConstructLevelResults.address);
    KeepReal(sym::game::StartLevelResults.address);
  }
  void SetUp() override {
    FrontEndFixture::SetUp();
    strings.InstallFakes();
    CallCdecl(sym::game::StringFunctionsInstall.address);
    // The screens' own methods at the slots the controller gives their roles: open with a
    // word (0), input (3), per-frame step (4) and draw (5); the other slots log as the
    // fixture's table does.
    const auto table = [this](u32 at, u32 open_with, u32 input, u32 step, u32 draw) {
      PlantVtableAt(at, {open_with, Shared(1), Shared(2), input, step, draw, Shared(6), Shared(7),
                         Shared(8)});
    };
    table(kPauseScreenVtable, sym::game::PauseScreenEnter.address,
          sym::game::PauseScreenInput.address, sym::game::PauseScreenUpdate.address,
          sym::game::PauseScreenDraw.address);
    table(kLevelResultsVtable, Shared(0), sym::game::UpdateLevelResults.address,
          sym::game::RecordBestTime.address, sym::game::DrawLevelResults.address);

    PlantPauseSlideValues();
    PlantLevelResultsValues();

    // The leaves that reach pictures, sound and pads.
    Quiet<u32(u32, s32)>(sym::game::WidgetSetValue.address,
                         [](Env&, u32 self, s32) { return self; });
    Quiet<void(u32, f32, f32, f32, f32, f32, f32)>(sym::game::WidgetPlaceSprite.address,
                                                   [](Env&, u32, f32, f32, f32, f32, f32, f32) {});
    Quiet<u32(u32)>(sym::game::WidgetDraw.address, [this](Env&, u32) {
      ++widgets_drawn;
      return 0u;
    });
    Quiet<void(u32, u32, f32), kPlain>(sym::game::DrawWidgetGraphics.address,
                                       [](Env&, u32, u32, f32) {});
    Quiet<void(u32)>(sym::game::DrawPrompt.address, [](Env&, u32) {});
    Quiet<void(u32)>(sym::game::FrontEndDrawPanels.address, [](Env&, u32) {});
    Quiet<void(), kPlain>(sym::game::StopAllRumble.address, [this](Env&) { Log("Rumble", {}); });
    Quiet<void(), kPlain>(sym::game::ResetAudio.address, [](Env&) {});
    Quiet<void(), kPlain>(sym::game::ResetAudioForLevel.address, [](Env&) {});
    Quiet<u32(u32, u32)>(sym::game::LoadLevel.address, [this](Env&, u32, u32 level) {
      Log("LoadLevel", {level});
      return 1u;
    });

    SetLevel(kLevel);
    world = Allocate(WorldRoot::kSize);
    env()[kWorldRootPointer] = Guest<WorldRoot>{world};
    env()[Guest<GameStateRecord>{game_state}].state_code() = 502;
  }

  // Slot `slot` of the fixture's shared table.
  u32 Shared(u32 slot) { return env().Load<u32>(vtable + 4 * slot); }
  template <class Signature, Convention Conv = kThis, class Body>
  void Quiet(u32 entry, Body body) {
    fakes.push_back(std::make_shared<Fake<Signature, Conv>>(entry, body));
  }
  // One frame of the front end as the shell runs it: the pre-step, the update and the draw.
  void Frame(u32 edges = 0) {
    SetEdges(edges);
    SetFrameTime(kFrameMs);
    CallThiscall(sym::game::FrontEndPreUpdate.address, kFrontEndController.address);
    CallThiscall(sym::game::FrontEndUpdate.address, kFrontEndController.address);
    CallThiscall<void>(sym::game::FrontEndCallCurrentScreen.address, kFrontEndController.address);
  }
  std::vector<s32> Pending() {
    const C c = Controller();
    if (c.request_pending() != 1) return {};
    return {s8(c.request_from()), s8(c.request_action()), s8(c.request_to()),
            s8(c.request_parameter())};
  }
  ShellState Progress() { return env()[CurrentShell(env())].state(); }
  void SetEntry(u32 k, const char* name, u8 minutes, u8 seconds) {
    const ShellStateEntry e = Progress().entries()[3 * (kLevel - 1) + k];
    e.hours() = 0;
    e.minutes() = minutes;
    e.seconds() = seconds;
    WriteGuestCString(env(), e.text().Address(), name);
  }
  // The level's row: each entry as "name m:s".
  std::string Row() {
    std::string out;
    for (u32 k = 0; k < 3; ++k) {
      const ShellStateEntry e = Progress().entries()[3 * (kLevel - 1) + k];
      out += (k == 0 ? "" : " ") + ReadGuestCString(mem, e.text().Address(), 11) + " " +
             std::to_string(e.minutes()) + ":" + std::to_string(e.seconds());
    }
    return out;
  }

  qv::testing::StringLibrary strings;
  std::vector<std::shared_ptr<void>> fakes;
  u32 world = 0;
  u32 widgets_drawn = 0;
};

TEST_F(PlayScreensTest, FrontEndUpdateOpensThePauseScreenOnStartAndContinueClosesItAfterTheSlide) {
  // Twice: the second pause builds a new screen in the released slot.
  for (u32 round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    env()[kFrontEndWorldActive] = 1;
    log.clear();
    Frame(0x1000);
    const u32 pause = SlotScreen(C::kPause);
    ASSERT_NE(pause, 0u);
    EXPECT_EQ(CurrentScreen(), pause);
    EXPECT_EQ(Screen(pause).vtable(), kPauseScreenVtable);
    EXPECT_EQ(env()[kFrontEndWorldActive], 0u);
    EXPECT_EQ(TakeLog(), "Paused:1 Cue1:0 Rumble Activate:0");
    const PauseScreen p = env()[Guest<PauseScreen>{pause}];
    EXPECT_EQ(p.base().first(), 2);
    // The opening slide runs for 400 ms from the START frame, and the frame after it ends
    // leaves the screen at rest.
    u32 frames = 1;
    while (p.base().step() != 0 && frames < 40) {
      Frame();
      ++frames;
    }
    EXPECT_EQ(frames, 9u);
    EXPECT_EQ(env()[kPauseDimLevel], 100u);
    EXPECT_EQ(p.widgets()[0].colour()[3], 255);
    EXPECT_GT(widgets_drawn, 0u);
    // Continue: the closing slide, then the request once it is over.
    Frame(0x10);
    EXPECT_EQ(p.base().step(), 40);
    EXPECT_EQ(p.close_action(), 100);
    u32 closing_ms = 0;
    while (Pending().empty() && closing_ms < 2000) {
      Frame();
      closing_ms += kFrameMs;
    }
    // The confirm's frame and seven more carry the timer past 399 ms; the next one posts.
    EXPECT_EQ(closing_ms, 8 * kFrameMs);
    EXPECT_EQ(Pending(), (std::vector<s32>{13, 102, 13, 0}));
    EXPECT_EQ(env()[kPauseDimLevel], 0u);
    EXPECT_TRUE(TakeLog().ends_with("Cue1:0 Paused:0"));
    // The next frame's pass closes the screen and play goes on.
    Frame();
    EXPECT_EQ(CurrentScreen(), 0u);
    EXPECT_EQ(SlotScreen(C::kPause), 0u);
    EXPECT_EQ(env()[kFrontEndWorldActive], 1u);
    EXPECT_EQ(TakeLog(), "PreStep:0 Release:0 Delete:0");
  }
}

TEST_F(PlayScreensTest, FrontEndUpdateLevelResultsRecordTheWorldSelectTimeAndGoOnAfterTwoSeconds) {
  env()[kHubEntryMode] = 2;
  WriteGuestCString(env(), Progress().text().Address(), "ANNA");
  SetEntry(0, "BEA", 1, 0);
  SetEntry(1, "CAL", 2, 0);
  SetEntry(2, "", 0, 0);
  env()[kLevelStartClock] = 1000;
  env()[Guest<WorldRoot>{world}].time() = 1000 + 83'000;
  Post(100, 1, 20, 0);
  Frame();
  const u32 results = SlotScreen(C::kLevelResults);
  ASSERT_NE(results, 0u);
  EXPECT_EQ(CurrentScreen(), results);
  EXPECT_EQ(Screen(results).vtable(), kLevelResultsVtable);
  const LevelResultsScreen r = env()[Guest<LevelResultsScreen>{results}];
  EXPECT_EQ(r.level_value(), kLevel);
  EXPECT_EQ(env()[kLevelEnded], 1u);
  EXPECT_EQ(TakeLog(), "FadeIn:500,0 Activate:0 GroupRelease:5 EndLevel:" +
                           std::to_string(kShellObject.address) +
                           " Camera:0 LoadLevel:32 Camera:0 GroupLoad:32,0 FadeIn:500,0");
  // The first step has recorded the time, 1:23, between the two better and worse.
  EXPECT_EQ(Row(), "BEA 1:0 ANNA 1:23 CAL 2:0");
  // A button within the first 2000 ms does nothing.
  u32 ms = kFrameMs;
  for (; ms + kFrameMs < 2000; ms += kFrameMs) Frame(0x10);
  EXPECT_TRUE(Pending().empty());
  EXPECT_GT(widgets_drawn, 0u);
  Frame(0x10);
  EXPECT_EQ(Pending(), (std::vector<s32>{20, 105, 22, 33}));
  EXPECT_EQ(r.input_time(), 0u);
  EXPECT_EQ(Row(), "BEA 1:0 ANNA 1:23 CAL 2:0");
  // The controller serves it: the results released, the level launch opened with 33.
  log.clear();
  Frame();
  EXPECT_EQ(SlotScreen(C::kLevelResults), 0u);
  EXPECT_EQ(
      TakeLog(),
      "PreStep:0 Release:0 Delete:0 Construct:22 FadeIn:500,0 Activate:22 Launch:22,33 Input:22 "
      "Step:22 SlotFive:22");
}

}  // namespace
}  // namespace qv::game::play_screens_test
