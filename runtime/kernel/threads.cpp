/*
 * Gives each guest thread a host record, the guest-side blocks the game reads, and a host thread
 * to run on. CreateThread builds the record and stores its start record; StartThread lists it and
 * launches GuestThreadBody, which waits out an initial suspension, calls the guest entry and
 * passes the result to FinishThread. Service threads take a shorter path, without a start record
 * or a list entry. Thread-local pointers tell the rest of the kernel which record is running. The
 * start records, the thread list and each thread's APC queue have separate mutexes.
 */
#include "runtime/kernel/threads.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "base/fatal_exit.h"
#include "base/hooks/snapshot.h"
#include "base/log.h"
#include "platform/crash.h"
#include "platform/process.h"
#include "runtime/allocators.h"
#include "runtime/dispatch.h"
#include "runtime/kernel/blocking.h"
#include "runtime/kernel/gate.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/kernel/time_exports.h"
#include "runtime/memory.h"
#include "runtime/trap.h"

namespace qv::kernel {
namespace {

// The sum of 0x20000 for the stack, 0x100 for the TLS area and 0x1000 more. Change it together
// with the two constants below.
constexpr uint32_t kServiceStackAllocation = 0x21100;
constexpr uint32_t kServiceStackSize = 0x20000;
constexpr uint32_t kServiceTlsSize = 256;

struct Registry {
  std::atomic<uint32_t> next_id{0x10};

  std::mutex start_mutex;
  // The raw key does not keep its Thread alive. The entry is erased when the thread takes it.
  std::unordered_map<const Thread*, StartRecord> start_records;

  std::mutex list_mutex;
  // Holds a reference to each started guest thread, so one whose handle was never made or is
  // already closed stays alive until FinishThread.
  std::vector<std::shared_ptr<Thread>> list;
};

// Made once and never destroyed: guest threads are not joined at the end.
Registry& GetRegistry() {
  static auto* registry = new Registry();
  return *registry;
}

std::atomic<HostThreadStarter> g_starter{nullptr};

// Beside the shared reference in ThreadLocals: a plain pointer, read without a lock and
// safe to read inside a signal handler.
constinit thread_local Thread* t_current = nullptr;

void SetCurrent(std::shared_ptr<Thread> thread) {
  // The plain pointer has to be taken before the move empties the argument. The two copies must
  // agree, so change them through this function.
  t_current = thread.get();
  Locals().current_thread = std::move(thread);
}

std::shared_ptr<Thread> MakeThread() {
  auto thread = std::make_shared<Thread>();
  thread->thread_id = GetRegistry().next_id.fetch_add(4);
  return thread;
}

// The KPCR and KTHREAD, filled for a stack whose top is `stack_base`.
void FillBlocks(Thread& thread, uint32_t stack_base, uint32_t stack_size, uint32_t tls_area) {
  uint8_t* mem = memory::Base();
  thread.stack_base = stack_base;
  thread.stack_size = stack_size;
  thread.tls_area = tls_area;
  thread.kpcr = memory::AllocateSystem(mem, 1024, 64);
  thread.kthread = memory::AllocateSystem(mem, 512, 64);
  // The stack grows down from its base: base 0xD0020000 with size 0x10000 gives the limit
  // 0xD0010000.
  const uint32_t stack_limit = stack_base - stack_size;

  const Kpcr kpcr = Deref(mem, Guest<Kpcr>{thread.kpcr});
  kpcr.exception_list() = 0xFFFFFFFFu;
  kpcr.stack_base() = stack_base;
  kpcr.stack_limit() = stack_limit;
  kpcr.self() = thread.kpcr;
  kpcr.control_region_self() = thread.kpcr;
  // The processor block begins inside the KPCR at 0x28, so its first word is the current_thread
  // field set below.
  kpcr.processor_block() = thread.kpcr + 0x28;
  kpcr.irql() = 0;
  kpcr.current_thread() = thread.kthread;

  const Kthread kthread = Deref(mem, Guest<Kthread>{thread.kthread});
  kthread.header().type() = kTypeThread;
  // Counted in 32-bit words: 0x80 of them are the 512 bytes allocated for the KTHREAD.
  kthread.header().size() = 0x80;
  kthread.stack_base() = stack_base;
  kthread.stack_limit() = stack_limit;
  kthread.tls_data() = tls_area;
  kthread.thread_id() = thread.thread_id;
}

// A fresh context as a thread starts with it; it lives on the host thread's stack.
X86Context NewGuestContext(const Thread& thread) {
  X86Context context{};
  // The TLS area occupies the top of the stack, so esp starts below it, 16-byte aligned with 16
  // bytes to spare: a TLS area at 0xD001FF04 gives 0xD001FEF0.
  context.esp = (thread.tls_area & ~15u) - 16;
  context.fs_base = thread.kpcr;
  context.fpu_control = 0x27F;
  context.mxcsr = 0x1F80;
  return context;
}

// The end of a guest thread: status stored, object signalled, out of the list.
void FinishThread(Thread& thread, uint32_t exit_status) {
  // Stored before the object is signalled, so a waiter that wakes on the signal reads the final
  // status.
  thread.exit_status.store(exit_status);
  {
    std::lock_guard<std::mutex> lock(ObjectMutex());
    SetObjectSignal(thread, 1);
    WakeWaiters();
  }
  Registry& r = GetRegistry();
  std::vector<std::shared_ptr<Thread>> removed;  // released after the mutex
  std::lock_guard<std::mutex> lock(r.list_mutex);
  // Cleared under the list mutex, which DumpThreads holds while it reads contexts. The context
  // lives on the ending thread's stack and must not be reachable once this returns.
  thread.context.store(nullptr);
  // A service thread was never listed; for it the loop finds nothing to remove.
  for (auto it = r.list.begin(); it != r.list.end();) {
    if (it->get() == &thread) {
      removed.push_back(std::move(*it));
      it = r.list.erase(it);
    } else {
      ++it;
    }
  }
}

// Hands out the record and erases it. A thread without an entry gets a record of zeros.
StartRecord TakeStartRecord(const Thread& thread) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.start_mutex);
  StartRecord record;
  const auto found = r.start_records.find(&thread);
  if (found != r.start_records.end()) {
    record = found->second;
    r.start_records.erase(found);
  }
  return record;
}

