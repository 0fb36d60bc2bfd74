/*
 * Checks waits and signal changes on objects built directly in memory. Waits with a time-out of 0
 * make one pass and return, so the state rules can be tested without a second thread. Tests that
 * need a blocked waiter publish its thread id and poll with Eventually and SeenBlocked before they
 * signal. OnServiceThread gives a body a current kernel Thread, which APCs and distinct mutant
 * owners need; threads without one share the identity 1.
 */
#include "runtime/kernel/wait.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/testing/thread_state.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/threads.h"
#include "runtime/status.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/kernel_threads.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::kernel::wait_test {
namespace {

using ObjectRef = std::shared_ptr<Object>;

ObjectRef Event(bool manual_reset, int32_t state) {
  auto event = std::make_shared<Object>(ObjectKind::kEvent);
  event->manual_reset = manual_reset ? 1 : 0;
  event->signal_state = state;
  return event;
}

ObjectRef Semaphore(int32_t count, int32_t limit) {
  auto semaphore = std::make_shared<Object>(ObjectKind::kSemaphore);
  semaphore->signal_state = count;
  semaphore->limit = limit;
  return semaphore;
}

ObjectRef Make(ObjectKind kind, int32_t state, uint8_t manual_reset = 0) {
  auto object = std::make_shared<Object>(kind);
  object->signal_state = state;
  object->manual_reset = manual_reset;
  return object;
}

ObjectRef Mutant() {
  return Make(ObjectKind::kMutant, 1);
}

// Negative because relative time-outs are: 10 * kSecond is -100,000,000 units, ten seconds from
// the call.
constexpr int64_t kSecond = -10'000'000;  // relative, 100 ns units

class Wait : public testing::GuestFixture {};

// One check and nothing else: a time-out of 0.
TEST_F(Wait, OneCheckPassMeetsEachKindAsTheConsoleDoes) {
  // The state afterwards shows whether the wait consumed the signal: a synchronization event drops
  // from 1 to 0 and a semaphore from 2 to 1, while notification objects, threads and files keep
  // theirs.
  struct Case {
    const char* what;
    ObjectRef object;
    uint32_t result;
    int32_t state_after;
  };
  const Case cases[] = {
      {"unsignalled event", Event(false, 0), status::kTimeout, 0},
      {"signalled synchronization event", Event(false, 1), 0, 0},
      {"signalled notification event", Event(true, 1), 0, 1},
      {"synchronization timer", Make(ObjectKind::kTimer, 1, 0), 0, 0},
      {"notification timer", Make(ObjectKind::kTimer, 1, 1), 0, 1},
      {"semaphore at 2", Semaphore(2, 0), 0, 1},
      {"semaphore at 0", Semaphore(0, 0), status::kTimeout, 0},
      {"free mutant", Mutant(), 0, 0},
      {"ended thread", Make(ObjectKind::kThread, 1), 0, 1},
      {"placeholder", Make(ObjectKind::kThreadPlaceholder, 0), status::kTimeout, 0},
      {"file", Make(ObjectKind::kFile, 1), 0, 1},
      {"link", Make(ObjectKind::kLink, 0), status::kTimeout, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WaitFor({c.object}, false, 0, false), c.result);
    EXPECT_EQ(c.object->signal_state, c.state_after);
  }
}

TEST_F(Wait, EmptyListsAndEmptyEntries) {
  // Wait all over no objects is satisfied on the first pass, so even an endless time-out returns.
  EXPECT_EQ(WaitFor({}, true, kNoTimeout, false), 0u);
  // Wait any over no objects has nothing to satisfy it and can end only by time-out.
  EXPECT_EQ(WaitFor({}, false, 0, false), status::kTimeout);
  EXPECT_EQ(WaitFor({}, false, -100'000, false), status::kTimeout);  // at its deadline
  EXPECT_EQ(WaitFor({nullptr}, false, 0, false), status::kTimeout);
  // A null entry is skipped by wait any but keeps wait all from succeeding.
  EXPECT_EQ(WaitFor({nullptr, Event(true, 1)}, false, 0, false), 1u);
  EXPECT_EQ(WaitFor({nullptr, Event(true, 1)}, true, 0, false), status::kTimeout);
}

TEST_F(Wait, WaitAnyTakesTheFirstSignalledEntryOnly) {
  const ObjectRef unsignalled = Event(false, 0);
  const ObjectRef semaphore = Semaphore(1, 0);
  const ObjectRef event = Event(false, 1);
  // The scan stops at index 1, so the event at index 2 keeps its signal.
  EXPECT_EQ(WaitFor({unsignalled, semaphore, event}, false, 0, false), 1u);
  EXPECT_EQ(semaphore->signal_state, 0);
  EXPECT_EQ(event->signal_state, 1);
}

TEST_F(Wait, WaitAllChangesNothingUntilEveryEntryIsSignalled) {
  const ObjectRef event = Event(false, 1);
  const ObjectRef semaphore = Semaphore(0, 0);
  EXPECT_EQ(WaitFor({event, semaphore}, true, 0, false), status::kTimeout);
  EXPECT_EQ(event->signal_state, 1);
  uint32_t status = 1;
  // Raising the count from 0 to 1 completes the set; the next wait then consumes both objects
  // together.
  ReleaseSemaphoreObject(*semaphore, 1, status);
  EXPECT_EQ(WaitFor({event, semaphore}, true, 0, false), 0u);
  EXPECT_EQ(event->signal_state, 0);
  EXPECT_EQ(semaphore->signal_state, 0);
}

TEST_F(Wait, ASemaphoreMayReachItsLimitButNotPassIt) {
  const ObjectRef semaphore = Semaphore(2, 3);
  uint32_t status = 1;
  // 2 + 1 equals the limit of 3 and is allowed; the next release would make 4 and is refused,
  // still returning the count of 3.
  EXPECT_EQ(ReleaseSemaphoreObject(*semaphore, 1, status), 2);
  EXPECT_EQ(status, status::kSuccess);
  EXPECT_EQ(ReleaseSemaphoreObject(*semaphore, 1, status), 3);
  EXPECT_EQ(status, status::kSemaphoreLimitExceeded);
  EXPECT_EQ(semaphore->signal_state, 3);
  // A count that would pass the 32-bit range is over any limit, not a wrapped small count.
  EXPECT_EQ(ReleaseSemaphoreObject(*semaphore, INT32_MAX, status), 3);
  EXPECT_EQ(status, status::kSemaphoreLimitExceeded);
}

TEST_F(Wait, SignalPulseAndResetReturnThePreviousState) {
  const ObjectRef notification = Event(true, 0);
  EXPECT_EQ(SignalObject(*notification), 0);
  EXPECT_EQ(PulseObject(*notification), 1);
  EXPECT_EQ(notification->signal_state, 1);  // a pulse leaves it signalled
  EXPECT_EQ(ResetObject(*notification), 1);
  EXPECT_EQ(ResetObject(*notification), 0);
}

// The step counter orders the two threads: 1 once the first has acquired the mutant twice, 2 once
// the other has been refused both a wait and a release. Only then does the first thread release,
// so both refusals meet an owned mutant.
TEST_F(Wait, AMutantIsOwnedRecursivelyByOneThreadAtATime) {
  const ObjectRef mutant = Mutant();
  std::atomic<int> step{0};
  std::atomic<uint32_t> other_result{0xFFFFFFFF};
  std::thread other([&] {
    testing::OnServiceThread([&](X86Context&) {
      testing::Eventually([&] { return step.load() == 1; });
      EXPECT_EQ(WaitFor({mutant}, false, 0, false), status::kTimeout);
      uint32_t status = 0;
      EXPECT_EQ(ReleaseMutantObject(*mutant, status), 0);
      EXPECT_EQ(status, status::kMutantNotOwned);
      step.store(2);
      // The owner may release before or during this wait; the mutant can be acquired in both
      // cases.
      other_result.store(WaitFor({mutant}, false, 10 * kSecond, false));
    });
  });
  testing::OnServiceThread([&](X86Context&) {
    EXPECT_EQ(WaitFor({mutant}, false, 0, false), 0u);
    EXPECT_EQ(WaitFor({mutant}, false, 0, false), 0u);
    EXPECT_EQ(mutant->recursion, 2u);
    EXPECT_EQ(mutant->owner, CurrentThread()->thread_id);
    step.store(1);
    testing::Eventually([&] { return step.load() == 2; });
    uint32_t status = 1;
    // Returns the state before the call, which is 0 for both releases, since only the second one
    // sets it to 1.
    EXPECT_EQ(ReleaseMutantObject(*mutant, status), 0);
    EXPECT_EQ(status, status::kSuccess);
    EXPECT_EQ(mutant->signal_state, 0);  // still owned once
    EXPECT_EQ(ReleaseMutantObject(*mutant, status), 0);
    EXPECT_EQ(status, status::kSuccess);
  });
  other.join();
  EXPECT_EQ(other_result.load(), 0u);
  // The remaining 1 belongs to the other thread's acquisition, which it never releases.
  EXPECT_EQ(mutant->recursion, 1u);
}

TEST_F(Wait, ASynchronizationEventReleasesOneWaiterANotificationEventAll) {
  for (const bool manual_reset : {false, true}) {
    SCOPED_TRACE(manual_reset ? "notification" : "synchronization");
    const ObjectRef event = Event(manual_reset, 0);
    std::atomic<int> released{0};
    std::array<std::atomic<uint32_t>, 2> waiting{};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
      waiters.emplace_back([&, i] {
        // Published before the wait, so the main thread knows whose blocking to look for.
        waiting[i] = platform::CurrentThreadId();
        EXPECT_EQ(WaitFor({event}, false, 10 * kSecond, false), 0u);
        ++released;
      });
    }
    const auto both_blocked = [&] {
      for (const std::atomic<uint32_t>& id : waiting) {
        if (!testing::Eventually([&] { return id.load() != 0; }) ||
            !testing::SeenBlocked(id.load())) {
          return false;
        }
      }
      return true;
    };
    // A signal sent before both have blocked could satisfy a waiter on its first pass, and the
    // release of sleeping waiters would go untested.
    ASSERT_TRUE(both_blocked());
    SignalObject(*event);
    if (manual_reset) {
      EXPECT_TRUE(testing::Eventually([&] { return released.load() == 2; }));
    } else {
      ASSERT_TRUE(testing::Eventually([&] { return released.load() == 1; }));
      // The other one waits on, blocked again.
      EXPECT_TRUE(both_blocked());
      EXPECT_EQ(released.load(), 1);
    }
    EXPECT_EQ(event->signal_state, manual_reset ? 1 : 0);
    // Frees the waiter that the synchronization event left behind; without it that wait would run
    // to its ten-second time-out and fail.
    SignalObject(*event);
    for (std::thread& t : waiters) t.join();
  }
}

TEST_F(Wait, PulsingASynchronizationEventReleasesItsWaiterAndLeavesItReset) {
  const ObjectRef event = Event(false, 0);
  std::atomic<uint32_t> waiting{0};
  std::thread waiter([&] {
    waiting = platform::CurrentThreadId();
    EXPECT_EQ(WaitFor({event}, false, 10 * kSecond, false), 0u);
  });
  ASSERT_TRUE(testing::Eventually([&] { return waiting.load() != 0; }));
  ASSERT_TRUE(testing::SeenBlocked(waiting.load()));  // a pulse finds only waiters
  PulseObject(*event);
  waiter.join();
  // The pulse sets the state to 1 and leaves it there; the 0 comes from the waiter consuming the
  // signal.
  EXPECT_EQ(event->signal_state, 0);
}

TEST_F(Wait, AnAlertableWaitRunsQueuedApcsOnlyWhenNothingIsSignalled) {
  const uint32_t log = synthetic::kApcLog;
  testing::OnServiceThread([&](X86Context&) {
    Thread& self = *CurrentThread();
    QueueApc(self, synthetic::kApcRecord, 7, 0, 0);
    // The signalled event wins over the pending APC, which stays queued for the later alertable
    // wait.
    EXPECT_EQ(WaitFor({Event(true, 1)}, false, 0, true), 0u);
    EXPECT_EQ(WaitFor({Event(true, 0)}, false, 0, false), status::kTimeout);  // not alertable
    EXPECT_EQ(Load<uint32_t>(mem, log), 0u);
    EXPECT_EQ(self.apc_queue.size(), 1u);
    // The pending APC ends even an endless wait: the first log word becomes 1 and the second holds
    // the context 7.
    EXPECT_EQ(WaitFor({Event(true, 0)}, false, kNoTimeout, true), status::kUserApc);
    EXPECT_EQ(Load<uint32_t>(mem, log), 1u);
    EXPECT_EQ(Load<uint32_t>(mem, log + 4), 7u);
  });
  // A thread without a kernel thread has no APCs.
  EXPECT_EQ(WaitFor({Event(true, 0)}, false, 0, true), status::kTimeout);
}

TEST_F(Wait, ARelativeTimeOutRunsOnTheGuestClock) {
  const int64_t start = clock::Now();
  EXPECT_EQ(WaitFor({Event(true, 0)}, false, -200'000, false), status::kTimeout);  // 20 ms
  EXPECT_GE(clock::Now() - start, 20'000'000);
  // An absolute time in the past is due at once.
  EXPECT_EQ(WaitFor({Event(true, 0)}, false, SystemTime() - 10'000'000, false), status::kTimeout);
}

// A host time that stands still, so repeated clock::Now() calls agree and deadlines can be
// compared exactly.
int64_t g_fake_host = 5'000'000'000;
int64_t FakeHost() {
  return g_fake_host;
}

TEST_F(Wait, TimeOutsBecomeDeadlinesThatSaturate) {
  clock::SetHostSourceForTest(&FakeHost);
  const int64_t now = clock::Now();
  EXPECT_EQ(TimeoutToDeadline(-10'000), now + 1'000'000);
  EXPECT_EQ(TimeoutToDeadline(0), now);
  EXPECT_EQ(TimeoutToDeadline(SystemTime() - 1'000'000), now);
  EXPECT_EQ(TimeoutToDeadline(INT64_MIN), INT64_MAX);
  EXPECT_EQ(TimeoutToDeadline(-INT64_MAX), INT64_MAX);
  EXPECT_EQ(TimeoutToDeadline(INT64_MAX - 1), INT64_MAX);
  // The product is about a tenth of the 64-bit range, so adding now does not saturate.
  EXPECT_EQ(TimeoutToDeadline(-(INT64_MAX / 1000)), now + INT64_MAX / 1000 * 100);
  EXPECT_EQ(TimeoutToDeadline(-(INT64_MAX / 100 + 1)), INT64_MAX);  // x 100 passes the range
  clock::SetHostSourceForTest(nullptr);
}

TEST_F(Wait, SystemTimeIsTheHostsUtcTime) {
  const int64_t unix_epoch = 116'444'736'000'000'000;
  const int64_t now = SystemTime();
  // Some time after 2024 and before 2100.
  EXPECT_GT(now, unix_epoch + 17'040'672'000'000'000);
  EXPECT_LT(now, unix_epoch + 41'023'872'000'000'000);
  // With the fixed clock on, SystemTime would count frames from 2002 and the lower bound above
  // would not hold.
  EXPECT_FALSE(FixedClock());
}

TEST_F(Wait, CallerIdentityIsTheThreadIdOrOne) {
  // The test's own thread has no kernel Thread, hence the fallback.
  EXPECT_EQ(CallerIdentity(), 1u);
  testing::OnServiceThread(
      [](X86Context&) { EXPECT_EQ(CallerIdentity(), CurrentThread()->thread_id); });
}

}  // namespace
}  // namespace qv::kernel::wait_test
