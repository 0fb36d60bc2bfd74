/*
 * Calls Begin and End as the game would, writes the vertex-data methods into the push buffer
 * between them, and inspects the draws that result. The fixture records each draw with the device
 * state it ran under, so a test can look at the derived layout after End has put the game's own
 * shader back. Vertices come from register writes alone, and a write of register 0 is what
 * completes one. Two tests set the collected state or the current shader directly, to reach the
 * text formatter and the record table.
 */
#include "d3d/immediate.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "d3d/device.h"
#include "d3d/push_buffer.h"
#include "d3d/testing/draw_fixture.h"
#include "d3d/testing/library_words.h"
#include "gpu/core/vertex_assembly.h"

namespace qv::d3d::immediate_test {
namespace {

using namespace testing::words;

constexpr auto kBegin = Stdcall<hle_D3DDevice_Begin, Entry::kRuntime>;
constexpr auto kEnd = Stdcall<hle_D3DDevice_End, Entry::kRuntime>;
// The same word as LibraryData::state_flags, at offset 8 of the device data.
constexpr uint32_t kStateFlags = kDeviceData + 8;

// Method data is pushed as raw words, so a float goes in by its bit pattern: 1.0f becomes
// 0x3F800000.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class ImmediateTest : public testing::DrawFixture {
 protected:
  void SetUp() override {
    DrawFixture::SetUp();
    const std::lock_guard lock(GetDeviceMutex());
    // GamePushes writes through the library's write position, so a push buffer has to exist before
    // the first primitive.
    ASSERT_NE(AllocatePushBuffer(mem, 0), 0u);
  }

