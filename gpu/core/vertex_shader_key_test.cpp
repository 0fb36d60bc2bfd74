/*
 * Tests the vertex shader key, its cache key, the generated text and the unit-square test. The key
 * tests rebuild expected hashes step by step with Hash64, so a change in the order or constants of
 * the hashing shows up as a failure. The text test compiles the HLSL for both shader kinds and
 * both topologies. The coordinate tests start from UnitDraw, a draw that passes, and alter one
 * thing at a time; small encoded programs feed the scan of copied outputs.
 */
#include "gpu/core/vertex_shader_key.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/shadergen/hash.h"
#include "gpu/shadergen/testing/hlsl_compiler.h"
#include "gpu/shadergen/testing/vertex_instruction.h"

namespace qv::gpu::vertex_shader_key_test {
namespace {

using testing::EncodeVertexProgram;
using testing::VertexInstructionFields;

constexpr uint32_t kOutPosition = 0;
constexpr uint32_t kOutTex0 = 9;
constexpr uint32_t kMov = 1;

// With the full mask and the default operand settings this is the plain copy that the coordinate
// scan accepts. The caller sets last on the final instruction, since the scan stops there.
VertexInstructionFields Mov(uint32_t output, uint32_t input, bool last = false) {
  VertexInstructionFields f;
  f.mac = kMov;
  f.input = input;
  f.a.kind = testing::kInput;
  f.output_mask = 0xF;
  f.output_register = output;
  f.last = last;
  return f;
}

// The handle has bit 0 set, as a programmable shader needs. A fresh VertexShader is made for each
// call, so no programHash is carried over from an earlier program.
void SetProgram(DeviceState& state, std::vector<uint32_t> program) {
  state.vertex_shader_handle = 0x1001;
  state.vertex_shader = std::make_shared<VertexShader>();
  state.vertex_shader->program = std::move(program);
}

// Bit 0 of the handle alone is not enough: with an empty program the key must take the
// fixed-function path. The second half gives the same state a real program and expects the
// opposite values.
TEST(VertexShaderKeyTest, EmptyProgramGivesFixedFunctionKey) {
  DeviceState state;
  state.render_states[137] = 0;
  SetProgram(state, {});
  AssembledVertices vertices;
  const VertexShaderKey key = MakeVertexShaderKey(state, vertices, 5);
  EXPECT_EQ(key.programmable, 0);
  EXPECT_EQ(key.transformAndLight, 1);
  EXPECT_EQ(key.edge_unstretch, 1);
  FixedFunctionVertexKey expected;
  MakeFixedFunctionVertexKey(expected, state);
  // Compares raw bytes because VertexShaderCacheKey hashes the raw bytes of this struct.
  EXPECT_EQ(0, std::memcmp(&key.fixedFunction, &expected, sizeof(expected)));
  EXPECT_EQ(key.cacheKey, 0u);

  SetProgram(state, EncodeVertexProgram({Mov(kOutPosition, 0, true)}));
  // Primitive 7 lies just past the limit of 6, so edge_unstretch drops to 0 although the render
  // state is unchanged.
  const VertexShaderKey programmable = MakeVertexShaderKey(state, vertices, 7);
  EXPECT_EQ(programmable.programmable, 1);
  EXPECT_EQ(programmable.transformAndLight, 0);
  EXPECT_EQ(programmable.edge_unstretch, 0);
  const FixedFunctionVertexKey zero{};
  EXPECT_EQ(0, std::memcmp(&programmable.fixedFunction, &zero, sizeof(zero)));
}

TEST(VertexShaderKeyTest, ProgramHashIsSetOnceWithBitZero) {
  DeviceState state;
  SetProgram(state, EncodeVertexProgram({Mov(kOutPosition, 0, true)}));
  const std::vector<uint32_t>& program = state.vertex_shader->program;
  HashVertexProgram(state);
  EXPECT_EQ(state.vertex_shader->programHash,
            Hash64(program.data(), program.size() * 4, kHashSeed) | 1);
  // 6 is even, a value the hash cannot produce because its bit 0 is set. Finding it unchanged
  // proves that a non-zero hash is not computed again.
  state.vertex_shader->programHash = 6;
  HashVertexProgram(state);
  EXPECT_EQ(state.vertex_shader->programHash, 6u);
}

// Follows the hashing by hand for a fixed-function draw, the same draw pretransformed, the same
// draw as squares, and a programmable shader.
TEST(VertexShaderKeyTest, CacheKeySteps) {
  DeviceState state;
  state.vertex_shader_handle = 0x142;
  AssembledVertices vertices;
  // Bits 0 and 9: the position and the first coordinate register.
  vertices.attribute_mask = 0x201;
  vertices.input_kinds = 0x3000000001ull;
  const VertexShaderKey key = MakeVertexShaderKey(state, vertices, 5);
  uint64_t h = Hash64(&state.vertex_shader_handle, 4, 0x201 | 0x10000);
  h = Hash64(&vertices.input_kinds, 8, h);
  h ^= 0xc3c30000;
  // The literal 24 pins the size of the fixed-function key as well: if the struct grows, this
  // expectation fails.
  h = Hash64(&key.fixedFunction, 24, h);
  EXPECT_EQ(VertexShaderCacheKey(state, vertices, key), h);

  AssembledVertices pretransformed = vertices;
  pretransformed.pretransformed = true;
  uint64_t p = Hash64(&state.vertex_shader_handle, 4, 0x201 | 0x10000);
  p = Hash64(&vertices.input_kinds, 8, p) ^ 0x5a5a ^ 0xc3c30000;
  // The key is the one built for the untransformed draw; only the vertices differ, which shows
  // that the flag is taken from them. Both constants go in before the final hash, and their order
  // among themselves does not matter.
  EXPECT_EQ(VertexShaderCacheKey(state, pretransformed, key), Hash64(&key.fixedFunction, 24, p));

  AssembledVertices squares = vertices;
  squares.topology = kTopologySquares;
  // The topology constant is the last step, so combining the two keys with XOR cancels everything
  // else and leaves that constant.
  EXPECT_EQ(VertexShaderCacheKey(state, squares, key) ^ VertexShaderCacheKey(state, vertices, key),
            0x5b7e0000u);

  SetProgram(state, EncodeVertexProgram({Mov(kOutPosition, 0, true)}));
  const VertexShaderKey programmable = MakeVertexShaderKey(state, vertices, 5);
  const uint64_t first = VertexShaderCacheKey(state, vertices, programmable);
  // A program has no fixed-function hash step, so the edge constant stays a plain XOR on the
  // result.
  EXPECT_EQ(first, Hash64(&vertices.input_kinds, 8, 0x201 ^ state.vertex_shader->programHash) ^
                       0xc3c30000);
  EXPECT_EQ(VertexShaderCacheKey(state, squares, programmable) ^ first, 0x5b7e0000u);
}

TEST(VertexShaderKeyTest, TextsCompile) {
  DeviceState state;
  AssembledVertices vertices;
  vertices.attribute_mask = 0x201;
  struct Case {
    const char* name;
    bool programmable;
    uint8_t topology;
  };
  const Case cases[] = {{"program", true, kTopologyTriangles},
                        {"fixed function", false, kTopologyTriangles},
                        {"program squares", true, kTopologySquares},
                        {"fixed function squares", false, kTopologySquares}};
  // The rows alternate between shader kinds on one state, so each branch sets the handle and the
  // shader anew.
  for (const Case& c : cases) {
    if (c.programmable) {
      SetProgram(state, EncodeVertexProgram({Mov(kOutPosition, 0), Mov(kOutTex0, 9, true)}));
    } else {
      state.vertex_shader_handle = 0x142;
      state.vertex_shader.reset();
    }
    vertices.topology = c.topology;
    const VertexShaderKey key = MakeVertexShaderKey(state, vertices, 5);
    // Stops the test if the key took the other path, since the text compiled below would then not
    // be the one the row names.
    ASSERT_EQ(key.programmable, c.programmable ? 1 : 0) << c.name;
    const std::string text = VertexShaderHlsl(state, vertices, key);
    const auto compiled = testing::CompileHlsl(text, testing::HlslStage::kVertex);
    EXPECT_TRUE(compiled.ok) << c.name << "\n" << compiled.log;
    // The point-sprite form adds the sprite constants.
    EXPECT_EQ(text.find("sprite") != std::string::npos, c.topology == kTopologySquares) << c.name;
  }
}

// Four vertices of {x, y, z, u, v}, the coordinates at byte 12.
struct UnitDraw {
  // buffers[1] points into this vector, so it must not be resized or destroyed while the vertices
  // are in use.
  std::vector<float> floats;
  AssembledVertices vertices;
  DeviceState state;

