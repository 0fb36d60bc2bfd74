/*
 * Tests the exports by calling them by name with guest stdcall arguments, then checking guest
 * records, host objects and logged DPC calls. In the main fixture the host clock is frozen, so
 * timers fire only when a test hands FireDueTimers a time. DPCs run on their own thread, which is
 * why their routines log under a mutex and the tests wait for results. Hold and Drain bracket
 * tests that need the DPC queue to stand still and then empty. The last fixture uses lockstep
 * mode, where virtual time moves by itself.
 */
#include "runtime/kernel/timer_exports.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/exports.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/objects.h"
#include "runtime/kernel/testing/export_calls.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/timers.h"
#include "runtime/kernel/wait.h"
#include "runtime/status.h"
#include "runtime/testing/kernel_threads.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::kernel::timer_exports_test {
namespace {

// Fills output cells so that bytes an export leaves alone stay recognisable.
constexpr uint32_t kPoison = 0xDDDDDDDD;
// One millisecond in nanoseconds, the unit of the clock and FireDueTimers. Guest due times count
// 100 ns steps instead, so there a millisecond is 10'000.
constexpr int64_t kMs = 1'000'000;

// The guest clock stands still unless a test moves it.
int64_t FrozenHost() {
  return 5'000'000'000;
}

struct Call {
  uint32_t dpc, context, argument1, argument2;
  bool operator==(const Call&) const = default;
};
std::mutex g_calls_mutex;
std::vector<Call> g_calls;
std::atomic<bool> g_hold{false};
std::atomic<bool> g_held{false};

// Returns a copy, so callers can walk the list without holding the lock while the DPC thread adds
// to it.
std::vector<Call> Calls() {
  std::lock_guard<std::mutex> lock(g_calls_mutex);
  return g_calls;
}

// A stdcall DPC routine (dpc, context, argument 1, argument 2) that logs its call.
void RecordDpc(X86Context& c, uint8_t* m) {
  // The word at esp is the return address, so the four arguments start at esp + 4.
  const Call call{Load<uint32_t>(m, c.esp + 4), Load<uint32_t>(m, c.esp + 8),
                  Load<uint32_t>(m, c.esp + 12), Load<uint32_t>(m, c.esp + 16)};
  {
    std::lock_guard<std::mutex> lock(g_calls_mutex);
    g_calls.push_back(call);
  }
  // A stdcall routine removes its own arguments: 4 bytes of return address plus 4 times 4 bytes
  // make 20.
  c.esp += 20;
}

// Keeps the "dpc" thread busy while g_hold is set.
void HoldDpc(X86Context& c, uint8_t*) {
  // Tells Hold that the thread is now inside this routine and no longer taking work from the
  // queue.
  g_held = true;
  while (g_hold.load()) std::this_thread::yield();
  g_held = false;
  c.esp += 20;
}

// Queues its own KDPC once more from inside the routine.
std::atomic<uint32_t> g_requeue_result{kPoison};
void RequeueDpc(X86Context& c, uint8_t* m) {
  // The DPC address has to be read before RecordDpc, which moves esp past the arguments.
  const uint32_t dpc = Load<uint32_t>(m, c.esp + 4);
  RecordDpc(c, m);
  // Only the first run queues again; the second finds two logged calls and stops, which prevents
  // an endless chain.
  if (Calls().size() == 1) {
    Env g{c, m};
    g_requeue_result = kimpl_KeInsertQueueDpc(g, Guest<DpcRecord>{dpc}, 5, 6);
  }
}

class TimerExports : public testing::ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    // Freezing the clock makes due times exact, so a test can check the nanosecond before a timer
    // fires.
    clock::SetHostSourceForTest(&FrozenHost);
  }
  void TearDown() override {
    clock::SetHostSourceForTest(nullptr);
    ExportFixture::TearDown();
  }
  uint32_t Out() { return Plant<uint32_t>(kPoison).address; }
  uint32_t Word(uint32_t at) { return Load<uint32_t>(mem, at); }
  // A null routine stores address 0 and installs no fake, giving a DPC that has nothing to call.
  uint32_t Dpc(HostFunction routine, uint32_t context) {
    const uint32_t dpc = Allocate(28);
    EXPECT_EQ(
        Stdcall("KeInitializeDpc", {dpc, routine != nullptr ? InstallFake(routine) : 0, context})
            .eax,
        0u);
    return dpc;
  }
  // Occupies the "dpc" thread until Release.
  void Hold() {
    // The flag must be set before queueing, or HoldDpc could find it clear and return at once.
    g_hold = true;
    EXPECT_EQ(Stdcall("KeInsertQueueDpc", {Dpc(&HoldDpc, 0), 0, 0}).eax, 1u);
    ASSERT_TRUE(testing::Eventually([] { return g_held.load(); }));
  }
  void Release() { g_hold = false; }
  // A DPC queued after everything else has run.
  void Drain() {
    // Context 0xE0F marks the end of the queue. This DPC logs a call of its own, so counts taken
    // after Drain include one extra.
    EXPECT_EQ(Stdcall("KeInsertQueueDpc", {Dpc(&RecordDpc, 0xE0F), 0, 0}).eax, 1u);
    ASSERT_TRUE(testing::Eventually([] {
      const std::vector<Call> calls = Calls();
      return !calls.empty() && calls.back().context == 0xE0F;
    }));
  }
  uint32_t Timer(uint32_t type) {
    // The timer record takes 40 bytes, which is where the header size of 10 words checked below
    // comes from.
    const uint32_t timer = Allocate(40);
    EXPECT_EQ(Stdcall("KeInitializeTimerEx", {timer, type}).eax, 0u);
    return timer;
  }
  // KeSetTimerEx for a relative due time in milliseconds.
  uint32_t SetEx(uint32_t timer, int64_t ms, uint32_t period, uint32_t dpc = 0) {
    // Negative due times are relative. For 10 ms the value is -100'000, passed as two stack words:
    // low 0xFFFE7960, then high 0xFFFFFFFF.
    const auto due = static_cast<uint64_t>(-ms * 10'000);
    return Stdcall("KeSetTimerEx", {timer, static_cast<uint32_t>(due),
                                    static_cast<uint32_t>(due >> 32), period, dpc})
        .eax;
  }
  int32_t State(uint32_t timer) { return ObjectFromHeader(mem, timer)->signal_state; }
};

