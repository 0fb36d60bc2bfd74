/*
 * Turns Vulkan results into printable names and passes validation messages on to the log. Each
 * message first goes to the test observer, if one is set, then is counted under its id in a map
 * that lives as long as the process, and is logged while that count is within the limit. The
 * callback can run on several threads at once, so the map has a mutex and the observer is atomic.
 */
#include "gpu/vulkan/report.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "base/log.h"

namespace qv::gpu {
namespace {

// Messages one to four of an id are logged plainly, the fifth with a note that it is the last, and
// from the sixth on they are only counted.
constexpr uint32_t kMessagesPerId = 5;

// Made on first use and never destroyed: a late message of another thread may still count.
struct ValidationCounts {
  std::mutex mutex;
  std::unordered_map<int32_t, uint32_t> counts;
};

ValidationCounts& Counts() {
  static ValidationCounts* counts = new ValidationCounts();
  return *counts;
}

std::atomic<ValidationObserver> observer{nullptr};

}  // namespace

const char* VkResultName(VkResult result) {
  // Switching on the integer lets a value without a case here, such as -13, reach the default.
  switch (static_cast<int32_t>(result)) {
    case 0:
      return "VK_SUCCESS";
    case 1:
      return "VK_NOT_READY";
    case 2:
      return "VK_TIMEOUT";
    case 1000001003:
      return "VK_SUBOPTIMAL_KHR";
    case -1:
      return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case -2:
      return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case -3:
      return "VK_ERROR_INITIALIZATION_FAILED";
    case -4:
      return "VK_ERROR_DEVICE_LOST";
    case -7:
      return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case -8:
      return "VK_ERROR_FEATURE_NOT_PRESENT";
    case -9:
      return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case -1000000000:
      return "VK_ERROR_SURFACE_LOST_KHR";
    case -1000000001:
      return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
    case -1000001004:
      return "VK_ERROR_OUT_OF_DATE_KHR";
    default:
      return "VkResult";
  }
}

VKAPI_ATTR VkBool32 VKAPI_CALL OnValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                   void*) {
  // A message without data counts under id 0, together with those whose id really is 0.
  const int32_t id = data != nullptr ? data->messageIdNumber : 0;
  const char* text = data != nullptr && data->pMessage != nullptr ? data->pMessage : "";
  // Loaded once into a local, so an observer removed between the check and the call cannot turn
  // the call into one through null.
  if (ValidationObserver seen = observer.load(); seen != nullptr) seen(severity, id, text);
  uint32_t count = 0;
  {
    ValidationCounts& counts = Counts();
    // Held only for the count; the log write happens after it is released.
    std::lock_guard<std::mutex> lock(counts.mutex);
    count = ++counts.counts[id];
  }
  if (count <= kMessagesPerId) {
    // Everything without the error bit is logged as a warning, info messages included.
    const bool error = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0;
    log::Write(error ? log::Severity::kError : log::Severity::kWarn, "vulkan validation: %s%s",
               text, count == kMessagesPerId ? " (this kind no longer logged)" : "");
  }
  return VK_FALSE;
}

void SetValidationObserverForTest(ValidationObserver seen) {
  observer.store(seen);
}

}  // namespace qv::gpu
