/*
 * Tests the guest functions that build, measure, classify, split and tidy polygons, calling them
 * by symbol name and checking the bytes they leave in guest memory. Points become a linked vertex
 * list, the list hangs from a 92-byte polygon record, and a plane then classifies or cuts that
 * record. The second fixture builds on the first, adding the numeric thresholds these steps read
 * and builders for polygons and planes. Arguments travel through the shared register context and
 * the stack, so a register left out of the call helper has to be set just before it. Vertex lists
 * are released by hand, and a split is preceded by a classification against the same plane.
 */
#include "engine/geometry/pvs_polygons.h"

#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/geometry/pvs_occluder_checks.h"
#include "engine/geometry/pvs_splitting.h"
#include "engine/testing/pvs_fixture.h"

namespace qv::testing::pvs_polygons_test {
namespace {

class PvsPolygons : public PvsFixture {
 protected:
  void SetUp() override {
    PvsFixture::SetUp();
    const ImageDatum data[] = {ImageWord(game::kFloatZero.address, Bits(0.0f))};
    PlantImageData(data);
  }
  // A register call that takes its stack words back.
  CallResult Regs(std::string_view name, uint32_t eax, uint32_t ecx, uint32_t edx, uint32_t esi,
                  uint32_t edi, const std::vector<uint32_t>& stack = {}) {
    // Sets only these five registers. A function that takes an argument in ebx needs ctx.ebx set
    // by the caller beforehand, as the split and the back-face cull do.
    ctx.eax = eax;
    ctx.ecx = ecx;
    ctx.edx = edx;
    ctx.esi = esi;
    ctx.edi = edi;
    // Restoring the saved esp drops the pushed words whether or not the callee popped them, so
    // repeated calls in a loop do not creep down the stack.
    const uint32_t esp = ctx.esp;
    const CallResult r = CallSymbol(SymbolNamed(name), stack);
    ctx.esp = esp;
    return r;
  }
  // A list of the points, through the append.
  uint32_t List(const std::vector<HostPoint>& points) {
    // The append takes the address of a cell holding the last vertex and moves that cell on. The
    // first vertex's address therefore has to be caught here, or the list could not be reached
    // again. No points gives 0, the empty list.
    const uint32_t tail = Allocate(4);
    env().Store<u32>(tail, 0);
    uint32_t first = 0;
    for (const HostPoint& p : points) {
      const uint32_t v = CallNamed("game::PvsVertexAppend", {tail, PlantPoint(p)});
      if (first == 0) first = v;
    }
    return first;
  }
  // The free takes the address of a head cell, not the head itself, and must leave 0 in that cell.
  // An empty list is accepted too.
  void FreeList(uint32_t first) {
    const uint32_t head = Allocate(4);
    env().Store<u32>(head, first);
    CallNamed("game::PvsVertexListFree", {head});
    EXPECT_EQ(env().Load<u32>(head), 0u);
  }
  // The plane z = 0 facing +z, unit length.
  uint32_t FloorPlane() {
    const uint32_t plane = Allocate(24);
    const HostPoint p0{0, 0, 0}, p1{1, 0, 0}, p2{0, 1, 0};
    // eax takes the second point, ecx the first, edx the third and esi the plane to fill. With
    // this order (p1 - p0) x (p2 - p0) is +z; swapping p1 and p2 would turn the plane over.
    Regs("game::PvsPlaneFromPoints", PlantPoint(p1), PlantPoint(p0), PlantPoint(p2), plane, 0);
    return plane;
  }
};

TEST_F(PvsPolygons, AppendCountAndFree) {
  const uint32_t tail = Allocate(4);
  env().Store<u32>(tail, 0);
  const uint32_t a = CallNamed("game::PvsVertexAppend", {tail, PlantPoint({1, 2, 3})});
  EXPECT_EQ(env().Load<u32>(tail), a);
  // A vertex holds x, y and z at 0, 4 and 8, and the address of the next vertex at 12.
  EXPECT_EQ(env().Load<u32>(a + 12), 0u);
  EXPECT_EQ(env().Load<f32>(a + 8), 3.0f);
  const uint32_t b = CallNamed("game::PvsVertexAppend", {tail, PlantPoint({4, 5, 6})});
  EXPECT_EQ(env().Load<u32>(a + 12), b);
  // Makes the next allocation of the called code fail. The append must then answer 0 and leave
  // both the tail cell and the last vertex's link as they were, so the list stays usable.
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::PvsVertexAppend", {tail, PlantPoint({7, 8, 9})}), 0u);
  EXPECT_EQ(env().Load<u32>(tail), b);
  EXPECT_EQ(env().Load<u32>(b + 12), 0u);
  EXPECT_EQ(CallNamed("game::PvsVertexCount", {a}), 2u);
  EXPECT_EQ(CallNamed("game::PvsVertexCount", {0}), 0u);
  FreeList(a);
  FreeList(0);
}

TEST_F(PvsPolygons, AreasByHeron) {
  const uint32_t p0 = PlantPoint({0, 0, 0}), p1 = PlantPoint({4, 0, 0}), p2 = PlantPoint({0, 3, 0});
  // Sides 3, 4 and 5 have the half-perimeter 6, and sqrt(6 * 3 * 2 * 1) = 6 exactly. The answer
  // comes back on the FPU stack, hence st0 and not eax.
  EXPECT_EQ(static_cast<float>(Regs("game::PvsTriangleArea", p0, p1, p2, 0, 0).st0), 6.0f);
  const uint32_t q = PlantPoint({8, 0, 0});
  // Three points on a line have sides 4, 4 and 8, so the half-perimeter 8 less the longest side is
  // 0 and the area is exactly 0.
  EXPECT_EQ(static_cast<float>(Regs("game::PvsTriangleArea", p0, p1, q, 0, 0).st0), 0.0f);
  const uint32_t square = List({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
  // Near and not equal, because a diagonal of the square is sqrt(8), which has no exact binary
  // value.
  EXPECT_NEAR(Regs("game::PvsOccluderArea", 0, 0, 0, 0, square).st0, 4.0, 1e-5);
  const uint32_t two = List({{0, 0, 0}, {2, 0, 0}});
  EXPECT_EQ(Regs("game::PvsOccluderArea", 0, 0, 0, 0, two).st0, 0.0);
  FreeList(square);
  FreeList(two);
}

TEST_F(PvsPolygons, SideTestsIncludeTheirToleranceEnds) {
  const uint32_t plane = FloorPlane();
  // Offset 8 is the normal's z and offset 16 the reciprocal of the normal's length.
  EXPECT_EQ(env().Load<f32>(plane + 8), 1.0f);
  EXPECT_EQ(env().Load<f32>(plane + 16), 1.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float z;
    uint32_t on, side, side_or_zero;
  };
  // With the tolerance 0.5, z is the distance itself. At exactly 0.5 or -0.5 a point counts as on
  // the plane and also as in front (1) or behind (2). Strictly between, the side is 3, or 0 from
  // the OrZero form. A NaN is not on the plane, yet gets the same side answers as a point between
  // the ends.
  const Case cases[] = {{0.5f, 1, 1, 1},  {-0.5f, 1, 2, 2},  {0.25f, 1, 3, 0},
                        {0.75f, 0, 1, 1}, {-0.75f, 0, 2, 2}, {nan, 0, 3, 0}};
  for (const Case& c : cases) {
    const uint32_t p = PlantPoint({3, -7, c.z});
    EXPECT_EQ(Regs("game::PvsPointOnPlane", plane, p, 0, 0, 0, {Bits(0.5f)}).eax, c.on) << c.z;
    EXPECT_EQ(Regs("game::PvsPointPlaneSide", plane, p, 0, 0, 0, {Bits(0.5f)}).eax, c.side);
    EXPECT_EQ(Regs("game::PvsPointPlaneSideOrZero", plane, p, 0, 0, 0, {Bits(0.5f)}).eax,
              c.side_or_zero);
  }
}

TEST_F(PvsPolygons, TheSphereOfASquareKeepsItsFirstCorner) {
  const uint32_t head = Allocate(4);
  env().Store<u32>(head, List({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}));
  const uint32_t centre = Allocate(12), radius = Allocate(4), farthest = PlantPoint({9, 9, 9});
  // eax is the address of the head cell, ecx receives the centre, esi the radius and the stack
  // word the farthest point. The centre is the mean of the corners, (1, 1, 0), so all four lie
  // sqrt(2) away; a later corner at an equal distance must not replace the first.
  Regs("game::PvsVertexListSphere", head, centre, 0, radius, 0, {farthest});
  EXPECT_EQ(env().Load<f32>(centre), 1.0f);
  EXPECT_EQ(env().Load<f32>(centre + 4), 1.0f);
  EXPECT_NEAR(env().Load<f32>(radius), 1.41421f, 1e-5f);
  EXPECT_EQ(env().Load<f32>(farthest), 0.0f);
  EXPECT_EQ(env().Load<f32>(farthest + 4), 0.0f);
  FreeList(env().Load<u32>(head));
}

TEST_F(PvsPolygons, CopyAndInit) {
  const uint32_t occluder = Allocate(92);
  std::vector<uint32_t> stack;
  // Every argument word is a different number, so a word stored in the wrong field shows up by
  // value.
  for (uint32_t i = 0; i < 19; ++i) stack.push_back(0x100 + i);
  env().Store<u32>(occluder + 84, 0xAAAA);
  env().Store<u32>(occluder + 88, 0xBBBB);
  Regs("game::PvsOccluderInit", occluder, 0x11, 0x22, 0, 0, stack);
  // Indexed by word, so entry i is the field at byte 4 * i. ecx lands in word 3, the vertex list,
  // and edx in word 12. The last two words, at 84 and 88, keep what was planted, so a caller has
  // to fill them itself.
  const uint32_t expected[] = {0x107, 0x106, 0x109, 0x11,  0x100, 0x101,  0x102, 0x103,
                               0x104, 0x105, 0x108, 0x10A, 0x22,  0x10B,  0x10C, 0x10D,
                               0x10E, 0x10F, 0x110, 0x111, 0x112, 0xAAAA, 0xBBBB};
  for (uint32_t i = 0; i < 23; ++i) {
    EXPECT_EQ(env().Load<u32>(occluder + 4 * i), expected[i]) << i;
  }
  const uint32_t copy = CallNamed("game::PvsOccluderCopy", {occluder});
  ASSERT_NE(copy, 0u);
  // The copy takes 88 bytes as they are, including the address of the vertex list, so both records
  // name the same vertices. Only the link at 88 is cleared, which keeps the copy out of the
  // source's list.
  EXPECT_EQ(GuestBytes(copy, 88), GuestBytes(occluder, 88));
  EXPECT_EQ(env().Load<u32>(copy + 88), 0u);
  CallNamed("game::CrtFree", {copy});
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::PvsOccluderCopy", {occluder}), 0u);
}

TEST_F(PvsPolygons, AppendedCopiesFollowTheTailAndAreCounted) {
  const uint32_t record = Allocate(92);
  for (uint32_t i = 0; i < 23; ++i) env().Store<u32>(record + 4 * i, 0x300 + i);
  const uint32_t tail = Allocate(4);
  env().Store<u32>(tail, 0);
  const uint32_t first = CallNamed("game::PvsOccluderAppendCopy", {tail, record});
  const uint32_t second = CallNamed("game::PvsOccluderAppendCopy", {tail, record});
  EXPECT_EQ(env().Load<u32>(tail), second);
  EXPECT_EQ(env().Load<u32>(first + 88), second);
  EXPECT_EQ(env().Load<u32>(second + 88), 0u);
  // Word 21 of the record, 0x300 + 21 = 0x315: the field at 84 is carried over, while the link at
  // 88 is set by the append.
  EXPECT_EQ(env().Load<u32>(second + 84), 0x315u);
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::PvsOccluderAppendCopy", {tail, record}), 0u);
  EXPECT_EQ(env().Load<u32>(tail), second);
  EXPECT_EQ(env().Load<u32>(second + 88), 0u);
  EXPECT_EQ(CallNamed("game::PvsOccluderCount", {first}), 2u);
  EXPECT_EQ(CallNamed("game::PvsOccluderCount", {second}), 1u);
  EXPECT_EQ(CallNamed("game::PvsOccluderCount", {0}), 0u);
  const uint32_t head = Allocate(4);
  env().Store<u32>(head, first);
  CallNamed("game::PvsOccluderListFree", {head});
}

// Polygons against planes: side thresholds 1e-4, crossing below a side product of 0, the
// sign of a distance at 0, collinear above a cosine of 0.999, coplanar within 1e-4.
class PvsSplitting : public PvsPolygons {
 protected:
  void SetUp() override {
    PvsPolygons::SetUp();
    // This threshold is a double and takes two image words, the low half first.
    const uint64_t sign = std::bit_cast<uint64_t>(0.0);
    const ImageDatum data[] = {
        ImageWord(game::kPvsSideAbove, Bits(1e-4f)),
        ImageWord(game::kPvsSideBelow, Bits(-1e-4f)),
        ImageWord(game::kPvsSplitProduct, Bits(0.0f)),
        ImageWords(game::kPvsSignThreshold.address,
                   {static_cast<uint32_t>(sign), static_cast<uint32_t>(sign >> 32)}),
        ImageWord(game::kPvsCollinear, Bits(0.999f)),
        ImageWord(game::kPvsVisibleArea.address, Bits(1e-4f)),
        ImageWord(game::kPvsCoplanarBelow, Bits(-1e-4f))};
    PlantImageData(data);
  }
  // A polygon record over a list of the points, its other words numbered from 0x500.
  uint32_t Polygon(const std::vector<HostPoint>& points) {
    const uint32_t polygon = Allocate(92);
    for (uint32_t i = 0; i < 23; ++i) env().Store<u32>(polygon + 4 * i, 0x500 + i);
    // Must follow the numbering loop, which also writes a number over the vertices field. The link
    // at 88 stays a number as well, so such a record must not be walked as a list.
    env().Store<u32>(polygon + game::kPvsOccluderVertices, List(points));
    return polygon;
  }
  // The plane n . p + d = 0 with the given reciprocal length.
  uint32_t Plane(const HostPoint& n, float d, float inv_length) {
    // A plane is six words: the normal, d, the reciprocal length and one more. Inside a polygon
    // record the plane starts at 16, which puts that last word at 36, where the sphere test stores
    // its side.
    const uint32_t plane = Allocate(24);
    for (uint32_t k = 0; k < 3; ++k) env().Store<f32>(plane + 4 * k, n[k]);
    env().Store<f32>(plane + 12, d);
    env().Store<f32>(plane + 16, inv_length);
    env().Store<u32>(plane + 20, 0);
    return plane;
  }
  // Answers 1 for in front, 2 for behind, 3 for both and 4 for neither. It also leaves a side in
  // each vertex at 16 and the distance at 20.
  uint32_t Classify(uint32_t polygon, uint32_t plane, float tolerance) {
    return Regs("game::PvsOccluderClassify", polygon, 0, 0, 0, 0, {plane, Bits(tolerance)}).eax;
  }
  // The cut into two records prefilled with 0xEE bytes.
  std::array<uint32_t, 2> Split(uint32_t polygon, uint32_t plane) {
    // The prefill makes words the split does not write recognisable afterwards.
    const std::array<uint32_t, 2> pieces{Allocate(92), Allocate(92)};
    for (uint32_t r : pieces)
      for (uint32_t i = 0; i < 92; ++i) env().Store<u8>(r + i, 0xEE);
    std::vector<uint32_t> stack;
    // The plane goes by value as six stack words, followed by the addresses of the back record and
    // then the front one.
    for (uint32_t k = 0; k < 6; ++k) stack.push_back(env().Load<u32>(plane + 4 * k));
    stack.push_back(pieces[0]);
    stack.push_back(pieces[1]);
    ctx.ebx = polygon;
    // The answer is 3 even when an allocation fails inside the split. A lost side shows only in
    // its record's vertices field.
    EXPECT_EQ(Regs("game::PvsOccluderSplit", 0, 0, 0, 0, 0, stack).eax, 3u);
    return pieces;
  }
  std::vector<HostPoint> Points(uint32_t first) {
    std::vector<HostPoint> points;
    for (uint32_t v = first; v != 0; v = env().Load<u32>(v + 12))
      points.push_back({env().Load<f32>(v), env().Load<f32>(v + 4), env().Load<f32>(v + 8)});
    return points;
  }
  std::vector<int32_t> Sides(uint32_t first) {
    std::vector<int32_t> sides;
    for (uint32_t v = first; v != 0; v = env().Load<u32>(v + 12))
      sides.push_back(env().Load<s32>(v + 16));
    return sides;
  }
  uint32_t Count(uint32_t first) { return CallNamed("game::PvsVertexCount", {first}); }
  uint32_t VerticesOf(uint32_t polygon) {
    return env().Load<u32>(polygon + game::kPvsOccluderVertices);
  }
};

const std::vector<HostPoint> kSquare = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};

TEST_F(PvsSplitting, ClassifyMarksEveryVertexAndAnswersTheSides) {
  const uint32_t floor = FloorPlane();
  struct Case {
    std::vector<float> z;
    uint32_t side;
  };
  // The tolerance is 0.5. Unlike the single-point side test, a distance of exactly 0.5 or -0.5
  // counts as on the plane here, so the fourth case gives 4, as does a polygon without vertices.
  const Case cases[] = {{{0.75f, 0.25f, -0.25f}, 1},
                        {{0.75f, -0.75f, 0.0f}, 3},
                        {{-0.75f, 0.25f, 0.0f}, 2},
                        {{0.5f, -0.5f, 0.25f}, 4},
                        {{}, 4}};
  for (const Case& c : cases) {
    std::vector<HostPoint> points;
    for (uint32_t i = 0; i < c.z.size(); ++i) points.push_back({float(i), float(i * i), c.z[i]});
    const uint32_t polygon = Polygon(points);
    EXPECT_EQ(Classify(polygon, floor, 0.5f), c.side) << c.z.size();
    FreeList(VerticesOf(polygon));
  }
  const uint32_t polygon = Polygon({{0, 0, 0.25f}, {1, 0, 5e-5f}, {0, 1, -5e-5f}, {1, 1, -0.25f}});
  // Two scales are at work. The answer uses the tolerance passed in, 1e-6, while the vertex marks
  // use the planted 1e-4 thresholds, so 5e-5 is marked 0 though it lies beyond the tolerance. Its
  // distance is still stored unrounded.
  EXPECT_EQ(Classify(polygon, floor, 1e-6f), 3u);
  EXPECT_EQ(Sides(VerticesOf(polygon)), (std::vector<int32_t>{1, 0, 0, -1}));
  EXPECT_EQ(env().Load<f32>(VerticesOf(polygon) + 20), 0.25f);
  EXPECT_EQ(env().Load<f32>(env().Load<u32>(VerticesOf(polygon) + 12) + 20), 5e-5f);
  FreeList(VerticesOf(polygon));
}

TEST_F(PvsSplitting, ASquareCutThroughTwoCornersGivesTwoTrianglesSharingThem) {
  const uint32_t polygon = Polygon(kSquare);
  const float r = 1.0f / std::sqrt(2.0f);
  // The plane x = y. Corners 0 and 2 lie on it, corner 1 is 2r = 1.414 in front and corner 3 as
  // far behind. Vertices marked 0 go to both pieces, and no crossing is added.
  const uint32_t plane = Plane({1, -1, 0}, 0, r);
  ASSERT_EQ(Classify(polygon, plane, 1e-6f), 3u);
  const auto [back, front] = Split(polygon, plane);
  EXPECT_EQ(Points(VerticesOf(back)), (std::vector<HostPoint>{kSquare[0], kSquare[2], kSquare[3]}));
  EXPECT_EQ(Sides(VerticesOf(back)), (std::vector<int32_t>{0, 0, -1}));
  EXPECT_EQ(Points(VerticesOf(front)),
            (std::vector<HostPoint>{kSquare[0], kSquare[1], kSquare[2]}));
  EXPECT_EQ(Sides(VerticesOf(front)), (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(Points(VerticesOf(polygon)), kSquare);
  // The piece's words: X's but for its own outline and sphere, coneAngle and next untouched.
  const uint32_t expected[] = {0,     0x501, 0x502, 0,     0x504, 0x505, 0x506,
                               0x507, 0x508, 0x509, 0x50A, 0x50B, 0x50C, 0x50D};
  // Word 3 is left out because it is the piece's own vertex list, whose address is not known in
  // advance.
  for (uint32_t i = 0; i < 14; ++i)
    if (i != 3) {
      EXPECT_EQ(env().Load<u32>(front + 4 * i), expected[i]) << i;
    }
  // The centre is the mean of (0, 0), (2, 0) and (2, 2). The first and last corner are both
  // sqrt(20) / 3 away; the first is kept as the farthest point, so the x at 72 is 0 and not 2.
  EXPECT_NEAR(env().Load<f32>(front + 56), 4.0f / 3, 1e-6f);
  EXPECT_NEAR(env().Load<f32>(front + 60), 2.0f / 3, 1e-6f);
  EXPECT_NEAR(env().Load<f32>(front + 68), std::sqrt(20.0f) / 3, 1e-5f);
  EXPECT_EQ(env().Load<f32>(front + 72), 0.0f);
  EXPECT_EQ(env().Load<u32>(front + 84), 0xEEEEEEEEu);
  EXPECT_EQ(env().Load<u32>(front + 88), 0xEEEEEEEEu);
  for (uint32_t r2 : {polygon, back, front}) FreeList(VerticesOf(r2));
}

TEST_F(PvsSplitting, ASquareCutAcrossTwoEdgesGivesTwoRectanglesWithTheCrossings) {
  // At 1 the crossings are edge midpoints. At 0.5 the end distances are -0.5 and 1.5, so the
  // crossing lies a quarter of the way along, which a midpoint or swapped ends would miss.
  for (const float at : {1.0f, 0.5f}) {
    const uint32_t polygon = Polygon(kSquare);
    const uint32_t plane = Plane({1, 0, 0}, -at, 1);
    ASSERT_EQ(Classify(polygon, plane, 1e-6f), 3u);
    const auto [back, front] = Split(polygon, plane);
    const HostPoint low{at, 0, 0}, high{at, 2, 0};
    EXPECT_EQ(Points(VerticesOf(back)), (std::vector<HostPoint>{kSquare[0], low, high, kSquare[3]}))
        << at;
    EXPECT_EQ(Sides(VerticesOf(back)), (std::vector<int32_t>{-1, 0, 0, -1}));
    EXPECT_EQ(Points(VerticesOf(front)),
              (std::vector<HostPoint>{low, kSquare[1], kSquare[2], high}));
    EXPECT_EQ(env().Load<f32>(VerticesOf(front) + 20), 0.0f);
    EXPECT_EQ(env().Load<f32>(env().Load<u32>(VerticesOf(front) + 12) + 20), 2.0f - at);
    for (uint32_t r : {polygon, back, front}) FreeList(VerticesOf(r));
  }
}

// A side that cannot be built, or has fewer than three vertices, is freed and left with
// vertices 0; nothing else of its record is written.
TEST_F(PvsSplitting, ASideThatCannotBeBuiltHasNoVertices) {
  const uint32_t plane = Plane({1, 0, 0}, -1, 1);
  // The outline takes 6 vertices, each side 4.
  for (uint32_t fail = 1; fail <= 15; ++fail) {
    const uint32_t polygon = Polygon(kSquare);
    Classify(polygon, plane, 1e-6f);
    FailAllocation(fail);
    const auto [back, front] = Split(polygon, plane);
    // Disarms a failure that was not reached, so it cannot hit a later allocation.
    FailAllocation(0);
    const bool outline = fail > 6, back_built = fail > 10, front_built = fail > 14 || fail <= 10;
    EXPECT_EQ(Count(VerticesOf(back)), back_built ? 4u : 0u) << fail;
    EXPECT_EQ(Count(VerticesOf(front)), outline && front_built ? 4u : 0u) << fail;
    if (!back_built) {
      EXPECT_EQ(env().Load<u32>(back + 4), 0xEEEEEEEEu);
    }
    for (uint32_t r : {polygon, back, front}) FreeList(VerticesOf(r));
  }
  // Side thresholds looser than the tolerance: two vertices behind.
  const ImageDatum loose[] = {ImageWord(game::kPvsSideAbove, Bits(0.1f)),
                              ImageWord(game::kPvsSideBelow, Bits(-0.1f))};
  PlantImageData(loose);
  const uint32_t polygon = Polygon({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
  const uint32_t near_edge = Plane({1, 0, 0}, -0.05f, 1);
  // The distances are -0.05, 1.95 and -0.05. Beyond 1e-6 they lie on both sides, but against the
  // 0.1 thresholds the marks are 0, 1 and 0. The back is left with two vertices and dropped; the
  // front keeps all three.
  ASSERT_EQ(Classify(polygon, near_edge, 1e-6f), 3u);
  const auto [back, front] = Split(polygon, near_edge);
  EXPECT_EQ(VerticesOf(back), 0u);
  EXPECT_EQ(env().Load<u32>(back + 4), 0xEEEEEEEEu);
  EXPECT_EQ(Count(VerticesOf(front)), 3u);
  for (uint32_t r : {polygon, front}) FreeList(VerticesOf(r));
}

TEST_F(PvsSplitting, TidyDropsDuplicatesCollinearVerticesAndSlivers) {
  struct Case {
    const char* what;
    std::vector<HostPoint> in, out;
  };
  // Each case gives the points before and after. Fewer than three remaining vertices, or an area
  // below 1e-4, empties the list: the small triangle has 0.01 * 0.01 / 2 = 5e-5. The checks wrap
  // around, so the last and first vertices are compared too.
  const Case cases[] = {
      {"second repeats first", {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}}, {}},
      {"a near repeat",
       {{0, 0, 0}, {5e-5f, 0, -5e-5f}, {2, 0, 0}, {0, 2, 0}},
       {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}},
      {"two repeats in a row",
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}},
       {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}},
      {"last repeats first",
       {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0}},
       {{2, 0, 0}, {0, 2, 0}, {0, 0, 0}}},
      {"mid-edge vertex",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 2, 0}},
       {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}},
      {"two on one edge",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 3, 0}},
       {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}},
      {"mid-edge on the closing edge",
       {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 1, 0}},
       {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}},
      {"mid-edge first vertex",
       {{1, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0}},
       {{2, 0, 0}, {0, 2, 0}, {0, 0, 0}}},
      {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}},
      {"too small", {{0, 0, 0}, {0.01f, 0, 0}, {0, 0.01f, 0}}, {}},
      {"kept",
       {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}},
       {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}},
      {"one vertex", {{1, 1, 1}}, {}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    const uint32_t head = Allocate(4);
    env().Store<u32>(head, List(c.in));
    // Read before the call, since tidying may free the first vertex.
    const uint32_t second = c.in.size() > 1 ? env().Load<u32>(env().Load<u32>(head) + 12) : 0;
    CallNamed("game::PvsOccluderTidy", {head});
    EXPECT_EQ(Points(env().Load<u32>(head)), c.out) << c.what;
    // When the last vertex repeats the first, it is the first that goes. The head cell must then
    // hold the old second vertex, the same block and not a new one.
    if (std::string_view(c.what) == "last repeats first") {
      EXPECT_EQ(env().Load<u32>(head), second);
    }
    FreeList(env().Load<u32>(head));
  }
}

