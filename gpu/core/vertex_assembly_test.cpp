#include "gpu/core/vertex_assembly.h"

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "gpu/core/testing/vertex_streams.h"
#include "gpu/core/vertex_layout.h"

namespace qv::gpu::vertex_assembly_test {
namespace {

const uint8_t* Bytes(const uint16_t* indices) {
  return reinterpret_cast<const uint8_t*>(indices);
}

using Assembly = testing::VertexStreams;

std::vector<uint32_t> IndexList(const AssembledVertices& d) {
  return {d.index_list.begin(), d.index_list.end()};
}

TEST_F(Assembly, EveryPrimitiveTypeGetsItsIndexListOnTheCpuPath) {
  // A stride that is not a multiple of 4 sends every draw through the CPU path, where
  // every primitive type is drawn from a list.
  state.vertex_shader_handle = 0x002;
  Bind(0, 14);
  struct Case {
    uint32_t primitive, count;
    uint8_t topology;
    std::vector<uint32_t> indices;
  };
  const Case cases[] = {
      {1, 3, kTopologyPoints, {0, 1, 2}},
      {2, 5, kTopologyLines, {0, 1, 2, 3}},
      {3, 2, kTopologyLines, {0, 1}},
      {3, 3, kTopologyLines, {0, 1, 1, 2, 2, 0}},
      {4, 3, kTopologyLines, {0, 1, 1, 2}},
      {5, 7, kTopologyTriangles, {0, 1, 2, 3, 4, 5}},
      {6, 5, kTopologyTriangles, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
      {7, 5, kTopologyTriangles, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {8, 6, kTopologyTriangles, {0, 1, 2, 0, 2, 3}},
      {9, 6, kTopologyTriangles, {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}},
      {10, 4, kTopologyTriangles, {0, 1, 2, 0, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "primitive " << c.primitive << " count " << c.count);
    ASSERT_TRUE(AssembleVertices(mem, state, c.primitive, 0, c.count, nullptr, draw));
    EXPECT_EQ(draw.topology, c.topology);
    EXPECT_FALSE(draw.strip);
    EXPECT_EQ(IndexList(draw), c.indices);
    EXPECT_EQ(draw.indices, draw.index_list.data());
    EXPECT_FALSE(draw.indices16);
    EXPECT_EQ(draw.index_count, c.indices.size());
    EXPECT_EQ(draw.vertex_count, c.count);
  }
  // Too short to give any entry: left out.
  EXPECT_FALSE(AssembleVertices(mem, state, 3, 0, 1, nullptr, draw));
  EXPECT_FALSE(AssembleVertices(mem, state, 5, 0, 2, nullptr, draw));
}

TEST_F(Assembly, DirectDrawsKeepTheHostTopologiesAndListTheOthers) {
  state.vertex_shader_handle = 0x142;  // position, diffuse, one texture set: stride 24
  uint8_t* v = Bind(0, 0);
  ASSERT_TRUE(AssembleVertices(mem, state, 6, 3, 4, nullptr, draw));
  EXPECT_EQ(draw.topology, kTopologyTriangles);
  EXPECT_TRUE(draw.strip);
  EXPECT_EQ(draw.draw_count, 4u);
  EXPECT_EQ(draw.indices, nullptr);
  EXPECT_EQ(draw.buffer_count, 1u);
  EXPECT_EQ(draw.buffers[0].data, v + 3 * 24);  // the stride of 0 is the layout's
  EXPECT_EQ(draw.buffers[0].stride, 24u);
  EXPECT_EQ(draw.buffers[0].size, 4u * 24);
  EXPECT_EQ(draw.attribute_mask, (1u << 0) | (1u << 3) | (1u << 9));
  EXPECT_EQ(draw.inputs[0].format, dxgi::kR32G32B32Float);
  EXPECT_EQ(draw.inputs[3].format, dxgi::kB8G8R8A8Unorm);
  EXPECT_EQ(draw.inputs[3].offset, 12u);
  EXPECT_EQ(draw.inputs[9].format, dxgi::kR32G32Float);
  EXPECT_EQ(draw.inputs[9].offset, 16u);
  EXPECT_EQ(draw.input_kinds, 0u);
  EXPECT_FALSE(draw.pretransformed);

  ASSERT_TRUE(AssembleVertices(mem, state, 7, 10, 5, nullptr, draw));
  EXPECT_EQ(IndexList(draw), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
  EXPECT_EQ(draw.indices, draw.index_list.data());
  ASSERT_TRUE(AssembleVertices(mem, state, 8, 0, 6, nullptr, draw));
  EXPECT_EQ(IndexList(draw), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  ASSERT_TRUE(AssembleVertices(mem, state, 3, 0, 2, nullptr, draw));
  EXPECT_EQ(IndexList(draw), (std::vector<uint32_t>{0, 1}));
  ASSERT_TRUE(AssembleVertices(mem, state, 3, 0, 3, nullptr, draw));
  EXPECT_EQ(IndexList(draw), (std::vector<uint32_t>{0, 1, 1, 2, 2, 0}));

  // Too short for its primitive: left out without a message.
  app::testing::LogCapture log;
  EXPECT_FALSE(AssembleVertices(mem, state, 6, 0, 2, nullptr, draw));
  EXPECT_FALSE(AssembleVertices(mem, state, 2, 0, 1, nullptr, draw));
  EXPECT_FALSE(AssembleVertices(mem, state, 7, 0, 2, nullptr, draw));
  EXPECT_FALSE(log.Has("gpu:"));

  state.vertex_shader_handle = 0x104;  // screen-space positions
  ASSERT_TRUE(AssembleVertices(mem, state, 5, 0, 3, nullptr, draw));
  EXPECT_TRUE(draw.pretransformed);
  EXPECT_EQ(draw.inputs[0].format, dxgi::kR32G32B32A32Float);
}

TEST_F(Assembly, IndexedDrawsPointAtTheirRangeOrGatherFewVertices) {
  state.vertex_shader_handle = 0x142;
  uint8_t* v = Bind(0, 24);
  for (uint32_t i = 0; i < 6000; ++i) std::memset(v + 24 * i, static_cast<int>(i % 251), 24);

  // A range close to its count: the guest's indices on a buffer from the lowest vertex.
  const uint16_t close[] = {12, 10, 11};
  ASSERT_TRUE(AssembleVertices(mem, state, 5, 0, 3, Bytes(close), draw));
  EXPECT_EQ(draw.indices, static_cast<const void*>(close));
  EXPECT_TRUE(draw.indices16);
  EXPECT_EQ(draw.index_count, 3u);
  EXPECT_EQ(draw.base_vertex, -10);
  EXPECT_EQ(draw.vertex_count, 3u);
  EXPECT_EQ(draw.buffers[0].data, v + 10 * 24);
  EXPECT_EQ(draw.buffers[0].size, 3u * 24);

  // The base vertex index moves the buffer, not the indices.
  state.base_vertex_index = 100;
  ASSERT_TRUE(AssembleVertices(mem, state, 5, 0, 3, Bytes(close), draw));
  EXPECT_EQ(draw.buffers[0].data, v + 110 * 24);
  EXPECT_EQ(draw.base_vertex, -10);
  state.base_vertex_index = 0;

  // {100, 5000}: a span of 4901 > 2 x 4 + 1024, so both vertices are gathered in order.
  const uint16_t far[] = {5000, 100};
  ASSERT_TRUE(AssembleVertices(mem, state, 2, 0, 2, Bytes(far), draw));
  EXPECT_EQ(draw.indices, nullptr);
  EXPECT_EQ(draw.draw_count, 2u);
  EXPECT_EQ(draw.vertex_count, 2u);
  EXPECT_EQ(draw.buffers[0].data, draw.gathered[0].data());
  ASSERT_EQ(draw.buffers[0].size, 48u);
  EXPECT_EQ(std::memcmp(draw.gathered[0].data(), v + 5000 * 24, 24), 0);
  EXPECT_EQ(std::memcmp(draw.gathered[0].data() + 24, v + 100 * 24, 24), 0);

  // A fan over gathered vertices lists draw positions; one over its range lists indices
  // less the lowest.
  const uint16_t fan_far[] = {5000, 100, 3000, 4000};
  ASSERT_TRUE(AssembleVertices(mem, state, 7, 0, 4, Bytes(fan_far), draw));
  EXPECT_EQ(IndexList(draw), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(std::memcmp(draw.gathered[0].data() + 2 * 24, v + 3000 * 24, 24), 0);
  const uint16_t fan_close[] = {7, 5, 9, 8};
  ASSERT_TRUE(AssembleVertices(mem, state, 7, 0, 4, Bytes(fan_close), draw));
  EXPECT_EQ(IndexList(draw), (std::vector<uint32_t>{2, 0, 4, 2, 4, 3}));
  EXPECT_EQ(draw.buffers[0].data, v + 5 * 24);
  EXPECT_EQ(draw.vertex_count, 5u);
}

TEST_F(Assembly, StreamsShareOneBufferPerStream) {
  Declare({{0, {0, 0, 0x32}}, {3, {1, 4, 0x40}}, {2, {1, 8, 0x31}}, {7, {0, 12, 0x12}}});
  uint8_t* s0 = Bind(0, 16);
  uint8_t* s1 = Bind(1, 16);
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 2, 5, nullptr, draw));
  EXPECT_EQ(draw.buffer_count, 2u);
  EXPECT_EQ(draw.buffers[0].data, s0 + 32);
  EXPECT_EQ(draw.buffers[1].data, s1 + 32);
  EXPECT_EQ(draw.inputs[0].buffer, 0u);
  EXPECT_EQ(draw.inputs[7].buffer, 0u);
  // Register 2 comes before register 3 in register order, so stream 1 is made second.
  EXPECT_EQ(draw.inputs[2].buffer, 1u);
  EXPECT_EQ(draw.inputs[3].buffer, 1u);
  EXPECT_EQ(draw.inputs[2].format, dxgi::kR16G16B16A16Snorm);
  EXPECT_EQ(draw.input_kinds, uint64_t{static_cast<uint8_t>(VertexConversion::kPadW)} << (4 * 2));
}

TEST_F(Assembly, MisalignedInputsAndStridesConvertOnTheCpu) {
  app::testing::LogCapture log(1);
  // 0x12 at offset 6 (host size 4) fails the alignment test.
  Declare({{0, {0, 0, 0x12}}, {1, {0, 6, 0x12}}});
  uint8_t* v = Bind(0, 12);
  PutFloats(v, {1});
  PutFloats(v + 6, {2});
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 0, 1, nullptr, draw));
  EXPECT_TRUE(log.Has("vertex: converted on the CPU: v1 type 12 offset 6 stride 12"));
  EXPECT_EQ(draw.buffer_count, 1u);
  EXPECT_EQ(draw.buffers[0].data, reinterpret_cast<const uint8_t*>(draw.vertex_floats.data()));
  EXPECT_EQ(draw.buffers[0].stride, 32u);
  EXPECT_EQ(draw.buffers[0].size, 32u);
  EXPECT_EQ(draw.inputs[0].format, 2u);
  EXPECT_EQ(draw.inputs[1].format, 2u);
  EXPECT_EQ(draw.inputs[1].offset, 16u);
  EXPECT_EQ(draw.input_kinds, 0u);
  EXPECT_EQ(draw.vertex_floats, (std::vector<float>{1, 0, 0, 1, 2, 0, 0, 1}));

  // A stride that is not a multiple of 4 converts too; a three-component normalized
  // short reads as (x, y, z, 1) either way.
  Declare({{0, {0, 0, 0x31}}});
  Bind(0, 6);
  const int16_t shorts[] = {32767, -32767, 0, -32768, 16384, 1};
  std::memcpy(v, shorts, sizeof shorts);
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 0, 2, nullptr, draw));
  EXPECT_TRUE(log.Has("vertex: converted on the CPU: v0 type 31 offset 0 stride 6"));
  ASSERT_EQ(draw.vertex_floats.size(), 8u);
  EXPECT_EQ(draw.vertex_floats[0], 1.0f);
  EXPECT_EQ(draw.vertex_floats[1], -1.0f);
  EXPECT_EQ(draw.vertex_floats[2], 0.0f);
  EXPECT_EQ(draw.vertex_floats[3], 1.0f);
  EXPECT_EQ(draw.vertex_floats[4], -1.0f);  // -32768 / 32767 held at -1
  EXPECT_FLOAT_EQ(draw.vertex_floats[5], 16384 / 32767.0f);
  EXPECT_EQ(draw.vertex_floats[7], 1.0f);

  Bind(0, 8);
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 0, 2, nullptr, draw));
  EXPECT_EQ(draw.inputs[0].format, dxgi::kR16G16B16A16Snorm);
  EXPECT_EQ(draw.input_kinds, static_cast<uint8_t>(VertexConversion::kPadW));
}

