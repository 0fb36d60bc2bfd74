// The swapchain of the game window: size, image count, colour format and HDR, present
// mode, one view and one semaphore per image.

#include <cstdlib>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/main_window.h"
#include "base/settings/settings.h"
#include "gpu/vulkan/choices.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/vk_backend.h"
#include "platform/window_system.h"

namespace qv::gpu {
namespace {

// Both budgets live at file scope, so remaking the swapchain does not start them afresh.
log::LineBudget no_scrgb_lines{1};
log::LineBudget screen_not_hdr_lines{1};

// What the screen tells of HDR. Linux has no source for it: never HDR, no luminance read.
struct ScreenHdr {
  bool hdr = false;
  float peak_nits = 0.0f;
};
ScreenHdr ReadScreenHdr() {
  return {};
}

const char* PresentModeName(VkPresentModeKHR mode) {
  switch (mode) {
    case VK_PRESENT_MODE_MAILBOX_KHR:
      return "mailbox";
    case VK_PRESENT_MODE_IMMEDIATE_KHR:
      return "immediate";
    // FIFO and any other mode not named above are reported as v-sync.
    default:
      return "v-sync";
  }
}

}  // namespace

// Destroys the views and semaphores of the current swapchain and then the given handle. The member
// swapchain is not touched, so callers set it to null afterwards.
void VkBackend::ReleaseSwapchain(VkSwapchainKHR old) {
  VkFunctionTable& vk = Vk();
  if (device != VK_NULL_HANDLE) {
    for (VkSemaphore s : swapchain_semaphores)
      if (s != VK_NULL_HANDLE && vk.vkDestroySemaphore != nullptr)
        vk.vkDestroySemaphore(device, s, nullptr);
    // Views go before the swapchain because they refer to its images. The images belong to the
    // swapchain and go with it, so they are merely dropped from their list.
    for (VkImageView v : swapchain_views)
      if (v != VK_NULL_HANDLE && vk.vkDestroyImageView != nullptr)
        vk.vkDestroyImageView(device, v, nullptr);
    if (old != VK_NULL_HANDLE && vk.vkDestroySwapchainKHR != nullptr)
      vk.vkDestroySwapchainKHR(device, old, nullptr);
  }
  // The lists are emptied even without a device, so no stale handle is left for the next
  // swapchain.
  swapchain_semaphores.clear();
  swapchain_views.clear();
  swapchain_images.clear();
}

// Builds the swapchain anew from the present window, settings and surface, replacing the one in
// place. True does not mean that a swapchain exists: with the window gone or an extent of zero the
// call succeeds and leaves the handle null. False means a failure that has been reported.
bool VkBackend::MakeSwapchain() {
  VkFunctionTable& vk = Vk();
  platform::Window* window = app::MainWindow();
  VkSurfaceCapabilitiesKHR caps{};
  VkResult result = vk.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical_device, surface, &caps);
  int32_t client_width = 0, client_height = 0;
  const bool window_alive =
      window != nullptr && platform::Windows().ClientSize(window, &client_width, &client_height);
  // A lost surface counts as a normal end only when the window is gone too; with the window still
  // there it falls through to the failure below.
  if (result == VK_ERROR_SURFACE_LOST_KHR && !window_alive) {
    ReleaseSwapchain(swapchain);
    swapchain = VK_NULL_HANDLE;
    extent_width = extent_height = 0;
    return true;
  }
  if (result != VK_SUCCESS) {
    Fail("vkGetPhysicalDeviceSurfaceCapabilitiesKHR", result);
    return false;
  }

  const VkExtent2D extent = SwapchainExtent(caps, client_width, client_height);
  // Vulkan allows no swapchain with a side of zero, as a minimised window may report, so the old
  // one is released and the extent is recorded as it is.
  if (extent.width == 0 || extent.height == 0) {
    ReleaseSwapchain(swapchain);
    swapchain = VK_NULL_HANDLE;
    extent_width = extent.width;
    extent_height = extent.height;
    return true;
  }
  // The create call below asks for transfer destination use, which is valid only if the surface
  // offers it.
  if ((caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT) == 0) {
    error = "the swapchain images can't be cleared (no transfer destination use)";
    log::Write(log::Severity::kAlways, "vulkan: %s", error.c_str());
    return false;
  }

  const settings::Settings& s = settings::Get();
  // Read again on each call, so a changed HDR setting takes effect when the swapchain is next
  // made.
  hdr_wanted = s.graphics_hdr;
  const ScreenHdr screen = hdr_wanted && colour_space_on ? ReadScreenHdr() : ScreenHdr{};
  // The environment variable is tested for presence alone; its value plays no part.
  const bool attempted = HdrAttempted(hdr_wanted, colour_space_on, screen.hdr,
                                      std::getenv("XBE_HDR_FORCE") != nullptr);

