// Quitting to the desktop through the front end's prompt and the real hooks, as the game
// calls them: the quit prompt opened, stepped onto its third item and confirmed; and the
// main menu's Exit prompt answered Yes or No; and the pause screen's quit prompt, whose third
// item quits while the screen takes the No path.

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game/quillby.h"
#include "app/game/quillby_hooks.h"
#include "app/handover.h"
#include "app/window.h"
#include "base/testing/log_capture.h"
#include "game/common/image_data.h"
#include "game/common/screen_fade.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/front_end_screen.h"
#include "game/frontend/image_data.h"
#include "game/frontend/main_menu.h"
#include "game/frontend/pause_screen.h"
#include "game/shell/shell.h"
#include "game/testing/game_fixture.h"
#include "platform/testing/fake_window_system.h"
#include "runtime/guest_strings.h"
#include "symbols/game/audio.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"

namespace qv::quit_seam_test {
namespace {

using game::testing::Fake;

// Runs the game's own prompt routines with the installed hooks, replacing only the sound cues.
// Each test drives the prompt by writing the shell's buttons and reads the outcome from the screen
// record, the exit code and the window queue.
class QuitToDesktopSeam : public game::testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    quillby::InstallGameHooks();
    // The fakes are held by pointer so that they can be made after the base fixture is set up and
    // released before it is torn down.
    cue0_ = std::make_unique<Fake<void(u32), Convention::kThiscall>>(
        sym::game::PlaySoundCue0.address, [this](u32) { cues_.push_back("cue 0"); });
    // The hook has already rewritten the result when the confirm's cue plays.
    cue1_ = std::make_unique<Fake<void(u32), Convention::kThiscall>>(
        sym::game::PlaySoundCue1.address,
        [this](u32) { cues_.push_back("cue 1 after " + std::to_string(S().prompt_result())); });
    // The quit title has to lie at this very address, because the label hook compares addresses
    // and not text.
    PlantTextAt(game::kQuitPromptTitle, "QUIT GAME?");
    PlantTextAt(game::kEmptyPathText, "");
    PlantTextAt(game::kDefaultLabel0, "YES");
    PlantTextAt(game::kDefaultLabel1, "NO");
    PlantTextAt(game::kDefaultLabel2, "BACK");
    app::SetMainWindow(windows_.CreateWindow({"main", nullptr, 0, 0, 1280, 720}));
    // Quitting stores 0, so a 7 that is still there at the end proves that no quit took place.
    app::ExitCode().store(7);
    screen_ = Allocate(656);
    CallThiscall(sym::game::OpenQuitMenu.address, screen_, 0u, 0u);
  }
  void TearDown() override {
    app::SetMainWindow(nullptr);
    // The fakes go before the base fixture they were set up over.
    cue0_.reset();
    cue1_.reset();
    GameFixture::TearDown();
  }
  game::FrontEndScreen S() { return env()[Guest<game::FrontEndScreen>{screen_}]; }
  // The title is passed as a guest address, so the same text planted elsewhere counts as another
  // prompt.
  void Open(u32 mode, u32 title) {
    CallThiscall<void>(sym::game::BuildQuitMenuLabels.address, screen_, mode, title, 0u, 0u);
  }
  // Runs the prompt for one frame with exactly these buttons. It gives 0xFF while there is no
  // answer and otherwise the number of the item confirmed.
  u8 Step(u32 edges) {
    env()[game::CurrentShell(env())].buttons() = edges;
    return CallThiscall<u8>(sym::game::StepPrompt.address, screen_);
  }
  // Reads the buttons back after a step: 0 means that the prompt has used up the press.
  u32 Edges() { return env()[game::CurrentShell(env())].buttons(); }
  bool Quitting() const {
    for (const platform::Message& m : windows_.queue) {
      if (m.message == platform::kWmClose && m.window == app::MainWindow()) return true;
    }
    return false;
  }
  std::string Label2() { return ReadGuestCString(mem, S().prompt_label2().Address(), 100); }

  app::testing::FakeWindowSystem windows_;
  u32 screen_ = 0;
  std::vector<std::string> cues_;
  std::unique_ptr<Fake<void(u32), Convention::kThiscall>> cue0_;
  std::unique_ptr<Fake<void(u32), Convention::kThiscall>> cue1_;
};

TEST_F(QuitToDesktopSeam, TheThirdItemOfTheQuitPromptEndsTheProgram) {
  app::testing::LogCapture log(1);
  // The prompt has two items of its own; the label hook raises the count to 3 and writes the third
  // label while the prompt is being built.
  Open(2, game::kQuitPromptTitle);
  EXPECT_EQ(S().prompt_count(), 3);
  EXPECT_EQ(S().prompt_cursor(), 1);
  EXPECT_EQ(Label2(), "QUIT TO DESKTOP");
  // The cursor starts on item 1, so a single step forward reaches the added item 2.
  EXPECT_EQ(Step(0x2), 0xFF);
  // The confirmed item is 2, but the hook has already changed it to 1 by the time the prompt
  // returns its answer.
  EXPECT_EQ(Step(0x10), 1);
  EXPECT_EQ((std::vector<std::string>{"cue 0", "cue 1 after 1"}), cues_);
  EXPECT_EQ(Edges(), 0u);
  EXPECT_TRUE(log.Has("quillby: pause > Quit > Quit to desktop: quitting"));
  EXPECT_EQ(app::ExitCode().load(), 0);
  EXPECT_TRUE(Quitting());
}

