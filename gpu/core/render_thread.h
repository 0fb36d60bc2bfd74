#pragma once
// The render-thread proxy: a backend that records every call of the game thread, with the
// parts of the state record that changed, into frame packets and replays them on a render
// thread (optionally behind a prep thread that assembles the vertices ahead). Fences and
// busy questions are answered from packet numbers, so the game thread waits for the GPU
// only where the console would: a lock of a surface the GPU wrote, a fence or resource
// wait, a flush, and at each present for the previous frame.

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

#include "gpu/core/render_stats.h"
#include "gpu/core/vertex_assembly.h"
#include "gpu/state/backend.h"
#include "gpu/state/device_state.h"

namespace qv::gpu {

enum class RenderCommandKind : uint8_t {
  kState,
  kDraw,
  kClear,
  kCopyRects,
  kPresent,
  kReadBack,
  kFinishLateReadBack,
  kFlush,
  kGamma,
  kVisibilityTest,
};

// Unused arguments are 0, unused shader indices -1. The arguments by kind: Draw {primitive,
// start, count, 1 when indices follow, their guest address}; Clear {rectangle count, flags, colour,
// stencil, depth bits}; CopyRects {count, rectangle copy, point copy}; ReadBack {data address, byte
// count}; FinishLateReadBack {data address}; VisibilityTest {index, 1 begin / 0 end}.
struct RenderCommand {
  RenderCommandKind kind = RenderCommandKind::kState;
  std::array<uint32_t, 5> args{};
  uint32_t data_offset = 0;
  uint32_t data_size = 0;
  int32_t vertex_shader_index = -1;
  int32_t pixel_shader_index = -1;
  // CopyRects: source and destination SurfaceRef; Present: the PresentInfo.
  std::array<uint8_t, 32> inline_data{};
};

// Recycled once retired: the arrays keep their capacity.
struct FramePacket {
  uint64_t number = 0;
  std::vector<RenderCommand> commands;
  // State records {u32 offset, u32 bytes, the bytes}; indices, rectangles and gamma ramps
  // at offsets that are multiples of 4.
  std::vector<uint8_t> data;
  std::vector<std::shared_ptr<VertexShader>> vertex_shaders;
  std::vector<std::shared_ptr<PixelShader>> pixel_shaders;
  // The prep thread's: one record and one result per command (0 nothing prepared,
  // 1 assembled, 2 assembly failed).
  std::vector<AssembledVertices> prepared_draws;
  std::vector<uint8_t> prep_results;
  bool is_prepared = false;
};

struct StateCopyRange {
  uint64_t offset = 0;
  uint64_t size = 0;
};

// The byte ranges of DeviceState that State commands carry; the resource fields, targets
// and shader references travel separately, and the other transforms never.
constexpr std::array<StateCopyRange, 8> kStateCopyRanges{{
    {0, 9368},     // registers, render states, texture stages
    {9528, 16},    // index buffer, index data, base vertex index, vertex shader handle
    {9576, 3352},  // vertex and pixel constants, viewport
    {12960, 132},  // scissors
    {13220, 128},  // view and projection
    {14116, 256},  // the four texture transforms
    {29476, 64},   // world
    {45860, 916},  // material, lights, light mask, screen-space offset, depth scale
}};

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

  // What tests look at.
  const FramePacket& OpenPacket() const { return *current; }
  uint32_t RingBase() const { return ring_base; }
  uint64_t RingPosition() const { return ring_position; }
  void SetRingPositionForTest(uint64_t position);
  uint64_t Retired() const { return shared->retired.load(); }
  bool ReplayAborted() const { return shared->abort_replay.load(); }

 private:
  struct HeaderCopy {
    uint32_t copy = 0;
    uint64_t ring_position = 0;  // just after the copy; 0: none yet
    std::array<uint8_t, 20> header{};
  };
  struct HeaderCacheEntry {
    uint32_t address = 0;
    HeaderCopy* record = nullptr;
  };
  struct UseCacheEntry {
    uint32_t address = 0;
    uint64_t* packet = nullptr;
  };
  // A header the last recorded state named, with what its copy was checked against.
  struct NamedHeader {
    uint32_t address = 0;
    uint32_t size = 0;  // 12 or 20
    uint32_t copy = 0;
    bool crosses_page = false;
    const HeaderCopy* record = nullptr;
    uint64_t* use = nullptr;  // its `resource_use` value, once a draw marked it
  };
  // The resource words of the last recorded state: textures, palettes and streams, then
  // the two targets.
  static constexpr size_t kResourceWordBytes = 160;
  static constexpr size_t kTargetBytes = 32;
  static constexpr size_t kMostNamedHeaders = 4 + 4 + 16 + 2;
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
  // Copies the records into `state`; true when one lies outside the streams and index
  // words, or a shader reference changed.
  static bool ApplyStateCommand(const FramePacket& packet, const RenderCommand& command,
                                DeviceState& state);
  void Shutdown();

