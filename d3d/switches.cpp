/*
 * Turns environment variables into cached settings: the first getter call parses the text, later
 * ones do one acquire load from an atomic. Threads that race on a flag each compute and store it,
 * while the list goes through a compare-exchange so that a single vector is shared. The parsers
 * take plain text, so tests can call them without changing the environment.
 */
#include "d3d/switches.h"

#include <atomic>
#include <cstdlib>

namespace qv::d3d {
namespace {

constexpr int8_t kUnread = -1;

std::atomic<int8_t> render_thread{kUnread};
std::atomic<int8_t> perf_timing{kUnread};
// Published once.
std::atomic<const std::vector<uint32_t>*> hidden_draws{nullptr};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseRenderThread(const char* value) {
  return value == nullptr || value[0] != '0';
}

std::vector<uint32_t> ParseHiddenDraws(const char* text) {
  std::vector<uint32_t> values;
  if (text == nullptr) return values;
  const char* p = text;
  while (HexDigit(*p) >= 0) {
    uint32_t value = 0;
    // Digits past the eighth push the high ones out of the 32 bits: 123456789 gives 0x23456789.
    for (; HexDigit(*p) >= 0; ++p) value = value * 16 + static_cast<uint32_t>(HexDigit(*p));
    values.push_back(value);
    // Stops before the increment would step past the terminator.
    if (*p == '\0') break;
    ++p;
  }
  return values;
}

bool RenderThreadOn() {
  int8_t on = render_thread.load(std::memory_order_acquire);
  if (on == kUnread) {
    on = ParseRenderThread(std::getenv("XBE_RENDER_THREAD")) ? 1 : 0;
    render_thread.store(on, std::memory_order_release);
  }
  return on != 0;
}

bool PerfTimingOn() {
  int8_t on = perf_timing.load(std::memory_order_acquire);
  if (on == kUnread) {
    on = std::getenv("XBE_PERF") != nullptr ? 1 : 0;
    perf_timing.store(on, std::memory_order_release);
  }
  return on != 0;
}

const std::vector<uint32_t>& HiddenDraws() {
  const std::vector<uint32_t>* list = hidden_draws.load(std::memory_order_acquire);
  if (list != nullptr) return *list;
  auto* fresh = new std::vector<uint32_t>(ParseHiddenDraws(std::getenv("XBE_HIDE_DRAWS")));
  // A failed exchange puts the winner's pointer into list, so the losing thread frees its own
  // vector and returns the shared one.
  if (hidden_draws.compare_exchange_strong(list, fresh, std::memory_order_acq_rel)) return *fresh;
  delete fresh;
  return *list;
}

void ResetSwitchesForTest() {
  render_thread.store(kUnread, std::memory_order_release);
  perf_timing.store(kUnread, std::memory_order_release);
  delete hidden_draws.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace qv::d3d
