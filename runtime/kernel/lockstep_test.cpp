/*
 * Drives the scheduler through its public calls and checks who runs, at which virtual time, and
 * how often a predicate is evaluated. The fixture starts each of its tests with the mode on, no
 * participants and time 0. Single-thread tests cover yields, jumps and immediate returns; tests
 * with real threads show that order and time come from the participants' indexes and deadlines and
 * not from when the host starts a thread.
 */
#include "runtime/kernel/lockstep.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "runtime/kernel/thread_locals.h"

namespace qv::kernel::lockstep_test {
namespace {

class LockstepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLockstepModeForTest(true);
    ResetLockstepForTest();
  }
  void TearDown() override {
    // Leaving comes first: the next reset frees the participant this thread is bound to. It does
    // nothing when the test never entered.
    LockstepLeave();
    Locals() = ThreadLocals{};
    SetLockstepModeForTest(false);
  }
};

// Uses no fixture, so it sees the state from program start. That needs XBE_LOCKSTEP unset and no
// earlier test in the process that moved virtual time.
TEST(LockstepOff, NobodyTakesPartAndTimeStandsStill) {
  EXPECT_FALSE(LockstepMode());
  EXPECT_FALSE(IsLockstepParticipant());
  LockstepYield();
  EXPECT_EQ(LockstepNow(), 0);
}

