/*
 * Fills the slots of the kernel exports, each with a host function or a block of guest memory, and
 * answers queries about them. Registrations take the table's mutex, and a bad one does not stop
 * the program: its fault is kept as text until CheckRegistrations logs it and returns false. The
 * queries read the slots without the mutex, so registration must be over before other threads use
 * them.
 */
#include "runtime/exports.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "runtime/guest_view.h"
#include "runtime/trap.h"

namespace qv::exports {
namespace {

// The mutex also guards writes to the slots, which live outside this struct.
struct Table {
  std::mutex mutex;
  uint32_t next_data = kDataRegionStart;
  std::vector<std::string> faults;
};

// Made on first use by whichever static initialiser comes first, and never destroyed.
Table& GetTable() {
  static auto* table = new Table();
  return *table;
}

// The caller holds the table's mutex. A line longer than 255 characters is cut.
template <class... Args>
void Fault(Table& table, const char* format, Args... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  table.faults.emplace_back(line);
}

bool InRange(Table& table, uint32_t ordinal, const char* name) {
  if (ordinal < kSlotCount) return true;
  Fault(table, "exports: ordinal %u (%s) out of range", ordinal, name);
  return false;
}

// A slot takes one function, or one data block; the first registration stays.
void Enter(Table& table, uint32_t ordinal, const char* name, HostFunction function) {
  if (!InRange(table, ordinal, name)) return;
  detail::Slot& slot = detail::g_slots[ordinal];
  if (slot.function != nullptr || slot.data_address != 0) {
    Fault(table, "exports: ordinal %u registered twice (%s, %s)", ordinal, slot.name, name);
    return;
  }
  // The pointer is kept, not the text, so the name must outlive the slot.
  slot.name = name;
  slot.function = function;
}

// Registering a data block again is no fault: it gives the first block's address and ignores the
// new name and size. 0 means failure.
uint32_t EnterData(Table& table, uint32_t ordinal, const char* name, uint32_t size) {
  if (!InRange(table, ordinal, name)) return 0;
  detail::Slot& slot = detail::g_slots[ordinal];
  if (slot.function != nullptr) {
    Fault(table, "exports: ordinal %u registered twice (%s, %s)", ordinal, slot.name, name);
    return 0;
  }
  if (slot.data_address == 0) {
    // Both start and size are rounded up to 16: a block of 20 bytes moves the next free address on
    // by 32.
    const uint32_t address = (table.next_data + 15) & ~15u;
    table.next_data = address + ((size + 15) & ~15u);
    slot.name = name;
    slot.data_address = address;
  }
  return slot.data_address;
}

}  // namespace

Registration::Registration(std::initializer_list<Export> exports) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (const Export& e : exports) Enter(table, e.ordinal, e.name, e.function);
}

DataRegistration::DataRegistration(std::initializer_list<DataExport> exports) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (const DataExport& e : exports) EnterData(table, e.ordinal, e.name, e.size);
}

void Register(std::string_view name, HostFunction function) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  const uint32_t ordinal = FindOrdinal(name);
  if (ordinal == 0) {
    // A string view need not end in a null character, which %s requires.
    const std::string text(name);
    Fault(table, "exports: unknown export name %s", text.c_str());
    return;
  }
  // Stores the table's own name, since the caller's view may not last.
  Enter(table, ordinal, kKernelNames[ordinal], function);
}

void RegisterTestExport(uint32_t ordinal, const char* name, HostFunction function) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Enter(table, ordinal, name, function);
}

uint32_t RegisterData(uint32_t ordinal, const char* name, uint32_t size) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  return EnterData(table, ordinal, name, size);
}

bool CheckRegistrations() {
  std::vector<std::string> faults;
  {
    Table& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Copied so that logging happens without the lock. The faults stay in the table, so a second
    // call fails again.
    faults = table.faults;
  }
  for (const std::string& fault : faults) {
    log::Write(log::Severity::kError, "%s", fault.c_str());
  }
  return faults.empty();
}

void ResetRegistrationFaultsForTest() {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.faults.clear();
}

uint32_t DataAddress(uint32_t ordinal) {
  return ordinal < kSlotCount ? detail::g_slots[ordinal].data_address : 0;
}

bool IsImplemented(uint32_t ordinal) {
  return ordinal < kSlotCount && (detail::g_slots[ordinal].function != nullptr ||
                                  detail::g_slots[ordinal].data_address != 0);
}

// A registered name goes before the kernel's own, and the result is never null for an ordinal out
// of range.
const char* Name(uint32_t ordinal) {
  if (ordinal < kSlotCount && detail::g_slots[ordinal].name != nullptr) {
    return detail::g_slots[ordinal].name;
  }
  if (ordinal >= 1 && ordinal <= kLastKernelOrdinal) return kKernelNames[ordinal];
  return "?";
}

// Must be entered with the return address still on top of the guest stack, as the trap is reported
// there.
void Unimplemented(X86Context& ctx, uint8_t* mem, uint32_t ordinal) {
  const uint32_t return_address = Load<uint32_t>(mem, ctx.esp);
  log::Write(log::Severity::kError, "kernel export %u (%s) is not implemented, return address %08X",
             ordinal, Name(ordinal), return_address);
  dispatch::GuestTrap(ctx, mem, return_address, "unimplemented kernel export");
}

}  // namespace qv::exports
