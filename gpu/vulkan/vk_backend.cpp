/*
 * Brings the Vulkan backend up, from finding the loader to a device ready to draw. Start runs the
 * steps in a fixed order, and each leaves handles in members that the next ones need: the
 * instance, then the window's surface, then the physical device and queue family, then the device
 * with its queue and allocator, and last the swapchain and shared objects. MakeDevice also settles
 * the feature flags that tell what the device was made with. Failures reported through FailWith
 * and FailCall store a text for StartError, log it and release what was made, so Start can simply
 * return false.
 */
#include "gpu/vulkan/vk_backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/game/game_info.h"
#include "base/log.h"
#include "base/main_window.h"
#include "base/paths.h"
#include "base/settings/settings.h"
#include "gpu/vulkan/choices.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/pipeline_warmup.h"
#include "gpu/vulkan/report.h"
#include "gpu/vulkan/shell_services.h"
#include "platform/window_system.h"

namespace qv::gpu {
namespace {

constexpr char kValidationLayer[] = "VK_LAYER_KHRONOS_validation";

// Not in the installed headers yet; the layout of the extension's feature record.
constexpr VkStructureType kDepthBiasControlFeatures = static_cast<VkStructureType>(1000283000);
struct DepthBiasControlFeatures {
  VkStructureType sType = kDepthBiasControlFeatures;
  void* pNext = nullptr;
  // The driver fills these fields by their position in memory, so their order and width must not
  // change.
  VkBool32 depthBiasControl = VK_FALSE;
  VkBool32 leastRepresentableValueForceUnormRepresentation = VK_FALSE;
  VkBool32 floatRepresentation = VK_FALSE;
  VkBool32 depthBiasExact = VK_FALSE;
};

// An empty record of its type.
template <typename T>
T FeatureRecord(VkStructureType type) {
  T record{};
  record.sType = type;
  return record;
}

// The feature records the device is asked about and then made with.
struct FeatureChain {
  // Once linked, the records point at each other inside this object. A copy would still point into
  // the old one, so a linked chain has to stay where it is.
  VkPhysicalDeviceFeatures2 features =
      FeatureRecord<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
  VkPhysicalDeviceVulkan12Features v12 = FeatureRecord<VkPhysicalDeviceVulkan12Features>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
  VkPhysicalDeviceDynamicRenderingFeaturesKHR dynamic =
      FeatureRecord<VkPhysicalDeviceDynamicRenderingFeaturesKHR>(
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES_KHR);
  DepthBiasControlFeatures bias;
  VkPhysicalDevicePresentIdFeaturesKHR present_id =
      FeatureRecord<VkPhysicalDevicePresentIdFeaturesKHR>(
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR);
  VkPhysicalDevicePresentWaitFeaturesKHR present_wait =
      FeatureRecord<VkPhysicalDevicePresentWaitFeaturesKHR>(
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR);
  VkPhysicalDeviceFaultFeaturesEXT fault = FeatureRecord<VkPhysicalDeviceFaultFeaturesEXT>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FAULT_FEATURES_EXT);

