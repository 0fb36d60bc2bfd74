/*
 * Blends delta targets into a geometry's vertex arrays and ties that blending to model part
 * rendering. A target holds only the vertices that differ from the base, as run bytes plus packed
 * arrays of differences; GeometryDeltaTargetBuild makes them and the stream functions store and
 * restore them. Each part owns its wanted weights, while the geometry's set records the weights
 * currently blended in, so the render callback adds only the difference between the two.
 * DeltaTargetModuleAttach must run first, because it stores the plugin offsets through which the
 * slots in geometries and parts are found.
 */
#include "engine/morphing/delta_targets.h"

#include <cstdint>
#include <cstring>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/morphing/morphing_calls.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/vectors.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/morphing.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kTargetBytes = DeltaTarget::kSize;
// A target and its applied weight.
constexpr u32 kTargetAndWeightBytes = kTargetBytes + 4;
constexpr u32 kVec3Bytes = 12;
constexpr u32 kColourBytes = 4;
constexpr u32 kVec2Bytes = 8;
constexpr u32 kSphereBytes = 16;
constexpr u32 kBoxBytes = 24;

using DeltaFn = GuestFn<u32(u32, u32, u32)>;

// The zero fill matters to the callers: new targets start with null pointers and zero counts, and
// new weights start at 0. The size stays 64 bits wide up to the allocator, so a product of a count
// and a record size is not cut short on the way.
u32 AllocateZeroed(Env& g, u64 size) {
  const u32 block = MorphingAllocate(g, size);
  if (block != 0) std::memset(g.mem + block, 0, static_cast<size_t>(size));
  return block;
}

DeltaTargetSet SetAt(const Env& g, u32 set) {
  return g[Guest<DeltaTargetSet>{set}];
}
DeltaTarget TargetAt(const Env& g, u32 target) {
  return g[Guest<DeltaTarget>{target}];
}
// The index must be below count(). The applied weights lie directly after the last target, so an
// index equal to the count would address them as a target.
u32 TargetOf(const DeltaTargetSet& s, u32 index) {
  return s.targets() + kTargetBytes * index;
}
u32 SlotOf(const Env& g, u32 geometry) {
  return geometry + g.Load<u32>(kDeltaTargetGeometryOffset);
}
u32 PartGeometry(const Env& g, u32 part) {
  return g[Guest<ModelPart>{part}].geometry();
}

// The geometry's arrays every target is built against and blended into.
struct BaseArrays {
  u32 positions, normals, colours, texture_coordinates, vertices;
};
// Positions and normals come from morph target 0, colours and texture coordinates from the
// geometry itself. An array the geometry lacks is 0 here, so callers may only use those their
// flags call for.
BaseArrays BaseOf(const Env& g, u32 geometry) {
  const Geometry geo = GeometryAt(g, geometry);
  const MorphTarget first = g[geo.TargetAt(0)];
  return {first.positions(), first.normals(), geo.prelight(), geo.texture_sets()[0],
          static_cast<u32>(s32{geo.vertex_count()})};
}

// Positions, normals, colours and texture coordinates are not freed one by one, since they point
// into delta_block. Clearing the record drops those pointers too and leaves an empty target, which
// ApplyTarget passes over with no runs.
void FreeTarget(Env& g, const DeltaTarget& t) {
  MorphingFree(g, t.name());
  MorphingFree(g, t.runs());
  MorphingFree(g, t.delta_block());
  std::memset(g.mem + t.Address(), 0, kTargetBytes);
}

// The negated equality makes a NaN count as different, even from the same NaN, while -0 and +0
// count as equal.
bool FloatsDiffer(const Env& g, u32 a, u32 b, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    if (!(g.Load<f32>(a + 4 * i) == g.Load<f32>(b + 4 * i))) return true;
  }
  return false;
}
// Compares only the attributes named in flags, so the arrays of the others are not read and may be
// 0. Colours are compared as one 32-bit word, which matches when all four bytes do.
bool VertexDiffers(const Env& g, const BaseArrays& base, u32 positions, u32 normals, u32 colours,
                   u32 texture_coordinates, u32 flags, u32 v) {
  if ((flags & kDeltaPositions) != 0 &&
      FloatsDiffer(g, base.positions + kVec3Bytes * v, positions + kVec3Bytes * v, 3)) {
    return true;
  }
  if ((flags & kDeltaNormals) != 0 &&
      FloatsDiffer(g, base.normals + kVec3Bytes * v, normals + kVec3Bytes * v, 3)) {
    return true;
  }
  if ((flags & kDeltaColours) != 0 &&
      g.Load<u32>(base.colours + kColourBytes * v) != g.Load<u32>(colours + kColourBytes * v)) {
    return true;
  }
  return (flags & kDeltaTextureCoordinates) != 0 &&
         FloatsDiffer(g, base.texture_coordinates + kVec2Bytes * v,
                      texture_coordinates + kVec2Bytes * v, 2);
}

