/*
 * Creates, copies and destroys model parts, which pair a geometry with a frame, and works out
 * their bounding spheres when asked. Two flags drive the spheres: kMorphSphereStale means the
 * local sphere must be rebuilt from the geometry's morph targets, and kPartSphereStale means the
 * world sphere must be rebuilt from the local one. Setters and the frame's sync callback only
 * raise flags or refresh the local sphere, and ModelPartGetWorldSphere does the remaining work in
 * that order. ModelModuleOpen must come before the first part, as parts live in a pool it creates.
 */
#include "engine/worlds/model_parts.h"

#include "engine/core/guest_locals.h"
#include "engine/core/pool_walks.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/models.h"
#include "symbols/engine/core.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

// Parts hold their callbacks as guest addresses, so ModelPartCreate stores these two symbol
// addresses and not C++ pointers.
constexpr u32 kDefaultRender = sym::game::ModelPartDefaultRender.address;
constexpr u32 kFrameSync = sym::game::ModelPartFrameSync.address;

ModelPart PartAt(const Env& g, u32 part) {
  return g[Guest<ModelPart>{part}];
}

u32 ObjectSize(const Env& g, Guest<PluginRegistry> registry) {
  return static_cast<u32>(s32{g[registry].object_size()});
}

// A part whose frame's hierarchy lies in a world has its sector ties redone when the frame
// is synchronised.
void MarkFrameIfInWorld(Env& g, const ModelPart& p) {
  // The frame is tested first, so a part without one causes no world query.
  const Guest<Frame> frame = p.frame();
  if (frame && g.Call(sym::game::ModelPartGetWorld, p.Address()) != 0) FrameMarkDirty(g, frame);
}

// Moves the centre and radius as four floats. The source is a plain address because callers also
// pass the sphere inside a morph target, which starts 4 bytes into that record.
void CopySphere(const Env& g, Guest<Sphere> to, u32 from) {
  for (u32 i = 0; i < 16; i += 4) g.Store<f32>(to.address + i, g.Load<f32>(from + i));
}

// The largest squared length of the matrix's three axis vectors.
Real LargestSquaredAxis(const Env& g, Guest<Matrix> m) {
  const MatrixValue v = LoadMatrix(g, m);
  Real largest = Dot(v.right, v.right);
  const Real up = Dot(v.up, v.up);
  const Real at = Dot(v.at, v.at);
  if (up.value() > largest.value()) largest = up;
  if (at.value() > largest.value()) largest = at;
  return largest;
}

}  // namespace

ModelModule ModelModuleBlock(const Env& g) {
  return g[Guest<ModelModule>{kEngineGlobals + g.Load<u32>(kModelModuleOffset)}];
}

u32 ModelPartCreate(Env& g) {
  const u32 part = g.Call(EngineMemory(g).pool_allocate(), ModelModuleBlock(g).part_pool());
  if (part == 0) return 0;
  const ModelPart p = PartAt(g, part);
  p.type() = kObjectModelPart;
  p.sub_type() = 0;
  // Cleared before ObjectSetFrame below, so that call finds no frame left over from the slot's
  // earlier use.
  p.frame() = Guest<Frame>{};
  p.sync() = GuestFn<u32(u32)>{kFrameSync};
  p.resource() = 0;
  p.object_flags() = kPartFirstList | kPartDrawn;
  p.private_flags() = kPartSphereStale;
  ObjectSetFrame(g, Guest<FramedObject>{part}, Guest<Frame>{});
  p.private_flags() |= kPartSphereStale;
  p.geometry() = 0;
  for (u32 i = 0; i < 32; i += 4) g.Store<f32>(p.local_sphere().address + i, 0.0f);
  p.render() = GuestFn<u32(u32)>{kDefaultRender};
  p.duration() = 1.0f;
  p.rate() = 1.0f;
  p.first_target() = 0;
  p.second_target() = 0;
  p.position() = 0.0f;
  // The first request for a world sphere therefore goes through ModelPartUpdateLocalSphere, once
  // the part has a geometry.
  p.morph_flags() = kMorphInstanceStale | kMorphSphereStale;
  g[p.model_link()].next() = 0;
  g[p.model_link()].previous() = 0;
  p.model() = 0;
  p.pipeline() = 0;
  // The tie list is circular, so an empty one points at its own head. The model link belongs to no
  // list yet and holds zeroes instead.
  g[p.ties()].next() = p.ties().address;
  g[p.ties()].previous() = p.ties().address;
  // Plugins are constructed last, when the part's own fields have their values. If that fails the
  // slot goes back to the pool and the caller gets 0.
  if (!PluginsConstruct(g, ModelPartRegistry(), part)) {
    g.Call(EngineMemory(g).pool_free(), ModelModuleBlock(g).part_pool(), part);
    return 0;
  }
  return part;
}