  // Empties every record and chains the 1.2 features and the records asked for.
  void Link(bool with_dynamic, bool with_bias, bool with_present, bool with_fault) {
    *this = FeatureChain{};
    // Holds the address of the pNext to be filled next. With dynamic rendering and present wait
    // asked for, the chain runs features, v12, dynamic, present_id, present_wait; the last pNext
    // stays null from the reset above and ends it.
    void** next = &features.pNext;
    const auto link = [&next](auto& record) {
      *next = &record;
      next = &record.pNext;
    };
    link(v12);
    if (with_dynamic) link(dynamic);
    if (with_bias) link(bias);
    if (with_present) {
      link(present_id);
      link(present_wait);
    }
    if (with_fault) link(fault);
  }
};

bool Listed(const std::vector<VkExtensionProperties>& list, const char* name) {
  return std::any_of(list.begin(), list.end(), [name](const VkExtensionProperties& e) {
    return std::strcmp(e.extensionName, name) == 0;
  });
}

// A null layer lists what the instance itself offers, a name lists what that layer adds. An empty
// list stands for a failure as well as for no extensions.
std::vector<VkExtensionProperties> InstanceExtensions(const char* layer) {
  std::vector<VkExtensionProperties> list;
  PFN_vkEnumerateInstanceExtensionProperties enumerate =
      Vk().vkEnumerateInstanceExtensionProperties;
  if (enumerate == nullptr) return list;
  uint32_t count = 0;
  if (enumerate(layer, &count, nullptr) != VK_SUCCESS) return list;
  list.resize(count);
  // Only errors are below VK_SUCCESS. VK_INCOMPLETE is positive, so a list that grew between the
  // two calls is kept as far as it was written.
  if (enumerate(layer, &count, list.data()) < VK_SUCCESS) list.clear();
  // The second call may write fewer entries than the first announced: 12 announced and 10 written
  // leaves 10. The minimum also keeps a cleared list empty.
  list.resize(std::min<size_t>(count, list.size()));
  return list;
}

// The same two calls for a graphics card. A failure gives an empty list, which makes ChooseDevice
// skip the card for having no swapchain.
std::vector<VkExtensionProperties> DeviceExtensions(VkPhysicalDevice device) {
  std::vector<VkExtensionProperties> list;
  uint32_t count = 0;
  if (Vk().vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr) != VK_SUCCESS)
    return list;
  list.resize(count);
  if (Vk().vkEnumerateDeviceExtensionProperties(device, nullptr, &count, list.data()) < VK_SUCCESS)
    list.clear();
  list.resize(std::min<size_t>(count, list.size()));
  return list;
}

// A missing function or a failed call counts as not installed, so validation is left off and the
// start goes on.
bool LayerInstalled(const char* name) {
  PFN_vkEnumerateInstanceLayerProperties enumerate = Vk().vkEnumerateInstanceLayerProperties;
  if (enumerate == nullptr) return false;
  uint32_t count = 0;
  if (enumerate(&count, nullptr) != VK_SUCCESS) return false;
  std::vector<VkLayerProperties> layers(count);
  if (enumerate(&count, layers.data()) < VK_SUCCESS) return false;
  layers.resize(std::min<size_t>(count, layers.size()));
  return std::any_of(layers.begin(), layers.end(), [name](const VkLayerProperties& l) {
    return std::strcmp(l.layerName, name) == 0;
  });
}

// On unless unset, empty or exactly "0".
const char* ValidationSwitch() {
  // The text itself is returned, not a flag, because Start looks for "sync" and "gpu" in it. Any
  // other text, even "00", turns on plain validation.
  const char* value = std::getenv("XBE_VK_VALIDATE");
  if (value == nullptr || value[0] == '\0' || std::strcmp(value, "0") == 0) return nullptr;
  return value;
}

// The major number has seven bits from bit 22 and the minor ten bits from bit 12; the mask here
// drops the variant bits above. For 1.2 the packed value is 0x402000, which gives 1 and 2.
uint32_t Major(uint32_t version) {
  return (version >> 22) & 0x7F;
}
uint32_t Minor(uint32_t version) {
  return (version >> 12) & 0x3FF;
}

// Ranks the kinds of device for ChooseDevice, higher being better. Virtual and unknown kinds get
// 1, so a CPU implementation is taken only when nothing else is usable.
int32_t DeviceScore(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      return 3;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      return 0;
    default:
      return 1;
  }
}

}  // namespace

// The object isn't usable until its Start has returned true.
std::unique_ptr<Backend> CreateVkBackend() {
  return std::make_unique<VkBackend>();
}

// After a failed Start the release has already run once, so ReleaseAll has to bear a second call
// and handles that are still null.
VkBackend::~VkBackend() {
  ReleaseAll();
}

// The pointer belongs to the error member and holds until that text changes or the backend is
// destroyed; null means no error was recorded.
const char* VkBackend::StartError() {
  return error.empty() ? nullptr : error.c_str();
}

// Records and logs only. Callers that must also give up what was made use FailCall.
void VkBackend::Fail(const char* call, VkResult result) {
  error = std::string(call) + " failed (" + VkResultName(result) + ")";
  log::Write(log::Severity::kAlways, "vulkan: %s", error.c_str());
}

