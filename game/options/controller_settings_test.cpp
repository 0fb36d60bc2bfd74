// The controller page: its enter from the stored values (ones outside their ranges taken as
// 0), the buttons in their order with the values they keep or store, the layout-change and
// defaults blinks on 40 ms steps, the options menu made on leaving, and the callouts drawn
// for the layout.

#include "game/options/controller_settings.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/image_data.h"
#include "game/options/image_data.h"
#include "game/options/testing/options_fixture.h"
#include "game/options/testing/page_fakes.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game::controller_settings_test {
namespace {

using testing::F;
using testing::Fake;
using Lines = std::vector<std::string>;

// Runs the page's guest entry points against planted tables and fakes. What the fakes see goes
// into `calls` as text lines, or into `atlas` for the picture's texture rectangle, and the tests
// compare those with the page's own fields.
class ControllerSettings : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    page = PlantRecord<ControllerSettingsScreen>();
    env()[kFloatZero] = 0.0f;
    // Each table gets values that tell its entries apart. The 0xFF in a layout's rectangle is read
    // back as -1, which shows that the bytes are taken as signed.
    for (u32 layout = 0; layout < 3; ++layout) {
      PlantByteTableAt(kControllerLayoutRects + 4 * layout,
                       {static_cast<u8>(10 * layout), 0xFF, 8, 8});
      for (u32 i = 0; i < 7; ++i) {
        // Button index is layout + i, so callout 2 of layout 1 uses button 3. The largest, 2 + 6 =
        // 8, stays inside the ten button positions planted below.
        env().Store<u8>(kCalloutButtonIndex + 7 * layout + i, static_cast<u8>(layout + i));
        env().Store<u8>(kCalloutIconAIndex + 7 * layout + i, static_cast<u8>(i));
        env().Store<u8>(kCalloutIconBIndex + 7 * layout + i, static_cast<u8>(i + 1));
      }
    }
    for (u32 b = 0; b < 10; ++b) {
      PlantF32At(kCalloutButtonPositions + 8 * b, 0.5f * static_cast<f32>(b));
      PlantF32At(kCalloutButtonPositions + 8 * b + 4, 0.25f);
      PlantByteTableAt(kCalloutIconRects + 4 * b, {static_cast<u8>(b), 0xFE, 2, 2});
    }
    // Two x, y pairs, the first icon's offset from its button and then the second's. From button 3
    // at (1.5, 0.25) the icons land at (1.625, 0.3125) and (1.75, 0.75).
    PlantF32At(kCalloutIconOffsets, 0.125f);
    PlantF32At(kCalloutIconOffsets + 4, 0.0625f);
    PlantF32At(kCalloutIconOffsets + 8, 0.25f);
    PlantF32At(kCalloutIconOffsets + 12, 0.5f);
    env()[kControllerFadeLevel] = 160;
    env()[kControllerExitReason] = 255;
    env()[kControllerLayoutStep] = 0;
    env()[kControllerDefaultsStep] = 0;
    // Neither 0 nor 1, so a test that expects one of those can pass only if the page wrote it.
    env()[kRumbleOption] = -1;
    Stored(2, 1);
    page_fakes_ = std::make_unique<testing::PageFakes>(page.address, calls);
    value_ = std::make_unique<Fake<u32(u32, s32), Convention::kThiscall>>(
        sym::game::WidgetSetValue.address, [](u32, s32) { return 0u; });
    // Keeps the last rectangle alone and adds nothing to `calls`, so line counts and positions in
    // the log do not depend on it.
    atlas_ = std::make_unique<Fake<void(u32, f32, f32, f32, f32, s32), Convention::kThiscall>>(
        sym::game::BuildFrameGeometryScaled.address,
        [this](u32, f32 u, f32 v, f32 w, f32 h, s32 flag) {
          atlas = F(u) + " " + F(v) + " " + F(w) + " " + F(h) + " " + std::to_string(flag);
        });
    // Logs the widget as its byte offset in the page, so the expected lines match the offsets in
    // the header whatever address the page was planted at.
    pair_ = std::make_unique<Fake<u32(u32, f32, f32), Convention::kThiscall>>(
        sym::game::SetMemberPair.address, [this](u32 w, f32 x, f32 y) {
          return Log("at +" + std::to_string(w - page.address) + " " + F(x) + " " + F(y));
        });
    items_ = std::make_unique<Fake<void(u32, u32, u32), Convention::kThiscall>>(
        sym::game::FrontEndPlaceItems, [](u32, u32, u32) {});
  }
  // The fakes go before the base fixture is torn down, while the memory and registrations they
  // were set up on are still there.
  void TearDown() override {
    page_fakes_.reset();
    value_.reset();
    atlas_.reset();
    pair_.reset();
    items_.reset();
    GameFixture::TearDown();
  }
  // Returns 0 so that a fake can log and give its result in one statement.
  u32 Log(const std::string& line) {
    calls.push_back(line);
    return 0;
  }
  // P and S are two views of the same address: the page's own fields, and the fields each
  // front-end screen has.
  ControllerSettingsScreen P() { return env()[page]; }
  FrontEndScreen S() { return env()[Guest<FrontEndScreen>{page.address}]; }
  auto Settings() { return env()[CurrentShell(env())].state().settings(); }
  // Layout is byte 1 of the settings and vibration byte 2. A negative value goes in as its
  // unsigned byte, -1 as 255, and it is the page's enter that must turn it down.
  void Stored(s8 layout, s8 off) {
    Settings()[1] = static_cast<u8>(layout);
    Settings()[2] = static_cast<u8>(off);
  }
  // Puts the page straight into its waiting state without running the enter. Step 0 with ready at
  // 1 is what lets the input act on buttons.
  void Page(s8 layout, s8 off, s32 row) {
    P().layout() = layout;
    P().vibration_off() = off;
    S().first() = row;
    S().step() = 0;
    S().ready() = 1;
  }
  // The log is emptied first, so after a call it holds the lines of that call alone.
  void Call(u32 entry) {
    calls.clear();
    CallThiscall<void>(entry, page.address);
  }
  void Input(u32 pressed) {
    env()[CurrentShell(env())].buttons() = pressed;
    Call(sym::game::ControllerSettingsInput.address);
  }
  // The old frame time must be copied before dt is added, since the page sees the difference of
  // the two. Step(41) gives a frame of 41 ms and Step(0) one in which no time passes.
  void Step(u32 dt) {
    const Shell shell = env()[CurrentShell(env())];
    shell.previous_frame_time() = u32{shell.frame_time()};
    shell.frame_time() += dt;
    Call(sym::game::ControllerSettingsStep.address);
  }
  u8 Alpha(Drawable w) { return w.colour()[3]; }

  Guest<ControllerSettingsScreen> page;
  Lines calls;
  std::string atlas;

 private:
  std::unique_ptr<Fake<u32(u32, s32), Convention::kThiscall>> value_;
  std::unique_ptr<Fake<void(u32, f32, f32, f32, f32, s32), Convention::kThiscall>> atlas_;
  std::unique_ptr<Fake<u32(u32, f32, f32), Convention::kThiscall>> pair_;
  std::unique_ptr<Fake<void(u32, u32, u32), Convention::kThiscall>> items_;
  std::unique_ptr<testing::PageFakes> page_fakes_;
};

