/*
 * Writes geometries and lists of them to a stream as nested chunks, reads them back and computes
 * their sizes. A geometry's body is a struct chunk holding the header record, the vertex and
 * triangle arrays and one record per morph target; a material list and the plugin extension
 * follow. Sizes go into chunk headers before the data, so the size functions and the writers must
 * agree on what is stored, and the readers must take it in the same order. Reading creates the
 * geometry first, fills it in stream order and unlocks it last, releasing it if a step fails.
 */
#include "engine/worlds/geometry_streams.h"

#include "engine/core/chunks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr Guest<PluginRegistry> kGeometries{kGeometryRegistry};
constexpr u32 kChunkStructType = 1;
constexpr u32 kChunkHeaderSize = 12;
constexpr u32 kHeaderSize = GeometryStreamHeader::kSize;
constexpr u32 kTargetRecordSize = MorphTargetStreamRecord::kSize;
constexpr u32 kVertexBytes = 12;
constexpr u32 kTexCoordBytes = 8;
constexpr u32 kTriangleBytes = 8;
constexpr u32 kColourBytes = 4;

bool VersionAccepted(u32 version) {
  return version >= kOldestChunkVersion && version <= kNewestChunkVersion;
}

bool WriteHeader(Env& g, Guest<Stream> stream, u32 type, u32 size) {
  return StreamWriteChunkHeader(g, stream, type, size, kEngineVersion, kEngineBuild).address != 0;
}

// Finds a chunk of the type whose version lies in the accepted range; the version word goes
// through `scratch`.
bool FindChunkInRange(Env& g, Guest<Stream> stream, u32 type, u32 scratch) {
  if (StreamFindChunk(g, stream, type, Out<u32>(g.mem, 0), Out<u32>(g.mem, scratch)) == 0) {
    return false;
  }
  if (!VersionAccepted(g.Load<u32>(scratch))) {
    RaiseError(g, kWorldModule, kErrorBadVersion);
    return false;
  }
  return true;
}

// Decides for writer and reader alike whether colours, texture coordinates and triangles are in
// the payload. GeometryBodyStreamSize applies the same two conditions on its own and has to change
// with it.
bool HasArrays(const Geometry& geo) {
  return (geo.format() & kFormatNative) == 0 && s32{geo.vertex_count()} > 0;
}

// Uses scratch for the header, each triangle and each target record in turn, so it must have room
// for the largest. The stream order is header, colours, texture sets, triangles, targets.
bool WriteBody(Env& g, const Geometry& geo, Guest<Stream> stream, u32 scratch) {
  const u32 nv = static_cast<u32>(s32{geo.vertex_count()});
  const u32 nt = static_cast<u32>(s32{geo.triangle_count()});
  const u32 sets = static_cast<u32>(s32{geo.texture_set_count()});
  const GeometryStreamHeader h = g[Guest<GeometryStreamHeader>{scratch}];
  h.format() = geo.format() | (sets & 0xFF) << kFormatSetCountShift;
  h.triangle_count() = static_cast<s32>(nt);
  h.vertex_count() = static_cast<s32>(nv);
  h.morph_target_count() = s32{geo.morph_target_count()};
  const SurfaceFactors f = g[h.Factors()];
  f.ambient() = f32{geo.ambient()};
  f.second() = f32{geo.second()};
  f.diffuse() = f32{geo.diffuse()};
  if (!StreamWrite(g, stream, scratch, kHeaderSize)) return false;
  if (HasArrays(geo)) {
    if ((geo.format() & kFormatPrelight) != 0 &&
        !StreamWritePlain(g, stream, geo.prelight(), kColourBytes * nv)) {
      return false;
    }
    for (u32 i = 0; i < sets; ++i) {
      if (!StreamWriteInt32s(g, stream, geo.texture_sets()[i], kTexCoordBytes * nv)) return false;
    }
    for (u32 i = 0; i < nt; ++i) {
      const Triangle t = g[geo.TriangleAt(i)];
      // The first vertex goes into the high half of the word: vertices 1, 2, 3 with material 4
      // become 0x00010002 and 0x00030004.
      g.Store<u32>(scratch, u32{t.vertices()[0]} << 16 | t.vertices()[1]);
      g.Store<u32>(scratch + 4, u32{t.vertices()[2]} << 16 | t.material());
      if (!StreamWriteInt32s(g, stream, scratch, kTriangleBytes)) return false;
    }
  }
  // A native geometry's vertices live in its native data: arrays it still holds (one drawn
  // before it was marked native) are neither counted in the struct's size nor written.
  const bool native = (geo.format() & kFormatNative) != 0;
  // Runs for native geometries too, since their target records are still stored, just without
  // arrays.
  for (u32 i = 0; i < static_cast<u32>(s32{geo.morph_target_count()}); ++i) {
    const MorphTarget t = g[geo.TargetAt(i)];
    const u32 positions = native ? 0 : u32{t.positions()};
    const u32 normals = native ? 0 : u32{t.normals()};
    const MorphTargetStreamRecord r = g[Guest<MorphTargetStreamRecord>{scratch}];
    r.centre_x() = f32{t.centre_x()};
    r.centre_y() = f32{t.centre_y()};
    r.centre_z() = f32{t.centre_z()};
    r.radius() = f32{t.radius()};
    r.has_positions() = positions != 0 ? 1 : 0;
    r.has_normals() = normals != 0 ? 1 : 0;
    if (!StreamWriteInt32s(g, stream, scratch, kTargetRecordSize)) return false;
    if (positions != 0 && !StreamWriteInt32s(g, stream, positions, kVertexBytes * nv)) {
      return false;
    }
    if (normals != 0 && !StreamWriteInt32s(g, stream, normals, kVertexBytes * nv)) return false;
  }
  return true;
}

