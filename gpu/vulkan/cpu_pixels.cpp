// Pixels the game's CPU wrote into a colour surface, drawn over its target through the
// screen pass: only the changed pixels while the target still holds what was last read
// back (the rest keeps the target's resolution), else the whole surface.

#include <cstring>
#include <vector>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// The budgets are shared by all targets, not counted for each one.
log::LineBudget changed_pixel_lines{4};
log::LineBudget taken_lines{4};

// Drops the record of what the target holds. With an empty snapshot the next call cannot compare
// pixels and takes the whole surface instead.
void Forget(VkTarget& target) {
  target.write_count_seen = 0;
  target.hash_seen = 0;
  target.snapshot.clear();
}

}  // namespace

// Gathers the pixels, uploads them into a temporary image and draws that over the target. Past the
// two checks at the top, a call ends either by recording the write count and hash or by Forget, so
// a failed draw is never taken for a finished one.
void VkBackend::DrawCpuPixels(VkTarget& target, uint32_t header) {
  const VkGuestServices& guest = ShellServices().guest;
  VkGuestSurface desc;
  if (guest.decode_surface == nullptr || !guest.decode_surface(header, &desc)) return;
  if (desc.depth || target.depth || device_lost || device == VK_NULL_HANDLE) return;
  const uint32_t guest_width = desc.width, guest_height = desc.height;
  std::vector<uint8_t> pixels;
  uint32_t row_pitch = 0;
  // Comparing needs a snapshot with one entry per guest pixel, and a target that has not been
  // drawn into since, as the snapshot would not know of that drawing.
  const bool changed_mode = !target.drawn && guest_width == target.width &&
                            guest_height == target.height &&
                            target.snapshot.size() == size_t{guest_width} * guest_height;
  if (changed_mode) {
    if (changed_pixel_lines.Take())
      log::Write(log::Severity::kInfo, "vulkan: CPU pixels drawn over target %08X", target.address);
    // Guest rows are pitch bytes apart, which may be more than the pixels take, while the rows
    // built here are packed.
    const uint32_t pitch = GuestPitch32(guest_width);
    const uint8_t* bytes =
        guest.bytes != nullptr ? guest.bytes(target.address, pitch * guest_height) : nullptr;
    if (bytes == nullptr) {
      Forget(target);
      return;
    }
    row_pitch = guest_width * 4;
    // The zero fill leaves alpha 0 on unchanged pixels, and changed ones get 255 below. Alpha thus
    // serves as a mask for the pass.
    pixels.assign(size_t{row_pitch} * guest_height, 0);
    for (uint32_t y = 0; y < guest_height; ++y) {
      for (uint32_t x = 0; x < guest_width; ++x) {
        uint32_t value;
        std::memcpy(&value, bytes + size_t{y} * pitch + size_t{x} * 4, 4);
        uint32_t& seen = target.snapshot[size_t{y} * guest_width + x];
        if (value == seen) continue;
        // The snapshot is updated before anything is drawn. That is why the failures below call
        // Forget: otherwise the next call would find these pixels equal and leave them out.
        seen = value;
        uint8_t* out = pixels.data() + size_t{y} * row_pitch + size_t{x} * 4;
        // The three low bytes are the colour. The whole word was compared, so a change in the
        // guest's alpha alone also counts, but that alpha is not drawn. A new 0x80112244 is stored
        // as the bytes 44 22 11 FF.
        std::memcpy(out, &value, 3);
        out[3] = 255;
      }
    }
  } else if (guest.convert_surface == nullptr ||
             !guest.convert_surface(header, &pixels, &row_pitch)) {
    Forget(target);
    return;
  }
  // The row copy below reads guest_width * 4 bytes from each row, so a shorter buffer or pitch
  // would make it read out of bounds.
  if (pixels.size() < size_t{row_pitch} * guest_height || row_pitch < guest_width * 4) {
    Forget(target);
    return;
  }

  VkPicture upload;
  const VkImageCreateInfo info =
      PictureInfo(VK_FORMAT_B8G8R8A8_UNORM, guest_width, guest_height,
                  VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
  if (!MakeImage(upload, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT)) {
    Forget(target);
    return;
  }
  VkDeviceSize offset = 0;
  uint8_t* room = nullptr;
  if (!UploadAlloc(VkDeviceSize{guest_width} * guest_height * 4, 16, true, &offset, &room)) {
    // No copy has been recorded from or into the image yet, so it can go at once. After the pass
    // is recorded it has to outlive the commands, hence ReleaseLater.
    ReleasePicture(upload);
    Forget(target);
    return;
  }
  // Rows are packed here because a bufferRowLength of zero tells Vulkan that they follow each
  // other without gaps.
  for (uint32_t y = 0; y < guest_height; ++y)
    std::memcpy(room + size_t{y} * guest_width * 4, pixels.data() + size_t{y} * row_pitch,
                size_t{guest_width} * 4);
  SetImageLayout(upload.image, false, &upload.layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkCommandBuffer commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) {
    ReleasePicture(upload);
    Forget(target);
    return;
  }
  VkFunctionTable& vk = Vk();
  VkBufferImageCopy copy{};
  copy.bufferOffset = offset;
  copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  copy.imageExtent = {guest_width, guest_height, 1};
  vk.vkCmdCopyBufferToImage(commands, slots[current_slot].upload_buffer, upload.image,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
  SetImageLayout(upload.image, false, &upload.layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

  // Barriers and layout changes belong outside a rendering scope, so an open one is ended first.
  EndRendering();
  FlushWrites();
  PrepareTarget(target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) {
    ReleaseLater(upload);
    Forget(target);
    return;
  }
  // Loading keeps the target's pixels wherever the pass leaves them alone.
  BeginPictureScope(commands, target.attachment_view, target.drawn_width, target.drawn_height,
                    VK_ATTACHMENT_LOAD_OP_LOAD);
  // The negative height turns y upwards as in Direct3D: with 480 rows, clip y of +1 lands on row 0
  // and -1 on row 480.
  const VkViewport viewport{0,
                            static_cast<float>(target.drawn_height),
                            static_cast<float>(target.drawn_width),
                            -static_cast<float>(target.drawn_height),
                            0,
                            1};
  const VkRect2D scissor{{0, 0}, {target.drawn_width, target.drawn_height}};
  vk.vkCmdSetViewport(commands, 0, 1, &viewport);
  vk.vkCmdSetScissor(commands, 0, 1, &scissor);
  ScreenPassParams params;
  MakeScreenPassParams(params, guest_width, guest_height, false, false);
  params.opts[1] = 1.0f;
  params.sharp[0] = 0.0f;
  const bool drawn =
      ScreenPass(upload.view, upload.layout, params, VK_FORMAT_B8G8R8A8_UNORM, changed_mode, 0);
  vk.vkCmdEndRenderingKHR(commands);
  // Both flags are set even if the pass failed, since the scope was opened and the bound state may
  // have changed.
  writes_pending = true;
  repeat_valid = false;
  ReleaseLater(upload);
  if (!drawn) {
    Forget(target);
    return;
  }
  // Recorded only after a successful draw. A service that is not provided leaves zero, the same
  // value Forget sets.
  target.write_count_seen = guest.write_count != nullptr ? guest.write_count(target.address) : 0;
  target.hash_seen = guest.hash != nullptr ? guest.hash(target.address, target.byte_size) : 0;
  if (taken_lines.Take())
    log::Write(log::Severity::kInfo, "vulkan: target %08X takes what the CPU wrote",
               target.address);
}

}  // namespace qv::gpu
