/*
 * Creates, destroys, walks, instances and renders worlds held in guest memory. A world's root is a
 * binary tree with plane sectors inside and world sectors as leaves; the leaves carry geometry,
 * mesh headers, instances and ties to model parts and lights. A world is either made of separate
 * blocks, as WorldCreate makes it, or lies in one block with all its sectors, and kWorldOneBlock
 * decides how it is freed and searched. Rendering takes the camera and the world from guest
 * globals, calls a callback for each sector the camera holds, then draws the model parts tied to
 * it. The rows at the end register the functions under their guest symbols.
 */
#include "engine/worlds/worlds.h"

#include <bit>

#include "engine/core/device.h"
#include "engine/core/errors.h"
#include "engine/core/list_links.h"
#include "engine/core/resource_arena.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/transforms/cameras.h"
#include "engine/worlds/camera_worlds.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/mesh_builder.h"
#include "engine/worlds/meshes.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "engine/worlds/world_membership.h"
#include "engine/worlds/world_module.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

// The callback field holds a guest address, so the default is named by its symbol's address and
// not by a host function pointer.
constexpr u32 kDefaultCallback = sym::game::WorldDefaultSectorRenderCallback.address;
// The world's lists link through a node embedded in each model or light. Subtracting this offset
// from the node's address gives the object.
constexpr u32 kModelWorldLinkOffset = 32;
constexpr u32 kLightWorldLinkOffset = 52;

void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// Walks a list of ties from its head, the next node taken before the call.
template <typename Visit>
bool ForEachNode(Env& g, Guest<ListLink> list, Visit visit) {
  // The list is circular and ends at its own head. Since the next node is already read, the
  // visitor may free the node it is given, but must leave the following one in place. A visitor
  // returning false ends the walk and makes the result false.
  for (u32 node = g[list].next(); node != list.address;) {
    const u32 next = g[Guest<ListLink>{node}].next();
    if (!visit(node)) return false;
    node = next;
  }
  return true;
}

// Each field is cleared after its block is freed, so a second call finds nothing to free. Use this
// only for sectors whose arrays are blocks of their own.
void FreeArrays(Env& g, const WorldSector& s) {
  const auto release = [&g](auto field) {
    if (u32{field} != 0) Free(g, field);
    field = 0u;
  };
  release(s.vertices());
  release(s.normals());
  release(s.prelight());
  release(s.triangles());
  release(s.cell_tree());
  for (u32 i = 0; i < kSectorTextureSets; ++i) release(s.texture_sets()[i]);
}

// Frees a subtree, children before their plane. With `one_block` set, only the sectors' contents
// are released: the nodes and arrays are part of the world's block, which WorldDestroy frees
// afterwards.
void DestroyTree(Env& g, u32 node, bool one_block) {
  if (node == 0) return;
  const s32 type = g.Load<s32>(node);
  // A node marked with this type skips WorldSectorRelease, so no plugin destructor runs for it; at
  // most its memory is freed.
  if (type == kReleasedSectorType) {
    if (!one_block) Free(g, node);
    return;
  }
  if (type < 0) {
    WorldSectorRelease(g, node);
    if (!one_block) {
      FreeArrays(g, SectorAt(g, node));
      Free(g, node);
    }
    return;
  }
  const PlaneSector p = PlaneAt(g, node);
  DestroyTree(g, p.left(), one_block);
  // The link is cleared once the child is gone, so the plane does not name a freed node while the
  // right side is destroyed.
  if (!one_block) p.left() = 0;
  DestroyTree(g, p.right(), one_block);
  if (!one_block) {
    p.right() = 0;
    Free(g, node);
  }
}

// Clears only the base fields, not the bytes plugins have added behind them. The clearing must
// come before the lists are made empty, because an empty head points at itself and is not zero.
// Both boxes start out as the whole box, as fits a world with a single sector.
void InitialiseSector(Env& g, u32 sector, Guest<Box> box) {
  for (u32 i = 0; i < WorldSector::kSize; ++i) g.Store<u8>(sector + i, 0);
  const WorldSector s = SectorAt(g, sector);
  s.type() = kWorldSectorType;
  ListMakeEmpty(g, s.first_parts().address);
  ListMakeEmpty(g, s.second_parts().address);
  ListMakeEmpty(g, s.lights().address);
  CopyBox(g, s.space_box(), box);
  CopyBox(g, s.bounds(), box);
}

