/*
 * Runs the guest code of the material effect renderers (bump, environment, both together, and a
 * second texture) and checks what reaches a recording device. Tests build guest records with the
 * fixture's helpers: textures and frames go into a material and its effect block, materials into
 * the splits of a mesh, and the mesh into MaterialEffectsRender or a narrower function. Results
 * come back through the text log, the wanted render states and the dynamic buffer of shifted
 * coordinates. Taking the log empties it, so a test takes it after the calls it wants to judge.
 * The suites are aliases of one fixture, which plants the image's data and installs the fakes
 * before the first guest call.
 */
#include "engine/utilities/effects_render.h"

#include <bit>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/effects_fakes.h"
#include "engine/testing/image_ledger.h"
#include "engine/testing/recording_device.h"
#include "engine/utilities/device_layer.h"
#include "engine/utilities/effect_renderers.h"
#include "engine/utilities/material_effects.h"
#include "engine/utilities/material_slots.h"
#include "symbols/engine/utilities.h"

namespace qv::effects_render_test {
namespace {

using game::MaterialEffectBlock;

constexpr uint32_t kVectorBlockOffset = 0x680;
// Byte offsets into a material record: the word at +28 holds the address of its effect block, the
// one at +32 that of its stage set. SetUp plants both in the image's data, so the code under test
// looks where the helpers write.
constexpr uint32_t kEffectsWordAt = 28;
constexpr uint32_t kStageSetWordAt = 32;
// Bytes per vertex. The prelit layout has four bytes more ahead of the texture coordinates, which
// moves them from +16 to +20.
constexpr uint32_t kStride = 24;
constexpr uint32_t kPrelitStride = 28;
// The largest x or y field, 1023, unpacks to 1023/1024 and the largest z, 511, to 511/512. The
// axis normals of these tests are therefore slightly short of unit length until they are
// normalised.
constexpr float kNormalScale = 1.0f / 1024;
constexpr float kNormalScaleZ = 1.0f / 512;
// Bits of the flags word given to Render. Tests combine them: 0x84 is textured together with the
// second set.
constexpr uint32_t kTextured = 0x04;
constexpr uint32_t kPrelit = 0x08;
constexpr uint32_t kMaterialColour = 0x40;
constexpr uint32_t kSecondSet = 0x80;

uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

// A packed normal of unit components along the axes, as the mesh stores them.
uint32_t Packed(int32_t x, int32_t y, int32_t z) {
  // x and y take 11 bits each and must be masked, or the sign bits of a negative value would spill
  // into the next field. z takes the top 10 bits and needs no mask, as the shift drops the rest:
  // -511 keeps its low bits 0x201 and becomes 0x80400000.
  return (static_cast<uint32_t>(x) & 0x7FF) | (static_cast<uint32_t>(y) & 0x7FF) << 11 |
         static_cast<uint32_t>(z) << 22;
}

struct Vertex {
  uint32_t normal;
  float u, v;
};

// The device layer recording, the effects' neighbours faked (engine/testing/effects_fakes.h),
// the vector module open, and the image's values planted: normal scales 1/1024 and 1/512,
// strength scale 255, the blend table and two fixed matrices. Materials are records with
// their effect block at +28 and their stage set at +32 (slot 5, plugin 299).
class EffectsRender : public testing::RecordingDeviceFixture {
 protected:
  void SetUp() override {
    // The base fixture comes first, since the planting, the fakes and the guest call below use its
    // memory and device.
    RecordingDeviceFixture::SetUp();
    std::vector<testing::ImageDatum> data = {
        testing::ImageWord(game::kPackedNormalScaleXY, Bits(kNormalScale)),
        testing::ImageWord(game::kPackedNormalScaleZ, Bits(kNormalScaleZ)),
        testing::ImageWord(game::k2DColourOffsetStore, Bits(255.0f)),
        testing::ImageWord(game::kRasterDeviceExtOffset, 52),
        testing::ImageWord(game::kEffectsMaterialOffset, kEffectsWordAt),
        testing::ImageWords(game::MaterialSlotEntry(5), {5, 299, kStageSetWordAt, 0}),
        testing::ImageWords(game::kEffectsVertexShaderA, {0x5A}),
        testing::ImageWords(game::kEffectsVertexShaderB, {0x5B}),
        testing::ImageWords(game::kEffectsPixelShader1, {0x91, 0x92}),
    };
    for (uint32_t i = 0; i < 16; ++i) {
      // Entries 0, 5, 10 and 15 are the diagonal. The two matrices get different values, 0.5 and
      // 0.25, so a logged transform shows which of them was used.
      const bool diagonal = i % 5 == 0;
      data.push_back(
          testing::ImageWord(game::kEffectStage3Matrix + 4 * i, Bits(diagonal ? 0.5f : 0.0f)));
      data.push_back(
          testing::ImageWord(game::kEffectStage0Matrix + 4 * i, Bits(diagonal ? 0.25f : 0.0f)));
    }
    PlantImageData(data);
    PlantImageData(testing::LedgerData({game::kEffectBlendTable}));
    fakes.line = [this](const std::string& text) { Line(text); };
    fakes.allocate = [this](uint32_t size) { return Allocate(size); };
    // Room for 64 vertices of two floats, the shifted u and v.
    fakes.dynamic_buffer = Allocate(8 * 64);
    fakes.part_definition = PlantWords({0xAA01});
    fakes.sector_definition = PlantWords({0xAA02});
    {
      // The batch object is destroyed at the end of this block, before the first guest call below.
      FakeBatch batch(*this);
      fakes.Install();
    }
    Call("game::VectorModuleOpen", {game::kEngineGlobals, kVectorBlockOffset, 16});
    // The camera's frame: right (0, 1, 0), up (-1, 0, 0), at (0, 0, 1).
    camera_frame = Frame({0, 1, 0, -1, 0, 0, 0, 0, 1});
    // Bump records whose frame is 0 take their axes from this frame, which hangs at +4 of the
    // camera.
    Store<uint32_t>(mem, camera + 4, camera_frame);
    // Drops what the set-up itself logged, so that a test can compare its log as a whole.
    TakeLog();
  }

