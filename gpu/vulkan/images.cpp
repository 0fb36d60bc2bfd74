// Image memory and the small images of the backend, the GPU wait with its 10-s rule, and
// the one path that ends the program when the device is lost.

#include <algorithm>
#include <vector>

#include "base/fatal_exit.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/report.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// Shared by every image of the backend, so a card that is out of memory doesn't fill the log.
log::LineBudget image_memory_failures{4};

// In nanoseconds, so one wait lasts at most 2 s before the loop gets to count it.
constexpr uint64_t kWaitSlice = 2000000000ull;
// Five slices: 10 s.
constexpr int kSlicesBeforeWarning = 5;
// Applied to addresses and driver entries separately.
constexpr size_t kFaultLines = 8;

constexpr char kLostMessage[] =
    "The graphics driver stopped responding. This can happen when the graphics card is asked "
    "for more than it can do: try a lower Render resolution, Anti-aliasing off, or a lower "
    "frame rate. Updating the graphics driver may also help; the log has the details.";

}  // namespace

// Returns with *allocation null on failure, so the caller can pass the picture to ReleasePicture
// without freeing anything twice.
bool VkBackend::AllocateImageMemory(VkImage image, VkAllocation** allocation) {
  *allocation = nullptr;
  // A missing allocator takes the same path as a failed allocation, log line included.
  const VkResult result = allocator != nullptr ? allocator->AllocateImageMemory(image, allocation)
                                               : VK_ERROR_INITIALIZATION_FAILED;
  if (result == VK_SUCCESS) return true;
  // The allocator has given back what it got.
  *allocation = nullptr;
  if (image_memory_failures.Take()) {
    log::Write(log::Severity::kInfo, "vulkan: an image's memory could not be allocated (%s)",
               VkResultName(result));
  }
  return false;
}

// Makes image, memory and view in that order and fills the picture's fields only once all three
// exist. On failure the picture comes back empty. The image starts in the undefined layout, so the
// caller has to move it to a usable one first.
bool VkBackend::MakeImage(VkPicture& picture, const VkImageCreateInfo& info,
                          VkImageViewType view_type, VkImageAspectFlags aspect) {
  // What the picture held is destroyed at once. A caller whose old image may still be read by
  // recorded commands has to hand it to ReleaseLater first.
  ReleasePicture(picture);
  if (device == VK_NULL_HANDLE) return false;
  VkFunctionTable& vk = Vk();
  if (vk.vkCreateImage(device, &info, nullptr, &picture.image) != VK_SUCCESS) {
    picture.image = VK_NULL_HANDLE;
    return false;
  }
  if (!AllocateImageMemory(picture.image, &picture.allocation)) {
    ReleasePicture(picture);
    return false;
  }
  VkImageViewCreateInfo view{};
  view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  view.image = picture.image;
  view.viewType = view_type;
  view.format = info.format;
  // The view covers every mip level and layer of the image.
  view.subresourceRange = {aspect, 0, info.mipLevels, 0, info.arrayLayers};
  if (vk.vkCreateImageView(device, &view, nullptr, &picture.view) != VK_SUCCESS) {
    picture.view = VK_NULL_HANDLE;
    ReleasePicture(picture);
    return false;
  }
  picture.layout = VK_IMAGE_LAYOUT_UNDEFINED;
  picture.width = info.extent.width;
  picture.height = info.extent.height;
  picture.levels = info.mipLevels;
  picture.layers = info.arrayLayers;
  return true;
}

