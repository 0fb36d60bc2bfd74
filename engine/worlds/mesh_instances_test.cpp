/*
 * Checks instance blocks, vertex buffers and the shader cache by calling the functions by name and
 * reading the resulting guest memory back. Mesh headers and private records are planted by the
 * fixture, and a fake callback stands in where a node must accept or refuse an instance. The
 * device log shows which shaders and buffers were created or deleted, and in what order. TakeLog
 * between steps limits an expectation to the calls made since the previous one.
 */
#include "engine/worlds/mesh_instances.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/device_draw_fixture.h"
#include "engine/testing/placement.h"

namespace qv::mesh_instances_test {
namespace {

using testing::PlantedDrawMesh;
using testing::Word;

// Adds builders for guest arrays and bare instances to the device fixture, and a recording
// instance callback whose result a test can choose.
class MeshInstances : public testing::DeviceDrawFixture {
 public:
  // Reads the same code byte that MeshInstanceCreate looks up, so the primitive check does not fix
  // the module's table in the test.
  uint32_t ModuleCode(uint32_t kind) {
    return env().Load<u8>(game::kEngineGlobals + env().Load<u32>(game::kMeshModuleOffset) + 8 +
                          kind);
  }
  // The vertex count is only stored in the header, not checked against the indices, so the default
  // of 5 can go with indices up to 9.
  uint32_t Create(uint32_t slot, uint32_t header, uint32_t private_record, uint32_t plain,
                  uint32_t vertices = 5) {
    return CallNamed("game::MeshInstanceCreate",
                     {kObject, kTag, slot, header, vertices, private_record, plain});
  }
  // An instance header of `count` vertices with one empty mesh, without a buffer.
  uint32_t BareInstance(uint32_t count, uint32_t meshes = 1) {
    const uint32_t inst = Allocate(40 + 28 * meshes);
    // Ten header words and seven words a mesh: two meshes clear 24 words, the full 96 bytes. The
    // builder needs the zeros because it sets vertex_alpha but does not reset it.
    for (uint32_t i = 0; i < 10 + 7 * meshes; ++i) env().Store<u32>(inst + 4 * i, 0);
    Instance(inst).vertex_count() = count;
    Instance(inst).first_mesh() = inst + 40;
    Instance(inst).end_mesh() = inst + 40 + 28 * meshes;
    return inst;
  }
  // Returns the guest address of the copied values. The spare four bytes keep the allocation size
  // above zero for an empty list.
  uint32_t Floats(const std::vector<float>& values) {
    const uint32_t at = Allocate(4 * static_cast<uint32_t>(values.size()) + 4);
    for (size_t i = 0; i < values.size(); ++i)
      env().Store<f32>(at + 4 * static_cast<uint32_t>(i), values[i]);
    return at;
  }
  // Serves for colours and byte normals, and also for the array of texture-coordinate addresses,
  // since guest pointers are 32-bit words.
  uint32_t Words(const std::vector<uint32_t>& values) {
    const uint32_t at = Allocate(4 * static_cast<uint32_t>(values.size()) + 4);
    for (size_t i = 0; i < values.size(); ++i)
      env().Store<u32>(at + 4 * static_cast<uint32_t>(i), values[i]);
    return at;
  }
  // Reads the buffer as words in vertex order, so the parts of one vertex stand together: two
  // vertices of stride 36 give 18 words.
  std::vector<uint32_t> VertexWords(uint32_t inst) {
    const game::InstanceHeader h = Instance(inst);
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < h.vertex_count() * h.stride() / 4; ++i) {
      words.push_back(env().Load<u32>(BufferData(h.vertex_buffer()) + 4 * i));
    }
    return words;
  }

