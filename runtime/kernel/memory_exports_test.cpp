/*
 * Calls the memory exports directly as C++ functions and checks their results, the guest memory
 * they write and the lines they log. The fixture reserves the guest space and commits a scratch
 * area, where the tests place in/out words, records and section headers at separate offsets. Many
 * expected addresses are exact, so they depend on pools that start empty and on the order of calls
 * within a test. Buffers are often filled with a marker byte first, to show which bytes a call
 * wrote. The last test runs outside the fixture because it needs the guest space to be absent.
 */
#include "runtime/kernel/memory_exports.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "runtime/allocators.h"
#include "runtime/loaded_xbe.h"
#include "runtime/memory.h"
#include "runtime/status.h"

namespace qv::kernel::memory_exports_test {
namespace {

// Committed guest memory outside every pool, for the records the tests pass in.
constexpr uint32_t kScratch = 0x7F000000;

// Gives each test a reserved guest space, committed scratch memory and an Env pointing at them.
class MemoryExports : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(memory::Reserve());
    ASSERT_TRUE(memory::Commit(kScratch, 0x10000));
    // Set only after Reserve has succeeded, since the base is not known when g is constructed.
    g.mem = memory::Base();
    // Whatever an earlier test of this process published, no executable is at hand.
    boot::ClearLoadedXbeForTest();
  }
  static uint32_t Read(uint32_t address) { return Load<uint32_t>(memory::Base(), address); }
  static void Write(uint32_t address, uint32_t value) { Store(memory::Base(), address, value); }
  static uint8_t* Host(uint32_t address) { return memory::Base() + address; }
  // Address 0 makes a null out pointer, which some tests pass on purpose.
  static Out<u32> OutAt(uint32_t address) { return Out<u32>(memory::Base(), address); }
  template <class T>
  static T RecordAt(uint32_t address) {
    // The record is a view of guest memory: reading a field later shows what an export has written
    // since.
    return Deref(memory::Base(), Guest<T>{address});
  }

  // Must stay declared before g, which is initialized from it.
  X86Context ctx{};
  Env g{ctx, nullptr};
};

TEST_F(MemoryExports, PoolAndStackExportsReachTheirPools) {
  uint32_t a = kimpl_ExAllocatePool(g, 1);
  EXPECT_EQ(a, 0xB0000000u);
  // The first one-byte block took 16 bytes, so the second starts at 0xB0000010.
  EXPECT_EQ(kimpl_ExAllocatePoolWithTag(g, 1, 0x64636261), 0xB0000010u);
  EXPECT_EQ(kimpl_ExQueryPoolBlockSize(a), 16u);
  EXPECT_EQ(kimpl_MmQueryAllocationSize(a), 16u);
  EXPECT_EQ(kimpl_ExFreePool(a), 0u);
  // A freed block reports size 0, which is how the test sees that the free took place.
  EXPECT_EQ(kimpl_ExQueryPoolBlockSize(a), 0u);

  uint32_t s = kimpl_MmAllocateSystemMemory(g, 100, memory::kPageReadWrite);
  // The small blocks used part of the first page, so page alignment moves this one to 0xB0001000.
  EXPECT_EQ(s, 0xB0001000u);
  EXPECT_EQ(kimpl_MmFreeSystemMemory(s, 0x3000), 0x3000u);
  EXPECT_EQ(kimpl_MmFreeSystemMemory(s, 0x3000), 0x3000u);  // no longer allocated

  uint32_t top = kimpl_MmCreateKernelStack(0x3000, 0);
  // The returned address is the high end of the stack, so the usable pages lie below it.
  EXPECT_EQ(top, 0xD0020000u);
  EXPECT_EQ(kimpl_MmDeleteKernelStack(top, top - 0x10000), 0u);
  // The page just under the top is gone, so the delete did release the stack.
  EXPECT_FALSE(memory::IsCommitted(top - 0x1000));
}

TEST_F(MemoryExports, ContiguousExports) {
  // A size of zero still gets a page, the last one below 0x84000000.
  EXPECT_EQ(kimpl_MmAllocateContiguousMemory(g, 0), 0x83FFF000u);
  uint32_t low = kimpl_MmAllocateContiguousMemoryEx(g, 0x1000, 0, 0x00FFFFFF, 0, 4);
  // The limit 0x00FFFFFF makes physical 0x00FFF000 the highest page allowed, seen by the guest at
  // 0x80FFF000.
  EXPECT_EQ(low, 0x80FFF000u);
  EXPECT_EQ(kimpl_MmFreeContiguousMemory(low), 0u);
  // Getting the same address again proves that the free gave the page back.
  EXPECT_EQ(kimpl_MmAllocateContiguousMemoryEx(g, 0x1000, 0, 0x00FFFFFF, 0, 4), low);
}

