/*
 * Gathers triangles into build lists, and walks, frees, writes and reads mesh headers whose mesh
 * records and indices share one block. MeshModuleOpen has to run first, because build lists come
 * from the pool it creates and serials from the block it fills. MeshStreamWrite and MeshStreamRead
 * pass words through one stack buffer, so each record or index piece is used up before the next
 * overwrites it. Both ask IndicesStored about the owner, so a stream can only be read back with an
 * owner that gives the same answer as when it was written.
 */
#include "engine/worlds/meshes.h"

#include "engine/core/chunks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kEntrySize = BuildEntry::kSize;
// Indices travel as u32 values, at most this many through the stack buffer at a time.
constexpr u32 kIndexPiece = 256;

// The start record of the stored form, and each mesh's record.
struct MeshStreamStart : GuestRecord<12> {
  auto kind() const { return Field<u32, 0>(); }
  auto mesh_count() const { return Field<u32, 4>(); }
  auto total_indices() const { return Field<u32, 8>(); }
};
struct MeshStreamEntry : GuestRecord<8> {
  auto index_count() const { return Field<u32, 0>(); }
  auto material_index() const { return Field<u32, 4>(); }
};

Guest<FixedPool> BuildListPool(const Env& g) {
  return Guest<FixedPool>{g.Load<u32>(kBuildListPool)};
}

// Indices are stored unless the owner is a world or geometry with native data.
bool IndicesStored(const Env& g, u32 owner) {
  // The type is the owner's first byte. The format word at offset 8 is looked at for worlds and
  // geometries alone, so other owners get true whatever lies there.
  const u8 type = g.Load<u8>(owner);
  if (type != kObjectWorld && type != kObjectGeometry) return true;
  return (g.Load<u32>(owner + 8) & kFormatNative) == 0;
}

// The offset counts from the end of the 16-byte header: with first_mesh_offset 8 the first mesh is
// at header + 24.
u32 FirstMesh(const MeshHeader& h) {
  return h.Address() + MeshHeader::kSize + h.first_mesh_offset();
}

}  // namespace

MeshModuleData MeshModuleBlock(const Env& g) {
  return g[Guest<MeshModuleData>{kEngineGlobals + g.Load<u32>(kMeshModuleOffset)}];
}

u32 MeshModuleOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  // The offset goes in first, since MeshModuleBlock below finds the block through it.
  g.Store<u32>(kMeshModuleOffset, offset);
  // The first open alone creates the pool. A failure returns 0 with the open count not yet raised,
  // so no close is owed for it.
  if (g.Load<u32>(kMeshModuleOpenCount) == 0) {
    const Guest<FixedPool> pool =
        FixedPoolCreate(g, TriangleBuildList::kSize, kBuildListsPerBlock, 0);
    if (!pool) return 0;
    g.Store<u32>(kBuildListPool, pool.address);
  }
  const MeshModuleData d = MeshModuleBlock(g);
  // Every successful open fills the block again, which restarts the serials at 1.
  d.next_serial() = 1;
  d.list_code() = 3;
  d.strip_code() = 4;
  d.kind2_code() = 5;
  d.byte12() = 1;
  d.byte16() = 2;
  d.byte24() = 6;
  constexpr u8 kTail[] = {4, 8, 0, 1, 2, 16};
  for (u32 i = 0; i < sizeof kTail; ++i) g.Store<u8>(d.bytes40() + i, kTail[i]);
  g.Store<u32>(kMeshModuleOpenCount, g.Load<u32>(kMeshModuleOpenCount) + 1);
  return globals;
}

u32 MeshModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  // The pool lasts until the last close: after two opens, the first close leaves a count of 1 and
  // the pool in place.
  const u32 open = g.Load<u32>(kMeshModuleOpenCount) - 1;
  g.Store<u32>(kMeshModuleOpenCount, open);
  if (open == 0) {
    if (BuildListPool(g)) FixedPoolDestroy(g, BuildListPool(g));
    g.Store<u32>(kBuildListPool, 0);
  }
  return globals;
}

