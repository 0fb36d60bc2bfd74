/*
 * Runs chosen vertex nodes inside a real pipeline: a source node in front fills clusters from the
 * fixture's host lists, and two sink nodes behind copy what arrives back into host records in
 * seen. One sink hangs on each output of the last node, which shows the output it chose. A chain
 * that ends in the submit node has no outputs and so gets no sinks. Set-up plants the cluster
 * definitions and fake bodies that every run shares.
 */
#include "engine/testing/vertex_pipeline.h"

#include <bit>
#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pictures/raster.h"
#include "engine/pipelines/packets.h"
#include "engine/pipelines/vertex_records.h"
#include "engine/testing/image_ledger.h"
#include "engine/transforms/cameras.h"
#include "symbols/engine/pipelines.h"

namespace qv::testing {
namespace {

// The values index clusters_ and also number the clusters inside Source and Sink, whose
// definitions list them in this order. The names planted in SetUp must keep the same order.
enum Kind : uint32_t { kObject, kCamera, kScreen, kIndex, kInstance, kStates, kRecords, kKinds };
constexpr uint32_t kObjectStride = 36;
// Caller-owned index lists are this long, past what the cluster heap can copy.
constexpr uint32_t kExternalIndices = 3000;

}  // namespace

void VertexPipelineFixture::SetUp() {
  RecordingDeviceFixture::SetUp();
  PlantImageData(LedgerData({game::kVertexBoundZero, game::kVertexBoundOne, game::kClipColourScale,
                             game::kCullRoutines, game::kClipRoutines, game::kClipPlanesPerspective,
                             game::kClipPlanesParallel}));
  raster = PlantScreen();
  for (const char* name :
       {"object", "camera", "screen", "index", "instance", "states", "records"}) {
    clusters_.push_back(PlantClusterDefinition(name, 0));
  }
  FakeBatch batch(*this);
  source_body_ = FakeMethod(&VertexPipelineFixture::Source);
  for (uint32_t output = 0; output < 2; ++output) {
    // Each sink has its own body, because a body is handed only the node and the parameters; the
    // captured number tells which output was taken.
    sink_bodies_[output] = AddFake<u32(u32, u32)>([this, output](Env& g, u32 node, u32 parameters) {
      return Sink(g, output, node, parameters);
    });
  }
}

void VertexPipelineFixture::TearDown() {
  RecordingDeviceFixture::TearDown();
}

void VertexPipelineFixture::List(std::vector<uint16_t> list) {
  // Counted before the list is moved away; leftover indices are ignored, so 7 indices make 2
  // triangles.
  triangles = static_cast<uint32_t>(list.size() / 3);
  indices = std::move(list);
}

const SinkSeen& VertexPipelineFixture::Only() {
  // The expectation records a failure but does not stop the test, so an empty list must abort:
  // there is no element to return a reference to.
  EXPECT_EQ(seen.size(), 1u);
  if (seen.empty()) std::abort();
  return seen.back();
}

uint32_t VertexPipelineFixture::Definition(VertexNode node) {
  auto refs = [&](std::initializer_list<Kind> kinds, std::initializer_list<Kind> optional = {}) {
    std::vector<ClusterSpec> specs;
    for (Kind k : kinds) specs.push_back({clusters_[k], game::kRequired});
    for (Kind k : optional) specs.push_back({clusters_[k], game::kOptional});
    return specs;
  };
  auto outputs = [](size_t n) {
    // Each output needs an entry for every cluster the node names: four for transform and cull,
    // six for clip with its two optional ones.
    return std::vector<OutputSpec>{{"drawn", std::vector<uint32_t>(n, game::kPassOn)},
                                   {"empty", std::vector<uint32_t>(n, game::kPassOn)}};
  };
  switch (node) {
    case VertexNode::kTransform:
      return PlantDefinition({"transform", sym::game::TransformNodeBody.address,
                              refs({kObject, kCamera, kScreen, kInstance}), outputs(4)});
    case VertexNode::kCull:
      return PlantDefinition({"cull", sym::game::CullNodeBody.address,
                              refs({kCamera, kScreen, kIndex, kInstance}), outputs(4)});
    case VertexNode::kClip:
      return PlantDefinition({"clip", sym::game::ClipNodeBody.address,
                              refs({kCamera, kScreen, kIndex, kInstance}, {kStates, kRecords}),
                              outputs(6)});
    case VertexNode::kSubmit:
      return PlantDefinition({"submit",
                              sym::game::SubmitNodeBody.address,
                              refs({kScreen}, {kIndex, kInstance, kStates}),
                              {}});
  }
  std::abort();
}

uint32_t VertexPipelineFixture::Run(const std::vector<VertexNode>& nodes) {
  std::vector<ClusterSpec> all;
  for (uint32_t c : clusters_) all.push_back({c, game::kNotRequired, 1});
  const uint32_t source = PlantDefinition(
      {"source", source_body_, all, {{"out", std::vector<uint32_t>(kKinds, game::kProduced)}}});
  std::vector<ClusterSpec> optional;
  for (uint32_t c : clusters_) optional.push_back({c, game::kOptional});
  const uint32_t n = static_cast<uint32_t>(nodes.size());
  // The list must not be empty, and submit belongs at its end since it gets no outputs.
  const bool sinks = nodes.back() != VertexNode::kSubmit;
  // The source is node 0, the tested nodes are 1 to n and the sinks n + 1 and n + 2. For two nodes
  // the links are 0 to 1, 1 to 2 with its second output unconnected, and 2 to sinks 3 and 4.
  std::vector<NodeSpec> chain{{source, {1}}};
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t d = Definition(nodes[i]);
    if (nodes[i] == VertexNode::kSubmit) {
      chain.push_back({d, {}});
    } else if (i + 1 < n) {
      chain.push_back({d, {i + 2, game::kUnconnected}});
    } else {
      chain.push_back({d, {n + 1, n + 2}});
    }
  }
  if (sinks) {
    for (uint32_t k = 0; k < 2; ++k) {
      chain.push_back(
          {PlantDefinition({k == 0 ? "sink" : "empty sink", sink_bodies_[k], optional, {}}), {}});
    }
  }
  const uint32_t p = BuildPipeline(chain);
  // Done between the build and the execution, so that entries logged while building do not mix
  // with those of the run.
  TakeLog();
  SnapshotWanted();
  return Call("game::PipelineExecute", {p, 0, 0});
}

