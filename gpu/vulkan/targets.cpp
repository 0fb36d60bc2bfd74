// Targets that mirror the game's surfaces: found by address and kind, drawn at the render
// scale, cleared when made; the layout moves, the multisample resolve and the check for
// pixels the CPU wrote behind the GPU's back.

#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/report.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// Paths that can repeat every frame ask Take() before they write a line, so a surface that keeps
// failing cannot fill the log.
log::LineBudget image_failures{4};
log::LineBudget memory_failures{4};
log::LineBudget msaa_failures{2};
log::LineBudget targets_made{16};

constexpr VkImageAspectFlags kDepthAspects =
    VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
constexpr VkImageAspectFlags kColourAspect = VK_IMAGE_ASPECT_COLOR_BIT;

// Tells the layouts an image is about to be written in from those it is only read in.
// PrepareTarget uses the answer to decide whether the single-sample image is about to get ahead of
// the multisample one.
bool WritingLayout(uint32_t layout) {
  return layout == VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL ||
         layout == VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL ||
         layout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
}

// The image must already be in the transfer destination layout and no rendering scope may be open,
// since Vulkan forbids these clears inside one. Both callers end the scope and move the layout
// first. Depth starts at 1.0 with stencil 0, colour at zero in all four channels, alpha included.
void ClearImage(VkCommandBuffer commands, VkImage image, bool depth) {
  VkFunctionTable& vk = Vk();
  const VkImageSubresourceRange range{depth ? kDepthAspects : kColourAspect, 0, 1, 0, 1};
  if (depth) {
    const VkClearDepthStencilValue value{1.0f, 0};
    vk.vkCmdClearDepthStencilImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1,
                                   &range);
  } else {
    const VkClearColorValue value{};
    vk.vkCmdClearColorImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1,
                            &range);
  }
}

}  // namespace

// Colour at 0x200010 gives 0x400020 and depth there 0x400021. The doubled address fills bits 0 to
// 32, the width bits 34 to 47 and the height bits 48 up, so the parts do not overlap. Depth
// surfaces of several sizes can therefore live side by side at one address, while a colour surface
// that changes size comes back to the same key and leaves FindTarget to notice.
uint64_t TargetKey(uint32_t address, bool depth, uint32_t width, uint32_t height,
                   uint32_t device_width, uint32_t device_height) {
  // The address is widened before it is doubled: 0x80000000 becomes 0x100000000 instead of losing
  // its top bit.
  uint64_t key = uint64_t{address} * 2 + (depth ? 1 : 0);
  if (depth && (width != device_width || height != device_height))
    key |= (uint64_t{width & 0x3FFF} << 34) | (uint64_t{height} << 48);
  return key;
}

// 640 at scale 1.5 gives 960, and 5 at 0.5 gives 2.5 and so 3. The first test is written as a
// negation so that a NaN also ends up as 1. The upper bound has to come before the cast, because
// converting a double that does not fit in 32 bits is undefined.
uint32_t DrawnSize(uint32_t size, float scale) {
  const double drawn = std::round(static_cast<double>(size) * static_cast<double>(scale));
  if (!(drawn >= 1.0)) return 1;
  if (drawn > 65535.0) return 65535;
  return static_cast<uint32_t>(drawn);
}

// Adding 63 and dropping the low six bits rounds up: width 640 is 2560 bytes and stays so, width
// 100 is 400 and becomes 448, width 5 is 20 and becomes 64.
uint32_t GuestPitch32(uint32_t width) {
  return (width * 4u + 63u) & ~63u;
}

