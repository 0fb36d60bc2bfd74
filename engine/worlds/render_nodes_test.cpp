/*
 * Runs part render nodes and the instance draw on a fixture that logs device calls as text, then
 * compares that log, guest memory and the wanted render states with expected values. The usual
 * path is a geometry, a part on it, a run of the part, and a look at the instance the run left in
 * the geometry's or the part's resource. Taking the log also empties it, so a test takes it once
 * after its set-up to see just the calls of the next step.
 */
#include "engine/worlds/render_nodes.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/device_draw_fixture.h"
#include "engine/testing/placement.h"
#include "engine/utilities/device_layer.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"

namespace qv::render_nodes_test {
namespace {

using testing::Word;

class RenderNodes : public testing::DeviceDrawFixture {
 protected:
  game::Geometry Geo(uint32_t geometry) { return game::GeometryAt(env(), geometry); }
  // The draw lines of the log, and whether a line starting with `prefix` is there.
  static std::vector<std::string> Draws(const std::vector<std::string>& lines) {
    std::vector<std::string> draws;
    for (const std::string& l : lines) {
      if (l.rfind("draw", 0) == 0) draws.push_back(l);
    }
    return draws;
  }
  // The lines without the states the draws met.
  static std::vector<std::string> Calls(const std::vector<std::string>& lines) {
    // A line without " |" is kept whole, because find then gives npos and substr runs to the end.
    std::vector<std::string> calls;
    for (const std::string& l : lines) calls.push_back(l.substr(0, l.find(" |")));
    return calls;
  }
  // Upper case without leading zeros, the form in which the log prints a buffer handle.
  static std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
    // rfind from position 0 can match only at the start of a line, so "create" finds shader and
    // buffer creations alike.
    for (const std::string& l : lines) {
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(RenderNodes, PartRenderNodeBodyBuildsTheInstanceOnceAndDrawsEveryMesh) {
  const uint32_t geometry = Geometry(game::kFormatLit);
  const uint32_t part = Part(geometry);
  ASSERT_EQ(Run(part), 1u);
  const uint32_t block = Geo(geometry).resource();
  ASSERT_NE(block, 0u);
  // The instance header starts 24 bytes into the block. Its vertex buffer and primitive are read
  // back because the expected lines contain both.
  const game::InstanceHeader h = Instance(block + 24);
  const std::string draw = "draw " + std::to_string(u32{h.primitive()}) + " 3: ";
  const std::vector<std::string> first = Calls(TakeLog());
  // The 48 bytes of the buffer are 4 vertices at the stride of 12 that the stream line shows.
  // Transform and stream are set once for both meshes, while texture, state and shaders are set
  // again before each draw.
  EXPECT_EQ(first, (std::vector<std::string>{
                       "create shader 20000000 40320000 FFFFFFFF",
                       "create buffer 48",
                       "transform 6 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1",
                       "stream 0 " + Hex(h.vertex_buffer()) + " 12",
                       "texture 0 0",
                       "engine state 12 0",
                       "vertex shader 500",
                       "pixel shader 0",
                       draw + "1 2 3",
                       "texture 0 0",
                       "engine state 12 1",
                       "vertex shader 500",
                       "pixel shader 0",
                       draw + "0 1 2",
                   }));
  // Lit by its format while the device's lighting is off: the factor is black.
  EXPECT_EQ(env().Load<u32>(game::WantedRenderState(game::kRsTextureFactor)), 0xFF000000u);
  ASSERT_EQ(Run(part), 1u);
  const std::vector<std::string> second = Calls(TakeLog());
  // A second run of the unchanged part repeats everything except the two create lines.
  EXPECT_EQ(second, std::vector<std::string>(first.begin() + 2, first.end()));
  EXPECT_EQ(u32{Geo(geometry).resource()}, block);
}

TEST_F(RenderNodes, PartRenderNodeBodySkipsAGeometryWithoutTriangles) {
  // Four vertices and no triangles: the body still returns 1 but makes no device call, not even a
  // creation.
  const uint32_t geometry = CallNamed("game::GeometryCreate", {4, 0, game::kFormatLit});
  geometries.push_back(geometry);
  ASSERT_EQ(CallNamed("game::GeometryUnlock", {geometry}), geometry);
  ASSERT_EQ(Run(Part(geometry)), 1u);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{});
}

TEST_F(RenderNodes, PartRenderNodeBodyRefillsOnAVertexLockAndRebuildsOnANewSerial) {
  const uint32_t geometry = Geometry(0);
  const uint32_t part = Part(geometry);
  ASSERT_EQ(Run(part), 1u);
  const uint32_t block = Geo(geometry).resource();
  const uint32_t buffer = Instance(block + 24).vertex_buffer();
  TakeLog();

  // A lock with 0x02 leads to a refill: the same block and buffer take the new x, and the run
  // clears the geometry's lock word.
  CallNamed("game::GeometryLock", {geometry, 0x02});
  env().Store<f32>(env()[Geo(geometry).TargetAt(0)].positions(), 42.0f);
  CallNamed("game::GeometryUnlock", {geometry});
  ASSERT_EQ(Run(part), 1u);
  EXPECT_FALSE(Has(TakeLog(), "create"));
  EXPECT_EQ(u32{Geo(geometry).resource()}, block);
  EXPECT_EQ(env().Load<f32>(BufferData(buffer)), 42.0f);
  EXPECT_EQ(u32{Geo(geometry).lock()}, 0u);

  // A lock with 0x01 leads to a release and a new buffer, though no vertex was changed between
  // lock and unlock.
  CallNamed("game::GeometryLock", {geometry, 0x01});
  CallNamed("game::GeometryUnlock", {geometry});
  ASSERT_EQ(Run(part), 1u);
  const std::vector<std::string> rebuilt = TakeLog();
  EXPECT_TRUE(Has(rebuilt, "release"));
  EXPECT_TRUE(Has(rebuilt, "create buffer"));
  EXPECT_NE(u32{Geo(geometry).resource()}, 0u);
}

TEST_F(RenderNodes, PartsOfAMorphingGeometryKeepTheirOwnInstancesAndBlends) {
  const uint32_t geometry = Geometry(0, 3);
  const uint32_t a = Part(geometry);
  const uint32_t b = Part(geometry);
  // The rows must run in this order: the third reuses the instance the first built for part a, so
  // it is an update and clears the changed bit, while the two builds leave the bit set. The blend
  // factor is rate times position, 0.5 x 0.5 = 0.25 in the first row. In the third, first target 5
  // of 3 gives target 0 alone, so x is 0 and not the 100 of second target 1.
  const struct {
    uint32_t part;
    uint16_t first, second;
    float rate, position;
    float x;       // vertex 0's x
    bool updated;  // an instance there was updated, which takes the changed bit
  } cases[] = {
      {a, 0, 1, 0.5f, 0.5f, 25.0f, false},   // 0 + (100 - 0) x 0.25
      {b, 2, 2, 1.0f, 1.0f, 200.0f, false},  // the same target: copied
      {a, 5, 1, 1.0f, 1.0f, 0.0f, true},     // a target past the last: target 0
  };
  for (const auto& c : cases) {
    const game::ModelPart p = env()[Guest<game::ModelPart>{c.part}];
    p.first_target() = c.first;
    p.second_target() = c.second;
    p.rate() = c.rate;
    p.position() = c.position;
    p.morph_flags() = p.morph_flags() | 1;
    ASSERT_EQ(Run(c.part), 1u);
    EXPECT_EQ(u32{p.morph_flags()} & 1, c.updated ? 0u : 1u);
    const uint32_t block = p.resource();
    ASSERT_NE(block, 0u);
    EXPECT_EQ(env().Load<f32>(BufferData(Instance(block + 24).vertex_buffer())), c.x);
  }
  // The geometry itself holds no instance here: each part owns one, which is what lets two parts
  // show different blends of it.
  EXPECT_EQ(u32{Geo(geometry).resource()}, 0u);
  EXPECT_NE(u32{env()[Guest<game::ModelPart>{a}].resource()},
            u32{env()[Guest<game::ModelPart>{b}].resource()});
}

TEST_F(RenderNodes, InstanceDrawSetsTheLightingStagesAndMaterialByFormat) {
  const uint32_t geometry = Geometry(0);
  const uint32_t part = Part(geometry);
  ASSERT_EQ(Run(part), 1u);
  const uint32_t inst = Geo(geometry).resource() + 24;
  TakeLog();
  // In the colour 80102040 red is 0x10, and 16 / 255 = 0.0627451. Times the factor 0.5 that is
  // 0.0313726, the material's first number, and times 0.25 it is 0.0156863, the fifth. A "tf 0" is
  // the value stored before the draw, which lit rows leave alone.
  const struct {
    const char* name;
    uint32_t flags, lighting;
    std::string draw;      // the first mesh's draw states
    std::string material;  // the first SetMaterial, "" for none
  } cases[] = {
      {"unlit with material colour", 0x40, 1, "s0 2 0 0 s1 4 3 1 tf 80102040 n 0", ""},
      {"lit by the material colour", 0x60, 1, "s0 2 0 0 s1 1 0 0 tf 0 n 0",
       "material 0.0313726 0.0627451 0.12549 0.25098 0.0156863 0.0313726 0.0627451 0.12549"},
      {"lit, plain factors", 0x20, 1, "s0 2 0 0 s1 1 0 0 tf 0 n 0",
       "material 0.5 0.5 0.5 0.5 0.25 0.25 0.25 0.25"},
      {"lit by format, device lighting off", 0x60, 0, "s0 2 0 0 s1 4 3 1 tf 80000000 n 0", ""},
      {"unlit and unmodulated", 0x00, 1, "s0 2 0 0 s1 4 3 1 tf FFFFFFFF n 0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from the same states, so any other value in its draw line was set by
    // InstanceDraw and not left over from the row before.
    game::SetWantedRenderState(env(), game::kRsLighting, c.lighting);
    game::SetWantedRenderState(env(), game::kRsTextureFactor, 0);
    game::SetWantedRenderState(env(), 142, 0);
    for (uint32_t state : {game::kTssColourArg2, game::kTssColourArg1}) {
      game::SetWantedStageState(env(), 0, state, 0);
      game::SetWantedStageState(env(), 1, state, 0);
    }
    game::SetWantedStageState(env(), 1, game::kTssColourOp, 1);
    // The format flags are passed as an argument, so one geometry created with format 0 serves all
    // the rows.
    CallNamed("game::InstanceDraw", {inst, part, 1, c.flags});
    const std::vector<std::string> lines = TakeLog();
    const std::vector<std::string> draws = Draws(lines);
    // The header holds the mesh of kColourB first: the second is kColourA's.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].substr(draws[1].find('|') + 2), c.draw);
    std::string material;
    for (const std::string& l : lines) {
      if (l.rfind("material", 0) == 0) material = l;
    }
    EXPECT_EQ(material, c.material);
    // Stage 1 is disabled again after each mesh.
    EXPECT_EQ(env().Load<u32>(game::WantedStageState(1, game::kTssColourOp)), 1u);
  }
}

TEST_F(RenderNodes, InstanceDrawRenormalisesAScaledPartOnlyDuringItsDraw) {
  const uint32_t geometry = Geometry(game::kFormatNormals);
  const uint32_t part = Part(geometry);
  ASSERT_EQ(Run(part), 1u);
  const uint32_t inst = Geo(geometry).resource() + 24;
  const uint32_t world = env()[Guest<game::ModelPart>{part}].frame().Get().address + 80;
  // Matrix rows are 16 bytes apart, so 20 * row reaches the diagonal at 0, 20 and 40 and gives a
  // uniform scale of 2.
  for (uint32_t row = 0; row < 3; ++row) env().Store<f32>(world + 20 * row, 2.0f);
  env().Store<u32>(world + 12, 0);
  TakeLog();
  game::SetWantedRenderState(env(), game::kRsLighting, 1);
  CallNamed("game::InstanceDraw", {inst, part, 1, game::kFormatNormals});
  for (const std::string& d : Draws(TakeLog())) EXPECT_EQ(d.substr(d.size() - 3), "n 1");
  // State 142 is back at 0 after the draws, so later ones do not inherit it, while the lighting
  // stays marked as rescaled and changed.
  EXPECT_EQ(env().Load<u32>(game::WantedRenderState(142)), 0u);
  EXPECT_EQ(env().Load<u32>(game::kLightingRescaled), 1u);
  EXPECT_EQ(CallNamed("game::LightingTakeChangedFlag", {}), 1u);
}

}  // namespace
}  // namespace qv::render_nodes_test
