/*
 * Turns a batch of immediate-mode vertices into pipeline packets and into index lists for its
 * draws. The transform node opens a packet with the batch's vertices, a mesh state and a
 * render-state block, and the result node stores the addresses of those arrays back in the batch,
 * from +12 on. For a draw, the instance node wraps the same arrays in a new packet, and the
 * triangle or line index node rewrites the indices as a plain list. The installers build one
 * transform pipeline and one render pipeline shared by five primitive types; the removers
 * uninstall a pipeline before they destroy it.
 */
#include "engine/utilities/immediate_nodes.h"

#include <bit>
#include <cstdint>
#include <initializer_list>

#include "engine/core/image_data.h"
#include "engine/pipelines/packets.h"
#include "engine/transforms/matrix.h"
#include "engine/utilities/memory_pool.h"
#include "engine/utilities/record_sort.h"
#include "engine/utilities/render_state_sets.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

// (pipeline, first-index out, definitions..., NULL): the two-node chains end with NULL.

// The types the module render pipeline is installed for, in order.
constexpr u32 kRenderTypes[] = {3, 5, 4, 1, 2};
// Has to equal the length of kRenderTypes: the installer and the remover walk the slots by this
// count and the types by the array.
constexpr u32 kRenderSlots = 5;

// Copies whole words, so bytes has to be a multiple of four: 6 would copy 8. The callers pass 64
// for a matrix or the size of a render-state block.
void CopyWords(const Env& g, u32 to, u32 from, u32 bytes) {
  for (u32 i = 0; i < bytes; i += 4) g.Store<u32>(to + i, g.Load<u32>(from + i));
}

// The fourth word of a row is not a coordinate here: the first row's holds the matrix type bits,
// and the last row's is 0 where a full 4 x 4 identity has 1.0. Storing bit patterns lets the flags
// and the floats share one loop.
void StoreIdentity(const Env& g, u32 matrix) {
  const f32 one = 1.0f;
  const u32 words[16] = {std::bit_cast<u32>(one),
                         0,
                         0,
                         kMatrixTypeBits,
                         0,
                         std::bit_cast<u32>(one),
                         0,
                         0,
                         0,
                         0,
                         std::bit_cast<u32>(one),
                         0,
                         0,
                         0,
                         0,
                         0};
  for (u32 i = 0; i < 16; ++i) g.Store<u32>(matrix + 4 * i, words[i]);
}

// A node that cannot reach its cluster or its block gives the packet up and fails.
u32 GiveUp(Env& g) {
  const Pipeline p = g[Guest<Pipeline>{g.Load<u32>(kRunningPipeline)}];
  // When no packet was taken there is nothing to destroy. Otherwise the state goes to in-use
  // before PacketDestroy, the same order the result node keeps.
  if (p.packet_state() > kPacketUnused) {
    p.packet_state() = kPacketInUse;
    PacketDestroy(g, {p.packet()});
  }
  return 0;
}

// Puts an array that lives elsewhere into a cluster, which then holds the caller's address and no
// copy. A cluster that cannot be opened is skipped and gives 0.
u32 Attach(Env& g, Guest<Packet> packet, u32 index, u32 data, u32 stride, u32 count) {
  const Guest<Cluster> c = ClusterOpenForWrite(g, packet, index);
  if (c) ClusterAttachExternal(g, c, data, stride, count);
  return c.address;
}

// Primitives of a type for n indices; too few indices for one primitive give none.
u32 PrimitiveCount(u32 type, u32 n) {
  switch (type) {
    case kLineList:
      return n >> 1;
    case kPolyLine:
      // Without the test an n of 0 would wrap to 0xFFFFFFFF primitives.
      return n >= 1 ? n - 1 : 0;
    case kTriangleList:
      return n / 3;
    case kTriangleStrip:
    case kTriangleFan:
      // Seven indices give 5 triangles; an n of 0 or 1 would wrap without the test.
      return n >= 2 ? n - 2 : 0;
    default:
      // Of the types the instance node lets through, points alone come here, with one primitive
      // per index.
      return n;
  }
}

// The mesh state (cluster 0) and the index cluster (1) of an index node, current pointers
// at their data; NULL when the packet, either cluster or the mesh state is missing.
bool TakeIndexClusters(Env& g, Guest<Packet> packet, Guest<Cluster>& indices, u32& instance) {
  const Guest<Cluster> mesh = PacketCluster(g, packet, 0);
  indices = PacketCluster(g, packet, 1);
  // The index cluster's data address is not tested, because an empty list is valid input: the
  // index nodes then generate the indices themselves.
  if (!mesh || !indices || g[mesh].data() == 0) return false;
  g[mesh].current() = u32{g[mesh].data()};
  g[indices].current() = u32{g[indices].data()};
  instance = g[mesh].data();
  return true;
}

