/* A Vulkan layer for the Windows test runs under Wine. Wine 8's Direct3D 12 (vkd3d 1.6)
 * keeps the registry of descriptor heaps it needs to bind a view table only when the device
 * offers VK_EXT_descriptor_indexing; Mesa's lavapipe of Debian 12 does not list it, so every
 * table bind was dropped. The layer lists the extension for a device that lacks it and takes
 * it out of the enabled names again before the device is made, so the driver sees exactly
 * what it offers; every feature it reports stays as it is. On a driver that lists the
 * extension already the layer changes nothing.
 *
 * Written against the loader's layer interface (version 2): the loader negotiates through
 * vkNegotiateLoaderLayerInterfaceVersion and hands each create call the next link in the
 * chain. Instances and physical devices share the loader's dispatch pointer, which is the
 * first word of every dispatchable handle: it is the key of the tables below. */
#include <pthread.h>

#include <stdlib.h>
#include <string.h>
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

/* Sits between the Vulkan loader and the driver and edits two answers, the device extension list
   and the enabled names at device creation. The loader enters through the negotiation function,
   gets the two lookup functions from it, and through them reaches the layer's own entry points;
   other names go to the next link. Creating an instance or device stores its next-link functions
   in a fixed table, and destroying it clears the slot. One mutex guards both tables and is never
   held during a call down the chain. */
#define QV_LAYER_EXPORT __attribute__((visibility("default")))

static const char kExtension[] = VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME;
/* An enum because C needs a constant expression for the size of a file-scope array. It caps the
   live instances and, separately, the live devices at 64; creating one more fails with
   VK_ERROR_INITIALIZATION_FAILED. */
enum { kSlots = 64 };

typedef struct {
  /* NULL marks a free slot, which is what static storage starts with and what the memset on
     removal restores. */
  void* key;
  /* Kept because CreateDevice receives only a physical device, yet needs the instance to look up
     the next vkCreateDevice. */
  VkInstance instance;
  PFN_vkGetInstanceProcAddr next_gipa;
  PFN_vkEnumerateDeviceExtensionProperties next_enumerate;
  PFN_vkDestroyInstance next_destroy;
} InstanceSlot;

typedef struct {
  void* key;
  /* Answers every device-level name that the layer does not handle itself. */
  PFN_vkGetDeviceProcAddr next_gdpa;
  PFN_vkDestroyDevice next_destroy;
} DeviceSlot;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static InstanceSlot instances[kSlots];
static DeviceSlot devices[kSlots];

/* Dereferences the handle, so it must be neither null nor already destroyed. */
static void* Key(const void* handle) {
  return *(void* const*)handle;
}

/* Copies the slot out under the lock, so the caller can go on using it after another thread has
   changed the table. Returns 0 and leaves the output untouched when no slot has the key. */
static int FindInstance(void* key, InstanceSlot* out) {
  int found = 0;
  pthread_mutex_lock(&lock);
  for (int i = 0; i < kSlots; ++i) {
    if (instances[i].key == key) {
      *out = instances[i];
      found = 1;
      break;
    }
  }
  pthread_mutex_unlock(&lock);
  return found;
}

/* Returns just the one pointer that GetDeviceProcAddr needs, or NULL for an unknown device. */
static PFN_vkGetDeviceProcAddr FindDevice(void* key) {
  PFN_vkGetDeviceProcAddr next = NULL;
  pthread_mutex_lock(&lock);
  for (int i = 0; i < kSlots; ++i) {
    if (devices[i].key == key) {
      next = devices[i].next_gdpa;
      break;
    }
  }
  pthread_mutex_unlock(&lock);
  return next;
}

/* The driver's own list below this layer, in memory the caller frees; NULL on failure. */
static VkExtensionProperties* NextExtensions(const InstanceSlot* slot, VkPhysicalDevice gpu,
                                             uint32_t* count) {
  /* The list can grow between the call that counts and the call that fills. VK_INCOMPLETE reports
     that, and the loop starts again with a new count; any other failure ends it. */
  for (;;) {
    *count = 0;
    if (slot->next_enumerate(gpu, NULL, count, NULL) != VK_SUCCESS) return NULL;
    /* One entry more than the driver reports, so that the caller can append the extension without
       reallocating. It also keeps the request from being for zero entries when the driver lists
       nothing. */
    VkExtensionProperties* list = calloc(*count + 1, sizeof *list);
    if (list == NULL) return NULL;
    VkResult result = slot->next_enumerate(gpu, NULL, count, list);
    if (result == VK_SUCCESS) return list;
    free(list);
    if (result != VK_INCOMPLETE) return NULL;
  }
}

