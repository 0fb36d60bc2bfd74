/*
 * Calls the memory, 64-bit arithmetic, character and caller-query exports by name and checks the
 * returned registers as well as the guest memory they leave behind. The fixtures plant data in
 * guest memory and pass its 32-bit address as an argument; after the call the tests read the same
 * memory back through mem or Load. Out-parameters are planted with a poison value, so a zero found
 * there later must have been written by the export. Where a table drives a test, its rows run one
 * after another in the same fixture.
 */
#include "runtime/kernel/rtl_exports.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/exports.h"
#include "runtime/kernel/testing/export_calls.h"
#include "runtime/memory.h"

namespace qv::kernel::rtl_exports_test {
namespace {

class RtlMemory : public testing::ExportFixture {
 protected:
  // Sixteen planted bytes 0x00, 0x11, ... 0xFF.
  uint32_t PlantRamp() {
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(i * 0x11);
    return PlantBytes(bytes, 16);
  }
  // Copies the bytes out, so a result is a snapshot that compares as a whole with an expected
  // vector.
  std::vector<uint8_t> At(uint32_t address, uint32_t count) {
    return {mem + address, mem + address + count};
  }
};

TEST_F(RtlMemory, FillsChangeOnlyTheirRange) {
  struct Case {
    const char* name;
    testing::ExportName function;
    uint32_t length;
    uint32_t value;
    std::vector<uint8_t> expected;  // bytes 0 to 9 of the ramp afterwards
  };
  const Case cases[] = {
      {"zero", "RtlZeroMemory", 3, 0, {0x00, 0x00, 0x00, 0x00, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}},
      {"fill low byte",
       "RtlFillMemory",
       4,
       0x1234,
       {0x00, 0x34, 0x34, 0x34, 0x34, 0x55, 0x66, 0x77, 0x88, 0x99}},
      {"ulong, 7 bytes: one word",
       "RtlFillMemoryUlong",
       7,
       0xA1B2C3D4,
       {0x00, 0xD4, 0xC3, 0xB2, 0xA1, 0x55, 0x66, 0x77, 0x88, 0x99}},
      {"ulong, 8 bytes",
       "RtlFillMemoryUlong",
       8,
       0x01020304,
       {0x00, 0x04, 0x03, 0x02, 0x01, 0x04, 0x03, 0x02, 0x01, 0x99}},
      {"ulong, 3 bytes: none",
       "RtlFillMemoryUlong",
       3,
       0x01020304,
       {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh ramp for each row, so one fill can't hide or fake the effect of another.
    const uint32_t ramp = PlantRamp();
    // Starting one byte into the ramp leaves byte 0 as a guard below the range, and makes the word
    // fills start off the ramp's first byte.
    std::vector<uint32_t> args = {ramp + 1, c.length};
    // RtlZeroMemory takes just destination and length; the other two functions take the value as a
    // third argument.
    if (c.function != "RtlZeroMemory") args.push_back(c.value);
    EXPECT_EQ(Stdcall(c.function, args).eax, 0u);
    EXPECT_EQ(At(ramp, 10), c.expected);
  }
}

TEST_F(RtlMemory, MoveHandlesOverlapBothWays) {
  const uint32_t up = PlantRamp();
  // The destination lies two bytes above the source. A plain forward byte copy would read bytes it
  // had already overwritten and repeat 0x00, 0x11 to the end; byte 8 shows that the move stops
  // after six bytes.
  Stdcall("RtlMoveMemory", {up + 2, up, 6});
  EXPECT_EQ(At(up, 9),
            (std::vector<uint8_t>{0x00, 0x11, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x88}));
  const uint32_t down = PlantRamp();
  // Here the destination lies below the source, the case that a copy from the end would spoil.
  // Bytes 6 and 7 lie past the six written and keep 0x66 and 0x77.
  Stdcall("RtlMoveMemory", {down, down + 2, 6});
  EXPECT_EQ(At(down, 8), (std::vector<uint8_t>{0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x66, 0x77}));
}

TEST_F(RtlMemory, ComparesCountLeadingEqualBytesOrWords) {
  // The texts first differ at index 4, so a length of 8 gives 4, while a length of 3 ends before
  // the difference and gives 3.
  const uint32_t a = PlantBytes("abcdefgh", 8);
  const uint32_t b = PlantBytes("abcdXfgh", 8);
  EXPECT_EQ(Stdcall("RtlCompareMemory", {a, b, 8}).eax, 4u);
  EXPECT_EQ(Stdcall("RtlCompareMemory", {a, b, 3}).eax, 3u);
  EXPECT_EQ(Stdcall("RtlCompareMemory", {a, a, 8}).eax, 8u);
  EXPECT_EQ(Stdcall("RtlCompareMemory", {a, b, 0}).eax, 0u);

  // The 9 in fourth place ends a run of three matching words: 20 bytes against 7 give 12, and the
  // last 7 isn't counted. Length 11 holds two whole words and gives 8; length 3 holds none.
  const uint32_t words = PlantWords({7, 7, 7, 9, 7});
  struct Case {
    uint32_t length, pattern, expected;
  };
  for (const Case& c :
       std::vector<Case>{{20, 7, 12}, {11, 7, 8}, {3, 7, 0}, {20, 9, 0}, {0, 7, 0}, {8, 7, 8}}) {
    EXPECT_EQ(Stdcall("RtlCompareMemoryUlong", {words, c.length, c.pattern}).eax, c.expected)
        << "length " << c.length << " pattern " << c.pattern;
  }
}

// A range that runs past the top of the 4 GB space stops there: nothing beyond the
// reservation is touched.
TEST_F(RtlMemory, RangesStopAtTheTopOfTheSpace) {
  constexpr uint32_t kTopPage = 0xFFFFF000;
  // The page ends exactly at 4 GB. It must be committed before the direct reads of mem below.
  ASSERT_TRUE(memory::Commit(kTopPage, memory::kPageSize));
  // From 0xFFFFF800 there are 0x800 bytes left, so the huge length is cut to that.
  Stdcall("RtlFillMemory", {kTopPage + 0x800, 0xFFFFFFFF, 0x5A});
  EXPECT_EQ(mem[kTopPage + 0x7FF], 0);
  EXPECT_EQ(mem[kTopPage + 0x800], 0x5A);
  EXPECT_EQ(mem[0xFFFFFFFF], 0x5A);
  // Sixteen bytes remain from 0xFFFFFFF0, the last of which still holds 0x5A from the fill above.
  Stdcall("RtlZeroMemory", {kTopPage + 0xFF0, 0x20000000});
  EXPECT_EQ(mem[0xFFFFFFFF], 0);
  Stdcall("RtlFillMemoryUlong", {0xFFFFFFFE, 0x100, 0x11111111});  // no whole word fits
  EXPECT_EQ(mem[0xFFFFFFFE], 0);
  const uint32_t ramp = PlantRamp();
  // Eight bytes remain at the destination but more at the source, so the smaller room decides how
  // much moves.
  Stdcall("RtlMoveMemory", {kTopPage + 0xFF8, ramp, 0x10000000});
  EXPECT_EQ(At(kTopPage + 0xFF8, 8), At(ramp, 8));
  // The compare is cut to the same eight bytes, which the move has just made equal.
  EXPECT_EQ(Stdcall("RtlCompareMemory", {kTopPage + 0xFF8, ramp, 0xFFFFFFFF}).eax, 8u);
}

// One call with a 64-bit result. The arguments are 32-bit words, so a 64-bit parameter takes two
// entries, low half first.
struct WideCase {
  const char* name;
  testing::ExportName function;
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
  // The constant is (2^67 + 2) / 10. Keeping the high 64 bits of a product and shifting by 3
  // divides by 2^67, which leaves a tenth of the other factor.
  constexpr uint64_t kMagic10 = 0xCCCCCCCCCCCCCCCDull;  // with shift 3: division by 10
  const int64_t most_negative = INT64_MIN;
  // The wrap row doubles 2^63 - 1 and expects the low 64 bits of the product. In the low-byte row
  // 0x43 is 67, and 67 AND 63 is 3, the same shift as in the row before.
  const WideCase cases[] = {
      {"multiply", "RtlExtendedIntegerMultiply", {Lo(123456789), 0, 1000}, 123456789000ull},
      {"multiply by a negative",
       "RtlExtendedIntegerMultiply",
       {5, 0, static_cast<uint32_t>(-3)},
       static_cast<uint64_t>(-15)},
      {"multiply wraps",
       "RtlExtendedIntegerMultiply",
       {0xFFFFFFFF, 0x7FFFFFFF, 2},
       0xFFFFFFFFFFFFFFFEull},
      {"most negative times -1",
       "RtlExtendedIntegerMultiply",
       {0, 0x80000000, 0xFFFFFFFF},
       0x8000000000000000ull},
      {"divide",
       "RtlExtendedLargeIntegerDivide",
       {Lo(1000000000007ull), Hi(1000000000007ull), 10, 0},
       100000000000ull},
      {"divide by 0", "RtlExtendedLargeIntegerDivide", {10, 0, 0, 0}, 0},
      {"magic -100 / 10",
       "RtlExtendedMagicDivide",
       {Lo(static_cast<uint64_t>(-100)), Hi(static_cast<uint64_t>(-100)), Lo(kMagic10),
        Hi(kMagic10), 3},
       static_cast<uint64_t>(-10)},
      {"magic 1234 / 10", "RtlExtendedMagicDivide", {1234, 0, Lo(kMagic10), Hi(kMagic10), 3}, 123},
      {"magic shift from the low byte, AND 63",
       "RtlExtendedMagicDivide",
       {1234, 0, Lo(kMagic10), Hi(kMagic10), 0xFFFFFF43},
       123},
      {"magic of the most negative value",
       "RtlExtendedMagicDivide",
       {0, 0x80000000, Lo(kMagic10), Hi(kMagic10), 3},
       static_cast<uint64_t>(-(most_negative / -10))},
  };
  for (const WideCase& c : cases) {
    const testing::CallResult r = Stdcall(c.function, c.args, ResultKind::kEdxEax);
    // EDX is the high half. It is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    EXPECT_EQ(r.eax | uint64_t{r.edx} << 32, c.expected) << c.name;
  }
}

TEST_F(RtlArithmetic, DivideWritesTheRemainderWhenAsked) {
  // The dividend words 100 and 1 make 0x100000064, so a division that dropped the high word would
  // give another quotient and remainder.
  const Guest<uint32_t> remainder = Plant<uint32_t>(testing::kPoison);
  const testing::CallResult r =
      Stdcall("RtlExtendedLargeIntegerDivide", {100, 1, 7, remainder.address}, ResultKind::kEdxEax);
  EXPECT_EQ(r.eax | uint64_t{r.edx} << 32, 0x100000064ull / 7);
  EXPECT_EQ(Load<uint32_t>(mem, remainder.address), 0x100000064ull % 7);
  // A zero divisor still writes the remainder, as 0.
  Stdcall("RtlExtendedLargeIntegerDivide", {10, 0, 0, remainder.address}, ResultKind::kEdxEax);
  EXPECT_EQ(Load<uint32_t>(mem, remainder.address), 0u);
}

TEST_F(RtlArithmetic, ByteSwapsTakeEcxAndPopOnlyTheReturn) {
  EXPECT_EQ(Fastcall("RtlUlongByteSwap", 0x12345678, 0).eax, 0x78563412u);
  // The upper half of the register is set to show that it takes no part in a 16-bit swap.
  EXPECT_EQ(Fastcall("RtlUshortByteSwap", 0xFFFF1234, 0).eax, 0x3412u);
}

TEST_F(RtlArithmetic, CaseChangesOnlyAsciiLetters) {
  struct Case {
    testing::ExportName function;
    uint32_t argument, expected;
  };
  // The rows probe both sides of the letter ranges, such as '@' before 'A' and '{' after 'z', and
  // arguments with extra high bits: 0x1241 counts as 0x41 for a byte function. For a code unit
  // 0x0141 is a character of its own, although its low byte is 'A'.
  const Case cases[] = {
      {"RtlLowerChar", 'A', 'a'},
      {"RtlLowerChar", 'z', 'z'},
      {"RtlLowerChar", 0xC0, 0xC0},
      {"RtlLowerChar", 0x1241, 'a'},
      {"RtlLowerChar", '@', '@'},
      {"RtlUpperChar", 'a', 'A'},
      {"RtlUpperChar", 0xE0, 0xE0},
      {"RtlUpperChar", 0xFF7B, '{'},
      {"RtlUpperChar", 0x3161, 'A'},
      {"RtlDowncaseUnicodeChar", 'Q', 'q'},
      {"RtlDowncaseUnicodeChar", 0xC0, 0xC0},
      {"RtlDowncaseUnicodeChar", 0xABCD0041, 'a'},
      {"RtlDowncaseUnicodeChar", 0x0141, 0x0141},
      {"RtlUpcaseUnicodeChar", 'z', 'Z'},
      {"RtlUpcaseUnicodeChar", 0xFF, 0xFF},
      {"RtlUpcaseUnicodeChar", 0x00E0, 0x00E0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stdcall(c.function, {c.argument}).eax, c.expected)
        << c.function.name << " of " << std::hex << c.argument;
  }
}

TEST_F(RtlArithmetic, CallerQueriesFindNothing) {
  const Guest<uint32_t> caller = Plant<uint32_t>(testing::kPoison);
  const Guest<uint32_t> callers_caller = Plant<uint32_t>(testing::kPoison);
  EXPECT_EQ(Stdcall("RtlGetCallersAddress", {caller.address, callers_caller.address}).eax, 0u);
  EXPECT_EQ(Load<uint32_t>(mem, caller.address), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, callers_caller.address), 0u);
  // Null out-pointers are accepted and skipped.
  Stdcall("RtlGetCallersAddress", {0, 0});

  const Guest<uint32_t> hash = Plant<uint32_t>(testing::kPoison);
  // No frame is captured, so this planted word has to survive the call, while the hash is set to
  // 0.
  const Guest<uint32_t> trace = Plant<uint32_t>(0x1234);
  EXPECT_EQ(Stdcall("RtlCaptureStackBackTrace", {0, 8, trace.address, hash.address}).eax, 0u);
  EXPECT_EQ(Load<uint32_t>(mem, hash.address), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, trace.address), 0x1234u);
  EXPECT_EQ(Stdcall("RtlCaptureStackBackTrace", {0, 8, trace.address, 0}).eax, 0u);
  EXPECT_EQ(Stdcall("RtlWalkFrameChain", {trace.address, 8, 0}).eax, 0u);
}

}  // namespace
}  // namespace qv::kernel::rtl_exports_test
