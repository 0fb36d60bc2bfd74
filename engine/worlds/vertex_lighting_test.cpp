/*
 * Runs the lighting and colour nodes on small hand-built packets and compares the vertex colours
 * they leave with values worked out by hand. Each of the two fixtures plants an object, fills the
 * clusters by number, runs the node and reads the vertices back, also checking that one packet
 * goes on. Sentinels, an alpha of 7 and a packed 0xDEADBEEF, show what a node must leave alone.
 * Cluster numbers, strides and field offsets are written out as literals, so a change of record
 * layout has to be made here as well.
 */
#include "engine/worlds/vertex_lighting.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pipelines/vertex_records.h"
#include "engine/testing/device_draw_fixture.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/packet_records.h"

namespace qv::vertex_lighting_test {
namespace {

using Vec = std::array<float, 3>;

// The lighting input without its padding: the helper places the position at byte 0 and the normal
// at byte 12 of a 36-byte vertex.
struct Vertex {
  Vec position;
  Vec normal;
};
struct Colour {
  float red = 0, green = 0, blue = 0, alpha = 0;
};

// The defaults put a light at the origin, shining along +z, with radius 2 and a 45 degree cone.
// The cases below count on them wherever they leave fields out.
struct LightSpec {
  uint8_t type;
  std::array<float, 4> colour;
  Vec at = {0, 0, 0};
  Vec axis = {0, 0, 1};
  float radius = 2.0f;
  float cone_degrees = 45.0f;
  bool grey = false;
};

// Stands in for MatrixCreate and reports that no matrix is to be had.
u32 NoMatrix() {
  return 0;
}

// Builds lights, objects and packets for the lighting node. Light() makes new clusters on each
// call, so colours do not carry over between calls, while a light made once can be used in
// several.
class VertexLighting : public testing::DeviceDrawFixture {
 protected:
  uint32_t NewLight(const LightSpec& s) {
    const uint32_t light = CallNamed("game::LightCreate", {s.type});
    const game::Light l = env()[Guest<game::Light>{light}];
    for (uint32_t i = 0; i < 4; ++i) l.colour()[i] = s.colour[i];
    l.private_flags() = s.grey ? game::kLightWhite : 0;
    l.radius() = s.radius;
    // The field takes the negative cosine of the half angle, about -0.707 for 45 degrees, which is
    // the form the cone test compares with.
    l.cone() = static_cast<float>(-std::cos(s.cone_degrees * 3.14159265358979 / 180.0));
    const uint32_t frame = NewFrame({s.at[0], s.at[1], s.at[2]});
    // The frame's at row: the light's axis; right and up made from it.
    const Vec up = std::abs(s.axis[1]) < 0.9f ? Vec{0, 1, 0} : Vec{1, 0, 0};
    const Vec right = {up[1] * s.axis[2] - up[2] * s.axis[1], up[2] * s.axis[0] - up[0] * s.axis[2],
                       up[0] * s.axis[1] - up[1] * s.axis[0]};
    const Vec rows[3] = {right, up, s.axis};
    for (uint32_t r = 0; r < 3; ++r) {
      // Three rows of three floats, 16 bytes apart, starting 16 bytes into the frame. They are
      // stored directly, so the frame is marked dirty before SyncFrames runs.
      for (uint32_t k = 0; k < 3; ++k) env().Store<f32>(frame + 16 + 16 * r + 4 * k, rows[r][k]);
    }
    CallNamed("game::FrameMarkDirty", {frame});
    CallNamed("game::ObjectSetFrame", {light, frame});
    SyncFrames();
    lights.push_back(light);
    return light;
  }

  // The object of the packet: an identity matrix unless rows are given, ambient factor 1,
  // diffuse 0.5.
  uint32_t NewObject(const std::array<float, 12>* rows = nullptr) {
    const Guest<game::PacketObject> o = PlantRecord<game::PacketObject>();
    const game::PacketObject r = env()[o];
    const std::array<float, 12> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::array<float, 12>& m = rows != nullptr ? *rows : identity;
    // Twelve packed floats spread over four rows of 16 bytes, the last row being the translation.
    // The fourth float of a row is not written.
    for (uint32_t row = 0; row < 4; ++row) {
      for (uint32_t k = 0; k < 3; ++k)
        env().Store<f32>(r.ObjectMatrix() + 16 * row + 4 * k, m[3 * row + k]);
    }
    // Given rows leave the identity flag clear, which sends the node through MatrixCreate and the
    // inverse even if the rows happen to hold an identity.
    r.matrix_flags() = rows != nullptr ? 0 : game::kMatrixIdentity | game::kMatrixOrthonormal;
    env().Store<f32>(r.Factors(), 1.0f);
    // Sits between the ambient and diffuse factors. A light that picked it up would give 191.25
    // where 255 or 127.5 is expected.
    env().Store<f32>(r.Factors() + 4, 0.75f);
    env().Store<f32>(r.Factors() + 8, 0.5f);
    return o.address;
  }

