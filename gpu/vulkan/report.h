#pragma once
// One way of reporting for the Vulkan renderer: result names for messages, and the
// validation layer's messages written to the log without flooding it.

#include <cstdint>
#include <string>

#include <vulkan/vulkan.h>

namespace qv::gpu {

// The result's name, or "VkResult" for one without a name here.
const char* VkResultName(VkResult result);

// The messenger's callback; always VK_FALSE, so the validated call goes on.
VKAPI_ATTR VkBool32 VKAPI_CALL OnValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT types,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                   void* user_data);

// Test hook: sees every message before the per-id limit, on the thread that got it. Set
// before a messenger exists; null removes it.
using ValidationObserver = void (*)(VkDebugUtilsMessageSeverityFlagBitsEXT severity, int32_t id,
                                    const char* text);
void SetValidationObserverForTest(ValidationObserver observer);

}  // namespace qv::gpu
