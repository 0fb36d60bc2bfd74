// Billboard sets drawn: ten elements through the render callback, matrix sets, the quads'
// states and axes, point sprites and the geometry mode.

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/billboard_sets_fixture.h"

namespace qv::billboard_testing::billboard_drawing_test {
namespace {

// A ten-element set of sized corners and element colours with the set's rectangle, drawn
// through its render callback.
TEST_F(Billboards, TenElementsDrawThroughTheRenderCallback) {
  // The low three flag bits store a 12-byte position (0x001), a 4-byte colour (0x002) and an
  // 8-byte size (0x004) per element in separate packed arrays, hence the steps of 12, 4 and 8
  // below.
  const uint32_t part = Create(10, 0x10080007);
  ASSERT_NE(part, 0u);
  const game::BillboardSet set = Set(part);
  // The rectangle holds left, first v, right, second v. Corners 0 and 1 take the second v, 1.0,
  // and corners 2 and 3 the first, 0.5.
  StoreFloats(set.TexCoords(), {0.25f, 0.5f, 0.75f, 1.0f});
  for (uint32_t e = 0; e < 10; ++e) {
    const float f = static_cast<float>(e);
    StoreFloats(Array(part, 0x001).array() + 12 * e, {f, 2 * f, 3 * f});
    StoreFloats(Array(part, 0x004).array() + 8 * e, {1 + f, 2 + f});
    env().Store<u32>(Array(part, 0x002).array() + 4 * e, 0x80000000 | e);
  }
  // A new set has live at 0, and BillboardPartRender draws nothing at 0.
  set.live() = 10;
  env().Store<u32>(game::WantedRenderState(game::kRsLighting), 0);
  ClearWanted();
  env().Store<u32>(game::WantedRenderState(game::kRsLighting), 0);
  device.log.clear();
  EXPECT_EQ(CallNamed("game::BillboardPartRender", {part}), part);
  EXPECT_EQ(device.acquired, 24u * 40);
  // Right = -(camera right), up = camera up; colours at +12, rectangles at +16.
  for (uint32_t e = 0; e < 10; ++e) {
    const float f = static_cast<float>(e);
    // An element's size is scaled by kK to get its half extents. Element 2 has its centre at (2,
    // 4, 6) and size (3, 4), so corner 0 lies at (2 + 3 * kK, 4 - 4 * kK).
    const float w = kK * (1 + f), h = kK * (2 + f);
    const float corners[4][2] = {
        {f + w, 2 * f - h}, {f - w, 2 * f - h}, {f - w, 2 * f + h}, {f + w, 2 * f + h}};
    const float uv[4][2] = {{0.25f, 1.0f}, {0.75f, 1.0f}, {0.75f, 0.5f}, {0.25f, 0.5f}};
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t v = device.buffer + 24 * (4 * e + k);
      EXPECT_EQ(Floats(v, 3), (std::vector<float>{corners[k][0], corners[k][1], 3 * f}));
      // The lowest byte of the stored colour moves to bits 16 to 23 and the top byte stays:
      // element 5 goes from 0x80000005 to 0x80050000.
      EXPECT_EQ(env().Load<u32>(v + 12), 0x80000000 | e << 16);
      EXPECT_EQ(Floats(v + 16, 2), (std::vector<float>{uv[k][0], uv[k][1]}));
    }
  }
  const uint32_t list = env().Load<u32>(game::kBillboardIndexList);
  EXPECT_EQ(device.log,
            (std::vector<std::string>{
                "lights", "transform 6 " + std::to_string(game::kBillboardQuadWorld), "texture 0 0",
                "ps 0", "vs 322", "set 12 0", "bind 24", "indexed 5 60 " + std::to_string(list)}));
  EXPECT_EQ(Written(), (Entries{{{-1, 102}, 0},
                                {{-1, 142}, 0},
                                {{0, 12}, 3},
                                {{0, 14}, 2},
                                {{0, 15}, 0},
                                {{0, 16}, 1},
                                {{0, 18}, 2},
                                {{0, 19}, 0}}));
}

TEST_F(Billboards, MatrixSetsDrawTheirQuadsFromTheElementMatrices) {
  const uint32_t part = Create(2, 0x1008000A);
  ASSERT_NE(part, 0u);
  const game::BillboardSet set = Set(part);
  // Element 1's matrix starts 64 bytes in. It has unit axes and the translation (10, 20, 30), so
  // the corners checked below differ from that point by the kK terms alone.
  StoreFloats(Array(part, 0x008).array() + 64, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 0});
  set.live() = 2;
  ClearWanted();
  CallNamed("game::BillboardPartRender", {part});
  const uint32_t v = device.buffer + 24 * 4;  // element 1, corner 0
  EXPECT_EQ(Floats(v, 3), (std::vector<float>{10 + kK, 20 + kK * kM, 30}));
  EXPECT_EQ(Floats(v + 24 * 2, 3), (std::vector<float>{10 + kK * kM, 20 + kK, 30}));
}

