/*
 * Builds the fake clock's timer, which keeps a reference to the clock, so the clock must outlive
 * it.
 */
#include "app/testing/fake_time.h"

namespace qv::app::testing {
namespace {

class FakeTimer final : public platform::WaitableTimer {
 public:
  explicit FakeTimer(FakeTime& time) : time_(time) {}
  bool Set(int64_t due_100ns) override {
    due_ns_ = due_100ns * 100;
    return true;
  }
  bool Wait(uint32_t timeout_ms) override {
    const int64_t timeout_ns = int64_t{timeout_ms} * 1'000'000;
    // The due time counts from the start of each Wait, not from Set; one equal to the timeout
    // fires.
    if (due_ns_ > timeout_ns) {
      time_.now += timeout_ns;
      return false;
    }
    time_.now += due_ns_;
    ++time_.timer_waits;
    return true;
  }

 private:
  FakeTime& time_;
  int64_t due_ns_ = 0;
};

}  // namespace

std::unique_ptr<platform::WaitableTimer> FakeTime::MakeTimer() {
  if (!has_timer) return nullptr;
  return std::make_unique<FakeTimer>(*this);
}

}  // namespace qv::app::testing
