/*
 * Brings the state record up to date and hands the game's draws to the backend. An entry opens a
 * DeviceEntry, checks the ranges it was given, calls FlushBeforeDraw and then Draw, which alone
 * calls the backend's Draw. Vertices passed by pointer are first copied into a ring in guest
 * memory, and stream 0 points at the copy for that one draw. The flush has to come before that
 * swap, since it can run pushed primitives that read the game's own stream 0. The ring and the
 * counter of the last draw are shared by the entries and rely on the device lock.
 */
#include "d3d/draws.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/log_limit.h"
#include "d3d/device.h"
#include "d3d/device_creation.h"
#include "d3d/entry.h"
#include "d3d/push_buffer.h"
#include "d3d/resources.h"
#include "d3d/surface_trace.h"
#include "d3d/switches.h"
#include "d3d/transforms.h"
#include "d3d/vertex_log.h"
#include "gpu/core/guest_range.h"
#include "gpu/core/vertex_layout.h"
#include "runtime/allocators.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/memory.h"
#include "runtime/status.h"

namespace qv::d3d {
namespace {

// Has to agree with kScratchRingBytes: 0x400000 >> 21 is 2, so the offset of a byte in the ring
// gives half 0 or 1, an index into the two fences.
constexpr u32 kRingHalfShift = 21;  // two halves of 2 MiB
// Must be a power of two, because CopyToScratch rounds with a mask.
constexpr u32 kRingGranule = 64;

// The ring of user-pointer vertices and the one vertex-buffer header bound for them. Under
// the device lock.
struct ScratchRing {
  // Set by the first attempt whether or not it succeeds, so a failed allocation is not repeated at
  // every draw.
  bool tried = false;
  u32 base = 0;
  // Zero means there is no ring; MakeRing sets it only together with base.
  u32 header = 0;
  // Offset just past the last copy. It can equal the ring's size, in which case the next copy that
  // takes any room starts at 0.
  u32 position = 0;
  // For each half, the fence inserted when writing last moved out of it.
  u32 fences[2] = {0, 0};
};
ScratchRing ring;

// The counter at the previous draw; none before the first.
bool drawn_before = false;
uint64_t count_at_last_draw = 0;

// Each message has its own budget, so a draw that fails in every frame cannot flood the log or
// silence another message.
log::LineBudget up_skipped_line{4};
log::LineBudget indexed_up_skipped_line{4};
log::LineBudget uncommitted_vertices_line{4};
log::LineBudget indices_past_space_line{4};
log::LineBudget no_ring_line{1};

std::atomic<int32_t> shader_handle_site{0};
std::atomic<int32_t> fvf_site{0};
constexpr int32_t kShaderHandleBudget = 32;
constexpr int32_t kFvfBudget = 16;

// Takes a run of the guest's words into the record in one pass and tells whether any of
// them differed.
template <u32 kWords>
bool TakeWords(u32* host, const uint8_t* guest) {
  u32 differ = 0;
  for (u32 i = 0; i < kWords; ++i) {
    u32 word;
    std::memcpy(&word, guest + 4 * i, 4);
    // Differences are gathered without leaving the loop early, because the remaining words must be
    // copied even after one differed.
    differ |= host[i] ^ word;
    host[i] = word;
  }
  return differ != 0;
}

// A draw is hidden when the list holds its shader handle or the address of the data of texture 0.
bool DrawHidden(uint8_t* mem, const gpu::DeviceState& state) {
  const std::vector<u32>& hidden = HiddenDraws();
  if (hidden.empty()) return false;
  const auto holds = [&](u32 v) {
    return std::find(hidden.begin(), hidden.end(), v) != hidden.end();
  };
  if (holds(state.vertex_shader_handle)) return true;
  if (state.textures[0] == 0) return false;
  // The header stores a physical address and the list holds virtual ones, so 0x00300000 is looked
  // up as 0x80300000.
  const u32 data = Deref(mem, Guest<ResourceHeader>{state.textures[0]}).data();
  return holds(memory::PhysicalToVirtual(data));
}

bool MakeRing(uint8_t* mem) {
  ring.tried = true;
  const u32 base = memory::AllocateContiguous(mem, kScratchRingBytes, 0, 0xFFFFFFFF, 4096);
  const u32 header = base != 0 ? memory::AllocateSystem(mem, ResourceHeader::kSize, 16) : 0;
  if (header == 0) {
    // The ring is had whole or not at all: if only the header fails, the vertex memory is given
    // back.
    if (base != 0) memory::FreeContiguous(base);
    if (no_ring_line.Take()) {
      log::Write(log::Severity::kError,
                 "d3d: no memory for the user-pointer vertex ring; those draws are skipped");
    }
    return false;
  }
  std::memset(mem + header, 0, ResourceHeader::kSize);
  Deref(mem, Guest<ResourceHeader>{header}).common() = 1;
  ring.base = base;
  ring.header = header;
  return true;
}

// The half a byte offset of the ring lies in.
u32 HalfOf(u32 offset) {
  return offset >> kRingHalfShift;
}

}  // namespace

std::string FormatUserVertices(const uint8_t* vertices, u32 count, u32 stride) {
  std::string text;
  char number[32];
  // Rounds down to whole floats, so a stride of 14 shows three. Three vertices of stride 12 come
  // out as " [ 0 0 0 ] [ 1 0 0 ] [ 0 1 0 ]".
  const u32 floats = std::min(stride / 4, 10u);
  for (u32 v = 0; v < std::min(count, 4u); ++v) {
    text += " [";
    for (u32 k = 0; k < floats; ++k) {
      f32 f;
      std::memcpy(&f, vertices + uint64_t{v} * stride + 4 * k, 4);
      std::snprintf(number, sizeof number, " %g", f);
      text += number;
    }
    text += " ]";
  }
  return text;
}

namespace {

void LogUserVertices(u32 primitive, u32 count, const uint8_t* vertices, u32 stride) {
  const u32 handle = GetDeviceState()->vertex_shader_handle;
  // The low bit of the handle tells a shader from an FVF code. Each kind has its own counter, so
  // one cannot use up the lines of the other.
  const bool shader = (handle & 1) != 0;
  if (!VertexLogAllowed(shader ? shader_handle_site : fvf_site,
                        shader ? kShaderHandleBudget : kFvfBudget)) {
    return;
  }
  const std::string text = FormatUserVertices(vertices, count, stride);
  log::Write(log::Severity::kAlways,
             shader ? "d3d: up prim %u count %u stride %u handle %X%s"
                    : "d3d: up prim %u count %u stride %u fvf %X%s",
             primitive, count, stride, handle, text.c_str());
}

// Binds the scratch copy as stream 0 for one draw and puts the game's binding back.
class ScratchStream {
 public:
  ScratchStream(uint8_t* mem, const uint8_t* data, u32 bytes, u32 stride)
      : state_(*GetDeviceState()), saved_(state_.streams[0]) {
    const u32 header = CopyToScratch(mem, data, bytes);
    bound_ = header != 0;
    // Without a ring the game's binding stays in place, so callers must test bound() before
    // drawing, or the draw would read the wrong vertices.
    if (bound_) state_.streams[0] = {header, stride};
  }
  ~ScratchStream() { state_.streams[0] = saved_; }
  ScratchStream(const ScratchStream&) = delete;
  ScratchStream& operator=(const ScratchStream&) = delete;

