/* The layer's test program: prints what the first device lists and whether a device with
 * VK_EXT_descriptor_indexing enabled can be made, so that a run without the layer and one with
 * it can be compared (scripts/vulkan_layer_test.sh). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vulkan/vulkan.h>

/* Makes a bare instance, takes its first device, and reads the extension list three ways: count
   only, whole, and one entry short. It then tries to create a device with the extension enabled
   and prints all results on one line. Result codes are printed as plain numbers, so 0 stands for
   success. */
static const char kExtension[] = VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME;

int main(void) {
  VkInstanceCreateInfo instance_info;
  memset(&instance_info, 0, sizeof instance_info);
  instance_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  VkInstance instance;
  if (vkCreateInstance(&instance_info, NULL, &instance) != VK_SUCCESS) {
    puts("no instance");
    return 1;
  }
  uint32_t gpus = 1;
  VkPhysicalDevice gpu;
  VkResult listed = vkEnumeratePhysicalDevices(instance, &gpus, &gpu);
  /* With room for one device, VK_INCOMPLETE just means that there are more, so it counts as
     success here. */
  if ((listed != VK_SUCCESS && listed != VK_INCOMPLETE) || gpus == 0) {
    puts("no device");
    return 1;
  }
  uint32_t count = 0;
  vkEnumerateDeviceExtensionProperties(gpu, NULL, &count, NULL);
  VkExtensionProperties* all = calloc(count, sizeof *all);
  VkResult whole = vkEnumerateDeviceExtensionProperties(gpu, NULL, &count, all);
  uint32_t named = 0;
  /* Counts matches instead of stopping at the first, so an extension listed twice shows as 2. */
  for (uint32_t i = 0; i < count; ++i) named += strcmp(all[i].extensionName, kExtension) == 0;
  /* One entry short: the first count - 1 entries and VK_INCOMPLETE. */
  uint32_t short_count = count - 1;
  VkExtensionProperties* part = calloc(count, sizeof *part);
  /* With 101 extensions this asks for 100 and expects 100 back. */
  VkResult cut = vkEnumerateDeviceExtensionProperties(gpu, NULL, &short_count, part);
  /* The count is compared first, so the bytes are compared only when the shortened call filled
     exactly the entries asked for. */
  int same_start = short_count == count - 1 && memcmp(part, all, short_count * sizeof *part) == 0;

  float priority = 1.0f;
  VkDeviceQueueCreateInfo queue;
  /* Zeroing also selects queue family 0, of which one queue is requested. */
  memset(&queue, 0, sizeof queue);
  queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  const char* names[] = {kExtension};
  VkDeviceCreateInfo device_info;
  memset(&device_info, 0, sizeof device_info);
  device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  device_info.queueCreateInfoCount = 1;
  device_info.pQueueCreateInfos = &queue;
  device_info.enabledExtensionCount = 1;
  device_info.ppEnabledExtensionNames = names;
  VkDevice device;
  VkResult made = vkCreateDevice(gpu, &device_info, NULL, &device);
  /* A refused device is a result to print, not an error: the program still ends with 0, and the
     text carries the difference between runs. */
  printf("extensions %u whole %d named %u short %d same-start %d device %d\n", count, whole, named,
         cut, same_start, made);
  /* The handle is valid only after a successful creation, and the device has to go before its
     instance. */
  if (made == VK_SUCCESS) vkDestroyDevice(device, NULL);
  vkDestroyInstance(instance, NULL);
  free(part);
  free(all);
  return 0;
}