TEST_F(PvsSplitting, CoplanarHoldsWithinTheBoundsAndTheThirdVertexTolerance) {
  const uint32_t q = Polygon(kSquare);
  const uint32_t floor = FloorPlane();
  // The test reads Q's plane from its record at 16, so the number filler there has to be replaced
  // first.
  for (uint32_t k = 0; k < 6; ++k) env().Store<u32>(q + 16 + 4 * k, env().Load<u32>(floor + 4 * k));
  struct Case {
    float z0, z1, z2;
    uint32_t coplanar;
  };
  // The first two vertices may be up to 1e-4 off the plane on either side, ends included; the
  // third has the wider limit of 0.001. The fourth vertex is at z = 3 in every case and does not
  // change the answer, so only three are tested. A NaN counts as not coplanar.
  const Case cases[] = {{1e-4f, 0, 0, 1},   {-1e-4f, -1e-4f, 0, 1},  {2e-4f, 0, 0, 0},
                        {0, -2e-4f, 0, 0},  {0, 0, 0.0009f, 1},      {0, 0, -0.001f, 1},
                        {0, 0, 0.0011f, 0}, {0, 0, std::nanf(""), 0}};
  for (const Case& c : cases) {
    const uint32_t p = Polygon({{5, 5, c.z0}, {6, 5, c.z1}, {6, 7, c.z2}, {5, 9, 3}});
    EXPECT_EQ(Regs("game::PvsOccluderCoplanar", p, q, 0, 0, 0).eax, c.coplanar)
        << c.z0 << " " << c.z1 << " " << c.z2;
    FreeList(VerticesOf(p));
  }
  FreeList(VerticesOf(q));
}

