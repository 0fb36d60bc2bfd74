#include "runtime/kernel/clock.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qv::clock::clock_test {
namespace {

std::atomic<int64_t> g_host{1'000'000'000};

int64_t FakeHost() {
  return g_host.load();
}

class Clock : public ::testing::Test {
 protected:
  void SetUp() override { SetHostSourceForTest(&FakeHost); }
  void TearDown() override { SetHostSourceForTest(nullptr); }
  static void Advance(int64_t ns) { g_host.fetch_add(ns); }
};

TEST(HostCounter, CommonFrequenciesConvertExactly) {
  EXPECT_EQ(CounterToNanoseconds(24'000'000, 24'000'000), 1'000'000'000);
  EXPECT_EQ(CounterToNanoseconds(24'000'001, 24'000'000), 1'000'000'041);
  EXPECT_EQ(CounterToNanoseconds(3, 10'000'000), 300);
  EXPECT_EQ(CounterToNanoseconds(1'000'000'007, 1'000'000'000), 1'000'000'007);
  EXPECT_EQ(CounterToNanoseconds(3'579'546, 3'579'545), 1'000'000'279);
  // Years of uptime at 24 MHz stay exact.
  const int64_t ten_years = int64_t{24'000'000} * 86'400 * 3'650;
  EXPECT_EQ(CounterToNanoseconds(ten_years, 24'000'000), int64_t{86'400} * 3'650 * 1'000'000'000);
}

TEST_F(Clock, SpeedFourRunsFourTimesAsFast) {
  const int64_t before = Now();
  SetSpeed(4);
  EXPECT_EQ(Speed(), 4u);
  const int64_t at_change = Now();
  EXPECT_EQ(at_change, before);
  Advance(1'000'000);
  EXPECT_EQ(Now(), at_change + 4'000'000);
  EXPECT_EQ(FastForwardOffset(), 3'000'000);
  SetSpeed(4);  // the same speed changes nothing
  Advance(1'000'000);
  EXPECT_EQ(Now(), at_change + 8'000'000);
  SetSpeed(1);
  Advance(1'000'000);
  EXPECT_EQ(Now(), at_change + 9'000'000);
  EXPECT_EQ(FastForwardOffset(), 6'000'000);
}

TEST_F(Clock, SpeedsAreClamped) {
  SetSpeed(0);
  EXPECT_EQ(Speed(), 1u);
  SetSpeed(40);
  EXPECT_EQ(Speed(), 16u);
  SetSpeed(16);
  EXPECT_EQ(Speed(), 16u);
}

TEST_F(Clock, APauseFreezesTheClockAndItGoesOnFromThere) {
  SetSpeed(2);
  Advance(1'000);
  const int64_t before = Now();
  SetPaused(true);
  EXPECT_TRUE(IsPaused());
  Advance(5'000'000'000);
  EXPECT_EQ(Now(), before);
  SetPaused(true);  // already paused
  Advance(1'000);
  EXPECT_EQ(Now(), before);
  SetSpeed(4);  // a change while paused applies after it
  SetPaused(false);
  EXPECT_FALSE(IsPaused());
  EXPECT_EQ(Now(), before);
  Advance(1'000);
  EXPECT_EQ(Now(), before + 4'000);
  SetPaused(false);  // not paused: nothing
  EXPECT_EQ(Now(), before + 4'000);
}

TEST_F(Clock, NeverGoesBackwardsAcrossSpeedChanges) {
  // The real host clock, two readers and a writer switching between 16 and 1.
  SetHostSourceForTest(nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> backwards{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      int64_t last = Now();
      while (!stop.load()) {
        const int64_t now = Now();
        if (now < last) ++backwards;
        last = now;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) SetSpeed(i % 2 == 0 ? 16 : 1);
  stop.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(backwards.load(), 0);
}

TEST_F(Clock, ARingOfSpeedsWrapsAround) {
  for (int i = 0; i < 600; ++i) {
    SetSpeed(i % 2 == 0 ? 2 : 3);
    Advance(10);
  }
  const int64_t at = Now();
  Advance(100);
  EXPECT_EQ(Now(), at + 300);  // the last change, 600th, set 3
}

}  // namespace
}  // namespace qv::clock::clock_test
