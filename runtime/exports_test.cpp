/*
 * Exercises the export table from outside: names, data block addresses, registration faults and
 * calls by ordinal. The slots are one process-wide array that keeps what a test enters, so the
 * tests register at ordinals apart from each other's and rely on 372 and 384 staying empty.
 * Registration faults are kept too, until they are reset, so the test that makes them clears them
 * after each case.
 */
#include "runtime/exports.h"

#include <csignal>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "runtime/dispatch.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::exports::exports_test {
namespace {

void Probe(X86Context& ctx, uint8_t*) {
  ctx.eax = 0x50;
}

TEST(ExportTable, NamesComeFromTheRegistrationThenTheKernelThenQuestionMarks) {
  EXPECT_STREQ(Name(0), "?");
  EXPECT_STREQ(Name(1), "AvGetSavedDataAddress");
  EXPECT_STREQ(Name(191), "NtCreateIoCompletion");
  EXPECT_STREQ(Name(366), "HalWriteSMCScratchRegister");
  // 370 is within the 400 slots but has neither a registration nor a kernel name, while 400 and
  // 0xFFFFFFFF lie past the last slot; all three must give the same fallback.
  EXPECT_STREQ(Name(370), "?");
  EXPECT_STREQ(Name(400), "?");
  EXPECT_STREQ(Name(0xFFFFFFFF), "?");
  RegisterTestExport(371, "Probe371", Probe);
  EXPECT_STREQ(Name(371), "Probe371");
  EXPECT_TRUE(IsImplemented(371));
  EXPECT_FALSE(IsImplemented(372));
  EXPECT_FALSE(IsImplemented(400));
  EXPECT_EQ(ThunkAddress(0), 0xFE000000u);
  // The last slot: 4 x 399 = 1596 = 0x63C above the base.
  EXPECT_EQ(ThunkAddress(399), 0xFE00063Cu);
}

TEST(ExportTable, DataExportsAreBumpAllocatedIn16ByteSteps) {
  // Sizes round up to 16, so 12 takes 16 bytes and 284 takes 288. The differences below hold only
  // while these calls follow each other with no other block reserved between them.
  const uint32_t a = RegisterData(380, "Data380", 12);
  const uint32_t b = RegisterData(381, "Data381", 284);
  const uint32_t c = RegisterData(382, "Data382", 1);
  EXPECT_GE(a, kDataRegionStart);
  EXPECT_EQ(a % 16, 0u);
  EXPECT_EQ(b - a, 16u);
  EXPECT_EQ(c - b, 288u);
  EXPECT_EQ(RegisterData(381, "Again", 4000), b);  // the same address, the pointer unmoved
  // 382 has 1 byte and so takes 16. Had the repeat of 381 reserved its 4000 bytes, this block
  // would start that much further on.
  EXPECT_EQ(RegisterData(383, "Data383", 0) - c, 16u);
  EXPECT_EQ(DataAddress(381), b);
  EXPECT_STREQ(Name(381), "Data381");
  EXPECT_TRUE(IsImplemented(380));  // a data-only slot
  EXPECT_EQ(Function(380), nullptr);
  EXPECT_EQ(DataAddress(384), 0u);
  EXPECT_EQ(DataAddress(400), 0u);
}

// Each fault fails the dispatcher's build at start with its own line, and only that fault: the
// table keeps the first registration of a slot.
TEST(ExportTable, AFaultyRegistrationFailsTheStartCheck) {
  // The registrations are lambdas so that each fault arises inside the loop, not while the table
  // of cases is built.
  const struct {
    const char* what;
    void (*registration)();
    const char* line;
  } kCases[] = {
      {"unknown name", [] { Register("NtSetEvnet", Probe); },
       "exports: unknown export name NtSetEvnet"},
      {"ordinal out of range", [] { RegisterTestExport(400, "Probe400", Probe); },
       "exports: ordinal 400 (Probe400) out of range"},
      {"second function", [] { RegisterTestExport(225, "Probe225", Probe); },
       "exports: ordinal 225 registered twice (NtSetEvent, Probe225)"},
  };
  log::SetLevel(1);
  // A fault left from start-up would add its line to every case, so the test stops here if there
  // is one.
  ASSERT_TRUE(CheckRegistrations());
  const HostFunction set_event = Function(225);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    c.registration();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(dispatch::Build());
    const std::string out = ::testing::internal::GetCapturedStderr();
    // Drops the log's prefix up to "] " and compares all the rest, so a second fault line would
    // fail the case as well.
    EXPECT_EQ(out.substr(out.find("] ") + 2), "error: " + std::string(c.line) + "\n");
    // Without this the next case would still hold this fault and log both lines.
    ResetRegistrationFaultsForTest();
    EXPECT_TRUE(CheckRegistrations());
  }
  EXPECT_EQ(Function(225), set_event);
  EXPECT_STREQ(Name(225), "NtSetEvent");
  EXPECT_STREQ(Name(400), "?");
}

TEST(ExportTable, ARepeatedDataRegistrationGivesTheFirstAddressWithoutAFault) {
  const uint32_t first = RegisterData(386, "Data386", 8);
  EXPECT_EQ(RegisterData(386, "Data386Again", 8), first);
  EXPECT_STREQ(Name(386), "Data386");
  EXPECT_TRUE(CheckRegistrations());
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
  // Stands for the return address a guest caller pushes; the trap reads it from the stack, hence
  // 00C01105 in both expected lines.
  cpu::Push(ctx, mem, 0x00C01105);
  EXPECT_EXIT(Call(ctx, mem, 191), ::testing::KilledBySignal(SIGTRAP),
              "error: kernel export 191 \\(NtCreateIoCompletion\\) is not implemented, return "
              "address 00C01105\n.*guest trap at 00C01105: unimplemented kernel export");
  // 400 fails the bound in Function, which gives null, and so takes the same path as an empty
  // slot.
  EXPECT_EXIT(Call(ctx, mem, 400), ::testing::KilledBySignal(SIGTRAP),
              "kernel export 400 \\(\\?\\) is not implemented");
}

}  // namespace
}  // namespace qv::exports::exports_test