// Polygon records on the heap with the plane z = -d facing +z, unit length.
TEST_F(PvsSplitting, PolygonsFacingAwayFromThePointAreRemoved) {
  // The point has z = 0, so its distance from each plane is just d. 1e-4 is not enough to stay,
  // 2e-4 is. The order makes the cull remove the head and then a record in the middle.
  const float ds[] = {1e-4f, 2e-4f, -1.0f, 3.0f};
  std::vector<uint32_t> polygons;
  for (float d : ds) {
    const uint32_t p = CallNamed("game::CrtMalloc", {92});
    const float plane[] = {0, 0, 1, d, 1};
    for (uint32_t k = 0; k < 5; ++k) env().Store<f32>(p + 16 + 4 * k, plane[k]);
    if (!polygons.empty()) env().Store<u32>(polygons.back() + 88, p);
    env().Store<u32>(p + 88, 0);
    polygons.push_back(p);
  }
  const uint32_t head = PlantWords({polygons[0]});
  ctx.ebx = PlantPoint({5, -3, 0});
  Regs("game::PvsCullBackFacing", 0, 0, 0, 0, 0, {head});
  EXPECT_EQ(env().Load<u32>(head), polygons[1]);
  // The link has to skip the removed third record and reach the fourth.
  EXPECT_EQ(env().Load<u32>(polygons[1] + 88), polygons[3]);
  EXPECT_EQ(env().Load<u32>(polygons[3] + 88), 0u);
  CallNamed("game::PvsOccluderListFree", {head});
  const uint32_t empty = PlantWords({0});
  ctx.ebx = PlantPoint({5, -3, 0});
  Regs("game::PvsCullBackFacing", 0, 0, 0, 0, 0, {empty});
  EXPECT_EQ(env().Load<u32>(empty), 0u);
}

