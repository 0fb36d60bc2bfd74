/*
 * Answers with the process-wide override if one is set, else with a level detected on first use
 * and kept for the life of the process.
 */
#include "base/vector_paths.h"

#include <atomic>
#include <cstdlib>

namespace qv::vector_paths {
namespace {

Level Detected() {
  static const Level level = [] {
    if (std::getenv("XBE_PLAIN_LOOPS") != nullptr) return Level::kPlain;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
      return Level::kAvx512;
    }
    if (__builtin_cpu_supports("avx2")) return Level::kAvx2;
#endif
    return Level::kTiled;
  }();
  return level;
}

// Lies outside the values of Level, which start at 0, so that kPlain can be forced too.
constexpr int kNoOverride = -1;
std::atomic<int> override_level{kNoOverride};

}  // namespace

Level Allowed() {
  const int o = override_level.load(std::memory_order_relaxed);
  // A forced level is not checked against the processor.
  return o == kNoOverride ? Detected() : static_cast<Level>(o);
}

void SetForTest(Level level) {
  override_level.store(static_cast<int>(level), std::memory_order_relaxed);
}

void ResetForTest() {
  override_level.store(kNoOverride, std::memory_order_relaxed);
}

}  // namespace qv::vector_paths
