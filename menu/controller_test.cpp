/*
 * Tests the guest-side filter and the pad step with a hand-set clock and four fake pads.
 * ControllerTest calls FilterPad through Read, while PadStepTest adds a fake window and a headless
 * Dear ImGui context, so that PadStep's keys can be followed into NavInputs, focus and button
 * presses. The fakes are globals because the hooks are plain function pointers, which carry no
 * state. They are installed after each reset, as ResetControllerForTest puts the host's clock and
 * reader back.
 */
#include "menu/controller.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/hooks/fast_forward.h"
#include "base/main_window.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "input/keyboard.h"
#include "menu/frame_start.h"
#include "menu/imgui_compat.h"
#include "menu/menu.h"
#include "menu/testing/headless_imgui.h"
#include "platform/testing/fake_window_system.h"

namespace qv::menu::controller_test {
namespace {

using input::PadState;

int64_t g_now_ns = 0;
std::array<PadState, 4> g_pads{};
int g_toggles = 0;

int64_t FakeClock() {
  return g_now_ns;
}

void FakePads(PadState* out, uint32_t port) {
  *out = port < 4 ? g_pads[port] : PadState();
}

// present has to be set, since MergedPads skips a pad without it.
PadState Buttons(uint16_t buttons) {
  PadState pad;
  pad.present = true;
  pad.buttons = buttons;
  return pad;
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ResetForTest();
    ResetForTest();
    input::ResetKeyboardForTest();
    g_now_ns = 0;
    g_pads = {};
    g_toggles = 0;
    SetSteadyClockForTest(&FakeClock);
    SetPadReaderForTest(&FakePads);
    // A lambda without captures converts to the plain function pointer the hook stores, hence the
    // global counter.
    hooks::ToggleFastForward.store([] { ++g_toggles; });
  }
  void TearDown() override {
    ResetForTest();
    // The hook outlives the fixture, so it is emptied for the tests that follow.
    hooks::ToggleFastForward.store(nullptr);
  }

  // A guest read of port 0 at `ms` with `buttons` held, as the pads show them too.
  uint16_t Read(int64_t ms, uint16_t buttons) {
    g_now_ns = ms * 1'000'000;
    // The fake pad is set along with the copy given to FilterPad, because ResetInput reads the
    // pads itself when it fills the suppression masks.
    g_pads[0] = Buttons(buttons);
    PadState pad = g_pads[0];
    FilterPad(0, &pad);
    return pad.buttons;
  }