TEST_F(TimerExports, InterruptsDoNothing) {
  const uint32_t irql = Out();
  EXPECT_EQ(Stdcall("HalGetInterruptVector", {3, irql}).eax, 0x33u);
  // The output is a single byte, so the poison survives above it: 0xDDDDDD03.
  EXPECT_EQ(Word(irql), (kPoison & ~0xFFu) | 3);
  // An output address of 0 is accepted and the vector is still returned.
  EXPECT_EQ(Stdcall("HalGetInterruptVector", {4, 0}).eax, 0x34u);
  const uint32_t interrupt = Allocate(64);
  const uint32_t routine = InstallFake(&RecordDpc);
  EXPECT_EQ(Stdcall("KeInitializeInterrupt", {interrupt, routine, 1, 2, 3, 4, 5}).eax, 0u);
  EXPECT_EQ(Stdcall("KeConnectInterrupt", {interrupt}).eax, 1u);
  EXPECT_EQ(Stdcall("KeDisconnectInterrupt", {interrupt}).eax, 1u);
  EXPECT_TRUE(Calls().empty());
  const uint32_t sync = InstallFake([](X86Context& c, uint8_t* m) {
    c.eax = 0x100 + Load<uint32_t>(m, c.esp + 4);
    // One argument and the return address make 8 bytes. The routine returns 0x121, of which the
    // export keeps 0x21.
    c.esp += 8;
  });
  EXPECT_EQ(Stdcall("KeSynchronizeExecution", {interrupt, sync, 0x21}).eax, 0x21u);
}

TEST_F(TimerExports, ADpcInsertedTwiceRunsOnceWithTheFirstArguments) {
  const uint32_t dpc = Dpc(&RecordDpc, 0x77);
  EXPECT_EQ(Load<uint16_t>(mem, dpc), kTypeDpc);
  // This DPC's routine is the first fake the test installs, which is why it is expected at
  // kFakeStart; calling Hold earlier would install another one first.
  EXPECT_EQ(Word(dpc + 12), synthetic::kFakeStart);
  EXPECT_EQ(Word(dpc + 16), 0x77u);
  // With the thread held, the DPC stays queued, so the second insert is certain to meet the
  // inserted flag.
  Hold();
  EXPECT_EQ(Stdcall("KeInsertQueueDpc", {dpc, 0xA, 0xB}).eax, 1u);
  EXPECT_EQ(Stdcall("KeInsertQueueDpc", {dpc, 0xC, 0xD}).eax, 0u);
  // The arguments live in the record at offsets 20 and 24, and the refused insert must not replace
  // them.
  EXPECT_EQ(Word(dpc + 20), 0xAu);
  EXPECT_EQ(Word(dpc + 24), 0xBu);
  Release();
  Drain();
  const std::vector<Call> calls = Calls();
  // One call from the DPC and one from the drain marker.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (Call{dpc, 0x77, 0xA, 0xB}));
  // Byte 2 is the inserted flag; it must be clear again after the run, or the DPC could not be
  // queued again.
  EXPECT_EQ(Load<uint8_t>(mem, dpc + 2), 0);
}

