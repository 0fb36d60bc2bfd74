// Preparing skins for the device, the weights stream, the instance callback and the native
// skin chunk.

#include "engine/skins/skin_device_data.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/skins/skins.h"
#include "engine/testing/skin_fixture.h"
#include "engine/worlds/mesh_instances.h"

namespace qv::skin_device_data_test {
namespace {

using testing::FloatWord;

// Calls the functions through their registered names, so the calling convention in each row is
// exercised along with the code behind it.
class SkinDeviceData : public testing::SkinFixture {
 protected:
  game::Skin SkinRecord(uint32_t skin) { return env()[Guest<game::Skin>{skin}]; }
  // A skin over n vertices with the index words and weights given per vertex.
  uint32_t SkinWith(const std::vector<uint32_t>& indices,
                    const std::vector<std::array<float, 4>>& weights, uint32_t bones) {
    // Weights are planted as raw float bits, four words to a vertex. The vertex count comes from
    // indices alone, so both vectors must have the same length.
    std::vector<uint32_t> w;
    for (const auto& v : weights)
      for (float f : v) w.push_back(FloatWord(f));
    const uint32_t n = static_cast<uint32_t>(indices.size());
    return CallNamed("game::SkinCreate", {n, bones, PlantBytes(w.data(), 16 * n),
                                          PlantBytes(indices.data(), 4 * n), 0});
  }
  // Takes w directly, so a test can build a stream with another width than the one preparation
  // chose.
  uint32_t Build(uint32_t skin, uint32_t vertices, uint32_t w) {
    return CallRegs("game::SkinBuildWeightBuffer", {{Reg::kEcx, vertices}, {Reg::kEdx, w}}, {skin});
  }
  // Looks up the fake device's memory for the skin's current buffer and returns a copy. The lookup
  // throws if the handle is not one the fixture created.
  std::vector<uint8_t> BufferBytes(uint32_t skin, uint32_t size) {
    const uint32_t data = buffer_data.at(SkinRecord(skin).weight_buffer());
    return std::vector<uint8_t>(mem + data, mem + data + size);
  }
  uint32_t Byte(float w) { return CallNamed("game::SkinWeightToByte", {FloatWord(w)}); }
};

// Covers the dense numbering, the inverse table and the values that unused entries end up with.
TEST_F(SkinDeviceData, PreparationRenumbersTheBonesThatCarryWeight) {
  const uint32_t geometry = NewGeometryOf(3, 0);
  // Bones 7 and 3 carry weight 0; bone 9 only weight 1; bone 5 never.
  const uint32_t skin = SkinWith({0x00000507, 0x00000903, 0x00000507},
                                 {{{1, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}}, {{1, 0, 0, 0}}}, 10);
  // Attaching the skin is what runs the preparation; the test never calls it by name.
  CallNamed("game::GeometrySetSkin", {geometry, skin});
  const game::Skin s = SkinRecord(skin);
  EXPECT_EQ(s32{s.used_bones()}, 3);
  // Vertex 1 uses weights 0 and 1, so the highest position in use asks for two.
  EXPECT_EQ(s32{s.weights_per_vertex()}, 2);
  EXPECT_EQ(s32{s.slot_table()[0]}, 3);
  EXPECT_EQ(s32{s.slot_table()[1]}, 7);
  EXPECT_EQ(s32{s.slot_table()[2]}, 9);
  // Slots past the three used bones keep -1.
  EXPECT_EQ(s32{s.slot_table()[3]}, -1);
  EXPECT_EQ(s32{s.bone_table()[9]}, 2);
  // Bone 5 is named by an index word but carries no weight, so it maps to slot 0 just like bone
  // 200, which no vertex names.
  EXPECT_EQ(s32{s.bone_table()[5]}, 0);
  EXPECT_EQ(s32{s.bone_table()[200]}, 0);
  // Preparation leaves the buffer to be made later, by the instance callback.
  EXPECT_EQ(u32{s.weight_buffer()}, 0u);

  // Only weight 0 anywhere: the smallest count on offer that is at least one.
  const uint32_t single =
      SkinWith({0x0102, 0x0304, 0x0102}, {{{1, 1, 0, 0}}, {{1, 0, 0, 0}}, {{1, 0, 0, 0}}}, 5);
  // Clears the second weight of vertex 0 through the record's weights pointer before the skin is
  // attached, which leaves weight 0 as the only one in use.
  env().Store<u32>(env().Load<u32>(single + 12) + 4, 0);
  const uint32_t other = NewGeometryOf(3, 0);
  CallNamed("game::GeometrySetSkin", {other, single});
  EXPECT_EQ(s32{SkinRecord(single).weights_per_vertex()}, 1);
  // These are bones 2 and 4, the low bytes of 0x0102 and 0x0304; bone 1 lost its weight in the
  // store above.
  EXPECT_EQ(s32{SkinRecord(single).used_bones()}, 2);
  CallNamed("game::GeometryDestroy", {other});
  CallNamed("game::GeometryDestroy", {geometry});
}

// Checks the packed layout byte by byte for two widths over the same skin.
TEST_F(SkinDeviceData, TheStreamHoldsTheFirstByteAsTheRestOfTheWhole) {
  const uint32_t geometry = NewGeometryOf(2, 0);
  const uint32_t skin =
      SkinWith({0x0100, 0x00020001}, {{{0.6f, 0.4f, 0, 0}}, {{0.5f, 0, 0.5f, 0}}}, 3);
  CallNamed("game::GeometrySetSkin", {geometry, skin});
  const uint32_t b04 = Byte(0.4f);
  EXPECT_EQ(b04, 102u);  // 0.4 x 255 + 0.5, truncated
  EXPECT_EQ(Build(skin, 2, 2), 1u);
  EXPECT_EQ(s32{SkinRecord(skin).weight_stride()}, 6);
  const std::vector<uint8_t> two = BufferBytes(skin, 12);
  const game::Skin s = SkinRecord(skin);
  const uint8_t p0 = static_cast<uint8_t>(3 * s.bone_table()[0]);
  const uint8_t p1 = static_cast<uint8_t>(3 * s.bone_table()[1]);
  // Two weight bytes come first, 153 and 102, then the two offsets, low byte first. Bones 0, 1 and
  // 2 are all used and keep their numbers, so the offsets are 0 and 3.
  EXPECT_EQ(std::vector<uint8_t>(two.begin(), two.begin() + 6),
            (std::vector<uint8_t>{static_cast<uint8_t>(255 - b04), static_cast<uint8_t>(b04), p0, 0,
                                  p1, 0}));
  // W = 3 over (0.5, 0, 0.5, 0): two weights count, so only the converted 0 is summed.
  EXPECT_EQ(Build(skin, 2, 3), 1u);
  // With W = 3 a vertex takes 9 bytes, so the second vertex starts at byte 9.
  const std::vector<uint8_t> three = BufferBytes(skin, 18);
  const uint8_t b0 = static_cast<uint8_t>(Byte(0.0f));
  EXPECT_EQ(three[9], static_cast<uint8_t>(255 - b0));
  EXPECT_EQ(three[10], b0);
  EXPECT_EQ(three[11], static_cast<uint8_t>(Byte(0.5f)));
  CallNamed("game::GeometryDestroy", {geometry});
}

// Follows the callback through a full build, a rebuild, an update and a refused buffer.
TEST_F(SkinDeviceData, TheInstanceCallbackBuildsBothStreamsOrFailsWithNoBuffer) {
  const uint32_t geometry = NewGeometryOf(3, 0);
  const uint32_t skin = SkinWith({0, 0, 0}, {{{1, 0, 0, 0}}, {{1, 0, 0, 0}}, {{1, 0, 0, 0}}}, 1);
  CallNamed("game::GeometrySetSkin", {geometry, skin});
  const uint32_t part = NewPart();
  CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
  // One block holds the header and a single mesh right behind it, so the mesh range set below has
  // exactly one entry.
  const uint32_t header = Allocate(game::InstanceHeader::kSize + game::InstanceMesh::kSize);
  const game::InstanceHeader h = env()[Guest<game::InstanceHeader>{header}];
  h.vertex_count() = 3;
  h.first_mesh() = header + game::InstanceHeader::kSize;
  h.end_mesh() = header + game::InstanceHeader::kSize + game::InstanceMesh::kSize;
  log.clear();
  EXPECT_EQ(CallNamed("game::SkinInstance", {part, header, 0}), 1u);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "build vertices 0 0");
  // Three vertices with one weight each take 3 x 3 bytes.
  EXPECT_EQ(log[2], "create buffer 9");
  EXPECT_EQ(env().Load<u32>(h.first_mesh() + 20), 0x101u);
  log.clear();
  EXPECT_EQ(CallNamed("game::SkinInstance", {part, header, 1}), 1u);
  EXPECT_EQ(CallNamed("game::SkinUpdateInstance", {part, header}), 1u);
  // Neither the rebuild nor the update creates a buffer or touches the shaders; the last number
  // logged is the rebuild flag.
  EXPECT_EQ(log, (std::vector<std::string>{"build vertices 0 1", "build vertices 0 1"}));

