#include "engine/pipelines/submit_node.h"

#include "engine/core/image_data.h"
#include "engine/pipelines/packets.h"
#include "engine/pipelines/vertex_nodes.h"
#include "engine/pipelines/vertex_records.h"
#include "engine/symbols.h"

namespace qv::game {
namespace {

constexpr GuestFn<u32(u32, u32)> kEngineSetRenderState{SymbolAddress("game::EngineSetRenderState")};
constexpr GuestFn<u32(u32, u32, u32)> kDraw2DPrimitive{SymbolAddress("game::Draw2DPrimitive")};
constexpr GuestFn<u32(u32, u32, u32, u32, u32)> kDraw2DIndexedPrimitive{
    SymbolAddress("game::Draw2DIndexedPrimitive")};

constexpr u32 kScreenVertices = 0;
constexpr u32 kIndices = 1;
constexpr u32 kInstance = 2;
constexpr u32 kRenderStates = 3;
constexpr u32 kTriangleList = 3;
// The engine render states the node sets.
enum State : u32 {
  kStateTexture = 1,
  kStateAddress = 2,
  kStateAddressU = 3,
  kStateAddressV = 4,
  kStateFilter = 9,
  kStateVertexAlpha = 12,
};

}  // namespace

u32 SubmitNodeDefinition() {
  return kVertexSubmitDefinition;
}

u32 SubmitNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters) {
  const Guest<Packet> packet = PacketTakePending(g);
  if (!packet) return 1;
  const Guest<Cluster> screen = VertexNodeRead(g, packet, kScreenVertices);
  const Guest<Cluster> indices = VertexNodeRead(g, packet, kIndices);
  const Guest<Cluster> instance = VertexNodeRead(g, packet, kInstance);
  const Guest<Cluster> states = VertexNodeRead(g, packet, kRenderStates);
  const RenderInstance i = g[Guest<RenderInstance>{g[instance].current()}];
  const RenderStateBlock b =
      g[states && g[states].data() != 0 ? Guest<RenderStateBlock>{g[states].current()}
                                        : g[PipelineModuleBlock(g)].default_block()];
  auto set = [&](u32 state, u32 value) { g.Call(kEngineSetRenderState, state, value); };
  if (b.texture_raster() != 0) {
    set(kStateTexture, b.texture_raster());
    set(kStateFilter, b.filter());
    if (b.address_u() == b.address_v()) {
      set(kStateAddress, b.address_u());
    } else {
      set(kStateAddressU, b.address_u());
      set(kStateAddressV, b.address_v());
    }
  } else {
    set(kStateTexture, 0);
  }
  set(kStateVertexAlpha, (b.flags() & kRenderStateVertexAlpha) != 0 ? 1 : 0);
  if (indices && g[indices].allocated() != 0) {
    g.Call(kDraw2DIndexedPrimitive, kTriangleList, g[screen].data(), i.vertex_count(),
           g[indices].data(), g[indices].used());
  } else {
    g.Call(kDraw2DPrimitive, kTriangleList, g[screen].data(), i.vertex_count());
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