// Whether a target's runs keep to the geometry: they cover no more vertices than it has, mark
// exactly the changed count, and every attribute they change has its base array.
bool FitsGeometry(const Env& g, const DeltaTarget& t, const BaseArrays& base) {
  // Runs of 3 unchanged, 2 changed and 1 unchanged vertices give covered 6 and marked 2. The sums
  // are 64 bits wide so that a long list of runs from a stream cannot wrap round to a small total.
  u64 covered = 0;
  u64 marked = 0;
  for (u32 i = 0; i < t.run_count(); ++i) {
    const u8 run = g.Load<u8>(t.runs() + i);
    if ((run & kRunChanged) != 0) {
      covered += run & kRunLength;
      marked += run & kRunLength;
    } else {
      covered += run;
    }
  }
  // ApplyTarget writes at the vertex index without a further check, and steps through the packed
  // deltas once per marked vertex. The first condition keeps it inside the base arrays and the
  // second inside the delta block, which is sized by changed_count. Covering fewer vertices than
  // there are is allowed; the rest just stay as they are.
  if (covered > base.vertices || marked != t.changed_count()) return false;
  if (t.changed_count() == 0) return true;
  const u32 flags = t.flags();
  return ((flags & kDeltaPositions) == 0 || base.positions != 0) &&
         ((flags & kDeltaNormals) == 0 || base.normals != 0) &&
         ((flags & kDeltaColours) == 0 || base.colours != 0) &&
         ((flags & kDeltaTextureCoordinates) == 0 || base.texture_coordinates != 0);
}

// base += u x delta, per component.
void AddScaled(const Env& g, u32 base, u32 delta, Real u, u32 components) {
  for (u32 i = 0; i < components; ++i) {
    const u32 at = base + 4 * i;
    g.Store<f32>(at, (Load(g, g.Load<f32>(at)) + u * Load(g, g.Load<f32>(delta + 4 * i))).Single());
  }
}
// The C runtime's conversion of d x w, of which the colour byte keeps the low bits.
u32 TruncatedProduct(const Env& g, u32 d, f32 w) {
  // Truncation is toward zero, also for negative weights: 51 x -0.25 = -12.75 becomes -12, and as
  // an unsigned value its low byte still subtracts correctly modulo 256.
  return static_cast<u32>(
      cpu::TruncateToInt<int64_t>((Load(g, w) * static_cast<double>(d)).value()));
}

// Moves the geometry from one weight of this target to another without going back to the base
// shape. With applied at 0.25 and wanted at 0.75, u is 0.5, so a delta of 4 adds 2. The caller
// must record the new weight as applied afterwards, or the next call would add the same step
// again.
void ApplyTarget(Env& g, u32 geometry, const DeltaTarget& t, f32 wanted, f32 applied) {
  const Real u = Load(g, wanted) - Load(g, applied);
  g.Call(sym::game::GeometryLock, geometry, t.lock_mask().Get());
  // The array pointers are fetched after the lock, so the writes go to the arrays the geometry has
  // while it is locked.
  const BaseArrays base = BaseOf(g, geometry);
  const u32 flags = t.flags();
  const u32 runs = t.runs();
  const u32 run_count = t.run_count();
  const u32 positions = t.positions();
  const u32 normals = t.normals();
  const u32 colours = t.colours();
  const u32 texture_coordinates = t.texture_coordinates();
  u32 v = 0;
  u32 k = 0;
  for (u32 i = 0; i < run_count; ++i) {
    const u8 run = g.Load<u8>(runs + i);
    if ((run & kRunChanged) == 0) {
      // v counts vertices of the geometry and k entries of the packed deltas, so an unchanged run
      // moves v alone. After 3 unchanged vertices, a changed run of 2 puts deltas 0 and 1 on
      // vertices 3 and 4.
      v += run;
      continue;
    }
    for (u32 j = 0; j < (run & kRunLength); ++j, ++v, ++k) {
      if ((flags & kDeltaPositions) != 0) {
        AddScaled(g, base.positions + kVec3Bytes * v, positions + kVec3Bytes * k, u, 3);
      }
      if ((flags & kDeltaNormals) != 0) {
        AddScaled(g, base.normals + kVec3Bytes * v, normals + kVec3Bytes * k, u, 3);
      }
      if ((flags & kDeltaColours) != 0) {
        // Bytes cannot take a scaled difference, because each product is truncated by itself. With
        // a delta of 5 going from weight 0.5 to 1, the code takes off 2 and adds 5, a net 3;
        // truncating 0.5 x 5 would add only 2. Taking off exactly what was added before also
        // restores the base byte when the weight returns to 0.
        for (u32 c = 0; c < kColourBytes; ++c) {
          const u32 at = base.colours + kColourBytes * v + c;
          const u32 d = g.Load<u8>(colours + kColourBytes * k + c);
          const u32 out = g.Load<u8>(at) - TruncatedProduct(g, d, applied);
          g.Store<u8>(at, static_cast<u8>(out + TruncatedProduct(g, d, wanted)));
        }
      }
      if ((flags & kDeltaTextureCoordinates) != 0) {
        AddScaled(g, base.texture_coordinates + kVec2Bytes * v,
                  texture_coordinates + kVec2Bytes * k, u, 2);
      }
    }
  }
  g.Call(sym::game::GeometryUnlock, geometry);
}

bool Succeeded(u32 stream_result) {
  return stream_result != 0;
}

}  // namespace

// Gives the packed size of one changed vertex, such as 12 + 4 = 16 for positions and colours.
// Building, reading and the stream size rely on it, so a new attribute has to be added here and in
// each of them.
u32 DeltaBytesPerVertex(u32 flags) {
  return ((flags & kDeltaPositions) != 0 ? kVec3Bytes : 0) +
         ((flags & kDeltaNormals) != 0 ? kVec3Bytes : 0) +
         ((flags & kDeltaColours) != 0 ? kColourBytes : 0) +
         ((flags & kDeltaTextureCoordinates) != 0 ? kVec2Bytes : 0);
}