static int Lists(const VkExtensionProperties* list, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (strcmp(list[i].extensionName, kExtension) == 0) return 1;
  }
  return 0;
}

static VKAPI_ATTR VkResult VKAPI_CALL
EnumerateDeviceExtensionProperties(VkPhysicalDevice gpu, const char* layer_name, uint32_t* count,
                                   VkExtensionProperties* properties) {
  InstanceSlot slot;
  if (!FindInstance(Key(gpu), &slot)) return VK_ERROR_INITIALIZATION_FAILED;
  /* A named layer's list is not the driver's list, so the question is passed on unedited. */
  if (layer_name != NULL && layer_name[0] != '\0') {
    return slot.next_enumerate(gpu, layer_name, count, properties);
  }
  uint32_t total = 0;
  VkExtensionProperties* list = NextExtensions(&slot, gpu, &total);
  /* Without a list of its own the layer lets the next link answer directly, so the caller gets
     that link's result. */
  if (list == NULL) return slot.next_enumerate(gpu, layer_name, count, properties);
  if (!Lists(list, total)) {
    /* Writes into the spare entry: with 100 driver extensions the list has 101 entries, index 100
       is filled and the total becomes 101. */
    strcpy(list[total].extensionName, kExtension);
    list[total].specVersion = VK_EXT_DESCRIPTOR_INDEXING_SPEC_VERSION;
    ++total;
  }
  VkResult result = VK_SUCCESS;
  /* Follows Vulkan's two-call pattern: without an array only the count is returned. */
  if (properties == NULL) {
    *count = total;
  } else {
    /* This test must come before the count is clamped. With 101 entries in total, room for 40
       yields 40 entries and VK_INCOMPLETE, while room for 200 yields 101, a count of 101 and
       VK_SUCCESS. */
    if (*count < total) result = VK_INCOMPLETE;
    if (*count > total) *count = total;
    memcpy(properties, list, *count * sizeof *list);
  }
  free(list);
  return result;
}

/* Finds and clears the slot within a single hold of the lock, and returns the next destroy
   function for the caller to call once the lock is released. An unknown key gives NULL. */
static PFN_vkDestroyInstance DropInstance(void* key) {
  PFN_vkDestroyInstance next = NULL;
  pthread_mutex_lock(&lock);
  for (int i = 0; i < kSlots; ++i) {
    if (instances[i].key == key) {
      next = instances[i].next_destroy;
      memset(&instances[i], 0, sizeof instances[i]);
      break;
    }
  }
  pthread_mutex_unlock(&lock);
  return next;
}

static VKAPI_ATTR VkResult VKAPI_CALL CreateInstance(const VkInstanceCreateInfo* info,
                                                     const VkAllocationCallbacks* allocator,
                                                     VkInstance* instance) {
  /* The loader puts its link info somewhere in the pNext chain, among structures of other kinds.
     Both the type and the function field must match, since the loader uses the same structure type
     for other purposes too. */
  VkLayerInstanceCreateInfo* chain = (VkLayerInstanceCreateInfo*)info->pNext;
  while (chain != NULL && !(chain->sType == VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO &&
                            chain->function == VK_LAYER_LINK_INFO)) {
    chain = (VkLayerInstanceCreateInfo*)chain->pNext;
  }
  if (chain == NULL || chain->u.pLayerInfo == NULL) return VK_ERROR_INITIALIZATION_FAILED;
  PFN_vkGetInstanceProcAddr next_gipa = chain->u.pLayerInfo->pfnNextGetInstanceProcAddr;
  PFN_vkCreateInstance next_create =
      (PFN_vkCreateInstance)next_gipa(VK_NULL_HANDLE, "vkCreateInstance");
  if (next_create == NULL) return VK_ERROR_INITIALIZATION_FAILED;
  /* The next layer finds its own link where this one found its. */
  chain->u.pLayerInfo = chain->u.pLayerInfo->pNext;
  /* The link must have been advanced by now: the next layer reads the same structure and would
     otherwise be given its own predecessor's entry. */
  VkResult result = next_create(info, allocator, instance);
  if (result != VK_SUCCESS) return result;
  /* The next links are fetched while the instance is whole, as the loader expects. */
  InstanceSlot slot = {Key(*instance), *instance, next_gipa,
                       (PFN_vkEnumerateDeviceExtensionProperties)next_gipa(
                           *instance, "vkEnumerateDeviceExtensionProperties"),
                       (PFN_vkDestroyInstance)next_gipa(*instance, "vkDestroyInstance")};
  int kept = 0;
  pthread_mutex_lock(&lock);
  /* Takes the first free slot; the loop stops as soon as the slot is stored. */
  for (int i = 0; i < kSlots && !kept; ++i) {
    if (instances[i].key == NULL) {
      instances[i] = slot;
      kept = 1;
    }
  }
  pthread_mutex_unlock(&lock);
  if (!kept || slot.next_enumerate == NULL || slot.next_destroy == NULL) {
    /* The entry goes before the instance does; a stale key could otherwise match a later instance
       that has the same dispatch pointer. */
    if (kept) DropInstance(slot.key);
    if (slot.next_destroy != NULL) slot.next_destroy(*instance, allocator);
    *instance = VK_NULL_HANDLE;
    return VK_ERROR_INITIALIZATION_FAILED;
  }
  return VK_SUCCESS;
}

