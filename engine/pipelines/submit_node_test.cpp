/*
 * Runs the submit node on planted vertices and compares the device log with the expected render
 * states and draw. Most tests run the node alone on ready-made screen vertices; one runs the
 * transform, cull and clip nodes ahead of it. The render-state block lies in guest memory, so a
 * test can change it between two runs.
 */
#include "engine/pipelines/submit_node.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pipelines/vertex_records.h"
#include "engine/testing/vertex_pipeline.h"

namespace qv::submit_node_test {
namespace {

using testing::HostScreenVertex;
using testing::VertexNode;

class Submit : public testing::VertexPipelineFixture {
 protected:
  void SetUp() override {
    VertexPipelineFixture::SetUp();
    screens = {{10, 20, 0.5f, 1, 0xFF112233},
               {20, 20, 0.5f, 1, 0xFF445566},
               {10, 40, 0.5f, 1, 0xFF778899}};
    vertex_count = 3;
    triangles = 1;
    block = PlantRecord<game::RenderStateBlock>().address;
    // The batch uses this block unless a test sets `states` to 0.
    states = block;
    Block().flags() = 7;
    Block().shade_mode() = 2;
    Block().address_u() = 1;
    Block().address_v() = 1;
    Block().filter() = 2;
  }
  game::RenderStateBlock Block() { return env()[Guest<game::RenderStateBlock>{block}]; }
  // The render-state lines and the draw line of one run.
  std::string RunSubmit() {
    EXPECT_NE(Run({VertexNode::kSubmit}), 0u);
    std::string lines;
    std::string log = TakeLog();
    // Keeps lines that begin with "set " or "draw"; the indented index and vertex lines drop out.
    // Relies on log lines ending in a newline.
    for (size_t at = 0; at < log.size();) {
      const size_t end = log.find('\n', at);
      const std::string line = log.substr(at, end - at);
      if (line.rfind("set ", 0) == 0 || line.rfind("draw", 0) == 0) lines += line + "\n";
      at = end + 1;
    }
    return lines;
  }
  uint32_t block = 0;
};

using SubmitNodeBody = Submit;

TEST_F(SubmitNodeBody, SetsTheBlocksRenderStatesInOrder) {
  Block().texture_raster() = 0x1234;
  indices = std::vector<uint16_t>{0, 1, 2};
  // Both address modes are 1, so a single state 2 covers them. Flags of 7 lack the vertex alpha
  // bit, which gives 0 for state 12.
  EXPECT_EQ(RunSubmit(),
            "set 1 = 0x1234\n"
            "set 9 = 0x2\n"
            "set 2 = 0x1\n"
            "set 12 = 0x0\n"
            "draw indexed up 4 3 stride 28\n");
  // With different modes for u and v, states 3 and 4 are set instead of state 2. Flags of 0xF add
  // the alpha bit.
  Block().address_v() = 3;
  Block().flags() = 0xF;
  EXPECT_EQ(RunSubmit(),
            "set 1 = 0x1234\n"
            "set 9 = 0x2\n"
            "set 3 = 0x1\n"
            "set 4 = 0x3\n"
            "set 12 = 0x1\n"
            "draw indexed up 4 3 stride 28\n");
  // Untextured: the filter and address modes are left alone.
  Block().texture_raster() = 0;
  EXPECT_EQ(RunSubmit(),
            "set 1 = 0x0\n"
            "set 12 = 0x1\n"
            "draw indexed up 4 3 stride 28\n");
}

TEST_F(SubmitNodeBody, DrawsIndexedWhenTheListIsAllocatedAndPlainWithoutIt) {
  // Allocated but empty: indexed with 0 indices.
  indices = std::vector<uint16_t>{};
  // Gives the list room for six indices while it holds none.
  index_allocated = 6;
  const std::string empty = RunSubmit();
  EXPECT_NE(empty.find("draw indexed"), std::string::npos) << empty;
  // Now there is no index list at all, which selects the plain draw.
  indices.reset();
  EXPECT_EQ(RunSubmit(),
            "set 1 = 0x0\n"
            "set 12 = 0x0\n"
            "draw up 4 3 stride 28\n");
}

TEST_F(SubmitNodeBody, FallsBackOnThePipelineModulesDefaultBlock) {
  states = 0;
  // Changes the module's own block, with values unlike those of the fixture's block, so the log
  // shows which one was used.
  const game::RenderStateBlock d = env()[env()[game::PipelineModuleBlock(env())].default_block()];
  d.flags() = 0xF;
  d.texture_raster() = 0x40;
  d.address_u() = 1;
  d.address_v() = 1;
  d.filter() = 2;
  EXPECT_EQ(RunSubmit(),
            "set 1 = 0x40\n"
            "set 9 = 0x2\n"
            "set 2 = 0x1\n"
            "set 12 = 0x1\n"
            "draw up 4 3 stride 28\n");
}

TEST_F(SubmitNodeBody, EndsTheChainWithOneIndexedDrawOfWhatTheOtherNodesLeave) {
  // Triangle (0, 2, 1) crosses the near plane and faces the camera; (0, 1, 3) faces away.
  screens.clear();
  // No screen vertices are given, so the drawn ones must come from the transform node.
  vertex_count.reset();
  objects = {{0.5f, 0.5f, 2, 0xFF0000FF},
             {1, 0.5f, 2, 0xFF00FF00},
             {0.5f, 0.5f, 0.5f, 0xFFFF0000},
             {0.5f, 1, 2, 0xFFFFFFFF}};
  instance_flags = game::kInstanceVertexColours;
  indices = std::vector<uint16_t>{0, 2, 1, 0, 1, 3};
  triangles = 2;
  Block().shade_mode() = 2;
  EXPECT_NE(
      Run({VertexNode::kTransform, VertexNode::kCull, VertexNode::kClip, VertexNode::kSubmit}), 0u);
  // Screen x is 640 * x / z + 10 here and y is 480 * y / z + 20: vertex 0 gives 170 and 140. Edge
  // 2-1 meets depth 1 at x = 0.6667, hence 436.666687 for vertex 5. The six indices are the
  // clipped triangle's two pieces.
  const std::string log = TakeLog();
  // The near pass makes 4 (on 0-2) and 5 (on 2-1) at the near depth; the fan keeps i2 = 1 as
  // its apex.
  // Untextured, the vertices' texture words are not looked at.
  EXPECT_NE(log.find("draw indexed up 4 6 stride 28\n"
                     "  indices: 0 4 1 4 5 1\n"
                     "  v0: 170 140 2 0.5 0xFF0000FF "),
            std::string::npos)
      << log;
  // Looks for a second draw after the first; the whole batch must go out in one.
  EXPECT_EQ(log.find("draw", log.find("draw") + 1), std::string::npos) << log;
  EXPECT_NE(log.find("  v1: 330 140 2 0.5 0xFF00FF00 "), std::string::npos) << log;
  EXPECT_NE(log.find("  v4: 330 260 0.125 1 "), std::string::npos) << log;
  EXPECT_NE(log.find("  v5: 436.666687 260 0.125 1 "), std::string::npos) << log;
  // The run has to give back the heap blocks it took.
  EXPECT_EQ(HeapBlocksInUse(), 0u);
}

TEST(SubmitNodeDefinition, IsTheImageRecord) {
  // A fixed address that needs no guest environment, hence a plain test without the fixture.
  EXPECT_EQ(game::SubmitNodeDefinition(), 0x2E2348u);
}

}  // namespace
}  // namespace qv::submit_node_test