// The arrays behind the record, as the struct payload holds them.
bool ReadArrays(Env& g, const Geometry& geo, Guest<Stream> stream) {
  if (!HasArrays(geo)) return true;
  const u32 nv = static_cast<u32>(s32{geo.vertex_count()});
  const u32 nt = static_cast<u32>(s32{geo.triangle_count()});
  if ((geo.format() & kFormatPrelight) != 0) {
    const u32 bytes = kColourBytes * nv;
    if (StreamRead(g, stream, geo.prelight(), bytes) != bytes) return false;
  }
  for (u32 i = 0; i < static_cast<u32>(s32{geo.texture_set_count()}); ++i) {
    if (!StreamReadInt32s(g, stream, geo.texture_sets()[i], kTexCoordBytes * nv)) return false;
  }
  if (nt == 0) return true;
  const u32 bytes = kTriangleBytes * nt;
  if (StreamRead(g, stream, geo.triangles(), bytes) != bytes) return false;
  // Each word is stored with its first vertex in the high half, while memory has it in the low
  // half: 0x00010002 is turned into 0x00020001.
  for (u32 at = geo.triangles(); at != geo.triangles() + bytes; at += 4) {
    const u32 word = g.Load<u32>(at);
    g.Store<u32>(at, word << 16 | word >> 16);
  }
  return true;
}

bool ReadTargets(Env& g, const Geometry& geo, Guest<Stream> stream, u32 scratch) {
  const u32 nv = static_cast<u32>(s32{geo.vertex_count()});
  const MorphTargetStreamRecord r = g[Guest<MorphTargetStreamRecord>{scratch}];
  for (u32 i = 0; i < static_cast<u32>(s32{geo.morph_target_count()}); ++i) {
    if (StreamRead(g, stream, scratch, kTargetRecordSize) != kTargetRecordSize) return false;
    const MorphTarget t = g[geo.TargetAt(i)];
    t.centre_x() = f32{r.centre_x()};
    t.centre_y() = f32{r.centre_y()};
    t.centre_z() = f32{r.centre_z()};
    t.radius() = f32{r.radius()};
    const bool positions = r.has_positions() != 0;
    const bool normals = r.has_normals() != 0;
    // Arrays the geometry's format has no room for would be read past the block.
    if ((positions && t.positions() == 0) || (normals && t.normals() == 0)) return false;
    if (positions) {
      // One read fills both arrays, which relies on the normals lying directly behind the
      // positions in memory. With 10 vertices that is 240 bytes; the writer puts the two out one
      // after the other.
      const u32 bytes = (normals ? 2 : 1) * kVertexBytes * nv;
      if (!StreamReadInt32s(g, stream, t.positions(), bytes)) return false;
    } else if (normals && !StreamReadInt32s(g, stream, t.normals(), kVertexBytes * nv)) {
      return false;
    }
  }
  return true;
}