TEST_F(QuitToDesktopSeam, ItemsZeroAndOneOfTheQuitPromptDoNotQuit) {
  Open(2, game::kQuitPromptTitle);
  EXPECT_EQ(Step(0x1000), 1);
  // The move is handled before the confirm, so one press goes from item 1 to item 0 and answers
  // with it.
  EXPECT_EQ(Step(0x1 | 0x10), 0);
  EXPECT_FALSE(Quitting());
  EXPECT_EQ(app::ExitCode().load(), 7);
}

TEST_F(QuitToDesktopSeam, AnotherTitleKeepsItsItemsAndItsThirdItemDoesNotQuit) {
  const u32 same_text = PlantText("QUIT GAME?");
  // This prompt has a third item of its own. Confirming it gives 2 unchanged, since neither the
  // title nor the label is the one the hook looks for.
  Open(3, PlantText("OPTIONS"));
  EXPECT_EQ(Step(0x10), 2);
  EXPECT_FALSE(Quitting());
  // The quit title's text at another address is not the quit prompt.
  Open(2, same_text);
  EXPECT_EQ(S().prompt_count(), 2);
  EXPECT_EQ(Label2(), "BACK");
  // With two items a step forward from item 1 wraps to 0. Had the hook added its item here, the
  // answer would not be 0.
  EXPECT_EQ(Step(0x2 | 0x10), 0);
  EXPECT_FALSE(Quitting());
}

// The main menu in the state that waits for its Exit prompt's answer, over the real hooks.
class QuitFromMainMenuSeam : public QuitToDesktopSeam {
 protected:
  void SetUp() override {
    QuitToDesktopSeam::SetUp();
    sequence_ = std::make_unique<Fake<void()>>(sym::game::PlaySoundCueFlaggedB.address,
                                               [this] { ++sequences_; });
    PlantF32At(game::kMenuSlideOutDistance.address, 0.3f);
    menu_ = Allocate(game::MainMenu::kSize);
    const game::MainMenu m = M();
    CallThiscall(sym::game::OpenQuitMenu.address, menu_, 0u, 0u);
    // Sets the menu directly into the state that waits for the answer, with the prompt's panel
    // shown, so no test has to walk through the menu first.
    m.base().step() = 21;
    m.base().first() = 5;
    m.panels().shown() = 1;
    env()[Guest<game::MenuSlides>{game::kMenuSlideWords}].out_index() = 5;
    const game::Shell shell = env()[game::CurrentShell(env())];
    shell.previous_frame_time() = 0;
    shell.frame_time() = 16;
  }
  void TearDown() override {
    // Released first, for the same reason as the cue fakes in the base class.
    sequence_.reset();
    QuitToDesktopSeam::TearDown();
  }
  game::MainMenu M() { return env()[Guest<game::MainMenu>{menu_}]; }
  // One frame of the whole main menu routine, which reads the answer from prompt_result.
  void Frame() { CallThiscall<void>(sym::game::MainMenuScreen.address, menu_); }

  u32 menu_ = 0;
  u32 sequences_ = 0;
  std::unique_ptr<Fake<void()>> sequence_;
};

TEST_F(QuitFromMainMenuSeam, YesQuitsOnceAndTheMenuStillSlidesOutAndPostsItsRequest) {
  app::testing::LogCapture log(1);
  Frame();
  EXPECT_EQ(M().base().step(), 21);  // no answer yet
  EXPECT_FALSE(Quitting());
  // Item 0 of the prompt is Yes. The answer is written directly into the record, as the prompt
  // would leave it.
  M().base().prompt_result() = 0;
  Frame();
  EXPECT_TRUE(log.Has("quillby: main menu > Exit > Yes: quitting"));
  EXPECT_EQ(app::ExitCode().load(), 0);
  EXPECT_TRUE(Quitting());
  // A count of 0xFF marks the prompt as closed.
  EXPECT_EQ(M().base().prompt_count(), 0xFF);
  EXPECT_EQ(u32{M().panels().shown()}, 0u);
  EXPECT_EQ(M().base().step(), 22);
  // Emptied so that a close message found after the slide can only come from a second quit.
  windows_.queue.clear();
  const game::FrontEndController c = env()[game::kFrontEndController];
  // The limit of 60 frames ends the test with a failed check, not an endless loop, if the request
  // is never posted.
  for (u32 i = 0; i < 60 && c.request_pending() == 0; ++i) Frame();
  EXPECT_FALSE(Quitting());  // the hook ran only in the frame of the answer
  // The request fields are bytes, so the casts to s8 make a stored 0xFF compare as -1.
  EXPECT_EQ((std::vector<s32>{s8(c.request_from()), s8(c.request_action()), s8(c.request_to()),
                              s8(c.request_parameter())}),
            (std::vector<s32>{1, 2, 1, -1}));
  EXPECT_EQ(s32{env()[game::kScreenFade].mode()}, 11);
  EXPECT_EQ(s32{env()[game::kScreenFade].duration()}, 500);
  EXPECT_EQ(sequences_, 1u);
}