// What StartIndexNode found. The index nodes answer kMissing with GiveUp but kPassedOn with a bare
// 0, because by then the packet has gone on to the next node.
enum class IndexStart { kWork, kPassedOn, kMissing };

// The common start of the index nodes: their clusters, and a type they do not convert
// passed on untouched.
IndexStart StartIndexNode(Env& g, Guest<PipelineNode> node, u32 parameters, Guest<Packet> packet,
                          Guest<Cluster>& indices, u32& instance,
                          std::initializer_list<u32> types) {
  if (!TakeIndexClusters(g, packet, indices, instance)) return IndexStart::kMissing;
  const u32 type = g[Guest<RenderInstance>{instance}].primitive_type();
  for (const u32 t : types) {
    if (t == type) return IndexStart::kWork;
  }
  NodePassOn(g, node, 0, parameters);
  return IndexStart::kPassedOn;
}

// Gives the index cluster `entries` u16 of its own; 0 when no block was obtained.
u32 OwnIndices(Env& g, Guest<Packet> packet, u32 entries) {
  const Guest<Cluster> c = ClusterOpenForWrite(g, packet, 1);
  if (!c) return 0;
  // A strip of two vertices asks for 0 entries. The callers take a data address of 0 as failure,
  // whatever the number asked for.
  ClusterAllocate(g, c, entries, 2);
  return g[c].data();
}

}  // namespace

// The image keeps the definition's address in a word, which is read at each call. The instance
// node's getter needs no Env, because its constant is the address itself.
u32 Immediate3DTransformNodeDefinition(Env& g) {
  return g.Load<u32>(kTransformNodeDefinition);
}
u32 Immediate3DResultNodeDefinition(Env& g) {
  return g.Load<u32>(kResultNodeDefinition);
}
u32 Immediate3DInstanceNodeDefinition() {
  return kImmediateInstanceNode;
}
u32 Immediate3DTriangleIndexNodeDefinition(Env& g) {
  return g.Load<u32>(kTriangleIndexNodeDefinition);
}
u32 Immediate3DLineIndexNodeDefinition(Env& g) {
  return g.Load<u32>(kLineIndexNodeDefinition);
}
u32 Immediate3DLineClipNodeDefinition(Env& g) {
  return g.Load<u32>(kLineClipNodeDefinition);
}
u32 Immediate3DLineSubmitNodeDefinition(Env& g) {
  return g.Load<u32>(kLineSubmitNodeDefinition);
}