// Returns the value before the increment. The cast wraps 0xFFFF to 0, so serials repeat after
// 65536 calls and 0 is a possible serial.
u16 MeshNextSerial(Env& g) {
  const MeshModuleData d = MeshModuleBlock(g);
  const u16 serial = d.next_serial();
  d.next_serial() = static_cast<u16>(serial + 1);
  return serial;
}

// The list record comes from the module's pool and its entries from the general allocator. The
// capacity only reserves room, and the count starts at 0 either way. Null means that an allocation
// failed and an error was raised.
Guest<TriangleBuildList> TriangleBuildListCreate(Env& g, u32 capacity) {
  const MemoryFunctions memory = EngineMemory(g);
  const Guest<TriangleBuildList> list{g.Call(memory.pool_allocate(), BuildListPool(g))};
  if (!list) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {TriangleBuildList::kSize});
    return {};
  }
  const TriangleBuildList l = g[list];
  // A list of capacity 0 is returned in this state, and TriangleBuildListAdd takes entries of 0 to
  // mean that no block exists yet.
  l.count() = 0;
  l.capacity() = 0;
  l.entries() = 0;
  if (capacity == 0) return list;
  const u32 bytes = capacity * kEntrySize;
  const u32 entries = g.Call(memory.allocate(), bytes);
  if (entries == 0) {
    // The record goes back to the pool here, because the caller gets null and could not destroy
    // it.
    g.Call(memory.pool_free(), BuildListPool(g), list.address);
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {bytes});
    return {};
  }
  l.entries() = entries;
  l.capacity() = capacity;
  return list;
}

Guest<TriangleBuildList> TriangleBuildListAdd(Env& g, Guest<TriangleBuildList> list, u32 material,
                                              u32 a, u32 b, u32 c) {
  const TriangleBuildList l = g[list];
  const u32 count = l.count();
  // A full list grows by exactly one entry, so each add beyond the reserved capacity reallocates.
  // With count and capacity both 2, the block becomes 36 bytes and the capacity 3.
  if (count >= l.capacity()) {
    const MemoryFunctions memory = EngineMemory(g);
    const u32 bytes = (count + 1) * kEntrySize;
    const u32 entries = l.entries() != 0 ? g.Call(memory.reallocate(), u32{l.entries()}, bytes)
                                         : g.Call(memory.allocate(), kEntrySize);
    if (entries == 0) {
      RaiseError(g, kWorldModule, kErrorOutOfMemory, {bytes});
      return {};
    }
    // The fields change only once the new block exists, so a failed growth leaves entries, count
    // and capacity as they were.
    l.entries() = entries;
    l.capacity() = count + 1;
  }
  // The address is worked out after the growth, which may have moved the block.
  const BuildEntry e = g[Guest<BuildEntry>{l.entries() + count * kEntrySize}];
  e.a() = static_cast<u16>(a);
  e.b() = static_cast<u16>(b);
  e.c() = static_cast<u16>(c);
  e.material() = material;
  l.count() = count + 1;
  return list;
}

u32 TriangleBuildListDestroy(Env& g, Guest<TriangleBuildList> list) {
  const MemoryFunctions memory = EngineMemory(g);
  const TriangleBuildList l = g[list];
  // The entries go first, while the record that holds their address still belongs to the list.
  if (l.entries() != 0) g.Call(memory.free(), u32{l.entries()});
  g.Call(memory.pool_free(), BuildListPool(g), list.address);
  return 1;
}

u32 MeshHeaderFree(Env& g, Guest<MeshHeader> header) {
  const MeshHeader h = g[header];
  // The shared empty header (any header of five zero fields) is never freed.
  const bool empty = h.kind() == 0 && h.mesh_count() == 0 && h.serial() == 0 &&
                     h.total_indices() == 0 && h.first_mesh_offset() == 0;
  // One free releases the mesh records and indices as well, since they lie in the header's block.
  if (!empty) g.Call(EngineMemory(g).free(), header.address);
  return 1;
}

