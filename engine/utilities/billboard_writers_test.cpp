// The billboard writers: the corner writers on planted elements into vertex arrays of given
// strides, their passes of four, and the component writers.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/billboard_sets_fixture.h"

namespace qv::billboard_testing::billboard_writers_test {
namespace {

// The corner writers on planted elements, into a vertex array of a given stride.
class Corners : public Billboards {
 protected:
  // One prepared set and its target: part is the handle from Create, p its Public() address, and
  // out the address of a two-word record holding the vertex address and the stride, which the
  // writers get in place of the array itself.
  struct Run {
    uint32_t part, p, out, vertices, stride;
  };
  // Makes a set of n elements with four vertices each and fills those vertices with the sentinel.
  // The loop runs n * stride times at 4 bytes a word, which is exactly 4 * n * stride bytes: 3
  // elements at stride 24 take 72 words, or 288 bytes. The 16 bytes after them are left unfilled.
  Run Prepare(uint32_t flags, uint32_t n, uint32_t stride = 12) {
    Run r{};
    r.part = Create(n, flags);
    EXPECT_NE(r.part, 0u);
    r.p = Set(r.part).Public();
    r.stride = stride;
    r.vertices = Allocate(4 * n * stride + 16);
    for (uint32_t i = 0; i < n * stride; ++i) env().Store<u32>(r.vertices + 4 * i, kSentinel);
    r.out = Allocate(8);
    env().Store<u32>(r.out, r.vertices);
    env().Store<u32>(r.out + 4, stride);
    return r;
  }
  // SetAxes must have run first, since the writer gets axes and axes + 12 as its two axis
  // pointers. The count is passed as its bit pattern, so -1 arrives as 0xFFFFFFFF and the writer
  // has to treat it as signed.
  void Write(const char* writer, const Run& r, int32_t n) {
    CallNamed(writer, {r.out, axes, axes + 12, static_cast<uint32_t>(n), r.p});
  }
  // Vertices lie four to an element, so corner 1 of element 2 is vertex 9, at byte 216 for a
  // stride of 24.
  std::vector<float> Corner(const Run& r, uint32_t element, uint32_t corner) {
    return Floats(r.vertices + (4 * element + corner) * r.stride, 3);
  }
  // Takes six floats, right then up. They go into a new block, so right is at axes and up 12 bytes
  // on.
  void SetAxes(std::initializer_list<float> right_up) {
    axes = Allocate(24);
    StoreFloats(axes, right_up);
  }
  using Quad = std::array<std::array<double, 3>, 4>;
  // Element e's corners by the sized writers' formulas: E1 = right w k, E2 = up h k about
  // the position, moved by the pivot along the axes for the pivot writer.
  Quad SizedCorners(const Run& r, uint32_t e, const std::string& writer) {
    // The inputs are read back from guest memory, so they carry the same float rounding the writer
    // sees, while the sums below are done in double. Entries are taken 12 and 8 bytes apart, which
    // does not fit an array whose stride was set to 0.
    const std::vector<float> right = Floats(axes, 3), up = Floats(axes + 12, 3);
    const std::vector<float> p = Floats(Array(r.part, 0x001).array() + 12 * e, 3);
    const std::vector<float> size = Floats(Array(r.part, 0x004).array() + 8 * e, 2);
    // The writer's name picks the formula. A writer without a pivot counts as having pivot 0 even
    // when the set's pivot words hold something else.
    const bool pivot = writer.find("Pivot") != std::string::npos;
    const double px = pivot ? Set(r.part).pivot_x() : 0.0, py = pivot ? Set(r.part).pivot_y() : 0.0;
    const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    Quad q{};
    for (uint32_t k = 0; k < 4; ++k) {
      for (uint32_t c = 0; c < 3; ++c) {
        q[k][c] = p[c] + px * right[c] + py * up[c] + signs[k][0] * size[0] * kK * right[c] +
                  signs[k][1] * size[1] * kK * up[c];
      }
    }
    return q;
  }
  // Element e's corners by the matrix writers' formulas.
  Quad MatrixCorners(const Run& r, uint32_t e, const std::string& writer) {
    // Of the 16 floats, 0 to 2 are the first axis, 4 to 6 the second and 12 to 14 the position.
    // The axis lengths carry the size, so no width or height enters.
    const std::vector<float> m = Floats(Array(r.part, 0x008).array() + 64 * e, 16);
    Quad q{};
    if (writer.find("Pivot") == std::string::npos) {
      // With kM standing where the sized table has -1, this is the same cycle of corners started
      // one corner later: corner 0 is on the positive side of the first axis.
      const double signs[4][2] = {{1, kM}, {1, 1}, {kM, 1}, {kM, kM}};
      for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t c = 0; c < 3; ++c) {
          q[k][c] = m[12 + c] + signs[k][0] * kK * m[c] + signs[k][1] * kK * m[4 + c];
        }
      }
      return q;
    }
    // The pivot is subtracted here, while the sized writers add it. Corner 0 sits (pivot + kK)
    // axis lengths back from the position, and the others are whole axis steps from it, so this
    // order starts at the low corner of both axes, unlike the writer without a pivot.
    const double px = Set(r.part).pivot_x() + kK, py = Set(r.part).pivot_y() + kK;
    const double steps[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint32_t k = 0; k < 4; ++k) {
      for (uint32_t c = 0; c < 3; ++c) {
        q[k][c] = m[12 + c] + (steps[k][0] - px) * m[c] + (steps[k][1] - py) * m[4 + c];
      }
    }
    return q;
  }
  uint32_t axes = 0;
};

