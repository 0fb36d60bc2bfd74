/*
 * Stores a mesh instance and the contents of its vertex buffer in a stream chunk, and reads them
 * back into a new block whose pointers are rebuilt for the owner that reads it. Geometries and
 * sectors share NativeDataWrite and NativeDataRead through thin wrappers that supply the format
 * flags, the instance slot and the mesh entries; a sector takes its format from its world. An
 * owner's mesh header has to be in place before its native data is read, because the mesh count
 * and the materials come from it. The mesh stream functions, which fill that header, forward to
 * the engine's mesh stream calls.
 */
#include "engine/worlds/native_data.h"

#include "engine/core/chunks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/mesh_instances.h"
#include "engine/worlds/world_records.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kChunkStruct = 1;
constexpr u32 kReadablePlatform = 5;
// Byte offset of the instance slot inside the geometry record. The read passes the slot's address,
// not its value, so that NativeDataRead can store the new block there.
constexpr u32 kGeometryResourceAt = 100;
constexpr u32 kSectorInstanceAt = 52;
constexpr u32 kSectorMeshHeaderAt = 132;
constexpr u32 kGeometryMeshHeaderAt = 96;
// Mesh entries start 16 bytes into a mesh header and the u16 mesh count lies at 4, so
// NativeDataRead goes back 16 from the entries and forward 4 to find the count.
constexpr u32 kMeshEntriesAt = 16;
constexpr u32 kMeshCountAt = 4;
// A size in bytes, added directly to addresses: the stored mesh records begin this far into the
// instance data.
constexpr u32 kHeaderWords = InstanceHeader::kSize;
// The allocation's room beyond the instance data: the arena header and the alignment.
constexpr u32 kBlockSlack = 40;

// The instance's two stored sizes, I and V, in 64 bits.
struct Sizes {
  // The wide fields let the sum of both sizes be compared with the 32-bit limit before it is
  // narrowed.
  u64 instance = 0;
  u64 vertices = 0;
};

// The block must not be 0; both callers test that first. One factor is widened before the
// multiplication so that the product cannot wrap: 0x10000 vertices of 0x10000 bytes give
// 0x100000000, not 0.
Sizes SizesOf(const Env& g, u32 block) {
  const InstanceHeader ih = g[Guest<InstanceHeader>{block + MeshInstance::kHeaderAt}];
  return {ih.size(), u64{ih.vertex_count()} * ih.stride()};
}

bool Native(u32 flags) {
  return (flags & kFormatNative) != 0;
}

// The 16 extra bytes are the 12-byte chunk header and the 4-byte platform word, so 100 bytes of
// instance data and 320 of vertices give 436. A format that is not native or an empty slot gives
// 0, which matches NativeDataWrite writing nothing for them.
u32 PayloadSize(const Env& g, u32 flags, u32 block) {
  if (!Native(flags) || block == 0) return 0;
  const Sizes s = SizesOf(g, block);
  return static_cast<u32>(s.vertices + s.instance + 16);
}

// Reads `size` bytes; false when fewer came.
bool ReadAll(Env& g, Guest<Stream> stream, u32 buffer, u32 size) {
  return StreamRead(g, stream, buffer, size) == size;
}

// Points the stored meshes at this block and the owner's materials; false when the stored
// meshes or their index copies do not fit the instance data.
bool FixUp(Env& g, u32 header_address, u64 instance_bytes, u32 entries) {
  const InstanceHeader ih = g[Guest<InstanceHeader>{header_address}];
  const u32 count = ih.mesh_count();
  const u64 end = u64{header_address} + instance_bytes;
  // The mesh records must fit before one is touched. With a 40-byte header and 28 bytes a mesh,
  // two meshes need at least 96 bytes.
  if (kHeaderWords + u64{InstanceMesh::kSize} * count > instance_bytes) return false;
  const u32 first = header_address + kHeaderWords;
  const u32 shader = VertexFormatGetShader(g, ih.format());
  // Index copies start at the first 16-byte boundary after the mesh records: records that end at
  // 0x1078 put them at 0x1080. The boundary is one of the address, so the layout matches the
  // stored bytes only if the writer's header had the same remainder by 16.
  u64 next = Align16(first + InstanceMesh::kSize * count);
  for (u32 i = 0; i < count; ++i) {
    const InstanceMesh m = g[Guest<InstanceMesh>{first + InstanceMesh::kSize * i}];
    // A copy that ends exactly at the end of the data is accepted. The sum is 64-bit, so a huge
    // index count is caught here and does not wrap to a low address.
    if (next + 2 * u64{m.index_count()} > end) return false;
    // The material is the word 8 bytes into the owner's entry of the same index, which is why the
    // caller compares the two mesh counts first.
    m.material() = g.Load<u32>(entries + Mesh::kSize * i + 8);
    m.indices() = static_cast<u32>(next);
    m.vertex_shader() = shader;
    // Rounds up for the next mesh: six indices at 0x1080 end at 0x108C, and the next copy starts
    // at 0x1090.
    next = (next + 2 * u64{m.index_count()} + 15) & ~u64{15};
  }
  ih.first_mesh() = first;
  ih.end_mesh() = first + InstanceMesh::kSize * count;
  return true;
}

