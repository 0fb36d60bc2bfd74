/*
 * Converts a world between its in-memory form and its chunk stream, and measures the bytes the
 * stream will take. Writing goes top down: the sizes and counts are computed first, because each
 * chunk header carries the length of what follows and the world header carries the totals a reader
 * needs. Reading uses those totals to allocate one block, then a WorldReader carves world sectors,
 * planes, arrays and cell trees from it in stream order. The writing, sizing and carving code must
 * therefore agree on order and byte counts. If a read fails before the meshes are built, the
 * sectors are undone first, then the world's plugin data and materials, and the block goes last.
 */
#include "engine/worlds/world_streams.h"

#include <vector>

#include "engine/core/chunks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/list_links.h"
#include "engine/pipelines/chunk_readers.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/meshes.h"
#include "engine/worlds/model_streams.h"
#include "engine/worlds/world_module.h"
#include "engine/worlds/worlds.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kChunkHeaderSize = 12;
constexpr u32 kHeaderSize = WorldStreamHeader::kSize;
constexpr u32 kSectorRecordSize = SectorStreamRecord::kSize;
constexpr u32 kPlaneRecordSize = PlaneStreamRecord::kSize;
// Packed normals take four bytes a vertex, like the colours, not three floats.
constexpr u32 kNormalBytes = 4;
constexpr u32 kColourBytes = 4;
constexpr u32 kTexCoordBytes = 8;
// This bit in a node's first byte marks a node with children; without it the node is a leaf and
// the walk goes no deeper.
constexpr u32 kTreeInnerNode = 0x80;
constexpr u32 kTreeNodeBytes = 3;

// An explicit count in the format word wins. Only when that byte is 0 do the two flags decide,
// giving 2 or 1, and with neither flag set the world has no texture coordinates.
u32 SetCountOf(u32 format) {
  const u32 sets = (format >> kWorldSetCountShift) & 0xFF;
  if (sets != 0) return sets;
  if ((format & kWorldManySets) != 0) return 2;
  return (format & kWorldOneSet) != 0 ? 1 : 0;
}

// Gives the next multiple of 4: 18 becomes 20, and 20 stays 20.
u32 RoundUp4(u32 n) {
  return (n + 3) & ~3u;
}

void Clear(Env& g, u32 at, u32 size) {
  for (u32 i = 0; i < size; ++i) g.Store<u8>(at + i, 0);
}

// Finds a chunk of the type whose version is accepted; an unaccepted version reports.
bool FindChunk(Env& g, Guest<Stream> stream, u32 type, u32& size) {
  u32 version = 0;
  if (!FindChunkSized(g, stream, type, size, version)) return false;
  if (!ChunkVersionAccepted(version)) {
    RaiseError(g, kWorldModule, kErrorBadVersion);
    return false;
  }
  return true;
}

// At most `record` bytes of a struct payload of `size` into the cleared record, the rest
// stepped over.
bool ReadRecord(Env& g, Guest<Stream> stream, u32 size, u32 record, u32 record_size) {
  // Clearing first gives the fields a short payload lacks a defined value: 16 bytes read into a
  // 24-byte record leave the last 8 at zero.
  Clear(g, record, record_size);
  const u32 wanted = size < record_size ? size : record_size;
  if (StreamRead(g, stream, record, wanted) != wanted) return false;
  if (size > wanted && !StreamSkip(g, stream, size - wanted)) return false;
  MemFromLittleEndian32(record, record_size);
  return true;
}

// A header reader of the three: exactly the record, the rest of the chunk skipped.
u32 ReadExactHeader(Env& g, Guest<Stream> stream, u32 record, u32 record_size, Out<u32> consumed) {
  u32 size = 0;
  u32 version = 0;
  if (!FindStructChunk(g, stream, size, version) || size < record_size) return 0;
  if (StreamRead(g, stream, record, record_size) != record_size) return 0;
  if (size > record_size && !StreamSkip(g, stream, size - record_size)) return 0;
  MemFromLittleEndian32(record, record_size);
  // The count covers the struct's own chunk header and the skipped tail: a 156-byte struct gives
  // 168, however few of its bytes went into the record.
  consumed.Set(size + kChunkHeaderSize);
  return record;
}

