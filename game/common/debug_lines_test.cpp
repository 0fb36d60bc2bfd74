// Debug lines and screen rectangles: the outlines' shared frame and index lists, the
// default colour, a NULL box, a failed transform, the screen quad's corners and the raster
// passes' states.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/draw_fakes.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/common.h"

namespace qv::game::debug_lines_test {
namespace {

using testing::DrawFakes;
using testing::Fake;
using testing::GameFixture;
using Lines = std::vector<std::string>;

// Plants the image's float one and replaces the engine's drawing calls with recorders, whose log,
// batches and indices the tests then inspect.
class DebugLines : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    PlantF32At(0x2B9BD4, 1.0f);
    draw = std::make_unique<DrawFakes>();
  }
  Env E() { return Env{ctx, mem}; }
  u32 Points(std::initializer_list<f32> values) {
    const u32 at = Allocate(static_cast<u32>(values.size()) * 4);
    u32 i = 0;
    for (const f32 v : values) E().Store<f32>(at + 4 * i++, v);
    return at;
  }
  std::unique_ptr<DrawFakes> draw;
};

// Reads one float of a recorded vertex by its place in the 36-byte layout; fields 0 to 2 are x, y
// and z.
f32 X(const std::vector<u8>& v, u32 i, u32 field) {
  return DrawFakes::F32At(v, 36 * i + 4 * field);
}

TEST_F(DebugLines, DrawBoxOutlineCornersIndicesAndDefaultColour) {
  // High corner first, then low, with six different numbers so that a swapped axis or corner
  // cannot pass.
  const u32 box = Points({4, 5, 6, 1, 2, 3});
  EXPECT_EQ(CallCdecl(sym::game::DrawBoxOutline.address, box, 0x5000u, 0u), 1u);
  // The transform entry shows vertex count and flags, the indexed entry the primitive type and
  // index count: 24 indices for 12 edges.
  EXPECT_EQ(draw->log,
            (Lines{"state 7 1", "state 1 0", "transform 8 2", "indexed 1 24", "end", "state 7 2"}));
  const std::vector<u8>& v = draw->batches.at(0).vertices;
  EXPECT_EQ(draw->batches[0].matrix, 0x5000u);
  for (u32 i = 0; i < 8; ++i) {
    EXPECT_EQ(X(v, i, 0), (i & 1) ? 4.0f : 1.0f) << i;
    EXPECT_EQ(X(v, i, 1), (i & 2) ? 5.0f : 2.0f) << i;
    EXPECT_EQ(X(v, i, 2), (i & 4) ? 6.0f : 3.0f) << i;
    EXPECT_EQ(DrawFakes::U32At(v, 36 * i + 24), 0xFFC4C400u) << i;  // 196, 196, 0, 255
  }
  // Every pair joins corners whose numbers differ in exactly one bit, which is what makes it an
  // edge of the box and not a diagonal.
  EXPECT_EQ(draw->indices.at(0), (std::vector<u16>{0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7,
                                                   7, 6, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7}));
  // A zero box must return 0 before any state is touched, so the log stays empty.
  draw->log.clear();
  EXPECT_EQ(CallCdecl(sym::game::DrawBoxOutline.address, 0u, 0x5000u, 0u), 0u);
  EXPECT_TRUE(draw->log.empty());
}

