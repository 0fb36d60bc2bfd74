/*
 * Draws model parts and world sectors from instances cached in the resource arena. Each node
 * carries a private table of four callbacks, instance, update, lighting and render, which the
 * set-up functions fill with defaults and the setters can replace. For data that is not native, a
 * body reuses the object's block while its serial matches the mesh header's, or frees it and
 * creates another; it then calls lighting, sets the world transform and calls render. Slots in the
 * geometry, part or sector keep the block, while update and render get the instance header inside
 * it. Only parts have an update step, for locked or morphed geometry.
 */
#include "engine/worlds/render_nodes.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/core/list_links.h"
#include "engine/transforms/engine_float.h"
#include "engine/utilities/device_layer.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/instance_draw.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/world_records.h"
#include "symbols/engine/core.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kWorldTransform = 6;
// Byte offsets of the words that hold an object's instance block; MeshInstanceCreate is given the
// address of such a word as the slot.
constexpr u32 kPartResourceAt = 20;
constexpr u32 kGeometryResourceAt = 100;
constexpr u32 kPartMorphAt = 76;
constexpr u32 kSectorInstanceAt = 52;
constexpr u32 kMorphChanged = 0x1;
constexpr u32 kTextured = kFormatOneTextureSet | kFormatTextureSets;
constexpr u32 kPlainShift = 25;

// The part's morph record: the flag word, the two targets and the blend's rate and position.
struct MorphState : GuestRecord<20> {
  auto flags() const { return Field<u32, 0>(); }
  auto first() const { return Field<u16, 4>(); }
  auto second() const { return Field<u16, 6>(); }
  auto rate() const { return Field<f32, 12>(); }
  auto position() const { return Field<f32, 16>(); }
};

Guest<RenderNodePrivate> PrivateOf(Env& g, Guest<PipelineNode> node) {
  return {g[node].private_table()};
}

// The offset is in bytes and picks a callback: 0 instance, 4 update, 8 lighting, 12 render. The
// node's address comes back.
u32 SetWord(Env& g, Guest<PipelineNode> node, u32 at, u32 callback) {
  g.Store<u32>(PrivateOf(g, node).address + at, callback);
  return node.address;
}

u32 GetWord(Env& g, Guest<PipelineNode> node, u32 at) {
  return g.Load<u32>(PrivateOf(g, node).address + at);
}

u32 TargetCount(const Geometry& geo) {
  return static_cast<u32>(s32{geo.morph_target_count()});
}

// Slots and the arena calls deal in block addresses, update and render callbacks in this header
// address; mixing them up shifts each field by kHeaderAt bytes.
Guest<InstanceHeader> HeaderOf(u32 block) {
  return {block + MeshInstance::kHeaderAt};
}

}  // namespace

// The frame's world matrix as the device's 4 x 4: the three axes with 0 and the position
// with 1 in the last column.
void SetWorldTransform(Env& g, u32 frame) {
  const u32 matrix = g.Call(sym::game::FrameGetWorldMatrix, frame);
  // The device call takes a guest address, so the matrix is built in guest stack memory and
  // released only after the call.
  StackLocal world(g, 64);
  for (u32 row = 0; row < 4; ++row) {
    for (u32 column = 0; column < 3; ++column) {
      g.Store<u32>(world.Address() + 16 * row + 4 * column,
                   g.Load<u32>(matrix + 16 * row + 4 * column));
    }
    // A position of 5, 6, 7 gives the last row 5, 6, 7, 1, and the axis rows end in 0.
    g.Store<f32>(world.Address() + 16 * row + 12, row == 3 ? 1.0f : 0.0f);
  }
  g.Call(sym::game::SdkDeviceSetTransform, kWorldTransform, world.Address());
  world.Release();
}

void MeshInstanceTouch(Env& g, u32 block) {
  const ResourceArenaBlock b = g[Guest<ResourceArenaBlock>{block}];
  // A block with a zero next link is left where it is, since unlinking it would write through that
  // link.
  if (b.next() == 0) return;
  const ResourceArena arena =
      g[Guest<ResourceArena>{kEngineGlobals + g.Load<u32>(kResourceArenaOffset)}];
  // Unlinked first, because linking at the front overwrites the links through which the old
  // neighbours are found.
  ListUnlink(g, block);
  ListLinkFront(g, arena.current_list(), block);
}

u32 PartRenderNodeDefinition() {
  return kPartRenderNodeDefinitionRecord;
}

u32 PartRenderNodeSetUp(Env& g, Guest<PipelineNode> node) {
  const RenderNodePrivate p = g[PrivateOf(g, node)];
  p.instance() = sym::game::PartInstanceBuild;
  p.update() = sym::game::PartInstanceUpdate;
  p.lighting() = sym::game::ModelPartApplyLights;
  p.render() = sym::game::InstanceDraw;
  return 1;
}

