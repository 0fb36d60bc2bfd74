/*
 * Opens, rewinds or gives up a node's packet clusters by calling the engine's own entries, and
 * turns a render-state block into texture state calls. A node that gets a null cluster can return
 * the result of the give-up call, which is always 0. The running pipeline and the current camera
 * are read from guest globals at each call, so both must be set beforehand.
 */
#include "engine/pipelines/vertex_nodes.h"

#include "engine/core/device.h"
#include "engine/pipelines/packets.h"
#include "engine/transforms/cameras.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

// The engine render states of a block's texture.
enum State : u32 {
  kStateTexture = 1,
  kStateAddress = 2,
  kStateAddressU = 3,
  kStateAddressV = 4,
  kStateFilter = 9,
};

}  // namespace

Guest<Cluster> VertexNodeOpen(Env& g, Guest<Packet> packet, u32 index) {
  if (!packet) return {};
  return {g.Call(sym::game::ClusterOpenForWrite, packet.address, index)};
}

Guest<Cluster> VertexNodeRead(Env& g, Guest<Packet> packet, u32 index) {
  const Guest<Cluster> c = PacketCluster(g, packet, index);
  if (c) g[c].current() = u32{g[c].data()};
  return c;
}

u32 VertexNodeGiveUp(Env& g, Guest<Packet> packet) {
  if (packet) {
    // The state goes on the running pipeline, not on the packet, and is written before the destroy
    // call. A null packet leaves both untouched.
    g[Guest<Pipeline>{g.Load<u32>(kRunningPipeline)}].packet_state() = kPacketInUse;
    g.Call(sym::game::PacketDestroy, packet.address);
  }
  return 0;
}

void SetBlockTextureStates(Env& g, const RenderStateBlock& b) {
  auto set = [&](u32 state, u32 value) { g.Call(sym::game::EngineSetRenderState, state, value); };
  if (b.texture_raster() == 0) {
    set(kStateTexture, 0);
    return;
  }
  set(kStateTexture, b.texture_raster());
  set(kStateFilter, b.filter());
  if (b.address_u() == b.address_v()) {
    set(kStateAddress, b.address_u());
  } else {
    set(kStateAddressU, b.address_u());
    set(kStateAddressV, b.address_v());
  }
}

bool CurrentCameraPerspective(const Env& g) {
  return g[Guest<Camera>{g.Load<u32>(kCurrentCamera)}].projection() == 1;
}

}  // namespace qv::game
