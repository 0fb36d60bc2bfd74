// The main menu's drawing: nothing while the screen is not current, the backdrop, the
// drifting drawables (at the limit, past it with a random height) and the drawing order.

#include "game/frontend/main_menu.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/options/image_data.h"
#include "game/shell/shell.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game::main_menu_test {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;

// Records the menu's outgoing calls as text lines, in call order, so a test compares a whole
// drawing or layout pass with one list. The menu starts out as the current screen, and tests clear
// state() to see what still runs when it isn't.
class MainMenuTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    PlantF32At(kFloatOne.address, 1.0f);
    PlantF32At(kPvsPercentScale.address, 50.0f);
    // Drifter i moves by 0.25 * (i + 1) a draw and restarts at x = -0.5 - i, so the four have
    // distinct steps and restart points and a mixed-up index shows in the log.
    for (u32 i = 0; i < 4; ++i) {
      PlantF32At(kMenuDriftSteps + 4 * i, 0.25f * static_cast<f32>(i + 1));
      PlantF32At(kMenuDriftRestartX + 4 * i, -0.5f - static_cast<f32>(i));
    }
    menu = Allocate(MainMenu::kSize);
    M().base().state() = 1;
    // Answers from the menu's own memory instead of a constant, so a test can switch drawing off
    // by changing the state.
    Add<u32(u32)>(sym::game::ScreenGetState.address,
                  [](Env& g, u32 self) { return g.Load<u32>(self + 652); });
    Add<void(u32, u32, f32), Convention::kCdecl>(
        sym::game::DrawWidgetGraphics.address, [this](Env& g, u32 rect, u32 colours, f32) {
          // Logs the four rectangle floats, then the 16 colour bytes in groups of four, with a
          // space before a group and dots inside it.
          std::string line = "fill " + F(g.Load<f32>(rect)) + "," + F(g.Load<f32>(rect + 4)) + "," +
                             F(g.Load<f32>(rect + 8)) + "," + F(g.Load<f32>(rect + 12));
          for (u32 k = 0; k < 16; ++k) {
            line += (k % 4 == 0 ? " " : ".") + std::to_string(g.Load<u8>(colours + k));
          }
          lines.push_back(line);
        });
    Add<u32(u32)>(sym::game::WidgetDraw.address, [this](Env& g, u32 self) {
      const u32 k = (self - M().widgets().Address()) / 80;
      lines.push_back(
          "w" + std::to_string(k) +
          (k >= 16 && k < 20 ? " " + F(g.Load<f32>(self)) + "," + F(g.Load<f32>(self + 4)) : ""));
      return 0u;
    });
    // The prompt has to receive the menu itself and the panels the object 656 bytes into it.
    // Another pointer logs "?" and fails the comparison.
    Add<void(u32)>(sym::game::DrawPrompt.address,
                   [this](Env&, u32 self) { lines.push_back(self == menu ? "prompt" : "?"); });
    Add<void(u32)>(sym::game::FrontEndDrawPanels.address, [this](Env&, u32 self) {
      lines.push_back(self == menu + 656 ? "panels" : "?");
    });
    // Logged as well, so the list shows that a random number is drawn just for the drifters that
    // restart, right before they are drawn.
    Add<u32(), Convention::kCdecl>(sym::game::Random.address, [this](Env&) {
      lines.push_back("random");
      return random;
    });
  }
  template <class Signature, Convention C = kThis, class F>
  void Add(u32 entry, F body) {
    fakes.push_back(std::make_shared<Fake<Signature, C>>(entry, body));
  }
  static std::string F(f64 v) { return testing::DrawnNumber(v); }
  MainMenu M() { return env()[Guest<MainMenu>{menu}]; }
  // The log is cleared first, so the result covers one draw. Widget positions are not reset: a
  // second Draw goes on from where the first left the drifters.
  std::vector<std::string> Draw() {
    lines.clear();
    CallThiscall<void>(sym::game::DrawMainMenuScreen.address, menu);
    return lines;
  }

  u32 menu = 0;
  u32 random = 0;
  std::vector<std::string> lines;
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(MainMenuTest, DrawMainMenuScreenDrawsTheBackdropDriftersAndWidgetsInOrder) {
  // Drifter 0 below the limit, 1 at it (still moving on), 2 past it, 3 past it with a
  // random multiple of 100.
  const f32 x[4] = {0.0f, 1.0f, 1.5f, 2.0f};
  for (u32 i = 0; i < 4; ++i) {
    M().widgets()[16 + i].x() = x[i];
    M().widgets()[16 + i].y() = 0.75f;
  }
  random = 325;
  std::vector<std::string> seen = Draw();
  // Drifter 0 moves from 0 to 0.25. Drifter 1 stands exactly at the limit of 1 and still moves, to
  // 1.5. Drifter 2 is past it and restarts at -2.5 with a height of 325 % 100 = 25, over 50, which
  // is 0.5. Widget 27 comes before 20 to 26, so those are drawn over it.
  const std::vector<std::string> expected = {
      "fill 0,0,1,1 255.255.255.255 255.255.255.255 136.196.239.255 136.196.239.255",
      "w16 0.25,0.75",
      "w17 1.5,0.75",
      "random",
      "w18 -2.5,0.5",
      "random",
      "w19 -3.5,0.5",
      "w27",
      "w20",
      "w21",
      "w22",
      "w23",
      "w24",
      "w25",
      "w26",
      "w0",
      "w3",
      "w4",
      "w5",
      "w6",
      "w7",
      "w8",
      "w1",
      "w29",
      "prompt",
      "panels"};
  EXPECT_EQ(seen, expected);
  random = 300;
  M().widgets()[19].x() = 1.25f;
  seen = Draw();
  // Index 0 is the backdrop. Drifter 0 goes on from 0.25 to 0.5, while drifter 1, left at 1.5 by
  // the first draw, now restarts; 300 % 100 is 0, so its height is 0.
  EXPECT_EQ(seen[1], "w16 0.5,0.75");
  EXPECT_EQ(seen[2], "random");
  EXPECT_EQ(seen[3], "w17 -1.5,0");
}

