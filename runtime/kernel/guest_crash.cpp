// The crash lines of a guest thread: the exception, the faulting address as a guest
// address, the guest registers and the code addresses on the guest stack, written to the
// log and into the crash report. Runs inside the fault handler: no locks, no allocation.

#include <csignal>
#include <cstdint>

#include "base/fatal_exit.h"
#include "base/log.h"
#include "platform/crash.h"
#include "runtime/dispatch.h"
#include "runtime/kernel/threads.h"
#include "runtime/memory.h"
#include "runtime/status.h"

namespace qv::kernel {
namespace {

constexpr uint32_t kStackWords = 256;

// The console's exception code of a host fault signal.
unsigned long ExceptionCode(int signal) {
#ifdef SIGBUS
  if (signal == SIGBUS) return status::kAccessViolation;
#endif
#ifdef SIGTRAP
  if (signal == SIGTRAP) return status::kBreakpoint;
#endif
  switch (signal) {
    case SIGSEGV:
      return status::kAccessViolation;
    case SIGILL:
      return status::kIllegalInstruction;
    case SIGFPE:
      return status::kIntegerDivideByZero;
    default:
      return status::kUnsuccessful;
  }
}

template <class... A>
void Line(const platform::CrashReport& report, const char* format, A... args) {
  log::WriteFromSignal(log::Severity::kError, format, args...);
  if (report.IsOpen()) {
    report.Print(format, args...);
    report.Write("\n", 1);
  }
}

// The same lines as dispatch::DumpRegisters, which takes the log mutex.
void DumpRegistersFromSignal(const X86Context& ctx, const platform::CrashReport& report) {
  Line(report, "  eax %08X ecx %08X edx %08X ebx %08X esp %08X ebp %08X esi %08X edi %08X", ctx.eax,
       ctx.ecx, ctx.edx, ctx.ebx, ctx.esp, ctx.ebp, ctx.esi, ctx.edi);
  const uint8_t* mem = memory::Base();
  if (mem == nullptr) return;
  const uint32_t code_start = dispatch::CodeStart();
  const uint32_t code_end = dispatch::CodeEnd();
  for (uint32_t i = 0; i < kStackWords; ++i) {
    const uint64_t a = uint64_t{ctx.esp} + 4ull * i;
    if (a + 4 > memory::kSpaceSize) break;
    const uint32_t at = static_cast<uint32_t>(a);
    if (!memory::IsCommitted(at) || !memory::IsCommitted(at + 3)) break;
    const uint32_t v = Load<uint32_t>(mem, at);
    if (v >= code_start && v < code_end) Line(report, "  [esp+%03X] %08X", 4 * i, v);
  }
}

void ReportGuestCrash(const platform::CrashInfo& info, const platform::CrashReport& report) {
  const Thread* thread = CurrentThread();
  if (thread == nullptr) return;
  const X86Context* context = thread->context.load();
  if (context == nullptr) return;
  const unsigned long code = ExceptionCode(info.signal);
  Line(report, "exception %08lX at %p on guest thread %X", code,
       reinterpret_cast<void*>(info.instruction), thread->thread_id);
  if (code == status::kAccessViolation && info.code > 0) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(memory::Base());
    Line(report, "  %s %llX, guest %08llX",
         info.access == platform::FaultAccess::kWrite ? "write" : "read",
         static_cast<unsigned long long>(info.fault_address),
         static_cast<unsigned long long>(info.fault_address - base));
  }
  DumpRegistersFromSignal(*context, report);
}

[[maybe_unused]] const bool kInstalled = [] {
  app::SetGuestCrashReporter(&ReportGuestCrash);
  return true;
}();

}  // namespace
}  // namespace qv::kernel
