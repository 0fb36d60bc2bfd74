/*
 * Calls the thread exports by name with guest arguments, then checks eax, the out words in guest
 * memory and the host Thread record behind the handle or KTHREAD. Tests that need a current thread
 * run their body through OnServiceThread. Progress on another thread is awaited with Eventually or
 * Signalled; a short sleep appears where a thread must be shown not to move.
 */
#include "runtime/kernel/thread_exports.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "runtime/exports.h"
#include "runtime/kernel/objects.h"
#include "runtime/kernel/testing/export_calls.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/wait.h"
#include "runtime/status.h"
#include "runtime/testing/kernel_threads.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::kernel::thread_exports_test {
namespace {

using namespace synthetic;

// Out words start with this value, so a written 0 can be told from a word that was left alone.
constexpr uint32_t kPoison = 0xDDDDDDDD;

class ThreadExports : public testing::ExportFixture {
 protected:
  uint32_t Out() { return Plant<uint32_t>(kPoison).address; }
  uint32_t Word(uint32_t at) { return Load<uint32_t>(mem, at); }
  int32_t Signed(uint32_t at) { return Load<int32_t>(mem, at); }
  void CriticalSectionFieldsAt(uint32_t section);
  // The cast is unchecked, so the handle must belong to a Thread and not to another kind of
  // object.
  std::shared_ptr<Thread> ByHandle(uint32_t handle) {
    return std::static_pointer_cast<Thread>(LookupHandle(handle));
  }
  // Creates a thread through PsCreateSystemThreadEx and returns its handle.
  uint32_t Create(uint32_t routine, uint32_t context, bool suspended, uint32_t stack = 0) {
    const uint32_t handle = Out();
    const uint32_t id = Out();
    EXPECT_EQ(Stdcall("PsCreateSystemThreadEx",
                      {handle, 0, stack, 0, id, routine, context, suspended ? 1u : 0u, 0, 0})
                  .eax,
              0u);
    // An unsuspended thread may already have finished here. The lookup goes through the handle and
    // not the thread list, which FinishThread has by then cleared of it.
    EXPECT_EQ(ByHandle(Word(handle))->thread_id, Word(id));
    return Word(handle);
  }
  // {LockCount, RecursionCount, OwningThread}.
  std::tuple<int32_t, int32_t, uint32_t> Fields(uint32_t section) {
    // The three fields follow the 16-byte header. A free section reads {-1, 0, 0}; one entered
    // twice by the same thread reads {1, 2, its KTHREAD}.
    return {Signed(section + 0x10), Signed(section + 0x14), Word(section + 0x18)};
  }
};

TEST_F(ThreadExports, TheSmallExportsAnswerZero) {
  for (const testing::ExportName function :
       {testing::ExportName("KeEnterCriticalRegion"), testing::ExportName("KeLeaveCriticalRegion"),
        testing::ExportName("NtYieldExecution")})
    EXPECT_EQ(Stdcall(function, {}).eax, 0u);
  for (const testing::ExportName function : {testing::ExportName("KeRestoreFloatingPointState"),
                                             testing::ExportName("KeSaveFloatingPointState")})
    EXPECT_EQ(Stdcall(function, {0x1000}).eax, 0u);
  EXPECT_EQ(Stdcall("KeSetDisableBoostThread", {0x1000, 1}).eax, 0u);
  // No thread behind the address: 0 and nothing changed.
  const uint32_t header = Allocate(16);
  for (const testing::ExportName function :
       {testing::ExportName("KeSuspendThread"), testing::ExportName("KeResumeThread"),
        testing::ExportName("KeAlertResumeThread"),
        testing::ExportName("KeQueryBasePriorityThread")}) {
    EXPECT_EQ(Stdcall(function, {header}).eax, 0u);
  }
  EXPECT_EQ(Stdcall("KeSetPriorityThread", {header, 5}).eax, 0u);
  // Address 0 must be treated like the header above that has no thread bound to it.
  EXPECT_EQ(Stdcall("KeSetBasePriorityThread", {0, 5}).eax, 0u);
  for (const testing::ExportName function :
       {testing::ExportName("NtResumeThread"), testing::ExportName("NtSuspendThread")}) {
    // The Nt forms report a bad handle as a status, where the Ke forms answer 0 for an address
    // without a thread.
    EXPECT_EQ(Stdcall(function, {0x4444, 0}).eax, status::kInvalidHandle);
  }
}

TEST_F(ThreadExports, CreatedThreadsRunWithTheirDefaults) {
  const uint32_t handle = Create(kThreadReturn, 0x41, false);
  const std::shared_ptr<Thread> thread = ByHandle(handle);
  ASSERT_TRUE(testing::Signalled(thread));
  // Create passed a stack size of 0, which InitThreadBlocks raises to kMinimumStackSize: 0x10000
  // is 65,536.
  EXPECT_EQ(thread->stack_size, 65'536u);
  // Context 0x41 comes back as 0x42, which shows both that the argument reached the guest routine
  // and that its result was stored as the exit status.
  EXPECT_EQ(thread->exit_status.load(), 0x42u);

  // No handle pointer: no handle, and the thread runs all the same.
  const uint32_t starts = Word(kThreadStarts);
  const uint32_t id = Out();
  EXPECT_EQ(Stdcall("PsCreateSystemThread", {0, id, kThreadReturn, 7, 0}).eax, 0u);
  // Without a handle there is no object to wait on, so the guest's own start counter is watched.
  // It was read before the creation, or a quick start would be missed.
  ASSERT_TRUE(testing::Eventually([&] { return Word(kThreadStarts) == starts + 1; }));
  EXPECT_NE(Word(id), kPoison);
}

TEST_F(ThreadExports, ASuspendedThreadWaitsForOneResume) {
  const uint32_t starts = Word(kThreadStarts);
  const uint32_t handle = Create(kThreadReturn, 1, true);
  const std::shared_ptr<Thread> thread = ByHandle(handle);
  // Gives a thread that wrongly ignores its suspension time to raise the start counter. A correct
  // thread passes however long this takes.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Word(kThreadStarts), starts);
  const uint32_t previous = Out();
  EXPECT_EQ(Stdcall("NtResumeThread", {handle, previous}).eax, 0u);
  // Creation with the suspended flag set the count to 1, and the resume reports the count from
  // before it took one off.
  EXPECT_EQ(Word(previous), 1u);
  ASSERT_TRUE(testing::Signalled(thread));
  // Not suspended: the resume answers 0 and the count stays 0.
  EXPECT_EQ(Stdcall("KeResumeThread", {thread->kthread}).eax, 0u);
  EXPECT_EQ(thread->suspend_count.load(), 0);

  const uint32_t other = Create(kThreadReturn, 2, true);
  // The count is 1 from creation. This call answers 1 and makes it 2, the alert resume answers 2
  // and leaves 1, and the last resume answers 1 and lets the thread run.
  EXPECT_EQ(Stdcall("KeSuspendThread", {ByHandle(other)->kthread}).eax, 1u);
  EXPECT_EQ(Stdcall("KeAlertResumeThread", {ByHandle(other)->kthread}).eax, 2u);
  EXPECT_EQ(Stdcall("KeResumeThread", {ByHandle(other)->kthread}).eax, 1u);
  ASSERT_TRUE(testing::Signalled(ByHandle(other)));
}

TEST_F(ThreadExports, SuspendingOneselfStaysInTheCallUntilResumed) {
  std::atomic<uint32_t> written{kPoison};
  std::atomic<uint32_t> kthread{0};
  const uint32_t previous = Out();
  std::thread resumer;
  // Suspending oneself needs a Thread record for the caller, which the test's own host thread is
  // not known to have, so the call is made on a service thread.
  testing::OnServiceThread([&](X86Context&) {
    kthread = Stdcall("KeGetCurrentThread", {}).eax;
    EXPECT_EQ(kthread.load(), CurrentThread()->kthread);
    resumer = std::thread([&] {
      const std::shared_ptr<Object> me = ObjectFromHeader(mem, kthread);
      auto* thread = static_cast<Thread*>(me.get());
      // The count rises before the thread actually stops, so seeing 1 does not yet mean it is
      // waiting; the sleep that follows gives it time to get there.
      ASSERT_TRUE(testing::Eventually([&] { return thread->suspend_count.load() == 1; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Must be read before Resume: afterwards the export may return at once and fill the word.
      written = Word(previous);
      thread->Resume();
    });
    EXPECT_EQ(Stdcall("NtSuspendThread", {kCurrentThreadHandle, previous}).eax, 0u);
  });
  // Joined before the checks, so the resumer's write to the captured locals is complete and the
  // locals outlive it.
  resumer.join();
  EXPECT_EQ(written.load(), kPoison);  // still in the call while suspended
  EXPECT_EQ(Word(previous), 0u);
}

TEST_F(ThreadExports, PrioritiesAndApcs) {
  // Created suspended so that its priority and APC queue can be inspected before it runs and ends.
  const uint32_t handle = Create(kThreadReturn, 1, true);
  const std::shared_ptr<Thread> thread = ByHandle(handle);
  EXPECT_EQ(Stdcall("KeSetPriorityThread", {thread->kthread, 9}).eax, 0u);
  EXPECT_EQ(Stdcall("KeQueryBasePriorityThread", {thread->kthread}).eax, 9u);
  // As a signed value 0xFFFFFFFE is -2. The answer 9 is the priority set two lines earlier, not
  // the new one.
  EXPECT_EQ(Stdcall("KeSetBasePriorityThread", {thread->kthread, 0xFFFFFFFE}).eax, 9u);
  EXPECT_EQ(thread->priority.load(), -2);

  EXPECT_EQ(Stdcall("NtQueueApcThread", {0x4444, kApcRecord, 1, 2, 3}).eax, status::kInvalidHandle);
  EXPECT_TRUE(thread->apc_queue.empty());
  EXPECT_EQ(Stdcall("NtQueueApcThread", {handle, kApcRecord, 1, 2, 3}).eax, 0u);
  // The queue is read without the thread's lock. That holds because the target is still suspended
  // and no other thread queues to it.
  ASSERT_EQ(thread->apc_queue.size(), 1u);
  EXPECT_EQ(thread->apc_queue.front().routine, kApcRecord);
  // A handle that is not a thread.
  const uint32_t file = InsertHandle(std::make_shared<Object>(ObjectKind::kFile));
  // The handle is valid but names a file object, so the export has to check the object's kind and
  // not just that the lookup succeeded.
  EXPECT_EQ(Stdcall("NtQueueApcThread", {file, kApcRecord, 1, 2, 3}).eax, status::kInvalidHandle);
  thread->Resume();
  ASSERT_TRUE(testing::Signalled(thread));
}

// The section wherever the game puts it: its lock count aligned, unaligned, or across
// a cache line.
TEST_F(ThreadExports, CriticalSectionFieldsOnOneThread) {
  // LockCount lies 16 bytes into the section. From a 64-byte boundary, offset 0 puts it at 16,
  // offset 1 at the odd address 17, and offset 46 at 62, where its four bytes run to 65 and cross
  // the line end at 64.
  for (const uint32_t offset : {0u, 1u, 46u}) {
    SCOPED_TRACE(offset);
    CriticalSectionFieldsAt(Allocate(28 + 64, 64) + offset);
  }
}

void ThreadExports::CriticalSectionFieldsAt(uint32_t section) {
  // Fills all 28 bytes first, so a field that initialization forgets shows up as poison and not as
  // a lucky zero.
  for (uint32_t i = 0; i < 28; i += 4) Store<uint32_t>(mem, section + i, kPoison);
  testing::OnServiceThread([&](X86Context&) {
    const uint32_t me = CurrentThread()->kthread;
    EXPECT_EQ(Stdcall("RtlInitializeCriticalSection", {section}).eax, 0u);
    EXPECT_EQ(Load<uint8_t>(mem, section), 1);
    EXPECT_EQ(Load<uint8_t>(mem, section + 1), 0);
    // The size counts 32-bit words: 4 of them make the 16-byte header.
    EXPECT_EQ(Load<uint8_t>(mem, section + 2), 4);
    EXPECT_EQ(Load<uint8_t>(mem, section + 3), 0);
    EXPECT_EQ(Word(section + 4), 0u);
    // Both links of the wait list point at the list head itself, which is how an empty list looks.
    EXPECT_EQ(Word(section + 8), section + 8);
    EXPECT_EQ(Word(section + 12), section + 8);
    using F = std::tuple<int32_t, int32_t, uint32_t>;
    EXPECT_EQ(Fields(section), F(-1, 0, 0));
    struct Step {
      testing::ExportName function;
      uint32_t eax;
      F after;
    };
    // The steps build on each other, so their order matters. With a single thread LockCount stays
    // one below RecursionCount, as in 2 and 3 after three entries. The owner stays until the last
    // leave, and the AndRegion forms must move the same fields as the plain ones.
    const Step steps[] = {
        {"RtlEnterCriticalSection", 0, {0, 1, me}},
        {"RtlEnterCriticalSectionAndRegion", 0, {1, 2, me}},
        {"RtlTryEnterCriticalSection", 1, {2, 3, me}},
        {"RtlLeaveCriticalSection", 0, {1, 2, me}},
        {"RtlLeaveCriticalSectionAndRegion", 0, {0, 1, me}},
        {"RtlLeaveCriticalSection", 0, {-1, 0, 0}},
        {"RtlTryEnterCriticalSection", 1, {0, 1, me}},
        {"RtlLeaveCriticalSection", 0, {-1, 0, 0}},
    };
    // No SCOPED_TRACE here: its per-thread record would outlive this thread's last use and
    // read as a leak when the process ends before the thread does.
    for (const Step& step : steps) {
      EXPECT_EQ(Stdcall(step.function, {section}).eax, step.eax) << step.function.name;
      EXPECT_EQ(Fields(section), step.after) << step.function.name;
    }
  });
}

TEST_F(ThreadExports, ASecondThreadWaitsForTheLastLeave) {
  const uint32_t section = Allocate(28);
  std::atomic<uint32_t> first{0};
  std::atomic<int> stage{0};
  testing::OnServiceThread([&](X86Context&) {
    first = CurrentThread()->kthread;
    EXPECT_EQ(Stdcall("RtlInitializeCriticalSection", {section}).eax, 0u);
    EXPECT_EQ(Stdcall("RtlEnterCriticalSection", {section}).eax, 0u);
    // The second entry leaves the first thread with LockCount 1 and RecursionCount 2, so it takes
    // two leaves to free the section.
    EXPECT_EQ(Stdcall("RtlEnterCriticalSection", {section}).eax, 0u);
    std::atomic<uint32_t> second{0};
    std::atomic<int32_t> recursion_on_entry{0};
    std::atomic<uint32_t> tried{kPoison};
    std::thread other([&] {
      testing::OnServiceThread(
          [&](X86Context& own) {
            // The second thread calls the functions directly, on the register context of its own
            // service thread.
            Env g{own, mem};
            second = CurrentThread()->kthread;
            tried = kimpl_RtlTryEnterCriticalSection(g, Guest<CriticalSection>{section});
            stage = 1;
            kimpl_RtlEnterCriticalSection(g, Guest<CriticalSection>{section});
            recursion_on_entry = Signed(section + 0x14);
            stage = 2;
            kimpl_RtlLeaveCriticalSection(g, Guest<CriticalSection>{section});
          },
          "second");
    });
    // Two entries brought LockCount to 1, and the second thread's blocked entry adds itself to
    // make 2. Reaching 2 therefore also means that its earlier try is over.
    ASSERT_TRUE(testing::Eventually([&] { return Signed(section + 0x10) == 2; }));
    EXPECT_EQ(tried.load(), 0u);
    EXPECT_EQ(Signed(section + 0x14), 2);  // the failed try changed nothing
    EXPECT_EQ(Stdcall("RtlLeaveCriticalSection", {section}).eax, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(stage.load(), 1);  // one leave is not the last
    EXPECT_EQ(Word(section + 0x18), first.load());
    EXPECT_EQ(Stdcall("RtlLeaveCriticalSection", {section}).eax, 0u);
    other.join();
    EXPECT_EQ(stage.load(), 2);
    // The new owner starts its own recursion at 1 and takes over nothing from the previous owner's
    // count.
    EXPECT_EQ(recursion_on_entry.load(), 1);
    EXPECT_NE(second.load(), first.load());
    EXPECT_EQ(Fields(section), std::make_tuple(-1, 0, 0u));
  });
}

}  // namespace
}  // namespace qv::kernel::thread_exports_test