// Totals for the world header. The reader sizes its block from them, so a total that is too low
// makes a later carve fail.
struct Counts {
  u32 triangles = 0, vertices = 0, planes = 0, sectors = 0, tree_bytes = 0;
};

void CountTree(Env& g, u32 node, Counts& c) {
  if (node == 0) return;
  if (IsWorldSector(g, node)) {
    const WorldSector s = SectorAt(g, node);
    c.triangles += s.triangle_count();
    c.vertices += s.vertex_count();
    c.sectors += 1;
    // Rounded for each sector, not once for the sum, because ReadTree carves each tree rounded up.
    // Two trees of 18 bytes need 40, while rounding their sum of 36 would give 36.
    if (s.cell_tree() != 0) c.tree_bytes += RoundUp4(SectorTreeSize(g, s.cell_tree()));
    return;
  }
  c.planes += 1;
  CountTree(g, PlaneAt(g, node).left(), c);
  CountTree(g, PlaneAt(g, node).right(), c);
}

// Measures a node's whole chunk, its own 12-byte header included, and for a plane both subtrees
// too. Callers that write the header subtract those 12 bytes, since a chunk's length does not
// count its header.
u32 NodeChunkSize(Env& g, u32 world, u32 node) {
  if (IsWorldSector(g, node)) {
    return kChunkHeaderSize + kChunkHeaderSize + WorldSectorStreamSize(g, world, node) +
           kChunkHeaderSize + PluginsStreamSize(g, WorldSectorRegistry(), node);
  }
  const PlaneSector p = PlaneAt(g, node);
  return kChunkHeaderSize + kChunkHeaderSize + kPlaneRecordSize +
         NodeChunkSize(g, world, p.left()) + NodeChunkSize(g, world, p.right());
}

// Writing nothing counts as success and leaves the stream alone.
bool Write(Env& g, Guest<Stream> stream, u32 data, u32 size) {
  return size == 0 || StreamWrite(g, stream, data, size).address != 0;
}

// The scratch buffer belongs to WorldStreamWrite, is kHeaderSize bytes long and is overwritten by
// each node's record, so no node record may be larger than the world header.
bool WriteSector(Env& g, u32 world, u32 sector, Guest<Stream> stream, u32 scratch) {
  const WorldSector s = SectorAt(g, sector);
  const World w = WorldAt(g, world);
  const u32 size = WorldSectorStreamSize(g, world, sector);
  if (!WriteChunkHeader(g, stream, kChunkWorldSector,
                        NodeChunkSize(g, world, sector) - kChunkHeaderSize) ||
      !WriteChunkHeader(g, stream, kChunkStructure, size)) {
    return false;
  }
  const SectorStreamRecord r = g[Guest<SectorStreamRecord>{scratch}];
  r.material_base() = u32{s.material_base()};
  r.triangle_count() = u32{s.triangle_count()};
  r.vertex_count() = u32{s.vertex_count()};
  CopyGuest(g, r.minimum().address, g[s.bounds()].minimum().address, Vec3::kSize);
  CopyGuest(g, r.maximum().address, g[s.bounds()].maximum().address, Vec3::kSize);
  r.has_tree() = s.cell_tree() != 0 ? 1 : 0;
  r.reserved() = 0;
  MemFloatsToLittleEndian(r.minimum().address, 2 * Vec3::kSize);
  MemToLittleEndian32(scratch, kSectorRecordSize);
  if (!Write(g, stream, scratch, kSectorRecordSize)) return false;
  const u32 format = w.format();
  // A native world's sectors carry no arrays in the struct, though the record still states their
  // counts. WorldSectorStreamSize makes the same distinction, and the two must change together or
  // the chunk length will be wrong.
  if ((format & kWorldNative) == 0) {
    const u32 v = s.vertex_count();
    const u32 t = s.triangle_count();
    if (v != 0) {
      if (!StreamWriteInt32s(g, stream, s.vertices(), kSectorVertexSize * v)) return false;
      if ((format & kWorldNormals) != 0 && !Write(g, stream, s.normals(), kNormalBytes * v)) {
        return false;
      }
      if ((format & kWorldPrelight) != 0 && !Write(g, stream, s.prelight(), kColourBytes * v)) {
        return false;
      }
      for (u32 i = 0; i < w.set_count() && i < kSectorTextureSets; ++i) {
        if (!StreamWriteInt32s(g, stream, s.texture_sets()[i], kTexCoordBytes * v)) return false;
      }
    }
    if (t != 0 && !StreamWriteInt16s(g, stream, s.triangles(), kSectorTriangleSize * t))
      return false;
  }
  if (s.cell_tree() != 0) {
    // The record holds the tree and zeros behind it.
    StackLocal record(g, kCellTreeRecordSize);
    // The stream always gets the full record, so the bytes behind a short tree have to be cleared.
    // A tree whose highest node is 5 takes 18 bytes and is followed by 366 zeros.
    Clear(g, record.Address(), kCellTreeRecordSize);
    const u32 length = SectorTreeSize(g, s.cell_tree());
    CopyGuest(g, record.Address(), s.cell_tree(),
              length < kCellTreeRecordSize ? length : kCellTreeRecordSize);
    const bool written = Write(g, stream, record.Address(), kCellTreeRecordSize);
    record.Release();
    if (!written) return false;
  }
  return PluginsWriteExtension(g, WorldSectorRegistry(), stream, sector).address != 0;
}