Guest<MeshHeader> MeshHeaderForAllMeshes(Env& g, Guest<MeshHeader> header, MeshWalkFn callback,
                                         u32 data) {
  const MeshHeader h = g[header];
  // The count and the first address are read once, so a callback that changes the header does not
  // change the length of the walk. Its result is only compared with 0, and an early stop still
  // returns the header.
  const u32 count = h.mesh_count();
  u32 mesh = FirstMesh(h);
  for (u32 i = 0; i < count; ++i, mesh += Mesh::kSize) {
    if (g.Call(callback, mesh, header.address, data) == 0) break;
  }
  return header;
}

// Must agree with what MeshStreamWrite puts out: 12 bytes, 8 for each mesh and 4 for each stored
// index. Two meshes with 9 indices take 12 + 16 + 36 = 64 bytes, or 28 for a native owner.
u32 MeshStreamSize(Env& g, Guest<MeshHeader> header, u32 owner) {
  const MeshHeader h = g[header];
  u32 size = MeshStreamStart::kSize + MeshStreamEntry::kSize * u32{h.mesh_count()};
  if (IndicesStored(g, owner)) size += 4 * h.total_indices();
  return size;
}

// Writes the start record, then each mesh's record followed directly by its indices. Null reports
// a failed write, and what was written before it stays in the stream.
Guest<Stream> MeshStreamWrite(Env& g, Guest<MeshHeader> header, u32 owner, Guest<Stream> stream,
                              Guest<MaterialList> list) {
  const MeshHeader h = g[header];
  const bool stored = IndicesStored(g, owner);
  StackLocal local(g, 4 * kIndexPiece);
  const u32 buffer = local.Address();
  const auto finish = [&](Guest<Stream> result) {
    local.Release();
    return result;
  };
  const MeshStreamStart start = g[Guest<MeshStreamStart>{buffer}];
  start.kind() = u32{h.kind()};
  start.mesh_count() = u32{h.mesh_count()};
  start.total_indices() = u32{h.total_indices()};
  if (!StreamWriteInt32s(g, stream, buffer, MeshStreamStart::kSize)) return finish({});
  const u32 count = h.mesh_count();
  for (u32 i = 0; i < count; ++i) {
    const Mesh m = g[Guest<Mesh>{FirstMesh(h) + i * Mesh::kSize}];
    const s32 found = MaterialListFind(g, list, m.material());
    const MeshStreamEntry e = g[Guest<MeshStreamEntry>{buffer}];
    e.index_count() = u32{m.index_count()};
    // A material missing from the list is written as 0, the same value as the first material in
    // the list, so it reads back as that one.
    e.material_index() = found < 0 ? 0 : static_cast<u32>(found);
    if (!StreamWriteInt32s(g, stream, buffer, MeshStreamEntry::kSize)) return finish({});
    if (!stored) continue;
    const u32 indices = m.indices();
    const u32 n = m.index_count();
    for (u32 done = 0; done < n;) {
      // 600 indices go out as pieces of 256, 256 and 88. Each is widened from 16 to 32 bits,
      // because the stream call works on whole words.
      const u32 piece = n - done < kIndexPiece ? n - done : kIndexPiece;
      for (u32 k = 0; k < piece; ++k) {
        g.Store<u32>(buffer + 4 * k, g.Load<u16>(indices + 2 * (done + k)));
      }
      if (!StreamWriteInt32s(g, stream, buffer, 4 * piece)) return finish({});
      done += piece;
    }
  }
  return finish(stream);
}

