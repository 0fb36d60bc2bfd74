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

constexpr uint32_t kRingSize = 0x100000;
constexpr uint64_t kRingMask = kRingSize - 1;
constexpr uint32_t kRingAlignment = 64;
constexpr uint32_t kCopySize = 32;
// A copy older than this many ring bytes is made again.
constexpr uint64_t kCopyLifetime = 0x7FFFF;
constexpr uint32_t kStretchShift = 16;
constexpr uint64_t kLargestArray = 0x10000;
constexpr uint64_t kSpaceEnd = 0x100000000ull;
// Textures, palettes, streams and the two targets.
constexpr uint64_t kResourcesPerState = 4 + 4 + kStreamCount + 2;
constexpr size_t kCommandsPerPacket = 64;
constexpr uint32_t kColorChannels = 0xF0;
constexpr uint32_t kGammaRampBytes = 768;

constexpr uint32_t kTypeBits = 0x70000;
constexpr uint32_t kFirstLongType = 0x20000;
constexpr uint32_t kShortType = 0x30000;

constexpr uint32_t kTexturesOffset = offsetof(DeviceState, textures);
constexpr uint32_t kPalettesOffset = offsetof(DeviceState, palettes);
constexpr uint32_t kStreamsOffset = offsetof(DeviceState, streams);
constexpr uint32_t kIndexBufferOffset = offsetof(DeviceState, index_buffer);
constexpr uint32_t kColorTargetOffset = offsetof(DeviceState, color_target);
constexpr uint32_t kDepthTargetOffset = offsetof(DeviceState, depth_target);
constexpr uint32_t kChunk = 64;
constexpr uint32_t kBlock = 2048;
constexpr std::array<uint8_t, 8> kZeros{};

log::LineBudget freed_header_line{4};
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
  void Stop() {
    if (start_ == 0) return;
    renderWaitStats.recording_ns.fetch_add(NowNs() - start_, std::memory_order_relaxed);
    start_ = 0;
  }

 private:
  uint64_t start_;
};

const uint8_t* BytesOf(const DeviceState& state) {
  return reinterpret_cast<const uint8_t*>(&state);
}
uint8_t* BytesOf(DeviceState& state) {
  return reinterpret_cast<uint8_t*>(&state);
}

// Branch-free equality of a few bytes; memcmp's call costs more than the compare at these
// sizes. Sixteen bytes at a time where the compiler has vectors of that size.
template <size_t N>
bool SameBytes(const void* a, const void* b) {
  static_assert(N % 4 == 0);
  using Pair = uint64_t __attribute__((vector_size(16)));
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  size_t i = 0;
  Pair pairs{};
  for (; i + 16 <= N; i += 16) {
    Pair u;
    Pair v;
    std::memcpy(&u, x + i, 16);
    std::memcpy(&v, y + i, 16);
    pairs |= u ^ v;
  }
  uint64_t difference = pairs[0] | pairs[1];
  if constexpr (N % 16 >= 8) {
    uint64_t u;
    uint64_t v;
    std::memcpy(&u, x + i, 8);
    std::memcpy(&v, y + i, 8);
    difference |= u ^ v;
    i += 8;
  }
  if constexpr (N % 8 != 0) {
    uint32_t u;
    uint32_t v;
    std::memcpy(&u, x + i, 4);
    std::memcpy(&v, y + i, 4);
    difference |= u ^ v;
  }
  return difference == 0;
}

// Packet storage comes back from the render thread's core with its lines shared there: a
// store to such a line waits for the other core to give it up. Asking for ownership some
// way ahead of the writes lets that happen while the recording goes on.
constexpr size_t kCommandsAhead = 4;
constexpr size_t kDataAhead = 256;

void PrefetchForWrite(const void* at) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(at)));
#else
  __builtin_prefetch(at, 1);
#endif
}

// The lines of the element `ahead` places past the end, where the array's capacity has it.
template <typename T>
void PrefetchAhead(const std::vector<T>& array, size_t ahead) {
  const size_t at = array.size() + ahead;
  if (at >= array.capacity()) return;
  const auto* p = reinterpret_cast<const char*>(array.data() + at);
  PrefetchForWrite(p);
  PrefetchForWrite(p + sizeof(T) - 1);
}