// Material indices that name no entry of the list would be looked up past its array.
bool MaterialIndicesValid(const Env& g, const Geometry& geo) {
  if (geo.triangles() == 0) return true;
  const u32 count = static_cast<u32>(s32{g[geo.materials()].count()});
  for (u32 i = 0; i < static_cast<u32>(s32{geo.triangle_count()}); ++i) {
    const u16 index = g[geo.TriangleAt(i)].material();
    if (index != kNoMaterial && index >= count) return false;
  }
  return true;
}

}  // namespace

// Must add up exactly what WriteBody stores, since the result goes into the chunk header ahead of
// the body. For a native geometry that is the header and the bare target records, whatever arrays
// it still holds.
u32 GeometryBodyStreamSize(Env& g, u32 geometry) {
  const Geometry geo = GeometryAt(g, geometry);
  const u32 targets = static_cast<u32>(s32{geo.morph_target_count()});
  if ((geo.format() & kFormatNative) != 0) return kHeaderSize + kTargetRecordSize * targets;
  const u32 nv = static_cast<u32>(s32{geo.vertex_count()});
  const u32 nt = static_cast<u32>(s32{geo.triangle_count()});
  const u32 sets = static_cast<u32>(s32{geo.texture_set_count()});
  u32 size = kHeaderSize;
  if (nv > 0) {
    // Texture coordinates and triangles both take 8 bytes, so one factor serves both: 4 vertices,
    // 1 set and 2 triangles give 8 * (4 * 1 + 2) = 48. Without vertices the triangles aren't
    // stored and add nothing.
    size += kTexCoordBytes * (nv * sets + nt);
    if ((geo.format() & kFormatPrelight) != 0) size += kColourBytes * nv;
  }
  for (u32 i = 0; i < targets; ++i) {
    const MorphTarget t = g[geo.TargetAt(i)];
    size += kTargetRecordSize;
    if (t.positions() != 0) size += kVertexBytes * nv;
    if (t.normals() != 0) size += kVertexBytes * nv;
  }
  return size;
}

// The three headers are those of the struct, the material list and the extension. The geometry
// chunk's own header is left to the caller, and GeometryListStreamSize adds it.
u32 GeometryStreamSize(Env& g, u32 geometry) {
  const Geometry geo = GeometryAt(g, geometry);
  return GeometryBodyStreamSize(g, geometry) + kChunkHeaderSize +
         MaterialListStreamSize(g, geo.materials()) + kChunkHeaderSize +
         PluginsStreamSize(g, kGeometries, geometry) + kChunkHeaderSize;
}

u32 GeometryStreamWrite(Env& g, u32 geometry, Guest<Stream> stream) {
  const Geometry geo = GeometryAt(g, geometry);
  if (!WriteHeader(g, stream, kChunkGeometry, GeometryStreamSize(g, geometry)) ||
      !WriteHeader(g, stream, kChunkStructType, GeometryBodyStreamSize(g, geometry))) {
    return 0;
  }
  StackLocal local(g, kHeaderSize);
  const bool written = WriteBody(g, geo, stream, local.Address());
  local.Release();
  if (!written || !MaterialListStreamWrite(g, geo.materials(), stream) ||
      !PluginsWriteExtension(g, kGeometries, stream, geometry)) {
    return 0;
  }
  return geometry;
}

