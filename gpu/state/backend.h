#pragma once
// The one interface through which every picture the game asks for reaches the GPU: the
// Vulkan backend and the render-thread proxy implement it, and so will the Direct3D 12
// backend. The slots are
// declared in their fixed order; the base class answers the optional ones as a backend
// that finishes its work at once.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gpu/state/device_state.h"
#include "gpu/state/surface_ref.h"

namespace qv::gpu {

struct AssembledVertices;

// Where a backend reads a list the game handed over by guest address (a draw's 16-bit
// indices, a clear's rectangles): the copy a forwarding backend made of it when there is
// one, else guest memory at the address (`mem` is the host address of guest address 0).
// Null: no list.
inline const uint8_t* ListBytes(const uint8_t* mem, uint32_t address, const uint8_t* copy) {
  if (copy != nullptr) return copy;
  return address != 0 && mem != nullptr ? mem + address : nullptr;
}

// Element i of such a list, read bytewise: the game puts its lists at any alignment.
template <typename T>
T ListElement(const uint8_t* list, size_t i) {
  T value;
  std::memcpy(&value, list + i * sizeof(T), sizeof(T));
  return value;
}

// One draw as the Direct3D layer hands it over.
struct DrawCall {
  uint32_t primitive = 0;
  uint32_t start = 0;  // the first vertex of a draw without indices
  uint32_t count = 0;  // vertices, or indices of an indexed draw
  // The guest address of the 16-bit indices; 0 with no `index_copy`: a draw without them.
  uint32_t index_address = 0;
  // The bytes of the indices, read instead of guest memory: a copy the caller made.
  const uint8_t* index_copy = nullptr;
  // No counted Direct3D entry ran since the previous draw.
  bool same_state = false;
  // Vertices the render thread's prep thread assembled: used instead of assembling, and
  // with `prepared_ok` false the draw is one whose assembly failed.
  const AssembledVertices* prepared = nullptr;
  bool prepared_ok = false;

  bool Indexed() const { return index_address != 0 || index_copy != nullptr; }
  const uint8_t* IndexBytes(const uint8_t* mem) const {
    return ListBytes(mem, index_address, index_copy);
  }
};

// A clear's rectangles (gpu::Rect each), read as ListBytes says.
struct ClearRects {
  uint32_t count = 0;
  uint32_t address = 0;
  const uint8_t* copy = nullptr;

  // Null: the clear takes the viewport.
  const uint8_t* Bytes(const uint8_t* mem) const {
    return count != 0 ? ListBytes(mem, address, copy) : nullptr;
  }
};

// Clear, Draw and CopyRects come with the device lock held and the state record as it is at
// that moment: a backend takes what it needs from the record during the call. One caller at
// a time; only FrameStart comes from the presenting thread outside the lock.
class Backend {
 public:
  Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // Slot 0. Every concrete backend supplies its own.
  virtual ~Backend() = 0;

  // Called once, right after the object is made. False: the object is unusable and is
  // destroyed at once, after StartError has been asked for the reason.
  virtual bool Start(uint32_t width, uint32_t height) = 0;
  // Why Start failed, or null.
  virtual const char* StartError() { return nullptr; }

  // A count of 0 or no rectangles clears the viewport.
  virtual void Clear(const DeviceState* state, const ClearRects& rects, uint32_t flags,
                     uint32_t color, float depth, uint32_t stencil) = 0;
  virtual void Draw(const DeviceState* state, const DrawCall& call) = 0;
  // Guest addresses of the source rectangles (0: the whole surface) and of the destination
  // points (0: none).
  virtual void CopyRects(const SurfaceRef* source, const SurfaceRef* destination,
                         uint32_t rect_count, uint32_t source_rects, uint32_t dest_points) = 0;
  // Once per game frame after CountFrame(true), and again with the same surface after
  // CountFrame(false) for a redraw. A surface of 0 comes as all zeros.
  virtual void Present(const PresentInfo* info) = 0;

  // Latency marker at the start of the next frame.
  virtual void FrameStart() {}
  virtual void CountFrame(bool /*new_frame*/) {}

  // Leaves the GPU's current content of the range in guest memory when it returns.
  virtual void ReadBack(uint32_t data_address, uint32_t byte_count) = 0;
  // For a lock that does not wait for the GPU: reads back what there is for the address,
  // and may finish the copy later.
  virtual void LateReadBack(uint32_t data_address) = 0;
  // True when a finished late copy of the address existed; it is then in guest memory.
  virtual bool LateReadBackReady(uint32_t /*data_address*/) { return false; }
  // Queues the next late copy of the address.
  virtual void FinishLateReadBack(uint32_t /*data_address*/) {}

  // Closes and submits the work recorded so far.
  virtual void Flush() = 0;
  // 256 red, 256 green, 256 blue; copied during the call.
  virtual void SetGammaRamp(const uint8_t* ramp) = 0;

  virtual void BeginVisibilityTest() {}
  virtual void EndVisibilityTest(uint32_t /*index*/) {}
  // False: no count for the test.
  virtual bool VisibilityResult(uint32_t /*index*/, uint32_t* /*pixel_count*/) { return false; }
  // False: visibility counts are not real, and every test passes the whole screen.
  virtual bool OcclusionAvailable() { return false; }

  // Increasing numbers. The base fences are complete at once.
  virtual uint32_t InsertFence() { return ++fenceCounter; }
  virtual bool IsFencePending(uint32_t /*fence*/) { return false; }
  virtual void WaitFence(uint32_t /*fence*/) {}
  // The same for the last GPU work that uses the resource (guest header address).
  virtual bool IsResourceBusy(uint32_t /*resource*/) { return false; }
  virtual void WaitResource(uint32_t /*resource*/) {}

 protected:
  // Behind the base InsertFence; unused by backends with fences of their own.
  uint32_t fenceCounter = 0;
};

}  // namespace qv::gpu
