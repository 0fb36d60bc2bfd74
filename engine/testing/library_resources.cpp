/*
 * Lays out texture, surface and vertex buffer headers in guest memory and answers locks on them.
 * The texture's width and height, stored by LayLibraryTexture, are what the lock and the surface
 * later compute a level's place from, so the texture must be laid first. Data words hold physical
 * addresses, which the locks turn back into virtual ones.
 */
#include "engine/testing/library_resources.h"

#include <algorithm>
#include <bit>

#include "d3d/device_creation.h"
#include "d3d/resource_waits.h"
#include "d3d/resources.h"
#include "runtime/memory.h"

namespace qv::testing {
namespace {

constexpr uint32_t kTextureHeader = 32;

// Sides halve per level but stop at one texel. Called with a level's index it gives that level's
// offset: for 8 by 4 texels, level 2 starts at 128 + 32 = 160.
uint32_t LevelsBytes(uint32_t width, uint32_t height, uint32_t levels) {
  uint32_t bytes = 0;
  for (uint32_t l = 0; l < levels; ++l) {
    bytes += std::max(1u, width >> l) * std::max(1u, height >> l) * 4;
  }
  return bytes;
}

}  // namespace

uint32_t LibraryTextureBytes(uint32_t width, uint32_t height, uint32_t levels) {
  return kTextureHeader + LevelsBytes(width, height, levels);
}

void LayLibraryTexture(Env& g, u32 texture, u32 width, u32 height, u32 levels, u32 format) {
  const d3d::ResourceHeader h = g[Guest<d3d::ResourceHeader>{texture}];
  h.common() = 0x40001;
  h.data() = memory::VirtualToPhysical(texture + kTextureHeader);
  // For a power of two, bit_width(side - 1) is its exponent: 256 gives 8 and 1 gives 0.
  h.format() = 2u << 4 | format << 8 | levels << 16 | std::bit_width(width - 1) << 20 |
               std::bit_width(height - 1) << 24;
  g.Store<u32>(texture + 20, width);
  g.Store<u32>(texture + 24, height);
}

u32 LibraryTextureLockRect(Env& g, u32 texture, u32 level, u32 locked, u32, u32) {
  const uint32_t width = g.Load<u32>(texture + 20), height = g.Load<u32>(texture + 24);
  const uint32_t at = memory::PhysicalToVirtual(g[Guest<d3d::ResourceHeader>{texture}].data()) +
                      LevelsBytes(width, height, level);
  g.Store<u32>(locked, std::max(1u, width >> level) * 4);
  g.Store<u32>(locked + 4, at);
  return 0;
}

void LayLibraryTextureSurface(Env& g, u32 surface, u32 texture, u32 level) {
  const uint32_t width = g.Load<u32>(texture + 20), height = g.Load<u32>(texture + 24);
  const uint32_t level_width = std::max(1u, width >> level);
  const uint32_t level_height = std::max(1u, height >> level);
  const d3d::ResourceHeader t = g[Guest<d3d::ResourceHeader>{texture}];
  const d3d::SurfaceHeader h = g[Guest<d3d::SurfaceHeader>{surface}];
  h.common() = kLibrarySurfaceCommon;
  h.data() = t.data() + LevelsBytes(width, height, level);
  h.format() = (t.format() & 0xFF00) | kLibraryLinearSurfaceBits;
  // Sides and pitch are stored less one, the pitch in 64-byte units rounded up: 100 texels take
  // 400 bytes, so 7 units, stored as 6.
  h.size() = (level_width - 1) | (level_height - 1) << 12 | ((level_width * 4 + 63) / 64 - 1) << 24;
  h.parent() = texture;
}

// Sets the data word alone; the rest of the header stays as the caller left it.
void LayLibraryVertexBuffer(Env& g, u32 buffer) {
  g[Guest<d3d::ResourceHeader>{buffer}].data() =
      memory::VirtualToPhysical(buffer + kLibraryVertexBufferHeader);
}

u32 LibraryVertexBufferLock(Env& g, u32 buffer, u32 flags) {
  // The caller writes the buffer once this returns, while the render thread may still have a
  // draw of the last frame to make from it: without the wait that draw would show the new
  // vertices, sooner or later by the machine's load.
  if ((flags & kLibraryLockNoWait) == 0) g.Call(d3d::kBlockOnResource, buffer);
  return memory::PhysicalToVirtual(g[Guest<d3d::ResourceHeader>{buffer}].data());
}

}  // namespace qv::testing