  // Runs the lighting node over the vertices and lights; the output colours.
  std::vector<Colour> Light(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& list,
                            uint32_t object, const std::vector<uint8_t>* selection = nullptr) {
    const Rig rig =
        MakeRig(game::kVertexLightingNodeDefinitionRecord, "game::VertexLightingNodeBody");
    const uint32_t n = static_cast<uint32_t>(vertices.size());
    const uint32_t in = Allocate(36 * n + 4);
    const uint32_t out = Allocate(40 * n + 4);
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t k = 0; k < 3; ++k) {
        env().Store<f32>(in + 36 * i + 4 * k, vertices[i].position[k]);
        env().Store<f32>(in + 36 * i + 12 + 4 * k, vertices[i].normal[k]);
      }
      // Red, green and blue start at 0, so the result is the sum of the lights alone. Alpha starts
      // at 7 to show any write to it.
      for (uint32_t k = 0; k < 4; ++k)
        env().Store<f32>(out + 40 * i + 16 + 4 * k, k == 3 ? 7.0f : 0.0f);
    }
    // The extra 4 bytes keep the request above zero for an empty list.
    const uint32_t lights_at = Allocate(4 * static_cast<uint32_t>(list.size()) + 4);
    for (size_t i = 0; i < list.size(); ++i)
      env().Store<u32>(lights_at + 4 * static_cast<uint32_t>(i), list[i]);
    SetCluster(rig, 0, object, 208, 1);
    SetCluster(rig, 1, in, 36, n);
    SetCluster(rig, 2, out, 40, n);
    SetCluster(rig, 3, lights_at, 4, static_cast<uint32_t>(list.size()));
    // The used count is fixed at 2, whatever the length of the vector. A selection passed in needs
    // three bytes: the start, one step, and the step read after the last visit.
    if (selection != nullptr) SetSelection(rig, 4, *selection, 2);
    // Cleared on each call, because a test runs the node several times and one packet is expected
    // per run.
    seen.clear();
    EXPECT_EQ(Run(rig, 0), 1u);
    EXPECT_EQ(seen.size(), 1u) << "the packet goes on";
    std::vector<Colour> colours(n);
    for (uint32_t i = 0; i < n; ++i) {
      const game::CameraVertex v = env()[Guest<game::CameraVertex>{out + 40 * i}];
      colours[i] = {v.red(), v.green(), v.blue(), v.alpha()};
    }
    return colours;
  }
};

// Colours are compared within a small tolerance, alpha exactly: the node must not write it at all.
void ExpectColour(const Colour& c, float red, float green, float blue, const std::string& what) {
  EXPECT_NEAR(c.red, red, 1e-3) << what;
  EXPECT_NEAR(c.green, green, 1e-3) << what;
  EXPECT_NEAR(c.blue, blue, 1e-3) << what;
  EXPECT_EQ(c.alpha, 7.0f) << what << ": alpha is not lit";
}

// 255 x diffuse 0.5.
constexpr float kDiffuse = 127.5f;

