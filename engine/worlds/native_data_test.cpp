/*
 * Calls the native data and mesh stream functions by symbol name on memory streams, and checks the
 * bytes written, the rebuilt pointers, the refusals and the pairing of allocations with frees. For
 * native data, a geometry is drawn once so that its instance exists, marked native and written,
 * and the bytes, sometimes altered, are read into another geometry. The device log is emptied
 * before a read, so that what it holds afterwards comes from that read. The mesh stream cases work
 * on mesh headers alone and need no drawn instance.
 */
#include "engine/worlds/native_data.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/device_draw_fixture.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/world_records.h"
#include "symbols/image.h"

namespace qv::native_data_test {
namespace {

// Set by hand in a geometry's format; it has to agree with the engine's kFormatNative or the write
// produces nothing.
constexpr uint32_t kNative = 0x01000000;
// Offsets in a written payload: the chunk header, the platform word, the instance data.
constexpr size_t kPlatformAt = 12;
constexpr size_t kInstanceAt = 16;

// An allocator whose blocks start 8 bytes past a 16-byte boundary and whose free takes
// only the addresses it gave.
struct EightAligned {
  // Asks for 8 bytes more and returns the address 8 bytes in: 0x3000 from a 16-byte aligned heap
  // becomes 0x3008, which the reader has to round up to 0x3010.
  u32 Allocate(Env& g, u32 size) {
    const u32 raw = g.Call(sym::game::CrtMalloc, size + 8);
    if (raw == 0) return 0;
    given.insert(raw + 8);
    return raw + 8;
  }
  // An address that was not given is recorded and not passed on, so a wrong free shows up as a
  // failed expectation and does no harm to the heap. Erasing on each free also makes a second free
  // of one block a stray.
  void Free(Env& g, u32 block) {
    if (given.erase(block) == 0) {
      strays.push_back(block);
      return;
    }
    g.Call(sym::game::CrtFree, block - 8);
  }
  std::set<uint32_t> given;
  std::vector<uint32_t> strays;
};

class NativeData : public testing::DeviceDrawFixture {
 protected:
  game::Geometry Geo(uint32_t geometry) { return game::GeometryAt(env(), geometry); }
  // A header's meshes as {material, indices}.
  std::vector<std::pair<uint32_t, std::vector<uint16_t>>> Meshes(uint32_t header) {
    std::vector<std::pair<uint32_t, std::vector<uint16_t>>> out;
    const game::MeshHeader h = env()[Guest<game::MeshHeader>{header}];
    for (uint32_t i = 0; i < h.mesh_count(); ++i) {
      // Takes the entries to start right behind the 16-byte header, so it suits headers whose
      // first mesh offset is 0.
      const game::Mesh m = env()[Guest<game::Mesh>{header + 16 + 12 * i}];
      std::vector<uint16_t> indices;
      for (uint32_t k = 0; k < m.index_count(); ++k)
        indices.push_back(env().Load<u16>(m.indices() + 2 * k));
      out.push_back({m.material(), indices});
    }
    return out;
  }
  // A drawn geometry marked native afterwards, with its instance in its slot.
  uint32_t NativeGeometry() {
    const uint32_t geometry = Geometry(0);
    // The draw fills the instance slot. The write needs both that block and the flag, so a
    // geometry that was only marked would have no payload.
    EXPECT_EQ(Run(Part(geometry)), 1u);
    Geo(geometry).format() = Geo(geometry).format() | kNative;
    return geometry;
  }
  std::vector<uint8_t> Written(uint32_t geometry) {
    const uint32_t stream = OpenMemoryWrite();
    // The stream is the expected result even when nothing is written, so this helper also serves
    // the case of a geometry that is not native.
    EXPECT_EQ(CallNamed("game::GeometryNativeDataWrite", {stream, geometry}), stream);
    return CloseMemory(stream);
  }
  uint32_t ReadInto(uint32_t geometry, const std::vector<uint8_t>& bytes) {
    const uint32_t stream = OpenMemoryRead(bytes);
    // The raw result goes back to the caller, the geometry on success and 0 on a refusal, so one
    // helper serves both outcomes.
    const uint32_t result = CallNamed("game::GeometryNativeDataRead", {stream, geometry});
    Close(stream);
    return result;
  }
  static uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t w;
    std::memcpy(&w, &bytes[at], 4);
    return w;
  }
  static void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t w) {
    std::memcpy(&bytes[at], &w, 4);
  }

