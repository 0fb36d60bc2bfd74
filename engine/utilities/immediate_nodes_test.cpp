/*
 * Runs the immediate-mode nodes in small planted pipelines and checks the index lists, mesh
 * states, render states and heap blocks they leave. The ImmediateNodes fixture joins the instance
 * node, an index node and a recording sink into a render pipeline, and the transform and result
 * nodes into a second one. Expected index lists are computed on the host by HostIndices, apart
 * from the node code. ImmediateInstallers replaces the pipeline editing calls with fakes that
 * write one line per call, so the tests can compare the exact order of building, installing and
 * removing.
 */
#include "engine/utilities/immediate_nodes.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine_lifecycle.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/packets.h"
#include "engine/testing/pipeline_layout.h"
#include "symbols/engine/core.h"
#include "symbols/engine/transforms.h"
#include "symbols/table.h"

namespace qv::immediate_nodes_test {
namespace {

using game::kNotRequired;
using game::kOptional;
using game::kPassOn;
using game::kProduced;
using game::kRequired;

// The bit pattern of a float, for comparing guest memory word by word.
uint32_t F(float f) {
  return std::bit_cast<uint32_t>(f);
}

// The index lists the nodes must leave, computed on the host.
std::vector<uint16_t> HostIndices(uint32_t type, const std::vector<uint16_t>& given, uint32_t n) {
  // With no given indices the nodes must act as if they had been handed 0 to n - 1, so that
  // sequence is built first and expanded by the same rules as a given list.
  std::vector<uint16_t> idx = given;
  if (idx.empty()) {
    for (uint32_t i = 0; i < n; ++i) idx.push_back(static_cast<uint16_t>(i));
  }
  const uint32_t count = static_cast<uint32_t>(idx.size());
  std::vector<uint16_t> out;
  switch (type) {
    case 1:
      for (uint32_t i = 0; i + 1 < count; i += 2) out.insert(out.end(), {idx[i], idx[i + 1]});
      break;
    case 2:
      for (uint32_t i = 0; i + 1 < count; ++i) out.insert(out.end(), {idx[i], idx[i + 1]});
      break;
    case 3:
      // Adding to i, and not subtracting from count, keeps counts below 3 from wrapping.
      for (uint32_t i = 0; i + 2 < count; i += 3) {
        out.insert(out.end(), {idx[i], idx[i + 1], idx[i + 2]});
      }
      break;
    case 4:
      for (uint32_t i = 0; i + 2 < count; ++i) {
        if (i % 2 == 0) {
          out.insert(out.end(), {idx[i], idx[i + 1], idx[i + 2]});
        } else {
          // Odd strip triangles swap their first two corners: triangle 1 of 7 3 5 1 is 5 3 1.
          out.insert(out.end(), {idx[i + 1], idx[i], idx[i + 2]});
        }
      }
      break;
    case 5:
      for (uint32_t i = 0; i + 2 < count; ++i)
        out.insert(out.end(), {idx[0], idx[i + 1], idx[i + 2]});
      break;
  }
  return out;
}

// The fixture the node tests share under alias names, one alias for each node body tested. Its
// fakes stand in for the render-state getter and the matrix routine, so the values the nodes read
// are known.
class ImmediateNodes : public testing::PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    {
      FakeBatch batch(*this);
      FakeMethodAt(sym::game::EngineGetRenderState.address, &ImmediateNodes::GetState);
      FakeMethodAt(sym::game::MatrixTransform.address, &ImmediateNodes::Transform);
    }
    env().Store<u32>(game::kEngineState, game::kEngineOpened);
    // The address of the default render-state record, which the transform test compares with the
    // block the node fills.
    module_default = game::kEngineGlobals + testing::kPipelineModuleBlockOffset + 4;
    Call("game::RenderStateSetGetDefault", {module_default});
    env().Store<u32>(game::kEngineState, game::kEngineStarted);
    camera = Allocate(0x100);
    // The 16 words at +32 are where the transform node looks for the view matrix. Their values
    // differ from those of the batch matrix, so a copy from the wrong place shows.
    for (uint32_t i = 0; i < 16; ++i) env().Store<u32>(camera + 32 + 4 * i, 0xC0000000 + i);
    // The nodes find the camera through the first word of the engine globals.
    env().Store<u32>(game::kEngineGlobals, camera);
    // The order matters, because the pipelines below pick clusters by position: 3 is the mesh
    // state, 4 the render states and 5 the indices. The result node relies on the same order for
    // its first five.
    for (const char* name : {"obj", "cam", "dev", "mesh", "rs", "idx"}) {
      clusters.push_back(PlantClusterDefinition(name, 0));
    }
  }
  // instance -> index node -> a sink that keeps the index list it is handed.
  uint32_t RenderPipeline(const char* index_body) {
    std::vector<testing::ClusterSpec> six;
    for (uint32_t c : clusters) six.push_back({c, kNotRequired, 1});
    const uint32_t instance =
        PlantDefinition({"instance",
                         testing::SymbolNamed("game::Immediate3DInstanceNodeBody"),
                         six,
                         {{"out", std::vector<uint32_t>(6, kProduced)}}});
    // The index node and the sink list two clusters, so the mesh state is their cluster 0 and the
    // index list their cluster 1, whatever positions those have in the instance node.
    const uint32_t index = PlantDefinition({"index",
                                            testing::SymbolNamed(index_body),
                                            {{clusters[3], kRequired}, {clusters[5], kRequired}},
                                            {{"out", {kPassOn, kPassOn}}}});
    const uint32_t sink = PlantDefinition({"sink",
                                           FakeMethod(&ImmediateNodes::Sink),
                                           {{clusters[3], kRequired}, {clusters[5], kRequired}},
                                           {}});
    return BuildPipeline({{instance, {1}}, {index, {2}}, {sink, {}}});
  }
  // The transform node produces three of the clusters. The result node takes five as optional, so
  // the camera and device vertices are absent when it runs.
  uint32_t TransformPipeline() {
    const uint32_t transform =
        PlantDefinition({"transform",
                         testing::SymbolNamed("game::Immediate3DTransformNodeBody"),
                         {{clusters[0], kNotRequired, 1},
                          {clusters[3], kNotRequired, 1},
                          {clusters[4], kNotRequired, 1}},
                         {{"out", {kPassOn, kPassOn, kPassOn}}}});
    std::vector<testing::ClusterSpec> five;
    for (uint32_t i = 0; i < 5; ++i) five.push_back({clusters[i], kOptional});
    const uint32_t result = PlantDefinition(
        {"result", testing::SymbolNamed("game::Immediate3DResultNodeBody"), five, {}});
    return BuildPipeline({{transform, {1}}, {result, {}}});
  }
  // The render view of a batch: vertices, a mesh state, a draw.
  uint32_t View(uint32_t type, const std::vector<uint16_t>& indices, uint32_t count,
                uint32_t states = 0) {
    // Plants a render view on its own, without a batch around it, because the instance node reads
    // nothing in front of the view.
    const Guest<game::Immediate3DRenderView> v = PlantRecord<game::Immediate3DRenderView>();
    const game::Immediate3DRenderView r = env()[v];
    r.vertex_count() = 8;
    r.object_vertices() = Allocate(36 * 8);
    r.instance() = PlantRecord<game::RenderInstance>().address;
    r.render_states() = states;
    r.primitive_type() = type;
    // An empty vector gives a NULL list, while count is still stored; that makes the draw run
    // through the vertices in sequence.
    r.indices() =
        indices.empty() ? 0 : PlantBytes(indices.data(), 2 * static_cast<uint32_t>(indices.size()));
    r.index_count() = count;
    return v.address;
  }

