// Stand-in addresses: rows in the stand-in window reached in constant time from every
// kind of guest call, the trap of an empty slot, and the build's grid check. Also the
// row checks that dispatch::Build runs.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "runtime/dispatch.h"
#include "runtime/guest.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::dispatch::stand_in_test {
namespace {

static_assert(synthetic::kCodeEnd <= kStandInBase, "stand-ins lie above the synthetic code");

// Slots lie 16 bytes apart from 0xFD000000; this one is 0xFD0F0070.
constexpr uint32_t kProbe = StandInAddress(kFirstTestStandIn + 7);
// Pushed as the return address so that the trap's log line can be checked for it.
constexpr uint32_t kReturn = 0x00C01234;

// Twice and Thrice give different results for the same argument, which tells the test which row
// ran.
u32 Twice(u32 x) {
  return 2 * x;
}
u32 Thrice(u32 x) {
  return 3 * x;
}

class StandIn : public testing::GuestFixture {
 protected:
  void SetUp() override {
    // In this style the child of a death test runs the binary again from the start, including this
    // SetUp, instead of going on from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GuestFixture::SetUp();
  }
  // Builds the table anew from the registered rows plus the extra ones, in place of the one that
  // the fixture's SetUp built.
  bool BuildWith(std::vector<Row> extra) {
    std::vector<Row> rows(RegisteredRows().begin(), RegisteredRows().end());
    rows.insert(rows.end(), extra.begin(), extra.end());
    return BuildFrom(synthetic::Image(), rows);
  }
};

TEST_F(StandIn, RowIsReachedThroughCallIndirectCallGuestAndAFunctionWord) {
  ASSERT_TRUE(BuildWith({Row(kProbe, Cdecl<Twice>, "test::Twice")}));
  EXPECT_NE(Lookup(kProbe), nullptr);

  // The argument goes first and the return address last, so the callee finds the return address on
  // top of the stack.
  cpu::Push(ctx, mem, 21);
  cpu::Push(ctx, mem, kReturn);
  CallIndirect(ctx, mem, kProbe);
  EXPECT_EQ(ctx.eax, 42u);
  ctx.esp += 8;

  const uint32_t args[] = {5};
  EXPECT_EQ(CallGuest(ctx, mem, kProbe, args, 1), 10u);

  const GuestFn<u32(u32)> word{kProbe};
  EXPECT_EQ(env().Call(word, 50), 100u);
}

TEST_F(StandIn, ReplacementRowStandsInForTheRow) {
  // Both rows have the same address; the kReplacement kind lets the second win, so 5 gives 15 and
  // not 10.
  ASSERT_TRUE(BuildWith({Row(kProbe, Cdecl<Twice>, "test::Twice"),
                         Row(kProbe, Cdecl<Thrice>, "test::Thrice", RowKind::kReplacement)}));
  EXPECT_EQ(env().Call(GuestFn<u32(u32)>{kProbe}, 5), 15u);
}

TEST_F(StandIn, EmptySlotLogsItsLineAndTraps) {
  ASSERT_TRUE(BuildWith({}));
  EXPECT_EQ(Lookup(kProbe), nullptr);
  // A target off the grid inside the window finds no function either.
  for (uint32_t target : {kProbe, kProbe + 4, kStandInEnd - 16}) {
    // EXPECT_EXIT matches its text as a regular expression, hence the escaped parentheses.
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "dispatch: call to stand-in %08X, which has no function \\(return address "
                  "00C01234\\)",
                  target);
    // The statement runs in a child process: the trap ends only the child, and its push leaves
    // this process's ctx alone.
    EXPECT_EXIT(
        {
          cpu::Push(ctx, mem, kReturn);
          CallIndirect(ctx, mem, target);
        },
        ::testing::KilledBySignal(SIGTRAP), expected);
  }
}

TEST_F(StandIn, RowOffTheGridFailsTheBuild) {
  ::testing::internal::CaptureStderr();
  // 0xFD0F0070 + 8 is 0xFD0F0078, halfway between two slots.
  EXPECT_FALSE(BuildWith({Row(kProbe + 8, Cdecl<Twice>, "test::Askew")}));
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("dispatch: row test::Askew at FD0F0078 is off the stand-in grid"),
            std::string::npos)
      << out;
}

TEST_F(StandIn, AddressesAreFixedByTheirIndex) {
  EXPECT_EQ(StandInAddress(0), 0xFD000000u);
  EXPECT_EQ(StandInAddress(1), 0xFD000010u);
  // The last index is 0xFFFF, and 0xFFFF * 16 = 0xFFFF0.
  EXPECT_EQ(StandInAddress(kStandInCount - 1), 0xFD0FFFF0u);
  EXPECT_LE(kStandInEnd, exports::kThunkBase);
}

bool FailingCheck(std::span<const Row>) {
  log::Write(log::Severity::kError, "test: the row check found a fault");
  return false;
}

// Registered checks stay for the process: each case runs in a process of its own.
TEST(RowCheck, FailingCheckFailsTheBuildWithItsLine) {
  // The exit code is turned round: 0 means that Build returned false, so a build that succeeds
  // fails the test.
  EXPECT_EXIT(
      {
        RegisterImage(synthetic::Image());
        RegisterRowCheck(FailingCheck);
        std::exit(Build() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "test: the row check found a fault");
}

TEST(RowCheck, PassingChecksLetTheBuildGoOn) {
  // The check passes only when it is given as many rows as are registered. It must hold in Build
  // and again when RunRowChecks is called directly.
  EXPECT_EXIT(
      {
        RegisterImage(synthetic::Image());
        RegisterRowCheck(
            [](std::span<const Row> rows) { return rows.size() == RegisteredRows().size(); });
        std::exit(Build() && RunRowChecks() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv::dispatch::stand_in_test