// Writes the tree depth first: a plane's struct, then its whole left subtree, then its right. The
// plane's record has to be written out before the recursion, because the children reuse the
// scratch buffer.
bool WriteNode(Env& g, u32 world, u32 node, Guest<Stream> stream, u32 scratch) {
  if (IsWorldSector(g, node)) return WriteSector(g, world, node, stream, scratch);
  const PlaneSector p = PlaneAt(g, node);
  if (!WriteChunkHeader(g, stream, kChunkPlaneSector,
                        NodeChunkSize(g, world, node) - kChunkHeaderSize) ||
      !WriteChunkHeader(g, stream, kChunkStructure, kPlaneRecordSize)) {
    return false;
  }
  const PlaneStreamRecord r = g[Guest<PlaneStreamRecord>{scratch}];
  r.axis() = static_cast<u32>(s32{p.type()});
  r.value() = f32{p.value()};
  // The flags tell the reader which chunk type to look for next, so they must match what WriteNode
  // emits for each child.
  r.left_is_sector() = IsWorldSector(g, p.left()) ? 1 : 0;
  r.right_is_sector() = IsWorldSector(g, p.right()) ? 1 : 0;
  r.left_extent() = f32{p.left_extent()};
  r.right_extent() = f32{p.right_extent()};
  MemToLittleEndian32(scratch, kPlaneRecordSize);
  if (!Write(g, stream, scratch, kPlaneRecordSize)) return false;
  return WriteNode(g, world, p.left(), stream, scratch) &&
         WriteNode(g, world, p.right(), stream, scratch);
}

// The reading of one world into its block: the cursor carves the block in reading order.
class WorldReader {
 public:
  WorldReader(Env& g, Guest<Stream> stream, u32 world, u64 end)
      : g_(g), stream_(stream), world_(world), end_(end) {}

  // Hands out the next bytes of the block, or 0 if they would pass its end. The sum is taken in 64
  // bits, so a huge request cannot wrap round and seem to fit. Pieces are not freed one by one;
  // they go with the block.
  u32 Carve(u32 bytes) {
    if (cursor_ + bytes > end_) return 0;
    const u32 at = static_cast<u32>(cursor_);
    cursor_ += bytes;
    return at;
  }
  // Must be called before the first carve, with the address just behind the world object.
  void Start(u64 cursor) { cursor_ = cursor; }

  // A child chunk of the kind its flag names, then the node.
  u32 ReadChild(bool is_sector, u32 planes_above) {
    u32 size = 0;
    if (!FindChunk(g_, stream_, is_sector ? kChunkWorldSector : kChunkPlaneSector, size)) return 0;
    return is_sector ? ReadSector() : ReadPlane(planes_above);
  }

  // What was given out for the sectors read so far.
  void Undo() {
    for (const u32 sector : constructed_) {
      WorldSectorRelease(g_, sector);
      const WorldSector s = SectorAt(g_, sector);
      if (s.mesh_header() != 0) {
        MeshHeaderFree(g_, Guest<MeshHeader>{s.mesh_header()});
        s.mesh_header() = 0;
      }
    }
    constructed_.clear();
  }

