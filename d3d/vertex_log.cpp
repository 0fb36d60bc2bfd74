#include "d3d/vertex_log.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "base/hooks/snapshot.h"

namespace qv::d3d {
namespace {

constexpr int32_t kWindowBudget = 600;
constexpr int32_t kSnapshotBudget = 400;
constexpr int32_t kSnapshotJustTaken = 3;

int64_t HostNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double EnvSeconds(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtod(text, nullptr) : -1.0;
}

// Read once; the window's part on the first question asked with a capture folder.
struct Gate {
  std::mutex once;
  std::atomic<int> capture{-1};  // -1 not read yet, else 0 or 1
  std::atomic<bool> window_ready{false};
  double start = -1.0;
  double end = -1.0;
  int64_t clock_start_ns = 0;
  int64_t (*clock_ns)() = &HostNs;

  std::atomic<int32_t> window_lines{0};
  std::atomic<int32_t> snapshot_lines{0};
  std::atomic<int32_t> last_countdown{0};
};

Gate& GetGate() {
  static auto* gate = new Gate;
  return *gate;
}

bool CaptureFolderSet(Gate& gate) {
  int capture = gate.capture.load(std::memory_order_acquire);
  if (capture < 0) {
    capture = app::CaptureFolderSet.load()() ? 1 : 0;
    gate.capture.store(capture, std::memory_order_release);
  }
  return capture == 1;
}

void StartWindow(Gate& gate) {
  if (gate.window_ready.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> lock(gate.once);
  if (gate.window_ready.load(std::memory_order_relaxed)) return;
  gate.start = EnvSeconds("XBE_VTX_LOG_START");
  gate.end = EnvSeconds("XBE_VTX_LOG_END");
  gate.clock_start_ns = gate.clock_ns();
  gate.window_ready.store(true, std::memory_order_release);
}

// One line from a counter while it is below the budget. A counter stops a little past its
// budget, so that it never wraps round into allowing lines again.
bool Take(std::atomic<int32_t>& counter, int32_t budget) {
  if (counter.load(std::memory_order_relaxed) >= budget) return false;
  return counter.fetch_add(1, std::memory_order_relaxed) < budget;
}

}  // namespace

bool VertexTextWanted() {
  return app::SnapshotLogFrames.load(std::memory_order_relaxed) >= 1 || CaptureFolderSet(GetGate());
}

bool VertexLogAllowed(std::atomic<int32_t>& site, int32_t budget) {
  Gate& gate = GetGate();
  const int32_t countdown = app::SnapshotLogFrames.load(std::memory_order_relaxed);
  // Every value is remembered, 0 included: a snapshot whose later frames asked nothing
  // would otherwise leave 3 behind and hide the next snapshot from this test.
  const int32_t last = gate.last_countdown.exchange(countdown, std::memory_order_relaxed);
  if (countdown >= 1) {
    if (countdown == kSnapshotJustTaken && last != kSnapshotJustTaken) {
      gate.snapshot_lines.store(0, std::memory_order_relaxed);
    }
    return Take(gate.snapshot_lines, kSnapshotBudget);
  }
  if (!CaptureFolderSet(gate)) return false;
  StartWindow(gate);
  if (Take(site, budget)) return true;
  const double t = static_cast<double>(gate.clock_ns() - gate.clock_start_ns) / 1e9;
  return gate.start <= t && t <= gate.end && Take(gate.window_lines, kWindowBudget);
}

void ResetVertexLogForTest(int64_t (*clock_ns)()) {
  Gate& gate = GetGate();
  const std::lock_guard<std::mutex> lock(gate.once);
  gate.capture.store(-1);
  gate.window_ready.store(false);
  gate.clock_ns = clock_ns != nullptr ? clock_ns : &HostNs;
  gate.window_lines.store(0);
  gate.snapshot_lines.store(0);
  gate.last_countdown.store(0);
}

}  // namespace qv::d3d