  // Answers with a value that names its state, 0x100 + state, or with 0 for all of them, as
  // state_values says.
  u32 GetState(Env& g, u32 state, u32 out) {
    g.Store<u32>(out, state_values ? 0x100 + state : 0);
    return 1;
  }
  // Records its arguments and leaves the matrix alone, so a test can still see what the node had
  // copied there before the call.
  u32 Transform(u32 m, u32 t, u32 op) {
    transforms.push_back({m, t, op});
    return m;
  }
  // Keeps the index list while the packet still exists; once the run ends the cluster's block may
  // be gone. When the sink does not run, handed keeps the list of the run before, so tests of
  // failing runs look at sink_ran.
  u32 Sink(Env& g, u32, u32) {
    const Guest<game::Packet> packet = game::PacketTakePending(g);
    handed.clear();
    const Guest<game::Cluster> c = game::PacketCluster(g, packet, 1);
    sink_ran = true;
    if (!c) return 1;
    for (uint32_t i = 0; i < g[c].used(); ++i) {
      handed.push_back(g.Load<u16>(g[c].data() + 2 * i));
    }
    return 1;
  }

  uint32_t module_default = 0, camera = 0;
  std::vector<uint32_t> clusters;
  // Has to be set before the run, since the instance node captures the states during it.
  bool state_values = false;
  std::vector<std::vector<uint32_t>> transforms;
  std::vector<uint16_t> handed;
  bool sink_ran = false;
};