// Answers 1 after drawing and also when there is nothing to draw; 0 is kept for an instance that
// could not be created.
u32 PartRenderNodeBody(Env& g, Guest<PipelineNode> node, u32 data) {
  const u32 part = g.Load<u32>(data);
  const ModelPart p = g[Guest<ModelPart>{part}];
  const u32 geometry = p.geometry();
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const u32 flags = geo.format();
  const Guest<RenderNodePrivate> node_private = PrivateOf(g, node);
  u32 block = 0;
  if ((flags & kFormatNative) != 0) {
    block = geo.resource();
    // Native data without its instance: nothing to draw.
    if (block == 0) return 1;
  } else {
    const u32 header = geo.mesh_header();
    if (s32{geo.vertex_count()} == 0 || header == 0 ||
        g[Guest<MeshHeader>{header}].mesh_count() == 0) {
      return 1;
    }
    // A single-target geometry has the same vertices for each part that uses it, so its block is
    // shared and hangs on the geometry. With more targets the blend depends on the part's own
    // morph state, so the part keeps a block of its own.
    const bool shared = TargetCount(geo) == 1;
    const u32 owner = shared ? geometry : part;
    const u32 slot = shared ? geometry + kGeometryResourceAt : part + kPartResourceAt;
    block = g.Load<u32>(slot);
    const u16 serial = g[Guest<MeshHeader>{header}].serial();
    // Equal serials mean the block was built for the present mesh header. With 4 in the block and
    // 5 in the header, it is freed and made again below.
    if (block != 0 && g[HeaderOf(block)].serial() == serial) {
      if (TargetCount(geo) > 1 || geo.lock() != 0) {
        RenderNodeCallUpdate(g, part, header, HeaderOf(block), node_private);
        // The changed bit and the lock are cleared only after the update, which reads both to
        // decide what to redo.
        p.morph_flags() = p.morph_flags() & ~kMorphChanged;
        geo.lock() = 0;
      }
      MeshInstanceTouch(g, block);
    } else {
      if (block != 0) g.Call(sym::game::ResourceArenaFree, block);
      block = MeshInstanceCreate(g, part, owner, slot, Guest<MeshHeader>{header},
                                 static_cast<u32>(s32{geo.vertex_count()}), node_private,
                                 (flags >> kPlainShift) & 1);
      if (block == 0) return 0;
      // Cleared before the update here, so PartInstanceUpdate skips its rebuild of the fresh block
      // and at most blends into it.
      geo.lock() = 0;
      if (TargetCount(geo) > 1) {
        RenderNodeCallUpdate(g, part, header, HeaderOf(block), node_private);
      }
    }
  }
  // Geometry with this flag still has its block found, made or refreshed above, but is not lit,
  // placed or drawn here.
  if ((flags & kFormatUnevicted) == 0) {
    const RenderNodePrivate r = g[node_private];
    if (r.lighting().Get()) g.Call(r.lighting(), part);
    SetWorldTransform(g, p.frame().Get().address);
    if (r.render().Get()) {
      g.Call(r.render(), HeaderOf(block).address, part, kObjectOnFrame, flags);
    }
  }
  return 1;
}

u32 RenderNodeSetInstanceCallback(Env& g, Guest<PipelineNode> node, u32 callback) {
  return SetWord(g, node, 0, callback);
}
u32 RenderNodeGetInstanceCallback(Env& g, Guest<PipelineNode> node) {
  return GetWord(g, node, 0);
}
u32 RenderNodeSetUpdateCallback(Env& g, Guest<PipelineNode> node, u32 callback) {
  return SetWord(g, node, 4, callback);
}
u32 RenderNodeGetUpdateCallback(Env& g, Guest<PipelineNode> node) {
  return GetWord(g, node, 4);
}
u32 RenderNodeSetLightingCallback(Env& g, Guest<PipelineNode> node, u32 callback) {
  return SetWord(g, node, 8, callback);
}
u32 RenderNodeGetLightingCallback(Env& g, Guest<PipelineNode> node) {
  return GetWord(g, node, 8);
}
u32 RenderNodeSetRenderCallback(Env& g, Guest<PipelineNode> node, u32 callback) {
  return SetWord(g, node, 12, callback);
}
u32 RenderNodeGetRenderCallback(Env& g, Guest<PipelineNode> node) {
  return GetWord(g, node, 12);
}

u32 RenderNodeCallUpdate(Env& g, u32 object, u32 /*header*/, Guest<InstanceHeader> inst,
                         Guest<RenderNodePrivate> node_private) {
  const RenderNodePrivate p = g[node_private];
  if (!p.update().Get()) return 1;
  return g.Call(p.update(), object, inst.address) != 0 ? 1 : 0;
}