// A read that failed after its block was made: the block goes, the slot is cleared.
u32 Refuse(Env& g, u32 slot, u32 block) {
  // A block made by NativeDataRead carries no owner slot, so freeing it leaves the caller's slot
  // as it was. The store below keeps the freed address from staying there.
  g.Call(sym::game::ResourceArenaFree, block);
  g.Store<u32>(slot, 0);
  return 0;
}

}  // namespace

// Returns the stream's address on success and also when there is nothing to write; 0 means a
// failed write or a payload too large for the 32-bit chunk size. The order is chunk header,
// platform word, instance data, vertices, and NativeDataRead depends on it.
u32 NativeDataWrite(Env& g, u32 flags, u32 block, Guest<Stream> stream) {
  if (!Native(flags) || block == 0) return stream.address;
  const Sizes s = SizesOf(g, block);
  // The chunk's own size counts the platform word but not the chunk header, hence 4 here and 16 in
  // PayloadSize.
  const u64 size = s.vertices + s.instance + 4;
  if (size > 0xFFFFFFFFu) return 0;
  if (StreamWriteChunkHeader(g, stream, kChunkStruct, static_cast<u32>(size), kEngineVersion,
                             kEngineBuild)
              .address == 0 ||
      StreamWrite(g, stream, kNativeDataPlatform, 4).address == 0 ||
      StreamWrite(g, stream, block + MeshInstance::kHeaderAt, static_cast<u32>(s.instance))
              .address == 0) {
    return 0;
  }
  const u32 buffer = g[Guest<InstanceHeader>{block + MeshInstance::kHeaderAt}].vertex_buffer();
  const u32 data = VertexBufferData(g, buffer);
  if (StreamWrite(g, stream, data, static_cast<u32>(s.vertices)).address == 0) return 0;
  return stream.address;
}

// Returns the new block, which is also left in the slot, or 0. A refusal before the allocation
// leaves the slot untouched; from the allocation on, a failure leaves it at 0.
u32 NativeDataRead(Env& g, u32 slot, Guest<Stream> stream, u32 /*owner*/, u32 entries) {
  StackLocal word(g, 4);
  const u32 w = word.Address();
  // Each exit below goes through this, so that the guest stack word is released on every path.
  const auto done = [&](u32 result) {
    word.Release();
    return result;
  };
  if (StreamFindChunk(g, stream, kChunkStruct, Out<u32>(g.mem, 0), Out<u32>(g.mem, w)) == 0) {
    return done(0);
  }
  const u32 version = g.Load<u32>(w);
  if (version < kOldestChunkVersion || version > kNewestChunkVersion) {
    RaiseError(g, kWorldModule, kErrorBadVersion);
    return done(0);
  }
  if (!ReadAll(g, stream, w, 4) || g.Load<u32>(w) != kReadablePlatform) return done(0);
  // The first word of the instance data is its own size. It is read alone to learn how much to
  // allocate, and the rest follows once the block exists.
  if (!ReadAll(g, stream, w, 4)) return done(0);
  const u64 instance_bytes = g.Load<u32>(w);
  // Summed in 64 bits, since a stored size of 0xFFFFFFF0 plus 40 would wrap to 24 in 32 bits and
  // pass as a tiny allocation.
  const u64 allocation = instance_bytes + kBlockSlack;
  // The stored size must hold the header before anything is made for it.
  if (instance_bytes < kHeaderWords || allocation > 0xFFFFFFFFu) return done(0);
  const u32 made = g.Call(EngineMemory(g).allocate(), static_cast<u32>(allocation));
  g.Store<u32>(slot, made);
  if (made == 0) return done(0);
  // An allocation at 0x2008 gives a block at 0x2010. The slack of 40 covers the worst case, 15
  // bytes lost to alignment and the 24 that precede the instance header.
  const u32 block = Align16(made);
  g.Store<u32>(slot, block);
  const ResourceArenaBlock b = g[Guest<ResourceArenaBlock>{block}];
  // The block came straight from the allocator, so its arena header is filled by hand, with no
  // links and no owner slot. This has to be done before the first Refuse, which hands the block to
  // ResourceArenaFree.
  b.next() = 0;
  b.previous() = 0;
  b.size() = static_cast<u32>(allocation);
  // The free hook must get back what the allocator gave, not the aligned start.
  b.user() = made != block ? made : 0;
  b.owner_slot() = 0;
  b.release_callback() = sym::game::MeshInstanceRelease;
  const u32 header = block + MeshInstance::kHeaderAt;
  const InstanceHeader ih = g[Guest<InstanceHeader>{header}];
  ih.size() = static_cast<u32>(instance_bytes);
  // Starts 4 bytes in because the size word has already been consumed. The result is kept and
  // tested later, so that the buffer word is cleared after a short read too, before Refuse can
  // free the block.
  const bool read = ReadAll(g, stream, header + 4, static_cast<u32>(instance_bytes) - 4);
  // The stored buffer word names a buffer of the writer's run.
  ih.vertex_buffer() = 0;
  const u32 owner_count = g.Load<u16>(entries - kMeshEntriesAt + kMeshCountAt);
  const u64 vertex_bytes = u64{ih.vertex_count()} * ih.stride();
  // The order of the tests matters: FixUp walks the owner's entries by the stored mesh count, so
  // it may run only once the two counts agree.
  if (!read || ih.mesh_count() != owner_count || vertex_bytes > 0xFFFFFFFFu ||
      !FixUp(g, header, instance_bytes, entries)) {
    return done(Refuse(g, slot, block));
  }
  const u32 v = static_cast<u32>(vertex_bytes);
  ih.vertex_buffer() = g.Call(sym::game::SdkCreateVertexBuffer, v);
  if (ih.vertex_buffer() == 0 || !ReadAll(g, stream, VertexBufferData(g, ih.vertex_buffer()), v)) {
    return done(Refuse(g, slot, block));
  }
  return done(block);
}

