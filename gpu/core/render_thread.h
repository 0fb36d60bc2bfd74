#pragma once
// The render-thread proxy: a backend that records every call of the game thread, with the
// parts of the state record that changed, into frame packets and replays them on a render
// thread (optionally behind a prep thread that assembles the vertices ahead). Fences and
// busy questions are answered from packet numbers, so the game thread waits for the GPU
// only where the console would: a lock of a surface the GPU wrote, a fence or resource
// wait, a flush, and at each present for the previous frame. The proxy keeps the packet
// queue and the waits; the header ring (header_ring.h) holds what the replay reads of guest
// memory, and the state recorder (state_recorder.h) what a draw changed.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gpu/core/header_ring.h"
#include "gpu/core/render_packet.h"
#include "gpu/core/render_stats.h"
#include "gpu/core/state_recorder.h"
#include "gpu/state/backend.h"
#include "gpu/state/device_state.h"

namespace qv::gpu {

class Threaded final : public Backend {
 public:
  struct Options {
    bool full_state = false;    // every draw diffs the whole copy table
    bool prep_enabled = false;  // a prep thread assembles vertices ahead
  };

  // Starts the threads; `inner` has started.
  Threaded(std::unique_ptr<Backend> inner, Options options);
  // Stops both threads, each within 6 s or the process ends with code 1.
  ~Threaded() override;

  bool Start(uint32_t width, uint32_t height) override;
  void Clear(const DeviceState* state, const ClearRects& rects, uint32_t flags, uint32_t color,
             float depth, uint32_t stencil) override;
  void Draw(const DeviceState* state, const DrawCall& call) override;
  void CopyRects(const SurfaceRef* source, const SurfaceRef* destination, uint32_t rect_count,
                 uint32_t source_rects, uint32_t dest_points) override;
  void Present(const PresentInfo* info) override;
  void FrameStart() override;
  void CountFrame(bool new_frame) override;
  void ReadBack(uint32_t data_address, uint32_t byte_count) override;
  void LateReadBack(uint32_t data_address) override;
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

  // The recording steps, on the game thread.
  // The guest address of a ring copy of the resource header, or the address itself when
  // it is 0 or there is no ring.
  uint32_t SnapshotHeader(uint32_t address);
  // The guest address of a ring copy of the bytes; 0 for none, the address unchanged for
  // an array the ring does not take.
  uint32_t CopyGuestArray(uint32_t address, uint64_t bytes);
  // Hands the open packet on; its number.
  uint64_t Submit();

  // Called on the thread that presents, waits until the render thread of the proxy that
  // stands has shown every frame presented so far; on another thread, or with no proxy
  // standing, returns at once. Start-up puts it in hooks::CatchUpPresents.
  static void CatchUpForScreenshot();

  // What tests look at.
  const FramePacket& OpenPacket() const { return *current; }
  uint32_t RingBase() const { return ring.base(); }
  uint64_t RingPosition() const { return ring.position(); }
  void SetRingPositionForTest(uint64_t position);
  uint64_t Retired() const { return shared->retired.load(); }
  bool ReplayAborted() const { return shared->abort_replay.load(); }

 private:
  struct UseCacheEntry {
    uint32_t address = 0;
    uint64_t* packet = nullptr;
  };
  using PacketPtr = std::unique_ptr<FramePacket>;

  // What the render and prep threads use: left alive when a fatal exit skips the waits.
  struct Shared {
    uint8_t* mem = nullptr;
    bool replay_state_changed = true;
    std::unique_ptr<Backend> inner;
    DeviceState replay_state;
    std::mutex render_mutex;
    std::condition_variable work_available;
    std::condition_variable packet_retired;
    std::deque<PacketPtr> render_queue;
    std::atomic<uint32_t> render_queued{0};  // its length, for a look without the lock
    std::vector<PacketPtr> free_packets;
    std::atomic<uint64_t> retired{0};
    // Under `render_mutex`: how many wait for a packet and the lowest number they wait for
    // (0 while none), so that retiring a packet nobody waits for wakes nobody.
    uint32_t retire_waiters = 0;
    uint64_t awaited_packet = 0;
    bool stop_render = false;
    bool render_exited = false;
    std::atomic<bool> abort_replay{false};
    bool prep_enabled = false;
    DeviceState prep_state;
    std::mutex prep_mutex;
    std::condition_variable prep_signal;
    std::deque<PacketPtr> prep_queue;
    std::atomic<uint32_t> prep_queued{0};
    bool stop_prep = false;
    bool prep_exited = false;
    std::thread render_thread;
    std::thread prep_thread;
  };

  static void RenderThreadBody(Shared* s);
  static void PrepThreadBody(Shared* s);
  static void Replay(Shared& s, FramePacket& packet);
  void Shutdown();

  PacketPtr AcquirePacket();
  void WaitForPacket(uint64_t number, WaitKind kind, const char* name);
  RenderCommand& AppendCommand(RenderCommandKind kind) {
    return gpu::AppendCommand(*current, kind);
  }
  // Marks what the last recorded state named used by the open packet.
  void MarkNamedUsed(const DeviceState& state);
  void MarkUsed(uint32_t address);
  void MarkWritten(uint32_t data);
  bool IsBusy(uint64_t packet);
  void ReadBackIfWritten(uint32_t address, bool no_overwrite, uint32_t byte_count);
  // Before the ring takes up to `bytes` more: waits for the packets that still refer to
  // what the stretches about to be entered hold.
  void GuardRing(uint64_t bytes);

  // Until the first draw, a draw records the whole state whatever its flag says.
  bool drawn_before = false;
  bool full_state = false;
  std::array<UseCacheEntry, 64> resource_use_cache{};
  HeaderRing ring;
  StateRecorder recorder{ring};
  PacketPtr current;
  std::unordered_map<uint32_t, uint64_t> resource_use;
  std::unordered_set<uint32_t> written_surfaces;
  uint32_t last_written_surface = 0xFFFFFFFF;
  std::unordered_set<uint64_t> logged_read_backs;
  uint64_t packet_counter = 0;
  uint64_t last_present_packet = 0;
  // The thread that presents, seen at the first present: a screenshot asked for on it waits
  // until the render thread has shown what it presented (hooks::CatchUpPresents), so that the
  // picture is of the next frame it presents, not of the one the render thread may still be
  // showing. Atomic: a screenshot may be asked for on any thread.
  std::atomic<std::thread::id> present_thread{};
  static std::atomic<Threaded*> presenting_proxy;
  // Where MarkNamedUsed marks the recorder's named headers, for the generation of them it
  // looked up, and the packet it last marked them for.
  std::array<uint64_t*, StateRecorder::kMostNamedHeaders> named_uses{};
  uint64_t named_uses_generation = 0;
  uint64_t named_use_marks = 0;
  // The `data` word whose key `last_written_surface` holds.
  uint32_t last_written_data = 0;
  std::unique_ptr<Shared> shared;
};

// The proxy in front of the started backend; XBE_FULL_STATE and XBE_PREP_THREAD are read
// on the first call.
std::unique_ptr<Backend> MakeThreaded(std::unique_ptr<Backend> backend);

}  // namespace qv::gpu