  // Marker values that are only passed through: the object must come back in the callback, the tag
  // in the arena header's user field.
  static constexpr uint32_t kObject = 0x4321;
  static constexpr uint32_t kTag = 0x99;
  std::vector<std::vector<uint32_t>> callback_calls;
  uint32_t callback_result = 1;
  // Records its arguments before answering, so a refused creation leaves a record too.
  u32 InstanceCallback(u32 object, u32 header, u32 reuse) {
    callback_calls.push_back({object, header, reuse});
    return callback_result;
  }
};

// The second case puts an empty mesh between two others, which must get a zero range and take no
// index space. Its last mesh lists indices out of order, so the range 0 to 8 has to come from a
// scan and not from the first and last index.
TEST_F(MeshInstances, MeshInstanceCreateSizesTheBlockAndCopiesEachMeshOnA16ByteBoundary) {
  const uint32_t a = 0x7000;
  const uint32_t b = 0x7100;
  const struct {
    uint32_t kind;
    std::vector<PlantedDrawMesh> meshes;
    // For the second case this is 56 + 3 x 28 + 16 + 0 + 32 = 188: three indices take 6 bytes,
    // rounded to 16, and nine take 18, rounded to 32.
    uint32_t data;  // 56 + 28 n + the rounded index copies
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
  } cases[] = {
      {0, {{{7, 9, 8}, a}}, 100, {{7, 3}}},
      {1,
       {{{7, 9, 8}, a}, {{}, b}, {{4, 0, 1, 2, 3, 5, 6, 8, 2}, b}},
       188,
       {{7, 3}, {0, 0}, {0, 9}}},
  };
  for (const auto& c : cases) {
    for (uint32_t plain : {0u, 1u}) {
      SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " plain " << plain);
      const uint32_t header = PlantHeader(c.kind, 0x1234, c.meshes);
      const uint32_t slot = Allocate(4);
      const uint32_t block = Create(slot, header, PlantPrivate(0, 0, 0, 0), plain);
      ASSERT_NE(block, 0u);
      EXPECT_EQ(env().Load<u32>(slot), block);
      const game::ResourceArenaBlock arena = env()[Guest<game::ResourceArenaBlock>{block}];
      EXPECT_EQ(arena.release_callback().Get().address, SymbolNamed("game::MeshInstanceRelease"));
      // A plain block has zero links and no owner, and its arena size counts the 24-byte arena
      // header on top of the data part.
      if (plain != 0) {
        EXPECT_EQ(u32{arena.next()} | arena.previous() | arena.user() | arena.owner_slot(), 0u);
        EXPECT_EQ(u32{arena.size()}, c.data + 24);
      } else {
        EXPECT_NE(u32{arena.next()}, 0u);
        EXPECT_EQ(u32{arena.owner_slot()}, slot);
        EXPECT_EQ(u32{arena.user()}, kTag);
      }
      const uint32_t inst = block + 24;
      const game::InstanceHeader h = Instance(inst);
      const uint32_t n = static_cast<uint32_t>(c.meshes.size());
      EXPECT_EQ(u32{h.size()}, c.data);
      EXPECT_EQ(u32{h.serial()}, 0x1234u);
      EXPECT_EQ(u32{h.mesh_count()}, n);
      EXPECT_EQ(u32{h.primitive()}, 10 + ModuleCode(c.kind));
      EXPECT_EQ(u32{h.vertex_count()}, 5u);
      // The private record has no callback, so nothing has built a vertex buffer and these fields
      // must still be zero.
      EXPECT_EQ(u32{h.stride()} | h.format() | h.vertex_buffer() | h.vertex_alpha(), 0u);
      EXPECT_EQ(u32{h.first_mesh()}, block + 64);
      EXPECT_EQ(u32{h.end_mesh()}, block + 64 + 28 * n);
      // Repeats the placement walk from the block's real address, because the alignment gap after
      // the mesh records depends on it.
      uint32_t area = game::Align16(block + 64 + 28 * n);
      for (uint32_t i = 0; i < n; ++i) {
        const game::InstanceMesh m = InstanceMeshAt(inst, i);
        const std::vector<uint16_t>& indices = c.meshes[i].indices;
        EXPECT_EQ(u32{m.first_vertex()}, c.ranges[i].first) << i;
        EXPECT_EQ(u32{m.vertex_span()}, c.ranges[i].second) << i;
        EXPECT_EQ(u32{m.index_count()}, indices.size());
        EXPECT_EQ(u32{m.material()}, c.meshes[i].material);
        EXPECT_EQ(u32{m.vertex_shader()} | m.pixel_shader(), 0u);
        EXPECT_EQ(u32{m.indices()}, area);
        for (size_t k = 0; k < indices.size(); ++k) {
          EXPECT_EQ(env().Load<u16>(area + 2 * static_cast<uint32_t>(k)), indices[k]);
        }
        area = game::Align16(area + 2 * static_cast<uint32_t>(indices.size()));
      }
      // Even the rounded end of the last copy must lie inside the data part, which starts 24 bytes
      // into the block.
      EXPECT_LE(area, block + 24 + c.data);
      // With a 16-byte aligned block the records end at 64 + 28 = 92, so the indices start at 96.
      // Other block addresses give another gap and are left to the general check above.
      if (block % 16 == 0 && n == 1) {
        EXPECT_EQ(u32{InstanceMeshAt(inst, 0).indices()}, block + 96);
      }
      CallNamed("game::ResourceArenaFree", {block});
    }
  }
}

