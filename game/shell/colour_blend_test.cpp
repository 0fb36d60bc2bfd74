// The colour blend through HSV with placeholder constants that agree with each other
// (channels in 0..65535, hue in 0..1, six sectors): t = 1 and t = 0, a grey staying grey,
// B's alpha always; the hue of the primaries and the wrap of a negative hue; a hue past
// the last sector leaving the output.

#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/game/shell.h"

namespace qv::game::colour_blend_test {
namespace {

using testing::GameFixture;

class Colours : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    PlantF32At(0x2B9BDC, 1.0f / 255);      // byte to unit
    PlantF32At(0x2B9BD0, 255.0f);          // unit to byte
    PlantF32At(0x2B97BC, 0.5f);            // rounding addend
    PlantF32At(0x2B9BD4, 1.0f);            // one
    PlantF32At(0x2B9BD8, 1.0f);            // saturation factor
    PlantF32At(0x2B9BE8, 65535.0f);        // channel scale
    PlantF32At(0x2B9BE4, 1.0f / 0x60000);  // hue scale
    PlantF32At(0x2B9BE0, 1.0f / 65536);    // fixed point to unit
    PlantF32At(0x2B9BEC, 6.0f);            // hue sectors
    PlantF32At(0x2B9B30, 0.0f);            // zero
  }
  Env E() { return Env{ctx, mem}; }
  u32 Working(f32 r, f32 g, f32 b) {
    const u32 at = Allocate(16);
    E().Store<f32>(at, r);
    E().Store<f32>(at + 4, g);
    E().Store<f32>(at + 8, b);
    E().Store<f32>(at + 12, 0.25f);
    return at;
  }
};

TEST_F(Colours, ColourBlendKeepsAsHueMixesTheValuesAndTakesBsAlpha) {
  struct Case {
    const char* what;
    std::array<u8, 4> a, b;
    f32 t;
    std::array<u8, 4> out;
  };
  const Case cases[] = {
      {"t 1: A's hue and value", {255, 0, 0, 10}, {0, 0, 128, 200}, 1.0f, {255, 0, 0, 200}},
      {"t 0: A's hue, B's value", {255, 0, 0, 10}, {0, 0, 128, 200}, 0.0f, {128, 0, 0, 200}},
      {"grey stays grey", {100, 100, 100, 1}, {0, 0, 0, 50}, 0.5f, {50, 50, 50, 50}},
      {"a grey B", {0, 255, 0, 0}, {77, 77, 77, 0}, 1.0f, {0, 255, 0, 0}},
  };
  for (const Case& c : cases) {
    const u32 a = PlantByteTable({c.a[0], c.a[1], c.a[2], c.a[3]});
    const u32 b = PlantByteTable({c.b[0], c.b[1], c.b[2], c.b[3]});
    const u32 out = Allocate(4);
    EXPECT_EQ(CallCdecl(sym::game::ColourBlend.address, a, b, c.t, out), 0u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(E().Load<u8>(out + i), c.out[i]) << c.what << " " << i;
  }
}

TEST_F(Colours, RgbToHsvHuesAndTheGreyThreshold) {
  struct Case {
    f32 r, g, b;
    bool grey;
    f32 hue, saturation;
  };
  const Case cases[] = {
      {1, 0, 0, false, 0, 1},
      {0, 1, 0, false, 1.0f / 3, 1},
      {0, 0, 1, false, 2.0f / 3, 1},
      {1, 1, 0, false, 1.0f / 6, 1},     // R is tested first
      {1, 0, 1, false, 5.0f / 6, 1},     // a negative hue wraps
      {0.5f, 0.48f, 0.5f, true, -1, 0},  // a difference below 3276.8 is a grey
      {0.5f, 0.44f, 0.5f, false, 5.0f / 6, 0.12f},
      {0.5f, 0.5f, 0.42f, false, 1.0f / 6, 0.16f},
  };
  for (const Case& c : cases) {
    const u32 hsv = Allocate(12);
    CallCdecl<void>(sym::game::RgbToHsv.address, Working(c.r, c.g, c.b), hsv);
    // The 16.16 steps are coarse for small differences.
    EXPECT_NEAR(E().Load<f32>(hsv), c.hue, c.grey ? 0 : 5e-3) << c.r << c.g << c.b;
    EXPECT_NEAR(E().Load<f32>(hsv + 4), c.saturation, 2e-3) << c.r << c.g << c.b;
    EXPECT_NEAR(E().Load<f32>(hsv + 8), std::max(c.r, std::max(c.g, c.b)), 1e-4);
  }
}

TEST_F(Colours, HsvToRgbSectorsAndAHuePastThem) {
  struct Case {
    f32 hue;
    std::array<f32, 3> rgb;
  };
  const Case cases[] = {
      {-1.0f, {1, 0.5f, 0.5f}},   // clamped to 0: red with t = p
      {0.25f, {0.75f, 1, 0.5f}},  // sector 1 halfway: (q, v, p)
      {0.75f, {0.75f, 0.5f, 1}},  // sector 4 halfway: (t, p, v)
      {2.0f, {9, 8, 7}},          // clamped to one: sector 6 leaves the output
  };
  for (const Case& c : cases) {
    const u32 out = Working(9, 8, 7);
    const u32 hsv = Allocate(12);
    E().Store<f32>(hsv, c.hue);
    E().Store<f32>(hsv + 4, 0.5f);
    E().Store<f32>(hsv + 8, 1.0f);
    CallCdecl<void>(sym::game::HsvToRgb.address, out, hsv);
    for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(E().Load<f32>(out + 4 * i), c.rgb[i], 1e-6) << c.hue;
    EXPECT_EQ(E().Load<f32>(out + 12), 0.25f);
  }
}

}  // namespace
}  // namespace qv::game::colour_blend_test
