#pragma once
// Resource bindings: a texture and a palette per stage, a vertex buffer per stream and the
// index buffer, kept in the library's guest globals (which hold the game's references)
// and in the state record, and the texture switch that changes only a stage's data and
// format.

#include <cstdint>

#include "runtime/guest.h"

namespace qv::d3d {

// The library's binding globals.
constexpr uint32_t kGuestTextures = 0x218DE8;  // u32 per stage
constexpr uint32_t kGuestPalettes = 0x218DF8;  // u32 per stage
constexpr uint32_t kGuestStreams = 0x21AF10;   // GuestStream per stream
constexpr uint32_t kGuestIndexBuffer = 0x21863C;
constexpr uint32_t kGuestIndexData = 0x21B218;
constexpr uint32_t kGuestBaseVertexIndex = 0x2182CC;
constexpr uint32_t kGuestDirtyFlags = 0x21B21C;
constexpr uint32_t kTextureDirtyBits = 0x4800;

struct GuestStream : GuestRecord<12> {
  auto stride() const { return Field<u32, 0>(); }
  auto buffer() const { return Field<u32, 8>(); }
};

u32 hle_D3DDevice_SetTexture(Env& g, u32 stage, u32 texture);
u32 hle_D3DDevice_SetPalette(Env& g, u32 stage, u32 palette);
// Register arguments: ecx the stage's texture-offset method (stage in bits 6-7), edx the
// new data address; the format word on the stack.
u32 hle_D3DDevice_SwitchTexture(Env& g, u32 method, u32 data, u32 format);
u32 hle_D3DDevice_SetStreamSource(Env& g, u32 stream, u32 buffer, u32 stride);
u32 hle_D3DDevice_SetIndices(Env& g, u32 index_buffer, u32 base_vertex_index);

// Guest addresses of the per-stage switch headers, 0 before a stage's first switch. Kept
// for the run; under the device lock.
u32 SwitchHeader(uint32_t stage);

// Test hook: the switch headers forgotten and the log line unsaid.
void ResetTexturesForTest();

}  // namespace qv::d3d