  // The allocator a test may put behind the engine's memory hooks.
  EightAligned eight_aligned;
};

TEST_F(NativeData, GeometryNativeDataRoundTripsIntoAlignedCopiesWithTheOwnersMaterials) {
  const uint32_t geometry = NativeGeometry();
  const uint32_t block = Geo(geometry).resource();
  const game::InstanceHeader h = Instance(block + 24);
  const uint32_t instance_bytes = h.size();
  const uint32_t vertex_bytes = h.vertex_count() * h.stride();
  // The 16 bytes are the 12 of the chunk header and the 4 of the platform word. The size inside
  // the chunk, checked below, leaves out the chunk header and so adds only 4.
  EXPECT_EQ(CallNamed("game::GeometryNativeDataSize", {geometry}),
            vertex_bytes + instance_bytes + 16);
  const std::vector<uint8_t> bytes = Written(geometry);
  ASSERT_EQ(bytes.size(), 12 + 4 + instance_bytes + vertex_bytes);
  EXPECT_EQ(WordAt(bytes, 0), 1u);
  EXPECT_EQ(WordAt(bytes, 4), vertex_bytes + instance_bytes + 4);
  EXPECT_EQ(WordAt(bytes, kPlatformAt), 5u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kInstanceAt,
                                 bytes.begin() + kInstanceAt + instance_bytes),
            GuestBytes(block + 24, instance_bytes));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kInstanceAt + instance_bytes, bytes.end()),
            GuestBytes(BufferData(h.vertex_buffer()), vertex_bytes));

  const uint32_t other = Geometry(0);
  // Clears what came before, so that the single buffer creation expected below can only be the
  // read's.
  TakeLog();
  ASSERT_EQ(ReadInto(other, bytes), other);
  const uint32_t read = Geo(other).resource();
  ASSERT_NE(read, 0u);
  EXPECT_EQ(read % 16, 0u);
  const game::InstanceHeader r = Instance(read + 24);
  EXPECT_EQ(u32{r.size()}, instance_bytes);
  EXPECT_EQ(u32{env()[Guest<game::ResourceArenaBlock>{read}].next()}, 0u);
  // The instance header lies 24 bytes into the block and takes 40, so the mesh records start at
  // 64; two records of 28 bytes end at 120.
  EXPECT_EQ(u32{r.first_mesh()}, read + 64);
  EXPECT_EQ(u32{r.end_mesh()}, read + 64 + 2 * 28);
  const uint32_t header = Geo(other).mesh_header();
  for (uint32_t i = 0; i < 2; ++i) {
    const game::InstanceMesh m = InstanceMeshAt(read + 24, i);
    EXPECT_EQ(u32{m.indices()} % 16, 0u);
    EXPECT_GT(u32{m.indices()}, u32{r.end_mesh()} - 1);
    // Compared with the entries of the geometry that was read into, since the stored material
    // words are those of the writer.
    EXPECT_EQ(u32{m.material()}, env()[Guest<game::Mesh>{header + 16 + 12 * i}].material());
    EXPECT_EQ(u32{m.vertex_shader()}, u32{InstanceMeshAt(block + 24, i).vertex_shader()});
    // Six bytes are three u16 indices.
    EXPECT_EQ(GuestBytes(m.indices(), 6), GuestBytes(InstanceMeshAt(block + 24, i).indices(), 6));
  }
  EXPECT_EQ(GuestBytes(BufferData(r.vertex_buffer()), vertex_bytes),
            GuestBytes(BufferData(h.vertex_buffer()), vertex_bytes));
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"create buffer " + std::to_string(vertex_bytes)});

  // The read instance draws as the written one did.
  TakeLog();
  // The read leaves the format alone, so the second geometry has to be marked before it can be
  // drawn as native.
  Geo(other).format() = Geo(other).format() | kNative;
  ASSERT_EQ(Run(Part(other)), 1u);
  const std::vector<std::string> drawn = TakeLog();
  ASSERT_EQ(Run(Part(geometry)), 1u);
  std::vector<std::string> original = TakeLog();
  ASSERT_EQ(drawn.size(), original.size());
  for (size_t i = 0; i < drawn.size(); ++i) {
    // Lines that start with "stream" may differ between the two draws; every other line, and the
    // number of lines, must be equal.
    if (drawn[i].rfind("stream", 0) != 0) {
      EXPECT_EQ(drawn[i], original[i]);
    }
  }
}

