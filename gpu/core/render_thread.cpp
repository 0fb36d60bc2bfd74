/*
 * Records the game thread's backend calls into numbered packets, which a prep or render queue
 * takes on. A recording call first guards the ring, then copies the state, headers and arrays it
 * needs, appends its command and marks the resources it names with the open packet's number.
 * Fences, busy questions and waits compare such numbers with `retired`. Asking about the open
 * packet submits it first, since it could not retire otherwise. `current` always holds an open
 * packet between calls, as submitting one acquires the next.
 */
#include "gpu/core/render_thread.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "runtime/allocators.h"
#include "runtime/guest_view.h"
#include "runtime/memory.h"

namespace qv::gpu {

namespace {

constexpr uint32_t kCopySize = HeaderRing::kCopySize;
constexpr uint64_t kLargestArray = HeaderRing::kLargestArray;
// Textures, palettes, streams and the two targets.
constexpr uint64_t kResourcesPerState = StateRecorder::kMostNamedHeaders;
constexpr size_t kCommandsPerPacket = 64;
constexpr uint32_t kColorChannels = 0xF0;
constexpr uint32_t kGammaRampBytes = 768;

log::LineBudget wait_line{32};
log::LineBudget no_late_copy_line{16};

uint64_t NowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Adds the time from construction to the recording time when timing is on.
class RecordingTime {
 public:
  RecordingTime() : start_(perfTiming ? NowNs() : 0) {}
  ~RecordingTime() { Stop(); }
  // A `start_` of 0 means timing is off or already stopped, so the destructor adds nothing after
  // an explicit stop.
  void Stop() {
    if (start_ == 0) return;
    renderWaitStats.recording_ns.fetch_add(NowNs() - start_, std::memory_order_relaxed);
    start_ = 0;
  }

