#pragma once
// The memory-manager exports as typed operations: pools, contiguous, system and stack
// memory, the virtual-memory calls and sections loaded on demand, with the guest
// records they read and write in place.

#include "runtime/calling.h"
#include "runtime/guest_view.h"

namespace qv::kernel {

// Filled by NtQueryVirtualMemory.
struct MemoryInformationRecord : GuestRecord<28> {
  auto base_address() const { return Field<u32, 0>(); }
  auto allocation_base() const { return Field<u32, 4>(); }
  auto allocation_protect() const { return Field<u32, 8>(); }
  auto region_size() const { return Field<u32, 12>(); }
  auto state() const { return Field<u32, 16>(); }
  auto protect() const { return Field<u32, 20>(); }
  auto type() const { return Field<u32, 24>(); }
};
static_assert(MemoryInformationRecord::kSize == 28);

// Filled by MmQueryStatistics; the caller sets the length first.
struct MemoryStatisticsRecord : GuestRecord<36> {
  auto length() const { return Field<u32, 0>(); }
  auto total_physical_pages() const { return Field<u32, 4>(); }
  auto available_pages() const { return Field<u32, 8>(); }
  auto virtual_memory_bytes_committed() const { return Field<u32, 12>(); }
  auto virtual_memory_bytes_reserved() const { return Field<u32, 16>(); }
  auto cache_pages_committed() const { return Field<u32, 20>(); }
  auto pool_pages_committed() const { return Field<u32, 24>(); }
  auto stack_pages_committed() const { return Field<u32, 28>(); }
  auto image_pages_committed() const { return Field<u32, 32>(); }
};
static_assert(MemoryStatisticsRecord::kSize == 36);

// The executable's section header as the section loader uses it.
struct XbeSectionHeader : GuestRecord<28> {
  auto virtual_address() const { return Field<u32, 4>(); }
  auto virtual_size() const { return Field<u32, 8>(); }
  auto raw_address() const { return Field<u32, 12>(); }
  auto raw_size() const { return Field<u32, 16>(); }
  auto name_address() const { return Field<u32, 20>(); }
  auto reference_count() const { return Field<u32, 24>(); }
};
static_assert(XbeSectionHeader::kSize == 28);

// Arguments in stack order; pointer arguments are guest addresses. Each returns eax.
u32 kimpl_ExAllocatePool(Env& g, u32 size);
u32 kimpl_ExAllocatePoolWithTag(Env& g, u32 size, u32 tag);
u32 kimpl_ExFreePool(u32 address);
u32 kimpl_ExQueryPoolBlockSize(u32 address);
u32 kimpl_MmAllocateContiguousMemory(Env& g, u32 size);
u32 kimpl_MmAllocateContiguousMemoryEx(Env& g, u32 size, u32 lowest_physical, u32 highest_physical,
                                       u32 alignment, u32 protection);
u32 kimpl_MmAllocateSystemMemory(Env& g, u32 size, u32 protection);
u32 kimpl_MmClaimGpuInstanceMemory(Env& g, u32 size, Out<u32> padding_bytes);
u32 kimpl_MmCreateKernelStack(u32 size, u32 debugger_thread);
u32 kimpl_MmDeleteKernelStack(u32 stack_base, u32 stack_limit);
u32 kimpl_MmFreeContiguousMemory(u32 address);
u32 kimpl_MmFreeSystemMemory(u32 address, u32 size);
u32 kimpl_MmGetPhysicalAddress(u32 address);
u32 kimpl_MmIsAddressValid(u32 address);
u32 kimpl_MmLockUnlockBufferPages(u32 address, u32 size, u32 unlock);
u32 kimpl_MmLockUnlockPhysicalPage(u32 physical_address, u32 unlock);
u32 kimpl_MmPersistContiguousMemory(u32 address, u32 size, u32 persist);
u32 kimpl_MmQueryAddressProtect(u32 address);
u32 kimpl_MmQueryAllocationSize(u32 address);
u32 kimpl_MmQueryStatistics(Env& g, Guest<MemoryStatisticsRecord> statistics);
u32 kimpl_MmSetAddressProtect(u32 address, u32 size, u32 protection);
u32 kimpl_NtAllocateVirtualMemory(Env& g, Guest<u32> base, u32 zero_bits, Guest<u32> size, u32 type,
                                  u32 protection);
u32 kimpl_NtFreeVirtualMemory(Env& g, Guest<u32> base, Guest<u32> size, u32 type);
u32 kimpl_NtProtectVirtualMemory(u32 base, u32 size, u32 new_protection, Out<u32> old_protection);
u32 kimpl_NtQueryVirtualMemory(Env& g, u32 address, Guest<MemoryInformationRecord> information);
// A section whose range the host cannot commit gives the no-memory status and is not
// written, its count kept, so that a later call may load it.
u32 kimpl_XeLoadSection(Env& g, Guest<XbeSectionHeader> section);
u32 kimpl_XeUnloadSection(Env& g, Guest<XbeSectionHeader> section);

}  // namespace qv::kernel