PartDeltaWeights PartDeltaData(const Env& g, u32 part) {
  return g[Guest<PartDeltaWeights>{part + g.Load<u32>(kDeltaTargetPartOffset)}];
}

u32 GeometryDeltaSet(const Env& g, u32 geometry) {
  return g.Load<u32>(SlotOf(g, geometry));
}

// Creates the weights on first use, one zeroed float for each target of the part's geometry. The
// block is not resized later, so the geometry must have its targets before the first call. On
// failure the error is raised, the field stays 0 and a later call tries again.
u32 PartDeltaEnsureWeights(Env& g, u32 part) {
  const PartDeltaWeights w = PartDeltaData(g, part);
  if (w.weights() != 0) return w.weights();
  const u64 bytes = u64{GeometryGetDeltaTargetCount(g, PartGeometry(g, part))} * 4;
  const u32 weights = AllocateZeroed(g, bytes);
  if (weights == 0) MorphingNoMemory(g, kDeltaTargetPlugin, bytes);
  w.weights() = weights;
  return weights;
}

// Registers the engine plugin, then the geometry and part extensions with their callbacks, and
// returns 0 at the first negative result it tests. Stream functions are set only after the
// geometry extension exists, and the post-read function only after the part extension.
u32 DeltaTargetModuleAttach(Env& g) {
  if (g.Call(sym::game::EngineRegisterPlugin, 0, kDeltaTargetPlugin,
             sym::game::CountedPluginOpen.address, sym::game::CountedPluginClose.address) < 0) {
    return 0;
  }
  const s32 geometry = g.Call(sym::game::GeometryRegisterPlugin, 4, kDeltaTargetPlugin,
                              sym::game::DeltaTargetGeometryConstruct.address,
                              sym::game::DeltaTargetGeometryDestruct.address,
                              sym::game::DeltaTargetGeometryCopy.address);
  // SlotOf adds this offset to a geometry to find its set pointer; the part offset below does the
  // same for PartDeltaData.
  g.Store<s32>(kDeltaTargetGeometryOffset, geometry);
  if (geometry < 0) return 0;
  if (g.Call(sym::game::GeometrySetPluginStreamFns, kDeltaTargetPlugin,
             sym::game::DeltaTargetStreamRead.address, sym::game::DeltaTargetStreamWrite.address,
             sym::game::DeltaTargetStreamSize.address) < 0) {
    return 0;
  }
  const s32 part =
      g.Call(sym::game::ModelPartRegisterPlugin, PartDeltaWeights::kSize, kDeltaTargetPlugin,
             sym::game::DeltaTargetPartConstruct.address,
             sym::game::DeltaTargetPartDestruct.address, sym::game::DeltaTargetPartCopy.address);
  g.Store<s32>(kDeltaTargetPartOffset, part);
  if (part < 0) return 0;
  g.Call(sym::game::ModelPartSetPluginPostReadFn, kDeltaTargetPlugin,
         sym::game::DeltaTargetPartPostRead.address);
  return 1;
}

// The slot must start at 0, since 0 is how the other functions recognise a geometry without
// targets.
u32 DeltaTargetGeometryConstruct(Env& g, u32 geometry, u32 offset, u32 /*size*/) {
  g.Store<u32>(geometry + offset, 0);
  return geometry;
}

u32 DeltaTargetGeometryDestruct(Env& g, u32 geometry, u32 offset, u32 /*size*/) {
  if (g.Load<u32>(geometry + offset) != 0) GeometryDeltaTargetsDestroy(g, geometry);
  g.Store<u32>(geometry + offset, 0);
  return geometry;
}

// Copies nothing. If the pointer were copied, both geometries would own one set and each would
// free it when destroyed.
u32 DeltaTargetGeometryCopy(Env& /*g*/, u32 destination, u32 /*source*/, u32 /*offset*/,
                            u32 /*size*/) {
  return destination;
}

u32 DeltaTargetPartConstruct(Env& g, u32 part, u32 offset, u32 /*size*/) {
  std::memset(g.mem + part + offset, 0, PartDeltaWeights::kSize);
  return part;
}

// Frees the two blocks the part owns. The animation state is released as a single block, and the
// attached animation itself is not destroyed here.
u32 DeltaTargetPartDestruct(Env& g, u32 part, u32 offset, u32 /*size*/) {
  const PartDeltaWeights w = g[Guest<PartDeltaWeights>{part + offset}];
  MorphingFree(g, w.weights());
  MorphingFree(g, w.animation_state());
  std::memset(g.mem + part + offset, 0, PartDeltaWeights::kSize);
  return part;
}

// Gives the destination its own weights with the source's values. The new block is sized by the
// destination's geometry but filled by the source's target count, so the destination must already
// have the same geometry when this runs.
u32 DeltaTargetPartCopy(Env& g, u32 destination, u32 source, u32 offset, u32 /*size*/) {
  const u32 geometry = PartGeometry(g, source);
  if (geometry == 0) return destination;
  const u32 n = GeometryGetDeltaTargetCount(g, geometry);
  if (n == 0) return destination;
  const PartDeltaWeights from = g[Guest<PartDeltaWeights>{source + offset}];
  const PartDeltaWeights to = g[Guest<PartDeltaWeights>{destination + offset}];
  const u32 weights = PartDeltaEnsureWeights(g, destination);
  if (weights != 0 && from.weights() != 0) CopyGuest(g, weights, from.weights(), 4 * n);
  // The playback state stays with the source; shared, it would be freed by both parts. The saved
  // render function is carried over, because the render callback ends by calling it.
  to.animation_state() = 0;
  to.saved_render() = from.saved_render().Get();
  return destination;
}