 private:
  uint64_t start_;
};

template <typename T>
void PutInline(RenderCommand& command, size_t at, const T& value) {
  // Bounds the value alone; the caller keeps `at` plus its size within the 32 inline bytes.
  static_assert(sizeof(T) <= 32);
  std::memcpy(command.inline_data.data() + at, &value, sizeof(T));
}

}  // namespace

std::atomic<Threaded*> Threaded::presenting_proxy{nullptr};

void Threaded::CatchUpForScreenshot() {
  Threaded* proxy = presenting_proxy.load();
  // Other threads must turn back here: `last_present_packet` and `current`, which the wait may
  // submit, have no lock of their own.
  if (proxy == nullptr || proxy->present_thread.load() != std::this_thread::get_id()) return;
  proxy->WaitForPacket(proxy->last_present_packet, WaitKind::kNextFrame, nullptr);
}

Threaded::Threaded(std::unique_ptr<Backend> inner, Options options)
    : full_state(options.full_state), ring(memory::Base()), shared(std::make_unique<Shared>()) {
  shared->mem = memory::Base();
  shared->inner = std::move(inner);
  shared->prep_enabled = options.prep_enabled;
  // Needs `shared`, the last member to be initialised, because acquiring takes its mutex. The
  // threads start only after the fields they read are filled in.
  current = AcquirePacket();
  shared->render_thread = std::thread(&Threaded::RenderThreadBody, shared.get());
  if (shared->prep_enabled)
    shared->prep_thread = std::thread(&Threaded::PrepThreadBody, shared.get());
  presenting_proxy.store(this);
}

void Threaded::SetRingPositionForTest(uint64_t position) {
  ring.SetPositionForTest(position);
}

// Like the other plain forwards below, this runs on the calling thread at once and is not ordered
// with the recorded commands.
bool Threaded::Start(uint32_t width, uint32_t height) {
  return shared->inner->Start(width, height);
}
void Threaded::FrameStart() {
  shared->inner->FrameStart();
}
void Threaded::CountFrame(bool new_frame) {
  shared->inner->CountFrame(new_frame);
}
bool Threaded::VisibilityResult(uint32_t index, uint32_t* pixel_count) {
  return shared->inner->VisibilityResult(index, pixel_count);
}
bool Threaded::OcclusionAvailable() {
  return shared->inner->OcclusionAvailable();
}

Threaded::PacketPtr Threaded::AcquirePacket() {
  PacketPtr packet;
  {
    const std::lock_guard lock(shared->render_mutex);
    if (!shared->free_packets.empty()) {
      packet = std::move(shared->free_packets.back());
      shared->free_packets.pop_back();
    }
  }
  if (!packet) packet = std::make_unique<FramePacket>();
  // Numbers start at 1, which leaves 0 free to mean "no packet" in fences, marks and waits. The
  // ring learns the number here, so that its marks belong to the new packet.
  packet->number = ++packet_counter;
  ring.SetPacket(packet->number);
  PrefetchPacket(*packet);
  return packet;
}

uint64_t Threaded::Submit() {
  // Read before the move below empties `current`.
  const uint64_t n = current->number;
  if (shared->prep_enabled) {
    {
      const std::lock_guard lock(shared->prep_mutex);
      shared->prep_queue.push_back(std::move(current));
      shared->prep_queued.fetch_add(1);
    }
    shared->prep_signal.notify_one();
  } else {
    {
      const std::lock_guard lock(shared->render_mutex);
      shared->render_queue.push_back(std::move(current));
      shared->render_queued.fetch_add(1);
    }
    shared->work_available.notify_one();
  }
  current = AcquirePacket();
  return n;
}

// Returns once packet `n` has retired. With a null `name` the time still counts, but neither the
// wait count nor the log sees it.
void Threaded::WaitForPacket(uint64_t n, WaitKind kind, const char* name) {
  if (n == 0 || shared->retired.load() >= n) return;
  // An open packet would never retire. With packet 12 open, a wait for 12 submits it and opens 13;
  // a number above 12 is brought down to 12 as well.
  if (n >= current->number) n = Submit();
  const auto start = std::chrono::steady_clock::now();
  {
    std::unique_lock lock(shared->render_mutex);
    Shared& s = *shared;
    // The first waiter always sets the number, since no `n` is below the idle 0. Later ones only
    // lower it: waits for 9 and then 7 leave 7.
    if (s.retire_waiters++ == 0 || n < s.awaited_packet) s.awaited_packet = n;
    s.packet_retired.wait(lock, [&] { return s.retired.load() >= n; });
    if (--s.retire_waiters == 0) s.awaited_packet = 0;
  }
  const auto ns = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count());
  renderWaitStats.waiting_ns.fetch_add(ns, std::memory_order_relaxed);
  renderWaitStats.waiting_by_kind_ns[static_cast<size_t>(kind)].fetch_add(
      ns, std::memory_order_relaxed);
  if (name == nullptr) return;
  renderWaitStats.waits.fetch_add(1, std::memory_order_relaxed);
  if (perfTiming && wait_line.Take()) {
    log::Write(log::Severity::kInfo, "render thread: the title waited %.2f ms for a %s",
               static_cast<double>(ns) / 1e6, name);
  }
}

// Ring copies.

void Threaded::GuardRing(uint64_t bytes) {
  // A wait here may submit the open packet and replace `current`. Callers therefore guard before
  // they append anything, or one call's data and command could land in different packets.
  ring.Guard(bytes, [this](uint64_t user) {
    if (shared->retired.load() < user) WaitForPacket(user, WaitKind::kResource, nullptr);
  });
}

uint32_t Threaded::SnapshotHeader(uint32_t address) {
  return ring.Snapshot(address);
}

uint32_t Threaded::CopyGuestArray(uint32_t address, uint64_t bytes) {
  return ring.CopyArray(address, bytes);
}