using Immediate3DTriangleIndexNodeBody = ImmediateNodes;
using Immediate3DLineIndexNodeBody = ImmediateNodes;
using Immediate3DInstanceNodeBody = ImmediateNodes;
using Immediate3DTransformNodeBody = ImmediateNodes;

TEST_F(Immediate3DTriangleIndexNodeBody,
       StripsFansAndListsGiveTheHostsIndexListsAndFreeTheirBlocks) {
  const uint32_t p = RenderPipeline("game::Immediate3DTriangleIndexNodeBody");
  // No two neighbours are in order, so using positions in place of the given indices would show.
  // As a strip the seven give 7 3 5, 5 3 1, 5 1 6, 6 1 2 and 6 2 4.
  const std::vector<uint16_t> given = {7, 3, 5, 1, 6, 2, 4};
  const struct {
    uint32_t type;
    bool indexed;
    uint32_t count;
    uint32_t primitives;
  } cases[] = {
      {4, false, 6, 4}, {4, true, 7, 5}, {5, false, 6, 4}, {5, true, 7, 5},  {3, false, 6, 2},
      {3, true, 6, 2},  {4, true, 2, 0}, {5, true, 1, 0},  {4, false, 2, 0}, {5, true, 3, 1},
  };
  for (const auto& k : cases) {
    const std::vector<uint16_t> indices =
        k.indexed ? std::vector<uint16_t>(given.begin(), given.begin() + k.count)
                  : std::vector<uint16_t>{};
    const uint32_t view = View(k.type, indices, k.count);
    EXPECT_EQ(Call("game::PipelineExecute", {p, view, 0}), p) << k.type << " " << k.count;
    EXPECT_EQ(handed, HostIndices(k.type, indices, k.count)) << k.type << " " << k.count;
    const game::RenderInstance m = env()[Guest<game::RenderInstance>{
        env()[Guest<game::Immediate3DRenderView>{view}].instance()}];
    // The node rewrites the type in the view's own instance record, since the cluster holds that
    // record's address and not a copy.
    EXPECT_EQ(m.primitive_type(), 3u);
    EXPECT_EQ(m.primitive_count(), k.primitives) << k.type << " " << k.count;
    // The block an indexed strip or fan was expanded into belongs to its cluster and has to be
    // gone after the run.
    EXPECT_EQ(HeapBlocksInUse(), 0u);
  }
  // A line type passes on and fails the run.
  EXPECT_EQ(Call("game::PipelineExecute", {p, View(1, {}, 4), 0}), 0u);
  EXPECT_EQ(HeapBlocksInUse(), 0u);
}

