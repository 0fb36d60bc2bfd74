#include "platform/host_time.h"

#include <cerrno>
#include <ctime>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <poll.h>
#include <sched.h>

namespace qv::platform {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

class TimerFd final : public WaitableTimer {
 public:
  explicit TimerFd(int fd) : fd_(fd) {}
  ~TimerFd() override { ::close(fd_); }

  bool Set(int64_t due_100ns) override {
    int64_t ns = due_100ns > 0 ? due_100ns * 100 : 1;
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(ns / kNanosecondsPerSecond);
    spec.it_value.tv_nsec = static_cast<long>(ns % kNanosecondsPerSecond);
    return ::timerfd_settime(fd_, 0, &spec, nullptr) == 0;
  }

  bool Wait(uint32_t timeout_ms) override {
    pollfd p{fd_, POLLIN, 0};
    int n;
    do {
      n = ::poll(&p, 1, static_cast<int>(timeout_ms));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    uint64_t expirations = 0;
    return ::read(fd_, &expirations, sizeof expirations) == sizeof expirations;
  }

 private:
  int fd_;
};

class RealHostTime final : public HostTime {
 public:
  int64_t Now() override { return MonotonicNanoseconds(); }

  void SleepMilliseconds(uint32_t ms) override {
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    int64_t ns = until.tv_nsec + int64_t{ms} * 1'000'000;
    until.tv_sec += static_cast<time_t>(ns / kNanosecondsPerSecond);
    until.tv_nsec = static_cast<long>(ns % kNanosecondsPerSecond);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }

  void Yield() override { ::sched_yield(); }

  std::unique_ptr<WaitableTimer> MakeTimer() override {
    int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<TimerFd>(fd);
  }
};

}  // namespace

HostTime& RealTime() {
  static auto* time = new RealHostTime();
  return *time;
}

int64_t MonotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * kNanosecondsPerSecond + now.tv_nsec;
}

}  // namespace qv::platform
