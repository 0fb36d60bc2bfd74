// The two-button prompt: its enter's slots and placements, the input step's buttons in order
// with their fades, requests and cues, the value's clamps and highlight, and the draw.

#include "game/options/prompt_screen.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/frontend/front_end_controller.h"
#include "game/options/image_data.h"
#include "game/shell/shell.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/audio.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game::prompt_screen_test {
namespace {

using testing::Fake;
using Lines = std::vector<std::string>;

// Plants a prompt record and replaces the cues, widget calls, fade and request with fakes that
// write to `calls`, so a test can compare the whole sequence of effects as text.
class Prompt : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // With these two numbers the first label stands at 0.2 and the second at 0.2 + 0.4 = 0.6.
    PlantF32At(kPromptLabelX.address, 0.2f);
    PlantF32At(kPromptLabelSpacing.address, 0.4f);
    screen = PlantRecord<PromptScreen>();
    using Method = Fake<u32(u32), Convention::kThiscall>;
    for (const auto& [entry, name] : {std::pair{sym::game::PlaySoundCue0.address, "cue 0"},
                                      std::pair{sym::game::PlaySoundCue1.address, "cue 1"}}) {
      // Each fake's lambda keeps its own copy of the name, as it runs long after this loop.
      const std::string n = name;
      cues_.push_back(std::make_shared<Fake<void(u32), Convention::kThiscall>>(
          entry, [this, n](u32) { Log(n); }));
    }
    // Cue 2 is a plain call: no object.
    cues_.push_back(
        std::make_shared<Fake<void()>>(sym::game::PlaySoundCue2, [this] { Log("cue 2"); }));
    // Turns a widget's address into its index: the widgets start at byte 656 and are 80 bytes
    // apart, so +816 becomes 2.
    draw_ = std::make_unique<Method>(sym::game::WidgetDraw.address, [this](u32 w) {
      return Log("draw " + std::to_string((w - screen.address - 656) / 80));
    });
    value_ = std::make_unique<Fake<u32(u32, s32), Convention::kThiscall>>(
        sym::game::WidgetSetValue.address, [this](u32 w, s32 slot) {
          return Log("slot " + std::to_string((w - screen.address - 656) / 80) + " " +
                     std::to_string(slot));
        });
    fade_ = std::make_unique<Fake<void(u32, s32), Convention::kThiscall>>(
        sym::game::ScreenStartFadeMode2, [this](u32 s, s32 duration) {
          // The target is checked here and left out of the logged line, which holds only the
          // duration.
          EXPECT_EQ(s, screen.address);
          Log("fade " + std::to_string(duration));
        });
    request_ = std::make_unique<Fake<u32(u32, u32, u32, u32, u32), Convention::kThiscall>>(
        sym::game::PostFrontEndRequest.address, [this](u32 c, u32 a, u32 b, u32 d, u32 e) {
          EXPECT_EQ(c, kFrontEndController.address);
          return Log("request " + std::to_string(a) + " " + std::to_string(b) + " " +
                     std::to_string(d) + " " + std::to_string(e));
        });
  }
  void TearDown() override {
    // All fakes are dropped while the base fixture's environment still exists.
    cues_.clear();
    draw_.reset();
    value_.reset();
    fade_.reset();
    request_.reset();
    GameFixture::TearDown();
  }
  // Returns 0 so the fakes with a u32 result can pass it on directly.
  u32 Log(const std::string& line) {
    calls.push_back(line);
    return 0;
  }
  PromptScreen P() { return env()[screen]; }
  Drawable W(u32 i) { return P().widgets()[i]; }
  // Sets the pressed word as a whole and empties the log, so each call is judged by its own
  // buttons alone.
  void Input(u32 pressed) {
    env()[CurrentShell(env())].buttons() = pressed;
    calls.clear();
    CallThiscall<void>(sym::game::PromptInput.address, screen.address);
  }

  Guest<PromptScreen> screen;
  Lines calls;

 private:
  // Cues 0 and 1 take an object and cue 2 does not, so their fakes have different types. A
  // shared_ptr<void> can hold both and still destroys each one as its real type.
  std::vector<std::shared_ptr<void>> cues_;
  std::unique_ptr<Fake<u32(u32), Convention::kThiscall>> draw_;
  std::unique_ptr<Fake<u32(u32, s32), Convention::kThiscall>> value_;
  std::unique_ptr<Fake<void(u32, s32), Convention::kThiscall>> fade_;
  std::unique_ptr<Fake<u32(u32, u32, u32, u32, u32), Convention::kThiscall>> request_;
};

