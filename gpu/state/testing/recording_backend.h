#pragma once
// Test backends: one that records every call with scripted answers and per-slot hooks, and
// one that does nothing, for benchmarks.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "gpu/state/backend.h"

namespace qv::gpu::testing {

// The slots in their order; kDestroy is the destructor.
enum class Slot {
  kDestroy,
  kStart,
  kStartError,
  kClear,
  kDraw,
  kCopyRects,
  kPresent,
  kFrameStart,
  kCountFrame,
  kReadBack,
  kLateReadBack,
  kLateReadBackReady,
  kFinishLateReadBack,
  kFlush,
  kSetGammaRamp,
  kBeginVisibilityTest,
  kEndVisibilityTest,
  kVisibilityResult,
  kOcclusionAvailable,
  kInsertFence,
  kIsFencePending,
  kWaitFence,
  kIsResourceBusy,
  kWaitResource,
};
constexpr int kSlotCount = 24;

// FNV-1a of the record's plain bytes, with the two shader references by identity.
uint64_t StateDigest(const DeviceState& state);

struct Call {
  Slot slot = Slot::kDestroy;
  std::thread::id thread;
  // The plain arguments in order: floats as their bits, bools as 0 or 1.
  std::vector<uint32_t> args;
  // Clear and Draw: the record at the call.
  uint64_t state_digest = 0;
  // Clear's rectangles; CopyRects' source and destination; Present's picture as `source`.
  // Lists given by guest address are read only by a backend that was given the memory.
  std::vector<Rect> rects;
  uint32_t rect_address = 0;
  SurfaceRef source;
  SurfaceRef destination;
  // Draw: the index list's guest address and its values, whether it had one, and the
  // record's other facts.
  uint32_t index_address = 0;
  bool indexed = false;
  std::vector<uint16_t> indices;
  bool same_state = false;
  const AssembledVertices* prepared = nullptr;
  bool prepared_ok = false;
  std::vector<uint8_t> gamma_ramp;
};

// What the backend answers; InsertFence counts as the base does.
struct Script {
  bool start = true;
  const char* start_error = nullptr;
  std::set<uint32_t> pending_fences;  // WaitFence passes one
  std::set<uint32_t> busy_resources;  // WaitResource frees one
  bool occlusion_available = false;
  std::map<uint32_t, uint32_t> visibility;  // test index -> pixel count
  std::set<uint32_t> late_ready;            // data addresses with a finished late copy
};

// Shared between the backend and the test, so it outlives a backend that the code under
// test destroys. Thread-safe; hooks run after the call is recorded, outside the lock.
class Recording {
 public:
  using Hook = std::function<void(const Call&)>;

  std::vector<Call> Calls() const;
  std::vector<Slot> Slots() const;
  void Clear();

  // Change the script under the lock.
  void Edit(const std::function<void(Script&)>& edit);
  void SetHook(Slot slot, Hook hook);

 private:
  friend class RecordingBackend;

  // Records the call and answers from the script under the lock, then runs the slot's hook.
  template <typename Answer>
  auto Record(Call call, Answer answer);

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  Script script_;
  std::array<Hook, kSlotCount> hooks_;
};

class RecordingBackend final : public Backend {
 public:
  // `guest_memory`: the host address of guest address 0, for the lists given by address.
  explicit RecordingBackend(const uint8_t* guest_memory = nullptr);
  ~RecordingBackend() override;

  const std::shared_ptr<Recording>& recording() const { return recording_; }

  bool Start(uint32_t width, uint32_t height) override;
  const char* StartError() override;
  void Clear(const DeviceState* state, const ClearRects& rects, uint32_t flags, uint32_t color,
             float depth, uint32_t stencil) override;
  void Draw(const DeviceState* state, const DrawCall& draw) override;
  void CopyRects(const SurfaceRef* source, const SurfaceRef* destination, uint32_t rect_count,
                 uint32_t source_rects, uint32_t dest_points) override;
  void Present(const PresentInfo* info) override;
  void FrameStart() override;
  void CountFrame(bool new_frame) override;
  void ReadBack(uint32_t data_address, uint32_t byte_count) override;
  void LateReadBack(uint32_t data_address) override;
  bool LateReadBackReady(uint32_t data_address) override;
  void FinishLateReadBack(uint32_t data_address) override;
  void Flush() override;
  void SetGammaRamp(const uint8_t* ramp) override;
  void BeginVisibilityTest() override;
  void EndVisibilityTest(uint32_t index) override;
  bool VisibilityResult(uint32_t index, uint32_t* pixel_count) override;
  bool OcclusionAvailable() override;
  uint32_t InsertFence() override;
  bool IsFencePending(uint32_t fence) override;
  void WaitFence(uint32_t fence) override;
  bool IsResourceBusy(uint32_t resource) override;
  void WaitResource(uint32_t resource) override;

 private:
  std::shared_ptr<Recording> recording_;
  const uint8_t* guest_memory_;
};

}  // namespace qv::gpu::testing
