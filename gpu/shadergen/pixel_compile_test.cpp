// Every draw of the draw-state table gives a pixel and a vertex shader, with the sprite,
// unstretch and motion variants the draw would ask for, that become SPIR-V the validator
// accepts, and whose stage interfaces match.

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/shadergen/fixed_function_key.h"
#include "gpu/shadergen/fixed_function_vertex.h"
#include "gpu/shadergen/motion_passes.h"
#include "gpu/shadergen/pixel_shader.h"
#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/shadergen/shader_passes.h"
#include "gpu/shadergen/testing/draw_states.h"
#include "gpu/shadergen/testing/hlsl_compiler.h"
#include "gpu/shadergen/vertex_program.h"

namespace qv::gpu::pixel_compile_test {
namespace {

using testing::CompileHlsl;
using testing::DrawState;
using testing::HlslStage;

bool HasProgram(const DrawState& row) {
  return (row.state.vertex_shader_handle & 1) != 0 && row.state.vertex_shader &&
         !row.state.vertex_shader->program.empty();
}

// As the draw chooses it: programs re-run, pretransformed draws count as overlays.
MotionMode MotionModeOf(const DrawState& row) {
  if (HasProgram(row)) return MotionMode::kProgram;
  return row.pretransformed ? MotionMode::kScreenOverlay : MotionMode::kFixedFunction;
}

PixelShaderKey PixelKeyOf(const DrawState& row) {
  PixelShaderKey key;
  MakePixelShaderKey(key, row.state, row.textures);
  key.edge_unstretch = row.edge_unstretch ? 1 : 0;
  return key;
}

std::string VertexTextOf(const DrawState& row, bool sprite, bool motion) {
  std::string text;
  bool program = HasProgram(row);
  if (program) {
    text = VertexProgramHlsl(row.state.vertex_shader->program, row.attribute_mask, row.input_kinds);
  } else {
    FixedFunctionVertexKey key;
    MakeFixedFunctionVertexKey(key, row.state);
    text = FixedFunctionVertexHlsl(row.attribute_mask, row.pretransformed, row.input_kinds, key);
  }
  if (sprite) text = VertexShaderMain(std::move(text), program);
  if (row.edge_unstretch) text = AddEdgeUnstretch(std::move(text));
  if (motion) text = AddMotionVectors(std::move(text), MotionModeOf(row));
  return text;
}

std::string InterfaceOf(const std::string& text) {
  size_t start = text.find("struct VOut {\n");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find("};\n", start) + 3 - start);
}

using CompileCase = std::tuple<int, bool>;

std::vector<CompileCase> CompileCases() {
  std::vector<CompileCase> cases;
  for (int r = 0; r < int(testing::DrawStateTable().size()); ++r) {
    cases.emplace_back(r, false);
    cases.emplace_back(r, true);
  }
  return cases;
}

class PixelCompileTest : public ::testing::TestWithParam<CompileCase> {};

TEST_P(PixelCompileTest, BothTextsBecomeValidSpirvWithOneInterface) {
  auto [r, motion] = GetParam();
  const DrawState& row = testing::DrawStateTable()[r];
  std::string pixel = PixelShaderHlsl(PixelKeyOf(row));
  if (motion) pixel = AddPixelMotionOutputs(std::move(pixel));
  auto compiled = CompileHlsl(pixel, HlslStage::kPixel);
  ASSERT_TRUE(compiled.ok) << compiled.log;
  EXPECT_EQ(compiled.block_sizes["DC"], 2128);
  if (motion) {
    EXPECT_EQ(compiled.block_sizes["MV"], 3152);
    EXPECT_EQ(compiled.bindings["MV"], 2);
  }

  // Sprites are left out over a draw without attributes: its VIn already holds the vertex
  // index.
  for (bool sprite : {false, true}) {
    if (sprite && row.attribute_mask == 0) continue;
    std::string vertex = VertexTextOf(row, sprite, motion);
    auto compiled_vertex = CompileHlsl(vertex, HlslStage::kVertex);
    ASSERT_TRUE(compiled_vertex.ok) << (sprite ? "sprite " : "") << compiled_vertex.log;
    if (motion) {
      EXPECT_EQ(compiled_vertex.block_sizes["MV"], 3152);
    }
    // Locations are given by order, so the two declarations must be the same bytes.
    EXPECT_EQ(InterfaceOf(vertex), InterfaceOf(pixel));
    EXPECT_NE(InterfaceOf(vertex), "");
  }
}

std::string CaseName(const ::testing::TestParamInfo<CompileCase>& param_info) {
  auto [r, motion] = param_info.param;
  return testing::DrawStateTable()[r].name + (motion ? "_Motion" : "_Plain");
}

INSTANTIATE_TEST_SUITE_P(Table, PixelCompileTest, ::testing::ValuesIn(CompileCases()), CaseName);

}  // namespace
}  // namespace qv::gpu::pixel_compile_test