void RenderSectorModelParts(Env& g, Guest<Camera> camera, u32 sector) {
  // The stamp marks a part as handled in this pass. A part tied to several sectors is tested and
  // drawn for the first of them only.
  const u16 stamp = g.Load<u16>(kEngineRenderStamp);
  const WorldSector s = SectorAt(g, sector);
  for (const Guest<ListLink> list : {s.first_parts(), s.second_parts()}) {
    ForEachNode(g, list, [&](u32 node) {
      const u32 part = g[Guest<SectorTie>{node}].object();
      // Returning true passes over this part and carries on; false would end the walk for the rest
      // of the list.
      if (part == 0) return true;
      const ModelPart p = g[Guest<ModelPart>{part}];
      if ((p.object_flags() & kPartDrawn) == 0 || p.stamp() == stamp) return true;
      const Guest<Sphere> sphere{ModelPartGetWorldSphere(g, part)};
      if (CameraTestSphere(g, camera, sphere) != kSphereOutside) g.Call(p.render(), part);
      // Set whether or not the sphere was visible, so a part outside the view is not tested again
      // in the next sector.
      p.stamp() = stamp;
      return true;
    });
  }
}

u32 CurrentWorld(const Env& g) {
  return g.Load<u32>(kCurrentWorld);
}

}  // namespace

// Copies word by word, so the floats' bit patterns arrive unchanged.
void CopyBox(Env& g, Guest<Box> to, Guest<Box> from) {
  for (u32 i = 0; i < Box::kSize; i += 4)
    g.Store<u32>(to.address + i, g.Load<u32>(from.address + i));
}

// Releases what hangs on the sector: its instance, its ties and its plugins' data. The sector's
// memory, arrays and mesh header stay with the caller, and plugins are destructed last, when the
// ties are already gone.
void WorldSectorRelease(Env& g, u32 sector) {
  const WorldSector s = SectorAt(g, sector);
  if (s.instance() != 0) ResourceArenaFree(g, Guest<ResourceArenaBlock>{s.instance()});
  for (const Guest<ListLink> list : {s.first_parts(), s.second_parts()}) {
    ForEachNode(g, list, [&g](u32 node) { return ModelPartTieFree(g, node) != 0; });
  }
  ForEachNode(g, s.lights(), [&g](u32 node) { return LightTieFree(g, node) != 0; });
  PluginsDestruct(g, WorldSectorRegistry(), sector);
}

u32 WorldCreate(Env& g, Guest<Box> box) {
  const MemoryFunctions memory = EngineMemory(g);
  // The registry's size counts the bytes added by plugins, so a world or sector must be allocated
  // with it and not with the base size.
  const u32 world_size = static_cast<u32>(s32{g[WorldRegistry()].object_size()});
  const u32 world = g.Call(memory.allocate(), world_size);
  if (world == 0) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {world_size});
    return 0;
  }
  const World w = WorldAt(g, world);
  w.type() = kObjectWorldType;
  w.sub_type() = 0;
  w.object_flags() = 0;
  // No flag means separate blocks. DestroyTree will then free the sector and its arrays one by
  // one.
  w.private_flags() = 0;
  w.parent() = 0;
  MaterialListInit(g, w.materials());
  w.sector_order() = kFarToNear;
  w.format() = 0;
  const u32 sector_size = static_cast<u32>(s32{g[WorldSectorRegistry()].object_size()});
  const u32 sector = g.Call(memory.allocate(), sector_size);
  if (sector == 0) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {sector_size});
    Free(g, world);
    return 0;
  }
  InitialiseSector(g, sector, box);
  w.root() = sector;
  w.set_count() = 0;
  w.model_count() = 0;
  ListMakeEmpty(g, w.models().address);
  ListMakeEmpty(g, w.local_lights().address);
  ListMakeEmpty(g, w.global_lights().address);
  w.model_cursor() = w.models().address;
  for (u32 i = 0; i < Vec3::kSize; i += 4) g.Store<u32>(w.origin().address + i, 0);
  CopyBox(g, w.box(), box);
  for (u32 i = 0; i < SurfaceFactors::kSize; i += 4) {
    g.Store<u32>(w.factors().address + i, g.Load<u32>(kWorldDefaultSurfaceFactors + i));
  }
  w.render_callback() = GuestFn<u32(u32)>{kDefaultCallback};
  w.pipeline() = 0;
  WorldModuleListAdd(g, world, world_size);
  // World plugins are constructed first, and the sector's only if that worked. On failure the
  // steps are undone in reverse: plugins, list entry, sector, world. The world's plugins are
  // destructed only if their construction succeeded.
  const bool world_built = PluginsConstruct(g, WorldRegistry(), world).address != 0;
  if (!world_built || !PluginsConstruct(g, WorldSectorRegistry(), sector)) {
    if (world_built) PluginsDestruct(g, WorldRegistry(), world);
    WorldModuleListRemove(g, world);
    Free(g, sector);
    Free(g, world);
    return 0;
  }
  // By now the world is complete and listed, so a failure here can go through WorldDestroy instead
  // of being undone by hand.
  if (WorldBuildSectorMeshes(g, world) == 0) {
    WorldDestroy(g, world);
    return 0;
  }
  return world;
}