TEST_F(Immediate3DLineIndexNodeBody, PolylinesAndListsGiveTheHostsSegments) {
  const uint32_t p = RenderPipeline("game::Immediate3DLineIndexNodeBody");
  // As a polyline the five give 9 4, 4 6, 6 2 and 2 8; the first four as a list give 9 4 and 6 2.
  const std::vector<uint16_t> given = {9, 4, 6, 2, 8};
  const struct {
    uint32_t type;
    bool indexed;
    uint32_t count;
    uint32_t primitives;
  } cases[] = {{1, false, 4, 2}, {1, true, 4, 2}, {2, false, 5, 4},
               {2, true, 5, 4},  {2, true, 1, 0}, {2, false, 0, 0}};
  for (const auto& k : cases) {
    const std::vector<uint16_t> indices =
        k.indexed ? std::vector<uint16_t>(given.begin(), given.begin() + k.count)
                  : std::vector<uint16_t>{};
    const uint32_t view = View(k.type, indices, k.count);
    EXPECT_EQ(Call("game::PipelineExecute", {p, view, 0}), p);
    EXPECT_EQ(handed, HostIndices(k.type, indices, k.count)) << k.type << " " << k.count;
    const game::RenderInstance m = env()[Guest<game::RenderInstance>{
        env()[Guest<game::Immediate3DRenderView>{view}].instance()}];
    EXPECT_EQ(m.primitive_type(), 1u);
    EXPECT_EQ(m.primitive_count(), k.primitives);
    EXPECT_EQ(HeapBlocksInUse(), 0u);
  }
  // A strip is not a line type, so the line node passes it on and returns 0, which fails the run.
  EXPECT_EQ(Call("game::PipelineExecute", {p, View(4, {}, 4), 0}), 0u);
}

TEST_F(Immediate3DInstanceNodeBody, CountsPrimitivesAndCapturesTheRenderStates) {
  const uint32_t p = RenderPipeline("game::Immediate3DLineIndexNodeBody");
  // Type 6 passes the instance node; the line-index node refuses it.
  const uint32_t points = View(6, {}, 5);
  EXPECT_EQ(Call("game::PipelineExecute", {p, points, 0}), 0u);
  // The count was written by the instance node before the line-index node refused the type: five
  // points are five primitives.
  EXPECT_EQ(env()[Guest<game::RenderInstance>{
                      env()[Guest<game::Immediate3DRenderView>{points}].instance()}]
                .primitive_count(),
            5u);
  // A type outside 1 to 6 ends the node with FALSE; the run destroys the packet.
  sink_ran = false;
  EXPECT_EQ(Call("game::PipelineExecute", {p, View(7, {}, 5), 0}), 0u);
  // The flag is cleared before the run, so it shows that nothing was passed on; the earlier run
  // did reach the sink.
  EXPECT_FALSE(sink_ran);
  EXPECT_EQ(HeapBlocksInUse(), 0u);
  // No vertices: TRUE at once, nothing run.
  const uint32_t empty = View(1, {}, 4);
  env()[Guest<game::Immediate3DRenderView>{empty}].object_vertices() = 0;
  EXPECT_EQ(Call("game::PipelineExecute", {p, empty, 0}), p);
  EXPECT_FALSE(sink_ran);
  // A given record takes the captured states; its bit 3 can only be cleared.
  const struct {
    uint32_t given_flags;
    bool captured_alpha;
    uint32_t flags;
  } cases[] = {{0x8, false, 0x0}, {0x0, true, 0x0}, {0x8, true, 0x8}};
  // The three rows give 0 when either the record or the captured states lack the bit, and 8 when
  // both have it.
  for (const auto& k : cases) {
    state_values = k.captured_alpha;  // every state reads non-zero, or 0
    const Guest<game::RenderStateBlock> given = PlantRecord<game::RenderStateBlock>();
    env()[given].flags() = k.given_flags;
    EXPECT_EQ(Call("game::PipelineExecute", {p, View(1, {}, 4, given.address), 0}), p);
    EXPECT_EQ(env()[given].flags() & 0x8, k.flags);
    // The fake answers 0x100 + 7 for the state held in this field, which shows that the whole
    // captured record was copied over the given one and not the flag alone.
    EXPECT_EQ(env()[given].shade_mode(), k.captured_alpha ? 0x107u : 0u);
  }
  EXPECT_EQ(HeapBlocksInUse(), 0u);
  // Without its captured set the node fails and holds no packet.
  FailAllocation(1);
  EXPECT_EQ(Call("game::PipelineExecute", {p, View(1, {}, 4), 0}), 0u);
  // State 0 means that no packet was ever begun, unlike a node that gives its packet up, where the
  // state ends as 1.
  EXPECT_EQ(PipelineAt(p).packet_state(), 0u);
  EXPECT_EQ(TakeError().second, 0x80000013u);
}