  // count must be at least 1. All floats are 0.5 except the u of the last vertex, which for four
  // vertices is element 3 x 5 + 3 = 18; a scan that stopped early would miss it.
  explicit UnitDraw(float u_last = 1.0f, uint32_t count = 4) {
    floats.assign(size_t{count} * 5, 0.5f);
    floats[size_t{count - 1} * 5 + 3] = u_last;
    vertices.attribute_mask = 0x201;
    vertices.vertex_count = count;
    vertices.inputs[9] = {16, 1, 12};
    // The size is a tight fit: four vertices of 20 bytes make 80, and the last pair ends at 3 x 20
    // + 12 + 8 = 80.
    vertices.buffers[1] = {reinterpret_cast<const uint8_t*>(floats.data()),
                           static_cast<uint32_t>(floats.size() * 4), 20};
    state.vertex_shader_handle = 0x142;
  }
};

// Each stage has 32 states in one flat array, so stage s starts at 32 * s. Stages 1 and 2 drop
// out, which leaves bits 0 and 3, or 0x9. Pretransformed vertices then bring back 0xF with the
// same stage states in place.
TEST(UnitTexCoordsTest, FixedFunctionStages) {
  UnitDraw draw;
  EXPECT_EQ(StagesWithUnitTexCoords(draw.state, draw.vertices), 0xFu);
  draw.state.texture_stages[32 * 1 + 21] = 2;        // stage 1 transformed
  draw.state.texture_stages[32 * 2 + 28] = 0x10000;  // stage 2 generated
  draw.state.texture_stages[32 * 3 + 21] = 0x100;    // only the low three bits count
  EXPECT_EQ(StagesWithUnitTexCoords(draw.state, draw.vertices), 0x9u);
  draw.vertices.pretransformed = true;
  EXPECT_EQ(StagesWithUnitTexCoords(draw.state, draw.vertices), 0xFu);
}

TEST(UnitTexCoordsTest, DrawsThatGiveNoStage) {
  // 1.0002 and -0.0002 lie just beyond the tolerance of 0.0001, and one such value in the last
  // vertex is enough to refuse the draw.
  EXPECT_EQ(StagesWithUnitTexCoords(UnitDraw(1.0002f).state, UnitDraw(1.0002f).vertices), 0u);
  EXPECT_EQ(StagesWithUnitTexCoords(UnitDraw(-0.0002f).state, UnitDraw(-0.0002f).vertices), 0u);
  UnitDraw many(1.0f, 4097);
  EXPECT_EQ(StagesWithUnitTexCoords(many.state, many.vertices), 0u);
  // 4096 vertices is the largest count that is still read; 4097 is refused even though its
  // coordinates are inside the square.
  UnitDraw most(1.0f, 4096);
  EXPECT_EQ(StagesWithUnitTexCoords(most.state, most.vertices), 0xFu);

  UnitDraw converted;
  converted.vertices.vertex_floats = {0.0f};
  EXPECT_EQ(StagesWithUnitTexCoords(converted.state, converted.vertices), 0u);
  UnitDraw no_pairs;
  // Format 2 is not the two-float format, so no input qualifies and there is nothing to vouch for.
  no_pairs.vertices.inputs[9].format = 2;
  EXPECT_EQ(StagesWithUnitTexCoords(no_pairs.state, no_pairs.vertices), 0u);
  UnitDraw no_stride;
  no_stride.vertices.buffers[1].stride = 0;
  EXPECT_EQ(StagesWithUnitTexCoords(no_stride.state, no_stride.vertices), 0u);
}

TEST(UnitTexCoordsTest, LastVertexMustLieInsideTheBuffer) {
  // A stride of 16 with the coordinates at 12: vertexCount x stride bytes leave the last v
  // outside the buffer.
  UnitDraw draw;
  draw.vertices.buffers[1].stride = 16;
  draw.vertices.buffers[1].size = 4 * 16;
  EXPECT_EQ(StagesWithUnitTexCoords(draw.state, draw.vertices), 0u);
  // 68 bytes reach exactly to the end of the last pair, 4 more than the 64 refused above.
  draw.vertices.buffers[1].size = 3 * 16 + 12 + 8;
  EXPECT_EQ(StagesWithUnitTexCoords(draw.state, draw.vertices), 0xFu);
}

// The draw feeds registers 0 and 9, with two floats in register 9. Each program varies how oT0 is
// written, and the mask shows whether the scan still sees an unchanged copy.
TEST(UnitTexCoordsTest, ProgramScan) {
  struct Case {
    const char* name;
    std::vector<VertexInstructionFields> program;
    uint32_t mask;
  };
  VertexInstructionFields negated = Mov(kOutTex0, 9);
  negated.a.negate = true;
  VertexInstructionFields swizzled = Mov(kOutTex0, 9);
  swizzled.a.swizzle = {1, 0, 2, 3};
  VertexInstructionFields scalar = Mov(kOutTex0, 9);
  // Sends the output from the scalar unit, which is not accepted as a copy even though the move is
  // still present.
  scalar.ilu = 1;
  scalar.output_from_ilu = 1;
  VertexInstructionFields part_mask = Mov(kOutTex0, 9);
  // Writes the two components other than x and y, so the coordinates themselves are not copied.
  part_mask.output_mask = 0x3;
  VertexInstructionFields to_tex1 = Mov(kOutTex0 + 1, 9);
  VertexInstructionFields after_last = Mov(kOutTex0, 9);
  // Were this instruction read, its write would turn oT0 into kNoCopy. The expected 0x1 shows that
  // the scan ended before it.
  after_last.mac = 2;
  const Case cases[] = {
      {"plain", {Mov(kOutPosition, 0), Mov(kOutTex0, 9, true)}, 0x1},
      {"two stages", {Mov(kOutTex0, 9), to_tex1, Mov(kOutPosition, 0, true)}, 0x3},
      {"negated", {negated, Mov(kOutPosition, 0, true)}, 0},
      {"swizzled", {swizzled, Mov(kOutPosition, 0, true)}, 0},
      {"scalar unit", {scalar, Mov(kOutPosition, 0, true)}, 0},
      {"mask without x and y", {part_mask, Mov(kOutPosition, 0, true)}, 0},
      {"second write", {Mov(kOutTex0, 9), Mov(kOutTex0, 9, true)}, 0},
      {"unfed register", {Mov(kOutTex0, 10, true)}, 0},
      {"write after the last", {Mov(kOutTex0, 9, true), after_last}, 0x1},
  };
  for (const Case& c : cases) {
    UnitDraw draw;
    SetProgram(draw.state, EncodeVertexProgram(c.program));
    EXPECT_EQ(StagesWithUnitTexCoords(draw.state, draw.vertices), c.mask) << c.name;
  }
}

}  // namespace
}  // namespace qv::gpu::vertex_shader_key_test
