// Every fixed-function vertex shader of the draw-state table, plain and in each pass's
// variant, must become SPIR-V the validator accepts.

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/shadergen/fixed_function_vertex.h"
#include "gpu/shadergen/shader_passes.h"
#include "gpu/shadergen/testing/draw_states.h"
#include "gpu/shadergen/testing/hlsl_compiler.h"

namespace qv::gpu::fixed_function_compile_test {
namespace {

using testing::CompileHlsl;
using testing::DrawState;
using testing::HlslStage;

enum Variant { kPlain, kSprite, kUnstretch, kVariantCount };
const char* const kVariantNames[] = {"Plain", "Sprite", "Unstretch"};

// A record that only declares attributes has an empty program and so counts as fixed function,
// keeping its row in the table. The pointer is tested before it is followed.
bool HasProgram(const DrawState& row) {
  return (row.state.vertex_shader_handle & 1) != 0 && row.state.vertex_shader &&
         !row.state.vertex_shader->program.empty();
}

using CompileCase = std::tuple<int, int>;

// Sprites are left out over a draw without attributes: its VIn already holds the vertex
// index.
std::vector<CompileCase> CompileCases() {
  std::vector<CompileCase> cases;
  const auto& table = testing::DrawStateTable();
  for (int r = 0; r < int(table.size()); ++r) {
    if (HasProgram(table[r])) continue;
    for (int v = 0; v < kVariantCount; ++v) {
      if (!(v == kSprite && table[r].attribute_mask == 0)) cases.emplace_back(r, v);
    }
  }
  return cases;
}

// The parameter is a row of the draw-state table and a variant, both as indices.
class FixedFunctionCompileTest : public ::testing::TestWithParam<CompileCase> {};

TEST_P(FixedFunctionCompileTest, BecomesValidSpirv) {
  auto [r, v] = GetParam();
  const DrawState& row = testing::DrawStateTable()[r];
  FixedFunctionVertexKey key;
  MakeFixedFunctionVertexKey(key, row.state);
  std::string text =
      FixedFunctionVertexHlsl(row.attribute_mask, row.pretransformed, row.input_kinds, key);
  if (v == kSprite) {
    text = VertexShaderMain(std::move(text), false);
    // Shows that the sprite code really is in the text, which a successful compile alone would not
    // prove.
    ASSERT_NE(text.find("sprite_vid % 6"), std::string::npos);
  }
  if (v == kUnstretch) {
    text = AddEdgeUnstretch(std::move(text));
    // The fixed-function ending carries one anchor, the frame's ending the other two.
    const char* fixed_function_line = "    o.e = float4(sp,";
    // Comparing with the flag checks both directions: a row that is not pretransformed must have
    // this line and neither of the two below, and a pretransformed row the reverse.
    EXPECT_EQ(text.find(fixed_function_line) != std::string::npos, !row.pretransformed);
    EXPECT_EQ(text.find("    o.e.xy = p.xy;\n") != std::string::npos, row.pretransformed);
    EXPECT_EQ(text.find("    o.e.zw = p.xy;\n") != std::string::npos, row.pretransformed);
  }
  auto compiled = CompileHlsl(text, HlslStage::kVertex);
  ASSERT_TRUE(compiled.ok) << compiled.log;
  // Only the sprite variant enlarges the constant block, by 32 bytes; unstretching leaves its size
  // alone.
  EXPECT_EQ(compiled.block_sizes["DC"], v == kSprite ? 2160 : 2128);
}

// Row names become part of GoogleTest names, so they must be unique and hold only letters, digits
// and underscores.
std::string CaseName(const ::testing::TestParamInfo<CompileCase>& param_info) {
  auto [r, v] = param_info.param;
  return testing::DrawStateTable()[r].name + "_" + kVariantNames[v];
}

INSTANTIATE_TEST_SUITE_P(Table, FixedFunctionCompileTest, ::testing::ValuesIn(CompileCases()),
                         CaseName);

}  // namespace
}  // namespace qv::gpu::fixed_function_compile_test