// The first parameter word is the batch's address. Cluster numbers are local to a node: the mesh
// state and render states are 1 and 2 here, but the result node reads them as its 3 and 4.
u32 Immediate3DTransformNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters) {
  const Immediate3DBatch batch = g[Guest<Immediate3DBatch>{g.Load<u32>(parameters)}];
  const u32 n = batch.vertex_count();
  const Guest<Packet> packet = PacketBeginForNode(g, node);
  const Guest<Cluster> vertices = ClusterOpenForWrite(g, packet, 0);
  const Guest<Cluster> mesh = ClusterOpenForWrite(g, packet, 1);
  const Guest<Cluster> states = ClusterOpenForWrite(g, packet, 2);
  if (!vertices || !mesh || !states) return GiveUp(g);
  ClusterAllocate(g, mesh, 1, RenderInstance::kSize);
  ClusterAllocate(g, states, 1, RenderStateBlock::kSize);
  const Guest<RenderStateBlock> defaults = RenderStateSetDefaultRecord(g);
  // A failed allocation shows as a data address of 0, so both blocks are checked before anything
  // is written to them.
  if (g[mesh].data() == 0 || g[states].data() == 0 || !defaults) return GiveUp(g);
  ClusterAttachExternal(g, vertices, batch.vertices(), batch.stride(), n);

  const RenderInstance m = g[Guest<RenderInstance>{g[mesh].data()}];
  // Bit 0 of the batch's flags becomes bit 2 here: flags of 0x19 give 0x104, and 0x1A gives 0x100.
  m.flags() = kInstanceFlags | ((batch.flags() & 1) != 0 ? kInstanceFlagBit0 : 0);
  m.batch() = batch.Address();
  const u32 camera_matrix = g.Load<u32>(kEngineGlobals) + kCameraViewMatrix;
  if (batch.matrix() != 0) {
    // The camera's matrix is applied to a copy inside the mesh state. The batch's own matrix stays
    // as it was and can then be copied unchanged into ObjectMatrix.
    CopyWords(g, m.CameraMatrix(), batch.matrix(), 64);
    g.Call(sym::game::MatrixTransform, m.CameraMatrix(), camera_matrix, 2);
    CopyWords(g, m.ObjectMatrix(), batch.matrix(), 64);
  } else {
    // With no batch matrix the vertices count as already placed in the world, so the view matrix
    // alone takes them to the camera.
    CopyWords(g, m.CameraMatrix(), camera_matrix, 64);
    StoreIdentity(g, m.ObjectMatrix());
  }
  m.scale_x() = 1.0f;
  m.scale_y() = 1.0f;
  m.scale_z() = 1.0f;
  m.word_156() = 0;
  m.constant_colour() = 0xFFFFFFFF;
  m.word_164() = 0;
  m.primitive_type() = 0;
  m.primitive_count() = 0;
  m.vertex_count() = n;
  m.clip_or() = 0;
  m.clip_and() = 0;
  g[mesh].used() += 1;

  const u32 set = g[states].data();
  // The flag is set on the copy, so the shared default record does not change. Vertex alpha is
  // switched on when bit 1 of the batch's flags is clear; otherwise it stays as the defaults have
  // it.
  CopyWords(g, set, defaults.address, RenderStateBlock::kSize);
  if ((batch.flags() & 2) == 0) g[Guest<RenderStateBlock>{set}].flags() |= kRenderStateVertexAlpha;
  g[states].used() += 1;

  NodePassOn(g, node, 0, parameters);
  return 1;
}

u32 Immediate3DResultNodeBody(Env& g, Guest<PipelineNode> /*node*/, u32 parameters) {
  const u32 batch = g.Load<u32>(parameters);
  const Guest<Packet> packet = PacketTakePending(g);
  // Clears +12 to +59, the 48 bytes of the render view, including the flags and matrix the
  // transform node has already used. The vertex count, vertices and stride before them stay. An
  // absent cluster thus leaves a 0, which the instance node reads as an array not given.
  for (u32 i = 12; i < Immediate3DBatch::kSize; i += 4) g.Store<u32>(batch + i, 0);
  for (u32 i = 0; i < 5; ++i) {
    const Guest<Cluster> cluster = PacketCluster(g, packet, i);
    if (!cluster) continue;
    const Cluster c = g[cluster];
    c.current() = u32{c.data()};
    // +24 is the view's object_vertices, so i from 0 to 4 fills the object, camera and device
    // vertices, the instance and the render states in field order.
    g.Store<u32>(batch + 24 + 4 * i, c.data());
    // Has to come before PacketDestroy: an external block outlives its packet, and the batch goes
    // on using it.
    c.flags() |= kClusterExternal;
    if (i == 3 && c.data() != 0) {
      // +20 is the view's 32-bit vertex count, filled from the mesh state.
      g.Store<u32>(batch + 20, g[Guest<RenderInstance>{c.data()}].vertex_count());
    }
  }
  if (packet) {
    g[Guest<Pipeline>{g.Load<u32>(kRunningPipeline)}].packet_state() = kPacketInUse;
    PacketDestroy(g, packet);
  }
  return 1;
}