// Expects the geometry chunk's own header to be consumed already, as GeometryListStreamRead does
// by finding it first. On success the caller takes over the new geometry and has to release it.
u32 GeometryStreamRead(Env& g, Guest<Stream> stream) {
  // Header and target record get separate room because the header's factors are needed again after
  // the targets have been read.
  StackLocal local(g, kHeaderSize + kTargetRecordSize + 4);
  const u32 header = local.Address();
  const u32 record = header + kHeaderSize;
  const u32 scratch = record + kTargetRecordSize;
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  if (!FindChunkInRange(g, stream, kChunkStructType, scratch)) return finish(0);
  if (StreamRead(g, stream, header, kHeaderSize) != kHeaderSize) return finish(0);
  const GeometryStreamHeader h = g[Guest<GeometryStreamHeader>{header}];
  const u32 geometry = GeometryCreate(g, h.vertex_count(), h.triangle_count(), h.format());
  if (geometry == 0) return finish(0);
  const Geometry geo = GeometryAt(g, geometry);
  const auto fail = [&] {
    // Nobody outside the read holds the geometry, but what its extensions read may hold it
    // (a patch mesh caches its geometry with a reference): it goes with its only count, so
    // that its destructors free what they read rather than both being left to each other.
    geo.references() = 1;
    GeometryRelease(g, geometry);
    return finish(0);
  };
  const SurfaceFactors f = g[h.Factors()];
  geo.ambient() = f32{f.ambient()};
  geo.second() = f32{f.second()};
  geo.diffuse() = f32{f.diffuse()};
  const s32 targets = h.morph_target_count();
  // A new geometry comes with one target, so a count of 3 adds 2. They are added before the arrays
  // are read, so that each stored record finds its target.
  if (targets > 1 && GeometryAddMorphTargets(g, geometry, targets - 1) == -1) return fail();
  if (!ReadArrays(g, geo, stream) || !ReadTargets(g, geo, stream, record)) return fail();
  if (!FindChunkInRange(g, stream, kChunkMaterialList, scratch)) return fail();
  // Materials stored without factors take the geometry's.
  MaterialSetDefaultSurface(g, h.Factors());
  const Guest<MaterialList> list = MaterialListStreamRead(g, stream, geo.materials());
  // Cleared before the list is checked, so that a failed read doesn't leave this geometry's
  // factors as the default for later ones.
  MaterialSetDefaultSurface(g, {});
  // The indices came in with the triangles but can be checked only now that the list's length is
  // known. It has to happen before the unlock, which builds the meshes.
  if (!list || !MaterialIndicesValid(g, geo)) return fail();
  if (!PluginsReadExtension(g, kGeometries, stream, geometry)) return fail();
  if (GeometryUnlock(g, geometry) == 0) return fail();
  return finish(geometry);
}

// Reads the header record alone, without creating a geometry or checking the version. On failure
// it returns a null guest pointer and leaves consumed unset.
Guest<GeometryStreamHeader> GeometryStreamReadHeader(Env& g, Guest<Stream> stream,
                                                     Guest<GeometryStreamHeader> record,
                                                     Out<u32> consumed) {
  StackLocal local(g, 4);
  const u32 size_word = local.Address();
  const bool found = StreamFindChunk(g, stream, kChunkStructType, Out<u32>(g.mem, size_word),
                                     Out<u32>(g.mem, 0)) != 0;
  const u32 size = g.Load<u32>(size_word);
  local.Release();
  if (!found) return {};
  // A short read then leaves zeros, not old contents, behind the bytes it got.
  for (u32 i = 0; i < kHeaderSize; i += 4) g.Store<u32>(record.address + i, 0);
  if (StreamRead(g, stream, record.address, kHeaderSize) != kHeaderSize) return {};
  if (size > kHeaderSize) StreamSkip(g, stream, size - kHeaderSize);
  // Covers the chunk header as well: a struct of 40 bytes gives 52.
  consumed.Set(size + kChunkHeaderSize);
  return record;
}

u32 GeometryListStreamSize(Env& g, Guest<GeometryList> list) {
  const GeometryList l = g[list];
  // The struct's header and the 4-byte count, but not the list chunk's own header. Geometries of
  // 100 and 200 bytes then add 112 and 212, 340 in all.
  u32 size = kChunkHeaderSize + 4;
  for (s32 i = 0; i < s32{l.count()}; ++i) {
    size += GeometryStreamSize(g, g.Load<u32>(l.entries() + 4 * static_cast<u32>(i))) +
            kChunkHeaderSize;
  }
  return size;
}

