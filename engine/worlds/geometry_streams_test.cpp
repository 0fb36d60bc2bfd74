/*
 * Builds geometries in guest memory, writes them through memory streams, compares the bytes with
 * hand-made chunks and reads them back, then does the same for geometry lists. In the main fixture
 * Written gives a whole chunk with its 12-byte header while Read takes the payload after that
 * header, so a round trip drops the first 12 bytes. Reads meant to fail are judged by a null
 * result, the recorded error, the live block count or the fields left in the list. A separate
 * fixture draws a geometry first, because a native chunk carries the instance that a draw makes.
 */
#include "engine/worlds/geometry_streams.h"

#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/device_draw_fixture.h"
#include "engine/testing/geometry_fixture.h"
#include "engine/worlds/geometry_split.h"

namespace qv::geometry_streams_test {
namespace {

using Words = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;
using Error = std::pair<uint32_t, uint32_t>;
// What TakeError gives when nothing was recorded. The high bit alone is no error; a failure has
// low digits too, as in 0x80000013.
constexpr Error kNoError{0, 0x80000000};
constexpr Error kOutOfMemory{0, 0x80000013};
constexpr Error kRefused{2, 0x80000004};

// Chunks are put together from raw words, so a float goes in by its bit pattern: Bits(1) is
// 0x3F800000, while a plain 1 would be read back as a tiny denormal.
uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

class GeometryStreams : public testing::GeometryFixture {
 protected:
  Bytes BytesAt(uint32_t at, uint32_t size) { return GuestBytes(at, size); }
  uint32_t BodySize(uint32_t geometry) {
    Env e = env();
    return game::GeometryBodyStreamSize(e, geometry);
  }
  Bytes Written(uint32_t geometry) {
    // The result starts at the chunk's type word, so offsets in the tests count the 12-byte
    // header. The writer returns the geometry's address on success, hence the expected value.
    const uint32_t stream = OpenMemoryWrite();
    EXPECT_EQ(CallNamed("game::GeometryStreamWrite", {geometry, stream}), geometry);
    return CloseMemory(stream);
  }
  // Reads a geometry chunk's payload (after its header).
  uint32_t Read(const Bytes& payload) {
    // Needs the payload alone, because the reader begins behind the chunk header. The stream is
    // closed whether or not the read worked; a geometry that comes back belongs to the test, which
    // has to release it.
    const uint32_t stream = OpenMemoryRead(payload);
    const uint32_t geometry = CallNamed("game::GeometryStreamRead", {stream});
    Close(stream);
    return geometry;
  }
  std::vector<float> Defaults() {
    // Three consecutive floats in guest globals. A read changes them on its way and has to leave
    // them at 1, also when it fails.
    const uint32_t at = game::kDefaultSurfaceFactors;
    return {env().Load<f32>(at), env().Load<f32>(at + 4), env().Load<f32>(at + 8)};
  }
  // A struct payload as a reader takes it, then an empty material list and extension.
  static Bytes Payload(uint32_t struct_version, std::initializer_list<uint32_t> body,
                       bool list = true) {
    // Type 1 is the struct chunk, 8 the material list and 3 the extension. With list false the
    // extension follows the struct directly, where the reader expects the list.
    testing::ChunkBytes c;
    c.Open(1, struct_version).Words(body).Close();
    if (list) c.Open(8).Open(1).Word(0).Close().Close();
    c.Open(3).Close();
    return c.bytes();
  }
  // The chunk of a material as the writer stores one without texture or plugins.
  static void MaterialChunk(testing::ChunkBytes& c, uint32_t colour) {
    // Seven struct words with the colour second, then an empty extension. The two closing calls on
    // the next line end the extension and then the material chunk itself.
    c.Open(7).Open(1).Words({0, colour, 0, 0, Bits(1), Bits(1), Bits(1)}).Close();
    c.Open(3).Close().Close();
  }
};

// Triangles, texture sets, morph targets and materials all come in twos here, so a wrong stride or
// order between entries shows up in the bytes.
TEST_F(GeometryStreams, GeometryStreamWriteEqualsItsGoldenBytesAndReadsBack) {
  // The count byte asks for two texture sets, 0x08 for prelight colours and 0x10 for normals.
  // Creation stores 0x80 for the two sets, so the record holds 0x98 and the written word becomes
  // 0x00020098.
  const uint32_t geometry = Create(4, 2, 0x00020000 | 0x08 | 0x10);
  ASSERT_NE(geometry, 0u);
  ASSERT_EQ(CallNamed("game::GeometryAddMorphTarget", {geometry}), 1u);
  const game::Geometry geo = Geo(geometry);
  const uint32_t a = Held(), b = Held();
  // The colour tells the second material from the first after the read, when both are new records
  // at other addresses.
  MaterialAt(b).colour() = 0xFF0000FF;
  CallNamed("game::TriangleSetVertices", {geometry, Triangle(geometry, 0), 0, 1, 2});
  CallNamed("game::TriangleSetVertices", {geometry, Triangle(geometry, 1), 2, 1, 3});
  CallNamed("game::TriangleSetMaterial", {geometry, Triangle(geometry, 0), a});
  CallNamed("game::TriangleSetMaterial", {geometry, Triangle(geometry, 1), b});
  const Words colours{0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
  for (uint32_t i = 0; i < 4; ++i) env().Store<u32>(geo.prelight() + 4 * i, colours[i]);
  StoreFloats(geo.texture_sets()[0], {0, 0, 1, 0, 0, 1, 1, 1});
  StoreFloats(geo.texture_sets()[1], {0.5f, 0.5f, 0.25f, 0.25f, 2, 2, 4, 4});
  // The factor s is 1 for the first target and 2 for the second, so swapped targets would not
  // compare equal.
  for (uint32_t t = 0; t < 2; ++t) {
    const float s = static_cast<float>(t + 1);
    StoreFloats(Target(geometry, t).positions(), {0, 0, 0, s, 0, 0, 0, s, 0, s, s, 0});
    StoreFloats(Target(geometry, t).normals(), {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, s});
    StoreFloats(Target(geometry, t).Sphere(), {s, s, 0, s});
  }
  // None of the three is 1, so a read that left the header's factors in the defaults would fail
  // the check for 1, 1, 1 further down.
  geo.ambient() = 0.5f;
  geo.second() = 0.25f;
  geo.diffuse() = 2.0f;
  // The unlock builds the meshes, which are compared later with those the reader rebuilds.
  ASSERT_EQ(CallNamed("game::GeometryUnlock", {geometry}), geometry);

  // 28 + 8 (4 x 2 + 2) + 16 + 2 (24 + 48 + 48)
  EXPECT_EQ(BodySize(geometry), 364u);
  testing::ChunkBytes golden;
  golden.Open(15).Open(1);
  // Set count 2 in bits 16-23 above the flags 0x98, then the counts of triangles, vertices and
  // morph targets and the three factors.
  golden.Words({0x00020098, 2, 4, 2, Bits(0.5f), Bits(0.25f), Bits(2.0f)});
  golden.Words({0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00});
  golden.Words({0, 0, Bits(1), 0, 0, Bits(1), Bits(1), Bits(1)});
  golden.Words(
      {Bits(0.5f), Bits(0.5f), Bits(0.25f), Bits(0.25f), Bits(2), Bits(2), Bits(4), Bits(4)});
  // Each triangle takes two words: vertex 0 in the high half above vertex 1, then vertex 2 above
  // the material index. Triangle (2, 1, 3) with material 1 gives 0x00020001 and 0x00030001.
  golden.Words({0x00000001, 0x00020000, 0x00020001, 0x00030001});
  for (uint32_t t = 0; t < 2; ++t) {
    const uint32_t s = Bits(static_cast<float>(t + 1));
    // The sphere comes first, then the two flags at 1, which announce the positions and normals
    // behind them.
    golden.Words({s, s, 0, s, 1, 1});
    golden.Words({0, 0, 0, s, 0, 0, 0, s, 0, s, s, 0});
    golden.Words({0, 0, Bits(1), 0, 0, Bits(1), 0, 0, Bits(1), 0, 0, s});
  }
  golden.Close();
  // The count, then a word of 0xFFFFFFFF for either material; their chunks follow in list order,
  // which keeps the triangles' indices valid.
  golden.Open(8).Open(1).Words({2, 0xFFFFFFFF, 0xFFFFFFFF}).Close();
  MaterialChunk(golden, 0xFFFFFFFF);
  MaterialChunk(golden, 0xFF0000FF);
  golden.Close();
  golden.Open(3).Close().Close();
  const Bytes bytes = Written(geometry);
  EXPECT_EQ(testing::DumpBytes(bytes), testing::DumpBytes(golden.bytes()));
  // The size leaves out the chunk's own 12-byte header but counts the headers nested inside it.
  EXPECT_EQ(CallNamed("game::GeometryStreamSize", {geometry}), bytes.size() - 12);

  const uint32_t read = Read({bytes.begin() + 12, bytes.end()});
  ASSERT_NE(read, 0u);
  const game::Geometry r = Geo(read);
  EXPECT_EQ(r.format(), geo.format());
  EXPECT_EQ(s32{r.texture_set_count()}, 2);
  EXPECT_EQ(s32{r.morph_target_count()}, 2);
  EXPECT_EQ(r.ambient(), 0.5f);
  EXPECT_EQ(r.diffuse(), 2.0f);
  EXPECT_EQ(BytesAt(r.prelight(), 16), BytesAt(geo.prelight(), 16));
  EXPECT_EQ(BytesAt(r.texture_sets()[0], 64), BytesAt(geo.texture_sets()[0], 64));
  EXPECT_EQ(BytesAt(r.triangles(), 16), BytesAt(geo.triangles(), 16));
  for (uint32_t t = 0; t < 2; ++t) {
    EXPECT_EQ(BytesAt(Target(read, t).Sphere(), 16), BytesAt(Target(geometry, t).Sphere(), 16));
    // The 96 bytes span both arrays: the positions take 4 x 12 = 48 and the normals follow
    // directly.
    EXPECT_EQ(BytesAt(Target(read, t).positions(), 96),
              BytesAt(Target(geometry, t).positions(), 96));
  }
  // The materials come back as new records; the meshes are
  // rebuilt from the triangles.
  const uint32_t ra = CallNamed("game::TriangleGetMaterial", {read, Triangle(read, 0)});
  const uint32_t rb = CallNamed("game::TriangleGetMaterial", {read, Triangle(read, 1)});
  EXPECT_EQ(MaterialAt(ra).colour(), 0xFFFFFFFFu);
  EXPECT_EQ(MaterialAt(rb).colour(), 0xFF0000FFu);
  ASSERT_NE(r.mesh_header(), 0u);
  std::vector<testing::MeshSeen> meshes = Meshes(r.mesh_header());
  // Replaces the new material addresses by the written ones, and an address that is neither by 0,
  // so that the two mesh lists can be compared as they are.
  for (testing::MeshSeen& m : meshes) m.material = m.material == ra ? a : m.material == rb ? b : 0;
  EXPECT_EQ(meshes, Meshes(geo.mesh_header()));
  EXPECT_EQ(Defaults(), (std::vector<float>{1, 1, 1}));

  // Split: vertex 1 and 2 are shared by both materials, so two more vertices.
  const uint32_t split = CallNamed("game::GeometrySplitByMaterial", {read, 0});
  ASSERT_NE(split, 0u);
  EXPECT_EQ(s32{Geo(split).vertex_count()}, 6);
  const uint32_t fit = Allocate(4);
  EXPECT_EQ(CallNamed("game::GeometryMaterialSpansFit", {read, fit}), read);
  // Triangles (0, 1, 2) and (2, 1, 3) share vertices 1 and 2 across the two materials, so the
  // answer is 0. Once the split has given each material its own copies it is 1.
  EXPECT_EQ(env().Load<u32>(fit), 0u);
  EXPECT_EQ(CallNamed("game::GeometryMaterialSpansFit", {split, fit}), split);
  EXPECT_EQ(env().Load<u32>(fit), 1u);
  ReleaseGeometry(split);
  ReleaseGeometry(read);
  ReleaseGeometry(geometry);
}

TEST_F(GeometryStreams, GeometryBodyStreamSizeAndTheHeaderWord) {
  // Three vertices, one triangle, one set, prelight colours and normals.
  const uint32_t geometry = Create(3, 1, 0x04 | 0x08 | 0x10);
  // 28 + 8 (3 x 1 + 1) + 12 prelight bytes + one target of 24 + 36 + 36 = 168.
  EXPECT_EQ(BodySize(geometry), 168u);
  const Bytes bytes = Written(geometry);
  // The outer and the struct header take 24 bytes. The format word 0x0001001C follows, low byte
  // first: one set in bits 16-23 above the flags 0x1C.
  EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 28), (Bytes{0x1C, 0x00, 0x01, 0x00}));
  ReleaseGeometry(geometry);