// The order matters. The world leaves the list first, so searches no longer find it; meshes are
// freed while the tree can still be walked, as DestroyTree does not free them; the world's own
// block goes last because its flags, root and plugins are needed until then.
u32 WorldDestroy(Env& g, u32 world) {
  const World w = WorldAt(g, world);
  WorldModuleListRemove(g, world);
  WorldFreeSectorMeshes(g, world);
  MaterialListFree(g, w.materials());
  DestroyTree(g, w.root(), (w.private_flags() & kWorldOneBlock) != 0);
  PluginsDestruct(g, WorldRegistry(), world);
  Free(g, world);
  return 1;
}

u32 WorldRender(Env& g, u32 world) {
  const Guest<Camera> camera{g.Load<u32>(kCurrentCamera)};
  // What is drawn is the current world; the argument only comes back as the result. Without a
  // current camera or world nothing is drawn.
  const u32 current = CurrentWorld(g);
  if (!camera || current == 0) return world;
  const CameraWorldData d = CameraWorld(g, camera.address);
  // Read once before the loop, so a callback replaced during rendering takes effect from the next
  // call.
  const GuestFn<u32(u32)> callback = WorldAt(g, current).render_callback().Get();
  for (s32 i = 0; i < s32{d.count()}; ++i) {
    const u32 sector = g.Load<u32>(d.sectors() + 4 * static_cast<u32>(i));
    // A sector whose callback returns 0 does not get its model parts drawn; the loop still goes on
    // to the next sector.
    if (g.Call(callback, sector) != 0) RenderSectorModelParts(g, camera, sector);
  }
  return world;
}

// Passing 0 puts the default back, so the field never becomes null here and the render loop can
// call it without a test.
u32 WorldSetSectorRenderCallback(Env& g, u32 world, u32 callback) {
  WorldAt(g, world).render_callback() =
      GuestFn<u32(u32)>{callback != 0 ? callback : kDefaultCallback};
  return world;
}

u32 WorldGetSectorRenderCallback(Env& g, u32 world) {
  return WorldAt(g, world).render_callback().Get().address;
}

// Tries the sector's own pipeline, then the current world's, then the module's current sector
// pipeline. A sector without triangles counts as done and returns itself, so WorldRender still
// draws the model parts tied to it.
u32 WorldDefaultSectorRenderCallback(Env& g, u32 sector) {
  const WorldSector s = SectorAt(g, sector);
  if (s.triangle_count() == 0) return sector;
  u32 pipeline = s.pipeline();
  const u32 current = CurrentWorld(g);
  if (pipeline == 0 && current != 0) pipeline = WorldAt(g, current).pipeline();
  if (pipeline == 0) pipeline = g[PipelineModuleBlock(g)].current_sector_pipeline();
  // No pipeline at all cannot run.
  if (pipeline == 0) return 0;
  return g.Call(sym::game::PipelineExecute, pipeline, sector, 1u) != 0 ? sector : 0;
}

// A current world must be set before this is called, since its callback is read without a test.
u32 CallCurrentWorldSectorRenderCallback(Env& g, u32 sector) {
  return g.Call(WorldAt(g, CurrentWorld(g)).render_callback(), sector);
}

