// SMAA's text compiles as the Vulkan backend compiles it, for each of its four entries, into
// SPIR-V the validator accepts, with the bindings the backends give it.

#include <gtest/gtest.h>

#include "gpu/shadergen/testing/hlsl_compiler.h"
#include "gpu/smaa/smaa_shader.h"

namespace qv::gpu::smaa_compile_test {
namespace {

using testing::CompileHlsl;
using testing::HlslStage;

TEST(SmaaCompileTest, EveryEntryCompilesAndValidates) {
  struct Entry {
    const char* name;
    HlslStage stage;
  };
  for (const Entry& entry :
       {Entry{"vs", HlslStage::kVertex}, Entry{"edges", HlslStage::kPixel},
        Entry{"weights", HlslStage::kPixel}, Entry{"blend", HlslStage::kPixel}}) {
    SCOPED_TRACE(entry.name);
    const auto result = CompileHlsl(SmaaShaderText(), entry.stage, entry.name);
    ASSERT_TRUE(result.ok) << result.log;
    EXPECT_FALSE(result.spirv.empty());
    if (entry.stage == HlslStage::kPixel) {
      EXPECT_EQ(result.block_sizes.at("B"), 32);
    }
  }
}

TEST(SmaaCompileTest, PassesReadTheirTexturesAndSamplers) {
  const auto weights = CompileHlsl(SmaaShaderText(), HlslStage::kPixel, "weights");
  ASSERT_TRUE(weights.ok) << weights.log;
  for (const char* name : {"t0", "t1", "t2", "LinearSampler", "PointSampler", "B"}) {
    EXPECT_TRUE(weights.bindings.count(name)) << name;
  }
  const auto blend = CompileHlsl(SmaaShaderText(), HlslStage::kPixel, "blend");
  ASSERT_TRUE(blend.ok) << blend.log;
  EXPECT_TRUE(blend.bindings.count("t0"));
  EXPECT_TRUE(blend.bindings.count("t1"));
}

}  // namespace
}  // namespace qv::gpu::smaa_compile_test