// Runs both outlines with a working and a refusing transform. In the refusing case draw and end
// must vanish from the log, while the closing state 7 entry stays.
TEST_F(DebugLines, DrawLine3DAndDrawQuadOutlineWithAColourAndAFailedTransform) {
  const u32 colour = PlantByteTable({10, 20, 30, 40});
  const u32 quad = Points({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  struct Case {
    bool transform_ok;
    Lines line_log, quad_log;
  };
  const Case cases[] = {
      {true,
       {"state 7 1", "state 1 0", "transform 2 2", "draw 1", "end", "state 7 2"},
       {"state 7 1", "state 1 0", "transform 4 2", "indexed 1 8", "end", "state 7 2"}},
      {false,
       {"state 7 1", "state 1 0", "transform 2 2", "state 7 2"},
       {"state 7 1", "state 1 0", "transform 4 2", "state 7 2"}},
  };
  for (const Case& c : cases) {
    draw->transform_result = c.transform_ok ? 1 : 0;
    draw->log.clear();
    draw->batches.clear();
    // The line reuses the quad's first two points, so its second vertex has x 1. A batch is
    // recorded even when the transform refuses, which lets the vertex checks run in both cases.
    EXPECT_EQ(CallCdecl(sym::game::DrawLine3D.address, quad, quad + 12, colour, 0u), 1u);
    EXPECT_EQ(draw->log, c.line_log);
    EXPECT_EQ(X(draw->batches.at(0).vertices, 1, 0), 1.0f);
    EXPECT_EQ(DrawFakes::U32At(draw->batches[0].vertices, 24), 0x280A141Eu);
    draw->log.clear();
    EXPECT_EQ(CallCdecl(sym::game::DrawQuadOutline.address, quad, colour, 0x7000u), 1u);
    EXPECT_EQ(draw->log, c.quad_log);
    EXPECT_EQ(X(draw->batches.at(1).vertices, 2, 1), 1.0f);
  }
  // The quad's list comes first because the line draws without indices.
  EXPECT_EQ(draw->indices.at(0), (std::vector<u16>{0, 1, 1, 2, 2, 3, 3, 0}));
}

// Builds a camera and raster by hand: width and height at +12 and +16 of the raster, the raster at
// +96 and the near clip at +128 of the camera.
TEST_F(DebugLines, DrawRasterToScreenScalesTheRectangleToTheCamerasRaster) {
  const u32 raster = Allocate(40);
  E().Store<s32>(raster + 12, 640);
  E().Store<s32>(raster + 16, 480);
  const u32 camera = Allocate(140);
  E().Store<u32>(camera + 96, raster);
  E().Store<f32>(camera + 128, 0.5f);
  E().Store<u32>(0x352A40, camera);
  // Replacing the image's one by 0.5 shows that it is really loaded: the far texture coordinate
  // becomes 0.5, and 0.5 divided by the near clip of 0.5 gives the expected reciprocal depth of 1.
  PlantF32At(0x2B9BD4, 0.5f);
  const u32 rect = Points({0.25f, 0.5f, 0.75f, 1.0f});
  EXPECT_EQ(CallCdecl(sym::game::DrawRasterToScreen.address, 0xAB00u, rect), 0xAB00u);
  // 43776 is the raster 0xAB00 in decimal, and the 2d entry shows a strip of four vertices.
  EXPECT_EQ(draw->log, (Lines{"state 11 1", "state 10 2", "state 9 2", "state 1 43776", "2d 4 4",
                              "state 11 6", "state 10 5"}));
  const std::vector<u8>& v = draw->draws.at(0).vertices;
  // x, y, u, v of the four corners; z and rhw the same in all.
  const f32 expected[4][4] = {
      {160, 240, 0, 0}, {160, 480, 0, 0.5f}, {480, 240, 0.5f, 0}, {480, 480, 0.5f, 0.5f}};
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(DrawFakes::F32At(v, 28 * i), expected[i][0]) << i;
    EXPECT_EQ(DrawFakes::F32At(v, 28 * i + 4), expected[i][1]) << i;
    EXPECT_EQ(DrawFakes::F32At(v, 28 * i + 8), 0.25f);
    EXPECT_EQ(DrawFakes::F32At(v, 28 * i + 12), 1.0f);
    EXPECT_EQ(DrawFakes::U32At(v, 28 * i + 16), 0xFFFFFFFFu);
    EXPECT_EQ(DrawFakes::F32At(v, 28 * i + 20), expected[i][2]) << i;
    EXPECT_EQ(DrawFakes::F32At(v, 28 * i + 24), expected[i][3]) << i;
  }
}

// Replaces the camera's begin and end so that the order of attaching, setting states and detaching
// becomes visible without a real update.
TEST_F(DebugLines, CameraRasterPassAndItsLoopOnlySetStates) {
  const u32 camera = Allocate(140);
  u32 begin = 1;
  std::vector<u32> rasters_seen;
  // Notes the camera's raster at the moment of the begin, which proves that it was attached
  // beforehand.
  Fake<u32(u32)> begin_update{sym::game::CameraBeginUpdate.address, [&](Env& g, u32 c) {
                                rasters_seen.push_back(g.Load<u32>(c + 96));
                                draw->log.push_back("begin");
                                return begin;
                              }};
  Fake<u32(u32)> end_update{sym::game::CameraEndUpdate.address, [&](u32) {
                              draw->log.push_back("finish");
                              return 1u;
                            }};
  EXPECT_EQ(CallCdecl(sym::game::CameraRasterPass.address, 0xA0u, 0xB0u, camera), 1u);
  EXPECT_EQ(draw->log, (Lines{"begin", "state 10 2", "state 11 1", "state 6 0", "state 9 2",
                              "state 1 176", "state 6 1", "state 10 5", "state 11 6", "finish"}));
  EXPECT_EQ(rasters_seen, (std::vector<u32>{0xA0}));
  EXPECT_EQ(E().Load<u32>(camera + 96), 0u);

  draw->log.clear();
  rasters_seen.clear();
  // A leftover raster, so that the loop with zero passes must be seen to clear it without
  // beginning any update.
  E().Store<u32>(camera + 96, 0xEE);
  EXPECT_EQ(CallCdecl(sym::game::CameraRasterPassLoop.address, 0xA0u, 0xB0u, camera, 0u), 1u);
  EXPECT_TRUE(draw->log.empty());
  EXPECT_EQ(E().Load<u32>(camera + 96), 0u);

  EXPECT_EQ(CallCdecl(sym::game::CameraRasterPassLoop.address, 0xA0u, 0xB0u, camera, 2u), 1u);
  // 160 and 176 are rasters 0xA0 and 0xB0 in decimal. State 1 names the raster that is not
  // attached in that bracket, so the two swap roles halfway through a pass.
  const Lines pass = {"begin",       "state 10 2", "state 11 1", "state 6 0",   "state 9 2",
                      "state 1 160", "finish",     "begin",      "state 1 176", "state 6 1",
                      "state 10 5",  "state 11 6", "finish"};
  Lines two = pass;
  two.insert(two.end(), pass.begin(), pass.end());
  EXPECT_EQ(draw->log, two);
  EXPECT_EQ(rasters_seen, (std::vector<u32>{0xB0, 0xA0, 0xB0, 0xA0}));
  EXPECT_EQ(E().Load<u32>(camera + 96), 0u);

  // A refused update sets nothing and the raster is still detached.
  begin = 0;
  // The fake now refuses, so a lone begin must remain, with no state and no finish after it.
  draw->log.clear();
  CallCdecl(sym::game::CameraRasterPass.address, 0xA0u, 0xB0u, camera);
  EXPECT_EQ(draw->log, (Lines{"begin"}));
  EXPECT_EQ(E().Load<u32>(camera + 96), 0u);
}

}  // namespace
}  // namespace qv::game::debug_lines_test