void Threaded::MarkNamedUsed(const DeviceState& state) {
  const uint64_t n = current->number;
  // Without a known list of named headers, each address in the state is marked one by one.
  if (!recorder.NamedKnown()) {
    for (const uint32_t texture : state.textures) MarkUsed(texture);
    for (const uint32_t palette : state.palettes) MarkUsed(palette);
    for (const StreamBinding& stream : state.streams) MarkUsed(stream.address);
    MarkUsed(state.color_target.surface);
    MarkUsed(state.depth_target.surface);
    return;
  }
  // The map entries are looked up once per generation and then written through pointers. A rehash
  // of an unordered_map leaves its elements in place, so the pointers hold as long as no entry is
  // erased.
  if (named_uses_generation != recorder.NamedGeneration()) {
    named_uses.fill(nullptr);
    named_uses_generation = recorder.NamedGeneration();
  } else if (named_use_marks == n) {
    // The same headers already carry this packet's number.
    return;
  }
  const std::span<const NamedHeader> named = recorder.Named();
  for (size_t i = 0; i < named.size(); ++i) {
    if (named_uses[i] == nullptr) named_uses[i] = &resource_use[named[i].address];
    *named_uses[i] = n;
  }
  named_use_marks = n;
}

void Threaded::MarkUsed(uint32_t address) {
  if (address == 0) return;
  // One slot per address bits 3 to 8, so 0x1008 and 0x1208 share slot 1. The address check below
  // tells them apart, and the newcomer takes the slot.
  UseCacheEntry& entry = resource_use_cache[(address >> 3) & 63];
  if (entry.packet == nullptr || entry.address != address) {
    entry = {address, &resource_use[address]};
  }
  *entry.packet = current->number;
}

void Threaded::MarkWritten(uint32_t data) {
  // Repeated draws to one target stop here. After a read-back of that surface the key is
  // 0xFFFFFFFF, and the write must be entered in the set again.
  if (data == last_written_data && last_written_surface != 0xFFFFFFFF) return;
  const uint32_t key = memory::PhysicalToVirtual(data);
  last_written_data = data;
  // Another `data` word can map to the same key, which is in the set already.
  if (key == last_written_surface) return;
  written_surfaces.insert(key);
  last_written_surface = key;
}

void Threaded::Clear(const DeviceState* state, const ClearRects& rects, uint32_t flags,
                     uint32_t color, float depth, uint32_t stencil) {
  const RecordingTime time;
  GuardRing(kResourcesPerState * kCopySize);
  recorder.Record(*state, true, *current);
  uint32_t offset = 0;
  uint32_t size = 0;
  // The game may rewrite the list before the replay: the packet takes a copy.
  if (const uint8_t* bytes = rects.Bytes(shared->mem)) {
    size = rects.count * static_cast<uint32_t>(sizeof(Rect));
    offset = AppendData(*current, bytes, uint64_t{rects.count} * sizeof(Rect));
  }
  RenderCommand& command = AppendCommand(RenderCommandKind::kClear);
  uint32_t depth_bits;
  // The arguments are integers, so the float travels as its bits: 1.0f as 0x3F800000.
  std::memcpy(&depth_bits, &depth, 4);
  command.args = {rects.count, flags, color, stencil, depth_bits};
  command.data_offset = offset;
  command.data_size = size;
  MarkUsed(state->color_target.surface);
  MarkUsed(state->depth_target.surface);
  // A clear of depth or stencil alone leaves the colour surface as it was, so no later lock has to
  // read it back.
  if ((flags & kColorChannels) != 0 && state->color_target.surface != 0) {
    MarkWritten(state->color_target.data);
  }
}

void Threaded::Draw(const DeviceState* state, const DrawCall& call) {
  const RecordingTime time;
  GuardRing(kResourcesPerState * kCopySize);
  // The caller's `same_state` is believed only after a first draw and without the full-state
  // option.
  recorder.Record(*state, !call.same_state || !drawn_before || full_state, *current);
  drawn_before = true;
  const uint8_t* indices = call.IndexBytes(shared->mem);
  uint32_t offset = 0;
  if (indices != nullptr)
    offset = AppendData(*current, indices, uint64_t{call.count} * sizeof(uint16_t));
  RenderCommand& command = AppendCommand(RenderCommandKind::kDraw);
  command.args = {call.primitive, call.start, call.count, indices != nullptr ? 1u : 0u,
                  call.index_address};
  command.data_offset = offset;
  command.data_size = indices != nullptr ? call.count * 2 : 0;
  MarkNamedUsed(*state);
  if (state->color_target.surface != 0) MarkWritten(state->color_target.data);
  // Hands long frames on in pieces, so that the replay can start before the present. Other calls
  // append without this check, so the count may already be past 64.
  if (current->commands.size() >= kCommandsPerPacket) Submit();
}

