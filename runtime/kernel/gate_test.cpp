/*
 * Drives the gate through its public calls and test hooks, under a fake host clock, so no test
 * depends on how long a real wait takes. The fixture switches the gate on before each test and
 * afterwards releases it and puts the thread's locals and the clock back. Contended tests start
 * plain host threads dressed as guest threads and watch g_highest_waiting until the waiter is
 * queued. Only then does the holder let go, which makes the order of entry predictable.
 */
#include "runtime/kernel/gate.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/threads.h"
#include "runtime/testing/kernel_threads.h"

namespace qv::kernel::gate_test {
namespace {

// The host clock the gate's give-up deadline reads: frozen so that waiters never give up,
// or racing 20 ms ahead on each read so that they give up at their first look.
std::atomic<int64_t> g_host_time{1'000'000'000};
std::atomic<int64_t> g_host_step{0};
int64_t TestHostNow() {
  // Returns the time before the step is added. With a step of 20,000,000 ns two reads give
  // 1,000,000,000 and 1,020,000,000, so a 10 ms deadline set from the first has passed at the
  // second. With a step of 0 time stands still.
  return g_host_time.fetch_add(g_host_step.load());
}

// Gives the calling host thread a kernel thread record of the priority.
void BecomeGuest(int32_t priority, uint32_t id = 0x18) {
  auto thread = std::make_shared<Thread>();
  thread->priority = priority;
  thread->thread_id = id;
  Locals().current_thread = thread;
}

class GateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_host_step = 0;
    clock::SetHostSourceForTest(TestHostNow);
    SetGateOnForTest(true);
  }
  void TearDown() override {
    // The release comes before the locals are wiped, because gate_held, the mark that this thread
    // has the gate, lives in them.
    GateRelease();
    Locals() = ThreadLocals{};
    SetGateOnForTest(false);
    clock::SetHostSourceForTest(nullptr);
  }
};

TEST_F(GateTest, OffLeavesEveryCallerAsItIs) {
  // SetUp has switched the gate on, so this test must switch it off again first.
  SetGateOnForTest(false);
  EXPECT_FALSE(GateAcquire());
  EXPECT_EQ(Locals().gate_held, 0);
  EXPECT_EQ(GateHolderForTest(), 0u);
}

TEST_F(GateTest, OnlyAValueStartingWithOneSwitchesItOn) {
  struct Case {
    const char* value;  // null: unset
    bool on;
  };
  const Case cases[] = {{"1", true},    {"10", true}, {"0", false},
                        {"yes", false}, {"", false},  {nullptr, false}};
  for (const Case& c : cases) {
    // A fresh capture for each case, so a line logged for an earlier value cannot answer for this
    // one.
    const app::testing::LogCapture log(0);
    if (c.value != nullptr) {
      ::setenv("XBE_GATE", c.value, 1);
    } else {
      ::unsetenv("XBE_GATE");
    }
    GateInit();
    EXPECT_EQ(GateOn(), c.on) << (c.value ? c.value : "unset");
    EXPECT_EQ(log.Has("system: the game's code runs one thread at a time (XBE_GATE=1)"), c.on);
  }
  ::unsetenv("XBE_GATE");
}

TEST_F(GateTest, OneThreadTakesItAtOnceAndLogsNothing) {
  const app::testing::LogCapture log(0);
  BecomeGuest(3, 0x14);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(GateAcquire());
    EXPECT_EQ(Locals().gate_held, 1);
    EXPECT_EQ(GateHolderForTest(), 0x14u);
    GateRelease();
    EXPECT_EQ(Locals().gate_held, 0);
    EXPECT_EQ(GateHolderForTest(), 0u);
  }
  GateYield();  // holding nothing, the yield takes the gate
  EXPECT_EQ(Locals().gate_held, 1);
  // Neither the three uncontended rounds nor the yield may write a system line.
  EXPECT_EQ(log.Text().find("system:"), std::string::npos) << log.Text();
}

// Record priorities are cut to the range -64 to 128: 200 asks as 128 and -100 as -64. A service
// thread asks as 100 whatever its record says, and so does a thread without a record. Both show 0
// as the holder's id.
TEST_F(GateTest, PrioritiesAreClampedAndServiceThreadsAskAsOneHundred) {
  struct Case {
    int32_t record_priority;
    bool has_record;
    bool service;
    int32_t expected;
  };
  const Case cases[] = {{200, true, false, 128},
                        {-100, true, false, -64},
                        {7, true, false, 7},
                        {-5, true, true, 100},
                        {0, false, false, 100}};
  for (const Case& c : cases) {
    // Starts each case without a record; otherwise the last one would still find the record of the
    // case before.
    Locals() = ThreadLocals{};
    if (c.has_record) BecomeGuest(c.record_priority);
    Locals().service_thread = c.service ? 1 : 0;
    ASSERT_TRUE(GateAcquire());
    EXPECT_EQ(Locals().gate_priority, c.expected) << c.record_priority;
    EXPECT_EQ(GateHolderForTest(), c.has_record && !c.service ? 0x18u : 0u);
    GateRelease();
  }
}

