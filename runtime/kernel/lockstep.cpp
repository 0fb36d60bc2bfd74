/*
 * Runs the participating threads one at a time in index order on a clock that moves only when the
 * scheduler moves it, so a run does not depend on host timing. A thread is registered by its
 * creator, binds itself with LockstepEnter, and gives up the turn in LockstepYield, LockstepWait
 * or LockstepLeave. A yield adds a fixed step of time; a wait that finds all active participants
 * stuck jumps to the earliest deadline. The mutex guards the turn and the participant list, while
 * the wait counter and callback lists rely on the turn itself for exclusion.
 */
#include "runtime/kernel/lockstep.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/log.h"
#include "base/log_limit.h"
#include "platform/host_thread.h"
#include "runtime/cpu.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/thread_locals.h"

namespace qv::kernel {
namespace {

constexpr int64_t kYieldNanoseconds = 20'000;
constexpr int64_t kTurnReportNanoseconds = 5'000'000'000;
constexpr int64_t kLongestWaitMs = 86'400'000;
constexpr int64_t kPollNanoseconds = 1'000'000;

// A participant's index is its position in the vector, which holds because nothing is removed
// outside the test reset.
struct Scheduler {
  std::mutex mutex;
  std::condition_variable turn_signal;
  std::vector<LockstepParticipant*> participants;
  LockstepParticipant* turn = nullptr;
  // Used only by the turn holder.
  uint32_t consecutive_waits = 0;
  log::LineBudget none_deadline_reports{5};
  std::atomic<bool> outside_waiter_reported{false};
  std::vector<std::function<void(int64_t)>> timer_steps;
  std::vector<std::function<int64_t()>> deadline_sources;
};

// Allocated once and not destroyed at exit, so a thread still running then does not find a dead
// mutex.
Scheduler& GetScheduler() {
  static auto* scheduler = new Scheduler();
  return *scheduler;
}

std::atomic<bool> g_lockstep_mode{false};
std::atomic<int64_t> g_virtual_time{0};

// Fixed before the program's main code runs.
[[maybe_unused]] const bool g_lockstep_init = [] {
  LockstepInit();
  return true;
}();

// The next active participant after p in index order (p itself last); the mutex is held.
void PassTurn(Scheduler& s, const LockstepParticipant* p) {
  // With three participants and p at index 1 the order tried is 2, 0, 1. When none is active the
  // turn stays null, and the next registration picks it up.
  const size_t n = s.participants.size();
  s.turn = nullptr;
  for (size_t step = 1; step <= n; ++step) {
    LockstepParticipant* next = s.participants[(p->index + step) % n];
    if (next->active.load() != 0) {
      s.turn = next;
      break;
    }
  }
  // All waiters share one condition variable, so waking just one could wake a thread whose turn it
  // is not and leave the right one asleep.
  s.turn_signal.notify_all();
}

// Entered and left with the mutex held; the wait releases it in between. The outer loop starts a
// new 5 s period after each report, so a stuck turn is reported again and again and not given up.
void AwaitTurn(Scheduler& s, std::unique_lock<std::mutex>& lock, const LockstepParticipant* p) {
  while (s.turn != p) {
    const int64_t deadline = clock::HostNow() + kTurnReportNanoseconds;
    for (;;) {
      if (s.turn == p) return;
      const int64_t remaining = deadline - clock::HostNow();
      if (remaining <= 0) break;
      const int64_t ms = std::min((remaining + 999'999) / 1'000'000, kLongestWaitMs);
      s.turn_signal.wait_for(lock, std::chrono::milliseconds(ms));
    }
    log::Write(log::Severity::kAlways, "lockstep: %s has waited 5 s for its turn; %s holds it",
               p->name.c_str(), s.turn == nullptr ? "nobody" : s.turn->name.c_str());
  }
}

void WaitForTurn(Scheduler& s, std::unique_lock<std::mutex>& lock, const LockstepParticipant* p) {
  AwaitTurn(s, lock, p);
  // MXCSR belongs to the host thread, so the reset is done by the thread that has just got the
  // turn.
  cpu::ResetMxcsr();
}

void RunTimerSteps(Scheduler& s) {
  for (const auto& step : s.timer_steps) step(g_virtual_time.load());
}

// Takes the mutex itself, so the caller must not hold it.
size_t ActiveCount(Scheduler& s) {
  std::lock_guard<std::mutex> lock(s.mutex);
  size_t count = 0;
  for (const LockstepParticipant* p : s.participants) count += p->active.load() != 0 ? 1 : 0;
  return count;
}

// The caller's own deadline comes in as an argument because its field is set only while it has
// given the turn away. Participants that are not in a wait hold kNoDeadline and so do not affect
// the minimum. The sources are called after the mutex is released.
int64_t EarliestDeadline(Scheduler& s, const LockstepParticipant* self, int64_t deadline) {
  int64_t earliest = deadline;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const LockstepParticipant* p : s.participants) {
      if (p != self && p->active.load() != 0) earliest = std::min(earliest, p->deadline);
    }
  }
  for (const auto& source : s.deadline_sources) earliest = std::min(earliest, source());
  return earliest;
}

// For threads with no participant: polls once per millisecond of host time and leaves virtual time
// alone, so its deadline passes only when participants move the clock.
bool WaitOutside(const std::function<bool()>& predicate, int64_t deadline) {
  Scheduler& s = GetScheduler();
  if (!s.outside_waiter_reported.exchange(true)) {
    log::Write(log::Severity::kAlways,
               "lockstep: a thread outside the scheduler waits (its result may differ between "
               "PCs)");
  }
  for (;;) {
    if (predicate() || LockstepNow() >= deadline) return predicate();
    platform::SleepNanoseconds(kPollNanoseconds);
  }
}

}  // namespace

void LockstepInit() {
  // Only the presence of the variable counts, so even XBE_LOCKSTEP=0 turns the mode on.
  if (std::getenv("XBE_LOCKSTEP") != nullptr) g_lockstep_mode.store(true);
}

bool LockstepMode() {
  return g_lockstep_mode.load(std::memory_order_relaxed);
}

void EnableLockstepMode() {
  g_lockstep_mode.store(true);
}

bool IsLockstepParticipant() {
  return Locals().participant != nullptr;
}

LockstepParticipant* LockstepRegister(const char* name) {
  auto* participant = new LockstepParticipant();
  participant->name = name;
  Scheduler& s = GetScheduler();
  bool without_turn = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Registration by a thread without the turn can fall anywhere between the others' steps, so
    // the index it yields may depend on host timing; that is why it is logged.
    without_turn = s.turn != nullptr && s.turn != Locals().participant;
    // The participant counts as active from here on, before its thread has entered. The turn can
    // reach it early and then waits there until LockstepEnter is called.
    participant->index = s.participants.size();
    s.participants.push_back(participant);
    if (s.turn == nullptr) {
      s.turn = participant;
      s.turn_signal.notify_all();
    }
  }
  if (without_turn) {
    log::Write(log::Severity::kAlways, "lockstep: %s registered by a thread without the turn",
               name);
  }
  log::Write(log::Severity::kInfo, "lockstep: participant %zu is %s",
             static_cast<size_t>(participant->index), name);
  return participant;
}