u32 GeometryNativeDataWrite(Env& g, Guest<Stream> stream, u32 geometry) {
  const Geometry geo = g[Guest<Geometry>{geometry}];
  return NativeDataWrite(g, geo.format(), geo.resource(), stream);
}

u32 GeometryNativeDataRead(Env& g, Guest<Stream> stream, u32 geometry) {
  const Geometry geo = g[Guest<Geometry>{geometry}];
  // Without a mesh header there is no count or material to read, and 0 + 16 would be taken for the
  // address of the entries.
  if (geo.mesh_header() == 0) return 0;
  // The geometry's native flag is not consulted, unlike in the write and size functions; the
  // chunk's contents alone decide.
  const u32 block = NativeDataRead(g, geometry + kGeometryResourceAt, stream, geometry,
                                   geo.mesh_header() + kMeshEntriesAt);
  return block != 0 ? geometry : 0;
}

u32 GeometryNativeDataSize(Env& g, u32 geometry) {
  const Geometry geo = g[Guest<Geometry>{geometry}];
  return PayloadSize(g, geo.format(), geo.resource());
}

u32 SectorNativeDataWrite(Env& g, Guest<Stream> stream, u32 sector) {
  const u32 world = g.Call(sym::game::SectorGetWorld, sector);
  if (world == 0) return 0;
  // A sector without a world has failed by now, whereas one whose world is not native still gets
  // its stream back with nothing written.
  return NativeDataWrite(g, g[Guest<World>{world}].format(),
                         g[Guest<WorldSector>{sector}].instance(), stream);
}

u32 SectorNativeDataRead(Env& g, Guest<Stream> stream, u32 sector) {
  const u32 world = g.Call(sym::game::SectorGetWorld, sector);
  const u32 header = g[Guest<WorldSector>{sector}].mesh_header();
  if (world == 0 || header == 0) return 0;
  const u32 block =
      NativeDataRead(g, sector + kSectorInstanceAt, stream, sector, header + kMeshEntriesAt);
  return block != 0 ? sector : 0;
}

u32 SectorNativeDataSize(Env& g, u32 sector) {
  const u32 world = g.Call(sym::game::SectorGetWorld, sector);
  if (world == 0) return 0;
  return PayloadSize(g, g[Guest<World>{world}].format(), g[Guest<WorldSector>{sector}].instance());
}

u32 GeometryMeshStreamRead(Env& g, Guest<Stream> stream, u32, u32 geometry, u32, u32) {
  const u32 header =
      g.Call(sym::game::MeshStreamRead, stream.address, geometry, geometry + kGeometryMaterialsAt);
  // Stored even when it is 0, so a failed read leaves the geometry without a header and
  // GeometryNativeDataRead then refuses to run.
  g.Store<u32>(geometry + kGeometryMeshHeaderAt, header);
  return header != 0 ? stream.address : 0;
}

