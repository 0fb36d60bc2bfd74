#include "runtime/kernel/clock.h"

#include <atomic>
#include <limits>
#include <mutex>

#include "platform/host_clock.h"
#include "runtime/kernel/lockstep.h"

namespace qv::clock {
namespace {

constexpr uint32_t kRingSize = 256;
constexpr uint32_t kMaximumSpeed = 16;

// Fields are atomics so that a reader racing a writer (after 256 changes) reads a stale
// value, never a torn one; the index reads around them decide.
struct Segment {
  std::atomic<int64_t> offset{0};
  std::atomic<int64_t> start{0};
  std::atomic<uint32_t> speed{1};
};

struct SegmentValue {
  int64_t offset;
  int64_t start;
  uint32_t speed;
};

struct State {
  Segment ring[kRingSize];
  std::atomic<uint32_t> current{0};
  std::mutex ring_mutex;
  std::atomic<int64_t> paused_at{0};
  std::atomic<int64_t> paused_total{0};
  std::atomic<int64_t> frozen_offset{0};
  std::atomic<int64_t> last_guest_time{std::numeric_limits<int64_t>::min()};
  std::atomic<int64_t> last_offset{0};
  std::atomic<HostSource> host_source{nullptr};
  int64_t frequency = platform::PerformanceFrequency();
};

// Made once and never destroyed: every thread reads the clock until the process ends.
State& GetState() {
  static auto* state = new State();
  return *state;
}

SegmentValue ReadSegment(const State& s) {
  for (;;) {
    const uint32_t index = s.current.load(std::memory_order_acquire);
    const Segment& segment = s.ring[index];
    const SegmentValue value{segment.offset.load(std::memory_order_relaxed),
                             segment.start.load(std::memory_order_relaxed),
                             segment.speed.load(std::memory_order_relaxed)};
    if (s.current.load(std::memory_order_acquire) == index) return value;
  }
}

int64_t OffsetAt(const SegmentValue& segment, int64_t host) {
  const int64_t elapsed = host - segment.start;
  if (segment.speed < 2 || elapsed < 1) return segment.offset;
  return static_cast<int64_t>(static_cast<uint64_t>(segment.offset) +
                              uint64_t{segment.speed - 1} * static_cast<uint64_t>(elapsed));
}

// Under the ring mutex.
void Publish(State& s, const SegmentValue& value) {
  const uint32_t next = (s.current.load(std::memory_order_relaxed) + 1) % kRingSize;
  Segment& segment = s.ring[next];
  segment.offset.store(value.offset, std::memory_order_relaxed);
  segment.start.store(value.start, std::memory_order_relaxed);
  segment.speed.store(value.speed, std::memory_order_relaxed);
  s.current.store(next, std::memory_order_release);
}

int64_t RaiseTo(std::atomic<int64_t>& last, int64_t value) {
  int64_t seen = last.load();
  while (seen < value && !last.compare_exchange_weak(seen, value)) {
  }
  return seen > value ? seen : value;
}

}  // namespace

int64_t CounterToNanoseconds(int64_t count, int64_t frequency) {
  constexpr int64_t kSecond = 1'000'000'000;
  if (frequency == 24'000'000) {
    return count / 24'000'000 * kSecond + count % 24'000'000 * kSecond / 24'000'000;
  }
  if (frequency == 10'000'000) return count * 100;
  return count / frequency * kSecond + count % frequency * kSecond / frequency;
}

int64_t HostNow() {
  State& s = GetState();
  if (HostSource source = s.host_source.load(std::memory_order_relaxed)) return source();
  return CounterToNanoseconds(platform::PerformanceCounter(), s.frequency);
}

int64_t Now() {
  if (kernel::LockstepMode()) return kernel::LockstepNow();
  State& s = GetState();
  int64_t guest;
  const int64_t paused_at = s.paused_at.load();
  if (paused_at != 0) {
    guest = s.frozen_offset.load() + paused_at - s.paused_total.load();
  } else {
    const int64_t host = HostNow();
    const int64_t paused_total = s.paused_total.load();
    guest = host + OffsetAt(ReadSegment(s), host) - paused_total;
  }
  return RaiseTo(s.last_guest_time, guest);
}

int64_t FastForwardOffset() {
  State& s = GetState();
  const int64_t host = HostNow();
  return RaiseTo(s.last_offset, OffsetAt(ReadSegment(s), host));
}

uint32_t Speed() {
  return ReadSegment(GetState()).speed;
}

void SetSpeed(uint32_t speed) {
  if (speed > kMaximumSpeed) speed = kMaximumSpeed;
  if (speed == 0) speed = 1;
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.ring_mutex);
  const SegmentValue current = ReadSegment(s);
  if (current.speed == speed) return;
  const int64_t host = HostNow();
  Publish(s, {OffsetAt(current, host), host, speed});
}

void SetPaused(bool pause) {
  State& s = GetState();
  if (pause) {
    if (s.paused_at.load() != 0) return;
    const int64_t host = HostNow();
    s.frozen_offset.store(OffsetAt(ReadSegment(s), host));
    int64_t expected = 0;
    s.paused_at.compare_exchange_strong(expected, host);
    return;
  }
  const int64_t paused_at = s.paused_at.load();
  if (paused_at == 0) return;
  const int64_t host = HostNow();
  {
    std::lock_guard<std::mutex> lock(s.ring_mutex);
    Publish(s, {s.frozen_offset.load(), host, ReadSegment(s).speed});
  }
  s.paused_total.fetch_add(host - paused_at);
  s.paused_at.store(0);
}

bool IsPaused() {
  return GetState().paused_at.load() != 0;
}

void SetHostSourceForTest(HostSource source) {
  GetState().host_source.store(source);
}

}  // namespace qv::clock