TEST_F(VertexLighting, VertexLightingNodeBodyAddsEachLightKind) {
  const float cos30 = static_cast<float>(std::cos(3.14159265358979 / 6));
  const float sin30 = 0.5f;
  // The soft cone's factor at 30 degrees of a 45 degree cone, about 0.79, worked out from cosines
  // instead of the node's dot products.
  const float soft30 = 1.0f - std::pow((1.0f - cos30) / (1.0f - std::sqrt(0.5f)), 2.0f);
  // The expected alpha is not read; the loop compares alpha with 7. Most point and spot cases put
  // the vertex at distance 1 of radius 2, facing the light, where 127.5 x (1 - 1 / 2) gives 63.75.
  const struct {
    const char* name;
    LightSpec light;
    Vertex vertex;
    Colour expected;
  } cases[] = {
      {"grey ambient of red 0.5 on ambient factor 1",
       {game::kLightAmbient, {0.5f, 0.5f, 0.5f, 1}, {}, {}, 2, 45, true},
       {{9, 9, 9}, {0, 1, 0}},
       {127.5f, 127.5f, 127.5f}},
      {"coloured ambient",
       {game::kLightAmbient, {1, 0.5f, 0.25f, 1}},
       {{0, 0, 0}, {0, 0, 1}},
       {255, 127.5f, 63.75f}},
      {"directional, facing",
       {game::kLightDirectional, {1, 0.5f, 0.25f, 1}},
       {{0, 0, 0}, {0, 0, -1}},
       {kDiffuse, kDiffuse / 2, kDiffuse / 4}},
      {"directional, at an angle",
       {game::kLightDirectional, {1, 1, 1, 1}},
       {{0, 0, 0}, {0, -0.6f, -0.8f}},
       {kDiffuse * 0.8f, kDiffuse * 0.8f, kDiffuse * 0.8f}},
      {"directional, facing away",
       {game::kLightDirectional, {1, 1, 1, 1}},
       {{0, 0, 0}, {0, 0, 1}},
       {}},
      {"grey directional",
       {game::kLightDirectional, {0.5f, 9, 9, 1}, {}, {0, 0, 1}, 2, 45, true},
       {{0, 0, 0}, {0, 0, -1}},
       {kDiffuse / 2, kDiffuse / 2, kDiffuse / 2}},
      {"point, inside: cosine and linear fall-off",
       {game::kLightPoint, {1, 1, 1, 1}},
       {{0, 0, -1}, {0, 0, 1}},
       {kDiffuse / 2, kDiffuse / 2, kDiffuse / 2}},
      {"point, exactly at the radius",
       {game::kLightPoint, {1, 1, 1, 1}},
       {{0, 0, -2}, {0, 0, 1}},
       {}},
      {"point, facing away", {game::kLightPoint, {1, 1, 1, 1}}, {{0, 0, -1}, {0, 0, -1}}, {}},
      {"point, at the vertex", {game::kLightPoint, {1, 1, 1, 1}}, {{0, 0, 0}, {0, 0, 1}}, {}},
      {"spot on its axis",
       {game::kLightSpot, {1, 1, 1, 1}},
       {{0, 0, 1}, {0, 0, -1}},
       {kDiffuse / 2, kDiffuse / 2, kDiffuse / 2}},
      {"spot inside its cone keeps full intensity",
       {game::kLightSpot, {1, 1, 1, 1}},
       {{sin30, 0, cos30}, {-sin30, 0, -cos30}},
       {kDiffuse / 2, kDiffuse / 2, kDiffuse / 2}},
      {"spot outside its cone",
       {game::kLightSpot, {1, 1, 1, 1}},
       {{cos30, 0, sin30}, {-cos30, 0, -sin30}},
       {}},
      {"soft spot on its axis",
       {game::kLightSoftSpot, {1, 1, 1, 1}},
       {{0, 0, 1}, {0, 0, -1}},
       {kDiffuse / 2, kDiffuse / 2, kDiffuse / 2}},
      {"soft spot at 30 of 45 degrees",
       {game::kLightSoftSpot, {1, 1, 1, 1}},
       {{sin30, 0, cos30}, {-sin30, 0, -cos30}},
       {kDiffuse / 2 * soft30, kDiffuse / 2 * soft30, kDiffuse / 2 * soft30}},
      {"soft spot near its edge",
       {game::kLightSoftSpot, {1, 1, 1, 1}, {}, {0, 0, 1}, 2, 30.001f},
       {{sin30, 0, cos30}, {-sin30, 0, -cos30}},
       {0, 0, 0}},
      {"unknown type", {0x7F, {1, 1, 1, 1}}, {{0, 0, 1}, {0, 0, -1}}, {}},
  };
  ForEachPrecision([&] {
    for (const auto& c : cases) {
      const uint32_t light = NewLight(c.light);
      const std::vector<Colour> out = Light({c.vertex}, {light}, NewObject());
      // Wide enough for the soft spot near its edge. With a cone of 30.001 degrees the fade leaves
      // about 0.00013 of 63.75, roughly 0.008 and not exactly 0.
      const float tolerance = 0.02f;
      EXPECT_NEAR(out[0].red, c.expected.red, tolerance) << c.name;
      EXPECT_NEAR(out[0].green, c.expected.green, tolerance) << c.name;
      EXPECT_NEAR(out[0].blue, c.expected.blue, tolerance) << c.name;
      EXPECT_EQ(out[0].alpha, 7.0f) << c.name;
    }
  });
}