static VKAPI_ATTR void VKAPI_CALL DestroyInstance(VkInstance instance,
                                                  const VkAllocationCallbacks* allocator) {
  if (instance == VK_NULL_HANDLE) return;
  /* The key is read from the handle's memory, so this has to happen before the instance is
     destroyed. */
  PFN_vkDestroyInstance next_destroy = DropInstance(Key(instance));
  if (next_destroy != NULL) next_destroy(instance, allocator);
}

static VKAPI_ATTR VkResult VKAPI_CALL CreateDevice(VkPhysicalDevice gpu,
                                                   const VkDeviceCreateInfo* info,
                                                   const VkAllocationCallbacks* allocator,
                                                   VkDevice* device) {
  VkLayerDeviceCreateInfo* chain = (VkLayerDeviceCreateInfo*)info->pNext;
  while (chain != NULL && !(chain->sType == VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO &&
                            chain->function == VK_LAYER_LINK_INFO)) {
    chain = (VkLayerDeviceCreateInfo*)chain->pNext;
  }
  InstanceSlot slot;
  /* The physical device carries its instance's key, so this finds the slot that CreateInstance
     stored. */
  if (chain == NULL || chain->u.pLayerInfo == NULL || !FindInstance(Key(gpu), &slot)) {
    return VK_ERROR_INITIALIZATION_FAILED;
  }
  PFN_vkGetInstanceProcAddr next_gipa = chain->u.pLayerInfo->pfnNextGetInstanceProcAddr;
  PFN_vkGetDeviceProcAddr next_gdpa = chain->u.pLayerInfo->pfnNextGetDeviceProcAddr;
  /* vkCreateDevice is an instance-level function, so it is looked up through the instance and not
     through the device lookup. */
  PFN_vkCreateDevice next_create = (PFN_vkCreateDevice)next_gipa(slot.instance, "vkCreateDevice");
  if (next_create == NULL) return VK_ERROR_INITIALIZATION_FAILED;
  chain->u.pLayerInfo = chain->u.pLayerInfo->pNext;

  /* The name is taken out only when this layer put it in the list. */
  uint32_t total = 0;
  VkExtensionProperties* offered = NextExtensions(&slot, gpu, &total);
  /* If the driver's list could not be read, the extension counts as the driver's own and the names
     go down unchanged. */
  int driver_has_it = offered == NULL || Lists(offered, total);
  free(offered);
  /* A shallow copy, as the caller's struct is const. Its pNext still leads to the loader's chain,
     so the next layer sees the link advanced above. */
  VkDeviceCreateInfo changed = *info;
  const char** names = NULL;
  if (!driver_has_it && info->enabledExtensionCount > 0) {
    /* Sized for the case in which no name is removed. Only the array is new; the strings stay the
       caller's. */
    names = calloc(info->enabledExtensionCount, sizeof *names);
    if (names == NULL) return VK_ERROR_OUT_OF_HOST_MEMORY;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
      /* The other names keep their order. Two enabled names with the extension among them leave a
         kept count of 1. */
      if (strcmp(info->ppEnabledExtensionNames[i], kExtension) != 0) {
        names[kept++] = info->ppEnabledExtensionNames[i];
      }
    }
    changed.enabledExtensionCount = kept;
    changed.ppEnabledExtensionNames = names;
  }
  VkResult result = next_create(gpu, &changed, allocator, device);
  /* The array only has to last for the create call; free accepts the NULL of the unchanged case. */
  free(names);
  if (result != VK_SUCCESS) return result;
  DeviceSlot made = {Key(*device), next_gdpa,
                     (PFN_vkDestroyDevice)next_gdpa(*device, "vkDestroyDevice")};
  int kept = 0;
  pthread_mutex_lock(&lock);
  /* Without a next destroy function the loop body never runs, so a device that could not be torn
     down later is not stored and the call fails. */
  for (int i = 0; i < kSlots && !kept && made.next_destroy != NULL; ++i) {
    if (devices[i].key == NULL) {
      devices[i] = made;
      kept = 1;
    }
  }
  pthread_mutex_unlock(&lock);
  if (!kept) {
    /* With no free slot, the finished device is destroyed again rather than handed out without an
       entry. */
    if (made.next_destroy != NULL) made.next_destroy(*device, allocator);
    *device = VK_NULL_HANDLE;
    return VK_ERROR_INITIALIZATION_FAILED;
  }
  return VK_SUCCESS;
}

