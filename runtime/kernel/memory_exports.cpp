/*
 * Answers guest memory calls by passing them to the allocators in memory::, and adds what belongs
 * to the call itself: default ranges and alignments, in/out values and status codes. No state is
 * kept here; it lives in the allocators and in guest records, such as a section's reference count.
 * The virtual-memory calls read their in/out words, run the allocator on local copies and write
 * back on success. Loading a section also draws on the published executable image. The table at
 * the end registers the functions under stdcall.
 */
#include "runtime/kernel/memory_exports.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/log.h"
#include "runtime/allocators.h"
#include "runtime/calling.h"
#include "runtime/exports.h"
#include "runtime/guest_strings.h"
#include "runtime/loaded_xbe.h"
#include "runtime/memory.h"
#include "runtime/status.h"

namespace qv::kernel {
namespace {

// MmQueryStatistics accepts this length and no other, 36 bytes.
constexpr u32 kStatisticsLength = MemoryStatisticsRecord::kSize;
constexpr u32 kSectionNameLimit = 4096;

}  // namespace

u32 kimpl_ExAllocatePool(Env& g, u32 size) {
  // The alignment is 16, so two one-byte blocks taken in a row lie 16 bytes apart.
  return memory::AllocateSystem(g.mem, size, 16);
}

// The tag is dropped: tagged and untagged blocks share one pool, and ExFreePool releases either.
u32 kimpl_ExAllocatePoolWithTag(Env& g, u32 size, u32 /*tag*/) {
  return memory::AllocateSystem(g.mem, size, 16);
}

u32 kimpl_ExFreePool(u32 address) {
  memory::FreeSystem(address);
  return 0;
}

u32 kimpl_ExQueryPoolBlockSize(u32 address) {
  return memory::AllocationSize(address);
}

u32 kimpl_MmAllocateContiguousMemory(Env& g, u32 size) {
  // The bounds 0 and 0xFFFFFFFF leave the physical range open, and no alignment is asked for.
  return memory::AllocateContiguous(g.mem, size, 0, 0xFFFFFFFF, 0);
}

u32 kimpl_MmAllocateContiguousMemoryEx(Env& g, u32 size, u32 lowest_physical, u32 highest_physical,
                                       u32 alignment, u32 /*protection*/) {
  return memory::AllocateContiguous(g.mem, size, lowest_physical, highest_physical, alignment);
}

u32 kimpl_MmAllocateSystemMemory(Env& g, u32 size, u32 /*protection*/) {
  // Same pool as ExAllocatePool, but on a page boundary: after small blocks at 0xB0000000, the
  // next system block starts at 0xB0001000.
  return memory::AllocateSystem(g.mem, size, memory::kPageSize);
}

u32 kimpl_MmClaimGpuInstanceMemory(Env& g, u32 size, Out<u32> padding_bytes) {
  // Set before the allocation, so the caller reads zero padding even when the claim fails.
  padding_bytes.Set(0);
  u32 start = memory::AllocateContiguous(g.mem, size, 0, 0xFFFFFFFF, memory::kPageSize);
  // Nothing claimed has no end: the size alone would read as a valid address.
  if (start == 0) return 0;
  // The caller gets the end of the block, not its start: 0x5000 bytes at 0x83FFB000 give
  // 0x84000000.
  return start + size;
}

u32 kimpl_MmCreateKernelStack(u32 size, u32 /*debugger_thread*/) {
  return memory::CreateKernelStack(size);
}

u32 kimpl_MmDeleteKernelStack(u32 stack_base, u32 /*stack_limit*/) {
  memory::DeleteKernelStack(stack_base);
  return 0;
}

u32 kimpl_MmFreeContiguousMemory(u32 address) {
  memory::FreeContiguous(address);
  return 0;
}

u32 kimpl_MmFreeSystemMemory(u32 address, u32 size) {
  // The size plays no part in the free; it is handed back even if the address is no longer
  // allocated.
  memory::FreeSystem(address);
  return size;
}

u32 kimpl_MmGetPhysicalAddress(u32 address) {
  return memory::VirtualToPhysical(address);
}

u32 kimpl_MmIsAddressValid(u32 address) {
  return memory::IsCommitted(address) ? 1 : 0;
}

// Keeps no lock state: this call, the physical-page one and the persist call accept any arguments
// and answer 0.
u32 kimpl_MmLockUnlockBufferPages(u32 /*address*/, u32 /*size*/, u32 /*unlock*/) {
  return 0;
}

u32 kimpl_MmLockUnlockPhysicalPage(u32 /*physical_address*/, u32 /*unlock*/) {
  return 0;
}

u32 kimpl_MmPersistContiguousMemory(u32 /*address*/, u32 /*size*/, u32 /*persist*/) {
  return 0;
}

u32 kimpl_MmQueryAddressProtect(u32 /*address*/) {
  // The same answer for every address, matching the old protection that NtProtectVirtualMemory
  // reports. MmSetAddressProtect records nothing that could change it.
  return memory::kPageReadWrite;
}

u32 kimpl_MmQueryAllocationSize(u32 address) {
  return memory::AllocationSize(address);
}

u32 kimpl_MmQueryStatistics(Env& g, Guest<MemoryStatisticsRecord> statistics) {
  const MemoryStatisticsRecord record = g[statistics];
  // Checked before the first write, so a record of the wrong length is left as the caller had it.
  if (record.length() != kStatisticsLength) return status::kInvalidParameter;
  memory::MemoryStatistics stats = memory::Statistics();
  // The allocator counts pages and the record wants bytes: 0x370 pages of 0x1000 make 0x370000.
  u32 committed_bytes = stats.committed_virtual_pages * memory::kPageSize;
  record.total_physical_pages() = stats.total_pages;
  record.available_pages() = stats.available_pages;
  record.virtual_memory_bytes_committed() = committed_bytes;
  // Reserved repeats the committed figure; address space reserved but not committed is not counted
  // separately.
  record.virtual_memory_bytes_reserved() = committed_bytes;
  record.cache_pages_committed() = 0;
  record.pool_pages_committed() = stats.system_pages;
  record.stack_pages_committed() = 0;
  record.image_pages_committed() = 0;
  return status::kSuccess;
}

u32 kimpl_MmSetAddressProtect(u32 /*address*/, u32 /*size*/, u32 /*protection*/) {
  return 0;
}

u32 kimpl_NtAllocateVirtualMemory(Env& g, Guest<u32> base, u32 /*zero_bits*/, Guest<u32> size,
                                  u32 type, u32 protection) {
  u32 region_base = g[base];
  u32 region_size = g[size];
  // AllocateVirtual may change its base and size arguments, so the values asked for are kept for
  // the warning.
  u32 asked_base = region_base;
  u32 asked_size = region_size;
  u32 status = memory::AllocateVirtual(region_base, region_size, type, protection);
  if (status != status::kSuccess) {
    log::Write(log::Severity::kWarn, "NtAllocateVirtualMemory %08X+%X type %X failed %08X",
               asked_base, asked_size, type, status);
    return status;
  }
  // Reached on success alone. The guest sees the range actually given: base 0 and size 1 can come
  // back as 0x10000 and 0x10000.
  g[base] = region_base;
  g[size] = region_size;
  return status;
}

u32 kimpl_NtFreeVirtualMemory(Env& g, Guest<u32> base, Guest<u32> size, u32 type) {
  u32 region_base = g[base];
  u32 region_size = g[size];
  u32 status = memory::FreeVirtual(region_base, region_size, type);
  // On failure both guest words keep what the caller put there.
  if (status == status::kSuccess) {
    g[base] = region_base;
    g[size] = region_size;
  }
  return status;
}

u32 kimpl_NtProtectVirtualMemory(u32 /*base*/, u32 /*size*/, u32 /*new_protection*/,
                                 Out<u32> old_protection) {
  // No protection is changed, so the old one is reported as read-write whatever was set earlier.
  old_protection.Set(memory::kPageReadWrite);
  return 0;
}

u32 kimpl_NtQueryVirtualMemory(Env& g, u32 address, Guest<MemoryInformationRecord> information) {
  memory::VirtualInfo info;
  // The query comes before the record is touched, so a refused address leaves the guest's buffer
  // unchanged.
  if (!memory::QueryVirtual(address, info)) return status::kInvalidParameter;
  const MemoryInformationRecord record = g[information];
  record.base_address() = info.base;
  record.allocation_base() = info.allocation_base;
  record.allocation_protect() = info.allocation_protection;
  record.region_size() = info.region_size;
  record.state() = info.state;
  record.protect() = info.protection;
  record.type() = info.type;
  return status::kSuccess;
}

u32 kimpl_XeLoadSection(Env& g, Guest<XbeSectionHeader> section) {
  const XbeSectionHeader header = g[section];
  u32 count = header.reference_count();
  // Only the step from zero loads the contents. Later calls just raise the count, so changes the
  // guest made to the section survive.
  if (count == 0) {
    u32 address = header.virtual_address();
    u32 size = header.virtual_size();
    // A range the host cannot commit is not written: the zero-fill would fault the host.
    if (!memory::Commit(address, size)) return status::kNoMemory;
    // The header is guest data: the section's range stops at the top of the space.
    u64 length = std::min<u64>(size, memory::kSpaceSize - address);
    u8* target = g.mem + address;
    // Zeroing first covers the tail beyond the raw data, and the whole section when nothing is
    // copied.
    std::memset(target, 0, length);
    if (const boot::LoadedXbe* xbe = boot::GetLoadedXbe()) {
      // Held in 64 bits so that the sum of address and size below cannot wrap past 4 GB and pass
      // the check.
      u64 raw_address = header.raw_address();
      u64 raw_size = header.raw_size();
      u64 copied = std::min(length, raw_size);
      // The whole raw range must lie in the file, even when a shorter part would be copied. Raw
      // 0x100+0x1000 needs a file of at least 0x1100 bytes.
      if (copied != 0 && xbe->file_size() >= raw_address + raw_size) {
        std::memcpy(target, xbe->file_begin + raw_address, copied);
      }
    }
    std::string name = ReadGuestCString(g.mem, header.name_address(), kSectionNameLimit);
    log::Write(log::Severity::kInfo, "XeLoadSection %s at %08X", name.c_str(), address);
  }
  // Raised last, so a failed commit returns with the count still zero and the next call tries
  // again.
  header.reference_count() = count + 1;
  return 0;
}

u32 kimpl_XeUnloadSection(Env& g, Guest<XbeSectionHeader> section) {
  const XbeSectionHeader header = g[section];
  u32 count = header.reference_count();
  if (count == 0) return status::kInvalidParameter;
  // Unloading only lowers the count; the memory stays committed with its contents. After the count
  // reaches zero, the next load fills the section afresh.
  header.reference_count() = count - 1;
  return status::kSuccess;
}

namespace {

// Built during static initialization. Under stdcall the callee pops the arguments, so a function's
// parameters after Env must match the guest's stack order and number.
const exports::Registration kExports{
    QV_EXPORT(Stdcall, ExAllocatePool),
    QV_EXPORT(Stdcall, ExAllocatePoolWithTag),
    QV_EXPORT(Stdcall, ExFreePool),
    QV_EXPORT(Stdcall, ExQueryPoolBlockSize),
    QV_EXPORT(Stdcall, MmAllocateContiguousMemory),
    QV_EXPORT(Stdcall, MmAllocateContiguousMemoryEx),
    QV_EXPORT(Stdcall, MmAllocateSystemMemory),
    QV_EXPORT(Stdcall, MmClaimGpuInstanceMemory),
    QV_EXPORT(Stdcall, MmCreateKernelStack),
    QV_EXPORT(Stdcall, MmDeleteKernelStack),
    QV_EXPORT(Stdcall, MmFreeContiguousMemory),
    QV_EXPORT(Stdcall, MmFreeSystemMemory),
    QV_EXPORT(Stdcall, MmGetPhysicalAddress),
    QV_EXPORT(Stdcall, MmIsAddressValid),
    QV_EXPORT(Stdcall, MmLockUnlockBufferPages),
    QV_EXPORT(Stdcall, MmLockUnlockPhysicalPage),
    QV_EXPORT(Stdcall, MmPersistContiguousMemory),
    QV_EXPORT(Stdcall, MmQueryAddressProtect),
    QV_EXPORT(Stdcall, MmQueryAllocationSize),
    QV_EXPORT(Stdcall, MmQueryStatistics),
    QV_EXPORT(Stdcall, MmSetAddressProtect),
    QV_EXPORT(Stdcall, NtAllocateVirtualMemory),
    QV_EXPORT(Stdcall, NtFreeVirtualMemory),
    QV_EXPORT(Stdcall, NtProtectVirtualMemory),
    QV_EXPORT(Stdcall, NtQueryVirtualMemory),
    QV_EXPORT(Stdcall, XeLoadSection),
    QV_EXPORT(Stdcall, XeUnloadSection),
};

}  // namespace
}  // namespace qv::kernel