void LockstepEnter(LockstepParticipant* participant) {
  Locals().participant = participant;
  Scheduler& s = GetScheduler();
  std::unique_lock<std::mutex> lock(s.mutex);
  WaitForTurn(s, lock, participant);
  // A newcomer may change what the others wait for, so the count of fruitless waits starts again.
  s.consecutive_waits = 0;
}

void LockstepLeave() {
  ThreadLocals& locals = Locals();
  LockstepParticipant* participant = locals.participant;
  if (participant == nullptr) return;
  locals.participant = nullptr;
  Scheduler& s = GetScheduler();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Cleared before the turn is passed, or PassTurn could hand it back to a thread that has gone.
  participant->active.store(0);
  if (s.turn == participant) PassTurn(s, participant);
}

int64_t LockstepNow() {
  return g_virtual_time.load();
}

void LockstepYield() {
  const ThreadLocals& locals = Locals();
  LockstepParticipant* participant = locals.participant;
  if (participant == nullptr || locals.d3d_depth != 0) return;
  Scheduler& s = GetScheduler();
  s.consecutive_waits = 0;
  // Time moves and the timer steps run while this thread still has the turn, so the next
  // participant already sees the new time and its effects.
  g_virtual_time.fetch_add(kYieldNanoseconds);
  RunTimerSteps(s);
  std::unique_lock<std::mutex> lock(s.mutex);
  PassTurn(s, participant);
  WaitForTurn(s, lock, participant);
}

bool LockstepWait(const std::function<bool()>& predicate, int64_t deadline) {
  LockstepParticipant* participant = Locals().participant;
  if (participant == nullptr) return WaitOutside(predicate, deadline);
  Scheduler& s = GetScheduler();
  for (;;) {
    // Checked before the deadline, so a wait whose condition and deadline arrive together returns
    // true.
    if (predicate()) {
      s.consecutive_waits = 0;
      return true;
    }
    if (LockstepNow() >= deadline) {
      s.consecutive_waits = 0;
      return false;
    }
    // Up to as many fruitless checks in a row as there are active participants, the turn just goes
    // round. With two active, checks 1 and 2 pass it on and check 3 moves time, as by then both
    // have looked without success.
    const uint32_t c = ++s.consecutive_waits;
    if (ActiveCount(s) >= c) {
      // Published only while the turn is away, so that whoever moves the clock takes this wait
      // into account.
      participant->deadline = deadline;
      {
        std::unique_lock<std::mutex> lock(s.mutex);
        PassTurn(s, participant);
        WaitForTurn(s, lock, participant);
      }
      participant->deadline = kNoDeadline;
      continue;
    }
    const int64_t earliest = EarliestDeadline(s, participant, deadline);
    s.consecutive_waits = 0;
    if (earliest == kNoDeadline) {
      if (s.none_deadline_reports.Take()) {
        log::Write(log::Severity::kAlways,
                   "lockstep: every participant waits and none has a deadline (%s last)",
                   participant->name.c_str());
      }
      // No deadline to jump to, so only something outside the scheduler can help; sleep 1 ms of
      // host time and start a new round.
      platform::SleepNanoseconds(kPollNanoseconds);
      continue;
    }
    // A source may report a deadline that has already passed; the test keeps virtual time from
    // going back, and the timer steps still run to deal with it.
    if (earliest > LockstepNow()) g_virtual_time.exchange(earliest);
    RunTimerSteps(s);
  }
}

void LockstepAddTimerStep(std::function<void(int64_t)> step) {
  GetScheduler().timer_steps.push_back(std::move(step));
}

void LockstepAddDeadlineSource(std::function<int64_t()> source) {
  GetScheduler().deadline_sources.push_back(std::move(source));
}

void SetLockstepModeForTest(bool on) {
  g_lockstep_mode.store(on);
}

// Frees the participants, so a thread still bound to one must leave first or clear its thread
// locals.
void ResetLockstepForTest(int64_t virtual_time) {
  Scheduler& s = GetScheduler();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (LockstepParticipant* p : s.participants) delete p;
  s.participants.clear();
  s.turn = nullptr;
  s.consecutive_waits = 0;
  s.timer_steps.clear();
  s.deadline_sources.clear();
  g_virtual_time.store(virtual_time);
}

}  // namespace qv::kernel