// Wraps the batch's arrays for one draw and records the render states of that moment. Past the
// creation of the captured set, every return has to destroy it first.
u32 Immediate3DInstanceNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters) {
  const Immediate3DRenderView d = g[Guest<Immediate3DRenderView>{g.Load<u32>(parameters)}];
  if (d.object_vertices() == 0) return 1;
  const Guest<RenderStateBlock> captured = RenderStateSetCreate(g, 1);
  // Without the captured set there is nothing to draw with: no packet is taken.
  if (!captured) return 0;
  const Guest<Packet> packet = PacketBeginForNode(g, node);
  const u32 count = d.vertex_count();
  Attach(g, packet, 0, d.object_vertices(), 36, count);
  if (d.camera_vertices() != 0) Attach(g, packet, 1, d.camera_vertices(), 40, count);
  if (d.device_vertices() != 0) Attach(g, packet, 2, d.device_vertices(), 28, count);
  Attach(g, packet, 3, d.instance(), RenderInstance::kSize, 1);

  const u32 type = d.primitive_type();
  // This exit does not call GiveUp: the packet stays with the running pipeline, and the run
  // destroys it.
  if (type < kLineList || type > kPointList || d.instance() == 0) {
    RenderStateSetDestroy(g, captured);
    return 0;
  }
  const RenderInstance m = g[Guest<RenderInstance>{d.instance()}];
  // index_count also counts when there is no index list; it is then the number of vertices drawn
  // in sequence. A strip of 6 gives 4 triangles.
  m.primitive_count() = PrimitiveCount(type, d.index_count());
  m.primitive_type() = type;

  const Guest<Cluster> states = ClusterOpenForWrite(g, packet, 4);
  const RenderStateBlock s = g[captured];
  if (d.render_states() != 0) {
    const u32 given = d.render_states();
    if (states) ClusterAttachExternal(g, states, given, RenderStateBlock::kSize, 1);
    // Has to be read before the copy overwrites the record. Vertex alpha survives when both the
    // given record and the captured states have it: 8 and 0 give 0, 0 and 8 give 0, 8 and 8 give
    // 8.
    const u32 old_alpha = g[Guest<RenderStateBlock>{given}].flags() & kRenderStateVertexAlpha;
    CopyWords(g, given, captured.address, RenderStateBlock::kSize);
    const RenderStateBlock r = g[Guest<RenderStateBlock>{given}];
    r.flags() = (r.flags() & ~kRenderStateVertexAlpha) | (old_alpha & s.flags());
  } else {
    if (states) ClusterAllocate(g, states, 1, RenderStateBlock::kSize);
    if (!states || g[states].data() == 0) {
      RenderStateSetDestroy(g, captured);
      return GiveUp(g);
    }
    CopyWords(g, g[states].data(), captured.address, RenderStateBlock::kSize);
    g[states].used() += 1;
  }
  RenderStateSetDestroy(g, captured);
  // Without a list nothing is attached, and an index node then finds a used count of 0.
  if (d.indices() != 0) Attach(g, packet, 5, d.indices(), 2, d.index_count());
  NodePassOn(g, node, 0, parameters);
  return 1;
}

// Makes a triangle list in one of three ways: with no indices it generates them, a list stays in
// place, and an indexed strip or fan is expanded into a new block. A type it does not convert
// makes it return 0 after passing the packet on.
u32 Immediate3DTriangleIndexNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters) {
  const Guest<Packet> packet = PacketTakePending(g);
  Guest<Cluster> c{};
  u32 instance = 0;
  const IndexStart start = StartIndexNode(g, node, parameters, packet, c, instance,
                                          {kTriangleList, kTriangleStrip, kTriangleFan});
  if (start != IndexStart::kWork) return start == IndexStart::kPassedOn ? 0 : GiveUp(g);
  const RenderInstance m = g[Guest<RenderInstance>{instance}];
  const u32 type = m.primitive_type();
  const u32 n = g[c].used();
  u32 triangles = m.primitive_count();
  if (n == 0) {
    const u32 out = OwnIndices(g, packet, 3 * triangles);
    if (out == 0) return GiveUp(g);
    for (u32 p = 0; p < triangles; ++p) {
      u32 a = 3 * p, b = 3 * p + 1, e = 3 * p + 2;
      // Odd triangles swap their first two corners so that all wind the same way: p = 0 gives 0 1
      // 2, p = 1 gives 2 1 3, p = 2 gives 2 3 4.
      if (type == kTriangleStrip) {
        a = p + (p & 1);
        b = p + 1 - (p & 1);
        e = p + 2;
      } else if (type == kTriangleFan) {
        // Fan triangles share vertex 0: p = 1 gives 0 2 3.
        a = 0;
        b = p + 1;
        e = p + 2;
      }
      g.Store<u16>(out + 6 * p, static_cast<u16>(a));
      g.Store<u16>(out + 6 * p + 2, static_cast<u16>(b));
      g.Store<u16>(out + 6 * p + 4, static_cast<u16>(e));
    }
  } else if (type == kTriangleList) {
    // The list stays where it is and an incomplete last triangle is cut off: 7 indices give 2
    // triangles and a used count of 6.
    triangles = n / 3;
  } else {
    triangles = n >= 3 ? n - 2 : 0;
    const u32 idx = g[c].data();
    // Three u16 per triangle make 6 bytes. The new block is separate from the old list, which the
    // loop below still reads.
    const u32 out = PoolAlloc(g, g[Guest<RunParameters>{parameters}].heap(), 6 * triangles);
    if (out == 0) return GiveUp(g);
    auto index = [&](u32 i) { return g.Load<u16>(idx + 2 * i); };
    // The test comes before the decrement, so the unsigned counter ends cleanly at 0 and an empty
    // strip never enters the loop.
    for (u32 i = triangles; i-- > 0;) {
      const bool strip = type == kTriangleStrip;
      // The same pattern as above, but through the given list: for a strip 7 3 5 1, triangle 1
      // becomes 5 3 1.
      const u16 a = strip ? index(i + (i & 1)) : index(0);
      const u16 b = strip ? index(i + 1 - (i & 1)) : index(i + 1);
      g.Store<u16>(out + 6 * i, a);
      g.Store<u16>(out + 6 * i + 2, b);
      g.Store<u16>(out + 6 * i + 4, index(i + 2));
    }
    // The cluster takes the block over, so the node does not free it.
    ClusterAttachOwned(g, c, out, 2, 3 * triangles);
  }
  g[c].used() = 3 * triangles;
  // The indices now form a list, and the nodes after this one have to read them as such.
  // primitive_count needs no change, since the expansion keeps the number of triangles.
  m.primitive_type() = kTriangleList;
  NodePassOn(g, node, 0, parameters);
  return 1;
}

