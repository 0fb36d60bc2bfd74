#pragma once
// The first-N-lines limit of a log line that could repeat without end: each line takes
// one from the budget and is written only while some is left. Shared by every thread.

#include <atomic>
#include <cstdint>

namespace qv::log {

class LineBudget {
 public:
  explicit constexpr LineBudget(uint64_t lines) : lines_(lines) {}

  // True for the first `lines` calls, counted across threads.
  bool Take() { return taken_.fetch_add(1, std::memory_order_relaxed) < lines_; }
  // For tests that check the first lines again.
  void ResetForTest() { taken_.store(0, std::memory_order_relaxed); }

 private:
  const uint64_t lines_;
  std::atomic<uint64_t> taken_{0};
};

}  // namespace qv::log
