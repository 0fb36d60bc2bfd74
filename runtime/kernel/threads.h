#pragma once
// Guest threads: the host record of each (`kernel::Thread`), the console-side records the
// game sees for it (kernel stack, KPCR, KTHREAD), its host thread with a 64 MB stack,
// start, exit, suspension, user APCs and the thread list, and the runtime's service
// threads that run guest-context work.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/host_thread.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/guest_affinity.h"
#include "runtime/kernel/objects.h"
#include "runtime/x86_context.h"

namespace qv::kernel {

// A user APC: the guest routine and its three arguments.
struct ApcRecord {
  uint32_t routine = 0;
  uint32_t context = 0;
  uint32_t argument1 = 0;
  uint32_t argument2 = 0;
};

// Kept for a created guest thread until it starts.
struct StartRecord {
  uint32_t system_routine = 0;  // 0 for none
  uint32_t start_routine = 0;
  uint32_t start_context = 0;
};

class Thread final : public Object {
 public:
  Thread() : Object(ObjectKind::kThread) {}

  // The count before the call; suspending oneself stops in the call until resumed.
  int32_t Suspend();
  void Resume();

  uint32_t thread_id = 0;  // 0x10, 0x14, ... for guest and service threads alike
  uint32_t kpcr = 0;
  uint32_t kthread = 0;  // also the thread's dispatcher header
  uint32_t stack_base = 0;
  uint32_t stack_size = 0;
  uint32_t tls_area = 0;
  std::atomic<uint32_t> exit_status{0};
  std::atomic<int32_t> priority{0};
  std::atomic<int32_t> suspend_count{0};
  std::mutex lock;  // the suspend count changes, the APC queue, the resume signal
  std::deque<ApcRecord> apc_queue;
  std::condition_variable resume_signal;
  // The live register context while the host body runs; null before and after.
  std::atomic<X86Context*> context{nullptr};
};

// The processor control region, fs of every guest thread.
struct Kpcr : GuestRecord<1024> {
  auto exception_list() const { return Field<u32, 0x00>(); }
  auto stack_base() const { return Field<u32, 0x04>(); }
  auto stack_limit() const { return Field<u32, 0x08>(); }
  auto self() const { return Field<u32, 0x18>(); }
  auto control_region_self() const { return Field<u32, 0x1C>(); }
  auto processor_block() const { return Field<u32, 0x20>(); }
  auto irql() const { return Field<u8, 0x24>(); }
  auto current_thread() const { return Field<u32, 0x28>(); }
};

struct Kthread : GuestRecord<512> {
  auto header() const { return Field<DispatcherHeader, 0x00>(); }
  auto stack_base() const { return Field<u32, 0x1C>(); }
  auto stack_limit() const { return Field<u32, 0x20>(); }
  auto tls_data() const { return Field<u32, 0x28>(); }
  auto thread_id() const { return Field<u32, 0x12C>(); }
};

constexpr uint32_t kMinimumStackSize = 0x10000;
constexpr uint64_t kHostStackSize = 0x4000000;  // reserved, not committed

// A thread that is not yet running; the caller enters a handle if it wants one and then
// starts it.
std::shared_ptr<Thread> CreateThread(uint32_t stack_size, uint32_t tls_size,
                                     uint32_t system_routine, uint32_t start_routine,
                                     uint32_t start_context, bool create_suspended);
// Allocates the kernel stack, the KPCR and the KTHREAD and fills them.
void InitThreadBlocks(Thread& thread, uint32_t stack_size, uint32_t tls_size);
// Enters the thread in the thread list and starts its host thread "guest %X".
void StartThread(const std::shared_ptr<Thread>& thread);

// A service thread with its own record, KPCR, KTHREAD and 128 KB guest stack that runs
// the function once on its guest context.
void StartHostThread(const char* name, std::function<void(X86Context&)> function);
// A detached host thread with the 64 MB stack reservation and the guest affinity mask;
// ends the program when the host refuses it.
void CreateHostThread(std::function<void()> function);

// The calling thread's record; null (empty) on threads that run no guest code.
Thread* CurrentThread();
std::shared_ptr<Thread> CurrentThreadRef();

// Ends the calling guest thread; its host frames are unwound on the way out.
[[noreturn]] void ExitCurrentThread(uint32_t exit_status);

// Stops the calling thread while its suspend count is above 0.
void SuspendPoint();

void QueueApc(Thread& thread, uint32_t routine, uint32_t context, uint32_t argument1,
              uint32_t argument2);
// Runs the queued APCs oldest first on the thread's context; true when any ran. Only on
// the thread that owns the queue.
bool RunApcs(Thread& thread);

std::vector<std::shared_ptr<Thread>> ListThreads();
// Logs every running guest thread's registers with `words` stack words.
void DumpThreads(uint32_t words);

// The calling thread's IRQL is the byte at 0x24 of its KPCR; for the gate and the waits,
// which run with no guest context.
void SetIrql(uint8_t level);
bool IsAboveApcLevel();

[[noreturn]] void FatalThreadStart(uint32_t error);
void SetHostThreadName(const char* name);

// The low 20 bits of FNV-1a 64 over the host thread id, as the trace lines print it.
size_t HostThreadTag();

// Test hook: the host call that starts detached threads (null restores the host's).
using HostThreadStarter = int (*)(uint64_t stack_size, platform::ThreadEntry entry, void* argument);
void SetHostThreadStarterForTest(HostThreadStarter starter);

}  // namespace qv::kernel
