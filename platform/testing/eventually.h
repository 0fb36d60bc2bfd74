#pragma once
// Polling with a bound, for tests that wait on another thread or process: the one loop the
// tests share in place of fixed sleeps.

#include <chrono>
#include <functional>
#include <thread>

namespace qv::testing {

// True once the condition holds; false when it still fails after the bound. The condition
// is asked again after each step (a longer one where asking costs, as a window's pixels).
// The bound only ends a wait for what never comes: a passing test never reaches it, so it
// is wide enough for a small machine that other work keeps busy.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(60),
                       std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace qv::testing