u32 GeometryMeshStreamWrite(Env& g, Guest<Stream> stream, u32, u32 geometry, u32, u32) {
  const u32 header = g.Load<u32>(geometry + kGeometryMeshHeaderAt);
  if (header == 0) return 0;
  return g.Call(sym::game::MeshStreamWrite, header, geometry, stream.address,
                geometry + kGeometryMaterialsAt);
}

u32 GeometryMeshStreamSize(Env& g, u32 geometry, u32, u32) {
  const u32 header = g.Load<u32>(geometry + kGeometryMeshHeaderAt);
  return header != 0 ? g.Call(sym::game::MeshStreamSize, header, geometry) : 0;
}

u32 SectorMeshStreamRead(Env& g, Guest<Stream> stream, u32, u32 sector, u32, u32) {
  const u32 world = g.Call(sym::game::SectorGetWorld, sector);
  if (world == 0) return 0;
  // The world is passed as the owning object, with its material list, because a sector's meshes
  // use the materials of its world.
  const u32 header =
      g.Call(sym::game::MeshStreamRead, stream.address, world, world + kWorldMaterialsAt);
  g.Store<u32>(sector + kSectorMeshHeaderAt, header);
  return header != 0 ? stream.address : 0;
}

u32 SectorMeshStreamWrite(Env& g, Guest<Stream> stream, u32, u32 sector, u32, u32) {
  const u32 world = g.Call(sym::game::SectorGetWorld, sector);
  const u32 header = g.Load<u32>(sector + kSectorMeshHeaderAt);
  if (world == 0 || header == 0) return 0;
  return g.Call(sym::game::MeshStreamWrite, header, world, stream.address,
                world + kWorldMaterialsAt);
}

u32 SectorMeshStreamSize(Env& g, u32 sector, u32, u32) {
  const u32 world = g.Call(sym::game::SectorGetWorld, sector);
  const u32 header = g.Load<u32>(sector + kSectorMeshHeaderAt);
  return world != 0 && header != 0 ? g.Call(sym::game::MeshStreamSize, header, world) : 0;
}

// The data function returns the object it filled, while a stream function must return the stream,
// so the result is translated here. The write needs no such step, since NativeDataWrite already
// returns the stream or 0.
u32 GeometryNativeStreamRead(Env& g, Guest<Stream> stream, u32, u32 geometry, u32, u32) {
  return GeometryNativeDataRead(g, stream, geometry) != 0 ? stream.address : 0;
}

u32 GeometryNativeStreamWrite(Env& g, Guest<Stream> stream, u32, u32 geometry, u32, u32) {
  return GeometryNativeDataWrite(g, stream, geometry);
}

u32 GeometryNativeStreamSize(Env& g, u32 geometry, u32, u32) {
  return GeometryNativeDataSize(g, geometry);
}

u32 SectorNativeStreamRead(Env& g, Guest<Stream> stream, u32, u32 sector, u32, u32) {
  return SectorNativeDataRead(g, stream, sector) != 0 ? stream.address : 0;
}

u32 SectorNativeStreamWrite(Env& g, Guest<Stream> stream, u32, u32 sector, u32, u32) {
  return SectorNativeDataWrite(g, stream, sector);
}

u32 SectorNativeStreamSize(Env& g, u32 sector, u32, u32) {
  return SectorNativeDataSize(g, sector);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::NativeDataWrite),
    QV_SYMBOL_ROW(Cdecl, game::NativeDataRead),
    QV_SYMBOL_ROW(Cdecl, game::GeometryNativeDataWrite),
    QV_SYMBOL_ROW(Cdecl, game::GeometryNativeDataRead),
    QV_SYMBOL_ROW(Cdecl, game::GeometryNativeDataSize),
    QV_SYMBOL_ROW(Cdecl, game::SectorNativeDataWrite),
    QV_SYMBOL_ROW(Cdecl, game::SectorNativeDataRead),
    QV_SYMBOL_ROW(Cdecl, game::SectorNativeDataSize),
    QV_SYMBOL_ROW(Cdecl, game::GeometryMeshStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::GeometryMeshStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::GeometryMeshStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::SectorMeshStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::SectorMeshStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::SectorMeshStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::GeometryNativeStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::GeometryNativeStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::GeometryNativeStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::SectorNativeStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::SectorNativeStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::SectorNativeStreamSize),
};

}  // namespace
}  // namespace qv::game
