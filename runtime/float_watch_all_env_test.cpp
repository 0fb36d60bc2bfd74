// Run with XBE_FLOAT_TRAP=all.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "runtime/dispatch.h"
#include "runtime/float_watch.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::dispatch::float_watch_all_env_test {
namespace {

constexpr uint32_t kDivide = 0x00C02000;
constexpr uint32_t kZeroByZero = 0x00C02010;
constexpr uint32_t kZero = testing::kHeapStart;
constexpr uint32_t kResult = testing::kHeapStart + 4;

void Divide(X86Context&, uint8_t* mem) {
  Store<float>(mem, kResult, 1.0f / Load<float>(mem, kZero));
}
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
  ASSERT_TRUE(FloatWatchGoesOn());
  const std::vector<Row> rows = {{kDivide, Divide, "test::Divide"},
                                 {kZeroByZero, ZeroByZero, "test::ZeroByZero"}};
  ASSERT_TRUE(BuildFrom(synthetic::Image(), rows));
  Store<float>(mem, kZero, 0.0f);
  ::testing::internal::CaptureStderr();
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

}  // namespace
}  // namespace qv::dispatch::float_watch_all_env_test
