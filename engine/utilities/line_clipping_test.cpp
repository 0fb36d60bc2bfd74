/*
 * Runs the line clip and line submit nodes inside a small pipeline and compares the device calls
 * they cause with expected text. A test fills the vertex and index arrays, and Run builds source,
 * clip and submit nodes and executes them. The faked source node turns the arrays into the
 * packet's five clusters, so the nodes under test see the data as an earlier stage would leave it.
 * Results are read from the recorder's log, from the mesh record whose address the source keeps,
 * and from the count of heap blocks still in use.
 */
#include "engine/utilities/line_clipping.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pictures/raster.h"
#include "engine/pipelines/packets.h"
#include "engine/testing/image_ledger.h"
#include "engine/testing/recording_device.h"
#include "engine/transforms/cameras.h"
#include "engine/utilities/immediate_nodes.h"
#include "engine/utilities/view_clipping.h"
#include "symbols/engine/utilities.h"

namespace qv::line_clipping_test {
namespace {

using game::kNotRequired;
using game::kOptional;
using game::kPassOn;
using game::kProduced;
using game::kRequired;

// A camera-space position with its clip code. The code is given by hand and not computed from the
// position, so the two have to agree. Tests that do not look at colours leave the grey default.
struct LineVertex {
  float x, y, z;
  uint8_t code;
  uint32_t colour = 0xFF808080;
};

// The settings fields must be filled before Run, because the source node reads them while the
// pipeline executes. The camera and device vertices are both made from the same array, so index i
// means the same vertex in both clusters.
class LineClipping : public testing::RecordingDeviceFixture {
 protected:
  void SetUp() override {
    RecordingDeviceFixture::SetUp();
    PlantImageData(testing::LedgerData({game::kClipColourScale, game::kLineClipDepthNumerator,
                                        game::kLineClipVariants, game::kLineClipPerspectiveEdges,
                                        game::kLineClipParallelEdges}));
    raster = PlantScreen();
    // The order fixes what each index means: 0 camera vertices, 1 device vertices, 2 indices, 3
    // the mesh record, 4 the render states. Source and the node definitions rely on the same
    // numbers.
    for (const char* name : {"cam", "dev", "idx", "mesh", "rs"}) {
      clusters.push_back(PlantClusterDefinition(name, 0));
    }
    {
      FakeBatch batch(*this);
      source_body = FakeMethod(&LineClipping::Source);
    }
    states = PlantRecord<game::RenderStateBlock>().address;
    const game::RenderStateBlock s = env()[Guest<game::RenderStateBlock>{states}];
    // With these flags states 6 and 8 are set to 1 in the log; the submit test uses 0x08 and gets
    // 0 for both.
    s.flags() = 0x0E;
    // Mode 2 blends colours along a cut line. The flat shading test changes it to 1.
    s.shade_mode() = 2;
    s.source_blend() = 5;
    s.destination_blend() = 6;
  }
  // The source of the five clusters, and the submit node.
  uint32_t SourceDefinition() {
    // The source needs no cluster from before it and marks all five as produced on its single
    // output.
    std::vector<testing::ClusterSpec> five;
    for (uint32_t c : clusters) five.push_back({c, kNotRequired, 1});
    return PlantDefinition(
        {"source", source_body, five, {{"out", std::vector<uint32_t>(5, kProduced)}}});
  }
  uint32_t SubmitDefinition() {
    // The submit node does not ask for the camera cluster, so its list starts at index 1, and it
    // has no outputs because it ends the pipeline.
    return PlantDefinition({"submit",
                            sym::game::Immediate3DLineSubmitNodeBody.address,
                            {{clusters[1], kRequired},
                             {clusters[2], kRequired},
                             {clusters[3], kRequired},
                             {clusters[4], kOptional}},
                            {}});
  }
  // source -> line clip -> line submit (output 0), output 1 unconnected.
  uint32_t Pipeline() {
    const uint32_t source = SourceDefinition();
    const uint32_t clip = PlantDefinition({"clip",
                                           sym::game::Immediate3DLineClipNodeBody.address,
                                           {{clusters[0], kRequired},
                                            {clusters[1], kRequired},
                                            {clusters[2], kRequired},
                                            {clusters[3], kRequired},
                                            {clusters[4], kOptional}},
                                           {{"drawn", std::vector<uint32_t>(5, kPassOn)},
                                            {"empty", std::vector<uint32_t>(5, kPassOn)}}});
    const uint32_t submit = SubmitDefinition();
    // The numbers in braces are positions in this list: the source goes to 1, the clip node, whose
    // output 0 goes to 2, the submit node. A packet sent to the clip node's output 1 goes nowhere,
    // so nothing is logged for it.
    return BuildPipeline({{source, {1}}, {clip, {2, game::kUnconnected}}, {submit, {}}});
  }
  // The device vertex of an inside vertex, as the transform node would have made it.
  static void Project(const LineVertex& v, uint8_t* d) {
    // For the vertex (0.5, 0.5, 2) r is 0.5, which gives x = 0.5 x 320 + 10 = 170, y = 480 x 0.25
    // + 20 = 140 and z = 3 - 1 = 2, the v0 line of the first test. Here z must not be 0.
    const float r = 1.0f / v.z;
    const float words[7] = {
        v.x * (r * 640.0f) + 10.0f, 480.0f * (v.y * r) + 20.0f, 3.0f + -2.0f * r, r, 0, 0, 0};
    std::memcpy(d, words, 28);
    // The colour is copied as raw bits over word 4; put in the float array it would be converted
    // to a number. Words 5 and 6, the texture coordinates, stay 0, so a vertex with other
    // coordinates in the log was made by the clip node.
    std::memcpy(d + 16, &v.colour, 4);
  }
  // The packet's clusters from the test's arrays; the source passes it on.
  u32 Source(Env& g, u32 node, u32 parameters) {
    // Runs as the body of the source node. Allocating a cluster does not say how much of it is
    // filled, so each one gets its used count after its data is written.
    const Guest<game::Packet> packet = game::PacketBeginForNode(g, {node});
    const uint32_t n = static_cast<uint32_t>(vertices.size());
    auto own = [&](uint32_t index, uint32_t count, uint32_t stride) {
      const Guest<game::Cluster> c = game::ClusterOpenForWrite(g, packet, index);
      game::ClusterAllocate(g, c, count, stride);
      return g[c];
    };
    uint32_t cam_at = 0;
    if (external_camera) {
      // Caller-owned vertices, more than the cluster heap can copy before writing.
      const Guest<game::Cluster> c = game::ClusterOpenForWrite(g, packet, 0);
      // Room for 200 vertices of 40 bytes is attached, though the test fills only two.
      game::ClusterAttachExternal(g, c, Allocate(40 * 200), 40, 200);
      cam_at = c.address;
      refuse_copy = true;
    } else {
      cam_at = own(0, n, 40).Address();
    }
    const game::Cluster cam = g[Guest<game::Cluster>{cam_at}];
    const game::Cluster dev = own(1, n, 28);
    for (uint32_t i = 0; i < n; ++i) {
      const LineVertex& v = vertices[i];
      const game::CameraVertex cv = g[Guest<game::CameraVertex>{cam.data() + 40 * i}];
      cv.x() = v.x;
      cv.y() = v.y;
      cv.z() = v.z;
      cv.clip_flags() = v.code;
      // The texture coordinates repeat x and y, so a made vertex shows in its u and v where the
      // line was cut. Vertex 16, cut at the left edge, has u = 0.
      cv.u() = v.x;
      cv.v() = v.y;
      uint8_t bytes[28];
      Project(v, bytes);
      for (uint32_t b = 0; b < 28; ++b) g.Store<u8>(dev.data() + 28 * i + b, bytes[b]);
    }
    cam.used() = n;
    dev.used() = n;
    // Two indices make one line. An empty index array gives a count of 0 and an index cluster with
    // nothing used.
    const uint32_t line_count = static_cast<uint32_t>(lines.size()) / 2;
    const game::Cluster idx = own(2, 2 * line_count, 2);
    for (uint32_t i = 0; i < 2 * line_count; ++i) g.Store<u16>(idx.data() + 2 * i, lines[i]);
    idx.used() = 2 * line_count;
    const game::Cluster mesh = own(3, 1, game::RenderInstance::kSize);
    const game::RenderInstance m = g[Guest<game::RenderInstance>{mesh.data()}];
    m.primitive_type() = 1;
    m.primitive_count() = line_count;
    m.vertex_count() = n;
    // With 0 here the clip node leaves the lines as they are, whatever the clip codes of the
    // vertices say.
    m.clip_or() = needs_clipping;
    mesh.used() = 1;
    const Guest<game::Cluster> rs = game::ClusterOpenForWrite(g, packet, 4);
    // The block is attached and not copied, so a change a test makes to it before Run reaches the
    // nodes.
    game::ClusterAttachExternal(g, rs, states, game::RenderStateBlock::kSize, 1);
    // Tests read the counts from this address after the pipeline has ended, when the packet can no
    // longer be asked for it.
    mesh_seen = mesh.data();
    // The cluster heap cannot grow for the copy.
    if (refuse_copy) FailAllocation(1);
    // The allocation failure is armed just before this call, after the source has taken its own
    // clusters, so it meets the nodes that follow and not the source.
    game::NodePassOn(g, {node}, 0, parameters);
    return 1;
  }
  // Gives the result of the execution, 0 when it failed. The log is emptied after the pipeline is
  // built, so what a test takes afterwards comes from the execution alone.
  uint32_t Run() {
    const uint32_t p = Pipeline();
    TakeLog();
    SnapshotWanted();
    return Call("game::PipelineExecute", {p, 0, 0});
  }