// Once a part has been read from a stream, its render function is replaced only if its geometry
// has targets. Other parts keep their plain render function.
u32 DeltaTargetPartPostRead(Env& g, u32 part, u32 /*offset*/, u32 /*size*/) {
  const u32 geometry = PartGeometry(g, part);
  if (geometry != 0 && GeometryGetDeltaTargetCount(g, geometry) != 0) PartDeltaEnable(g, part);
  return 1;
}

// Makes the set from two allocations: a header, and one zeroed block that holds all targets
// followed by one applied weight per target. For 3 targets the weights start at block + 3 x
// kTargetBytes. The slot is overwritten, so a geometry must not already have a set. If the second
// allocation fails, the header is freed and the slot goes back to 0.
u32 GeometryDeltaTargetsCreate(Env& g, u32 geometry, u32 count) {
  const u32 slot = SlotOf(g, geometry);
  const u32 header = MorphingAllocate(g, DeltaTargetSet::kSize);
  g.Store<u32>(slot, header);
  if (header == 0) return 0;
  const u64 bytes = u64{count} * kTargetAndWeightBytes;
  const u32 block = AllocateZeroed(g, bytes);
  if (block == 0) {
    MorphingFree(g, header);
    g.Store<u32>(slot, 0);
    return 0;
  }
  const DeltaTargetSet s = SetAt(g, header);
  s.count() = count;
  s.targets() = block;
  s.applied() = block + kTargetBytes * count;
  return geometry;
}

// The contents of each target go before the block that holds the targets. The applied weights are
// part of that block and need no free of their own. Without a set there is nothing to do and the
// call still succeeds.
u32 GeometryDeltaTargetsDestroy(Env& g, u32 geometry) {
  const u32 slot = SlotOf(g, geometry);
  const u32 set = g.Load<u32>(slot);
  if (set == 0) return geometry;
  const DeltaTargetSet s = SetAt(g, set);
  for (u32 i = 0; i < s.count(); ++i) FreeTarget(g, TargetAt(g, TargetOf(s, i)));
  MorphingFree(g, s.targets());
  MorphingFree(g, set);
  g.Store<u32>(slot, 0);
  return geometry;
}

u32 GeometryGetDeltaTargetCount(Env& g, u32 geometry) {
  const u32 set = GeometryDeltaSet(g, geometry);
  return set != 0 ? SetAt(g, set).count().Get() : 0;
}

// Unlike the count, this needs a geometry that has a set, and an index below its count.
u32 GeometryGetDeltaTarget(Env& g, u32 geometry, u32 index) {
  return TargetOf(SetAt(g, GeometryDeltaSet(g, geometry)), index);
}

// Empties one target but keeps its place, so the count and the indexes of the others do not
// change. What the target has already added to the geometry stays in the arrays.
u32 GeometryDeltaTargetRelease(Env& g, u32 geometry, u32 index) {
  FreeTarget(g, TargetAt(g, GeometryGetDeltaTarget(g, geometry, index)));
  return geometry;
}

u32 DeltaTargetSetName(Env& g, u32 target, u32 name) {
  const DeltaTarget t = TargetAt(g, target);
  t.name() = 0;
  if (name == 0) return target;
  // The extra byte is for the terminator. The target gets its own copy, which FreeTarget releases,
  // so the caller keeps ownership of the string passed in.
  const u32 copy = MorphingAllocate(g, u64{g.Call(EngineStrings(g).length(), name)} + 1);
  if (copy != 0) g.Call(EngineStrings(g).copy(), copy, name);
  t.name() = copy;
  return target;
}

u32 DeltaTargetGetName(Env& g, u32 target) {
  return TargetAt(g, target).name();
}

u32 DeltaTargetGetFlags(Env& g, u32 target) {
  return TargetAt(g, target).flags();
}

u32 DeltaTargetGetSphere(Env& g, u32 target) {
  return TargetAt(g, target).Sphere();
}

void PartDeltaEnable(Env& g, u32 part) {
  const ModelPart p = g[Guest<ModelPart>{part}];
  const u32 callback = sym::game::DeltaTargetRenderCallback.address;
  // Saving the callback itself would make the part's render call itself without end.
  if (p.render().Get().address == callback) return;
  // The old render function is saved before it is replaced, since the callback calls it after
  // blending.
  PartDeltaData(g, part).saved_render() = p.render().Get().address;
  p.render() = GuestFn<u32(u32)>{callback};
}

u32 PartDeltaGetWeights(Env& g, u32 part) {
  return PartDeltaEnsureWeights(g, part);
}

