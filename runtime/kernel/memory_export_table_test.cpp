// The memory-manager exports as the game reaches them: called with the stdcall shape.

#include <cstdint>

#include <gtest/gtest.h>

#include "runtime/allocators.h"
#include "runtime/exports.h"
#include "runtime/status.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::kernel::memory_export_table_test {
namespace {

class MemoryExportCalls : public testing::GuestFixture {};

TEST_F(MemoryExportCalls, AnExportCalledByOrdinalPopsItsArgumentsAndSetsEax) {
  const CallShape two_words{Convention::kStdcall, Entry::kRuntime, ResultKind::kEax, 2, 0, true};
  // MmFreeSystemMemory answers its size argument whatever the address.
  const testing::CallResult freed = CallChecked(
      exports::Function(exports::OrdinalOf("MmFreeSystemMemory")), two_words, {0xB0001000, 0x3000});
  EXPECT_EQ(freed.eax, 0x3000u);

  const CallShape five_words{Convention::kStdcall, Entry::kRuntime, ResultKind::kEax, 5, 0, true};
  const uint32_t base = Plant<uint32_t>(0).address;
  const uint32_t size = Plant<uint32_t>(0).address;
  const testing::CallResult refused =
      CallChecked(exports::Function(exports::OrdinalOf("NtAllocateVirtualMemory")), five_words,
                  {base, 0, size, memory::kMemReserve, memory::kPageReadWrite});
  EXPECT_EQ(refused.eax, status::kInvalidParameter);
}

}  // namespace
}  // namespace qv::kernel::memory_export_table_test