// Returns false every time, so that a step can report, clean up and leave in a single return
// statement.
bool VkBackend::FailWith(const std::string& reason) {
  error = reason;
  log::Write(log::Severity::kAlways, "vulkan: %s", error.c_str());
  ReleaseAll();
  return false;
}

bool VkBackend::FailCall(const char* call, VkResult result) {
  Fail(call, result);
  ReleaseAll();
  return false;
}

bool VkBackend::Start(uint32_t start_width, uint32_t start_height) {
  // The size is stored first because the shell's render scale is worked out from the height.
  width = start_width;
  height = start_height;
  const VkShellServices& shell = ShellServices();
  render_scale = shell.render_scale != nullptr ? shell.render_scale(height) : 1.0f;
  horizontal_correction = 1.0f;

  const char* failure = nullptr;
  if (!LoadVulkanLoader(&failure))
    return FailWith(failure != nullptr ? failure : "no Vulkan loader");
  VkFunctionTable& vk = Vk();

  // A loader without vkEnumerateInstanceVersion is a 1.0 loader, so the starting value stands and
  // the check below turns it down.
  uint32_t loader_version = VK_API_VERSION_1_0;
  if (vk.vkEnumerateInstanceVersion != nullptr) vk.vkEnumerateInstanceVersion(&loader_version);
  if (loader_version < VK_API_VERSION_1_2) {
    return FailWith("the Vulkan loader is " + std::to_string(Major(loader_version)) + "." +
                    std::to_string(Minor(loader_version)) + ", 1.2 is needed");
  }

  // The surface extensions: the common one, then those the window system names.
  platform::Window* window = app::MainWindow();
  std::vector<std::string> needed{VK_KHR_SURFACE_EXTENSION_NAME};
  // A missing window is let through here and ends the start further down, before a surface is
  // asked for.
  if (window != nullptr) {
    for (std::string& name : platform::Windows().VulkanSurfaceExtensions(window))
      needed.push_back(std::move(name));
  }
  const std::vector<VkExtensionProperties> offered = InstanceExtensions(nullptr);
  // These pointers lead into the strings of the needed list, which therefore must not change or go
  // away until the instance has been created.
  std::vector<const char*> extensions;
  for (const std::string& name : needed) {
    if (!Listed(offered, name.c_str())) return FailWith("the instance has no " + name);
    extensions.push_back(name.c_str());
  }
  // Unlike the surface extensions this one is optional: its absence is kept in the flag and
  // doesn't stop the start.
  colour_space_on = Listed(offered, VK_EXT_SWAPCHAIN_COLOR_SPACE_EXTENSION_NAME);
  if (colour_space_on) extensions.push_back(VK_EXT_SWAPCHAIN_COLOR_SPACE_EXTENSION_NAME);

  std::vector<const char*> layers;
  VkValidationFeaturesEXT features{};
  features.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT;
  // The enum's maximum serves as "no extra feature", which is what any switch value but "sync" and
  // "gpu" leaves in place.
  VkValidationFeatureEnableEXT feature = VK_VALIDATION_FEATURE_ENABLE_MAX_ENUM_EXT;
  bool chain_features = false;
  if (const char* value = ValidationSwitch(); value != nullptr) {
    // A missing layer is only logged; the backend then starts without validation.
    if (!LayerInstalled(kValidationLayer)) {
      log::Write(log::Severity::kAlways,
                 "vulkan: XBE_VK_VALIDATE set, but the validation layer isn't installed (the "
                 "Vulkan SDK)");
    } else {
      layers.push_back(kValidationLayer);
      validation_on = true;
      if (std::strcmp(value, "sync") == 0)
        feature = VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;
      else if (std::strcmp(value, "gpu") == 0)
        feature = VK_VALIDATION_FEATURE_ENABLE_GPU_ASSISTED_EXT;
      // The record needs its extension, which the layer itself offers.
      if (feature != VK_VALIDATION_FEATURE_ENABLE_MAX_ENUM_EXT &&
          Listed(InstanceExtensions(kValidationLayer), VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME)) {
        extensions.push_back(VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME);
        features.enabledValidationFeatureCount = 1;
        // Points at a local, which like the record itself has to live until vkCreateInstance
        // returns.
        features.pEnabledValidationFeatures = &feature;
        chain_features = true;
      }
      log::Write(log::Severity::kAlways, "vulkan: validation layer on (%s)", value);
    }
  }
  // The validation layer brings this extension along, so with the layer on it is enabled without
  // being in the instance's own list.
  debug_utils_on = validation_on || Listed(offered, VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
  if (debug_utils_on) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);

  // The same messenger for the instance's own creation and end, which the messenger made
  // after it cannot see: objects left behind are reported there.
  VkDebugUtilsMessengerCreateInfoEXT messages{};
  messages.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
  messages.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                             VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  messages.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                         VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                         VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  messages.pfnUserCallback = &OnValidationMessage;
  // With validation on, the instance's create info leads to the messenger record and that one to
  // the feature record, so both are seen during creation.
  if (chain_features) messages.pNext = &features;

  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  // Kept in a local because the application record holds only a pointer to its characters.
  const std::string name = GetGameInfo().short_name;
  app.pApplicationName = name.c_str();
  app.pEngineName = "morvex";
  // The backend works to 1.2 even on a newer device, which is why dynamic rendering is taken from
  // its extension.
  app.apiVersion = VK_API_VERSION_1_2;
  VkInstanceCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  if (validation_on)
    create.pNext = &messages;
  else if (chain_features)
    create.pNext = &features;
  create.pApplicationInfo = &app;
  create.enabledLayerCount = static_cast<uint32_t>(layers.size());
  create.ppEnabledLayerNames = layers.data();
  create.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  create.ppEnabledExtensionNames = extensions.data();
  VkResult result = vk.vkCreateInstance(&create, nullptr, &instance);
  if (result != VK_SUCCESS) {
    // After a failed creation the handle can't be relied on, so it is set to null before FailCall
    // releases everything.
    instance = VK_NULL_HANDLE;
    return FailCall("vkCreateInstance", result);
  }

  LoadVulkanInstanceFunctions(instance);
  // A sample of two functions stands for the whole set: without them no device could be found or
  // its functions loaded.
  if (vk.vkEnumeratePhysicalDevices == nullptr || vk.vkGetDeviceProcAddr == nullptr)
    return FailWith("the instance functions could not be loaded");

  if (validation_on && vk.vkCreateDebugUtilsMessengerEXT != nullptr) {
    // The feature record belongs to the instance's creation, so it is unhooked before the create
    // info is used again. If the messenger can't be made, the start continues without it.
    messages.pNext = nullptr;
    if (vk.vkCreateDebugUtilsMessengerEXT(instance, &messages, nullptr, &messenger) != VK_SUCCESS)
      messenger = VK_NULL_HANDLE;
  }

  if (window == nullptr) return FailWith("there is no game window");
  std::string surface_error;
  uint64_t made = 0;
  // The surface has to exist before ChooseDevice, which asks each queue family whether it can
  // present to it. It comes back as a plain 64-bit number and becomes a handle below.
  if (!platform::Windows().CreateVulkanSurface(window, instance, &made, &surface_error))
    return FailWith("SDL_Vulkan_CreateSurface failed (" + surface_error + ")");
  surface = reinterpret_cast<VkSurfaceKHR>(made);

  // Both steps release everything themselves when they fail, so nothing is left to do here.
  if (!ChooseDevice() || !MakeDevice()) return false;

  // The steps run from left to right and the first failure stops the rest. The release for this
  // group is done here, once for whichever step failed.
  if (!MakeSwapchain() || !MakeFrameSlots() || !ChooseDepthFormat() || !MakeSharedObjects() ||
      !texture_cache.MakeFallbackSamplers() || !menu.SetUp()) {
    ReleaseAll();
    return false;
  }

  const settings::Settings& s = settings::Get();
  // The setting is held to 0 to 3 before it is passed on: 7 becomes 3 and -1 becomes 0.
  if (shell.colour_look != nullptr)
    shell.colour_look->store(std::clamp(s.graphics_colour_look, 0, 3));
  samples = ChooseSampleCount();
  StartPipelineWarmUp(*this);

  // Replacing and dumping are separate settings and may both be on. The name "dump" given to the
  // scan is the folder that the dumps below are written to.
  if (s.textures_replace) {
    const std::filesystem::path folder = app::TexturesFolder();
    ScanTexturePack(pack_index, folder, "dump");
    if (!pack_index.entries.empty()) {
      log::Write(log::Severity::kAlways, "texture pack: %zu replacement files under %s",
                 pack_index.entries.size(), folder.string().c_str());
    }
  }
  if (s.textures_dump) {
    log::Write(log::Severity::kAlways, "texture pack: dumping textures to %s",
               (app::TexturesFolder() / "dump").string().c_str());
  }
  log::Write(log::Severity::kAlways, "vulkan: ready");
  if (s.graphics_upscaler != 0) {
    log::Write(log::Severity::kAlways,
               "vulkan: the upscaler setting is ignored (FSR, DLSS and XeSS are Direct3D 12 only)");
  }
  return true;
}