// A callback returning 0 ends the walk early. The world is returned either way, so a caller that
// needs to know must record it through `data`.
u32 WorldForAllSectors(Env& g, u32 world, WorldWalkFn callback, u32 data) {
  ForEachWorldSector(g, WorldAt(g, world).root(),
                     [&](u32 sector) { return g.Call(callback, sector, data) != 0; });
  return world;
}

u32 WorldForAllModels(Env& g, u32 world, WorldWalkFn callback, u32 data) {
  ForEachNode(g, WorldAt(g, world).models(),
              [&](u32 node) { return g.Call(callback, node - kModelWorldLinkOffset, data) != 0; });
  return world;
}

u32 WorldForAllMaterials(Env& g, u32 world, WorldWalkFn callback, u32 data) {
  const MaterialList l = g[WorldAt(g, world).materials()];
  for (s32 i = 0; i < s32{l.count()}; ++i) {
    if (g.Call(callback, g.Load<u32>(l.entries() + 4 * static_cast<u32>(i)), data) == 0) break;
  }
  return world;
}

u32 WorldForAllLights(Env& g, u32 world, WorldWalkFn callback, u32 data) {
  const World w = WorldAt(g, world);
  const auto visit = [&](u32 node) {
    return g.Call(callback, node - kLightWorldLinkOffset, data) != 0;
  };
  // Global lights come first. Local lights are visited only if no callback ended the first walk.
  if (ForEachNode(g, w.global_lights(), visit)) ForEachNode(g, w.local_lights(), visit);
  return world;
}

// The result is 0 both for a sector without a mesh header and when the walk over the meshes does
// not succeed.
u32 SectorForAllMeshes(Env& g, u32 sector, GuestFn<u32(u32, u32, u32)> callback, u32 data) {
  const u32 header = SectorAt(g, sector).mesh_header();
  if (header == 0) return 0;
  return MeshHeaderForAllMeshes(g, Guest<MeshHeader>{header}, callback, data) ? sector : 0;
}

u32 SectorForAllTiedLights(Env& g, u32 sector, WorldWalkFn callback, u32 data) {
  ForEachNode(g, SectorAt(g, sector).lights(), [&](u32 node) {
    const u32 light = g[Guest<SectorTie>{node}].object();
    // A tie without a light is passed over and the walk continues.
    return light == 0 || g.Call(callback, light, data) != 0;
  });
  return sector;
}

// Having no current world is not an error: nothing is visited and the result is still 1.
u32 CurrentWorldForAllGlobalLights(Env& g, WorldWalkFn callback, u32 data) {
  const u32 world = CurrentWorld(g);
  if (world == 0) return 1;
  ForEachNode(g, WorldAt(g, world).global_lights(),
              [&](u32 node) { return g.Call(callback, node - kLightWorldLinkOffset, data) != 0; });
  return 1;
}

u16 WorldSectorGetNumVertices(Env& g, u32 sector) {
  return SectorAt(g, sector).vertex_count();
}

// Gives the stored count, which a native sector keeps even when it has no triangle array.
u16 WorldSectorGetNumTriangles(Env& g, u32 sector) {
  return SectorAt(g, sector).triangle_count();
}

// For a one-block world any address inside the block matches, not just a sector's start. For a
// world of separate blocks only the exact address of one of its sectors does. The result is 0 when
// no listed world matches.
u32 SectorGetWorld(Env& g, u32 pointer) {
  const WorldModuleData m = WorldModuleBlock(g);
  u32 found = 0;
  ForEachNode(g, m.worlds(), [&](u32 node) {
    const WorldListEntry e = g[Guest<WorldListEntry>{node - WorldListEntry::kLinkOffset}];
    const u32 world = e.world();
    if ((WorldAt(g, world).private_flags() & kWorldOneBlock) != 0) {
      // The end is computed in 64 bits so that it cannot wrap: a block at 0xFFFFF000 of size
      // 0x2000 ends at 0x100001000, where 32 bits would give 0x1000 and match nothing.
      if (world <= pointer && u64{pointer} < u64{world} + e.size()) found = world;
    } else {
      ForEachWorldSector(g, WorldAt(g, world).root(), [&](u32 sector) {
        if (sector == pointer) found = world;
        return found == 0;
      });
    }
    return found == 0;
  });
  return found;
}