void Threaded::CopyRects(const SurfaceRef* source, const SurfaceRef* destination,
                         uint32_t rect_count, uint32_t source_rects, uint32_t dest_points) {
  const RecordingTime time;
  // Ring space one array takes: rounded up to 32 bytes, or 0 above the limit, where the address is
  // passed on uncopied. Three rectangles need 48 bytes, so 64, and their points 24, so 32; with
  // two headers the guard covers 160.
  const auto ring_bytes = [](uint64_t bytes) {
    return bytes > kLargestArray ? 0 : (bytes + kCopySize - 1) & ~uint64_t{kCopySize - 1};
  };
  const uint64_t rect_bytes = uint64_t{rect_count} * 16;
  const uint64_t point_bytes = uint64_t{rect_count} * 8;
  GuardRing(2 * kCopySize + ring_bytes(rect_bytes) + ring_bytes(point_bytes));
  SurfaceRef from = source != nullptr ? *source : SurfaceRef{};
  SurfaceRef to = destination != nullptr ? *destination : SurfaceRef{};
  const uint32_t rect_copy = CopyGuestArray(source_rects, rect_bytes);
  const uint32_t point_copy = CopyGuestArray(dest_points, point_bytes);
  // Use is marked under the title's own header address, the one it later asks about, so it is kept
  // before the ring copy replaces it.
  const uint32_t from_header = from.surface;
  const uint32_t to_header = to.surface;
  from.surface = SnapshotHeader(from.surface);
  to.surface = SnapshotHeader(to.surface);
  RenderCommand& command = AppendCommand(RenderCommandKind::kCopyRects);
  command.args = {rect_count, rect_copy, point_copy, 0, 0};
  PutInline(command, 0, from);
  PutInline(command, sizeof(SurfaceRef), to);
  MarkUsed(from_header);
  MarkUsed(to_header);
  if (to_header != 0) MarkWritten(to.data);
}

void Threaded::Present(const PresentInfo* info) {
  // The first present fixes the thread that `CatchUpForScreenshot` answers to.
  if (present_thread.load() == std::thread::id{}) present_thread.store(std::this_thread::get_id());
  RecordingTime time;
  GuardRing(kCopySize);
  PresentInfo picture = info != nullptr ? *info : PresentInfo{};
  const uint32_t header = picture.surface;
  picture.surface = SnapshotHeader(header);
  RenderCommand& command = AppendCommand(RenderCommandKind::kPresent);
  PutInline(command, 0, picture);
  MarkUsed(header);
  const uint64_t n = Submit();
  // Keeps the wait for the previous frame out of the recording time.
  time.Stop();
  // Waits for the frame before this one. If presents went out in packets 5 and 9, the second waits
  // for 5 and leaves 9 for the third; the first finds 0 and goes straight on.
  WaitForPacket(last_present_packet, WaitKind::kNextFrame, nullptr);
  last_present_packet = n;
}

void Threaded::Flush() {
  AppendCommand(RenderCommandKind::kFlush);
  WaitForPacket(Submit(), WaitKind::kFlush, "flush");
}

void Threaded::SetGammaRamp(const uint8_t* ramp) {
  // The packet holds its own copy, so the caller may reuse the ramp on return.
  const uint32_t offset = AppendData(*current, ramp, kGammaRampBytes);
  RenderCommand& command = AppendCommand(RenderCommandKind::kGamma);
  command.data_offset = offset;
  command.data_size = kGammaRampBytes;
}

void Threaded::BeginVisibilityTest() {
  // The index is known only at the end of the test, so the begin command carries 0.
  AppendCommand(RenderCommandKind::kVisibilityTest).args = {0, 1, 0, 0, 0};
}

void Threaded::EndVisibilityTest(uint32_t index) {
  AppendCommand(RenderCommandKind::kVisibilityTest).args = {index, 0, 0, 0, 0};
}

// Read-backs.