// Ambient light gives 25.5, 51 and 76.5, and the directional one adds 127.5 to each, so red comes
// to 153. The second half lights through a selection and checks that the vertices between and
// after stay at 0.
TEST_F(VertexLighting, VertexLightingNodeBodySumsLightsAndVisitsTheSelection) {
  const uint32_t ambient = NewLight({game::kLightAmbient, {0.1f, 0.2f, 0.3f, 1}});
  const uint32_t directional = NewLight({game::kLightDirectional, {1, 1, 1, 1}});
  const std::vector<Vertex> five(5, Vertex{{0, 0, 0}, {0, 0, -1}});
  ForEachPrecision([&] {
    const std::vector<Colour> all = Light(five, {ambient, directional}, NewObject());
    for (const Colour& c : all)
      ExpectColour(c, 25.5f + kDiffuse, 51 + kDiffuse, 76.5f + kDiffuse, "both");
    // Used count 2, bytes 2, 1, 3: vertices 2 and 3; the 3 is read after vertex 3.
    const std::vector<uint8_t> selection = {2, 1, 3};
    const std::vector<Colour> some = Light(five, {ambient}, NewObject(), &selection);
    for (uint32_t i = 0; i < 5; ++i) {
      const bool lit = i == 2 || i == 3;
      ExpectColour(some[i], lit ? 25.5f : 0, lit ? 51 : 0, lit ? 76.5f : 0,
                   "vertex " + std::to_string(i));
    }
  });
}

// The same lights are seen through moved, scaled and identity objects. The point light's world
// position is (10, 0, 0), so the moved and scaled objects, both placed there, have it at their own
// origin.
TEST_F(VertexLighting, VertexLightingNodeBodyLightsInTheObjectsSpace) {
  const uint32_t point = NewLight({game::kLightPoint, {1, 1, 1, 1}, {10, 0, 0}});
  const uint32_t directional =
      NewLight({game::kLightDirectional, {1, 1, 1, 1}, {0, 0, 0}, {0, 0, 1}});
  // Moved by (10, 0, 0): the light sits at the object's origin.
  const std::array<float, 12> moved = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0};
  // Scaled by 2: radius 2 becomes 1 in the object's space, directions stay unit.
  const std::array<float, 12> scaled = {2, 0, 0, 0, 2, 0, 0, 0, 2, 10, 0, 0};
  ForEachPrecision([&] {
    // The inverse takes the light to the origin, leaving the vertex at distance 1 of radius 2.
    // Without it the light would be over 10 away and add nothing.
    ExpectColour(Light({{{0, 0, -1}, {0, 0, 1}}}, {point}, NewObject(&moved))[0], kDiffuse / 2,
                 kDiffuse / 2, kDiffuse / 2, "moved");
    // At 0.5 of radius 1: (1 / 0.5 - 1) x dot 0.5.
    ExpectColour(Light({{{0, 0, -0.5f}, {0, 0, 1}}}, {point}, NewObject(&scaled))[0], kDiffuse / 2,
                 kDiffuse / 2, kDiffuse / 2, "scaled");
    // Here the distance is 0.75 of radius 1: (1 / 0.75 - 1) x dot 0.75 is 0.25, or 31.875 in the
    // colour.
    ExpectColour(Light({{{0, 0, -0.75f}, {0, 0, 1}}}, {point}, NewObject(&scaled))[0],
                 kDiffuse * 0.75f / 3, kDiffuse * 0.75f / 3, kDiffuse * 0.75f / 3,
                 "scaled, further");
    // The inverse halves the axis to length 0.5. Without normalising, the dot product would be 0.5
    // and the colour 63.75 instead of 127.5.
    ExpectColour(Light({{{0, 0, 0}, {0, 0, -1}}}, {directional}, NewObject(&scaled))[0], kDiffuse,
                 kDiffuse, kDiffuse, "a direction normalised after the inverse");
    // The identity flag: world positions unchanged, radius x 1.
    ExpectColour(Light({{{10, 0, -1}, {0, 0, 1}}}, {point}, NewObject())[0], kDiffuse / 2,
                 kDiffuse / 2, kDiffuse / 2, "identity");
  });
}

