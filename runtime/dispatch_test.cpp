/*
 * Exercises the dispatcher from building its tables to running guest code through them. Some tests
 * hand BuildFrom a small image and rows of their own and read the result back through Lookup and
 * FunctionTable. Others make real transfers with CallIndirect and CallGuest, mostly to addresses
 * of the synthetic image or to installed fakes. Targets that trap end the process, so they run as
 * death tests that match the logged text.
 */
#include "runtime/dispatch.h"

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "runtime/cpu.h"
#include "runtime/dispatch_parking.h"
#include "runtime/exports.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::dispatch::dispatch_test {
namespace {

constexpr uint32_t kReturn = 0x00C01234;  // in the synthetic code range

void SetEax1(X86Context& ctx, uint8_t*) {
  ctx.eax = 1;
}
void SetEax2(X86Context& ctx, uint8_t*) {
  ctx.eax = 2;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Dispatch : public testing::GuestFixture {
 protected:
  // The threadsafe style starts the test program afresh for a death test and runs that test from
  // its beginning, where a plain fork could inherit locks held by other threads.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GuestFixture::SetUp();
  }
  // An indirect call as translated code makes it, with a return address in the code.
  void CallFromCode(uint32_t target) {
    cpu::Push(ctx, mem, kReturn);
    CallIndirect(ctx, mem, target);
  }
};

// The code range is half open: with 0x2000..0x2010 the row at 0x200F has the last slot, while
// 0x1FFF and 0x2010 have none and Lookup gives null. Those two rows still count and stay in the
// function table, so four rows and the null end make five entries. The resume point 0x9000 lies
// outside the range and must not fail the build.
TEST_F(Dispatch, BuildCountsEveryRowAndStoresThoseInTheCodeRange) {
  const uint32_t resume[] = {0x2004, 0x9000, 0};
  const Image image{{0x2000, 0x2010, 0x1000, 0x2000, 0x2000, 0, {0, 0}}, resume, true};
  const std::vector<Row> rows = {{0x2010, SetEax1, "at the end"},
                                 {0x2000, SetEax1, "first"},
                                 {0x1FFF, SetEax1, "before"},
                                 {0x200F, SetEax2, "last"}};
  log::SetLevel(1);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(BuildFrom(image, rows));
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("dispatch: 4 functions over 00002000..00002010"), std::string::npos) << out;
  EXPECT_EQ(Lookup(0x2000), SetEax1);
  EXPECT_EQ(Lookup(0x200F), SetEax2);
  EXPECT_EQ(Lookup(0x2010), nullptr);
  EXPECT_EQ(Lookup(0x1FFF), nullptr);
  EXPECT_EQ(Lookup(0x2001), nullptr);
  EXPECT_TRUE(ImageLockstepCapable());
  const std::span<const FunctionEntry> table = FunctionTable();
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[0].guest_address, 0x1FFFu);
  EXPECT_EQ(table[3].guest_address, 0x2010u);
  EXPECT_EQ(table[4].host_function, nullptr);
  // No row is at 0x2004, so the throw comes from its resume bit alone (offset 4: word 0, bit 4).
  EXPECT_THROW(CallIndirect(ctx, mem, 0x2004), X86Resume);
}

TEST_F(Dispatch, AParkedBuildComesBackWhole) {
  const uint32_t resume[] = {0x2004, 0};
  const Image first{{0x2000, 0x2010, 0x1000, 0x2000, 0x2000, 0, {0, 0}}, resume, true};
  const Image second{{0x3000, 0x3020, 0x1000, 0x2000, 0x2000, 0, {0, 0}}, nullptr, false};
  ASSERT_TRUE(BuildFrom(first, std::vector<Row>{{0x2000, SetEax1, "one"}}));
  ParkedBuild parked;
  // The parked build starts empty, so this swap leaves the dispatcher with no functions at all.
  SwapBuild(parked);
  EXPECT_EQ(Lookup(0x2000), nullptr);
  ASSERT_TRUE(BuildFrom(second, std::vector<Row>{{0x3000, SetEax2, "two"}}));
  // The second build parked in the first's place, the first in use again.
  SwapBuild(parked);
  EXPECT_EQ(Lookup(0x2000), SetEax1);
  EXPECT_EQ(Lookup(0x3000), nullptr);
  EXPECT_EQ(CodeStart(), 0x2000u);
  EXPECT_EQ(CodeEnd(), 0x2010u);
  EXPECT_TRUE(ImageLockstepCapable());
  EXPECT_EQ(FunctionTable().size(), 2u);
  EXPECT_THROW(CallIndirect(ctx, mem, 0x2004), X86Resume);
  // After the second swap the parked object holds the second build. Moving it to another object
  // first shows that a parked build is not tied to the object it was swapped into.
  ParkedBuild second_build;
  std::swap(second_build, parked);
  SwapBuild(second_build);
  EXPECT_EQ(Lookup(0x3000), SetEax2);
  EXPECT_EQ(CodeEnd(), 0x3020u);
  EXPECT_FALSE(ImageLockstepCapable());
}

