/*
 * Binds textures, palettes, vertex streams and the index buffer by writing each binding twice: to
 * the library's guest globals, whose old value names the resource to release, and to the device
 * state record. Each entry holds a DeviceEntry for its whole body, so both copies change under it.
 * The texture switch differs: it points the record at a header allocated here and leaves the guest
 * global and its reference with the texture set last.
 */
#include "d3d/textures.h"

#include <array>

#include "base/log.h"
#include "base/log_limit.h"
#include "d3d/device.h"
#include "d3d/entry.h"
#include "d3d/resources.h"
#include "runtime/allocators.h"

namespace qv::d3d {
namespace {

// Guest address of each stage's own header, reused by later switches. 0 also stands after a failed
// allocation, so the next switch tries again.
std::array<u32, gpu::kTextureStageCount> switch_headers{};
log::LineBudget no_switch_header{1};

// Add before drop, so that rebinding what is bound never lets its count reach 0.
u32 Rebind(Env& g, u32 global, u32 resource) {
  const u32 old = g.Load<u32>(global);
  AddDeviceReference(g, resource);
  g.Store<u32>(global, resource);
  DropDeviceReference(g, old);
  return resource;
}

}  // namespace

u32 hle_D3DDevice_SetTexture(Env& g, u32 stage, u32 texture) {
  const DeviceEntry entry(g.mem);
  const u32 s = stage & 3;
  GetDeviceState()->textures[s] = Rebind(g, kGuestTextures + 4 * s, texture);
  g.Store<u32>(kGuestDirtyFlags, g.Load<u32>(kGuestDirtyFlags) | kTextureDirtyBits);
  return 0;
}

u32 hle_D3DDevice_SetPalette(Env& g, u32 stage, u32 palette) {
  const DeviceEntry entry(g.mem);
  const u32 s = stage & 3;
  GetDeviceState()->palettes[s] = Rebind(g, kGuestPalettes + 4 * s, palette);
  return 0;
}

u32 hle_D3DDevice_SwitchTexture(Env& g, u32 method, u32 data, u32 format) {
  const DeviceEntry entry(g.mem);
  // A method of 0x1B00 gives 0x6C after the shift, whose low two bits are 0: stage 0.
  const u32 s = (method >> 6) & 3;
  u32& header = switch_headers[s];
  if (header == 0) {
    header = memory::AllocateSystem(g.mem, ResourceHeader::kSize, 16);
    if (header == 0) {
      // Copying into address 0 would overwrite the bottom of the guest space.
      if (no_switch_header.Take()) {
        log::Write(log::Severity::kError, "d3d: no memory for a texture switch header");
      }
      return 0;
    }
  }
  gpu::DeviceState& state = *GetDeviceState();
  const u32 bound = state.textures[s];
  auto h = g[Guest<ResourceHeader>{header}];
  // Once the stage shows its switch header, the fields copied from the game's texture are already
  // there. With nothing bound, the header keeps what it last held.
  if (bound != 0 && bound != header) {
    const ResourceHeader texture = g[Guest<ResourceHeader>{bound}];
    h.common() = texture.common();
    h.data() = texture.data();
    h.lock() = texture.lock();
    h.format() = texture.format();
    h.size() = texture.size();
  }
  // These stores must follow the copy, which would otherwise put the texture's own data and format
  // back.
  h.data() = data;
  h.format() = format;
  state.textures[s] = header;
  return 0;
}

u32 hle_D3DDevice_SetStreamSource(Env& g, u32 stream, u32 buffer, u32 stride) {
  const DeviceEntry entry(g.mem, Counting::kUncounted);
  const u32 n = stream & 15;
  auto guest = g[Guest<GuestStream>{kGuestStreams}.At(n)];
  // Read before the stores below, or the buffer to release would be lost.
  const u32 old = guest.buffer();
  AddDeviceReference(g, buffer);
  guest.stride() = stride;
  guest.buffer() = buffer;
  DropDeviceReference(g, old);
  GetDeviceState()->streams[n] = {buffer, stride};
  return 0;
}

u32 hle_D3DDevice_SetIndices(Env& g, u32 index_buffer, u32 base_vertex_index) {
  const DeviceEntry entry(g.mem, Counting::kUncounted);
  const u32 old = g.Load<u32>(kGuestIndexBuffer);
  // Stays 0 when unbinding, so that address 0 is not read as a header.
  u32 data = 0;
  if (index_buffer != 0) {
    AddDeviceReference(g, index_buffer);
    data = g[Guest<ResourceHeader>{index_buffer}].data();
  }
  g.Store<u32>(kGuestIndexData, data);
  g.Store<u32>(kGuestIndexBuffer, index_buffer);
  g.Store<u32>(kGuestBaseVertexIndex, base_vertex_index);
  DropDeviceReference(g, old);
  gpu::DeviceState& state = *GetDeviceState();
  state.index_buffer = index_buffer;
  state.index_data = data;
  state.base_vertex_index = base_vertex_index;
  return 0;
}

u32 SwitchHeader(uint32_t stage) {
  return switch_headers[stage & 3];
}

void ResetTexturesForTest() {
  switch_headers = {};
  no_switch_header.ResetForTest();
}

}  // namespace qv::d3d
