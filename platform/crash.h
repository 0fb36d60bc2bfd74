#pragma once
// Host crash handling: fault and abort signals caught on a per-thread alternate
// stack, and the pieces of a crash report that are safe inside a signal handler
// (no allocation, no locks, only write(2)-style output).

#include <cstddef>
#include <cstdint>

namespace qv::platform {

enum class FaultAccess { kUnknown, kRead, kWrite };

// What the host knows of a fault when the handler runs.
struct CrashInfo {
  int signal = 0;
  int code = 0;                 // the signal's si_code; 0 or less: sent, not a fault
  uintptr_t fault_address = 0;  // the address touched (faults only)
  uintptr_t instruction = 0;    // host instruction pointer at the fault
  FaultAccess access = FaultAccess::kUnknown;
  uint32_t thread_id = 0;
  void* host_context = nullptr;  // the signal's ucontext_t
};

using FaultHandler = void (*)(const CrashInfo& info);
using AbortHandler = void (*)(int signal);

// Sends SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGTRAP to `on_fault` and SIGABRT to
// `on_abort`, each on the faulting thread's alternate stack; afterwards the
// signal takes its default action, which ends the process. Gives the calling
// thread its alternate stack and readies everything the report helpers use.
// A second thread that crashes meanwhile waits for the first to end the process.
void InstallCrashHandlers(FaultHandler on_fault, AbortHandler on_abort);

// Gives the calling thread its own alternate signal stack (64 KB above a guard
// page), so that a crash on an exhausted stack still reaches the handler. Every
// host thread calls it once when it starts; the stack goes with the thread.
void InstallAltStackForThisThread();

// The local calendar time, read without locks (the UTC offset is taken when
// the handlers are installed).
struct CivilTime {
  uint32_t year, month, day, hour, minute, second;
};
CivilTime LocalTimeForCrash();

// Creates the folder's last level only; false when that fails (also when it exists).
bool MakeFolderForCrash(const char* path);

// A crash report file; every member is safe inside a signal handler.
class CrashReport final {
 public:
  // Creates the file or truncates an existing one.
  bool Create(const char* path);
  bool IsOpen() const { return fd_ >= 0; }
  void Write(const char* text, size_t size) const;
  void Print(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // The signal, the fault address and access, the instruction and the thread;
  // null stands for an abort.
  void WriteFault(const CrashInfo* info) const;
  void WriteBacktrace() const;
  void WriteMemoryMap() const;
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace qv::platform