// An attribute the format lacks is passed as 0, as is the byte-normal argument, which sectors use
// instead. Positions and normals come from target 0; any blend is left to PartInstanceUpdate.
u32 PartInstanceBuild(Env& g, u32 part, Guest<InstanceHeader> inst, u32 reuse) {
  const Geometry geo = g[Guest<Geometry>{g[Guest<ModelPart>{part}].geometry()}];
  const u32 flags = geo.format();
  const s32 k = (flags & kTextured) != 0 ? s32{geo.texture_set_count()} : 0;
  const MorphTarget first = g[geo.TargetAt(0)];
  const u32 colours = (flags & kFormatPrelight) != 0 ? u32{geo.prelight()} : 0;
  const u32 normals = (flags & kFormatNormals) != 0 ? u32{first.normals()} : 0;
  return GeometryBuildVertexBuffer(g, inst, first.positions(), normals, 0, colours, k,
                                   geo.texture_sets().Address(), reuse);
}

u32 PartInstanceUpdate(Env& g, u32 part, Guest<InstanceHeader> inst) {
  const ModelPart p = g[Guest<ModelPart>{part}];
  const Geometry geo = g[Guest<Geometry>{p.geometry()}];
  // The rebuild comes before the blend, since it writes target 0's positions and would undo a
  // blend made earlier. A failed rebuild ends the update with 0 before any blending.
  if (geo.lock() != 0 && PartInstanceBuild(g, part, inst, 1) == 0) return 0;
  if (TargetCount(geo) > 1 && (p.morph_flags() & kMorphChanged) != 0) {
    MorphUpdateVertexBuffer(g, p.geometry(), inst, part + kPartMorphAt);
  }
  return 1;
}

// Rewrites 12 bytes of position in each vertex, and the packed normal at byte 12 if the format has
// normals. The rest of the stride keeps what the build wrote.
void MorphUpdateVertexBuffer(Env& g, u32 geometry, Guest<InstanceHeader> inst, u32 morph) {
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const MorphState m = g[Guest<MorphState>{morph}];
  u32 a = m.first();
  u32 b = m.second();
  // One index out of range resets both: with two targets, 1 and 2 become 0 and 0, which then takes
  // the plain copy below.
  if (a >= TargetCount(geo) || b >= TargetCount(geo)) a = b = 0;
  const InstanceHeader ih = g[inst];
  const u32 data = VertexBufferData(g, ih.vertex_buffer());
  const u32 stride = ih.stride();
  const u32 count = ih.vertex_count();
  const bool normals = (geo.format() & kFormatNormals) != 0;
  const MorphTarget ta = g[geo.TargetAt(a)];
  const MorphTarget tb = g[geo.TargetAt(b)];
  const u32 pa = ta.positions();
  const u32 pb = tb.positions();
  const u32 na = ta.normals();
  const u32 nb = tb.normals();
  if (a == b) {
    for (u32 v = 0; v < count; ++v) {
      CopyGuest(g, data + stride * v, pa + 12 * v, 12);
      if (normals) g.Store<u32>(data + stride * v + 12, PackNormal(g, na + 12 * v));
    }
    return;
  }
  // A rate of 0.25 at position 2 gives a weight of 0.5, so x values of 1 and 3 blend to 1 + 2 *
  // 0.5 = 2. The product is used as it comes, with no clamp here.
  const Real t = Load(g, m.rate()) * Load(g, m.position());
  const auto blend = [&](u32 from, u32 to) {
    const Vec3Value x = LoadVec3(g, Guest<Vec3>{from});
    const Vec3Value y = LoadVec3(g, Guest<Vec3>{to});
    return Vec3Value{x.x + (y.x - x.x) * t, x.y + (y.y - x.y) * t, x.z + (y.z - x.z) * t};
  };
  for (u32 v = 0; v < count; ++v) {
    StoreVec3(g, Guest<Vec3>{data + stride * v}, blend(pa + 12 * v, pb + 12 * v));
    if (normals) {
      const Vec3Value n = blend(na + 12 * v, nb + 12 * v);
      g.Store<u32>(data + stride * v + 12, PackNormalOf(g, n.x, n.y, n.z));
    }
  }
}

u32 SectorRenderNodeDefinition() {
  return kSectorRenderNodeDefinitionRecord;
}

u32 SectorRenderNodeSetUp(Env& g, Guest<PipelineNode> node) {
  const RenderNodePrivate p = g[PrivateOf(g, node)];
  p.instance() = sym::game::SectorDefaultInstanceCallback;
  // SectorRenderNodeBody has no update step, so the word is cleared, and a callback set later is
  // not called from that body.
  p.update() = GuestFn<u32(u32, u32)>{0};
  p.lighting() = sym::game::SectorDefaultLightingCallback;
  p.render() = sym::game::InstanceDraw;
  return 1;
}