// Builds one target from full-length arrays of the wanted shape: first the runs, then one block
// that holds the differences of the changed vertices, array after array. With 10 changed vertices,
// positions and colours take 120 + 40 bytes, and colours start at block + 120. The target must be
// new or released, because the changed count goes up from its present value.
u32 GeometryDeltaTargetBuild(Env& g, u32 geometry, u32 index, u32 positions, u32 normals,
                             u32 colours, u32 texture_coordinates, u32 flags) {
  const u32 target = GeometryGetDeltaTarget(g, geometry, index);
  const DeltaTarget t = TargetAt(g, target);
  const BaseArrays base = BaseOf(g, geometry);
  // run_count passes the vertex count into DeltaRunsBuild, which replaces it with the number of
  // runs.
  t.run_count() = base.vertices;
  if (DeltaRunsBuild(g, geometry, positions, normals, colours, texture_coordinates, flags,
                     target) == 0) {
    return 0;
  }
  const u32 changed = t.changed_count();
  const u32 block = MorphingAllocate(g, u64{changed} * DeltaBytesPerVertex(flags));
  t.delta_block() = block;
  if (block == 0) return 0;
  t.flags() = flags;
  t.lock_mask() = 0;
  t.geometry() = geometry;
  // This is the address of the runs field, not of the run bytes. DeltaRunsGather loads the byte
  // pointer and the run count from two neighbouring words there, so those fields must stay next to
  // each other.
  const u32 runs = t.runs().Address();
  u32 cursor = block;
  if ((flags & kDeltaPositions) != 0) {
    // The sphere takes in all vertices of the wanted shape, not just the changed ones. Without
    // positions the shape does not move, and the sphere of morph target 0 is copied instead.
    SphereFromPoints(g, t.Sphere(), positions, static_cast<s32>(base.vertices));
    t.positions() = cursor;
    DeltaRunsGather(g, base.positions, positions, kVec3Bytes, sym::game::DeltaOfVec3.address,
                    cursor, runs);
    cursor += changed * kVec3Bytes;
    t.lock_mask() = t.lock_mask() | kDeltaLockPositions;
  } else {
    CopyGuest(g, t.Sphere(), g[GeometryAt(g, geometry).TargetAt(0)].Sphere(), kSphereBytes);
  }
  if ((flags & kDeltaNormals) != 0) {
    t.normals() = cursor;
    DeltaRunsGather(g, base.normals, normals, kVec3Bytes, sym::game::DeltaOfVec3.address, cursor,
                    runs);
    cursor += changed * kVec3Bytes;
    t.lock_mask() = t.lock_mask() | kDeltaLockNormals;
  }
  if ((flags & kDeltaColours) != 0) {
    t.colours() = cursor;
    DeltaRunsGather(g, base.colours, colours, kColourBytes, sym::game::DeltaOfColour.address,
                    cursor, runs);
    cursor += changed * kColourBytes;
    t.lock_mask() = t.lock_mask() | kDeltaLockColours;
  }
  if ((flags & kDeltaTextureCoordinates) != 0) {
    t.texture_coordinates() = cursor;
    DeltaRunsGather(g, base.texture_coordinates, texture_coordinates, kVec2Bytes,
                    sym::game::DeltaOfVec2.address, cursor, runs);
    t.lock_mask() = t.lock_mask() | kDeltaLockTextureCoordinates;
  }
  return geometry;
}

// Encodes which vertices differ as bytes that each hold a changed mark and a length. Coding starts
// with the changed kind, so an unchanged first vertex gives an empty changed run. For vertices
// same, same, different, different, same the runs are changed 0, unchanged 2, changed 2, unchanged
// 1, and the changed count grows by 2.
u32 DeltaRunsBuild(Env& g, u32 geometry, u32 positions, u32 normals, u32 colours,
                   u32 texture_coordinates, u32 flags, u32 target) {
  const DeltaTarget t = TargetAt(g, target);
  const BaseArrays base = BaseOf(g, geometry);
  const u32 n = t.run_count();
  // The extra byte is for that empty first run: when the vertices alternate in kind, each takes a
  // run of its own.
  const u32 scratch = MorphingAllocate(g, u64{n} + 1);
  if (scratch == 0) return 0;
  u32 current = 1;
  u32 length = 0;
  u32 output = 0;
  u32 v = 0;
  while (v != n) {
    u32 d = current;
    while (v < n) {
      d = VertexDiffers(g, base, positions, normals, colours, texture_coordinates, flags, v) ? 1
                                                                                             : 0;
      if (d != current) break;
      ++length;
      ++v;
      if (d == 1) t.changed_count() = t.changed_count() + 1;
      // A full run is closed without a change of kind. d still equals current, so the next run
      // continues with the same kind, and if the next vertex is of the other kind that run is
      // empty.
      if (length == kRunMaxLength) break;
    }
    g.Store<u8>(scratch + output, static_cast<u8>(current * kRunChanged + length));
    ++output;
    current = d;
    length = 0;
  }
  // The runs are copied to a block of their exact length, and the scratch block is freed whether
  // or not this allocation worked.
  const u32 runs = MorphingAllocate(g, output);
  if (runs != 0) CopyGuest(g, runs, scratch, output);
  t.runs() = runs;
  t.run_count() = output;
  MorphingFree(g, scratch);
  return runs != 0 ? target : 0;
}

// Calls delta_fn for each changed vertex, reading both full arrays at v and writing the packed
// output at k. The walk over the runs is the same as in ApplyTarget, which is what makes delta k
// belong to the right vertex later.
u32 DeltaRunsGather(Env& g, u32 base, u32 target, u32 stride, u32 delta_fn, u32 out, u32 runs) {
  const u32 bytes = g.Load<u32>(runs);
  const u32 count = g.Load<u32>(runs + 4);
  u32 v = 0;
  u32 k = 0;
  for (u32 i = 0; i < count; ++i) {
    const u8 run = g.Load<u8>(bytes + i);
    if ((run & kRunChanged) == 0) {
      v += run;
      continue;
    }
    for (u32 j = 0; j < (run & kRunLength); ++j, ++v, ++k) {
      g.Call(DeltaFn{delta_fn}, base + v * stride, target + v * stride, out + k * stride);
    }
  }
  return out;
}

