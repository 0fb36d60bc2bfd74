/*
 * Runs the transform node in a pipeline and checks what the sink received. A test sets the
 * fixture's object vertices, matrix, camera and instance flags, calls Run, and reads the recorded
 * batch through Only(), clearing seen before a further run. Expected coordinates come from
 * HostMaths, which repeats the node's arithmetic on the host in the same order of steps; expected
 * clip codes come from the kCodeCases table or are named in the test.
 */
#include "engine/pipelines/transform_node.h"

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pipelines/vertex_records.h"
#include "engine/testing/vertex_pipeline.h"

namespace qv::transform_node_test {
namespace {

using testing::HostObjectVertex;
using testing::VertexNode;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The node's arithmetic on the host: each step in double, rounded to f32 when the precision
// control selects single precision.
struct HostMaths {
  bool single;
  // Rounds after one operation. Rounding just the final sum could give a different last bit, so
  // the products and sums in Row each pass through here.
  double P(double v) const { return single ? static_cast<double>(static_cast<float>(v)) : v; }
  float Row(const HostObjectVertex& v, const std::array<float, 16>& m, int c) const {
    // Column c of the matrix against the vertex: entries c, 4 + c and 8 + c, then the translation
    // at 12 + c, added in the node's order.
    return static_cast<float>(
        P(P(P(P(v.x * double{m[c]}) + P(v.y * double{m[4 + c]})) + P(v.z * double{m[8 + c]})) +
          m[12 + c]));
  }
};

// Equal, or both NaN.
::testing::AssertionResult Same(float a, float b) {
  // NaN compares unequal to itself, hence the second test; == also accepts 0 against -0.
  if (a == b || (std::isnan(a) && std::isnan(b))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " against " << b;
}

using Transform = testing::VertexPipelineFixture;

using TransformVerticesPerspective = Transform;
using TransformVerticesParallel = Transform;
using TransformNodeBody = Transform;

// A vertex with its expected code for each projection. The two codes differ where x or y is above
// 1 but not above z, as for (2, 2, 2).
struct CodeCase {
  HostObjectVertex v;
  uint8_t perspective, parallel;
};

// Through the identity matrix, so that camera space is the vertex itself: near 1, far 100;
// x and y bounded by 0 and z (perspective) or 0 and 1 (parallel).
const CodeCase kCodeCases[] = {
    {{0.5f, 0.5f, 2}, 0, 0},
    {{-0.25f, 0.5f, 2}, game::kClipLeft, game::kClipLeft},
    {{2.5f, 0.5f, 2}, game::kClipRight, game::kClipRight},
    {{0.5f, -0.25f, 2}, game::kClipTop, game::kClipTop},
    {{0.5f, 2.5f, 2}, game::kClipBottom, game::kClipBottom},
    {{0.25f, 0.25f, 0.5f}, game::kClipNear, game::kClipNear},
    {{0.5f, 0.5f, 150}, game::kClipFar, game::kClipFar},
    {{-1, -1, 0.5f},
     game::kClipLeft | game::kClipTop | game::kClipNear,
     game::kClipLeft | game::kClipTop | game::kClipNear},
    // Exactly on a bound is inside.
    {{0, 0, 2}, 0, 0},
    {{2, 2, 2}, 0, game::kClipRight | game::kClipBottom},
    {{1, 1, 2}, 0, 0},
    {{0.5f, 0.5f, 1}, 0, 0},
    {{50, 50, 100}, 0, game::kClipRight | game::kClipBottom},
    // A NaN sets nothing for its axis (and, in z, nothing against z either).
    {{kNaN, 0.5f, 2}, 0, 0},
    {{0.5f, kNaN, 2}, 0, 0},
    {{0.5f, 0.5f, kNaN}, 0, 0},
};

TEST_F(TransformNodeBody, ClassifiesProjectsAndSummarisesEveryVertexAsTheHostComputes) {
  // A general matrix for the arithmetic, then the identity for the codes.
  const std::array<float, 16> general = {0.7f,  0.1f, 0.3f, 0, -0.2f, 0.9f,  0.05f, 0,
                                         0.15f, 0.2f, 1.1f, 0, 0.31f, 0.17f, 1.3f,  1};
  for (bool perspective : {true, false}) {
    for (bool single : {true, false}) {
      for (bool identity : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "perspective " << perspective << " single " << single
                                          << " identity " << identity);
        seen.clear();
        env()[Guest<game::Camera>{camera}].projection() = perspective ? 1 : 2;
        SetPrecisionSingle(single);
        matrix = identity ? std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}
                          : general;
        objects.clear();
        for (const CodeCase& c : kCodeCases) objects.push_back(c.v);
        EXPECT_NE(Run({VertexNode::kTransform}), 0u);
        const testing::SinkSeen& s = Only();
        ASSERT_EQ(s.camera.size(), objects.size());
        ASSERT_EQ(s.screen.size(), objects.size());
        const HostMaths h{single};
        uint32_t any = 0, all = 0xFFFFFFFF;
        for (size_t i = 0; i < objects.size(); ++i) {
          SCOPED_TRACE(i);
          const float x = h.Row(objects[i], matrix, 0);
          const float y = h.Row(objects[i], matrix, 1);
          const float z = h.Row(objects[i], matrix, 2);
          // Bits rather than values, so that a NaN can match and a zero of the wrong sign cannot.
          EXPECT_EQ(std::bit_cast<uint32_t>(s.camera[i].x), std::bit_cast<uint32_t>(x));
          EXPECT_EQ(std::bit_cast<uint32_t>(s.camera[i].y), std::bit_cast<uint32_t>(y));
          EXPECT_EQ(std::bit_cast<uint32_t>(s.camera[i].z), std::bit_cast<uint32_t>(z));
          const uint8_t code = s.camera[i].code;
          // The table's codes hold for the identity alone. Under the general matrix the vertices
          // move, and the codes are checked just through their OR and AND.
          if (identity) {
            EXPECT_EQ(code, perspective ? kCodeCases[i].perspective : kCodeCases[i].parallel);
          }
          any |= code;
          all &= code;
          // The node writes no screen x or y for an outside vertex, so there is nothing further to
          // compare.
          if (code != 0) {
            EXPECT_EQ(s.screen[i].z, 0.0f);
            EXPECT_EQ(s.screen[i].rhw, 0.0f);
            continue;
          }
          if (perspective) {
            const double r = h.P(1.0 / z);
            EXPECT_TRUE(Same(s.screen[i].rhw, static_cast<float>(r)));
            // 10 and 640 are the raster's left and width, 20 and 480 its top and height, 3 and -2
            // the depth offset and scale. For (0.5, 0.5, 2) in perspective, y is 20 + 480 * 0.25 =
            // 140 and z is 3 - 2 * 0.5 = 2; in parallel y is 260.
            EXPECT_TRUE(
                Same(s.screen[i].x, static_cast<float>(h.P(10.0 + h.P(640.0 * h.P(x * r))))));
            EXPECT_TRUE(
                Same(s.screen[i].y, static_cast<float>(h.P(20.0 + h.P(480.0 * h.P(y * r))))));
            EXPECT_TRUE(Same(s.screen[i].z, static_cast<float>(h.P(3.0 + h.P(-2.0 * r)))));
          } else {
            EXPECT_TRUE(Same(s.screen[i].rhw, 1.0f));
            EXPECT_TRUE(Same(s.screen[i].x, static_cast<float>(h.P(10.0 + h.P(x * 640.0)))));
            EXPECT_TRUE(Same(s.screen[i].y, static_cast<float>(h.P(20.0 + h.P(y * 480.0)))));
            EXPECT_TRUE(Same(s.screen[i].z, static_cast<float>(h.P(3.0 + h.P(z * -2.0)))));
          }
        }
        EXPECT_EQ(s.clip_or, any);
        EXPECT_EQ(s.clip_and, all);
        // Under the identity the first case is inside, and its zero code alone brings the AND to
        // 0, hence output 0.
        EXPECT_EQ(s.output, 0u);
        EXPECT_EQ(s.vertices, objects.size());
      }
    }
  }
}

TEST_F(TransformVerticesPerspective, NeverGivesANearVertexTheFarBitToo) {
  // A far distance below the near one: z = 5 is nearer than 10 and beyond 2.
  env()[Guest<game::Camera>{camera}].near_clip() = 10.0f;
  env()[Guest<game::Camera>{camera}].far_clip() = 2.0f;
  objects = {{1, 1, 5}, {1, 1, 20}};
  EXPECT_NE(Run({VertexNode::kTransform}), 0u);
  // 5 is below 10 and above 2, yet the lower test comes first and ends the check; 20 gets past it
  // and exceeds the upper bound.
  EXPECT_EQ(Only().camera[0].code, game::kClipNear);
  EXPECT_EQ(Only().camera[1].code, game::kClipFar);
}

TEST_F(TransformVerticesPerspective, TakesOutputOneWhenEveryVertexIsOutsideOnePlane) {
  // All three are nearer than 1. The second is also left, the third also right and below, but near
  // is the one bit they share.
  objects = {{0.1f, 0.1f, 0.5f}, {-1, 0.1f, 0.25f}, {3, 3, 0.75f}};
  EXPECT_NE(Run({VertexNode::kTransform}), 0u);
  EXPECT_EQ(Only().output, 1u);
  EXPECT_EQ(Only().clip_and, uint32_t{game::kClipNear});
  // Outside different planes only: output 0.
  seen.clear();
  objects = {{0.1f, 0.1f, 0.5f}, {-1, 0.5f, 2}};
  EXPECT_NE(Run({VertexNode::kTransform}), 0u);
  EXPECT_EQ(Only().output, 0u);
  EXPECT_EQ(Only().clip_and, 0u);
  EXPECT_EQ(Only().clip_or, uint32_t{game::kClipNear | game::kClipLeft});
}

TEST_F(TransformVerticesPerspective, TakesColoursFromTheVerticesOrTheInstance) {
  // The second vertex is outside on the left: colours are written before the clip code is tested,
  // so it has them too.
  objects = {{0.5f, 0.5f, 2, 0x80FF4020}, {-1, 0.5f, 2, 0x01020304}};
  // Either flag alone is enough to take the colours from the vertices.
  for (uint32_t flags : {0x8u, 0x100u}) {
    seen.clear();
    instance_flags = flags;
    EXPECT_NE(Run({VertexNode::kTransform}), 0u);
    const testing::SinkSeen& s = Only();
    EXPECT_EQ(s.screen[0].colour, 0x80FF4020u);
    EXPECT_EQ(s.screen[1].colour, 0x01020304u);
    EXPECT_EQ(s.camera[0].red, 255.0f);
    EXPECT_EQ(s.camera[0].green, 64.0f);
    EXPECT_EQ(s.camera[0].blue, 32.0f);
    EXPECT_EQ(s.camera[0].alpha, 128.0f);
    EXPECT_EQ(s.camera[1].red, 2.0f);
    EXPECT_EQ(s.camera[1].alpha, 1.0f);
  }
  seen.clear();
  instance_flags = 0;
  // Red comes first in memory. The screen word has alpha on top, 0x44112233, while the camera
  // colour stays 0, 0, 0, 255 and ignores the constant.
  constant_colour = {0x11, 0x22, 0x33, 0x44};
  EXPECT_NE(Run({VertexNode::kTransform}), 0u);
  for (size_t i = 0; i < 2; ++i) {
    const testing::SinkSeen& s = Only();
    EXPECT_EQ(s.screen[i].colour, 0x44112233u);
    EXPECT_EQ(s.camera[i].red, 0.0f);
    EXPECT_EQ(s.camera[i].green, 0.0f);
    EXPECT_EQ(s.camera[i].blue, 0.0f);
    EXPECT_EQ(s.camera[i].alpha, 255.0f);
  }
}

TEST_F(TransformVerticesParallel, WritesTextureCoordinatesOnlyWhereTheyBelong) {
  SetParallel();
  constexpr float kU = 12345.0f, kV = -6789.0f;
  // x = 1.5 is past the parallel limit of 1, so the second vertex is outside on the right.
  objects = {{0.5f, 0.5f, 2, 0, kU, kV}, {1.5f, 0.5f, 2, 0, kU, kV}};
  instance_flags = game::kInstanceTextured;
  EXPECT_NE(Run({VertexNode::kTransform}), 0u);
  {
    const testing::SinkSeen& s = Only();
    EXPECT_EQ(s.camera[0].u, kU);
    EXPECT_EQ(s.camera[0].v, kV);
    EXPECT_EQ(s.screen[0].u, kU);
    EXPECT_EQ(s.screen[0].v, kV);
    // Outside: the camera vertex only.
    EXPECT_EQ(s.camera[1].u, kU);
    EXPECT_EQ(s.camera[1].v, kV);
    EXPECT_NE(s.screen[1].u, kU);
    EXPECT_NE(s.screen[1].v, kV);
  }
  // Untextured, with coordinates the arrays' blocks cannot hold from the run before.
  seen.clear();
  instance_flags = 0;
  // The run before may have left 12345 in reused memory; with the sign flipped, a match would mean
  // that this run wrote the coordinate.
  for (HostObjectVertex& v : objects) v.u = -kU;
  EXPECT_NE(Run({VertexNode::kTransform}), 0u);
  for (size_t i = 0; i < 2; ++i) {
    const testing::SinkSeen& s = Only();
    EXPECT_NE(s.camera[i].u, -kU);
    EXPECT_NE(s.screen[i].u, -kU);
  }
}

TEST_F(TransformNodeBody, ReturnsAtOnceForAnEmptyBatchAndGivesUpWithoutArrays) {
  objects = {{0.5f, 0.5f, 2}};
  vertex_count = 0;
  EXPECT_NE(Run({VertexNode::kTransform}), 0u);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(HeapBlocksInUse(), 0u);
  // More vertices than the cluster heap holds, and its growth refused: the packet is
  // destroyed and the run fails.
  vertex_count.reset();
  objects.assign(200, {0.5f, 0.5f, 2});
  fail_growth = 1;
  EXPECT_EQ(Run({VertexNode::kTransform}), 0u);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(HeapBlocksInUse(), 0u);
}

TEST(TransformNodeDefinition, IsTheImageRecord) {
  // The definition is a fixed address, so this needs neither fixture nor pipeline run.
  EXPECT_EQ(game::TransformNodeDefinition(), 0x2E2068u);
}

}  // namespace
}  // namespace qv::transform_node_test