// Each skipped case must leave the colours at 0, and Light() itself checks that the packet is
// still passed on.
TEST_F(VertexLighting, VertexLightingNodeBodyLeavesSkippedObjectsAndPassesThemOn) {
  const uint32_t ambient = NewLight({game::kLightAmbient, {1, 1, 1, 1}});
  const std::array<float, 12> moved = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0};
  const uint32_t clipped = NewObject();
  // One non-zero value is enough for the node to skip the object, though it has a light that would
  // give 255.
  env()[Guest<game::PacketObject>{clipped}].clip_and() = 1;
  ExpectColour(Light({{{0, 0, 0}, {0, 0, 1}}}, {ambient}, clipped)[0], 0, 0, 0, "+184 set");
  ExpectColour(Light({{{0, 0, 0}, {0, 0, 1}}}, {}, NewObject())[0], 0, 0, 0, "no lights");
  // No matrix to invert into: the lights are skipped rather than written at address 0.
  InstallFakeOver(SymbolNamed("game::MatrixCreate"), Cdecl<NoMatrix>);
  // An ambient light does not use the inverse, yet it is left out as well: the node drops the
  // whole list when there is no matrix.
  ExpectColour(Light({{{0, 0, 0}, {0, 0, 1}}}, {ambient}, NewObject(&moved))[0], 0, 0, 0,
               "matrix pool exhausted");
  // The replaced MatrixCreate is still in place here, so a full 255 shows that an identity object
  // does not depend on it.
  ExpectColour(Light({{{0, 0, 0}, {0, 0, 1}}}, {ambient}, NewObject())[0], 255, 255, 255,
               "an identity object needs no matrix");
}

// Builds packets for the colour node. Pack() returns the packed output and overwrites its colours
// argument with the floats left in the input cluster, so a test can check both results of one run.
class ColourPack : public testing::DeviceDrawFixture {
 protected:
  // Runs the colour node; the packed colours of the output vertices.
  std::vector<uint32_t> Pack(std::vector<Colour>& colours, uint32_t flags, uint32_t colour,
                             const std::vector<uint8_t>* selection = nullptr, uint32_t skip = 0) {
    const Rig rig = MakeRig(game::kColourPackNodeDefinitionRecord, "game::ColourPackNodeBody");
    const uint32_t n = static_cast<uint32_t>(colours.size());
    const Guest<game::PacketObject> o = PlantRecord<game::PacketObject>();
    env()[o].flags() = flags;
    env()[o].colour() = colour;
    // The node walks this many vertices when there is no selection; the used counts of the
    // clusters do not decide it.
    env()[o].vertex_count() = n;
    env()[o].clip_and() = skip;
    // Input vertices are 40 bytes and output vertices 28, so a walk that used one stride for both
    // would miss from the second vertex on.
    const uint32_t in = Allocate(40 * n + 4);
    const uint32_t out = Allocate(28 * n + 4);
    for (uint32_t i = 0; i < n; ++i) {
      const game::CameraVertex v = env()[Guest<game::CameraVertex>{in + 40 * i}];
      v.red() = colours[i].red;
      v.green() = colours[i].green;
      v.blue() = colours[i].blue;
      v.alpha() = colours[i].alpha;
      // Marks the packed colour, so a vertex the node did not visit can be told from one packed as
      // 0.
      env().Store<u32>(out + 28 * i + 16, 0xDEADBEEF);
    }
    SetCluster(rig, 0, o.address, 208, 1);
    SetCluster(rig, 1, in, 40, n);
    SetCluster(rig, 2, out, 28, n);
    if (selection != nullptr) SetSelection(rig, 3, *selection, 2);
    seen.clear();
    EXPECT_EQ(Run(rig, 0), 1u);
    EXPECT_EQ(seen.size(), 1u) << "the packet goes on";
    std::vector<uint32_t> packed(n);
    for (uint32_t i = 0; i < n; ++i) {
      packed[i] = env().Load<u32>(out + 28 * i + 16);
      const game::CameraVertex v = env()[Guest<game::CameraVertex>{in + 40 * i}];
      colours[i] = {v.red(), v.green(), v.blue(), v.alpha()};
    }
    return packed;
  }
};

