#pragma once
// Vulkan entries of a test's own: a vkGetInstanceProcAddr that wraps the loader's and
// answers chosen names (device ones through the vkGetDeviceProcAddr it hands out) with
// fakes, and graphics cards that exist only in the fakes.

#include <cstdint>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

namespace qv::gpu::testing {

// Loads the loader and puts the wrapper in the table; the destructor takes it out again.
class FakeVulkan {
 public:
  FakeVulkan();
  FakeVulkan(const FakeVulkan&) = delete;
  FakeVulkan& operator=(const FakeVulkan&) = delete;
  ~FakeVulkan();

  // The name answers with the function from now on; null makes the entry missing.
  template <typename F>
  void Answer(const char* name, F function) {
    AnswerRaw(name, reinterpret_cast<PFN_vkVoidFunction>(function));
  }
  void AnswerRaw(const char* name, PFN_vkVoidFunction function);
  // What the loader or driver answers for the name, for a fake that passes calls on.
  static PFN_vkVoidFunction Real(const char* name);
  template <typename F>
  static F RealAs(const char* name) {
    return reinterpret_cast<F>(Real(name));
  }
};

struct FakeCard {
  std::string name;
  VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
  uint32_t api = VK_API_VERSION_1_3;
  std::vector<std::string> extensions{"VK_KHR_swapchain", "VK_KHR_dynamic_rendering"};
  // A graphics family that presents to the surface.
  bool presents = true;
};

// The cards the instance lists instead of the driver's: enumeration, properties,
// extensions, queue families and surface support answer for them; vkGetPhysicalDeviceFeatures2
// is missing. Handles are 0x1000 + the card's index.
void UseFakeCards(FakeVulkan& fake, std::vector<FakeCard> cards);

}  // namespace qv::gpu::testing