  uint32_t count = 0;
  // The first call asks for the number of formats, the second fills the list.
  vk.vkGetPhysicalDeviceSurfaceFormatsKHR(physical_device, surface, &count, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(count);
  if (count > 0)
    vk.vkGetPhysicalDeviceSurfaceFormatsKHR(physical_device, surface, &count, formats.data());
  // The second call may return fewer formats than announced; the minimum cuts the unfilled entries
  // and cannot add blank ones.
  formats.resize(std::min<size_t>(count, formats.size()));
  if (formats.empty()) {
    error = "the window has no surface formats";
    log::Write(log::Severity::kAlways, "vulkan: %s", error.c_str());
    return false;
  }
  const SurfaceChoice choice = ChooseSurfaceFormat(formats, attempted);
  if (choice.hdr) {
    // hdr_on still holds the state of the previous swapchain, so the line is written when HDR
    // turns on and not again on each resize.
    if (!hdr_on) {
      log::Write(log::Severity::kAlways,
                 "vulkan: HDR on (the screen reports a peak of %.0f nits; highlights up to %u, "
                 "paper white %u)",
                 static_cast<double>(screen.peak_nits), static_cast<uint32_t>(s.graphics_hdr_peak),
                 static_cast<uint32_t>(s.graphics_hdr_paper_white));
    }
  } else if (attempted) {
    // HDR was tried, but the surface offered no format for it.
    if (no_scrgb_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "vulkan: HDR could not be set up on this screen (no scRGB format): the normal "
                 "picture");
    }
  } else if (hdr_wanted) {
    // HDR is wanted in the settings but was not even tried.
    if (screen_not_hdr_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "vulkan: HDR is on in the settings, but this screen has HDR off (or none): the "
                 "normal picture");
    }
  }
  // Has to come after the messages above, which compare the new choice with the old state.
  hdr_on = choice.hdr;
  surface_format = choice.format.format;
  colour_space = choice.format.colorSpace;

  uint32_t mode_count = 0;
  vk.vkGetPhysicalDeviceSurfacePresentModesKHR(physical_device, surface, &mode_count, nullptr);
  std::vector<VkPresentModeKHR> modes(mode_count);
  if (mode_count > 0)
    vk.vkGetPhysicalDeviceSurfacePresentModesKHR(physical_device, surface, &mode_count,
                                                 modes.data());
  modes.resize(std::min<size_t>(mode_count, modes.size()));
  const VkShellServices& shell = ShellServices();
  // The hook is optional; when it is not set, the clock counts as not fast.
  const bool fast = shell.guest_clock_fast != nullptr && shell.guest_clock_fast();
  // Also writes vsync_in_force, so the member follows the mode chosen here.
  const VkPresentModeKHR mode = ChoosePresentMode(s.display_vsync, fast, modes, &vsync_in_force);

  VkSwapchainCreateInfoKHR create{};
  create.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  create.surface = surface;
  create.minImageCount = SwapchainImageCount(caps);
  create.imageFormat = surface_format;
  create.imageColorSpace = colour_space;
  create.imageExtent = extent;
  create.imageArrayLayers = 1;
  create.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  create.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // No rotation is asked for where the surface allows that; otherwise its current transform is
  // kept, which it supports by definition.
  create.preTransform = (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0
                            ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                            : caps.currentTransform;
  const VkCompositeAlphaFlagBitsKHR alphas[] = {
      VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
      VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR};
  create.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // The first supported entry in list order wins: a surface with inherit and pre-multiplied gets
  // inherit. Opaque stays if none matches.
  for (VkCompositeAlphaFlagBitsKHR alpha : alphas) {
    if ((caps.supportedCompositeAlpha & alpha) != 0) {
      create.compositeAlpha = alpha;
      break;
    }
  }
  create.presentMode = mode;
  create.clipped = VK_TRUE;
  // Handing over the old swapchain lets the driver reuse its resources; on the first call it is
  // null, which Vulkan allows.
  create.oldSwapchain = swapchain;
  VkSwapchainKHR made = VK_NULL_HANDLE;
  result = vk.vkCreateSwapchainKHR(device, &create, nullptr, &made);
  // Released before the result is looked at, because Vulkan retires the old swapchain even when
  // creating the new one fails. It must not go earlier, since the create call refers to it.
  ReleaseSwapchain(swapchain);
  swapchain = VK_NULL_HANDLE;
  if (result != VK_SUCCESS) {
    Fail("vkCreateSwapchainKHR", result);
    return false;
  }

  swapchain = made;
  first_present_id = 0;
  extent_width = extent.width;
  extent_height = extent.height;
  uint32_t image_count = 0;
  // The driver may make more images than the minimum asked for, so the real number is read back
  // and sizes the views and semaphores.
  vk.vkGetSwapchainImagesKHR(device, swapchain, &image_count, nullptr);
  swapchain_images.resize(image_count);
  vk.vkGetSwapchainImagesKHR(device, swapchain, &image_count, swapchain_images.data());
  swapchain_images.resize(image_count);
  for (VkImage image : swapchain_images) {
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = surface_format;
    // The colour part of the single mip level and single layer.
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView made_view = VK_NULL_HANDLE;
    result = vk.vkCreateImageView(device, &view, nullptr, &made_view);
    if (result != VK_SUCCESS) {
      Fail("vkCreateImageView (swapchain)", result);
      return false;
    }
    // Added one at a time, so that after a failure halfway the list holds exactly the views that
    // exist and ReleaseSwapchain can destroy them.
    swapchain_views.push_back(made_view);
  }
  // Semaphore i belongs to image i, as the list is filled in the order of the images.
  for (size_t i = 0; i < swapchain_images.size(); ++i) {
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    result = vk.vkCreateSemaphore(device, &info, nullptr, &semaphore);
    if (result != VK_SUCCESS) {
      Fail("vkCreateSemaphore", result);
      return false;
    }
    swapchain_semaphores.push_back(semaphore);
  }
  log::Write(log::Severity::kInfo, "vulkan: swapchain %ux%u, %u images, %s", extent_width,
             extent_height, image_count, PresentModeName(mode));
  // Called last, when images, views and semaphores are in place. It gets the surface's minimum
  // image count, not the number the driver made.
  menu.AfterSwapchain(caps.minImageCount);
  return true;
}

}  // namespace qv::gpu
