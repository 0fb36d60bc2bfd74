// The game's rectangle copies. While the source holds no GPU drawing the copy is the guest
// memory's, and the changed pixels are then drawn over the destination's target; otherwise
// it runs between the two targets: an image copy when both are drawn at one scale, a
// filtered draw through the screen pass when they are not.

#include <algorithm>
#include <cmath>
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

log::LineBudget skipped_lines{8};

// A source rectangle and a destination point as the game lays them out.
struct GuestCopyRect {
  // Unsigned here, while DrawCopiedPixels reads the same numbers as signed.
  uint32_t left, top, right, bottom;
};
struct GuestCopyPoint {
  uint32_t x, y;
};
// The arrays are copied from guest memory byte for byte, so the records must have no padding.
static_assert(sizeof(GuestCopyRect) == 16 && sizeof(GuestCopyPoint) == 8);

// Past 16384 pixels a viewport leaves what every card takes.
constexpr double kViewportLimit = 16384.0;

// Truncated toward zero as unsigned; the game's numbers may lie past the range, which
// saturates.
uint32_t TruncateUnsigned(double value) {
  // Written as a negated comparison so that NaN also gives 0. Converting a double outside the
  // range of uint32_t is undefined in C++, which is why both ends are handled before the cast.
  if (!(value > 0.0)) return 0;
  if (value >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(value);
}

// The copy's rectangles and destination points; none at all for the whole surface.
struct CopyList {
  bool whole = false;
  std::vector<GuestCopyRect> rects;
  std::vector<GuestCopyPoint> points;
};

// False when an array does not lie in committed guest memory.
bool ReadCopyList(uint32_t count, uint32_t rect_address, uint32_t point_address, CopyList* list) {
  // For a whole copy the destination points are ignored and the lists stay empty.
  list->whole = count == 0 || rect_address == 0;
  if (list->whole) return true;
  const VkGuestServices& guest = ShellServices().guest;
  if (guest.bytes == nullptr) return false;
  const uint64_t rect_bytes = uint64_t{count} * sizeof(GuestCopyRect);
  const uint64_t point_bytes = uint64_t{count} * sizeof(GuestCopyPoint);
  // The length is passed on as 32 bits. A count of 0x10000000 would need 0x100000000 bytes and
  // wrap to 0. The points take half as many bytes, so this test covers them too.
  if (rect_bytes > 0xFFFFFFFFu) return false;
  const uint8_t* rects = guest.bytes(rect_address, static_cast<uint32_t>(rect_bytes));
  if (rects == nullptr) return false;
  list->rects.resize(count);
  std::memcpy(list->rects.data(), rects, rect_bytes);
  if (point_address != 0) {
    const uint8_t* points = guest.bytes(point_address, static_cast<uint32_t>(point_bytes));
    // The rectangles are already in the list at this point, so after a false result the caller
    // must not use it.
    if (points == nullptr) return false;
    list->points.resize(count);
    std::memcpy(list->points.data(), points, point_bytes);
  }
  return true;
}

// Drawn pixels per guest pixel, such as 1280 / 640 = 2. A guest size of 0 counts as 1 to avoid
// dividing by zero.
float Scale(uint32_t drawn, uint32_t guest) {
  return static_cast<float>(drawn) / static_cast<float>(std::max(guest, 1u));
}

// Copies pixel for pixel in drawn coordinates, without filtering, so it needs both targets at the
// same scale; CopyRects checks that first.
void PlainCopy(VkBackend& backend, VkTarget& from, VkTarget& to, const CopyList& list) {
  const float from_x = Scale(from.drawn_width, from.width);
  const float from_y = Scale(from.drawn_height, from.height);
  const float to_x = Scale(to.drawn_width, to.width);
  const float to_y = Scale(to.drawn_height, to.height);
  std::vector<VkImageCopy> regions;
  const auto add = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t dx,
                       uint32_t dy) {
    // Empty and reversed rectangles and those starting outside the destination go here. This also
    // keeps the unsigned subtractions below from wrapping.
    if (dx >= to.drawn_width || dy >= to.drawn_height || x0 >= x1 || y0 >= y1) return;
    VkImageCopy region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.srcOffset = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), 0};
    region.dstOffset = {static_cast<int32_t>(dx), static_cast<int32_t>(dy), 0};
    // Cut at the destination's edge: a 10 pixel wide piece placed at 60 in a target of 64 keeps 4.
    // The source side is already limited by the caller's x1 and y1.
    region.extent = {std::min(to.drawn_width - dx, x1 - x0),
                     std::min(to.drawn_height - dy, y1 - y0), 1};
    regions.push_back(region);
  };
  if (list.whole) {
    add(0, 0, std::min(from.drawn_width, to.drawn_width),
        std::min(from.drawn_height, to.drawn_height), 0, 0);
  }
  for (size_t i = 0; i < list.rects.size(); ++i) {
    const GuestCopyRect& r = list.rects[i];
    // Edges are truncated, not sizes, so rectangles that touch in guest pixels still touch when
    // drawn. At scale 1.5 the edges 3 and 5 become 4 and 7, a width of 3.
    const uint32_t x0 = TruncateUnsigned(double{r.left * from_x});
    const uint32_t y0 = TruncateUnsigned(double{r.top * from_y});
    const uint32_t x1 = std::min(from.drawn_width, TruncateUnsigned(double{r.right * from_x}));
    const uint32_t y1 = std::min(from.drawn_height, TruncateUnsigned(double{r.bottom * from_y}));
    // Without destination points the piece lands where it came from, which is right only because
    // both scales are equal.
    uint32_t dx = x0, dy = y0;
    if (!list.points.empty()) {
      dx = TruncateUnsigned(double{list.points[i].x * to_x});
      dy = TruncateUnsigned(double{list.points[i].y * to_y});
    }
    add(x0, y0, x1, y1, dx, dy);
  }
  // Vulkan does not accept a copy with no regions. Returning here also leaves both images and the
  // drawn mark untouched.
  if (regions.empty()) return;
  // The layouts named in the copy command must be the ones the images are in, so both targets are
  // prepared before it is recorded.
  backend.PrepareTarget(from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  backend.PrepareTarget(to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkCommandBuffer commands = backend.FrameCommands();
  if (commands == VK_NULL_HANDLE) return;
  Vk().vkCmdCopyImage(commands, from.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to.image,
                      VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<uint32_t>(regions.size()),
                      regions.data());
  // From now on the target holds newer pixels than guest memory, so a later CopyRects out of it
  // takes the GPU path.
  to.drawn = true;
  to.last_drawn = backend.presented_serial;
  if (backend.frame_capture.Running()) backend.frame_capture.CaptureCopyPicture(to);
}

// Draws each rectangle as a textured quad into the destination, with the source sampled. It is
// used when the scales differ, because an image copy cannot resize.
void ScaledCopy(VkBackend& backend, VkTarget& from, VkTarget& to, const CopyList& list) {
  if (!backend.dynamic_rendering_on || Vk().vkCmdBeginRenderingKHR == nullptr) return;
  // The pass opens its own scope below, and rendering scopes cannot nest.
  backend.EndRendering();
  // The writes of an earlier scaled copy are in the pending writes.
  backend.FlushWrites();
  backend.PrepareTarget(from, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  backend.PrepareTarget(to, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  VkCommandBuffer commands = backend.FrameCommands();
  if (commands == VK_NULL_HANDLE) return;
  VkFunctionTable& vk = Vk();
  BeginPictureScope(commands, to.attachment_view, to.drawn_width, to.drawn_height,
                    VK_ATTACHMENT_LOAD_OP_LOAD);

  const double from_x = Scale(from.drawn_width, from.width);
  const double from_y = Scale(from.drawn_height, from.height);
  const double to_x = Scale(to.drawn_width, to.width);
  const double to_y = Scale(to.drawn_height, to.height);
  // Source pixels per destination pixel on the worse axis, rounded up and at least 1. The 0.001
  // absorbs float error: a ratio of 2.00001 stays 2 instead of becoming 3.
  const float taps =
      static_cast<float>(std::ceil(std::max({from_x / to_x, from_y / to_y, 1.0}) - 0.001));
  const size_t count = list.whole ? 1 : list.rects.size();
  for (size_t i = 0; i < count; ++i) {
    // The whole-surface case: the part common to both guest sizes, placed at the origin.
    GuestCopyRect r{0, 0, std::min(to.width, from.width), std::min(to.height, from.height)};
    GuestCopyPoint point{0, 0};
    if (!list.whole) {
      r = list.rects[i];
      point = list.points.empty() ? GuestCopyPoint{r.left, r.top} : list.points[i];
    }
    // Tested before the subtractions below, which are unsigned and would turn a reversed rectangle
    // into a huge one.
    if (r.right <= r.left || r.bottom <= r.top) continue;
    const double start_x = point.x * to_x, start_y = point.y * to_y;
    const double size_x = (r.right - r.left) * to_x, size_y = (r.bottom - r.top) * to_y;
    // These clipped bounds serve only as the scissor. The viewport keeps the full rectangle, so
    // clipping cuts the picture without squeezing it: 100 pixels placed at 600 in a 640 wide
    // target keep their scale and show the first 40.
    const double x0 = std::max(0.0, std::trunc(start_x));
    const double y0 = std::max(0.0, std::trunc(start_y));
    const double x1 = std::min<double>(to.drawn_width, std::trunc(std::trunc(start_x) + size_x));
    const double y1 = std::min<double>(to.drawn_height, std::trunc(std::trunc(start_y) + size_y));
    if (x1 <= x0 || y1 <= y0) continue;
    // A rectangle far larger than the source leaves the viewport limits: dropped.
    if (size_x > kViewportLimit || size_y > kViewportLimit) continue;
    // The viewport starts at the bottom edge and has a negative height, which turns the y axis
    // over for the pass.
    const VkViewport viewport{static_cast<float>(start_x),
                              static_cast<float>(start_y + size_y),
                              static_cast<float>(size_x),
                              -static_cast<float>(size_y),
                              0,
                              1};
    const VkRect2D scissor{{static_cast<int32_t>(x0), static_cast<int32_t>(y0)},
                           {static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)}};
    vk.vkCmdSetViewport(commands, 0, 1, &viewport);
    vk.vkCmdSetScissor(commands, 0, 1, &scissor);
    ScreenPassParams params{};
    const float source_width = static_cast<float>(std::max(from.width, 1u));
    const float source_height = static_cast<float>(std::max(from.height, 1u));
    // Offset and size as fractions of the guest size, so the source's drawn scale drops out. Left
    // 160 and width 320 of a 640 wide surface give 0.25 and 0.5.
    params.uvrect[0] = static_cast<float>(r.left) / source_width;
    params.uvrect[1] = static_cast<float>(r.top) / source_height;
    params.uvrect[2] = static_cast<float>(r.right - r.left) / source_width;
    params.uvrect[3] = static_cast<float>(r.bottom - r.top) / source_height;
    params.opts[1] = 1.0f;
    params.opts[2] = taps;
    params.opts[3] = 1.0f;
    // The size of one drawn source pixel in texture coordinates.
    params.sharp[1] = 1.0f / static_cast<float>(std::max(from.drawn_width, 1u));
    params.sharp[2] = 1.0f / static_cast<float>(std::max(from.drawn_height, 1u));
    backend.ScreenPass(from.attachment_view, from.layout, params, VK_FORMAT_B8G8R8A8_UNORM, false,
                       0);
  }
  vk.vkCmdEndRenderingKHR(commands);
  // The next scaled copy waits for these writes.
  backend.writes_pending = true;
  backend.repeat_valid = false;
  to.drawn = true;
  to.last_drawn = backend.presented_serial;
}

// After a copy in guest memory into a surface whose target holds GPU drawing, only the
// copied pixels may reach the target: the rest of guest memory is older than the drawing.
// The changed-pixel upload draws what differs from the snapshot, so for the call the
// snapshot differs exactly inside the copied rectangles.
void DrawCopiedPixels(VkBackend& backend, VkTarget& to, uint32_t header, const CopyList& list,
                      const VkGuestSurface& source) {
  const VkGuestServices& guest = ShellServices().guest;
  const uint32_t pitch = GuestPitch32(to.width);
  const uint8_t* bytes =
      guest.bytes != nullptr ? guest.bytes(to.address, pitch * to.height) : nullptr;
  if (bytes == nullptr) return;
  // Packed without the guest's row padding, hence the copy row by row with the pitch on one side
  // and the width on the other.
  std::vector<uint32_t> marked(size_t{to.width} * to.height);
  for (uint32_t y = 0; y < to.height; ++y)
    std::memcpy(marked.data() + size_t{y} * to.width, bytes + size_t{y} * pitch,
                size_t{to.width} * 4);
  const size_t count = list.whole ? 1 : list.rects.size();
  for (size_t i = 0; i < count; ++i) {
    // Signed, as the guest copy reads them.
    int64_t left = 0, top = 0, right = source.width, bottom = source.height;
    if (!list.whole) {
      left = static_cast<int32_t>(list.rects[i].left);
      top = static_cast<int32_t>(list.rects[i].top);
      right = static_cast<int32_t>(list.rects[i].right);
      bottom = static_cast<int32_t>(list.rects[i].bottom);
    }
    int64_t x = left, y = top;
    if (!list.whole && !list.points.empty()) {
      x = static_cast<int32_t>(list.points[i].x);
      y = static_cast<int32_t>(list.points[i].y);
    }
    // Clipped to the source first and to the destination inside the loops, in 64 bits, so negative
    // or very large numbers neither wrap nor index outside the vector.
    const int64_t row0 = std::max<int64_t>(top, 0), row1 = std::min<int64_t>(bottom, source.height);
    const int64_t col0 = std::max<int64_t>(left, 0), col1 = std::min<int64_t>(right, source.width);
    for (int64_t row = row0; row < row1; ++row) {
      // Clipping must not move the picture, so the offset is taken from the unclipped top. With
      // top -2 and y 5, the first row read is 0 and it lands in row 7.
      const int64_t dy = row + y - top;
      if (dy < 0 || dy >= to.height) continue;
      for (int64_t column = col0; column < col1; ++column) {
        const int64_t dx = column + x - left;
        if (dx < 0 || dx >= to.width) continue;
        uint32_t& value = marked[static_cast<size_t>(dy) * to.width + static_cast<size_t>(dx)];
        value = ~value;
      }
    }
  }
  // The real snapshot and the drawn mark are set aside only for the upload and both are put back
  // after it. Code added in between must not return early.
  std::vector<uint32_t> kept = std::move(to.snapshot);
  to.snapshot = std::move(marked);
  to.drawn = false;
  backend.DrawCpuPixels(to, header);
  to.drawn = true;
  to.snapshot = std::move(kept);
}

}  // namespace

// Looks a colour target up without making one. When the surface cannot be decoded its size is
// taken as 640 by 480, and a target of another size at the address does not count as a match. Only
// a hit refreshes the use serial.
VkTarget* VkBackend::ExistingColourTarget(const SurfaceRef& pair) {
  if (pair.surface == 0) return nullptr;
  const VkGuestServices& guest = ShellServices().guest;
  VkGuestSurface desc;
  if (guest.decode_surface == nullptr || !guest.decode_surface(pair.surface, &desc)) {
    desc.width = 640;
    desc.height = 480;
  }
  const uint32_t address =
      guest.physical_to_virtual != nullptr ? guest.physical_to_virtual(pair.data) : pair.data;
  const auto found = targets.find(TargetKey(address, false, 0, 0, 0, 0));
  if (found == targets.end() || found->second.width != desc.width ||
      found->second.height != desc.height)
    return nullptr;
  target_use[address] = presented_serial;
  return &found->second;
}

// Chooses the path by the source: with no target, or one without GPU drawing, guest memory has the
// right pixels and the copy runs there. Otherwise guest memory is out of date and the copy runs
// between the images.
void VkBackend::CopyRects(const SurfaceRef* source, const SurfaceRef* destination,
                          uint32_t rect_count, uint32_t source_rects, uint32_t dest_points) {
  if (source == nullptr || destination == nullptr) return;
  VkTarget* from = ExistingColourTarget(*source);
  if (frame_capture.Running()) frame_capture.CaptureCopy(*source, from, *destination);
  if (from == nullptr || !from->drawn) {
    const VkGuestServices& guest = ShellServices().guest;
    // Read before the copy: the arrays may lie in the surface it writes.
    CopyList list;
    const bool listed = ReadCopyList(rect_count, source_rects, dest_points, &list);
    VkGuestSurface source_size;
    if (guest.decode_surface == nullptr || !guest.decode_surface(source->surface, &source_size))
      source_size.width = source_size.height = 0;
    // When the guest copy is unavailable or reports failure, no target is touched.
    if (guest.copy_surface != nullptr &&
        guest.copy_surface(source->surface, destination->surface, rect_count, source_rects,
                           dest_points)) {
      VkTarget* to = ExistingColourTarget(*destination);
      // Guest memory already has the result, and without a target there is nothing to bring up to
      // date.
      if (to == nullptr) return;
      if (to->drawn && listed)
        DrawCopiedPixels(*this, *to, destination->surface, list, source_size);
      else if (to->CpuWroteMemory())
        DrawCpuPixels(*to, destination->surface);
    } else if (skipped_lines.Take()) {
      log::Write(log::Severity::kInfo, "vulkan: CopyRects %08X to %08X skipped", source->data,
                 destination->data);
    }
    return;
  }
  // One address is one target: finding the destination could remake the source under it.
  const VkGuestServices& guest = ShellServices().guest;
  const uint32_t to_address = guest.physical_to_virtual != nullptr
                                  ? guest.physical_to_virtual(destination->data)
                                  : destination->data;
  if (to_address == from->address) return;
  // Here the destination is made if it does not exist, unlike on the guest path, because the
  // pixels exist only on the GPU.
  VkTarget* to = FindTarget(*destination, false);
  if (to == nullptr || to == from) return;
  // What the CPU wrote earlier goes in first, so that the copy lands on top of it.
  if (to->CpuWroteMemory()) DrawCpuPixels(*to, destination->surface);
  CopyList list;
  // Unreadable arrays end the GPU path without a copy, as there is no guest copy to fall back on
  // here.
  if (!ReadCopyList(rect_count, source_rects, dest_points, &list)) return;
  // Compares the two scales by multiplying crosswise in 64 bits, which is exact where a division
  // would round. 1280 drawn for 640 and 640 drawn for 320 both give 409600, so they count as one
  // scale.
  const bool plain =
      uint64_t{to->drawn_width} * from->width == uint64_t{to->width} * from->drawn_width &&
      uint64_t{to->drawn_height} * from->height == uint64_t{to->height} * from->drawn_height;
  if (plain)
    PlainCopy(*this, *from, *to, list);
  else
    ScaledCopy(*this, *from, *to, list);
}

}  // namespace qv::gpu