TEST_F(Corners, FixedRotatedAndPivotCorners) {
  // With right along x and up along y, widths show directly in x and heights in y.
  SetAxes({1, 0, 0, 0, 1, 0});
  const Run r = Prepare(0x10000021, 1);  // positions and angles
  const game::BillboardSet set = Set(r.part);
  // The set has no size array, so the size comes from the set's own width and height.
  set.width() = 2.0f;
  set.height() = 4.0f;
  StoreFloats(Array(r.part, 0x001).array(), {0, 0, 0});
  using V = std::vector<float>;
  const V fixed[4] = {
      {-2 * kK, -4 * kK, 0}, {2 * kK, -4 * kK, 0}, {2 * kK, 4 * kK, 0}, {-2 * kK, 4 * kK, 0}};
  Write("game::BillboardCornersFixed", r, 1);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Corner(r, 0, k), fixed[k]);
  // A quarter turn gives the fixed corners; no turn runs the width along the up axis.
  env().Store<f32>(Array(r.part, 0x020).array(), 1.5707963705062866f);
  Write("game::BillboardCornersRotated", r, 1);
  // The comparison is approximate because the stored float is only close to a quarter turn, which
  // leaves a tiny cosine term.
  for (uint32_t k = 0; k < 4; ++k) {
    for (uint32_t c = 0; c < 3; ++c) EXPECT_NEAR(Corner(r, 0, k)[c], fixed[k][c], 1e-6) << k;
  }
  env().Store<f32>(Array(r.part, 0x020).array(), 0.0f);
  Write("game::BillboardCornersRotated", r, 1);
  // At angle 0 the first axis is (0, 1) and the second (-1, 0). Corner 0 takes minus both: -2 kK
  // of the first gives y = -2 kK, and -4 kK of the second gives x = 4 kK.
  EXPECT_EQ(Corner(r, 0, 0), (V{4 * kK, -2 * kK, 0}));
  EXPECT_EQ(Corner(r, 0, 2), (V{-4 * kK, 2 * kK, 0}));
  // A pivot of (1, 0) moves the quad by the (turned) first axis, whatever the size.
  set.pivot_x() = 1.0f;
  // The angle is still 0, so the pivot's 1 goes along up and lands in y. The fixed writer below
  // ignores the angle, and the same pivot lands in x.
  Write("game::BillboardCornersRotatedPivot", r, 1);
  EXPECT_EQ(Corner(r, 0, 0), (V{4 * kK, -2 * kK + 1, 0}));
  Write("game::BillboardCornersFixedPivot", r, 1);
  EXPECT_EQ(Corner(r, 0, 0), (V{-2 * kK + 1, -4 * kK, 0}));
  // n of 0 or less writes nothing.
  const Run empty = Prepare(0x10000001, 1);
  for (const int32_t n : {0, -1}) {
    for (const char* w :
         {"game::BillboardCornersFixed", "game::BillboardCornersSized",
          "game::BillboardCornersMatrix", "game::BillboardCornersRotatedSizedPivot"}) {
      // This run has its own vertices, still all sentinel, so a changed first word can only come
      // from these calls.
      Write(w, empty, n);
      EXPECT_EQ(env().Load<u32>(empty.vertices), kSentinel) << w;
    }
  }
}

