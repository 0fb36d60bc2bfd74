/*
 * Checks the path from a draw's state to its pipeline in three layers. The key tests plant
 * register values and compare all 256 bytes of the result without a device. The creation tests
 * swap the driver's create function for a hook that records what Make asked for and can answer
 * with an error. The lookup and shader tests then run whole draws, watching the maps, the
 * counters, the list file and the modules. The hook, its record and its answer are globals, so the
 * fixture sets them anew before each test and puts the driver's function back afterwards.
 */
#include "gpu/vulkan/draw_pipelines.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "gpu/core/draw_constants.h"
#include "gpu/core/testing/fixed_pipeline_planting.h"
#include "gpu/core/vertex_assembly.h"
#include "gpu/core/vertex_shader_key.h"
#include "gpu/shadergen/hash.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/testing/draw_pipeline_pair.h"
#include "gpu/vulkan/testing/vk_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::draw_pipelines_test {
namespace {

// Copies the bytes, so NaN patterns and the sign of zero survive: 3.0f gives 0x40400000.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

using testing::SetRegister;

// ---- Pipeline keys from planted states -------------------------------------------------

const VkShaderModule kVertexModule = reinterpret_cast<VkShaderModule>(uintptr_t{0x10});
// Made-up handles that must not reach Vulkan; the key tests use them only to look up module
// hashes.
const VkShaderModule kPixelModule = reinterpret_cast<VkShaderModule>(uintptr_t{0x20});

// Every field of the key set to a value of its own, with a 16-bit depth scale.
DeviceState PlantedState() {
  DeviceState state;
  testing::PlantFixedPipelineState(state);
  // Sets the 16-bit unit, which is 16777215 / 65535 = 256.0039 steps of a 24-bit buffer, so an
  // offset of 2 lands near 512 rather than at 2.
  state.depth_scale = kDepthScale16;
  return state;
}

// Slots 0 and 3 are used with a gap between them, so the key's words for slots 1 and 2 must stay
// zero. Each input is format, buffer and offset: slot 3 holds format 28 from buffer 1 at byte 4.
AssembledVertices PlantedDraw() {
  AssembledVertices draw;
  draw.attribute_mask = 0b1001;
  draw.inputs[0] = {2, 0, 0};
  draw.inputs[3] = {28, 1, 4};
  draw.buffer_count = 2;
  draw.buffers[0].stride = 16;
  draw.buffers[1].stride = 8;
  draw.topology = kTopologyTriangles;
  draw.strip = true;
  return draw;
}

using Words = std::map<uint32_t, uint32_t>;

// The key of PlantedState and PlantedDraw with a depth target, drawn at twice its width.
Words PlantedWords() {
  // Offsets are bytes in the key, and the low half of a 64-bit hash comes first:
  // 0x1111222233334444 gives 0x33334444 at 0 and 0x11112222 at 4. Attribute slot 3 sits at 88 + 3
  // x 4 = 100.
  return {{0, 0x33334444},
          {4, 0x11112222},
          {8, 0x77778888},
          {12, 0x55556666},
          {16, 0b1001},
          {20, 2},
          {24, 16},
          {28, 8},
          {88, 2},
          {100, 28 | 1 << 8 | 4 << 16},
          {152, 2},
          {156, 1},
          {160, 1},
          {164, 1},
          {168, 1},
          {172, 0x300},
          {176, 0x307},
          {180, 0x8006},
          {184, 15},
          {188, 1},
          {192, 1},
          {196, 0x203},
          {200, 1},
          {204, 0x205},
          {208, 0xFF},
          {212, 0x0F},
          {216, 0x1E01},
          {220, 0x1E02},
          {224, 0x8507},
          {228, 1},
          {232, 1},
          {236, 0x1B02},
          // 2 x 16777215 / 65535 = 512.0078
          {240, 512},
          {244, FloatBits(3.0f)},
          {248, 1}};
}

// Starts from 256 zero bytes and writes only the words given, so any word missing from the map is
// checked to be zero. Comparing word by word names the offset that differs, which a single memcmp
// would not.
void ExpectKeyWords(const VkPipelineKey& key, const Words& words) {
  uint8_t expected[256] = {};
  for (const auto& [offset, value] : words) std::memcpy(expected + offset, &value, 4);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&key);
  for (uint32_t offset = 0; offset < 256; offset += 4) {
    uint32_t have, want;
    std::memcpy(&have, bytes + offset, 4);
    std::memcpy(&want, expected + offset, 4);
    EXPECT_EQ(have, want) << "at byte " << offset;
  }
}

class VkPipelineKeys : public ::testing::Test {
 protected:
  // The backend is never started: MakeKey needs only the module hashes and the sample count
  // planted here. The count of 4 lets a test tell the companion's key from a plain one, which
  // keeps 1.
  void SetUp() override {
    backend_.module_hashes[kVertexModule] = 0x1111222233334444ull;
    backend_.module_hashes[kPixelModule] = 0x5555666677778888ull;
    backend_.samples = 4;
  }
  bool Key(const DeviceState& state, const AssembledVertices& draw, bool depth, bool companion,
           VkPipelineKey* key) {
    // A colour target is always present, and the depth buffer is drawn 1280 wide for a guest width
    // of 640, the doubling that PlantedWords expects.
    return backend_.pipelines.MakeKey(state, draw, kVertexModule, kPixelModule, true, depth,
                                      companion, 1280, 640, key);
  }

  // Declared before the backend and therefore destroyed after it, so lines written while the
  // backend goes away are still captured.
  app::testing::LogCapture log_{1};
  VkBackend backend_;
};

TEST_F(VkPipelineKeys, EveryFieldAtItsOffset) {
  VkPipelineKey key;
  ASSERT_TRUE(Key(PlantedState(), PlantedDraw(), true, false, &key));
  ExpectKeyWords(key, PlantedWords());
  // Pins the hash function, the length and the seed by value. The maps find pipelines by this hash
  // alone, so a silent change in any of the three would show here.
  EXPECT_EQ(PipelineKeyHash(key), Hash64(&key, 256, 0x14650fb0739d0383ull));
}