TEST_F(ControllerSettings, EnterTakesStoredValuesOutsideTheirRangesAsTheDefaults) {
  struct Case {
    s8 layout, off;
    s32 layout_taken, off_taken;
  };
  // 200 as a signed byte is -56, so that case and -1 test below the range, while 3 and 2 are the
  // first values above it. Layout and vibration are out of range together in these cases.
  for (const Case& c : {Case{2, 1, 2, 1}, Case{0, 0, 0, 0}, Case{static_cast<s8>(200), 9, 0, 0},
                        Case{-1, -1, 0, 0}, Case{3, 2, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.layout) + " " + std::to_string(c.off));
    Stored(c.layout, c.off);
    Call(sym::game::ControllerSettingsEnter.address);
    EXPECT_EQ(s32{P().layout()}, c.layout_taken);
    EXPECT_EQ(s32{P().vibration_off()}, c.off_taken);
    EXPECT_EQ(u32{S().step()}, 1u);
    EXPECT_EQ(P().callout_label().x_scale(), 0.23f);
    EXPECT_EQ(u32{P().arrows()[1].mode()}, 2u);
    // With ready at 0 and no button pressed, this call cannot change the layout or the vibration
    // that the next two checks rely on.
    S().ready() = 0;
    Input(0);
    EXPECT_EQ(atlas, std::to_string(10 * c.layout_taken) + " -1 8 8 1")
        << "the picture of a layout in range";
    // The vibration value doubles as the index of its widget, so a taken value of 0 expects the
    // first one fully opaque.
    EXPECT_EQ(Alpha(P().vibration_values()[static_cast<u32>(c.off_taken)]), 255u);
  }
}

