// The controller: its request handlers as a table of cases, the return from play, a post
// served later in the pass or lost, a running fade, the successor hand-over, the pause
// request's tests and the start-up splash handed over to the main menu.

#include "game/frontend/front_end_controller.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/screen_fade.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/machines/image_data.h"
#include "game/shell/shell.h"
#include "symbols/game/frontend.h"

namespace qv::game::front_end_controller_test {
namespace {

using testing::Fake;
using C = FrontEndController;

constexpr Convention kThis = Convention::kThiscall;
// The table's rows expect the world-active word to end as 0, 1 or this value. Set beforehand, 5
// that survives the frame shows that the handler left the word alone.
constexpr u32 kUnchanged = 5;

// Entry points are called through their symbol addresses with the controller record as the this
// pointer, so the tests go through the registered calls and not the C++ functions behind them.
// State is set by writing the record and the fixture's fakes, and results are read back from the
// record and the log.
class ControllerTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    env()[kFrontEndWorldActive] = kUnchanged;
    // The movie steps act only when this word is 1, so with 2 the level movie request plays
    // nothing and the end-of-story request does nothing. The end-of-story test sets 1 for itself.
    env()[kHubEntryMode] = 2;
  }
  u32 Update() {
    return CallThiscall(sym::game::FrontEndUpdate.address, kFrontEndController.address);
  }
  u32 PreUpdate() {
    return CallThiscall(sym::game::FrontEndPreUpdate.address, kFrontEndController.address);
  }
  // A screen of the kind in its slot.
  u32 Hold(u32 slot) {
    // The kind follows from the slot offset, so the held screen is one the handlers expect there.
    // It is only stored: it is neither opened nor made current, and a test that needs that does it
    // separately.
    const u32 screen = MakeScreen(KindOfSlot(slot));
    env().Store<u32>(kFrontEndController.address + slot, screen);
    return screen;
  }
  u32 CurrentKind() { return KindOf(CurrentScreen()); }
  // The shared table with its open slot (1) replaced.
  u32 TableOpeningWith(u32 open) {
    std::vector<u32> words;
    // All nine words are copied to a new 36-byte table and only word 1 differs. The shared table
    // stays as it was, so just the screen whose vtable word is pointed here gets the replaced
    // open.
    for (u32 i = 0; i < 9; ++i) words.push_back(env().Load<u32>(vtable + 4 * i));
    words[1] = open;
    const u32 table = Allocate(36);
    for (u32 i = 0; i < 9; ++i) env().Store<u32>(table + 4 * i, words[i]);
    return table;
  }
  // Whether the parts appear in the log in this order.
  static bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const std::string& part : parts) {
      // The search resumes after the previous match. In "Delete:17 Construct:3" the first part
      // matches at 0, at becomes 9, and "Construct:3" is then found at 10. Other entries may stand
      // between the parts, and a part also matches as the start of a longer number, as "Delete:1"
      // does in "Delete:17".
      at = text.find(part, at);
      if (at == std::string::npos) return false;
      at += part.size();
    }
    return true;
  }
};

