// The timed prompt screen: world-select mode's confirm and its 9999 ms edge, Story Mode's
// prompt from 3000 ms (confirm ignored before), its two answers with the setting bytes that
// set the starting value, the fade that holds it back, and the drawing.

#include "game/frontend/timed_prompt.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/machines/image_data.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game::timed_prompt_test {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// Adds fakes for what this screen calls beyond the base fixture's set. The prompt is modelled by
// two fields: prompt_count holds the mode it was opened with, 0xFF when closed, and prompt_result
// holds the chosen item, 0xFF for none. Fakes write to the base's log, so the order across both
// sets can be checked in one text.
class TimedPromptTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    // Allocated directly instead of through MakeScreen, so it has no planted virtual table and no
    // recorded kind.
    screen = Allocate(TimedPromptScreen::kSize);
    T().base().state() = 1;
    // Both start at 0xFF, a closed prompt without a choice, so Answer has nothing to act on in the
    // first frames.
    T().base().prompt_count() = 0xFF;
    T().base().prompt_result() = 0xFF;
    // Differs from the fixed parameter 33 of world-select mode, so a request shows which of the
    // two was used.
    env()[kContinueLevel] = 12;

    // Takes a choice only while the prompt is open, which is how a press before 3000 ms goes
    // unnoticed. The mask covers both confirm bits used here, 0x10 and 0x1000. The edges are
    // cleared after the step so that one press counts once.
    Add<u8(u32)>(sym::game::StepPrompt.address, [this](Env&, u32) {
      if (T().base().prompt_count() != 0xFF) {
        if ((Edges() & 0x1010) != 0) T().base().prompt_result() = answer;
        SetEdges(0);
      }
      const u8 result = T().base().prompt_result();
      return result;
    });
    Add<void(u32, u32, u32, u32, u32)>(
        sym::game::BuildQuitMenuLabels.address, [this](Env&, u32, u32 mode, u32 title, u32, u32) {
          T().base().prompt_count() = static_cast<u8>(mode);
          // Opening and closing both forget the last choice; otherwise the next Update would find
          // the old answer and leave again.
          T().base().prompt_result() = 0xFF;
          log.push_back("Prompt:" + std::to_string(s32(s8(mode))) +
                        (title == kTimedPromptTitle ? ",title" : ""));
        });
    Add<void(u32, u32, u32)>(sym::game::FrontEndPlaceItems.address,
                             [this](Env&, u32, u32 r, u32 c) {
                               log.push_back("Row:" + std::to_string(r) + "," + std::to_string(c));
                             });
    Add<void(u32, u32)>(sym::game::ClearFlagBit.address, [this](Env&, u32, u32 row) {
      log.push_back("Clear:" + std::to_string(row));
    });
    Add<void(), kPlain>(sym::game::StopMusicNow.address, [this](Env&) { log.push_back("Stop"); });
    Add<void(), kPlain>(sym::game::FrontEndSyncMode.address,
                        [this](Env&) { log.push_back("Sync"); });
    Add<void(u32, s32)>(sym::game::ScreenStartFadeMode1.address, [this](Env&, u32, s32 d) {
      log.push_back("FadeOut:" + std::to_string(d));
    });
    Add<void(u32, u32, f32), kPlain>(sym::game::DrawWidgetGraphics.address,
                                     [this](Env& g, u32, u32 colours, f32) {
                                       std::string c;
                                       for (u32 i = 0; i < 4; ++i) {
                                         c += std::to_string(g.Load<u8>(colours + i)) + ",";
                                       }
                                       log.push_back("Black " + c);
                                     });
    Add<u32(u32)>(sym::game::WidgetDraw.address, [this](Env&, u32 self) {
      // Turns the widget's address into its index by the 80-byte stride: 160 bytes past the first
      // widget is "w2".
      log.push_back("w" + std::to_string((self - T().widgets().Address()) / 80));
      return 0u;
    });
    Add<void(u32)>(sym::game::DrawPrompt.address, [this](Env&, u32) { log.push_back("Prompt"); });
    Add<void(u32)>(sym::game::FrontEndDrawPanels.address,
                   [this](Env&, u32) { log.push_back("Panels"); });
  }
  // The convention stands between the signature and the body's type, so thiscall entries can leave
  // it out and the plain ones name kPlain.
  template <class Signature, Convention Conv = kThis, class Body>
  void Add(u32 entry, Body body) {
    fakes.push_back(std::make_shared<Fake<Signature, Conv>>(entry, body));
  }
  TimedPromptScreen T() { return env()[Guest<TimedPromptScreen>{screen}]; }
  ShellState Progress() { return env()[CurrentShell(env())].state(); }
  // Edges and frame time are both set again for the frame, so nothing carries over from the
  // previous one. The call goes through the symbol's address, as guest code would reach it.
  void Update(u32 edges, u32 ms) {
    SetEdges(edges);
    SetFrameTime(ms);
    CallThiscall<void>(sym::game::UpdateTimedPrompt.address, screen);
  }

  u32 screen = 0;
  u8 answer = 0;
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(TimedPromptTest, UpdateTimedPromptInWorldSelectLeavesOnConfirmOrAfter9999Ms) {
  env()[kHubEntryMode] = 2;
  // Confirm works at once in this mode; 100 ms is far below the limit.
  Update(0x10, 100);
  EXPECT_EQ(TakeLog(), "Stop FadeOut:500 Sync");
  EXPECT_EQ(TakeRequest(), (std::vector<s32>{21, 1, 22, 33}));
  EXPECT_EQ(T().idle_time(), 0u);
  // The first leave set the idle time to 0, so this frame brings it to exactly 9999, the last
  // value that still waits.
  Update(0, 9999);
  EXPECT_TRUE(TakeRequest().empty());
  // A running fade holds the screen back while the time still counts.
  fade_running = 1;
  // Both reasons to leave are present, the confirm and a time of 10000, yet the fade wins.
  Update(0x1000, 1);
  EXPECT_TRUE(TakeRequest().empty());
  EXPECT_EQ(T().idle_time(), 10000u);
  fade_running = 0;
  // No time passes and nothing is pressed, so only the 10000 counted during the fade can cause the
  // request.
  Update(0, 0);
  EXPECT_EQ(TakeRequest(), (std::vector<s32>{21, 1, 22, 33}));
}