  // A frame whose world matrix (at +16) has the three rows given.
  uint32_t Frame(std::vector<float> rows) {
    // The matrix has rows of four floats, 16 bytes apart, of which the first three columns of
    // three rows are written. The caller must pass nine values, row by row: right, up, at.
    const uint32_t frame = Allocate(16 + 64);
    for (uint32_t r = 0; r < 3; ++r) {
      for (uint32_t c = 0; c < 3; ++c)
        Store<float>(mem, frame + 16 + 16 * r + 4 * c, rows[3 * r + c]);
    }
    return frame;
  }
  uint32_t Texture(uint32_t raster, bool alpha = false) {
    // A named raster stands for itself; one made here has its alpha flag.
    uint32_t r = raster;
    // Raster 0 asks for a real record, because the alpha flag is a byte inside the device part of
    // the raster, which starts at the planted offset 52. Any other value is stored as the raster
    // word itself, and alpha is then not used.
    if (r == 0) {
      r = Allocate(52 + 32);
      mem[r + 52 + 0x12] = alpha ? 1 : 0;
    }
    return PlantWords({r, 0, 0, 0});
  }
  // A material of the colour with a block of the kind (none for kind ~0).
  uint32_t Material(uint32_t kind, uint32_t colour = 0xFF808080, uint32_t texture = 0) {
    const uint32_t material = Allocate(48);
    Store<uint32_t>(mem, material, texture);
    Store<uint32_t>(mem, material + 4, colour);
    // Kind 0 still gets a block, which is a different case from a material with no block at all;
    // the default-draw test uses both.
    if (kind != ~0u) {
      const uint32_t block = Allocate(MaterialEffectBlock::kSize);
      Store<uint32_t>(mem, material + kEffectsWordAt, block);
      const MaterialEffectBlock b = env()[Guest<MaterialEffectBlock>{block}];
      b.kind() = kind;
      // Kind 3 is the one that fills two records: the bump record first, as type 1, then the
      // environment record, as type 2. For the others the first record's type equals the kind, so
      // kind 4 gives type 4.
      b.record0().type() = kind == 3 ? 1 : kind;
      if (kind == 3) b.record1().type() = 2;
    }
    return material;
  }
  MaterialEffectBlock Block(uint32_t material) {
    // The result refers to guest memory, so setting a field through it changes the material's
    // block in place. The material must have been made with a kind other than ~0.
    return env()[Guest<MaterialEffectBlock>{Load<uint32_t>(mem, material + kEffectsWordAt)}];
  }
  // A bump record's settings: its bumped texture, factor and texel step.
  void Bump(uint32_t material, uint32_t frame, float factor, float step) {
    const game::MaterialEffect r = Block(material).record0();
    r.word0() = frame;
    r.word1() = Texture(0xB0B0);
    // The sign is turned here, so tests can give a positive factor. With factor 1 and step 0.25
    // the product is -0.25: a unit normal lying along the right axis lowers u by 0.25.
    r.factor() = -factor;
    r.texel_step() = step;
  }
  // A mesh over the vertices whose splits use the materials, each split two vertices on
  // from the last and two long.
  uint32_t Mesh(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& materials,
                bool prelit = false) {
    const uint32_t stride = prelit ? kPrelitStride : kStride;
    // The four spare bytes keep the size above zero when there are no vertices.
    const uint32_t data = Allocate(stride * static_cast<uint32_t>(vertices.size()) + 4);
    for (uint32_t i = 0; i < vertices.size(); ++i) {
      const uint32_t at = data + stride * i;
      Store<uint32_t>(mem, at + 12, vertices[i].normal);
      // The offset must agree with the flags later given to Render: a prelit mesh goes with
      // kPrelit.
      const uint32_t uv = at + (prelit ? 20 : 16);
      Store<float>(mem, uv, vertices[i].u);
      Store<float>(mem, uv + 4, vertices[i].v);
    }
    // The vertex buffer is a record whose first word is the address of the data.
    const uint32_t buffer = PlantWords({data});
    const uint32_t splits = Allocate(28 * static_cast<uint32_t>(materials.size()) + 4);
    for (uint32_t i = 0; i < materials.size(); ++i) {
      const uint32_t s = splits + 28 * i;
      // The words of a split by byte offset: its first vertex at +0, its vertex count at +4 and
      // its material at +16. Those at +12 and +20 differ from split to split, so the values of one
      // cannot pass for those of another.
      for (const auto& [at, word] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 2 * i},
                                                                               {4, 2},
                                                                               {8, 6},
                                                                               {12, 0x7000 + i},
                                                                               {16, materials[i]},
                                                                               {20, 0x150 + i},
                                                                               {24, 0}}) {
        Store<uint32_t>(mem, s + at, word);
      }
    }
    // In the mesh the stride is at +16, the vertex buffer at +24, and the first split and the end
    // of the splits at +32 and +36. With no materials the last two are equal.
    return PlantWords({0, 0, 4, 0, stride, 0, buffer, 0, splits,
                       splits + 28 * static_cast<uint32_t>(materials.size())});
  }
  uint32_t SplitAt(uint32_t mesh, uint32_t i) { return Load<uint32_t>(mem, mesh + 32) + 28 * i; }
  std::vector<float> Shifted(uint32_t first, uint32_t count) {
    std::vector<float> out;
    // Each vertex has two floats, so the index runs over pairs: first 0 and count 2 give u0, v0,
    // u1, v1.
    for (uint32_t i = 2 * first; i < 2 * (first + count); ++i) {
      out.push_back(Load<float>(mem, fakes.dynamic_buffer + 4 * i));
    }
    return out;
  }
  uint32_t Render(uint32_t mesh, uint32_t object, uint32_t kind, uint32_t flags) {
    // Kind 1 is a model part and kind 2 a world sector. The tests pass a Part() as the object for
    // kind 1 and 0 for kind 2.
    return Call("game::MaterialEffectsRender", {mesh, object, kind, flags});
  }
  // A model part whose frame's world matrix is the identity.
  uint32_t Part() { return PlantWords({0, Frame({1, 0, 0, 0, 1, 0, 0, 0, 1})}); }

