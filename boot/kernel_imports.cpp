/*
 * Replaces the ordinals in a guest thunk table with callable or readable addresses, in place.
 */
#include "boot/kernel_imports.h"

#include "base/log.h"
#include "runtime/exports.h"
#include "runtime/guest_view.h"

namespace qv::boot {

uint32_t ResolveKernelImports(uint8_t* mem, uint32_t thunk_table, uint32_t image_end) {
  uint32_t missing = 0;
  // The 64-bit cursor keeps at + 4 from wrapping near the top of the address space.
  for (uint64_t at = thunk_table; at + 4 <= image_end; at += 4) {
    const uint32_t entry = Load<uint32_t>(mem, static_cast<uint32_t>(at));
    if (entry == 0) break;
    // Drops the ordinal flag: 0x80000181 is ordinal 385.
    const uint32_t ordinal = entry & 0x7FFFFFFF;
    // A data export wins; 0 means that the ordinal isn't one.
    uint32_t address = exports::DataAddress(ordinal);
    if (address == 0) address = exports::ThunkAddress(ordinal);
    Store(mem, static_cast<uint32_t>(at), address);
    if (!exports::IsImplemented(ordinal)) {
      log::Write(log::Severity::kWarn, "boot: kernel import %u (%s) has no implementation", ordinal,
                 exports::Name(ordinal));
      ++missing;
    }
  }
  log::Write(log::Severity::kInfo, "boot: kernel imports resolved, %u missing", missing);
  return missing;
}

}  // namespace qv::boot