// Writes b - a, the step from base to target, in both branches. The result is 0 for equal vectors
// and out otherwise, so a 0 here is not a failure; DeltaRunsGather ignores it.
u32 DeltaOfVec3(Env& g, u32 a, u32 b, u32 out) {
  if (g.Load<f32>(a + 8) == g.Load<f32>(b + 8) && g.Load<f32>(a + 4) == g.Load<f32>(b + 4) &&
      g.Load<f32>(a) == g.Load<f32>(b)) {
    for (u32 i = 0; i < 3; ++i) g.Store<f32>(out + 4 * i, 0.0f);
    return 0;
  }
  for (u32 i = 0; i < 3; ++i) {
    g.Store<f32>(out + 4 * i,
                 (Load(g, g.Load<f32>(b + 4 * i)) - Load(g, g.Load<f32>(a + 4 * i))).Single());
  }
  return out;
}

u32 DeltaOfColour(Env& g, u32 a, u32 b, u32 out) {
  if (g.Load<u8>(a + 3) == g.Load<u8>(b + 3) && g.Load<u8>(a + 2) == g.Load<u8>(b + 2) &&
      g.Load<u8>(a + 1) == g.Load<u8>(b + 1) && g.Load<u8>(a) == g.Load<u8>(b)) {
    g.Store<u32>(out, 0);
    return 0;
  }
  // Differences are kept modulo 256: from 200 to 190 the byte is 246, and at weight 1 the sum 446
  // wraps back to 190.
  for (u32 i = 0; i < kColourBytes; ++i) {
    g.Store<u8>(out + i, static_cast<u8>(g.Load<u8>(b + i) - g.Load<u8>(a + i)));
  }
  return out;
}

u32 DeltaOfVec2(Env& g, u32 a, u32 b, u32 out) {
  if (g.Load<f32>(a + 4) == g.Load<f32>(b + 4) && g.Load<f32>(a) == g.Load<f32>(b)) {
    g.Store<f32>(out, 0.0f);
    g.Store<f32>(out + 4, 0.0f);
    return 0;
  }
  for (u32 i = 0; i < 2; ++i) {
    g.Store<f32>(out + 4 * i,
                 (Load(g, g.Load<f32>(b + 4 * i)) - Load(g, g.Load<f32>(a + 4 * i))).Single());
  }
  return out;
}

// Centres the sphere in the bounding box of the points and takes the largest distance from there
// as radius. For the points (0,0,0) and (2,0,0) the centre is (1,0,0) and the radius 1, before it
// is multiplied by the slack factor. Distances are compared squared, so one square root is enough.
u32 SphereFromPoints(Env& g, u32 out, u32 points, s32 count) {
  StackLocal local(g, kBoxBytes);
  const u32 box = local.Address();
  std::memset(g.mem + box, 0, kBoxBytes);
  g.Call(sym::game::BoxFromPoints, box, points, count);
  const Vec3Value high = LoadVec3(g, {box});
  const Vec3Value low = LoadVec3(g, {box + kVec3Bytes});
  local.Release();
  const Vec3Value centre = (high + low) * Load(g, 0.5f);
  Real d = Load(g, 0.0f);
  for (s32 i = 0; i < count; ++i) {
    const Vec3Value p = LoadVec3(g, {points + kVec3Bytes * static_cast<u32>(i)});
    const Real dx = p.x - centre.x;
    const Real dy = p.y - centre.y;
    const Real dz = p.z - centre.z;
    const Real squared = dx * dx + dy * dy + dz * dz;
    if (squared.value() > d.value()) d = squared;
  }
  const Real radius = d.value() > 0.0 ? Sqrt(d) : d;
  StoreVec3(g, {out}, centre);
  g.Store<f32>(out + 12, (radius * Load(g, g.Load<f32>(kGeometrySphereSlack))).Single());
  return out;
}

// Transforms position and normal differences in place, using each array as both source and
// destination. The geometry's own arrays, the applied weights and the target spheres are not
// touched here.
u32 GeometryDeltaTargetsTransform(Env& g, u32 geometry, u32 matrix) {
  const u32 set = GeometryDeltaSet(g, geometry);
  if (set == 0) return geometry;
  const DeltaTargetSet s = SetAt(g, set);
  for (u32 i = 0; i < s.count(); ++i) {
    const DeltaTarget t = TargetAt(g, TargetOf(s, i));
    if ((t.flags() & kDeltaPositions) != 0) {
      g.Call(sym::game::Vec3TransformVectors, t.positions().Get(), t.positions().Get(),
             t.changed_count().Get(), matrix);
    }
    if ((t.flags() & kDeltaNormals) != 0) {
      g.Call(sym::game::Vec3TransformVectors, t.normals().Get(), t.normals().Get(),
             t.changed_count().Get(), matrix);
    }
  }
  return geometry;
}

// Must add up exactly what DeltaTargetStreamWrite puts out. An unnamed target with 2 runs and 3
// changed vertices of positions alone takes 4 + 16 + 2 + 36 + 16 = 74 bytes, and the target count
// adds 4. A geometry without a set gives 0.
s32 DeltaTargetStreamSize(Env& g, u32 geometry, u32 offset, u32 /*size*/) {
  const u32 set = g.Load<u32>(geometry + offset);
  if (set == 0) return 0;
  const DeltaTargetSet s = SetAt(g, set);
  u32 total = 4;
  for (u32 i = 0; i < s.count(); ++i) {
    const DeltaTarget t = TargetAt(g, TargetOf(s, i));
    const u32 name = t.name();
    const u32 name_length = name != 0 ? g.Call(EngineStrings(g).length(), name) + 1 : 0;
    total += 4 + name_length + 16 + t.run_count() +
             t.changed_count() * DeltaBytesPerVertex(t.flags()) + kSphereBytes;
  }
  return static_cast<s32>(total);
}

