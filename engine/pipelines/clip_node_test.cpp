#include "engine/pipelines/clip_node.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pipelines/vertex_records.h"
#include "engine/testing/vertex_pipeline.h"

namespace qv::clip_node_test {
namespace {

using testing::HostCameraVertex;
using testing::HostScreenVertex;
using testing::VertexNode;

constexpr uint32_t kColours[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080};

class Clip : public testing::VertexPipelineFixture {
 protected:
  void SetUp() override {
    VertexPipelineFixture::SetUp();
    states = PlantRecord<game::RenderStateBlock>().address;
    env()[Guest<game::RenderStateBlock>{states}].shade_mode() = 2;
  }
  // Camera vertices with their codes and the screen vertices the transform node would have
  // made of them (perspective, inside ones projected).
  void Vertices(const std::vector<HostCameraVertex>& vertices) {
    cameras = vertices;
    screens.clear();
    for (size_t i = 0; i < vertices.size(); ++i) {
      HostCameraVertex& v = cameras[i];
      v.u = v.x;
      v.v = v.y;
      HostScreenVertex s;
      s.colour = kColours[i % 4];
      if (v.code == 0) {
        const float r = 1.0f / v.z;
        s = {10 + 640 * (v.x * r), 20 + 480 * (v.y * r), 3 + -2 * r, r, s.colour, v.u, v.v};
      }
      screens.push_back(s);
    }
    clip_or = 0;
    for (const HostCameraVertex& v : vertices) clip_or |= v.code;
  }
  uint32_t RunClip() {
    seen.clear();
    return Run({VertexNode::kClip});
  }
  void SetShadeMode(uint32_t mode) {
    env()[Guest<game::RenderStateBlock>{states}].shade_mode() = mode;
  }
};

using ClipNodeBody = Clip;
using ClipTrianglesPerspective = Clip;
using ClipTrianglesParallel = Clip;

constexpr uint8_t kNear = game::kClipNear;

TEST_F(ClipTrianglesPerspective, CutsATriangleCrossingTheNearPlaneIntoAFan) {
  Vertices({{0.5f, 0.5f, 2}, {1.0f, 0.5f, 2}, {0.5f, 0.5f, 0.5f, kNear}});
  List({0, 1, 2});
  EXPECT_NE(RunClip(), 0u);
  const testing::SinkSeen& s = Only();
  EXPECT_EQ(s.output, 0u);
  EXPECT_EQ(s.triangles, 2u);
  EXPECT_EQ(s.vertices, 5u);
  // The first fan triangle replaces the input one, the second is appended; the apex (a new
  // vertex) is the last index of both.
  EXPECT_EQ(s.indices, (std::vector<uint16_t>{0, 1, 3, 1, 4, 3}));
  EXPECT_EQ(s.records, 2u);
  for (uint16_t v : {3, 4}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(s.camera[v].code, kNear);
    EXPECT_EQ(s.camera[v].z, 1.0f);
    EXPECT_EQ(s.screen[v].z, testing::kRecordingNearZ);
    EXPECT_EQ(s.screen[v].rhw, 1.0f);
    EXPECT_EQ(s.screen[v].x, 10 + 640 * s.camera[v].x);
    EXPECT_EQ(s.screen[v].y, 20 + 480 * s.camera[v].y);
    EXPECT_EQ(s.screen[v].u, s.camera[v].u);
  }
  // Input vertices keep what the transform made.
  EXPECT_EQ(s.screen[0], screens[0]);
  EXPECT_EQ(s.screen[1], screens[1]);
}

TEST_F(ClipTrianglesPerspective, KeepsOneTriangleWhenTwoVerticesAreBehindNear) {
  Vertices({{0.5f, 0.5f, 2}, {0.25f, 0.25f, 0.5f, kNear}, {0.25f, 0.5f, 0.5f, kNear}});
  List({0, 1, 2});
  EXPECT_NE(RunClip(), 0u);
  EXPECT_EQ(Only().triangles, 1u);
  EXPECT_EQ(Only().vertices, 5u);
  EXPECT_EQ(Only().indices.size(), 3u);
}

TEST_F(ClipTrianglesPerspective, RemovesTrianglesOutsideOnePlaneOrClippedAway) {
  // 0-2 share the right bit: removed without the clipper. 3-5 pass the corner above and left
  // of the view: the top pass leaves a polygon wholly left, which the left pass empties. 6-8
  // are inside.
  Vertices({{3, 0.5f, 2, game::kClipRight},
            {4, 1, 2, game::kClipRight},
            {5, 0.5f, 2, game::kClipRight},
            {-1, 0.5f, 2, game::kClipLeft},
            {0.5f, -1, 2, game::kClipTop},
            {-1, -1, 2, game::kClipLeft | game::kClipTop},
            {0.5f, 0.5f, 2},
            {1, 0.5f, 2},
            {0.5f, 1, 2}});
  List({0, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_NE(RunClip(), 0u);
  EXPECT_EQ(Only().indices, (std::vector<uint16_t>{6, 7, 8}));
  EXPECT_EQ(Only().vertices, 9u);
  EXPECT_EQ(Only().records, 0u);
  // Nothing left: output 1.
  List({0, 1, 2, 3, 4, 5});
  EXPECT_NE(RunClip(), 0u);
  EXPECT_EQ(Only().triangles, 0u);
  EXPECT_EQ(Only().output, 1u);
  // A batch with no vertex outside passes unchanged.
  Vertices({{0.5f, 0.5f, 2}, {1, 0.5f, 2}, {0.5f, 1, 2}});
  List({0, 1, 2, 2, 1, 0});
  EXPECT_NE(RunClip(), 0u);
  EXPECT_EQ(Only().indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));
  EXPECT_EQ(Only().output, 0u);
  // A fan first (0-2 cross near: vertices 9 and 10, one triangle appended), then the corner
  // triangle clipped away: the last input triangle takes its slot, the appended one the last
  // input slot, and only the corner's new vertices and records are dropped.
  Vertices({{0.5f, 0.5f, 2},
            {1.0f, 0.5f, 2},
            {0.5f, 0.5f, 0.5f, kNear},
            {-1, 0.5f, 2, game::kClipLeft},
            {0.5f, -1, 2, game::kClipTop},
            {-1, -1, 2, game::kClipLeft | game::kClipTop},
            {0.5f, 0.5f, 2},
            {1, 0.5f, 2},
            {0.5f, 1, 2}});
  List({0, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_NE(RunClip(), 0u);
  EXPECT_EQ(Only().indices, (std::vector<uint16_t>{0, 1, 9, 6, 7, 8, 1, 10, 9}));
  EXPECT_EQ(Only().triangles, 3u);
  EXPECT_EQ(Only().vertices, 11u);
  EXPECT_EQ(Only().records, 2u);
}

TEST_F(ClipTrianglesPerspective, LeadsFlatFansWithTheLastVertexOrItsColour) {
  // i2 behind near: the fan's apex is the first vertex made, which takes i2's screen colour
  // under flat shading and keeps its interpolated one under Gouraud shading.
  for (uint32_t mode : {1u, 2u}) {
    SCOPED_TRACE(mode);
    SetShadeMode(mode);
    Vertices({{0.5f, 0.5f, 2}, {1.0f, 0.5f, 2}, {0.5f, 0.5f, 0.5f, kNear}});
    List({0, 1, 2});
    EXPECT_NE(RunClip(), 0u);
    const testing::SinkSeen& s = Only();
    EXPECT_EQ(s.indices, (std::vector<uint16_t>{0, 1, 3, 1, 4, 3}));
    if (mode == 1) {
      EXPECT_EQ(s.screen[3].colour, screens[2].colour);
    } else {
      EXPECT_NE(s.screen[3].colour, screens[2].colour);
    }
  }
  // i0 behind near, i2 left: the near pass makes 3 and 4, the left pass 5 and 6 and leaves
  // the ring starting on i1. Flat shading turns it on to the first made vertex, 5, which
  // takes i2's colour; Gouraud shading keeps i1 as the apex.
  const std::vector<HostCameraVertex> vertices = {
      {0.5f, 0.5f, 0.5f, kNear}, {0.5f, 0.75f, 2}, {-1, 0.5f, 2, game::kClipLeft}};
  SetShadeMode(1);
  Vertices(vertices);
  List({0, 1, 2});
  EXPECT_NE(RunClip(), 0u);
  EXPECT_EQ(Only().indices, (std::vector<uint16_t>{6, 3, 5, 3, 4, 5, 4, 1, 5}));
  EXPECT_EQ(Only().screen[5].colour, screens[2].colour);
  SetShadeMode(2);
  Vertices(vertices);
  List({0, 1, 2});
  EXPECT_NE(RunClip(), 0u);
  EXPECT_EQ(Only().indices, (std::vector<uint16_t>{5, 6, 1, 6, 3, 1, 3, 4, 1}));
  EXPECT_NE(Only().screen[5].colour, screens[2].colour);
}

TEST_F(ClipTrianglesPerspective, PutsAVertexOnTheLeftAndTopPlanesOnTheLeftEdge) {
  // The top pass makes (-1, 0) with codes left and top; the left pass then makes a vertex
  // at x = 0 that keeps the top bit: its x snaps to the viewport's left, its y is computed.
  Vertices({{-1, -1, 2, game::kClipLeft | game::kClipTop}, {1, 1, 2}, {-1, 1, 2, game::kClipLeft}});
  List({0, 1, 2});
  EXPECT_NE(RunClip(), 0u);
  const testing::SinkSeen& s = Only();
  bool found = false;
  // Of the vertices the fans use (another one made, at (-1, 0), was cut away again).
  for (uint16_t v : s.indices) {
    if (s.camera[v].code != (game::kClipLeft | game::kClipTop)) continue;
    found = true;
    const float r = 1.0f / s.camera[v].z;
    EXPECT_EQ(s.screen[v].x, 10.0f);
    EXPECT_EQ(s.screen[v].y, 20 + 480 * (s.camera[v].y * r));
  }
  EXPECT_TRUE(found);
}

TEST_F(ClipTrianglesParallel, ProjectsNewVerticesWithoutDepthDivision) {
  SetParallel();
  Vertices({{0.5f, 0.5f, 2}, {0.75f, 0.5f, 2}, {0.5f, 0.5f, 0.5f, kNear}});
  screens[0] = {330, 260, -1, 1, kColours[0], 0.5f, 0.5f};
  screens[1] = {490, 260, -1, 1, kColours[1], 0.75f, 0.5f};
  List({0, 1, 2});
  EXPECT_NE(RunClip(), 0u);
  const testing::SinkSeen& s = Only();
  ASSERT_EQ(s.vertices, 5u);
  for (uint16_t v : {3, 4}) {
    EXPECT_EQ(s.screen[v].rhw, 1.0f);
    EXPECT_EQ(s.screen[v].x, 10 + s.camera[v].x * 640);
    EXPECT_EQ(s.screen[v].z, testing::kRecordingNearZ);
  }
}

TEST_F(ClipNodeBody, GivesThePacketUpWhenItCannotMakeRoomOrCopyTheList) {
  // Vertex arrays that fill the cluster heap, so that the index list's growth needs a
  // block the hooks refuse.
  std::vector<HostCameraVertex> many(60, HostCameraVertex{0.5f, 0.5f, 2});
  many[2] = {0.5f, 0.5f, 0.5f, kNear};
  Vertices(many);
  List({0, 1, 2});
  fail_growth = 1;
  EXPECT_EQ(RunClip(), 0u);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(HeapBlocksInUse(), 0u);
  // A caller's list too long to copy.
  Vertices({{0.5f, 0.5f, 2}, {1.0f, 0.5f, 2}, {0.5f, 0.5f, 0.5f, kNear}});
  List({0, 1, 2});
  external_indices = true;
  EXPECT_EQ(RunClip(), 0u);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(HeapBlocksInUse(), 0u);
}

TEST(ClipNodeDefinition, IsTheImageRecord) {
  EXPECT_EQ(game::ClipNodeDefinition(), 0x2E2288u);
}

}  // namespace
}  // namespace qv::clip_node_test
