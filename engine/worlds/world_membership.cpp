/*
 * Keeps the links between models, model parts, lights and worlds, and the ties that join parts and
 * local lights to the leaf sectors their bounds reach. Adding a model or light only links it,
 * records its world and marks frames dirty; ties are made later, when the sync callbacks run. The
 * construct functions install those callbacks over the object's own sync and save the old one,
 * which is called first at each sync. A tie comes from a pool and sits in two lists at once, the
 * sector's and the object's, so a walk can start from either end. Global lights get no ties and
 * are reached through their world's list instead.
 */
#include "engine/worlds/world_membership.h"

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/list_links.h"
#include "engine/core/resource_arena.h"
#include "engine/transforms/cameras.h"
#include "engine/worlds/camera_worlds.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "engine/worlds/worlds.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kPartWorldSync = sym::game::ModelPartWorldSync.address;
constexpr u32 kLightWorldSync = sym::game::LightWorldSync.address;
constexpr u8 kLocalLight = 0x80;
// Distance from the start of a light to the link that WorldAddLight puts in a world's list;
// LightOfWorldNode subtracts it to get back to the light.
constexpr u32 kLightWorldLinkOffset = 52;

ModelPart PartAt(const Env& g, u32 part) {
  return g[Guest<ModelPart>{part}];
}
Light LightAt(const Env& g, u32 light) {
  return g[Guest<Light>{light}];
}
SectorTie TieAt(const Env& g, u32 tie) {
  return g[Guest<SectorTie>{tie}];
}

// Local lights carry bit 0x80 in their type, so 0x81 is local and 1 is global. The bit decides
// which world list a light joins and whether it is ever tied to sectors.
bool IsLocal(const Light& l) {
  return (l.light_type() & kLocalLight) != 0;
}

struct Bounds {
  f32 max[3];
  f32 min[3];
};

// Axis-aligned box around a sphere: centre (1, 0, 0) with radius 1 gives max (2, 1, 1) and min (0,
// -1, -1).
Bounds AroundPoint(const Env& g, Guest<Vec3> centre, f32 r) {
  const Vec3 c = g[centre];
  const f32 p[3] = {c.x(), c.y(), c.z()};
  Bounds b{};
  for (u32 a = 0; a < 3; ++a) {
    b.max[a] = p[a] + r;
    b.min[a] = p[a] - r;
  }
  return b;
}

// Calls tie(leaf) for every leaf sector the bounds reach, the extents compared strictly.
template <typename TieLeaf>
void ForEachReachedLeaf(const Env& g, u32 root, const Bounds& b, TieLeaf tie) {
  u32 stack[kSectorStackDepth];
  u32 depth = 0;
  u32 node = root;
  while (node != 0) {
    if (IsWorldSector(g, node)) {
      tie(node);
    } else {
      const PlaneSector p = PlaneAt(g, node);
      // The plane type steps by 4 for each axis: 0 gives x, 4 gives y and 8 gives z.
      const u32 a = static_cast<u32>(s32{p.type()}) / 4 % 3;
      // The two sides have separate extents, so a box can reach both, one or neither. With a left
      // extent of -1 and a right extent of 1, a box from -0.5 to 0.5 reaches neither, and the
      // subtree is dropped. Touching an extent exactly doesn't count as reaching it.
      const bool left = b.min[a] < f32{p.left_extent()};
      const bool right = b.max[a] > f32{p.right_extent()};
      if (left) {
        if (right && depth < kSectorStackDepth) stack[depth++] = p.right();
        node = p.left();
        continue;
      }
      if (right) {
        node = p.right();
        continue;
      }
    }
    // Arrives here after a leaf or after a plane with neither side reached; the latest stacked
    // right child comes next, and an empty stack ends the loop.
    node = depth != 0 ? stack[--depth] : 0;
  }
}

// A tie from the pool linked into the leaf's list and the object's; a pool that gives no
// slot leaves that leaf untied.
void TieInto(Env& g, Guest<FixedPool> pool, u32 object, u32 leaf, u32 sector_list,
             u32 object_list) {
  const u32 tie = g.Call(EngineMemory(g).pool_allocate(), pool);
  if (tie == 0) return;
  const SectorTie t = TieAt(g, tie);
  t.sector() = leaf;
  t.object() = object;
  ListLinkFront(g, sector_list, t.sector_link().address);
  ListLinkFront(g, object_list, t.object_link().address);
}