  // Drops the buffer of the first build, so the refused one below starts from a skin that holds
  // none.
  CallNamed("game::SkinReleaseDeviceData", {geometry});
  refuse_buffers = true;
  EXPECT_EQ(CallNamed("game::SkinInstance", {part, header, 0}), 0u);
  EXPECT_EQ(u32{SkinRecord(skin).weight_buffer()}, 0u);
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::GeometryDestroy", {geometry});
}

// The wrappers take the length, or the buffer in ecx and the flags in eax, in registers
// and remove their stack words (the call checks the pop against the row).
TEST_F(SkinDeviceData, TheDeviceWrappersTakeRegistersAndPopTheirWords) {
  // The refused round runs the same calls and expects the error code in place of 0.
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    refuse_buffers = refuse;
    log.clear();
    // The out words start at a nonzero value so that the 0 stored on refusal can be told from no
    // store at all.
    const uint32_t out4 = PlantWords({0xAAAA}), out3 = PlantWords({0xAAAA});
    const uint32_t failed = refuse ? game::kOutOfMemoryResult : 0;
    EXPECT_EQ(CallRegs("game::DeviceCreateVertexBufferAt4", {{Reg::kEax, 96}}, {1, 2, 3, out4}),
              failed);
    EXPECT_EQ(CallRegs("game::DeviceCreateVertexBufferAt3", {{Reg::kEax, 48}}, {1, 2, out3}),
              failed);
    EXPECT_EQ(log, (std::vector<std::string>{"create buffer 96", "create buffer 48"}));
    if (refuse) {
      EXPECT_EQ(env().Load<u32>(out4), 0u);
      // There is no buffer to lock in the refused round.
      continue;
    }
    const uint32_t buffer = env().Load<u32>(out4);
    const uint32_t data = buffer_data.at(buffer);
    EXPECT_EQ(buffer_data.count(env().Load<u32>(out3)), 1u);
    for (const char* name :
         {"game::DeviceLockBufferOffset", "game::DeviceLockBufferOffsetAddress"}) {
      SCOPED_TRACE(name);
      const uint32_t out = PlantWords({0});
      // Offset 24 must show up in the address, while the size of 8 has no effect on it.
      const uint32_t result =
          CallRegs(name, {{Reg::kEcx, buffer}, {Reg::kEax, 0x80}}, {24, 8, out});
      EXPECT_EQ(env().Load<u32>(out), data + 24);
      // Both wrappers store the address; only the second returns it, the first returning 0 for
      // success.
      EXPECT_EQ(result, std::string(name) == "game::DeviceLockBufferOffset" ? 0u : data + 24);
    }
  }
}

