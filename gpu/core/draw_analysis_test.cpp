#include "gpu/core/draw_analysis.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "gpu/core/testing/vertex_streams.h"
#include "gpu/core/vertex_layout.h"

namespace qv::gpu::draw_analysis_test {
namespace {

const uint8_t* Bytes(const uint16_t* indices) {
  return reinterpret_cast<const uint8_t*>(indices);
}

using DrawAnalysis = testing::VertexStreams;

TEST_F(DrawAnalysis, PointsBecomeSquaresOnlyWithoutIndicesAndWhileTheSwitchIsSet) {
  app::testing::LogCapture log;
  Declare({{0, {0, 0, 0x12}}});
  Bind(0, 6);  // converted: the draw gets an identity list of its own
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 0, 100, nullptr, draw));
  EXPECT_EQ(draw.topology, kTopologyPoints);
  EXPECT_EQ(draw.index_count, 100u);

  SetPointsAsSquaresForTest(true);
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 0, 100, nullptr, draw));
  EXPECT_EQ(draw.topology, kTopologySquares);
  EXPECT_EQ(draw.draw_count, 100u);
  EXPECT_EQ(draw.index_count, 0u);
  EXPECT_EQ(draw.indices, nullptr);
  EXPECT_EQ(draw.base_vertex, 0);
  state.render_states[118] = 1;
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 0, 100, nullptr, draw));
  EXPECT_EQ(log.Count("gpu: points drawn as squares of their size (not sprites)"), 1u);
  EXPECT_FALSE(log.Has("(sprites)"));

  // Indices that are not the identity stay single-pixel points: the guest's own on the
  // direct path, and a list of the CPU path's.
  state.vertex_shader_handle = 0x002;
  Bind(0, 12);
  const uint16_t shuffled[] = {0, 2, 1};
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 0, 3, Bytes(shuffled), draw));
  EXPECT_EQ(draw.topology, kTopologyPoints);
  EXPECT_EQ(draw.indices, static_cast<const void*>(shuffled));
  EXPECT_EQ(draw.index_count, 3u);
  Bind(0, 14);
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 0, 3, Bytes(shuffled), draw));
  EXPECT_EQ(draw.topology, kTopologyPoints);
  EXPECT_EQ(draw.index_count, 3u);
  EXPECT_EQ(log.Count("gpu: an indexed point draw drawn as points (one pixel each)"), 1u);

  // Other topologies are left alone.
  ASSERT_TRUE(AssembleVertices(mem, state, 2, 0, 4, nullptr, draw));
  EXPECT_EQ(draw.topology, kTopologyLines);
  EXPECT_EQ(draw.index_count, 4u);
}

TEST_F(DrawAnalysis, DescribesRegisterZerosBufferBoxAndTextureRange) {
  state.vertex_shader_handle = 0x142;  // position, diffuse, two-float texture set: stride 24
  uint8_t* v = Bind(0, 24);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  PutFloats(v, {1, 2, 3});
  PutFloats(v + 16, {0.5f, 0.25f});
  PutFloats(v + 24, {-4, 5, -6});
  PutFloats(v + 40, {0.75f, 1});
  PutFloats(v + 48, {7, nan, 8});  // bad: x still counts
  PutFloats(v + 64, {0, 0});
  PutFloats(v + 72, {2e7f, -1, -1});  // bad: outside the range, counts nowhere
  PutFloats(v + 88, {0.5f, 0.5f});
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 0, 4, nullptr, draw));
  const uint32_t guest = static_cast<uint32_t>(v - mem);
  char head[64];
  std::snprintf(head, sizeof head, " | v0 %08X stride 24 fmt 6", guest);
  EXPECT_EQ(DescribeDraw(mem, draw), std::string(head) +
                                         " box -4.0 2.0 -6.0 .. 7.0 5.0 3.0 bad 2"
                                         " uv 0.00 0.00 .. 0.75 1.00");

  // Extremes no vertex reached print as 1e30 and -1e30, and the text stops at 255
  // characters.
  state.vertex_shader_handle = 0x10142;  // a three-float texture set
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 0, 1, nullptr, draw));
  draw.buffers[0].size = 12;
  PutFloats(v, {nan, 1, 1});
  const std::string unreached =
      std::string(head) +
      " box 1000000015047466219876688855040.0 1000000015047466219876688855040.0 "
      "1000000015047466219876688855040.0 .. -1000000015047466219876688855040.0 "
      "-1000000015047466219876688855040.0 -1000000015047466219876688855040.0 bad 1";
  EXPECT_EQ(DescribeDraw(mem, draw), (unreached + " uv-reg9 other-format").substr(0, 255));

  // 11 bytes past the offset hold no position: no box. Register 9 in another format.
  draw.buffers[0].size = 11;
  EXPECT_EQ(DescribeDraw(mem, draw), std::string(head) + " uv-reg9 other-format");

  // Without register 9.
  PutFloats(v, {1, 2, 3});
  state.vertex_shader_handle = 0x002;
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 0, 1, nullptr, draw));
  EXPECT_EQ(DescribeDraw(mem, draw),
            std::string(head) + " box 1.0 2.0 3.0 .. 1.0 2.0 3.0 bad 0 uv-reg9 none");

  // A buffer outside the guest space has address 0.
  static const float kHost[4] = {1, 2, 3, 0};
  draw.buffers[0].data = reinterpret_cast<const uint8_t*>(kHost);
  draw.buffers[0].size = 16;
  EXPECT_EQ(DescribeDraw(mem, draw).substr(0, 15), " | v0 00000000 ");
}

TEST_F(DrawAnalysis, DescribesNothingWithoutRegisterZero) {
  Declare({{3, {0, 0, 0x40}}});
  Bind(0, 4);
  ASSERT_TRUE(AssembleVertices(mem, state, 1, 0, 3, nullptr, draw));
  EXPECT_EQ(DescribeDraw(mem, draw), "");
  // Register 0 through a buffer the draw does not have.
  draw.attribute_mask |= 1;
  draw.inputs[0].buffer = 1;
  EXPECT_EQ(DescribeDraw(mem, draw), "");
}

}  // namespace
}  // namespace qv::gpu::draw_analysis_test
