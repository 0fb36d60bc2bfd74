/*
 * Runs the clipping passes and edge routines through their symbols, on clusters, a ring and
 * positions planted in guest memory. The fixture builds the arrays and wraps the calls; a test
 * adds vertices with hand-set clip flags, fills the ring, calls a pass and then reads back the
 * ring, the counts and the new vertices. Flags are never derived from coordinates here, so each
 * test must give codes that agree with its positions.
 */
#include "engine/utilities/view_clipping.h"

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/image_fixture.h"
#include "symbols/table.h"

namespace qv::view_clipping_test {
namespace {

// Elements per array. New vertices are appended behind the added ones, so this must exceed both
// together.
constexpr uint32_t kRoom = 32;
constexpr float kNear = 1.0f;
constexpr float kFar = 100.0f;
// With 256 the colour weight is t in 256ths, so expected colours can be worked out by hand.
constexpr float kColourScale = 256.0f;

// Host-side description of one vertex. Its first four members are the ones each test gives;
// texture coordinates and colour default to zero.
struct HostVertex {
  float x, y, z;
  uint8_t code;
  float u = 0, v = 0;
  uint32_t colour = 0;
};

// Holds guest addresses, not host pointers, and looks each record up again through env() when
// needed.
class Clipping : public testing::ImageFixture {
 protected:
  void SetUp() override {
    ImageFixture::SetUp();
    // The edge routines read the colour scale from image memory, so it has to be planted before
    // any of them runs.
    PlantImageData(std::vector<testing::ImageDatum>{
        testing::ImageWord(game::kClipColourScale, std::bit_cast<uint32_t>(kColourScale))});
    // Set directly in the projection block, so no camera or raster is needed.
    game::Projection(env()).near_distance() = kNear;
    game::Projection(env()).far_distance() = kFar;
    camera = PlantRecord<game::Cluster>().address;
    screen = PlantRecord<game::Cluster>().address;
    records = PlantRecord<game::Cluster>().address;
    // The strides in bytes of a camera vertex, a screen vertex and an interpolation record.
    // CameraAt, ScreenAt and Edge repeat 40 and 28, so a change here must be made there too.
    Array(camera, 40);
    Array(screen, 28);
    Array(records, 12);
    // Sixteen 16-bit slots, the full ring that the passes wrap around.
    ring = Allocate(32);
    start = Plant<uint32_t>(0).address;
    end = Plant<uint32_t>(0).address;
  }
  void Array(uint32_t cluster, uint16_t stride) {
    const game::Cluster c = env()[Guest<game::Cluster>{cluster}];
    c.stride() = stride;
    c.data() = Allocate(stride * kRoom);
    // The recorded pass writes at current(), so it must start at the first element.
    c.current() = u32{c.data()};
    c.allocated() = kRoom;
    c.used() = 0;
  }
  // Empties the clusters without clearing their memory. Bodies given to ForEachPrecision call it
  // first, so that their indices start at 0 on each run.
  void Reset() {
    for (uint32_t c : {camera, screen, records}) {
      env()[Guest<game::Cluster>{c}].used() = 0;
      env()[Guest<game::Cluster>{c}].current() = u32{env()[Guest<game::Cluster>{c}].data()};
    }
  }
  // Writes the vertex into both arrays at one index and raises both counts, because the passes
  // number new vertices from the camera count and use that number in both.
  uint32_t Add(const HostVertex& h) {
    const game::Cluster c = env()[Guest<game::Cluster>{camera}];
    const uint32_t i = c.used();
    const game::CameraVertex v = CameraAt(i);
    v.x() = h.x;
    v.y() = h.y;
    v.z() = h.z;
    v.clip_flags() = h.code;
    v.u() = h.u;
    v.v() = h.v;
    ScreenAt(i).colour() = h.colour;
    c.used() += 1;
    env()[Guest<game::Cluster>{screen}].used() += 1;
    return i;
  }
  game::CameraVertex CameraAt(uint32_t i) {
    return env()[Guest<game::CameraVertex>{env()[Guest<game::Cluster>{camera}].data() + 40 * i}];
  }
  game::ScreenVertex ScreenAt(uint32_t i) {
    return env()[Guest<game::ScreenVertex>{env()[Guest<game::Cluster>{screen}].data() + 28 * i}];
  }
  uint32_t Used(uint32_t cluster) { return env()[Guest<game::Cluster>{cluster}].used(); }
  // Writes the indices from slot 0 whatever s is; s and e only become the stored positions.
  void SetRing(const std::vector<uint16_t>& indices, uint32_t s, uint32_t e) {
    for (uint32_t i = 0; i < indices.size(); ++i) env().Store<u16>(ring + 2 * i, indices[i]);
    env().Store<u32>(start, s);
    env().Store<u32>(end, e);
  }
  // Wraps as the passes do, so output that runs past slot 15 reads back in order.
  std::vector<uint16_t> RingRange(uint32_t from, uint32_t count) {
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < count; ++i)
      out.push_back(env().Load<u16>(ring + 2 * ((from + i) & 15)));
    return out;
  }
  // Returns the count of output indices. Leaving out the last argument passes 0 for the records
  // cluster, which DispatchByFlag takes as a request for the plain pass.
  uint32_t Polygon(const char* pass, uint32_t plane, const char* routine, uint32_t with = 0) {
    return CallSymbol(testing::SymbolNamed(pass), {camera, screen, with, ring, start, end, plane,
                                                   testing::SymbolNamed(routine)})
        .eax;
  }
  // Here start and end serve as the position and output words.
  uint32_t Line(uint32_t plane, const char* routine) {
    return CallSymbol(testing::SymbolNamed("game::ClipLineToPlane"),
                      {camera, screen, ring, start, end, plane, testing::SymbolNamed(routine)})
        .eax;
  }
  // A routine called straight on (new, outside, inside): its t.
  double Edge(const char* routine, uint32_t w, uint32_t a, uint32_t b) {
    // Skips the ring and the passes, so the caller must name the outside and inside ends in the
    // right order itself. The result is read from st0, where a cdecl function returns a double.
    const uint32_t data = env()[Guest<game::Cluster>{camera}].data();
    const uint32_t sdata = env()[Guest<game::Cluster>{screen}].data();
    return CallSymbol(testing::SymbolNamed(routine),
                      {data + 40 * w, data + 40 * a, data + 40 * b, sdata + 28 * w, sdata + 28 * a,
                       sdata + 28 * b})
        .st0;
  }

