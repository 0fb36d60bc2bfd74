/*
 * Counts draws, clears, copies and locks by surface data address and writes them as one log line
 * per frame. The counting functions add to a single record under its mutex, and TraceFrame turns
 * that record into text and empties it. SurfaceTraceOn decides whether the trace still runs and,
 * once the time or the line limit is reached, switches it off and discards what was gathered. The
 * counting functions do not ask it themselves.
 */
#include "d3d/surface_trace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "base/hooks/snapshot.h"
#include "base/log.h"
#include "d3d/device_creation.h"
#include "d3d/resource_waits.h"
#include "d3d/resources.h"
#include "d3d/swap.h"
#include "gpu/core/guest_range.h"
#include "runtime/memory.h"

namespace qv::d3d {
namespace {

constexpr int32_t kMaxLines = 3000;
// At 599 characters one more copy, of at most 30, still goes in, so the text stays within 629 and
// needs no Cut.
constexpr size_t kCopiesGrowWhileAtMost = 599;
constexpr size_t kTargetsCut = 600;
constexpr size_t kLocksCut = 300;
// A common word of 0x40001 masks to 0x40000 and is counted as a lock; the reference bits do not
// matter.
constexpr u32 kTypeMask = 0x60000;
constexpr u32 kTextureOrSurface = 0x40000;

// One frame's worth, all under traceMutex.
struct TraceData {
  std::mutex traceMutex;
  std::map<std::pair<u32, u32>, u32> traceDraws;  // {target, stage-0 texture} -> draws
  std::map<u32, u32> traceClears;
  std::map<u32, u32> traceLocks;
  std::string traceCopies;

  void Empty() {
    traceDraws.clear();
    traceClears.clear();
    traceLocks.clear();
    traceCopies.clear();
  }
};

TraceData& Trace() {
  // Never freed, so a thread still tracing during process exit finds the mutex alive.
  static auto* data = new TraceData;
  return *data;
}

// Read without the mutex by every feeding point.
std::atomic<int32_t> tracedFrames{0};

// The clock the snapshot sets the end time by.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

u32 DataAddress(const gpu::SurfaceRef& ref) {
  return ref.surface != 0 ? memory::PhysicalToVirtual(ref.data) : 0;
}

// A header the game named; one that is not readable guest memory reads as no resource. A
// surface's header, the longer one, is what must be readable.
bool Readable(u32 header) {
  return header != 0 && gpu::GuestRangeCommitted(header, SurfaceHeader::kSize);
}

void Append(std::string& text, const char* format, ...) QV_PRINTF_FORMAT(2, 3);
void Append(std::string& text, const char* format, ...) {
  char piece[64];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  // vsnprintf returns the length it wanted, which may exceed the buffer; the min keeps the append
  // to the 63 characters really written.
  if (n > 0) text.append(piece, std::min<size_t>(static_cast<size_t>(n), sizeof piece - 1));
}

void Cut(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  text.resize(limit);
  text += " ...";
}

// The pointer may lead into `text`, which must outlive its use.
const char* OrNone(const std::string& text) {
  return text.empty() ? " -" : text.c_str();
}

}  // namespace

bool SurfaceTraceOn() {
  // Zero means the trace is off, so the usual case costs one relaxed load and no lock.
  int64_t end = app::SurfaceTraceUntil.load(std::memory_order_relaxed);
  if (end == 0) return false;
  if (NowMs() < end && tracedFrames.load(std::memory_order_relaxed) < kMaxLines) return true;
  // Only the end time judged here goes: a snapshot that set a new one meanwhile keeps it.
  if (app::SurfaceTraceUntil.compare_exchange_strong(end, 0)) {
    {
      // What was gathered since the last line would otherwise open the next trace's first.
      TraceData& t = Trace();
      const std::lock_guard<std::mutex> lock(t.traceMutex);
      t.Empty();
    }
    // Only the thread whose exchange succeeded gets here, so the end is logged once.
    log::Write(log::Severity::kAlways, "trace: surfaces, off again");
  }
  return false;
}

void TraceLock(const Env& g, u32 header) {
  if (!Readable(header)) return;
  const ResourceHeader r = g[Guest<ResourceHeader>{header}];
  if ((r.common() & kTypeMask) != kTextureOrSurface) return;
  const u32 data = memory::PhysicalToVirtual(r.data());
  TraceData& t = Trace();
  const std::lock_guard<std::mutex> lock(t.traceMutex);
  ++t.traceLocks[data];
}

// A draw whose stage 0 texture is missing or unreadable is still counted, under texture 0.
void TraceDraw(uint8_t* mem, const gpu::DeviceState& state) {
  const u32 texture = state.textures[0];
  const u32 texture_data =
      Readable(texture)
          ? memory::PhysicalToVirtual(Deref(mem, Guest<ResourceHeader>{texture}).data())
          : 0;
  const u32 target = DataAddress(state.color_target);
  TraceData& t = Trace();
  const std::lock_guard<std::mutex> lock(t.traceMutex);
  ++t.traceDraws[{target, texture_data}];
}

void TraceClear(const gpu::DeviceState& state) {
  const u32 target = DataAddress(state.color_target);
  TraceData& t = Trace();
  const std::lock_guard<std::mutex> lock(t.traceMutex);
  ++t.traceClears[target];
}

void TraceCopy(const gpu::SurfaceRef& source, const gpu::SurfaceRef& destination, uint32_t count) {
  TraceData& t = Trace();
  const std::lock_guard<std::mutex> lock(t.traceMutex);
  if (t.traceCopies.size() > kCopiesGrowWhileAtMost) return;
  Append(t.traceCopies, " %08X>%08X(%u)", DataAddress(source), DataAddress(destination), count);
}

// Draws into the screen are summed up and its clears left out; only other targets are listed.
void TraceFrame(uint32_t screen) {
  std::string targets, clears, locks, copies;
  u32 screen_draws = 0;
  {
    TraceData& t = Trace();
    const std::lock_guard<std::mutex> lock(t.traceMutex);
    for (const auto& [key, count] : t.traceDraws) {
      if (key.first == screen) {
        screen_draws += count;
      } else {
        Append(targets, " %08X<-%08X x%u", key.first, key.second, count);
      }
    }
    for (const auto& [target, count] : t.traceClears) {
      if (target != screen) Append(clears, " %08X x%u", target, count);
    }
    for (const auto& [data, count] : t.traceLocks) Append(locks, " %08X x%u", data, count);
    // Takes the text without copying it and leaves the record's string empty.
    copies.swap(t.traceCopies);
    t.Empty();
  }
  // A frame that only drew to or cleared the screen writes no line and does not use up the limit.
  if (targets.empty() && clears.empty() && locks.empty() && copies.empty()) return;
  Cut(targets, kTargetsCut);
  Cut(locks, kLocksCut);
  // Written after the mutex is released, so counting threads do not wait for the log.
  log::Write(log::Severity::kAlways,
             "trace: frame %llu: screen %08X %u draws | into targets:%s | clears:%s | "
             "copies:%s | locks:%s",
             static_cast<unsigned long long>(presentCount.load()), screen, screen_draws,
             OrNone(targets), OrNone(clears), OrNone(copies), OrNone(locks));
  tracedFrames.fetch_add(1);
}

// Clears the counts and the line total but leaves the trace's end time as it is.
void ResetSurfaceTraceForTest() {
  TraceData& t = Trace();
  const std::lock_guard<std::mutex> lock(t.traceMutex);
  t.Empty();
  tracedFrames.store(0);
}

}  // namespace qv::d3d
