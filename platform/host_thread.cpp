#include "platform/host_thread.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <sched.h>

namespace qv::platform {
namespace {

struct Start {
  ThreadEntry entry;
  void* argument;
};

void* RunThread(void* start) {
  const Start s = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  s.entry(s.argument);
  return nullptr;
}

}  // namespace

int StartDetachedThread(uint64_t stack_size, ThreadEntry entry, void* argument) {
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) return error;
  error = pthread_attr_setstacksize(&attributes, static_cast<size_t>(stack_size));
  if (error == 0) error = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (error == 0) {
    auto* start = new Start{entry, argument};
    pthread_t thread;
    error = pthread_create(&thread, &attributes, &RunThread, start);
    if (error != 0) delete start;
  }
  pthread_attr_destroy(&attributes);
  return error;
}

void EndCurrentThread(uint32_t code) {
  pthread_exit(reinterpret_cast<void*>(static_cast<uintptr_t>(code)));
}

void SetCurrentThreadName(const char* name) {
  char cut[16];
  std::strncpy(cut, name, sizeof cut - 1);
  cut[sizeof cut - 1] = 0;
  pthread_setname_np(pthread_self(), cut);
}

void LowerCurrentThreadPriority() {
  // Linux keeps a nice value per thread; one step above the current one is below normal.
  const id_t thread = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, thread);
  if (errno == 0 && nice < 19) setpriority(PRIO_PROCESS, thread, nice + 1);
}

void SetCurrentThreadAffinity(uint64_t mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < 64; ++i) {
    if ((mask >> i) & 1) CPU_SET(i, &set);
  }
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

uint64_t CurrentThreadAffinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0) return 0;
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) {
    if (CPU_ISSET(i, &set)) mask |= uint64_t{1} << i;
  }
  return mask;
}

void YieldThread() {
  sched_yield();
}

void SleepNanoseconds(int64_t nanoseconds) {
  if (nanoseconds <= 0) return;
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  constexpr int64_t kSecond = 1'000'000'000;
  const int64_t total = until.tv_nsec + nanoseconds % kSecond;
  until.tv_sec += static_cast<time_t>(nanoseconds / kSecond + total / kSecond);
  until.tv_nsec = static_cast<long>(total % kSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace qv::platform