 private:
  // Reads record, arrays, cell tree and plugin data in the order WriteSector wrote them. It
  // returns the sector's address, or 0 on failure; every exit after the local is taken goes
  // through finish, which releases it.
  u32 ReadSector() {
    const World w = WorldAt(g_, world_);
    u32 size = 0;
    if (!FindChunk(g_, stream_, kChunkStructure, size)) return 0;
    StackLocal local(g_, kSectorRecordSize);
    const auto finish = [&](u32 result) {
      local.Release();
      return result;
    };
    const u32 record = local.Address();
    // The arrays follow the first 44 bytes, whatever length the struct announces.
    if (StreamRead(g_, stream_, record, kSectorRecordSize) != kSectorRecordSize) return finish(0);
    MemFromLittleEndian32(record, kSectorRecordSize);
    // The two bounds begin at byte 12, behind three 32-bit fields, and fill 24 bytes. The tree
    // flag and the reserved word complete the 44.
    MemFloatsFromLittleEndian(record + 12, 2 * Vec3::kSize);
    const SectorStreamRecord r = g_[Guest<SectorStreamRecord>{record}];
    // The registry's object size is used, not WorldSector::kSize, so that the space for plugin
    // data is carved along with the sector.
    const u32 sector = Carve(static_cast<u32>(s32{g_[WorldSectorRegistry()].object_size()}));
    if (sector == 0) return finish(0);
    const WorldSector s = SectorAt(g_, sector);
    Clear(g_, sector, WorldSector::kSize);
    s.type() = kWorldSectorType;
    s.triangle_count() = static_cast<u16>(r.triangle_count());
    s.vertex_count() = static_cast<u16>(r.vertex_count());
    s.material_base() = static_cast<u16>(r.material_base());
    CopyGuest(g_, g_[s.bounds()].maximum().address, r.maximum().address, Vec3::kSize);
    CopyGuest(g_, g_[s.bounds()].minimum().address, r.minimum().address, Vec3::kSize);
    ListMakeEmpty(g_, s.first_parts().address);
    ListMakeEmpty(g_, s.second_parts().address);
    ListMakeEmpty(g_, s.lights().address);
    const u32 format = w.format();
    if ((format & kWorldNative) == 0 && !ReadArrays(s, format, w.set_count())) return finish(0);
    if (r.has_tree() != 0 && !ReadTree(s)) return finish(0);
    if (!PluginsConstruct(g_, WorldSectorRegistry(), sector)) return finish(0);
    // Listed only after construction succeeded, so Undo never releases a sector whose plugins were
    // not constructed, and before the extension is read, so a failure there still gets it
    // released.
    constructed_.push_back(sector);
    // One pair of globals serves all sectors. Without this reset, a selection left pending by an
    // earlier sector would be applied to this one as well.
    g_.Store<u32>(kSectorPendingSelectId, 0);
    g_.Store<u32>(kSectorPendingSelectData, 0);
    if (!PluginsReadExtension(g_, WorldSectorRegistry(), stream_, sector)) return finish(0);
    const u32 select = g_.Load<u32>(kSectorPendingSelectId);
    if (select != 0) {
      PluginCallSelectFn(g_, WorldSectorRegistry(), select, sector,
                         g_.Load<u32>(kSectorPendingSelectData));
    }
    return finish(sector);
  }

  // Carves and fills one array. The address is handed back only when all the bytes arrived, so a
  // sector field never points at a partly read array.
  bool ReadInto(u32 bytes, u32& field_address) {
    const u32 at = Carve(bytes);
    if (at == 0 || StreamRead(g_, stream_, at, bytes) != bytes) return false;
    field_address = at;
    return true;
  }