  // Held by the fixture because its callbacks capture the fixture's address and are called during
  // the guest calls of a test.
  testing::EffectsFakes fakes;
  uint32_t camera_frame = 0;
};

using MaterialEffectsRenderSetUp = EffectsRender;
using MaterialEffectsPipelineFor = EffectsRender;
using MaterialEffectsPartInstance = EffectsRender;
using MaterialEffectsRender = EffectsRender;
using NormalUnpack = EffectsRender;
using BumpOffsetCoordinates = EffectsRender;
using MaterialEffectRenderBump = EffectsRender;
using MaterialEffectRenderBumpEnv = EffectsRender;
using MaterialEffectRenderEnv = EffectsRender;
using MaterialEffectRenderDual = EffectsRender;
using VertexBufferLockAt = EffectsRender;
using FloatToIntTruncated = EffectsRender;

// The whole log is compared, so the order counts as well: the part pipeline, the sector pipeline,
// two pixel shaders, then two vertex shaders.
TEST_F(MaterialEffectsRenderSetUp, BuildsTwoHookedPipelinesAndTheFourShaders) {
  EXPECT_EQ(Call("game::MaterialEffectsRenderSetUp", {}), 1u);
  // The callbacks are expected by their guest addresses, taken from the symbols, as the log prints
  // them.
  const std::string part =
      testing::EffectsFakes::Hex(sym::game::MaterialEffectsPartInstance.address);
  const std::string sector =
      testing::EffectsFakes::Hex(sym::game::MaterialEffectsSectorInstance.address);
  const std::string render = testing::EffectsFakes::Hex(sym::game::MaterialEffectsRender.address);
  auto pipeline = [&](const char* name, const std::string& instance) {
    return "pipeline create\npipeline open, owner 0x120\npipeline add 0 " + std::string(name) +
           " 0\npipeline build\npipeline find 1\ninstance callback " + instance +
           "\nrender callback " + render + "\n";
  };
  EXPECT_EQ(TakeLog(), pipeline("part", part) + pipeline("sector", sector) +
                           "create pixel shader 0x2EAC00 -> 0x9001\n"
                           "create pixel shader 0x2EACF0 -> 0x9002\n"
                           "create vertex shader 0x2EADE0 0 0 -> 0x5003\n"
                           "create vertex shader 0x2EADFC 0 0 -> 0x5004\n");
  // SetUp planted 0x5B in the shader B word, so finding 0x5004 shows that the new handle replaced
  // it.
  EXPECT_NE(Load<uint32_t>(mem, game::kEffectsPartPipeline), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, game::kEffectsVertexShaderB), 0x5004u);
}

// The return value is still 1 after the refusal. What tells is the state left behind: the pipeline
// is destroyed, no callback is set, and both pipeline words stay 0.
TEST_F(MaterialEffectsRenderSetUp, APipelineThatCannotBeOpenedIsNotHooked) {
  fakes.refuse_pipeline_open = true;
  EXPECT_EQ(Call("game::MaterialEffectsRenderSetUp", {}), 1u);
  const std::string log = TakeLog();
  EXPECT_EQ(log.find("find"), std::string::npos) << log;
  EXPECT_EQ(log.find("callback"), std::string::npos) << log;
  EXPECT_NE(log.find("pipeline destroy\n"), std::string::npos) << log;
  EXPECT_EQ(Load<uint32_t>(mem, game::kEffectsPartPipeline), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, game::kEffectsSectorPipeline), 0u);
}

TEST_F(MaterialEffectsPipelineFor, GivesThePipelineOfEachObjectKind) {
  Call("game::MaterialEffectsRenderSetUp", {});
  const uint32_t part = Load<uint32_t>(mem, game::kEffectsPartPipeline);
  const uint32_t sector = Load<uint32_t>(mem, game::kEffectsSectorPipeline);
  // Two equal or null pipelines would let the table below pass without telling the kinds apart.
  ASSERT_NE(part, 0u);
  ASSERT_NE(sector, part);
  // 0x101 has the low byte of kind 1 but must give 0, so the kind is compared as a whole word and
  // not as a byte.
  const struct {
    uint32_t kind, pipeline;
  } cases[] = {{1, part}, {2, sector}, {0, 0}, {3, 0}, {0x101, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Call("game::MaterialEffectsPipelineFor", {c.kind}), c.pipeline) << c.kind;
  }
  EXPECT_EQ(Call("game::MaterialEffectsPartPipelineGet", {}), part);
  EXPECT_EQ(Call("game::MaterialEffectsPartInstanceAddress", {}),
            sym::game::MaterialEffectsPartInstance.address);
}

