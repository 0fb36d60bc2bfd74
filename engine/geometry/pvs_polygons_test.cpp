#include "engine/geometry/pvs_polygons.h"

#include <limits>

#include <gtest/gtest.h>

#include "engine/testing/pvs_fixture.h"

namespace qv::testing {
namespace {

class PvsPolygons : public PvsFixture {
 protected:
  void SetUp() override {
    PvsFixture::SetUp();
    const ImageDatum data[] = {ImageWord(game::kPvsAreaZero, Bits(0.0f))};
    PlantImageData(data);
  }
  // A register call that takes its stack words back.
  CallResult Regs(std::string_view name, uint32_t eax, uint32_t ecx, uint32_t edx, uint32_t esi,
                  uint32_t edi, const std::vector<uint32_t>& stack = {}) {
    ctx.eax = eax;
    ctx.ecx = ecx;
    ctx.edx = edx;
    ctx.esi = esi;
    ctx.edi = edi;
    const uint32_t esp = ctx.esp;
    const CallResult r = CallSymbol(SymbolNamed(name), stack);
    ctx.esp = esp;
    return r;
  }
  // A list of the points, through the append.
  uint32_t List(const std::vector<HostPoint>& points) {
    const uint32_t tail = Allocate(4);
    env().Store<u32>(tail, 0);
    uint32_t first = 0;
    for (const HostPoint& p : points) {
      const uint32_t v = CallNamed("game::PvsVertexAppend", {tail, PlantPoint(p)});
      if (first == 0) first = v;
    }
    return first;
  }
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
    Regs("game::PvsPlaneFromPoints", PlantPoint(p1), PlantPoint(p0), PlantPoint(p2), plane, 0);
    return plane;
  }
};

TEST_F(PvsPolygons, AppendCountAndFree) {
  const uint32_t tail = Allocate(4);
  env().Store<u32>(tail, 0);
  const uint32_t a = CallNamed("game::PvsVertexAppend", {tail, PlantPoint({1, 2, 3})});
  EXPECT_EQ(env().Load<u32>(tail), a);
  EXPECT_EQ(env().Load<u32>(a + 12), 0u);
  EXPECT_EQ(env().Load<f32>(a + 8), 3.0f);
  const uint32_t b = CallNamed("game::PvsVertexAppend", {tail, PlantPoint({4, 5, 6})});
  EXPECT_EQ(env().Load<u32>(a + 12), b);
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
  EXPECT_EQ(static_cast<float>(Regs("game::PvsTriangleArea", p0, p1, p2, 0, 0).st0), 6.0f);
  const uint32_t q = PlantPoint({8, 0, 0});
  EXPECT_EQ(static_cast<float>(Regs("game::PvsTriangleArea", p0, p1, q, 0, 0).st0), 0.0f);
  const uint32_t square = List({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
  EXPECT_NEAR(Regs("game::PvsOccluderArea", 0, 0, 0, 0, square).st0, 4.0, 1e-5);
  const uint32_t two = List({{0, 0, 0}, {2, 0, 0}});
  EXPECT_EQ(Regs("game::PvsOccluderArea", 0, 0, 0, 0, two).st0, 0.0);
  FreeList(square);
  FreeList(two);
}

TEST_F(PvsPolygons, SideTestsIncludeTheirToleranceEnds) {
  const uint32_t plane = FloorPlane();
  EXPECT_EQ(env().Load<f32>(plane + 8), 1.0f);
  EXPECT_EQ(env().Load<f32>(plane + 16), 1.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float z;
    uint32_t on, side, side_or_zero;
  };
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
  for (uint32_t i = 0; i < 19; ++i) stack.push_back(0x100 + i);
  env().Store<u32>(occluder + 84, 0xAAAA);
  env().Store<u32>(occluder + 88, 0xBBBB);
  Regs("game::PvsOccluderInit", occluder, 0x11, 0x22, 0, 0, stack);
  const uint32_t expected[] = {0x107, 0x106, 0x109, 0x11,  0x100, 0x101,  0x102, 0x103,
                               0x104, 0x105, 0x108, 0x10A, 0x22,  0x10B,  0x10C, 0x10D,
                               0x10E, 0x10F, 0x110, 0x111, 0x112, 0xAAAA, 0xBBBB};
  for (uint32_t i = 0; i < 23; ++i) EXPECT_EQ(env().Load<u32>(occluder + 4 * i), expected[i]) << i;
  const uint32_t copy = CallNamed("game::PvsOccluderCopy", {occluder});
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(GuestBytes(copy, 88), GuestBytes(occluder, 88));
  EXPECT_EQ(env().Load<u32>(copy + 88), 0u);
  CallNamed("game::CrtFree", {copy});
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::PvsOccluderCopy", {occluder}), 0u);
}

}  // namespace
}  // namespace qv::testing