TEST_F(Assembly, TheCpuPathConvertsEachKind) {
  Declare({{0, {0, 0, 0x72}},
           {1, {0, 12, 0x40}},
           {2, {0, 16, 0x16}},
           {3, {0, 20, 0x24}},
           {4, {0, 22, 0x25}},  // misaligned: the reason for the CPU path
           {5, {0, 26, 0x22}},
           {6, {0, 34, 0x13}}});  // kind 3: no host data
  uint8_t* v = Bind(0, 40);
  PutFloats(v, {5, 6, 2});
  const uint8_t bgra[] = {0, 51, 102, 255};
  std::memcpy(v + 12, bgra, 4);
  const uint32_t normal = 0x3FF;
  std::memcpy(v + 16, &normal, 4);
  v[20] = 255, v[21] = 0;
  const int16_t ints[] = {-7, 300};
  std::memcpy(v + 22, ints, 4);
  PutFloats(v + 26, {0.25f, 0.5f});
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 0, 1, nullptr, draw));
  const std::vector<float> expected = {
      5,     6,    0, 2,  // x, y, w as x, y, 0, w
      0.4f,  0.2f, 0, 1,  // B, G, R, A bytes as R, G, B, A
      1,     0,    0, 1,  // packed normal
      1,     0,    0, 1,  // bytes / 255
      -7,    300,  0, 1,  // shorts unscaled
      0.25f, 0.5f, 0, 1,  // two floats
      0,     0,    0, 1,  // nothing the host knows
  };
  ASSERT_EQ(draw.vertex_floats.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FLOAT_EQ(draw.vertex_floats[i], expected[i]) << "float " << i;
  }
}