TEST_F(QuitFromMainMenuSeam, NoClosesThePromptAndDoesNotQuit) {
  // Item 1 is No: the menu goes back to step 0 with its input switched on and the same entry
  // selected.
  M().base().prompt_result() = 1;
  Frame();
  EXPECT_FALSE(Quitting());
  EXPECT_EQ(app::ExitCode().load(), 7);
  EXPECT_EQ(M().base().step(), 0);
  EXPECT_EQ(M().base().ready(), 1u);
  EXPECT_EQ(M().base().first(), 5);
  EXPECT_EQ(M().base().prompt_count(), 0xFF);
}

// The pause screen at rest on its quit item, over the real prompt and hooks.
class PauseQuitSeam : public QuitToDesktopSeam {
 protected:
  void SetUp() override {
    QuitToDesktopSeam::SetUp();
    // The panel's pictures are not loaded here: only the row's shown bit is kept.
    place_ = std::make_unique<Fake<void(u32, u32, u32), Convention::kThiscall>>(
        sym::game::FrontEndPlaceItems.address, [this](u32 strip, u32 row, u32) {
          // Row 0 sets bit 0, which is the shown value of 1 that the test expects once the prompt
          // is open.
          const game::PanelStrip s = env()[Guest<game::PanelStrip>{strip}];
          s.shown() = s.shown() | (1u << row);
        });
    pause_ = Allocate(game::PauseScreen::kSize);
    CallThiscall(sym::game::OpenQuitMenu.address, pause_, 0u, 0u);
    P().base().first() = 3;
    env()[game::kPauseOpenTime] = 1000;
    const game::Shell shell = env()[game::CurrentShell(env())];
    shell.previous_frame_time() = 0;
    shell.frame_time() = 16;
  }
  game::PauseScreen P() { return env()[Guest<game::PauseScreen>{pause_}]; }
  // One frame of the pause screen's input. The buttons are written anew each time, so no press
  // carries over from the call before.
  void Input(u32 edges) {
    env()[game::CurrentShell(env())].buttons() = edges;
    CallThiscall<void>(sym::game::PauseScreenInput.address, pause_);
  }

  void TearDown() override {
    place_.reset();
    QuitToDesktopSeam::TearDown();
  }

  u32 pause_ = 0;
  std::unique_ptr<Fake<void(u32, u32, u32), Convention::kThiscall>> place_;
};

TEST_F(PauseQuitSeam, QuitToDesktopQuitsAndThePauseScreenTakesTheNoPath) {
  app::testing::LogCapture log(1);
  // The first confirm only opens the prompt: the screen moves from entry 3 to 4, and the hook has
  // already added the third item.
  Input(0x10);
  EXPECT_EQ(P().base().first(), 4);
  EXPECT_EQ(P().base().prompt_count(), 3);
  EXPECT_EQ(P().base().prompt_cursor(), 1);
  EXPECT_EQ(u32{P().panels().shown()}, 1u);
  Input(0x2);
  EXPECT_EQ(P().base().prompt_cursor(), 2);
  // While the prompt is open the buttons move its cursor and leave the pause screen's own
  // selection alone.
  EXPECT_EQ(P().base().first(), 4);
  EXPECT_FALSE(Quitting());
  // The hook posts the quit and changes the answer from 2 to 1, so the screen closes the prompt
  // and returns to entry 3 as it does after No.
  Input(0x10);
  EXPECT_TRUE(log.Has("quillby: pause > Quit > Quit to desktop: quitting"));
  EXPECT_EQ(app::ExitCode().load(), 0);
  EXPECT_TRUE(Quitting());
  EXPECT_EQ(P().base().first(), 3);
  EXPECT_EQ(P().base().step(), 0);
  EXPECT_EQ(P().base().prompt_count(), 0xFF);
  EXPECT_EQ(u32{P().panels().shown()}, 0u);
  EXPECT_EQ(std::bit_cast<f32>(env().Load<u32>(0x339514)), 0.07f);
  EXPECT_EQ(P().close_action(), 0);
}

TEST(QuitMenuView, HoldsThePromptFieldsAtTheScreensOffsets) {
  // A null base will do because only guest addresses are worked out and no field is read. The
  // hooks and the front end view the same record through two types, so their offsets have to
  // agree: chosen, at 636, must give 0x127C in both.
  uint8_t* mem = nullptr;
  const auto m = Deref(mem, Guest<quillby::QuitMenu>{0x1000});
  const auto s = Deref(mem, Guest<game::FrontEndScreen>{0x1000});
  EXPECT_EQ(m.choice_count().Address(), s.prompt_count().Address());
  EXPECT_EQ(m.title().Address(), s.prompt_title().Address());
  EXPECT_EQ(m.third_choice().Address(), s.prompt_label2().Address());
  EXPECT_EQ(m.chosen().Address(), s.prompt_result().Address());
}

}  // namespace
}  // namespace qv::quit_seam_test