// Runs the sector callback over the whole tree with the instancing flag set, then turns that flag
// into the native one. A world already native returns at once. The callback is the current
// world's, so `world` must be current for its own callback to be used.
u32 WorldInstance(Env& g, u32 world) {
  const World w = WorldAt(g, world);
  if ((w.format() & kWorldNative) != 0) return 1;
  w.format() |= kWorldInstancing;
  ForEachWorldSector(g, w.root(), [&](u32 sector) {
    const WorldSector s = SectorAt(g, sector);
    // The old instance is given back before the callback runs, so the sector does not hold on to
    // it when a new one is made.
    if (s.instance() != 0) ResourceArenaFree(g, Guest<ResourceArenaBlock>{s.instance()});
    return CallCurrentWorldSectorRenderCallback(g, sector) != 0;
  });
  w.format() = (w.format() & ~kWorldInstancing) | kWorldNative;
  return 1;
}

u32 WorldComputeBoundingBox(Env& g, u32 world, Guest<Box> box) {
  bool first = true;
  ForEachWorldSector(g, WorldAt(g, world).root(), [&](u32 sector) {
    const Box b = g[SectorAt(g, sector).bounds()];
    // The first sector's minimum replaces whatever the caller's box held; later points only widen
    // it. If no sector is visited, the box stays as it came.
    if (first) {
      BoxFromPoint(g, box, b.minimum());
      first = false;
    } else {
      BoxAddPoint(g, box, b.minimum());
    }
    BoxAddPoint(g, box, b.maximum());
    return true;
  });
  return 1;
}

// Walks down the tree with a box that each plane narrows, and stores it in every sector reached.
// Words 0 to 2 are the maximum corner, 3 to 5 the minimum. Left children are followed directly
// while right children wait on the stack with their own box.
u32 WorldSetSectorSpaceBoxes(Env& g, u32 world) {
  struct Pending {
    u32 node;
    u32 box[6];
  };
  Pending stack[kSectorStackDepth];
  u32 depth = 0;
  const World w = WorldAt(g, world);
  Pending current{w.root(), {}};
  for (u32 i = 0; i < 6; ++i) current.box[i] = g.Load<u32>(w.box().address + 4 * i);
  while (current.node != 0) {
    if (!IsWorldSector(g, current.node)) {
      const PlaneSector p = PlaneAt(g, current.node);
      // The plane's type is a byte offset, so 4 / 4 % 3 = 1 selects y.
      const u32 axis = static_cast<u32>(s32{p.type()}) / 4 % 3;
      if (depth < kSectorStackDepth) {
        Pending& right = stack[depth++];
        // The right child's box is copied before the left side is cut, because each starts from
        // the parent's whole box. With x from -1 to 1, a left extent of 0.5 and a right extent of
        // -0.5, the left gets -1 to 0.5 and the right -0.5 to 1.
        right = current;
        right.node = p.right();
        right.box[3 + axis] = std::bit_cast<u32>(f32{p.right_extent()});
      }
      current.box[axis] = std::bit_cast<u32>(f32{p.left_extent()});
      current.node = p.left();
      continue;
    }
    const u32 at = SectorAt(g, current.node).space_box().address;
    for (u32 i = 0; i < 6; ++i) g.Store<u32>(at + 4 * i, current.box[i]);
    if (depth == 0) break;
    current = stack[--depth];
  }
  return world;
}