TEST_F(TimerExports, RemovedAndEmptyDpcsCallNothing) {
  Hold();
  const uint32_t removed = Dpc(&RecordDpc, 1);
  const uint32_t empty = Dpc(nullptr, 2);
  EXPECT_EQ(Stdcall("KeInsertQueueDpc", {removed, 0, 0}).eax, 1u);
  // A DPC without a routine is still queued and counted as inserted. The check at the end shows
  // that its flag is cleared although nothing was called.
  EXPECT_EQ(Stdcall("KeInsertQueueDpc", {empty, 0, 0}).eax, 1u);
  EXPECT_EQ(Stdcall("KeRemoveQueueDpc", {removed}).eax, 1u);
  EXPECT_EQ(Stdcall("KeRemoveQueueDpc", {removed}).eax, 0u);
  Release();
  Drain();
  ASSERT_EQ(Calls().size(), 1u);  // only the drain
  EXPECT_EQ(Calls()[0].context, 0xE0Fu);
  EXPECT_EQ(Load<uint8_t>(mem, empty + 2), 0);
}

TEST_F(TimerExports, ADpcMayQueueItselfFromItsRoutine) {
  const uint32_t dpc = Dpc(&RequeueDpc, 3);
  EXPECT_EQ(Stdcall("KeInsertQueueDpc", {dpc, 1, 2}).eax, 1u);
  ASSERT_TRUE(testing::Eventually([] { return Calls().size() == 2; }));
  // A result of 1 shows that the inserted flag is cleared before the routine runs. The second run
  // waits for the first to return, so this value is stored by the time two calls are logged.
  EXPECT_EQ(g_requeue_result.load(), 1u);
  EXPECT_EQ(Calls()[1], (Call{dpc, 3, 5, 6}));
}

TEST_F(TimerExports, OneShotRearmAndCancel) {
  const int64_t now = clock::Now();
  const uint32_t timer = Timer(0);
  EXPECT_EQ(Load<uint8_t>(mem, timer), kTypeNotificationTimer);
  EXPECT_EQ(Load<uint8_t>(mem, timer + 2), 10);
  // An empty wait list points to itself, here at offset 8 of the header.
  EXPECT_EQ(Word(timer + 8), timer + 8);
  EXPECT_EQ(SetEx(timer, 10, 0), 0u);
  // One nanosecond early must not fire; the exact due time, next, must.
  FireDueTimers(now + 10 * kMs - 1);
  EXPECT_EQ(State(timer), 0);
  FireDueTimers(now + 10 * kMs);
  EXPECT_EQ(State(timer), 1);
  EXPECT_EQ(Stdcall("KeCancelTimer", {timer}).eax, 0u);  // fired: no longer set
  EXPECT_EQ(State(timer), 1);

  // Armed again before it fires: only the second due time counts.
  EXPECT_EQ(SetEx(timer, 5, 0), 0u);
  // Arming clears the signal left by the previous firing.
  EXPECT_EQ(State(timer), 0);
  EXPECT_EQ(SetEx(timer, 20, 0), 1u);
  // This passes the replaced 5 ms setting, whose entry must not signal the timer.
  FireDueTimers(now + 19 * kMs);
  EXPECT_EQ(State(timer), 0);
  FireDueTimers(now + 20 * kMs);
  EXPECT_EQ(State(timer), 1);

  const uint32_t cancelled = Timer(1);
  EXPECT_EQ(SetEx(cancelled, 1, 0), 0u);
  EXPECT_EQ(Stdcall("KeCancelTimer", {cancelled}).eax, 1u);
  FireDueTimers(now + 100 * kMs);
  EXPECT_EQ(State(cancelled), 0);
  EXPECT_EQ(EarliestTimerDue(), kNoDeadline);  // stale entries are dropped when due
}