  app::testing::LogCapture log_{1};
};

constexpr uint16_t kStart = input::kStart;
constexpr uint16_t kBack = input::kBack;
constexpr uint16_t kRsc = input::kRightStickClick;

// What is done to the menu right before a step's read.
enum class Before { kNothing, kClose, kOpen };

// One guest read: game_sees is what FilterPad has to leave in buttons, and open_after is the
// menu's state once the read is done.
struct Step {
  int64_t ms;
  uint16_t held;
  uint16_t game_sees;
  bool open_after;
  Before before = Before::kNothing;
};

struct Timeline {
  const char* name;
  std::vector<Step> steps;
  // Fast-forward toggles expected over the whole timeline, not per step.
  int toggles;
};

TEST_F(ControllerTest, FilterTimelines) {
  // The times sit on either side of each limit. In the first timeline the release at 40 ms starts
  // a replay that ends at 110 ms, so 109 still shows Start and 110 does not. In the fast-forward
  // one, Back is pending from 0 ms and dropped when the chord completes at 10 ms, so the release
  // at 30 ms replays nothing; that release also frees the latch, which allows the second toggle at
  // 210 ms.
  const Timeline timelines[] = {
      {"a quick Start tap reaches the game 70 ms long after its release",
       {{0, kStart, 0, false},
        {30, kStart, 0, false},
        {40, 0, kStart, false},
        {109, 0, kStart, false},
        {110, 0, 0, false}},
       0},
      {"Start held past 90 ms reaches the game from the 90th millisecond",
       {{0, kStart, 0, false},
        {89, kStart, 0, false},
        {90, kStart, kStart, false},
        {300, kStart, kStart, false},
        {310, 0, 0, false},
        {400, 0, 0, false}},
       0},
      {"Back then Start within 90 ms opens the menu and the game sees neither",
       {{0, kBack, 0, false},
        {50, kBack | kStart, 0, true},
        {60, kBack | kStart, 0, true},
        {70, kBack, 0, true}},
       0},
      {"Back + Start held across opening and closing neither opens again nor sends Start",
       {{0, kBack | kStart, 0, true},
        {10, kBack | kStart, 0, false, Before::kClose},
        {20, kBack | kStart, 0, false},
        {30, kStart, 0, false},
        {40, 0, 0, false},
        {200, 0, 0, false},
        {300, kStart, 0, false},
        {310, 0, kStart, false}},
       0},
      {"Back + right stick click toggles fast forward once per hold, the game sees neither",
       {{0, kBack, 0, false},
        {10, kBack | kRsc, 0, false},
        {20, kBack | kRsc, 0, false},
        {30, 0, 0, false},
        {60, 0, 0, false},
        {120, 0, 0, false},
        {200, kRsc, kRsc, false},
        {210, kBack | kRsc, 0, false},
        {220, 0, 0, false}},
       2},
      {"Back + right stick click does nothing while the menu is open",
       {{0, kBack | kRsc, 0, true, Before::kOpen}, {10, kBack | kRsc, 0, true}, {20, 0, 0, true}},
       0},
  };
  for (const Timeline& t : timelines) {
    SCOPED_TRACE(t.name);
    // Each timeline starts again at 0 ms, so pending presses, latches and masks from the one
    // before have to go.
    ResetForTest();
    SetSteadyClockForTest(&FakeClock);
    SetPadReaderForTest(&FakePads);
    g_toggles = 0;
    for (const Step& step : t.steps) {
      SCOPED_TRACE(std::to_string(step.ms) + " ms");
      // Set before the Close or Open below, so that an input reset during them finds this step's
      // buttons held.
      g_pads[0] = Buttons(step.held);
      if (step.before == Before::kClose) Close();
      if (step.before == Before::kOpen) Open();
      EXPECT_EQ(Read(step.ms, step.held), step.game_sees);
      EXPECT_EQ(IsOpen(), step.open_after);
    }
    EXPECT_EQ(g_toggles, t.toggles);
  }
}

TEST_F(ControllerTest, AnOpenMenuGivesEveryPortAnIdlePad) {
  Open();
  for (uint32_t port = 0; port < 4; ++port) {
    PadState pad = Buttons(input::kDpadUp | input::kLeftStickClick);
    pad.analog = {255, 255, 40, 40, 255, 255, 255, 255};
    pad.left_x = -32768;
    pad.right_y = 12345;
    FilterPad(port, &pad);
    PadState idle;
    // The connection is the one thing that survives: the game sees an idle controller, not an
    // unplugged one.
    idle.present = true;
    EXPECT_EQ(pad, idle) << "port " << port;
  }
  // Ports past the fourth are not the menu's.
  PadState fifth = Buttons(input::kDpadUp);
  FilterPad(4, &fifth);
  EXPECT_EQ(fifth.buttons, input::kDpadUp);
}

TEST_F(ControllerTest, AnalogButtonsHeldAcrossACloseStayZeroUntilReleased) {
  g_pads[1].present = true;
  g_pads[1].analog[input::kA] = 200;
  // No filter read happens between these two calls, so the suppression checked below can only come
  // from ResetInput reading g_pads.
  Open();
  Close();
  PadState pad = g_pads[1];
  FilterPad(1, &pad);
  EXPECT_EQ(pad.analog[input::kA], 0);
  pad = g_pads[1];
  pad.analog[input::kA] = 20;  // released: below the threshold
  // This read clears the suppression bit yet still returns 0, so the next press is the first one
  // the game gets.
  FilterPad(1, &pad);
  EXPECT_EQ(pad.analog[input::kA], 0);
  pad.analog[input::kA] = 200;  // pressed again: the game sees it
  FilterPad(1, &pad);
  EXPECT_EQ(pad.analog[input::kA], 200);
}

// The pad step against a headless context whose back end clears the navigation inputs
// and the gamepad flag at each new frame, as 1.86's SDL back end does without a pad.
class PadStepTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    window_ = windows_.CreateWindow({.title = "main", .width = 1280, .height = 720});
    app::SetMainWindow(window_);
    imgui_.BuildFonts();
  }
  void TearDown() override {
    // Clears the global before windows_, which created the window, is destroyed with the fixture.
    app::SetMainWindow(nullptr);
    ControllerTest::TearDown();
  }

  // Port 2 rather than port 0, so these tests also show that the menu listens beyond the first
  // pad.
  void SetPad(const PadState& pad) { g_pads[2] = pad; }

  // One pass of the pause loop, then one frame with two rows, a slider and the popup when
  // asked; the rows' presses are counted.
  void Pass() {
    // Comes first, so that the frame begun right after it picks up the keys latched in this pass.
    PadStep();
    Frame();
  }
  void Frame() {
    BeginImGuiFrame();
    // Copied while the frame is current, so a test can look at the values after EndFrame.
    during_.assign(ImGui::GetIO().NavInputs, ImGui::GetIO().NavInputs + ImGuiNavInput_COUNT);
    has_gamepad_ = (ImGui::GetIO().BackendFlags & ImGuiBackendFlags_HasGamepad) != 0;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoDecoration);
    if (ImGui::Button("row 0")) ++presses_[0];
    // Puts the navigation focus on row 0, giving A a target. It has to follow that button
    // directly, as GetItemID names the last item submitted.
    if (first_frame_) {
      ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
      SetNavCursorVisible(true);
      first_frame_ = false;
    }
    if (ImGui::Button("row 1")) ++presses_[1];
    ImGui::SliderFloat("slider", &slider_, 0, 1);
    slider_min_ = ImGui::GetItemRectMin();
    slider_max_ = ImGui::GetItemRectMax();
    if (popup_) {
      // Repeated each frame, which keeps the popup up for as long as popup_ is set.
      ImGui::OpenPopup("question");
      if (ImGui::BeginPopup("question")) {
        ImGui::TextUnformatted("Quit?");
        ImGui::EndPopup();
      }
    }
    ImGui::End();
    ImGui::EndFrame();
  }

  app::testing::FakeWindowSystem windows_;
  platform::Window* window_ = nullptr;
  testing::HeadlessImGui imgui_;
  std::array<int, 2> presses_{};
  std::vector<float> during_;
  bool has_gamepad_ = false;
  bool first_frame_ = true;
  bool popup_ = false;
  float slider_ = 0.5f;
  ImVec2 slider_min_, slider_max_;
};

