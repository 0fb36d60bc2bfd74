/*
 * Reaches the game's resources by guest address: reference changes run the game's own routines as
 * guest code, while headers and records are read or written directly in guest memory.
 */
#include "d3d/resources.h"

#include <cstring>

namespace qv::d3d {

void AddDeviceReference(Env& g, u32 resource) {
  if (resource != 0) dispatch::CallGuest(g.ctx, g.mem, kAddDeviceReference, resource);
}

void DropDeviceReference(Env& g, u32 resource) {
  if (resource != 0) dispatch::CallGuest(g.ctx, g.mem, kDropDeviceReference, resource);
}

gpu::SurfaceRef SurfaceRefOf(const Env& g, u32 header) {
  if (header == 0) return {};
  // Header 0 has returned above, so guest address 0 is not read as a header.
  const ResourceHeader h = g[Guest<ResourceHeader>{header}];
  return {header, h.data(), h.format(), h.size()};
}

void CopyFromGuest(const Env& g, u32 address, void* out, uint32_t bytes) {
  std::memcpy(out, g.mem + address, bytes);
}

void CopyToGuest(const Env& g, u32 address, const void* in, uint32_t bytes) {
  std::memcpy(g.mem + address, in, bytes);
}

}  // namespace qv::d3d