TEST_F(TimerExports, PeriodicTimersFireEveryPeriodAndCatchUp) {
  const int64_t now = clock::Now();
  const uint32_t timer = Timer(1);
  const uint32_t dpc = Dpc(&RecordDpc, 9);
  // A due time of 0 means at once, with repeats every 16 ms after that.
  EXPECT_EQ(SetEx(timer, 0, 16, dpc), 0u);
  EXPECT_EQ(Word(timer + 32), dpc);
  EXPECT_EQ(Word(timer + 36), 16u);
  FireDueTimers(now);
  EXPECT_EQ(EarliestTimerDue(), now + 16 * kMs);
  // Fallen behind by three periods: each missed one fires in turn.
  FireDueTimers(now + 48 * kMs);
  // Firings at 0, 16, 32 and 48 ms make the four calls awaited below, and the next is due at 64.
  EXPECT_EQ(EarliestTimerDue(), now + 64 * kMs);
  ASSERT_TRUE(testing::Eventually([] { return Calls().size() == 4; }));
  // The system time's two halves at the firing.
  const int64_t time = SystemTime();
  for (const Call& call : Calls()) {
    EXPECT_EQ(call.dpc, dpc);
    EXPECT_EQ(call.context, 9u);
    // Argument 1 carries the low half and argument 2 the high half. The reference time was read
    // after the firings, so none may be later than it.
    const auto fired = static_cast<int64_t>(call.argument1 | uint64_t{call.argument2} << 32);
    EXPECT_LE(fired, time);
    EXPECT_GT(fired, time - 10'000'000);
  }
  // A periodic timer stays set after firing, so cancelling reports 1, unlike the one-shot case.
  EXPECT_EQ(Stdcall("KeCancelTimer", {timer}).eax, 1u);

  // Periods of 2,148 ms and more pass 32 bits of nanoseconds.
  const uint32_t slow = Timer(0);
  EXPECT_EQ(SetEx(slow, 0, 3'000), 0u);
  FireDueTimers(now + 64 * kMs);  // also drops the cancelled timer's entry
  // The next firing counts from the due time, not from the 64 ms at which it was noticed.
  EXPECT_EQ(EarliestTimerDue(), now + 3'000 * kMs);
}

TEST_F(TimerExports, NtTimersThroughHandles) {
  const uint32_t out = Out();
  EXPECT_EQ(Stdcall("NtCreateTimer", {out, 0, 1}).eax, 0u);
  const uint32_t handle = Word(out);
  const std::shared_ptr<Object> timer = LookupHandle(handle);
  EXPECT_EQ(timer->kind, ObjectKind::kTimer);
  EXPECT_EQ(timer->manual_reset, 0);
  // The handle's object also has a guest record, through which the Ke calls reach the same timer;
  // the last check uses this.
  const uint32_t record = timer->guest_header;
  EXPECT_EQ(Load<uint8_t>(mem, record), kTypeSynchronizationTimer);
  EXPECT_EQ(Load<uint8_t>(mem, record + 2), 10);

  const uint32_t due = Plant<int64_t>(-10 * 10'000).address;
  const uint32_t state = Out();
  EXPECT_EQ(Stdcall("NtSetTimerEx", {0x4444, due, 0, 0, 0, 0, 0, state}).eax,
            status::kInvalidHandle);
  const uint32_t event = Out();
  EXPECT_EQ(Stdcall("NtCreateEvent", {event, 0, 0, 0}).eax, 0u);
  EXPECT_EQ(Stdcall("NtSetTimerEx", {Word(event), due, 0, 0, 0, 0, 0, state}).eax, 0xC0000024u);
  // Neither the bad handle nor the event, an object of the wrong kind, may touch the output.
  EXPECT_EQ(Word(state), kPoison);
  EXPECT_EQ(Stdcall("NtSetTimerEx", {handle, due, 0, 0, 0, 0, 0, state}).eax, 0u);
  EXPECT_EQ(Load<uint8_t>(mem, state), 0);
  EXPECT_EQ(Stdcall("NtCancelTimer", {handle, state}).eax, 0u);  // set, not fired
  EXPECT_EQ(Load<uint8_t>(mem, state), 0);
  EXPECT_EQ(Stdcall("NtCancelTimer", {0x4444, state}).eax, status::kInvalidHandle);
  EXPECT_EQ(Stdcall("KeCancelTimer", {record}).eax, 0u);  // cancelled already
}

TEST_F(TimerExports, ATimerApcGoesToTheSettingThreadWhileItLives) {
  const int64_t now = clock::Now();
  const uint32_t out = Out();
  EXPECT_EQ(Stdcall("NtCreateTimer", {out, 0, 0}).eax, 0u);
  const uint32_t handle = Word(out);
  const uint32_t due = Plant<int64_t>(-10'000).address;
  std::shared_ptr<Thread> setter;
  // Arming from a separate thread shows that the APC goes to the thread that made the call.
  testing::OnServiceThread([&](X86Context&) {
    setter = CurrentThreadRef();
    EXPECT_EQ(Stdcall("NtSetTimerEx", {handle, due, 0x1234, 0, 0x55, 0, 0, 0}).eax, 0u);
    FireDueTimers(now + kMs);
    std::lock_guard<std::mutex> lock(setter->lock);
    ASSERT_EQ(setter->apc_queue.size(), 1u);
    EXPECT_EQ(setter->apc_queue.front().routine, 0x1234u);
    // 0x1234 is only a marker, not an installed routine, so it is taken out before anything can
    // try to run it.
    setter->apc_queue.clear();
  });
  // A guest thread that has ended, its record kept by its bound header: the timer still
  // signals, and no APC is queued.
  const std::shared_ptr<Thread> ended = CreateThread(0, 0, 0, synthetic::kThreadReturn, 0, false);
  StartThread(ended);
  ASSERT_TRUE(testing::Signalled(ended));
  // Calls ArmTimer directly because NtSetTimerEx would always pick the calling thread. Arming also
  // clears the earlier signal, so the 1 below can only come from this firing.
  ArmTimer(LookupHandle(handle), -10'000, 0, 0, ended, 0x1234, 0x55);
  FireDueTimers(now + 2 * kMs);
  EXPECT_EQ(LookupHandle(handle)->signal_state, 1);
  {
    std::lock_guard<std::mutex> lock(ended->lock);
    EXPECT_TRUE(ended->apc_queue.empty());
  }
  // Its record gone too: the same.
  auto gone = std::make_shared<Thread>();
  const std::weak_ptr<Thread> watch = gone;
  ArmTimer(LookupHandle(handle), -10'000, 0, 0, gone, 0x1234, 0x55);
  gone.reset();
  // Expiry proves that the armed timer does not keep its thread alive.
  ASSERT_TRUE(watch.expired());
  FireDueTimers(now + 3 * kMs);
  EXPECT_EQ(LookupHandle(handle)->signal_state, 1);
}

// Runs the test's own thread under lockstep. TearDown therefore leaves the schedule and resets the
// thread-locals before switching the mode off, so that later tests on this thread inherit nothing.
class LockstepTimerExports : public testing::ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    SetLockstepModeForTest(true);
    ResetLockstepForTest();
  }
  void TearDown() override {
    LockstepLeave();
    Locals() = ThreadLocals{};
    SetLockstepModeForTest(false);
    ExportFixture::TearDown();
  }
};

TEST_F(LockstepTimerExports, VirtualTimeJumpsToTheTimerAndItFiresThere) {
  LockstepEnter(LockstepRegister("main"));
  const uint32_t timer = Allocate(40);
  EXPECT_EQ(Stdcall("KeInitializeTimerEx", {timer, 1}).eax, 0u);
  const auto due = static_cast<uint64_t>(-10 * 10'000);  // 10 ms
  EXPECT_EQ(Stdcall("KeSetTimerEx",
                    {timer, static_cast<uint32_t>(due), static_cast<uint32_t>(due >> 32), 0, 0})
                .eax,
            0u);
  // Virtual time starts at 0 after the reset, so a relative 10 ms is also the absolute due time.
  EXPECT_EQ(EarliestTimerDue(), 10 * kMs);
  // The last argument, a null timeout, means wait without limit. No other thread is registered
  // here, so only the jump in virtual time can end the wait.
  EXPECT_EQ(Stdcall("KeWaitForSingleObject", {timer, 0, 0, 0, 0}).eax, 0u);
  EXPECT_EQ(LockstepNow(), 10 * kMs);
}

}  // namespace
}  // namespace qv::kernel::timer_exports_test