TEST_F(Immediate3DTransformNodeBody, BuildsTheMeshStateAndHandsTheArraysToTheBatch) {
  const uint32_t p = TransformPipeline();
  const uint32_t matrix = Allocate(64);
  // Words that can be told apart, so a wrong offset or a partial copy is seen at once.
  for (uint32_t i = 0; i < 16; ++i) env().Store<u32>(matrix + 4 * i, 0x40000000 + i);
  const struct {
    bool with_matrix;
    uint32_t flags;
    uint16_t count;
    uint32_t mesh_flags, alpha;
  } cases[] = {{true, 0x19, 5, 0x104, 0x8}, {false, 0x1A, 0, 0x100, 0x0}};
  for (const auto& k : cases) {
    transforms.clear();
    const Guest<game::Immediate3DBatch> batch = PlantRecord<game::Immediate3DBatch>();
    const game::Immediate3DBatch b = env()[batch];
    const uint32_t vertices = Allocate(36 * 8);
    b.vertex_count() = k.count;
    b.vertices() = vertices;
    b.stride() = 36;
    b.flags() = k.flags;
    b.matrix() = k.with_matrix ? matrix : 0;
    ASSERT_EQ(Call("game::PipelineExecute", {p, batch.address, 1}), p);
    const game::Immediate3DRenderView v = env()[Guest<game::Immediate3DRenderView>{b.RenderView()}];
    // Flags and matrix are 0 although the batch had them: the result node clears the whole view
    // before it fills in the arrays.
    EXPECT_EQ(v.flags(), 0u);
    EXPECT_EQ(v.matrix(), 0u);
    EXPECT_EQ(v.vertex_count(), k.count);
    // The same address comes back, so the vertices were attached in place and not copied.
    EXPECT_EQ(v.object_vertices(), vertices);
    EXPECT_EQ(v.camera_vertices(), 0u);
    ASSERT_NE(v.instance(), 0u);
    ASSERT_NE(v.render_states(), 0u);
    const game::RenderInstance m = env()[Guest<game::RenderInstance>{v.instance()}];
    EXPECT_EQ(m.flags(), k.mesh_flags);
    EXPECT_EQ(m.batch(), batch.address);
    const uint32_t object = m.ObjectMatrix(), to_camera = m.CameraMatrix();
    if (k.with_matrix) {
      for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(env().Load<u32>(object + 4 * i), 0x40000000 + i);
      // One call, made in place on the copy in the mesh state with the camera's matrix as the
      // second operand.
      EXPECT_EQ(transforms, (std::vector<std::vector<uint32_t>>{{to_camera, camera + 32, 2}}));
      // The fake does not multiply, so the batch's own word is still there; it proves the copy was
      // made before the call.
      EXPECT_EQ(env().Load<u32>(to_camera + 4), 0x40000001u);
    } else {
      // The fourth word holds the matrix type bits and the last word is 0, as the node's own
      // identity has them.
      const std::vector<uint32_t> identity = {F(1), 0, 0,    0x20003, 0, F(1), 0, 0,
                                              0,    0, F(1), 0,       0, 0,    0, 0};
      for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(env().Load<u32>(object + 4 * i), identity[i]);
      // Without a batch matrix the camera's words arrive unchanged and the matrix routine is not
      // called.
      for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(env().Load<u32>(to_camera + 4 * i), 0xC0000000 + i);
      EXPECT_TRUE(transforms.empty());
    }
    EXPECT_EQ(m.scale_x(), 1.0f);
    EXPECT_EQ(m.scale_z(), 1.0f);
    EXPECT_EQ(m.constant_colour(), 0xFFFFFFFFu);
    EXPECT_EQ(m.primitive_count(), 0u);
    EXPECT_EQ(m.vertex_count(), k.count);
    EXPECT_EQ(m.clip_or(), 0u);
    // The first word is the flags word: 7 from the default record, plus 8 when the node switched
    // vertex alpha on.
    EXPECT_EQ(env().Load<u32>(v.render_states()), 7u | k.alpha);
    // The remaining eleven words have to match the defaults, so the node changed nothing but the
    // flags.
    for (uint32_t i = 4; i < 48; i += 4) {
      EXPECT_EQ(env().Load<u32>(v.render_states() + i), env().Load<u32>(module_default + i));
    }
    // The arrays belong to the batch now: two blocks of the heap until it is emptied.
    EXPECT_EQ(HeapBlocksInUse(), 2u);
  }
}