// Both links must leave their lists before the slot goes back to the pool, or the sector's and the
// object's lists would still run through freed memory.
void Unlink(Env& g, Guest<FixedPool> pool, u32 tie) {
  const SectorTie t = TieAt(g, tie);
  ListUnlink(g, t.sector_link().address);
  ListUnlink(g, t.object_link().address);
  g.Call(EngineMemory(g).pool_free(), pool, tie);
}

template <typename Visit>
void ForEachNode(Env& g, Guest<ListLink> list, Visit visit) {
  // The list is circular, so meeting the head's own address again is the end, and an empty list
  // has a head that points to itself. The next node is read before the visit, which lets the visit
  // unlink or free the node it is given, but not the one after it. A visit that gives false stops
  // the walk.
  for (u32 node = g[list].next(); node != list.address;) {
    const u32 next = g[Guest<ListLink>{node}].next();
    if (!visit(node)) return;
    node = next;
  }
}

u32 LightOfWorldNode(u32 node) {
  return node - kLightWorldLinkOffset;
}

}  // namespace

// A model belongs to one world at most: a second add raises an error, returns 0 and leaves
// everything as it was. Otherwise the model is linked at the front of the world's list and its
// parts, lights and cameras are entered with it. No part is tied here; the dirty frames bring that
// about at the next synchronisation.
u32 WorldAddModel(Env& g, u32 world, u32 model) {
  const ModelWorldData d = ModelWorld(g, model);
  if (d.world() != 0) {
    RaiseError(g, kWorldModule, kErrorModelInWorld);
    return 0;
  }
  const World w = WorldAt(g, world);
  const Model m = g[Guest<Model>{model}];
  ListLinkFront(g, w.models().address, m.world_link().address);
  w.model_count() += 1;
  d.world() = world;
  ForEachNode(g, m.parts(), [&](u32 node) {
    const u32 part = ModelPartOfNode(node);
    if (PartAt(g, part).frame().Get()) FrameMarkDirty(g, PartAt(g, part).frame());
    PartWorldData(g, part).world() = world;
    return true;
  });
  ForEachNode(g, m.lights(), [&](u32 node) {
    WorldAddLight(g, world, ModelMemberOfNode(g, node, kLightModelMembershipOffset));
    return true;
  });
  ForEachNode(g, m.cameras(), [&](u32 node) {
    const u32 camera = ModelMemberOfNode(g, node, kCameraModelMembershipOffset);
    // A camera without a frame still gets its world recorded; there is just nothing to mark.
    const Guest<Frame> frame = g[Guest<Camera>{camera}].frame();
    if (frame) FrameMarkDirty(g, frame);
    CameraWorld(g, camera).world() = world;
    return true;
  });
  const Guest<Frame> root = m.frame();
  if (root) {
    MatrixUpdateTypeFlags(g, g[root].modelling(), {});
    FrameMarkDirty(g, root);
  }
  return world;
}

// Undoes WorldAddModel. It works on the world held in the model's record for the count, cursor and
// list, and raises an error and returns 0 when that record is empty.
u32 WorldRemoveModel(Env& g, u32 world, u32 model) {
  const ModelWorldData d = ModelWorld(g, model);
  const u32 current = d.world();
  if (current == 0) {
    RaiseError(g, kWorldModule, kErrorModelInNoWorld);
    return 0;
  }
  const World w = WorldAt(g, current);
  const Model m = g[Guest<Model>{model}];
  w.model_count() -= 1;
  const u32 link = m.world_link().address;
  // Has to come before the unlink, while the link's next is still valid. A cursor resting on this
  // model moves on to the following link, which is the list head when the model was the last one.
  if (w.model_cursor() == link) w.model_cursor() = g[Guest<ListLink>{link}].next();
  ListUnlink(g, link);
  ForEachNode(g, m.parts(), [&](u32 node) {
    const u32 part = ModelPartOfNode(node);
    // A part can have been given another world through ModelPartSetWorld, so its own record is
    // checked before it is taken out. Lights and cameras below are checked in the same way.
    if (PartWorldData(g, part).world() == world) WorldRemoveModelPart(g, world, part);
    return true;
  });
  ForEachNode(g, m.lights(), [&](u32 node) {
    const u32 light = ModelMemberOfNode(g, node, kLightModelMembershipOffset);
    if (LightWorld(g, light).world() == world) WorldRemoveLight(g, world, light);
    return true;
  });
  ForEachNode(g, m.cameras(), [&](u32 node) {
    const u32 camera = ModelMemberOfNode(g, node, kCameraModelMembershipOffset);
    if (CameraWorld(g, camera).world() == world) CameraFreeVisibleSectors(g, world, camera);
    return true;
  });
  d.world() = 0;
  return world;
}