  bool bound() const { return bound_; }

 private:
  // Declared before saved_, whose initializer reads through it; members are initialized in the
  // order of declaration.
  gpu::DeviceState& state_;
  gpu::StreamBinding saved_;
  bool bound_ = false;
};

// The indices lie inside the guest space; otherwise the draw is left out with its line.
bool IndicesInSpace(u32 count, u32 indices) {
  // Indices are 16 bits wide. The product is taken in 64 bits, as a count of 0x80000000 would
  // otherwise wrap to a length of 0.
  if (InSpace(indices, uint64_t{count} * 2)) return true;
  if (indices_past_space_line.Take()) {
    log::Write(log::Severity::kError,
               "d3d: a draw's %u indices at %08X run past the guest space; left out", count,
               indices);
  }
  return false;
}

// Must pass before CopyToScratch, which reads the range through a plain host pointer.
bool VerticesCommitted(u32 vertices, uint64_t bytes) {
  if (gpu::GuestRangeCommitted(vertices, bytes)) return true;
  if (uncommitted_vertices_line.Take()) {
    log::Write(log::Severity::kError,
               "d3d: user-pointer vertices at %08X (%llu bytes) are not in committed memory; "
               "draw skipped",
               vertices, static_cast<unsigned long long>(bytes));
  }
  return false;
}

}  // namespace

bool CopyDeferredStates(uint8_t* mem, gpu::DeviceState& state) {
  const LibraryStates guest = Deref(mem, kLibraryStates);
  bool changed = TakeWords<kDeferredRenderStates>(
      &state.render_states[kFirstDeferredRenderState],
      mem + guest.render_states()[kFirstDeferredRenderState].Address());
  for (u32 s = 0; s < gpu::kTextureStageCount; ++s) {
    // The |= makes the copy run for each stage; a short-circuiting || would leave later stages
    // stale once one had changed. The record's stages lie kTextureStageStateCount words apart, and
    // only the first 22 of each are taken.
    changed |=
        TakeWords<kDeferredStageStates>(&state.texture_stages[gpu::kTextureStageStateCount * s],
                                        mem + guest.stage_states()[s].Address());
  }
  return changed;
}

void FlushBeforeDraw(uint8_t* mem) {
  // A draw that comes out of a running walk must not start another walk over the pushed words.
  if (!push_state.walking) {
    RunPushedCommands(mem, Deref(mem, kLibrary).push_put());
    if (!push_state.walking) TakeInlinedTransforms(mem);
  }
  // The library writes these with inlined stores that no entry counts.
  if (CopyDeferredStates(mem, *GetDeviceState())) {
    // Raising the counter is what makes the next Draw clear its same-state flag.
    stateChangeCount.fetch_add(1, std::memory_order_relaxed);
  }
}

void Draw(uint8_t* mem, gpu::DrawCall call) {
  gpu::DeviceState& state = *GetDeviceState();
  // A hidden draw returns before the counter is noted, so the next comparison is still with the
  // last draw the backend got.
  if (DrawHidden(mem, state)) return;
  if (SurfaceTraceOn()) TraceDraw(mem, state);
  kernel::Locals().thread_draws = 1;
  // Compared before the backend call, against the value noted after the previous one: 7 then and 7
  // now sets the flag, 8 now clears it, and the first draw never has it.
  call.same_state =
      drawn_before && stateChangeCount.load(std::memory_order_relaxed) == count_at_last_draw;
  CurrentBackend()->Draw(&state, call);
  drawn_before = true;
  count_at_last_draw = stateChangeCount.load(std::memory_order_relaxed);
}

void DrawUserVertices(uint8_t* mem, u32 primitive, u32 count, const uint8_t* vertices, u32 stride) {
  if (stride == 0 || count == 0 || !CurrentBackend()) return;
  const uint64_t bytes = uint64_t{count} * stride;
  // Tested before the flush and the copy; it also guarantees that the later cast of bytes to 32
  // bits loses nothing.
  if (bytes > kMaxUserVertexBytes) {
    if (up_skipped_line.Take()) {
      log::Write(log::Severity::kInfo, "d3d: DrawVerticesUP of %llu bytes skipped (more than %u)",
                 static_cast<unsigned long long>(bytes), static_cast<u32>(kMaxUserVertexBytes));
    }
    return;
  }
  FlushBeforeDraw(mem);
  LogUserVertices(primitive, count, vertices, stride);
  // A named object, so that its destructor puts stream 0 back only after Draw has returned.
  const ScratchStream stream(mem, vertices, static_cast<u32>(bytes), stride);
  if (stream.bound()) Draw(mem, {.primitive = primitive, .count = count});
}

u32 CopyToScratch(uint8_t* mem, const uint8_t* data, u32 bytes) {
  if (!ring.tried) MakeRing(mem);
  if (ring.header == 0) return 0;
  const u32 n = std::min<u32>(bytes, kMaxUserVertexBytes);
  // Rounds up to the granule: 36 bytes take 64, and 2 MiB stays 2 MiB.
  const u32 r = (n + kRingGranule - 1) & ~(kRingGranule - 1);
  const u32 p = ring.position;
  // A copy is never split over the ring's end. At position 0x3FFFC0 a copy of 128 bytes starts
  // over at 0, while one of 64 still fits exactly.
  const u32 start = uint64_t{p} + r > kScratchRingBytes ? 0 : p;
  const u32 end = start + r;
  // An empty copy touches no half, and end - 1 would wrap below zero if it started at 0.
  if (r != 0) {
    // The half of the last byte written. Position 0 counts as coming from half 1, as after a full
    // pass.
    const u32 left = p > 0 ? HalfOf(p - 1) : 1;
    // Uses the last byte, since an end of 0x400000 would give half 2. From position 0x200000, 36
    // bytes give left 0 and entered 1, so the code below runs.
    const u32 entered = HalfOf(end - 1);
    // The GPU must be done with what an earlier pass left in the half before it is
    // overwritten.
    if (left != entered) {
      if (gpu::Backend* backend = CurrentBackend().get()) {
        // The fence is kept for the half being left, and the wait is on the one stored when the
        // entered half was last left.
        ring.fences[left] = backend->InsertFence();
        backend->WaitFence(ring.fences[entered]);
      }
    }
  }
  // memmove: a game may hand back a pointer into the ring itself.
  std::memmove(mem + ring.base + start, data, n);
  ring.position = end;
  // The one header is reused, so its data word names only the latest copy.
  Deref(mem, Guest<ResourceHeader>{ring.header}).data() =
      memory::VirtualToPhysical(ring.base + start);
  return ring.header;
}

u32 CurrentVertexStride() {
  const gpu::DeviceState& state = *GetDeviceState();
  if ((state.vertex_shader_handle & 1) != 0) {
    // An odd handle without a shader in the record gives 0, so callers must be ready for a zero
    // stride.
    return state.vertex_shader ? state.vertex_shader->strides[0] : 0;
  }
  gpu::VertexShader layout;
  gpu::FvfLayout(state.vertex_shader_handle, layout);
  return layout.strides[0];
}

u32 hle_D3DDevice_DrawVertices(Env& g, u32 primitive, u32 first, u32 count) {
  // Draw entries are uncounted; if they raised the change counter, two draws in a row could never
  // be reported as having the same state.
  const DeviceEntry entry(g.mem, Counting::kUncounted);
  FlushBeforeDraw(g.mem);
  if (CurrentBackend()) Draw(g.mem, {.primitive = primitive, .start = first, .count = count});
  return 0;
}

u32 hle_D3DDevice_DrawIndexedVertices(Env& g, u32 primitive, u32 count, u32 indices) {
  const DeviceEntry entry(g.mem, Counting::kUncounted);
  if (indices != 0 && !IndicesInSpace(count, indices)) return 0;
  FlushBeforeDraw(g.mem);
  if (CurrentBackend())
    Draw(g.mem, {.primitive = primitive, .count = count, .index_address = indices});
  return 0;
}

u32 hle_D3DDevice_DrawVerticesUP(Env& g, u32 primitive, u32 count, u32 vertices, u32 stride) {
  const DeviceEntry entry(g.mem, Counting::kUncounted);
  // In 32 bits, 0x10000 vertices of 0x10000 bytes would wrap to 0 and pass the size limit.
  const uint64_t bytes = uint64_t{count} * stride;
  // Larger draws are dropped with their own line before anything is read.
  if (bytes != 0 && bytes <= kMaxUserVertexBytes && CurrentBackend() &&
      !VerticesCommitted(vertices, bytes)) {
    return 0;
  }
  DrawUserVertices(g.mem, primitive, count, g.mem + vertices, stride);
  return 0;
}

u32 hle_D3DDevice_DrawIndexedVerticesUP(Env& g, u32 primitive, u32 count, u32 indices, u32 vertices,
                                        u32 stride) {
  const DeviceEntry entry(g.mem, Counting::kUncounted);
  if (stride == 0 || count == 0 || !CurrentBackend() || indices == 0 || vertices == 0) return 0;
  if (!IndicesInSpace(count, indices)) return 0;
  u32 largest = 0;
  // The call gives no vertex count, so the range comes from the largest index: 0, 2 and 5 with
  // stride 12 need 12 * 6 = 72 bytes. IndicesInSpace must have passed before these reads.
  for (u32 i = 0; i < count; ++i) largest = std::max<u32>(largest, g.Load<u16>(indices + 2 * i));
  const uint64_t bytes = uint64_t{stride} * (uint64_t{largest} + 1);
  if (bytes > kMaxUserVertexBytes) {
    if (indexed_up_skipped_line.Take()) {
      log::Write(log::Severity::kInfo,
                 "d3d: DrawIndexedVerticesUP of %llu bytes skipped (more than %u)",
                 static_cast<unsigned long long>(bytes), static_cast<u32>(kMaxUserVertexBytes));
    }
    return 0;
  }
  if (!VerticesCommitted(vertices, bytes)) return 0;
  FlushBeforeDraw(g.mem);
  // The copy starts at vertex 0 even if the smallest index is higher, so the game's indices fit it
  // unchanged.
  const ScratchStream stream(g.mem, g.mem + vertices, static_cast<u32>(bytes), stride);
  if (stream.bound())
    Draw(g.mem, {.primitive = primitive, .count = count, .index_address = indices});
  return 0;
}

u32 hle_D3DDevice_BeginVisibilityTest(Env& g) {
  const DeviceEntry entry(g.mem);
  // Draws the game pushed before this call are run first, so that they are not counted in the
  // test.
  FlushBeforeDraw(g.mem);
  if (gpu::Backend* backend = CurrentBackend().get()) backend->BeginVisibilityTest();
  return 0;
}

u32 hle_D3DDevice_EndVisibilityTest(Env& g, u32 index) {
  const DeviceEntry entry(g.mem);
  if (gpu::Backend* backend = CurrentBackend().get()) backend->EndVisibilityTest(index);
  return 0;
}

u32 hle_D3DDevice_GetVisibilityTestResult(Env& g, u32 index, Out<u32> result, Out<u64> timestamp) {
  u32 count = 0;
  bool ready = false;
  {
    const DeviceEntry entry(g.mem);
    gpu::Backend* backend = CurrentBackend().get();
    if (backend != nullptr) ready = backend->VisibilityResult(index, &count);
    // Without real occlusion counts every test sees the whole screen.
    if (backend == nullptr || !backend->OcclusionAvailable() || kernel::LockstepMode()) {
      // Replaces even an answer the backend had ready, so in lockstep mode the result does not
      // depend on the GPU's timing.
      count = screenPixels;
      ready = true;
    }
  }
  // Both outputs are written even when the test is incomplete, so the returned status, not the
  // count, tells whether the result is final.
  result.Set(count);
  timestamp.Set(0);
  return ready ? 0 : status::kTestIncomplete;
}

u32 ScratchWritePositionForTest() {
  return ring.position;
}

void SetScratchWritePositionForTest(u32 position) {
  ring.position = position;
}

u32 ScratchFenceForTest(int half) {
  return ring.fences[half & 1];
}

void ResetDrawsForTest() {
  // Forgets the ring's addresses without freeing the memory; the next copy allocates a new ring.
  ring = ScratchRing{};
  drawn_before = false;
  count_at_last_draw = 0;
  // A new line budget has to be added to this list, or its used-up lines would carry over into the
  // next test.
  for (log::LineBudget* line :
       {&up_skipped_line, &indexed_up_skipped_line, &uncommitted_vertices_line,
        &indices_past_space_line, &no_ring_line}) {
    line->ResetForTest();
  }
  shader_handle_site = 0;
  fvf_site = 0;
}

}  // namespace qv::d3d
