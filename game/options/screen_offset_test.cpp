// The screen-position page: its enter from the stored offsets, the buttons and their exit
// reasons, the entering fade and the six exit steps on the frame clock, the defaults, the
// options menu made on leaving, and the draw.

#include "game/options/screen_offset.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/options/image_data.h"
#include "game/options/testing/options_fixture.h"
#include "game/options/testing/page_fakes.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game::screen_offset_test {
namespace {

using testing::F;
using testing::Fake;
using Lines = std::vector<std::string>;

// The fakes log calls as lines of text, with addresses given as offsets from the page. A test can
// then compare a whole call sequence, order included.
class ScreenOffset : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    page = PlantRecord<ScreenOffsetScreen>();
    PlantF32At(kScreenOffsetTitlePosition, 0.5f);
    PlantF32At(kScreenOffsetTitlePosition + 4, 0.1f);
    PlantByteTableAt(kScreenOffsetTitleRect, {1, 2, 3, 4});
    // Each picture gets its own x and first rect byte, so a mixed-up index shows in the log:
    // picture 3 must give "0.75 0.5 30 0 8 8".
    for (u32 i = 0; i < 4; ++i) {
      PlantF32At(kScreenOffsetPicturePositions + 8 * i, 0.25f * static_cast<f32>(i));
      PlantF32At(kScreenOffsetPicturePositions + 8 * i + 4, 0.5f);
      PlantByteTableAt(kScreenOffsetPictureRects + 4 * i, {static_cast<u8>(10 * i), 0, 8, 8});
    }
    env()[kScreenOffsetFadeLevel] = 160;
    // 255 is none of the three reasons 0 to 2, so a test can tell whether a reason was written.
    env()[kScreenOffsetExitReason] = 255;
    env()[kScreenOffsetExitStep] = 0;
    Stored(-3, 5);
    page_fakes_ = std::make_unique<testing::PageFakes>(page.address, calls);
    value_ = std::make_unique<Fake<u32(u32, s32), Convention::kThiscall>>(
        sym::game::WidgetSetValue.address, [this](u32 w, s32 slot) {
          return Log("slot +" + std::to_string(w - page.address) + " " + std::to_string(slot));
        });
    items_ = std::make_unique<Fake<void(u32, u32, u32), Convention::kThiscall>>(
        sym::game::FrontEndPlaceItems, [this](u32 panel, u32 a, u32 b) {
          Log("items +" + std::to_string(panel - page.address) + " " + std::to_string(a) + " " +
              std::to_string(b));
        });
  }
  void TearDown() override {
    page_fakes_.reset();
    value_.reset();
    items_.reset();
    GameFixture::TearDown();
  }
  u32 Log(const std::string& line) {
    calls.push_back(line);
    return 0;
  }
  ScreenOffsetScreen P() { return env()[page]; }
  FrontEndScreen S() { return env()[Guest<FrontEndScreen>{page.address}]; }
  auto Settings() { return env()[CurrentShell(env())].state().settings(); }
  // Takes signed offsets but stores bytes, as the settings do: -3 goes in as 253. The indexes are
  // written out here, so the test does not lean on the page's own constants.
  void Stored(s8 x, s8 y) {
    Settings()[6] = static_cast<u8>(x);
    Settings()[7] = static_cast<u8>(y);
  }
  // Clearing first means the log holds only the latest call. After a run of steps, a check on it
  // sees the last step alone.
  void Call(u32 entry) {
    calls.clear();
    CallThiscall<void>(entry, page.address);
  }
  void Input(u32 pressed) {
    env()[CurrentShell(env())].buttons() = pressed;
    Call(sym::game::ScreenOffsetInput.address);
  }
  // One state step `dt` ms after the previous one.
  void Step(u32 dt) {
    // The old time has to be saved before the clock moves, since the page works from the
    // difference of the two. Time adds up over calls: 20 ms and then 1 ms make 21, which passes a
    // 20 ms threshold.
    const Shell shell = env()[CurrentShell(env())];
    shell.previous_frame_time() = u32{shell.frame_time()};
    shell.frame_time() += dt;
    Call(sym::game::ScreenOffsetStep.address);
  }
  u8 Alpha(u32 i) { return P().pictures()[i].colour()[3]; }

  Guest<ScreenOffsetScreen> page;
  Lines calls;

 private:
  std::unique_ptr<Fake<u32(u32, s32), Convention::kThiscall>> value_;
  std::unique_ptr<Fake<void(u32, u32, u32), Convention::kThiscall>> items_;
  std::unique_ptr<testing::PageFakes> page_fakes_;
};