// Only a local light has its frame marked dirty, because only local lights are tied when their
// frame is synchronised. A global light takes effect as soon as it is in the world's list.
u32 WorldAddLight(Env& g, u32 world, u32 light) {
  const Light l = LightAt(g, light);
  const World w = WorldAt(g, world);
  LightWorld(g, light).world() = world;
  if (IsLocal(l)) {
    if (l.frame().Get()) FrameMarkDirty(g, l.frame());
    ListLinkFront(g, w.local_lights().address, l.world_link().address);
  } else {
    ListLinkFront(g, w.global_lights().address, l.world_link().address);
  }
  return world;
}

u32 WorldRemoveLight(Env& g, u32 world, u32 light) {
  LightWorld(g, light).world() = 0;
  LightUntieAll(g, light);
  ListUnlink(g, LightAt(g, light).world_link().address);
  return world;
}

// Frees the part's resource block, if it has one, then its ties, and clears its world so that
// later syncs no longer tie it. The world argument is only handed back.
u32 WorldRemoveModelPart(Env& g, u32 world, u32 part) {
  const ModelPart p = PartAt(g, part);
  if (p.resource() != 0) ResourceArenaFree(g, Guest<ResourceArenaBlock>{p.resource()});
  ModelPartUntieAll(g, part);
  PartWorldData(g, part).world() = 0;
  return world;
}

// Changes the record alone: existing ties stay until the next sync, which the dirty frame asks
// for, replaces them.
u32 ModelPartSetWorld(Env& g, u32 world, u32 part) {
  const ModelPart p = PartAt(g, part);
  if (p.frame().Get()) FrameMarkDirty(g, p.frame());
  PartWorldData(g, part).world() = world;
  return world;
}

u32 ModelGetWorld(Env& g, u32 model) {
  return ModelWorld(g, model).world();
}

u32 LightGetWorld(Env& g, u32 light) {
  return LightWorld(g, light).world();
}

u32 ModelPartGetWorld(Env& g, u32 part) {
  return PartWorldData(g, part).world();
}

// Adds one tie for each leaf reached by the part's world sphere, taken as a box. It doesn't look
// for ties already there, so a caller re-tying a part must run ModelPartUntieAll first, as
// ModelPartWorldSync does.
u32 ModelPartTie(Env& g, u32 world, u32 part) {
  const Guest<Sphere> s{ModelPartGetWorldSphere(g, part)};
  const Bounds b = AroundPoint(g, g[s].centre(), g[s].radius());
  const ModelPart p = PartAt(g, part);
  const Guest<FixedPool> pool = TiePoolsBlock(g).parts();
  // The flag picks which of a leaf's two part lists receives the tie. SectorForAllModelParts walks
  // the first list only, so parts in the second are seen just by the walk over both.
  const bool first = (p.object_flags() & kPartFirstList) != 0;
  ForEachReachedLeaf(g, WorldAt(g, world).root(), b, [&](u32 leaf) {
    const WorldSector l = SectorAt(g, leaf);
    TieInto(g, pool, part, leaf, (first ? l.first_parts() : l.second_parts()).address,
            p.ties().address);
  });
  return part;
}

u32 ModelPartUntieAll(Env& g, u32 part) {
  const Guest<FixedPool> pool = TiePoolsBlock(g).parts();
  ForEachNode(g, PartAt(g, part).ties(), [&](u32 node) {
    const u32 tie = TieOfObjectNode(node);
    // A tie lacking its object or its sector is passed over and stays in place; ModelPartTieFree
    // applies the same test.
    if (TieAt(g, tie).object() != 0 && TieAt(g, tie).sector() != 0) Unlink(g, pool, tie);
    return true;
  });
  return part;
}

u32 LightUntieAll(Env& g, u32 light) {
  const Guest<FixedPool> pool = TiePoolsBlock(g).lights();
  ForEachNode(g, LightAt(g, light).ties(), [&](u32 node) {
    Unlink(g, pool, TieOfObjectNode(node));
    return true;
  });
  return light;
}

u32 ModelPartTieFree(Env& g, u32 tie) {
  if (TieAt(g, tie).object() != 0 && TieAt(g, tie).sector() != 0) {
    Unlink(g, TiePoolsBlock(g).parts(), tie);
  }
  return 1;
}

u32 LightTieFree(Env& g, u32 tie) {
  Unlink(g, TiePoolsBlock(g).lights(), tie);
  return 1;
}

