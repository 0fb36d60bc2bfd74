#include "engine/pipelines/submit_node.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pipelines/vertex_records.h"
#include "engine/testing/vertex_pipeline.h"

namespace qv {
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
  EXPECT_EQ(RunSubmit(),
            "set 1 = 0x1234\n"
            "set 9 = 0x2\n"
            "set 2 = 0x1\n"
            "set 12 = 0x0\n"
            "draw indexed up 4 3 stride 28\n");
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
  index_allocated = 6;
  const std::string empty = RunSubmit();
  EXPECT_NE(empty.find("draw indexed"), std::string::npos) << empty;
  indices.reset();
  EXPECT_EQ(RunSubmit(),
            "set 1 = 0x0\n"
            "set 12 = 0x0\n"
            "draw up 4 3 stride 28\n");
}

TEST_F(SubmitNodeBody, FallsBackOnThePipelineModulesDefaultBlock) {
  states = 0;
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

TEST(SubmitNodeDefinition, IsTheImageRecord) {
  EXPECT_EQ(game::SubmitNodeDefinition(), 0x2E2348u);
}

}  // namespace
}  // namespace qv