TEST_F(ScreenOffset, ScreenOffsetEnterTakesTheStoredOffsetsAndSetsUpTheWidgets) {
  // Set beforehand so that the later check proves enter clears it.
  S().ready() = 1;
  Call(sym::game::ScreenOffsetEnter.address);
  EXPECT_EQ(s32{P().offset_x()}, -3);
  EXPECT_EQ(s32{P().offset_y()}, 5);
  EXPECT_EQ(u32{S().step()}, 1u);
  EXPECT_EQ(u32{S().ready()}, 0u);
  // Title and pictures lie 80 bytes apart, from +1624 to +1944. The three items are placed last,
  // each with its own number passed twice.
  EXPECT_EQ(calls, (Lines{"default frame +1464", "slot +1624 20", "slot +1704 20", "slot +1784 20",
                          "slot +1864 20", "slot +1944 20", "place +1624 0.5 0.1 1 2 3 4",
                          "place +1704 0 0.5 0 0 8 8", "place +1784 0.25 0.5 10 0 8 8",
                          "place +1864 0.5 0.5 20 0 8 8", "place +1944 0.75 0.5 30 0 8 8",
                          "items +656 0 0", "items +656 1 1", "items +656 2 2"}));
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(u32{P().pictures()[i].mode()}, i + 1);
    EXPECT_EQ(s32{P().pictures()[i].restart()}, 1);
    EXPECT_EQ(Alpha(i), 160u);
  }
}

TEST_F(ScreenOffset, ScreenOffsetStepFadesInOnTwentyMillisecondSteps) {
  Call(sym::game::ScreenOffsetEnter.address);
  Step(0);
  EXPECT_EQ(Alpha(0), 160u) << "a still clock makes no step";
  Step(20);
  EXPECT_EQ(Alpha(0), 160u) << "20 ms is not above the step";
  Step(1);
  EXPECT_EQ(Alpha(0), 170u);
  EXPECT_EQ(u32{S().elapsed()}, 0u);
  // 170 to 240 in steps of 10; 250 is above 245, so 240 goes to 255 at once.
  for (u32 level = 180; level <= 240; level += 10) {
    Step(25);
    EXPECT_EQ(Alpha(3), level);
    EXPECT_EQ(u32{S().step()}, 1u);
  }
  Step(25);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(Alpha(i), 255u);
  EXPECT_EQ(u32{env()[kScreenOffsetFadeLevel]}, 160u) << "the next visit starts at 160";
  EXPECT_EQ(u32{S().step()}, 0u);
  EXPECT_EQ(u32{S().ready()}, 1u);
}

