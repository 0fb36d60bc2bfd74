/*
 * Checks the constant-answer entries against the registered dispatch rows and by calling them. The
 * first test goes through a table of expected addresses, names, argument counts and results; the
 * second calls one entry on another thread while this one holds the device mutex.
 */
#include "d3d/trivial_entries.h"

#include <algorithm>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "d3d/device.h"
#include "d3d/entry.h"
#include "d3d/testing/device_fixture.h"
#include "runtime/guest.h"
#include "runtime/kernel/thread_locals.h"

namespace qv::d3d::trivial_entries_test {
namespace {

using TrivialEntryTest = testing::DeviceFixture;

struct TrivialCase {
  uint32_t address;
  const char* name;
  uint32_t arguments;
  uint32_t eax;
};

constexpr TrivialCase kCases[] = {
    {0x1F1CA0, "d3d::hle_D3D_ReturnTrue", 0, 1},
    {0x1FC7C0, "d3d::hle_D3D_ReturnZero", 0, 0},
    {0x1F37F0, "d3d::hle_D3D_ReturnZero2", 0, 0},
    {0x1F5AE0, "d3d::hle_D3D_IgnoreOneArgument", 1, 0},
    {0x1F1F30, "d3d::hle_D3D_IgnoreOneArgument2", 1, 0},
    {0x1F1F80, "d3d::hle_D3D_IgnoreOneArgument3", 1, 0},
    {0x1F3B00, "d3d::hle_D3D_IgnoreTwoArguments", 2, 0},
};

// The fixture checks esp against the shape: 4 + 4n.
TEST_F(TrivialEntryTest, EachIsAReplacementRowThatAnswersPopsAndCounts) {
  // CountEntry moves the counter only on a thread that has drawn; the second test covers a thread
  // at 0.
  kernel::Locals().thread_draws = 1;
  uint64_t count = stateChangeCount.load();
  for (const TrivialCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto rows = dispatch::RegisteredRows();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const dispatch::Row& r) { return r.address == c.address; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(std::string(row->name), c.name);
    EXPECT_EQ(row->kind, dispatch::RowKind::kReplacement);
    EXPECT_EQ(row->shape.entry, Entry::kRuntime);
    // The return address plus 4 bytes an argument: two arguments pop 12.
    EXPECT_EQ(row->shape.PopBytes(), 4 + 4 * c.arguments);

    std::vector<uint32_t> words(c.arguments, 0x1234);
    EXPECT_EQ(CallChecked(row->function, row->shape, words).eax, c.eax);
    // Each round raises the expected value by one, so a call that counted twice would fail here.
    EXPECT_EQ(stateChangeCount.load(), ++count);
  }
}

TEST_F(TrivialEntryTest, TakeNoLockAndCountNothingOnAThreadThatNeverDrew) {
  // Held across the join: an entry that took this mutex would block its thread and hang the test.
  const std::lock_guard held(GetDeviceMutex());
  std::thread([&] {
    kernel::Locals().thread_draws = 0;
    X86Context thread_ctx = qv::testing::NewContext(qv::testing::kStackTop - 0x8000, 0);
    // Room for the return address that the call pops.
    thread_ctx.esp -= 4;
    Stdcall<hle_D3D_ReturnTrue, Entry::kRuntime>.Call(thread_ctx, mem);
    EXPECT_EQ(thread_ctx.eax, 1u);
  }).join();
  EXPECT_EQ(stateChangeCount.load(), 0u);
}

}  // namespace
}  // namespace qv::d3d::trivial_entries_test