TEST_F(PvsSplitting, SphereSidesAgainstTheOccludersPlaneThenTheCandidatesSource) {
  // O in the plane z = 0 at the origin; T's source in the plane z = -sd.
  struct Case {
    float tz, tr, sd, q;
    int32_t o_side, s_side;
    uint32_t result;
  };
  // T's sphere is tested against O's plane first. In front, touching included, the result is 1 and
  // the source's side stays at the planted 7. Otherwise O's sphere, radius q, is tested against
  // the source's plane, and only side 2 gives 1. In the fifth case the distance -0.5 with radius
  // 0.5 just touches and counts as 2.
  const Case cases[] = {{2, 1, 0, 1, 1, 7, 1},           {1, 1, 0, 1, 1, 7, 1},
                        {-2, 1, -5, 1, 2, 2, 1},         {0.5f, 1, 0, 1, 3, 3, 0},
                        {0.5f, 1, -0.5f, 0.5f, 3, 2, 1}, {-2, 1, 5, 1, 2, 1, 0}};
  for (const Case& c : cases) {
    const uint32_t o = Allocate(92), t = Allocate(92), source = Allocate(92);
    const float o_plane[] = {0, 0, 1, 0, 1}, s_plane[] = {0, 0, 1, c.sd, 1};
    for (uint32_t k = 0; k < 5; ++k) {
      env().Store<f32>(o + 16 + 4 * k, o_plane[k]);
      env().Store<f32>(source + 16 + 4 * k, s_plane[k]);
    }
    env().Store<s32>(source + 36, 7);
    env().Store<f32>(o + 68, c.q);
    env().Store<f32>(t + 64, c.tz);
    env().Store<f32>(t + 68, c.tr);
    env().Store<u32>(t + 8, source);
    // The function takes the address of a word that holds T, not T itself.
    const uint32_t word = PlantWords({t});
    EXPECT_EQ(Regs("game::PvsSphereSides", word, o, 0, 0, 0).eax, c.result) << c.tz << c.sd;
    EXPECT_EQ(env().Load<s32>(o + 36), c.o_side);
    EXPECT_EQ(env().Load<s32>(source + 36), c.s_side);
  }
}

}  // namespace
}  // namespace qv::testing::pvs_polygons_test