uint32_t HostMxcsr() {
  return __builtin_ia32_stmxcsr();
}

uint32_t HostX87Control() {
  uint16_t control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control;
}

void GuestThreadBody(const std::shared_ptr<Thread>& thread, LockstepParticipant* participant) {
  SetCurrent(thread);
  char name[32];
  std::snprintf(name, sizeof name, "guest %X", thread->thread_id);
  SetHostThreadName(name);
  X86Context context = NewGuestContext(*thread);
  thread->context.store(&context);

  // A lockstep participant has to wait through the scheduler; a plain thread waits on its own
  // condition variable.
  if (participant != nullptr) {
    LockstepEnter(participant);
    LockstepWait([&thread] { return thread->suspend_count.load() <= 0; }, kNoDeadline);
  } else {
    std::unique_lock<std::mutex> lock(thread->lock);
    // The count is tested under the lock that Resume holds while lowering it, so a resume that
    // comes before this wait is not missed.
    thread->resume_signal.wait(lock, [&thread] { return thread->suspend_count.load() <= 0; });
  }

  const StartRecord start = TakeStartRecord(*thread);
  const uint32_t entry = start.system_routine != 0 ? start.system_routine : start.start_routine;
  log::Write(log::Severity::kInfo, "thread %X starts at %08X (%08X, %08X)", thread->thread_id,
             entry, start.start_routine, start.start_context);
  if (TimeTraceOn()) {
    log::Write(log::Severity::kAlways,
               "fp: thread %X (host %zu) at %08X: MXCSR %04X, x87 control %04X", thread->thread_id,
               HostThreadTag(), start.start_routine, HostMxcsr(), HostX87Control());
  }

  uint32_t result;
  // A system routine is entered first and receives the start routine and its context as two
  // arguments. Without one, the start routine is called directly with the context alone.
  if (start.system_routine != 0) {
    const uint32_t args[2] = {start.start_routine, start.start_context};
    result = dispatch::CallGuest(context, memory::Base(), start.system_routine, args, 2);
  } else {
    const uint32_t args[1] = {start.start_context};
    result = dispatch::CallGuest(context, memory::Base(), start.start_routine, args, 1);
  }
  log::Write(log::Severity::kInfo, "thread %X returned %08X", thread->thread_id, result);

  // This may drop the list's reference, but the caller's shared pointer keeps the record alive for
  // the rest of the function.
  FinishThread(*thread, result);
  SetCurrent(nullptr);
  LockstepLeave();
}