TEST_F(MemoryExports, ClaimGpuInstanceMemoryReturnsTheEnd) {
  // A nonzero marker, so the zero read afterwards must come from the call.
  Write(kScratch, 0xFFFFFFFF);
  EXPECT_EQ(kimpl_MmClaimGpuInstanceMemory(g, 0x5000, OutAt(kScratch)), 0x83FFB000u + 0x5000u);
  EXPECT_EQ(Read(kScratch), 0u);
  // The null out pointer is accepted. The block goes right below the previous one, at 0x83FFA000,
  // and its end is 0x83FFB000.
  EXPECT_EQ(kimpl_MmClaimGpuInstanceMemory(g, 0x1000, OutAt(0)), 0x83FFA000u + 0x1000u);
  // Nothing claimed: no end to report.
  Write(kScratch, 0xFFFFFFFF);
  // 0x4000000 bytes are all 0x4000 physical pages, and the claims above already hold some of them.
  EXPECT_EQ(kimpl_MmClaimGpuInstanceMemory(g, 0x4000000, OutAt(kScratch)), 0u);
  EXPECT_EQ(Read(kScratch), 0u);
}

TEST_F(MemoryExports, AddressQueriesAndProtections) {
  // An address in the contiguous window loses its 0x80000000 offset, while a low address maps to
  // itself.
  EXPECT_EQ(kimpl_MmGetPhysicalAddress(0x80001000), 0x1000u);
  EXPECT_EQ(kimpl_MmGetPhysicalAddress(0x00400000), 0x00400000u);
  EXPECT_EQ(kimpl_MmIsAddressValid(0xF0000000), 1u);
  EXPECT_EQ(kimpl_MmIsAddressValid(kScratch), 1u);
  EXPECT_EQ(kimpl_MmIsAddressValid(0x20000), 0u);
  EXPECT_EQ(kimpl_MmQueryAddressProtect(0x12345678), 4u);
  EXPECT_EQ(kimpl_MmSetAddressProtect(kScratch, 0x1000, 1), 0u);
  EXPECT_EQ(kimpl_MmLockUnlockBufferPages(kScratch, 0x1000, 0), 0u);
  EXPECT_EQ(kimpl_MmLockUnlockPhysicalPage(0x1000, 1), 0u);
  EXPECT_EQ(kimpl_MmPersistContiguousMemory(0x80100000, 0x1000, 1), 0u);

  // Cleared first, so the 4 read back can only have been written by the call.
  Write(kScratch + 8, 0);
  EXPECT_EQ(kimpl_NtProtectVirtualMemory(kScratch, kScratch + 4, 1, OutAt(kScratch + 8)), 0u);
  EXPECT_EQ(Read(kScratch + 8), 4u);
  EXPECT_EQ(kimpl_NtProtectVirtualMemory(kScratch, kScratch + 4, 1, OutAt(0)), 0u);
}

TEST_F(MemoryExports, NtAllocateAndFreeVirtualMemory) {
  const uint32_t base = kScratch;
  const uint32_t size = kScratch + 4;
  // Base 0 lets the allocator choose the address, and the single byte asked for grows to 0x10000.
  Write(base, 0);
  Write(size, 1);
  EXPECT_EQ(kimpl_NtAllocateVirtualMemory(g, Guest<u32>{base}, 0, Guest<u32>{size},
                                          memory::kMemReserve | memory::kMemCommit, 4),
            0u);
  EXPECT_EQ(Read(base), 0x10000u);
  EXPECT_EQ(Read(size), 0x10000u);
  // The last page of the region 0x10000 to 0x1FFFF, so the commit covers the rounded size and not
  // just the first page.
  EXPECT_TRUE(memory::IsCommitted(0x1F000));

  // The base is not aligned and the size is zero: the call rounds down to 0x10000 and decommits
  // the whole region, then reports both values.
  Write(base, 0x10800);
  Write(size, 0);
  EXPECT_EQ(kimpl_NtFreeVirtualMemory(g, Guest<u32>{base}, Guest<u32>{size}, memory::kMemDecommit),
            0u);
  EXPECT_EQ(Read(base), 0x10000u);
  EXPECT_EQ(Read(size), 0x10000u);
  EXPECT_FALSE(memory::IsCommitted(0x10000));

  // Nothing is allocated at 0x20000, so the release fails and both words must keep these values.
  Write(base, 0x20000);
  Write(size, 0x1234);
  EXPECT_EQ(kimpl_NtFreeVirtualMemory(g, Guest<u32>{base}, Guest<u32>{size}, memory::kMemRelease),
            status::kMemoryNotAllocated);
  EXPECT_EQ(Read(base), 0x20000u);
  EXPECT_EQ(Read(size), 0x1234u);
}