// Runs accepting and refusing callbacks against both kinds of allocation, since each kind has its
// own path for giving the block back.
TEST_F(MeshInstances, MeshInstanceCreateFreesTheBlockAndEmptiesTheSlotWhenTheCallbackRefuses) {
  const uint32_t header = PlantHeader(0, 3, {{{0, 1, 2}, 0x7000}});
  const uint32_t callback = FakeMethod(&MeshInstances::InstanceCallback);
  for (uint32_t result : {1u, 0u}) {
    for (uint32_t plain : {0u, 1u}) {
      SCOPED_TRACE(::testing::Message() << "result " << result << " plain " << plain);
      callback_calls.clear();
      callback_result = result;
      const uint32_t slot = Allocate(4);
      const uint32_t block = Create(slot, header, PlantPrivate(callback, 0, 0, 0), plain);
      ASSERT_EQ(callback_calls.size(), 1u);
      EXPECT_EQ(callback_calls[0][0], kObject);
      EXPECT_EQ(callback_calls[0][2], 0u);
      if (result == 0) {
        EXPECT_EQ(block, 0u);
        EXPECT_EQ(env().Load<u32>(slot), 0u);
      } else {
        // The callback sees the instance header, 24 bytes into the block. This can be compared
        // only on success, as a refusal returns 0 in place of the block.
        EXPECT_EQ(callback_calls[0][1], block + 24);
        CallNamed("game::ResourceArenaFree", {block});
      }
    }
  }
}