TEST_F(MaterialEffectsPartInstance, MarksBumpRecordsOnlyWhenTheChainedCallbackSucceeds) {
  // The fake captures this by reference, so assigning to it later changes what the chained
  // callback answers.
  u32 chained_answer = 0;
  const testing::Fake<u32(u32, u32, u32)> chained(
      [&chained_answer](u32, u32, u32) { return chained_answer; });
  Store<uint32_t>(mem, game::kEffectsPartChained, chained.address());
  const uint32_t kinds[] = {1, 2, 3, 4};
  std::vector<uint32_t> materials;
  for (uint32_t kind : kinds) materials.push_back(Material(kind));
  // A split whose material has no effect block must be passed over without harm.
  materials.push_back(Material(~0u));
  const uint32_t mesh = Mesh(std::vector<Vertex>(10), materials);
  // On a chained answer of 0 the function returns 0 and leaves the shader word of the bump record
  // untouched.
  EXPECT_EQ(Call("game::MaterialEffectsPartInstance", {1, mesh, 3}), 0u);
  EXPECT_EQ(u32{Block(materials[0]).record0().vertex_shader()}, 0u);
  // The answer 9 comes back as 1: the chained value is tested for being nonzero and is not passed
  // through.
  chained_answer = 9;
  EXPECT_EQ(Call("game::MaterialEffectsPartInstance", {1, mesh, 3}), 1u);
  for (uint32_t i = 0; i < 4; ++i) {
    // Kinds 1 and 3 begin with a bump record and receive shader A, planted as 0x5A; kinds 2 and 4
    // keep 0.
    EXPECT_EQ(u32{Block(materials[i]).record0().vertex_shader()},
              kinds[i] == 1 || kinds[i] == 3 ? 0x5Au : 0u)
        << kinds[i];
  }
}

// Even with no split to draw, the lighting calls stay paired and stream 0 is bound with the mesh's
// stride of 24.
TEST_F(MaterialEffectsRender, AnEmptyMeshStillBeginsAndEndsTheLighting) {
  const uint32_t mesh = Mesh({}, {});
  EXPECT_EQ(Render(mesh, 0, 2, 0x84), 0x77u);
  const uint32_t buffer = Load<uint32_t>(mem, mesh + 24);
  EXPECT_EQ(TakeLog(), "lighting begin 2 0x84\nstream 0 " + testing::EffectsFakes::Hex(buffer) +
                           " 24\nlighting end\n");
}

TEST_F(MaterialEffectsRender, SplitsWithoutAnEffectTakeTheDefaultDraw) {
  // Three ways to have no effect: no block, a block of kind 0, and kind 5, which lies past the
  // four known kinds.
  const uint32_t mesh = Mesh(std::vector<Vertex>(6), {Material(~0u), Material(0), Material(5)});
  Render(mesh, 0, 2, 0x84);
  const std::string log = TakeLog();
  for (const char* draw : {"split draw 0 0x84", "split draw 1 0x84", "split draw 2 0x84"}) {
    EXPECT_NE(log.find(draw), std::string::npos) << log;
  }
}

TEST_F(MaterialEffectsRender, AStageSetWithAProgramDrawsInsteadOfTheEffect) {
  // The material has both a complete bump effect and a stage set, so the log shows which of the
  // two won.
  const uint32_t material = Material(1);
  Bump(material, 0, 1.0f, 0.125f);
  const uint32_t program = Allocate(72);
  // The first word of the program is its kind, and a nonzero one takes the draw.
  Store<int32_t>(mem, program, 5);
  const uint32_t set = Allocate(56);
  Store<uint32_t>(mem, set + 4, 1);
  Store<uint32_t>(mem, set + 8, Texture(0xC0C0));
  Store<uint32_t>(mem, set + 48, program);
  Store<uint32_t>(mem, material + kStageSetWordAt, set);
  const uint32_t mesh = Mesh(std::vector<Vertex>(2), {material});
  Render(mesh, 0, 2, 0x84);
  std::string log = TakeLog();
  EXPECT_NE(log.find("stage texture 0 "), std::string::npos) << log;
  // The bump path locks the vertex buffer to read its normals, so a log without a lock shows that
  // it was not entered.
  EXPECT_EQ(log.find("lock"), std::string::npos) << log;
  // A program of kind 0 is a placeholder without stage data: the effect draws.
  Store<int32_t>(mem, program, 0);
  Render(mesh, 0, 2, 0x84);
  log = TakeLog();
  EXPECT_NE(log.find("lock 0x80"), std::string::npos) << log;
}

