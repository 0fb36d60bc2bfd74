#include "engine/pipelines/vertex_nodes.h"

#include "engine/core/device.h"
#include "engine/pipelines/packets.h"
#include "engine/symbols.h"
#include "engine/transforms/cameras.h"

namespace qv::game {
namespace {

constexpr GuestFn<u32(u32, u32)> kClusterOpenForWrite{SymbolAddress("game::ClusterOpenForWrite")};
constexpr GuestFn<void(u32)> kPacketDestroy{SymbolAddress("game::PacketDestroy")};

}  // namespace

Guest<Cluster> VertexNodeOpen(Env& g, Guest<Packet> packet, u32 index) {
  if (!packet) return {};
  return {g.Call(kClusterOpenForWrite, packet.address, index)};
}

Guest<Cluster> VertexNodeRead(Env& g, Guest<Packet> packet, u32 index) {
  const Guest<Cluster> c = PacketCluster(g, packet, index);
  if (c) g[c].current() = u32{g[c].data()};
  return c;
}

u32 VertexNodeGiveUp(Env& g, Guest<Packet> packet) {
  if (packet) {
    g[Guest<Pipeline>{g.Load<u32>(kRunningPipeline)}].packet_state() = kPacketInUse;
    g.Call(kPacketDestroy, packet.address);
  }
  return 0;
}

bool CurrentCameraPerspective(const Env& g) {
  return g[Guest<Camera>{g.Load<u32>(kCurrentCamera)}].projection() == 1;
}

}  // namespace qv::game
