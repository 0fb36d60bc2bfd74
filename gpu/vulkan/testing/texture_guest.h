#pragma once
// Texture services over the runtime's real guest memory for the texture tests: headers the
// test plants by address, texels converted from committed memory, and the F8 switch.

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "gpu/core/guest_range.h"
#include "gpu/core/surface.h"
#include "gpu/vulkan/shell_services.h"
#include "runtime/memory.h"

namespace qv::gpu::testing {

inline std::map<uint32_t, SurfaceDesc>& TextureDescs() {
  static std::map<uint32_t, SurfaceDesc> descs;
  return descs;
}

inline std::atomic<bool>& TexturePacksOff() {
  static std::atomic<bool> off{false};
  return off;
}

inline const uint8_t* TextureBytes(uint32_t address, uint32_t size) {
  return GuestRangeCommitted(address, size) ? memory::Base() + address : nullptr;
}

inline bool DecodePlantedTexture(uint32_t header, SurfaceDesc* desc) {
  const auto found = TextureDescs().find(header);
  if (found == TextureDescs().end()) return false;
  *desc = found->second;
  return true;
}

inline void ConvertPlantedTexture(const SurfaceDesc& desc, uint32_t level, uint32_t face,
                                  const uint8_t* palette, std::vector<uint8_t>* out,
                                  uint32_t* pitch) {
  desc.ConvertTexels(memory::Base(), level, face, memory::Base() + desc.address, palette, *out,
                     *pitch);
}

// The three texture slots and the switch, over what the test planted (emptied first).
inline void UseTextureGuest(VkShellServices& services) {
  TextureDescs().clear();
  TexturePacksOff() = false;
  services.guest.bytes = &TextureBytes;
  services.guest.decode_texture = &DecodePlantedTexture;
  services.guest.convert_texels = &ConvertPlantedTexture;
  services.texture_packs_off = &TexturePacksOff();
}

}  // namespace qv::gpu::testing
