#pragma once
// The memory-manager exports as typed operations: pools, contiguous, system and stack
// memory, the virtual-memory calls and sections loaded on demand, with the guest
// records they read and write in place.

#include <cstdint>
#include <cstring>

#include "runtime/memory.h"

namespace qv::kernel {

// A field of a guest record at a fixed offset, read and written in place without
// alignment assumptions. The address is summed in 64 bits, so a record at the top of
// the space reaches the guard after it, never wraps to address 0.
template <typename T, uint32_t kOffset>
class GuestField {
 public:
  static constexpr uint32_t kEnd = kOffset + sizeof(T);

  explicit GuestField(uint32_t record) : address_(uint64_t{record} + kOffset) {}
  T Load() const {
    T value;
    std::memcpy(&value, memory::Base() + address_, sizeof value);
    return value;
  }
  void Store(T value) const { std::memcpy(memory::Base() + address_, &value, sizeof value); }

 private:
  uint64_t address_;
};

// A single u32 that an export reads and writes through a guest pointer.
using GuestU32 = GuestField<uint32_t, 0>;

// Filled by NtQueryVirtualMemory.
struct MemoryInformationRecord {
  static constexpr uint32_t kSize = 28;
  uint32_t address;
  auto base_address() const { return GuestField<uint32_t, 0>(address); }
  auto allocation_base() const { return GuestField<uint32_t, 4>(address); }
  auto allocation_protect() const { return GuestField<uint32_t, 8>(address); }
  auto region_size() const { return GuestField<uint32_t, 12>(address); }
  auto state() const { return GuestField<uint32_t, 16>(address); }
  auto protect() const { return GuestField<uint32_t, 20>(address); }
  auto type() const { return GuestField<uint32_t, 24>(address); }
};
static_assert(decltype(MemoryInformationRecord{}.type())::kEnd == MemoryInformationRecord::kSize);

// Filled by MmQueryStatistics; the caller sets the length first.
struct MemoryStatisticsRecord {
  static constexpr uint32_t kSize = 36;
  uint32_t address;
  auto length() const { return GuestField<uint32_t, 0>(address); }
  auto total_physical_pages() const { return GuestField<uint32_t, 4>(address); }
  auto available_pages() const { return GuestField<uint32_t, 8>(address); }
  auto virtual_memory_bytes_committed() const { return GuestField<uint32_t, 12>(address); }
  auto virtual_memory_bytes_reserved() const { return GuestField<uint32_t, 16>(address); }
  auto cache_pages_committed() const { return GuestField<uint32_t, 20>(address); }
  auto pool_pages_committed() const { return GuestField<uint32_t, 24>(address); }
  auto stack_pages_committed() const { return GuestField<uint32_t, 28>(address); }
  auto image_pages_committed() const { return GuestField<uint32_t, 32>(address); }
};
static_assert(decltype(MemoryStatisticsRecord{}.image_pages_committed())::kEnd ==
              MemoryStatisticsRecord::kSize);

// The executable's section header as the section loader uses it.
struct XbeSectionHeader {
  static constexpr uint32_t kSize = 28;
  uint32_t address;
  auto virtual_address() const { return GuestField<uint32_t, 4>(address); }
  auto virtual_size() const { return GuestField<uint32_t, 8>(address); }
  auto raw_address() const { return GuestField<uint32_t, 12>(address); }
  auto raw_size() const { return GuestField<uint32_t, 16>(address); }
  auto name_address() const { return GuestField<uint32_t, 20>(address); }
  auto reference_count() const { return GuestField<uint32_t, 24>(address); }
};
static_assert(decltype(XbeSectionHeader{}.reference_count())::kEnd == XbeSectionHeader::kSize);

// Arguments in stack order; pointer arguments are guest addresses. Each returns eax.
uint32_t kimpl_ExAllocatePool(uint32_t size);
uint32_t kimpl_ExAllocatePoolWithTag(uint32_t size, uint32_t tag);
uint32_t kimpl_ExFreePool(uint32_t address);
uint32_t kimpl_ExQueryPoolBlockSize(uint32_t address);
uint32_t kimpl_MmAllocateContiguousMemory(uint32_t size);
uint32_t kimpl_MmAllocateContiguousMemoryEx(uint32_t size, uint32_t lowest_physical,
                                            uint32_t highest_physical, uint32_t alignment,
                                            uint32_t protection);
uint32_t kimpl_MmAllocateSystemMemory(uint32_t size, uint32_t protection);
uint32_t kimpl_MmClaimGpuInstanceMemory(uint32_t size, uint32_t padding_bytes);
uint32_t kimpl_MmCreateKernelStack(uint32_t size, uint32_t debugger_thread);
uint32_t kimpl_MmDeleteKernelStack(uint32_t stack_base, uint32_t stack_limit);
uint32_t kimpl_MmFreeContiguousMemory(uint32_t address);
uint32_t kimpl_MmFreeSystemMemory(uint32_t address, uint32_t size);
uint32_t kimpl_MmGetPhysicalAddress(uint32_t address);
uint32_t kimpl_MmIsAddressValid(uint32_t address);
uint32_t kimpl_MmLockUnlockBufferPages(uint32_t address, uint32_t size, uint32_t unlock);
uint32_t kimpl_MmLockUnlockPhysicalPage(uint32_t physical_address, uint32_t unlock);
uint32_t kimpl_MmPersistContiguousMemory(uint32_t address, uint32_t size, uint32_t persist);
uint32_t kimpl_MmQueryAddressProtect(uint32_t address);
uint32_t kimpl_MmQueryAllocationSize(uint32_t address);
uint32_t kimpl_MmQueryStatistics(uint32_t statistics);
uint32_t kimpl_MmSetAddressProtect(uint32_t address, uint32_t size, uint32_t protection);
uint32_t kimpl_NtAllocateVirtualMemory(uint32_t base, uint32_t zero_bits, uint32_t size,
                                       uint32_t type, uint32_t protection);
uint32_t kimpl_NtFreeVirtualMemory(uint32_t base, uint32_t size, uint32_t type);
uint32_t kimpl_NtProtectVirtualMemory(uint32_t base, uint32_t size, uint32_t new_protection,
                                      uint32_t old_protection);
uint32_t kimpl_NtQueryVirtualMemory(uint32_t address, uint32_t information);
uint32_t kimpl_XeLoadSection(uint32_t section);
uint32_t kimpl_XeUnloadSection(uint32_t section);

}  // namespace qv::kernel