TEST_F(Corners, RotatedSizedPivotAndMatrixWriters) {
  SetAxes({1, 0, 0, 0, 1, 0});
  const Run r = Prepare(0x10000025, 1);
  const game::BillboardSet set = Set(r.part);
  StoreFloats(Array(r.part, 0x001).array(), {1, 2, 3});
  StoreFloats(Array(r.part, 0x004).array(), {2, 4});
  env().Store<f32>(Array(r.part, 0x020).array(), 0.0f);
  set.pivot_x() = 1.0f;
  using V = std::vector<float>;
  // Angle 0: A = up, B = -right; the pivot moves by A unscaled.
  Write("game::BillboardCornersRotatedSizedPivot", r, 1);
  // The pivot adds 1 to y through A. Then -2 kK of A lowers y and -4 kK of B = (-1, 0) raises x,
  // which gives (1 + 4 kK, 3 - 2 kK, 3).
  EXPECT_EQ(Corner(r, 0, 0), (V{1 + 4 * kK, 2 + 1 - 2 * kK, 3}));
  EXPECT_EQ(Corner(r, 0, 2), (V{1 - 4 * kK, 2 + 1 + 2 * kK, 3}));
  // Half a radian and a pivot on both axes: A = (s, c, 0), B = (-c, s, 0), so that every
  // sine term and the second pivot word count.
  env().Store<f32>(Array(r.part, 0x020).array(), 0.5f);
  set.pivot_y() = -0.75f;
  Write("game::BillboardCornersRotatedSizedPivot", r, 1);
  {
    const double sn = std::sin(0.5), cs = std::cos(0.5);
    const double a[2] = {sn, cs}, b[2] = {-cs, sn};
    const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (uint32_t k = 0; k < 4; ++k) {
      const std::vector<float> got = Corner(r, 0, k);
      const double p[2] = {1, 2};
      for (uint32_t c = 0; c < 2; ++c) {
        // In order: the position, the pivot (1 along A, -0.75 along B), then half extents from
        // width 2 and height 4.
        const double want = p[c] + 1.0 * a[c] - 0.75 * b[c] + signs[k][0] * 2 * kK * a[c] +
                            signs[k][1] * 4 * kK * b[c];
        EXPECT_NEAR(got[c], want, 1e-5) << k << " " << c;
      }
      // Both axes have z = 0, so z must come through exactly as the position's 3.
      EXPECT_EQ(got[2], 3.0f) << k;
    }
  }

  const Run m = Prepare(0x10000008, 1);
  const uint32_t matrix = Array(m.part, 0x008).array();
  // First axis of length 2 along x, second of length 4 along y, position (5, 6, 7). The different
  // lengths show up any swap of the axes.
  StoreFloats(matrix, {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 5, 6, 7, 0});
  Write("game::BillboardCornersMatrix", m, 1);
  EXPECT_EQ(Corner(m, 0, 0), (V{5 + 2 * kK, 6 + 4 * kK * kM, 7}));
  EXPECT_EQ(Corner(m, 0, 1), (V{5 + 2 * kK, 6 + 4 * kK, 7}));
  EXPECT_EQ(Corner(m, 0, 2), (V{5 + 2 * kK * kM, 6 + 4 * kK, 7}));
  EXPECT_EQ(Corner(m, 0, 3), (V{5 + 2 * kK * kM, 6 + 4 * kK * kM, 7}));
  // The expected values are those of a pivot of 0. Corner 2 is corner 0 plus both whole axes,
  // hence the + 2 and + 4.
  Write("game::BillboardCornersMatrixPivot", m, 1);
  EXPECT_EQ(Corner(m, 0, 0), (V{5 - 2 * kK, 6 - 4 * kK, 7}));
  EXPECT_EQ(Corner(m, 0, 2), (V{5 - 2 * kK + 2, 6 - 4 * kK + 4, 7}));
  // Pivot words of their own on both axes move corner 0 by (pivot + k) axis lengths.
  Set(m.part).pivot_x() = 1.0f;
  Set(m.part).pivot_y() = 0.25f;
  Write("game::BillboardCornersMatrixPivot", m, 1);
  EXPECT_EQ(Corner(m, 0, 0), (V{5 - 2 * (1 + kK), 6 - 4 * (0.25f + kK), 7}));
  EXPECT_EQ(Corner(m, 0, 2), (V{5 - 2 * (1 + kK) + 2, 6 - 4 * (0.25f + kK) + 4, 7}));
}