u32 SectorRenderNodeBody(Env& g, Guest<PipelineNode> node, u32 data) {
  const u32 sector = g.Load<u32>(data);
  const WorldSector s = g[Guest<WorldSector>{sector}];
  const Guest<RenderNodePrivate> node_private = PrivateOf(g, node);
  // Format flags come from the current world and not from the sector, so that world must be set
  // before the node runs.
  const u32 flags = g[Guest<World>{g.Load<u32>(kCurrentWorld)}].format();
  u32 block = s.instance();
  if ((flags & kFormatNative) == 0) {
    const u32 header = s.mesh_header();
    // The mesh count is read as signed here, so 0x8000 and above is less than 1 and draws nothing,
    // just as 0 does.
    if (s.vertex_count() == 0 || header == 0 ||
        static_cast<s16>(g[Guest<MeshHeader>{header}].mesh_count()) < 1) {
      return 1;
    }
    if (block != 0 && g[HeaderOf(block)].serial() == g[Guest<MeshHeader>{header}].serial()) {
      MeshInstanceTouch(g, block);
    } else {
      if (block != 0) g.Call(sym::game::ResourceArenaFree, block);
      block = MeshInstanceCreate(g, sector, sector, sector + kSectorInstanceAt,
                                 Guest<MeshHeader>{header},
                                 g.Call(sym::game::WorldSectorGetNumVertices, sector), node_private,
                                 (flags & kFormatUnevicted) != 0 ? 1 : 0);
      if (block == 0) return 0;
    }
  }
  const RenderNodePrivate r = g[node_private];
  if (r.lighting().Get()) g.Call(r.lighting(), sector);
  // The matrix lies at a fixed address and serves whichever sector is drawn, where a part takes
  // its own from its frame.
  g.Call(sym::game::SdkDeviceSetTransform, kWorldTransform, kSectorNodeWorldMatrix);
  // A native sector read without its device data has nothing to hand on.
  if (r.render().Get() && block != 0) {
    g.Call(r.render(), HeaderOf(block).address, sector, kObjectSector, flags);
  }
  return 1;
}

// Sector normals go in the byte-normal argument, so the one parts use for theirs stays 0. The
// texture set count comes from the world, while the coordinates are the sector's own; without a
// texture flag both are passed as 0.
u32 SectorDefaultInstanceCallback(Env& g, u32 sector, Guest<InstanceHeader> inst, u32 reuse) {
  const WorldSector s = g[Guest<WorldSector>{sector}];
  const World w = g[Guest<World>{g.Load<u32>(kCurrentWorld)}];
  const u32 flags = w.format();
  const u32 byte_normals = (flags & kFormatNormals) != 0 ? u32{s.normals()} : 0;
  const u32 colours = (flags & kFormatPrelight) != 0 ? u32{s.prelight()} : 0;
  const bool textured = (flags & kTextured) != 0;
  return GeometryBuildVertexBuffer(g, inst, s.vertices(), 0, byte_normals, colours,
                                   textured ? static_cast<s32>(u32{w.set_count()}) : 0,
                                   textured ? s.texture_sets().Address() : 0, reuse);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PartRenderNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::PartRenderNodeSetUp),
    QV_SYMBOL_ROW(Cdecl, game::PartRenderNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::RenderNodeSetInstanceCallback),
    QV_SYMBOL_ROW(Cdecl, game::RenderNodeGetInstanceCallback),
    QV_SYMBOL_ROW(Cdecl, game::RenderNodeSetUpdateCallback),
    QV_SYMBOL_ROW(Cdecl, game::RenderNodeGetUpdateCallback),
    QV_SYMBOL_ROW(Cdecl, game::RenderNodeSetLightingCallback),
    QV_SYMBOL_ROW(Cdecl, game::RenderNodeGetLightingCallback),
    QV_SYMBOL_ROW(Cdecl, game::RenderNodeSetRenderCallback),
    QV_SYMBOL_ROW(Cdecl, game::RenderNodeGetRenderCallback),
    QV_SYMBOL_ROW(Cdecl, game::RenderNodeCallUpdate),
    QV_SYMBOL_ROW(Cdecl, game::PartInstanceBuild),
    QV_SYMBOL_ROW(Cdecl, game::PartInstanceUpdate),
    QV_SYMBOL_ROW(Cdecl, game::MorphUpdateVertexBuffer),
    QV_SYMBOL_ROW(Cdecl, game::SectorRenderNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::SectorRenderNodeSetUp),
    QV_SYMBOL_ROW(Cdecl, game::SectorRenderNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::SectorDefaultInstanceCallback),
};

}  // namespace
}  // namespace qv::game
