// XBE_VK_VALIDATE in each of its forms; the case is named by QV_VALIDATE_CASE.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "gpu/vulkan/testing/vk_fixture.h"

namespace qv::gpu::validate_env_test {
namespace {

class ValidateSwitch : public testing::VkFixture {};

TEST_F(ValidateSwitch, StartsWithOrWithoutTheLayer) {
  const std::string which = std::getenv("QV_VALIDATE_CASE");
  ASSERT_TRUE(StartBackend()) << backend_->error;
  const bool on = which == "on";
  EXPECT_EQ(backend_->validation_on, on);
  // The messenger goes with the layer: present in the case on, absent in the others.
  EXPECT_EQ(backend_->messenger != VK_NULL_HANDLE, on);
  EXPECT_EQ(log_.Has("vulkan: validation layer on (1)\n"), on) << log_.Text();
  // In the case sync the layer is expected to be missing: the line is logged, and the backend
  // still has to start.
  EXPECT_EQ(log_.Has("vulkan: XBE_VK_VALIDATE set, but the validation layer isn't installed (the "
                     "Vulkan SDK)\n"),
            which == "sync")
      << log_.Text();
  // With the switch off or unset, no line may mention it.
  if (which != "on" && which != "sync") {
    EXPECT_FALSE(log_.Has("XBE_VK_VALIDATE")) << log_.Text();
  }
  EXPECT_TRUE(log_.Has("vulkan: ready\n"));
}

}  // namespace
}  // namespace qv::gpu::validate_env_test