Guest<MeshHeader> MeshStreamRead(Env& g, Guest<Stream> stream, u32 owner,
                                 Guest<MaterialList> list) {
  StackLocal local(g, 4 * kIndexPiece);
  const u32 buffer = local.Address();
  const auto finish = [&](Guest<MeshHeader> result) {
    local.Release();
    return result;
  };
  if (!StreamReadInt32s(g, stream, buffer, MeshStreamStart::kSize)) return finish({});
  const MeshStreamStart start = g[Guest<MeshStreamStart>{buffer}];
  // The fields are copied out now, because start is a view of the buffer that the next read
  // overwrites.
  const u32 kind = start.kind();
  const u32 count = start.mesh_count();
  const u32 total = start.total_indices();
  const bool stored = IndicesStored(g, owner);
  // The block is sized from two file words: in 64 bits, and refused when the count does
  // not fit the header's 16 bits or the size does not fit the address space.
  const u64 bytes =
      MeshHeader::kSize + Mesh::kSize * u64{count} + (stored ? 2 * u64{total} : u64{0});
  if (count > 0xFFFF || bytes > 0xFFFFFFFFu) return finish({});
  const MemoryFunctions memory = EngineMemory(g);
  const Guest<MeshHeader> header{g.Call(memory.allocate(), static_cast<u32>(bytes))};
  if (!header) return finish({});
  // From here on the block exists, so failures go through this and not through finish alone.
  const auto fail = [&] {
    g.Call(memory.free(), header.address);
    return finish({});
  };
  const MeshHeader h = g[header];
  h.kind() = kind;
  h.mesh_count() = static_cast<u16>(count);
  h.serial() = MeshNextSerial(g);
  h.total_indices() = total;
  h.first_mesh_offset() = 0;
  // A negative count becomes 0, so that no index passes the comparison below.
  const u32 materials = g[list].count() > 0 ? static_cast<u32>(s32{g[list].count()}) : 0;
  // Indices begin right after the mesh records: for two meshes, at header + 40.
  u32 area = header.address + MeshHeader::kSize + Mesh::kSize * count;
  u32 used = 0;
  for (u32 i = 0; i < count; ++i) {
    if (!StreamReadInt32s(g, stream, buffer, MeshStreamEntry::kSize)) return fail();
    const MeshStreamEntry e = g[Guest<MeshStreamEntry>{buffer}];
    const u32 n = e.index_count();
    const u32 index = e.material_index();
    // Keeps index writes inside the block, which was sized from total. As used never exceeds
    // total, the subtraction cannot wrap, while used + n could. With a total of 3 and 3 used, a
    // second mesh of 3 is refused.
    if (n > total - used) return fail();
    used += n;
    const Mesh m = g[Guest<Mesh>{header.address + MeshHeader::kSize + i * Mesh::kSize}];
    m.index_count() = n;
    // An index past the owner's list names no material.
    m.material() = index < materials ? MaterialListGet(g, list, static_cast<s32>(index)) : 0;
    // For a native owner area never moves, so every mesh gets the address just past the mesh
    // records.
    m.indices() = area;
    if (!stored) continue;
    for (u32 done = 0; done < n;) {
      const u32 piece = n - done < kIndexPiece ? n - done : kIndexPiece;
      if (!StreamReadInt32s(g, stream, buffer, 4 * piece)) return fail();
      for (u32 k = 0; k < piece; ++k) {
        g.Store<u16>(area + 2 * k, static_cast<u16>(g.Load<u32>(buffer + 4 * k)));
      }
      area += 2 * piece;
      done += piece;
    }
  }
  return finish(header);
}

namespace {

// Each function declared in the header has a row except MeshModuleBlock, which C++ code calls
// directly.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MeshModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::MeshModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::MeshNextSerial),
    QV_SYMBOL_ROW(Cdecl, game::TriangleBuildListCreate),
    QV_SYMBOL_ROW(Cdecl, game::TriangleBuildListAdd),
    QV_SYMBOL_ROW(Cdecl, game::TriangleBuildListDestroy),
    QV_SYMBOL_ROW(Cdecl, game::MeshHeaderFree),
    QV_SYMBOL_ROW(Cdecl, game::MeshHeaderForAllMeshes),
    QV_SYMBOL_ROW(Cdecl, game::MeshStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::MeshStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::MeshStreamRead),
};

}  // namespace
}  // namespace qv::game