TEST_F(Corners, StridesAboveTwelveAndStrideZeroArrays) {
  SetAxes({1, 0, 0, 0, 1, 0});
  // At stride 24 each vertex has 12 bytes of corner and then three words that belong to other
  // components.
  const Run r = Prepare(0x10000005, 3, 24);
  StoreFloats(Array(r.part, 0x001).array(), {1, 1, 1});
  StoreFloats(Array(r.part, 0x004).array(), {2, 2});
  // Every element reads the first entry.
  Array(r.part, 0x001).stride() = 0;
  // Only entry 0 of each array was filled, so a writer that stepped by the packed size instead of
  // the stored stride would read other values for elements 1 and 2.
  Array(r.part, 0x004).stride() = 0;
  Write("game::BillboardCornersSized", r, 3);
  for (uint32_t e = 0; e < 3; ++e) {
    EXPECT_EQ(Corner(r, e, 1), (std::vector<float>{1 + 2 * kK, 1 - 2 * kK, 1}));
    for (uint32_t k = 0; k < 4; ++k) {
      // Words 3 to 5 must keep the sentinel, which shows that a corner write stores three floats
      // and nothing past them.
      for (uint32_t w = 3; w < 6; ++w) {
        EXPECT_EQ(env().Load<u32>(r.vertices + (4 * e + k) * 24 + 4 * w), kSentinel);
      }
    }
  }
}

// The sized writers' passes of four give what one element at a time gives, in both
// precisions: element e of an n-element write has the corners its own inputs give.
TEST_F(Corners, PassesOfFourMatchOneAtATime) {
  // No component of either axis is zero, so a dropped or swapped term changes the result.
  SetAxes({0.6f, 0.8f, 0.1f, -0.8f, 0.6f, 0.3f});
  for (const uint16_t control : {uint16_t{0x27F}, uint16_t{0x07F}}) {
    // The two control words differ only in bit 0x200. The expected corners are worked out in host
    // doubles and do not depend on it, so one tolerance serves both.
    ctx.fpu_control = control;
    for (const char* writer :
         {"game::BillboardCornersSized", "game::BillboardCornersSizedPivot",
          "game::BillboardCornersMatrix", "game::BillboardCornersMatrixPivot"}) {
      const bool matrix = std::string(writer).find("Matrix") != std::string::npos;
      // Counts 1 to 9 cover fewer than four elements, exactly one and two passes, and passes with
      // one to three left over; 9 is two passes and one element.
      for (uint32_t n = 1; n <= 9; ++n) {
        SCOPED_TRACE(std::string(writer) + " " + std::to_string(n) + " " + std::to_string(control));
        const Run all = Prepare(matrix ? 0x10000008 : 0x10000005, n);
        // The pivot is set for the writers without one too, which must leave it out.
        Set(all.part).pivot_x() = 0.3f;
        Set(all.part).pivot_y() = -0.7f;
        for (uint32_t e = 0; e < n; ++e) {
          // f runs from 0.37 to 1.17 and differs for each element, so results stored to the wrong
          // element of a pass do not match. The height 2 - f stays positive.
          const float f = 0.1f * static_cast<float>(e) + 0.37f;
          if (matrix) {
            StoreFloats(Array(all.part, 0x008).array() + 64 * e,
                        {f, 1 - f, 0.2f, 0, -f, 0.5f, f, 0, 0, 0, 1, 0, 3 * f, -f, 7 * f, 0});
          } else {
            StoreFloats(Array(all.part, 0x001).array() + 12 * e, {f, 2 * f, -3 * f});
            StoreFloats(Array(all.part, 0x004).array() + 8 * e, {1 + f, 2 - f});
          }
        }
        Write(writer, all, static_cast<int32_t>(n));
        for (uint32_t e = 0; e < n; ++e) {
          const auto corners =
              matrix ? MatrixCorners(all, e, writer) : SizedCorners(all, e, writer);
          for (uint32_t k = 0; k < 4; ++k) {
            const std::vector<float> got = Corner(all, e, k);
            // On failure the element and corner print run together: 52 means element 5, corner 2.
            for (uint32_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], corners[k][c], 1e-5) << e << k;
          }
        }
      }
    }
  }
}

