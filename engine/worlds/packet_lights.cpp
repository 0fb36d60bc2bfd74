/*
 * Each collecting body takes the running pipeline's packet, opens the packet's light cluster and
 * passes its address as the context of the engine's light walks, which call one of the collect
 * functions back with a light. Those functions filter by the light's object flags and append, so
 * the bodies never see a light themselves. The part path adds an engine-wide stamp, compared with
 * the one in the light, to drop repeats. The hand-off body instead swaps the running-pipeline word
 * around a direct call of the target's first node body, and shares the run's success word with it.
 */
#include "engine/worlds/packet_lights.h"

#include "engine/core/image_data.h"
#include "engine/worlds/default_pipelines.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/packet_records.h"
#include "engine/worlds/world_records.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

using LightWalkFn = GuestFn<u32(u32, u32)>;

constexpr u32 kLightList = 0;
// Bytes from a tie's link to its sector word: a link at 0x1000 has its sector at 0x1008.
constexpr u32 kTieSectorBehindLink = 8;
constexpr u8 kLightsParts = 0x01;
constexpr u8 kLightsSectors = 0x02;

// The node's light list, opened and made empty with room for the first lights; 0 when the
// packet does not map it.
u32 OpenList(Env& g, Guest<Packet> packet) {
  const u32 list = g.Call(sym::game::ClusterOpenForWrite, packet.address, kLightList);
  if (list != 0) g.Call(sym::game::ClusterAllocate, list, kLightListGrowth, 4u);
  return list;
}

// The light goes back whether or not it was listed, so the walk gets the same non-zero answer for
// a filtered light.
u32 AppendIf(Env& g, u32 light, Guest<Cluster> list, u8 bit) {
  if ((g[Guest<Light>{light}].object_flags() & bit) != 0) LightListAppend(g, list, light);
  return light;
}

}  // namespace

u32 LightListAppend(Env& g, Guest<Cluster> list, u32 light) {
  const Cluster c = g[list];
  // Full at 8 of 8, the list is resized to 16 and the light goes to byte 8 * 4 = 32 of the block,
  // whose address is read after the resize. An empty 0 of 0 list takes the same path.
  if (c.used() == c.allocated()) {
    g.Call(sym::game::ClusterResize, list.address, c.allocated() + kLightListGrowth);
    // No block for the grown list: it lists nothing rather than writing through NULL.
    if (c.data() == 0) c.used() = 0;
  }
  if (c.data() == 0) return 1;
  g.Store<u32>(c.data() + c.used() * c.stride(), light);
  c.used() = c.used() + 1;
  return 1;
}

u32 PartGlobalLightCollect(Env& g, u32 light, Guest<Cluster> list) {
  return AppendIf(g, light, list, kLightsParts);
}

u32 PartTiedLightCollect(Env& g, u32 light, Guest<Cluster> list) {
  const Light l = g[Guest<Light>{light}];
  const u16 stamp = g.Load<u16>(kEngineLightStamp);
  if (l.stamp() == stamp) return light;
  // Stamped before the flag test, so a light that fails the test is also dropped at the compare
  // when another sector leads to it.
  l.stamp() = stamp;
  return AppendIf(g, light, list, kLightsParts);
}

u32 SectorLightCollect(Env& g, u32 light, Guest<Cluster> list) {
  return AppendIf(g, light, list, kLightsSectors);
}

void SectorCollectLights(Env& g, u32 sector, Guest<Cluster> list) {
  const LightWalkFn collect{sym::game::SectorLightCollect.address};
  g.Call(sym::game::CurrentWorldForAllGlobalLights, collect.address, list.address);
  g.Call(sym::game::SectorForAllTiedLights, sector, collect.address, list.address);
}

u32 PartLightCollectNodeDefinition() {
  return kPartLightCollectNodeDefinitionRecord;
}