TEST_F(PadStepTest, LatchedLevelsReachNavigationAcrossTheBackEndsClearing) {
  Open();
  Pass();  // the baseline: nothing held
  PadState pad = Buttons(input::kDpadDown);
  pad.analog[input::kX] = 255;
  SetPad(pad);
  Pass();
  EXPECT_EQ(windows_.imgui_frames, 2);
  EXPECT_TRUE(has_gamepad_);
  EXPECT_EQ(during_[ImGuiNavInput_DpadDown], 1.0f);
  // X is sent as GamepadFaceLeft, which Dear ImGui's navigation takes as its Menu input; A would
  // be Activate.
  EXPECT_EQ(during_[ImGuiNavInput_Menu], 1.0f);
  EXPECT_EQ(during_[ImGuiNavInput_Activate], 0.0f);
  EXPECT_NE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad, 0);
  // The levels stay latched from pass to pass; a close drops them.
  Frame();
  EXPECT_EQ(during_[ImGuiNavInput_DpadDown], 1.0f);
  Close();
  // No PadStep has run since the close, so the drop to 0 comes from Close itself.
  Frame();
  EXPECT_EQ(during_[ImGuiNavInput_DpadDown], 0.0f);
}

TEST_F(PadStepTest, AHeldWhileTheMenuOpensActivatesNothingUntilPressedAgain) {
  Pass();
  Pass();  // row 0 has the focus
  PadState a;
  a.present = true;
  a.analog[input::kA] = 255;
  SetPad(a);
  Open();
  // The first of these passes puts A in the held mask and the others keep it there. Only the pass
  // with an empty pad below takes it out, after which holding A for two passes presses the row
  // once.
  for (int i = 0; i < 3; ++i) Pass();
  EXPECT_EQ(presses_[0], 0);
  SetPad(Buttons(0));
  Pass();
  SetPad(a);
  Pass();
  Pass();
  EXPECT_EQ(presses_[0], 1);
  EXPECT_EQ(presses_[1], 0);
}