  // Each array is carved just before it is read, so they lie in the block in stream order. Normals
  // and colours are byte data and get no conversion. The loop over the sets relies on
  // WorldStreamRead having refused more than kSectorTextureSets.
  bool ReadArrays(const WorldSector& s, u32 format, u32 sets) {
    const u32 v = s.vertex_count();
    const u32 t = s.triangle_count();
    u32 at = 0;
    if (v != 0) {
      if (!ReadInto(kSectorVertexSize * v, at)) return false;
      MemFloatsFromLittleEndian(at, kSectorVertexSize * v);
      s.vertices() = at;
      if ((format & kWorldNormals) != 0) {
        if (!ReadInto(kNormalBytes * v, at)) return false;
        s.normals() = at;
      }
      if ((format & kWorldPrelight) != 0) {
        if (!ReadInto(kColourBytes * v, at)) return false;
        s.prelight() = at;
      }
      for (u32 i = 0; i < sets; ++i) {
        if (!ReadInto(kTexCoordBytes * v, at)) return false;
        MemFloatsFromLittleEndian(at, kTexCoordBytes * v);
        s.texture_sets()[i] = at;
      }
    }
    if (t != 0) {
      if (!ReadInto(kSectorTriangleSize * t, at)) return false;
      MemFromLittleEndian16(at, kSectorTriangleSize * t);
      s.triangles() = at;
    }
    return true;
  }

  bool ReadTree(const WorldSector& s) {
    StackLocal record(g_, kCellTreeRecordSize);
    bool read =
        StreamRead(g_, stream_, record.Address(), kCellTreeRecordSize) == kCellTreeRecordSize;
    // The length is found by walking the tree in the local record, before anything is carved. The
    // walk stays inside the record because it stops before loading a node above 127, and node 127
    // ends at byte 384.
    const u32 length = read ? SectorTreeSize(g_, record.Address()) : 0;
    // A tree past node 127 does not fit the record it came in.
    read = read && length <= kCellTreeRecordSize;
    const u32 at = read ? Carve(RoundUp4(length)) : 0;
    if (at != 0) {
      // Copying the rounded length cannot run past the record: the longest trees that pass take
      // 381 or 384 bytes, and both round to 384.
      CopyGuest(g_, at, record.Address(), RoundUp4(length));
      s.cell_tree() = at;
    }
    record.Release();
    return at != 0;
  }

  u32 ReadPlane(u32 planes_above) {
    // The tree walks hold one pending child for each of 64 plane levels.
    if (planes_above >= kSectorStackDepth) return 0;
    u32 size = 0;
    if (!FindChunk(g_, stream_, kChunkStructure, size)) return 0;
    StackLocal local(g_, kPlaneRecordSize);
    const u32 record = local.Address();
    const bool read = ReadRecord(g_, stream_, size, record, kPlaneRecordSize);
    const PlaneStreamRecord r = g_[Guest<PlaneStreamRecord>{record}];
    const u32 axis = r.axis();
    const bool left_sector = r.left_is_sector() != 0;
    const bool right_sector = r.right_is_sector() != 0;
    const f32 value = r.value();
    const bool separate = (WorldAt(g_, world_).format() & kWorldSeparateExtents) != 0;
    // Without the flag the stored extents are ignored and both sides end at the plane's value, so
    // the two halves meet without overlapping.
    const f32 left_extent = separate ? f32{r.left_extent()} : value;
    const f32 right_extent = separate ? f32{r.right_extent()} : value;
    // All fields have been copied out by now. Releasing here, before the children are read, means
    // the nested calls do not each keep a record on the guest stack.
    local.Release();
    // An axis other than x, y or z would make the node pass for a world sector.
    if (!read || (axis != 0 && axis != 4 && axis != 8)) return 0;
    // The plane is carved ahead of its children, so in the block a parent comes before its left
    // subtree, and that before the right one.
    const u32 plane = Carve(PlaneSector::kSize);
    if (plane == 0) return 0;
    const PlaneSector p = PlaneAt(g_, plane);
    p.type() = static_cast<s32>(axis);
    p.value() = value;
    p.left_extent() = left_extent;
    p.right_extent() = right_extent;
    p.left() = ReadChild(left_sector, planes_above + 1);
    if (p.left() == 0) return 0;
    p.right() = ReadChild(right_sector, planes_above + 1);
    if (p.right() == 0) return 0;
    return plane;
  }

  Env& g_;
  Guest<Stream> stream_;
  u32 world_;
  u64 cursor_ = 0;
  u64 end_;
  std::vector<u32> constructed_;
};

}  // namespace