// Only sectors without a mesh header are built, so changed triangles need WorldFreeSectorMeshes
// first. On failure the result is 0 and the sectors already done keep their headers.
u32 WorldBuildSectorMeshes(Env& g, u32 world) {
  const World w = WorldAt(g, world);
  const MaterialList materials = g[w.materials()];
  bool built = true;
  ForEachWorldSector(g, w.root(), [&](u32 sector) {
    const WorldSector s = SectorAt(g, sector);
    if (s.mesh_header() != 0) return true;
    // A native sector keeps its count without the array.
    const u32 count = s.triangles() != 0 ? u32{s.triangle_count()} : 0;
    const Guest<TriangleBuildList> list = TriangleBuildListCreate(g, count);
    if (!list) {
      built = false;
      return false;
    }
    for (u32 i = 0; i < count; ++i) {
      const u32 t = s.triangles() + kSectorTriangleSize * i;
      // The triangle's index is relative to the sector's base: with base 2, a triangle naming 1
      // uses entry 3 of the world's list.
      const u32 index = u32{s.material_base()} + g.Load<u16>(t);
      // An index past the list names no material: the triangle goes in without one.
      const u32 material = index < static_cast<u32>(s32{materials.count()})
                               ? g.Load<u32>(materials.entries() + 4 * index)
                               : 0;
      TriangleBuildListAdd(g, list, material, g.Load<u16>(t + 2), g.Load<u16>(t + 4),
                           g.Load<u16>(t + 6));
    }
    const Guest<MeshHeader> header = MeshBuild(g, list, w.format() & kWorldStrips);
    if (!header) {
      // The list is destroyed here only when the build fails; after a successful build this
      // function does not touch it again.
      TriangleBuildListDestroy(g, list);
      built = false;
      return false;
    }
    s.mesh_header() = header.address;
    return true;
  });
  return built ? world : 0;
}

u32 WorldFreeSectorMeshes(Env& g, u32 world) {
  ForEachWorldSector(g, WorldAt(g, world).root(), [&g](u32 sector) {
    const WorldSector s = SectorAt(g, sector);
    if (s.mesh_header() != 0) {
      MeshHeaderFree(g, Guest<MeshHeader>{s.mesh_header()});
      // Cleared so that a later WorldBuildSectorMeshes builds the sector again and a second call
      // here frees nothing twice.
      s.mesh_header() = 0;
    }
    return true;
  });
  return world;
}

u32 WorldSetSurfaceFactors(Env& g, u32 world, u32 factors) {
  const u32 at = WorldAt(g, world).factors().address;
  for (u32 i = 0; i < SurfaceFactors::kSize; i += 4) g.Store<u32>(at + i, g.Load<u32>(factors + i));
  return world;
}

// Returns the address of the factors inside the world, not a copy. Writing through it changes the
// world, and it must not be used after the world is destroyed.
u32 WorldGetSurfaceFactors(Env& g, u32 world) {
  return WorldAt(g, world).factors().address;
}

namespace {

// Each row ties a guest symbol to the function of the same name above, called by the cdecl
// convention. A signature changed above has to stay in step with what guest callers pass.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::WorldCreate),
    QV_SYMBOL_ROW(Cdecl, game::WorldDestroy),
    QV_SYMBOL_ROW(Cdecl, game::WorldRender),
    QV_SYMBOL_ROW(Cdecl, game::WorldSetSectorRenderCallback),
    QV_SYMBOL_ROW(Cdecl, game::WorldGetSectorRenderCallback),
    QV_SYMBOL_ROW(Cdecl, game::WorldDefaultSectorRenderCallback),
    QV_SYMBOL_ROW(Cdecl, game::CallCurrentWorldSectorRenderCallback),
    QV_SYMBOL_ROW(Cdecl, game::WorldForAllSectors),
    QV_SYMBOL_ROW(Cdecl, game::WorldForAllModels),
    QV_SYMBOL_ROW(Cdecl, game::WorldForAllMaterials),
    QV_SYMBOL_ROW(Cdecl, game::WorldForAllLights),
    QV_SYMBOL_ROW(Cdecl, game::SectorForAllMeshes),
    QV_SYMBOL_ROW(Cdecl, game::SectorForAllTiedLights),
    QV_SYMBOL_ROW(Cdecl, game::CurrentWorldForAllGlobalLights),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorGetNumVertices),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorGetNumTriangles),
    QV_SYMBOL_ROW(Cdecl, game::SectorGetWorld),
    QV_SYMBOL_ROW(Cdecl, game::WorldInstance),
    QV_SYMBOL_ROW(Cdecl, game::WorldComputeBoundingBox),
    QV_SYMBOL_ROW(Cdecl, game::WorldSetSectorSpaceBoxes),
    QV_SYMBOL_ROW(Cdecl, game::WorldBuildSectorMeshes),
    QV_SYMBOL_ROW(Cdecl, game::WorldFreeSectorMeshes),
    QV_SYMBOL_ROW(Cdecl, game::WorldSetSurfaceFactors),
    QV_SYMBOL_ROW(Cdecl, game::WorldGetSurfaceFactors),
};

}  // namespace
}  // namespace qv::game