  PacketPtr AcquirePacket();
  void WaitForPacket(uint64_t number, WaitKind kind, const char* name);
  void RecordState(const DeviceState& state, bool full);
  // Sends the 64-byte chunks of the range that differ from `sent_state`.
  void DiffRange(const uint8_t* given, uint32_t offset, uint32_t size);
  template <size_t N>
  void DiffField(uint32_t offset, const void* bytes);
  void AppendRecord(uint32_t offset, uint32_t size, const void* bytes);
  // Appends `size` bytes at the next multiple of 4; their offset.
  uint32_t AppendData(const void* bytes, uint64_t size);
  RenderCommand& AppendCommand(RenderCommandKind kind);
  // SnapshotHeader that also tells which record a copy of a header in memory came from
  // (`named->record` stays null for anything else).
  uint32_t SnapshotNamed(uint32_t address, NamedHeader* named);
  // True when the state names the same resources as the last recorded one and each of
  // their copies still stands; then nothing needs to be sent for them.
  bool SameResources(const uint8_t* given);
  // Sends the resource words that differ and notes them for SameResources.
  void RecordResources(const DeviceState& state);
  // Marks what the last recorded state named used by the open packet.
  void MarkNamedUsed(const DeviceState& state);
  uint32_t LastHeaderCopy(uint32_t address);
  HeaderCopy& HeaderRecord(uint32_t address);
  void MarkUsed(uint32_t address);
  void MarkWritten(uint32_t data);
  bool IsBusy(uint64_t packet);
  void ReadBackIfWritten(uint32_t address, bool no_overwrite, uint32_t byte_count);
  // Before the ring takes up to `bytes` more: waits for the packets that still refer to
  // what the stretches about to be entered hold.
  void GuardRing(uint64_t bytes);
  // The open packet refers to the ring bytes [address, address + size).
  void MarkRing(uint32_t address, uint64_t size);

  // Until the first draw, a draw records the whole state whatever its flag says.
  bool drawn_before = false;
  bool full_state = false;
  std::array<StateCopyRange, 8> copy_ranges = kStateCopyRanges;
  std::unordered_map<uint32_t, HeaderCopy> header_copies;
  std::array<HeaderCacheEntry, 64> header_copy_cache{};
  std::array<UseCacheEntry, 64> resource_use_cache{};
  uint32_t ring_base = 0;
  uint64_t ring_position = 0;
  PacketPtr current;
  DeviceState sent_state;
  std::unordered_map<uint32_t, uint64_t> resource_use;
  std::unordered_set<uint32_t> written_surfaces;
  uint32_t last_written_surface = 0xFFFFFFFF;
  std::unordered_set<uint64_t> logged_read_backs;
  uint64_t packet_counter = 0;
  uint64_t last_present_packet = 0;
  // The last packet that referred to each 64 KB stretch of the ring, and the ring position
  // up to which the stretches ahead were waited for.
  std::array<uint64_t, 16> ring_stretch_use{};
  uint64_t ring_cleared_to = 0;
  // What SameResources compares with; `named_valid` is false while a header was not in
  // memory or nothing was recorded yet. The marks of ring copies and of uses are made once
  // per packet (numbers of the packets they were made for).
  bool named_valid = false;
  std::array<uint8_t, kResourceWordBytes + kTargetBytes> namedWords{};
  std::array<NamedHeader, kMostNamedHeaders> named_headers{};
  size_t named_count = 0;
  uint64_t oldest_named_copy = 0;
  uint64_t named_ring_marks = 0;
  uint64_t named_use_marks = 0;
  // The `data` word whose key `last_written_surface` holds.
  uint32_t last_written_data = 0;
  std::unique_ptr<Shared> shared;
};

// The proxy in front of the started backend; XBE_FULL_STATE and XBE_PREP_THREAD are read
// on the first call.
std::unique_ptr<Backend> MakeThreaded(std::unique_ptr<Backend> backend);

}  // namespace qv::gpu
