/*
 * Checks the routines that walk a patch grid and write positions, colours, texture coordinates or
 * strip indices into guest memory. The fixture calls each one by symbol name and reads the result
 * back. Output areas are filled with a marker byte first and are larger than needed, so a write
 * between attributes or past the end shows as a changed byte. Expected values come from the
 * corners of the net, from evaluation on the host at the (u, v) of each vertex, or from comparing
 * the SSE and x87 walks with each other.
 */
#include "engine/patches/grid_walks.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include "engine/testing/patch_fixture.h"

namespace qv::grid_walks_test {
namespace {

using testing::FloatWord;
using testing::HostNet;

constexpr uint8_t kUntouched = 0xAB;

// One position walk: sse selects the calling convention in Walk, triangle the vertex count and the
// reference to compare with.
struct Walker {
  std::string_view name;
  bool sse;
  bool triangle;
};
// Tests pick entries by number: 0 and 2 are the SSE walks, 1 and 3 their x87 partners, rectangle
// before triangle, so the order matters.
constexpr Walker kPositionWalks[] = {
    {"game::PatchWalkRectXyzSse", true, false},
    {"game::PatchWalkRectXyz", false, false},
    {"game::PatchWalkTriXyzSse", true, true},
    {"game::PatchWalkTriXyz", false, true},
};

class Walks : public testing::PatchFixture {
 protected:
  // The SSE walks take the net in eax and three stack arguments; the others take the net as the
  // third of four stack arguments.
  void Walk(const Walker& w, uint32_t net, uint32_t out, int32_t stride, int32_t n) {
    SCOPED_TRACE(w.name);
    if (w.sse) {
      ctx.eax = net;
      CallNamed(w.name, {out, static_cast<uint32_t>(stride), static_cast<uint32_t>(n)});
    } else {
      CallNamed(w.name, {out, static_cast<uint32_t>(stride), net, static_cast<uint32_t>(n)});
    }
  }
  // A vertex array of `count` vertices filled with the untouched marker.
  uint32_t Vertices(uint32_t count, uint32_t stride) {
    // The 64 bytes beyond the last vertex hold the marker as well, to catch a walk that runs on.
    const uint32_t at = Allocate(count * stride + 64);
    Fill(at, count * stride + 64, kUntouched);
    return at;
  }
  std::array<float, 3> Position(uint32_t at) const {
    std::array<float, 3> p;
    std::memcpy(p.data(), mem + at, 12);
    return p;
  }
  // Runs a strip writer and returns what it wrote, ending at the first entry that still holds the
  // marker. Four entries past `room` are read too, so an overrun lengthens the list. An index of
  // 0xABAB (43947) would end the list early, so the grids must stay smaller than that.
  std::vector<uint16_t> Indices(std::string_view name, uint32_t first, int32_t n, uint32_t room) {
    const uint32_t out = Allocate(2 * room + 8);
    Fill(out, 2 * room + 8, kUntouched);
    CallNamed(name, {out, first, static_cast<uint32_t>(n)});
    std::vector<uint16_t> list;
    for (uint32_t k = 0; k < room + 4; ++k) {
      uint16_t index;
      std::memcpy(&index, mem + out + 2 * k, 2);
      if (index == 0xABAB) break;
      list.push_back(index);
    }
    return list;
  }
  static int32_t VertexCount(bool triangle, int32_t n) {
    return triangle ? game::TriVertexCount(n) : game::RectVertexCount(n);
  }
};

using PatchWalkRectXyzSse = Walks;
using PatchWalkRectColour = Walks;
using PatchRectTexCoords = Walks;
using PatchRectStripIndices = Walks;

// (u, v) of vertex k of the grid.
std::pair<double, double> GridPoint(bool triangle, int32_t n, int32_t k) {
  int32_t a = 0;
  while (k >= (triangle ? n + 1 - a : n + 1)) k -= triangle ? n + 1 - a : n + 1, ++a;
  return {static_cast<double>(a) / n, static_cast<double>(k) / n};
}

TEST_F(PatchWalkRectXyzSse, NEqualsOneGivesTheCornersAndOnlyPositionBytes) {
  ForEachPrecision([&] {
    const HostNet p = testing::SampleNet(21, 5.0f);
    const uint32_t net = PlantNet(p);
    for (const Walker& w : kPositionWalks) {
      SCOPED_TRACE(w.name);
      const uint32_t stride = 28;
      const uint32_t count = w.triangle ? 3 : 4;
      const uint32_t out = Vertices(count, stride);
      Walk(w, net, out, stride, 1);
      // Net entries at (u, v) = (0, 0), (0, 1), (1, 0) and (1, 1): v runs down the rows, u along
      // the columns. A triangle stops after the first three.
      const int corners[] = {0, 12, 3, 15};
      for (uint32_t k = 0; k < count; ++k) {
        const auto got = Position(out + k * stride);
        for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(got[lane], p[corners[k]][lane], 1e-5);
        for (uint32_t b = 12; b < stride; ++b) EXPECT_EQ(mem[out + k * stride + b], kUntouched);
      }
      for (uint32_t b = 0; b < 64; ++b) EXPECT_EQ(mem[out + count * stride + b], kUntouched);
    }
  });
}

TEST_F(PatchWalkRectXyzSse, EqualsTheX87WalkUnderSinglePrecisionByteForByte) {
  // Precision control 00 in the x87 control word rounds to 24 bits, as SSE single arithmetic does.
  // With a wider setting the two walks could differ in their last bits.
  ctx.fpu_control = 0x07F;
  std::vector<HostNet> nets = {testing::SampleNet(22, 1.0f), testing::SampleNet(23, -7.0f)};
  HostNet wide = testing::SampleNet(24);
  // Lanes of very different size, and a fourth lane of 1e30 that would show at once if it leaked
  // into a position.
  for (auto& v : wide) v = {v[0] * 1000.0f, v[1] * -0.001f, v[2] * 37.0f, 1e30f};
  nets.push_back(wide);
  const uint32_t stride = 16;
  const uint32_t sse_out = Vertices(game::RectVertexCount(9), stride);
  const uint32_t x87_out = Vertices(game::RectVertexCount(9), stride);
  for (const HostNet& p : nets) {
    const uint32_t net = PlantNet(p);
    for (int32_t n = 1; n <= 9; ++n) {
      for (bool triangle : {false, true}) {
        const uint32_t size = VertexCount(triangle, n) * stride;
        // Clearing both areas alike makes the spare bytes 12 to 15 of each vertex part of the
        // comparison.
        Fill(sse_out, size, 0);
        Fill(x87_out, size, 0);
        Walk(kPositionWalks[triangle ? 2 : 0], net, sse_out, stride, n);
        Walk(kPositionWalks[triangle ? 3 : 1], net, x87_out, stride, n);
        EXPECT_EQ(Bytes(sse_out, size), Bytes(x87_out, size)) << n << " " << triangle;
      }
    }
  }
}

TEST_F(PatchWalkRectXyzSse, FlushesADenormalStepUnderTheGuestsFlushToZero) {
  // x falls linearly along v from 2e-38 to 0.5e-38: the step to v = 1 is denormal.
  HostNet p{};
  // Row 3 holds x = 0.5e-38, below the smallest normal float of about 1.18e-38, and vertex 1 lands
  // on it.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) p[4 * i + j] = {2e-38f - 0.5e-38f * i, 1.0f, 2.0f, 0};
  }
  const uint32_t net = PlantNet(p);
  const uint32_t out = Vertices(4, 12);
  const uint32_t host_mxcsr = _mm_getcsr();
  // 0x9F80 is the default 0x1F80 plus flush-to-zero, bit 15. Denormals-are-zero stays off, so it
  // is results that are flushed, not the inputs.
  ctx.mxcsr = 0x9F80;
  Walk(kPositionWalks[0], net, out, 12, 1);
  EXPECT_EQ(Position(out + 12)[0], 0.0f);
  // The guest's setting must not stay behind in the host's register.
  EXPECT_EQ(_mm_getcsr(), host_mxcsr);
  ctx.mxcsr = 0x1F80;
  Walk(kPositionWalks[0], net, out, 12, 1);
  EXPECT_EQ(std::fpclassify(Position(out + 12)[0]), FP_SUBNORMAL);
  Walk(kPositionWalks[1], net, out, 12, 1);
  EXPECT_EQ(std::fpclassify(Position(out + 12)[0]), FP_SUBNORMAL);
}

TEST_F(PatchWalkRectXyzSse, PointsAtEightStepsEqualTheBernsteinForms) {
  ForEachPrecision([&] {
    const HostNet p = testing::SampleNet(25);
    const uint32_t net = PlantNet(p);
    const double extent = 10.0;  // the sample nets span less than this
    const int32_t n = 8;
    for (const Walker& w : kPositionWalks) {
      SCOPED_TRACE(w.name);
      const uint32_t out = Vertices(game::RectVertexCount(n), 12);
      Walk(w, net, out, 12, n);
      // The array has room for the rectangle's 81 vertices; the triangle fills 45 of them.
      for (int32_t k = 0; k < VertexCount(w.triangle, n); ++k) {
        const auto [u, v] = GridPoint(w.triangle, n, k);
        const auto want =
            w.triangle ? testing::HostTriangle(p, u, v) : testing::HostBicubic(p, u, v);
        const auto got = Position(out + 12 * k);
        for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(got[lane], want[lane], 1e-5 * extent);
      }
    }
  });
}

TEST_F(PatchWalkRectColour, ConvertsEachLaneToItsByteByTruncation) {
  ForEachPrecision([&] {
    HostNet constant{};
    // 255.9 gives 255, so nothing is rounded up; -0.5 gives 0; 256 gives 0, so the low byte is
    // kept rather than clamped to 255.
    for (auto& v : constant) v = {255.9f, -0.5f, 256.0f, 17.25f};
    const uint32_t net = PlantNet(constant);
    for (bool triangle : {false, true}) {
      const char* name = triangle ? "game::PatchWalkTriColour" : "game::PatchWalkRectColour";
      const uint32_t out = Vertices(9, 8);
      CallNamed(name, {out, 8, net, 2});
      for (int32_t k = 0; k < VertexCount(triangle, 2); ++k) {
        EXPECT_EQ(
            Bytes(out + 8 * k, 8),
            (std::vector<uint8_t>{255, 0, 0, 17, kUntouched, kUntouched, kUntouched, kUntouched}));
      }
      EXPECT_EQ(mem[out + 8 * VertexCount(triangle, 2)], kUntouched);
      // A negative n must write nothing; out + 4 lies in the gap behind the first colour.
      CallNamed(name, {out + 4, 8, net, static_cast<uint32_t>(-1)});
      EXPECT_EQ(mem[out + 4], kUntouched);
    }
    // A flat triangle whose alpha rises along both edges: the fourth lane follows it.
    HostNet ramp{};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        // Entries with i + j > 3 lie outside the triangle and get 1e9 to expose any use of them.
        // Inside, alpha is 90 u + 180 v + 0.5; the half keeps a small rounding error from dropping
        // a whole value to the byte below.
        const float alpha = i + j <= 3 ? 30.0f * j + 60.0f * i + 0.5f : 1e9f;
        ramp[4 * i + j] = {10.5f, 20.5f, 30.5f, alpha};
      }
    }
    const uint32_t out = Vertices(10, 4);
    CallNamed("game::PatchWalkTriColour", {out, 4, PlantNet(ramp), 3});
    for (int32_t k = 0; k < game::TriVertexCount(3); ++k) {
      const auto [u, v] = GridPoint(true, 3, k);
      EXPECT_EQ(Bytes(out + 4 * k, 4),
                (std::vector<uint8_t>{10, 20, 30, static_cast<uint8_t>(90 * u + 180 * v)}));
    }
  });
}