// Starts a thread of the priority that takes the gate, notes its priority and gives it back.
std::thread Waiter(int32_t priority, std::mutex& order_lock, std::vector<int32_t>& order,
                   std::atomic<int>& failures) {
  return std::thread([priority, &order_lock, &order, &failures] {
    BecomeGuest(priority);
    if (GateAcquire()) {
      std::lock_guard<std::mutex> lock(order_lock);
      // Noted while the gate is still held, so the vector shows the order in which the gate let
      // the threads in.
      order.push_back(priority);
    } else {
      ++failures;
    }
    GateRelease();
    Locals() = ThreadLocals{};
  });
}

TEST_F(GateTest, TheHighestWaiterIsLetInFirst) {
  ASSERT_TRUE(GateAcquire());
  std::mutex order_lock;
  std::vector<int32_t> order;
  std::atomic<int> failures{0};
  std::thread low = Waiter(5, order_lock, order, failures);
  // The low waiter must be queued before the high one starts. Arrival order is then 5, 10, and the
  // expected 10, 5 can come only from priority.
  ASSERT_TRUE(testing::Eventually([] { return detail::g_highest_waiting.load() == 5; }));
  std::thread high = Waiter(10, order_lock, order, failures);
  ASSERT_TRUE(testing::Eventually([] { return detail::g_highest_waiting.load() == 10; }));
  GateRelease();
  low.join();
  high.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(order, (std::vector<int32_t>{10, 5}));
  // With both waiters gone the mark is back at its idle value, below the lowest clamped priority.
  EXPECT_EQ(detail::g_highest_waiting.load(), kNobodyWaits);
}

TEST_F(GateTest, TheEntryCheckLetsAHigherWaiterIn) {
  BecomeGuest(0);
  ASSERT_TRUE(GateAcquire());
  std::mutex order_lock;
  std::vector<int32_t> order;
  std::atomic<int> failures{0};
  std::thread high = Waiter(10, order_lock, order, failures);
  ASSERT_TRUE(testing::Eventually([] { return detail::g_highest_waiting.load() == 10; }));
  // The holder's priority 0 is below the waiting 10, so the check yields. The waiter notes 10 and
  // releases, and this thread has the gate again before it notes 0.
  GateEntryCheck();
  {
    std::lock_guard<std::mutex> lock(order_lock);
    order.push_back(0);
  }
  EXPECT_EQ(Locals().gate_held, 1);
  high.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(order, (std::vector<int32_t>{10, 0}));
}

TEST_F(GateTest, InsideDirect3DTheHolderNeitherYieldsNorReleases) {
  BecomeGuest(0);
  ASSERT_TRUE(GateAcquire());
  // A nonzero depth alone makes GateCanRelease false; the gate itself is still held as before.
  Locals().d3d_depth = 1;
  EXPECT_FALSE(GateCanRelease());
  GateYield();
  EXPECT_EQ(Locals().gate_held, 1);
  Locals().d3d_depth = 0;
  EXPECT_TRUE(GateCanRelease());
}

TEST_F(GateTest, AWaiterGivesUpAfterTenMillisecondsWithRateLimitedLines) {
  const app::testing::LogCapture log(0);
  BecomeGuest(0, 0x14);
  ASSERT_TRUE(GateAcquire());
  // Set only after the holder has the gate, so the racing clock affects just the waiters below.
  g_host_step = 20'000'000;
  struct Case {
    uint64_t give_ups_before;
    const char* line;  // null: no line
  };
  const Case cases[] = {
      {0,
       "system: thread 1C (priority 3) waited 10 ms for thread 14 and went on beside it (1 "
       "times)"},
      {10, nullptr},
      {15, nullptr},
      {16, "went on beside it (17 times)"},
  };
  for (const Case& c : cases) {
    SetGateGiveUpsForTest(c.give_ups_before);
    // The capture spans all cases, so each one compares against the count taken before its own
    // waiter ran.
    const size_t lines = log.Count("went on beside it");
    bool taken = true;
    uint8_t held = 1;
    std::thread([&taken, &held] {
      BecomeGuest(3, 0x1C);
      taken = GateAcquire();
      held = Locals().gate_held;
      Locals() = ThreadLocals{};
    }).join();
    EXPECT_FALSE(taken);
    EXPECT_EQ(held, 0);
    if (c.line == nullptr) {
      EXPECT_EQ(log.Count("went on beside it"), lines) << c.give_ups_before;
    } else {
      EXPECT_TRUE(log.Has(c.line)) << log.Text();
      EXPECT_EQ(log.Count("went on beside it"), lines + 1);
    }
  }
  // Giving up changes nothing for the holder and takes the waiter out of the highest-priority
  // mark.
  EXPECT_EQ(GateHolderForTest(), 0x14u);
  EXPECT_EQ(detail::g_highest_waiting.load(), kNobodyWaits);
}

}  // namespace
}  // namespace qv::kernel::gate_test
