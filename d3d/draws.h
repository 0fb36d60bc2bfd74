#pragma once
// The draw path every draw of the game takes: the flush that brings the state record up to
// date with what the game's library changed in guest memory, the one call into the backend,
// the draw entries, the ring in guest memory that holds vertices the game passes by pointer,
// and the visibility tests.

#include <cstdint>
#include <string>

#include "gpu/state/backend.h"
#include "gpu/state/device_state.h"
#include "runtime/guest.h"

namespace qv::d3d {

// The library's state arrays as the game's own code writes them: the texture-stage states
// (stage s, state t) and then render states 0..165.
struct LibraryStates : GuestRecord<0x200 + 4 * 166> {
  auto stage_states() const { return Field<u32[4][32], 0x000>(); }
  auto render_states() const { return Field<u32[166], 0x200>(); }
};
constexpr Guest<LibraryStates> kLibraryStates{0x21B220};

// The states the library sends only at draw time: render states 92..135 and texture-stage
// states 0..21 of each stage.
constexpr uint32_t kFirstDeferredRenderState = 92;
constexpr uint32_t kDeferredRenderStates = 44;
constexpr uint32_t kDeferredStageStates = 22;

// A user-pointer draw copies at most this many bytes; exactly this many is allowed.
constexpr uint64_t kMaxUserVertexBytes = 0x200000;
constexpr uint32_t kScratchRingBytes = 0x400000;

// Copies the deferred states from guest memory into the record; true when any differed.
bool CopyDeferredStates(uint8_t* mem, gpu::DeviceState& state);

// The caller holds the device lock for all of these.
// Runs the pushed commands and takes the inlined transforms (unless a walk runs), then the
// deferred states, counting once when any of them changed.
void FlushBeforeDraw(uint8_t* mem);
// The one call of the backend's Draw, which fills in the same-state flag. The callers
// check that a backend exists.
void Draw(uint8_t* mem, gpu::DrawCall call);
// Draws count vertices from host memory through the scratch ring as stream 0; nothing for
// a zero stride or count or without a backend.
void DrawUserVertices(uint8_t* mem, uint32_t primitive, uint32_t count, const uint8_t* vertices,
                      uint32_t stride);
// The guest address of the scratch vertex-buffer header, whose data word now points at a
// copy of the bytes (at most 2 MiB); 0 when the ring could not be had.
u32 CopyToScratch(uint8_t* mem, const uint8_t* data, uint32_t bytes);
// The vertex log's text of a user-pointer draw: " [" and the first floats of each of the
// first four vertices (as many as the stride holds, ten at most), each " %g", then " ]".
std::string FormatUserVertices(const uint8_t* vertices, uint32_t count, uint32_t stride);
// The stride of stream 0 that the current shader or FVF code reads.
u32 CurrentVertexStride();

u32 hle_D3DDevice_DrawVertices(Env& g, u32 primitive, u32 first, u32 count);
u32 hle_D3DDevice_DrawIndexedVertices(Env& g, u32 primitive, u32 count, u32 indices);
u32 hle_D3DDevice_DrawVerticesUP(Env& g, u32 primitive, u32 count, u32 vertices, u32 stride);
u32 hle_D3DDevice_DrawIndexedVerticesUP(Env& g, u32 primitive, u32 count, u32 indices, u32 vertices,
                                        u32 stride);
u32 hle_D3DDevice_BeginVisibilityTest(Env& g);
u32 hle_D3DDevice_EndVisibilityTest(Env& g, u32 index);
u32 hle_D3DDevice_GetVisibilityTestResult(Env& g, u32 index, Out<u32> result, Out<u64> timestamp);

// Test hooks: the ring's write position and the fences of its two halves; everything of
// the draw path (ring, last draw's count, log budgets) as at start.
uint32_t ScratchWritePositionForTest();
void SetScratchWritePositionForTest(uint32_t position);
uint32_t ScratchFenceForTest(int half);
void ResetDrawsForTest();

}  // namespace qv::d3d