// Looks at every card, logs why an unsuitable one is skipped, and keeps the best of the others in
// physical_device together with the queue family found for it.
bool VkBackend::ChooseDevice() {
  VkFunctionTable& vk = Vk();
  uint32_t count = 0;
  vk.vkEnumeratePhysicalDevices(instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  if (count > 0) vk.vkEnumeratePhysicalDevices(instance, &count, devices.data());
  // The second call may return fewer cards than were counted; the null handles left at the end
  // must not be queried.
  devices.resize(std::min<size_t>(count, devices.size()));
  if (devices.empty()) return FailWith("no Vulkan graphics card");

  // Starts below the lowest score, so that a CPU implementation with score 0 can still be chosen.
  int32_t best = -1;
  std::string first_skip;
  for (VkPhysicalDevice candidate : devices) {
    VkPhysicalDeviceProperties properties{};
    vk.vkGetPhysicalDeviceProperties(candidate, &properties);
    const char* reason = nullptr;
    uint32_t family = 0;
    // The version is checked first, and extensions and queues are only looked up for a card that
    // passes.
    if (properties.apiVersion < VK_API_VERSION_1_2) {
      reason = "Vulkan 1.2 is needed";
    } else {
      const std::vector<VkExtensionProperties> list = DeviceExtensions(candidate);
      if (!Listed(list, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) {
        reason = "no swapchain";
      } else if (!Listed(list, VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME)) {
        reason = "no dynamic rendering (VK_KHR_dynamic_rendering)";
      } else {
        uint32_t family_count = 0;
        vk.vkGetPhysicalDeviceQueueFamilyProperties(candidate, &family_count, nullptr);
        std::vector<VkQueueFamilyProperties> families(family_count);
        vk.vkGetPhysicalDeviceQueueFamilyProperties(candidate, &family_count, families.data());
        families.resize(std::min<size_t>(family_count, families.size()));
        bool found = false;
        // Takes the first family that both draws and presents, because MakeDevice creates a single
        // queue for the two. With graphics only in family 0 and both in family 1, the answer is 1.
        for (uint32_t i = 0; i < families.size() && !found; ++i) {
          if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0) continue;
          VkBool32 presents = VK_FALSE;
          if (vk.vkGetPhysicalDeviceSurfaceSupportKHR(candidate, i, surface, &presents) ==
                  VK_SUCCESS &&
              presents == VK_TRUE) {
            family = i;
            found = true;
          }
        }
        if (!found) reason = "no queue that draws and presents to the game window";
      }
    }
    if (reason != nullptr) {
      log::Write(log::Severity::kAlways, "vulkan: %s skipped: %s", properties.deviceName, reason);
      // Only the first reason is kept for the start error, and it is used if no card is left; the
      // log has them all.
      if (first_skip.empty()) first_skip = std::string(properties.deviceName) + ": " + reason;
      continue;
    }
    const int32_t score = DeviceScore(properties.deviceType);
    // Strictly greater, so among equals the first one listed wins: of two discrete cards the
    // second doesn't replace the first.
    if (score > best) {
      best = score;
      physical_device = candidate;
      queue_family = family;
    }
  }
  if (physical_device == VK_NULL_HANDLE)
    return FailWith(first_skip.empty() ? "no usable graphics card" : first_skip);

  VkPhysicalDeviceProperties properties{};
  vk.vkGetPhysicalDeviceProperties(physical_device, &properties);
  // Vendors pack the driver version in their own ways, so it is printed as raw hexadecimal.
  log::Write(log::Severity::kAlways, "vulkan: %s, Vulkan %u.%u.%u, driver %08X",
             properties.deviceName, Major(properties.apiVersion), Minor(properties.apiVersion),
             properties.apiVersion & 0xFFF, properties.driverVersion);
  // The limits reach the texture cache here, before Start has it make its fallback samplers.
  const SamplerLimits limits = SamplerLimitsFor(properties.limits.maxSamplerAllocationCount);
  texture_cache.SetSamplerLimits(limits.budget, limits.kept);
  log::Write(log::Severity::kAlways,
             "vulkan: limits: %u memory allocations, %u samplers (%u kept for draws)",
             properties.limits.maxMemoryAllocationCount,
             properties.limits.maxSamplerAllocationCount, limits.kept);
  return true;
}

// Asks the chosen card what it supports, turns the answers into flags, then makes the device with
// just those features and their extensions. Code elsewhere can go by the flags instead of asking
// the card again.
bool VkBackend::MakeDevice() {
  VkFunctionTable& vk = Vk();
  VkPhysicalDeviceProperties properties{};
  vk.vkGetPhysicalDeviceProperties(physical_device, &properties);
  const std::vector<VkExtensionProperties> list = DeviceExtensions(physical_device);
  const bool dynamic_listed = Listed(list, VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME);
  const bool bias_listed = Listed(list, "VK_EXT_depth_bias_control");
  // The two extensions count only as a pair: waiting for a present needs the id that the other one
  // attaches to it.
  const bool present_listed = Listed(list, VK_KHR_PRESENT_ID_EXTENSION_NAME) &&
                              Listed(list, VK_KHR_PRESENT_WAIT_EXTENSION_NAME);
  const bool fault_listed = Listed(list, VK_EXT_DEVICE_FAULT_EXTENSION_NAME);

  FeatureChain chain;
  const bool queried = vk.vkGetPhysicalDeviceFeatures2 != nullptr;
  // Without the query function every flag below ends up false and the device is made with no
  // feature chain. A 1.3 card knows the dynamic rendering record even when the extension isn't
  // listed, so the record may be linked, but the flag still wants the extension.
  if (queried) {
    // Asked about: each record only when its extension is listed.
    chain.Link(dynamic_listed || properties.apiVersion >= VK_API_VERSION_1_3, bias_listed,
               present_listed, fault_listed);
    vk.vkGetPhysicalDeviceFeatures2(physical_device, &chain.features);
  }
  // A reference into the chain, not a copy. The second Link empties the records, so every answer
  // has to be read into a flag before it.
  const VkPhysicalDeviceFeatures& core = chain.features.features;
  dynamic_rendering_on = queried && dynamic_listed && chain.dynamic.dynamicRendering == VK_TRUE;
  timeline_semaphores_on = queried && chain.v12.timelineSemaphore == VK_TRUE;
  // Needs both the control itself and the forced UNORM representation; a card with only the first
  // keeps the flag off.
  exact_depth_bias_on = queried && bias_listed && chain.bias.depthBiasControl == VK_TRUE &&
                        chain.bias.leastRepresentableValueForceUnormRepresentation == VK_TRUE;
  present_wait_on = queried && present_listed && chain.present_id.presentId == VK_TRUE &&
                    chain.present_wait.presentWait == VK_TRUE;
  device_fault_on = queried && fault_listed && chain.fault.deviceFault == VK_TRUE;
  sampler_anisotropy_on = queried && core.samplerAnisotropy == VK_TRUE;
  fill_mode_non_solid_on = queried && core.fillModeNonSolid == VK_TRUE;
  precise_occlusion_on = queried && core.occlusionQueryPrecise == VK_TRUE;
  // At least 16 bytes, or more if the card asks for it: a reported 4 gives 16, a reported 256
  // stays 256.
  upload_alignment = std::max<VkDeviceSize>(16, properties.limits.minUniformBufferOffsetAlignment);

  // What is enabled: only the decided features, in the same records emptied.
  chain.Link(dynamic_rendering_on, exact_depth_bias_on, present_wait_on, device_fault_on);
  // Whatever isn't set from here on stays off, since the records were just emptied. Using another
  // feature takes a flag read above as well as a line here.
  chain.features.features.samplerAnisotropy = sampler_anisotropy_on ? VK_TRUE : VK_FALSE;
  chain.features.features.fillModeNonSolid = fill_mode_non_solid_on ? VK_TRUE : VK_FALSE;
  chain.features.features.occlusionQueryPrecise = precise_occlusion_on ? VK_TRUE : VK_FALSE;
  chain.v12.timelineSemaphore = timeline_semaphores_on ? VK_TRUE : VK_FALSE;
  // The swapchain extension needs no check, as ChooseDevice skips cards without it.
  std::vector<const char*> extensions{VK_KHR_SWAPCHAIN_EXTENSION_NAME};
  if (dynamic_rendering_on) {
    chain.dynamic.dynamicRendering = VK_TRUE;
    extensions.push_back(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME);
  }
  if (exact_depth_bias_on) {
    chain.bias.depthBiasControl = VK_TRUE;
    chain.bias.leastRepresentableValueForceUnormRepresentation = VK_TRUE;
    extensions.push_back("VK_EXT_depth_bias_control");
  }
  // Feature bits and extension names are added together, because a feature from an extension may
  // not be enabled without that extension.
  if (present_wait_on) {
    chain.present_id.presentId = VK_TRUE;
    chain.present_wait.presentWait = VK_TRUE;
    extensions.push_back(VK_KHR_PRESENT_ID_EXTENSION_NAME);
    extensions.push_back(VK_KHR_PRESENT_WAIT_EXTENSION_NAME);
  }
  if (device_fault_on) {
    chain.fault.deviceFault = VK_TRUE;
    extensions.push_back(VK_EXT_DEVICE_FAULT_EXTENSION_NAME);
  }

  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queue_info{};
  queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  queue_info.queueFamilyIndex = queue_family;
  queue_info.queueCount = 1;
  queue_info.pQueuePriorities = &priority;
  VkDeviceCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  // The core features travel inside this chain, so pEnabledFeatures has to stay null; Vulkan
  // forbids giving both.
  create.pNext = queried ? &chain.features : nullptr;
  create.queueCreateInfoCount = 1;
  create.pQueueCreateInfos = &queue_info;
  create.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  create.ppEnabledExtensionNames = extensions.data();
  const VkResult result = vk.vkCreateDevice(physical_device, &create, nullptr, &device);
  if (result != VK_SUCCESS) {
    // Makes sure the release in FailCall doesn't take an undefined handle for a device.
    device = VK_NULL_HANDLE;
    return FailCall("vkCreateDevice", result);
  }

  LoadVulkanDeviceFunctions(device);
  // The feature can be on while the function is missing. Clearing the flag keeps code that goes by
  // it from calling a null pointer.
  if (vk.vkWaitForPresentKHR == nullptr) present_wait_on = false;
  // Spot checks of the loaded table, one of them from the swapchain extension, so that a failed
  // load ends here and not at the first frame.
  if (vk.vkCreateSwapchainKHR == nullptr || vk.vkQueueSubmit == nullptr ||
      vk.vkCmdClearColorImage == nullptr || vk.vkCmdPipelineBarrier == nullptr) {
    return FailWith("the device functions could not be loaded");
  }
  // Index 0 is the only queue that was asked for. It belongs to the device and is never destroyed
  // by itself.
  vk.vkGetDeviceQueue(device, queue_family, 0, &queue);
  // Comes last because it is built from the instance, the card and the finished device.
  allocator = MakeVkAllocator(instance, physical_device, device);
  if (allocator == nullptr) return FailWith("the memory allocator could not be made");
  log::Write(log::Severity::kAlways, "vulkan: dynamic rendering %s, timeline semaphores %s",
             dynamic_rendering_on ? "on" : "off (render passes)",
             timeline_semaphores_on ? "on" : "off");
  return true;
}

}  // namespace qv::gpu