u32 ModelPartDestroy(Env& g, u32 part) {
  const ModelPart p = PartAt(g, part);
  // Plugins are destructed first, while the geometry and frame are still attached.
  PluginsDestruct(g, ModelPartRegistry(), part);
  if (p.resource() != 0) g.Call(sym::game::ResourceArenaFree, u32{p.resource()});
  if (p.geometry() != 0) {
    GeometryRelease(g, p.geometry());
    p.geometry() = 0;
    // This needs the part's frame, so it has to run before ObjectUnlinkFromFrame. The geometry
    // field is zeroed ahead of it, so no released geometry can be reached through the part.
    MarkFrameIfInWorld(g, p);
  }
  ObjectUnlinkFromFrame(g, Guest<FramedObject>{part});
  g.Call(EngineMemory(g).pool_free(), ModelModuleBlock(g).part_pool(), part);
  return 1;
}

u32 ModelPartClone(Env& g, u32 part) {
  const u32 copy = ModelPartCreate(g);
  if (copy == 0) return 0;
  const ModelPart s = PartAt(g, part);
  const ModelPart c = PartAt(g, copy);
  c.header() = u32{s.header()};
  // The copy starts with no frame, so it is not placed where the source is until it is given one.
  c.frame() = Guest<Frame>{};
  ObjectSetFrame(g, Guest<FramedObject>{copy}, Guest<Frame>{});
  c.private_flags() |= kPartSphereStale;
  // Going through the setter gives the copy its own reference to the geometry. With keep 0 it also
  // loads the first target's sphere, which the next line replaces with the source's current one,
  // perhaps a blend of two targets.
  ModelPartSetGeometry(g, copy, s.geometry(), 0);
  CopySphere(g, c.local_sphere(), s.local_sphere().address);
  c.render() = s.render().Get();
  c.pipeline() = u32{s.pipeline()};
  CopyGuest(g, copy + kMorphFieldsOffset, part + kMorphFieldsOffset, kMorphFieldsSize);
  // Plugins copy last, when the fields they may look at are in place.
  PluginsCopy(g, ModelPartRegistry(), copy, part);
  return copy;
}

u32 ModelPartSetGeometry(Env& g, u32 part, u32 geometry, u32 keep) {
  const ModelPart p = PartAt(g, part);
  if (geometry == p.geometry()) return part;
  // The new reference is taken before the old one is given up. Setting the same geometry again has
  // already returned, so the counts move only on a real change.
  if (geometry != 0) GeometryAddRef(g, geometry);
  if (p.geometry() != 0) GeometryRelease(g, p.geometry());
  p.geometry() = geometry;
  // Bit 0 of keep leaves the local sphere and the frame untouched. Without it, a geometry of 0
  // still marks the frame but keeps the last sphere, having no target to copy from.
  if ((keep & 1) == 0) {
    if (geometry != 0)
      CopySphere(g, p.local_sphere(), GeometryAt(g, geometry).TargetAt(0).address + 4);
    MarkFrameIfInWorld(g, p);
  }
  return part;
}

u32 ModelPartSetFrame(Env& g, u32 part, Guest<Frame> frame) {
  ObjectSetFrame(g, Guest<FramedObject>{part}, frame);
  // The world sphere was worked out for the old frame, so it cannot be kept.
  PartAt(g, part).private_flags() |= kPartSphereStale;
  return part;
}