// Writes the target count, then for each target its name, four words, run bytes, delta arrays and
// sphere. The order has to match DeltaTargetStreamRead step for step. The geometry must have a
// set.
u32 DeltaTargetStreamWrite(Env& g, u32 stream, u32 /*length*/, u32 geometry, u32 offset,
                           u32 /*size*/) {
  const DeltaTargetSet s = SetAt(g, g.Load<u32>(geometry + offset));
  StackLocal local(g, 16);
  const u32 words = local.Address();
  // Every return below passes through here, so the guest stack space is given back on failure as
  // well.
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  if (!Succeeded(g.Call(sym::game::StreamWritePlain, stream, s.count().Address(), 4)))
    return finish(0);
  for (u32 i = 0; i < s.count(); ++i) {
    const DeltaTarget t = TargetAt(g, TargetOf(s, i));
    const u32 name = t.name();
    const u32 name_length = name != 0 ? g.Call(EngineStrings(g).length(), name) + 1 : 0;
    g.Store<u32>(words, name_length);
    if (!Succeeded(g.Call(sym::game::StreamWritePlain, stream, words, 4))) return finish(0);
    if (name_length > 0 && !Succeeded(g.Call(sym::game::StreamWrite, stream, name, name_length))) {
      return finish(0);
    }
    g.Store<u32>(words, t.flags());
    g.Store<u32>(words + 4, t.lock_mask());
    g.Store<u32>(words + 8, t.run_count());
    g.Store<u32>(words + 12, t.changed_count());
    if (!Succeeded(g.Call(sym::game::StreamWritePlain, stream, words, 16)) ||
        !Succeeded(g.Call(sym::game::StreamWrite, stream, t.runs().Get(), t.run_count().Get()))) {
      return finish(0);
    }
    const u32 changed = t.changed_count();
    const u32 flags = t.flags();
    if (changed > 0) {
      if ((flags & kDeltaPositions) != 0 &&
          !Succeeded(g.Call(sym::game::StreamWriteInt32s, stream, t.positions().Get(),
                            changed * kVec3Bytes))) {
        return finish(0);
      }
      if ((flags & kDeltaNormals) != 0 &&
          !Succeeded(g.Call(sym::game::StreamWriteInt32s, stream, t.normals().Get(),
                            changed * kVec3Bytes))) {
        return finish(0);
      }
      // Colours are single bytes and go out as they are, whereas the float arrays are written as
      // 32-bit words.
      if ((flags & kDeltaColours) != 0 &&
          !Succeeded(
              g.Call(sym::game::StreamWrite, stream, t.colours().Get(), changed * kColourBytes))) {
        return finish(0);
      }
      if ((flags & kDeltaTextureCoordinates) != 0 &&
          !Succeeded(g.Call(sym::game::StreamWriteInt32s, stream, t.texture_coordinates().Get(),
                            changed * kVec2Bytes))) {
        return finish(0);
      }
    }
    if (!Succeeded(g.Call(sym::game::StreamWriteInt32s, stream, t.Sphere(), kSphereBytes)))
      return finish(0);
  }
  return finish(stream);
}

// Creates the set and fills it target by target. A failure part way returns 0 and leaves the set
// on the geometry, whose destructor then frees it. The geometry's base arrays must already be in
// place, as the runs are checked against them.
u32 DeltaTargetStreamRead(Env& g, u32 stream, u32 /*length*/, u32 geometry, u32 /*offset*/,
                          u32 /*size*/) {
  StackLocal local(g, 16);
  const u32 words = local.Address();
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  if (!Succeeded(g.Call(sym::game::StreamReadPlain, stream, words, 4))) return finish(0);
  if (GeometryDeltaTargetsCreate(g, geometry, g.Load<u32>(words)) == 0) return finish(0);
  const DeltaTargetSet s = SetAt(g, GeometryDeltaSet(g, geometry));
  const BaseArrays base = BaseOf(g, geometry);
  for (u32 i = 0; i < s.count(); ++i) {
    const DeltaTarget t = TargetAt(g, TargetOf(s, i));
    if (!Succeeded(g.Call(sym::game::StreamReadPlain, stream, words, 4))) return finish(0);
    const u32 name_length = g.Load<u32>(words);
    if (name_length > 0) {
      const u32 name = MorphingAllocate(g, name_length);
      if (name == 0) {
        MorphingNoMemory(g, kDeltaTargetPlugin, name_length);
        return finish(0);
      }
      // The block is handed to the target before it is filled, so a failed read leaves it where
      // FreeTarget will find it. The runs and the delta block follow the same rule.
      t.name() = name;
      if (g.Call(sym::game::StreamRead, stream, name, name_length) == 0) return finish(0);
    }
    if (!Succeeded(g.Call(sym::game::StreamReadPlain, stream, words, 16))) return finish(0);
    t.flags() = g.Load<u32>(words);
    t.lock_mask() = g.Load<u32>(words + 4);
    t.run_count() = g.Load<u32>(words + 8);
    t.changed_count() = g.Load<u32>(words + 12);
    const u32 runs = MorphingAllocate(g, t.run_count());
    if (runs == 0) {
      MorphingNoMemory(g, kDeltaTargetPlugin, t.run_count());
      return finish(0);
    }
    t.runs() = runs;
    if (g.Call(sym::game::StreamRead, stream, runs, t.run_count().Get()) == 0) return finish(0);
    // The runs must be checked before the deltas are read: from here on changed is at most the
    // vertex count, and later blending trusts the runs without looking again.
    if (!FitsGeometry(g, t, base)) {
      RaiseError(g, kDeltaTargetPlugin, kErrorBadFormat);
      return finish(0);
    }
    const u32 changed = t.changed_count();
    const u32 flags = t.flags();
    if (changed > 0) {
      const u64 bytes = u64{changed} * DeltaBytesPerVertex(flags);
      const u32 block = MorphingAllocate(g, bytes);
      if (block == 0) {
        MorphingNoMemory(g, kDeltaTargetPlugin, bytes);
        return finish(0);
      }
      t.delta_block() = block;
      u32 cursor = block;
      if ((flags & kDeltaPositions) != 0) {
        t.positions() = cursor;
        if (!Succeeded(g.Call(sym::game::StreamReadInt32s, stream, cursor, changed * kVec3Bytes)))
          return finish(0);
        cursor += changed * kVec3Bytes;
      }
      if ((flags & kDeltaNormals) != 0) {
        t.normals() = cursor;
        if (!Succeeded(g.Call(sym::game::StreamReadInt32s, stream, cursor, changed * kVec3Bytes)))
          return finish(0);
        cursor += changed * kVec3Bytes;
      }
      if ((flags & kDeltaColours) != 0) {
        t.colours() = cursor;
        // This call is compared with the full byte count, so a short read of colours is a failure
        // too.
        if (g.Call(sym::game::StreamRead, stream, cursor, changed * kColourBytes) !=
            changed * kColourBytes) {
          return finish(0);
        }
        cursor += changed * kColourBytes;
      }
      if ((flags & kDeltaTextureCoordinates) != 0) {
        t.texture_coordinates() = cursor;
        if (!Succeeded(g.Call(sym::game::StreamReadInt32s, stream, cursor, changed * kVec2Bytes)))
          return finish(0);
      }
    }
    if (!Succeeded(g.Call(sym::game::StreamReadInt32s, stream, t.Sphere(), kSphereBytes)))
      return finish(0);
    t.geometry() = geometry;
  }
  return finish(stream);
}