// Works like the triangle node, with two indices per segment and kLineList as the result.
u32 Immediate3DLineIndexNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters) {
  const Guest<Packet> packet = PacketTakePending(g);
  Guest<Cluster> c{};
  u32 instance = 0;
  const IndexStart start =
      StartIndexNode(g, node, parameters, packet, c, instance, {kLineList, kPolyLine});
  if (start != IndexStart::kWork) return start == IndexStart::kPassedOn ? 0 : GiveUp(g);
  const RenderInstance m = g[Guest<RenderInstance>{instance}];
  const u32 type = m.primitive_type();
  const u32 n = g[c].used();
  u32 segments = m.primitive_count();
  if (n == 0) {
    const u32 out = OwnIndices(g, packet, 2 * segments);
    if (out == 0) return GiveUp(g);
    for (u32 j = 0; j < segments; ++j) {
      // Segments of a list are apart, 0 1 then 2 3; those of a polyline share a point, 0 1 then 1
      // 2.
      const u32 a = type == kLineList ? 2 * j : j;
      g.Store<u16>(out + 4 * j, static_cast<u16>(a));
      g.Store<u16>(out + 4 * j + 2, static_cast<u16>(a + 1));
    }
  } else if (type == kLineList) {
    segments = n / 2;
  } else {
    segments = n >= 2 ? n - 1 : 0;
    const u32 idx = g[c].data();
    const u32 out = PoolAlloc(g, g[Guest<RunParameters>{parameters}].heap(), 4 * segments);
    if (out == 0) return GiveUp(g);
    for (u32 i = segments; i-- > 0;) {
      // Both ends come from neighbouring entries: 9 4 6 becomes 9 4 and 4 6.
      g.Store<u16>(out + 4 * i, g.Load<u16>(idx + 2 * i));
      g.Store<u16>(out + 4 * i + 2, g.Load<u16>(idx + 2 * i + 2));
    }
    ClusterAttachOwned(g, c, out, 2, 2 * segments);
  }
  g[c].used() = 2 * segments;
  m.primitive_type() = kLineList;
  NodePassOn(g, node, 0, parameters);
  return 1;
}