TEST_F(TimedPromptTest, UpdateTimedPromptInStoryModeAsksOnlyFrom3000Ms) {
  env()[kHubEntryMode] = 1;
  Progress().points() = 77;
  // One millisecond short of the delay the prompt is still closed, so the confirm finds nothing to
  // answer.
  Update(0x10, 2999);
  EXPECT_EQ(TakeLog(), "");
  EXPECT_TRUE(TakeRequest().empty());
  // 2999 + 1 reaches 3000, which is enough because the delay is inclusive.
  Update(0, 1);
  EXPECT_EQ(TakeLog(), "Prompt:2,title Row:0,0");
  EXPECT_EQ(env()[kTimedPromptOpen], 1u);
  EXPECT_EQ(Progress().points(), 0u);
  // The time is still past the delay, so an empty log shows that the open flag stops a second
  // opening.
  Update(0, 500);
  EXPECT_EQ(TakeLog(), "");
  // The second item leaves for the title.
  answer = 1;
  Update(0x10, 16);
  EXPECT_EQ(TakeLog(), "Stop Prompt:-1 FadeOut:500 Prompt:-1");
  EXPECT_EQ(TakeRequest(), (std::vector<s32>{100, 1, 1, 2}));
  EXPECT_EQ(env()[kTimedPromptOpen], 0u);
  EXPECT_EQ(T().idle_time(), 0u);
}

TEST_F(TimedPromptTest, UpdateTimedPromptPlaysOnWithTheStartingValueOfTheSetting) {
  env()[kHubEntryMode] = 1;
  answer = 0;
  // Pairs of setting and expected count. Setting 3 is above the largest accepted one, so the 99
  // written before the frame must survive.
  const std::pair<u8, u32> cases[] = {{0, 3}, {1, 5}, {2, 7}, {3, 99}};
  for (const auto& [setting, value] : cases) {
    SCOPED_TRACE(int{setting});
    Progress().settings()[0] = setting;
    Progress().restarts() = 99;
    // Starting at the delay lets a frame of 0 ms open the prompt; its lines are dropped and the
    // next frame answers. Later rounds open again only because the answer cleared the open flag.
    T().idle_time() = 3000;
    Update(0, 0);
    TakeLog();
    Update(0x10, 16);
    EXPECT_EQ(TakeLog(), "Stop Prompt:-1 Clear:0 FadeOut:500 Sync Prompt:-1");
    // The last value is the continue level planted in SetUp.
    EXPECT_EQ(TakeRequest(), (std::vector<s32>{21, 1, 22, 12}));
    EXPECT_EQ(Progress().restarts(), value);
    EXPECT_EQ(env()[kTimedPromptOpen], 0u);
    EXPECT_EQ(T().idle_time(), 0u);
  }
}

TEST_F(TimedPromptTest, DrawTimedPromptDrawsOnlyWhileCurrent) {
  T().base().state() = 0;
  CallThiscall<void>(sym::game::DrawTimedPrompt.address, screen);
  EXPECT_EQ(TakeLog(), "");
  T().base().state() = 1;
  CallThiscall<void>(sym::game::DrawTimedPrompt.address, screen);
  // The order matters as much as the content: backdrop, the nine widgets, then prompt and panels
  // on top.
  EXPECT_EQ(TakeLog(), "Black 0,0,0,255, w0 w1 w2 w3 w4 w5 w6 w7 w8 Prompt Panels");
}

}  // namespace
}  // namespace qv::game::timed_prompt_test
