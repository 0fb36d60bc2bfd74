// The game's copies between surfaces, on the GPU between targets the GPU drew and in guest
// memory otherwise, and guest memory the game wrote drawn over a surface's target.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/core/content_hash.h"
#include "gpu/core/draw_constants.h"
#include "gpu/core/guest_range.h"
#include "gpu/core/resource_writes.h"
#include "gpu/core/surface.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/d3d12/resource_desc.h"
#include "gpu/up/picture.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

// A source whose target the GPU wrote is copied target to target, by a texture copy when scale and
// format agree and by sampled draws when they do not. Any other source is copied in guest memory
// first, and the result is then drawn over the destination's target if one of the same size
// exists. That drawing takes the full surface or, by comparing memory with the pixels saved
// earlier, just those that changed. Both ways resolve a target before they write to it.
log::LineBudget refused_copy_lines(8);
log::LineBudget partial_pixels_lines(4);

// Host pixels per guest pixel, 1280 over 640 giving 2.0; guest has to be above 0.
float Ratio(uint32_t scaled, uint32_t guest) {
  return static_cast<float>(scaled) / static_cast<float>(guest);
}

// The game's rectangles and points, or none when there are none or they do not lie in
// committed memory.
struct CopyList {
  // Stays true when the game gave no rectangles, which means the full surface. When it is false
  // and readable is false too, the copy has to be dropped.
  bool whole = true;
  bool readable = true;
  std::vector<Rect> rects;
  std::vector<std::array<int32_t, 2>> points;
};

// The byte sizes are computed in 64 bits so that a huge count cannot wrap to a small range:
// 0x20000000 points of 8 bytes are 0x100000000 bytes, which would be 0 in 32 bits. Without a
// points address the points stay empty, and each rectangle goes to its own position.
CopyList ReadCopyList(uint32_t count, uint32_t rects_at, uint32_t points_at) {
  CopyList list;
  if (count == 0 || rects_at == 0) return list;
  list.whole = false;
  if (!GuestRangeCommitted(rects_at, uint64_t{count} * sizeof(Rect)) ||
      (points_at != 0 && !GuestRangeCommitted(points_at, uint64_t{count} * 8))) {
    list.readable = false;
    return list;
  }
  list.rects.resize(count);
  std::memcpy(list.rects.data(), memory::Base() + rects_at, list.rects.size() * sizeof(Rect));
  if (points_at != 0) {
    list.points.resize(count);
    std::memcpy(list.points.data(), memory::Base() + points_at, list.points.size() * 8);
  }
  return list;
}

// DXT1, DXT3 and DXT5 blocks into B8G8R8A8 texels, width x 4 bytes a row.
bool DecodeBlocksToBgra(const SurfaceDesc& desc, std::vector<uint8_t>& pixels,
                        uint32_t* row_pitch) {
  const FormatKind kind = XboxFormatInfo(desc.format).kind;
  // A kind other than DXT1 and DXT3 is taken as DXT5, so the caller has to check first that the
  // format is compressed.
  const uint32_t pack = kind == FormatKind::kDxt1   ? kPackBc1
                        : kind == FormatKind::kDxt3 ? kPackBc2
                                                    : kPackBc3;
  std::vector<uint8_t> texels;
  if (!DecodeToRgba8(pack, desc.width, desc.height, pixels, texels)) return false;
  // Swaps red and blue, since the decoder puts red first and the picture is read as B8G8R8A8.
  // Written as i + 3, the test also holds for an empty vector, where size minus 3 would wrap.
  for (size_t i = 0; i + 3 < texels.size(); i += 4) std::swap(texels[i], texels[i + 2]);
  pixels = std::move(texels);
  *row_pitch = desc.width * 4;
  return true;
}

}  // namespace

