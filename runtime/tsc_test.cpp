// The guest time-stamp counter: its conversions, its rate over a fake host clock with
// pauses and fast forward, and its order across threads.

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/cpu.h"
#include "runtime/kernel/clock.h"

namespace qv::cpu::tsc_test {
namespace {

TEST(Tsc, ConversionsAreExact) {
  struct Case {
    int64_t ns;
    uint64_t ticks;
  };
  const Case host[] = {{0, 0},
                       {1'000'000'000, 733'333'333},
                       {1'500'000'000, 733'333'333 + 366'666'666},
                       {999'999'999, 733'333'332},
                       {86'400'000'000'000'000, 86'400'000ull * 733'333'333}};
  for (const Case& c : host) EXPECT_EQ(detail::TscTicks(c.ns), c.ticks) << c.ns;
  const Case lockstep[] = {{0, 0}, {1'000'000, 733'000}, {999, 732}, {1001, 733}};
  for (const Case& c : lockstep) EXPECT_EQ(detail::LockstepTscTicks(c.ns), c.ticks) << c.ns;
}

std::atomic<int64_t> g_fake_host{1'000'000'000'000};

int64_t FakeHost() {
  return g_fake_host.load();
}

TEST(Tsc, RunsAtTheConsolesRateWithFastForwardAndThroughPauses) {
  clock::SetHostSourceForTest(FakeHost);
  // Whole seconds of host time are whole numbers of ticks, wherever the count started.
  const uint64_t start = ReadTsc();
  g_fake_host += 1'000'000'000;
  const uint64_t one_second = ReadTsc();
  EXPECT_EQ(one_second - start, kTscRate);

  clock::SetPaused(true);
  g_fake_host += 1'000'000'000;
  const uint64_t paused = ReadTsc();
  EXPECT_EQ(paused - one_second, kTscRate) << "the counter does not stop while paused";
  clock::SetPaused(false);

  clock::SetSpeed(4);
  g_fake_host += 1'000'000'000;
  const uint64_t fast = ReadTsc();
  EXPECT_EQ(fast - paused, 4 * kTscRate);
  clock::SetSpeed(1);

  g_fake_host -= 5'000'000'000;  // a host clock that steps back
  EXPECT_EQ(ReadTsc(), fast);
  clock::SetHostSourceForTest(nullptr);
}

TEST(Tsc, NeverDecreasesAcrossThreads) {
  std::atomic<uint64_t> handed{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      uint64_t last = 0;
      for (int i = 0; i < 20000; ++i) {
        const uint64_t seen = handed.load();
        const uint64_t now = ReadTsc();
        if (now < last || now < seen) failed = true;
        last = now;
        handed.store(now);  // another thread's next read must not be below this one
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(failed.load());
}

}  // namespace
}  // namespace qv::cpu::tsc_test