u32 SectorTreeSize(Env& g, u32 tree) {
  if (tree == 0) return 0;
  // Each inner node leaves one pending right child. Nodes up to 127 span seven levels, so at most
  // 7 of the 16 entries are in use.
  u32 stack[2 * 8];
  u32 depth = 0;
  u32 highest = 0;
  u32 node = 1;
  while (true) {
    // Returning here keeps the load below within the record. Node 128 gives 387, which is over the
    // 384 that ReadTree accepts.
    if (node > kCellTreeLastNode) return kTreeNodeBytes * node + kTreeNodeBytes;
    if (node > highest) highest = node;
    // Nodes are numbered from 1, with children at 2n and 2n + 1. If 1 and 3 are inner, the walk
    // visits 1, 2, 3, 6 and 7, and the size is 3 x 7 + 3 = 24; the extra 3 bytes are the slot of
    // the unused node 0.
    if ((g.Load<u8>(tree + kTreeNodeBytes * node) & kTreeInnerNode) != 0) {
      stack[depth++] = 2 * node + 1;
      node = 2 * node;
      continue;
    }
    if (depth == 0) break;
    node = stack[--depth];
  }
  return kTreeNodeBytes * highest + kTreeNodeBytes;
}

// Length of the struct payload alone, without its chunk header. For 4 vertices with prelight and
// one texture set, 2 triangles and no tree: 44 + 4 x 16 + 8 x (4 + 2) = 156.
u32 WorldSectorStreamSize(Env& g, u32 world, u32 sector) {
  const World w = WorldAt(g, world);
  const WorldSector s = SectorAt(g, sector);
  const u32 tree = s.cell_tree() != 0 ? kCellTreeRecordSize : 0;
  if ((w.format() & kWorldNative) != 0) return kSectorRecordSize + tree;
  const u32 v = s.vertex_count();
  const u32 t = s.triangle_count();
  u32 words = 3 * v;
  if ((w.format() & kWorldPrelight) != 0) words += v;
  if ((w.format() & kWorldNormals) != 0) words += v;
  // Triangles share the factor with the texture coordinates because each of the two takes 8 bytes.
  return kSectorRecordSize + 4 * words + kTexCoordBytes * (v * w.set_count() + t) + tree;
}

// The payload of the world chunk: the world's own 12-byte header is left out, while the headers of
// the struct, the material list and the extension are counted.
u32 WorldStreamSize(Env& g, u32 world) {
  const World w = WorldAt(g, world);
  return kChunkHeaderSize + kHeaderSize + kChunkHeaderSize +
         MaterialListStreamSize(g, w.materials()) + NodeChunkSize(g, world, w.root()) +
         kChunkHeaderSize + PluginsStreamSize(g, WorldRegistry(), world);
}

// Returns the world, or 0 on failure; what was already written then stays in the stream.
u32 WorldStreamWrite(Env& g, u32 world, Guest<Stream> stream) {
  const World w = WorldAt(g, world);
  if (!WriteChunkHeader(g, stream, kChunkWorld, WorldStreamSize(g, world)) ||
      !WriteChunkHeader(g, stream, kChunkStructure, kHeaderSize)) {
    return 0;
  }
  StackLocal local(g, kHeaderSize);
  const u32 scratch = local.Address();
  const WorldStreamHeader h = g[Guest<WorldStreamHeader>{scratch}];
  Counts c;
  CountTree(g, w.root(), c);
  h.root_is_sector() = IsWorldSector(g, w.root()) ? 1 : 0;
  const f32 factor = g.Load<f32>(kWorldOriginFactor);
  const Vec3 from = g[w.origin()];
  const Vec3 to = g[h.origin()];
  // Reading multiplies by the same factor again, so an origin survives a write and a read only if
  // the factor's square is 1.
  to.x() = from.x() * factor;
  to.y() = from.y() * factor;
  to.z() = from.z() * factor;
  CopyGuest(g, h.factors().address, w.factors().address, SurfaceFactors::kSize);
  h.triangle_count() = c.triangles;
  h.vertex_count() = c.vertices;
  h.plane_count() = c.planes;
  h.sector_count() = c.sectors;
  h.tree_bytes() = c.tree_bytes;
  // The extents flag is set whatever the world's format says, because WriteNode stores both
  // extents and ReadPlane would otherwise replace them with the plane's value.
  h.format() = w.format() | (w.set_count() & 0xFF) << kWorldSetCountShift | kWorldSeparateExtents;
  // One conversion covers both the origin and the surface factors, which relies on the factors
  // following the origin directly in the header.
  MemFloatsToLittleEndian(h.origin().address, Vec3::kSize + SurfaceFactors::kSize);
  MemToLittleEndian32(scratch, kHeaderSize);
  // The header must be out before WriteNode runs, since the node records overwrite the same
  // scratch bytes. For the same reason the local is released only after the tree is written.
  bool written = Write(g, stream, scratch, kHeaderSize) &&
                 MaterialListStreamWrite(g, w.materials(), stream).address != 0 &&
                 WriteNode(g, world, w.root(), stream, scratch);
  local.Release();
  if (!written || !PluginsWriteExtension(g, WorldRegistry(), stream, world)) return 0;
  return world;
}