TEST_F(MeshInstances, GeometryBuildVertexBufferLaysOutEachPassAtItsOffset) {
  const uint32_t positions = Floats({1, 2, 3, 4, 5, 6});
  const uint32_t normals = Floats({0, 0, 1, -1, 0, 0});
  const uint32_t byte_normals = Words({0x00000040, 0x00C00000});  // (64, 0, 0), (0, 0, -64)
  // The first word holds R 1, G 2, B 3, A 4 and must reach the buffer as 0x04010203. Its alpha is
  // below 0xFF, which raises the instance's alpha flag.
  const uint32_t colours = Words({0x04030201, 0xFF332211});       // bytes R, G, B, A
  // Six sets are supplied, two more than the builder accepts, so the last case can show that the
  // surplus is ignored.
  const uint32_t sets =
      Words({Floats({0.5f, 0.25f, 1, 2}), Floats({3, 4, 5, 6}), Floats({7, 8, 9, 10}),
             Floats({11, 12, 13, 14}), Floats({15, 16, 17, 18}), Floats({19, 20, 21, 22})});
  const uint32_t unit_z = 511u << 22;
  // The 11-bit field holds 2048 - 1023 = 1025, which is 0x401.
  const uint32_t minus_x = 0x401;  // -1023 in 11 bits
  const uint32_t half_x = 511;     // 64 / 128 x 1023, truncated
  // -64 / 128 x 511 is -255.5, truncated toward zero to -255; the shift leaves its low ten bits in
  // the z field.
  const uint32_t minus_half_z = static_cast<uint32_t>(-255) << 22;
  // The strides are 12 + 4 + 4 + 2 x 8 = 36, 12 + 4 = 16 and 12 + 4 x 8 = 44. Each case has its
  // own format, so the shader cache cannot hide a creation from the log.
  const struct {
    const char* name;
    uint32_t normals, byte_normals, colours;
    int32_t k;
    uint32_t stride, format;
    std::string declaration;
    std::vector<uint32_t> words;
  } cases[] = {
      {"all parts",
       normals,
       0,
       colours,
       2,
       36,
       0x017,
       "create shader 20000000 40320000 40160002 40400003 40220007 40220008 FFFFFFFF",
       {Word(1), Word(2), Word(3), unit_z, 0x04010203, Word(0.5f), Word(0.25f), Word(3), Word(4),
        Word(4), Word(5), Word(6), minus_x, 0xFF112233, Word(1), Word(2), Word(5), Word(6)}},
      {"byte normals",
       0,
       byte_normals,
       0,
       0,
       16,
       0x003,
       "create shader 20000000 40320000 40160002 FFFFFFFF",
       {Word(1), Word(2), Word(3), half_x, Word(4), Word(5), Word(6), minus_half_z}},
      {"six sets as four",
       0,
       0,
       0,
       6,
       44,
       0x021,
       "create shader 20000000 40320000 40220007 40220008 40220009 4022000A FFFFFFFF",
       {Word(1), Word(2),  Word(3),  Word(0.5f), Word(0.25f), Word(3), Word(4), Word(7),
        Word(8), Word(11), Word(12), Word(4),    Word(5),     Word(6), Word(1), Word(2),
        Word(5), Word(6),  Word(9),  Word(10),   Word(13),    Word(14)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two meshes, to show that the builder gives the shader to each mesh record and not just to
    // the first.
    const uint32_t inst = BareInstance(2, 2);
    ASSERT_EQ(CallNamed("game::GeometryBuildVertexBuffer",
                        {inst, positions, c.normals, c.byte_normals, c.colours,
                         static_cast<uint32_t>(c.k), sets, 0}),
              1u);
    EXPECT_EQ(u32{Instance(inst).stride()}, c.stride);
    EXPECT_EQ(u32{Instance(inst).format()}, c.format);
    EXPECT_EQ(VertexWords(inst), c.words);
    EXPECT_EQ(u32{Instance(inst).vertex_alpha()}, c.colours != 0 ? 1u : 0u);
    const uint32_t shader = InstanceMeshAt(inst, 0).vertex_shader();
    EXPECT_NE(shader, 0u);
    EXPECT_EQ(u32{InstanceMeshAt(inst, 1).vertex_shader()}, shader);
    // The shader is requested before the buffer, and the buffer holds two vertices: 72, 32 and 88
    // bytes in the three cases.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             c.declaration, "create buffer " + std::to_string(2 * c.stride)}));
  }
}

TEST_F(MeshInstances, GeometryBuildVertexBufferRefillsInPlaceAndNeverClearsTheAlphaFlag) {
  const uint32_t inst = BareInstance(2);
  const uint32_t positions = Floats({1, 2, 3, 4, 5, 6});
  ASSERT_EQ(CallNamed("game::GeometryBuildVertexBuffer",
                      {inst, positions, 0, 0, Words({0x80FFFFFF, 0xFFFFFFFF}), 0, 0, 0}),
            1u);
  const uint32_t buffer = Instance(inst).vertex_buffer();
  // Drops the entries of the first build, so the empty log after the refill proves that no shader
  // or buffer was created again.
  TakeLog();
  env().Store<f32>(positions, 9.0f);
  ASSERT_EQ(CallNamed("game::GeometryBuildVertexBuffer",
                      {inst, positions, 0, 0, Words({0xFFFFFFFF, 0xFFFFFFFF}), 0, 0, 1}),
            1u);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{});
  EXPECT_EQ(u32{Instance(inst).vertex_buffer()}, buffer);
  EXPECT_EQ(VertexWords(inst)[0], Word(9));
  // Both new colours are opaque, yet the flag from the first build's alpha of 0x80 remains.
  EXPECT_EQ(u32{Instance(inst).vertex_alpha()}, 1u);

  // With no buffer from the device, a first build must return 0 and stop before it writes
  // vertices.
  fail_buffers = true;
  const uint32_t other = BareInstance(2);
  EXPECT_EQ(CallNamed("game::GeometryBuildVertexBuffer", {other, positions, 0, 0, 0, 0, 0, 0}), 0u);
}

TEST_F(MeshInstances, VertexFormatGetShaderCreatesOncePerFormatAndTheCacheReleasesThem) {
  const uint32_t first = CallNamed("game::VertexFormatGetShader", {0x001});
  EXPECT_EQ(first, testing::kFirstShaderHandle);
  EXPECT_EQ(CallNamed("game::VertexFormatGetShader", {0x001}), first);
  // One entry for two requests: the second was answered from the cache.
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"create shader 20000000 40320000 FFFFFFFF"});

  fail_shaders = true;
  EXPECT_EQ(CallNamed("game::VertexFormatGetShader", {0x003}), 0u);
  // The failed creation leaves its slot empty, which lets the same format succeed once the device
  // works again.
  EXPECT_EQ(env().Load<u32>(game::kVertexShaderCache + 4 * 0x003), 0u);
  fail_shaders = false;
  const uint32_t second = CallNamed("game::VertexFormatGetShader", {0x003});
  EXPECT_NE(second, 0u);
  TakeLog();

  EXPECT_EQ(env().Load<u32>(game::kVertexShaderCacheValid), 1u);
  CallNamed("game::VertexFormatCacheRelease", {});
  // Deletion follows slot order, format 1 before format 3, and the failed attempt adds no entry
  // because its slot held no handle.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"delete shader 500", "delete shader 501"}));
  EXPECT_EQ(env().Load<u32>(game::kVertexShaderCache + 4), 0u);
  EXPECT_EQ(env().Load<u32>(game::kVertexShaderCacheValid), 0u);
}

}  // namespace
}  // namespace qv::mesh_instances_test
