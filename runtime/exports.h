#pragma once
// The kernel's export table: 400 slots by ordinal, each with a name, a host function for
// a function export and a guest block for a data export. The game reaches a function
// export by ordinal or through its pseudo-address 0xFE000000 + 4 x ordinal.

#include <cstdint>

#include "runtime/x86_context.h"

namespace qv::exports {

constexpr uint32_t kSlotCount = 400;
constexpr uint32_t kThunkBase = 0xFE000000;
constexpr uint32_t kDataRegionStart = 0x80001000;

// Stores the function export; the ordinal must be below 400.
void Register(uint32_t ordinal, const char* name, HostFunction function);
// Reserves a block of the data-export region once per ordinal and gives its address.
uint32_t RegisterData(uint32_t ordinal, const char* name, uint32_t size);

uint32_t DataAddress(uint32_t ordinal);
bool IsImplemented(uint32_t ordinal);
// The registered name, else the console kernel's name of the ordinal, else "?".
const char* Name(uint32_t ordinal);
constexpr uint32_t ThunkAddress(uint32_t ordinal) {
  return kThunkBase + 4 * ordinal;
}

// Logs "kernel export %u (%s) is not implemented, return address %08X" and traps at the
// return address on the guest stack.
[[noreturn]] void Unimplemented(X86Context& ctx, uint8_t* mem, uint32_t ordinal);

namespace detail {
struct Slot {
  const char* name;
  HostFunction function;
  uint32_t data_address;
};
// Zero before any static initialiser runs, so registration order does not matter.
inline constinit Slot g_slots[kSlotCount]{};
}  // namespace detail

// The function export of the ordinal, or null.
inline HostFunction Function(uint32_t ordinal) {
  return ordinal < kSlotCount ? detail::g_slots[ordinal].function : nullptr;
}

// A call by ordinal after the caller pushed its arguments and return address; the export
// pops them itself.
inline void Call(X86Context& ctx, uint8_t* mem, uint32_t ordinal) {
  if (HostFunction function = Function(ordinal)) return function(ctx, mem);
  Unimplemented(ctx, mem, ordinal);
}

}  // namespace qv::exports