Guest<GeometryList> GeometryListStreamWrite(Env& g, Guest<GeometryList> list,
                                            Guest<Stream> stream) {
  const GeometryList l = g[list];
  if (!WriteHeader(g, stream, kChunkGeometryList, GeometryListStreamSize(g, list)) ||
      !WriteHeader(g, stream, kChunkStructType, 4)) {
    return {};
  }
  StackLocal local(g, 4);
  g.Store<s32>(local.Address(), l.count());
  const bool written = StreamWriteInt32s(g, stream, local.Address(), 4).address != 0;
  local.Release();
  if (!written) return {};
  for (s32 i = 0; i < s32{l.count()}; ++i) {
    if (GeometryStreamWrite(g, g.Load<u32>(l.entries() + 4 * static_cast<u32>(i)), stream) == 0) {
      return {};
    }
  }
  return list;
}

// Overwrites the list's fields without freeing an old array, so the list must not own one on
// entry. A failure once the count is read leaves the list empty, with the geometries read so far
// released.
Guest<GeometryList> GeometryListStreamRead(Env& g, Guest<Stream> stream, Guest<GeometryList> list) {
  StackLocal local(g, 8);
  const u32 word = local.Address();
  const auto finish = [&](Guest<GeometryList> result) {
    local.Release();
    return result;
  };
  if (!FindChunkInRange(g, stream, kChunkStructType, word + 4)) return finish({});
  if (!StreamReadInt32s(g, stream, word, 4)) return finish({});
  const GeometryList l = g[list];
  const s32 count = g.Load<s32>(word);
  l.count() = count;
  l.entries() = 0;
  // A count of zero or below is accepted as a list without an array, which GeometryListFree leaves
  // alone.
  if (count <= 0) return finish(list);
  const MemoryFunctions memory = EngineMemory(g);
  // Computed in 64 bits because a count of 0x40000000 needs 0x100000000 bytes, which 32 bits would
  // wrap to 0. Such a count is treated like a failed allocation.
  const u64 bytes = 4 * u64{static_cast<u32>(count)};
  const u32 array = bytes <= 0xFFFFFFFFu ? g.Call(memory.allocate(), static_cast<u32>(bytes)) : 0;
  if (array == 0) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {static_cast<u32>(bytes)});
    l.count() = 0;
    return finish({});
  }
  l.entries() = array;
  for (u32 i = 0; i < static_cast<u32>(count); ++i) {
    u32 geometry = 0;
    if (FindChunkInRange(g, stream, kChunkGeometry, word + 4)) {
      geometry = GeometryStreamRead(g, stream);
    }
    if (geometry == 0) {
      // Entries from i on were not written yet, so just those before it are released.
      for (u32 j = 0; j < i; ++j) GeometryRelease(g, g.Load<u32>(array + 4 * j));
      g.Call(memory.free(), array);
      l.entries() = 0;
      l.count() = 0;
      return finish({});
    }
    g.Store<u32>(array + 4 * i, geometry);
  }
  return finish(list);
}

// Drops one reference per entry and frees the array, not the list record. The count and the array
// pointer keep their old values, so the list must be refilled before it is used again.
Guest<GeometryList> GeometryListFree(Env& g, Guest<GeometryList> list) {
  const GeometryList l = g[list];
  if (s32{l.count()} <= 0) return list;
  for (s32 i = 0; i < s32{l.count()}; ++i) {
    GeometryRelease(g, g.Load<u32>(l.entries() + 4 * static_cast<u32>(i)));
  }
  g.Call(EngineMemory(g).free(), u32{l.entries()});
  return list;
}

// Compares addresses and reports the first match; index stays untouched when there is none.
u32 GeometryListFind(Env& g, Guest<GeometryList> list, u32 geometry, Out<s32> index) {
  const GeometryList l = g[list];
  for (s32 i = 0; i < s32{l.count()}; ++i) {
    if (g.Load<u32>(l.entries() + 4 * static_cast<u32>(i)) == geometry) {
      index.Set(i);
      return 1;
    }
  }
  return 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::GeometryStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::GeometryStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::GeometryStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::GeometryStreamReadHeader),
};

}  // namespace
}  // namespace qv::game