// One mesh holds a split of each kind from 1 to 4, which also checks that the state left by one
// renderer does not upset the next.
TEST_F(MaterialEffectsRender, AMeshOfEffectsGivesTheGoldenDeviceLog) {
  const uint32_t env_texture = Texture(0xE0E0);
  const uint32_t own = Texture(0x7E7E, true);
  const uint32_t three = Material(3, 0xFF808080, own);
  // The bump and the environment record of the kind 3 material get different frames, so that
  // mixing them up would change the log.
  Bump(three, Frame({0, 0, 1, 1, 0, 0, 0, 1, 0}), 2.0f, 0.25f);
  Block(three).record1().word0() = Frame({1, 0, 0, 0, 0, 1, 0, -1, 0});
  Block(three).record1().word1() = env_texture;
  Block(three).record1().coefficient() = 0.5f;
  const uint32_t one = Material(1, 0x80808080, own);
  Bump(one, 0, 1.0f, 0.5f);
  // This texture has a raster made by the fixture, so its address depends on allocation and needs
  // a name below; the other rasters are fixed numbers and can stay in the log.
  const uint32_t two = Material(2, 0xFF808080, Texture(0));
  Block(two).record0().word1() = env_texture;
  Block(two).record0().coefficient() = 1.0f;
  const uint32_t four = Material(4, 0xFF808080, own);
  Block(four).record0().word0() = Texture(0xD0D0);
  Block(four).record0().word1() = 5;
  Block(four).record0().word2() = 6;
  const uint32_t mesh = Mesh({{Packed(0, 0, 511), 0.5f, 0.5f},
                              {Packed(1023, 0, 0), 0.25f, 0.75f},
                              {Packed(0, -1023, 0), 1.0f, 0.0f},
                              {Packed(0, 0, -511), 0.0f, 1.0f},
                              {Packed(0, 0, 511), 0.5f, 0.5f},
                              {Packed(0, 0, 511), 0.5f, 0.5f},
                              {Packed(0, 0, 511), 0.5f, 0.5f},
                              {Packed(0, 0, 511), 0.5f, 0.5f}},
                             {three, one, two, four});
  EXPECT_EQ(Render(mesh, Part(), 1, kTextured), 0x77u);
  std::string log = TakeLog();
  // Addresses of the test's allocations are named, so that the log reads the same anywhere.
  const std::vector<std::pair<uint32_t, std::string>> names = {
      {Load<uint32_t>(mem, mesh + 24), "<buffer>"},
      {env_texture, "<environment>"},
      {own, "<own>"},
      {Load<uint32_t>(mem, two), "<two's>"},
      {Block(three).record0().word1(), "<bumped 3>"},
      {Block(one).record0().word1(), "<bumped 1>"},
      {Block(four).record0().word0(), "<second>"},
      {Load<uint32_t>(mem, Load<uint32_t>(mem, two)), "<two's raster>"}};
  for (const auto& [address, name] : names) {
    // The hex must be followed by a line end or a space. Otherwise an address such as 0x12 would
    // also match the start of 0x123.
    for (const char* end : {"\n", " "}) {
      const std::string hex = testing::EffectsFakes::Hex(address) + end;
      // Searching from the start again terminates, since the names put in contain no hex address.
      for (size_t at; (at = log.find(hex)) != std::string::npos;) {
        log.replace(at, hex.size(), name + end);
      }
    }
  }
  std::ifstream file(QV_EFFECTS_GOLDEN);
  std::stringstream golden;
  golden << file.rdbuf();
  // The golden text was read before this write, so a run that updates the file still compares with
  // the old text and fails if the log has changed. The next run compares with the new one. A
  // missing file reads as empty and fails as well.
  if (std::getenv("QV_UPDATE_GOLDEN") != nullptr) std::ofstream(QV_EFFECTS_GOLDEN) << log;
  EXPECT_EQ(log, golden.str());
}

TEST_F(NormalUnpack, SignExtendsEachFieldAndScalesIt) {
  const struct {
    // The cases take both ends of each field: 1023 and -1024 for x and y, 511 and -512 for z.
    int32_t x, y, z;
  } cases[] = {{1023, -1024, 511}, {-1, 1, -512}, {0, 0, 0}, {-1024, 1023, -1}};
  const uint32_t out = Allocate(12);
  // Runs the body once in each precision mode. The scales are powers of two, so the products are
  // exact in both and can be compared for equality.
  ForEachPrecision([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.x);
      // The function takes the packed normal in eax and the output address in ecx. Both are set
      // inside the loop because a call may overwrite registers.
      ctx.eax = Packed(c.x, c.y, c.z);
      ctx.ecx = out;
      Call("game::NormalUnpack", {});
      EXPECT_EQ(Load<float>(mem, out), static_cast<float>(c.x * double{kNormalScale}));
      EXPECT_EQ(Load<float>(mem, out + 4), static_cast<float>(c.y * double{kNormalScale}));
      EXPECT_EQ(Load<float>(mem, out + 8), static_cast<float>(c.z * double{kNormalScaleZ}));
    }
  });
}

