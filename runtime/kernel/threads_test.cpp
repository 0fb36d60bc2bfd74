/*
 * Checks how guest threads are created, run, suspended and ended, both through the host objects
 * and through what they leave in guest memory. The typical test creates a thread on a small guest
 * routine, starts it, waits until its object is signalled, then compares the exit status, the log
 * and guest words such as kThreadContext or kApcLog that the routine wrote. Where a step must meet
 * a thread that is still running, the test first polls a guest word or a count until the thread
 * has got there. Later tests cover service threads, host affinity, the dump, the snapshot and a
 * host thread that fails to start.
 */
#include "runtime/kernel/threads.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/snapshot.h"
#include "base/testing/log_capture.h"
#include "platform/message_box.h"
#include "runtime/allocators.h"
#include "runtime/kernel/gate.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/kernel/wait.h"
#include "runtime/memory.h"
#include "runtime/status.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/kernel_threads.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::kernel::threads_test {
namespace {

using namespace synthetic;

class Threads : public testing::GuestFixture {
 protected:
  u32 Word(uint32_t address) { return Load<u32>(mem, address); }
  // Arguments the format doesn't use are evaluated and ignored by snprintf, so the defaults let
  // one helper serve formats with one to four numbers. Text past 127 characters is cut off.
  std::string Line(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
  }
  bool Listed(const std::shared_ptr<Thread>& thread) {
    for (const auto& t : ListThreads()) {
      if (t == thread) return true;
    }
    return false;
  }
};

// A stack size of 0 takes 0x10000. The guest KPCR and KTHREAD must agree with the host object on
// the stack bounds and point at each other, since guest code sees only the records. Ids go up in
// steps of 4 from 0x10, so the expected values hold only while this test creates no other thread
// in between.
TEST_F(Threads, IdsAndTheGuestRecordsOfANewThread) {
  const std::shared_ptr<Thread> thread = CreateThread(0, 5, 0, kThreadReturn, 0, false);
  EXPECT_EQ(thread->thread_id, 0x10u);
  EXPECT_EQ(thread->kind, ObjectKind::kThread);
  EXPECT_EQ(thread->stack_size, 0x10000u);
  EXPECT_EQ(thread->tls_area, thread->stack_base - 8);  // 5 bytes of TLS reserve 8

  const Kpcr kpcr = Deref(mem, Guest<Kpcr>{thread->kpcr});
  EXPECT_EQ(thread->kpcr % 64, 0u);
  // All ones marks the end of the x86 structured exception handling chain: a new thread has no
  // handler yet.
  EXPECT_EQ(kpcr.exception_list(), 0xFFFFFFFFu);
  EXPECT_EQ(kpcr.stack_base(), thread->stack_base);
  EXPECT_EQ(kpcr.stack_limit(), thread->stack_base - 0x10000);
  EXPECT_EQ(kpcr.self(), thread->kpcr);
  EXPECT_EQ(kpcr.control_region_self(), thread->kpcr);
  EXPECT_EQ(kpcr.processor_block(), thread->kpcr + 0x28);
  EXPECT_EQ(kpcr.irql(), 0);
  EXPECT_EQ(kpcr.current_thread(), thread->kthread);

  const Kthread kthread = Deref(mem, Guest<Kthread>{thread->kthread});
  EXPECT_EQ(thread->kthread % 64, 0u);
  EXPECT_EQ(kthread.header().type(), 6);
  EXPECT_EQ(kthread.header().size(), 0x80);
  EXPECT_EQ(kthread.stack_base(), thread->stack_base);
  EXPECT_EQ(kthread.stack_limit(), thread->stack_base - 0x10000);
  EXPECT_EQ(kthread.tls_data(), thread->tls_area);
  EXPECT_EQ(kthread.thread_id(), 0x10u);
  // The link works in both directions: the guest header leads back to the same host object, and
  // the object keeps the header's address.
  EXPECT_EQ(ObjectFromHeader(mem, thread->kthread), thread);
  EXPECT_EQ(thread->guest_header.load(), thread->kthread);
  EXPECT_TRUE(memory::IsCommitted(thread->stack_base - 0x10000));

  // The next thread, service thread or not, takes the next id.
  testing::OnServiceThread([](X86Context&) { EXPECT_EQ(CurrentThread()->thread_id, 0x14u); });
  EXPECT_EQ(CreateThread(0, 0, 0, kThreadReturn, 0, false)->thread_id, 0x18u);
}

// A non-zero stack size is used as given, even 65537, while TLS is rounded up to a multiple of 4,
// as 0x101 to 0x104.
TEST_F(Threads, StackAndTlsSizes) {
  struct Case {
    uint32_t stack, tls, used_stack, rounded_tls;
  };
  for (const Case& c : {Case{0, 0, 0x10000, 0}, Case{65536, 4, 0x10000, 4},
                        Case{65537, 5, 65537, 8}, Case{0x40000, 0x101, 0x40000, 0x104}}) {
    SCOPED_TRACE(c.stack);
    const std::shared_ptr<Thread> thread = CreateThread(c.stack, c.tls, 0, kThreadReturn, 0, false);
    EXPECT_EQ(thread->stack_size, c.used_stack);
    EXPECT_EQ(thread->tls_area, thread->stack_base - c.rounded_tls);
    EXPECT_EQ(Deref(mem, Guest<Kpcr>{thread->kpcr}).stack_limit(),
              thread->stack_base - c.used_stack);
    // TLS comes on top of the stack size and is not taken out of it. In the last case memory must
    // be committed down to stack_base - 0x104 - 0x40000, which lies below stack_limit.
    EXPECT_TRUE(memory::IsCommitted(thread->tls_area - c.used_stack));
  }
}

TEST_F(Threads, AThreadRunsItsStartRoutineAndEndsWithItsResult) {
  const app::testing::LogCapture log(1);
  // 20 bytes of TLS make the esp check below meaningful. With a 16-aligned stack base, tls_area is
  // base - 20 and rounds down to base - 32, so the context starts at base - 48 and the routine
  // sees base - 56.
  const std::shared_ptr<Thread> thread = CreateThread(0, 20, 0, kThreadReturn, 0x41, false);
  const uint32_t handle = InsertHandle(thread);
  StartThread(thread);
  ASSERT_TRUE(testing::Signalled(ObjectFromHeader(mem, thread->kthread)));
  EXPECT_TRUE(testing::Signalled(LookupHandle(handle)));
  // The routine returns its context plus 1, so 0x42 shows both that the argument arrived and that
  // the result became the exit status.
  EXPECT_EQ(thread->exit_status.load(), 0x42u);
  EXPECT_EQ(Word(kThreadContext), 0x41u);
  // The context's esp is 16 below the TLS area rounded down to 16; the call pushed the
  // argument and the return address.
  EXPECT_EQ(Word(kThreadEsp), ((thread->tls_area & ~15u) - 16) - 8);
  EXPECT_EQ(Deref(mem, Guest<Kthread>{thread->kthread}).header().signal_state(), 1);
  // The thread leaves the list just after its object is signalled.
  EXPECT_TRUE(testing::Eventually([&] { return !Listed(thread); }));
  EXPECT_EQ(thread->context.load(), nullptr);
  EXPECT_TRUE(log.Has(Line("thread %X starts at %08X (%08X, %08X)", thread->thread_id,
                           kThreadReturn, kThreadReturn, 0x41)));
  EXPECT_TRUE(log.Has(Line("thread %X returned %08X", thread->thread_id, 0x42)));
}

TEST_F(Threads, ASystemRoutineStartsTheThreadWithTheStartRoutineAndContext) {
  const app::testing::LogCapture log(1);
  // With a system routine the thread enters that routine instead, and the start routine and
  // context become its two arguments. The log names the entry address first, then this pair.
  const std::shared_ptr<Thread> thread =
      CreateThread(0, 0, kThreadSystem, kThreadReturn, 0x99, false);
  StartThread(thread);
  ASSERT_TRUE(testing::Signalled(thread));
  EXPECT_EQ(Word(kSystemArgs), kThreadReturn);
  EXPECT_EQ(Word(kSystemArgs + 4), 0x99u);
  EXPECT_EQ(thread->exit_status.load(), 0x9Au);
  EXPECT_TRUE(log.Has(Line("thread %X starts at %08X (%08X, %08X)", thread->thread_id,
                           kThreadSystem, kThreadReturn, 0x99)));
}

// The count goes 1 at creation, 2 after Suspend (which returns the earlier count, 1), 1 after the
// first Resume and 0 after the second. Guest code may run only at 0, although StartThread has
// already listed the thread.
TEST_F(Threads, ASuspendedThreadStartsWhenResumedAsOftenAsSuspended) {
  const app::testing::LogCapture log(1);
  const std::shared_ptr<Thread> thread = CreateThread(0, 0, 0, kThreadReturn, 1, true);
  StartThread(thread);
  EXPECT_TRUE(Listed(thread));
  EXPECT_EQ(thread->Suspend(), 1);
  thread->Resume();
  // Gives a thread that wrongly ignored the count time to run and show itself in kThreadStarts.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(Word(kThreadStarts), 0u);
  EXPECT_FALSE(log.Has("starts at"));
  thread->Resume();
  ASSERT_TRUE(testing::Signalled(thread));
  EXPECT_EQ(Word(kThreadStarts), 1u);
  thread->Resume();  // at 0 it stays 0
  EXPECT_EQ(thread->suspend_count.load(), 0);
}

TEST_F(Threads, SuspendingOneselfStopsInTheCallUntilResumed) {
  const std::shared_ptr<Thread> thread = CreateThread(0, 0, 0, kThreadSuspendSelf, 5, false);
  StartThread(thread);
  // The thread suspends itself at a moment the test can't know, so the count is polled. A Resume
  // sent before that moment would find 0, have no effect and leave the thread suspended for good.
  ASSERT_TRUE(testing::Eventually([&] { return thread->suspend_count.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(thread->signal_state, 0);
  thread->Resume();
  ASSERT_TRUE(testing::Signalled(thread));
  EXPECT_EQ(thread->exit_status.load(), 5u);
}

TEST_F(Threads, ApcsRunOldestFirstInAnAlertableWait) {
  const uint32_t header = Allocate(16);
  Store<uint8_t>(mem, header, 0);  // a notification event, not signalled
  // Created suspended so that both APCs are in the queue before the routine reaches its wait;
  // otherwise the second could come after the wait had already ended.
  const std::shared_ptr<Thread> thread = CreateThread(0, 0, 0, kThreadWait, header, true);
  StartThread(thread);
  QueueApc(*thread, kApcRecord, 0xA, 1, 2);
  QueueApc(*thread, kApcRecord, 0xB, 3, 4);
  thread->Resume();
  ASSERT_TRUE(testing::Signalled(thread));
  // One wait delivers the whole queue and returns kUserApc once. kApcLog holds the number of
  // calls, followed by the first argument of each in the order they ran.
  EXPECT_EQ(Word(kWaitResult), status::kUserApc);
  EXPECT_EQ(Word(kApcLog), 2u);
  EXPECT_EQ(Word(kApcLog + 4), 0xAu);
  EXPECT_EQ(Word(kApcLog + 8), 0xBu);
}

TEST_F(Threads, AnApcQueuedOutsideAnAlertableWaitStaysQueued) {
  const std::shared_ptr<Thread> thread = CreateThread(0, 0, 0, kThreadSpin, 3, false);
  StartThread(thread);
  // The APC must be queued while guest code is running, not before the thread starts, so the test
  // waits for the routine to report that it is spinning.
  ASSERT_TRUE(testing::Eventually([&] { return Word(kSpinning) == 1; }));
  QueueApc(*thread, kApcRecord, 0xC, 0, 0);
  // The guest thread polls this word at the same time, so the store is atomic to avoid a data
  // race.
  std::atomic_ref<u32>(*reinterpret_cast<u32*>(mem + kSpinRelease)).store(1);
  ASSERT_TRUE(testing::Signalled(thread));
  EXPECT_EQ(Word(kApcLog), 0u);
  // Other threads add to the queue under this lock, so it is read under it too. The APC is still
  // there although the thread has ended.
  std::lock_guard<std::mutex> lock(thread->lock);
  EXPECT_EQ(thread->apc_queue.size(), 1u);
}

TEST_F(Threads, AThreadThatEndsItselfUnwindsItsFrames) {
  const app::testing::LogCapture log(1);
  const std::shared_ptr<Thread> thread = CreateThread(0, 0, 0, kThreadExit, 0x55, false);
  StartThread(thread);
  ASSERT_TRUE(testing::Signalled(thread));
  EXPECT_EQ(thread->exit_status.load(), 0x55u);
  EXPECT_TRUE(testing::Eventually([&] { return !Listed(thread); }));
  // The unwinding may finish after the thread's object is signalled, so the word is polled and not
  // read once.
  ASSERT_TRUE(testing::Eventually([&] { return Word(kUnwound) == 1; }));
  EXPECT_TRUE(log.Has(Line("thread %X exits with %08X", thread->thread_id, 0x55)));
  EXPECT_FALSE(log.Has("returned"));
}

TEST_F(Threads, AThreadEndedByAnApcInsideAWaitUnwindsThroughTheWait) {
  const uint32_t header = Allocate(16);
  const std::shared_ptr<Thread> thread = CreateThread(0, 0, 0, kThreadWait, header, true);
  StartThread(thread);
  QueueApc(*thread, kApcExit, 0x77, 0, 0);
  thread->Resume();
  ASSERT_TRUE(testing::Signalled(thread));
  EXPECT_EQ(thread->exit_status.load(), 0x77u);
  ASSERT_TRUE(testing::Eventually([&] { return Word(kUnwound) == 1; }));
  // A wait that had returned would have stored kUserApc here, as in the test of APC order.
  EXPECT_EQ(Word(kWaitResult), 0u);  // the wait never returned
  // The object lock was not left held by the unwound wait.
  EXPECT_EQ(WaitFor({ObjectFromHeader(mem, header)}, false, 0, false), status::kTimeout);
}

TEST_F(Threads, ServiceThreadsHaveTheirOwnRecordsAndAreNeverListed) {
  // Held outside the callback so that the thread object can still be examined after
  // OnServiceThread returns.
  std::shared_ptr<Thread> service;
  testing::OnServiceThread(
      [&](X86Context& service_ctx) {
        service = CurrentThreadRef();
        // A failed ASSERT leaves only this lambda, which is why the pointer is checked again after
        // the call.
        ASSERT_NE(service, nullptr);
        EXPECT_EQ(Locals().service_thread, 1);
        EXPECT_EQ(service->context.load(), &service_ctx);
        EXPECT_EQ(service_ctx.fs_base, service->kpcr);
        EXPECT_EQ(service_ctx.esp, ((service->tls_area & ~15u) - 16));
        EXPECT_EQ(service_ctx.fpu_control, 0x27F);
        EXPECT_EQ(service_ctx.mxcsr, 0x1F80u);
        EXPECT_EQ(service->stack_size, 0x20000u);
        EXPECT_EQ(service->tls_area, service->stack_base - 256);
        EXPECT_EQ(Deref(mem, Guest<Kpcr>{service->kpcr}).irql(), 0);
        EXPECT_FALSE(Listed(service));
        // Guest code runs on the context as is.
        const uint32_t args[3] = {1, 2, 3};
        EXPECT_EQ(dispatch::CallGuest(service_ctx, mem, kAdd3, args, 3), 6u);
      },
      "audio mixer");
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(ObjectFromHeader(mem, service->kthread), service);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(service->signal_state, 0);
}

TEST_F(Threads, GuestAffinityAppliesToHostThreadsStartedAfterwards) {
  // The mask must be set before OnServiceThread, because it is applied as the host thread starts.
  SetGuestAffinity(1);
  testing::OnServiceThread([](X86Context&) { EXPECT_EQ(platform::CurrentThreadAffinity(), 1u); });
  SetGuestAffinity(0);
}

TEST_F(Threads, DumpThreadsListsEveryRunningGuestThread) {
  const app::testing::LogCapture log(0);
  const std::shared_ptr<Thread> thread = CreateThread(0, 0, 0, kThreadSpin, 3, false);
  thread->priority.store(-2);
  StartThread(thread);
  ASSERT_TRUE(testing::Eventually([&] { return Word(kSpinning) == 1; }));
  DumpThreads(8);
  // Released before any check on the log, so that a failed check can't leave the guest thread
  // spinning.
  std::atomic_ref<u32>(*reinterpret_cast<u32*>(mem + kSpinRelease)).store(1);
  ASSERT_TRUE(testing::Signalled(thread));
  EXPECT_TRUE(log.Has(Line("  thread %X (priority -2)", thread->thread_id))) << log.Text();
  EXPECT_TRUE(log.Has("  eax "));
}

TEST_F(Threads, TheSnapshotListsTheGuestThreadsAndTheirStacks) {
  const app::SnapshotSources& sources = app::GetSnapshotSources();
  EXPECT_EQ(sources.dump_threads, &DumpThreads);
  ASSERT_NE(sources.thread_stacks, nullptr);
  const std::shared_ptr<Thread> thread = CreateThread(0, 0, 0, kThreadSpin, 3, false);
  StartThread(thread);
  ASSERT_TRUE(testing::Eventually([&] { return Word(kSpinning) == 1; }));
  // The list is taken while the thread spins, because a thread that has ended is no longer listed.
  // It is a copy, so the thread can be released before the list is searched.
  const std::vector<app::ThreadStack> stacks = sources.thread_stacks();
  std::atomic_ref<u32>(*reinterpret_cast<u32*>(mem + kSpinRelease)).store(1);
  ASSERT_TRUE(testing::Signalled(thread));
  EXPECT_NE(thread->stack_size, 0u);
  EXPECT_TRUE(std::any_of(stacks.begin(), stacks.end(), [&](const app::ThreadStack& s) {
    return s.top == thread->stack_base && s.size == thread->stack_size;
  }));
}

// Answers at once, so the child process of the death test doesn't stop at a dialog.
platform::MessageBoxAnswer NoBox(const platform::MessageBoxRequest&) {
  return platform::MessageBoxAnswer::kOk;
}

// The returned error code must turn up in the exit message as "error 11".
int RefuseThreads(uint64_t, platform::ThreadEntry, void*) {
  return 11;
}

TEST_F(Threads, AHostThreadThatCannotStartEndsTheProgram) {
  // This style runs the test binary again for the child instead of only forking, which matters in
  // a process that has other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Both hooks are set inside the statement, so they change the child process only. The expected
  // text is a regular expression, hence the escaped parentheses and full stops.
  EXPECT_EXIT(
      {
        platform::SetMessageBoxHook(&NoBox);
        SetHostThreadStarterForTest(&RefuseThreads);
        StartThread(CreateThread(0, 0, 0, kThreadReturn, 0, false));
      },
      ::testing::ExitedWithCode(1),
      "Exit \\(1\\): A game thread couldn't be started \\(error 11\\)\\. The PC may be out of "
      "memory: close other programs and start the game again\\.");
}

}  // namespace
}  // namespace qv::kernel::threads_test
