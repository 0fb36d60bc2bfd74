#pragma once
// The renderer's process-wide timing switch and the game thread's wait figures, which the
// render-thread proxy adds to and both backends' performance lines read and reset.

#include <array>
#include <atomic>
#include <cstdint>

namespace qv::gpu {

// What a wait was for, as the slots of RenderWaitStats::waiting_by_kind_ns.
enum class WaitKind : uint8_t { kReadBack, kResource, kFence, kFlush, kCopy, kNextFrame };

// Added to by the proxy; the backends' performance lines read and reset them.
struct RenderWaitStats {
  std::atomic<uint64_t> recording_ns{0};
  std::atomic<uint64_t> waiting_ns{0};
  std::atomic<uint64_t> waits{0};
  std::array<std::atomic<uint64_t>, 6> waiting_by_kind_ns{};
  std::atomic<uint64_t> no_overwrite_read_backs{0};
  std::atomic<uint64_t> lock_read_backs{0};
};
extern RenderWaitStats renderWaitStats;

// XBE_PERF is set: recording is timed and waits are logged. Read at program start.
extern const bool perfTiming;

}  // namespace qv::gpu