TEST_F(Billboards, QuadDrawStates) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t lit;
    // Squared length given to the matrix's first axis. State 142 comes on at 1.2 and stays off at
    // 1.05, so the tolerance lies between the two.
    float axis_squared;
    // The flag outweighs the length: the third case has the same 1.2 axis as the first, yet
    // expects 0.
    uint32_t matrix_flags;
    uint32_t renormalise;
  };
  const Case cases[] = {
      {"lit normals, squared length 1.2", 0x10080017, 1, 1.2f, 0, 1},
      {"lit normals, squared length 1.05", 0x10080017, 1, 1.05f, 0, 0},
      {"unit flag", 0x10080017, 1, 1.2f, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t part = Create(1, c.flags);
    ASSERT_NE(part, 0u);
    Set(part).live() = 1;
    const float s = std::sqrt(c.axis_squared);
    device.matrices[0] = Matrix({s, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, c.matrix_flags);
    // 0x7E is the 0x72 that BillboardSetupHook picks for sets with normals, plus the prelight and
    // texture set bits that flags 0x2 and 0x80000 add.
    EXPECT_EQ(game::GeometryAt(env(), Geometry(part)).format(), 0x7Eu);
    ClearWanted();
    env().Store<u32>(game::WantedRenderState(game::kRsLighting), c.lit);
    device.log.clear();
    // A result of 0 tells BillboardPartRender that the hook has done the drawing, so the part's
    // saved renderer is not called.
    EXPECT_EQ(CallNamed("game::BillboardDrawHook", {part, Set(part).Public(), 1}), 0u);
    const uint32_t material =
        env().Load<u32>(env()[game::GeometryAt(env(), Geometry(part)).materials()].entries());
    // Normals add 12 bytes to the 24-byte vertex, hence the bind of 36. One quad takes six
    // indices.
    EXPECT_EQ(
        device.log,
        (std::vector<std::string>{
            "lights", "transform 6 " + std::to_string(game::kBillboardQuadWorld), "texture 0 0",
            "ps 0", "vs 338", "set 12 0",
            "material " + std::to_string(material + 4) + " " + std::to_string(material + 12) + " 1",
            "bind 36",
            "indexed 5 6 " + std::to_string(env().Load<u32>(game::kBillboardIndexList))}));
    EXPECT_EQ(Written(), (Entries{{{-1, 102}, c.lit},
                                  {{-1, 105}, 1},
                                  {{-1, 111}, 0},
                                  {{-1, 113}, 1},
                                  {{-1, 142}, c.renormalise},
                                  {{0, 12}, 3},
                                  {{0, 14}, 2},
                                  {{0, 15}, 0},
                                  {{0, 16}, 1},
                                  {{0, 18}, 2},
                                  {{0, 19}, 0}}));
  }
}

TEST_F(Billboards, QuadAxes) {
  // The camera's axes are a permutation of the unit axes, so results taken from the camera differ
  // from those of the set's own matrix, which BillboardSetCreate leaves as identity.
  const uint32_t camera = Matrix({0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, 0);
  device.matrices[camera_frame] = camera;
  const uint32_t quad = Allocate(game::BillboardQuad::kSize);
  const struct {
    uint32_t format;
    float angle;
    std::vector<float> right, up;
  } cases[] = {
      {0x10080007, 0, {0, 0, -1}, {0, 1, 0}},
      {0x10088007, 0, {1, 0, 0}, {0, 1, 0}},  // the set's matrix
      {0x100A0007, 0, {0, 1, 0}, {0, 0, 1}},  // camera up, camera right
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const uint32_t part = Create(1, c.format);
    ASSERT_NE(part, 0u);
    Set(part).angle() = c.angle;
    CallNamed("game::BillboardQuadSetup", {quad, part, Set(part).Public(), 1, 0});
    EXPECT_EQ(Floats(quad + 48, 3), c.right);
    EXPECT_EQ(Floats(quad + 60, 3), c.up);
    CallNamed("game::BillboardGeometrySetUp", {quad, part, Set(part).Public(), 0, 0});
    EXPECT_EQ(Floats(quad + 48, 3), c.right);
    EXPECT_EQ(Floats(quad + 60, 3), c.up);
  }
}

TEST_F(Billboards, PointSpriteDraw) {
  // The last argument, 1, makes a point set. With just the position bit a vertex is 12 bytes, so
  // four elements ask for 48 bytes and point 2 starts at byte 24.
  const uint32_t part = Create(4, 0x10000001, 1);
  ASSERT_NE(part, 0u);
  const game::BillboardSet set = Set(part);
  set.live() = 4;
  set.width() = 3.0f;
  // No colour is stored per point, so this set colour goes out in state 148 with its first and
  // third bytes swapped: 0x40302010 becomes 0x40102030.
  set.colour() = 0x40302010;
  // The points are written through the lock and the setters.
  EXPECT_EQ(CallNamed("game::BillboardPointsLock", {part}), device.buffer);
  EXPECT_EQ(device.acquired, 48u);
  const uint32_t position = Allocate(12);
  StoreFloats(position, {1, 2, 3});
  CallNamed("game::BillboardPointSetPosition", {part, position, 2});
  EXPECT_EQ(Floats(device.buffer + 24, 3), (std::vector<float>{1, 2, 3}));
  CallNamed("game::BillboardPointsUnlock", {part});
  ClearWanted();
  device.log.clear();
  // Returns 1, unlike the quad draws: under BillboardPartRender the saved renderer would run next.
  EXPECT_EQ(CallNamed("game::BillboardDrawHook", {part, set.Public(), 4}), 1u);
  EXPECT_EQ(device.log,
            (std::vector<std::string>{
                "lights", "transform 6 " + std::to_string(game::kBillboardPointWorld), "ps 0",
                "vs 2", "texture 0 3", "set 12 0", "bind 12", "draw 1 0 4", "texture 0 3"}));
  EXPECT_EQ(Written(), (Entries{{{-1, 116}, Word(3.0f)},
                                {{-1, 117}, Word(1.0f)},
                                {{-1, 118}, 0},
                                {{-1, 119}, 1},
                                {{-1, 120}, 0},
                                {{-1, 121}, 0},
                                {{-1, 122}, Word(0.5f)},
                                {{-1, 123}, Word(64.0f)},
                                {{-1, 148}, 0x40102030},
                                {{3, 12}, 1},
                                {{3, 14}, 2},
                                {{3, 15}, 3},
                                {{3, 16}, 1},
                                {{3, 18}, 2},
                                {{3, 19}, 3}}));
  // Calling the hook directly leaves its mask readable in changed. BillboardPartRender clears that
  // field as soon as its update hook returns.
  EXPECT_EQ(CallNamed("game::BillboardUpdateHook", {part, set.Public(), 4, 9}), 1u);
  EXPECT_EQ(u32{set.changed()}, 9u);
}

TEST_F(Billboards, GeometryMode) {
  Hooks hooks;
  testing::FakeSet fakes;
  const uint32_t part = Create(2, 0x10080007);
  ASSERT_NE(part, 0u);
  ASSERT_EQ(CallNamed("game::BillboardBuildGeometry", {part, 2, 0x010}), 1u);
  const game::Geometry geo = game::GeometryAt(env(), Geometry(part));
  // 0x76 is the 0x7E of the lit sets without bit 0x08, which agrees with the zero prelight pointer
  // below.
  EXPECT_EQ(u32{geo.format()} & 0xFF, 0x76u);
  EXPECT_EQ(s32{geo.vertex_count()}, 8);
  EXPECT_EQ(s32{geo.triangle_count()}, 4);
  EXPECT_EQ(u32{geo.prelight()}, 0u);
  const game::MorphTarget target = env()[geo.TargetAt(0)];
  EXPECT_EQ(Floats(target.normals() + 12 * 5, 3), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(Floats(geo.texture_sets()[0] + 8 * 6, 2), (std::vector<float>{1, 1}));
  EXPECT_EQ(target.radius(), 1.0f);
  // Triangle 3 is the second one of quad 1. It uses corners 0, 2 and 3 like the shared index list,
  // but in reverse: 7, 6, 4 instead of 4, 6, 7.
  const game::Triangle t = env()[geo.TriangleAt(3)];
  EXPECT_EQ((std::vector<uint16_t>{t.vertices()[0], t.vertices()[1], t.vertices()[2]}),
            (std::vector<uint16_t>{7, 6, 4}));
  EXPECT_EQ(u32{Set(part).quad_setup()}, sym::game::BillboardGeometrySetUp.address);

  // Changed mask 0x10 alone: positions and normals described, no colours or coordinates.
  const uint32_t quad = Allocate(game::BillboardQuad::kSize);
  // Eighteen words cover the record through its up vector at +60, so a pointer found set
  // afterwards was put there by the call.
  for (uint32_t i = 0; i < 18; ++i) env().Store<u32>(quad + 4 * i, 0);
  CallNamed("game::BillboardGeometrySetUp", {quad, part, Set(part).Public(), 2, 0x10});
  const game::BillboardQuad q = env()[Guest<game::BillboardQuad>{quad}];
  EXPECT_EQ(
      (std::vector<int32_t>{q.positions_on(), q.texcoords_on(), q.colours_on(), q.normals_on()}),
      (std::vector<int32_t>{1, 0, 0, 1}));
  EXPECT_EQ(u32{env()[q.positions()].array()}, u32{target.positions()});
  EXPECT_EQ(u32{env()[q.normals()].array()}, u32{target.normals()});
  EXPECT_EQ(u32{env()[q.colours()].array()}, 0u);
  EXPECT_EQ(u32{env()[q.texcoords()].array()}, 0u);
  CallNamed("game::BillboardGeometryFinish", {quad, part, Set(part).Public(), 2, 0x10});
  // Collapsing moves quads out of sight.
  CallNamed("game::BillboardCollapseQuads", {part, 1, 2});
  // The range is half open: 1 up to 2 collapses quad 1, whose four 12-byte corners begin at byte
  // 48.
  EXPECT_EQ(Floats(target.positions() + 48, 3), (std::vector<float>{-666, -666, -666}));
  // BillboardCollapseQuads returns with the geometry still locked, so unlocking is left to its
  // caller.
  CallNamed("game::GeometryUnlock", {Geometry(part)});

  // The blend hook: with no kept vertex alpha the part's own drawing goes on.
  Set(part).saved_render() = fakes.Method(&hooks, &Hooks::Own);
  hooks.calls.clear();
  EXPECT_EQ(CallNamed("game::BillboardBlendDrawHook", {part, Set(part).Public()}), 1u);
  EXPECT_TRUE(hooks.calls.empty());
  // With a kept vertex alpha the hook calls the saved renderer itself and returns 0, which keeps
  // BillboardPartRender from drawing the part a second time.
  Set(part).kept_vertex_alpha() = 1;
  device.log.clear();
  EXPECT_EQ(CallNamed("game::BillboardBlendDrawHook", {part, Set(part).Public()}), 0u);
  EXPECT_EQ(hooks.calls, (std::vector<std::vector<uint32_t>>{{2, part}}));
  EXPECT_EQ(device.log, (std::vector<std::string>{"set 11 6", "set 10 5", "set 11 6", "set 10 5"}));
}

}  // namespace
}  // namespace qv::billboard_testing::billboard_drawing_test