TEST_F(Dispatch, AReplacementStandsInAndTwoRowsOfOneKindFail) {
  const Image& image = synthetic::Image();
  const Row translated{0x00C02000, SetEax1, "game::Thing"};
  const Row replacement{0x00C02000, SetEax2, "hle_Thing", RowKind::kReplacement};
  const Row alone{0x00C02010, SetEax1, "hle_Alone", RowKind::kReplacement};
  const Row plain{0x00C02020, SetEax1, "game::Plain"};
  // The replacement is listed ahead of the translated row, so its kind and not its position makes
  // it win.
  ASSERT_TRUE(BuildFrom(image, std::vector<Row>{replacement, translated, alone, plain}));
  EXPECT_EQ(Lookup(0x00C02000), SetEax2);
  // The displaced translated row stays reachable; nothing is displaced where a row stands
  // alone.
  EXPECT_EQ(LookupDisplaced(0x00C02000), SetEax1);
  EXPECT_EQ(LookupDisplaced(0x00C02010), nullptr);
  EXPECT_EQ(LookupDisplaced(0x00C02020), nullptr);

  // Each pass pairs two rows of one kind whose names and functions differ: the shared address and
  // kind alone make the clash.
  for (const Row& second : {Row{0x00C02000, SetEax2, "game::Other"},
                            Row{0x00C02000, SetEax1, "hle_Other", RowKind::kReplacement}}) {
    const Row& first = second.kind == RowKind::kReplacement ? replacement : translated;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(BuildFrom(image, std::vector<Row>{first, second}));
    const std::string out = ::testing::internal::GetCapturedStderr();
    // Matched in two pieces because the word between them is the kind, which changes with the
    // pass.
    EXPECT_NE(out.find("are both"), std::string::npos) << out;
    EXPECT_NE(out.find("rows at 00C02000"), std::string::npos) << out;
  }
  EXPECT_FALSE(BuildFrom(image, std::vector<Row>{{0x00C02000, nullptr, "game::Null"}}));
}

// This address has both a function slot and a resume bit. CallIndirect must test the bit first:
// taking the slot would run the continuation as a nested call instead of unwinding to the frame
// that owns it.
TEST_F(Dispatch, AResumeBitWinsOverTheFunctionSlot) {
  ASSERT_NE(Lookup(synthetic::kGuardedResume), nullptr);
  // Moves esp away from its starting value, so the check below shows that the exception carries
  // esp as it was at the jump.
  ctx.esp -= 24;
  try {
    CallIndirect(ctx, mem, synthetic::kGuardedResume);
    FAIL() << "no resume thrown";
  } catch (const X86Resume& resume) {
    EXPECT_EQ(resume.target, synthetic::kGuardedResume);
    EXPECT_EQ(resume.esp, ctx.esp);
  }
  EXPECT_EQ(ctx.last_target, synthetic::kGuardedResume);
}

TEST_F(Dispatch, ResumePointsAreTakenByTheFrameThatOwnsThem) {
  const CallShape cdecl{Convention::kCdecl, Entry::kGuest, ResultKind::kEax, 0, 0, true};
  EXPECT_EQ(CallCheckedAt(synthetic::kGuarded, cdecl, {}).eax, 0x600Du);
  // The inner frame sees a resume point further out and passes it on.
  EXPECT_EQ(CallCheckedAt(synthetic::kOuter, cdecl, {}).eax, 0x0C7Eu);
  // A continuation that jumps to its own resume point again is caught again.
  EXPECT_EQ(CallCheckedAt(synthetic::kRepeat, cdecl, {}).eax, 2u);

  // The context's esp differs from the one in the resume on purpose. The result must build on the
  // latter: 0x00D0E000 + 12, not 0x00D0F000 + 12.
  ctx.esp = 0x00D0F000;
  ResumeAt(ctx, mem, X86Resume{synthetic::kGuardedResume, 0x00D0E000});
  EXPECT_EQ(ctx.esp, 0x00D0E000u + 12);
  EXPECT_EQ(ctx.eax, 0x600Du);
}

TEST_F(Dispatch, ExportPseudoAddressesReachTheirSlots) {
  exports::RegisterTestExport(399, "Probe399", SetEax2);
  ctx.eax = 0;
  // The slots are four bytes apart: 0x63C / 4 = 399, the ordinal registered above.
  CallIndirect(ctx, mem, 0xFE00063C);
  EXPECT_EQ(ctx.eax, 2u);
  // Arguments are pushed last to first, so 20 is the first and 22 the second, below them the
  // return address.
  cpu::Push(ctx, mem, 22);
  cpu::Push(ctx, mem, 20);
  cpu::Push(ctx, mem, kReturn);
  CallIndirect(ctx, mem, exports::ThunkAddress(synthetic::kExportAdd2));
  EXPECT_EQ(ctx.eax, 42u);
}

