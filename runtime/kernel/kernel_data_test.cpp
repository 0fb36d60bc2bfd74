/*
 * Checks the data export blocks as a guest would see them: their addresses and names, the bytes
 * written at boot, the layout of a system time record, and the time values under both drivers.
 * Tests read guest memory through the fixture's helpers and work with raw ordinals and offsets, so
 * a changed field offset or block size shows up here. The lockstep test moves virtual time by
 * hand, while the last test puts a fake host clock under the real updater thread.
 */
#include "runtime/kernel/kernel_data.h"

#include <atomic>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/eventually.h"
#include "runtime/exports.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/kernel/wait.h"
#include "runtime/memory.h"

namespace qv::kernel::kernel_data_test {
namespace {

// One expected row: export number, name and guest address.
struct Block {
  uint32_t ordinal;
  const char* name;
  uint32_t address;
};

// Registration order and sizes rounded up to 16 give these addresses.
constexpr Block kBlocks[] = {
    {156, "KeTickCount", 0x80001000},
    {164, "LaunchDataPage", 0x80001010},
    {322, "XboxHardwareInfo", 0x80001020},
    {324, "XboxKrnlVersion", 0x80001030},
    {326, "XeImageFileName", 0x80001040},
    {41, "HalDiskModelNumber", 0x80001090},
    {42, "HalDiskSerialNumber", 0x800010D0},
    {40, "HalDiskCachePartitionCount", 0x80001100},
    {356, "HalBootSMCVideoMode", 0x80001110},
    {323, "XboxHDKey", 0x80001120},
    {325, "XboxSignatureKey", 0x80001130},
    {353, "XboxLANKey", 0x80001140},
    {354, "XboxAlternateSignatureKeys", 0x80001150},
    {355, "XePublicKeyData", 0x80001250},
    {16, "ExEventObjectType", 0x80001370},
    {71, "IoFileObjectType", 0x80001390},
    {259, "PsThreadObjectType", 0x800013B0},
    {357, "IdexChannelObject", 0x800013D0},
    {22, "ExMutantObjectType", 0x80001410},
    {30, "ExSemaphoreObjectType", 0x80001430},
    {31, "ExTimerObjectType", 0x80001450},
    {64, "IoCompletionObjectType", 0x80001470},
    {70, "IoDeviceObjectType", 0x80001490},
    {240, "ObDirectoryObjectType", 0x800014B0},
    {249, "ObSymbolicLinkObjectType", 0x800014D0},
    {88, "KdDebuggerEnabled", 0x800014F0},
    {89, "KdDebuggerNotPresent", 0x80001500},
    {120, "KeInterruptTime", 0x80001510},
    {154, "KeSystemTime", 0x80001520},
    {157, "KeTimeIncrement", 0x80001530},
    {321, "XboxEEPROMKey", 0x80001540},
};

// Needs no guest memory, since it looks up only the registration tables. Changing a size or the
// order moves the blocks behind it: XeImageFileName's 72 bytes round up to 80, which puts the next
// block at 0x80001040 + 0x50 = 0x80001090.
TEST(KernelDataRegistration, EveryBlockHasItsAddressAndName) {
  for (const Block& b : kBlocks) {
    EXPECT_EQ(exports::DataAddress(b.ordinal), b.address) << b.name;
    EXPECT_STREQ(exports::Name(b.ordinal), b.name);
    EXPECT_TRUE(exports::IsImplemented(b.ordinal)) << b.name;
  }
}

class KernelDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(memory::Reserve());
    mem = memory::Base();
  }
  uint32_t Word(uint32_t ordinal, uint32_t offset = 0) {
    return Load<uint32_t>(mem, exports::DataAddress(ordinal) + offset);
  }
  // Reads up to the first NUL, so a comparison with the result also proves that the terminator was
  // copied.
  std::string Text(uint32_t address) { return reinterpret_cast<const char*>(mem + address); }

  uint8_t* mem = nullptr;
};