// Each case changes one thing in the planted state or draw and names only the words that should
// differ. All other words are still compared with the planted ones, so a side effect on an
// unrelated field fails as well.
TEST_F(VkPipelineKeys, PlantedVariations) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(DeviceState&, AssembledVertices&);
    bool depth;
    Words changed;  // value 0 clears the word
  };
  // The single-register cases can be read off their numbers: 0x00010000 gives channel mask 1 for
  // red, and 0x01000001 gives 4 + 8 = 12 for blue and alpha. Lines lose both culling and the depth
  // offset. NaN units come out as 0x80000000, the smallest 32-bit integer, while the slope beside
  // them stays as planted.
  const Case cases[] = {
      // The depth and stencil words and the bias go; culling and fill mode stay.
      {"no depth target",
       [](DeviceState&, AssembledVertices&) {},
       false,
       {{164, 0},
        {188, 0},
        {192, 0},
        {196, 0},
        {200, 0},
        {204, 0},
        {208, 0},
        {212, 0},
        {216, 0},
        {220, 0},
        {224, 0},
        {240, 0},
        {244, 0}}},
      {"culling on a line list",
       [](DeviceState&, AssembledVertices& draw) { draw.topology = kTopologyLines; },
       true,
       {{152, 1}, {228, 0}, {240, 0}, {244, 0}}},
      {"counter-clockwise culling",
       [](DeviceState& state, AssembledVertices&) { state.render_states[147] = 0x901; },
       true,
       {{232, 0}}},
      {"red alone written",
       [](DeviceState& state, AssembledVertices&) { SetRegister(state, 0x358, 0x00010000); },
       true,
       {{184, 1}}},
      {"alpha and blue written",
       [](DeviceState& state, AssembledVertices&) { SetRegister(state, 0x358, 0x01000001); },
       true,
       {{184, 12}}},
      {"blending off",
       [](DeviceState& state, AssembledVertices&) { SetRegister(state, 0x304, 0); },
       true,
       {{168, 0}, {172, 0}, {176, 0}, {180, 0}}},
      {"depth test off",
       [](DeviceState& state, AssembledVertices&) { state.render_states[143] = 0; },
       true,
       {{188, 0}, {192, 0}, {196, 0}}},
      {"stencil off",
       [](DeviceState& state, AssembledVertices&) { state.render_states[144] = 0; },
       true,
       {{200, 0}, {204, 0}, {208, 0}, {212, 0}, {216, 0}, {220, 0}, {224, 0}}},
      {"no polygon offset",
       [](DeviceState& state, AssembledVertices&) { SetRegister(state, 0x338, 0); },
       true,
       {{240, 0}, {244, 0}}},
      {"24-bit depth, negative half",
       [](DeviceState& state, AssembledVertices&) {
         state.depth_scale = kDepthScale24;
         // With the 24-bit scale the units enter unscaled, and -2.5 is expected as -3, not -2.
         SetRegister(state, 0x388, FloatBits(-2.5f));
       },
       true,
       {{240, static_cast<uint32_t>(-3)}}},
      {"NaN units",
       [](DeviceState& state, AssembledVertices&) { SetRegister(state, 0x388, 0x7FC00000); },
       true,
       {{240, 0x80000000}}},
      {"one stream, a list",
       [](DeviceState&, AssembledVertices& draw) {
         // The draw still carries input 3 and the stride of buffer 1, but neither is in use now.
         // Their words at 100 and 28 must be zero, or equal pipelines would get different hashes
         // because of leftovers.
         draw.attribute_mask = 1;
         draw.buffer_count = 1;
         draw.strip = false;
       },
       true,
       {{16, 1}, {20, 1}, {28, 0}, {100, 0}, {156, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceState state = PlantedState();
    AssembledVertices draw = PlantedDraw();
    c.change(state, draw);
    Words words = PlantedWords();
    // Assignment replaces the planted value, and a zero stored here reads the same as a word that
    // was never named.
    for (const auto& [offset, value] : c.changed) words[offset] = value;
    VkPipelineKey key;
    ASSERT_TRUE(Key(state, draw, c.depth, false, &key));
    ExpectKeyWords(key, words);
  }
}

// The companion's key must match the plain one in everything but the count.
TEST_F(VkPipelineKeys, AntiAliasingChangesOnlyTheSampleCount) {
  VkPipelineKey plain, companion;
  ASSERT_TRUE(Key(PlantedState(), PlantedDraw(), true, false, &plain));
  ASSERT_TRUE(Key(PlantedState(), PlantedDraw(), true, true, &companion));
  // A plain draw gets one sample even though the backend is set to 4.
  EXPECT_EQ(plain.samples, 1u);
  EXPECT_EQ(companion.samples, 4u);
  companion.samples = 1;
  // Comparing raw bytes is valid because the key has no padding; its size and offsets are asserted
  // in the header.
  EXPECT_EQ(std::memcmp(&plain, &companion, sizeof plain), 0);
}

TEST_F(VkPipelineKeys, UnknownFormatsAndModulesLeaveTheDrawOut) {
  VkPipelineKey key;
  AssembledVertices draw = PlantedDraw();
  draw.inputs[3].format = 20;
  // Five refusals produce four lines, so the log of unknown formats is limited while the draw is
  // left out each time.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Key(PlantedState(), draw, true, false, &key));
  EXPECT_EQ(log_.Count("vulkan: vertex format 20 has no Vulkan format yet\n"), 4u) << log_.Text();
  // Formats of unused slots are not looked at.
  draw.attribute_mask = 1;
  EXPECT_TRUE(Key(PlantedState(), draw, true, false, &key));

  // A handle with no entry in module_hashes. It is tried in the vertex and then in the pixel
  // place, because either one alone has to refuse the draw.
  const VkShaderModule unknown = reinterpret_cast<VkShaderModule>(uintptr_t{0x30});
  EXPECT_FALSE(backend_.pipelines.MakeKey(PlantedState(), PlantedDraw(), unknown, kPixelModule,
                                          true, true, false, 640, 640, &key));
  EXPECT_FALSE(backend_.pipelines.MakeKey(PlantedState(), PlantedDraw(), kVertexModule, unknown,
                                          true, true, false, 640, 640, &key));
}

// Only plain points get a vertex key of their own, since only they need the point-size text.
// Squares are drawn as quads and share the unchanged key with lines and triangles.
TEST(VkPipelineLiveKeys, PointsAndPixelKeys) {
  EXPECT_EQ(VertexLiveKey(0x1234, kTopologyPoints), 0x1234 ^ 0x9017C0DE5EED0001ull);
  for (uint32_t topology : {kTopologyLines, kTopologyTriangles, kTopologySquares})
    EXPECT_EQ(VertexLiveKey(0x1234, topology), 0x1234u);
  PixelShaderKey key;
  key.edge_unstretch = 1;
  // The expected value covers all 368 bytes of the pixel key and then mixes in a constant by XOR,
  // so it is not the bare hash of those bytes.
  EXPECT_EQ(PixelLiveKey(key), Hash64(&key, 368, 0x14650FB0739D0383ull) ^ 0x9E3779B97F4A7C15ull);
}

// ---- Conversion tables --------------------------------------------------------------------

TEST(VkPipelineTables, RegisterEncodingsAsVulkan) {
  struct Factor {
    uint32_t value;
    VkBlendFactor colour, alpha;
  };
  // The last three rows lie just outside the known values, 0x0002, 0x0309 and 0x8005, and must
  // fall back to one in both columns.
  const Factor factors[] = {
      {0x0000, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ZERO},
      {0x0001, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE},
      {0x0300, VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_SRC_ALPHA},
      {0x0301, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA},
      {0x0302, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_SRC_ALPHA},
      {0x0303, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA},
      {0x0304, VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_DST_ALPHA},
      {0x0305, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA},
      {0x0306, VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_DST_ALPHA},
      {0x0307, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA},
      {0x0308, VK_BLEND_FACTOR_SRC_ALPHA_SATURATE, VK_BLEND_FACTOR_SRC_ALPHA_SATURATE},
      {0x8001, VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_CONSTANT_ALPHA},
      {0x8002, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA},
      {0x8003, VK_BLEND_FACTOR_CONSTANT_ALPHA, VK_BLEND_FACTOR_CONSTANT_ALPHA},
      {0x8004, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA},
      {0x0002, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE},
      {0x0309, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE},
      {0x8005, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE},
  };
  for (const Factor& f : factors) {
    EXPECT_EQ(VkBlendFactorFor(f.value, false), f.colour) << std::hex << f.value;
    EXPECT_EQ(VkBlendFactorFor(f.value, true), f.alpha) << std::hex << f.value;
  }
  // 0x8009 lies between two known equations and must still come out as addition.
  const std::pair<uint32_t, VkBlendOp> equations[] = {
      {0x8006, VK_BLEND_OP_ADD},      {0x8007, VK_BLEND_OP_MIN},
      {0x8008, VK_BLEND_OP_MAX},      {0x8009, VK_BLEND_OP_ADD},
      {0x800A, VK_BLEND_OP_SUBTRACT}, {0x800B, VK_BLEND_OP_REVERSE_SUBTRACT},
      {0, VK_BLEND_OP_ADD},
  };
  for (const auto& [value, op] : equations) EXPECT_EQ(VkBlendOpFor(value), op) << value;
  // Besides the eight valid values, both neighbours of the range are tried: 0x01FF would wrap
  // below zero and 0x0208 would give 8, which is no compare operation.
  const std::pair<uint32_t, VkCompareOp> compares[] = {
      {0x0200, VK_COMPARE_OP_NEVER},
      {0x0201, VK_COMPARE_OP_LESS},
      {0x0202, VK_COMPARE_OP_EQUAL},
      {0x0203, VK_COMPARE_OP_LESS_OR_EQUAL},
      {0x0204, VK_COMPARE_OP_GREATER},
      {0x0205, VK_COMPARE_OP_NOT_EQUAL},
      {0x0206, VK_COMPARE_OP_GREATER_OR_EQUAL},
      {0x0207, VK_COMPARE_OP_ALWAYS},
      {0x0208, VK_COMPARE_OP_ALWAYS},
      {0x01FF, VK_COMPARE_OP_ALWAYS},
      {0, VK_COMPARE_OP_ALWAYS},
  };
  for (const auto& [value, op] : compares) EXPECT_EQ(VkCompareOpFor(value), op) << value;
  // Zero and one differ on purpose: 0x0000 is a real operation, while 0x0001 is unknown and means
  // keep.
  const std::pair<uint32_t, VkStencilOp> stencils[] = {
      {0x1E00, VK_STENCIL_OP_KEEP},
      {0x0000, VK_STENCIL_OP_ZERO},
      {0x1E01, VK_STENCIL_OP_REPLACE},
      {0x1E02, VK_STENCIL_OP_INCREMENT_AND_CLAMP},
      {0x1E03, VK_STENCIL_OP_DECREMENT_AND_CLAMP},
      {0x150A, VK_STENCIL_OP_INVERT},
      {0x8507, VK_STENCIL_OP_INCREMENT_AND_WRAP},
      {0x8508, VK_STENCIL_OP_DECREMENT_AND_WRAP},
      {0x0001, VK_STENCIL_OP_KEEP},
      {0x1E04, VK_STENCIL_OP_KEEP},
  };
  for (const auto& [value, op] : stencils) EXPECT_EQ(VkStencilOpFor(value), op) << value;
  // The undefined rows include code 20, the one the key test above uses to have a draw left out.
  const std::pair<uint32_t, VkFormat> formats[] = {
      {2, VK_FORMAT_R32G32B32A32_SFLOAT}, {6, VK_FORMAT_R32G32B32_SFLOAT},
      {13, VK_FORMAT_R16G16B16A16_SNORM}, {14, VK_FORMAT_R16G16B16A16_SINT},
      {16, VK_FORMAT_R32G32_SFLOAT},      {28, VK_FORMAT_R8G8B8A8_UNORM},
      {37, VK_FORMAT_R16G16_SNORM},       {38, VK_FORMAT_R16G16_SINT},
      {41, VK_FORMAT_R32_SFLOAT},         {42, VK_FORMAT_R32_UINT},
      {49, VK_FORMAT_R8G8_UNORM},         {58, VK_FORMAT_R16_SNORM},
      {59, VK_FORMAT_R16_SINT},           {61, VK_FORMAT_R8_UNORM},
      {87, VK_FORMAT_B8G8R8A8_UNORM},     {0, VK_FORMAT_UNDEFINED},
      {20, VK_FORMAT_UNDEFINED},          {255, VK_FORMAT_UNDEFINED},
  };
  for (const auto& [code, format] : formats) EXPECT_EQ(VkVertexFormat(code), format) << code;
}

// ---- Point pieces -------------------------------------------------------------------------

TEST(VkPointPieces, PointSizeVariant) {
  // The member is called p instead of pos, so the head does not match. The text does contain a
  // return, which must stay untouched as well.
  const std::string headless = "struct VOut {\n    float4 p : SV_Position;\n};\n    return o;\n";
  EXPECT_EQ(PointSizeVertexHlsl(headless), headless);
  // Two returns, one inside a branch: each way out has to set the size, and the search must move
  // on after the first replacement.
  const std::string text =
      "struct VOut {\n    float4 pos : SV_Position;\n    float4 c : COLOR0;\n};\n"
      "VOut main() {\n    VOut o;\n    if (x) {\n    return o;\n    }\n    return o;\n}\n";
  EXPECT_EQ(PointSizeVertexHlsl(text),
            "struct VOut {\n    float4 pos : SV_Position;\n"
            "    [[vk::builtin(\"PointSize\")]] float psize : PSIZE;\n"
            "    float4 c : COLOR0;\n};\n"
            "VOut main() {\n    VOut o;\n    if (x) {\n"
            "    o.psize = 1.0;\n    return o;\n    }\n"
            "    o.psize = 1.0;\n    return o;\n}\n");
}

// Checks how point settings are cleaned up on their way into the draw's constants. A size of 0 or
// below becomes 1, a negative minimum becomes 0, and a maximum not above the minimum becomes 64,
// as with 8 and 8. A size of 2 under a minimum of 8 is stored as it is. The two flags turn into
// 0.0 or 1.0, so a scale of 7 gives 1.0.
TEST(VkPointPieces, PointParameterTable) {
  struct Case {
    const char* name;
    float size, minimum, maximum;
    uint32_t scale, sprite;
    float expected[8];
  };
  const Case cases[] = {
      {"plain", 4.0f, 1.0f, 16.0f, 1, 1, {4.0f, 1.0f, 16.0f, 1.0f, 0.5f, 0.25f, 2.0f, 1.0f}},
      {"size 0", 0.0f, 0.0f, 0.0f, 0, 0, {1.0f, 0.0f, 64.0f, 0.0f, 0.5f, 0.25f, 2.0f, 0.0f}},
      {"negative size and minimum",
       -2.0f,
       -3.0f,
       8.0f,
       7,
       0,
       {1.0f, 0.0f, 8.0f, 1.0f, 0.5f, 0.25f, 2.0f, 0.0f}},
      {"maximum at the minimum",
       2.0f,
       8.0f,
       8.0f,
       0,
       2,
       {2.0f, 8.0f, 64.0f, 0.0f, 0.5f, 0.25f, 2.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceState state;
    state.render_states[116] = FloatBits(c.size);
    state.render_states[117] = FloatBits(c.minimum);
    state.render_states[123] = FloatBits(c.maximum);
    state.render_states[119] = c.scale;
    state.render_states[118] = c.sprite;
    state.render_states[120] = FloatBits(0.5f);
    state.render_states[121] = FloatBits(0.25f);
    state.render_states[122] = FloatBits(2.0f);
    // The filler byte makes stray writes visible: everything before the point parameters must
    // still be 0xEE after the call.
    std::vector<uint8_t> block(kDrawBlockBytes, 0xEE);
    PointParameters(state, block.data());
    for (size_t i = 0; i < kPointParametersOffset; ++i) ASSERT_EQ(block[i], 0xEE) << i;
    float values[8];
    // Read at the literal offset 2128 rather than through the constant, so the position in the
    // block is itself checked.
    std::memcpy(values, block.data() + 2128, sizeof values);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(values[i], c.expected[i]) << i;
  }
}

// ---- Pipelines made on lavapipe -----------------------------------------------------------

// What vkCreateGraphicsPipelines was asked for last.
struct Asked {
  // The one field carried over from call to call; the hook replaces the others with those of the
  // latest request.
  int calls = 0;
  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
  VkPrimitiveTopology topology{};
  // Starts as true, like alpha_to_coverage below, so a test expecting false cannot pass on a
  // record the hook never filled.
  VkBool32 restart = VK_TRUE;
  VkPipelineRasterizationStateCreateInfo raster{};
  bool bias_representation = false;
  VkSampleCountFlagBits samples{};
  VkBool32 alpha_to_coverage = VK_TRUE;
  VkPipelineDepthStencilStateCreateInfo depth{};
  std::vector<VkPipelineColorBlendAttachmentState> blend;
  std::vector<VkDynamicState> dynamic;
  std::vector<VkFormat> colour_formats;
  VkFormat depth_format{}, stencil_format{};
  VkPipelineCache cache = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  std::string vertex_entry, pixel_entry;
};
// Global because the hook has Vulkan's fixed signature, with no room for a pointer to the test.
Asked asked;
// Anything else is answered without a pipeline.
VkResult answer = VK_SUCCESS;
// Null while the hook is not installed, which is how TearDown knows whether there is anything to
// put back.
PFN_vkCreateGraphicsPipelines real_create = nullptr;

// Records the request and then either fails as told or passes it on to the driver. Only the first
// create info is looked at, which suffices because Make creates one pipeline at a time.
VkResult VKAPI_CALL AskedCreate(VkDevice device, VkPipelineCache cache, uint32_t count,
                                const VkGraphicsPipelineCreateInfo* infos,
                                const VkAllocationCallbacks* callbacks, VkPipeline* pipelines) {
  const VkGraphicsPipelineCreateInfo& info = infos[0];
  Asked a;
  a.calls = asked.calls + 1;
  const VkPipelineVertexInputStateCreateInfo& input = *info.pVertexInputState;
  // The arrays are copied because a create info's pointers need to be valid only during the call,
  // and the tests look at them later.
  a.bindings.assign(input.pVertexBindingDescriptions,
                    input.pVertexBindingDescriptions + input.vertexBindingDescriptionCount);
  a.attributes.assign(input.pVertexAttributeDescriptions,
                      input.pVertexAttributeDescriptions + input.vertexAttributeDescriptionCount);
  a.topology = info.pInputAssemblyState->topology;
  a.restart = info.pInputAssemblyState->primitiveRestartEnable;
  a.raster = *info.pRasterizationState;
  // Must be worked out now: raster is a shallow copy whose pNext points at a local variable of
  // Make, so following it after the call would read a dead object.
  a.bias_representation =
      a.raster.pNext != nullptr && static_cast<const VkBaseInStructure*>(a.raster.pNext)->sType ==
                                       static_cast<VkStructureType>(1000283002);
  a.samples = info.pMultisampleState->rasterizationSamples;
  a.alpha_to_coverage = info.pMultisampleState->alphaToCoverageEnable;
  a.depth = *info.pDepthStencilState;
  const VkPipelineColorBlendStateCreateInfo& blend = *info.pColorBlendState;
  a.blend.assign(blend.pAttachments, blend.pAttachments + blend.attachmentCount);
  a.dynamic.assign(info.pDynamicState->pDynamicStates,
                   info.pDynamicState->pDynamicStates + info.pDynamicState->dynamicStateCount);
  // Relies on the rendering record being the first link of the chain, since the type is not
  // checked before the cast.
  const auto* rendering = static_cast<const VkPipelineRenderingCreateInfo*>(info.pNext);
  a.colour_formats.assign(rendering->pColorAttachmentFormats,
                          rendering->pColorAttachmentFormats + rendering->colorAttachmentCount);
  a.depth_format = rendering->depthAttachmentFormat;
  a.stencil_format = rendering->stencilAttachmentFormat;
  a.cache = cache;
  a.layout = info.layout;
  a.vertex_entry = info.pStages[0].pName;
  a.pixel_entry = info.pStages[1].pName;
  asked = a;
  if (answer != VK_SUCCESS) {
    // A refused creation leaves a null handle, which is what Make tests for, while the returned
    // code ends up in its log line.
    pipelines[0] = VK_NULL_HANDLE;
    return answer;
  }
  return real_create(device, cache, count, infos, callbacks, pipelines);
}

// Shares its name with the class under test and hides it in this namespace, so the tests reach the
// real one through backend_->pipelines.
class VkDrawPipelines : public testing::VkFixture {
 protected:
  void SetUp() override {
    VkFixture::SetUp();
    ASSERT_TRUE(StartBackend()) << backend_->error;
    // The line budgets outlive a test, so exact counts of log lines hold only from a fresh start.
    ResetPipelineLinesForTest();
    const testing::PipelinePair pair = testing::MakePipelinePair(*backend_);
    vertex_ = pair.vertex;
    point_vertex_ = pair.point_vertex;
    pixel_ = pair.pixel;
    ASSERT_NE(vertex_, VK_NULL_HANDLE);
    ASSERT_NE(point_vertex_, VK_NULL_HANDLE);
    ASSERT_NE(pixel_, VK_NULL_HANDLE);
    asked = Asked{};
    answer = VK_SUCCESS;
    // The driver's function is saved before it is overwritten. Installing the hook is the last
    // step, so the call count starts at zero for the test body.
    real_create = Vk().vkCreateGraphicsPipelines;
    Vk().vkCreateGraphicsPipelines = &AskedCreate;
  }
  void TearDown() override {
    // TearDown also runs when an assertion ended SetUp early. Writing back a null pointer then
    // would wipe out the driver's function.
    if (real_create != nullptr) Vk().vkCreateGraphicsPipelines = real_create;
    real_create = nullptr;
    // These have to go before the base class takes down the device they belong to.
    for (VkPipeline pipeline : made_) Vk().vkDestroyPipeline(backend_->device, pipeline, nullptr);
    VkFixture::TearDown();
  }

  VkPipelineKey PairKey() { return testing::PairKey(*backend_, {vertex_, point_vertex_, pixel_}); }
  // Calls creation directly, past the map and the list, so nothing in the backend owns the result;
  // the fixture keeps it for TearDown. Point lists need the module that writes the point size.
  VkPipeline Make(const VkPipelineKey& key, bool points = false) {
    const VkPipeline pipeline =
        backend_->pipelines.Make(key, points ? point_vertex_ : vertex_, pixel_);
    if (pipeline != VK_NULL_HANDLE) made_.push_back(pipeline);
    return pipeline;
  }

  VkShaderModule vertex_ = VK_NULL_HANDLE;
  VkShaderModule point_vertex_ = VK_NULL_HANDLE;
  VkShaderModule pixel_ = VK_NULL_HANDLE;
  std::vector<VkPipeline> made_;
};

// Gives nearly every field a value other than its default and compares the whole request, so a
// swapped pair such as the two stencil failure operations cannot pass unnoticed.
TEST_F(VkDrawPipelines, AttributesTakeRunningLocationsAndTheStateIsTheKeys) {
  VkPipelineKey key = PairKey();
  key.blend_enable = 1;
  key.source_factor = 0x0300;
  key.destination_factor = 0x0307;
  key.blend_equation = 0x800B;
  // Binary 1010 is 2 + 8, green and alpha, which also shows that the order of the bits is kept.
  key.colour_write_mask = 0b1010;
  key.depth_test = 1;
  key.depth_write = 1;
  key.depth_function = 0x0203;
  key.stencil_test = 1;
  key.stencil_function = 0x0205;
  key.stencil_compare_mask = 0x0F;
  key.stencil_write_mask = 0xF0;
  key.stencil_fail = 0x1E01;
  key.stencil_depth_fail = 0x8507;
  key.stencil_pass = 0x150A;
  key.cull_enable = 1;
  key.counter_clockwise = 1;
  key.depth_bias = -3;
  key.strip = 1;
  ASSERT_NE(Make(key), VK_NULL_HANDLE);
  ASSERT_EQ(asked.attributes.size(), 2u);
  EXPECT_EQ(asked.attributes[0].location, 0u);
  EXPECT_EQ(asked.attributes[0].binding, 0u);
  EXPECT_EQ(asked.attributes[0].format, VK_FORMAT_R32G32B32A32_SFLOAT);
  EXPECT_EQ(asked.attributes[0].offset, 0u);
  EXPECT_EQ(asked.attributes[1].location, 1u);
  EXPECT_EQ(asked.attributes[1].binding, 1u);
  EXPECT_EQ(asked.attributes[1].format, VK_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(asked.attributes[1].offset, 16u);
  ASSERT_EQ(asked.bindings.size(), 2u);
  EXPECT_EQ(asked.bindings[0].stride, 20u);
  EXPECT_EQ(asked.bindings[1].stride, 4u);
  EXPECT_EQ(asked.bindings[1].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
  EXPECT_EQ(asked.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
  EXPECT_EQ(asked.restart, VK_FALSE);
  EXPECT_EQ(asked.raster.polygonMode, VK_POLYGON_MODE_FILL);
  EXPECT_EQ(asked.raster.cullMode, VkCullModeFlags{VK_CULL_MODE_BACK_BIT});
  EXPECT_EQ(asked.raster.frontFace, VK_FRONT_FACE_COUNTER_CLOCKWISE);
  EXPECT_EQ(asked.raster.depthBiasEnable, VK_TRUE);
  EXPECT_EQ(asked.raster.depthBiasConstantFactor, -3.0f);
  EXPECT_EQ(asked.raster.depthBiasSlopeFactor, 0.0f);
  // Make does not set the clamp or the line width itself; the values checked here and on the next
  // line come from the pipeline description it fills in.
  EXPECT_EQ(asked.raster.depthBiasClamp, 0.0f);
  EXPECT_EQ(asked.raster.lineWidth, 1.0f);
  EXPECT_EQ(asked.samples, VK_SAMPLE_COUNT_1_BIT);
  EXPECT_EQ(asked.alpha_to_coverage, VK_FALSE);
  EXPECT_EQ(asked.depth.depthTestEnable, VK_TRUE);
  EXPECT_EQ(asked.depth.depthWriteEnable, VK_TRUE);
  EXPECT_EQ(asked.depth.depthCompareOp, VK_COMPARE_OP_LESS_OR_EQUAL);
  EXPECT_EQ(asked.depth.depthBoundsTestEnable, VK_FALSE);
  EXPECT_EQ(asked.depth.stencilTestEnable, VK_TRUE);
  // The key has a single set of stencil words, so both faces must carry the same values. The
  // reference stays 0 because it is set dynamically.
  for (const VkStencilOpState& face : {asked.depth.front, asked.depth.back}) {
    EXPECT_EQ(face.failOp, VK_STENCIL_OP_REPLACE);
    EXPECT_EQ(face.depthFailOp, VK_STENCIL_OP_INCREMENT_AND_WRAP);
    EXPECT_EQ(face.passOp, VK_STENCIL_OP_INVERT);
    EXPECT_EQ(face.compareOp, VK_COMPARE_OP_NOT_EQUAL);
    EXPECT_EQ(face.compareMask, 0x0Fu);
    EXPECT_EQ(face.writeMask, 0xF0u);
    EXPECT_EQ(face.reference, 0u);
  }
  ASSERT_EQ(asked.blend.size(), 1u);
  EXPECT_EQ(asked.blend[0].blendEnable, VK_TRUE);
  EXPECT_EQ(asked.blend[0].srcColorBlendFactor, VK_BLEND_FACTOR_SRC_COLOR);
  EXPECT_EQ(asked.blend[0].dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR);
  EXPECT_EQ(asked.blend[0].srcAlphaBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
  EXPECT_EQ(asked.blend[0].dstAlphaBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA);
  EXPECT_EQ(asked.blend[0].colorBlendOp, VK_BLEND_OP_REVERSE_SUBTRACT);
  EXPECT_EQ(asked.blend[0].alphaBlendOp, VK_BLEND_OP_REVERSE_SUBTRACT);
  EXPECT_EQ(asked.blend[0].colorWriteMask,
            VkColorComponentFlags{VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_A_BIT});
  // The order counts in this comparison: viewport and scissor are there before Make adds its two.
  EXPECT_EQ(asked.dynamic,
            (std::vector<VkDynamicState>{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                         VK_DYNAMIC_STATE_BLEND_CONSTANTS,
                                         VK_DYNAMIC_STATE_STENCIL_REFERENCE}));
  EXPECT_EQ(asked.colour_formats, std::vector<VkFormat>{VK_FORMAT_B8G8R8A8_UNORM});
  EXPECT_EQ(asked.depth_format, backend_->depth_format);
  // Depth and stencil share one combined format.
  EXPECT_EQ(asked.stencil_format, backend_->depth_format);
  EXPECT_EQ(asked.cache, backend_->pipeline_cache);
  EXPECT_EQ(asked.layout, backend_->pipeline_layout);
  EXPECT_EQ(asked.vertex_entry, "main");
  EXPECT_EQ(asked.pixel_entry, "main");
}

// Runs each primitive class and fill mode through creation. Points carry the strip flag and must
// still become a list, and squares must read per instance but otherwise look like triangles.
TEST_F(VkDrawPipelines, PrimitiveClassesAndFillModes) {
  struct Case {
    const char* name;
    uint32_t primitive_class, strip, fill_mode;
    bool non_solid, points;
    VkPrimitiveTopology topology;
    VkVertexInputRate rate;
    VkPolygonMode mode;
  };
  // Tells whether the device has the feature. The last case asks for lines only when it does,
  // because a real driver receives the request; otherwise it expects filled triangles.
  const bool non_solid = backend_->fill_mode_non_solid_on;
  const Case cases[] = {
      {"points", 0, 1, 0x1B02, false, true, VK_PRIMITIVE_TOPOLOGY_POINT_LIST,
       VK_VERTEX_INPUT_RATE_VERTEX, VK_POLYGON_MODE_FILL},
      {"line list", 1, 0, 0x1B02, false, false, VK_PRIMITIVE_TOPOLOGY_LINE_LIST,
       VK_VERTEX_INPUT_RATE_VERTEX, VK_POLYGON_MODE_FILL},
      {"line strip", 1, 1, 0x1B02, false, false, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,
       VK_VERTEX_INPUT_RATE_VERTEX, VK_POLYGON_MODE_FILL},
      {"squares, a list", 3, 0, 0x1B02, false, false, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
       VK_VERTEX_INPUT_RATE_INSTANCE, VK_POLYGON_MODE_FILL},
      {"squares, a strip", 3, 1, 0x1B02, false, false, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP,
       VK_VERTEX_INPUT_RATE_INSTANCE, VK_POLYGON_MODE_FILL},
      {"wire frame without non-solid fill", 2, 0, 0x1B01, false, false,
       VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_VERTEX_INPUT_RATE_VERTEX, VK_POLYGON_MODE_FILL},
      {"points fill mode", 2, 0, 0x1B00, non_solid, false, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
       VK_VERTEX_INPUT_RATE_VERTEX, VK_POLYGON_MODE_FILL},
      {"wire frame", 2, 0, 0x1B01, non_solid, false, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
       VK_VERTEX_INPUT_RATE_VERTEX, non_solid ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forced off for most cases, so the fallback to filled triangles is tested even on a device
    // that can draw wire frames.
    backend_->fill_mode_non_solid_on = c.non_solid;
    VkPipelineKey key = PairKey();
    key.primitive_class = c.primitive_class;
    key.strip = c.strip;
    key.fill_mode = c.fill_mode;
    ASSERT_NE(Make(key, c.points), VK_NULL_HANDLE);
    EXPECT_EQ(asked.topology, c.topology);
    for (const VkVertexInputBindingDescription& binding : asked.bindings)
      EXPECT_EQ(binding.inputRate, c.rate);
    EXPECT_EQ(asked.raster.polygonMode, c.mode);
  }
  backend_->fill_mode_non_solid_on = non_solid;
}

TEST_F(VkDrawPipelines, DepthWritesNeedTheTestAndMissingTargetsHaveNoAttachments) {
  VkPipelineKey key = PairKey();
  // The write flag and a "less" function are set while the test itself stays off. The write must
  // be dropped and the function must become "always".
  key.depth_write = 1;
  key.depth_function = 0x0201;
  ASSERT_NE(Make(key), VK_NULL_HANDLE);
  EXPECT_EQ(asked.depth.depthTestEnable, VK_FALSE);
  EXPECT_EQ(asked.depth.depthWriteEnable, VK_FALSE);
  EXPECT_EQ(asked.depth.depthCompareOp, VK_COMPARE_OP_ALWAYS);
  EXPECT_EQ(asked.raster.depthBiasEnable, VK_FALSE);

  key = PairKey();
  // Without a colour target there may be neither a blend attachment nor a colour format, since the
  // two counts have to agree; the depth side is unaffected.
  key.colour_target = 0;
  ASSERT_NE(Make(key), VK_NULL_HANDLE);
  EXPECT_TRUE(asked.blend.empty());
  EXPECT_TRUE(asked.colour_formats.empty());
  EXPECT_EQ(asked.depth_format, backend_->depth_format);

  key = PairKey();
  key.depth_target = 0;
  ASSERT_NE(Make(key), VK_NULL_HANDLE);
  EXPECT_EQ(asked.blend.size(), 1u);
  EXPECT_EQ(asked.depth_format, VK_FORMAT_UNDEFINED);
  EXPECT_EQ(asked.stencil_format, VK_FORMAT_UNDEFINED);
}

TEST_F(VkDrawPipelines, MultisampleKeysAndZeroSamples) {
  VkPipelineKey key = PairKey();
  // 0 is what a key holds if nobody sets the count, and it must mean one sample.
  key.samples = 0;
  ASSERT_NE(Make(key), VK_NULL_HANDLE);
  EXPECT_EQ(asked.samples, VK_SAMPLE_COUNT_1_BIT);
  key.samples = 4;
  ASSERT_NE(Make(key), VK_NULL_HANDLE);
  EXPECT_EQ(asked.samples, VK_SAMPLE_COUNT_4_BIT);
}

TEST_F(VkDrawPipelines, FloatDepthOffsetsAndFailures) {
  // Failing from the start keeps these requests from the driver. That matters because the depth
  // format and the extension flag below are overridden without asking whether the device supports
  // them.
  answer = VK_ERROR_OUT_OF_HOST_MEMORY;
  VkPipelineKey key = PairKey();
  key.depth_bias_slope = 0.5f;
  backend_->depth_format = VK_FORMAT_D32_SFLOAT_S8_UINT;
  backend_->exact_depth_bias_on = true;
  EXPECT_EQ(Make(key), VK_NULL_HANDLE);
  EXPECT_TRUE(asked.bias_representation);
  EXPECT_EQ(asked.raster.depthBiasSlopeFactor, 0.5f);
  backend_->exact_depth_bias_on = false;
  // With the one before, this makes nine failures of the same kind, of which eight may be logged.
  // The record must also disappear from the chain once the extension is off.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Make(key), VK_NULL_HANDLE);
  EXPECT_FALSE(asked.bias_representation);
  // A NaN slope counts as an offset.
  key.depth_bias_slope = std::numeric_limits<float>::quiet_NaN();
  answer = VK_ERROR_DEVICE_LOST;
  EXPECT_EQ(Make(key), VK_NULL_HANDLE);
  EXPECT_EQ(asked.raster.depthBiasEnable, VK_TRUE);
  // 1 + 8 + 1 requests. Nine of them had a float depth offset without the extension, yet the line
  // about it may appear only once.
  EXPECT_EQ(asked.calls, 10);
  EXPECT_EQ(log_.Count("vulkan: depth offsets on a float depth buffer without "
                       "VK_EXT_depth_bias_control: decals may differ slightly from Direct3D 12 "
                       "near the camera\n"),
            1u)
      << log_.Text();
  EXPECT_EQ(log_.Count("vulkan: a pipeline could not be made (VK_ERROR_OUT_OF_HOST_MEMORY)\n"), 8u);
  // The tenth failure is past the first eight.
  EXPECT_EQ(log_.Count("VK_ERROR_DEVICE_LOST"), 0u);
}

// ---- The draw path's lookup ---------------------------------------------------------------

class VkDrawPipelineLookup : public VkDrawPipelines {
 protected:
  void SetUp() override {
    VkDrawPipelines::SetUp();
    list_path_ = data_ / "vk_pipelines.bin";
    // Plants an open list file, since Pipeline writes keys only while there is one. Starting it
    // empty means each record read back was written by the test.
    backend_->pipelines.ListFileForTest() = std::fopen(list_path_.string().c_str(), "wb");
    ASSERT_NE(backend_->pipelines.ListFileForTest(), nullptr);
  }
  std::vector<VkPipelineKey> Listed() {
    std::fflush(backend_->pipelines.ListFileForTest());
    // Records have no header or separator, so the number of keys is the file size divided by 256.
    std::vector<VkPipelineKey> keys(std::filesystem::file_size(list_path_) / 256);
    std::FILE* in = std::fopen(list_path_.string().c_str(), "rb");
    if (!keys.empty()) {
      EXPECT_EQ(std::fread(keys.data(), 256, keys.size(), in), keys.size());
    }
    std::fclose(in);
    return keys;
  }

  std::filesystem::path list_path_;
};

TEST_F(VkDrawPipelineLookup, MadeOnceListedOnceAndTheSecondDrawTouchesNothingShared) {
  const VkPipelineKey key = PairKey();
  const VkPipeline first = backend_->pipelines.Pipeline(key, vertex_, pixel_);
  ASSERT_NE(first, VK_NULL_HANDLE);
  EXPECT_EQ(backend_->pipelines.made_drawing(), 1u);
  EXPECT_EQ(backend_->pipelines.since_progress(), 1u);
  // The claim stays after the pipeline is made, so the warm-up can still see that this key was
  // taken by the draw.
  EXPECT_EQ(backend_->pipelines.ClaimedForTest().count(PipelineKeyHash(key)), 1u);
  std::vector<VkPipelineKey> listed = Listed();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(std::memcmp(&listed[0], &key, 256), 0);

  // With the mutex held elsewhere and the file position noted, the second draw still comes
  // back at once and writes nothing.
  const long position = std::ftell(backend_->pipelines.ListFileForTest());
  // Held by this thread while the lookup runs on another, because a thread must not lock a
  // std::mutex it already holds. If the second draw touched the shared maps, it would block here.
  std::unique_lock<std::mutex> held(backend_->pipelines.WarmUpMutexForTest());
  auto second = std::async(std::launch::async,
                           [&] { return backend_->pipelines.Pipeline(key, vertex_, pixel_); });
  // The time limit turns a blocked lookup into a failed check instead of a test that never ends.
  const bool at_once = second.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Released before get() is called, so that a lookup which did block can finish and its result
  // can be collected.
  held.unlock();
  EXPECT_TRUE(at_once);
  EXPECT_EQ(second.get(), first);
  EXPECT_EQ(std::ftell(backend_->pipelines.ListFileForTest()), position);
  EXPECT_EQ(asked.calls, 1);
  EXPECT_EQ(backend_->pipelines.made_drawing(), 1u);
  EXPECT_EQ(Listed().size(), 1u);
}

TEST_F(VkDrawPipelineLookup, AWarmUpPipelineIsTakenOnce) {
  VkPipelineKey key = PairKey();
  key.cull_enable = 1;
  const VkPipeline warm = backend_->pipelines.Make(key, vertex_, pixel_);
  ASSERT_NE(warm, VK_NULL_HANDLE);
  // Puts the pipeline where the warm-up would leave it. From here the backend owns it, which is
  // why it was made without the fixture's helper that destroys what it creates.
  backend_->pipelines.WarmedForTest()[PipelineKeyHash(key)] = warm;
  const int calls = asked.calls;
  EXPECT_EQ(backend_->pipelines.Pipeline(key, vertex_, pixel_), warm);
  EXPECT_EQ(backend_->pipelines.Pipeline(key, vertex_, pixel_), warm);
  // The first lookup moves the pipeline to the draw's own map and the second finds it there, so
  // neither creates anything.
  EXPECT_EQ(asked.calls, calls);
  EXPECT_EQ(backend_->pipelines.from_warmup(), 1u);
  EXPECT_EQ(backend_->pipelines.made_drawing(), 0u);
  EXPECT_TRUE(backend_->pipelines.WarmedForTest().empty());
  EXPECT_TRUE(backend_->pipelines.ClaimedForTest().empty());
  // A pipeline taken from the warm-up is listed just like one made for the draw.
  EXPECT_EQ(Listed().size(), 1u);

  // A null the warm-up left is made here, without a claim.
  key.cull_enable = 0;
  backend_->pipelines.WarmedForTest()[PipelineKeyHash(key)] = VK_NULL_HANDLE;
  EXPECT_NE(backend_->pipelines.Pipeline(key, vertex_, pixel_), VK_NULL_HANDLE);
  // The null counts as taken, making two, and the pipeline created in its place counts as made
  // while drawing.
  EXPECT_EQ(backend_->pipelines.from_warmup(), 2u);
  EXPECT_EQ(backend_->pipelines.made_drawing(), 1u);
  EXPECT_TRUE(backend_->pipelines.ClaimedForTest().empty());
  EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(VkDrawPipelineLookup, FailuresAreRememberedAndNotListed) {
  answer = VK_ERROR_OUT_OF_DEVICE_MEMORY;
  const VkPipelineKey key = PairKey();
  EXPECT_EQ(backend_->pipelines.Pipeline(key, vertex_, pixel_), VK_NULL_HANDLE);
  EXPECT_EQ(backend_->pipelines.Pipeline(key, vertex_, pixel_), VK_NULL_HANDLE);
  // Two lookups but one request: the null is kept in the map and handed back the second time,
  // which also means only one log line.
  EXPECT_EQ(asked.calls, 1);
  EXPECT_EQ(backend_->pipelines.made_drawing(), 0u);
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(log_.Count("vulkan: a pipeline could not be made (VK_ERROR_OUT_OF_DEVICE_MEMORY)"), 1u);
}

TEST_F(VkDrawPipelineLookup, AFullListTakesNoMoreKeys) {
  // Fills the set to one below the limit of 50000. The next key still fits and is written; the one
  // after it gets its pipeline but no record.
  for (uint64_t i = 0; i < 49999; ++i) backend_->pipelines.ListedForTest().insert(i);
  VkPipelineKey key = PairKey();
  ASSERT_NE(backend_->pipelines.Pipeline(key, vertex_, pixel_), VK_NULL_HANDLE);
  EXPECT_EQ(Listed().size(), 1u);
  key.strip = 1;
  ASSERT_NE(backend_->pipelines.Pipeline(key, vertex_, pixel_), VK_NULL_HANDLE);
  EXPECT_EQ(Listed().size(), 1u);
  EXPECT_EQ(backend_->pipelines.ListedForTest().size(), 50000u);
  // A key the list already holds is not written again.
  backend_->pipelines.ListedForTest().erase(0);
  key.strip = 0;
  key.cull_enable = 1;
  backend_->pipelines.ListedForTest().insert(PipelineKeyHash(key));
  ASSERT_NE(backend_->pipelines.Pipeline(key, vertex_, pixel_), VK_NULL_HANDLE);
  EXPECT_EQ(Listed().size(), 1u);
}

// ---- Shader modules of the game's draws ---------------------------------------------------

class VkDrawShaders : public testing::VkFixture {
 protected:
  void SetUp() override {
    VkFixture::SetUp();
    ASSERT_TRUE(StartBackend()) << backend_->error;
  }
};

// A fixed-function draw of pre-transformed positions with a diffuse colour.
AssembledVertices ColouredScreenDraw(uint8_t topology) {
  AssembledVertices draw;
  // Position in slot 0 and colour in slot 3, interleaved in one buffer: four floats take 16 bytes
  // and the colour 4, hence offset 16 and stride 20.
  draw.attribute_mask = 1u << 0 | 1u << 3;
  draw.inputs[0] = {2, 0, 0};
  draw.inputs[3] = {87, 0, 16};
  draw.buffer_count = 1;
  draw.buffers[0].stride = 20;
  draw.pretransformed = true;
  draw.topology = topology;
  return draw;
}

// Follows a triangle draw and a point draw of the same vertices from shader text to pipeline, with
// the real generator and compiler rather than planted handles.
TEST_F(VkDrawShaders, PointListsGetTheirOwnVertexModuleAndPipelinesFollow) {
  DeviceState state;
  state.vertex_shader_handle = 0x004 | 0x040;
  const AssembledVertices triangles = ColouredScreenDraw(kTopologyTriangles);
  const AssembledVertices points = ColouredScreenDraw(kTopologyPoints);
  VertexShaderKey triangle_key, point_key;
  const VkShaderModule triangle_module =
      backend_->pipelines.VertexModule(state, triangles, 5, &triangle_key);
  const VkShaderModule point_module =
      backend_->pipelines.VertexModule(state, points, 1, &point_key);
  ASSERT_NE(triangle_module, VK_NULL_HANDLE);
  ASSERT_NE(point_module, VK_NULL_HANDLE);
  EXPECT_NE(triangle_module, point_module);
  EXPECT_EQ(triangle_key.cacheKey, VertexShaderCacheKey(state, triangles, triangle_key));
  EXPECT_EQ(backend_->shader_modules.at(triangle_key.cacheKey), triangle_module);
  // The point module is stored under its cache key XORed with the variant constant, so it can sit
  // in the map beside the plain module of the same vertex key.
  EXPECT_EQ(backend_->shader_modules.at(point_key.cacheKey ^ kPointSizeVariant), point_module);
  // The pipeline key takes its shader fields from these hashes, so equal ones would let the two
  // draws share shader words.
  EXPECT_NE(backend_->module_hashes.at(triangle_module), backend_->module_hashes.at(point_module));
  const std::string text = VertexShaderHlsl(state, points, point_key);
  // Shows that the generator's real output still contains the expected head. If it drifted, the
  // text would come back unchanged and points would have no size.
  EXPECT_NE(PointSizeVertexHlsl(text), text);
  // A live key seen before generates nothing new.
  const size_t modules = backend_->shader_modules.size();
  // The lookup by live key comes first, so asking again must return the same handle and leave the
  // module map as large as before.
  EXPECT_EQ(backend_->pipelines.VertexModule(state, points, 1, &point_key), point_module);
  EXPECT_EQ(backend_->shader_modules.size(), modules);

  // Zeroed stage records stand for a draw without textures; only the edge flag differs between the
  // two pixel modules below, and it must be enough to keep them apart.
  const StageTextureInfo stages[kTextureStageCount] = {};
  const VkShaderModule pixel = backend_->pipelines.PixelModule(state, stages, false);
  const VkShaderModule unstretched = backend_->pipelines.PixelModule(state, stages, true);
  ASSERT_NE(pixel, VK_NULL_HANDLE);
  ASSERT_NE(unstretched, VK_NULL_HANDLE);
  EXPECT_NE(pixel, unstretched);
  EXPECT_EQ(backend_->pipelines.PixelModule(state, stages, false), pixel);

  // Pairs each draw with its own module; the draws are held by pointer, so they are not copied
  // into the list.
  for (const auto& [draw, module] :
       {std::pair{&triangles, triangle_module}, std::pair{&points, point_module}}) {
    VkPipelineKey key;
    // Drawn without a depth target, so the two depth widths are passed as 0.
    ASSERT_TRUE(
        backend_->pipelines.MakeKey(state, *draw, module, pixel, true, false, false, 0, 0, &key));
    const VkPipeline pipeline = backend_->pipelines.Pipeline(key, module, pixel);
    EXPECT_NE(pipeline, VK_NULL_HANDLE);
  }
  // Two different keys and no warm-up entry for either, so both pipelines were made on the spot.
  EXPECT_EQ(backend_->pipelines.made_drawing(), 2u);
}

}  // namespace
}  // namespace qv::gpu::draw_pipelines_test