// Shares one written chunk between the round trip and the refusals.
class SkinNativeChunk : public SkinDeviceData {
 protected:
  // A prepared skin of 2 bones over 100 vertices with W = 2, written as its native chunk.
  std::vector<uint8_t> Written() {
    const uint32_t geometry = NewGeometryOf(100, 0);
    std::vector<uint32_t> indices(100, 0x0100);
    std::vector<std::array<float, 4>> weights(100, {{0.75f, 0.25f, 0, 0}});
    const uint32_t skin = SkinWith(indices, weights, 2);
    // Two matrices of 16 floats, each float equal to its index, so a shifted copy would show.
    for (uint32_t i = 0; i < 32; ++i)
      env().Store<f32>(SkinRecord(skin).bone_matrices() + 4 * i, static_cast<float>(i));
    CallNamed("game::GeometrySetSkin", {geometry, skin});
    // The writer copies the weight bytes out of the buffer, so it has to be built before the chunk
    // is written.
    Build(skin, 100, 2);
    // 2084 fixed bytes, 100 vertices of 6 bytes and 2 matrices of 64.
    EXPECT_EQ(CallNamed("game::SkinNativeStreamSize", {geometry}), 2812u);
    const uint32_t out = OpenMemoryWrite();
    EXPECT_EQ(CallNamed("game::SkinNativeStreamWrite", {out, geometry}), out);
    std::vector<uint8_t> bytes = CloseMemory(out);
    CallNamed("game::GeometryDestroy", {geometry});
    return bytes;
  }
  uint32_t Read(const std::vector<uint8_t>& bytes, uint32_t geometry) {
    const uint32_t in = OpenMemoryRead(bytes);
    const uint32_t result = CallNamed("game::SkinNativeStreamRead", {in, geometry});
    Close(in);
    return result;
  }
};