// Returns the address of the sphere inside the part, so the values change with later updates and
// the address is good only as long as the part.
u32 ModelPartGetWorldSphere(Env& g, u32 part) {
  const ModelPart p = PartAt(g, part);
  // The local sphere comes first: rebuilding it raises kPartSphereStale, which then forces the
  // world sphere to be rebuilt below.
  if ((p.morph_flags() & kMorphSphereStale) != 0) ModelPartUpdateLocalSphere(g, part);
  const Guest<Frame> frame = p.frame();
  // Without a frame there is no world placement: the cached sphere stands as it is.
  if (!frame) return p.world_sphere().address;
  // Either sign is enough. The part's own flag still tells of a move after the frame has been
  // synchronised, because ModelPartFrameSync raises it.
  if (FrameIsDirty(g, frame) != 0 || (p.private_flags() & kPartSphereStale) != 0) {
    const Guest<Matrix> m = FrameGetWorldMatrix(g, frame);
    // A count of 1 transforms the centre alone, so the radius is set separately below.
    g.Call(sym::game::Vec3TransformPoints, p.world_sphere().address, p.local_sphere().address, 1u,
           m.address);
    const f32 local_radius = g[p.local_sphere()].radius();
    // All bits of the mask must be set. Such a matrix keeps lengths, so the radius carries over
    // unchanged.
    if ((g[m].flags() & kMatrixOrthonormal) == kMatrixOrthonormal) {
      g[p.world_sphere()].radius() = local_radius;
    } else {
      // A scale that differs by axis uses the largest: radius 2 under scales 1, 2 and 3 becomes 6.
      const Real radius = Load(g, local_radius) * Sqrt(LargestSquaredAxis(g, m));
      g[p.world_sphere()].radius() = radius.Single();
    }
    p.private_flags() &= static_cast<u8>(~kPartSphereStale);
  }
  return p.world_sphere().address;
}

u32 ModelPartUpdateLocalSphere(Env& g, u32 part) {
  const ModelPart p = PartAt(g, part);
  // Returns with kMorphSphereStale still set, so the work is done after a geometry arrives.
  if (p.geometry() == 0) return part;
  const Geometry geo = GeometryAt(g, p.geometry());
  const u32 n = static_cast<u32>(s32{geo.morph_target_count()});
  const u32 a = p.first_target();
  const u32 b = p.second_target();
  const Sphere out = g[p.local_sphere()];
  // Blends only between two different targets that both exist. Otherwise one target is used: with
  // 3 targets, the pair 1 and 1 takes target 1, while 1 and 5 falls back to target 0.
  if (a != b && a < n && b < n) {
    const MorphTarget ta = g[geo.TargetAt(a)];
    const MorphTarget tb = g[geo.TargetAt(b)];
    // Position 0.5 at rate 1 gives t = 0.5, so radii 2 and 4 blend to 3. The value is not limited
    // to the range 0 to 1.
    const f32 t = f32{p.position()} * f32{p.rate()};
    const auto blend = [t](f32 from, f32 to) { return from + (to - from) * t; };
    out.radius() = blend(ta.radius(), tb.radius());
    g[out.centre()].x() = blend(ta.centre_x(), tb.centre_x());
    g[out.centre()].y() = blend(ta.centre_y(), tb.centre_y());
    g[out.centre()].z() = blend(ta.centre_z(), tb.centre_z());
  } else {
    const u32 chosen = a == b && a < n ? a : 0;
    CopySphere(g, p.local_sphere(), geo.TargetAt(chosen).address + 4);
  }
  p.morph_flags() &= ~kMorphSphereStale;
  // The world sphere was made from the old local one, so it is out of date now.
  p.private_flags() |= kPartSphereStale;
  return part;
}

// Serves as the part's sync callback. It leaves the world sphere to the next
// ModelPartGetWorldSphere, so a frame that moves several times between requests costs one rebuild.
u32 ModelPartFrameSync(Env& g, u32 part) {
  const ModelPart p = PartAt(g, part);
  if ((p.morph_flags() & kMorphSphereStale) != 0) ModelPartUpdateLocalSphere(g, part);
  p.private_flags() |= kPartSphereStale;
  return part;
}

