// The memory-manager exports as the game reaches them: registered by ordinal and name,
// and called with the stdcall shape.

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "runtime/allocators.h"
#include "runtime/exports.h"
#include "runtime/status.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::kernel {
namespace {

TEST(MemoryExportTable, EveryExportIsRegisteredUnderItsOrdinalAndName) {
  const std::set<std::pair<uint32_t, std::string>> expected = {
      {14, "ExAllocatePool"},
      {15, "ExAllocatePoolWithTag"},
      {17, "ExFreePool"},
      {23, "ExQueryPoolBlockSize"},
      {165, "MmAllocateContiguousMemory"},
      {166, "MmAllocateContiguousMemoryEx"},
      {167, "MmAllocateSystemMemory"},
      {168, "MmClaimGpuInstanceMemory"},
      {169, "MmCreateKernelStack"},
      {170, "MmDeleteKernelStack"},
      {171, "MmFreeContiguousMemory"},
      {172, "MmFreeSystemMemory"},
      {173, "MmGetPhysicalAddress"},
      {174, "MmIsAddressValid"},
      {175, "MmLockUnlockBufferPages"},
      {176, "MmLockUnlockPhysicalPage"},
      {178, "MmPersistContiguousMemory"},
      {179, "MmQueryAddressProtect"},
      {180, "MmQueryAllocationSize"},
      {181, "MmQueryStatistics"},
      {182, "MmSetAddressProtect"},
      {184, "NtAllocateVirtualMemory"},
      {199, "NtFreeVirtualMemory"},
      {204, "NtProtectVirtualMemory"},
      {217, "NtQueryVirtualMemory"},
      {327, "XeLoadSection"},
      {328, "XeUnloadSection"},
  };
  ASSERT_EQ(expected.size(), 27u);
  for (const auto& [ordinal, name] : expected) {
    EXPECT_NE(exports::Function(ordinal), nullptr) << ordinal;
    EXPECT_EQ(std::string(exports::Name(ordinal)), name) << ordinal;
  }
  // The two memory-manager ordinals the runtime does not serve stay empty.
  EXPECT_EQ(exports::Function(177), nullptr);
  EXPECT_EQ(exports::Function(183), nullptr);
}

class MemoryExportCalls : public testing::GuestFixture {};

TEST_F(MemoryExportCalls, AnExportCalledByOrdinalPopsItsArgumentsAndSetsEax) {
  const CallShape two_words{Convention::kStdcall, Entry::kRuntime, ResultKind::kEax, 2, 0, true};
  // MmFreeSystemMemory answers its size argument whatever the address.
  const testing::CallResult freed =
      CallChecked(exports::Function(172), two_words, {0xB0001000, 0x3000});
  EXPECT_EQ(freed.eax, 0x3000u);

  const CallShape five_words{Convention::kStdcall, Entry::kRuntime, ResultKind::kEax, 5, 0, true};
  const uint32_t base = Plant<uint32_t>(0).address;
  const uint32_t size = Plant<uint32_t>(0).address;
  const testing::CallResult refused =
      CallChecked(exports::Function(184), five_words,
                  {base, 0, size, memory::kMemReserve, memory::kPageReadWrite});
  EXPECT_EQ(refused.eax, status::kInvalidParameter);
}

}  // namespace
}  // namespace qv::kernel