TEST_F(BumpOffsetCoordinates, ShiftsAlongTheLightFramesAxesScaledByTheNegatedFactor) {
  // The first vertex has its normal along z, at right angles to the right and up axes, so it stays
  // at (0.5, 0.5) in each case. For the second, with the identity frame, right is x: u goes from
  // 0.25 to 0.25 - 0.25 = 0 and v is unchanged.
  const struct {
    const char* what;
    uint32_t frame;  // 0: the camera's
    uint32_t kind;
    float factor;
    std::vector<float> shifted;
  } cases[] = {
      // The camera's right (0, 1, 0) and up (-1, 0, 0) with a part's identity: a normal
      // along x moves v only.
      {"camera axes", 0, 1, 1.0f, {0.5f, 0.5f, 0.25f, 0.75f + 0.25f}},
      {"factor 0", 0, 1, 0.0f, {0.5f, 0.5f, 0.25f, 0.75f}},
      {"sector's identity", 1, 2, 1.0f, {0.5f, 0.5f, 0.25f - 0.25f, 0.75f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t material = Material(1);
    Bump(material, c.frame != 0 ? Frame({1, 0, 0, 0, 1, 0, 0, 0, 1}) : 0, c.factor, 0.25f);
    const uint32_t mesh =
        Mesh({{Packed(0, 0, 511), 0.5f, 0.5f}, {Packed(1023, 0, 0), 0.25f, 0.75f}}, {material});
    Store<uint32_t>(mem, SplitAt(mesh, 0), 0);
    const uint32_t world = Allocate(64);
    // A step of 20 bytes is one row and one column, so this writes the diagonal of an identity
    // rotation.
    for (uint32_t i = 0; i < 3; ++i) Store<float>(mem, world + 20 * i, 1.0f);
    ForEachPrecision([&] {
      // The function returns the address of the buffer it filled, which is the dynamic buffer
      // given to the fakes.
      EXPECT_EQ(Call("game::BumpOffsetCoordinates",
                     {mesh, SplitAt(mesh, 0), Load<uint32_t>(mem, material + kEffectsWordAt),
                      kTextured, world}),
                fakes.dynamic_buffer);
      const std::vector<float> got = Shifted(0, 2);
      ASSERT_EQ(got.size(), c.shifted.size());
      for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.shifted[i], 1e-3f) << i;
    });
  }
}

TEST_F(BumpOffsetCoordinates, CallsAReplacedVectorTransformForEachVertex) {
  // The replacement turns every normal to x: each vertex moves along the camera's up alone.
  std::vector<uint32_t> replaced_counts;
  // Ignores its input and writes the x axis, so the result does not depend on the vertex normals
  // or on the world matrix, which is left unset here.
  const testing::Fake<u32(u32, u32, u32, u32)> replaced(
      [&replaced_counts](Env& g, u32 out, u32, u32 count, u32) {
        replaced_counts.push_back(count);
        g.Store<f32>(out, 1.0f);
        g.Store<f32>(out + 4, 0.0f);
        g.Store<f32>(out + 8, 0.0f);
        return out;
      });
  // The second argument is the vector transform that is being replaced.
  Call("game::VectorSetTransformFunctions", {0, replaced.address()});
  const uint32_t material = Material(1);
  Bump(material, 0, 1.0f, 0.25f);
  const uint32_t mesh =
      Mesh({{Packed(0, 0, 511), 0.5f, 0.5f}, {Packed(0, 1023, 0), 0.25f, 0.75f}}, {material});
  const uint32_t world = Allocate(64);
  Call("game::BumpOffsetCoordinates",
       {mesh, SplitAt(mesh, 0), Load<uint32_t>(mem, material + kEffectsWordAt), kTextured, world});
  // The transform is called once per vertex with a count of 1, not once for the two together.
  EXPECT_EQ(replaced_counts, (std::vector<uint32_t>{1, 1}));
  const std::vector<float> got = Shifted(0, 2);
  // The camera's up is (-1, 0, 0), so x gives -1, and -1 times -0.25 adds 0.25 to v: 0.5 becomes
  // 0.75 and 0.75 becomes 1. The right axis has no x part, so u stays.
  const std::vector<float> want = {0.5f, 0.75f, 0.25f, 1.0f};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << i;
}

TEST_F(BumpOffsetCoordinates, FollowsThePrecisionControl) {
  // A normal rotated a third of the way: its normalisation rounds differently in single
  // and double precision, as the coordinates then do.
  const uint32_t material = Material(1);
  Bump(material, Frame({0.6f, 0.8f, 0, -0.8f, 0.6f, 0, 0, 0, 1}), 3.0f, 0.1f);
  const uint32_t mesh = Mesh({{Packed(333, 777, 100), 0.3f, 0.7f}}, {material});
  const uint32_t world = Allocate(64);
  for (uint32_t i = 0; i < 3; ++i) Store<float>(mem, world + 20 * i, 1.0f);
  std::vector<std::vector<float>> results;
  ForEachPrecision([&] {
    Call(
        "game::BumpOffsetCoordinates",
        {mesh, SplitAt(mesh, 0), Load<uint32_t>(mem, material + kEffectsWordAt), kTextured, world});
    results.push_back(Shifted(0, 1));
  });
  // One result per precision mode: the double pass is first, the single pass second.
  ASSERT_EQ(results.size(), 2u);
  // The reference of the double-precision pass, each step in double.
  const double n[3] = {333 * double{kNormalScale}, 777 * double{kNormalScale},
                       100 * double{kNormalScaleZ}};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // The stored factor is the negated 3, and the step is 0.1, giving about -0.3.
  const double scale = double{-3.0f} * double{0.1f};
  // The normal is rounded to float after the division, as a vector kept in memory is. z is left
  // out because the right axis (0.6, 0.8, 0) has no z part.
  const double w[3] = {double{static_cast<float>(n[0] / length)},
                       double{static_cast<float>(n[1] / length)}};
  // w is about (0.3833, 0.8945), so du is about 0.9456 and u goes from 0.3 to about 0.0163.
  const double du = double{0.6f} * w[0] + double{0.8f} * w[1];
  EXPECT_NEAR(results[0][0], 0.3f + du * scale, 1e-6);
  // The single-precision pass may differ by rounding, but by no more than this.
  EXPECT_NEAR(results[1][0], results[0][0], 1e-5);
}

TEST_F(MaterialEffectRenderBump, PrelitGeometryReadsItsCoordinatesAtTwentyWithShaderB) {
  const uint32_t material = Material(1);
  Bump(material, 0, 1.0f, 0.25f);
  const uint32_t mesh = Mesh({{Packed(1023, 0, 0), 0.25f, 0.75f}}, {material}, true);
  // The mesh has one vertex, so the split's count is cut from two to one.
  Store<uint32_t>(mem, SplitAt(mesh, 0) + 4, 1);
  Render(mesh, Part(), 1, kTextured | kPrelit);
  // v becomes 0.75 + 0.25 = 1. Reading the coordinates at +16 instead would take 0.25 as v and
  // give 0.5.
  EXPECT_NEAR(Shifted(0, 1)[1], 1.0f, 1e-3f);
  const std::string log = TakeLog();
  // The shifted coordinates are bound as a second stream with a stride of 8, two floats a vertex,
  // next to the mesh's own vertices.
  EXPECT_NE(log.find("vertex shader 0x5B\nstream 1 0xDB 8\n"), std::string::npos) << log;
}

TEST_F(MaterialEffectRenderBump, WithoutAVertexBufferOrDynamicBufferTheSplitDrawsPlain) {
  for (bool lock : {true, false}) {
    // Both flags are set on each pass, so the refusal of the first does not carry over to the
    // second.
    fakes.refuse_lock = lock;
    fakes.refuse_acquire = !lock;
    const uint32_t material = Material(lock ? 1 : 3);
    Bump(material, 0, 1.0f, 0.25f);
    const uint32_t mesh = Mesh({{Packed(1023, 0, 0), 0.25f, 0.75f}}, {material});
    // A marker in the first float of the output: if it is still 42 after the draw, no coordinate
    // was written there.
    Store<float>(mem, fakes.dynamic_buffer, 42.0f);
    Render(mesh, Part(), 1, kTextured);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("split draw 0 0x4"), std::string::npos) << log;
    // The fallback must be taken before any stage texture is set, or the plain draw would start
    // with half of an effect's state.
    EXPECT_EQ(log.find("stage texture"), std::string::npos) << log;
    EXPECT_EQ(Load<float>(mem, fakes.dynamic_buffer), 42.0f);
  }
}