static VKAPI_ATTR void VKAPI_CALL DestroyDevice(VkDevice device,
                                                const VkAllocationCallbacks* allocator) {
  if (device == VK_NULL_HANDLE) return;
  /* Read before the device is destroyed, because the key lies in the memory behind the handle. */
  void* key = Key(device);
  PFN_vkDestroyDevice next_destroy = NULL;
  pthread_mutex_lock(&lock);
  for (int i = 0; i < kSlots; ++i) {
    if (devices[i].key == key) {
      next_destroy = devices[i].next_destroy;
      memset(&devices[i], 0, sizeof devices[i]);
      break;
    }
  }
  pthread_mutex_unlock(&lock);
  if (next_destroy != NULL) next_destroy(device, allocator);
}

/* Declared ahead because Own returns its address while it calls Own in turn. */
static VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetDeviceProcAddr(VkDevice device,
                                                                  const char* name);

/* The device-level names the layer answers, shared by both lookups, so that vkDestroyDevice clears
   the table slot whichever lookup it was fetched through. */
static PFN_vkVoidFunction Own(const char* name) {
  if (strcmp(name, "vkGetDeviceProcAddr") == 0) return (PFN_vkVoidFunction)GetDeviceProcAddr;
  if (strcmp(name, "vkDestroyDevice") == 0) return (PFN_vkVoidFunction)DestroyDevice;
  return NULL;
}

static VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetDeviceProcAddr(VkDevice device,
                                                                  const char* name) {
  PFN_vkVoidFunction own = Own(name);
  if (own != NULL) return own;
  PFN_vkGetDeviceProcAddr next = FindDevice(Key(device));
  return next != NULL ? next(device, name) : NULL;
}

static VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetInstanceProcAddr(VkInstance instance,
                                                                    const char* name) {
  /* Returns itself, so that later lookups through the returned pointer still pass through the
     layer. */
  if (strcmp(name, "vkGetInstanceProcAddr") == 0) {
    return (PFN_vkVoidFunction)GetInstanceProcAddr;
  }
  /* This has to be answered before the null-instance check below, since no instance exists when it
     is asked for. */
  if (strcmp(name, "vkCreateInstance") == 0) return (PFN_vkVoidFunction)CreateInstance;
  if (strcmp(name, "vkDestroyInstance") == 0) return (PFN_vkVoidFunction)DestroyInstance;
  if (strcmp(name, "vkCreateDevice") == 0) return (PFN_vkVoidFunction)CreateDevice;
  if (strcmp(name, "vkEnumerateDeviceExtensionProperties") == 0) {
    return (PFN_vkVoidFunction)EnumerateDeviceExtensionProperties;
  }
  PFN_vkVoidFunction own = Own(name);
  if (own != NULL) return own;
  if (instance == VK_NULL_HANDLE) return NULL;
  InstanceSlot slot;
  if (!FindInstance(Key(instance), &slot)) return NULL;
  /* Every other name is resolved by the next link, which skips this layer on later calls. */
  return slot.next_gipa(instance, name);
}

/* The export attribute keeps this entry point visible even in a library built with hidden
   visibility, as the loader finds it by name. */
QV_LAYER_EXPORT VKAPI_ATTR VkResult VKAPI_CALL
vkNegotiateLoaderLayerInterfaceVersion(VkNegotiateLayerInterface* version) {
  if (version == NULL || version->sType != LAYER_NEGOTIATE_INTERFACE_STRUCT) {
    return VK_ERROR_INITIALIZATION_FAILED;
  }
  /* The number arrives as the highest version the loader supports and leaves as the one to use: 5
     becomes 2, while 1 is refused. */
  if (version->loaderLayerInterfaceVersion < 2) return VK_ERROR_INITIALIZATION_FAILED;
  version->loaderLayerInterfaceVersion = 2;
  version->pfnGetInstanceProcAddr = GetInstanceProcAddr;
  version->pfnGetDeviceProcAddr = GetDeviceProcAddr;
  /* NULL says that the layer has no lookup of its own for physical-device functions. */
  version->pfnGetPhysicalDeviceProcAddr = NULL;
  return VK_SUCCESS;
}
