#pragma once
// Guest traps: the stop with a trap line, the guest registers and the likely return
// addresses on the guest stack; the one-time notes of ignored privileged instructions;
// call tracing; and the trap stubs that stand in the function table for addresses that
// hold no real function.

#include <cstdint>

#include "runtime/x86_context.h"

namespace qv::dispatch {

// Logs "guest trap at %08X: %s" with the registers and 64 stack words, flushes the log
// and raises a host breakpoint, which reaches the crash handling.
[[noreturn]] void GuestTrap(X86Context& ctx, const uint8_t* mem, uint32_t address,
                            const char* text);

// The register line and the stack words among the first `words` that lie in the image's
// code range, at error level or else at always level. Stops at uncommitted memory.
void DumpRegisters(const X86Context& ctx, const uint8_t* mem, uint32_t words, bool as_error);

// Logs the first time an address reports a privileged instruction that is skipped. An
// "in" reads as 0 in eax.
void NotePrivileged(X86Context& ctx, uint32_t address, const char* name);

// Call tracing: logs an entry (return address 0) or a return; gives the return address.
uint32_t Trace(const X86Context& ctx, const uint8_t* mem, uint32_t function,
               uint32_t return_address);

// An int3 byte that the function table lists as a function start.
template <uint32_t kAddress>
void Int3Stub(X86Context& ctx, uint8_t* mem) {
  GuestTrap(ctx, mem, kAddress, "int3");
}

// A function the translation names but the image lacks, at pseudo-address 0xFFFF0000 + n.
template <uint32_t kNumber>
void MissingFunctionStub(X86Context& ctx, uint8_t* mem) {
  GuestTrap(ctx, mem, 0xFFFF0000u + kNumber, "not in this image");
}

}  // namespace qv::dispatch
