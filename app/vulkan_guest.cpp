#include "app/vulkan_guest.h"

#include <vector>

#include "d3d/content_hash.h"
#include "d3d/guest_range.h"
#include "d3d/resource_writes.h"
#include "d3d/surface.h"
#include "runtime/memory.h"

namespace qv::app {
namespace {

// The renderer runs with no guest context: the memory layer's base is its way in.
const uint8_t* Bytes(uint32_t address, uint32_t size) {
  if (memory::Base() == nullptr || !gpu::GuestRangeCommitted(address, size)) return nullptr;
  return memory::Base() + address;
}

bool Decode(uint32_t header, gpu::VkGuestSurface* surface) {
  gpu::SurfaceDesc desc;
  if (memory::Base() == nullptr || !gpu::GuestRangeCommitted(header, 20) ||
      !gpu::DecodeResourceHeader(memory::Base(), header, desc))
    return false;
  surface->width = desc.width;
  surface->height = desc.height;
  surface->format = desc.format;
  surface->depth = gpu::XboxFormatInfo(desc.format).isDepth;
  return true;
}

bool Convert(uint32_t header, std::vector<uint8_t>* pixels, uint32_t* row_pitch) {
  gpu::SurfaceDesc desc;
  const uint8_t* mem = memory::Base();
  if (mem == nullptr || !gpu::GuestRangeCommitted(header, 20) ||
      !gpu::DecodeResourceHeader(mem, header, desc))
    return false;
  desc.ConvertTexels(mem, 0, 0, mem + desc.address, nullptr, *pixels, *row_pitch);
  return !pixels->empty() && *row_pitch != 0;
}

bool DecodeTexture(uint32_t header, gpu::SurfaceDesc* desc) {
  return memory::Base() != nullptr && gpu::GuestRangeCommitted(header, 20) &&
         gpu::DecodeResourceHeader(memory::Base(), header, *desc);
}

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
  return {&Bytes,
          &Decode,
          &Convert,
          &gpu::ResourceWriteCount,
          &gpu::HashGuestMemory,
          &memory::PhysicalToVirtual,
          &DecodeTexture,
          &ConvertTexels};
}

}  // namespace qv::app