u32 WorldStreamRead(Env& g, Guest<Stream> stream) {
  u32 size = 0;
  if (!FindChunk(g, stream, kChunkStructure, size)) return 0;
  StackLocal local(g, kHeaderSize);
  const u32 header = local.Address();
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  if (!ReadRecord(g, stream, size, header, kHeaderSize)) return finish(0);
  MemFloatsFromLittleEndian(header + 4, Vec3::kSize + SurfaceFactors::kSize);
  const WorldStreamHeader h = g[Guest<WorldStreamHeader>{header}];
  const u32 format = h.format();
  const u32 sets = SetCountOf(format);
  // A sector holds eight set pointers.
  if (sets > kSectorTextureSets) return finish(0);
  const u64 world_size = static_cast<u32>(s32{g[WorldRegistry()].object_size()});
  const u64 sector_size = static_cast<u32>(s32{g[WorldSectorRegistry()].object_size()});
  const u64 v = h.vertex_count();
  // The counts come from the stream, so the sum is kept in 64 bits: 600,000,000 triangles need
  // 4,800,000,000 bytes, which in 32 bits would wrap to 505,032,704 and pass as a valid size.
  u64 bytes = world_size + u64{h.sector_count()} * sector_size +
              u64{h.plane_count()} * PlaneSector::kSize + 8 * u64{h.triangle_count()} +
              u64{h.tree_bytes()};
  if ((format & kWorldNative) == 0) {
    bytes += kSectorVertexSize * v + kTexCoordBytes * sets * v;
    if ((format & kWorldNormals) != 0) bytes += kNormalBytes * v;
    if ((format & kWorldPrelight) != 0) bytes += kColourBytes * v;
  } else {
    // Takes back the triangle bytes added above, since native sectors carve no arrays.
    bytes -= 8 * u64{h.triangle_count()};
  }
  // A total beyond 32 bits never reaches the allocator and ends in the same out-of-memory error as
  // a refused allocation.
  const u32 block =
      bytes <= 0xFFFFFFFFu ? g.Call(EngineMemory(g).allocate(), static_cast<u32>(bytes)) : 0;
  if (block == 0) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {static_cast<u32>(bytes)});
    return finish(0);
  }
  // Zeroing the whole block also covers the plugin space behind the world and each sector, which
  // the later clear in ReadSector does not reach.
  Clear(g, block, static_cast<u32>(bytes));
  const u32 world = block;
  const World w = WorldAt(g, world);
  w.type() = kObjectWorldType;
  w.private_flags() = kWorldOneBlock;
  WorldModuleListAdd(g, world, static_cast<u32>(bytes));
  w.format() = format;
  w.sector_order() = kFarToNear;
  CopyGuest(g, w.factors().address, h.factors().address, SurfaceFactors::kSize);
  const f32 factor = g.Load<f32>(kWorldOriginFactor);
  const Vec3 from = g[h.origin()];
  const Vec3 to = g[w.origin()];
  to.x() = from.x() * factor;
  to.y() = from.y() * factor;
  to.z() = from.z() * factor;
  w.set_count() = sets;
  // Initialised before anything can fail, because give_up frees the material list even when
  // reading it was what failed.
  MaterialListInit(g, w.materials());
  ListMakeEmpty(g, w.models().address);
  ListMakeEmpty(g, w.local_lights().address);
  ListMakeEmpty(g, w.global_lights().address);
  w.model_cursor() = w.models().address;
  // The header lives in the local, so this last value is copied out before the release; h must not
  // be used after it.
  const bool root_is_sector = h.root_is_sector() == 1;
  local.Release();
  WorldReader reader(g, stream, world, u64{block} + bytes);
  reader.Start(u64{block} + world_size);
  bool constructed = false;
  // Once the block exists, failures leave through here. The order matters: sectors, plugin data
  // and material list all lie inside the block or hang from it, so it is freed last, after the
  // world has left the module's list. The constructed flag is captured by reference, so its later
  // change is seen.
  const auto give_up = [&] {
    reader.Undo();
    if (constructed) PluginsDestruct(g, WorldRegistry(), world);
    MaterialListFree(g, w.materials());
    WorldModuleListRemove(g, world);
    g.Call(EngineMemory(g).free(), world);
    return 0u;
  };
  u32 chunk = 0;
  if (!FindChunk(g, stream, kChunkMaterialList, chunk) ||
      !MaterialListStreamRead(g, stream, w.materials())) {
    return give_up();
  }
  w.root() = reader.ReadChild(root_is_sector, 0);
  if (w.root() == 0) return give_up();
  WorldComputeBoundingBox(g, world, w.box());
  WorldSetSectorSpaceBoxes(g, world);
  WorldSetSectorRenderCallback(g, world, 0);
  const MaterialList list = g[w.materials()];
  for (s32 i = 0; i < s32{list.count()}; ++i) {
    const Guest<Material> m{g.Load<u32>(list.entries() + 4 * static_cast<u32>(i))};
    if (g[m].texture() != 0) MaterialSetTexture(g, m, g[m].texture());
  }
  // Until this succeeds the flag stays false, so give_up does not destruct plugin data that was
  // never constructed.
  constructed = PluginsConstruct(g, WorldRegistry(), world).address != 0;
  if (!constructed) return give_up();
  // Cleared for the same reason as the sector pair: only a selection made while this world's
  // extension is read may be acted on.
  g.Store<u32>(kWorldPendingSelectId, 0);
  g.Store<u32>(kWorldPendingSelectData, 0);
  if (!PluginsReadExtension(g, WorldRegistry(), stream, world)) return give_up();
  const u32 select = g.Load<u32>(kWorldPendingSelectId);
  if (select != 0) {
    PluginCallSelectFn(g, WorldRegistry(), select, world, g.Load<u32>(kWorldPendingSelectData));
  }
  // The world is fully read and constructed here, so a failure hands it to WorldDestroy. give_up
  // must not run as well, as it would free the block again.
  if (WorldBuildSectorMeshes(g, world) == 0) {
    WorldDestroy(g, world);
    return 0;
  }
  return world;
}

