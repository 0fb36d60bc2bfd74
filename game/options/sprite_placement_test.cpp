// Sprite placement: the corner texture coordinates of a texel rectangle for each sign of
// its extents, the inset, the second scale, the picture-less widget and the default frame.

#include "game/options/sprite_placement.h"

#include <array>
#include <bit>

#include <gtest/gtest.h>

#include "game/options/image_data.h"
#include "game/options/testing/options_fixture.h"
#include "symbols/game/options.h"

namespace qv::game::sprite_placement_test {
namespace {

using testing::OptionsFixture;

class SpritePlacement : public OptionsFixture {
 protected:
  std::array<f32, 8> Coords(Guest<Drawable> w) {
    std::array<f32, 8> c;
    for (u32 i = 0; i < 8; ++i) c[i] = std::bit_cast<f32>(u32{W(w).tex_coords().words()[i]});
    return c;
  }
  void Place(u32 entry, Guest<Drawable> w, f32 u, f32 v, f32 du, f32 dv) {
    CallThiscall<void>(entry, w.address, 0.1f, 0.2f, u, v, du, dv);
  }
};

TEST_F(SpritePlacement, WidgetPlaceSpriteCornersForEachSignOfTheRectangle) {
  struct Case {
    const char* what;
    f32 u, v, w, h;
    std::array<f32, 8> corners;  // normalised by 16 x 16
  };
  const Case cases[] = {
      {"8 x 8 at the origin", 0, 0, 8, 8, {0, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0}},
      // us = 0, vs = 8: zero width gives flag 0, differ 0: corner 1 = (us, vs).
      {"zero width", 0, 0, 0, 8, {0, 0.5f, 0, 0.5f, 0, 0, 0, 0}},
      // Zero height, positive width: differ 0, flag 1, exchanged: corner 1 = (us, vs).
      {"zero height", 4, 4, 8, 0, {0.25f, 0.25f, 0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.25f}},
      // w -8: flag 0, differ 0: the corners keep their order, u running right to left.
      {"mirrored", 8, 0, -8, 8, {0.5f, 0.5f, 0, 0.5f, 0, 0, 0.5f, 0}},
      {"upward extent", 0, 8, 8, -8, {0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto w = Widget();
    W(w).texture() = Texture(16, 16);
    Place(sym::game::WidgetPlaceSprite.address, w, c.u, c.v, c.w, c.h);
    EXPECT_EQ(Coords(w), c.corners);
    EXPECT_EQ(f32{W(w).x()}, 0.1f);
    EXPECT_EQ(f32{W(w).y()}, 0.2f);
  }
}

TEST_F(SpritePlacement, TheInsetShrinksAfterScalingAndTheTwinScalesByItsOwn) {
  const auto w = Widget();
  W(w).texture() = Texture(32, 32);
  env()[kAtlasScale] = 2.0f;
  // Scaled: (4, 16) over (16, -16), then one unit in on every side.
  Place(sym::game::WidgetPlaceSpriteInset.address, w, 2, 0, 8, 8);
  EXPECT_EQ(Coords(w), (std::array<f32, 8>{5 / 32.0f, 15 / 32.0f, 19 / 32.0f, 15 / 32.0f,
                                           19 / 32.0f, 1 / 32.0f, 5 / 32.0f, 1 / 32.0f}));
  // The size goes to the layout scaled: 16 texels over the reference width.
  EXPECT_EQ(f32{W(w).x_scale()}, 1.0f / 64.0f) << "trunc(16 / 640 x 64) / 64";

  env()[kAtlasScale] = 1.0f;  // the twin reads its own scale, 2 here
  Place(sym::game::WidgetPlaceSpriteAlt.address, w, 0, 0, 8, 8);
  EXPECT_EQ(Coords(w), (std::array<f32, 8>{0, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0}));
}

TEST_F(SpritePlacement, WithoutAPictureTheCoordinatesStay) {
  for (const bool raster_empty : {false, true}) {
    SCOPED_TRACE(raster_empty);
    const auto w = Widget();
    if (raster_empty) W(w).texture() = Texture(0, 16);
    const auto before = Coords(w);
    Place(sym::game::WidgetPlaceSprite.address, w, 1, 2, 3, 4);
    EXPECT_EQ(Coords(w), before);
    EXPECT_EQ(f32{W(w).x()}, 0.1f) << "still placed";
  }
}

TEST_F(SpritePlacement, WidgetSetDefaultFrameOverSlot20) {
  const auto w = Widget();
  SetSlotTexture(20, Texture(32, 32));
  CallThiscall<void>(sym::game::WidgetSetDefaultFrame.address, w.address);
  EXPECT_EQ(W(w).image_id(), 20);
  EXPECT_EQ(f32{W(w).x()}, -1.0f);
  EXPECT_EQ(f32{W(w).y()}, -1.0f);
  EXPECT_EQ(Coords(w),
            (std::array<f32, 8>{0, 0.8125f, 0.25f, 0.8125f, 0.25f, 0.5625f, 0, 0.5625f}));
  // Through the setter with the slot and the rectangle together.
  const auto v = Widget();
  CallThiscall<void>(sym::game::WidgetSetValuePlaceSprite.address, v.address, 20, -1.0f, -1.0f,
                     0.0f, 18.0f, 8.0f, 8.0f);
  EXPECT_EQ(Coords(v), Coords(w));
}

}  // namespace
}  // namespace qv::game::sprite_placement_test
