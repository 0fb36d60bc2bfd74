// The 2-D frame's open and close, in the order of their states and transform calls, and the
// three quads: the fade's alpha, the full-screen placement, the outline and the rounded box.

#include "game/options/draw_2d.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/cameras.h"
#include "game/common/image_data.h"
#include "game/common/screen_fade.h"
#include "game/common/shared_settings.h"
#include "game/options/image_data.h"
#include "game/options/testing/options_fixture.h"
#include "game/records/world_root.h"
#include "symbols/game/options.h"

namespace qv::game::draw_2d_test {
namespace {

using testing::OptionsFixture;
using Lines = std::vector<std::string>;

// Draws through the options fixture's recording layer, whose log holds each engine call as a line
// of text. No view camera is planted here; a test that needs one calls ViewCamera.
class Draw2D : public OptionsFixture {
 protected:
  void SetUp() override {
    OptionsFixture::SetUp();
    Env g = env();
    // Turns the vertical axis over, which is why the expected y scale is negative.
    g[kView2DVertical] = -1.0f;
    g[kView2DDivisor] = 2.0f;
    g[kQuadLineFactor] = 0.5f;
    g[kDrawFont] = Allocate(9324);
  }
  // The window sizes differ from each other, so swapped axes would show, and they are exact in
  // binary, so the logged numbers are short.
  u32 ViewCamera(f32 near_clip) {
    const u32 at = Allocate(Camera::kSize);
    const Camera c = env()[Guest<Camera>{at}];
    c.near_clip() = near_clip;
    c.window_x() = 0.5f;
    c.window_y() = 0.75f;
    env()[kViewCamera] = at;
    return at;
  }
  // Sets the four floats that the quads read as a placement: the corner, then the size.
  Guest<Drawable> Placement(f32 x, f32 y, f32 w, f32 h) {
    const auto p = Widget();
    W(p).x() = x;
    W(p).y() = y;
    W(p).x_scale() = w;
    W(p).y_scale() = h;
    return p;
  }
};

// Used by both tests of the close, since it must log the same lines with or without an opening
// before it.
const Lines kCloseLines = {"state 8 1", "state 6 1", "state 7 2", "state 9 2", "state 12 1", "pop"};

TEST_F(Draw2D, OptionsApplyValuesSetsStatesTransformAndTextDefaultsInOrder) {
  ViewCamera(0.5f);
  // The close view needs both the level number and a world root, so both are planted.
  env().Store<u32>(kCurrentLevelNumber, 32);
  env()[kWorldRootPointer] = Guest<WorldRoot>{Allocate(64)};
  env()[kTextBackgroundOn] = 1;
  CallCdecl<void>(sym::game::OptionsApplyValues.address);
  // 1.5 is the near clip 0.5 plus one, and 1.05 follows as the level's own depth. The translation
  // is (1 - 0.5) / 2 = 0.25 and (1 + 0.75) / 2 = 0.875, using the scales 0.5 and -0.75 of the line
  // after it.
  EXPECT_EQ(layer->log,
            (Lines{"depth 1.5", "far 1000", "near 0.7", "depth 1.05", "state 8 0", "state 6 0",
                   "state 7 2", "state 9 1", "state 12 1", "state 10 5", "state 11 6", "state 1 0",
                   "push", "identity", "translate 0.25 0.875", "scale 0.5 -0.75",
                   "colours FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF"}));
  EXPECT_EQ(env()[kTextBackgroundOn], 0u) << "the text background off";
  EXPECT_EQ(f32{env()[kLastNearClip]}, 0.5f);

  // The same near clip again is not handed on; another level keeps the clip distances.
  layer->log.clear();
  env().Store<u32>(kCurrentLevelNumber, 5);
  CallCdecl<void>(sym::game::OptionsApplyValues.address);
  // The render states come first in the log only if no depth, far or near line was sent before
  // them.
  EXPECT_EQ(layer->log.front(), "state 8 0");

  layer->log.clear();
  CallCdecl<void>(sym::game::OptionsSetDefaults.address);
  EXPECT_EQ(layer->log, kCloseLines);
}

TEST_F(Draw2D, WithoutAViewCameraOnlyTheCloseRuns) {
  // Set beforehand so that the close, and not the starting value, accounts for the 0 checked at
  // the end.
  env()[kTextFlag] = 1;
  CallCdecl<void>(sym::game::OptionsApplyValues.address);
  EXPECT_TRUE(layer->log.empty());
  CallCdecl<void>(sym::game::OptionsSetDefaults.address);
  EXPECT_EQ(layer->log, kCloseLines);
  EXPECT_EQ(env()[kTextFlag], 0) << "the text flag cleared";
}

TEST_F(Draw2D, DrawTexturedQuadScalesTheAlphaByTheFadeAndReleasesTheTexture) {
  const auto w = Placement(0.25f, 0.5f, 0.5f, 0.25f);
  W(w).colour()[0] = 0x10;
  W(w).colour()[3] = 200;
  const ScreenFadeState fade = env()[kScreenFade];
  fade.second_level_flag() = 1;
  fade.second_level() = 128;
  // The texture is just a number that stands out in the log from the 0 that takes it off again.
  // Scales of 2 and 4 bring the size from 0.5 by 0.25 to 1 by 1.
  CallCdecl<void>(sym::game::DrawTexturedQuad.address, w.address, W(w).colour().Address(),
                  W(w).tex_coords().Address(), 0xAB00u, 2.0f, 4.0f);
  const std::string n = std::to_string(node);
  // Colours are logged as red, green, blue and alpha, so the last byte 64 is 100 in hex. The
  // second editable line shows that the node is opened again after the check for missing
  // arguments.
  EXPECT_EQ(layer->log, (Lines{"editable " + n, "reset " + n, "compact " + n, "editable " + n,
                               "colours 10FFFF64 10FFFF64 10FFFF64 10FFFF64", "rect 0.25 0.5 1 1",
                               "uvs 0 1 1 1 1 0 0 0", "texture 0000AB00", "fill",
                               "texture 00000000", "compact " + n}))
      << "alpha trunc(200 x 128 / 255) = 100";
  EXPECT_EQ(W(w).colour()[3], 200) << "the widget keeps its alpha";

  // Without the fade the widget's own colour; without a texture nothing is drawn.
  fade.second_level_flag() = 0;
  layer->log.clear();
  CallCdecl<void>(sym::game::DrawTexturedQuad.address, w.address, W(w).colour().Address(),
                  W(w).tex_coords().Address(), 0xAB00u, 1.0f, 1.0f);
  // C8 is 200 in hex, the widget's own alpha.
  EXPECT_EQ(layer->Draws()[0], "colours 10FFFFC8 10FFFFC8 10FFFFC8 10FFFFC8");
  layer->log.clear();
  CallCdecl<void>(sym::game::DrawTexturedQuad.address, w.address, W(w).colour().Address(),
                  W(w).tex_coords().Address(), 0u, 1.0f, 1.0f);
  // The three lines that empty the node are logged even when nothing is drawn.
  EXPECT_EQ(layer->log, (Lines{"editable " + n, "reset " + n, "compact " + n}));
}

TEST_F(Draw2D, DrawWidgetGraphicsAndDrawTextBlock) {
  const u32 colours = Allocate(16);
  // Stored low byte first, so corner i logs as its own number followed by 030201, and a change in
  // the order of the corners would show.
  for (u32 i = 0; i < 4; ++i) env().Store<u32>(colours + 4 * i, 0x01020300u + i);
  CallCdecl<void>(sym::game::DrawWidgetGraphics.address, Placement(0, 0, 1, 1).address, colours,
                  0.0f);
  EXPECT_EQ(layer->Draws(), (Lines{"rect -0.05 -0.05 1.1 1.1",
                                   "colours 00030201 01030201 02030201 03030201", "fill"}))
      << "the full-screen quad past the edges";
  layer->log.clear();
  // Half the height is enough to lose the full-screen case. The stroke is 0.25 times the line
  // factor 0.5, which is 0.125.
  CallCdecl<void>(sym::game::DrawWidgetGraphics.address, Placement(0, 0, 1, 0.5f).address, colours,
                  0.25f);
  EXPECT_EQ(layer->Draws(), (Lines{"rect 0 0 1 0.5", "colours 00030201 01030201 02030201 03030201",
                                   "stroke 0.125"}));
  layer->log.clear();
  // The same placement that was enlarged above, here with a corner size of 0.02 and a zero factor,
  // which fills.
  CallCdecl<void>(sym::game::DrawTextBlock.address, Placement(0, 0, 1, 1).address, 0.02f, colours,
                  0.0f);
  EXPECT_EQ(layer->Draws(),
            (Lines{"round 0 0 1 1 0.02", "colours 00030201 01030201 02030201 03030201", "fill"}))
      << "always the placement";
}

}  // namespace
}  // namespace qv::game::draw_2d_test