// A null source or destination is treated as surface 0. With destination surface 0 the GPU way
// ends without a copy, and the memory way skips the drawing over a target. source_rects and
// dest_points are guest addresses, with 0 for none.
void D3D12Backend::CopyRects(const SurfaceRef* source, const SurfaceRef* destination,
                             uint32_t rect_count, uint32_t source_rects, uint32_t dest_points) {
  // A draw still held back may write the source or use the destination's old pixels, so it has to
  // be recorded before the copy.
  FlushMergedDraw();
  ScopedTimer timer(&perfCounters.copy_ms);
  Target* from = nullptr;
  uint64_t from_key = 0;
  if (source != nullptr && source->surface != 0) {
    const TargetLookup lookup = FindTarget(*source, false);
    if (lookup.target != nullptr && lookup.same_size) {
      from = lookup.target;
      from_key = lookup.key;
      last_use_[lookup.address] = frame_ring_;
    }
  }
  const SurfaceRef none{};
  const SurfaceRef& to = destination != nullptr ? *destination : none;
  LogCaptureCopy(source != nullptr ? source->data : 0, to.data,
                 from == nullptr     ? "memory"
                 : from->gpu_written ? "target"
                                     : "idle target");

  if (from != nullptr && from->gpu_written) {
    const CopyList list = ReadCopyList(rect_count, source_rects, dest_points);
    if (!list.readable || to.surface == 0) return;
    ResolveTarget(*from);
    // A copy onto the same memory, at its size or another, is no copy.
    if (FindTarget(to, false).key == from_key) return;
    Target* into = GetTarget(to, false);
    if (into == nullptr) return;
    // The destination is resolved as well, because a copy of a few rectangles keeps the rest of
    // its pixels, and those have to be current in the resource the copy writes.
    ResolveTarget(*into);
    CopyBetweenTargets(*from, *into, list.whole, list.rects, list.points);
    return;
  }

  const uint32_t source_cell = source != nullptr ? source->surface : 0;
  const uint32_t destination_cell = to.surface;
  if (!CopySurfaceOnCpu(memory::Base(), &source_cell, &destination_cell, rect_count, source_rects,
                        dest_points)) {
    if (refused_copy_lines.Take()) {
      log::Write(log::Severity::kInfo, "d3d12: CopyRects %08X to %08X skipped",
                 source != nullptr ? source->data : 0, to.data);
    }
    return;
  }
  if (to.surface == 0) return;
  // Guest memory holds the result by now; a target of the same surface has to receive it too, or
  // it would go on showing the old picture.
  const TargetLookup lookup = FindTarget(to, false);
  if (lookup.target == nullptr || !lookup.same_size) return;
  last_use_[lookup.address] = frame_ring_;
  DrawCpuPixels(*lookup.target, to);
}