template <typename T>
void PutInline(RenderCommand& command, size_t at, const T& value) {
  static_assert(sizeof(T) <= 32);
  std::memcpy(command.inline_data.data() + at, &value, sizeof(T));
}

}  // namespace

Threaded::Threaded(std::unique_ptr<Backend> inner, Options options)
    : full_state(options.full_state), shared(std::make_unique<Shared>()) {
  shared->mem = memory::Base();
  shared->inner = std::move(inner);
  shared->prep_enabled = options.prep_enabled;
  if (shared->mem != nullptr)
    ring_base = memory::AllocateSystem(shared->mem, kRingSize, kRingAlignment);
  ring_cleared_to = uint64_t{1} << kStretchShift;
  current = AcquirePacket();
  shared->render_thread = std::thread(&Threaded::RenderThreadBody, shared.get());
  if (shared->prep_enabled)
    shared->prep_thread = std::thread(&Threaded::PrepThreadBody, shared.get());
}

void Threaded::SetRingPositionForTest(uint64_t position) {
  ring_position = position;
  ring_cleared_to = ((position >> kStretchShift) + 1) << kStretchShift;
}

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
  packet->number = ++packet_counter;
  for (size_t i = 0; i < kCommandsAhead; ++i) PrefetchAhead(packet->commands, i);
  for (size_t i = 0; i < kDataAhead; i += 64) PrefetchAhead(packet->data, i);
  return packet;
}