  // Methods the game's own vertex-data calls push: at the write position, which moves on.
  void GamePushes(const std::vector<uint32_t>& words) {
    // Nothing here compares the position with the threshold, so a test must push little enough to
    // fit the buffer.
    const uint32_t at = Load<uint32_t>(mem, kPushPut);
    std::memcpy(mem + at, words.data(), 4 * words.size());
    Store<uint32_t>(mem, kPushPut, at + static_cast<uint32_t>(4 * words.size()));
  }
  // A four-float vertex-data write of register r.
  void Register(uint32_t r, float x, float y, float z, float w) {
    // The header has the word count from bit 18 up and the method below it: register 3 gives
    // 0x100000 | 0x1A30 = 0x101A30, followed by four data words.
    GamePushes({4u << 18 | (0x1A00 + 16 * r), Bits(x), Bits(y), Bits(z), Bits(w)});
  }
  // Register 0 is written last for each vertex because it completes the vertex; written first, it
  // would close the vertex before the second register had its values. Vertex 1 is (1, 2, 3, 1) in
  // register 0 and (11, 21, 31, 41) in the second one.
  void Primitive(uint32_t primitive, uint32_t vertices, uint32_t second_register = 3) {
    CallChecked(kBegin, {primitive});
    for (uint32_t v = 0; v < vertices; ++v) {
      const auto f = static_cast<float>(v);
      Register(second_register, 10 + f, 20 + f, 30 + f, 40 + f);
      Register(0, f, 2 * f, 3 * f, 1);
    }
    CallChecked(kEnd, {});
  }
};

TEST_F(ImmediateTest, BeginVerticesAndEndMakeOneDrawOfTheWrittenRegisters) {
  // Begin adds 0x800 to make 0x1801 and End clears 0x1800, so only bit 0 is left at the end.
  Store<uint32_t>(mem, kStateFlags, 0x1001);
  Primitive(6, 3);
  ASSERT_EQ(draws.size(), 1u);
  const testing::SeenDraw& d = draws[0];
  EXPECT_EQ(d.primitive, 6u);
  EXPECT_EQ(d.count, 3u);
  // Bits 0 and 3 stand for the two registers written; at 16 bytes each they make the stride of 32,
  // with register 3 at offset 16.
  EXPECT_EQ(primitive_state.attribute_mask, 0x9u);
  EXPECT_EQ(d.state.streams[0].stride, 32u);
  const gpu::VertexShader& layout = *d.state.vertex_shader;
  EXPECT_EQ(layout.attributes[0].offset, 0u);
  EXPECT_EQ(layout.attributes[0].format, 0x42u);
  EXPECT_EQ(layout.attributes[3].offset, 16u);
  EXPECT_EQ(layout.attributes[3].stream, 0);
  EXPECT_EQ(layout.attributes[1].stream, -1);
  // The draw sees the handle with its low bit set: 0 becomes 1 here, 0x104 becomes 0x105 in a
  // later test, and the odd 0x41 stays as it is.
  EXPECT_EQ(d.state.vertex_shader_handle, 1u);
  EXPECT_EQ(Read<float>(d.stream0 + 32, 8), (std::vector<float>{1, 2, 3, 1, 11, 21, 31, 41}));
  EXPECT_EQ(Load<uint32_t>(mem, kStateFlags), 0x1u);
  EXPECT_EQ(GetDeviceState()->vertex_shader_handle, 0u);
  EXPECT_FALSE(GetDeviceState()->vertex_shader);

  // The vertex assembler must be able to read the derived layout too, and find the same two
  // registers through it.
  gpu::AssembledVertices out;
  ASSERT_TRUE(gpu::AssembleVertices(mem, d.state, d.primitive, d.first, d.count, nullptr, out));
  EXPECT_EQ(out.attribute_mask, 0x9u);
}

TEST_F(ImmediateTest, BeginSetsItsFlagAndAnEmptyPrimitiveDrawsNothing) {
  CallChecked(kBegin, {5});
  EXPECT_EQ(Load<uint32_t>(mem, kStateFlags), 0x800u);
  CallChecked(kEnd, {});
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(primitive_state.primitive, 0u);
  // A register other than the position never completes a vertex.
  CallChecked(kBegin, {5});
  Register(1, 1, 2, 3, 4);
  Register(1, 1, 2, 3, 4);
  CallChecked(kEnd, {});
  EXPECT_TRUE(draws.empty());
}

TEST_F(ImmediateTest, DerivedRecordsAreKeptByShaderAndMask) {
  Primitive(5, 2);
  // A different vertex count needs no new record, but register 4 in place of 3 changes the mask
  // from 0x9 to 0x11 and so makes a second one.
  Primitive(5, 1);
  EXPECT_EQ(ImmediateShaderCountForTest(), 1u);
  Primitive(5, 1, 4);
  EXPECT_EQ(ImmediateShaderCountForTest(), 2u);
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].state.vertex_shader, draws[1].state.vertex_shader);
  EXPECT_NE(draws[0].state.vertex_shader, draws[2].state.vertex_shader);

  // A programmable shader keeps its program and gets its own record.
  auto shader = std::make_shared<gpu::VertexShader>();
  shader->program = {7, 7, 7, 7};
  shader->type = 3;
  GetDeviceState()->vertex_shader = shader;
  GetDeviceState()->vertex_shader_handle = 0x41;
  Primitive(5, 1);
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(ImmediateShaderCountForTest(), 3u);
  EXPECT_EQ(draws[3].state.vertex_shader->program, shader->program);
  EXPECT_EQ(draws[3].state.vertex_shader->type, 3u);
  EXPECT_EQ(draws[3].state.vertex_shader_handle, 0x41u);
  EXPECT_EQ(GetDeviceState()->vertex_shader, shader);
}

TEST_F(ImmediateTest, PretransformedVerticesAreNamedOnceAndStillDrawn) {
  app::testing::LogCapture log(1);
  GetDeviceState()->vertex_shader_handle = 0x104;
  Primitive(5, 1);
  Primitive(5, 1);
  EXPECT_EQ(draws.size(), 2u);
  EXPECT_EQ(log.Count("d3d: pretransformed immediate mode vertices are not supported"), 1u);
  EXPECT_EQ(draws[0].state.vertex_shader_handle, 0x105u);
}

TEST_F(ImmediateTest, TheVertexTextNamesTheMaskedRegisters) {
  primitive_state.attribute_mask = 0x9;
  AttributeRegisters v{};
  v[0] = {1, 2, 3, 1};
  v[3] = {0.5f, 0, 0, 1};
  // Register 1 has values but no bit in the mask 0x9, so it must stay out of the text.
  v[1] = {9, 9, 9, 9};
  primitive_state.vertices = {v};
  std::string text = "old";
  FormatImmediateVertex(text, 0);
  EXPECT_EQ(text, "r0 1 2 3 1 r3 0.5 0 0 1 ");
}

}  // namespace
}  // namespace qv::d3d::immediate_test