u32 PartLightCollectNodeBody(Env& g, Guest<PipelineNode> node, u32 data) {
  const Guest<Packet> packet = PacketNodeTake(g);
  const ModelPart p = g[Guest<ModelPart>{g.Load<u32>(data)}];
  const u32 list = OpenList(g, packet);
  const u32 format = g[Guest<Geometry>{p.geometry()}].format();
  if (list != 0 && (format & kFormatLit) != 0 && g.Load<u32>(kCurrentWorld) != 0) {
    // A new stamp makes the lights' old ones stale without a pass to clear them; the cast wraps
    // 0xFFFF to 0.
    g.Store<u16>(kEngineLightStamp, static_cast<u16>(g.Load<u16>(kEngineLightStamp) + 1));
    g.Call(sym::game::CurrentWorldForAllGlobalLights, sym::game::PartGlobalLightCollect.address,
           list);
    const u32 head = p.ties().address;
    // The ties form a ring through the part's own head, so an empty ring, whose head links to
    // itself, gives no pass of the loop.
    for (u32 link = g[p.ties()].next(); link != head; link = g.Load<u32>(link)) {
      g.Call(sym::game::SectorForAllTiedLights, g.Load<u32>(link + kTieSectorBehindLink),
             sym::game::PartTiedLightCollect.address, list);
    }
  }
  return PacketNodeFinish(g, node, data);
}

u32 SectorLightCollectNodeDefinition() {
  return kSectorLightCollectNodeDefinitionRecord;
}

u32 SectorLightCollectNodeBody(Env& g, Guest<PipelineNode> node, u32 data) {
  const Guest<Packet> packet = PacketNodeTake(g);
  const u32 sector = g.Load<u32>(data);
  const u32 list = OpenList(g, packet);
  const u32 world = g.Load<u32>(kCurrentWorld);
  if (list != 0 && world != 0 && (g[Guest<World>{world}].format() & kFormatLit) != 0) {
    SectorCollectLights(g, sector, Guest<Cluster>{list});
  }
  return PacketNodeFinish(g, node, data);
}

u32 MaterialHandOffNodeDefinition() {
  return kMaterialHandOffNodeDefinitionRecord;
}

u32 MaterialHandOffNodeBody(Env& g, Guest<PipelineNode> /*node*/, u32 data) {
  const Guest<Packet> packet = PacketNodeTake(g);
  const u32 object = PacketNodeRewind(g, packet, kPacketObjectCluster);
  u32 target = object != 0 ? u32{g[Guest<PacketObject>{object}].pipeline()} : 0;
  if (target == 0) target = DefaultPipelineWordsOf(g).current_generic();
  if (target == 0) return 1;
  const u32 running = g.Load<u32>(kRunningPipeline);
  if (g.Load<u32>(kRunSucceeded) != 0) {
    // The target must hold the packet and be the running pipeline before its body is called, since
    // packet nodes take their packet from the running pipeline.
    g.Call(sym::game::PacketHandOver, running, target);
    g.Store<u32>(kRunningPipeline, target);
    const Guest<PipelineNode> first{g[Guest<Pipeline>{target}].nodes()};
    const NodeDefinition d = g[Guest<NodeDefinition>{g[first].definition()}];
    if (g.Call(d.body(), first.address, data) == 0) g.Store<u32>(kRunSucceeded, 0);
    g.Store<u32>(kRunningPipeline, running);
  }
  const Pipeline t = g[Guest<Pipeline>{target}];
  // Checked on the failed path too, so a packet the target still holds is destroyed whether or not
  // its body ran.
  if (t.packet_state() > kPacketUnused) {
    t.packet_state() = kPacketInUse;
    g.Call(sym::game::PacketDestroy, u32{t.packet()});
  }
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PartLightCollectNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::PartLightCollectNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::SectorLightCollectNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::SectorLightCollectNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::MaterialHandOffNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::MaterialHandOffNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::PartGlobalLightCollect),
    QV_SYMBOL_ROW(Cdecl, game::PartTiedLightCollect),
    QV_SYMBOL_ROW(Cdecl, game::SectorLightCollect),
    QV_SYMBOL_ROW(Cdecl, game::SectorCollectLights),
    QV_SYMBOL_ROW(Cdecl, game::LightListAppend),
};

}  // namespace
}  // namespace qv::game
