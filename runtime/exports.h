#pragma once
// The kernel's export table: 400 slots by ordinal, each with a name, a host function for
// a function export and a guest block for a data export. The game reaches a function
// export by ordinal or through its pseudo-address 0xFE000000 + 4 x ordinal.

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "runtime/call_shape.h"
#include "runtime/kernel_names.h"
#include "runtime/x86_context.h"

namespace qv::exports {

constexpr uint32_t kSlotCount = 400;
constexpr uint32_t kThunkBase = 0xFE000000;
constexpr uint32_t kDataRegionStart = 0x80001000;

// A function export of the console kernel, named as the kernel names it; the ordinal is
// looked up when the program is built.
struct Export {
  uint32_t ordinal;
  const char* name;
  HostFunction function;

  consteval Export(const char* kernel_name, HostFunction host_function)
      : ordinal(OrdinalOf(kernel_name)), name(kernel_name), function(host_function) {}

  // An export at an ordinal above the kernel's, for test images.
  static constexpr Export ForTest(uint32_t ordinal, const char* name, HostFunction function) {
    return Export(ordinal, name, function);
  }

 private:
  constexpr Export(uint32_t slot, const char* kernel_name, HostFunction host_function)
      : ordinal(slot), name(kernel_name), function(host_function) {}
};

// A data export of the console kernel by name, with its block's size in bytes.
struct DataExport {
  uint32_t ordinal;
  const char* name;
  uint32_t size;

  consteval DataExport(const char* kernel_name, uint32_t block_size)
      : ordinal(OrdinalOf(kernel_name)), name(kernel_name), size(block_size) {}
};

// Enters its exports in the table when constructed; meant for namespace-scope objects:
//   const exports::Registration kExports{QV_EXPORT(Stdcall, NtSetEvent)};
// A fault (an ordinal out of range, a slot registered twice) is kept for
// CheckRegistrations, as nothing can report it while static initialisers run.
class Registration {
 public:
  Registration(std::initializer_list<Export> exports);
};

// Reserves the data blocks in list order, which fixes their addresses.
class DataRegistration {
 public:
  DataRegistration(std::initializer_list<DataExport> exports);
};

// The export of a kernel name known only at run time; an unknown name is a fault.
void Register(std::string_view name, HostFunction function);
// An export at an ordinal of a test's choosing (above the kernel's), checked as any other.
void RegisterTestExport(uint32_t ordinal, const char* name, HostFunction function);
// Reserves a block of the data-export region once per ordinal and gives its address; a
// second registration of the ordinal gives the first address and changes nothing. An
// ordinal out of range or of a function export is a fault, and gives 0.
uint32_t RegisterData(uint32_t ordinal, const char* name, uint32_t size);

// Logs each registration fault at error level; false when there was one.
bool CheckRegistrations();
void ResetRegistrationFaultsForTest();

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

// One kernel export, registered under its name: QV_EXPORT(Stdcall, NtSetEvent) is
// Stdcall<kimpl_NtSetEvent, Entry::kRuntime> under "NtSetEvent".
#define QV_EXPORT(adapter, name) \
  ::qv::exports::Export(#name, adapter<kimpl_##name, ::qv::Entry::kRuntime>)
// The same for the few exports that skip the gate check.
#define QV_EXPORT_NO_GATE(adapter, name) \
  ::qv::exports::Export(#name, adapter<kimpl_##name, ::qv::Entry::kRuntimeNoGate>)
// An export served by the function of another: QV_EXPORT_AS(Stdcall,
// RtlEnterCriticalSectionAndRegion, RtlEnterCriticalSection).
#define QV_EXPORT_AS(adapter, name, function) \
  ::qv::exports::Export(#name, adapter<kimpl_##function, ::qv::Entry::kRuntime>)