// Every row but 6 and 7 (the movie and the return from play, below), and requests none
// serves.
TEST_F(ControllerTest, FrontEndUpdateServesEachRequestByItsHandlersSteps) {
  // One posted request and the frame it should cause. The first row posts 1,1,17,3 with no screen
  // held or current, and expects kind 17 to be built, opened through slot 1 and activated, to end
  // as the current screen, and the world word and the fade to stay untouched.
  struct Case {
    s32 from, action, to, parameter;
    std::vector<u32> held;  // slots holding a screen beforehand
    s32 current_slot;       // the slot whose screen is current beforehand, or -1
    // The expected log without the closing Input and Step entries of the current screen, which the
    // loop checks and cuts off itself.
    const char* log;
    // 0 means that no screen is current afterwards, and then no Input or Step may appear either.
    u32 current;  // the kind current afterwards
    u32 world;
    // Whether the screen fade's mode is 10 afterwards. This is apart from the "FadeIn:500,0"
    // entries in the log: the row 1,1,4 expects both, the row 17,1,9 only the log entry.
    bool rising_fade;
  };
  // clang-format off
  const Case cases[] = {
      {1, 1, 17, 3, {}, -1, "Construct:17 Open1:17 Activate:17", 17, kUnchanged, false},
      {17, 1, 3, 3, {C::kStorageCheck}, -1,
       "Release:17 Delete:17 Construct:3 Open1:3 Activate:3", 3, kUnchanged, true},
      {17, 1, 9, 3, {C::kStorageCheck}, -1,
       "Release:17 Delete:17 Construct:9 FadeIn:500,0 Activate:9 Open0:9,1", 9, kUnchanged, false},
      {9, 1, 9, 3, {C::kSplash}, -1, "FadeIn:500,0 Activate:9 Open0:9,3", 9, kUnchanged, false},
      {100, 1, 9, 3, {}, -1, "Construct:9 Open0:9,3 FadeIn:500,0 Activate:9", 9, kUnchanged, false},
      {9, 1, 1, -4, {C::kSplash}, -1,
       "Release:9 Delete:9 Construct:1 Open0:1,-4 FadeIn:500,0 Activate:1", 1, kUnchanged, false},
      {14, 2, 15, 3, {C::kDevice}, -1,
       "Release:14 Delete:14 Construct:15 Open0:15,3 Activate:15", 15, kUnchanged, false},
      {15, 102, 0, 0, {C::kWorldSelect}, C::kWorldSelect,
       "Release:15 Delete:15", 0, kUnchanged, false},
      // A close of a screen that is not current keeps the current one.
      {15, 102, 7, 0, {C::kWorldSelect, C::kShop}, C::kShop,
       "Release:15 Delete:15", 16, kUnchanged, false},
      {13, 102, 0, 0, {C::kPause}, C::kPause, "Release:13 Delete:13", 0, 1, false},
      {1, 1, 4, 3, {}, -1, "Construct:4 Open0:4,3 FadeIn:500,0 Activate:4", 4, kUnchanged, true},
      {100, 1, 13, 3, {}, -1, "Construct:13 Open0:13,0 Activate:13", 13, 0, false},
      {4, 1, 6, 3, {C::kOptions}, C::kOptions,
       "Construct:6 Open0:6,3 Activate:6", 6, kUnchanged, false},
      // Row 38: the page on view goes into the options slot and is released there.
      {4, 2, 1, 3, {C::kOptions, C::kOptionsPage5}, C::kOptionsPage5,
       "Release:5 Delete:5 Construct:1 Open0:1,3 FadeIn:500,0 Activate:1", 1, kUnchanged, true},
      // Rows 39 to 41 build the options screen when its slot is empty.
      {5, 2, 4, 3, {C::kOptionsPage5}, C::kOptionsPage5,
       "Release:5 Delete:5 Construct:4 Open0:4,3 Activate:4", 4, kUnchanged, false},
      {7, 2, 4, 3, {C::kOptions, C::kOptionsPage7}, C::kOptionsPage7,
       "Release:7 Delete:7 Open0:4,3 Activate:4", 4, kUnchanged, false},
      {100, 1, 21, 3, {}, -1, "Construct:21 FadeIn:500,0 Activate:21 Open1:21", 21, 1, false},
      {100, 1, 20, -2, {}, -1, "Construct:20 FadeIn:500,0 Activate:20 Results:20,-2", 20, 1, false},
      {100, 1, 22, 5, {C::kMainMenu}, C::kMainMenu,
       "Release:1 Delete:1 Construct:22 FadeIn:500,0 Activate:22 Launch:22,5", 22, 1, false},
      {13, 1, 22, 3, {C::kPause}, -1,
       "Release:13 Delete:13 Construct:22 FadeIn:500,0 Activate:22 Launch:22,3", 22, 1, false},
      {22, 1, 1, 3, {C::kLevelLaunch}, -1,
       "Release:22 Delete:22 Construct:1 Open0:1,3 FadeIn:500,0 Activate:1", 1, kUnchanged, false},
      {22, 103, 1, 0, {C::kLevelLaunch}, C::kLevelLaunch,
       "Release:22 Delete:22", 0, kUnchanged, false},
      // Outside Story Mode the level movie request plays nothing and opens the launch.
      {20, 105, 22, 33, {C::kLevelResults}, -1,
       "Release:20 Delete:20 Construct:22 FadeIn:500,0 Activate:22 Launch:22,33", 22, 1, false},
      {14, 2, 1, 3, {C::kDevice}, -1,
       "Release:14 Delete:14 Construct:1 Open0:1,3 Activate:1", 1, kUnchanged, true},
      {14, 2, 18, 3, {C::kDevice}, -1,
       "Release:14 Delete:14 Construct:18 Open0:18,3 Activate:18", 18, kUnchanged, false},
      {14, 1, 15, 3, {C::kDevice}, -1,
       "Release:14 Delete:14 Construct:15 Open0:15,3 Activate:15", 15, kUnchanged, false},
      {14, 1, 18, 3, {C::kDevice}, -1,
       "Release:14 Delete:14 Construct:18 Open0:18,3 Activate:18", 18, kUnchanged, false},
      {1, 2, 1, 3, {C::kMainMenu}, -1, "Open0:1,3 Activate:1", 1, kUnchanged, true},
      {16, 2, 15, 3, {C::kShop}, -1,
       "Release:16 Delete:16 Construct:15 Open0:15,3 Activate:15", 15, kUnchanged, false},
      {16, 2, 18, 3, {C::kShop}, -1,
       "Release:16 Delete:16 Construct:18 Open0:18,3 Activate:18", 18, kUnchanged, false},
      {14, 1, 1, 3, {C::kDevice}, -1,
       "Release:14 Delete:14 Construct:1 Open0:1,3 Activate:1", 1, kUnchanged, true},
      {1, 1, 14, 3, {}, -1, "Construct:14 Open0:14,3 Activate:14", 14, kUnchanged, true},
      {15, 1, 14, 3, {}, -1, "Construct:14 Open0:14,3 Activate:14", 14, kUnchanged, false},
      {18, 1, 14, 3, {}, -1, "Construct:14 Open0:14,3 Activate:14", 14, kUnchanged, false},
      {15, 1, 16, 3, {}, -1, "Construct:16 Open1:16 Activate:16", 16, kUnchanged, false},
      {18, 1, 16, 3, {}, -1, "Construct:16 Open1:16 Activate:16", 16, kUnchanged, false},
      {18, 102, 0, 0, {C::kFourItemMenu}, C::kFourItemMenu,
       "Release:18 Delete:18", 0, kUnchanged, false},
      {1, 102, 0, 0, {C::kMainMenu}, C::kMainMenu, "Release:1 Delete:1", 0, kUnchanged, false},
      {14, 102, 0, 0, {C::kDevice}, C::kDevice, "Release:14 Delete:14", 0, kUnchanged, false},
      {3, 102, 0, 0, {C::kNameEntry}, C::kNameEntry, "Release:3 Delete:3", 0, kUnchanged, false},
      {100, 1, 15, 3, {}, -1, "Construct:15 Open0:15,3 Activate:15", 15, kUnchanged, false},
      {100, 1, 18, 3, {}, -1, "Construct:18 Open0:18,3 Activate:18", 18, kUnchanged, false},
      {10, 1, 1, 3, {}, -1, "Construct:1 Open0:1,3 Activate:1", 1, kUnchanged, false},
      {1, 1, 3, 3, {}, -1, "Construct:3 Open1:3 Activate:3", 3, kUnchanged, true},
      {4, 1, 5, 3, {}, -1, "Construct:5 Open0:5,3 Activate:5", 5, kUnchanged, false},
      {4, 1, 7, 3, {}, -1, "Construct:7 Open0:7,3 Activate:7", 7, kUnchanged, false},
      {6, 2, 4, 3, {C::kOptionsPage6}, -1,
       "Release:6 Delete:6 Construct:4 Open0:4,3 Activate:4", 4, kUnchanged, false},
      {3, 2, 1, 3, {C::kNameEntry}, -1,
       "Release:3 Delete:3 Construct:1 Open0:1,3 Activate:1", 1, kUnchanged, true},
      {3, 1, 1, 3, {C::kNameEntry}, -1,
       "Release:3 Delete:3 Construct:1 Open0:1,3 Activate:1", 1, kUnchanged, true},
      {20, 1, 22, 3, {C::kLevelResults}, -1,
       "Release:20 Delete:20 Construct:22 FadeIn:500,0 Activate:22 Launch:22,3", 22, 1, false},
      {21, 1, 22, 3, {C::kTimedPrompt}, -1,
       "Release:21 Delete:21 Construct:22 FadeIn:500,0 Activate:22 Launch:22,3", 22, 1, false},
      {1, 1, 22, -3, {C::kMainMenu}, -1,
       "Release:1 Delete:1 Construct:22 FadeIn:500,0 Activate:22 Launch:22,-3", 22, 1, false},
      // Requests no handler serves are dropped.
      {20, 105, 22, 32, {}, -1, "", 0, kUnchanged, false},
      {20, 107, 1, 0, {}, -1, "", 0, kUnchanged, false},
      {8, 1, 1, 0, {}, -1, "", 0, kUnchanged, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.from << "," << c.action << "," << c.to << "," << c.parameter);
    // Zeroing the whole record empties each slot, the current screen and the request, so no screen
    // left by the row before can be reused in place of a Construct.
    for (u32 w = 0; w < C::kSize / 4; ++w) env().Store<u32>(kFrontEndController.address + 4 * w, 0);
    env()[kFrontEndWorldActive] = kUnchanged;
    // Set to 1 so that the last check of the loop can see the requests to kinds 20 and 21 clear
    // it.
    env()[kPlayRequestPending] = 1;
    // A mode of 10 left by an earlier row would otherwise pass for a fade started by this one.
    env()[kScreenFade].mode() = 0;
    for (const u32 slot : c.held) Hold(slot);
    // The slot named here must also be in held. The record was just zeroed, so the word of any
    // other slot gives screen 0.
    if (c.current_slot >= 0) {
      const u32 current = SlotScreen(static_cast<u32>(c.current_slot));
      SetCurrentScreen(current);
      // These two words are what a hand-over or the splash leaves on a current screen, written
      // here by hand.
      Screen(current).state() = 1;
      Screen(current).entered() = 1;
    }
    Post(c.from, c.action, c.to, c.parameter);
    // Cleared after the set-up, so the log holds only what the frame itself does.
    log.clear();
    // With a fade running the update would return early and leave the request pending.
    fade_running = 0;
    // The request pass runs with the fade checked first; the current screen steps after it.
    Update();
    std::string text = TakeLog();
    // The current screen's input and step end the frame.
    const std::string k = std::to_string(c.current);
    // For the first row the log ends in "Input:17 Step:17". That tail is cut, then the space
    // before it, which leaves "Construct:17 Open1:17 Activate:17" to compare with the row.
    const std::string tail = "Input:" + k + " Step:" + k;
    if (c.current != 0) {
      // An assertion that stops the test is needed here: with a log shorter than the tail the
      // unsigned subtraction below would wrap and substr would throw.
      ASSERT_GE(text.size(), tail.size());
      EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
      text.erase(text.size() - tail.size());
      if (!text.empty()) text.pop_back();
    }
    EXPECT_EQ(text, c.log);
    EXPECT_EQ(CurrentKind(), c.current);
    EXPECT_EQ(env()[kFrontEndWorldActive], c.world);
    // Compared both ways, so a rising fade that a row does not expect fails as well as a missing
    // one.
    EXPECT_EQ(env()[kScreenFade].mode() == 10, c.rising_fade);
    // Holds for the dropped requests too: a post that no row serves does not stay for the next
    // frame.
    EXPECT_EQ(Controller().request_pending(), 0u);
    if (c.to == 21 || c.to == 20) {
      EXPECT_EQ(env()[kPlayRequestPending], 0u);
    }
  }
}

