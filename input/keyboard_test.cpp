/*
 * Drives the keyboard and mouse code through a fake window system and checks the pad state that
 * comes out. The fixture installs a main window in front with the pointer inside it, a hand-moved
 * clock and a menu hook read from a global. Tests set held keys in the fake, send motion and wheel
 * as messages, then call Poll, which reads one port and moves the clock on by a frame. Since
 * keyboard state, settings, hooks and game data are global, the fixture resets or restores them
 * around each test.
 */
#include "input/keyboard.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/game/game_info.h"
#include "base/hooks/pad_input.h"
#include "base/main_window.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "input/input.h"
#include "platform/testing/fake_window_system.h"

namespace qv::input::keyboard_test {
namespace {

using app::testing::FakeWindowSystem;
using app::testing::LogCapture;

constexpr uint32_t kKeyW = 0x57, kKeyA = 0x41, kKeyS = 0x53, kKeyD = 0x44, kKeyLAlt = 0xA4,
                   kKeyLShift = 0xA0;
// In nanoseconds, rounded down to 16666666; the difference is too small to change the stick values
// expected below.
constexpr int64_t kFrame = 1'000'000'000 / 60;

int64_t g_now = 1;
int64_t TestClock() {
  return g_now;
}

bool g_menu_open = false;

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ResetForTest();
    // Must come before the clock is set, because the reset puts the steady clock back.
    ResetKeyboardForTest();
    SetKeyboardClockForTest(&TestClock);
    g_now = 1;
    g_menu_open = false;
    saved_hooks_ = hooks::GetPadInput();
    // Starts from a copy, so the other hooks keep their values and only the menu answer is
    // replaced.
    hooks::PadInput pad_input = saved_hooks_;
    pad_input.menu_open = [] { return g_menu_open; };
    hooks::SetPadInput(pad_input);
    saved_game_ = GetGameInfo();
    window_ = windows_.CreateWindow({.title = "main", .width = 640, .height = 480});
    app::SetMainWindow(window_);
    windows_.foreground = window_;
    windows_.cursor_over = true;
    windows_.cursor_x = 100;
    windows_.cursor_y = 100;
  }
  void TearDown() override {
    // The window belongs to this fixture's fake, so the global pointer must not outlive it.
    app::SetMainWindow(nullptr);
    hooks::SetPadInput(saved_hooks_);
    GameInfoForStartUp() = saved_game_;
    ResetKeyboardForTest();
  }

  PadState Poll(uint32_t port = 0) {
    PadState pad;
    KeyboardPad(port, &pad);
    // Time moves after the read, so two calls in a row are exactly one frame apart, and a test can
    // add to g_now to widen the gap.
    g_now += kFrame;
    return pad;
  }
  void Hold(std::initializer_list<uint32_t> keys, bool down = true) {
    for (uint32_t key : keys) windows_.keys_down[key] = down;
  }
  void Move(int32_t dx, int32_t dy) {
    OnRawInputMessage(window_, platform::kWmInput, 0, platform::RawMouseParam(dx, dy));
  }
  void Wheel(int16_t delta) {
    // Goes through uint16_t so that a negative delta fills only its own 16 bits and does not
    // spread its sign over the upper ones.
    OnRawInputMessage(window_, platform::kWmMouseWheel,
                      uint64_t{static_cast<uint16_t>(delta)} << 16, 0);
  }

  FakeWindowSystem windows_;
  platform::Window* window_ = nullptr;
  LogCapture log_{1};
  hooks::PadInput saved_hooks_;
  GameInfo saved_game_;
};

TEST_F(KeyboardTest, KeyNamesAreTheTableOfNinetySeven) {
  const auto& names = keys::KeyNames();
  ASSERT_EQ(names.size(), 97u);
  EXPECT_STREQ(names.front().name, "A");
  EXPECT_STREQ(names.back().name, "WheelDown");
  for (const char* missing : {"F3", "F9", "F10"}) {
    for (const keys::KeyName& key : names) EXPECT_STRNE(key.name, missing);
  }
}