// Makes the block allocations of the instance node and of the transform node fail in turn. In both
// cases the packet has to be given up and the sink must not run.
TEST_F(ImmediateNodes, NodesWithoutTheirBlockGiveThePacketUpAndFail) {
  const uint32_t render = RenderPipeline("game::Immediate3DTriangleIndexNodeBody");
  const uint32_t transform = TransformPipeline();
  const Guest<game::Immediate3DBatch> batch = PlantRecord<game::Immediate3DBatch>();
  env()[batch].vertex_count() = 3;
  env()[batch].vertices() = Allocate(36 * 3);
  env()[batch].stride() = 36;
  // The heap's one free block taken: every cluster block needs a region the hooks refuse.
  const uint32_t filler = Call("game::PoolAlloc", {heap, testing::kClusterHeapSize - 96});
  ASSERT_NE(filler, 0u);
  const struct {
    // failing is the number of the allocation to refuse. In the render pipeline the first one is
    // the captured set, so the second hits the render-state block of the instance node. The
    // transform pipeline fails at its first.
    uint32_t pipeline, input, failing;
  } cases[] = {{render, 0, 2}, {transform, batch.address, 1}};  // after the captured set
  for (const auto& k : cases) {
    // An input of 0 in the table stands for a view planted here: an unindexed strip of 5 with no
    // render-state record, so the node has to allocate one.
    const uint32_t input = k.input != 0 ? k.input : View(4, {}, 5);
    sink_ran = false;
    FailAllocation(k.failing);
    EXPECT_EQ(Call("game::PipelineExecute", {k.pipeline, input, 0}), 0u);
    EXPECT_FALSE(sink_ran);
    // The packet had been begun before the failure, so the state ends as 1 and not as 0.
    EXPECT_EQ(PipelineAt(k.pipeline).packet_state(), 1u);
    EXPECT_EQ(TakeError().second, 0x80000013u);
    // The one block left is the filler, so the nodes left nothing behind in the heap.
    EXPECT_EQ(HeapBlocksInUse(), 1u);
  }
  Call("game::PoolFree", {heap, filler});
}