TEST_F(Assembly, PackedNormalFieldsAreSignExtended) {
  Declare({{0, {0, 0, 0x16}}});
  uint8_t* v = Bind(0, 6);  // not a multiple of 4: converted
  const uint32_t words[] = {0x3FF, 0x7FF, 0x80000000u, 0x003FF800u};
  for (int i = 0; i < 4; ++i) std::memcpy(v + 6 * i, &words[i], 4);
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 0, 4, nullptr, draw));
  ASSERT_EQ(draw.vertex_floats.size(), 16u);
  const std::vector<float> expected = {1,
                                       0,
                                       0,
                                       1,
                                       -1 / 1023.0f,
                                       0,
                                       0,
                                       1,
                                       0,
                                       0,
                                       -1,
                                       1,  // -512 / 511, held at -1
                                       0,
                                       -1 / 1023.0f,
                                       0,
                                       1};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FLOAT_EQ(draw.vertex_floats[i], expected[i]) << "float " << i;
  }
}

TEST_F(Assembly, ConvertsTheWholeRangeOrOnlyTheDrawnVertices) {
  Declare({{0, {0, 0, 0x12}}});
  uint8_t* v = Bind(0, 6);
  for (int i = 0; i < 400; ++i) {
    const float f = static_cast<float>(i);
    std::memcpy(v + 6 * i, &f, 4);
  }
  state.base_vertex_index = 10;
  const uint16_t close[] = {5, 3, 7};  // span 5 <= 2 x 3 + 64: the range 13..17
  ASSERT_TRUE(AssembleVertices(mem, state, 5, 0, 3, Bytes(close), draw));
  EXPECT_EQ(draw.vertex_count, 5u);
  EXPECT_EQ(draw.vertex_floats[0], 13.0f);
  EXPECT_EQ(draw.vertex_floats[16], 17.0f);
  EXPECT_EQ(IndexList(draw), (std::vector<uint32_t>{2, 0, 4}));

  const uint16_t far[] = {300, 0, 100};  // span 301: only the three, in draw order
  ASSERT_TRUE(AssembleVertices(mem, state, 5, 0, 3, Bytes(far), draw));
  EXPECT_EQ(draw.vertex_count, 3u);
  EXPECT_EQ(draw.vertex_floats[0], 310.0f);
  EXPECT_EQ(draw.vertex_floats[4], 10.0f);
  EXPECT_EQ(draw.vertex_floats[8], 110.0f);
  EXPECT_EQ(IndexList(draw), (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(Assembly, DrawsThatCannotBeAssembledAreLeftOutWithTheirReason) {
  app::testing::LogCapture log;
  state.vertex_shader_handle = 0x142;
  Bind(0, 24);
  EXPECT_FALSE(AssembleVertices(mem, state, 5, 0, 0, nullptr, draw));
  EXPECT_FALSE(AssembleVertices(mem, state, 11, 0, 3, nullptr, draw));
  EXPECT_FALSE(AssembleVertices(mem, state, 0, 0, 3, nullptr, draw));
  // More than the console could feed: refused before anything is sized by it.
  EXPECT_FALSE(AssembleVertices(mem, state, 5, 0, 0x1000001, nullptr, draw));
  EXPECT_TRUE(log.Has("gpu: draw left out: count 0 prim 5"));
  EXPECT_TRUE(log.Has("gpu: draw left out: count 3 prim 11"));
  EXPECT_TRUE(log.Has("gpu: draw left out: count 3 prim 0"));
  EXPECT_TRUE(log.Has("gpu: draw left out: count 16777217 prim 5"));
  // The first four only.
  EXPECT_FALSE(AssembleVertices(mem, state, 9, 0, 0, nullptr, draw));
  EXPECT_FALSE(log.Has("count 0 prim 9"));
  EXPECT_EQ(draw.vertex_floats.capacity(), 0u);

  state.vertex_shader_handle = 0x45;  // a programmable handle with no record
  EXPECT_FALSE(AssembleVertices(mem, state, 5, 0, 3, nullptr, draw));
  EXPECT_TRUE(log.Has("gpu: draw left out: no vertex layout (shader handle 00000045)"));

  state.vertex_shader_handle = 0x000;  // position field 0 and nothing else
  EXPECT_FALSE(AssembleVertices(mem, state, 5, 0, 3, nullptr, draw));
  EXPECT_TRUE(log.Has("gpu: draw left out: the vertex shader reads no inputs (handle 00000000)"));
  state.vertex_shader_handle = 0x142;
  state.streams[0].address = 0;  // fed registers need a bound stream
  EXPECT_FALSE(AssembleVertices(mem, state, 5, 0, 3, nullptr, draw));
  EXPECT_TRUE(log.Has("reads no inputs (handle 00000142)"));
}

TEST_F(Assembly, DrawsFromMemoryThatIsGoneAreLeftOut) {
  app::testing::LogCapture log(1);
  state.vertex_shader_handle = 0x142;
  // The header's page was freed.
  Bind(0, 24);
  state.streams[0].address = kFreedPage + 0x10;
  EXPECT_FALSE(AssembleVertices(mem, state, 5, 0, 3, nullptr, draw));
  EXPECT_TRUE(log.Has(
      "gpu: a draw from a vertex buffer no longer in memory (freed) left out (3 vertices)"));

  // The header is there but its data run into a page that is not.
  Bind(0, 24, kVirtualEnd - 48);
  EXPECT_TRUE(AssembleVertices(mem, state, 2, 0, 2, nullptr, draw));
  EXPECT_FALSE(AssembleVertices(mem, state, 2, 0, 3, nullptr, draw));
  const uint16_t span[] = {0, 9};
  EXPECT_FALSE(AssembleVertices(mem, state, 2, 0, 2, Bytes(span), draw));
  EXPECT_TRUE(log.Has("left out (10 vertices)"));

  // A base vertex index that would wrap past 4 GB does not read from the bottom.
  Bind(0, 24, 0xFFFFFF00u);
  state.base_vertex_index = 0xFFFFFFF0u;
  const uint16_t wrap[] = {0, 1};
  EXPECT_FALSE(AssembleVertices(mem, state, 2, 0, 2, Bytes(wrap), draw));
}

TEST_F(Assembly, ConvertingChecksTheBytesTheInputsReadPastTheStride) {
  // Four floats at offset 2 with a stride of 4: each element reads 14 bytes past the next
  // vertex's start, beyond the stride x span range.
  Declare({{0, {0, 2, 0x42}}});
  Bind(0, 4, kVirtualEnd - 8);
  app::testing::LogCapture log(1);
  EXPECT_FALSE(AssembleVertices(mem, state, 1, 0, 2, nullptr, draw));
  EXPECT_TRUE(log.Has("(freed) left out (2 vertices)"));
  Bind(0, 4, kVirtualEnd - 32);
  EXPECT_TRUE(AssembleVertices(mem, state, 1, 0, 2, nullptr, draw));
}

TEST_F(Assembly, TwoThreadsNeverPrintMoreThanTheBudget) {
  app::testing::LogCapture log(1);
  state.vertex_shader_handle = 0x142;
  Bind(0, 24);
  Declare({{0, {0, 6, 0x12}}});
  DeviceState converted = state;
  state.vertex_shader_handle = 0x142;
  auto run = [&](const DeviceState* s) {
    AssembledVertices mine;
    for (int i = 0; i < 200; ++i) {
      AssembleVertices(mem, *s, 5, 0, 0, nullptr, mine);
      AssembleVertices(mem, *s, 1, 0, 3, nullptr, mine);
    }
  };
  std::thread a(run, &state), b(run, &converted), c(run, &converted);
  a.join(), b.join(), c.join();
  EXPECT_EQ(log.Count("gpu: draw left out: count 0 prim 5"), 4u);
  EXPECT_EQ(log.Count("vertex: converted on the CPU"), 32u);
}

}  // namespace
}  // namespace qv::gpu::vertex_assembly_test