u32 VertexPipelineFixture::Source(Env& g, u32 node, u32 parameters) {
  const Guest<game::Packet> packet = game::PacketBeginForNode(g, {node});
  auto own = [&](uint32_t kind, uint32_t count, uint32_t stride, uint32_t used) {
    const Guest<game::Cluster> c = game::ClusterOpenForWrite(g, packet, kind);
    game::ClusterAllocate(g, c, count, stride);
    // The used count is set apart from the allocated one: 6 indices with index_allocated at 12
    // leave room for 6 more.
    g[c].used() = used;
    return g[c];
  };
  // An empty host list leaves its cluster unopened, which is how a test presents a packet without
  // that cluster.
  if (!objects.empty()) {
    const uint32_t n = static_cast<uint32_t>(objects.size());
    const game::Cluster c = own(kObject, n, kObjectStride, n);
    for (uint32_t i = 0; i < n; ++i) {
      const HostObjectVertex& v = objects[i];
      const uint32_t at = c.data() + kObjectStride * i;
      // The pattern stays in bytes 0x0C to 0x17, which nothing below writes, so a node that reads
      // them yields visibly odd values.
      for (uint32_t b = 0; b < kObjectStride; b += 4) g.Store<u32>(at + b, 0xDEADBEEF);
      g.Store<f32>(at, v.x);
      g.Store<f32>(at + 4, v.y);
      g.Store<f32>(at + 8, v.z);
      g.Store<u32>(at + 0x18, v.colour);
      g.Store<f32>(at + 0x1C, v.u);
      g.Store<f32>(at + 0x20, v.v);
    }
  }
  if (!cameras.empty()) {
    const uint32_t n = static_cast<uint32_t>(cameras.size());
    const game::Cluster c = own(kCamera, n, 40, n);
    for (uint32_t i = 0; i < n; ++i) {
      const HostCameraVertex& v = cameras[i];
      const game::CameraVertex w = g[Guest<game::CameraVertex>{c.data() + 40 * i}];
      w.x() = v.x;
      w.y() = v.y;
      w.z() = v.z;
      w.clip_flags() = v.code;
      w.red() = v.red;
      w.green() = v.green;
      w.blue() = v.blue;
      w.alpha() = v.alpha;
      w.u() = v.u;
      w.v() = v.v;
    }
  }
  if (!screens.empty()) {
    const uint32_t n = static_cast<uint32_t>(screens.size());
    const game::Cluster c = own(kScreen, n, 28, n);
    for (uint32_t i = 0; i < n; ++i) {
      const HostScreenVertex& v = screens[i];
      const game::ScreenVertex s = g[Guest<game::ScreenVertex>{c.data() + 28 * i}];
      s.x() = v.x;
      s.y() = v.y;
      s.z() = v.z;
      s.reciprocal_depth() = v.rhw;
      s.colour() = v.colour;
      s.u() = v.u;
      s.v() = v.v;
    }
  }
  // An unset list makes no index cluster, while a list that is set but empty still makes one with
  // a used count of 0.
  if (indices) {
    const uint32_t n = static_cast<uint32_t>(indices->size());
    uint32_t data = 0;
    if (external_indices) {
      const Guest<game::Cluster> c = game::ClusterOpenForWrite(g, packet, kIndex);
      data = Allocate(2 * kExternalIndices);
      // The cluster only refers to this block, which the fixture allocated; the list must fit its
      // 3000 entries.
      game::ClusterAttachExternal(g, c, data, 2, kExternalIndices);
      g[c].used() = n;
    } else {
      data = own(kIndex, n > index_allocated ? n : index_allocated, 2, n).data();
    }
    for (uint32_t i = 0; i < n; ++i) g.Store<u16>(data + 2 * i, (*indices)[i]);
  }
  const game::Cluster c = own(kInstance, 1, game::RenderInstance::kSize, 1);
  const game::RenderInstance m = g[Guest<game::RenderInstance>{c.data()}];
  m.flags() = instance_flags;
  // The object matrix is all zeros, so a node that used it in place of the camera matrix would
  // collapse the vertices.
  for (uint32_t i = 0; i < 16; ++i) g.Store<f32>(m.ObjectMatrix() + 4 * i, 0.0f);
  for (uint32_t i = 0; i < 16; ++i) g.Store<f32>(m.CameraMatrix() + 4 * i, matrix[i]);
  for (uint32_t i = 0; i < 4; ++i) g.Store<u8>(m.Address() + 0xA0 + i, constant_colour[i]);
  m.primitive_type() = 3;
  m.primitive_count() = triangles;
  const size_t larger = objects.size() > cameras.size() ? objects.size() : cameras.size();
  // The default is the larger of the object and camera lists: 4 objects and no camera vertices
  // give 4. Screen vertices are not counted, so a run with those alone has to set vertex_count.
  m.vertex_count() = vertex_count ? *vertex_count : static_cast<uint32_t>(larger);
  m.clip_or() = clip_or;
  // A fixed start that Sink reads back, so a node's change to it can be seen.
  m.clip_and() = 0x5A;
  if (states != 0) {
    const Guest<game::Cluster> rs = game::ClusterOpenForWrite(g, packet, kStates);
    game::ClusterAttachExternal(g, rs, states, game::RenderStateBlock::kSize, 1);
  }
  // Armed after the source has made its own allocations, so that the failure falls on the nodes
  // that follow.
  if (fail_growth != 0) FailAllocation(fail_growth);
  game::NodePassOn(g, {node}, 0, parameters);
  return 1;
}