// The installers and removers, against recording fakes of the pipeline editing calls.
class ImmediateInstallers : public testing::PipelineFixture {
 protected:
  // Plants recognisable values in the words the installers read and replaces the calls they make.
  // The three keys 0x5001 to 0x5003 lie one after the other: source node, target node and output.
  void SetUp() override {
    PipelineFixture::SetUp();
    pipeline = PlantRecord<game::Pipeline>().address;
    result_definition = PlantRecord<game::NodeDefinition>().address;
    env()[Guest<game::NodeDefinition>{result_definition}].name() = 0x7777;
    const testing::ImageDatum data[] = {
        testing::ImageWord(game::kTransformNodeDefinition, 0x1100),
        testing::ImageWord(game::kResultNodeDefinition, result_definition),
        testing::ImageWords(game::kResultNodeExtraClusters, {0xC1, 0xC2, 0xC3, 0xC4}),
        testing::ImageWords(game::kRenderPipelineSourceKey, {0x5001, 0x5002, 0x5003}),
    };
    PlantImageData(data);
    FakeBatch batch(*this);
    FakeMethodAt(SymbolNamed("game::PipelineCreate"), &ImmediateInstallers::Create);
    FakeMethodAt(SymbolNamed("game::PipelineDestroy"), &ImmediateInstallers::Destroy);
    FakeMethodAt(SymbolNamed("game::PipelineOpenForEdit"), &ImmediateInstallers::Open);
    FakeMethodAt(SymbolNamed("game::PipelineAddNodes"), &ImmediateInstallers::AddNodes);
    FakeMethodAt(SymbolNamed("game::PipelineFindNode"), &ImmediateInstallers::FindNode);
    FakeMethodAt(SymbolNamed("game::PipelineAddClusterRef"), &ImmediateInstallers::AddClusterRef);
    FakeMethodAt(SymbolNamed("game::NodeValid"), &ImmediateInstallers::NodeValid);
    FakeMethodAt(SymbolNamed("game::NodeFindOutput"), &ImmediateInstallers::FindOutput);
    FakeMethodAt(SymbolNamed("game::PipelineConnect"), &ImmediateInstallers::Connect);
    FakeMethodAt(SymbolNamed("game::PipelineBuild"), &ImmediateInstallers::Build);
    FakeMethodAt(SymbolNamed("game::Immediate3DSetTransformPipeline"),
                 &ImmediateInstallers::SetTransform);
    FakeMethodAt(SymbolNamed("game::Immediate3DSetRenderPipeline"),
                 &ImmediateInstallers::SetRender);
  }
  void Note(const std::string& s) { calls.push_back(s); }
  // Upper case and without a prefix, the form the expected call lines use.
  static std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", v);
    return text;
  }
  u32 Create() {
    Note("create");
    return pipeline;
  }
  u32 Destroy(u32 p) {
    Note("destroy " + Hex(p));
    return 1;
  }
  u32 Open(u32 p) {
    Note("open");
    return p;
  }
  // Takes the arguments of the variable-length call as five fixed words, so the closing 0 is
  // logged and checked as well.
  u32 AddNodes(u32 p, u32 out, u32 d1, u32 d2, u32 end) {
    Note("add " + Hex(out) + " " + Hex(d1) + " " + Hex(d2) + " " + Hex(end));
    return p;
  }
  // Derives the node from the last digit of its key, so later lines show which lookup they came
  // from: 0x7777 gives A007 and 0x5002 gives A002.
  u32 FindNode(u32, u32 key, u32, u32) {
    Note("find " + Hex(key));
    return 0xA000 + (key & 0xF);
  }
  u32 AddClusterRef(u32 p, u32 node, u32 cluster) {
    Note("ref " + Hex(node) + " " + Hex(cluster));
    return p;
  }
  u32 NodeValid(u32 node) {
    Note("valid " + Hex(node));
    return node;
  }
  u32 FindOutput(u32 node, u32 key) {
    Note("output " + Hex(node) + " " + Hex(key));
    return 0xB000;
  }
  u32 Connect(u32 p, u32 output, u32 node) {
    Note("connect " + Hex(output) + " " + Hex(node));
    return p;
  }
  u32 Build(u32 p) {
    Note("build");
    return build_fails ? 0 : p;
  }
  // Also logs what the first slot holds at the moment of the call, which shows whether the slot
  // was written before or after the setter.
  u32 SetTransform(Env& g, u32 p) {
    Note("set transform " + Hex(p) + " slot " + Hex(g.Load<u32>(slots)));
    return p;
  }
  u32 SetRender(Env& g, u32 p, u32 type) {
    Note("set render " + Hex(p) + " " + Hex(type) + " slot " + Hex(g.Load<u32>(slots)));
    return p;
  }

  // A test has to allocate slots before it calls an installer, because both setter fakes read from
  // that address.
  uint32_t pipeline = 0, result_definition = 0, slots = 0;
  bool build_fails = false;
  std::vector<std::string> calls;
};

