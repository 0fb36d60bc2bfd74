#include "runtime/exports.h"

#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::exports {
namespace {

void Probe(X86Context& ctx, uint8_t*) {
  ctx.eax = 0x50;
}

TEST(ExportTable, NamesComeFromTheRegistrationThenTheKernelThenQuestionMarks) {
  EXPECT_STREQ(Name(0), "?");
  EXPECT_STREQ(Name(1), "AvGetSavedDataAddress");
  EXPECT_STREQ(Name(191), "NtCreateIoCompletion");
  EXPECT_STREQ(Name(366), "HalWriteSMCScratchRegister");
  EXPECT_STREQ(Name(370), "?");
  EXPECT_STREQ(Name(400), "?");
  EXPECT_STREQ(Name(0xFFFFFFFF), "?");
  Register(371, "Probe371", Probe);
  EXPECT_STREQ(Name(371), "Probe371");
  EXPECT_TRUE(IsImplemented(371));
  EXPECT_FALSE(IsImplemented(372));
  EXPECT_FALSE(IsImplemented(400));
  EXPECT_EQ(ThunkAddress(0), 0xFE000000u);
  EXPECT_EQ(ThunkAddress(399), 0xFE00063Cu);
}

TEST(ExportTable, DataExportsAreBumpAllocatedIn16ByteSteps) {
  const uint32_t a = RegisterData(380, "Data380", 12);
  const uint32_t b = RegisterData(381, "Data381", 284);
  const uint32_t c = RegisterData(382, "Data382", 1);
  EXPECT_GE(a, kDataRegionStart);
  EXPECT_EQ(a % 16, 0u);
  EXPECT_EQ(b - a, 16u);
  EXPECT_EQ(c - b, 288u);
  EXPECT_EQ(RegisterData(381, "Again", 4000), b);  // the same address, the pointer unmoved
  EXPECT_EQ(RegisterData(383, "Data383", 0) - c, 16u);
  EXPECT_EQ(DataAddress(381), b);
  EXPECT_STREQ(Name(381), "Data381");
  EXPECT_TRUE(IsImplemented(380));  // a data-only slot
  EXPECT_EQ(Function(380), nullptr);
  EXPECT_EQ(DataAddress(384), 0u);
  EXPECT_EQ(DataAddress(400), 0u);
}

TEST(ExportTable, ExportsRegisteredFromAnotherLibrarysInitialiserArePresent) {
  for (uint32_t ordinal : {synthetic::kExportAdd2, synthetic::kExportVoid, synthetic::kExportFormat,
                           synthetic::kExportFastAdd, synthetic::kExportWide}) {
    EXPECT_NE(Function(ordinal), nullptr) << ordinal;
  }
  EXPECT_STREQ(Name(synthetic::kExportAdd2), "SynthAdd2");
}

class ExportCall : public testing::GuestFixture {};

TEST_F(ExportCall, ByOrdinalThePopIsTheExportsOwn) {
  const CallShape raw{Convention::kCdecl, Entry::kGuest, ResultKind::kEax, 0, 0, true};
  EXPECT_EQ(CallCheckedAt(synthetic::kExportCaller, raw, {}).eax, 42u);
  EXPECT_EQ(CallCheckedAt(synthetic::kThunkCaller, raw, {}).eax, 42u);
}

TEST_F(ExportCall, AnOrdinalWithoutAFunctionTraps) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  cpu::Push(ctx, mem, 0x00C01105);
  EXPECT_EXIT(Call(ctx, mem, 191), ::testing::KilledBySignal(SIGTRAP),
              "error: kernel export 191 \\(NtCreateIoCompletion\\) is not implemented, return "
              "address 00C01105\n.*guest trap at 00C01105: unimplemented kernel export");
  EXPECT_EXIT(Call(ctx, mem, 400), ::testing::KilledBySignal(SIGTRAP),
              "kernel export 400 \\(\\?\\) is not implemented");
}

}  // namespace
}  // namespace qv::exports