TEST_F(ControllerTest, FrontEndUpdateReturnFromPlayReleasesThePlayScreensAndShowsTheLoadingBar) {
  // The order of the two levels matters. The run at level 5 finds no main menu and builds it; that
  // menu stays in its slot, so the run at level 0 opens it again without a Construct. Level 0 also
  // means that no level is being played, so the group release, the level end and the camera entry
  // are absent.
  for (const u32 level : {5u, 0u}) {
    SCOPED_TRACE(level);
    SetLevel(level);
    for (const u32 slot :
         {C::kTimedPrompt, C::kPause, C::kLevelResults, C::kFourItemMenu, C::kWorldSelect}) {
      Hold(slot);
    }
    // Any value but 0 will do: the check below needs to see it cleared.
    env()[Guest<GameStateRecord>{game_state}].menu_return() = 7;
    Post(100, 1, 1, -1);
    log.clear();
    Update();
    const std::string level_end =
        level != 0
            ? "GroupRelease:5 EndLevel:" + std::to_string(kShellObject.address) + " Camera:0 "
            : "";
    // The exact order is compared. The screens of kinds 21, 13 and 20 go before the level ends,
    // those of kinds 18 and 15 only after the group load, and the menu is opened and activated
    // before the bar reaches 100. The menu's input and step still run in the same frame.
    EXPECT_EQ(TakeLog(),
              "Sequence Release:21 Delete:21 Release:13 Delete:13 Release:20 Delete:20 Bar:10 " +
                  level_end +
                  "Bar:40 Bar:60 Bar:70 GroupLoad:31,1 Bar:90 Release:18 Delete:18 Release:15 "
                  "Delete:15 " +
                  std::string(level == 5 ? "Construct:1 " : "") +
                  "Open0:1,-1 FadeIn:500,0 Activate:1 Bar:100 Input:1 Step:1");
    EXPECT_EQ(env()[Guest<GameStateRecord>{game_state}].menu_return(), 0u);
    EXPECT_EQ(CurrentKind(), 1u);
  }
}

