// Run with XBE_FLOAT_TRAP=all.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "runtime/dispatch.h"
#include "runtime/float_watch.h"
#include "runtime/testing/float_watch_log.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::dispatch::float_watch_all_env_test {
namespace {

constexpr uint32_t kDivide = 0x00C02000;
constexpr uint32_t kZeroByZero = 0x00C02010;
// The zero is read from guest memory, so the divisions happen at run time under the watch.
constexpr uint32_t kZero = testing::kHeapStart;
constexpr uint32_t kResult = testing::kHeapStart + 4;

// 1 / 0 raises the division by zero trap and leaves infinity once the run goes on.
void Divide(X86Context&, uint8_t* mem) {
  Store<float>(mem, kResult, 1.0f / Load<float>(mem, kZero));
}
// 0 / 0 raises the other trap, the invalid operation, and its result is a NaN.
void ZeroByZero(X86Context&, uint8_t* mem) {
  const float zero = Load<float>(mem, kZero);
  Store<float>(mem, kResult, zero / zero);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class FloatWatchAll : public testing::GuestFixture {};

// Each function and caller is logged once, and the run has the console's results.
TEST_F(FloatWatchAll, EachTrappingFunctionIsLoggedOnceAndTheRunGoesOn) {
  // In the mode that stops at the first trap, the first call below would end the process.
  ASSERT_TRUE(FloatWatchGoesOn());
  const std::vector<Row> rows = {{kDivide, Divide, "test::Divide"},
                                 {kZeroByZero, ZeroByZero, "test::ZeroByZero"}};
  ASSERT_TRUE(BuildFrom(synthetic::Image(), rows));
  Store<float>(mem, kZero, 0.0f);
  ::testing::internal::CaptureStderr();
  // Each round traps again with the same function and caller, so only the first adds a line. The
  // results are checked in each round, as the silent traps must let the run go on too.
  for (int i = 0; i < 3; ++i) {
    CallGuest(ctx, mem, kDivide, nullptr, 0);
    EXPECT_EQ(Load<float>(mem, kResult), INFINITY);
    CallGuest(ctx, mem, kZeroByZero, nullptr, 0);
    EXPECT_TRUE(std::isnan(Load<float>(mem, kResult)));
  }
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(out,
                  "float watch: a division by zero in test::Divide (00C02000), called from "
                  "the host, at "),
            1u)
      << out;
  EXPECT_EQ(Count(out, "float watch: an invalid operation in test::ZeroByZero (00C02010)"), 1u)
      << out;
}

// A place that trapped while the level loaded and traps again in play is logged again in play,
// once, and fails the check of play; the same log as far as the mark passes it, and a log
// without the mark or the arming line fails it.
TEST_F(FloatWatchAll, APlaceThatTrapsAgainInANewPhaseIsLoggedAgainAndFailsItsCheck) {
  const std::vector<Row> rows = {{kDivide, Divide, "test::Divide"},
                                 {kZeroByZero, ZeroByZero, "test::ZeroByZero"}};
  ::testing::internal::CaptureStderr();
  // Built inside the capture, as the check of a phase also needs the arming line that the build
  // logs.
  ASSERT_TRUE(BuildFrom(synthetic::Image(), rows));
  Store<float>(mem, kZero, 0.0f);
  CallGuest(ctx, mem, kDivide, nullptr, 0);
  CallGuest(ctx, mem, kZeroByZero, nullptr, 0);
  // Empties the list of pairs already seen, so Divide called from the host counts as new.
  BeginFloatWatchPhase("play");
  // The first call is logged and puts the pair back in the list; the second is then silent, which
  // gives the single line expected after the mark.
  for (int i = 0; i < 2; ++i) CallGuest(ctx, mem, kDivide, nullptr, 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  const std::string divide = "float watch: a division by zero in test::Divide (00C02000)";
  const size_t mark = log.find("float watch: play begins");
  ASSERT_NE(mark, std::string::npos) << log;
  EXPECT_EQ(Count(log.substr(0, mark), divide), 1u) << log;
  EXPECT_EQ(Count(log.substr(mark), divide), 1u) << log;
  const ::testing::AssertionResult play = testing::NoFloatTrapInPhase(log, "play");
  EXPECT_FALSE(play);
  EXPECT_NE(std::string(play.message()).find("a trap in play: ["), std::string::npos)
      << play.message();
  EXPECT_NE(std::string(play.message()).find(divide), std::string::npos) << play.message();

  // Ends with the mark's own line: the arming line and the traps of loading are still in it, those
  // of play are not. That it passes shows that traps before the mark do not count against play.
  const std::string to_mark = log.substr(0, log.find('\n', mark));
  EXPECT_TRUE(testing::NoFloatTrapInPhase(to_mark, "play")) << log;
  // A phase that never began has no mark and must fail, rather than pass for want of traps.
  EXPECT_FALSE(testing::NoFloatTrapInPhase(to_mark, "the quit"));
  const size_t armed = to_mark.find("float watch: 2 functions run with traps");
  ASSERT_NE(armed, std::string::npos) << log;
  // Cuts 20 characters into the arming line, leaving "ions run with traps", so that text no longer
  // matches while the mark of play is still there.
  EXPECT_FALSE(testing::NoFloatTrapInPhase(to_mark.substr(armed + 20), "play"));
}

}  // namespace
}  // namespace qv::dispatch::float_watch_all_env_test