TEST_F(MaterialEffectRenderBumpEnv, WithoutAFrameOrWorkMatricesTheFixedMatrixAlone) {
  // The first pass has no frame in the environment record; the second has one but is refused the
  // matrices needed to use it. Both must end in the same fixed matrix, the one planted with 0.5 on
  // its diagonal.
  for (bool frame : {false, true}) {
    fakes.refuse_matrix = frame;
    // Starts the factor at a value other than the expected one, so that the logged 0xFEFEFEFE must
    // come from the renderer.
    SetWantedRender(game::kRsTextureFactor, 0);
    SnapshotWanted();
    const uint32_t material = Material(3);
    Bump(material, 0, 1.0f, 0.25f);
    if (frame) Block(material).record1().word0() = Frame({1, 0, 0, 0, 1, 0, 0, 0, 1});
    // A coefficient whose scaled value passes 255 keeps its low byte: 2 x 255 = 0x1FE.
    Block(material).record1().coefficient() = 2.0f;
    const uint32_t mesh = Mesh({{Packed(1023, 0, 0), 0.25f, 0.75f}}, {material});
    Render(mesh, Part(), 1, kTextured);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("transform 5: 0.5 0 0 0 0 0.5 0 0 0 0 0.5 0 0 0 0 0.5\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("matrix product"), std::string::npos) << log;
    EXPECT_NE(log.find("rs 148 = 0xFEFEFEFE"), std::string::npos) << log;
  }
}

// The environment renderer's cases by material, texture and flags.
TEST_F(MaterialEffectRenderEnv, TakesItsPassesByTranslucencyAlphaAndFlags) {
  // The coefficient is 0.5 throughout: 0.5 x 255 = 127.5 is cut to 0x7F and repeated in the four
  // bytes of state 148. With the pixel shaders it goes into constant 1 as a float instead, while
  // constant 0 holds the colour's bytes from the low end: 0xFF408000 gives 0, 128, 64, 255.
  const struct {
    const char* what;
    uint32_t colour;
    bool alpha;
    uint32_t single_pass;
    uint32_t flags;
    uint32_t draws;
    std::vector<const char*> seen;
    std::vector<const char*> unseen;
  } cases[] = {
      {"opaque, one pass with the texture",
       0xFF808080,
       false,
       0,
       kTextured,
       1,
       {"tss 1.12 = 0x17", "rs 148 = 0x7F7F7F7F"},
       {"rs 102 = 0x0"}},
      {"opaque, one pass without coordinates",
       0xFF808080,
       false,
       0,
       0,
       1,
       {"tss 1.12 = 0x7"},
       {"tss 1.12 = 0x17"}},
      {"translucent, a base pass and an additive pass",
       0x80808080,
       false,
       0,
       kTextured,
       2,
       {"rs 102 = 0x0", "rs 64 = 0x0", "rs 62 = 0x302", "rs 63 = 0x1", "rs 138 = 0x0",
        "set 12 = 0x1"},
       {}},
      {"the flag with an alpha texture on an opaque material",
       0xFF808080,
       true,
       1,
       kTextured,
       1,
       {"set 12 = 0x1\n"},
       {"rs 102 = 0x0"}},
      {"prelit with the material colour: the pixel shaders",
       0xFF408000,
       false,
       0,
       kTextured | kPrelit | kMaterialColour,
       1,
       {"pixel shader 0x91", "pixel shader constant 0: 0 128 64 255",
        "pixel shader constant 1: 0.5 0.5 0.5 0.5"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // State 92 turns fog on and 138 is its colour. The additive pass sets that colour to 0, since
    // fog blended in a second time would brighten the picture. The starting values differ from
    // those of the pass, so both the change and the return can be seen.
    SetWantedRender(92, 1);
    SetWantedRender(138, 0xC0FFEE);
    SetWantedRender(102, 1);
    SetWantedRender(64, 1);
    SnapshotWanted();
    // Raster 0 makes a real raster record, which the alpha flag needs.
    const uint32_t material = Material(2, c.colour, Texture(0, c.alpha));
    Block(material).record0().word1() = Texture(0xE0E0);
    Block(material).record0().coefficient() = 0.5f;
    Block(material).record0().single_pass() = c.single_pass;
    const uint32_t mesh = Mesh(std::vector<Vertex>(2), {material});
    // The draw count runs on over the cases, so the difference is what counts.
    const uint32_t before = draws;
    Render(mesh, 0, 2, c.flags);
    const std::string log = TakeLog();
    EXPECT_EQ(draws - before, c.draws) << log;
    for (const char* text : c.seen)
      EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    for (const char* text : c.unseen)
      EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
    // What the additive pass changed is given back.
    EXPECT_EQ(WantedRender(138), 0xC0FFEEu);
    EXPECT_EQ(WantedRender(102), 1u);
    EXPECT_EQ(WantedRender(64), 1u);
  }
}

// The material is translucent, so the additive pass does run; with fog off it has no reason to
// touch state 138.
TEST_F(MaterialEffectRenderEnv, FogOffLeavesTheFogColourAlone) {
  SetWantedRender(92, 0);
  SetWantedRender(138, 0xC0FFEE);
  SnapshotWanted();
  const uint32_t material = Material(2, 0x80808080, Texture(0));
  Block(material).record0().word1() = Texture(0xE0E0);
  Render(Mesh(std::vector<Vertex>(2), {material}), 0, 2, kTextured);
  const std::string log = TakeLog();
  EXPECT_EQ(log.find("rs 138"), std::string::npos) << log;
}

TEST_F(MaterialEffectRenderDual, DrawsTheSecondTextureWithItsBlendsOverTheFirst) {
  for (uint32_t flags : {kTextured, kSecondSet}) {
    SCOPED_TRACE(flags);
    SetWantedRender(60, 1);
    SnapshotWanted();
    const uint32_t material = Material(4, 0xFF808080, Texture(0x7E7E));
    Block(material).record0().word0() = Texture(0xD0D0);
    // The source and destination blends, which are expected in the log as 0x302 and 0x303 after
    // the blend table.
    Block(material).record0().word1() = 5;
    Block(material).record0().word2() = 6;
    Render(Mesh(std::vector<Vertex>(2), {material}), 0, 2, flags);
    const std::string log = TakeLog();
    // The second pass starts at the first stage texture set after a draw. If there was no draw,
    // the inner search gives npos, the outer one then finds nothing, and the assertion below stops
    // the test.
    const size_t second = log.find("stage texture 0 ", log.find("draw indexed"));
    ASSERT_NE(second, std::string::npos) << log;
    // Cutting off the first pass keeps its states from satisfying the checks meant for the second.
    const std::string pass = log.substr(second);
    for (const char* text : {"rs 58 = 0x207", "rs 59 = 0x1", "rs 62 = 0x302", "rs 63 = 0x303"}) {
      EXPECT_NE(pass.find(text), std::string::npos) << text << "\n" << log;
    }
    // State 28 of stage 0 becomes 1 in this pass exactly when the second coordinate set is asked
    // for.
    EXPECT_EQ(pass.find("tss 0.28 = 0x1") != std::string::npos, flags == kSecondSet) << log;
    // The blend states must be back at 0 after the split, or the next one would be drawn blended.
    EXPECT_EQ(WantedRender(59), 0u);
    EXPECT_EQ(WantedRender(62), 0u);
  }
}

TEST_F(VertexBufferLockAt, TakesTheBufferInEcxTheFlagsInEaxAndPopsItsWords) {
  const uint32_t data = Allocate(64);
  const uint32_t buffer = PlantWords({data});
  // The two entries differ in what they return: the first gives 0 and leaves the address in the
  // out word, the second gives the address as well as storing it.
  for (const char* name : {"game::VertexBufferLockAt", "game::VertexBufferLockAtAddress"}) {
    SCOPED_TRACE(name);
    const uint32_t out = PlantWords({0});
    ctx.ecx = buffer;
    ctx.eax = 0x80;
    const uint32_t result = Call(name, {24, 8, out});
    // The lock starts 24 bytes into the buffer, so the address is the data's plus 24.
    EXPECT_EQ(Load<uint32_t>(mem, out), data + 24);
    EXPECT_EQ(result, std::string(name) == "game::VertexBufferLockAt" ? 0u : data + 24);
    EXPECT_EQ(TakeLog(), "lock 0x80\n");
  }
}

TEST_F(FloatToIntTruncated, TruncatesTowardZeroAndGivesTheIndefiniteOutOfRange) {
  // Rounding to nearest would give 3 and -3 for the first two cases. 3e9 would fit an unsigned
  // word but is above 2147483647, so it gives 0x80000000, as NaN does.
  const struct {
    float value;
    uint32_t result;
  } cases[] = {{2.9f, 2}, {-2.9f, 0xFFFFFFFE}, {3e9f, 0x80000000}, {NAN, 0x80000000}};
  for (const auto& c : cases) {
    // The float is passed as its raw bits in an argument word.
    EXPECT_EQ(Call("game::FloatToIntTruncated", {Bits(c.value)}), c.result) << c.value;
    EXPECT_EQ(Call("game::FloatToIntTruncatedCopy", {Bits(c.value)}), c.result) << c.value;
  }
}

}  // namespace
}  // namespace qv::effects_render_test