// The size announced, the bytes written and the record read back must all agree.
TEST_F(SkinNativeChunk, RoundTripsAndKeepsItsTablesOnANativeGeometry) {
  const std::vector<uint8_t> bytes = Written();
  ASSERT_EQ(bytes.size(), 2812u);
  uint32_t tag = 0;
  // The tag follows the 12-byte chunk header.
  std::memcpy(&tag, bytes.data() + 12, 4);
  EXPECT_EQ(tag, 5u);
  // The vertex count has to match the writer's, because the reader sizes the weight bytes from the
  // geometry and the stream holds no count of its own.
  const uint32_t native = NewGeometryOf(100, game::kGeometryNative);
  EXPECT_NE(Read(bytes, native), 0u);
  const uint32_t skin = SkinOf(native);
  ASSERT_NE(skin, 0u);
  const game::Skin s = SkinRecord(skin);
  EXPECT_EQ(s32{s.used_bones()}, 2);
  EXPECT_EQ(s32{s.weights_per_vertex()}, 2);
  EXPECT_EQ(s32{s.weight_stride()}, 6);
  EXPECT_EQ(s.bone_matrices() % 16, 0u);
  EXPECT_EQ(env().Load<f32>(s.bone_matrices() + 4 * 31), 31.0f);
  // The weight bytes start after the 2084 fixed bytes and run for 600; the matrices fill the last
  // 128.
  EXPECT_EQ(BufferBytes(skin, 600),
            std::vector<uint8_t>(bytes.begin() + 2084, bytes.begin() + 2684));
  CallNamed("game::GeometryDestroy", {native});
}

TEST_F(SkinNativeChunk, RefusesPalettesThatReachPastTheBones) {
  const std::vector<uint8_t> bytes = Written();
  struct Case {
    const char* what;
    uint32_t at, value;
  };
  // Offsets count from the chunk header: the tag is at 12, the bone count at 16, the slot table at
  // 20 and the used bone count 2048 bytes after that. Each case overwrites one word and leaves the
  // rest valid.
  const Case cases[] = {
      {"257 used bones", 12 + 8 + 2048, 257},
      {"a slot naming bone B", 12 + 8 + 4, 2},
      {"a negative bone count", 12 + 4, 0xFFFFFFFF},
      {"another tag", 12, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> changed = bytes;
    std::memcpy(changed.data() + c.at, &c.value, 4);
    const uint32_t native = NewGeometryOf(100, game::kGeometryNative);
    // Counted after the geometry exists, so only blocks left behind by the failed read would raise
    // the number.
    const uint32_t live = LiveBlocks();
    EXPECT_EQ(Read(changed, native), 0u);
    EXPECT_EQ(SkinOf(native), 0u);
    EXPECT_LE(LiveBlocks(), live + 1);  // the planted stream bytes
    CallNamed("game::GeometryDestroy", {native});
  }
}

}  // namespace
}  // namespace qv::skin_device_data_test