TEST_F(MainMenuTest, DrawMainMenuScreenDrawsNothingWhileTheScreenIsNotCurrent) {
  M().base().state() = 0;
  M().widgets()[16].x() = 0.5f;
  EXPECT_TRUE(Draw().empty());
  // The drift is part of drawing, so a screen that isn't current keeps its drifters where they
  // are.
  EXPECT_EQ(f32{M().widgets()[16].x()}, 0.5f);
}

// The layout's calls in order, over planted tables.
TEST_F(MainMenuTest, MainMenuBuildLaysEveryWidgetOutInOrder) {
  PlantF32At(kAtlasScale.address, 2.0f);
  PlantF32At(kScreenWidthDivisor.address, 52.0f);
  PlantF32At(kGridPitchMargin.address, 2.0f);
  PlantF32At(kMenuPanelLift.address, 0.25f);
  PlantF32At(kBodyColourFade.address, 3.0f);
  for (u32 j = 0; j < 6; ++j) {
    PlantF32At(kMenuItemPositions + 8 * j, 0.125f * static_cast<f32>(j));
    PlantF32At(kMenuItemPositions + 8 * j + 4, 0.5f + static_cast<f32>(j));
    // The second byte is 0xFF to show that rectangle bytes are read as signed: the expected frame
    // has -1 there, not 255. The y planted above is unused in the layout, which places all six
    // items at -1.
    PlantByteTableAt(kMenuItemRects + 4 * j, {u8(j), u8(0xFF), 4, 5});
  }
  for (u32 j = 0; j < 4; ++j) {
    PlantF32At(kMenuDecorationPositions + 8 * j, static_cast<f32>(j));
    PlantF32At(kMenuDecorationPositions + 8 * j + 4, 0.5f * static_cast<f32>(j));
    PlantByteTableAt(kMenuDecorationRects + 4 * j, {1, 2, 3, u8(j)});
  }
  for (u32 b = 0; b < 8; ++b) {
    PlantF32At(kMenuLogoPositions + 8 * b, 0.5f * static_cast<f32>(b));
    PlantF32At(kMenuLogoPositions + 8 * b + 4, 0.25f);
  }
  auto name = [this](u32 at) { return "w" + std::to_string((at - M().widgets().Address()) / 80); };
  Add<u32(u32, s32)>(sym::game::WidgetSetValue.address, [&, this](Env&, u32 self, s32 v) {
    lines.push_back("value " + name(self) + " " + std::to_string(v));
    return self;
  });
  using Six = void(u32, f32, f32, f32, f32, f32, f32);
  // Both entries share one body and differ by the word logged. That word is copied into the
  // closure because the fake outlives the loop step; name is held by reference, which is fine
  // while the test body runs.
  for (const auto& [entry, what] : {std::pair{sym::game::WidgetPlaceSprite.address, "frame"},
                                    {sym::game::WidgetPlaceSpriteInset.address, "panel"}}) {
    Add<Six>(entry, [&, this, what = std::string(what)](Env& g, u32 self, f32 a, f32 b, f32 c,
                                                        f32 d, f32 e, f32 f) {
      lines.push_back(what + " " + name(self) + " " + F(a) + "," + F(b) + "," + F(c) + "," + F(d) +
                      "," + F(e) + "," + F(f));
      // The layout reads the panel's size back after this call, so the fake has to store one.
      // Sizes 0.5 and 0.25 times the planted 3 give the scales 1.5 and 0.75 checked at the end.
      if (what == "panel") {
        g.Store<f32>(self + 8, 0.5f);
        g.Store<f32>(self + 12, 0.25f);
      }
    });
  }
  Add<void(u32, f32, f32, f32, f32)>(
      sym::game::FrontEndComputeLayoutScaled.address,
      [&, this](Env&, u32 self, f32 x, f32 y, f32 w, f32 h) {
        lines.push_back("layout " + name(self) + " " + F(x) + "," + F(y) + "," + F(w) + "," + F(h));
      });
  Add<void(u32, f32, f32, f32, f32, s32)>(
      sym::game::BuildFrameGeometryScaled.address,
      [&, this](Env&, u32 self, f32 u, f32 v, f32 w, f32 h, s32 flag) {
        lines.push_back("geometry " + name(self) + " " + F(u) + "," + F(v) + "," + F(w) + "," +
                        F(h) + " " + std::to_string(flag));
      });
  Add<void(), Convention::kCdecl>(sym::game::DisableAudio.address,
                                  [this](Env&) { lines.push_back("audio off"); });
  // Set to 1 beforehand so that the 0 read at the end shows the build turning input off.
  M().base().ready() = 1;
  CallThiscall<void>(sym::game::MainMenuBuild.address, menu);

  std::vector<std::string> expected;
  for (const char* k : {"1", "29", "0"}) expected.push_back(std::string("value w") + k + " 2");
  for (const u32 k :
       {16, 17, 18, 19, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 25, 26}) {
    expected.push_back("value w" + std::to_string(k) + " 1");
  }
  expected.push_back("value w27 2");
  // x = (1 - 2 x 13 / 52) / 2.
  expected.insert(expected.end(),
                  {"layout w1 0.25,0.5,13,2", "geometry w1 27,0,2,13 1", "layout w29 0.1,0.05,32,3",
                   "geometry w29 29,0,3,32 1", "panel w0 0.08,0.3,0,24,29,7"});
  for (u32 j = 0; j < 6; ++j) {
    expected.push_back("frame w" + std::to_string(3 + j) + " " + F(0.125f * static_cast<f32>(j)) +
                       ",-1," + std::to_string(j) + ",-1,4,5");
  }
  expected.push_back("frame w9 0.4125,-1,18,9,7,3");
  for (u32 j = 0; j < 4; ++j) {
    expected.push_back("frame w" + std::to_string(16 + j) + " " + std::to_string(j) + "," +
                       F(0.5f * static_cast<f32>(j)) + ",1,2,3," + std::to_string(j));
  }
  // These rectangles come from the layout code and not from a planted table; the positions alone
  // are planted for the eight logo widgets.
  const char* logo[] = {"0,0,6,6",  "6,0,7,6", "13,0,6,6", "19,0,7,6",
                        "26,0,6,6", "0,6,7,7", "7,6,7,6",  "0,0,27,24"};
  for (u32 b = 0; b < 8; ++b) {
    expected.push_back("frame w" + std::to_string(20 + b) + " " + F(0.5f * static_cast<f32>(b)) +
                       ",0.25," + logo[b]);
  }
  expected.push_back("audio off");
  // Stops the test on a length mismatch, since the loop below indexes both lists by the same i.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;

  const MainMenu m = M();
  EXPECT_EQ(u32{m.byte3864()}, 14u);
  EXPECT_EQ(u32{m.word3868()}, 140u);
  EXPECT_EQ(u32{m.item_done()}, 0u);
  EXPECT_EQ(f32{m.panel_lift()}, 0.05f);
  EXPECT_EQ(f32{m.widgets()[0].x_scale()}, 1.5f);
  EXPECT_EQ(f32{m.widgets()[0].y_scale()}, 0.75f);
  EXPECT_EQ(u32{m.base().ready()}, 0u);
  for (const u32 k : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 29}) {
    EXPECT_EQ(u32{m.widgets()[k].mode()}, 200u) << k;
  }
}