TEST_F(ControllerTest, FrontEndUpdateEndOfStoryIsFollowedInTheSamePassByTheReturnToTheMainMenu) {
  env()[kHubEntryMode] = 1;
  // With level 30 the level's own group, 30, can be told in the log from group 32, which the
  // end-of-story step releases.
  SetLevel(30);
  time_ms = 4321;
  Post(20, 107, 0, 0);
  Update();
  const std::string text = TakeLog();
  // The ",1" after "Movie:" is the pad lock. Were the lock 0, that part would match the flag at
  // the end of the DeletePlayer entry instead, and the search for "DeletePlayer" after it would
  // fail.
  EXPECT_TRUE(InOrder(text, {"SetupPlayer:208", "Movie:", ",1", "DeletePlayer", "GroupRelease:32",
                             "EndLevel", "Camera:0", "Sequence", "Bar:10", "GroupRelease:30",
                             "Open0:1,-1", "Activate:1", "Bar:100"}))
      << text;
  const Shell shell = env()[CurrentShell(env())];
  // Both words take the time read after the movie, so their difference, the time the next frame
  // measures, is 0.
  EXPECT_EQ(shell.frame_time(), 4321u);
  EXPECT_EQ(shell.previous_frame_time(), 4321u);
}

TEST_F(ControllerTest, FrontEndUpdateServesAPostDuringThePassByALaterRowOrLosesIt) {
  // The storage check's open posts the name entry's request, which a later row serves.
  Fake<void(u32), kThis> post_later([this](Env&, u32) { Post(17, 1, 3, 0); });
  Fake<void(u32), kThis> post_earlier([this](Env&, u32) { Post(1, 1, 17, 0); });
  const u32 check = Hold(C::kStorageCheck);
  // The replaced open only posts and logs nothing, which is why no Open1:17 is looked for below.
  Screen(check).vtable() = TableOpeningWith(post_later.address());
  Post(1, 1, 17, 0);
  Update();
  EXPECT_TRUE(InOrder(TakeLog(), {"Delete:17", "Construct:3", "Open1:3", "Activate:3"}));
  EXPECT_EQ(CurrentKind(), 3u);
  // The name entry's open posts the storage check's request, whose row came before.
  const u32 name = SlotScreen(C::kNameEntry);
  // This screen was built by the update above and is still in its slot, so the next request opens
  // it through the replaced table and does not build another.
  Screen(name).vtable() = TableOpeningWith(post_earlier.address());
  // The served request deletes this screen. Were the lost post served after all, a new one would
  // be built in the slot, so the empty slot below shows that it was not.
  Hold(C::kStorageCheck);
  Post(17, 1, 3, 0);
  Update();
  EXPECT_EQ(SlotScreen(C::kStorageCheck), 0u);
  EXPECT_EQ(Controller().request_pending(), 0u);
  // The target is still the one posted from inside the open: the post did reach the record, and
  // only its pending mark was cleared at the end of the pass.
  EXPECT_EQ(Controller().request_to(), 17);
}

