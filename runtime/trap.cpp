/*
 * Reports what stops or bypasses guest code, all of it through the log. A trap writes its line,
 * then the registers and likely return addresses, and flushes before it stops the process, since
 * buffered lines could be lost at the breakpoint. Notes of privileged instructions share one
 * process-wide set of addresses under a mutex, while tracing keeps no state.
 */
#include "runtime/trap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "base/log.h"
#include "runtime/dispatch.h"
#include "runtime/guest_view.h"
#include "runtime/memory.h"

namespace qv::dispatch {
namespace {

struct PrivilegedNotes {
  std::mutex mutex;
  std::unordered_set<uint32_t> addresses;
};

// Allocated once and never freed, so a thread that still notes an address while the process exits
// finds the set intact.
PrivilegedNotes& Notes() {
  static auto* notes = new PrivilegedNotes();
  return *notes;
}

// Stops the process where a debugger or the crash handling can see it.
[[noreturn]] void HostBreakpoint() {
  __asm__ volatile("int3");
  // Reached if a debugger resumes past the breakpoint; it keeps the function from returning.
  std::abort();
}

}  // namespace

void GuestTrap(X86Context& ctx, const uint8_t* mem, uint32_t address, const char* text) {
  log::Write(log::Severity::kError, "guest trap at %08X: %s", address, text);
  DumpRegisters(ctx, mem, 64, true);
  log::Flush();
  HostBreakpoint();
}

void DumpRegisters(const X86Context& ctx, const uint8_t* mem, uint32_t words, bool as_error) {
  const log::Severity severity = as_error ? log::Severity::kError : log::Severity::kAlways;
  char line[128];
  std::snprintf(line, sizeof line,
                "  eax %08X ecx %08X edx %08X ebx %08X esp %08X ebp %08X esi %08X edi %08X",
                ctx.eax, ctx.ecx, ctx.edx, ctx.ebx, ctx.esp, ctx.ebp, ctx.esi, ctx.edi);
  log::Write(severity, "%s", line);

  if (mem == nullptr) return;
  const uint32_t code_start = CodeStart();
  const uint32_t code_end = CodeEnd();
  for (uint32_t i = 0; i < words; ++i) {
    // The word must lie whole in the space and in committed pages.
    const uint64_t a = uint64_t{ctx.esp} + 4ull * i;
    // The 64-bit sum shows the end of the space: esp FFFFFFFC with i = 1 gives 100000000 and ends
    // the loop, where 32 bits would wrap to 0.
    if (a + 4 > 0x100000000ull) break;
    const uint32_t at = static_cast<uint32_t>(a);
    if (!memory::IsCommitted(at) || !memory::IsCommitted(at + 3)) break;
    const uint32_t v = Load<uint32_t>(mem, at);
    if (v >= code_start && v < code_end) log::Write(severity, "  [esp+%03X] %08X", 4 * i, v);
  }
}

void NotePrivileged(X86Context& ctx, uint32_t address, const char* name) {
  if (std::strcmp(name, "in") == 0) ctx.eax = 0;
  PrivilegedNotes& notes = Notes();
  std::lock_guard<std::mutex> lock(notes.mutex);
  // The address alone is the key, so another instruction name at a noted address logs nothing.
  if (notes.addresses.insert(address).second) {
    log::Write(log::Severity::kWarn, "privileged instruction %s at %08X ignored", name, address);
  }
}

uint32_t Trace(const X86Context& ctx, const uint8_t* mem, uint32_t function,
               uint32_t return_address) {
  if (return_address != 0) {
    log::Write(log::Severity::kInfo, "trace %08X returned %08X to %08X", function, ctx.eax,
               return_address);
    return return_address;
  }
  // At entry esp points at the return address; the four words above it are where stack arguments
  // lie.
  uint32_t words[5];
  for (uint32_t i = 0; i < 5; ++i) words[i] = Load<uint32_t>(mem, ctx.esp + 4 * i);
  log::Write(log::Severity::kInfo, "trace %08X from %08X (%08X, %08X, %08X, %08X) ecx %08X",
             function, words[0], words[1], words[2], words[3], words[4], ctx.ecx);
  return words[0];
}

}  // namespace qv::dispatch
