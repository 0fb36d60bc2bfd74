// Run with XBE_FLOAT_TRAP set.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/cpu.h"
#include "runtime/dispatch.h"
#include "runtime/exports.h"
#include "runtime/float_watch.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::dispatch::float_watch_env_test {
namespace {

constexpr uint32_t kOuter = 0x00C02000;
constexpr uint32_t kInner = 0x00C02010;
constexpr uint32_t kZeroByZero = 0x00C02020;
constexpr uint32_t kAfterHostCode = 0x00C02030;
constexpr uint32_t kReplaced = 0x00C02040;
constexpr uint32_t kHostCalls = 0x00C02050;
constexpr uint32_t kZero = testing::kHeapStart;  // 0.0f, read so that nothing folds
constexpr uint32_t kResult = testing::kHeapStart + 4;
constexpr uint32_t kDivideOrdinal = 398;

// Shared by guest functions, host functions and the test itself. The same division traps or gives
// infinity depending on the traps set by the innermost watch frame.
float DivideOneByZero(uint8_t* mem) {
  const float quotient = 1.0f / Load<float>(mem, kZero);
  Store<float>(mem, kResult, quotient);
  return quotient;
}

void Inner(X86Context&, uint8_t* mem) {
  DivideOneByZero(mem);
}
// Goes through the dispatcher because that is where the watch adds a frame; a plain C++ call would
// leave Outer as the innermost function in the report. Inner does not pop the pushed return
// address, so Outer adds the 4 back.
void Outer(X86Context& ctx, uint8_t* mem) {
  cpu::Push(ctx, mem, kOuter + 8);
  CallIndirect(ctx, mem, kInner);
  ctx.esp += 4;
}
void ZeroByZero(X86Context&, uint8_t* mem) {
  const float zero = Load<float>(mem, kZero);
  Store<float>(mem, kResult, zero / zero);
}
// The runtime's own code, reached as the game reaches it: its infinities are no fault.
void HostDivide(X86Context&, uint8_t* mem) {
  DivideOneByZero(mem);
}
// Has a translated row, so it runs with the traps on and the two functions it calls must turn them
// off.
void HostCalls(X86Context& ctx, uint8_t* mem) {
  for (uint32_t target : {kReplaced, exports::ThunkAddress(kDivideOrdinal)}) {
    // Cleared for each target, so that the infinity of the first cannot pass for the second's.
    Store<float>(mem, kResult, 0.0f);
    cpu::Push(ctx, mem, kHostCalls + 8);
    CallIndirect(ctx, mem, target);
    ctx.esp += 4;
    EXPECT_TRUE(std::isinf(Load<float>(mem, kResult))) << std::hex << target;
  }
}
void AfterHostCode(X86Context& ctx, uint8_t* mem) {
  // A plain call, which adds no frame: the division after it is reported in AfterHostCode, called
  // from the host.
  HostCalls(ctx, mem);
  DivideOneByZero(mem);
}

class FloatWatch : public testing::GuestFixture {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GuestFixture::SetUp();
    exports::RegisterTestExport(kDivideOrdinal, "Divide398", HostDivide);
    // kReplaced has two rows, and the replacement must win. The translated one would make a NaN
    // from 0 / 0, so the infinity HostCalls expects also shows which of them ran.
    const std::vector<Row> rows = {{kOuter, Outer, "test::Outer"},
                                   {kInner, Inner, "test::Inner"},
                                   {kZeroByZero, ZeroByZero, "test::ZeroByZero"},
                                   {kAfterHostCode, AfterHostCode, "test::AfterHostCode"},
                                   {kReplaced, ZeroByZero, "test::ZeroByZero"},
                                   {kReplaced, HostDivide, "hle_Divide", RowKind::kReplacement},
                                   {kHostCalls, HostCalls, "test::HostCalls"}};
    ASSERT_TRUE(BuildFrom(synthetic::Image(), rows));
    Store<float>(mem, kZero, 0.0f);
  }
  // Calls from the host, so the function at the address is the outermost on the watch's stack and
  // has no caller to name.
  void Run(uint32_t address) { CallGuest(ctx, mem, address, nullptr, 0); }
};

TEST_F(FloatWatch, TheFirstNanOrInfinityStopsTheRunNamingTheFunctionAndItsCaller) {
  ASSERT_TRUE(FloatWatchOn());
  const struct {
    uint32_t address;
    const char* expected;
  } cases[] = {
      {kOuter,
       "float watch: a division by zero in test::Inner \\(00C02010\\), called from "
       "test::Outer \\(00C02000\\)"},
      {kZeroByZero,
       "float watch: an invalid operation in test::ZeroByZero \\(00C02020\\), called from the "
       "host"},
      // The traps come back on when the replacement and the export have returned.
      {kAfterHostCode,
       "float watch: a division by zero in test::AfterHostCode \\(00C02030\\), called from the "
       "host"},
  };
  // Each case dies in a child process, so one trap does not keep the next from running. The
  // expected texts are regular expressions, hence the escaped parentheses.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_DEATH(Run(c.address), c.expected);
  }
}

TEST_F(FloatWatch, ReplacementsExportsAndTheHostAfterwardsRunWithoutTheTraps) {
  Run(kHostCalls);
  // Runs after the last frame has ended, which must have put the host's own setting back; with the
  // traps still on, this line or the 0 / 0 below would stop the test.
  EXPECT_TRUE(std::isinf(DivideOneByZero(mem)));
  const float zero = Load<float>(mem, kZero);
  EXPECT_TRUE(std::isnan(zero / zero));
}

}  // namespace
}  // namespace qv::dispatch::float_watch_env_test
