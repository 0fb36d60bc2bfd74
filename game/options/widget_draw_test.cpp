// A widget drawn through its entry: the rectangle, colour and coordinates each effect mode
// hands to the quad on a scripted clock and planted constants, the shared clocks, the
// restarts, the flip's end and the unresolved texture.

#include "game/options/widget_draw.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/options/image_data.h"
#include "game/options/testing/options_fixture.h"
#include "symbols/game/options.h"

namespace qv::game::widget_draw_test {
namespace {

using testing::OptionsFixture;
using Lines = std::vector<std::string>;

constexpr s32 kSlot = 5;
constexpr u32 kLabels[kFixedZoomCount] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};

class WidgetDrawing : public OptionsFixture {
 protected:
  void SetUp() override {
    OptionsFixture::SetUp();
    Env g = env();
    g[kEffectTimeDivisor] = 1000.0;
    g[kBlinkNumerator] = 1000.0f;
    g[kZoomUnit] = 1.0f;
    g[kZoomCentring] = 0.5f;
    g[kDriftTimeDivisor] = 1000.0;
    g[kDriftFactor] = 1.0f;
    g[kEffectDivisor] = 2.0f;
    g[kFlipPhase1] = 10.0f;
    g[kFlipPhase2] = 20.0f;
    g[kFlipPhase3] = 30.0f;
    g[kPulseOffsetRise] = 0.25f;
    g[kPulseOffsetFall] = 0.75f;
    g[kZoomStep] = 0.125f;
    g[kPulseAStepFactor] = 20.0f;
    g[kPulseBStepFactor] = 40.0f;
    g[kDimDivisor] = 2.0f;
    // Modes 31 to 35 pick the bodies 1.3, 1.1, 1.5, 1.2, 1.4.
    const u32 table[kFixedZoomCount] = {0xA3, 0xA1, 0xA5, 0xA2, 0xA4};
    for (u32 i = 0; i < kFixedZoomCount; ++i) {
      g.Store<u32>(kFixedZoomTable + 4 * i, table[i]);
      g.Store<u32>(kFixedZoomLabels + 4 * i, kLabels[i]);
    }
    SetSlotTexture(kSlot, Texture(16, 16));
    Clock(1300, 1200);
  }
  Guest<Drawable> Drawn(u8 mode) {
    const auto w = Widget();
    const Drawable d = W(w);
    d.image_id() = kSlot;
    d.x() = 0.25f;
    d.y() = 0.25f;
    d.x_scale() = 0.5f;
    d.y_scale() = 0.25f;
    d.mode() = mode;
    return w;
  }
  u32 Draw(Guest<Drawable> w) { return CallThiscall(sym::game::WidgetDraw.address, w.address); }
  // The rectangle line of the last draw, or "" when nothing was drawn.
  std::string RectDrawn() {
    std::string rect;
    for (const std::string& line : layer->log) {
      if (line.rfind("rect", 0) == 0) rect = line;
    }
    layer->log.clear();
    return rect;
  }
  std::string Line(const char* head) {
    for (const std::string& line : layer->log) {
      if (line.rfind(head, 0) == 0) return line;
    }
    return "";
  }
};

TEST_F(WidgetDrawing, EachModesRectangleOnAScriptedClock) {
  // The frame's time and the drift's clock before the draw; each frame takes 100 ms.
  struct Case {
    u8 mode;
    const char* rect;
    u32 now = 1300;
    u32 drift = 0;
  };
  const Case cases[] = {
      {0, "rect 0.25 0.25 0.5 0.25"},
      {1, "rect 0.15 0.25 0.5 0.25"},  // o = 2 x (100 / A) x 0.5
      {2, "rect 0.35 0.25 0.5 0.25"},
      {3, "rect 0.25 0.15 0.5 0.25"},
      {4, "rect 0.25 0.35 0.5 0.25"},
      {5, ""},                                       // 100 mod 1000 is not above 500
      {6, "rect 0.275 0.25 0.5 0.25", 1050},         // q = 50: x += 0.025
      {6, "rect 0.25 0.3125 0.5 0.25", 1125},        // q = 125: y += 0.0625
      {6, "rect 0.125 0.25 0.5 0.25", 1250},         // q = 250: x -= 0.125
      {6, "rect 0.1 0.25 0.5 0.25"},                 // q = 300: x -= 0.15
      {6, "rect 0.25 0.0625 0.5 0.25", 1375},        // q = 375: y -= 0.1875
      {7, "rect 0.175 0.175 0.7 0.35"},              // zoom 1.4, then 100 ms of 0.00025
      {7, "rect 0.525 -0.05 0.7 0.35", 1300, 1400},  // t = 1500: y -= (2500 - t) k
      {7, "rect 0.7 0.275 0.7 0.35", 1300, 2700},    // t = 2800: 5000 - t, t - 2500
      {7, "rect 0.35 0.4 0.7 0.35", 1300, 4100},     // t = 4200: 5000 - t on both
      {9, "rect 0.25 0.25 0.5 0.25"},                // alpha only
      {15, "rect 0.245 0.255 0.51 0.24"},            // q = 500: f = 100, e = 0.005
      {10, "rect 0.40125 0.333125 0.1975 0.08375"},  // s = 1 - 5 x 0.125
      {22, "rect 0.22 0.2325 0.56 0.285"},           // s = 1.1, y and h the other way
      {23, "rect 0.375 0.3125 0.25 0.125"},          // zoom by the speed
      {25, "rect 0.25 0.25 0.5 0.25"},               // alpha only
      {28, "rect 0.25 0.254794 0.5 0.25"},           // sin(100 / 200) / 100
      {29, "rect 0.25 0.25 0.5 0.25"},               // colour only
      {31, "rect 0.175 0.25 0.65 0.325"},            // 1.3 by the table
      {32, "rect 0.225 0.25 0.55 0.275"},            // 1.1
      {35, "rect 0.15 0.25 0.7 0.35"},               // 1.4
      {40, "rect 0.25 0.3125 0.5 0.125"},
      {21, ""},
      {24, ""},
      {36, ""},
      {200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    SCOPED_TRACE(c.rect);
    Clock(c.now, c.now - 100);
    env()[kDriftClock] = c.drift;
    const auto w = Drawn(c.mode);
    EXPECT_EQ(Draw(w), 1u);
    EXPECT_EQ(RectDrawn(), c.rect);
  }
}

TEST_F(WidgetDrawing, AlphaPulsesAndTheDimmedColour) {
  const auto a = Drawn(9);
  W(a).restart() = 1;
  Draw(a);
  // After a restart: 140 - u, u = trunc(0.5 x 20) = 10; alpha 130 / 2 - 76 = -11.
  EXPECT_EQ(env()[kPulseAValue], 130);
  EXPECT_EQ(W(a).colour()[3], 0xF5);
  EXPECT_EQ(W(a).restart(), 0);
  EXPECT_EQ(Line("colours"), "colours FFFFFFF5 FFFFFFF5 FFFFFFF5 FFFFFFF5");
  layer->log.clear();

  const auto b = Drawn(25);
  Draw(b);  // u = 20, going down from 0: alpha -20 + 60
  EXPECT_EQ(env()[kPulseBValue], -20);
  EXPECT_EQ(W(b).colour()[3], 40);
  env()[kPulseBValue] = -55;
  Draw(b);
  EXPECT_EQ(env()[kPulseBUp], 1) << "below -49 it turns up";
  layer->log.clear();

  const auto d = Drawn(29);
  W(d).colour()[2] = 9;
  Draw(d);
  EXPECT_EQ(Line("colours"), "colours 7F7F04FF 7F7F04FF 7F7F04FF 7F7F04FF");
  EXPECT_EQ(W(d).colour()[0], 255) << "the widget keeps its colour";
}

TEST_F(WidgetDrawing, TwoScrollingWidgetsShareOneClockAndRestarts) {
  const auto a = Drawn(1);
  const auto b = Drawn(1);
  Draw(a);
  Draw(b);
  EXPECT_EQ(RectDrawn(), "rect 0.05 0.25 0.5 0.25") << "the second sees 200 ms";
  EXPECT_EQ(env()[kScrollClocks], 200u);

  // Only 1 restarts a scroll; any non-zero value restarts the blink and the drift.
  W(a).restart() = 2;
  Draw(a);
  EXPECT_EQ(env()[kScrollClocks], 300u);
  EXPECT_EQ(W(a).restart(), 2);
  W(a).restart() = 1;
  Draw(a);
  EXPECT_EQ(env()[kScrollClocks], 0u);
  EXPECT_EQ(W(a).restart(), 0);
  for (const auto& [mode, clock] : {std::pair{u8{5}, kBlinkClock}, {u8{7}, kDriftClock}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const auto w = Drawn(mode);
    Draw(w);
    EXPECT_EQ(env()[clock], 100u);
    W(w).restart() = 2;
    Draw(w);
    EXPECT_EQ(env()[clock], 0u);
    EXPECT_EQ(W(w).restart(), 0);
  }
}

TEST_F(WidgetDrawing, TheBlinkShowsInTheSecondQuarterAndAShortPeriodStaysDark) {
  const auto w = Drawn(5);
  env()[kBlinkClock] = 500;
  Draw(w);  // 600 mod 1000 > 500
  EXPECT_EQ(RectDrawn(), "rect 0.25 0.25 0.5 0.25");
  W(w).rate() = 600.0f;  // trunc(1000 / 600) = 1: no period
  EXPECT_EQ(Draw(w), 1u);
  EXPECT_EQ(RectDrawn(), "");
  EXPECT_EQ(env()[kBlinkClock], 700u) << "the clock still runs";
}

TEST_F(WidgetDrawing, TheFlipTurnsThePictureAndRestartsAfterItsEnd) {
  const auto w = Drawn(8);
  env()[kFlipProgress] = 15.0f;
  Draw(w);
  // H <= P < I: f = 0.025, y = 0.25 + 0.125 - 5 x 0.025 / 2, h = 0.125, upside down.
  EXPECT_EQ(Line("uvs"), "uvs 0 0 1 0 1 1 0 1");
  EXPECT_EQ(RectDrawn(), "rect 0.25 0.3125 0.5 0.125");
  EXPECT_EQ(f32{env()[kFlipProgress]}, 15.5f);

  env()[kFlipProgress] = 64.25f;  // past Q = 64: the last frame
  Draw(w);
  EXPECT_EQ(Line("uvs"), "uvs 0 1 1 1 1 0 0 0");
  EXPECT_EQ(RectDrawn(), "rect 0.25 -0.053125 0.5 0.85625");
  EXPECT_EQ(f32{env()[kFlipProgress]}, 0.0f);
  EXPECT_EQ(W(w).restart(), 1) << "the owner sees the end";
  Draw(w);
  EXPECT_EQ(W(w).restart(), 0);
  EXPECT_EQ(f32{env()[kFlipProgress]}, 0.5f);
}

TEST_F(WidgetDrawing, AnUnresolvedTextureDrawsNothingAndMovesNoClock) {
  for (const s32 slot : {-1, 7}) {
    SCOPED_TRACE(slot);
    const auto w = Drawn(1);
    W(w).image_id() = slot;
    EXPECT_EQ(Draw(w), 0u);
    EXPECT_TRUE(layer->log.empty());
    EXPECT_EQ(env()[kScrollClocks], 0u);
  }
}

TEST_F(WidgetDrawing, TheDefaultFrameHandsTheLayerItsCorners) {
  SetSlotTexture(20, Texture(32, 32));
  const auto w = Widget();
  CallThiscall<void>(sym::game::WidgetSetDefaultFrame.address, w.address);
  EXPECT_EQ(Draw(w), 1u);
  EXPECT_EQ(Line("uvs"), "uvs 0 0.8125 0.25 0.8125 0.25 0.5625 0 0.5625");
}

}  // namespace
}  // namespace qv::game::widget_draw_test