TEST_F(KeyboardTest, BindingsFromKeyLists) {
  struct Row {
    const char* list;
    std::vector<uint8_t> codes;
    bool unknown;
  };
  const Row rows[] = {
      {"Mouse1, Enter", {0x01, 0x0D}, false},
      {" q , e ", {0x51, 0x45}, false},
      {"\tnumpadstar,,Grave", {0x6A, 0xC0}, false},
      {"Ctrl", {}, true},
      {"F10, Z", {0x5A}, true},
      {"", {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.list);
    // The log grows over the rows, so each row compares with the count before it.
    const size_t before = log_.Count("\" for b\n");
    std::array<std::string, keys::kActionCount> lists;
    lists[keys::kB] = row.list;
    const auto bindings = keys::BuildBindings(lists);
    EXPECT_EQ(bindings->keys[keys::kB], row.codes);
    EXPECT_EQ(log_.Count("\" for b\n"), before + (row.unknown ? 1 : 0));
  }
}

TEST_F(KeyboardTest, AChangedListIsRebuiltAtTheNextPoll) {
  Hold({0x49});  // I
  EXPECT_EQ(Poll().left_y, 0);
  settings::Get().keyboard_keys[keys::kMoveUp] = "I";
  EXPECT_EQ(Poll().left_y, 32767);
  // One line for the first build and one for the rebuild after the edit.
  EXPECT_EQ(log_.Count("keyboard: on, player 1"), 2u);
}

TEST_F(KeyboardTest, MovementKeys) {
  struct Row {
    std::vector<uint32_t> keys;
    int16_t x, y;
  };
  const Row rows[] = {
      {{kKeyW, kKeyD}, 23170, 23170},   {{kKeyW}, 0, 32767},
      {{kKeyW, kKeyLAlt}, 0, 16384},    {{kKeyW, kKeyD, kKeyLAlt}, 11585, 11585},
      {{kKeyS, kKeyA}, -23170, -23170}, {{kKeyW, kKeyS}, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys.size());
    windows_.keys_down.clear();
    for (uint32_t key : row.keys) windows_.keys_down[key] = true;
    const PadState pad = Poll();
    EXPECT_TRUE(pad.present);
    EXPECT_EQ(pad.left_x, row.x);
    EXPECT_EQ(pad.left_y, row.y);
  }
}

TEST_F(KeyboardTest, ButtonsAreOnlyAdded) {
  Hold({0x51, 0x26});  // Q: X, Up: d-pad up
  PadState pad;
  pad.buttons = kBack;
  pad.analog[kA] = 40;
  // No movement or aim is active, so the stick value already in the pad must survive.
  pad.left_x = 1000;
  KeyboardPad(0, &pad);
  EXPECT_EQ(pad.buttons, kBack | kDpadUp);
  EXPECT_EQ(pad.analog[kX], 255);
  EXPECT_EQ(pad.analog[kA], 40);
  EXPECT_EQ(pad.left_x, 1000);
  EXPECT_EQ(log_.Count("keyboard: first key press"), 1u);
  Poll();
  EXPECT_EQ(log_.Count("keyboard: first key press"), 1u);
}

TEST_F(KeyboardTest, AClickBetweenTwoPollsPressesForOnePoll) {
  // The key is never down in the fake, so only the latch can carry the press, and the first poll
  // uses it up.
  LatchKeyDown(0x01);
  EXPECT_EQ(Poll().analog[kA], 255);
  EXPECT_EQ(Poll().analog[kA], 0);
  // A generic Shift latches both sides: the left one plays the left trigger.
  LatchKeyDown(0x10);
  EXPECT_EQ(Poll().analog[kLeftTrigger], 255);
}

TEST_F(KeyboardTest, MouseButtonsCountOnlyInsideTheClientArea) {
  windows_.cursor_x = 640;  // one past the right edge
  Hold({0x01});
  EXPECT_EQ(Poll().analog[kA], 0);
  windows_.cursor_x = 639;
  EXPECT_EQ(Poll().analog[kA], 255);
}

TEST_F(KeyboardTest, OneWheelNotchHoldsForThreePolls) {
  settings::Get().keyboard_keys[keys::kDpadUp] = "WheelUp";
  // Three notches at once must hold no longer than one.
  for (int16_t delta : {int16_t{120}, int16_t{360}}) {
    SCOPED_TRACE(delta);
    Wheel(delta);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Poll().buttons & kDpadUp, kDpadUp);
    EXPECT_EQ(Poll().buttons & kDpadUp, 0);
  }
  // A notch made while the pointer is off the window is dropped.
  windows_.cursor_over = false;
  Wheel(120);
  EXPECT_EQ(Poll().buttons & kDpadUp, 0);
}

TEST_F(KeyboardTest, KeysHeldAtAFocusChangeWaitForTheirRelease) {
  Hold({kKeyW});
  IgnoreHeldKeys();
  EXPECT_EQ(Poll().left_y, 0);
  // A second poll shows that the mark lasts as long as the key is held, not just for one poll.
  EXPECT_EQ(Poll().left_y, 0);
  Hold({kKeyW}, false);
  // This poll is what notices the release. Without it the key would seem held throughout and stay
  // ignored.
  Poll();
  Hold({kKeyW});
  EXPECT_EQ(Poll().left_y, 32767);
}

TEST_F(KeyboardTest, NothingWhileTheMenuIsOpenOrTheWindowIsBehind) {
  Hold({kKeyW});
  g_menu_open = true;
  PadState pad = Poll();
  // The port stays connected although no key comes through.
  EXPECT_TRUE(pad.present);
  EXPECT_EQ(pad.left_y, 0);
  g_menu_open = false;
  windows_.foreground = nullptr;
  EXPECT_EQ(Poll().left_y, 0);
}