// Returns the stored target for the surface, making and clearing one when there is none of that
// key and size. The new target stays a local until its clear is recorded, so a failure on the way
// leaves no half-made entry in the map. The pointer returned refers into the map: a later call
// that replaces the same key leaves it dangling, so callers should not hold it across a change of
// size.
VkTarget* VkBackend::FindTarget(const SurfaceRef& pair, bool depth) {
  if (pair.surface == 0 || device_lost || device == VK_NULL_HANDLE) return nullptr;
  const VkGuestServices& guest = ShellServices().guest;
  VkGuestSurface desc;
  // A surface that cannot be decoded is treated as 640 x 480 instead of being refused.
  if (guest.decode_surface == nullptr || !guest.decode_surface(pair.surface, &desc)) {
    desc.width = 640;
    desc.height = 480;
  }
  const uint32_t address =
      guest.physical_to_virtual != nullptr ? guest.physical_to_virtual(pair.data) : pair.data;
  const uint64_t key = TargetKey(address, depth, desc.width, desc.height, width, height);
  // Stamped by address and not by key, so colour and depth at one address share the entry. It is
  // written even if no target can be made below.
  target_use[address] = presented_serial;

  const auto found = targets.find(key);
  // The same key with another size, such as a colour surface going from 640 x 480 to 320 x 240,
  // means a fresh image; the old drawing is dropped, not copied. Vulkan forbids destroying an
  // image that pending commands still use, hence the Submit before the release.
  if (found != targets.end()) {
    if (found->second.width == desc.width && found->second.height == desc.height)
      return &found->second;
    Submit(true);
    ReleaseTarget(found->second);
    targets.erase(found);
  }

  VkTarget target;
  target.depth = depth;
  target.width = desc.width;
  target.height = desc.height;
  target.drawn_width = DrawnSize(desc.width, render_scale);
  target.drawn_height = DrawnSize(desc.height, render_scale);
  target.address = address;
  // Colour rows are padded to the pitch and depth rows are not: 8 x 8 colour covers 64 x 8 = 512
  // bytes, 8 x 8 depth 256.
  target.byte_size = depth ? desc.width * desc.height * 4u : GuestPitch32(desc.width) * desc.height;
  // The state at creation is the baseline for CpuWroteMemory, so only what the CPU writes from
  // here on counts as news.
  target.write_count_seen = guest.write_count != nullptr ? guest.write_count(address) : 0;
  target.hash_seen = guest.hash != nullptr ? guest.hash(address, target.byte_size) : 0;

  VkFunctionTable& vk = Vk();
  const VkFormat format = depth ? depth_format : VK_FORMAT_B8G8R8A8_UNORM;
  const VkImageCreateInfo info =
      PictureInfo(format, target.drawn_width, target.drawn_height,
                  VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                      VK_IMAGE_USAGE_SAMPLED_BIT |
                      (depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                             : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT));
  VkResult result = vk.vkCreateImage(device, &info, nullptr, &target.image);
  if (result != VK_SUCCESS) {
    if (image_failures.Take())
      log::Write(log::Severity::kInfo, "vulkan: a %ux%u target could not be made (%s)", desc.width,
                 desc.height, VkResultName(result));
    return nullptr;
  }
  bool made = AllocateImageMemory(target.image, &target.memory);
  // AllocateImageMemory reports no VkResult, so this one stands in for the log line; creating the
  // view overwrites it.
  result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
  if (made) {
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = target.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {depth ? kDepthAspects : kColourAspect, 0, 1, 0, 1};
    result = vk.vkCreateImageView(device, &view, nullptr, &target.attachment_view);
    // A failed create call may leave the handle undefined. It goes back to null so that
    // ReleaseTarget does not destroy a handle that was never made.
    if (result != VK_SUCCESS) target.attachment_view = VK_NULL_HANDLE;
    // Attaching the image needs depth and stencil together, but a view that a shader samples may
    // name only one of them, so depth targets get a second view.
    if (result == VK_SUCCESS && depth) {
      view.subresourceRange.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
      result = vk.vkCreateImageView(device, &view, nullptr, &target.depth_view);
      if (result != VK_SUCCESS) target.depth_view = VK_NULL_HANDLE;
    }
    made = result == VK_SUCCESS;
  }
  if (!made) {
    if (memory_failures.Take())
      log::Write(log::Severity::kInfo, "vulkan: a %ux%u target's memory could not be set up (%s)",
                 desc.width, desc.height, VkResultName(result));
    ReleaseTarget(target);
    return nullptr;
  }
  VkCommandBuffer commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) {
    ReleaseTarget(target);
    return nullptr;
  }
  // Neither the layout move nor the clear may be recorded inside a rendering scope. The command
  // buffer is then asked for again, and checked again, instead of keeping the handle from before
  // these calls.
  EndRendering();
  PrepareTarget(target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) {
    ReleaseTarget(target);
    return nullptr;
  }
  ClearImage(commands, target.image, depth);

  // Only surfaces of the device's own size get a multisample image. Whether a format allows it is
  // asked once and remembered, a refusal included.
  if (samples >= 2 && desc.width == width && desc.height == height) {
    auto support = multisample_formats.find(format);
    if (support == multisample_formats.end()) {
      bool supported = false;
      VkImageFormatProperties properties{};
      if (vk.vkGetPhysicalDeviceImageFormatProperties != nullptr &&
          vk.vkGetPhysicalDeviceImageFormatProperties(
              physical_device, format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
              depth ? VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                    : VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                          VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
              0, &properties) == VK_SUCCESS)
        supported = (properties.sampleCounts & samples) != 0;
      support = multisample_formats.emplace(format, supported).first;
    }
    // The target goes on single-sampled when its multisample image cannot be had.
    if (support->second && !MakeTargetMsaa(target) && msaa_failures.Take())
      log::Write(log::Severity::kInfo, "vulkan: anti-aliasing target %ux%u could not be made",
                 target.drawn_width, target.drawn_height);
  }
  if (targets_made.Take())
    log::Write(log::Severity::kInfo, "vulkan: %s target %08X %ux%u, drawn at %ux%u%s",
               depth ? "depth" : "colour", address, desc.width, desc.height, target.drawn_width,
               target.drawn_height, target.msaa_image != VK_NULL_HANDLE ? " (anti-aliased)" : "");
  return &targets.insert_or_assign(key, std::move(target)).first->second;
}