TEST_F(LockstepTest, TheFirstParticipantRunsAndAYieldAddsTwentyMicroseconds) {
  const app::testing::LogCapture log(1);
  std::vector<int64_t> steps;
  LockstepAddTimerStep([&steps](int64_t now) { steps.push_back(now); });
  LockstepEnter(LockstepRegister("main"));
  EXPECT_TRUE(IsLockstepParticipant());
  EXPECT_TRUE(log.Has("lockstep: participant 0 is main")) << log.Text();
  LockstepYield();
  LockstepYield();
  EXPECT_EQ(LockstepNow(), 40'000);
  EXPECT_EQ(steps, (std::vector<int64_t>{20'000, 40'000}));
  // A nonzero d3d_depth makes a yield return at once: the clock stays at 40,000 and no turn is
  // passed.
  Locals().d3d_depth = 1;
  LockstepYield();
  EXPECT_EQ(LockstepNow(), 40'000);
}

TEST_F(LockstepTest, ALoneWaiterJumpsToItsDeadline) {
  std::vector<int64_t> steps;
  LockstepAddTimerStep([&steps](int64_t now) { steps.push_back(now); });
  LockstepEnter(LockstepRegister("main"));
  int checks = 0;
  EXPECT_FALSE(LockstepWait(
      [&checks] {
        ++checks;
        return false;
      },
      1'000'000));
  // The first check passes the turn back to the only participant, the second exceeds the active
  // count of 1 and jumps to 1,000,000, and the third is followed by the deadline test that ends
  // the wait.
  EXPECT_EQ(checks, 3);
  EXPECT_EQ(LockstepNow(), 1'000'000);
  EXPECT_EQ(steps, (std::vector<int64_t>{1'000'000}));
}

TEST_F(LockstepTest, ADeadlineSourceBoundsTheJump) {
  LockstepAddDeadlineSource([] { return int64_t{400'000}; });
  LockstepEnter(LockstepRegister("main"));
  bool ready = false;
  LockstepAddTimerStep([&ready](int64_t now) { ready = now >= 400'000; });
  // The wait has no deadline of its own, so the jump goes to the source's 400,000. The timer step
  // then sets the flag before the predicate is checked again.
  EXPECT_TRUE(LockstepWait([&ready] { return ready; }, kNoDeadline));
  EXPECT_EQ(LockstepNow(), 400'000);
}

TEST_F(LockstepTest, ATruePredicateOrAPastDeadlineReturnsAtOnce) {
  LockstepEnter(LockstepRegister("main"));
  LockstepYield();
  int checks = 0;
  EXPECT_TRUE(LockstepWait(
      [&checks] {
        ++checks;
        return true;
      },
      kNoDeadline));
  // The yield has brought time to exactly 20,000, and a deadline equal to the current time counts
  // as reached.
  EXPECT_FALSE(LockstepWait(
      [&checks] {
        ++checks;
        return false;
      },
      20'000));
  // One check for each wait: neither call passes the turn or moves the clock.
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(LockstepNow(), 20'000);
}

TEST_F(LockstepTest, TimeJumpsToTheEarliestOfTheWaitersDeadlines) {
  LockstepParticipant* a = LockstepRegister("a");
  LockstepEnter(a);
  // Registered while this thread has the turn, so b gets index 1 and its deadline counts even if
  // its host thread starts late.
  LockstepParticipant* b = LockstepRegister("b");
  bool b_result = true;
  int64_t b_end = 0;
  std::thread other([b, &b_result, &b_end] {
    LockstepEnter(b);
    b_result = LockstepWait([] { return false; }, 3'000'000);
    b_end = LockstepNow();
    LockstepLeave();
  });
  EXPECT_FALSE(LockstepWait([] { return false; }, 5'000'000));
  // Cannot hang: b's wait ends at 3,000,000, and the main thread gets to 5,000,000 only after b
  // has left.
  other.join();
  EXPECT_FALSE(b_result);
  EXPECT_EQ(b_end, 3'000'000);
  EXPECT_EQ(LockstepNow(), 5'000'000);
}

TEST_F(LockstepTest, LeavingPassesTheTurnInIndexOrder) {
  LockstepParticipant* first = LockstepRegister("p0");
  LockstepEnter(first);
  LockstepParticipant* second = LockstepRegister("p1");
  LockstepParticipant* third = LockstepRegister("p2");
  std::mutex order_lock;
  std::vector<int> order;
  auto run = [&order_lock, &order](LockstepParticipant* p, int number) {
    return std::thread([p, number, &order_lock, &order] {
      LockstepEnter(p);
      {
        std::lock_guard<std::mutex> lock(order_lock);
        order.push_back(number);
      }
      LockstepLeave();
    });
  };
  // The thread with the higher index is started first, so the expected order can come only from
  // the indexes. Both block in LockstepEnter until the main thread leaves.
  std::thread late = run(third, 2);
  std::thread early = run(second, 1);
  LockstepLeave();
  early.join();
  late.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // Nobody holds the turn now: the next registration takes it.
  LockstepEnter(LockstepRegister("p3"));
  EXPECT_TRUE(IsLockstepParticipant());
}

// Three participants that yield, wait on each other and on time; the trace of who ran
// at which virtual time must not depend on host timing.
std::vector<std::string> RunThreeThreadScenario() {
  ResetLockstepForTest();
  std::vector<std::string> trace;  // appended only by the turn holder
  std::atomic<int> finished{0};
  std::vector<LockstepParticipant*> participants;
  for (int i = 0; i < 3; ++i) {
    // The first registration takes the free turn, so p0 starts however the host schedules the
    // other two.
    participants.push_back(LockstepRegister(("p" + std::to_string(i)).c_str()));
  }
  auto body = [&trace, &finished](LockstepParticipant* p, int i) {
    LockstepEnter(p);
    for (int k = 0; k < 3; ++k) {
      trace.push_back(std::to_string(i) + "@" + std::to_string(LockstepNow()));
      LockstepYield();
    }
    // After nine yields all three begin this wait at 180,000, so they wake at 280,000, 380,000 and
    // 480,000.
    LockstepWait([] { return false; }, LockstepNow() + 100'000 * (i + 1));
    trace.push_back(std::to_string(i) + " woke @" + std::to_string(LockstepNow()));
    ++finished;
    // A wait with no deadline, ended only by the others' progress; meanwhile the clock jumps to
    // their deadlines.
    if (i == 0) LockstepWait([&finished] { return finished.load() == 3; }, kNoDeadline);
    LockstepLeave();
  };
  std::thread t1(body, participants[1], 1);
  std::thread t2(body, participants[2], 2);
  body(participants[0], 0);
  t1.join();
  t2.join();
  return trace;
}

TEST_F(LockstepTest, ThreeThreadsRunTheSameWayEveryTime) {
  const std::vector<std::string> first = RunThreeThreadScenario();
  // Three participants with three loop entries and one wake-up entry apiece.
  ASSERT_EQ(first.size(), 12u);
  EXPECT_EQ(first.front(), "0@0");
  EXPECT_EQ(first[1], "1@20000");
  // A rerun can free the old participants because the scenario has joined its threads and left on
  // this one.
  for (int run = 0; run < 3; ++run) EXPECT_EQ(RunThreeThreadScenario(), first);
}

TEST_F(LockstepTest, AThreadOutsideTheSchedulerPollsAndIsReportedOnce) {
  const app::testing::LogCapture log(0);
  EXPECT_TRUE(LockstepWait([] { return true; }, kNoDeadline));
  // Virtual time is 0 after the reset, so a deadline of 0 has been reached and the call returns
  // without sleeping.
  EXPECT_FALSE(LockstepWait([] { return false; }, 0));
  // The flag behind the report is not cleared by the reset, so this count needs a process in which
  // no earlier test waited outside the scheduler.
  EXPECT_EQ(log.Count("lockstep: a thread outside the scheduler waits (its result may differ "
                      "between PCs)"),
            1u)
      << log.Text();
}

}  // namespace
}  // namespace qv::kernel::lockstep_test