TEST_F(Prompt, PromptEnterTakesTheSignedValueAndPlacesTheButtonsAndLabels) {
  // A step other than 0 is planted so that the 0 expected below proves enter resets it.
  env()[Guest<FrontEndScreen>{screen.address}].step() = 6;
  CallThiscall<void>(sym::game::PromptEnter.address, screen.address, 0xFFu);
  EXPECT_EQ(s32{P().value()}, -1);
  EXPECT_EQ(u32{env()[Guest<FrontEndScreen>{screen.address}].step()}, 0u);
  EXPECT_EQ(calls, (Lines{"slot 0 60", "slot 1 61", "slot 2 62", "slot 3 39", "slot 4 40"}));
  struct Expected {
    f32 x, y, w, h, rate;
  };
  // Starts at widget 1, hence the `i - 1` below. The labels' rate is expected to remain 0, because
  // enter sets it for the two buttons only.
  const Expected expected[] = {{0.15f, 0.5f, 0.3f, 0.1f, 1.0f},
                               {0.5f, 0.5f, 0.3f, 0.1f, 1.0f},
                               {0.2f, 0.05f, 0.25f, 0.08f, 0.0f},
                               {0.6f, 0.05f, 0.25f, 0.08f, 0.0f}};
  for (u32 i = 1; i < 5; ++i) {
    const Expected& e = expected[i - 1];
    EXPECT_EQ(f32{W(i).x()}, e.x) << i;
    EXPECT_EQ(f32{W(i).y()}, e.y) << i;
    EXPECT_EQ(f32{W(i).x_scale()}, e.w) << i;
    EXPECT_EQ(f32{W(i).y_scale()}, e.h) << i;
    EXPECT_EQ(f32{W(i).rate()}, e.rate) << i;
  }
  EXPECT_EQ(f32{W(0).x()}, 0.0f) << "the picture is not placed";
}

TEST_F(Prompt, PromptInputHandlesEveryButtonInItsOrder) {
  struct Case {
    const char* what;
    u32 pressed;
    s32 value;
    Lines calls;
    s32 after;
  };
  // The last case presses 0x2000, 0x80, 0x10, 0x8 and 0x4 together. Back comes first, then the
  // BACK button, then left keeps 0, right makes it 1, and confirm fades and requests a second
  // time.
  const Case cases[] = {
      {"back", 0x80, 0, {"fade 500", "request 8 2 4 0", "cue 2"}, 0},
      {"confirm: as back, its own cue", 0x10, 1, {"fade 500", "request 8 2 4 0", "cue 1"}, 1},
      {"START does nothing", 0x1000, 1, {}, 1},
      {"the BACK button", 0x2000, 0, {"request 8 102 0 0", "cue 1"}, 0},
      {"left", 0x4, 1, {"cue 0"}, 0},
      {"left at 0 keeps it", 0x4, 0, {"cue 0"}, 0},
      {"right at 1 keeps it", 0x8, 1, {"cue 0"}, 1},
      {"right from -3", 0x8, -3, {"cue 0"}, -2},
      {"left from 5", 0x4, 5, {"cue 0"}, 4},
      {"all in one frame",
       0x209C,
       0,
       {"fade 500", "request 8 2 4 0", "cue 2", "request 8 102 0 0", "cue 1", "cue 0", "cue 0",
        "fade 500", "request 8 2 4 0", "cue 1"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written straight to the record, so values that lie outside 0..1, such as -3 and 5, can be
    // tried as well.
    P().value() = c.value;
    Input(c.pressed);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(s32{P().value()}, c.after);
    // Taken from the value after the input. The -2 and 4 cases show that anything but 0 highlights
    // the second button.
    const bool first = c.after == 0;
    EXPECT_EQ(u32{W(1).mode()}, first ? 6u : 0u);
    EXPECT_EQ(u32{W(2).mode()}, first ? 0u : 6u);
  }
}

// The record starts with state 0, so the first draw must do nothing; state 1 then lets the same
// call draw all five in address order.
TEST_F(Prompt, PromptDrawDrawsTheFiveWidgetsOnlyWhileActive) {
  CallThiscall<void>(sym::game::PromptDraw.address, screen.address);
  EXPECT_TRUE(calls.empty());
  env()[Guest<FrontEndScreen>{screen.address}].state() = 1;
  EXPECT_EQ(CallThiscall<u32>(sym::game::PromptGetState.address, screen.address), 1u);
  CallThiscall<void>(sym::game::PromptDraw.address, screen.address);
  EXPECT_EQ(calls, (Lines{"draw 0", "draw 1", "draw 2", "draw 3", "draw 4"}));
}

}  // namespace
}  // namespace qv::game::prompt_screen_test