void Threaded::ReadBackIfWritten(uint32_t address, bool no_overwrite, uint32_t byte_count) {
  // Forgets the remembered target; otherwise the next draw to it would skip the set, and a later
  // lock would miss that write.
  if (address == last_written_surface) last_written_surface = 0xFFFFFFFF;
  // Otherwise guest memory already holds what the GPU last wrote there.
  if (written_surfaces.erase(address) == 0) return;
  (no_overwrite ? renderWaitStats.no_overwrite_read_backs : renderWaitStats.lock_read_backs)
      .fetch_add(1, std::memory_order_relaxed);
  // Each address is logged once per reason: 0x1000 gives the keys 0x2000 and 0x2001. The 64-bit
  // product cannot overflow.
  if (perfTiming &&
      logged_read_backs.insert(uint64_t{address} * 2 + (no_overwrite ? 1 : 0)).second) {
    log::Write(
        log::Severity::kInfo, "render thread: read-back of %08X for %s", address,
        no_overwrite ? "a NOOVERWRITE lock without a finished copy" : "a lock / BlockOnResource");
  }
  AppendCommand(RenderCommandKind::kReadBack).args = {address, byte_count, 0, 0, 0};
  WaitForPacket(Submit(), WaitKind::kReadBack, "read-back");
}

void Threaded::ReadBack(uint32_t data_address, uint32_t byte_count) {
  ReadBackIfWritten(data_address, false, byte_count);
}

void Threaded::LateReadBack(uint32_t data_address) {
  if (!shared->inner->LateReadBackReady(data_address)) {
    if (perfTiming && no_late_copy_line.Take()) {
      log::Write(log::Severity::kInfo,
                 "render thread: no finished copy of %08X for a NOOVERWRITE lock, reading it "
                 "back now",
                 data_address);
    }
    // Entered even if no write was noted, because the read-back does nothing for an address
    // outside the set.
    written_surfaces.insert(data_address);
    ReadBackIfWritten(data_address, true, 0);
  }
  // After the fallback this goes into the packet opened by its submit. It waits there for the next
  // submit.
  AppendCommand(RenderCommandKind::kFinishLateReadBack).args = {data_address, 0, 0, 0, 0};
}

// Fences and resources: a fence is a packet number.

bool Threaded::IsBusy(uint64_t n) {
  if (n == 0 || shared->retired.load() >= n) return false;
  // A title that polls an open packet would otherwise spin for ever.
  if (n >= current->number) Submit();
  return shared->retired.load() < n;
}

uint32_t Threaded::InsertFence() {
  // Submits nothing: the fence also covers what is still to be recorded into this packet.
  return static_cast<uint32_t>(current->number);
}

bool Threaded::IsFencePending(uint32_t fence) {
  return IsBusy(fence);
}

void Threaded::WaitFence(uint32_t fence) {
  WaitForPacket(fence, WaitKind::kFence, "fence");
}

bool Threaded::IsResourceBusy(uint32_t resource) {
  // Uses `find`, so that asking adds no entry; a resource never marked is not busy.
  const auto found = resource_use.find(resource);
  return found != resource_use.end() && IsBusy(found->second);
}

void Threaded::WaitResource(uint32_t resource) {
  const auto found = resource_use.find(resource);
  if (found != resource_use.end()) WaitForPacket(found->second, WaitKind::kResource, "resource");
}

std::unique_ptr<Backend> MakeThreaded(std::unique_ptr<Backend> backend) {
  // Read once, so later proxies get the same options. XBE_FULL_STATE counts with any value,
  // XBE_PREP_THREAD only when it begins with 1.
  static const Threaded::Options options = [] {
    const char* prep = std::getenv("XBE_PREP_THREAD");
    return Threaded::Options{std::getenv("XBE_FULL_STATE") != nullptr,
                             prep != nullptr && prep[0] == '1'};
  }();
  auto proxy = std::make_unique<Threaded>(std::move(backend), options);
  log::Write(log::Severity::kAlways, "render thread: %s",
             options.prep_enabled ? "with a prep thread (vertices assembled on a third core)"
                                  : "on its own");
  return proxy;
}

}  // namespace qv::gpu
