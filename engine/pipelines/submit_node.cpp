/*
 * Takes the pending packet, sets the render states of its batch and draws its screen vertices,
 * with or without indices. The packet is then passed on, which keeps the node usable within a
 * chain.
 */
#include "engine/pipelines/submit_node.h"

#include "engine/core/image_data.h"
#include "engine/pipelines/packets.h"
#include "engine/pipelines/vertex_nodes.h"
#include "engine/pipelines/vertex_records.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

// Cluster positions as this node reads them from the packet; the render instance supplies the
// vertex count.
constexpr u32 kScreenVertices = 0;
constexpr u32 kIndices = 1;
constexpr u32 kInstance = 2;
constexpr u32 kRenderStates = 3;
constexpr u32 kTriangleList = 3;
// The engine render state of vertex alpha.
constexpr u32 kStateVertexAlpha = 12;

}  // namespace

u32 SubmitNodeDefinition() {
  return kVertexSubmitDefinition;
}

u32 SubmitNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters) {
  const Guest<Packet> packet = PacketTakePending(g);
  // Without a packet nothing is set, drawn or passed on, and the run still succeeds.
  if (!packet) return 1;
  const Guest<Cluster> screen = VertexNodeRead(g, packet, kScreenVertices);
  const Guest<Cluster> indices = VertexNodeRead(g, packet, kIndices);
  const Guest<Cluster> instance = VertexNodeRead(g, packet, kInstance);
  const Guest<Cluster> states = VertexNodeRead(g, packet, kRenderStates);
  const RenderInstance i = g[Guest<RenderInstance>{g[instance].current()}];
  // A missing or empty render-state cluster falls back on the module's default block.
  const RenderStateBlock b =
      g[states && g[states].data() != 0 ? Guest<RenderStateBlock>{g[states].current()}
                                        : g[PipelineModuleBlock(g)].default_block()];
  SetBlockTextureStates(g, b);
  // Sent for off as well as on, so an earlier batch's setting does not linger.
  g.Call(sym::game::EngineSetRenderState, kStateVertexAlpha,
         (b.flags() & kRenderStateVertexAlpha) != 0 ? 1u : 0u);
  // Looks at the allocated count, not the used one: an allocated list with no indices is still
  // drawn as indexed.
  if (indices && g[indices].allocated() != 0) {
    g.Call(sym::game::Draw2DIndexedPrimitive, kTriangleList, g[screen].data(), i.vertex_count(),
           g[indices].data(), g[indices].used());
  } else {
    g.Call(sym::game::Draw2DPrimitive, kTriangleList, g[screen].data(), i.vertex_count());
  }
  NodePassOn(g, node, 0, parameters);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SubmitNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::SubmitNodeBody),
};

}  // namespace
}  // namespace qv::game