// Gives the target a multisample image of the same format and drawn size, as a resolve between the
// two requires. It is cleared to the same values as the single-sample image, so neither starts
// ahead of the other. On failure the multisample fields are back to empty and the rest of the
// target is untouched.
bool VkBackend::MakeTargetMsaa(VkTarget& target) {
  VkFunctionTable& vk = Vk();
  const VkFormat format = target.depth ? depth_format : VK_FORMAT_B8G8R8A8_UNORM;
  // Runs from any stage of the setup, so it frees only what exists: view, then image, then memory.
  // That is why a failed create call nulls its handle before coming here.
  const auto fail = [&] {
    if (target.msaa_view != VK_NULL_HANDLE)
      vk.vkDestroyImageView(device, target.msaa_view, nullptr);
    if (target.msaa_image != VK_NULL_HANDLE) vk.vkDestroyImage(device, target.msaa_image, nullptr);
    if (target.msaa_memory != nullptr && allocator != nullptr) allocator->Free(target.msaa_memory);
    target.msaa_view = VK_NULL_HANDLE;
    target.msaa_image = VK_NULL_HANDLE;
    target.msaa_memory = nullptr;
    target.msaa_layout = 0;
    return false;
  };
  const VkImageCreateInfo info = PictureInfo(
      format, target.drawn_width, target.drawn_height,
      target.depth ? VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                   : VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
      {.samples = static_cast<VkSampleCountFlagBits>(samples)});
  if (vk.vkCreateImage(device, &info, nullptr, &target.msaa_image) != VK_SUCCESS) {
    target.msaa_image = VK_NULL_HANDLE;
    return fail();
  }
  if (!AllocateImageMemory(target.msaa_image, &target.msaa_memory)) return fail();
  VkImageViewCreateInfo view{};
  view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  view.image = target.msaa_image;
  view.viewType = VK_IMAGE_VIEW_TYPE_2D;
  view.format = format;
  view.subresourceRange = {target.depth ? kDepthAspects : kColourAspect, 0, 1, 0, 1};
  if (vk.vkCreateImageView(device, &view, nullptr, &target.msaa_view) != VK_SUCCESS) {
    target.msaa_view = VK_NULL_HANDLE;
    return fail();
  }
  target.msaa_layout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (FrameCommands() == VK_NULL_HANDLE) return fail();
  EndRendering();
  SetImageLayout(target.msaa_image, target.depth, &target.msaa_layout,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkCommandBuffer commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) return fail();
  ClearImage(commands, target.msaa_image, target.depth);
  target.unresolved_drawing = false;
  return true;
}

// Works on finished and on half-made targets, as each handle is checked first. VkTarget has no
// destructor of its own, so dropping one without this call leaks its images. Views go before the
// image they look into, and the image before its memory.
void VkBackend::ReleaseTarget(VkTarget& target) {
  // An open scope must not name views that are gone.
  if (scope.colour == &target || scope.depth == &target) EndRendering();
  slots[current_slot].set_cache.clear();
  VkFunctionTable& vk = Vk();
  if (device != VK_NULL_HANDLE) {
    if (target.msaa_view != VK_NULL_HANDLE)
      vk.vkDestroyImageView(device, target.msaa_view, nullptr);
    if (target.msaa_image != VK_NULL_HANDLE) vk.vkDestroyImage(device, target.msaa_image, nullptr);
    if (target.msaa_memory != nullptr && allocator != nullptr) allocator->Free(target.msaa_memory);
    if (target.depth_view != VK_NULL_HANDLE)
      vk.vkDestroyImageView(device, target.depth_view, nullptr);
    ReleasePicture(target.sampling_picture);
    if (target.attachment_view != VK_NULL_HANDLE)
      vk.vkDestroyImageView(device, target.attachment_view, nullptr);
    if (target.image != VK_NULL_HANDLE) vk.vkDestroyImage(device, target.image, nullptr);
    if (target.memory != nullptr && allocator != nullptr) allocator->Free(target.memory);
  }
  target = VkTarget{};
}