TEST_F(PatchRectTexCoords, CornersSpreadOverTheGrid) {
  ForEachPrecision([&] {
    // Corners of no particular shape, so that each corner and each line's own ends count:
    // the rectangle bilinear between C1 (0, 0), C2 (0, n), C3 (n, 0) and C4 (n, n), the
    // triangle C1 + (C2 - C1) a / n + (C3 - C1) b / n.
    const float rect[] = {0.5f, 2, 1.5f, -1, -2, 3, 4, 0.25f};
    // The same points as the rectangle's first three with the last two swapped: the triangle's C2
    // lies at a = n, the rectangle's at b = n.
    const float tri[] = {0.5f, 2, -2, 3, 1.5f, -1};
    const auto at = [&](bool triangle, double a, double b, int lane) {
      if (triangle) {
        return tri[lane] + (tri[2 + lane] - tri[lane]) * a + (tri[4 + lane] - tri[lane]) * b;
      }
      const double left = rect[lane] + (rect[4 + lane] - rect[lane]) * a;
      const double right = rect[2 + lane] + (rect[6 + lane] - rect[2 + lane]) * a;
      return left + (right - left) * b;
    };
    for (bool triangle : {false, true}) {
      const char* name = triangle ? "game::PatchTriTexCoords" : "game::PatchRectTexCoords";
      const uint32_t corners =
          triangle ? PlantBytes(tri, sizeof tri) : PlantBytes(rect, sizeof rect);
      const int32_t n = 5;
      const uint32_t out = Vertices(36, 12);
      CallNamed(name, {out, 12, corners, n});
      for (int32_t k = 0; k < VertexCount(triangle, n); ++k) {
        const auto [a, b] = GridPoint(triangle, n, k);
        float uv[2];
        std::memcpy(uv, mem + out + 12 * k, 8);
        EXPECT_NEAR(uv[0], at(triangle, a, b, 0), 1e-5) << k;
        EXPECT_NEAR(uv[1], at(triangle, a, b, 1), 1e-5) << k;
        for (uint32_t byte = 8; byte < 12; ++byte) EXPECT_EQ(mem[out + 12 * k + byte], kUntouched);
      }
      EXPECT_EQ(mem[out + 12 * VertexCount(triangle, n)], kUntouched);
      const uint32_t untouched = Vertices(1, 8);
      CallNamed(name, {untouched, 8, corners, static_cast<uint32_t>(-2)});
      EXPECT_EQ(mem[untouched], kUntouched);
    }
  });
}

