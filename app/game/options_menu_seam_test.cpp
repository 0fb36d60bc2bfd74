// The runtime's settings menu opened from the game's own options menu, with the hook sites
// filled as at start-up: Screen Adjustment opens it, the last row leaves, up and down run
// over five rows, and the fifth row is drawn by the game's widget draw.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main.h"
#include "base/testing/log_capture.h"
#include "game/frontend/front_end_screen.h"
#include "game/options/image_data.h"
#include "game/options/options_menu.h"
#include "game/shell/shell.h"
#include "game/testing/game_fixture.h"
#include "menu/menu.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::options_menu_seam_test {
namespace {

using game::testing::Fake;
using Method = Fake<void(u32), Convention::kThiscall>;

// Installs the program's hooks, then puts fakes in place of the game's sound, widget and drawing
// functions, most of which record the object they were called on. Tests call the menu's own
// functions by address on a planted screen record, so the hooks inside them run, and then check
// the record's fields, the logs and whether the runtime's menu is open.
class OptionsMenuSeam : public game::testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    app::InstallHooks();
    menu::ResetForTest();
    env()[game::kFloatZero] = 0.0f;
    env()[game::kFloatOne] = 1.0f;
    env()[game::kOptionsSlideIn] = -0.1f;
    for (const auto& [entry, calls] : {std::pair{sym::game::PlaySoundCue0.address, &cue0},
                                       std::pair{sym::game::PlaySoundCue1.address, &cue1},
                                       std::pair{sym::game::WidgetSetDefaultFrame.address, &others},
                                       std::pair{sym::game::FrontEndDrawScreen.address, &others},
                                       std::pair{sym::game::FrontEndDrawPanels.address, &others}}) {
      // A structured binding cannot be captured by a lambda before C++20, so the pointer is copied
      // to a plain variable.
      std::vector<u32>* log = calls;
      fakes_.push_back(std::make_shared<Method>(entry, [log](u32 self) { log->push_back(self); }));
    }
    fakes_.push_back(std::make_shared<Fake<u32(u32), Convention::kThiscall>>(
        sym::game::WidgetDraw, [this](u32 self) {
          drawn.push_back(self);
          return 0u;
        }));
    value_ = std::make_unique<Fake<u32(u32, s32), Convention::kThiscall>>(
        sym::game::WidgetSetValue.address, [](u32, s32) { return 0u; });
    place_ = std::make_unique<Fake<void(u32, f32, f32, f32, f32, f32, f32), Convention::kThiscall>>(
        sym::game::WidgetPlaceSprite, [](u32, f32, f32, f32, f32, f32, f32) {});
    items_ = std::make_unique<Fake<void(u32, u32, u32), Convention::kThiscall>>(
        sym::game::FrontEndPlaceItems, [](u32, u32, u32) {});
    screen = PlantRecord<game::OptionsMenuScreen>();
  }
  void TearDown() override {
    // The fakes write to vectors of this fixture, so they are removed before the base fixture is
    // torn down.
    fakes_.clear();
    value_.reset();
    place_.reset();
    items_.reset();
    menu::ResetForTest();
    GameFixture::TearDown();
  }
  game::FrontEndScreen S() { return env()[Guest<game::FrontEndScreen>{screen.address}]; }
  game::Shell Sh() { return env()[game::CurrentShell(env())]; }
  // Puts the screen in the state it has once it has slid in, with the given row selected. Rows
  // count from 0, so 3 is Screen Adjustment and 4 the last row.
  void Active(s32 row) {
    S().state() = 1;
    S().step() = 0;
    S().ready() = 1;
    S().first() = row;
  }
  // Plays one press through the menu's input function. The cue logs are cleared first, so their
  // counts belong to this press alone.
  void Input(u32 pressed) {
    cue0.clear();
    cue1.clear();
    Sh().buttons() = pressed;
    CallThiscall<void>(sym::game::OptionsMenuInput.address, screen.address);
  }

  Guest<game::OptionsMenuScreen> screen;
  std::vector<u32> cue0, cue1, drawn, others;

 private:
  // Holds fakes of different signatures in one list; shared_ptr<void> still runs the right
  // destructor for each.
  std::vector<std::shared_ptr<void>> fakes_;
  std::unique_ptr<Fake<u32(u32, s32), Convention::kThiscall>> value_;
  std::unique_ptr<Fake<void(u32, f32, f32, f32, f32, f32, f32), Convention::kThiscall>> place_;
  std::unique_ptr<Fake<void(u32, u32, u32), Convention::kThiscall>> items_;
};

