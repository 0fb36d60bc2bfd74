#include <gtest/gtest.h>

#include "gpu/shadergen/testing/hlsl_compiler.h"
#include "gpu/shadergen/vertex_program.h"

namespace qv::gpu {
namespace {

TEST(Smoke, Compiles) {
  std::vector<uint32_t> program;
  std::string text = VertexProgramHlsl(program, 1, 0);
  auto r = testing::CompileHlsl(text, testing::HlslStage::kVertex);
  EXPECT_TRUE(r.ok) << r.log;
  for (auto& [k, v] : r.block_sizes) printf("block %s %d\n", k.c_str(), v);
  for (auto& [k, v] : r.member_offsets) printf("member %s %d\n", k.c_str(), v);
}

}  // namespace
}  // namespace qv::gpu