TEST_F(ControllerSettings, InputActsOnEachButtonInItsOrder) {
  struct Case {
    const char* what;
    s8 layout, off;
    s32 row;
    u32 pressed;
    Lines calls;
    s8 off_after;
    s32 row_after;
    u32 step;
    s8 delta = 0;
  };
  // In the last case 0xA is right (0x8) with down (0x2), on row 1. Right acts first and turns
  // vibration from 0 to 1, then down wraps to row 0. In the other order right would have met the
  // layout row and begun a blink at step 10.
  const Case cases[] = {
      {"left at layout 0 only sounds", 0, 0, 0, 0x4, {"cue 0"}, 0, 0, 0},
      {"right at layout 2 only sounds", 2, 0, 0, 0x8, {"cue 0"}, 0, 0, 0},
      {"left on layout 1 blinks", 1, 0, 0, 0x4, {"cue 0"}, 0, 0, 10, -1},
      {"right on layout 1 blinks", 1, 0, 0, 0x8, {"cue 0"}, 0, 0, 10, 1},
      {"vibration clamps at 1", 0, 1, 1, 0x8, {"cue 0"}, 1, 1, 0},
      {"vibration clamps at 0", 0, 0, 1, 0x4, {"cue 0"}, 0, 1, 0},
      {"vibration off", 0, 0, 1, 0x8, {"cue 0"}, 1, 1, 0},
      {"up wraps to row 1", 0, 0, 0, 0x1, {"cue 0"}, 0, 1, 0},
      {"down wraps to row 0", 0, 0, 1, 0x2, {"cue 0"}, 0, 0, 0},
      {"defaults", 1, 1, 0, 0x20, {"cue 1"}, 1, 0, 13},
      {"right and down in one frame", 0, 0, 1, 0xA, {"cue 0", "cue 0"}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page(c.layout, c.off, c.row);
    // Cleared for each case, because a delta left by an earlier blink would hide whether this one
    // wrote it.
    env()[kControllerLayoutDelta] = 0;
    Input(c.pressed);
    Lines acted;
    for (const std::string& line : calls) {
      // Only the sound cues show that a button acted; whatever else the call logs is left out of
      // the comparison.
      if (line.rfind("cue", 0) == 0) acted.push_back(line);
    }
    EXPECT_EQ(acted, c.calls);
    EXPECT_EQ(s32{P().vibration_off()}, c.off_after);
    EXPECT_EQ(S().first(), c.row_after);
    EXPECT_EQ(u32{S().step()}, c.step);
    EXPECT_EQ(s32{env()[kControllerLayoutDelta]}, c.delta);
    EXPECT_EQ(s32{P().layout()}, c.layout) << "the layout changes only in the blink";
    // Checked only when up or down was pressed. The left arrow has its mode 1 on the layout row
    // and 200 on the vibration row.
    if ((c.pressed & 0x3) != 0) {
      EXPECT_EQ(u32{P().arrows()[0].mode()}, c.row_after == 0 ? 1u : 200u);
    }
  }
  Page(1, 0, 0);
  S().ready() = 0;
  Input(0x80 | 0x1000 | 0x8);
  EXPECT_TRUE(calls.empty()) << "input off";
  EXPECT_EQ(u32{S().step()}, 0u);
}

TEST_F(ControllerSettings, BackKeepsOnlyTheVibrationAndConfirmStoresBoth) {
  Stored(2, 1);
  // The page's layout 0 differs from the stored 2, so a back that stored the layout would show.
  Page(0, 0, 1);
  Input(0x80);
  EXPECT_EQ(u32{Settings()[1]}, 2u) << "a changed layout is dropped";
  EXPECT_EQ(u32{Settings()[2]}, 0u);
  EXPECT_EQ(s32{env()[kRumbleOption]}, 0);
  EXPECT_EQ(u32{env()[kControllerExitReason]}, 1u);
  EXPECT_EQ(u32{S().step()}, 6u);

  Page(1, 1, 1);
  Input(0x10);
  EXPECT_EQ(u32{Settings()[1]}, 1u);
  EXPECT_EQ(u32{Settings()[2]}, 1u);
  EXPECT_EQ(s32{env()[kRumbleOption]}, 1);
  EXPECT_EQ(u32{env()[kControllerExitReason]}, 0u);
  // The first step takes up the exit reason and sets it back to 255; the second makes the options
  // menu. No time needs to pass for either.
  Step(0);
  EXPECT_EQ(u32{S().step()}, 7u);
  EXPECT_EQ(u32{env()[kControllerExitReason]}, 255u);
  Step(0);
  EXPECT_EQ(calls, Lines{"options menu row 1"});
  // The menu made on leaving belongs to the test by now, so it is freed with the guest's own
  // delete.
  CallCdecl<void>(sym::game::CrtOperatorDelete.address, u32{S().successor()});
}

TEST_F(ControllerSettings, TheLayoutChangesInTheBlinkOfFortyMillisecondSteps) {
  Page(1, 0, 0);
  Input(0x8);
  ASSERT_EQ(u32{S().step()}, 10u);
  struct Seen {
    s32 layout;
    u32 label, icon_a, icon_b;
  };
  std::vector<Seen> seen;
  // Time adds up over the frames: 40 ms is not above 40, and 1 ms more makes 41 and moves the
  // blink on. After that each 41 ms frame is one blink step, and the layout goes from 1 to 2 in
  // the middle of them.
  for (const u32 dt : {40u, 1u, 41u, 41u, 41u}) {
    Step(dt);
    const ControllerSettingsScreen p = P();
    seen.push_back({p.layout(), p.callout_label().mode(), p.callout_icons()[0].mode(),
                    p.callout_icons()[1].mode()});
  }
  EXPECT_EQ(seen[0].label, 0u) << "40 ms is not above the step";
  EXPECT_EQ(seen[0].icon_b, 200u) << "the second icon on every call";
  EXPECT_EQ(seen[1].label, 40u);
  EXPECT_EQ(seen[1].layout, 1);
  EXPECT_EQ(seen[2].layout, 2);
  EXPECT_EQ(seen[2].label, 200u);
  EXPECT_EQ(seen[3].label, 200u);
  EXPECT_EQ(seen[4].label, 0u);
  EXPECT_EQ(seen[4].icon_a, 0u);
  EXPECT_EQ(seen[4].icon_b, 0u);
  EXPECT_EQ(u32{S().step()}, 11u);
  EXPECT_EQ(u32{env()[kControllerLayoutStep]}, 0u);
  // The blink ends in step 11, and one more call, even of 0 ms, gives the page back to the input.
  Step(0);
  EXPECT_EQ(u32{S().step()}, 0u);
  EXPECT_EQ(u32{S().ready()}, 1u);
}

TEST_F(ControllerSettings, DefaultsChangeThePageOnlyAndBackStoresTheirVibration) {
  Stored(2, 1);
  Page(2, 1, 0);
  Input(0x20);
  // Four frames of 41 ms carry the defaults blink from step 13 all the way to step 0.
  for (u32 i = 0; i < 4; ++i) Step(41);
  EXPECT_EQ(s32{P().layout()}, 0);
  EXPECT_EQ(s32{P().vibration_off()}, 0);
  EXPECT_EQ(u32{S().step()}, 0u);
  EXPECT_EQ(u32{S().ready()}, 1u);
  EXPECT_EQ(u32{Settings()[1]}, 2u) << "not stored";
  Input(0x80);
  EXPECT_EQ(u32{Settings()[1]}, 2u);
  EXPECT_EQ(u32{Settings()[2]}, 0u) << "back stores the vibration";
}

TEST_F(ControllerSettings, DrawPlacesTheLayoutsCallouts) {
  S().state() = 1;
  Page(1, 0, 0);
  Call(sym::game::ControllerSettingsDraw.address);
  // Ten fixed lines, six for each of the seven callouts, and the panels: 10 + 42 + 1 = 53.
  ASSERT_EQ(calls.size(), 10u + 7u * 6u + 1u);
  // Widgets are 80 bytes apart, so +2264 is the second vibration value, and +2024 is the second
  // picture, drawn well before the first at +1944.
  EXPECT_EQ(Lines(calls.begin(), calls.begin() + 10),
            (Lines{"screen +1464", "draw +1544", "draw +1704", "draw +2184", "draw +2264",
                   "draw +1784", "draw +1864", "draw +2024", "draw +2104", "draw +1944"}));
  // Callout 2 of layout 1: button 3 at (1.5, 0.25), icons 2 and 3.
  EXPECT_EQ(Lines(calls.begin() + 22, calls.begin() + 28),
            (Lines{"at +2344 1.5 0.25", "draw +2344", "place +2424 1.625 0.3125 2 -2 2 2",
                   "draw +2424", "place +2504 1.75 0.75 3 -2 2 2", "draw +2504"}));
  EXPECT_EQ(calls.back(), "panels +656");
}

}  // namespace
}  // namespace qv::game::controller_settings_test