// The caller resolves both targets first. points is either empty, for rectangles that keep their
// position, or as long as rects; with whole set neither list is read.
void D3D12Backend::CopyBetweenTargets(Target& from, Target& into, bool whole,
                                      const std::vector<Rect>& rects,
                                      const std::vector<std::array<int32_t, 2>>& points) {
  // The scales are compared by cross-multiplying in 64 bits, so no rounding enters: 640 guest to
  // 1280 scaled and 320 to 640 give 409600 on both sides. The formats have to be equal too, as a
  // texture copy neither resizes nor converts.
  const bool same_scale = uint64_t{into.guest_width} * from.scaled_width ==
                              uint64_t{from.guest_width} * into.scaled_width &&
                          uint64_t{into.guest_height} * from.scaled_height ==
                              uint64_t{from.guest_height} * into.scaled_height &&
                          from.format == into.format;
  const size_t count = whole ? 1 : rects.size();
  if (same_scale) {
    Transition(from.resource.Get(), &from.state, D3D12_RESOURCE_STATE_COPY_SOURCE);
    Transition(into.resource.Get(), &into.state, D3D12_RESOURCE_STATE_COPY_DEST);
    const float sx = Ratio(from.scaled_width, from.guest_width);
    const float sy = Ratio(from.scaled_height, from.guest_height);
    const float dx = Ratio(into.scaled_width, into.guest_width);
    const float dy = Ratio(into.scaled_height, into.guest_height);
    // Drops the fraction: at scale 1.5 the edge 101 becomes 151. Neighbouring source rectangles
    // round their common edge alike, so their boxes meet exactly.
    auto scaled = [](int32_t v, float k) {
      return static_cast<uint32_t>(static_cast<float>(static_cast<uint32_t>(v)) * k);
    };
    D3D12_TEXTURE_COPY_LOCATION source_at{};
    source_at.pResource = from.resource.Get();
    source_at.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    D3D12_TEXTURE_COPY_LOCATION into_at{};
    into_at.pResource = into.resource.Get();
    into_at.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    for (size_t i = 0; i < count; ++i) {
      D3D12_BOX box{0, 0, 0, 0, 0, 1};
      uint32_t px = 0, py = 0;
      if (whole) {
        box.right = std::min(from.scaled_width, into.scaled_width);
        box.bottom = std::min(from.scaled_height, into.scaled_height);
      } else {
        const Rect& r = rects[i];
        box.left = scaled(r.x1, sx);
        box.top = scaled(r.y1, sy);
        box.right = std::min(scaled(r.x2, sx), from.scaled_width);
        box.bottom = std::min(scaled(r.y2, sy), from.scaled_height);
        px = points.empty() ? box.left : scaled(points[i][0], dx);
        py = points.empty() ? box.top : scaled(points[i][1], dy);
      }
      // Besides dropping empty boxes, this keeps px and py below the destination's size, so the
      // unsigned subtractions below cannot wrap.
      if (box.left >= box.right || box.top >= box.bottom || px >= into.scaled_width ||
          py >= into.scaled_height) {
        continue;
      }
      // Cuts the box where the destination ends: left 0, right 100 and px 600 in a width of 640
      // leave a right edge of 40.
      box.right = std::min(box.right, box.left + into.scaled_width - px);
      box.bottom = std::min(box.bottom, box.top + into.scaled_height - py);
      recorder_.CopyTextureRegion(into_at, px, py, source_at, &box);
    }
  } else {
    Transition(from.resource.Get(), &from.state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    Transition(into.resource.Get(), &into.state, D3D12_RESOURCE_STATE_RENDER_TARGET);
    BindPassTarget(RtvHandle(into.view_index), into.scaled_width, into.scaled_height);
    const float ax = Ratio(into.scaled_width, into.guest_width);
    const float ay = Ratio(into.scaled_height, into.guest_height);
    const float rx = Ratio(from.scaled_width, from.guest_width) / ax;
    const float ry = Ratio(from.scaled_height, from.guest_height) / ay;
    PictureOptions options;
    options.keep_alpha = true;
    // Taps follow the axis that shrinks most, with at least 1: a source at scale 2 drawn into one
    // at scale 1 gives ceil(1.999) = 2. Taking off 0.001 keeps a ratio of 1.0004, off by rounding
    // alone, at 1 tap.
    options.taps = static_cast<uint32_t>(std::ceil(std::max({rx, ry, 1.0f}) - 0.001f));
    options.output_format = into.format;
    for (size_t i = 0; i < count; ++i) {
      Rect r{0, 0, static_cast<int32_t>(std::min(from.guest_width, into.guest_width)),
             static_cast<int32_t>(std::min(from.guest_height, into.guest_height))};
      int32_t x = 0, y = 0;
      if (!whole) {
        r = rects[i];
        x = points.empty() ? r.x1 : points[i][0];
        y = points.empty() ? r.y1 : points[i][1];
      }
      if (r.x1 >= r.x2 || r.y1 >= r.y2) continue;
      const float w = static_cast<float>(r.x2 - r.x1), h = static_cast<float>(r.y2 - r.y1);
      // The scissor starts on a whole pixel while the viewport keeps the fraction: x 101 at scale
      // 1.5 gives a scissor from 151 and a viewport from 151.5.
      const float left = std::trunc(static_cast<float>(x) * ax);
      const float top = std::trunc(static_cast<float>(y) * ay);
      const D3D12_RECT scissor{
          static_cast<LONG>(std::max(left, 0.0f)), static_cast<LONG>(std::max(top, 0.0f)),
          static_cast<LONG>(std::min(left + w * ax, static_cast<float>(into.scaled_width))),
          static_cast<LONG>(std::min(top + h * ay, static_cast<float>(into.scaled_height)))};
      if (scissor.left >= scissor.right || scissor.top >= scissor.bottom) continue;
      SetViewport(static_cast<float>(x) * ax, static_cast<float>(y) * ay, w * ax, h * ay);
      SetScissor(scissor);
      const float gw = static_cast<float>(from.guest_width);
      const float gh = static_cast<float>(from.guest_height);
      // Origin and size, not two corners: guest columns 160 to 320 of 640 give 0.25 and 0.25.
      const float uv[4] = {static_cast<float>(r.x1) / gw, static_cast<float>(r.y1) / gh, w / gw,
                           h / gh};
      PicturePass(from.resource.Get(), from.format, uv, options);
    }
  }
  // While this is set, copies from the target take the GPU way, and DrawCpuPixels converts the
  // full surface instead of comparing saved pixels.
  into.gpu_written = true;
  into.last_gpu_write_frame = published_frame_count_.load();
  // The copy changed the states of both targets and may have bound one of them for a pass, so the
  // next draw has to bind its own again.
  current_colour_target_ = nullptr;
  current_depth_target_ = nullptr;
  targets_bound_ = false;
  // The copy went into the resource and not into the multisampled picture, which is now the older
  // of the two.
  if (into.multisampled) into.single_newer = true;
  if (same_scale) DumpCopy(into);
}

// Guest memory has to hold the new pixels before the call. A depth surface, or one whose header
// does not decode, leaves the target as it was.
void D3D12Backend::DrawCpuPixels(Target& target, const SurfaceRef& surface) {
  ++cpu_pixel_draws_;
  uint8_t* const mem = memory::Base();
  SurfaceDesc desc;
  if (!DecodeResourceHeader(mem, surface.surface, desc) || XboxFormatInfo(desc.format).isDepth) {
    return;
  }
  ResolveTarget(target);
  const size_t pixel_count = size_t{target.guest_width} * target.guest_height;
  // Comparing pixel by pixel needs a target not marked as written by the GPU, a surface of the
  // target's guest size and one saved value for each pixel. If one of these does not hold, the
  // full surface is converted.
  const bool whole = target.gpu_written || desc.width != target.guest_width ||
                     desc.height != target.guest_height ||
                     target.saved_pixels.size() != pixel_count;
  std::vector<uint8_t> pixels;
  uint32_t row_pitch = 0;
  if (whole) {
    desc.ConvertTexels(mem, 0, 0, mem + desc.address, nullptr, pixels, row_pitch);
    if (pixels.empty() || row_pitch == 0) return;
    // A block-compressed surface converts to its rows of blocks: the picture is drawn from
    // 32-bit texels, so the blocks are decoded first.
    if (XboxFormatInfo(desc.format).compressed && !DecodeBlocksToBgra(desc, pixels, &row_pitch)) {
      return;
    }
  } else {
    // Memory the host cannot touch is never compared.
    if (!GuestRangeCommitted(target.guest_address, target.guest_byte_size)) return;
    if (partial_pixels_lines.Take()) {
      log::Write(log::Severity::kInfo, "d3d12: CPU pixels drawn over target %08X",
                 target.guest_address);
    }
    row_pitch = target.guest_width * 4;
    // Alpha 0 marks the pixels the blended pass is to leave alone. A changed pixel gets alpha 255
    // below, whatever its guest alpha: 0x00102030 is drawn as 0xFF102030.
    pixels.assign(pixel_count * 4, 0);
    const uint32_t pitch = AlignedPitch32(target.guest_width);
    for (uint32_t y = 0; y < target.guest_height; ++y) {
      const uint8_t* row = mem + target.guest_address + size_t{y} * pitch;
      for (uint32_t x = 0; x < target.guest_width; ++x) {
        uint32_t guest = 0;
        std::memcpy(&guest, row + size_t{x} * 4, 4);
        uint32_t& saved = target.saved_pixels[size_t{y} * target.guest_width + x];
        if (guest == saved) continue;
        // Keeps the raw guest value, not the one with alpha forced, so that the next call compares
        // memory with memory.
        saved = guest;
        const uint32_t shown = (guest & 0x00FFFFFF) | 0xFF000000;
        std::memcpy(pixels.data() + (size_t{y} * target.guest_width + x) * 4, &shown, 4);
      }
    }
  }

  // The upload reads width x 4 bytes of each row: never past what the conversion gave.
  if (row_pitch < uint64_t{desc.width} * 4 ||
      pixels.size() < uint64_t{row_pitch} * (desc.height - 1) + uint64_t{desc.width} * 4) {
    return;
  }
  Com<ID3D12Resource> texture = UploadPicture(pixels.data(), row_pitch, desc.width, desc.height);
  if (!texture) return;

  Transition(target.resource.Get(), &target.state, D3D12_RESOURCE_STATE_RENDER_TARGET);
  BindPassTarget(RtvHandle(target.view_index), target.scaled_width, target.scaled_height);
  PictureOptions options;
  options.keep_alpha = true;
  options.output_format = target.format;
  options.blend = !whole;
  const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  PicturePass(texture.Get(), DXGI_FORMAT_B8G8R8A8_UNORM, uv, options);
  // The recorded pass still refers to the texture, and the local reference would end with this
  // function, so ownership passes on until the GPU is done with the slot.
  KeepAlive(std::move(texture));
  if (target.multisampled) target.single_newer = true;
  // The write count and the hash are renewed together, so both describe the memory the target now
  // shows.
  target.write_count = ResourceWriteCount(target.guest_address);
  HashTargetMemory(target, &target.memory_hash);
}

}  // namespace qv::gpu