TEST_F(KeyboardTest, PlayerTwoPlaysPortOne) {
  settings::Get().keyboard_player = 2;
  EXPECT_FALSE(KeyboardPlaysPort(0));
  EXPECT_TRUE(KeyboardPlaysPort(1));
  EXPECT_FALSE(Poll(0).present);
  EXPECT_TRUE(Poll(1).present);
  settings::Get().keyboard_enabled = false;
  EXPECT_FALSE(KeyboardPlaysPort(1));
}

TEST_F(KeyboardTest, AimIsFullAtFortyCountsAFrameAndDecays) {
  Hold({kKeyLShift});
  // Negative y is motion away from the player, which must push the stick up.
  Move(40, -40);
  PadState pad = Poll();
  EXPECT_EQ(pad.left_x, 32767);
  EXPECT_EQ(pad.left_y, 32767);
  float v = 1.0f;
  for (int i = 0; i < 12; ++i) {
    v *= 0.6f;
    // Mirrors the decay and floor of the code under test; by the eighth poll the value is below
    // 0.02 and must read 0.
    const int16_t expected = v < 0.02f ? 0 : static_cast<int16_t>(std::round(v * 32767.0f));
    EXPECT_EQ(Poll().left_x, expected) << i;
  }
  // Half the frame rate: the same motion spread over two frames' time is half as far.
  Move(40, 0);
  // Together with the frame Poll already added, the gap is two frames: 40 counts / 2 / 40 = 0.5,
  // which rounds to 16384.
  g_now += kFrame;
  EXPECT_EQ(Poll().left_x, 16384);
}

TEST_F(KeyboardTest, MotionWithoutTheAimKeyMovesNothing) {
  Move(40, 40);
  const PadState pad = Poll();
  EXPECT_EQ(pad.left_x, 0);
  EXPECT_EQ(pad.right_x, 0);
  EXPECT_EQ(pad.right_y, 0);
}

TEST_F(KeyboardTest, MotionInTheBackgroundIsDropped) {
  Hold({kKeyLShift});
  windows_.foreground = nullptr;
  Move(40, 0);
  // The poll in the background is what discards the motion; without it the 40 counts would be
  // played once the window is in front.
  Poll();
  windows_.foreground = window_;
  EXPECT_EQ(Poll().left_x, 0);
}

TEST_F(KeyboardTest, RawInputRegistersOnceItSucceeds) {
  windows_.refuse_raw_mouse = true;
  OnRawInputMessage(window_, platform::kWmActivate, platform::kWaActive, 0);
  // A refused attempt must leave the state unregistered, so that the next message tries again.
  EXPECT_EQ(windows_.raw_mouse_registrations, 0);
  windows_.refuse_raw_mouse = false;
  OnRawInputMessage(window_, platform::kWmCreate, 0, 0);
  OnRawInputMessage(window_, platform::kWmActivate, platform::kWaActive, 0);
  // The third message finds the registration done and must not repeat it.
  EXPECT_EQ(windows_.raw_mouse_registrations, 1);
}

bool g_in_menu = true;

TEST_F(KeyboardTest, DescriptorMenusAndCamera) {
  GameInfo& game = GameInfoForStartUp();
  game.menu_query = [] { return g_in_menu; };
  // Enter, bound to A, must now arrive as Start alone.
  game.a_starts_in_menus = true;
  // In a menu: A plays Start, Start goes back, the wheel and the right button navigate.
  Hold({0x0D});
  PadState pad = Poll();
  EXPECT_EQ(pad.buttons & kStart, kStart);
  EXPECT_EQ(pad.analog[kA], 0);
  Hold({0x0D}, false);
  // Esc is bound to Start, which turns into B inside a menu.
  Hold({0x1B});
  pad = Poll();
  EXPECT_EQ(pad.buttons & kStart, 0);
  EXPECT_EQ(pad.analog[kB], 255);
  Hold({0x1B}, false);
  Wheel(120);
  EXPECT_EQ(Poll().buttons & kDpadUp, kDpadUp);
  Hold({0x02});
  pad = Poll();
  EXPECT_EQ(pad.analog[kB], 255);
  // The right button's own action must not show beside the B it plays here.
  EXPECT_EQ(pad.analog[kY], 0);
  Hold({0x02}, false);

  // In play: the game's own walk speed, and the mouse turns the camera.
  g_in_menu = false;
  game.walk_deflection = 0.8f;
  game.mouse_camera = true;
  Hold({kKeyW, kKeyD, kKeyLAlt});
  pad = Poll();
  // 0.8 * 32767 = 26213.6, rounded to 26214 on both axes: the game's walk value is not shortened
  // on a diagonal.
  EXPECT_EQ(pad.left_x, 26214);
  EXPECT_EQ(pad.left_y, 26214);
  Hold({kKeyW, kKeyD, kKeyLAlt}, false);
  Move(-40, 20);
  pad = Poll();
  EXPECT_EQ(pad.right_x, -32767);
  // 20 counts downwards are half deflection, and -16383.5 rounds away from zero. The x axis stops
  // at -32767, as the scale is symmetric.
  EXPECT_EQ(pad.right_y, -16384);
}

}  // namespace
}  // namespace qv::input::keyboard_test
