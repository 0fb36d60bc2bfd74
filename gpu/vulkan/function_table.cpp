/*
 * Loads the Vulkan loader at run time and fills one process-wide table in steps that build on each
 * other. The loader gives vkGetInstanceProcAddr and the global entries; the instance step fetches
 * vkGetDeviceProcAddr among others, and the device step fetches through that. Running a later step
 * again overwrites its entries, so the table serves the last instance and device it was given.
 */
#include "gpu/vulkan/function_table.h"

#include "platform/dynamic_library.h"

namespace qv::gpu {
namespace {

// Static arrays, so a reason handed to a caller stays valid for the whole process.
constexpr char kMissingLoader[] =
    "libvulkan.so.1 isn't installed (the graphics driver has no Vulkan)";
constexpr char kNoGetInstanceProcAddr[] = "the Vulkan loader has no vkGetInstanceProcAddr";
constexpr char kNoCreateInstance[] = "the Vulkan loader has no vkCreateInstance";

struct LoaderState {
  bool tried = false;
  bool loaded = false;
  const char* failure = nullptr;
  const char* module_name = "libvulkan.so.1";
  int loads = 0;
  // Kept apart from the table so that a test's override can be undone.
  PFN_vkGetInstanceProcAddr loader_get = nullptr;
};

LoaderState& Loader() {
  // Never deleted, so it can still be used while static objects are destroyed at exit.
  static LoaderState* state = new LoaderState();
  return *state;
}

void FetchGlobalEntries(VkFunctionTable& t) {
#define QV_VK_FETCH(name) \
  t.name = reinterpret_cast<PFN_##name>(t.vkGetInstanceProcAddr(VK_NULL_HANDLE, #name));
  QV_VK_GLOBAL_ENTRIES(QV_VK_FETCH)
#undef QV_VK_FETCH
}

}  // namespace

VkFunctionTable& Vk() {
  static VkFunctionTable* table = new VkFunctionTable();
  return *table;
}

bool LoadVulkanLoader(const char** failure) {
  LoaderState& state = Loader();
  if (!state.tried) {
    // Set before the attempt, so a failed load is not tried again either.
    state.tried = true;
    ++state.loads;
    VkFunctionTable& t = Vk();
    platform::DynamicLibrary* module = platform::LoadDynamicLibrary(state.module_name);
    if (module == nullptr) {
      state.failure = kMissingLoader;
    } else {
      t.loader_module = module;
      state.loader_get = reinterpret_cast<PFN_vkGetInstanceProcAddr>(
          platform::LibraryEntry(module, "vkGetInstanceProcAddr"));
      t.vkGetInstanceProcAddr = state.loader_get;
      if (t.vkGetInstanceProcAddr == nullptr) {
        state.failure = kNoGetInstanceProcAddr;
      } else {
        FetchGlobalEntries(t);
        // The other global entries may be null; only this one is required.
        if (t.vkCreateInstance == nullptr)
          state.failure = kNoCreateInstance;
        else
          state.loaded = true;
      }
    }
  }
  if (!state.loaded && failure != nullptr) *failure = state.failure;
  return state.loaded;
}

void LoadVulkanInstanceFunctions(VkInstance instance) {
  VkFunctionTable& t = Vk();
  t.instance = instance;
#define QV_VK_FETCH(name)                     \
  t.name = t.vkGetInstanceProcAddr == nullptr \
               ? nullptr                      \
               : reinterpret_cast<PFN_##name>(t.vkGetInstanceProcAddr(instance, #name));
  QV_VK_INSTANCE_ENTRIES(QV_VK_FETCH)
#undef QV_VK_FETCH
}

void LoadVulkanDeviceFunctions(VkDevice device) {
  VkFunctionTable& t = Vk();
// There is no null check here, unlike in the instance step, so that step must have run first.
#define QV_VK_FETCH(name) \
  t.name = reinterpret_cast<PFN_##name>(t.vkGetDeviceProcAddr(device, #name));
  QV_VK_DEVICE_ENTRIES(QV_VK_FETCH)
#undef QV_VK_FETCH
}

PFN_vkVoidFunction VkImGuiFunctionLookup(const char* name, void* instance) {
  VkFunctionTable& t = Vk();
  if (t.vkGetInstanceProcAddr == nullptr) return nullptr;
  VkInstance from = instance != nullptr ? static_cast<VkInstance>(instance) : t.instance;
  return t.vkGetInstanceProcAddr(from, name);
}

void SetVulkanLoaderNameForTest(const char* name) {
  // Has an effect only before the first load, since later calls don't read the name.
  Loader().module_name = name;
}

int VulkanLoaderLoadsForTest() {
  return Loader().loads;
}

void OverrideInstanceProcAddrForTest(PFN_vkGetInstanceProcAddr get) {
  VkFunctionTable& t = Vk();
  t.vkGetInstanceProcAddr = get != nullptr ? get : Loader().loader_get;
  // Instance and device entries keep their old pointers until their own steps run again.
  if (t.vkGetInstanceProcAddr != nullptr) FetchGlobalEntries(t);
}

PFN_vkGetInstanceProcAddr LoaderInstanceProcAddr() {
  return Loader().loader_get;
}

}  // namespace qv::gpu
