#pragma once
// Surface headers planted in guest memory for the backend's tests.

#include <cstdint>
#include <cstring>

#include "gpu/state/surface_ref.h"
#include "runtime/memory.h"

namespace qv::gpu::testing {

// A 32-bit surface's five-word header at `header` (committed), its pixels at the
// physical address `pixels`.
inline SurfaceRef PlantSurface(uint32_t header, uint32_t pixels, uint32_t width, uint32_t height,
                               uint32_t format_code = 6) {
  const uint32_t pitch = (width * 4 + 63) & ~63u;
  const uint32_t format = format_code << 8 | 0x10021;
  const uint32_t size = (width - 1) | (height - 1) << 12 | (pitch / 64 - 1) << 24;
  const uint32_t words[5] = {0x40001, pixels, 0, format, size};
  std::memcpy(memory::Base() + header, words, sizeof words);
  return SurfaceRef{header, pixels, format, size};
}

}  // namespace qv::gpu::testing
