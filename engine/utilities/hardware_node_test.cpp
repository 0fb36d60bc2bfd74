/*
 * Runs ImmediateRenderNodeBody as the last node of a two-node pipeline and compares the text a
 * recording device logs with the expected device calls. A planted source node fills the vertex,
 * index and mesh-state clusters with known values and passes the packet on to the node under test.
 * A test sets index_count before Run, and that decides whether the source opens the index cluster
 * and how many entries it holds.
 */
#include "engine/utilities/hardware_node.h"

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pipelines/packets.h"
#include "engine/testing/recording_device.h"
#include "engine/utilities/immediate_nodes.h"
#include "symbols/engine/utilities.h"

namespace qv::hardware_node_test {
namespace {

using game::kNotRequired;
using game::kOptional;
using game::kProduced;
using game::kRequired;

class HardwareNode : public testing::RecordingDeviceFixture {
 protected:
  void SetUp() override {
    RecordingDeviceFixture::SetUp();
    for (const char* name : {"obj", "idx", "mesh"})
      clusters.push_back(PlantClusterDefinition(name, 0));
    FakeBatch batch(*this);
    source_body = FakeMethod(&HardwareNode::Source);
  }
  // The node under test takes the index cluster as optional, so a packet without one still reaches
  // it. The source's edge list {1} leads its one output to node 1.
  uint32_t Pipeline() {
    std::vector<testing::ClusterSpec> own;
    for (uint32_t c : clusters) own.push_back({c, kNotRequired, 1});
    const uint32_t source = PlantDefinition(
        {"source", source_body, own, {{"out", std::vector<uint32_t>(3, kProduced)}}});
    const std::vector<testing::ClusterSpec> wanted = {
        {clusters[0], kRequired}, {clusters[1], kOptional}, {clusters[2], kRequired}};
    const uint32_t node =
        PlantDefinition({"hardware", sym::game::ImmediateRenderNodeBody.address, wanted, {}});
    return BuildPipeline({{source, {1}}, {node, {}}});
  }
  u32 Source(Env& g, u32 node, u32 parameters) {
    const Guest<game::Packet> packet = game::PacketBeginForNode(g, {node});
    const Guest<game::Cluster> obj = game::ClusterOpenForWrite(g, packet, 0);
    game::ClusterAllocate(g, obj, 30, 36);
    for (uint32_t i = 0; i < 30; ++i) g.Store<f32>(g[obj].data() + 36 * i, static_cast<float>(i));
    g[obj].used() = 30;
    // There are two ways to have no indices: kNoIndices leaves the cluster unopened, while 0 opens
    // it with room for 8 entries and a used count of 0.
    if (index_count != kNoIndices) {
      const Guest<game::Cluster> idx = game::ClusterOpenForWrite(g, packet, 1);
      game::ClusterAllocate(g, idx, 8, 2);
      for (uint32_t i = 0; i < index_count; ++i)
        g.Store<u16>(g[idx].data() + 2 * i, static_cast<u16>(i + 1));
      g[idx].used() = index_count;
    }
    const Guest<game::Cluster> mesh = game::ClusterOpenForWrite(g, packet, 2);
    game::ClusterAllocate(g, mesh, 1, game::RenderInstance::kSize);
    const game::RenderInstance m = g[Guest<game::RenderInstance>{g[mesh].data()}];
    // The words run from 1 to 16, so the log shows which ones the node replaces: the fourth,
    // eighth and twelfth come out as 0 and the sixteenth as 1.
    for (uint32_t w = 0; w < 16; ++w)
      g.Store<f32>(m.ObjectMatrix() + 4 * w, static_cast<float>(w + 1));
    m.primitive_type() = 3;
    m.vertex_count() = 30;
    g[mesh].used() = 1;
    game::NodePassOn(g, {node}, 0, parameters);
    return 1;
  }
  std::string Run() {
    const uint32_t p = Pipeline();
    // Drops what was logged while the pipeline was built, so the text returned starts with the
    // run.
    TakeLog();
    SnapshotWanted();
    EXPECT_NE(Call("game::PipelineExecute", {p, 0, 0}), 0u);
    return TakeLog();
  }

  static constexpr uint32_t kNoIndices = 0xFFFFFFFF;
  std::vector<uint32_t> clusters;
  uint32_t source_body = 0;
  uint32_t index_count = kNoIndices;
};

using ImmediateRenderNodeBody = HardwareNode;

TEST_F(ImmediateRenderNodeBody, SetsTheWorldTransformAndDrawsTheVertices) {
  const std::string text = Run();
  // The comparison stops at the first vertex line, which leaves the dumped vertex data out of it.
  EXPECT_EQ(text.substr(0, text.find("  v0:")),
            "transform 6: 1 2 3 0 5 6 7 0 9 10 11 0 13 14 15 1\n"
            "vertex shader 0x152\n"
            "pixel shader 0x0\n"
            "  tss 0.12 = 0x4\n"
            "  tss 0.15 = 0x2\n"
            "  tss 0.16 = 0x4\n"
            "  tss 0.19 = 0x2\n"
            "draw up 4 30 stride 36\n");
}

TEST_F(ImmediateRenderNodeBody, DrawsIndexedOnlyWhenTheIndexListHoldsIndices) {
  index_count = 0;
  std::string text = Run();
  EXPECT_NE(text.find("draw up 4 30 stride 36\n"), std::string::npos) << text;
  index_count = 6;
  text = Run();
  EXPECT_NE(text.find("draw indexed up 4 6 stride 36\n  indices: 1 2 3 4 5 6\n"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace qv::hardware_node_test
