#include "platform/host_thread.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/testing/eventually.h"

namespace qv::platform::host_thread_test {
namespace {

struct Seen {
  std::atomic<bool> done{false};
  std::string name;
  size_t stack = 0;
  bool unwound = false;
};

struct Mark {
  Seen* seen;
  ~Mark() { seen->unwound = true; }
};

void Body(void* argument) {
  auto* seen = static_cast<Seen*>(argument);
  SetCurrentThreadName("a name longer than fifteen bytes");
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen->name = name;
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  pthread_attr_getstacksize(&attributes, &seen->stack);
  pthread_attr_destroy(&attributes);
  {
    const Mark mark{seen};
    seen->done.store(true);
    EndCurrentThread(3);
  }
}

TEST(HostThread, ADetachedThreadWithItsStackItsCutNameAndAnUnwindingEnd) {
  Seen seen;
  ASSERT_EQ(StartDetachedThread(0x4000000, &Body, &seen), 0);
  EXPECT_TRUE(qv::testing::Eventually([&] { return seen.unwound; }));
  EXPECT_EQ(seen.name, "a name longer t");
  EXPECT_GE(seen.stack, 0x4000000u);
}

TEST(HostThread, SleepsLastAtLeastTheirTime) {
  const auto start = std::chrono::steady_clock::now();
  SleepNanoseconds(2'000'000);
  SleepNanoseconds(0);
  SleepNanoseconds(-5);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2));
}

TEST(HostThread, ALoweredPriorityIsTheCallingThreadsAlone) {
  const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  int inside = 0;
  std::thread([&] {
    LowerCurrentThreadPriority();
    inside = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  }).join();
  EXPECT_EQ(inside, before < 19 ? before + 1 : before);
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))), before);
}

}  // namespace
}  // namespace qv::platform::host_thread_test
