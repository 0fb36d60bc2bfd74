// The prompt: its open by mode with the default and empty texts, its step (moves, wraps,
// confirm, the pulse, a closed prompt) and the two inserting sites the quit hooks sit at.

#include "game/frontend/prompt.h"

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/patch_hooks.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/shell/shell.h"
#include "runtime/guest_strings.h"
#include "symbols/game/frontend.h"

namespace qv::game::prompt_test {
namespace {

struct Seen {
  u32 title;
  u32 screen;
  u32 count;
};
std::vector<Seen> g_seen;
u32 g_true_answers = 0;

bool Recording(Env& g, HookFrame frame) {
  const u32 screen = frame.Local<u32>(4);
  g_seen.push_back({frame.Argument<u32>(1), screen, g.Load<u8>(screen + 28)});
  if (g_true_answers > 0) {
    --g_true_answers;
    return true;
  }
  return false;
}

class PromptTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    g_seen.clear();
    g_true_answers = 0;
    PlantTextAt(kDefaultLabel0, "YES");
    PlantTextAt(kDefaultLabel1, "NO");
    PlantTextAt(kDefaultLabel2, "BACK");
    PlantTextAt(kEmptyPathText, "");
    screen = MakeScreen(13);
    title = PlantText("PAUSED");
  }
  void TearDown() override {
    SetPatchHook(PatchSite::kQuitLabel, nullptr);
    SetPatchHook(PatchSite::kQuitFromPause, nullptr);
    FrontEndFixture::TearDown();
  }
  void Open(u32 mode, u32 t = 0, u32 second = 0, u32 colour = 0) {
    CallThiscall<void>(sym::game::BuildQuitMenuLabels.address, screen, mode, t, second, colour);
  }
  u8 Step(u32 edges) {
    SetEdges(edges);
    return CallThiscall<u8>(sym::game::StepPrompt.address, screen);
  }
  std::string Text(u32 address) { return ReadGuestCString(mem, address, 300); }
  FrontEndScreen S() { return Screen(screen); }

  u32 screen = 0;
  u32 title = 0;
};

TEST_F(PromptTest, BuildQuitMenuLabelsSetsCountAndCursorByMode) {
  for (const auto& [mode, count, cursor] :
       {std::tuple{0u, 0, 0}, {1u, 1, 0}, {2u, 2, 1}, {3u, 3, 2}, {0x1FFu, 0xFF, 0}, {7u, 2, 0}}) {
    SCOPED_TRACE(mode);
    S().prompt_count() = 2;
    S().prompt_cursor() = 1;
    S().prompt_result() = 4;
    Open(mode, title, 0, 0x102);
    EXPECT_TRUE(KeepsEax());
    EXPECT_EQ(S().prompt_count(), count);
    EXPECT_EQ(S().prompt_cursor(), cursor);
    EXPECT_EQ(S().prompt_result(), 0xFF);
    EXPECT_EQ(S().prompt_colour(), 2);
    EXPECT_EQ(Text(S().prompt_title().Address()), "PAUSED");
  }
}

TEST_F(PromptTest, SetMenuItemLabelsAndBuildQuitMenuLabelsReadNullTextsAsTheEmptyText) {
  CallThiscall<void>(sym::game::SetMenuItemLabels.address, screen, PlantText("A"), 0u,
                     PlantText("C"));
  EXPECT_EQ(Text(S().prompt_label0().Address()) + "|" + Text(S().prompt_label1().Address()) + "|" +
                Text(S().prompt_label2().Address()),
            "A||C");
  CallThiscall<void>(sym::game::SetMenuItemLabels.address, screen, 0u, PlantText("B"), 0u);
  EXPECT_EQ(Text(S().prompt_label0().Address()) + "|" + Text(S().prompt_label1().Address()), "|B");
  PlantTextAt(S().prompt_second().Address(), "OLD");
  Open(0xFF);
  EXPECT_EQ(Text(S().prompt_title().Address()), "");
  EXPECT_EQ(Text(S().prompt_second().Address()), "");
  EXPECT_EQ(Text(S().prompt_label0().Address()) + "|" + Text(S().prompt_label1().Address()) + "|" +
                Text(S().prompt_label2().Address()),
            "YES|NO|BACK");
}