// Makes a 1 x 1 picture and records its clear into the frame's commands: colour to zero, depth to
// 1. It can be sampled by commands recorded after this, but its contents exist only once those
// commands run.
bool VkBackend::MakeEmptyImage(VkPicture& picture, VkImageType type, VkImageViewType view_type,
                               VkFormat format, uint32_t layers) {
  // Only the backend's own depth format counts as depth; another format is cleared as colour.
  const bool depth = format == depth_format;
  // Transfer source too, so that captures and tests can read them back.
  const PictureKind kind = view_type == VK_IMAGE_VIEW_TYPE_CUBE ? PictureKind::kCube
                           : type == VK_IMAGE_TYPE_3D           ? PictureKind::kVolume
                                                                : PictureKind::kFlat;
  VkImageCreateInfo info =
      PictureInfo(format, 1, 1,
                  VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                      VK_IMAGE_USAGE_SAMPLED_BIT,
                  {.kind = kind});
  info.arrayLayers = layers;
  if (!MakeImage(picture, info, view_type,
                 depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT))
    return false;
  VkCommandBuffer commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) {
    // Nothing has been recorded for the image yet, so it can be destroyed right away.
    ReleasePicture(picture);
    return false;
  }
  // Clears of images and these layout changes aren't allowed inside a rendering scope.
  EndRendering();
  VkFunctionTable& vk = Vk();
  // The barrier and the clear name both depth and stencil, while the view above names depth alone,
  // because a view that is sampled may show just one of the two.
  const VkImageSubresourceRange range{
      depth ? VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT}
            : VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT},
      0, 1, 0, layers};
  // The undefined old layout drops the contents, which is fine as the clear writes all of them.
  RecordImageBarrier(commands, picture.image, range, VK_IMAGE_LAYOUT_UNDEFINED,
                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  if (depth) {
    const VkClearDepthStencilValue value{1.0f, 0};
    vk.vkCmdClearDepthStencilImage(commands, picture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                   &value, 1, &range);
  } else {
    const VkClearColorValue value{};
    vk.vkCmdClearColorImage(commands, picture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value,
                            1, &range);
  }
  RecordImageBarrier(commands, picture.image, range, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  // RecordImageBarrier is given the bare image, so the layout kept in the picture is set by hand.
  picture.layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  return true;
}

// Destroys at once, so the GPU must be done with the picture. Any part may be missing, which lets
// MakeImage use it to undo a half-made picture. Without a device only the fields are reset.
void VkBackend::ReleasePicture(VkPicture& picture) {
  VkFunctionTable& vk = Vk();
  if (device != VK_NULL_HANDLE) {
    if (picture.view != VK_NULL_HANDLE) {
      // A cached descriptor set may name the view.
      slots[current_slot].set_cache.clear();
      // View, image and memory go in the reverse of the order they were made.
      vk.vkDestroyImageView(device, picture.view, nullptr);
    }
    if (picture.image != VK_NULL_HANDLE) vk.vkDestroyImage(device, picture.image, nullptr);
    if (picture.allocation != nullptr && allocator != nullptr) allocator->Free(picture.allocation);
  }
  // With the handles cleared, a second release does nothing.
  picture = VkPicture{};
}

// A slow GPU is waited for without limit; only an error ends the loop otherwise. False means the
// device is lost.
bool VkBackend::WaitFence(VkFence fence, const char* label) {
  VkFunctionTable& vk = Vk();
  int timeouts = 0;
  for (;;) {
    const VkResult result = vk.vkWaitForFences(device, 1, &fence, VK_TRUE, kWaitSlice);
    if (result == VK_SUCCESS) return true;
    if (result != VK_TIMEOUT) {
      DeviceLost(label, result);
      return false;
    }
    // The equality makes it one warning a wait: with 12 timeouts it is written at the fifth and
    // not again.
    if (++timeouts == kSlicesBeforeWarning) {
      log::Write(log::Severity::kWarn,
                 "vulkan: the GPU has been busy with one frame for 10 s (still waiting)");
    }
  }
}

void VkBackend::LogDeviceFault() {
  VkFunctionTable& vk = Vk();
  if (!device_fault_on || vk.vkGetDeviceFaultInfoEXT == nullptr) return;
  VkDeviceFaultCountsEXT counts{};
  counts.sType = VK_STRUCTURE_TYPE_DEVICE_FAULT_COUNTS_EXT;
  // With no info struct the call only reports how many entries there are, which sizes the two
  // arrays.
  if (vk.vkGetDeviceFaultInfoEXT(device, &counts, nullptr) != VK_SUCCESS) return;
  std::vector<VkDeviceFaultAddressInfoEXT> addresses(counts.addressInfoCount);
  std::vector<VkDeviceFaultVendorInfoEXT> vendors(counts.vendorInfoCount);
  // No buffer is given for the driver's binary dump, so its size must be zero for the second call.
  counts.vendorBinarySize = 0;
  VkDeviceFaultInfoEXT info{};
  info.sType = VK_STRUCTURE_TYPE_DEVICE_FAULT_INFO_EXT;
  info.pAddressInfos = addresses.empty() ? nullptr : addresses.data();
  info.pVendorInfos = vendors.empty() ? nullptr : vendors.data();
  const VkResult result = vk.vkGetDeviceFaultInfoEXT(device, &counts, &info);
  // An incomplete answer still holds entries worth logging.
  if (result != VK_SUCCESS && result != VK_INCOMPLETE) return;
  // The text is printed as a C string, so it is ended here whatever the driver wrote.
  info.description[sizeof(info.description) - 1] = '\0';
  log::Write(log::Severity::kError, "vulkan: device fault: %s", info.description);
  // The second call may write fewer entries than the first announced, so the count is checked
  // against the array as well. With 12 entries the limit of eight decides.
  const size_t address_lines =
      std::min({addresses.size(), size_t{counts.addressInfoCount}, kFaultLines});
  for (size_t i = 0; i < address_lines; ++i) {
    log::Write(log::Severity::kError,
               "vulkan: device fault address %016llX (type %d, precision %llu)",
               static_cast<unsigned long long>(addresses[i].reportedAddress),
               static_cast<int>(addresses[i].addressType),
               static_cast<unsigned long long>(addresses[i].addressPrecision));
  }
  const size_t vendor_lines =
      std::min({vendors.size(), size_t{counts.vendorInfoCount}, kFaultLines});
  for (size_t i = 0; i < vendor_lines; ++i) {
    vendors[i].description[sizeof(vendors[i].description) - 1] = '\0';
    log::Write(log::Severity::kError, "vulkan: device fault (driver): %s, code %llu, data %llu",
               vendors[i].description, static_cast<unsigned long long>(vendors[i].vendorFaultCode),
               static_cast<unsigned long long>(vendors[i].vendorFaultData));
  }
}

void VkBackend::DeviceLost(const char* label, VkResult result) {
  // Set before anything else is done, so a second report, also one raised on the way out, writes
  // nothing and doesn't exit again.
  if (device_lost) return;
  device_lost = true;
  log::Write(log::Severity::kError, "vulkan: the graphics device was lost (%s: %s)", label,
             VkResultName(result));
  // Has to come before the exit, while the device can still be asked.
  LogDeviceFault();
  app::FatalExit(6, kLostMessage);
}

}  // namespace qv::gpu
