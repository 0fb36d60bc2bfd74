/*
 * Fills the table of functions through which the Vulkan renderer reaches guest memory, surface
 * headers and texel conversion. The wrappers ask for the memory base on each call instead of
 * keeping it, and a missing base comes back as null, false or empty output. Where a wrapper is
 * given a raw address or header, it checks that the guest range is committed before it is read.
 */
#include "app/vulkan_guest.h"

#include <vector>

#include "gpu/core/content_hash.h"
#include "gpu/core/guest_range.h"
#include "gpu/core/resource_writes.h"
#include "gpu/core/surface.h"
#include "runtime/memory.h"

namespace qv::app {
namespace {

// The renderer runs with no guest context: the memory layer's base is its way in.
const uint8_t* Bytes(uint32_t address, uint32_t size) {
  // The result points straight into guest memory, and the check covers only the size bytes asked
  // for.
  if (memory::Base() == nullptr || !gpu::GuestRangeCommitted(address, size)) return nullptr;
  return memory::Base() + address;
}

uint8_t* WritableBytes(uint32_t address, uint32_t size) {
  if (memory::Base() == nullptr || !gpu::GuestRangeCommitted(address, size)) return nullptr;
  return memory::Base() + address;
}

bool CopySurface(uint32_t source_header, uint32_t destination_header, uint32_t count,
                 uint32_t rects, uint32_t points) {
  if (memory::Base() == nullptr) return false;
  return gpu::CopySurfaceOnCpu(memory::Base(), &source_header, &destination_header, count, rects,
                               points);
}

bool Decode(uint32_t header, gpu::VkGuestSurface* surface) {
  gpu::SurfaceDesc desc;
  // The 20 header bytes must be known to be committed before DecodeResourceHeader reads them. On
  // failure the surface is left as it was.
  if (memory::Base() == nullptr || !gpu::GuestRangeCommitted(header, 20) ||
      !gpu::DecodeResourceHeader(memory::Base(), header, desc))
    return false;
  surface->width = desc.width;
  surface->height = desc.height;
  surface->format = desc.format;
  surface->depth = gpu::XboxFormatInfo(desc.format).isDepth;
  surface->cube = desc.cube;
  // A depth of 0 becomes one slice, so slices is never 0 on success.
  surface->slices = desc.depth == 0 ? 1 : desc.depth;
  return true;
}

bool Convert(uint32_t header, std::vector<uint8_t>* pixels, uint32_t* row_pitch) {
  gpu::SurfaceDesc desc;
  const uint8_t* mem = memory::Base();
  if (mem == nullptr || !gpu::GuestRangeCommitted(header, 20) ||
      !gpu::DecodeResourceHeader(mem, header, desc))
    return false;
  desc.ConvertTexels(mem, 0, 0, mem + desc.address, nullptr, *pixels, *row_pitch);
  // The conversion returns nothing, so empty pixels or a zero pitch stand for its failure.
  return !pixels->empty() && *row_pitch != 0;
}

const uint8_t* GuestBase() {
  return memory::Base();
}

bool DecodeTexture(uint32_t header, gpu::SurfaceDesc* desc) {
  return memory::Base() != nullptr && gpu::GuestRangeCommitted(header, 20) &&
         gpu::DecodeResourceHeader(memory::Base(), header, *desc);
}

// Takes a desc already decoded, so one DecodeTexture can serve many levels and faces.
void ConvertTexels(const gpu::SurfaceDesc& desc, uint32_t level, uint32_t face,
                   const uint8_t* palette, std::vector<uint8_t>* out, uint32_t* row_pitch) {
  const uint8_t* mem = memory::Base();
  if (mem == nullptr) {
    out->clear();
    *row_pitch = 0;
    return;
  }
  desc.ConvertTexels(mem, level, face, mem + desc.address, palette, *out, *row_pitch);
}

}  // namespace

gpu::VkGuestServices VulkanGuestServices() {
  // Entries match the fields of VkGuestServices by position, so both orders must change together.
  return {&Bytes,
          &Decode,
          &Convert,
          &gpu::ResourceWriteCount,
          &gpu::HashGuestMemory,
          &memory::PhysicalToVirtual,
          &WritableBytes,
          &CopySurface,
          &GuestBase,
          &DecodeTexture,
          &ConvertTexels};
}

}  // namespace qv::app