// Unlike a guest thread, this one neither waits for a resume nor signals its object when the
// function returns, and since it is not listed, DumpThreads skips it.
void ServiceThreadBody(const std::shared_ptr<Thread>& thread,
                       const std::function<void(X86Context&)>& function, const std::string& name,
                       LockstepParticipant* participant) {
  SetCurrent(thread);
  Locals().service_thread = 1;
  SetHostThreadName(name.c_str());
  X86Context context = NewGuestContext(*thread);
  thread->context.store(&context);
  if (participant != nullptr) LockstepEnter(participant);
  function(context);
  // The context goes with this frame.
  thread->context.store(nullptr);
  SetCurrent(nullptr);
  LockstepLeave();
}

void HostThreadEntry(void* argument) {
  // Takes over the heap copy made by CreateHostThread, so it is freed even when the thread ends by
  // unwinding this frame.
  std::unique_ptr<std::function<void()>> function(static_cast<std::function<void()>*>(argument));
  platform::InstallAltStackForThisThread();
  // A mask of 0 leaves the host's affinity as it is.
  if (const uint64_t mask = GuestAffinity()) platform::SetCurrentThreadAffinity(mask);
  (*function)();
}

}  // namespace

int32_t Thread::Suspend() {
  const int32_t previous = suspend_count.fetch_add(1);
  // For another thread the call just raises the count, and the target stops at its next
  // SuspendPoint. For the caller itself it stops here, so the previous count is returned after the
  // resume.
  if (CurrentThread() == this) SuspendPoint();
  return previous;
}

void Thread::Resume() {
  std::lock_guard<std::mutex> guard(lock);
  // Never goes below 0, so a surplus resume cannot cancel a later suspension. Going from 2 to 1
  // still wakes the waiter, which tests the count again and keeps waiting.
  if (suspend_count.load() > 0) suspend_count.fetch_sub(1);
  resume_signal.notify_all();
}

std::shared_ptr<Thread> CreateThread(uint32_t stack_size, uint32_t tls_size,
                                     uint32_t system_routine, uint32_t start_routine,
                                     uint32_t start_context, bool create_suspended) {
  std::shared_ptr<Thread> thread = MakeThread();
  InitThreadBlocks(*thread, stack_size, tls_size);
  // Needs the KTHREAD address that InitThreadBlocks has just filled in.
  BindHeader(memory::Base(), thread, thread->kthread);
  if (create_suspended) thread->suspend_count.store(1);
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.start_mutex);
  r.start_records[thread.get()] = {system_routine, start_routine, start_context};
  return thread;
}

void InitThreadBlocks(Thread& thread, uint32_t stack_size, uint32_t tls_size) {
  const uint32_t used_stack = std::max(stack_size, kMinimumStackSize);
  // Rounds up to a multiple of 4, so 5 becomes 8. In 64 bits even 0xFFFFFFFF rounds to 0x100000000
  // and does not wrap to 0.
  const uint64_t rounded_tls = (uint64_t{tls_size} + 3) & ~uint64_t{3};
  // Sizes past 4 GB cannot fit: the allocator refuses the largest request.
  const uint64_t total = uint64_t{used_stack} + rounded_tls + memory::kPageSize;
  const uint32_t stack_base =
      memory::CreateKernelStack(total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(total));
  // The TLS area is measured down from the stack top. With 5 TLS bytes and a 16-byte aligned base,
  // it starts at base - 8 and the first esp is base - 32.
  FillBlocks(thread, stack_base, used_stack, stack_base - static_cast<uint32_t>(rounded_tls));
}