  // start and end are the addresses of the two position words, not the positions.
  uint32_t camera = 0, screen = 0, records = 0, ring = 0, start = 0, end = 0;
};

using ClipPolygonToPlane = Clipping;
using ClipPolygonToPlaneRecorded = Clipping;
using DispatchByFlag = Clipping;
using ClipLineToPlane = Clipping;
using ClipEdgeNearPerspective = Clipping;
using ClipEdges = Clipping;

TEST_F(ClipPolygonToPlane, CutsATriangleWithOneVertexBehindTheNearPlaneIntoAQuad) {
  ForEachPrecision([&] {
    Reset();
    const uint32_t v0 = Add({-1, 0, 5, 0, 0, 0});
    const uint32_t v1 = Add({1, 0, 5, 0, 1, 0});
    const uint32_t v2 = Add({0, 2, -1, game::kClipNear, 0.5f, 1});
    SetRing({static_cast<uint16_t>(v0), static_cast<uint16_t>(v1), static_cast<uint16_t>(v2)}, 0,
            3);
    // Two vertices are kept and two edges cross the plane, which makes four.
    EXPECT_EQ(Polygon("game::ClipPolygonToPlane", game::kClipNear, "game::ClipEdgeNearPerspective"),
              4u);
    EXPECT_EQ(env().Load<u32>(start), 3u);
    EXPECT_EQ(env().Load<u32>(end), 7u);
    // The walk starts on edge (2, 0), which crosses and makes 3; then 0 and 1 are kept, and edge
    // (1, 2) makes 4.
    EXPECT_EQ(RingRange(3, 4), (std::vector<uint16_t>{3, 0, 1, 4}));
    EXPECT_EQ(Used(camera), 5u);
    EXPECT_EQ(Used(screen), 5u);
    // N1 on (V2, V0) and N2 on (V1, V2), both from V2: t = (1 - -1) / (5 - -1).
    for (uint32_t made : {3u, 4u}) {
      EXPECT_EQ(std::bit_cast<uint32_t>(f32{CameraAt(made).z()}), std::bit_cast<uint32_t>(kNear));
      // The new vertices lie on the near plane and still carry its bit.
      EXPECT_EQ(CameraAt(made).clip_flags() & game::kClipNear, game::kClipNear);
    }
    // With t = 1/3 from V2, x is 0 + (-1 - 0) / 3 for vertex 3, and y is 2 + (0 - 2) / 3.
    EXPECT_FLOAT_EQ(CameraAt(3).x(), -1.0f / 3.0f);
    EXPECT_FLOAT_EQ(CameraAt(4).x(), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(CameraAt(3).y(), 2.0f - 2.0f / 3.0f);
  });
}

TEST_F(ClipPolygonToPlane, KeepsATriangleInsideAndDropsOneOutside) {
  Add({0, 0, 5, 0});
  Add({1, 0, 5, 0});
  Add({0, 1, 5, 0});
  SetRing({0, 1, 2}, 0, 3);
  EXPECT_EQ(Polygon("game::ClipPolygonToPlane", game::kClipNear, "game::ClipEdgeNearPerspective"),
            3u);
  // Nothing is cut, yet the order is rotated: the last vertex comes out first.
  EXPECT_EQ(RingRange(3, 3), (std::vector<uint16_t>{2, 0, 1}));
  EXPECT_EQ(Used(camera), 3u);

  Reset();
  // All three share the near bit, so no edge crosses, no vertex is added and both positions end at
  // 3.
  for (int i = 0; i < 3; ++i) Add({0, 0, -1, game::kClipNear | game::kClipLeft});
  SetRing({0, 1, 2}, 0, 3);
  EXPECT_EQ(Polygon("game::ClipPolygonToPlane", game::kClipNear, "game::ClipEdgeNearPerspective"),
            0u);
  EXPECT_EQ(Used(camera), 3u);
  EXPECT_EQ(Used(screen), 3u);
  EXPECT_EQ(env().Load<u32>(start), 3u);
  EXPECT_EQ(env().Load<u32>(end), 3u);
}

TEST_F(DispatchByFlag, GoesOnInTheRecordedPassWhoseRecordsReproduceTheNewVertices) {
  ForEachPrecision([&] {
    Reset();
    Add({-1, 0.5f, 5, 0, 0.25f, 0.75f});
    Add({2, 0.25f, 5, game::kClipRight, 1, 0});
    Add({3, 2, 5, game::kClipRight | game::kClipBottom, 0.5f, 1});
    SetRing({0, 1, 2}, 0, 3);
    // Only vertex 0 is inside. Edge (2, 0) gives t = (1 - 3) / (-1 - 3) = 0.5 and edge (0, 1)
    // gives 1/3 from vertex 1; with vertex 0 that makes three.
    EXPECT_EQ(
        Polygon("game::DispatchByFlag", game::kClipRight, "game::ClipEdgeRightParallel", records),
        3u);
    ASSERT_EQ(Used(records), 2u);
    const uint32_t base = env()[Guest<game::Cluster>{records}].data();
    // Two records of 12 bytes each.
    EXPECT_EQ(env()[Guest<game::Cluster>{records}].current(), base + 24);
    for (uint32_t r = 0; r < 2; ++r) {
      const game::InterpolationRecord rec = env()[Guest<game::InterpolationRecord>{base + 12 * r}];
      EXPECT_EQ(rec.made(), 3 + r);
      // Vertex 0 is the inside end of both edges, although the walk enters at it on one and leaves
      // from it on the other.
      EXPECT_EQ(rec.inside(), 0u);
      const float t = rec.t();
      const game::CameraVertex n = CameraAt(rec.made()), a = CameraAt(rec.outside()),
                               b = CameraAt(rec.inside());
      // Compared with a tolerance, since the record holds t rounded to single precision.
      EXPECT_NEAR(n.y(), a.y() + t * (b.y() - a.y()), 1e-6);
      EXPECT_NEAR(n.u(), a.u() + t * (b.u() - a.u()), 1e-6);
      EXPECT_NEAR(n.v(), a.v() + t * (b.v() - a.v()), 1e-6);
      // Exact, because x is assigned from the plane and not interpolated.
      EXPECT_EQ(f32{n.x()}, 1.0f);
    }
    // Without records the plain pass runs and no record is written.
    Reset();
    for (const HostVertex& v : std::vector<HostVertex>{
             {-1, 0.5f, 5, 0}, {2, 0.25f, 5, game::kClipRight}, {3, 2, 5, game::kClipRight}}) {
      Add(v);
    }
    SetRing({0, 1, 2}, 0, 3);
    EXPECT_EQ(Polygon("game::DispatchByFlag", game::kClipRight, "game::ClipEdgeRightParallel", 0),
              3u);
    EXPECT_EQ(Used(records), 0u);
  });
}

TEST_F(ClipLineToPlane, GivesSegmentsReversedAndMakesTheSameVertexEitherWay) {
  Add({0, 0, 5, 0});
  Add({1, 1, 6, 0});
  SetRing({0, 1}, 0, 2);
  EXPECT_EQ(Line(game::kClipNear, "game::ClipEdgeNearPerspective"), 2u);
  // Both ends are inside and no vertex is made, but the pair comes out in reverse order.
  EXPECT_EQ(RingRange(2, 2), (std::vector<uint16_t>{1, 0}));
  EXPECT_EQ(env().Load<u32>(start), 2u);
  EXPECT_EQ(env().Load<u32>(end), 4u);

  Reset();
  Add({0, 0, -1, game::kClipNear});
  Add({1, 1, -2, game::kClipNear});
  SetRing({0, 1}, 0, 2);
  // Both ends are outside, so nothing is written and the vertex count stays at two.
  EXPECT_EQ(Line(game::kClipNear, "game::ClipEdgeNearPerspective"), 0u);
  EXPECT_EQ(Used(camera), 2u);

  // (P, Q) and (Q, P) against the near plane: bitwise the same new vertex and colour.
  Reset();
  const uint32_t p = Add({0.3f, 0.7f, 0.1f, game::kClipNear, 0.1f, 0.9f, 0x10203040});
  const uint32_t q = Add({0.9f, 0.2f, 7.3f, 0, 0.6f, 0.3f, 0xF0E0D0C0});
  SetRing({static_cast<uint16_t>(p), static_cast<uint16_t>(q)}, 0, 2);
  EXPECT_EQ(Line(game::kClipNear, "game::ClipEdgeNearPerspective"), 2u);
  // The arrays are not reset in between, so the first call's vertex stays at index 2 and the
  // second call's lands at index 3.
  SetRing({static_cast<uint16_t>(q), static_cast<uint16_t>(p)}, 0, 2);
  EXPECT_EQ(Line(game::kClipNear, "game::ClipEdgeNearPerspective"), 2u);
  ASSERT_EQ(Used(camera), 4u);
  // Ten words cover the whole 40-byte camera vertex; offsets 80 and 120 are vertices 2 and 3.
  for (uint32_t w = 0; w < 10; ++w) {
    const uint32_t data = env()[Guest<game::Cluster>{camera}].data();
    EXPECT_EQ(env().Load<u32>(data + 80 + 4 * w), env().Load<u32>(data + 120 + 4 * w)) << w;
  }
  EXPECT_EQ(ScreenAt(2).colour(), ScreenAt(3).colour());
}

TEST_F(ClipEdgeNearPerspective, WeighsEachColourChannelByTheScaledT) {
  // t = (1 - 0) / (2 - 0) = 0.5, weight 0.5 x 256 = 128.
  const uint32_t a = Add({0, 0, 0, game::kClipNear, 0, 0, 0xFF204060});
  const uint32_t b = Add({0.5f, 0.5f, 2, 0, 0, 0, 0x80A0C0E0});
  const uint32_t w = Add({0, 0, 0, 0});
  EXPECT_EQ(Edge("game::ClipEdgeNearPerspective", w, a, b), 0.5);
  // The other channels rise by half their distance: 0x20 toward 0xA0 gives 0x60, and likewise 0x80
  // and 0xA0.
  EXPECT_EQ(ScreenAt(w).colour(), 0xBF6080A0u);
  // The top channel falls from 255 to 128. Halfway is 191.5, and the floor makes it 191.
  EXPECT_EQ(ScreenAt(w).colour() >> 24, 191u);
}

// One edge routine with its two ends and the coordinate and flags expected of the new vertex.
struct EdgeCase {
  const char* routine;
  HostVertex outside, inside;
  int bounded;  // 0 x, 1 y, 2 z
  float value;  // the bounded coordinate's exact value
  uint8_t code;
};

TEST_F(ClipEdges, PutTheNewVertexExactlyOnThePlaneWithItsCode) {
  // Near and far drop stale side bits: the far perspective case starts from 0x2A and ends at 0x20.
  // The left perspective case keeps the outside end's upper bits, so 0x39 stays 0x39.
  const EdgeCase cases[] = {
      {"game::ClipEdgeNearPerspective", {-3, -1, 0.5f, 0x15}, {0.5f, 0.5f, 2, 0}, 2, kNear, 0x15},
      {"game::ClipEdgeFarPerspective", {0.1f, 0.2f, 300, 0x2A}, {0.2f, 0.3f, 50, 0}, 2, kFar, 0x20},
      {"game::ClipEdgeTopPerspective", {-2, -1, 4, 0x15}, {1, 1, 4, 0}, 1, 0.0f, 0x15},
      {"game::ClipEdgeBottomPerspective", {9, 7, 4, 0x0A}, {1, 1, 4, 0}, 1, 4.0f, 0x0A},
      {"game::ClipEdgeLeftPerspective", {-1, 9, 4, 0x39}, {1, 1, 4, 0}, 0, 0.0f, 0x39},
      {"game::ClipEdgeRightPerspective", {9, 1, 4, 0x06}, {1, 1, 4, 0}, 0, 4.0f, 0x06},
      {"game::ClipEdgeNearParallel", {2, 0.5f, 0.5f, 0x12}, {2, 0.5f, 3, 0x02}, 2, kNear, 0x12},
      {"game::ClipEdgeFarParallel", {0.5f, -1, 200, 0x24}, {0.5f, -1, 3, 0x04}, 2, kFar, 0x24},
      {"game::ClipEdgeTopParallel", {-1, -1, 4, 0x15}, {-1, 1, 4, 0x01}, 1, 0.0f, 0x15},
      {"game::ClipEdgeBottomParallel", {0.5f, 3, 4, 0x28}, {0.5f, 0.5f, 4, 0}, 1, 1.0f, 0x28},
      {"game::ClipEdgeLeftParallel", {-1, 3, 4, 0x1D}, {1, 0.5f, 4, 0}, 0, 0.0f, 0x1D},
      {"game::ClipEdgeRightParallel", {3, 0.5f, 4, 0x06}, {0.5f, 0.5f, 4, 0}, 0, 1.0f, 0x06},
  };
  ForEachPrecision([&] {
    for (const EdgeCase& c : cases) {
      SCOPED_TRACE(c.routine);
      Reset();
      const uint32_t a = Add(c.outside);
      const uint32_t b = Add(c.inside);
      // Starts with every flag set, so a routine that merged into the old code instead of
      // replacing it would show.
      const uint32_t w = Add({0, 0, 0, 0xFF});
      const double t = Edge(c.routine, w, a, b);
      // Every case has one end strictly on each side of the plane, so t cannot reach either limit.
      EXPECT_GT(t, 0.0);
      EXPECT_LT(t, 1.0);
      const game::CameraVertex n = CameraAt(w);
      const float coordinates[3] = {n.x(), n.y(), n.z()};
      // Compares bits, which also tells 0.0 from -0.0.
      EXPECT_EQ(std::bit_cast<uint32_t>(coordinates[c.bounded]), std::bit_cast<uint32_t>(c.value));
      EXPECT_EQ(n.clip_flags(), c.code);
    }
  });
}

TEST_F(ClipEdges, GiveNoBitForAValueOnABoundOrANaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // On the near plane y equals z exactly: inside the bottom plane; a NaN x has no bit.
  const uint32_t a = Add({nan, 0, 0, game::kClipNear});
  const uint32_t b = Add({nan, 2, 2, 0});
  const uint32_t w = Add({0, 0, 0, 0xFF});
  // t = (1 - 0) / (2 - 0) = 0.5 puts y at 1, equal to z. Both comparisons with a NaN x are false,
  // so only the near bit remains.
  Edge("game::ClipEdgeNearPerspective", w, a, b);
  EXPECT_EQ(f32{CameraAt(w).y()}, 1.0f);
  EXPECT_EQ(CameraAt(w).clip_flags(), game::kClipNear);
}

}  // namespace
}  // namespace qv::view_clipping_test