  // Native: the header and one record with both flags 0, whatever the vertex count.
  const uint32_t native = Create(100, 5, 0x01000000 | 0x10);
  EXPECT_EQ(BodySize(native), 52u);
  const Bytes n = Written(native);
  // The target's record starts at 24 + 28 = 52 and its flags lie 16 bytes in, at 68 and 72. The
  // normals bit in the format must not lead the writer to announce an array that a native geometry
  // does not store.
  EXPECT_EQ(Bytes(n.begin() + 68, n.begin() + 76), Bytes(8, 0));
  ReleaseGeometry(native);

  // No vertices: no prelight, texture-coordinate or triangle bytes, even with triangles.
  const uint32_t empty = Create(0, 2, 0x04 | 0x08);
  EXPECT_EQ(BodySize(empty), 52u);
  const Bytes e = Written(empty);
  // Bytes 16 to 19 are the struct chunk's size word, behind 12 bytes of outer header and 4 of
  // type.
  EXPECT_EQ(Bytes(e.begin() + 16, e.begin() + 20), (Bytes{52, 0, 0, 0}));
  const uint32_t read = Read({e.begin() + 12, e.end()});
  ASSERT_NE(read, 0u);
  // The count survives although no triangle bytes were stored, so the reader must not expect 2 x 8
  // bytes for it.
  EXPECT_EQ(s32{Geo(read).triangle_count()}, 2);
  ReleaseGeometry(read);
  ReleaseGeometry(empty);
}

TEST_F(GeometryStreams, GeometryStreamWriteStoresTrianglesAsSwappedHalves) {
  const uint32_t geometry = Create(4, 1, 0);
  // Six different materials set in turn on one triangle each append to the list, and the triangle
  // ends with the last index, 5. As no vertex index is 5, the byte check shows where the material
  // half lands.
  for (int i = 0; i < 6; ++i) {
    CallNamed("game::TriangleSetMaterial", {geometry, Triangle(geometry, 0), Held()});
  }
  CallNamed("game::TriangleSetVertices", {geometry, Triangle(geometry, 0), 1, 2, 3});
  ASSERT_EQ(u16{env()[Geo(geometry).TriangleAt(0)].material()}, 5u);
  const Bytes bytes = Written(geometry);
  // After the chunk and struct headers and the 28-byte header.
  EXPECT_EQ(Bytes(bytes.begin() + 52, bytes.begin() + 60),
            (Bytes{0x02, 0x00, 0x01, 0x00, 0x05, 0x00, 0x03, 0x00}));
  const uint32_t read = Read({bytes.begin() + 12, bytes.end()});
  ASSERT_NE(read, 0u);
  const game::Triangle t = env()[Geo(read).TriangleAt(0)];
  EXPECT_EQ((Words{t.vertices()[0], t.vertices()[1], t.vertices()[2], t.material()}),
            (Words{1, 2, 3, 5}));
  ReleaseGeometry(read);
  ReleaseGeometry(geometry);
}

TEST_F(GeometryStreams, GeometryStreamReadChecksTheStructVersion) {
  struct Case {
    uint32_t version;
    bool read;
  };
  // The first two cases sit on either side of the lowest version accepted. The body is as small as
  // it gets with one morph target: 28 bytes of header and a 24-byte record of zeros.
  for (const Case c : {Case{0x30FFF, false}, Case{0x31000, true}, Case{0x33002, true}}) {
    const uint32_t geometry =
        Read(Payload(c.version, {0, 0, 0, 1, Bits(1), Bits(1), Bits(1), 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(geometry != 0, c.read) << std::hex << c.version;
    const Error error = TakeError();
    if (c.read) {
      EXPECT_EQ(error, kNoError);
      ReleaseGeometry(geometry);
    } else {
      EXPECT_EQ(error.second, 0x80000004u);
    }
  }
  EXPECT_EQ(LiveBlocks(), baseline);
}

TEST_F(GeometryStreams, GeometryStreamReadFailuresLeaveNothingAndTheDefaultsAtOne) {
  const std::initializer_list<uint32_t> body{0, 0, 0, 1, Bits(0.5f), Bits(0.5f), Bits(0.5f),
                                             0, 0, 0, 0, 0,          0};
  // The material list chunk is missing.
  EXPECT_EQ(Read(Payload(0x33002, body, false)), 0u);
  EXPECT_EQ(LiveBlocks(), baseline);
  TakeError();
  // A material list whose material is cut short fails after the defaults were set.
  testing::ChunkBytes cut;
  // The struct is whole, but the material's own struct holds one word out of seven and stays open,
  // so the stream ends in the middle of the material.
  cut.Open(1).Words(body).Close();
  cut.Open(8).Open(1).Words({1, 0xFFFFFFFF}).Close().Open(7).Open(1).Word(0);
  EXPECT_EQ(Read(cut.bytes()), 0u);
  EXPECT_EQ(LiveBlocks(), baseline);
  EXPECT_EQ(Defaults(), (std::vector<float>{1, 1, 1}));
  TakeError();
  // Every allocation of a good read failed in turn.
  const Bytes good = Payload(0x33002, body);
  // The count of allocations in a read need not be known here: a read that gets through is
  // released by the test, a failed one must have freed its own blocks, and both end at the
  // baseline.
  for (uint32_t n = 1; n <= 3; ++n) {
    FailAllocation(n);
    const uint32_t geometry = Read(good);
    FailAllocation(0);
    if (geometry != 0) ReleaseGeometry(geometry);
    EXPECT_EQ(LiveBlocks(), baseline) << n;
    TakeError();
  }
}

TEST_F(GeometryStreams, GeometryStreamReadRefusesArraysTheFormatHasNoRoomFor) {
  // {format, triangles, vertices, targets, factors}, then the target record.
  const uint32_t one = Bits(1);
  struct Case {
    const char* what;
    Words body;
  };
  // Where a flag is refused for a geometry with vertices, the row also supplies the floats it
  // announces, so the refusal comes from the format and not from a stream that ends early. For the
  // large triangle count, 8 x 0x20000001 is 0x100000008, which would wrap to a block of 8 bytes.
  const Case cases[] = {
      {"normals without 0x10", {0, 0, 1, 1, one, one, one, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
      {"positions of a native geometry",
       {0x01000000, 0, 1, 1, one, one, one, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"normals of a geometry without vertices", {0x10, 0, 0, 1, one, one, one, 0, 0, 0, 0, 0, 1}},
      // 8 x nt wraps in 32 bits: nothing is allocated for the triangles to overrun.
      {"a triangle count whose array does not fit",
       {0, 0x20000001, 1, 1, one, one, one, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"more than eight texture sets", {0x00090000, 0, 1, 1, one, one, one}},
      {"a material index past the list",
       {0, 1, 3, 1, one, one, one, 0x00000001, 0x00020000, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    testing::ChunkBytes bytes;
    bytes.Open(1);
    for (const uint32_t w : c.body) bytes.Word(w);
    // The material list is empty, so even index 0, which the triangle of the last row uses, lies
    // past it.
    bytes.Close().Open(8).Open(1).Word(0).Close().Close().Open(3).Close();
    EXPECT_EQ(Read(bytes.bytes()), 0u) << c.what;
    EXPECT_EQ(LiveBlocks(), baseline) << c.what;
    TakeError();
  }
}

TEST_F(GeometryStreams, GeometryStreamReadHeaderTakesTheStructOnly) {
  // Eight words, one more than the header's seven, to see what happens to the rest of a struct.
  const Bytes payload = Payload(0x33002, {0x00010004, 7, 9, 1, Bits(0.5f), Bits(1), Bits(2), 0xEE});
  const uint32_t stream = OpenMemoryRead(payload);
  const uint32_t record = Allocate(28);
  const uint32_t consumed = Allocate(4);
  EXPECT_EQ(CallNamed("game::GeometryStreamReadHeader", {stream, record, consumed}), record);
  // Consumed counts the struct chunk's 12-byte header and the full 32 bytes of payload, though the
  // record takes just 28 of them. The remainder has to be skipped, or the next chunk header would
  // be read from the middle of the struct.
  EXPECT_EQ(env().Load<u32>(consumed), 12u + 32);
  EXPECT_EQ(env().Load<u32>(record + 8), 9u);
  EXPECT_EQ(env().Load<f32>(record + 24), 2.0f);
  // The next chunk is the material list.
  EXPECT_EQ(StreamAt(stream).position(), 44u);
  Close(stream);
}

class GeometryLists : public GeometryStreams {
 protected:
  // The fields start as garbage, so a 0 found after an empty or failed read proves that the reader
  // wrote it.
  uint32_t NewList() {
    const uint32_t list = Allocate(8);
    env().Store<u32>(list, 0xAAAAAAAA);
    env().Store<u32>(list + 4, 0xAAAAAAAA);
    return list;
  }
  game::GeometryList ListAt(uint32_t list) { return env()[Guest<game::GeometryList>{list}]; }
  uint32_t ReadList(const Bytes& payload, uint32_t list) {
    const uint32_t stream = OpenMemoryRead(payload);
    Env e = env();
    const uint32_t result = game::GeometryListStreamRead(e, {stream}, {list}).address;
    Close(stream);
    return result;
  }
};

TEST_F(GeometryLists, GeometryListStreamWriteReadFindAndFree) {
  const uint32_t first = Create(3, 1, 0x04);
  const uint32_t second = Create(0, 0, 0);
  // The array is filled by hand without taking references, so the test releases both geometries
  // itself at the end and does not free this list.
  const uint32_t array = Allocate(8);
  env().Store<u32>(array, first);
  env().Store<u32>(array + 4, second);
  const uint32_t list = NewList();
  ListAt(list).entries() = array;
  ListAt(list).count() = 2;
  Env e = env();
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_EQ(game::GeometryListStreamWrite(e, {list}, {stream}).address, list);
  const Bytes bytes = CloseMemory(stream);
  EXPECT_EQ(game::GeometryListStreamSize(e, {list}), bytes.size() - 12);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{26, 0, 0, 0}));
  // The struct chunk comes right behind the list's header. Its payload is 4 bytes, the count 2.
  EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 28),
            (Bytes{1, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 2, 0x0C, 2, 0, 0, 0}));
  const uint32_t out = Allocate(4);
  EXPECT_EQ(game::GeometryListFind(e, {list}, second, Out<s32>(mem, out)), 1u);
  EXPECT_EQ(env().Load<s32>(out), 1);
  // An address that is not in the list gives 0 and writes no index, so the null output does no
  // harm here.
  EXPECT_EQ(game::GeometryListFind(e, {list}, 0x1234, Out<s32>(mem, 0)), 0u);

  const uint32_t read = NewList();
  ASSERT_EQ(ReadList({bytes.begin() + 12, bytes.end()}, read), read);
  EXPECT_EQ(s32{ListAt(read).count()}, 2);
  const uint32_t r0 = env().Load<u32>(ListAt(read).entries());
  EXPECT_EQ(s32{Geo(r0).vertex_count()}, 3);
  // The list holds the sole reference to what it read, so freeing it destroys the geometry and its
  // block is gone.
  game::GeometryListFree(e, {read});
  EXPECT_EQ(BlockSize(r0), 0u);

  // The second geometry cut short: the first is released and the list left empty.
  const Bytes cut(bytes.begin() + 12, bytes.end() - 20);
  const uint32_t failed = NewList();
  EXPECT_EQ(ReadList(cut, failed), 0u);
  EXPECT_EQ(ListAt(failed).entries(), 0u);
  EXPECT_EQ(s32{ListAt(failed).count()}, 0);
  TakeError();
  ReleaseGeometry(first);
  ReleaseGeometry(second);
  EXPECT_EQ(LiveBlocks(), baseline);
}

TEST_F(GeometryLists, GeometryListStreamReadOfCountsZeroAndTooLarge) {
  testing::ChunkBytes zero;
  // A count of 0 is a valid list: the read succeeds and leaves a null array.
  zero.Open(1).Word(0).Close();
  const uint32_t list = NewList();
  EXPECT_EQ(ReadList(zero.bytes(), list), list);
  EXPECT_EQ(ListAt(list).entries(), 0u);
  EXPECT_EQ(s32{ListAt(list).count()}, 0);

  // 4 x 2^30 bytes wraps to 0 in 32 bits: refused as the allocation it cannot be.
  for (const uint32_t count : {0x40000000u, 0x7FFFFFFFu}) {
    // The second count, 0x7FFFFFFF x 4 = 0x1FFFFFFFC, wraps as well, to 0xFFFFFFFC. The unchanged
    // allocation count shows that the size is checked before the allocator is asked.
    testing::ChunkBytes big;
    big.Open(1).Word(count).Close();
    const uint32_t before = Allocations();
    EXPECT_EQ(ReadList(big.bytes(), list), 0u);
    EXPECT_EQ(TakeError(), kOutOfMemory);
    EXPECT_EQ(Allocations(), before);
    EXPECT_EQ(ListAt(list).entries(), 0u);
    EXPECT_EQ(s32{ListAt(list).count()}, 0);
  }
  testing::ChunkBytes old;
  // The list's own struct is held to a version limit too: 0x30FFF is refused here as it is for a
  // geometry.
  old.Open(1, 0x30FFF).Word(1).Close();
  EXPECT_EQ(ReadList(old.bytes(), list), 0u);
  EXPECT_EQ(TakeError().second, 0x80000004u);
  (void)kRefused;
}

// Geometries drawn once (their instance made) on the device's draw fixture, whose geometry
// registry carries the mesh and native-data plugins.
class NativeGeometryStreams : public testing::DeviceDrawFixture {
 protected:
  // The record's fields refer to guest memory, so assigning format() in the test changes the
  // geometry itself.
  game::Geometry Geo(uint32_t geometry) { return game::GeometryAt(env(), geometry); }
};

TEST_F(NativeGeometryStreams, ANativeGeometryReadsBackWithItsMeshesAndInstanceAndDrawsTheSame) {
  const uint32_t geometry = Geometry(0);
  // The first draw makes the instance that the native chunk will carry, so it has to come before
  // the write.
  ASSERT_EQ(Run(Part(geometry)), 1u);
  // Set after the draw, since a geometry created native has no arrays to build an instance from.
  // From here on the writer treats it as native although its arrays are still there.
  Geo(geometry).format() = Geo(geometry).format() | 0x01000000;
  const uint32_t out = OpenMemoryWrite();
  ASSERT_EQ(CallNamed("game::GeometryStreamWrite", {geometry, out}), geometry);
  const Bytes bytes = CloseMemory(out);
  EXPECT_EQ(bytes.size(), 12 + CallNamed("game::GeometryStreamSize", {geometry}));
  uint32_t struct_size = 0;
  std::memcpy(&struct_size, &bytes[16], 4);
  EXPECT_EQ(struct_size, 28u + 24);  // no arrays, one morph-target record

  const uint32_t in = OpenMemoryRead(bytes);
  // Finding chunk 15 consumes its header and leaves the stream where the reader has to start.
  ASSERT_NE(CallNamed("game::StreamFindChunk", {in, 15, 0, 0}), 0u);
  // Empties the log, so that what it holds after the read comes from the read.
  TakeLog();
  const uint32_t read = CallNamed("game::GeometryStreamRead", {in});
  Close(in);
  ASSERT_NE(read, 0u);
  geometries.push_back(read);
  const game::Geometry r = Geo(read);
  EXPECT_EQ(u32{r.format()}, u32{Geo(geometry).format()});
  EXPECT_EQ(s32{r.vertex_count()}, s32{Geo(geometry).vertex_count()});
  EXPECT_EQ(s32{r.triangle_count()}, s32{Geo(geometry).triangle_count()});
  ASSERT_NE(u32{r.mesh_header()}, 0u);
  // Compared by colour, because the materials are new records with other addresses.
  EXPECT_EQ(MeshColoursAndCounts(r.mesh_header()),
            MeshColoursAndCounts(Geo(geometry).mesh_header()));
  const uint32_t block = r.resource();
  ASSERT_NE(block, 0u);
  // The instance header lies 24 bytes into the resource block.
  const game::InstanceHeader h = Instance(block + 24);
  const game::InstanceHeader original = Instance(Geo(geometry).resource() + 24);
  EXPECT_EQ(u32{h.size()}, u32{original.size()});
  ASSERT_EQ(u32{h.mesh_count()}, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const game::InstanceMesh m = InstanceMeshAt(block + 24, i);
    const game::InstanceMesh o = InstanceMeshAt(Geo(geometry).resource() + 24, i);
    // The instance must name the new geometry's material, found in the mesh record at 16 + 12 i
    // from the mesh header. An address carried over from the written geometry would point at a
    // material this one does not hold.
    EXPECT_EQ(u32{m.material()},
              env()[Guest<game::Mesh>{r.mesh_header() + 16 + 12 * i}].material());
    // Six bytes cover the first three 16-bit indices.
    EXPECT_EQ(GuestBytes(m.indices(), 6), GuestBytes(o.indices(), 6)) << i;
  }
  EXPECT_EQ(GuestBytes(BufferData(h.vertex_buffer()), h.vertex_count() * h.stride()),
            GuestBytes(BufferData(original.vertex_buffer()),
                       original.vertex_count() * original.stride()));
  // One buffer, sized vertex count x stride, and no other device call.
  EXPECT_EQ(TakeLog(),
            std::vector<std::string>{"create buffer " +
                                     std::to_string(original.vertex_count() * original.stride())});

  // The read instance draws as the written one does.
  ASSERT_EQ(Run(Part(read)), 1u);
  // The log is taken after each draw, so the two runs can be compared side by side.
  const std::vector<std::string> drawn = TakeLog();
  ASSERT_EQ(Run(Part(geometry)), 1u);
  const std::vector<std::string> written = TakeLog();
  ExpectSameDraws(drawn, written);
}

}  // namespace
}  // namespace qv::geometry_streams_test