// Goes from the cheapest test to the dearest: write count, hash, then a comparison of pixels. The
// count is stored even when the answer turns out to be no, so the same writes are not examined
// twice. Without a write_count service the count stays 0 and the answer is no.
bool VkTarget::CpuWroteMemory() {
  if (depth) return false;
  const VkGuestServices& guest = ShellServices().guest;
  const uint64_t count = guest.write_count != nullptr ? guest.write_count(address) : 0;
  if (count <= write_count_seen) return false;
  write_count_seen = count;
  const uint64_t hash = guest.hash != nullptr ? guest.hash(address, byte_size) : 0;
  // An equal hash settles it if the GPU has drawn since the read-back or there is no snapshot to
  // compare with.
  if (hash == hash_seen) {
    if (drawn || snapshot.empty()) return false;
    // The hash of a large range samples only part of it.
    const uint32_t pitch = GuestPitch32(width);
    const uint8_t* bytes = guest.bytes != nullptr ? guest.bytes(address, byte_size) : nullptr;
    if (bytes == nullptr || snapshot.size() != size_t{width} * height) return false;
    bool same = true;
    // Guest rows lie a pitch apart while snapshot rows are packed: at width 5, row 2 starts at
    // byte 128 in guest memory and at pixel 10 in the snapshot. Only the 20 bytes of pixels are
    // compared, so writes to the padding do not count.
    for (uint32_t y = 0; y < height && same; ++y)
      same = std::memcmp(bytes + size_t{y} * pitch, snapshot.data() + size_t{y} * width,
                         size_t{width} * 4) == 0;
    if (same) return false;
  }
  hash_seen = hash;
  return true;
}

// Resolving has to come before the move, as ResolveTarget changes the layout of the same image
// itself; a later resolve would also overwrite whatever the caller then wrote. While the
// multisample image is being cleared, both the resolve and the flag are left out.
void VkBackend::PrepareTarget(VkTarget& target, uint32_t layout) {
  if (!clears.clearing_multisample()) ResolveTarget(target);
  SetImageLayout(target.image, target.depth, &target.layout, layout);
  if (WritingLayout(layout) && target.msaa_image != VK_NULL_HANDLE &&
      !clears.clearing_multisample())
    target.single_sample_newer = true;
}

// Brings the single-sample image up to date, and does nothing when there is no drawing to bring
// over. If there is no command buffer at the start, the flag stays set and a later call can try
// again. The single-sample image is left in the layout the resolve needed, not the one it had
// before.
void VkBackend::ResolveTarget(VkTarget& target) {
  if (target.msaa_image == VK_NULL_HANDLE || !target.unresolved_drawing) return;
  VkCommandBuffer commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) return;
  EndRendering();
  target.unresolved_drawing = false;
  VkFunctionTable& vk = Vk();
  if (!target.depth) {
    SetImageLayout(target.msaa_image, false, &target.msaa_layout,
                   VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    SetImageLayout(target.image, false, &target.layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkImageResolve region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.extent = {target.drawn_width, target.drawn_height, 1};
    vk.vkCmdResolveImage(commands, target.msaa_image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                         target.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    return;
  }
  // Depth does not go through the resolve command: a rendering scope resolves it as it
  // closes, with sample 0 of each pixel.
  FlushWrites();
  // The scope names both images as attachments, one to load from and one to resolve into, so both
  // must be in the attachment layout.
  SetImageLayout(target.msaa_image, true, &target.msaa_layout,
                 VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
  SetImageLayout(target.image, true, &target.layout,
                 VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
  VkRenderingAttachmentInfo attachment{};
  attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  attachment.imageView = target.msaa_view;
  attachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
  attachment.resolveMode = VK_RESOLVE_MODE_SAMPLE_ZERO_BIT;
  attachment.resolveImageView = target.attachment_view;
  attachment.resolveImageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
  // Nothing is drawn in this scope. Loading keeps the depth already there for the resolve to read,
  // and storing keeps the multisample image usable for further drawing.
  attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
  attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  VkRenderingInfo rendering{};
  rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
  rendering.renderArea = {{0, 0}, {target.drawn_width, target.drawn_height}};
  rendering.layerCount = 1;
  rendering.pDepthAttachment = &attachment;
  // Sharing the attachment resolves stencil along with depth; Vulkan also requires both to name
  // the same view when both are given.
  rendering.pStencilAttachment = &attachment;
  commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) return;
  vk.vkCmdBeginRenderingKHR(commands, &rendering);
  vk.vkCmdEndRenderingKHR(commands);
  // This scope was opened directly and not through BeginRendering, so its writes are marked here.
  writes_pending = true;
}

}  // namespace qv::gpu