TEST_F(ImmediateInstallers, TheTransformPipelineIsBuiltInstalledAndRemovedInOrder) {
  slots = Allocate(4);
  EXPECT_EQ(Call("game::Immediate3DInstallTransformPipeline", {slots}), 1u);
  const std::string p = Hex(pipeline);
  // A007 is the result node found by its name 0x7777, and the four references have to be added to
  // it before the build. The last line shows the slot already filled when the pipeline is
  // installed.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "create", "open", "add 0 1100 " + Hex(result_definition) + " 0", "find 7777",
                       "ref A007 C1", "ref A007 C2", "ref A007 C3", "ref A007 C4", "build",
                       "set transform " + p + " slot " + p}));
  EXPECT_EQ(env()[Guest<game::Pipeline>{pipeline}].owner(), 1u);
  calls.clear();
  Call("game::Immediate3DRemoveTransformPipeline", {slots});
  // The slot reads 0 when the setter runs, and the destroy comes after it.
  EXPECT_EQ(calls, (std::vector<std::string>{"set transform 0 slot 0", "destroy " + p}));
  calls.clear();
  build_fails = true;
  EXPECT_EQ(Call("game::Immediate3DInstallTransformPipeline", {slots}), 0u);
  // A failed build has to end with the destroy, without a call of the setter, and the slot stays
  // as the remover left it.
  EXPECT_EQ(calls.back(), "destroy " + p);
  EXPECT_EQ(env().Load<u32>(slots), 0u);
}

// Checks that one pipeline is built once, stored in five slots and installed for types 3, 5, 4, 1
// and 2 in that order, and that removing it destroys it once.
TEST_F(ImmediateInstallers, TheRenderPipelineServesFiveTypesAndTheRemoverRestoresThem) {
  slots = Allocate(20);
  EXPECT_EQ(Call("game::Immediate3DInstallRenderPipelines", {slots}), 1u);
  const std::string p = Hex(pipeline);
  // A001 is the source and A002 the target; the target is validated before the output of the
  // source is looked up and connected to it.
  std::vector<std::string> expected = {
      "create",    "open",       "add 0 2E2760 2E2BB8 0", "find 5001",
      "find 5002", "valid A002", "output A001 5003",      "connect B000 A002",
      "build"};
  for (const char* type : {"3", "5", "4", "1", "2"}) {
    expected.push_back("set render " + p + " " + type + " slot " + p);
  }
  EXPECT_EQ(calls, expected);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(env().Load<u32>(slots + 4 * i), pipeline);
  calls.clear();
  Call("game::Immediate3DRemoveRenderPipelines", {slots});
  expected.clear();
  // The types are released in the order in which they were installed. The slots are cleared
  // beforehand, hence slot 0 in every line, and the single destroy follows the last one.
  for (const char* type : {"3", "5", "4", "1", "2"}) {
    expected.push_back(std::string("set render 0 ") + type + " slot 0");
  }
  expected.push_back("destroy " + p);
  EXPECT_EQ(calls, expected);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(env().Load<u32>(slots + 4 * i), 0u);
}

}  // namespace
}  // namespace qv::immediate_nodes_test