TEST_F(NativeData, NativeDataReadRefusesStoredDataThatDoesNotFitItsOwner) {
  const uint32_t geometry = NativeGeometry();
  const std::vector<uint8_t> good = Written(geometry);
  // Patches replace whole words, so the case for this count starts 2 bytes earlier and keeps the
  // low half. The upper half becomes 3, while the owner has two meshes.
  const size_t counts = kInstanceAt + 6;        // the u16 mesh count
  // The 40-byte header plus 8 bytes into the first mesh record. The patched count of 0x4000
  // indices would need 0x8000 bytes.
  const size_t first_count = kInstanceAt + 48;  // the first mesh's index count
  // With the patched stride of 0x40000000, four vertices already make 0x100000000 bytes, one more
  // than 32 bits can hold.
  const size_t stride = kInstanceAt + 16;
  const struct {
    const char* name;
    size_t at;
    uint32_t value;
    // Tells whether the refusal comes after the allocation, which decides if the slot ends at 0 or
    // keeps its old value.
    bool allocates;
  } cases[] = {
      {"platform word not 5", kPlatformAt, 4, false},
      {"instance data without room for its header", kInstanceAt, 8, false},
      {"a mesh count other than the owner's", counts - 2,
       0x00030000 | (WordAt(good, counts - 2) & 0xFFFF), true},
      {"index copies past the instance data", first_count, 0x4000, true},
      {"a vertex size past 32 bits", stride, 0x40000000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    PutWord(bytes, c.at, c.value);
    const uint32_t other = Geometry(0);
    // A marker that is no block's address: finding it unchanged proves that the read gave up
    // before it stored anything.
    Geo(other).resource() = 0x1111;
    TakeLog();
    EXPECT_EQ(ReadInto(other, bytes), 0u);
    EXPECT_EQ(u32{Geo(other).resource()}, c.allocates ? 0u : 0x1111u);
    // None of these refusals gets as far as creating a vertex buffer.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});
    // The marker must not remain in the slot, where it would be taken for a block.
    Geo(other).resource() = 0;
  }
}

TEST_F(NativeData, AnUnalignedAllocatorGetsBackTheBlocksItGave) {
  const uint32_t geometry = NativeGeometry();
  const std::vector<uint8_t> good = Written(geometry);
  std::vector<uint8_t> refused = good;
  // The count is the upper half of this word, so adding 0x10000 raises it by one. The read then
  // fails after its allocation and has to free the block.
  PutWord(refused, kInstanceAt + 4, WordAt(good, kInstanceAt + 4) + 0x10000);  // mesh count
  // Made before the hooks change, so that the geometries' own memory comes from the usual
  // allocator.
  const uint32_t other = Geometry(0), second = Geometry(0);
  game::MemoryFunctions hooks = game::EngineMemory(env());
  hooks.allocate() = {FakeMethod(&eight_aligned, &EightAligned::Allocate)};
  hooks.free() = {FakeMethod(&eight_aligned, &EightAligned::Free)};
  EXPECT_EQ(ReadInto(other, refused), 0u);
  EXPECT_EQ(u32{Geo(other).resource()}, 0u);
  ASSERT_EQ(ReadInto(second, good), second);
  const uint32_t block = Geo(second).resource();
  EXPECT_EQ(block % 16, 0u);
  EXPECT_EQ(CallNamed("game::ResourceArenaFree", {block}), 1u);
  EXPECT_EQ(u32{Geo(second).resource()}, block);  // the slot is the owner's to clear
  Geo(second).resource() = 0;
  // No strays means that the address given out came back and not the rounded one. The empty set
  // below shows that both the refused block and the accepted one were returned.
  EXPECT_TRUE(eight_aligned.strays.empty());
  EXPECT_TRUE(eight_aligned.given.empty());
  // The usual functions return before the tear-down, which frees blocks that EightAligned never
  // gave.
  hooks.allocate() = {sym::game::CrtMalloc.address};
  hooks.free() = {sym::game::CrtFree.address};
}

// The instance is present here, so the zero size and the empty output follow from the missing flag
// alone.
TEST_F(NativeData, ANonNativeGeometryHasNoPayloadEvenWithAnInstance) {
  const uint32_t geometry = Geometry(0);
  ASSERT_EQ(Run(Part(geometry)), 1u);
  ASSERT_NE(u32{Geo(geometry).resource()}, 0u);
  EXPECT_EQ(CallNamed("game::GeometryNativeDataSize", {geometry}), 0u);
  EXPECT_EQ(Written(geometry), std::vector<uint8_t>{});
}

TEST_F(NativeData, MeshStreamFunctionsWriteAndReadASectorsHeaderThroughItsWorld) {
  const uint32_t world = NewWorld({1, 1, 1}, {-1, -1, -1});
  worlds.push_back(world);
  const uint32_t sector = WorldAt(world).root();
  const uint32_t m = Material(testing::kColourA);
  // The mesh's material has to be in the world's list, because the sector functions store and find
  // materials through the world.
  CallNamed("game::MaterialListAppend", {WorldAt(world).materials().address, m});
  CallNamed("game::MaterialRelease", {m});
  const uint32_t header = PlantHeader(0, 7, {{{0, 1, 2}, m}});
  SectorAt(sector).mesh_header() = header;
  ASSERT_EQ(CallNamed("game::SectorGetWorld", {sector}), world);
  const uint32_t size = CallNamed("game::SectorMeshStreamSize", {sector, 0, 0});
  EXPECT_NE(size, 0u);
  const uint32_t out = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::SectorMeshStreamWrite", {out, size, sector, 0, 0}), out);
  const std::vector<uint8_t> bytes = CloseMemory(out);
  EXPECT_EQ(bytes.size(), size);

  // Cleared so that a header found after the read can only be the new one. The planted header is
  // still allocated, so the two addresses must differ.
  SectorAt(sector).mesh_header() = 0;
  const uint32_t in = OpenMemoryRead(bytes);
  EXPECT_EQ(CallNamed("game::SectorMeshStreamRead", {in, size, sector, 0, 0}), in);
  Close(in);
  const uint32_t read = SectorAt(sector).mesh_header();
  ASSERT_NE(read, 0u);
  EXPECT_NE(read, header);
  EXPECT_EQ(Meshes(read),
            (std::vector<std::pair<uint32_t, std::vector<uint16_t>>>{{m, {0, 1, 2}}}));
  CallNamed("game::MeshHeaderFree", {read});
  SectorAt(sector).mesh_header() = 0;

  // A sector of no world has nothing to write or read.
  const uint32_t loose = Allocate(148);
  EXPECT_EQ(CallNamed("game::SectorMeshStreamSize", {loose, 0, 0}), 0u);
  EXPECT_EQ(CallNamed("game::SectorNativeStreamSize", {loose, 0, 0}), 0u);
  // The stream is already closed, but with no world the function returns before it touches its
  // stream.
  EXPECT_EQ(CallNamed("game::SectorNativeStreamRead", {in, 0, loose, 0, 0}), 0u);
}

TEST_F(NativeData, AFailedMeshReadLeavesNoHeaderAndFailsTheRead) {
  const uint32_t geometry = Geometry(0);
  // A mesh count past 16 bits.
  const uint32_t stream = OpenMemoryRead(std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
  // The read overwrites the header field without freeing what it held, so the first header is
  // released beforehand.
  CallNamed("game::MeshHeaderFree", {Geo(geometry).mesh_header()});
  Geo(geometry).mesh_header() = 0;
  // The second little-endian word of the data is 0x00010000, a count of 65536, one more than a u16
  // can hold.
  EXPECT_EQ(CallNamed("game::GeometryMeshStreamRead", {stream, 12, geometry, 0, 0}), 0u);
  Close(stream);
  EXPECT_EQ(u32{Geo(geometry).mesh_header()}, 0u);
}

}  // namespace
}  // namespace qv::native_data_test
