// The skin constants: the screen transform of both camera kinds, ambient and collected
// lights, the light entries and their point-light groups, the bone palette's modes and the
// end of the staging block.

#include "engine/skins/skin_constants.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/collision/skeletons.h"
#include "engine/core/image_data.h"
#include "engine/skins/skins.h"
#include "engine/testing/skin_fixture.h"
#include "engine/transforms/cameras.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/world_records.h"

namespace qv::skin_constants_test {
namespace {

// Plants a world, lights and sectors as raw guest records and calls the routines by their
// registered names. The current world is a guest global, so it is saved and put back around each
// test.
class SkinConstants : public testing::SkinFixture {
 protected:
  void SetUp() override {
    SkinFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be tested
    // here before the environment is used.
    if (HasFatalFailure()) return;
    saved_world_ = env().Load<u32>(game::kCurrentWorld);
    world_ = PlantRecord<game::World>().address;
    // Offset 60 is the head of the world's global light list. It must point at itself, since the
    // collector stops only when it comes back to the head.
    Empty(world_ + 60);
  }
  void TearDown() override {
    env().Store<u32>(game::kCurrentWorld, saved_world_);
    SkinFixture::TearDown();
  }
  void Empty(uint32_t head) {
    env().Store<u32>(head, head);
    env().Store<u32>(head + 4, head);
  }
  // Inserts at the front, with next at +0 and previous at +4, so the light linked last is visited
  // first.
  void Link(uint32_t head, uint32_t link) {
    const uint32_t next = env().Load<u32>(head);
    env().Store<u32>(link, next);
    env().Store<u32>(link + 4, head);
    env().Store<u32>(next + 4, link);
    env().Store<u32>(head, link);
  }
  // Object flag 1 lets the light act on parts; without it the collectors would pass it over. The
  // frame is needed because the light constants read the light's world matrix through it.
  uint32_t NewLight(uint8_t type, std::array<float, 4> colour, float radius = 1.0f) {
    const uint32_t light = PlantRecord<game::Light>().address;
    const game::Light l = env()[Guest<game::Light>{light}];
    l.light_type() = type;
    l.object_flags() = 1;
    l.radius() = radius;
    for (uint32_t c = 0; c < 4; ++c) l.colour()[c] = colour[c];
    l.frame() = Guest<game::Frame>{NewFrame()};
    return light;
  }
  // Format 0x20 makes the geometry lit. Part and geometry are remembered so that Release can
  // destroy them at the end of the test.
  uint32_t LitPart() {
    const uint32_t geometry = NewGeometryOf(3, 0x20);
    const uint32_t part = NewPart();
    CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
    CallNamed("game::ModelPartSetFrame", {part, NewFrame()});
    geometries_.push_back(geometry);
    parts_.push_back(part);
    return part;
  }
  // A sector tie of the part to a sector that holds the lights.
  void TieThrough(uint32_t part, const std::vector<uint32_t>& lights) {
    const uint32_t sector = PlantRecord<game::WorldSector>().address;
    Empty(sector + 72);
    for (const uint32_t light : lights) {
      const uint32_t tie = Allocate(24);
      // A light tie has its link at +0 and the light at +8. The part's tie below is linked at +12
      // with the sector at +20, which is again 8 bytes past the link, where the collector reads
      // it.
      env().Store<u32>(tie + 8, light);
      Link(sector + 72, tie);
    }
    const uint32_t tie = Allocate(24);
    env().Store<u32>(tie + 20, sector);
    Link(part + 100, tie + 12);
  }
  void Release() {
    // Parts go first, as they still refer to their geometry.
    for (const uint32_t p : parts_) CallNamed("game::ModelPartDestroy", {p});
    for (const uint32_t g : geometries_) CallNamed("game::GeometryDestroy", {g});
  }
  struct Collected {
    std::vector<float> ambient;
    uint32_t directional, point;
    std::vector<uint32_t> points;
  };
  // The 24 bytes hold the ambient colour at +0, the directional count at +16 and the point count
  // at +20. The light arrays are the ones in the skin state.
  Collected Setup(uint32_t part) {
    const uint32_t out = Allocate(16 + 8);
    const uint32_t dir = StateAt(game::SkinState::kDirectionalLights);
    const uint32_t pts = StateAt(game::SkinState::kPointLights);
    CallNamed("game::SkinLightingSetup", {out, out + 16, dir, out + 20, pts, part});
    const uint32_t n = env().Load<u32>(out + 20);
    return {Floats(out, 4), env().Load<u32>(out + 16), n, Words(pts, n)};
  }
  uint32_t world_ = 0, saved_world_ = 0;
  std::vector<uint32_t> geometries_, parts_;
};

// A directional light is linked into the current world, so the zero count shows that an unlit part
// returns before any light is collected.
TEST_F(SkinConstants, UnlitPartsGetWhiteAmbientAndNoLights) {
  env().Store<u32>(game::kCurrentWorld, world_);
  Link(world_ + 60, NewLight(1, {1, 1, 1, 1}) + 52);
  const uint32_t geometry = NewGeometryOf(3, 0);
  const uint32_t part = NewPart();
  CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
  const Collected c = Setup(part);
  EXPECT_EQ(c.ambient, (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(c.directional, 0u);
  EXPECT_EQ(c.point, 0u);
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::GeometryDestroy", {geometry});
}

// Each colour channel sums to 1.2 and alpha to 3, and all four are clamped to 1. The directional
// light is listed and adds nothing to the ambient sum.
TEST_F(SkinConstants, AmbientLightsAddUpToAtMostOne) {
  env().Store<u32>(game::kCurrentWorld, world_);
  Link(world_ + 60, NewLight(2, {0.6f, 0.6f, 0.6f, 1}) + 52);
  Link(world_ + 60, NewLight(2, {0.6f, 0.6f, 0.6f, 1}) + 52);
  const uint32_t sun = NewLight(1, {1, 0.5f, 0.25f, 1});
  Link(world_ + 60, sun + 52);
  const Collected c = Setup(LitPart());
  EXPECT_EQ(c.ambient, (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(c.directional, 1u);
  EXPECT_EQ(env().Load<u32>(StateAt(game::SkinState::kDirectionalLights)), sun);
  Release();
}

TEST_F(SkinConstants, APointLightSeenThroughTwoSectorsIsCollectedOnce) {
  env().Store<u32>(game::kCurrentWorld, world_);
  const uint32_t lamp = NewLight(0x80, {1, 1, 1, 1});
  // Type 0x81 is not a point light: it must stay out of the list and yet receive the stamp.
  const uint32_t spot = NewLight(0x81, {1, 1, 1, 1});
  const uint32_t part = LitPart();
  TieThrough(part, {lamp, spot});
  TieThrough(part, {lamp});
  const uint16_t stamp = env().Load<u16>(game::kEngineLightStamp);
  const Collected c = Setup(part);
  EXPECT_EQ(c.points, std::vector<uint32_t>{lamp});
  // One setup advances the stamp by exactly one, however many sectors it walks.
  EXPECT_EQ(env().Load<u16>(game::kEngineLightStamp), static_cast<uint16_t>(stamp + 1));
  EXPECT_EQ(u32{env()[Guest<game::Light>{spot}].stamp()}, static_cast<uint16_t>(stamp + 1));
  // The stamp wraps in 16 bits.
  env().Store<u16>(game::kEngineLightStamp, 0xFFFF);
  // The lamp still carries the stamp of the first run, which differs from the wrapped value 0, so
  // it is collected again.
  EXPECT_EQ(Setup(part).points, std::vector<uint32_t>{lamp});
  EXPECT_EQ(env().Load<u16>(game::kEngineLightStamp), 0u);
  Release();
}

// Light i sits at x = i with radius 2 + i and red 0.1 * i, so every output value tells which light
// it came from.
TEST_F(SkinConstants, FivePointLightsFillTwoGroupsOfAnEightSlotProgram) {
  const uint32_t part = LitPart();
  std::vector<uint32_t> lights;
  for (uint32_t i = 0; i < 5; ++i) {
    lights.push_back(NewLight(0x80, {0.1f * i, 0, 0, 1}, 2.0f + i));
    CallNamed("game::FrameTranslate", {env().Load<u32>(lights.back() + 4),
                                       PlantWords({testing::FloatWord(float(i)), 0, 0}), 0});
  }
  const uint32_t points = PlantBytes(lights.data(), 20);
  const uint32_t out = StateAt(game::SkinState::kConstantBlock) + 6 * 16;
  // No directional light for one slot, and five point lights for eight. The result is 32 + 2 * 144
  // = 320 bytes, or 20 slots.
  const uint32_t end = CallNamed("game::SkinLightConstants", {out, 0, 1, 0, 5, 8, points, part});
  // One zero directional entry, then two groups of a radius slot and four entries.
  EXPECT_EQ(end, out + 32 + 2 * (16 + 4 * 32));
  EXPECT_EQ(Floats(out, 8), std::vector<float>(8, 0.0f));
  const uint32_t group1 = out + 32;
  EXPECT_EQ(Floats(group1, 4), (std::vector<float>{1 / 2.0f, 1 / 3.0f, 1 / 4.0f, 1 / 5.0f}));
  // The fourth entry of the first group starts 16 + 3 * 32 bytes in and holds light 3 at x = 3.
  EXPECT_EQ(Floats(group1 + 16 + 32 * 3, 4), (std::vector<float>{3, 0, 0, 0}));
  const uint32_t group2 = group1 + 16 + 4 * 32;
  // The fifth light has radius 6; the three lanes without a light hold the filler value.
  EXPECT_EQ(Floats(group2, 4), (std::vector<float>{1 / 6.0f, 1e7f, 1e7f, 1e7f}));
  EXPECT_EQ(Floats(group2 + 16, 8), (std::vector<float>{4, 0, 0, 0, 0.4f, 0, 0, 1}));
  EXPECT_EQ(Floats(group2 + 16 + 32, 8), std::vector<float>(8, 0.0f));
  Release();
}

// Near 1, far 5 and depth scale 8 give a depth factor of 2 in parallel and 10 in perspective. The
// vertical offset is not set, so the second row has no offset terms.
TEST_F(SkinConstants, TheScreenTransformOfBothCameraKinds) {
  const uint32_t part = LitPart();
  const uint32_t camera = PlantRecord<game::Camera>().address;
  const game::Camera c = env()[Guest<game::Camera>{camera}];
  c.frame() = Guest<game::Frame>{NewFrame()};
  c.inverse_window_x() = 2.0f;
  c.inverse_window_y() = 4.0f;
  c.offset_x() = 0.5f;
  c.near_clip() = 1.0f;
  c.far_clip() = 5.0f;
  const uint32_t saved = env().Load<u32>(game::kEngineGlobals);
  env().Store<u32>(game::kEngineGlobals, camera);
  const uint32_t scale =
      PlantWords({testing::FloatWord(10), testing::FloatWord(-20), testing::FloatWord(8), 0});
  const uint32_t out = Allocate(3 * 64);
  for (const uint32_t kind : {1u, 2u}) {
    c.projection() = kind;
    CallNamed("game::SkinCameraConstants", {out, out + 64, out + 128, part, scale});
    // Identity camera and part frames: V negates x, so P V T is P with its first column
    // negated.
    const float z = kind == 2 ? 8.0f / 4 : 8.0f * 5 / 4;
    // The first row is -(10 * 2), 0, 10 * 2 * 0.5 and -(10 * 0.5); the second holds -20 * 4 = -80.
    EXPECT_EQ(Floats(out + 128, 16),
              (std::vector<float>{-20, 0, 10, -5, 0, -80, 0, 0, 0, 0, z, -z, 0, 0,
                                  kind == 2 ? 0.0f : 1.0f, kind == 2 ? 1.0f : 0.0f}))
        << kind;
  }
  env().Store<u32>(game::kEngineGlobals, saved);
  Release();
}

// Every source of a bone moves along its own axis: the bind matrix by b in x, the skeleton matrix
// by 100 in z, the node frame by 7 in y. The expected rows therefore show which matrices were
// multiplied.
TEST_F(SkinConstants, BonePaletteModesAndTheEndOfTheStagingBlock) {
  const uint32_t part = LitPart();
  const uint32_t skin = CallNamed("game::SkinCreate", {0, 64, 0, 0, 0});
  const game::Skin s = env()[Guest<game::Skin>{skin}];
  for (uint32_t b = 0; b < 64; ++b) {
    s.slot_table()[b] = static_cast<s32>(b);
    // Steps of 20 bytes walk the diagonal of a 4x4 float matrix, which makes it the identity.
    for (uint32_t i = 0; i < 4; ++i) env().Store<f32>(s.bone_matrices() + 64 * b + 20 * i, 1.0f);
    env().Store<f32>(s.bone_matrices() + 64 * b + 48, float(b));
  }
  s.used_bones() = 64;
  const uint32_t skeleton = PlantRecord<game::Skeleton>().address;
  const game::Skeleton sk = env()[Guest<game::Skeleton>{skeleton}];
  const uint32_t matrices = Allocate(64 * 64);
  const uint32_t nodes = Allocate(16 * 64);
  const uint32_t frame = NewFrame();
  CallNamed("game::FrameTranslate", {frame, PlantWords({0, testing::FloatWord(7), 0}), 0});
  for (uint32_t b = 0; b < 64; ++b) {
    for (uint32_t i = 0; i < 4; ++i) env().Store<f32>(matrices + 64 * b + 20 * i, 1.0f);
    env().Store<f32>(matrices + 64 * b + 56, 100.0f);
    env().Store<u32>(nodes + 16 * b + 12, frame);
  }
  sk.matrices() = matrices;
  sk.nodes() = nodes;
  CallNamed("game::PartSetSkeleton", {part, skeleton});
  const uint32_t block = StateAt(game::SkinState::kConstantBlock);
  struct Mode {
    uint32_t flags;
    std::vector<float> bone1;  // x, y, z rows of palette slot 1
  };
  // The part's frame is the identity, so its inverse changes nothing and the first two modes
  // agree. Each row ends with the translation: 1, 0, 100 from the skeleton matrices and 1, 7, 0
  // from the frame.
  const Mode modes[] = {
      {0x4000, {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 100}},
      {0, {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 100}},
      {0x2, {1, 0, 0, 1, 0, 1, 0, 7, 0, 0, 1, 0}},
  };
  for (const Mode& m : modes) {
    sk.flags() = m.flags;
    // A fill pattern in all 192 slots makes an untouched slot recognisable, and it is renewed for
    // each mode.
    for (uint32_t i = 0; i < 192 * 4; ++i) env().Store<u32>(block + 4 * i, 0xA5A5A5A5);
    CallNamed("game::SkinBoneConstants", {block + 6 * 16, part, skin});
    // Palette entry 1 lies three slots after the start at slot 6, hence slot 9.
    EXPECT_EQ(Floats(block + 9 * 16, 12), m.bone1) << m.flags;
    // 64 bones from slot 6 reach slot 197: slots past 190 stay as they were.
    EXPECT_NE(env().Load<u32>(block + 190 * 16), 0xA5A5A5A5u);
    EXPECT_EQ(env().Load<u32>(block + 191 * 16), 0xA5A5A5A5u);
  }
  // Detached first, so that the part no longer refers to the planted skeleton when it is
  // destroyed.
  CallNamed("game::PartSetSkeleton", {part, 0});
  CallNamed("game::SkinDestroy", {skin});
  Release();
}

}  // namespace
}  // namespace qv::skin_constants_test