// The window's end is exclusive. 0xFE000640 would be ordinal 400, and it is reported as an
// ordinary unknown target instead of an export.
TEST_F(Dispatch, ExportWindowEdgesTrap) {
  // 0xFE000002 is ordinal 0, which has no function.
  EXPECT_EXIT(CallFromCode(0xFE000002), ::testing::KilledBySignal(SIGTRAP),
              "kernel export 0 \\(\\?\\) is not implemented, return address 00C01234.*"
              "guest trap at 00C01234: unimplemented kernel export");
  EXPECT_EXIT(CallFromCode(0xFE000640), ::testing::KilledBySignal(SIGTRAP),
              "indirect call to FE000640 has no recompiled function");
}

TEST_F(Dispatch, TargetsWithoutTranslatedCodeLogTwoLinesAndTrap) {
  // One byte past a function's entry, the end of the code, and null. For null, target minus code
  // start wraps to a large unsigned offset, so the single range test rejects it too.
  for (uint32_t target : {synthetic::kAdd3 + 1, synthetic::kCodeEnd, 0x00000000u}) {
    char expected[400];
    // The text is a regular expression, hence the escaped brackets. The expected esp is 4 lower
    // because CallFromCode pushes the return address before the call.
    std::snprintf(expected, sizeof expected,
                  "indirect call to %08X has no recompiled function \\(return address 00C01234, "
                  "esp %08X\\).*add 0x%X to \\[functions\\] in the image's config/\\*\\.toml and "
                  "rebuild.*guest trap at 00C01234: indirect call to unknown code",
                  target, ctx.esp - 4, target);
    EXPECT_EXIT(CallFromCode(target), ::testing::KilledBySignal(SIGTRAP), expected);
  }
}

TEST_F(Dispatch, CallGuestPushesTheArgumentsAndTheSentinel) {
  // Static, so the lambda can use it without a capture and still convert to a plain function
  // pointer.
  static std::vector<uint32_t> seen;
  const uint32_t probe = InstallFake([](X86Context& c, uint8_t* m) {
    seen = {Load<uint32_t>(m, c.esp), Load<uint32_t>(m, c.esp + 4), Load<uint32_t>(m, c.esp + 8)};
    c.eax = 77;
    c.esp += 4;
  });
  const uint32_t esp = ctx.esp;
  Store<uint32_t>(mem, esp - 8, 0x5A5A5A5A);
  EXPECT_EQ(CallGuest(ctx, mem, probe, nullptr, 0), 77u);
  EXPECT_EQ(seen[0], ReturnSentinel);
  // The sentinel is at esp - 4, so the next word up is the caller's own top of stack.
  EXPECT_EQ(seen[1], Load<uint32_t>(mem, esp));  // nothing else was pushed
  const uint32_t args[] = {0xA, 0xB};
  CallGuest(ctx, mem, probe, args, 2);
  EXPECT_EQ(seen, (std::vector<uint32_t>{ReturnSentinel, 0xA, 0xB}));
}

TEST_F(Dispatch, CallGuestRestoresAllEightRegisters) {
  const uint32_t clobber = InstallFake([](X86Context& c, uint8_t*) {
    c.eax = 0x600D;
    c.ecx = c.edx = c.ebx = c.ebp = c.esi = c.edi = 0;
    // Three arguments and the sentinel took 16 bytes, so esp ends 24 above where it began. Only a
    // saved value can restore it, not undoing the pushes.
    c.esp += 40;  // pops what it likes
    c.cf = 1;
  });
  const X86Context before = ctx;
  const uint32_t args[] = {1, 2, 3};
  EXPECT_EQ(CallGuest(ctx, mem, clobber, args, 3), 0x600Du);
  for (Reg r :
       {Reg::kEax, Reg::kEcx, Reg::kEdx, Reg::kEbx, Reg::kEsp, Reg::kEbp, Reg::kEsi, Reg::kEdi}) {
    EXPECT_EQ(Gpr(ctx, r), Gpr(const_cast<X86Context&>(before), r)) << static_cast<int>(r);
  }
  EXPECT_EQ(ctx.cf, 1u);  // flags stay as the guest left them

  // Left by an exception, the registers are not restored.
  const uint32_t esp = ctx.esp;
  EXPECT_THROW(CallGuest(ctx, mem, synthetic::kGuardedResume, args, 3), X86Resume);
  // Three arguments and the sentinel, four bytes each, are still on the stack.
  EXPECT_EQ(ctx.esp, esp - 16);
}

TEST_F(Dispatch, OutsideTheLockstepSchedulerTheFirstFiveCallsAreNoted) {
  kernel::SetLockstepModeForTest(true);
  const uint32_t noop = InstallFake([](X86Context& c, uint8_t*) { c.esp += 4; });
  ::testing::internal::CaptureStderr();
  // One call more than the limit, so a missing limit would show as six lines.
  for (int i = 0; i < 6; ++i) CallGuest(ctx, mem, noop, nullptr, 0);
  const std::string out = ::testing::internal::GetCapturedStderr();
  kernel::SetLockstepModeForTest(false);
  char line[100];
  std::snprintf(line, sizeof line,
                "lockstep: guest code %08X called from a thread outside the scheduler", noop);
  EXPECT_EQ(Count(out, line), 5u) << out;
}

}  // namespace
}  // namespace qv::dispatch::dispatch_test
