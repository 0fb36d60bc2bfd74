/*
 * Runs the cull node alone in a vertex pipeline and checks which index triples are left and which
 * output the packet takes. Points plants matching camera and screen vertices, List sets the
 * indices, and RunCull empties seen before each run so that results do not mix. The camera's
 * projection kind picks the routine: 1 the perspective one, 2 the parallel one. Output 0 carries
 * the triangles that stay, output 1 a packet left with none.
 */
#include "engine/pipelines/cull_node.h"

#include <vector>

#include <gtest/gtest.h>

#include "engine/pipelines/vertex_records.h"
#include "engine/testing/vertex_pipeline.h"

namespace qv::cull_node_test {
namespace {

using testing::HostCameraVertex;
using testing::HostScreenVertex;
using testing::VertexNode;

class Cull : public testing::VertexPipelineFixture {
 protected:
  // Camera and screen vertices at the same (x, y), with these codes; z = 2.
  void Points(const std::vector<std::array<float, 2>>& points, std::vector<uint8_t> codes = {}) {
    cameras.clear();
    screens.clear();
    for (size_t i = 0; i < points.size(); ++i) {
      // Codes may be shorter than points: a vertex past their end gets code 0.
      cameras.push_back({points[i][0], points[i][1], 2, i < codes.size() ? codes[i] : uint8_t{0}});
      screens.push_back({points[i][0], points[i][1], 0.5f, 0.5f});
    }
  }
  uint32_t RunCull() {
    seen.clear();
    return Run({VertexNode::kCull});
  }
};

using CullNodeBody = Cull;
using CullTrianglesParallel = Cull;
using CullTrianglesPerspective = Cull;

TEST_F(CullNodeBody, RemovesTheTriangleThatFacesAwayInEitherRoutine) {
  // (0, 0), (1, 0), (0, 1) with y downwards: value -1, removed; the reverse order stays.
  Points({{0, 0}, {1, 0}, {0, 1}});
  for (bool perspective : {true, false}) {
    SCOPED_TRACE(perspective);
    env()[Guest<game::Camera>{camera}].projection() = perspective ? 1 : 2;
    // Both windings of the same three points, so one triangle must go and the other stay whichever
    // routine runs.
    List({0, 1, 2, 0, 2, 1});
    EXPECT_NE(RunCull(), 0u);
    EXPECT_EQ(Only().triangles, 1u);
    EXPECT_EQ(Only().indices, (std::vector<uint16_t>{0, 2, 1}));
    EXPECT_EQ(Only().output, 0u);
  }
}

TEST_F(CullNodeBody, KeepsADegenerateTriangleOnlyInTheParallelRoutine) {
  // Triangle 0 collapses to one point (+0); triangle 1 has value -0.
  Points({{5, 5}, {5, 5}, {5, 5}, {1, 1}, {1, 1}, {2, 0}});
  List({0, 1, 2, 3, 4, 5});
  SetParallel();
  EXPECT_NE(RunCull(), 0u);
  // The parallel routine tells +0 from -0: the first stays, the second goes. The perspective
  // routine below drops both, which empties the list.
  EXPECT_EQ(Only().indices, (std::vector<uint16_t>{0, 1, 2}));
  env()[Guest<game::Camera>{camera}].projection() = 1;
  List({0, 1, 2, 3, 4, 5});
  EXPECT_NE(RunCull(), 0u);
  EXPECT_EQ(Only().triangles, 0u);
  EXPECT_EQ(Only().output, 1u);
}

TEST_F(CullTrianglesPerspective, JudgesTrianglesOutsideTheVolumeByTheirCodesAndCameraPositions) {
  clip_or = game::kClipNear;
  // 0-2: all behind near, facing the camera on screen: removed without a facing test.
  // 3-5: one behind near; camera space (0, 0, 1), (1, 0, 1), (0, 1, 1) has value -1.
  Points({{0, 0}, {0, 1}, {1, 0}, {0, 0}, {1, 0}, {0, 1}},
         {game::kClipNear, game::kClipNear, game::kClipNear, 0, 0, game::kClipNear});
  // Depth 1 puts these three at the camera-space points above; Points had set 2.
  for (size_t i = 3; i < 6; ++i) cameras[i].z = 1;
  List({0, 1, 2, 3, 4, 5, 3, 5, 4});
  EXPECT_NE(RunCull(), 0u);
  EXPECT_EQ(Only().indices, (std::vector<uint16_t>{3, 5, 4}));
  // With the instance's OR 0 every triangle takes the screen test, whatever its codes.
  clip_or = 0;
  // The codes of 0-2 no longer count, so that triangle stays, and 3, 4, 5 goes by its screen
  // winding.
  List({0, 1, 2, 3, 4, 5});
  EXPECT_NE(RunCull(), 0u);
  EXPECT_EQ(Only().indices, (std::vector<uint16_t>{0, 1, 2}));
}

TEST_F(CullTrianglesParallel, EndsWhenTheLastTriangleGoesAndWhenNothingIsLeft) {
  SetParallel();
  Points({{0, 0}, {1, 0}, {0, 1}});
  List({0, 2, 1, 0, 1, 2});
  EXPECT_NE(RunCull(), 0u);
  EXPECT_EQ(Only().indices, (std::vector<uint16_t>{0, 2, 1}));
  EXPECT_EQ(Only().triangles, 1u);
  // 1, 2, 0 is 0, 1, 2 started one vertex later, with the same winding, so both go.
  List({0, 1, 2, 1, 2, 0});
  EXPECT_NE(RunCull(), 0u);
  EXPECT_EQ(Only().triangles, 0u);
  EXPECT_TRUE(Only().indices.empty());
  EXPECT_EQ(Only().output, 1u);
  index_allocated = 3;
  List({});
  EXPECT_NE(RunCull(), 0u);
  EXPECT_EQ(Only().output, 1u);
}

TEST_F(CullNodeBody, GivesThePacketUpWhenACallersListCannotBeCopied) {
  Points({{0, 0}, {1, 0}, {0, 1}});
  // This triangle would stay, so the 0 returned comes from the failed copy and not from the cull.
  List({0, 2, 1});
  external_indices = true;
  fail_growth = 1;
  EXPECT_EQ(RunCull(), 0u);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(HeapBlocksInUse(), 0u);
}

TEST(CullNodeDefinition, IsTheImageRecord) {
  EXPECT_EQ(game::CullNodeDefinition(), 0x2E2168u);
}

}  // namespace
}  // namespace qv::cull_node_test