TEST_F(ControllerTest, FrontEndUpdatePostponesThePassAndTheInputWhileAFadeRuns) {
  const u32 menu = Hold(C::kMainMenu);
  Env g = env();
  // Makes the menu current without a fade; its log entries are cleared on the next line.
  FrontEndSetCurrentScreen(g, kFrontEndController, menu, 0);
  log.clear();
  // Without a fade the update returns this word. At 0 it differs from the 1 returned during a
  // fade, so the two results below can be told apart.
  env()[kFrontEndWorldActive] = 0;
  fade_running = 1;
  Post(1, 1, 17, 0);
  SetEdges(0x10);
  EXPECT_EQ(Update(), 1u);
  EXPECT_EQ(TakeLog(), "");
  // The request and the pad edges both outlast the postponed frame, and the next update without a
  // fade uses them up.
  EXPECT_EQ(Controller().request_pending(), 1u);
  EXPECT_EQ(Edges(), 0x10u);
  fade_running = 0;
  EXPECT_EQ(Update(), 0u);
  EXPECT_EQ(TakeLog(), "Construct:17 Open1:17 Activate:17 Input:17 Step:17");
  EXPECT_EQ(Edges(), 0u);
  // The second time the screen in its slot is opened again.
  Post(1, 1, 17, 0);
  Update();
  EXPECT_EQ(TakeLog(), "Open1:17 Activate:17 Input:17 Step:17");
}