u32 Immediate3DInstallTransformPipeline(Env& g, u32 slot) {
  const u32 pipeline = g.Call(sym::game::PipelineCreate);
  if (pipeline == 0) return 0;
  g[Guest<Pipeline>{pipeline}].owner() = kImmediateOwner;
  // Every failure after creation goes through here, so a half-built pipeline is destroyed and the
  // slot is not written.
  auto fail = [&] {
    g.Call(sym::game::PipelineDestroy, pipeline);
    return u32{0};
  };
  if (g.Call(sym::game::PipelineOpenForEdit, pipeline) == 0) return fail();
  const u32 result_definition = Immediate3DResultNodeDefinition(g);
  if (g.Call(sym::game::PipelineAddNodes, pipeline, 0, Immediate3DTransformNodeDefinition(g),
             result_definition, 0) == 0) {
    return fail();
  }
  const u32 result = g.Call(sym::game::PipelineFindNode, pipeline,
                            u32{g[Guest<NodeDefinition>{result_definition}].name()}, 0, 0);
  // The result node reads five clusters while the transform node opens three, so further cluster
  // references are added to it before the build.
  for (u32 i = 0; i < kResultNodeExtraClusterCount; ++i) {
    const u32 cluster = g.Load<u32>(kResultNodeExtraClusters + 4 * i);
    if (g.Call(sym::game::PipelineAddClusterRef, pipeline, result, cluster) == 0) return fail();
  }
  if (g.Call(sym::game::PipelineBuild, pipeline) == 0) return fail();
  // The slot is written before the pipeline is installed, so the setter already finds it filled.
  g.Store<u32>(slot, pipeline);
  g.Call(sym::game::Immediate3DSetTransformPipeline, pipeline);
  return 1;
}

// The pipeline is destroyed last, once it is no longer installed. An empty slot skips the destroy,
// but the setter is still called with 0.
void Immediate3DRemoveTransformPipeline(Env& g, u32 slot) {
  // The installed word is cleared first: restoring with NULL would put it back.
  const u32 pipeline = g.Load<u32>(slot);
  g.Store<u32>(slot, 0);
  g.Call(sym::game::Immediate3DSetTransformPipeline, 0);
  if (pipeline != 0) g.Call(sym::game::PipelineDestroy, pipeline);
}

u32 Immediate3DInstallRenderPipelines(Env& g, u32 slots) {
  const u32 pipeline = g.Call(sym::game::PipelineCreate);
  if (pipeline == 0) return 0;
  g[Guest<Pipeline>{pipeline}].owner() = kImmediateOwner;
  auto fail = [&] {
    g.Call(sym::game::PipelineDestroy, pipeline);
    return u32{0};
  };
  if (g.Call(sym::game::PipelineOpenForEdit, pipeline) == 0) return fail();
  if (g.Call(sym::game::PipelineAddNodes, pipeline, 0, Immediate3DInstanceNodeDefinition(),
             ImmediateNodeDefinition(), 0) == 0) {
    return fail();
  }
  // The two nodes are looked up by names held in the image, and the output of the first is then
  // joined to the second. This has to be done before PipelineBuild.
  const u32 source =
      g.Call(sym::game::PipelineFindNode, pipeline, g.Load<u32>(kRenderPipelineSourceKey), 0, 0);
  const u32 target = g.Call(
      sym::game::NodeValid,
      g.Call(sym::game::PipelineFindNode, pipeline, g.Load<u32>(kRenderPipelineTargetKey), 0, 0));
  const u32 output =
      g.Call(sym::game::NodeFindOutput, source, g.Load<u32>(kRenderPipelineOutputKey));
  if (g.Call(sym::game::PipelineConnect, pipeline, output, target) == 0) return fail();
  if (g.Call(sym::game::PipelineBuild, pipeline) == 0) return fail();
  // All five slots hold the same pipeline, and they are filled before the first type is installed.
  for (u32 i = 0; i < kRenderSlots; ++i) g.Store<u32>(slots + 4 * i, pipeline);
  for (const u32 type : kRenderTypes)
    g.Call(sym::game::Immediate3DSetRenderPipeline, pipeline, type);
  return 1;
}

// Reads the first slot alone, since the installer puts one pipeline in all five; it is destroyed
// once, after the last type has let go of it.
void Immediate3DRemoveRenderPipelines(Env& g, u32 slots) {
  const u32 pipeline = g.Load<u32>(slots);
  for (u32 i = 0; i < kRenderSlots; ++i) g.Store<u32>(slots + 4 * i, 0);
  for (const u32 type : kRenderTypes) g.Call(sym::game::Immediate3DSetRenderPipeline, 0, type);
  if (pipeline != 0) g.Call(sym::game::PipelineDestroy, pipeline);
}

namespace {

// Ties the functions above to their symbols under the C calling convention. The helpers of the
// unnamed namespace have no row.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DTransformNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DResultNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DInstanceNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DTriangleIndexNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DLineIndexNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DLineClipNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DLineSubmitNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DTransformNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DResultNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DInstanceNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DTriangleIndexNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DLineIndexNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DInstallTransformPipeline),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DRemoveTransformPipeline),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DInstallRenderPipelines),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DRemoveRenderPipelines),
};

}  // namespace
}  // namespace qv::game