// Brings the geometry to this part's weights just before drawing. The applied weights belong to
// the geometry, so parts can share it: if one wants 0.25 and the next 0.75, the second render adds
// 0.5 of the delta and the first part's next render takes it off again. The weights block must
// hold one float for each target in the set.
u32 DeltaTargetRenderCallback(Env& g, u32 part) {
  const PartDeltaWeights w = PartDeltaData(g, part);
  const u32 geometry = PartGeometry(g, part);
  const u32 set = geometry != 0 ? GeometryDeltaSet(g, geometry) : 0;
  const u32 weights = w.weights();
  if (set != 0 && weights != 0) {
    const DeltaTargetSet s = SetAt(g, set);
    for (u32 p = 0; p < s.count(); ++p) {
      const f32 wanted = g.Load<f32>(weights + 4 * p);
      const u32 applied = s.applied() + 4 * p;
      const f32 current = g.Load<f32>(applied);
      // A NaN on either side counts as a change.
      if (!(wanted == current))
        ApplyTarget(g, geometry, TargetAt(g, TargetOf(s, p)), wanted, current);
      g.Store<f32>(applied, wanted);
    }
  }
  // The saved function does the actual render, also when there is no set or no weights, so
  // PartDeltaEnable must have stored it first.
  g.Call(GuestFn<u32(u32)>{w.saved_render()}, part);
  return part;
}

namespace {

// Ties the symbols to the functions above under the cdecl convention. Some are reached only by
// address, such as DeltaOfVec3 through DeltaRunsGather, so a new function used that way needs a
// row here as well.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetModuleAttach),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetGeometryConstruct),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetGeometryDestruct),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetGeometryCopy),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetPartConstruct),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetPartDestruct),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetPartCopy),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetPartPostRead),
    QV_SYMBOL_ROW(Cdecl, game::GeometryDeltaTargetsCreate),
    QV_SYMBOL_ROW(Cdecl, game::GeometryDeltaTargetsDestroy),
    QV_SYMBOL_ROW(Cdecl, game::GeometryGetDeltaTargetCount),
    QV_SYMBOL_ROW(Cdecl, game::GeometryGetDeltaTarget),
    QV_SYMBOL_ROW(Cdecl, game::GeometryDeltaTargetRelease),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetSetName),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetGetName),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetGetFlags),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetGetSphere),
    QV_SYMBOL_ROW(Cdecl, game::PartDeltaEnable),
    QV_SYMBOL_ROW(Cdecl, game::PartDeltaGetWeights),
    QV_SYMBOL_ROW(Cdecl, game::GeometryDeltaTargetBuild),
    QV_SYMBOL_ROW(Cdecl, game::DeltaRunsBuild),
    QV_SYMBOL_ROW(Cdecl, game::DeltaRunsGather),
    QV_SYMBOL_ROW(Cdecl, game::DeltaOfVec3),
    QV_SYMBOL_ROW(Cdecl, game::DeltaOfColour),
    QV_SYMBOL_ROW(Cdecl, game::DeltaOfVec2),
    QV_SYMBOL_ROW(Cdecl, game::SphereFromPoints),
    QV_SYMBOL_ROW(Cdecl, game::GeometryDeltaTargetsTransform),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::DeltaTargetRenderCallback),
};

}  // namespace
}  // namespace qv::game
