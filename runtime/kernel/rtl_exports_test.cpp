#include "runtime/kernel/rtl_exports.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/exports.h"
#include "runtime/kernel/testing/export_calls.h"
#include "runtime/memory.h"

namespace qv::kernel {
namespace {

struct Registered {
  uint32_t ordinal;
  const char* name;
};

// Every export of the runtime library, the interlocked and list operations, the status
// table and the cryptography, by ordinal.
constexpr Registered kRegistered[] = {
    {51, "InterlockedCompareExchange"},
    {52, "InterlockedDecrement"},
    {53, "InterlockedIncrement"},
    {54, "InterlockedExchange"},
    {55, "InterlockedExchangeAdd"},
    {56, "InterlockedFlushSList"},
    {57, "InterlockedPopEntrySList"},
    {58, "InterlockedPushEntrySList"},
    {232, "NtUserIoApcDispatcher"},
    {260, "RtlAnsiStringToUnicodeString"},
    {261, "RtlAppendStringToString"},
    {262, "RtlAppendUnicodeStringToString"},
    {263, "RtlAppendUnicodeToString"},
    {266, "RtlCaptureStackBackTrace"},
    {267, "RtlCharToInteger"},
    {268, "RtlCompareMemory"},
    {269, "RtlCompareMemoryUlong"},
    {270, "RtlCompareString"},
    {271, "RtlCompareUnicodeString"},
    {272, "RtlCopyString"},
    {273, "RtlCopyUnicodeString"},
    {274, "RtlCreateUnicodeString"},
    {275, "RtlDowncaseUnicodeChar"},
    {276, "RtlDowncaseUnicodeString"},
    {279, "RtlEqualString"},
    {280, "RtlEqualUnicodeString"},
    {281, "RtlExtendedIntegerMultiply"},
    {282, "RtlExtendedLargeIntegerDivide"},
    {283, "RtlExtendedMagicDivide"},
    {284, "RtlFillMemory"},
    {285, "RtlFillMemoryUlong"},
    {286, "RtlFreeAnsiString"},
    {287, "RtlFreeUnicodeString"},
    {288, "RtlGetCallersAddress"},
    {289, "RtlInitAnsiString"},
    {290, "RtlInitUnicodeString"},
    {292, "RtlIntegerToChar"},
    {293, "RtlIntegerToUnicodeString"},
    {296, "RtlLowerChar"},
    {298, "RtlMoveMemory"},
    {299, "RtlMultiByteToUnicodeN"},
    {300, "RtlMultiByteToUnicodeSize"},
    {301, "RtlNtStatusToDosError"},
    {307, "RtlUlongByteSwap"},
    {308, "RtlUnicodeStringToAnsiString"},
    {309, "RtlUnicodeStringToInteger"},
    {310, "RtlUnicodeToMultiByteN"},
    {311, "RtlUnicodeToMultiByteSize"},
    {313, "RtlUpcaseUnicodeChar"},
    {314, "RtlUpcaseUnicodeString"},
    {315, "RtlUpcaseUnicodeToMultiByteN"},
    {316, "RtlUpperChar"},
    {317, "RtlUpperString"},
    {318, "RtlUshortByteSwap"},
    {319, "RtlWalkFrameChain"},
    {320, "RtlZeroMemory"},
    {335, "XcSHAInit"},
    {336, "XcSHAUpdate"},
    {337, "XcSHAFinal"},
    {338, "XcRC4Key"},
    {339, "XcRC4Crypt"},
    {340, "XcHMAC"},
    {344, "XcVerifyPKCS1Signature"},
    {345, "XcModExp"},
    {346, "XcDESKeyParity"},
    {347, "XcKeyTable"},
    {349, "XcBlockCryptCBC"},
};

TEST(RuntimeLibraryExports, EveryOrdinalIsRegisteredWithItsName) {
  for (const Registered& r : kRegistered) {
    EXPECT_NE(exports::Function(r.ordinal), nullptr) << r.ordinal << " " << r.name;
    EXPECT_STREQ(exports::Name(r.ordinal), r.name) << r.ordinal;
  }
  // The Xc ordinals the console has but the runtime leaves out.
  for (uint32_t ordinal : {341u, 342u, 343u, 348u, 350u, 351u}) {
    EXPECT_EQ(exports::Function(ordinal), nullptr) << ordinal;
  }
}

class RtlMemory : public testing::ExportFixture {
 protected:
  // Sixteen planted bytes 0x00, 0x11, ... 0xFF.
  uint32_t PlantRamp() {
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(i * 0x11);
    return PlantBytes(bytes, 16);
  }
  std::vector<uint8_t> At(uint32_t address, uint32_t count) {
    return {mem + address, mem + address + count};
  }
};

TEST_F(RtlMemory, FillsChangeOnlyTheirRange) {
  struct Case {
    const char* name;
    uint32_t ordinal;
    uint32_t length;
    uint32_t value;
    std::vector<uint8_t> expected;  // bytes 0 to 9 of the ramp afterwards
  };
  const Case cases[] = {
      {"zero", 320, 3, 0, {0x00, 0x00, 0x00, 0x00, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}},
      {"fill low byte",
       284,
       4,
       0x1234,
       {0x00, 0x34, 0x34, 0x34, 0x34, 0x55, 0x66, 0x77, 0x88, 0x99}},
      {"ulong, 7 bytes: one word",
       285,
       7,
       0xA1B2C3D4,
       {0x00, 0xD4, 0xC3, 0xB2, 0xA1, 0x55, 0x66, 0x77, 0x88, 0x99}},
      {"ulong, 8 bytes",
       285,
       8,
       0x01020304,
       {0x00, 0x04, 0x03, 0x02, 0x01, 0x04, 0x03, 0x02, 0x01, 0x99}},
      {"ulong, 3 bytes: none",
       285,
       3,
       0x01020304,
       {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t ramp = PlantRamp();
    std::vector<uint32_t> args = {ramp + 1, c.length};
    if (c.ordinal != 320) args.push_back(c.value);
    EXPECT_EQ(Stdcall(c.ordinal, args).eax, 0u);
    EXPECT_EQ(At(ramp, 10), c.expected);
  }
}

TEST_F(RtlMemory, MoveHandlesOverlapBothWays) {
  const uint32_t up = PlantRamp();
  Stdcall(298, {up + 2, up, 6});
  EXPECT_EQ(At(up, 9),
            (std::vector<uint8_t>{0x00, 0x11, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x88}));
  const uint32_t down = PlantRamp();
  Stdcall(298, {down, down + 2, 6});
  EXPECT_EQ(At(down, 8), (std::vector<uint8_t>{0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x66, 0x77}));
}

TEST_F(RtlMemory, ComparesCountLeadingEqualBytesOrWords) {
  const uint32_t a = PlantBytes("abcdefgh", 8);
  const uint32_t b = PlantBytes("abcdXfgh", 8);
  EXPECT_EQ(Stdcall(268, {a, b, 8}).eax, 4u);
  EXPECT_EQ(Stdcall(268, {a, b, 3}).eax, 3u);
  EXPECT_EQ(Stdcall(268, {a, a, 8}).eax, 8u);
  EXPECT_EQ(Stdcall(268, {a, b, 0}).eax, 0u);

  const uint32_t words = PlantWords({7, 7, 7, 9, 7});
  struct Case {
    uint32_t length, pattern, expected;
  };
  for (const Case& c :
       std::vector<Case>{{20, 7, 12}, {11, 7, 8}, {3, 7, 0}, {20, 9, 0}, {0, 7, 0}, {8, 7, 8}}) {
    EXPECT_EQ(Stdcall(269, {words, c.length, c.pattern}).eax, c.expected)
        << "length " << c.length << " pattern " << c.pattern;
  }
}

// A range that runs past the top of the 4 GB space stops there: nothing beyond the
// reservation is touched.
TEST_F(RtlMemory, RangesStopAtTheTopOfTheSpace) {
  constexpr uint32_t kTopPage = 0xFFFFF000;
  ASSERT_TRUE(memory::Commit(kTopPage, memory::kPageSize));
  Stdcall(284, {kTopPage + 0x800, 0xFFFFFFFF, 0x5A});
  EXPECT_EQ(mem[kTopPage + 0x7FF], 0);
  EXPECT_EQ(mem[kTopPage + 0x800], 0x5A);
  EXPECT_EQ(mem[0xFFFFFFFF], 0x5A);
  Stdcall(320, {kTopPage + 0xFF0, 0x20000000});
  EXPECT_EQ(mem[0xFFFFFFFF], 0);
  Stdcall(285, {0xFFFFFFFE, 0x100, 0x11111111});  // no whole word fits
  EXPECT_EQ(mem[0xFFFFFFFE], 0);
  const uint32_t ramp = PlantRamp();
  Stdcall(298, {kTopPage + 0xFF8, ramp, 0x10000000});
  EXPECT_EQ(At(kTopPage + 0xFF8, 8), At(ramp, 8));
  EXPECT_EQ(Stdcall(268, {kTopPage + 0xFF8, ramp, 0xFFFFFFFF}).eax, 8u);
}

struct WideCase {
  const char* name;
  uint32_t ordinal;
  std::vector<uint32_t> args;
  uint64_t expected;
};

class RtlArithmetic : public testing::ExportFixture {};

uint32_t Lo(uint64_t v) {
  return static_cast<uint32_t>(v);
}
uint32_t Hi(uint64_t v) {
  return static_cast<uint32_t>(v >> 32);
}

TEST_F(RtlArithmetic, SixtyFourBitResultsInEdxEax) {
  constexpr uint64_t kMagic10 = 0xCCCCCCCCCCCCCCCDull;  // with shift 3: division by 10
  const int64_t most_negative = INT64_MIN;
  const WideCase cases[] = {
      {"multiply", 281, {Lo(123456789), 0, 1000}, 123456789000ull},
      {"multiply by a negative",
       281,
       {5, 0, static_cast<uint32_t>(-3)},
       static_cast<uint64_t>(-15)},
      {"multiply wraps", 281, {0xFFFFFFFF, 0x7FFFFFFF, 2}, 0xFFFFFFFFFFFFFFFEull},
      {"most negative times -1", 281, {0, 0x80000000, 0xFFFFFFFF}, 0x8000000000000000ull},
      {"divide", 282, {Lo(1000000000007ull), Hi(1000000000007ull), 10, 0}, 100000000000ull},
      {"divide by 0", 282, {10, 0, 0, 0}, 0},
      {"magic -100 / 10",
       283,
       {Lo(static_cast<uint64_t>(-100)), Hi(static_cast<uint64_t>(-100)), Lo(kMagic10),
        Hi(kMagic10), 3},
       static_cast<uint64_t>(-10)},
      {"magic 1234 / 10", 283, {1234, 0, Lo(kMagic10), Hi(kMagic10), 3}, 123},
      {"magic shift from the low byte, AND 63",
       283,
       {1234, 0, Lo(kMagic10), Hi(kMagic10), 0xFFFFFF43},
       123},
      {"magic of the most negative value",
       283,
       {0, 0x80000000, Lo(kMagic10), Hi(kMagic10), 3},
       static_cast<uint64_t>(-(most_negative / -10))},
  };
  for (const WideCase& c : cases) {
    const testing::CallResult r = Stdcall(c.ordinal, c.args, ResultKind::kEdxEax);
    EXPECT_EQ(r.eax | uint64_t{r.edx} << 32, c.expected) << c.name;
  }
}

TEST_F(RtlArithmetic, DivideWritesTheRemainderWhenAsked) {
  const Guest<uint32_t> remainder = Plant<uint32_t>(testing::kPoison);
  const testing::CallResult r = Stdcall(282, {100, 1, 7, remainder.address}, ResultKind::kEdxEax);
  EXPECT_EQ(r.eax | uint64_t{r.edx} << 32, 0x100000064ull / 7);
  EXPECT_EQ(Load<uint32_t>(mem, remainder.address), 0x100000064ull % 7);
  Stdcall(282, {10, 0, 0, remainder.address}, ResultKind::kEdxEax);
  EXPECT_EQ(Load<uint32_t>(mem, remainder.address), 0u);
}

TEST_F(RtlArithmetic, ByteSwapsTakeEcxAndPopOnlyTheReturn) {
  EXPECT_EQ(Fastcall(307, 0x12345678, 0).eax, 0x78563412u);
  EXPECT_EQ(Fastcall(318, 0xFFFF1234, 0).eax, 0x3412u);
}

TEST_F(RtlArithmetic, CaseChangesOnlyAsciiLetters) {
  struct Case {
    uint32_t ordinal, argument, expected;
  };
  const Case cases[] = {
      {296, 'A', 'a'},       {296, 'z', 'z'}, {296, 0xC0, 0xC0}, {296, 0x1241, 'a'},
      {296, '@', '@'},       {316, 'a', 'A'}, {316, 0xE0, 0xE0}, {316, 0xFF7B, '{'},
      {316, 0x3161, 'A'},    {275, 'Q', 'q'}, {275, 0xC0, 0xC0}, {275, 0xABCD0041, 'a'},
      {275, 0x0141, 0x0141}, {313, 'z', 'Z'}, {313, 0xFF, 0xFF}, {313, 0x00E0, 0x00E0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stdcall(c.ordinal, {c.argument}).eax, c.expected)
        << c.ordinal << " of " << std::hex << c.argument;
  }
}

TEST_F(RtlArithmetic, CallerQueriesFindNothing) {
  const Guest<uint32_t> caller = Plant<uint32_t>(testing::kPoison);
  const Guest<uint32_t> callers_caller = Plant<uint32_t>(testing::kPoison);
  EXPECT_EQ(Stdcall(288, {caller.address, callers_caller.address}).eax, 0u);
  EXPECT_EQ(Load<uint32_t>(mem, caller.address), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, callers_caller.address), 0u);
  Stdcall(288, {0, 0});

  const Guest<uint32_t> hash = Plant<uint32_t>(testing::kPoison);
  const Guest<uint32_t> trace = Plant<uint32_t>(0x1234);
  EXPECT_EQ(Stdcall(266, {0, 8, trace.address, hash.address}).eax, 0u);
  EXPECT_EQ(Load<uint32_t>(mem, hash.address), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, trace.address), 0x1234u);
  EXPECT_EQ(Stdcall(266, {0, 8, trace.address, 0}).eax, 0u);
  EXPECT_EQ(Stdcall(319, {trace.address, 8, 0}).eax, 0u);
}

}  // namespace
}  // namespace qv::kernel