TEST_F(ColourPack, ColourPackNodeBodyPacksInEitherForm) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The packed value reads alpha, red, green, blue from the top byte. In the first case 300
  // becomes 0xFF, -5 becomes 0 and 128.9 is cut to 128, or 0x80, while the stored float keeps its
  // fraction. When modulated, alpha 200 x 128 / 255 is about 100.4 and packs as 0x64. Alpha -9
  // becomes 0 there, because the modulated form clamps alpha as well.
  const struct {
    const char* name;
    Colour in;
    uint32_t flags, colour;
    uint32_t packed;
    Colour stored;
  } cases[] = {
      {"plain: clamped and truncated",
       {300, -5, 128.9f, 255},
       0,
       0x11223344,
       0xFFFF0080,
       {255, 0, 128.9f, 255}},
      {"an all-255 colour keeps the plain form",
       {300, -5, 128.9f, 255},
       0x40,
       0xFFFFFFFF,
       0xFFFF0080,
       {255, 0, 128.9f, 255}},
      {"plain: alpha unclamped, its low 8 bits", {1, 2, 3, 300}, 0, 0, 0x2C010203, {1, 2, 3, 300}},
      {"plain: alpha out of range gives 0", {1, 2, 3, 3e9f}, 0, 0, 0x00010203, {1, 2, 3, 3e9f}},
      {"plain: negative zero and NaN", {-0.0f, nan, -nan, 255}, 0, 0, 0xFF00FF00, {0, 255, 0, 255}},
      {"modulated by (255, 0, 0, 128)",
       {100, 50, 20, 200},
       0x40,
       0x800000FF,
       0x64640000,
       {100, 0, 0, 200.0f * 128 / 255}},
      {"modulated, then clamped", {400, 50, 20, -9}, 0x40, 0xFF0000FF, 0x00FF0000, {255, 0, 0, 0}},
  };
  ForEachPrecision([&] {
    for (const auto& c : cases) {
      // A fresh copy for each case, since Pack() writes the stored floats back into it.
      std::vector<Colour> colours = {c.in};
      EXPECT_EQ(Pack(colours, c.flags, c.colour)[0], c.packed) << c.name;
      EXPECT_NEAR(colours[0].red, c.stored.red, 1e-3) << c.name;
      EXPECT_NEAR(colours[0].green, c.stored.green, 1e-3) << c.name;
      EXPECT_NEAR(colours[0].blue, c.stored.blue, 1e-3) << c.name;
      EXPECT_NEAR(colours[0].alpha, c.stored.alpha, 1e-2) << c.name;
    }
  });
}

TEST_F(ColourPack, ColourPackNodeBodyWalksTheSelectionAndSkipsClippedObjects) {
  std::vector<Colour> colours(4, Colour{1, 2, 3, 4});
  // Used count 2, bytes 1, 2: vertices 1 and 3.
  const std::vector<uint8_t> selection = {1, 2, 9};
  // The walk starts at vertex 1 and steps by 2 to vertex 3. The 9 is read after that but not
  // followed by a visit, and vertices 0 and 2 keep their mark.
  const std::vector<uint32_t> packed = Pack(colours, 0, 0, &selection);
  EXPECT_EQ(packed, (std::vector<uint32_t>{0xDEADBEEF, 0x04010203, 0xDEADBEEF, 0x04010203}));
  std::vector<Colour> skipped(1, Colour{300, 2, 3, 4});
  // With the skip value set, neither the packed colour nor the float 300 may change; a run that
  // went ahead would clamp it to 255.
  EXPECT_EQ(Pack(skipped, 0, 0, nullptr, 1)[0], 0xDEADBEEFu);
  EXPECT_EQ(skipped[0].red, 300.0f) << "+184 set: untouched";
}

// Walks the edges of the 32-bit range. 2147483520 is the largest float below 2^31 and converts
// exactly, while 2^31 itself is already out of range. -2^31 fits and truly equals INT32_MIN; the
// next float below it gives the same result only because it is out of range.
TEST(FloatToInt, TruncatesTowardZeroAndGivesTheIndefiniteValueOutOfRange) {
  const struct {
    float in;
    int32_t out;
  } cases[] = {
      {1.9f, 1},
      {-1.9f, -1},
      {2147483520.0f, 2147483520},
      {2147483648.0f, INT32_MIN},
      {-2147483648.0f, INT32_MIN},
      {-2147483904.0f, INT32_MIN},
      {std::numeric_limits<float>::quiet_NaN(), INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(game::FloatToInt(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qv::vertex_lighting_test