TEST_F(PatchRectStripIndices, WriteOneStripOverThePatch) {
  struct Case {
    const char* name;
    uint32_t first;
    int32_t n;
    std::vector<uint16_t> want;
  };
  const std::vector<uint16_t> none;
  // Lines are walked in alternating directions: for n = 2 the first runs from 0 to 5, the second
  // comes back from 8 to 3. A triangle needs n (n + 2) indices, and when that is odd the last one
  // is repeated: n = 3 gives 15 and a second 9.
  const Case cases[] = {
      {"game::PatchRectStripIndices", 5, 1, {5, 7, 6, 8}},
      {"game::PatchRectStripIndices", 0, 2, {0, 3, 1, 4, 2, 5, 8, 5, 7, 4, 6, 3}},
      {"game::PatchRectStripIndices", 0, 0, none},
      {"game::PatchTriStripIndices", 5, 1, {5, 7, 6, 6}},
      {"game::PatchTriStripIndices", 0, 2, {0, 3, 1, 4, 2, 4, 5, 3}},
      {"game::PatchTriStripIndices", 1, 3, {1, 5, 2, 6, 3, 7, 4, 7, 9, 6, 8, 5, 8, 10, 9, 9}},
      {"game::PatchTriStripIndices", 0, -1, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Indices(c.name, c.first, c.n, 40), c.want) << c.name << " n = " << c.n;
  }
  // 2 * 9 * 10 = 180 indices, within the room of 200.
  EXPECT_EQ(Indices("game::PatchRectStripIndices", 0, 9, 200).size(),
            static_cast<size_t>(game::RectIndexCount(9)));
}

}  // namespace
}  // namespace qv::grid_walks_test