TEST_F(MainMenuTest, MainMenuAnimateBackgroundBobsTheLettersUnderBothPrecisions) {
  for (u32 b = 0; b < 7; ++b) PlantF32At(kMenuLogoPositions + 8 * b + 4, 0.5f);
  const u32 game_state_code = game_state + 376;
  env().Store<u32>(game_state_code, 502);
  M().base().first() = -1;
  const f64 period[7] = {2000, 2200, 2300, 1900, 2050, 2100, 2000};
  const f64 phase[7] = {0, 0.68, 1.25, 3.58, 5.12, 6, 2};
  const f64 divisor[7] = {80, 70, 76, 82, 74, 80, 66};
  // These are x87 control words: 0x027F selects double precision and 0x007F single. The result has
  // to match in both, because guest arithmetic rounds its intermediate steps by this setting.
  for (const u16 control : {u16{0x027F}, u16{0x007F}}) {
    SCOPED_TRACE(control);
    ctx.fpu_control = control;
    // Put back for each round, so both precisions start from the same clock. The frame adds 133 -
    // 100 = 33, and the letters are placed with the new value, 1033.
    env()[kMenuWaveClock] = 1000;
    const Shell shell = env()[CurrentShell(env())];
    shell.previous_frame_time() = 100;
    shell.frame_time() = 133;
    CallThiscall<void>(sym::game::MainMenuAnimateBackground.address, menu);
    EXPECT_EQ(env()[kMenuWaveClock], 1033u);
    for (u32 b = 0; b < 7; ++b) {
      const f64 a = 1033.0 / period[b] + phase[b];
      // Each letter swings around its planted height of 0.5 with its own period, phase and size.
      // For letter 0, sin(1033 / 2000) / 80 is about 0.0062, so it sits near 0.5062.
      f64 want = std::sin(a) / divisor[b] + 0.5;
      if (control == 0x007F) {
        // Each step rounded to single precision.
        const f32 a1 = static_cast<f32>(static_cast<f32>(1033.0 / period[b]) + phase[b]);
        const f32 s = static_cast<f32>(std::sin(static_cast<f64>(a1)));
        want = static_cast<f32>(static_cast<f32>(s / divisor[b]) + 0.5);
      }
      EXPECT_EQ(f32{M().widgets()[20 + b].y()}, static_cast<f32>(want)) << b;
    }
  }
  // The cursor is at -1, the title, so the 502 stored before the loop has gone back to 501.
  EXPECT_EQ(env().Load<u32>(game_state_code), 501u);
}