  std::vector<uint32_t> clusters;
  uint32_t source_body = 0;
  uint32_t raster = 0;
  uint32_t states = 0;
  std::vector<LineVertex> vertices;
  // Pairs of indices into vertices, one pair for each line.
  std::vector<uint16_t> lines;
  uint32_t needs_clipping = 1;
  bool external_camera = false;
  // Set by Source in the external camera case, not by the tests.
  bool refuse_copy = false;
  uint32_t mesh_seen = 0;
};

using Immediate3DLineClipNodeBody = LineClipping;
using Immediate3DClipLinesPerspective = LineClipping;
using Immediate3DClipLinesParallel = LineClipping;
using Immediate3DLineSubmitNodeBody = LineClipping;

// Nine lines go in: one wholly inside, six cut by a different plane each, and two removed. The
// vertices made are appended after the fifteen given ones.
TEST_F(Immediate3DLineClipNodeBody, SnapsClippedVerticesAndDrawsTheLinesThatRemain) {
  vertices = {
      {0.5f, 0.5f, 2, 0},                          // 0
      {1, 1, 4, 0},                                // 1
      {0.5f, 0.5f, 2, 0, 0xFF0000FF},              // 2
      {0.5f, 0.5f, 0.5f, game::kClipNear},         // 3 behind the near plane
      {-1, 0.5f, 2, game::kClipLeft, 0xFF00FF00},  // 4 left of the view
      {0.5f, 0.5f, 2, 0},                          // 5
      {3, 0.5f, 2, game::kClipRight},              // 6 both right: removed
      {4, 0.5f, 2, game::kClipRight},              // 7
      {0.5f, 3, 2, game::kClipBottom},             // 8 below the view
      {0.25f, 0.5f, 2, 0},                         // 9
      {0.5f, 0.5f, 150, game::kClipFar},           // 10 beyond the far plane
      {0.5f, -1, 2, game::kClipTop},               // 11 above the view
      {0.5f, 0.5f, 150, game::kClipFar},           // 12 beyond the far plane
      {3, 0.25f, 2, game::kClipRight},             // 13 right of the view
      {0.25f, -1, 2, game::kClipTop},              // 14 above the view
  };
  // The fourth line is removed and the last moved in; that one, cut by the far plane above
  // the view, goes too, and the fifth takes its place.
  lines = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 0, 13, 0, 14, 0, 10, 11};
  // Vertex 15 shows the blend: the near plane at z = 1 lies a third of the way from vertex 3 (z
  // 0.5) to vertex 2 (z 2), so two thirds of 0x808080 and one third of 0x0000FF give 0x5555AA.
  EXPECT_NE(Run(), 0u);
  // Made vertices (15 on) sit on their plane's edge or depth: 15 the near depth 0.125, 16
  // the left edge 10, 17 the top edge 20, 18 the bottom edge 500, 19 the far depth 0.875,
  // 20 the right edge 650.
  EXPECT_EQ(TakeLog(),
            "set 1 = 0x0\n"
            "set 7 = 0x2\n"
            "set 12 = 0x1\n"
            "set 10 = 0x5\n"
            "set 11 = 0x6\n"
            "set 6 = 0x1\n"
            "set 8 = 0x1\n"
            "vertex shader 0x144\n"
            "pixel shader 0x0\n"
            "  tss 0.12 = 0x2\n"
            "  tss 0.16 = 0x2\n"
            "draw indexed up 2 14 stride 28\n"
            "  indices: 0 1 15 2 5 16 0 17 9 18 0 19 0 20\n"
            "  v0: 170 140 2 0.5 0xFF808080 0 0\n"
            "  v1: 170 140 2.5 0.25 0xFF808080 0 0\n"
            "  v2: 170 140 2 0.5 0xFF0000FF 0 0\n"
            "  v3: 650 500 -1 2 0xFF808080 0 0\n"
            "  v4: -310 140 2 0.5 0xFF00FF00 0 0\n"
            "  v5: 170 140 2 0.5 0xFF808080 0 0\n"
            "  v6: 970 140 2 0.5 0xFF808080 0 0\n"
            "  v7: 1290 140 2 0.5 0xFF808080 0 0\n"
            "  v8: 170 740 2 0.5 0xFF808080 0 0\n"
            "  v9: 90 140 2 0.5 0xFF808080 0 0\n"
            "  v10: 12.1333332 21.6000004 2.98666668 0.00666666683 0xFF808080 0 0\n"
            "  v11: 170 -220 2 0.5 0xFF808080 0 0\n"
            "  v12: 12.1333332 21.6000004 2.98666668 0.00666666683 0xFF808080 0 0\n"
            "  v13: 970 80 2 0.5 0xFF808080 0 0\n"
            "  v14: 90 -220 2 0.5 0xFF808080 0 0\n"
            "  v15: 330 260 0.125 1 0xFF5555AA 0.5 0.5\n"
            "  v16: 10 140 2 0.5 0xFF55AA55 0 0.5\n"
            "  v17: 143.333328 20 2 0.5 0xFF808080 0.416666657 0\n"
            "  v18: 138 500 2 0.5 0xFF808080 0.400000006 2\n"
            "  v19: 13.1999998 22.3999996 0.875 0.00999999978 0xFF808080 0.5 0.5\n"
            "  v20: 650 104 2 0.5 0xFF808080 2 0.349999994\n");
  // The counts are written back to the mesh record: 9 lines less 2 removed are 7, and 15 vertices
  // plus 6 made are 21.
  const game::RenderInstance m = env()[Guest<game::RenderInstance>{mesh_seen}];
  EXPECT_EQ(m.primitive_count(), 7u);
  EXPECT_EQ(m.vertex_count(), 21u);
  EXPECT_EQ(HeapBlocksInUse(), 0u);
}

// The ends of each line lie outside the same plane, the left one for the first line and the near
// one for the second, so neither can cross the view. The run still succeeds; an empty log is not a
// failure.
TEST_F(Immediate3DClipLinesPerspective, SendsThePacketToOutputOneWhenEveryLineGoes) {
  vertices = {{-1, 0.5f, 2, game::kClipLeft},
              {-2, 0.5f, 2, game::kClipLeft},
              {0.5f, 0.5f, 0.25f, game::kClipNear},
              {0.5f, 0.5f, 0.5f, game::kClipNear}};
  lines = {0, 1, 2, 3};
  EXPECT_NE(Run(), 0u);
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(env()[Guest<game::RenderInstance>{mesh_seen}].primitive_count(), 0u);
}

// Vertex 0 carries a left code, yet the indices come out in their old order and no vertex is
// added, because the mesh says that no clipping is needed.
TEST_F(Immediate3DClipLinesPerspective, OnlyCountsWhenNoClippingIsNeeded) {
  vertices = {{-1, 0.5f, 2, game::kClipLeft}, {0.5f, 0.5f, 2, 0}};
  lines = {0, 1, 1, 0};
  needs_clipping = 0;
  EXPECT_NE(Run(), 0u);
  const std::string text = TakeLog();
  EXPECT_NE(text.find("  indices: 0 1 1 0\n"), std::string::npos) << text;
  EXPECT_EQ(env()[Guest<game::RenderInstance>{mesh_seen}].primitive_count(), 2u);
}

// With flat shading a line takes its colour from its first vertex, so the order of the ends
// matters. In the first line vertex 1 is cut away and 0 must stay first; under mode 2 the made
// vertex would come first. In the second line vertex 2 is cut away, and its 0xFF333333 replaces
// the 0xFF444444 of vertex 3.
TEST_F(Immediate3DClipLinesPerspective, KeepsTheFirstVertexOrItsColourUnderFlatShading) {
  env()[Guest<game::RenderStateBlock>{states}].shade_mode() = 1;
  vertices = {{0.5f, 0.5f, 2, 0, 0xFF111111},
              {0.5f, 0.5f, 0.5f, game::kClipNear, 0xFF222222},
              {-1, 0.5f, 2, game::kClipLeft, 0xFF333333},
              {0.5f, 0.5f, 2, 0, 0xFF444444}};
  lines = {0, 1, 2, 3};
  EXPECT_NE(Run(), 0u);
  const std::string text = TakeLog();
  // The kept i0 comes first again; a cut-away i0 gives its colour to the new first vertex.
  EXPECT_NE(text.find("  indices: 0 4 3 5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  v3: 170 140 2 0.5 0xFF333333"), std::string::npos) << text;
}

TEST_F(Immediate3DClipLinesParallel, ProjectsWithoutDepthDivision) {
  // Projection 2 selects the parallel clipper. The source still divides by depth, so just the made
  // vertices 3 and 4 are compared.
  env()[Guest<game::Camera>{camera}].projection() = 2;
  vertices = {{0.5f, 0.5f, 2, 0}, {-1, 0.25f, 2, game::kClipLeft}, {0.5f, 2, 2, game::kClipBottom}};
  lines = {0, 1, 0, 2};
  EXPECT_NE(Run(), 0u);
  const std::string text = TakeLog();
  // Left: x = 10, y = 480 x (0.25 + 2/3 x 0.25) + 20; bottom: y = 480 + 20, x = 0.5 x 640 +
  // 10; z = 3 + -2 x 2 and rhw 1 for both.
  EXPECT_NE(text.find("  indices: 3 0 4 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  v3: 10 220 -1 1 "), std::string::npos) << text;
  EXPECT_NE(text.find("  v4: 330 500 -1 1 "), std::string::npos) << text;
}

// The line needs a cut, so the clip node has to write to vertices the packet does not own. When
// the copy fails, the execution gives 0, nothing is drawn and no heap block stays behind.
TEST_F(Immediate3DLineClipNodeBody, DropsThePacketWhenCallerDataCannotBeCopied) {
  external_camera = true;
  vertices = {{0.5f, 0.5f, 2, 0}, {-1, 0.5f, 2, game::kClipLeft}};
  lines = {0, 1};
  EXPECT_EQ(Run(), 0u);
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(HeapBlocksInUse(), 0u);
}

// The clip node is left out, so the submit node is tested on clusters straight from the source.
TEST_F(Immediate3DLineSubmitNodeBody, SetsTheTexturedStatesAndDrawsWithoutIndices) {
  const game::RenderStateBlock s = env()[Guest<game::RenderStateBlock>{states}];
  s.texture_raster() = 0x7000;
  s.filter() = 4;
  s.address_u() = 1;
  s.address_v() = 3;
  s.flags() = 0x08;
  vertices = {{0.5f, 0.5f, 2, 0}, {0.25f, 0.5f, 2, 0}};
  lines = {};
  const uint32_t source = SourceDefinition();
  const uint32_t submit = SubmitDefinition();
  const uint32_t p = BuildPipeline({{source, {1}}, {submit, {}}});
  TakeLog();
  SnapshotWanted();
  // The engine's state 1, the texture raster, is planted as well, so that stage state 0.12 comes
  // out as 4; the untextured draw of the first test has 2 there.
  engine_states[1] = 0x7000;
  EXPECT_NE(Call("game::PipelineExecute", {p, 0, 0}), 0u);
  const std::string text = TakeLog();
  // Just the lines before the vertex shader are compared, which also checks that the four texture
  // states come between the raster and the shade mode.
  EXPECT_EQ(text.substr(0, text.find("vertex shader")),
            "set 1 = 0x7000\n"
            "set 9 = 0x4\n"
            "set 3 = 0x1\n"
            "set 4 = 0x3\n"
            "set 7 = 0x2\n"
            "set 12 = 0x1\n"
            "set 10 = 0x5\n"
            "set 11 = 0x6\n"
            "set 6 = 0x0\n"
            "set 8 = 0x0\n");
  // An empty index list: the plain line list of the vertex count, textured.
  EXPECT_NE(text.find("  tss 0.12 = 0x4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("draw up 2 2 stride 28\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace qv::line_clipping_test