uint64_t Threaded::Submit() {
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

void Threaded::WaitForPacket(uint64_t n, WaitKind kind, const char* name) {
  if (n == 0 || shared->retired.load() >= n) return;
  if (n >= current->number) n = Submit();
  const auto start = std::chrono::steady_clock::now();
  {
    std::unique_lock lock(shared->render_mutex);
    Shared& s = *shared;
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

// Header copies and arrays.

Threaded::HeaderCopy& Threaded::HeaderRecord(uint32_t address) {
  HeaderCacheEntry& entry = header_copy_cache[(address >> 3) & 63];
  if (entry.record != nullptr && entry.address == address) return *entry.record;
  HeaderCopy& record = header_copies[address];
  entry = {address, &record};
  return record;
}

void Threaded::MarkRing(uint32_t address, uint64_t size) {
  const uint64_t first = (address - ring_base) >> kStretchShift;
  const uint64_t last = (address - ring_base + size - 1) >> kStretchShift;
  for (uint64_t s = first; s <= last; ++s) ring_stretch_use[s & 15] = current->number;
}

void Threaded::GuardRing(uint64_t bytes) {
  if (ring_base == 0) return;
  // An allocation that does not fit before the ring's end skips at most its own size.
  const uint64_t end = ring_position + 2 * bytes;
  while (ring_cleared_to < end) {
    const uint64_t user = ring_stretch_use[(ring_cleared_to >> kStretchShift) & 15];
    if (user != 0 && shared->retired.load() < user)
      WaitForPacket(user, WaitKind::kResource, nullptr);
    ring_cleared_to += uint64_t{1} << kStretchShift;
  }
}

uint32_t Threaded::SnapshotHeader(uint32_t address) {
  return SnapshotNamed(address, nullptr);
}

uint32_t Threaded::SnapshotNamed(uint32_t address, NamedHeader* named) {
  if (address == 0 || ring_base == 0) return address;
  if (!memory::IsCommitted(address)) return LastHeaderCopy(address);
  const uint8_t* mem = shared->mem;
  const uint32_t type = Load<uint32_t>(mem, address) & kTypeBits;
  const uint32_t size = type >= kFirstLongType && type != kShortType ? 20 : 12;
  const uint64_t last = uint64_t{address} + size - 1;
  const bool crosses = (last ^ address) >= memory::kPageSize;
  if (last >= kSpaceEnd || (crosses && !memory::IsCommitted(static_cast<uint32_t>(last)))) {
    return LastHeaderCopy(address);
  }
  // Compared in place: a steady scene finds every header unchanged.
  const uint8_t* guest = mem + address;
  HeaderCopy& record = HeaderRecord(address);
  if (named != nullptr) *named = {address, size, 0, crosses, &record, nullptr};
  const bool same = size == 20 ? SameBytes<20>(record.header.data(), guest)
                               : SameBytes<12>(record.header.data(), guest) &&
                                     SameBytes<8>(record.header.data() + 12, kZeros.data());
  if (record.ring_position != 0 && same && ring_position - record.ring_position <= kCopyLifetime) {
    MarkRing(record.copy, kCopySize);
    if (named != nullptr) named->copy = record.copy;
    return record.copy;
  }
  std::array<uint8_t, 20> header{};
  std::memcpy(header.data(), guest, size);
  uint64_t p = ring_position;
  if ((p & kRingMask) > kRingSize - kCopySize) p = (p & ~kRingMask) + kRingSize;
  const uint32_t copy = ring_base + static_cast<uint32_t>(p & kRingMask);
  ring_position = p + kCopySize;
  std::memcpy(shared->mem + copy, header.data(), header.size());
  record = {copy, ring_position, header};
  MarkRing(copy, kCopySize);
  if (named != nullptr) named->copy = copy;
  return copy;
}

uint32_t Threaded::LastHeaderCopy(uint32_t address) {
  if (freed_header_line.Take()) {
    log::Write(log::Severity::kInfo,
               "render thread: header %08X is set but no longer in memory (freed); its last "
               "copy used",
               address);
  }
  const auto found = header_copies.find(address);
  if (found == header_copies.end()) return 0;
  const HeaderCopy& record = found->second;
  if (record.ring_position == 0 || ring_position - record.ring_position > kCopyLifetime) return 0;
  MarkRing(record.copy, kCopySize);
  return record.copy;
}

uint32_t Threaded::CopyGuestArray(uint32_t address, uint64_t bytes) {
  if (address == 0 || bytes == 0) return 0;
  // A count from the game may ask for more than the ring, or past the space's end.
  if (ring_base == 0 || bytes > kLargestArray || address + bytes > kSpaceEnd) return address;
  const uint64_t rounded = (bytes + kCopySize - 1) & ~uint64_t{kCopySize - 1};
  if ((ring_position & kRingMask) + rounded > kRingSize) {
    ring_position = (ring_position & ~kRingMask) + kRingSize;
  }
  const uint32_t copy = ring_base + static_cast<uint32_t>(ring_position & kRingMask);
  std::memcpy(shared->mem + copy, shared->mem + address, bytes);
  ring_position += rounded;
  MarkRing(copy, rounded);
  return copy;
}

// Recording.

void Threaded::AppendRecord(uint32_t offset, uint32_t size, const void* bytes) {
  std::vector<uint8_t>& data = current->data;
  const size_t at = data.size();
  PrefetchAhead(data, kDataAhead);
  data.resize(at + 8 + size);
  std::memcpy(data.data() + at, &offset, 4);
  std::memcpy(data.data() + at + 4, &size, 4);
  std::memcpy(data.data() + at + 8, bytes, size);
}

uint32_t Threaded::AppendData(const void* bytes, uint64_t size) {
  std::vector<uint8_t>& data = current->data;
  const size_t at = (data.size() + 3) & ~size_t{3};
  data.resize(at + size);
  std::memcpy(data.data() + at, bytes, size);
  return static_cast<uint32_t>(at);
}

RenderCommand& Threaded::AppendCommand(RenderCommandKind kind) {
  std::vector<RenderCommand>& commands = current->commands;
  PrefetchAhead(commands, kCommandsAhead);
  RenderCommand& command = commands.emplace_back();
  command.kind = kind;
  return command;
}

void Threaded::DiffRange(const uint8_t* given, uint32_t offset, uint32_t size) {
  const uint8_t* from = given + offset;
  uint8_t* sent = BytesOf(sent_state) + offset;
  // Most of a range is unchanged: found so in blocks, each read once; only a block that
  // differs is walked chunk by chunk.
  for (uint32_t block = 0; block < size; block += kBlock) {
    const uint32_t block_end = std::min(block + kBlock, size);
    if (std::memcmp(sent + block, from + block, block_end - block) == 0) continue;
    for (uint32_t at = block; at < block_end; at += kChunk) {
      const uint32_t chunk = std::min(kChunk, block_end - at);
      if (chunk == kChunk ? SameBytes<kChunk>(sent + at, from + at)
                          : std::memcmp(sent + at, from + at, chunk) == 0) {
        continue;
      }
      std::memcpy(sent + at, from + at, chunk);
      AppendRecord(offset + at, chunk, from + at);
    }
  }
}

template <size_t N>
void Threaded::DiffField(uint32_t offset, const void* bytes) {
  uint8_t* sent = BytesOf(sent_state) + offset;
  if (SameBytes<N>(sent, bytes)) return;
  std::memcpy(sent, bytes, N);
  AppendRecord(offset, N, bytes);
}

void Threaded::RecordState(const DeviceState& state, bool full) {
  const size_t start = current->data.size();
  const uint8_t* given = BytesOf(state);
  if (full) {
    for (const StateCopyRange& range : copy_ranges) {
      DiffRange(given, static_cast<uint32_t>(range.offset), static_cast<uint32_t>(range.size));
    }
  } else {
    for (uint32_t word = 0; word < 3; ++word) {
      const uint32_t offset = kIndexBufferOffset + 4 * word;
      DiffField<4>(offset, given + offset);
    }
  }
  if (!SameResources(given)) RecordResources(state);

  int32_t vertex_index = -1;
  int32_t pixel_index = -1;
  if (state.vertex_shader != sent_state.vertex_shader) {
    sent_state.vertex_shader = state.vertex_shader;
    vertex_index = static_cast<int32_t>(current->vertex_shaders.size());
    current->vertex_shaders.push_back(state.vertex_shader);
  }
  if (state.pixel_shader != sent_state.pixel_shader) {
    sent_state.pixel_shader = state.pixel_shader;
    pixel_index = static_cast<int32_t>(current->pixel_shaders.size());
    current->pixel_shaders.push_back(state.pixel_shader);
  }
  if (current->data.size() == start && vertex_index < 0 && pixel_index < 0) return;
  RenderCommand& command = AppendCommand(RenderCommandKind::kState);
  command.data_offset = static_cast<uint32_t>(start);
  command.data_size = static_cast<uint32_t>(current->data.size() - start);
  command.vertex_shader_index = vertex_index;
  command.pixel_shader_index = pixel_index;
}

bool Threaded::SameResources(const uint8_t* given) {
  if (!named_valid || ring_position - oldest_named_copy > kCopyLifetime) return false;
  if (!SameBytes<kResourceWordBytes>(given + kTexturesOffset, namedWords.data()) ||
      !SameBytes<kTargetBytes>(given + kColorTargetOffset,
                               namedWords.data() + kResourceWordBytes)) {
    return false;
  }
  const uint8_t* mem = shared->mem;
  for (size_t i = 0; i < named_count; ++i) {
    const NamedHeader& h = named_headers[i];
    // Copied again since (by a copy or a present), freed, or rewritten by the game.
    if (h.record->copy != h.copy || !memory::IsCommitted(h.address) ||
        (h.crosses_page && !memory::IsCommitted(h.address + h.size - 1))) {
      return false;
    }
    const uint8_t* guest = mem + h.address;
    if (h.size == 20 ? !SameBytes<20>(h.record->header.data(), guest)
                     : !SameBytes<12>(h.record->header.data(), guest)) {
      return false;
    }
  }
  if (named_ring_marks != current->number) {
    for (size_t i = 0; i < named_count; ++i) MarkRing(named_headers[i].copy, kCopySize);
    named_ring_marks = current->number;
  }
  return true;
}

void Threaded::RecordResources(const DeviceState& state) {
  named_valid = true;
  named_count = 0;
  oldest_named_copy = ring_position;
  // Each header once, however many slots name it.
  const auto snapshot = [&](uint32_t address) -> uint32_t {
    if (address == 0) return 0;
    for (size_t i = 0; i < named_count; ++i) {
      const NamedHeader& h = named_headers[i];
      if (h.address == address) return h.copy;
    }
    NamedHeader named;
    const uint32_t copy = SnapshotNamed(address, &named);
    if (named.record == nullptr) {
      named_valid = false;
    } else {
      oldest_named_copy = std::min(oldest_named_copy, named.record->ring_position);
      named_headers[named_count++] = named;
    }
    return copy;
  };
  // Compared as they are made and written into `sent_state` in place.
  const auto words = [&](const std::array<uint32_t, 4>& given_words,
                         std::array<uint32_t, 4>& sent_words, uint32_t offset) {
    bool differs = false;
    for (int i = 0; i < 4; ++i) {
      const uint32_t copy = snapshot(given_words[i]);
      if (copy == sent_words[i]) continue;
      sent_words[i] = copy;
      differs = true;
    }
    if (differs) AppendRecord(offset, sizeof(sent_words), sent_words.data());
  };
  words(state.textures, sent_state.textures, kTexturesOffset);
  words(state.palettes, sent_state.palettes, kPalettesOffset);
  bool differs = false;
  for (int i = 0; i < kStreamCount; ++i) {
    const uint32_t copy = snapshot(state.streams[i].address);
    const uint32_t stride = state.streams[i].stride;
    StreamBinding& sent = sent_state.streams[i];
    if (copy == sent.address && stride == sent.stride) continue;
    sent = {copy, stride};
    differs = true;
  }
  if (differs) {
    AppendRecord(kStreamsOffset, sizeof(sent_state.streams), sent_state.streams.data());
  }
  const auto target = [&](const SurfaceRef& given_target, SurfaceRef& sent_target,
                          uint32_t offset) {
    const uint32_t copy = snapshot(given_target.surface);
    if (copy == sent_target.surface && given_target.data == sent_target.data &&
        given_target.format == sent_target.format && given_target.size == sent_target.size) {
      return;
    }
    sent_target = given_target;
    sent_target.surface = copy;
    AppendRecord(offset, sizeof(sent_target), &sent_target);
  };
  target(state.color_target, sent_state.color_target, kColorTargetOffset);
  target(state.depth_target, sent_state.depth_target, kDepthTargetOffset);
  const uint8_t* given = BytesOf(state);
  std::memcpy(namedWords.data(), given + kTexturesOffset, kResourceWordBytes);
  std::memcpy(namedWords.data() + kResourceWordBytes, given + kColorTargetOffset, kTargetBytes);
  named_ring_marks = current->number;
  named_use_marks = 0;
}

void Threaded::MarkNamedUsed(const DeviceState& state) {
  const uint64_t n = current->number;
  if (!named_valid) {
    for (const uint32_t texture : state.textures) MarkUsed(texture);
    for (const uint32_t palette : state.palettes) MarkUsed(palette);
    for (const StreamBinding& stream : state.streams) MarkUsed(stream.address);
    MarkUsed(state.color_target.surface);
    MarkUsed(state.depth_target.surface);
    return;
  }
  if (named_use_marks == n) return;
  for (size_t i = 0; i < named_count; ++i) {
    NamedHeader& h = named_headers[i];
    if (h.use == nullptr) h.use = &resource_use[h.address];
    *h.use = n;
  }
  named_use_marks = n;
}

void Threaded::MarkUsed(uint32_t address) {
  if (address == 0) return;
  UseCacheEntry& entry = resource_use_cache[(address >> 3) & 63];
  if (entry.packet == nullptr || entry.address != address) {
    entry = {address, &resource_use[address]};
  }
  *entry.packet = current->number;
}

void Threaded::MarkWritten(uint32_t data) {
  if (data == last_written_data && last_written_surface != 0xFFFFFFFF) return;
  const uint32_t key = memory::PhysicalToVirtual(data);
  last_written_data = data;
  if (key == last_written_surface) return;
  written_surfaces.insert(key);
  last_written_surface = key;
}

void Threaded::Clear(const DeviceState* state, const ClearRects& rects, uint32_t flags,
                     uint32_t color, float depth, uint32_t stencil) {
  const RecordingTime time;
  GuardRing(kResourcesPerState * kCopySize);
  RecordState(*state, true);
  uint32_t offset = 0;
  uint32_t size = 0;
  // The game may rewrite the list before the replay: the packet takes a copy.
  if (const uint8_t* bytes = rects.Bytes(shared->mem)) {
    size = rects.count * static_cast<uint32_t>(sizeof(Rect));
    offset = AppendData(bytes, uint64_t{rects.count} * sizeof(Rect));
  }
  RenderCommand& command = AppendCommand(RenderCommandKind::kClear);
  uint32_t depth_bits;
  std::memcpy(&depth_bits, &depth, 4);
  command.args = {rects.count, flags, color, stencil, depth_bits};
  command.data_offset = offset;
  command.data_size = size;
  MarkUsed(state->color_target.surface);
  MarkUsed(state->depth_target.surface);
  if ((flags & kColorChannels) != 0 && state->color_target.surface != 0) {
    MarkWritten(state->color_target.data);
  }
}

void Threaded::Draw(const DeviceState* state, const DrawCall& call) {
  const RecordingTime time;
  GuardRing(kResourcesPerState * kCopySize);
  RecordState(*state, !call.same_state || !drawn_before || full_state);
  drawn_before = true;
  const uint8_t* indices = call.IndexBytes(shared->mem);
  uint32_t offset = 0;
  if (indices != nullptr) offset = AppendData(indices, uint64_t{call.count} * sizeof(uint16_t));
  RenderCommand& command = AppendCommand(RenderCommandKind::kDraw);
  command.args = {call.primitive, call.start, call.count, indices != nullptr ? 1u : 0u,
                  call.index_address};
  command.data_offset = offset;
  command.data_size = indices != nullptr ? call.count * 2 : 0;
  MarkNamedUsed(*state);
  if (state->color_target.surface != 0) MarkWritten(state->color_target.data);
  if (current->commands.size() >= kCommandsPerPacket) Submit();
}

void Threaded::CopyRects(const SurfaceRef* source, const SurfaceRef* destination,
                         uint32_t rect_count, uint32_t source_rects, uint32_t dest_points) {
  const RecordingTime time;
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
  RecordingTime time;
  GuardRing(kCopySize);
  PresentInfo picture = info != nullptr ? *info : PresentInfo{};
  const uint32_t header = picture.surface;
  picture.surface = SnapshotHeader(header);
  RenderCommand& command = AppendCommand(RenderCommandKind::kPresent);
  PutInline(command, 0, picture);
  MarkUsed(header);
  const uint64_t n = Submit();
  time.Stop();
  WaitForPacket(last_present_packet, WaitKind::kNextFrame, nullptr);
  last_present_packet = n;
}

void Threaded::Flush() {
  AppendCommand(RenderCommandKind::kFlush);
  WaitForPacket(Submit(), WaitKind::kFlush, "flush");
}

void Threaded::SetGammaRamp(const uint8_t* ramp) {
  const uint32_t offset = AppendData(ramp, kGammaRampBytes);
  RenderCommand& command = AppendCommand(RenderCommandKind::kGamma);
  command.data_offset = offset;
  command.data_size = kGammaRampBytes;
}

void Threaded::BeginVisibilityTest() {
  AppendCommand(RenderCommandKind::kVisibilityTest).args = {0, 1, 0, 0, 0};
}

void Threaded::EndVisibilityTest(uint32_t index) {
  AppendCommand(RenderCommandKind::kVisibilityTest).args = {index, 0, 0, 0, 0};
}

// Read-backs.

void Threaded::ReadBackIfWritten(uint32_t address, bool no_overwrite, uint32_t byte_count) {
  if (address == last_written_surface) last_written_surface = 0xFFFFFFFF;
  // Otherwise guest memory already holds what the GPU last wrote there.
  if (written_surfaces.erase(address) == 0) return;
  (no_overwrite ? renderWaitStats.no_overwrite_read_backs : renderWaitStats.lock_read_backs)
      .fetch_add(1, std::memory_order_relaxed);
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
    written_surfaces.insert(data_address);
    ReadBackIfWritten(data_address, true, 0);
  }
  AppendCommand(RenderCommandKind::kFinishLateReadBack).args = {data_address, 0, 0, 0, 0};
}

// Fences and resources: a fence is a packet number.

bool Threaded::IsBusy(uint64_t n) {
  if (n == 0 || shared->retired.load() >= n) return false;
  if (n >= current->number) Submit();
  return shared->retired.load() < n;
}

uint32_t Threaded::InsertFence() {
  return static_cast<uint32_t>(current->number);
}

bool Threaded::IsFencePending(uint32_t fence) {
  return IsBusy(fence);
}

void Threaded::WaitFence(uint32_t fence) {
  WaitForPacket(fence, WaitKind::kFence, "fence");
}

bool Threaded::IsResourceBusy(uint32_t resource) {
  const auto found = resource_use.find(resource);
  return found != resource_use.end() && IsBusy(found->second);
}

void Threaded::WaitResource(uint32_t resource) {
  const auto found = resource_use.find(resource);
  if (found != resource_use.end()) WaitForPacket(found->second, WaitKind::kResource, "resource");
}

std::unique_ptr<Backend> MakeThreaded(std::unique_ptr<Backend> backend) {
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
