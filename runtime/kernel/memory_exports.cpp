#include "runtime/kernel/memory_exports.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/log.h"
#include "runtime/allocators.h"
#include "runtime/calling.h"
#include "runtime/exports.h"
#include "runtime/loaded_xbe.h"
#include "runtime/memory.h"
#include "runtime/status.h"

namespace qv::kernel {
namespace {

constexpr uint32_t kStatisticsLength = MemoryStatisticsRecord::kSize;
constexpr uint32_t kSectionNameLimit = 4096;

// A zero-terminated guest string of at most `limit` bytes; no commitment is checked,
// and the read stops at the top of the space.
std::string ReadGuestCString(uint32_t address, uint32_t limit) {
  if (address == 0 || limit == 0) return {};
  const char* at = reinterpret_cast<const char*>(memory::Base() + address);
  uint64_t available = std::min<uint64_t>(limit, memory::kSpaceSize - address);
  return std::string(at, std::find(at, at + available, '\0'));
}

}  // namespace

uint32_t kimpl_ExAllocatePool(uint32_t size) {
  return memory::AllocateSystem(memory::Base(), size, 16);
}

uint32_t kimpl_ExAllocatePoolWithTag(uint32_t size, uint32_t /*tag*/) {
  return memory::AllocateSystem(memory::Base(), size, 16);
}

uint32_t kimpl_ExFreePool(uint32_t address) {
  memory::FreeSystem(address);
  return 0;
}

uint32_t kimpl_ExQueryPoolBlockSize(uint32_t address) {
  return memory::AllocationSize(address);
}

uint32_t kimpl_MmAllocateContiguousMemory(uint32_t size) {
  return memory::AllocateContiguous(memory::Base(), size, 0, 0xFFFFFFFF, 0);
}

uint32_t kimpl_MmAllocateContiguousMemoryEx(uint32_t size, uint32_t lowest_physical,
                                            uint32_t highest_physical, uint32_t alignment,
                                            uint32_t /*protection*/) {
  return memory::AllocateContiguous(memory::Base(), size, lowest_physical, highest_physical,
                                    alignment);
}

uint32_t kimpl_MmAllocateSystemMemory(uint32_t size, uint32_t /*protection*/) {
  return memory::AllocateSystem(memory::Base(), size, memory::kPageSize);
}

uint32_t kimpl_MmClaimGpuInstanceMemory(uint32_t size, uint32_t padding_bytes) {
  if (padding_bytes != 0) GuestU32(padding_bytes).Store(0);
  uint32_t start =
      memory::AllocateContiguous(memory::Base(), size, 0, 0xFFFFFFFF, memory::kPageSize);
  // Nothing claimed has no end: the size alone would read as a valid address.
  if (start == 0) return 0;
  return start + size;
}

uint32_t kimpl_MmCreateKernelStack(uint32_t size, uint32_t /*debugger_thread*/) {
  return memory::CreateKernelStack(size);
}

uint32_t kimpl_MmDeleteKernelStack(uint32_t stack_base, uint32_t /*stack_limit*/) {
  memory::DeleteKernelStack(stack_base);
  return 0;
}

uint32_t kimpl_MmFreeContiguousMemory(uint32_t address) {
  memory::FreeContiguous(address);
  return 0;
}

uint32_t kimpl_MmFreeSystemMemory(uint32_t address, uint32_t size) {
  memory::FreeSystem(address);
  return size;
}

uint32_t kimpl_MmGetPhysicalAddress(uint32_t address) {
  return memory::VirtualToPhysical(address);
}

uint32_t kimpl_MmIsAddressValid(uint32_t address) {
  return memory::IsCommitted(address) ? 1 : 0;
}

uint32_t kimpl_MmLockUnlockBufferPages(uint32_t /*address*/, uint32_t /*size*/,
                                       uint32_t /*unlock*/) {
  return 0;
}

uint32_t kimpl_MmLockUnlockPhysicalPage(uint32_t /*physical_address*/, uint32_t /*unlock*/) {
  return 0;
}

uint32_t kimpl_MmPersistContiguousMemory(uint32_t /*address*/, uint32_t /*size*/,
                                         uint32_t /*persist*/) {
  return 0;
}

uint32_t kimpl_MmQueryAddressProtect(uint32_t /*address*/) {
  return memory::kPageReadWrite;
}

uint32_t kimpl_MmQueryAllocationSize(uint32_t address) {
  return memory::AllocationSize(address);
}

uint32_t kimpl_MmQueryStatistics(uint32_t statistics) {
  MemoryStatisticsRecord record{statistics};
  if (record.length().Load() != kStatisticsLength) return status::kInvalidParameter;
  memory::MemoryStatistics stats = memory::Statistics();
  uint32_t committed_bytes = stats.committed_virtual_pages * memory::kPageSize;
  record.total_physical_pages().Store(stats.total_pages);
  record.available_pages().Store(stats.available_pages);
  record.virtual_memory_bytes_committed().Store(committed_bytes);
  record.virtual_memory_bytes_reserved().Store(committed_bytes);
  record.cache_pages_committed().Store(0);
  record.pool_pages_committed().Store(stats.system_pages);
  record.stack_pages_committed().Store(0);
  record.image_pages_committed().Store(0);
  return status::kSuccess;
}

uint32_t kimpl_MmSetAddressProtect(uint32_t /*address*/, uint32_t /*size*/,
                                   uint32_t /*protection*/) {
  return 0;
}

uint32_t kimpl_NtAllocateVirtualMemory(uint32_t base, uint32_t /*zero_bits*/, uint32_t size,
                                       uint32_t type, uint32_t protection) {
  uint32_t region_base = GuestU32(base).Load();
  uint32_t region_size = GuestU32(size).Load();
  uint32_t asked_base = region_base;
  uint32_t asked_size = region_size;
  uint32_t status = memory::AllocateVirtual(region_base, region_size, type, protection);
  if (status != status::kSuccess) {
    log::Write(log::Severity::kWarn, "NtAllocateVirtualMemory %08X+%X type %X failed %08X",
               asked_base, asked_size, type, status);
    return status;
  }
  GuestU32(base).Store(region_base);
  GuestU32(size).Store(region_size);
  return status;
}

uint32_t kimpl_NtFreeVirtualMemory(uint32_t base, uint32_t size, uint32_t type) {
  uint32_t region_base = GuestU32(base).Load();
  uint32_t region_size = GuestU32(size).Load();
  uint32_t status = memory::FreeVirtual(region_base, region_size, type);
  if (status == status::kSuccess) {
    GuestU32(base).Store(region_base);
    GuestU32(size).Store(region_size);
  }
  return status;
}

uint32_t kimpl_NtProtectVirtualMemory(uint32_t /*base*/, uint32_t /*size*/,
                                      uint32_t /*new_protection*/, uint32_t old_protection) {
  if (old_protection != 0) GuestU32(old_protection).Store(memory::kPageReadWrite);
  return 0;
}

uint32_t kimpl_NtQueryVirtualMemory(uint32_t address, uint32_t information) {
  memory::VirtualInfo info;
  if (!memory::QueryVirtual(address, info)) return status::kInvalidParameter;
  MemoryInformationRecord record{information};
  record.base_address().Store(info.base);
  record.allocation_base().Store(info.allocation_base);
  record.allocation_protect().Store(info.allocation_protection);
  record.region_size().Store(info.region_size);
  record.state().Store(info.state);
  record.protect().Store(info.protection);
  record.type().Store(info.type);
  return status::kSuccess;
}

uint32_t kimpl_XeLoadSection(uint32_t section) {
  XbeSectionHeader header{section};
  uint32_t count = header.reference_count().Load();
  if (count == 0) {
    uint32_t address = header.virtual_address().Load();
    uint32_t size = header.virtual_size().Load();
    memory::Commit(address, size);
    // The header is guest data: the section's range stops at the top of the space.
    uint64_t length = std::min<uint64_t>(size, memory::kSpaceSize - address);
    uint8_t* target = memory::Base() + address;
    std::memset(target, 0, length);
    if (const boot::LoadedXbe* xbe = boot::GetLoadedXbe()) {
      uint64_t raw_address = header.raw_address().Load();
      uint64_t raw_size = header.raw_size().Load();
      uint64_t copied = std::min(length, raw_size);
      if (copied != 0 && xbe->file_size() >= raw_address + raw_size) {
        std::memcpy(target, xbe->file_begin + raw_address, copied);
      }
    }
    std::string name = ReadGuestCString(header.name_address().Load(), kSectionNameLimit);
    log::Write(log::Severity::kInfo, "XeLoadSection %s at %08X", name.c_str(), address);
  }
  header.reference_count().Store(count + 1);
  return 0;
}

uint32_t kimpl_XeUnloadSection(uint32_t section) {
  XbeSectionHeader header{section};
  uint32_t count = header.reference_count().Load();
  if (count == 0) return status::kInvalidParameter;
  header.reference_count().Store(count - 1);
  return status::kSuccess;
}

namespace {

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