u32 VertexPipelineFixture::Sink(Env& g, uint32_t output, u32 node, u32 parameters) {
  const Guest<game::Packet> packet = game::PacketTakePending(g);
  SinkSeen s{output, {}, {}, {}};
  auto cluster = [&](uint32_t kind) -> std::optional<game::Cluster> {
    const Guest<game::Cluster> c = game::PacketCluster(g, packet, kind);
    // A cluster that is absent or has no data is skipped, and its part of the record keeps its
    // default.
    if (!c || g[c].data() == 0) return std::nullopt;
    return g[c];
  };
  if (auto c = cluster(kCamera)) {
    for (uint32_t i = 0; i < c->used(); ++i) {
      const game::CameraVertex w = g[Guest<game::CameraVertex>{c->data() + c->stride() * i}];
      s.camera.push_back({w.x(), w.y(), w.z(), w.clip_flags(), w.red(), w.green(), w.blue(),
                          w.alpha(), w.u(), w.v()});
    }
  }
  if (auto c = cluster(kScreen)) {
    for (uint32_t i = 0; i < c->used(); ++i) {
      const game::ScreenVertex v = g[Guest<game::ScreenVertex>{c->data() + c->stride() * i}];
      s.screen.push_back({v.x(), v.y(), v.z(), v.reciprocal_depth(), v.colour(), v.u(), v.v()});
    }
  }
  if (auto c = cluster(kIndex)) {
    // The indices are read two bytes apart whatever the stride says; the stride is kept for the
    // test to check.
    s.index_stride = c->stride();
    for (uint32_t i = 0; i < c->used(); ++i) s.indices.push_back(g.Load<u16>(c->data() + 2 * i));
  }
  if (auto c = cluster(kInstance)) {
    const game::RenderInstance m = g[Guest<game::RenderInstance>{c->data()}];
    s.triangles = m.primitive_count();
    s.vertices = m.vertex_count();
    s.clip_or = m.clip_or();
    s.clip_and = m.clip_and();
  }
  if (auto c = cluster(kRecords)) s.records = c->used();
  // Run does not empty this list, so a test that runs twice must clear it before calling Only.
  seen.push_back(s);
  game::NodePassOn(g, {node}, 0, parameters);
  return 1;
}

}  // namespace qv::testing