TEST_F(MemoryExports, NtAllocateVirtualMemoryFailureWritesNothingAndWarns) {
  log::SetLevel(1);
  const uint32_t base = kScratch;
  const uint32_t size = kScratch + 4;
  Write(base, 0x00400000);
  // A size of zero is what makes the reservation fail.
  Write(size, 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(kimpl_NtAllocateVirtualMemory(g, Guest<u32>{base}, 0, Guest<u32>{size},
                                          memory::kMemReserve, 4),
            status::kInvalidParameter);
  std::string log = ::testing::internal::GetCapturedStderr();
  // The message shows the values as the caller passed them, with kMemReserve printed as type 2000.
  EXPECT_NE(log.find("NtAllocateVirtualMemory 00400000+0 type 2000 failed C000000D"),
            std::string::npos)
      << log;
  EXPECT_EQ(Read(base), 0x00400000u);
  EXPECT_EQ(Read(size), 0u);
}

TEST_F(MemoryExports, NtQueryVirtualMemory) {
  // The image ends at 0x37A0C0, which the allocator rounds up to 0x380000; the region size below
  // depends on it.
  memory::CommitImage(0x10000, 0x36A0C0);
  const uint32_t info = kScratch + 0x100;
  const auto record = RecordAt<MemoryInformationRecord>(info);
  // The address is rounded down to its page, 0x12000, and the region runs from there to the
  // image's end, giving 0x36E000 bytes.
  EXPECT_EQ(kimpl_NtQueryVirtualMemory(g, 0x12345, PointerTo(record)), 0u);
  EXPECT_EQ(record.base_address().Get(), 0x12000u);
  EXPECT_EQ(record.allocation_base().Get(), 0x10000u);
  EXPECT_EQ(record.allocation_protect().Get(), 4u);
  EXPECT_EQ(record.region_size().Get(), 0x380000u - 0x12000u);
  EXPECT_EQ(record.state().Get(), 0x1000u);
  EXPECT_EQ(record.protect().Get(), 4u);
  EXPECT_EQ(record.type().Get(), 0x20000u);

  // With the record full of 0xFF, a single byte written by the refused query would show.
  std::memset(Host(info), 0xFF, MemoryInformationRecord::kSize);
  EXPECT_EQ(kimpl_NtQueryVirtualMemory(g, 0x7FFE0000, PointerTo(record)),
            status::kInvalidParameter);
  for (uint32_t i = 0; i < MemoryInformationRecord::kSize; ++i) EXPECT_EQ(Host(info)[i], 0xFF);
}

TEST_F(MemoryExports, MmQueryStatistics) {
  memory::CommitImage(0x10000, 0x36A0C0);
  // One page from the system pool, counted below both as a pool page and as one page fewer
  // available.
  kimpl_ExAllocatePool(g, 0x1000);
  const uint32_t stats = kScratch + 0x200;
  const auto record = RecordAt<MemoryStatisticsRecord>(stats);

  std::memset(Host(stats), 0xAA, MemoryStatisticsRecord::kSize);
  // Four bytes short of the 36 required. The check loop starts at offset 4 because the length
  // itself was written here.
  record.length() = 32;
  EXPECT_EQ(kimpl_MmQueryStatistics(g, PointerTo(record)), status::kInvalidParameter);
  for (uint32_t i = 4; i < MemoryStatisticsRecord::kSize; ++i) EXPECT_EQ(Host(stats)[i], 0xAA);

  record.length() = 36;
  EXPECT_EQ(kimpl_MmQueryStatistics(g, PointerTo(record)), 0u);
  EXPECT_EQ(record.length().Get(), 36u);
  EXPECT_EQ(record.total_physical_pages().Get(), 0x4000u);
  // The image takes 0x370 pages and the pool one, leaving 0x3C8F of 0x4000.
  EXPECT_EQ(record.available_pages().Get(), 0x4000u - 0x370u - 1u);
  // Image pages alone, 0x370 of 0x1000 bytes; the pool page does not count as virtual memory.
  EXPECT_EQ(record.virtual_memory_bytes_committed().Get(), 0x370000u);
  EXPECT_EQ(record.virtual_memory_bytes_reserved().Get(), 0x370000u);
  EXPECT_EQ(record.cache_pages_committed().Get(), 0u);
  EXPECT_EQ(record.pool_pages_committed().Get(), 1u);
  EXPECT_EQ(record.stack_pages_committed().Get(), 0u);
  EXPECT_EQ(record.image_pages_committed().Get(), 0u);
}

// A section header planted in scratch memory, named ".text".
struct PlantedSection {
  // The 28-byte header ends well before the name at 0x500, so the two do not overlap.
  uint32_t header = kScratch + 0x400;
  uint32_t name = kScratch + 0x500;

  PlantedSection(uint32_t virtual_address, uint32_t virtual_size, uint32_t raw_address,
                 uint32_t raw_size) {
    const auto h = Deref(memory::Base(), Guest<XbeSectionHeader>{header});
    h.virtual_address() = virtual_address;
    h.virtual_size() = virtual_size;
    h.raw_address() = raw_address;
    h.raw_size() = raw_size;
    h.name_address() = name;
    // Zero marks the section as not loaded, so the next XeLoadSection fills it.
    h.reference_count() = 0;
    // Six bytes: five characters and the terminator that the loader's string read stops at.
    std::memcpy(memory::Base() + name, ".text", 6);
  }
  uint32_t count() const {
    return Deref(memory::Base(), Guest<XbeSectionHeader>{header}).reference_count();
  }
};

// The bytes run 1, 8, 15 and so on, modulo 256, so copied data differs from both a zero fill and
// the 0xEE filler.
std::vector<uint8_t> NumberedFile(size_t size) {
  std::vector<uint8_t> file(size);
  for (size_t i = 0; i < size; ++i) file[i] = static_cast<uint8_t>(i * 7 + 1);
  return file;
}

TEST_F(MemoryExports, XeLoadSectionCopiesOnceAndCounts) {
  // Static because the published image keeps pointers into this buffer, and it stays published
  // after the test body ends.
  static const std::vector<uint8_t> file = NumberedFile(0x1100);
  boot::SetLoadedXbe(boot::LoadedXbe{file.data(), file.data() + file.size(), {}});
  ASSERT_TRUE(memory::Commit(0x400000, 0x2000));
  std::memset(Host(0x400000), 0xEE, 0x2000);
  // Raw data ends at 0x100+0x1000, exactly the file's 0x1100 bytes, so the range check just
  // passes. The section is 0x800 bytes longer than its raw data, and that tail must be zero.
  PlantedSection section(0x400000, 0x1800, 0x100, 0x1000);

  log::SetLevel(1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(kimpl_XeLoadSection(g, Guest<XbeSectionHeader>{section.header}), 0u);
  EXPECT_EQ(std::memcmp(Host(0x400000), file.data() + 0x100, 0x1000), 0);
  for (uint32_t i = 0x1000; i < 0x1800; ++i) ASSERT_EQ(Host(0x400000)[i], 0) << i;
  EXPECT_EQ(Host(0x401800)[0], 0xEE);  // past the section

  // Changes one loaded byte; a second copy from the file would overwrite it.
  Host(0x400000)[0] = 0x55;
  EXPECT_EQ(kimpl_XeLoadSection(g, Guest<XbeSectionHeader>{section.header}), 0u);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Host(0x400000)[0], 0x55);
  EXPECT_EQ(section.count(), 2u);
  size_t first = log.find("XeLoadSection .text at 00400000");
  EXPECT_NE(first, std::string::npos) << log;
  // The second load only counted, so it logged nothing.
  EXPECT_EQ(log.find("XeLoadSection", first + 1), std::string::npos) << log;

  EXPECT_EQ(kimpl_XeUnloadSection(g, Guest<XbeSectionHeader>{section.header}), 0u);
  EXPECT_EQ(kimpl_XeUnloadSection(g, Guest<XbeSectionHeader>{section.header}), 0u);
  // Two loads allow two unloads; the third finds the count at zero and is refused.
  EXPECT_EQ(kimpl_XeUnloadSection(g, Guest<XbeSectionHeader>{section.header}),
            status::kInvalidParameter);
  EXPECT_EQ(section.count(), 0u);
  // The memory outlives the last unload.
  EXPECT_TRUE(memory::IsCommitted(0x400000));
}

TEST_F(MemoryExports, XeLoadSectionWithoutTheFileOnlyZeroFills) {
  // The first page committed and dirty already, the second committed by the load.
  ASSERT_TRUE(memory::Commit(0x400000, 0x1000));
  std::memset(Host(0x400000), 0xEE, 0x1000);
  // The 0x1800 bytes reach into the page at 0x401000, which the load has to commit itself. No
  // executable is published, so nothing is copied.
  PlantedSection section(0x400000, 0x1800, 0x100, 0x1000);
  EXPECT_EQ(kimpl_XeLoadSection(g, Guest<XbeSectionHeader>{section.header}), 0u);
  EXPECT_TRUE(memory::IsCommitted(0x401000));
  for (uint32_t i = 0; i < 0x1800; ++i) ASSERT_EQ(Host(0x400000)[i], 0) << i;
  // A load without file data still counts as a load.
  EXPECT_EQ(section.count(), 1u);
}

TEST_F(MemoryExports, XeLoadSectionFromAShortFileOnlyZeroFills) {
  static const std::vector<uint8_t> file = NumberedFile(0x1000);
  boot::SetLoadedXbe(boot::LoadedXbe{file.data(), file.data() + file.size(), {}});
  ASSERT_TRUE(memory::Commit(0x400000, 0x1000));
  std::memset(Host(0x400000), 0xEE, 0x1000);
  // The raw range ends at 0x1100, past the file's 0x1000 bytes, so the copy is skipped and the
  // zero fill stays.
  PlantedSection section(0x400000, 0x800, 0x100, 0x1000);
  EXPECT_EQ(kimpl_XeLoadSection(g, Guest<XbeSectionHeader>{section.header}), 0u);
  for (uint32_t i = 0; i < 0x800; ++i) ASSERT_EQ(Host(0x400000)[i], 0) << i;
}

TEST_F(MemoryExports, XeLoadSectionAtTheTopStopsAt4GB) {
  static const std::vector<uint8_t> file = NumberedFile(0x4000);
  boot::SetLoadedXbe(boot::LoadedXbe{file.data(), file.data() + file.size(), {}});
  // Only 0x1000 of the 0x3000 bytes fit below 4 GB, so the fill and the copy both stop after one
  // page.
  PlantedSection section(0xFFFFF000, 0x3000, 0, 0x3000);
  EXPECT_EQ(kimpl_XeLoadSection(g, Guest<XbeSectionHeader>{section.header}), 0u);
  EXPECT_TRUE(memory::IsCommitted(0xFFFFF000));
  EXPECT_EQ(std::memcmp(Host(0xFFFFF000), file.data(), 0x1000), 0);
}

// Without the guest space every commit fails; a host buffer stands in for guest memory, so
// that what the load would write is seen instead of faulting.
TEST(XeLoadSectionCommitFailure, GivesNoMemoryAndWritesNothing) {
  // A fixture test run earlier in the same process would have reserved the space, and the commit
  // could then succeed.
  if (memory::Base() != nullptr) GTEST_SKIP() << "needs a process without the guest space";
  static const std::vector<uint8_t> file = NumberedFile(0x2000);
  boot::SetLoadedXbe(boot::LoadedXbe{file.data(), file.data() + file.size(), {}});
  // Big enough for the header, the name and the section's range at 0x1000 to 0x1FFF, with 0xEE to
  // reveal any write.
  std::vector<uint8_t> space(0x3000, 0xEE);
  constexpr uint32_t kHeader = 0x100, kName = 0x200;
  const auto h = Deref(space.data(), Guest<XbeSectionHeader>{kHeader});
  h.virtual_address() = 0x1000;
  h.virtual_size() = 0x1000;
  h.raw_address() = 0;
  h.raw_size() = 0x1000;
  h.name_address() = kName;
  h.reference_count() = 0;
  std::memcpy(space.data() + kName, ".text", 6);
  X86Context ctx{};
  // The Env points at the buffer, while memory::Commit still acts on the guest space that was
  // never reserved.
  Env g{ctx, space.data()};
  log::SetLevel(1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(kimpl_XeLoadSection(g, Guest<XbeSectionHeader>{kHeader}), status::kNoMemory);
  const std::string log = ::testing::internal::GetCapturedStderr();
  for (uint32_t i = 0x1000; i < 0x2000; ++i) ASSERT_EQ(space[i], 0xEE) << i;
  // The count stays zero, so a later call would try the load again.
  EXPECT_EQ(u32{h.reference_count()}, 0u);
  // The line that announces a load must not appear for one that failed.
  EXPECT_EQ(log.find("XeLoadSection .text"), std::string::npos) << log;
}

}  // namespace
}  // namespace qv::kernel::memory_exports_test