// The sector's arrays and cell tree are part of the struct and are skipped with it, so the stream
// is left at the sector's plugin data.
u32 WorldReadSectorHeader(Env& g, Guest<Stream> stream, Guest<SectorStreamRecord> record,
                          Out<u32> consumed) {
  const u32 r = ReadExactHeader(g, stream, record.address, kSectorRecordSize, consumed);
  if (r != 0) MemFloatsFromLittleEndian(record.address + 12, 2 * Vec3::kSize);
  return r;
}

// Leaves the stream at the plane's left child, whose chunk follows the struct.
u32 WorldReadPlaneHeader(Env& g, Guest<Stream> stream, Guest<PlaneStreamRecord> record,
                         Out<u32> consumed) {
  return ReadExactHeader(g, stream, record.address, kPlaneRecordSize, consumed);
}

// Leaves the stream at the material list. The floats start at byte 4, behind the root flag.
u32 WorldReadHeader(Env& g, Guest<Stream> stream, Guest<WorldStreamHeader> record,
                    Out<u32> consumed) {
  const u32 r = ReadExactHeader(g, stream, record.address, kHeaderSize, consumed);
  if (r != 0) MemFloatsFromLittleEndian(record.address + 4, Vec3::kSize + SurfaceFactors::kSize);
  return r;
}

namespace {

// Each function declared in the header has a row here; one added there for guest callers needs its
// own.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::WorldStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::WorldStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::WorldStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::WorldReadSectorHeader),
    QV_SYMBOL_ROW(Cdecl, game::WorldReadPlaneHeader),
    QV_SYMBOL_ROW(Cdecl, game::WorldReadHeader),
    QV_SYMBOL_ROW(Cdecl, game::SectorTreeSize),
};

}  // namespace
}  // namespace qv::game