TEST_F(PadStepTest, BClosesOnItsPressButNotOverAPopupOrADraggedSlider) {
  PadState b;
  b.present = true;
  b.analog[input::kB] = 255;

  Open();
  Pass();
  SetPad(b);
  Pass();
  EXPECT_FALSE(IsOpen());

  SetPad(Buttons(0));
  Open();
  popup_ = true;
  Pass();
  Pass();
  SetPad(b);
  // Run without a frame after it, while the popup from the last pass is still open.
  PadStep();
  EXPECT_TRUE(IsOpen());
  popup_ = false;
  // PadStep has to see B up once, or the later press would not be an edge.
  SetPad(Buttons(0));
  Pass();
  Frame();  // the popup was not drawn: it is gone

  // Drag the slider with the mouse, then press B.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2((slider_min_.x + slider_max_.x) / 2, (slider_min_.y + slider_max_.y) / 2);
  // The pointer rests on the slider for a frame before the button goes down, and the next frame
  // makes the slider the active item.
  Frame();
  io.MouseDown[0] = true;
  Frame();
  ASSERT_TRUE(ImGui::IsAnyItemActive());
  SetPad(b);
  PadStep();
  EXPECT_TRUE(IsOpen());
  // Ends the drag, so no item is active any more. B is then released and pressed again, because
  // the press made during the drag was already used up.
  io.MouseDown[0] = false;
  Frame();
  Frame();
  SetPad(Buttons(0));
  PadStep();
  SetPad(b);
  PadStep();
  EXPECT_FALSE(IsOpen());
}

TEST_F(PadStepTest, StickUnderThirtyPercentMovesNothing) {
  Open();
  Pass();
  PadState pad = Buttons(0);
  // 0.29 * 32767 truncates to 9502, about 0.28999 of the travel and so inside the 0.3 dead zone.
  pad.left_x = static_cast<int16_t>(-0.29f * 32767);
  pad.left_y = static_cast<int16_t>(0.29f * 32767);
  SetPad(pad);
  Pass();
  for (int i : {ImGuiNavInput_LStickLeft, ImGuiNavInput_LStickRight, ImGuiNavInput_LStickUp,
                ImGuiNavInput_LStickDown})
    EXPECT_EQ(during_[i], 0.0f) << i;
  pad.left_x = -32768;  // past the end of the travel: clamped
  // Negative y is down. The value truncates to -16383, a shade under half, hence the tolerance
  // below.
  pad.left_y = static_cast<int16_t>(-0.5f * 32767);
  SetPad(pad);
  Pass();
  EXPECT_EQ(during_[ImGuiNavInput_LStickLeft], 1.0f);
  EXPECT_NEAR(during_[ImGuiNavInput_LStickDown], 0.5f, 1e-3f);
  EXPECT_EQ(during_[ImGuiNavInput_LStickUp], 0.0f);
}

TEST_F(PadStepTest, PageFlagsAndTheMergeOfPorts) {
  PadState white;
  white.present = true;
  white.analog[input::kWhite] = 255;
  SetPad(white);
  Open();
  PadStep();
  EXPECT_EQ(PageFlags(), 0);  // held when the menu opened
  // A pass with White up takes it out of the held mask. The mask belongs to the merged pad, so the
  // next press counts although it comes from another port.
  SetPad(Buttons(0));
  PadStep();
  g_pads[0] = white;
  g_pads[3].present = true;
  // The lowest value that counts as pressed.
  g_pads[3].analog[input::kBlack] = 31;
  PadStep();
  EXPECT_EQ(PageFlags(), kPageNext | kPagePrevious);
  g_pads[3].present = false;  // an absent port adds nothing
  PadStep();
  EXPECT_EQ(PageFlags(), kPageNext);
}

TEST_F(PadStepTest, BackAndStartHeldAcrossTheOpenCloseOnlyOnAFreshStart) {
  SetPad(Buttons(kBack | kStart));
  PadState read = g_pads[2];
  FilterPad(2, &read);
  ASSERT_TRUE(IsOpen());
  // The first pass takes both buttons as the baseline, so none of the three finds an edge.
  for (int i = 0; i < 3; ++i) PadStep();
  EXPECT_TRUE(IsOpen());
  SetPad(Buttons(kBack));
  PadStep();
  // With Back held throughout, this is both a fresh Start and a newly completed chord.
  SetPad(Buttons(kBack | kStart));
  PadStep();
  EXPECT_FALSE(IsOpen());
}

}  // namespace
}  // namespace qv::menu::controller_test