// The clock runs while the screen is not current; the letters stay. The code is 502 away
// from the title and back to 501 only from 502.
TEST_F(MainMenuTest, MainMenuAnimateBackgroundKeepsTheClockAndSetsTheStateCode) {
  struct Case {
    s32 cursor;
    u32 before, after;
  };
  // The state is 0 in all five rows, so the code is updated even while the screen isn't current.
  // The 7 at cursor -1 shows that the title leaves other codes alone, while at cursor 104 the same
  // 7 becomes 502.
  for (const Case& c : {Case{0, 501, 502}, Case{104, 7, 502}, Case{-1, 502, 501}, Case{-1, 7, 7},
                        Case{-1, 501, 501}}) {
    SCOPED_TRACE(c.cursor);
    M().base().state() = 0;
    M().base().first() = c.cursor;
    M().widgets()[20].y() = 0.125f;
    env().Store<u32>(game_state + 376, c.before);
    // The clock is unsigned 32-bit and wraps: 0xFFFFFFF0 plus a frame of 0x20 gives 0x10.
    env()[kMenuWaveClock] = 0xFFFFFFF0;
    const Shell shell = env()[CurrentShell(env())];
    shell.previous_frame_time() = 0;
    shell.frame_time() = 0x20;
    CallThiscall<void>(sym::game::MainMenuAnimateBackground.address, menu);
    EXPECT_EQ(env()[kMenuWaveClock], 0x10u);
    EXPECT_EQ(f32{M().widgets()[20].y()}, 0.125f);
    EXPECT_EQ(env().Load<u32>(game_state + 376), c.after);
  }
}

}  // namespace
}  // namespace qv::game::main_menu_test
