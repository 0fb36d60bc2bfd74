#include "platform/float_traps.h"

#include <atomic>
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <signal.h>

#include <ucontext.h>

namespace qv::platform {
namespace {

constexpr int kTraps = FE_INVALID | FE_DIVBYZERO;
// The two exceptions' bits: flags in the SSE control and status word and the x87 status
// word, masks in the SSE word (seven places up) and the x87 control word.
constexpr unsigned kFlagBits = 0x01 | 0x04;
constexpr unsigned kSseMaskBits = kFlagBits << 7;

std::atomic<FloatTrapReporter> g_reporter{nullptr};
struct sigaction g_previous {};

// The thread's traps off when the handler returns, and the flags that raised them clear.
void MaskInContext(void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  if (uc == nullptr || uc->uc_mcontext.fpregs == nullptr) return;
  uc->uc_mcontext.fpregs->mxcsr = (uc->uc_mcontext.fpregs->mxcsr | kSseMaskBits) & ~kFlagBits;
  uc->uc_mcontext.fpregs->cwd = static_cast<uint16_t>(uc->uc_mcontext.fpregs->cwd | kFlagBits);
  uc->uc_mcontext.fpregs->swd = static_cast<uint16_t>(uc->uc_mcontext.fpregs->swd & ~0x80FFu);
}

// The file that holds the instruction and its offset there; the loader's lookup takes no
// lock this thread can hold while guest code runs.
void DescribeInstruction(const void* context, char* out, size_t size) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  const uintptr_t pc = uc != nullptr ? static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]) : 0;
  Dl_info dl{};
  if (pc != 0 && ::dladdr(reinterpret_cast<void*>(pc), &dl) != 0 && dl.dli_fname != nullptr) {
    const char* name = std::strrchr(dl.dli_fname, '/');
    std::snprintf(out, size, "%s+0x%zx", name != nullptr ? name + 1 : dl.dli_fname,
                  static_cast<size_t>(pc - reinterpret_cast<uintptr_t>(dl.dli_fbase)));
  } else {
    std::snprintf(out, size, "0x%zx", static_cast<size_t>(pc));
  }
}

void OnFloatFault(int signal, siginfo_t* info, void* context) {
  const FloatTrapReporter reporter = g_reporter.load();
  const int code = info != nullptr ? info->si_code : 0;
  char where[160];
  DescribeInstruction(context, where, sizeof where);
  bool go_on = false;
  if (reporter != nullptr && code == FPE_FLTINV) {
    go_on = reporter(FloatTrap::kInvalidOperation, where);
  }
  if (reporter != nullptr && code == FPE_FLTDIV)
    go_on = reporter(FloatTrap::kDivisionByZero, where);
  if (go_on) return MaskInContext(context);
  // Returning runs the instruction again, which faults again, now into the handler before.
  ::sigaction(signal, &g_previous, nullptr);
}

}  // namespace

bool SetFloatTraps(bool on) {
  const bool was_on = (::fegetexcept() & kTraps) == kTraps;
  if (on == was_on) return was_on;
  if (on) {
    std::feclearexcept(kTraps);
    ::feenableexcept(kTraps);
  } else {
    ::fedisableexcept(kTraps);
  }
  return was_on;
}

void InstallFloatTrapHandler(FloatTrapReporter reporter) {
  FloatTrapReporter none = nullptr;
  if (!g_reporter.compare_exchange_strong(none, reporter)) return;
  struct sigaction action {};
  action.sa_sigaction = OnFloatFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGFPE, &action, &g_previous);
}

}  // namespace qv::platform