// The page holds -3 and 5 while the settings hold 0 and 0, so the stored pair shows which buttons
// write. Only the two confirm cases may change it.
TEST_F(ScreenOffset, ScreenOffsetInputActsOnEachButtonInItsOrder) {
  struct Case {
    const char* what;
    u32 ready;
    u32 pressed;
    Lines calls;
    u32 reason;
    s8 stored_x, stored_y;
  };
  // Masks combine buttons: 0xA0 is back (0x80) with defaults (0x20), and the later defaults give
  // the final reason 2. 0x10B0 holds all four buttons, to show that none acts while ready is 0.
  const Case cases[] = {
      {"back", 1, 0x80, {"cue 2"}, 1, 0, 0},
      {"defaults", 1, 0x20, {"cue 1"}, 2, 0, 0},
      {"confirm stores the offsets unchanged", 1, 0x1000, {"cue 1"}, 0, -3, 5},
      {"A confirms too", 1, 0x10, {"cue 1"}, 0, -3, 5},
      {"back and defaults both act", 1, 0xA0, {"cue 2", "cue 1"}, 2, 0, 0},
      {"input off", 0, 0x10B0, {}, 255, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    P().offset_x() = -3;
    P().offset_y() = 5;
    Stored(0, 0);
    env()[kScreenOffsetExitReason] = 255;
    S().step() = 0;
    S().ready() = c.ready;
    Input(c.pressed);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(u32{env()[kScreenOffsetExitReason]}, c.reason);
    EXPECT_EQ(u32{S().step()}, c.ready == 1 ? 6u : 0u);
    // Zero in every case: leaving clears it, and the last case starts with it clear.
    EXPECT_EQ(u32{S().ready()}, 0u);
    EXPECT_EQ(static_cast<s8>(u8{Settings()[6]}), c.stored_x);
    EXPECT_EQ(static_cast<s8>(u8{Settings()[7]}), c.stored_y);
  }
}

// Confirm and back share one route out, so both reasons run through the same checks: five steps
// count up, and the sixth resets the counter and the reason and moves on to step 7.
TEST_F(ScreenOffset, LeavingTakesSixExitStepsThenMakesTheOptionsMenuOnRow3) {
  for (const u32 reason : {0u, 1u}) {
    S().step() = 6;
    env()[kScreenOffsetExitReason] = static_cast<u8>(reason);
    for (u32 i = 1; i <= 5; ++i) {
      Step(31);
      EXPECT_EQ(u32{S().step()}, 6u) << i;
      EXPECT_EQ(u32{env()[kScreenOffsetExitStep]}, i);
    }
    Step(30);
    EXPECT_EQ(u32{S().step()}, 6u) << "30 ms is not above the step";
    Step(31);
    EXPECT_EQ(u32{S().step()}, 7u);
    EXPECT_EQ(u32{env()[kScreenOffsetExitStep]}, 0u);
    EXPECT_EQ(u32{env()[kScreenOffsetExitReason]}, 255u);
    // Making the menu does not wait for the clock, so a step of 0 ms is enough.
    Step(0);
    EXPECT_EQ(calls, (Lines{"options menu row 3"}));
    ASSERT_NE(u32{S().successor()}, 0u);
    EXPECT_EQ(u32{S().step()}, 0u);
    // The test frees the menu it caused to be made, before the next pass overwrites the pointer to
    // it.
    CallCdecl<void>(sym::game::CrtOperatorDelete.address, u32{S().successor()});
  }
  // A refused allocation leaves no next screen.
  Fake<u32(u32)> refused(sym::game::CrtOperatorNew.address, [](u32) { return 0u; });
  // Starts directly at the creating step. The successor field still holds the address from the
  // loop, so reading 0 afterwards proves that the refused allocation overwrote it, and the empty
  // log proves that no constructor ran.
  S().step() = 7;
  Step(0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(u32{S().successor()}, 0u);
  EXPECT_EQ(u32{S().step()}, 0u);
}

// The stored -3 and 5 differ from the defaults, so the test can tell a change to the page from a
// change to the settings.
TEST_F(ScreenOffset, TheDefaultsZeroTheOffsetsWithoutStoringThem) {
  Stored(-3, 5);
  P().offset_x() = -3;
  P().offset_y() = 5;
  S().step() = 6;
  env()[kScreenOffsetExitReason] = 2;
  for (u32 i = 0; i < 6; ++i) Step(31);
  EXPECT_EQ(s32{P().offset_x()}, 0);
  EXPECT_EQ(s32{P().offset_y()}, 0);
  EXPECT_EQ(u32{S().step()}, 0u);
  EXPECT_EQ(u32{S().ready()}, 1u);
  EXPECT_EQ(u32{env()[kScreenOffsetExitReason]}, 255u);
  // A later back leaves the stored offsets as they were.
  Input(0x80);
  EXPECT_EQ(static_cast<s8>(u8{Settings()[6]}), -3);
  EXPECT_EQ(static_cast<s8>(u8{Settings()[7]}), 5);

  // Without the defaults' record the offsets stay.
  Fake<u32(u32)> refused(sym::game::CrtOperatorNew.address, [](u32) { return 0u; });
  // A value other than the default 0, so an unwanted reset would show. The back press above left
  // reason 1, which is why the reason is set to 2 again.
  P().offset_x() = 4;
  S().step() = 6;
  env()[kScreenOffsetExitReason] = 2;
  for (u32 i = 0; i < 6; ++i) Step(31);
  EXPECT_EQ(s32{P().offset_x()}, 4);
  EXPECT_EQ(u32{S().step()}, 0u);
  EXPECT_EQ(u32{S().ready()}, 1u);
}

TEST_F(ScreenOffset, ScreenOffsetDrawDrawsOnlyWhileActive) {
  Call(sym::game::ScreenOffsetDraw.address);
  EXPECT_TRUE(calls.empty());
  S().state() = 1;
  EXPECT_EQ(CallThiscall<u32>(sym::game::ScreenOffsetGetState.address, page.address), 1u);
  Call(sym::game::ScreenOffsetDraw.address);
  // The order is also the layering: background first, then the base's first widget, the title and
  // the pictures, with the panels on top.
  EXPECT_EQ(calls, (Lines{"screen +1464", "draw +1544", "draw +1624", "draw +1704", "draw +1784",
                          "draw +1864", "draw +1944", "panels +656"}));
}

}  // namespace
}  // namespace qv::game::screen_offset_test