u32 ModelPartMakeNative(Env& g, u32 part) {
  const ModelPart p = PartAt(g, part);
  // A part with no geometry has nothing to make native.
  if (p.geometry() == 0) return 0;
  const Geometry geo = GeometryAt(g, p.geometry());
  // Only a geometry with exactly one morph target is taken. 0 tells the caller that nothing was
  // changed.
  if (s32{geo.morph_target_count()} != 1) return 0;
  // A geometry that is already native returns 1 without another render, so parts sharing it can
  // each make the call.
  if ((geo.format() & kFormatNative) == 0) {
    if (geo.resource() != 0) {
      g.Call(sym::game::ResourceArenaFree, u32{geo.resource()});
      // The freed entry must not be freed again when the geometry goes.
      geo.resource() = 0;
    }
    // This flag is up only during the render call. The native flag is set after it, so the
    // callback still sees the geometry as not native.
    geo.format() |= kFormatUnevicted;
    g.Call(p.render(), part);
    geo.format() = (geo.format() & ~kFormatUnevicted) | kFormatNative;
  }
  return 1;
}

s32 ModelPartRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                            PluginConstructor destructor, PluginCopyFn copy) {
  return PluginRegistryAdd(g, ModelPartRegistry(), size, id, constructor, destructor, copy);
}

s32 ModelPartSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                                PluginSizeFn size) {
  return PluginRegistrySetStreamFns(g, ModelPartRegistry(), id, read, write, size);
}

s32 ModelPartSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function) {
  return PluginRegistrySetPostReadFn(g, ModelPartRegistry(), id, function);
}

s32 ModelPartSetPluginSelectFn(Env& g, u32 id, PluginSelectFn function) {
  return PluginRegistrySetSelectFn(g, ModelPartRegistry(), id, function);
}

s32 ModelPartGetPluginOffset(Env& g, u32 id) {
  return PluginRegistryGetOffset(g, ModelPartRegistry(), id);
}

u32 ModelModuleOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  // Stored first, because ModelModuleBlock finds the block through it.
  g.Store<u32>(kModelModuleOffset, offset);
  const ModelModule block = ModelModuleBlock(g);
  // Slots take the registry's object size as it stands at this moment, so they have room for what
  // was registered before the open.
  block.part_pool() = FixedPoolCreate(g, ObjectSize(g, ModelPartRegistry()), kPartsPerBlock, 0);
  if (!block.part_pool().Get()) return 0;
  block.model_pool() = FixedPoolCreate(g, ObjectSize(g, ModelRegistry()), kModelsPerBlock, 0);
  if (!block.model_pool().Get()) {
    // A failed open gives back the pool it had already made and clears the field, and the open
    // count stays as it was.
    FixedPoolDestroy(g, block.part_pool());
    block.part_pool() = Guest<FixedPool>{};
    return 0;
  }
  g.Store<u32>(kModelModuleOpenCount, g.Load<u32>(kModelModuleOpenCount) + 1);
  return globals;
}

u32 ModelModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  const ModelModule block = ModelModuleBlock(g);
  // The destroy callbacks hand their slots back through the pool fields in the block, so both
  // walks must end before the pools are destroyed and the fields cleared.
  FixedPoolForAllUsed(g, block.model_pool(), sym::game::ModelDestroy, 0);
  FixedPoolForAllUsed(g, block.part_pool(), sym::game::ModelPartDestroy, 0);
  FixedPoolDestroy(g, block.part_pool());
  FixedPoolDestroy(g, block.model_pool());
  block.part_pool() = Guest<FixedPool>{};
  block.model_pool() = Guest<FixedPool>{};
  g.Store<u32>(kModelModuleOpenCount, g.Load<u32>(kModelModuleOpenCount) - 1);
  return globals;
}

namespace {

// ModelPartDestroy has a second row of the slot kind. ModelModuleBlock has none.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ModelPartCreate),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartDestroy),
    QV_SYMBOL_SLOT_ROW(Cdecl, game::ModelPartDestroy),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartClone),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartSetGeometry),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartSetFrame),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartGetWorldSphere),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartUpdateLocalSphere),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartFrameSync),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartMakeNative),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartRegisterPlugin),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartSetPluginStreamFns),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartSetPluginPostReadFn),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartSetPluginSelectFn),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartGetPluginOffset),
    QV_SYMBOL_ROW(Cdecl, game::ModelModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::ModelModuleClose),
};

}  // namespace
}  // namespace qv::game