TEST_F(KernelDataTest, TheBlocksHoldTheirContents) {
  InitKernelData();
  EXPECT_EQ(Word(164), 0u);
  EXPECT_EQ(Word(322), 0x20u);
  // Guest words are little-endian: the byte 0xD3 at +4 and 0xB1 at +5 read back as 0xB1D3, with
  // the two unused bytes zero.
  EXPECT_EQ(Word(322, 4), 0x0000B1D3u);
  EXPECT_EQ(Word(324), 0x00000001u);
  EXPECT_EQ(Word(324, 4), 0x000116CEu);  // 5838, then 1
  EXPECT_EQ(Word(40), 3u);
  EXPECT_EQ(Word(356), 0u);
  EXPECT_EQ(Word(88), 0u);
  // Only the first byte is stored at boot; reading the whole word shows that the other three are
  // zero.
  EXPECT_EQ(Word(89), 1u);
  EXPECT_EQ(Word(157), 10000u);

  struct Counted {
    uint32_t ordinal;
    uint16_t length;
    const char* text;
  };
  const Counted texts[] = {{326, 26, "\\Device\\CdRom0\\default.xbe"},
                           {41, 16, "RECOMP HARD DISK"},
                           {42, 16, "0000000000000000"}};
  for (const Counted& c : texts) {
    const uint32_t block = exports::DataAddress(c.ordinal);
    EXPECT_EQ(Load<uint16_t>(mem, block), c.length) << c.text;
    EXPECT_EQ(Load<uint16_t>(mem, block + 2), c.length + 1) << c.text;
    EXPECT_EQ(Load<uint32_t>(mem, block + 4), block + 8) << c.text;
    EXPECT_EQ(Text(block + 8), c.text);
  }

  const uint32_t idex = exports::DataAddress(357);
  // Both links, at +40 and +44, hold the address of the list head itself.
  EXPECT_EQ(Word(357, 40), idex + 40);
  EXPECT_EQ(Word(357, 44), idex + 40);
  for (uint32_t offset = 0; offset < 64; offset += 4) {
    if (offset != 40 && offset != 44) {
      EXPECT_EQ(Word(357, offset), 0u) << offset;
    }
  }
}

TEST_F(KernelDataTest, ASystemTimeRecordCarriesBothHighParts) {
  const uint32_t at = exports::DataAddress(kKeSystemTimeOrdinal);
  // The two halves differ in each byte, so swapped or misplaced words cannot pass.
  WriteSystemTime(mem, at, 0x0123456789ABCDEFll);
  EXPECT_EQ(Load<uint32_t>(mem, at), 0x89ABCDEFu);
  EXPECT_EQ(Load<uint32_t>(mem, at + 4), 0x01234567u);
  EXPECT_EQ(Load<uint32_t>(mem, at + 8), 0x01234567u);
}

TEST_F(KernelDataTest, InLockstepTheTimesFollowVirtualTime) {
  SetLockstepModeForTest(true);
  // 2,480,000 ns is 2.48 ms, which the tick count cuts down to 2.
  ResetLockstepForTest(2'480'000);
  ASSERT_TRUE(InitKernelData());
  EXPECT_EQ(Word(kKeTickCountOrdinal), 2u);
  // A yield advances virtual time by 20 us; the scheduler's step rewrites the times.
  ResetLockstepForTest(999'990);
  // The reset before this dropped the timer steps along with the participants, so the updater has
  // to be registered again. 999,990 ns is just short of 1 ms, hence 0.
  ASSERT_TRUE(InitKernelData());
  EXPECT_EQ(Word(kKeTickCountOrdinal), 0u);
  // Nobody holds the turn after the reset, so this registration takes it and entering does not
  // block.
  LockstepEnter(LockstepRegister("main"));
  // 999,990 + 20,000 = 1,019,990 ns, which crosses the first millisecond.
  LockstepYield();
  EXPECT_EQ(Word(kKeTickCountOrdinal), 1u);
  LockstepLeave();
  Locals() = ThreadLocals{};
  const uint64_t system = Word(kKeSystemTimeOrdinal) | uint64_t{Word(kKeSystemTimeOrdinal, 4)}
                                                           << 32;
  EXPECT_EQ(system, static_cast<uint64_t>(SystemTime()));
  EXPECT_EQ(Word(kKeSystemTimeOrdinal, 8), Word(kKeSystemTimeOrdinal, 4));
  // The mode is global to the process; left on, it would send later tests down the lockstep path
  // of InitKernelData.
  SetLockstepModeForTest(false);
}

std::atomic<int64_t> g_fake_host{5'000'000'000'000};  // well over an hour of uptime

int64_t FakeHost() {
  return g_fake_host.load();
}

TEST_F(KernelDataTest, TheUpdaterCountsFromItsOwnStart) {
  clock::SetHostSourceForTest(FakeHost);
  ASSERT_TRUE(InitKernelData());
  // The word at +4 of KeSystemTime is the last store of an update, so waiting for it means that
  // the tick count and interrupt time of the same update are in place.
  ASSERT_TRUE(qv::testing::Eventually([&] { return Word(kKeSystemTimeOrdinal, 4) != 0; }));
  EXPECT_EQ(Word(kKeInterruptTimeOrdinal), 0u) << "interrupt time starts near 0, not at uptime";
  EXPECT_EQ(Word(kKeInterruptTimeOrdinal, 4), 0u);
  EXPECT_EQ(Word(kKeTickCountOrdinal), 0u);

  // The updater sleeps in real time but compares fake times, so until this step its interval never
  // ends. 5,000,000 ns are then 5 ticks and 50,000 units of 100 ns.
  g_fake_host += 5'000'000;  // 5 ms
  ASSERT_TRUE(qv::testing::Eventually([&] { return Word(kKeTickCountOrdinal) == 5; }));
  ASSERT_TRUE(qv::testing::Eventually([&] { return Word(kKeInterruptTimeOrdinal) == 50'000; }));
}

}  // namespace
}  // namespace qv::kernel::kernel_data_test