void StartThread(const std::shared_ptr<Thread>& thread) {
  Registry& r = GetRegistry();
  {
    std::lock_guard<std::mutex> lock(r.list_mutex);
    // Listed before the host thread exists. Otherwise a short thread could finish first, find
    // nothing to remove, and then be listed for good.
    r.list.push_back(thread);
  }
  char name[32];
  std::snprintf(name, sizeof name, "guest %X", thread->thread_id);
  // Registered on the creating thread, before the new host thread can run. Outside lockstep mode
  // the null participant selects the ordinary waits.
  LockstepParticipant* participant = LockstepMode() ? LockstepRegister(name) : nullptr;
  CreateHostThread([thread, participant] { GuestThreadBody(thread, participant); });
}

void StartHostThread(const char* name, std::function<void(X86Context&)> function) {
  std::shared_ptr<Thread> thread = MakeThread();
  const uint32_t stack_base = memory::CreateKernelStack(kServiceStackAllocation);
  FillBlocks(*thread, stack_base, kServiceStackSize, stack_base - kServiceTlsSize);
  BindHeader(memory::Base(), thread, thread->kthread);
  LockstepParticipant* participant = LockstepMode() ? LockstepRegister(name) : nullptr;
  // The name is copied because the new thread may read it after the caller's string is gone.
  CreateHostThread([thread, function = std::move(function), copy = std::string(name), participant] {
    ServiceThreadBody(thread, function, copy, participant);
  });
}

void CreateHostThread(std::function<void()> function) {
  auto* copy = new std::function<void()>(std::move(function));
  HostThreadStarter starter = g_starter.load();
  const int error = starter != nullptr
                        ? starter(kHostStackSize, &HostThreadEntry, copy)
                        : platform::StartDetachedThread(kHostStackSize, &HostThreadEntry, copy);
  // On an error the entry never ran, so the copy still belongs to this function.
  if (error != 0) {
    delete copy;
    FatalThreadStart(static_cast<uint32_t>(error));
  }
}

Thread* CurrentThread() {
  return t_current;
}

std::shared_ptr<Thread> CurrentThreadRef() {
  return Locals().current_thread;
}

void ExitCurrentThread(uint32_t exit_status) {
  ThreadLocals& locals = Locals();
  // Set before anything else, so clean-ups on the frames still to be unwound leave alone the gate
  // that is released next.
  locals.exiting = 1;
  GateRelease();
  if (Thread* thread = CurrentThread()) {
    log::Write(log::Severity::kInfo, "thread %X exits with %08X", thread->thread_id, exit_status);
    // Comes before SetCurrent drops this thread's own reference, since the record is still in use
    // here.
    FinishThread(*thread, exit_status);
  }
  SetCurrent(nullptr);
  LockstepLeave();
  platform::EndCurrentThread(exit_status);
}

void SuspendPoint() {
  Thread* thread = CurrentThread();
  if (thread == nullptr || thread->suspend_count.load() <= 0) return;
  const auto resumed = [thread] { return thread->suspend_count.load() <= 0; };
  if (IsLockstepParticipant()) {
    LockstepWait(resumed, kNoDeadline);
    return;
  }
  BlockingCall blocking;
  {
    std::unique_lock<std::mutex> lock(thread->lock);
    thread->resume_signal.wait(lock, resumed);
  }
  // The inner block has released the thread's lock by now, so Finish does not run while holding
  // it.
  blocking.Finish();
}