TEST_F(OptionsMenuSeam, ScreenAdjustmentOpensTheRuntimesMenuAndTheGameStaysInItsMenu) {
  app::testing::LogCapture log(1);
  Active(3);
  Input(0x10);
  EXPECT_TRUE(menu::IsOpen());
  EXPECT_TRUE(log.Has("quillby: Options > Screen Adjustment: the recomp menu"));
  EXPECT_TRUE(log.Has("menu: open"));
  EXPECT_EQ(cue1.size(), 1u);
  // Step 0 and ready 1 are unchanged, so the game's menu has not begun to leave and can go on when
  // the runtime's menu closes.
  EXPECT_EQ(u32{S().step()}, 0u);
  EXPECT_EQ(u32{S().ready()}, 1u);
}

TEST_F(OptionsMenuSeam, TheFifthRowLeavesAndTheRowsWrapOverFive) {
  Active(4);
  Input(0x1000);
  EXPECT_FALSE(menu::IsOpen());
  // Leaving shows as step 11 with ready cleared, unlike Screen Adjustment, which leaves both
  // fields as they were.
  EXPECT_EQ(u32{S().step()}, 11u);
  EXPECT_EQ(u32{S().ready()}, 0u);
  EXPECT_EQ(cue1.size(), 1u);

  Active(0);
  // 0x1 is up and 0x2 is down. Up from row 0 wraps to 4, and down from 4 wraps to 0, with one cue
  // for each move.
  Input(0x1);
  EXPECT_EQ(S().first(), 4);
  EXPECT_EQ(cue0.size(), 1u);
  Input(0x2);
  EXPECT_EQ(S().first(), 0);
  EXPECT_EQ(cue0.size(), 1u);
}

TEST_F(OptionsMenuSeam, TheDrawDrawsTheFifthRowBetweenTheFourthAndTheValues) {
  Active(0);
  CallThiscall<void>(sym::game::OptionsMenuDraw.address, screen.address);
  const u32 a = screen.address;
  // The row widgets lie 80 bytes apart, from 1624 to 1944, the fifth row being the last of them.
  // The three value widgets start at 2184 and must be drawn after it.
  EXPECT_EQ(drawn, (std::vector<u32>{a + 1624, a + 1704, a + 1784, a + 1864, a + 1944, a + 2184,
                                     a + 2264, a + 2344}));
}

TEST_F(OptionsMenuSeam, EnteredSlidInAndConfirmedOnScreenAdjustment) {
  app::testing::LogCapture log(1);
  CallThiscall<void>(sym::game::OptionsMenuEnter.address, screen.address);
  S().state() = 1;
  u32 steps = 0;
  // Each pass moves the clock on by 25, with the previous time set to the old one, so the slide
  // advances by one frame. The limit of 10 passes keeps a slide that never ends from hanging the
  // test; the check on ready then fails.
  while (u32{S().step()} != 0 && steps < 10) {
    Sh().previous_frame_time() = u32{Sh().frame_time()};
    Sh().frame_time() += 25;
    CallThiscall<void>(sym::game::OptionsMenuStep.address, screen.address);
    ++steps;
  }
  ASSERT_EQ(u32{S().ready()}, 1u) << "slid in";
  // Three presses of down move the selection from row 0 to row 3.
  for (const u32 down : {0x2u, 0x2u, 0x2u}) Input(down);
  ASSERT_EQ(S().first(), 3);
  // 0x1000 confirms here, as 0x10 does in the first test.
  Input(0x1000);
  EXPECT_TRUE(menu::IsOpen());
  EXPECT_TRUE(log.Has("menu: open"));
  EXPECT_EQ(u32{S().step()}, 0u);
  EXPECT_EQ(u32{S().ready()}, 1u);
}

}  // namespace
}  // namespace qv::options_menu_seam_test