// Stands in for the part's own sync. The saved one runs first, and if it gives 0 that result is
// passed on with the old ties kept. A part in no world is synchronised but not tied.
u32 ModelPartWorldSync(Env& g, u32 part) {
  const ModelPartWorldData d = PartWorldData(g, part);
  if (g.Call(d.saved_sync(), part) == 0) return 0;
  const u32 world = d.world();
  if (world != 0) {
    ModelPartUntieAll(g, part);
    ModelPartTie(g, world, part);
  }
  return part;
}

u32 LightWorldSync(Env& g, u32 light) {
  const LightWorldData d = LightWorld(g, light);
  if (g.Call(d.saved_sync(), light) == 0) {
    RaiseError(g, kWorldModule, kErrorInvalidArgument);
    return light;
  }
  const Light l = LightAt(g, light);
  const u32 world = d.world();
  // Global lights, lights in no world and lights without a frame have nothing to tie, so the sync
  // ends here with existing ties untouched.
  if (!IsLocal(l) || world == 0 || !l.frame().Get()) return light;
  LightUntieAll(g, light);
  const Guest<Matrix> m = FrameGetWorldMatrix(g, l.frame());
  // Row 3 of the frame's world matrix is its position, which serves as the centre of the light's
  // box.
  const Bounds b = AroundPoint(g, MatrixRow(m, 3), l.radius());
  const Guest<FixedPool> pool = TiePoolsBlock(g).lights();
  ForEachReachedLeaf(g, WorldAt(g, world).root(), b, [&](u32 leaf) {
    TieInto(g, pool, light, leaf, SectorAt(g, leaf).lights().address, l.ties().address);
  });
  return light;
}

// Visits the sectors a part is tied to until the callback gives 0. The result is the part, whether
// or not the walk was cut short.
u32 ModelPartForAllSectors(Env& g, u32 part, TieWalkFn callback, u32 data) {
  ForEachNode(g, PartAt(g, part).ties(), [&](u32 node) {
    return g.Call(callback, u32{TieAt(g, TieOfObjectNode(node)).sector()}, data) != 0;
  });
  return part;
}

namespace {

// The ties of a sector list with a cursor; ties without an object are passed over.
bool WalkTies(Env& g, u32 head, u32 cursor, TieWalkFn callback, u32 data) {
  // Nodes of a sector's list are used directly as ties because the sector link is at the start of
  // a tie; nodes of an object's list need TieOfObjectNode to get there.
  return WalkWithCursor(g, head, cursor, [&](u32 node) {
    const u32 object = TieAt(g, node).object();
    return object == 0 || g.Call(callback, object, data) != 0;
  });
}

}  // namespace

u32 SectorForAllModelParts(Env& g, u32 sector, TieWalkFn callback, u32 data) {
  StackLocal cursor(g, ListLink::kSize);
  WalkTies(g, SectorAt(g, sector).first_parts().address, cursor.Address(), callback, data);
  cursor.Release();
  return sector;
}

u32 SectorForAllModelPartsBoth(Env& g, u32 sector, TieWalkFn callback, u32 data) {
  StackLocal cursor(g, ListLink::kSize);
  const WorldSector s = SectorAt(g, sector);
  // The second list is walked only if the callback didn't stop the first. One cursor serves both
  // walks, since WalkWithCursor takes it out of the list before it returns.
  if (WalkTies(g, s.first_parts().address, cursor.Address(), callback, data)) {
    WalkTies(g, s.second_parts().address, cursor.Address(), callback, data);
  }
  cursor.Release();
  return sector;
}

u32 SectorForAllLights(Env& g, u32 sector, TieWalkFn callback, u32 data) {
  StackLocal cursor(g, ListLink::kSize);
  // Local lights tied to this sector come first, then every global light of the sector's world. A
  // callback that stops among the local lights also keeps the global ones from being visited.
  if (WalkTies(g, SectorAt(g, sector).lights().address, cursor.Address(), callback, data)) {
    const u32 world = SectorGetWorld(g, sector);
    if (world != 0) {
      WalkWithCursor(g, WorldAt(g, world).global_lights().address, cursor.Address(),
                     [&](u32 node) { return g.Call(callback, LightOfWorldNode(node), data) != 0; });
    }
  }
  cursor.Release();
  return sector;
}

// A local light visits the sectors it is tied to; a global one has no ties and visits the sectors
// of its whole world, or none when it is in no world.
u32 LightForAllSectors(Env& g, u32 light, TieWalkFn callback, u32 data) {
  const Light l = LightAt(g, light);
  if (IsLocal(l)) {
    ForEachNode(g, l.ties(), [&](u32 node) {
      return g.Call(callback, u32{TieAt(g, TieOfObjectNode(node)).sector()}, data) != 0;
    });
    return light;
  }
  const u32 world = LightWorld(g, light).world();
  if (world != 0) WorldForAllSectors(g, world, callback, data);
  return light;
}

