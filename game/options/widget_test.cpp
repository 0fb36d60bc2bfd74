// The widget's setters: the texture resolved from its slot, the position sized to the
// picture in steps of the size quantum, the scale, the texture coordinates and the
// corner colours.

#include "game/options/widget.h"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "game/options/image_data.h"
#include "game/options/testing/options_fixture.h"
#include "game/options/texture_slots.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/options.h"

namespace qv::game::widget_test {
namespace {

using testing::Fake;
using testing::OptionsFixture;

using Widgets = OptionsFixture;

TEST_F(Widgets, WidgetSetValueResolvesFromTheSlotThenByLoading) {
  const auto w = Widget();
  const u32 loaded = Texture(8, 8);
  SetSlotTexture(5, loaded);
  EXPECT_EQ(CallThiscall(sym::game::WidgetSetValue.address, w.address, 5), 1u);
  EXPECT_EQ(W(w).image_id(), 5);
  EXPECT_EQ(W(w).texture(), loaded);
  EXPECT_TRUE(Loads().empty()) << "a loaded slot is not loaded again";

  // Slot 6 holds no texture yet, so this call has to take the loading path.
  const u32 on_disc = Texture(4, 4);
  Loadable(6, on_disc);
  EXPECT_EQ(CallThiscall(sym::game::WidgetSetValue.address, w.address, 6), 1u);
  EXPECT_EQ(W(w).texture(), on_disc);
  EXPECT_EQ(Loads(), (std::vector<s32>{6}));

  // An unloadable slot: texture 0, result 0.
  EXPECT_EQ(CallThiscall(sym::game::WidgetSetValue.address, w.address, 7), 0u);
  EXPECT_EQ(W(w).texture(), 0u);

  // -1 keeps the texture as it was.
  W(w).texture() = loaded;
  // The call for slot 7 left the texture at 0, so a non-zero one is planted first; otherwise
  // keeping it and clearing it would look the same. The id is stored although the result is 0.
  EXPECT_EQ(CallThiscall(sym::game::WidgetSetValue.address, w.address, -1), 0u);
  EXPECT_EQ(W(w).image_id(), -1);
  EXPECT_EQ(W(w).texture(), loaded);
  // The log covers the whole test: the failed try at 7 is in it, while 5 and -1 never reached the
  // loader.
  EXPECT_EQ(Loads(), (std::vector<s32>{6, 7}));
}

TEST_F(Widgets, WidgetSetPositionSizesInWholeQuantaNeverAboveThePicture) {
  const auto w = Widget();
  CallThiscall<void>(sym::game::WidgetSetPosition.address, w.address, 0.25f, 0.5f);
  EXPECT_EQ(f32{W(w).x()}, 0.25f);
  EXPECT_EQ(f32{W(w).y()}, 0.5f);
  EXPECT_EQ(f32{W(w).x_scale()}, 1.0f) << "no texture: the size stays";
  EXPECT_EQ(f32{W(w).y_scale()}, 1.0f);

  for (const s32 texels : {1, 10, 33, 100, 639, 640, 1000}) {
    SCOPED_TRACE(texels);
    W(w).texture() = Texture(texels, texels);
    CallThiscall<void>(sym::game::WidgetSetPosition.address, w.address, 0.0f, 0.0f);
    // The picture is square, so one texel count tests both axes, each against its own reference
    // extent.
    for (const auto& [size, ref] : {std::pair{f32{W(w).x_scale()}, testing::kTestRefWidth},
                                    std::pair{f32{W(w).y_scale()}, testing::kTestRefHeight}}) {
      const f32 steps = size * testing::kTestSizeQuantum;
      EXPECT_EQ(steps, std::floor(steps)) << "a whole number of quanta";
      EXPECT_LE(size, static_cast<f32>(texels) / ref);
      // With the line above, this leaves one answer, the ratio rounded down to a quantum: at 10
      // quanta to the unit, 0.37 would have to give 0.3, and anything below 0.1 a size of 0.
      EXPECT_GT(size + 1.0f / testing::kTestSizeQuantum, static_cast<f32>(texels) / ref);
    }
  }
}

TEST_F(Widgets, WidgetSetScaleGivesItsBitsAndTheOtherSetters) {
  const auto w = Widget();
  // The float comes back as raw bits in an integer result: 0x3FC00000 for 1.5, not 1.
  EXPECT_EQ(CallThiscall(sym::game::WidgetSetScale.address, w.address, 1.5f),
            std::bit_cast<u32>(1.5f));
  EXPECT_EQ(f32{W(w).x_factor()}, 1.5f);
  EXPECT_EQ(f32{W(w).y_factor()}, 1.5f);

  // This setter takes the address of the coordinate block inside the widget, not the widget's own.
  const u32 coords = W(w).tex_coords().Address();
  EXPECT_EQ(
      CallThiscall(sym::game::WidgetSetParams.address, coords, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u),
      coords);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(W(w).tex_coords().words()[i], i + 1);

  const u32 quad = Allocate(QuadColours::kSize);
  EXPECT_EQ(CallThiscall(sym::game::QuadColoursSetWhite.address, quad), quad);
  CallThiscall<void>(sym::game::QuadSetRed.address, quad, 0x11);
  CallThiscall<void>(sym::game::QuadSetGreen.address, quad, 0x22);
  // Red is the lowest byte of the little-endian word and green the next, so blue and alpha keep
  // white's 0xFF at each corner.
  for (u32 c = 0; c < 4; ++c) EXPECT_EQ(env().Load<u32>(quad + 4 * c), 0xFFFF2211u) << c;

  // Releasing through the widget releases its slot.
  SetSlotTexture(9, Texture(2, 2));
  W(w).image_id() = 9;
  // The 7 shows that the release's result reaches the widget's caller.
  Fake<u32(u32)> release(sym::game::TextureRelease.address, [](u32) { return 7u; });
  EXPECT_EQ(CallThiscall(sym::game::WidgetReleaseTexture.address, w.address), 7u);
  Env g = env();
  EXPECT_EQ(TexSlotGet(g, 9), 0u);
}

}  // namespace
}  // namespace qv::game::widget_test