TEST_F(ControllerTest, FrontEndPreUpdateHandOverFreesTheScreenAndClearsItsSlot) {
  const u32 options = Hold(C::kOptions);
  // The page is put in no slot; the successor word of the options screen is the one link to it.
  const u32 page = MakeScreen(5);
  SetCurrentScreen(options);
  Screen(options).successor() = page;
  EXPECT_EQ(PreUpdate(), 1u);
  // The old screen is freed with no Release entry before it, and the page gets its pre-step within
  // the same call.
  EXPECT_EQ(TakeLog(), "Delete:4 PreStep:5");
  EXPECT_EQ(CurrentScreen(), page);
  EXPECT_EQ(Screen(page).state(), 1u);
  EXPECT_EQ(Screen(page).entered(), 1u);
  // A slot that kept the address would make the request below open freed memory, as a filled slot
  // is opened without building.
  EXPECT_EQ(SlotScreen(C::kOptions), 0u);
  // The page's way back to the options screen builds a new one instead of the freed one.
  Post(5, 2, 4, 0);
  Update();
  EXPECT_TRUE(InOrder(TakeLog(), {"Construct:4", "Open0:4,0", "Activate:4"}));
}

TEST_F(ControllerTest, FrontEndPreUpdatePostsThePauseOnlyWhenEveryTestPasses) {
  // Names the one condition the case breaks; the empty string breaks none, and the pause is then
  // posted.
  struct Case {
    const char* broken;
    bool paused;
    // Shows how far the tests got. A wrong button, a current screen, a level of 0 or 31 or a
    // pending play request stop before the audio frame, count 0; the fade, the suspended word and
    // the state code are tested after it, count 1.
    u32 audio_frames;
  };
  const Case cases[] = {{"", true, 1},         {"button", false, 0},    {"current", false, 0},
                        {"level 0", false, 0}, {"level 31", false, 0},  {"pending", false, 0},
                        {"fade", false, 1},    {"suspended", false, 1}, {"state", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.broken);
    const std::string b = c.broken;
    for (u32 w = 0; w < C::kSize / 4; ++w) env().Store<u32>(kFrontEndController.address + 4 * w, 0);
    SetEdges(b == "button" ? 0x10 : 0x1000);
    if (b == "current") SetCurrentScreen(MakeScreen(13));
    // 30 is the highest level that can be paused; 0 and 31 lie just outside the range.
    SetLevel(b == "level 0" ? 0 : b == "level 31" ? 31 : 30);
    env()[kPlayRequestPending] = b == "pending" ? 1 : 0;
    fade_running = b == "fade" ? 1 : 0;
    env()[kFrontEndSuspended] = b == "suspended" ? 1 : 0;
    env()[Guest<GameStateRecord>{game_state}].state_code() = b == "state" ? 503 : 502;
    audio_frames = 0;
    log.clear();
    PreUpdate();
    const std::string text = TakeLog();
    // Searched for and not compared whole, since other entries may be logged in the same call.
    EXPECT_EQ(text.find("Paused:1 Cue1:0") != std::string::npos, c.paused) << text;
    EXPECT_EQ(audio_frames, c.audio_frames);
    EXPECT_EQ(Controller().request_pending(), c.paused ? 1u : 0u);
    if (c.paused) {
      EXPECT_EQ(Controller().request_to(), 13);
      // The press that paused is used up, so the screen opened by the request does not see it
      // again.
      EXPECT_EQ(Edges(), 0u);
    }
  }
}