u32 ModelPartWorldDataConstruct(Env& g, u32 part, u32 offset, u32 /*size*/) {
  const ModelPartWorldData d = g[Guest<ModelPartWorldData>{part + offset}];
  const ModelPart p = PartAt(g, part);
  d.world() = 0;
  // One less than the current render stamp, so a new part never looks as if it carried the current
  // one. A stamp of 0 wraps to 65535.
  p.stamp() = static_cast<u16>(g.Load<u16>(kEngineRenderStamp) - 1);
  // The old callback must be saved before it is overwritten, as ModelPartWorldSync calls it on
  // each sync and the destructor puts it back.
  d.saved_sync() = p.sync().Get();
  p.sync() = GuestFn<u32(u32)>{kPartWorldSync};
  return part;
}

u32 ModelPartWorldDataDestruct(Env& g, u32 part, u32 offset, u32 /*size*/) {
  ModelPartUntieAll(g, part);
  PartAt(g, part).sync() = g[Guest<ModelPartWorldData>{part + offset}].saved_sync().Get();
  return part;
}

u32 ModelWorldDataConstruct(Env& g, u32 model, u32 offset, u32 /*size*/) {
  g[Guest<ModelWorldData>{model + offset}].world() = 0;
  return model;
}

// A copied model joins the world of its source through the normal add, which also enters its
// parts, lights and cameras.
u32 ModelWorldDataCopy(Env& g, u32 destination, u32 source, u32 /*offset*/, u32 /*size*/) {
  const u32 world = ModelWorld(g, source).world();
  if (world != 0) WorldAddModel(g, world, destination);
  return destination;
}

u32 LightWorldDataConstruct(Env& g, u32 light, u32 offset, u32 /*size*/) {
  const LightWorldData d = g[Guest<LightWorldData>{light + offset}];
  const Light l = LightAt(g, light);
  d.world() = 0;
  d.saved_sync() = l.sync().Get();
  l.sync() = GuestFn<u32(u32)>{kLightWorldSync};
  return light;
}

u32 LightWorldDataDestruct(Env& g, u32 light, u32 /*offset*/, u32 /*size*/) {
  LightUntieAll(g, light);
  return light;
}

u32 LightWorldDataCopy(Env& g, u32 destination, u32 source, u32 /*offset*/, u32 /*size*/) {
  const u32 world = LightWorld(g, source).world();
  if (world != 0) WorldAddLight(g, world, destination);
  return destination;
}

namespace {

// The two sync functions need rows as well as the public calls, because the constructors store
// their symbol addresses as callbacks in parts and lights.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::WorldAddModel),
    QV_SYMBOL_ROW(Cdecl, game::WorldRemoveModel),
    QV_SYMBOL_ROW(Cdecl, game::WorldAddLight),
    QV_SYMBOL_ROW(Cdecl, game::WorldRemoveLight),
    QV_SYMBOL_ROW(Cdecl, game::WorldRemoveModelPart),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartSetWorld),
    QV_SYMBOL_ROW(Cdecl, game::ModelGetWorld),
    QV_SYMBOL_ROW(Cdecl, game::LightGetWorld),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartGetWorld),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartTie),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartUntieAll),
    QV_SYMBOL_ROW(Cdecl, game::LightUntieAll),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartTieFree),
    QV_SYMBOL_ROW(Cdecl, game::LightTieFree),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartWorldSync),
    QV_SYMBOL_ROW(Cdecl, game::LightWorldSync),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartForAllSectors),
    QV_SYMBOL_ROW(Cdecl, game::SectorForAllModelParts),
    QV_SYMBOL_ROW(Cdecl, game::SectorForAllModelPartsBoth),
    QV_SYMBOL_ROW(Cdecl, game::SectorForAllLights),
    QV_SYMBOL_ROW(Cdecl, game::LightForAllSectors),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartWorldDataConstruct),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartWorldDataDestruct),
    QV_SYMBOL_ROW(Cdecl, game::ModelWorldDataConstruct),
    QV_SYMBOL_ROW(Cdecl, game::ModelWorldDataCopy),
    QV_SYMBOL_ROW(Cdecl, game::LightWorldDataConstruct),
    QV_SYMBOL_ROW(Cdecl, game::LightWorldDataDestruct),
    QV_SYMBOL_ROW(Cdecl, game::LightWorldDataCopy),
};

}  // namespace
}  // namespace qv::game