void QueueApc(Thread& thread, uint32_t routine, uint32_t context, uint32_t argument1,
              uint32_t argument2) {
  std::lock_guard<std::mutex> lock(thread.lock);
  thread.apc_queue.push_back({routine, context, argument1, argument2});
  WakeWaiters();
}

bool RunApcs(Thread& thread) {
  bool ran = false;
  std::unique_lock<std::mutex> lock(thread.lock);
  // Tests the queue again after each call, so APCs queued by a running APC are run in the same
  // pass.
  while (!thread.apc_queue.empty()) {
    const ApcRecord apc = thread.apc_queue.front();
    thread.apc_queue.pop_front();
    // The guest routine runs without the lock. It may queue another APC to this thread, and
    // QueueApc would then deadlock on a mutex its own thread already holds.
    lock.unlock();
    ran = true;
    const uint32_t args[3] = {apc.context, apc.argument1, apc.argument2};
    // Runs on the thread's live context, which must be set; it is null before the host body starts
    // and after it ends.
    dispatch::CallGuest(*thread.context.load(), memory::Base(), apc.routine, args, 3);
    lock.lock();
  }
  return ran;
}

std::vector<std::shared_ptr<Thread>> ListThreads() {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.list_mutex);
  // Returns a copy whose references keep the threads alive, so callers can walk it without the
  // mutex.
  return r.list;
}

void DumpThreads(uint32_t words) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.list_mutex);
  const memory::MemoryLock memory_lock;
  for (const std::shared_ptr<Thread>& thread : r.list) {
    const X86Context* context = thread->context.load();
    // A thread is listed before its host body has published a context, so a null here means there
    // are no registers to print yet.
    if (context == nullptr) continue;
    log::Write(log::Severity::kAlways, "  thread %X (priority %d)", thread->thread_id,
               thread->priority.load());
    dispatch::DumpRegisters(*context, memory::Base(), words, false);
  }
}

void SetIrql(uint8_t level) {
  if (const Thread* thread = CurrentThread()) {
    Deref(memory::Base(), Guest<Kpcr>{thread->kpcr}).irql() = level;
  }
}

bool IsAboveApcLevel() {
  const Thread* thread = CurrentThread();
  // Level 1 is the APC level itself and answers false; 2 is the first level that answers true. A
  // thread without a record or KPCR counts as not above it.
  return thread != nullptr && thread->kpcr != 0 &&
         Deref(memory::Base(), Guest<Kpcr>{thread->kpcr}).irql() > 1;
}

namespace {

// The snapshot's guest-thread lines and the stacks of its memory file.
[[maybe_unused]] const bool kSnapshotSourcesFilled = [] {
  app::SnapshotSources& sources = app::GetSnapshotSources();
  sources.dump_threads = &DumpThreads;
  sources.thread_stacks = [] {
    std::vector<app::ThreadStack> stacks;
    for (const std::shared_ptr<Thread>& thread : ListThreads())
      stacks.push_back({thread->stack_base, thread->stack_size});
    return stacks;
  };
  return true;
}();

}  // namespace

void FatalThreadStart(uint32_t error) {
  app::FatalExit(1, "A game thread couldn't be started (error " + std::to_string(error) +
                        "). The PC may be out of memory: close other programs and start the "
                        "game again.");
}

void SetHostThreadName(const char* name) {
  platform::SetCurrentThreadName(name);
}

size_t HostThreadTag() {
  const uint32_t id = platform::CurrentThreadId();
  uint64_t hash = 0xCBF29CE484222325ull;
  for (int i = 0; i < 4; ++i) {
    hash ^= (id >> (8 * i)) & 0xFF;
    hash *= 0x100000001B3ull;
  }
  // Keeps values below 1,048,576, so two threads can share a tag. It is fit for reading traces,
  // not for use as a key.
  return static_cast<size_t>(hash & 0xFFFFF);
}

void SetHostThreadStarterForTest(HostThreadStarter starter) {
  // Affects threads created after this call, because CreateHostThread loads the pointer each time.
  g_starter.store(starter);
}

}  // namespace qv::kernel