// These writers take no axes, only the out record, the count and the set. Each one stores a single
// component at the start of a 32-byte vertex, so the tests look at the first words of a vertex and
// at the sentinel after them.
TEST_F(Billboards, ComponentWriters) {
  // Colours, normals, corner colours, tex rects, pairs.
  const uint32_t part = Create(2, 0x100001D2);
  ASSERT_NE(part, 0u);
  const game::BillboardSet set = Set(part);
  const uint32_t p = set.Public();
  const uint32_t out = Allocate(8);
  const uint32_t vertices = Allocate(8 * 32);
  env().Store<u32>(out, vertices);
  env().Store<u32>(out + 4, 32);
  // Refills all 64 words (8 vertices of 32 bytes) before each call, so a check sees only what the
  // latest writer stored.
  const auto run = [&](const char* writer, int32_t n) {
    for (uint32_t i = 0; i < 64; ++i) env().Store<u32>(vertices + 4 * i, kSentinel);
    CallNamed(writer, {out, static_cast<uint32_t>(n), p});
  };
  const auto words = [&](uint32_t vertex, uint32_t count) {
    std::vector<uint32_t> w;
    for (uint32_t i = 0; i < count; ++i)
      w.push_back(env().Load<u32>(vertices + 32 * vertex + 4 * i));
    return w;
  };
  using W = std::vector<uint32_t>;
  // This is entry 1, so its colour belongs to vertices 4 to 7. The writer swaps the first and
  // third bytes: 0x40302010 becomes 0x40102030.
  env().Store<u32>(Array(part, 0x002).array() + 4, 0x40302010);  // bytes 10 20 30 40
  run("game::BillboardWriteElementColour", 2);
  for (uint32_t v = 4; v < 8; ++v) EXPECT_EQ(words(v, 2), (W{0x40102030, kSentinel}));
  const uint32_t corners = Array(part, 0x040).array();
  for (uint32_t i = 0; i < 4; ++i) env().Store<u32>(corners + 4 * i, 0x01020304 * (i + 1));
  run("game::BillboardWriteCornerColours", 1);
  // Corner 2 holds 0x01020304 * 3 = 0x0306090C, and swapping its first and third bytes gives
  // 0x030C0906.
  EXPECT_EQ(words(2, 1), (W{0x030C0906}));
  set.colour() = 0x40302010;
  run("game::BillboardWriteSetColour", 2);
  EXPECT_EQ(words(7, 1), (W{0x40102030}));
  for (uint32_t i = 0; i < 4; ++i) env().Store<u32>(set.CornerColours() + 4 * i, 0x40302010 + i);
  run("game::BillboardWriteSetCornerColours", 2);
  // Vertex 5 is corner 1 of element 1: the set's four colours start again for each element, and
  // 0x40302011 comes out as 0x40112030.
  EXPECT_EQ(words(5, 1), (W{0x40112030}));

  StoreFloats(Array(part, 0x080).array(), {0.1f, 0.2f, 0.3f, 0.4f});
  run("game::BillboardWriteElementTexRect", 1);
  const auto pair = [&](uint32_t v) { return Floats(vertices + 32 * v, 2); };
  using F = std::vector<float>;
  // The rect's four floats are two opposite corners. Corner 0 pairs the first with the fourth, so
  // the second coordinate runs from 0.4 down to 0.2 as the corners go from the bottom edge to the
  // top.
  EXPECT_EQ(pair(0), (F{0.1f, 0.4f}));
  EXPECT_EQ(pair(1), (F{0.3f, 0.4f}));
  EXPECT_EQ(pair(2), (F{0.3f, 0.2f}));
  EXPECT_EQ(pair(3), (F{0.1f, 0.2f}));
  StoreFloats(set.TexCoords(), {1, 2, 3, 4, 5, 6, 7, 8});
  run("game::BillboardWriteSetCornerTexCoords", 2);
  // Vertex 6 is corner 2 of element 1 and takes the third of the set's four pairs.
  EXPECT_EQ(pair(6), (F{5, 6}));
  run("game::BillboardWriteSetTexRect", 2);
  EXPECT_EQ(pair(5), (F{3, 4}));
  // An element has four pairs of 8 bytes, so byte 32 starts element 1.
  StoreFloats(Array(part, 0x100).array() + 32, {1, 2, 3, 4, 5, 6, 7, 8});
  run("game::BillboardWriteCornerTexCoords", 2);
  EXPECT_EQ(pair(7), (F{7, 8}));
  EXPECT_EQ(words(7, 3), (W{Word(7), Word(8), kSentinel}));
  StoreFloats(Array(part, 0x010).array(), {1, 2, 3, -4, -5, -6});
  run("game::BillboardWriteNormals", 2);
  for (uint32_t v = 0; v < 8; ++v) {
    // A normal belongs to the element and is repeated on its four corners. Comparing raw words
    // makes the match exact to the bit.
    const W normal = v < 4 ? W{Word(1), Word(2), Word(3)} : W{Word(-4), Word(-5), Word(-6)};
    EXPECT_EQ(words(v, 4), (W{normal[0], normal[1], normal[2], kSentinel})) << v;
  }
  for (const char* w : {"game::BillboardWriteElementColour", "game::BillboardWriteSetColour",
                        "game::BillboardWriteSetTexRect", "game::BillboardWriteCornerTexCoords"}) {
    // run has just put the sentinel back, so a count of 0 must leave the first word as it is.
    run(w, 0);
    EXPECT_EQ(words(0, 1), (W{kSentinel})) << w;
  }
}

}  // namespace
}  // namespace qv::billboard_testing::billboard_writers_test