TEST_F(PromptTest, StepPromptMovesBothWaysAndConfirmsInOneFrame) {
  Open(3);
  // Next from 2 wraps to 0, previous from 0 wraps back to 2, then the confirm takes it.
  EXPECT_EQ(Step(0x3 | 0x10), 2);
  EXPECT_EQ(TakeLog(), "Cue0:0 Cue0:0 Cue1:0");
  EXPECT_EQ(Edges(), 0u);
  EXPECT_EQ(Step(0x2), 0xFF);
  EXPECT_EQ(S().prompt_cursor(), 0);
  EXPECT_EQ(Step(0x1), 0xFF);
  EXPECT_EQ(S().prompt_cursor(), 2);
  EXPECT_EQ(Step(0x1000), 2);
  EXPECT_EQ(TakeLog(), "Cue0:0 Cue0:0 Cue1:0");
  // The result is seen only in the frame of the confirm.
  EXPECT_EQ(Step(0), 0xFF);
  EXPECT_EQ(S().prompt_result(), 0xFF);
}

TEST_F(PromptTest, StepPromptWithNoPromptOpenKeepsTheEdgesAndPlaysNothing) {
  Open(0xFF);
  EXPECT_EQ(Step(0x1012), 0xFF);
  EXPECT_EQ(Edges(), 0x1012u);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(PromptTest, StepPromptPulsesByFourOnceAFrameAndTurnsAt251And124) {
  Open(2);
  const Shell shell = env()[CurrentShell(env())];
  struct Case {
    u8 pulse;
    u32 dir;
    u32 gathered;
    u32 frame;
    u8 after;
    u32 dir_after;
    u32 gathered_after;
  };
  const Case cases[] = {
      {200, 1, 0, 30, 200, 1, 30},  // not yet 31 ms
      {200, 1, 10, 21, 204, 1, 0},  // 31 ms: one step, the remainder dropped
      {200, 1, 0, 500, 204, 1, 0},  // a long frame is still one step
      {247, 1, 0, 31, 251, 0, 0},  {253, 1, 0, 31, 1, 1, 0},  // wraps, then low: rising
      {128, 0, 0, 31, 124, 1, 0},  {200, 0, 0, 31, 196, 0, 0},
      {200, 5, 0, 31, 200, 5, 0},  // a direction of neither value leaves the byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.pulse));
    env()[kPromptPulse] = c.pulse;
    env()[kPromptPulseDir] = c.dir;
    env()[kPromptPulseTime] = c.gathered;
    shell.previous_frame_time() = 1000;
    shell.frame_time() = 1000 + c.frame;
    Step(0);
    EXPECT_EQ(env()[kPromptPulse], c.after);
    EXPECT_EQ(env()[kPromptPulseDir], c.dir_after);
    EXPECT_EQ(env()[kPromptPulseTime], c.gathered_after);
  }
}

// The calls at the table entry hold ebp and esp to what they were.
TEST_F(PromptTest, RunInsertingHookInBuildQuitMenuLabelsAndStepPromptSeesTitleAndScreen) {
  SetPatchHook(PatchSite::kQuitLabel, &Recording);
  SetPatchHook(PatchSite::kQuitFromPause, &Recording);
  g_true_answers = 1;  // once true: the site calls the hook again
  Open(2, title);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].title, title);
  EXPECT_EQ(g_seen[0].screen, screen);
  EXPECT_EQ(g_seen[0].count, 2u);
  g_seen.clear();
  Step(0x2);
  EXPECT_TRUE(g_seen.empty());  // no confirm, no hook
  Step(0x10);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].screen, screen);
}

}  // namespace
}  // namespace qv::game::prompt_test
