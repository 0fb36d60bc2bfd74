#pragma once
// A clock for tests: time moves only when the code under test sleeps, yields or
// waits on the timer, by the amount it asked for.

#include <cstdint>
#include <memory>

#include "platform/host_time.h"

namespace qv::app::testing {

class FakeTime final : public platform::HostTime {
 public:
  int64_t Now() override { return now; }
  void SleepMilliseconds(uint32_t ms) override {
    ++sleeps;
    now += int64_t{ms} * 1'000'000;
  }
  void Yield() override {
    ++yields;
    now += yield_ns;
  }
  std::unique_ptr<platform::WaitableTimer> MakeTimer() override;

  int64_t now = 1'000'000'000;
  int64_t yield_ns = 1'000;
  bool has_timer = true;
  // Waits on the timer that fired.
  int timer_waits = 0;
  int sleeps = 0;
  int yields = 0;
};

}  // namespace qv::app::testing