TEST_F(ControllerTest, FrontEndDeleteScreenSetCurrentScreenAndTheCallsOnNothingDoNothing) {
  const u32 slot = kFrontEndController.address + C::kShop;
  EXPECT_EQ(CallCdecl(sym::game::FrontEndDeleteScreen.address, slot), 0u);
  const u32 menu = Hold(C::kMainMenu);
  SetCurrentScreen(menu);
  // Screen 0 is refused even with a fade asked for, and the current screen stays.
  EXPECT_EQ(CallThiscall(sym::game::FrontEndSetCurrentScreen.address, kFrontEndController.address,
                         0u, 1u),
            0u);
  EXPECT_EQ(CurrentScreen(), menu);
  CallThiscall<void>(sym::game::FrontEndCallCurrentScreen.address, kFrontEndController.address);
  CallThiscall<void>(sym::game::FrontEndCallMainMenu.address, kFrontEndController.address);
  // The first entry comes from the call on the current screen, the second from the call on the
  // main menu. That Release does not free the menu: there is no Delete entry and the slot keeps
  // its address.
  EXPECT_EQ(TakeLog(), "SlotFive:1 Release:1");
  EXPECT_EQ(SlotScreen(C::kMainMenu), menu);
  SetCurrentScreen(0);
  Controller().main_menu() = Guest<MainMenu>{};
  // With neither screen present both calls must log nothing. The log is next taken after the shop
  // is deleted and holds only the shop's two entries.
  CallThiscall<void>(sym::game::FrontEndCallCurrentScreen.address, kFrontEndController.address);
  CallThiscall<void>(sym::game::FrontEndCallMainMenu.address, kFrontEndController.address);
  const u32 shop = Hold(C::kShop);
  EXPECT_EQ(CallCdecl(sym::game::FrontEndDeleteScreen.address, slot), 1u);
  EXPECT_EQ(TakeLog(), "Release:16 Delete:16");
  EXPECT_EQ(SlotScreen(C::kShop), 0u);
  EXPECT_NE(shop, 0u);
}

TEST_F(ControllerTest, FrontEndShowSplashThenARequestHandsOverToTheMainMenuWithAFade) {
  CallThiscall<void>(sym::game::FrontEndShowSplash.address, kFrontEndController.address);
  // The splash becomes current with no Activate and no FadeIn entry, yet its state and entered
  // words are set as for any current screen.
  EXPECT_EQ(TakeLog(), "Construct:9 Open0:9,1");
  const u32 splash = CurrentScreen();
  EXPECT_EQ(CurrentKind(), 9u);
  EXPECT_EQ(Screen(splash).state(), 1u);
  EXPECT_EQ(Screen(splash).entered(), 1u);
  // The arguments are from, action, to and parameter; the parameter 0xFFFFFFFF reaches the menu's
  // open as -1.
  CallThiscall<u32>(sym::game::PostFrontEndRequest.address, kFrontEndController.address, 9u, 1u, 1u,
                    0xFFFFFFFFu);
  Update();
  EXPECT_EQ(TakeLog(),
            "Release:9 Delete:9 Construct:1 Open0:1,-1 FadeIn:500,0 Activate:1 Input:1 Step:1");
  EXPECT_EQ(CurrentKind(), 1u);
  EXPECT_EQ(SlotScreen(C::kSplash), 0u);
}

}  // namespace
}  // namespace qv::game::front_end_controller_test
