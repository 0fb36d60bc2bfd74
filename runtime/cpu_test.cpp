#include "runtime/cpu.h"

#include <cmath>
#include <csignal>
#include <limits>

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include "runtime/testing/guest_fixture.h"

namespace qv::cpu::cpu_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Mxcsr, ResetRestoresThePowerOnValue) {
  _mm_setcsr(0x7F80);  // round toward zero, all exceptions masked
  ResetMxcsr();
  EXPECT_EQ(_mm_getcsr(), 0x1F80u);
}

TEST(Eflags, PushfdAfterThreadStartAndAfterPopfdOfAllOnes) {
  X86Context ctx = testing::NewContext(0x10000, 0);
  EXPECT_EQ(FlagsImage(ctx), 0x202u);

  SetFlagsImage(ctx, 0xFFFFFFFF);
  EXPECT_EQ(ctx.eflags_rest, 0x240000u);
  for (uint32_t flag : {ctx.cf, ctx.zf, ctx.sf, ctx.of, ctx.pf, ctx.df}) EXPECT_EQ(flag, 1u);
  EXPECT_EQ(FlagsImage(ctx), 0x240EC7u);

  SetFlagsImage(ctx, 0x00000041);  // cf and zf only
  EXPECT_EQ(FlagsImage(ctx), 0x243u);
}

TEST(X87, EightPushesWrapAndOverwriteTheOldest) {
  X86Context ctx = testing::NewContext(0x10000, 0);
  for (int i = 0; i < 8; ++i) FpuPush(ctx, i);
  EXPECT_EQ(ctx.fpu_top, 0u);
  EXPECT_EQ(St(ctx, 0), 7.0);
  EXPECT_EQ(St(ctx, 7), 0.0);
  FpuPush(ctx, 8.0);  // over the register that held 0
  EXPECT_EQ(St(ctx, 7), 1.0);
  EXPECT_EQ(FpuPop(ctx), 8.0);
  EXPECT_EQ(ctx.fpu_top, 0u);
}

TEST(X87, PrecisionControlRoundsToSingleOnlyWhenTheFieldIsZero) {
  X86Context ctx = testing::NewContext(0x10000, 0);
  const double third = 1.0 / 3.0;
  EXPECT_EQ(ApplyPrecision(ctx, third), third);  // 0x27F: double extended
  ctx.fpu_control = 0x7F;
  EXPECT_EQ(ApplyPrecision(ctx, third), static_cast<double>(1.0f / 3.0f));
  ctx.fpu_control = 0x27F & ~0x100;  // 0x200: double
  EXPECT_EQ(ApplyPrecision(ctx, third), third);
}

TEST(X87, CompareAndStatusWordImage) {
  X86Context ctx = testing::NewContext(0x10000, 0);
  struct Case {
    double a, b;
    uint16_t codes;
  };
  for (const Case& c :
       {Case{2, 1, 0}, Case{1, 2, 0x100}, Case{1, 1, 0x4000}, Case{kNaN, 1, 0x4500}}) {
    ctx.fpu_status = 0x4500 | 0x20;  // old codes are replaced, other bits stay
    FpuCompare(ctx, c.a, c.b);
    EXPECT_EQ(ctx.fpu_status, c.codes | 0x20) << c.a << " vs " << c.b;
  }
  ctx.fpu_status = 0x0120;
  ctx.fpu_top = 5;
  EXPECT_EQ(FpuStatusImage(ctx), 0x0120 | 5 << 11);
}

TEST(FloatToInt, RoundingModesAndIntegerIndefinite) {
  struct Case {
    double value;
    Rounding mode;
    int64_t expected;
  };
  const Case cases[] = {
      {2.5, Rounding::kNearest, 2},
      {3.5, Rounding::kNearest, 4},
      {-2.5, Rounding::kNearest, -2},
      {-2.6, Rounding::kNearest, -3},
      {2.7, Rounding::kDown, 2},
      {-2.2, Rounding::kDown, -3},
      {2.2, Rounding::kUp, 3},
      {-2.7, Rounding::kUp, -2},
      {2.9, Rounding::kTowardZero, 2},
      {-2.9, Rounding::kTowardZero, -2},
      {32767.4, Rounding::kNearest, 32767},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToInt<int16_t>(c.value, c.mode), c.expected) << c.value;
    EXPECT_EQ(ToInt<int32_t>(c.value, c.mode), c.expected) << c.value;
    EXPECT_EQ(ToInt<int64_t>(c.value, c.mode), c.expected) << c.value;
  }
  // NaN, infinities and results that do not fit give the width's indefinite value.
  for (double bad : {kNaN, kInf, -kInf}) {
    EXPECT_EQ(static_cast<uint16_t>(ToInt<int16_t>(bad, Rounding::kNearest)), 0x8000u);
    EXPECT_EQ(static_cast<uint32_t>(ToInt<int32_t>(bad, Rounding::kNearest)), 0x80000000u);
    EXPECT_EQ(static_cast<uint64_t>(ToInt<int64_t>(bad, Rounding::kNearest)),
              0x8000000000000000ull);
  }
  EXPECT_EQ(ToInt<int16_t>(32767.6, Rounding::kNearest), INT16_MIN);  // rounds to 32768
  EXPECT_EQ(ToInt<int16_t>(32767.6, Rounding::kTowardZero), 32767);
  EXPECT_EQ(ToInt<int16_t>(-32768.4, Rounding::kNearest), -32768);  // the minimum fits
  EXPECT_EQ(ToInt<int32_t>(2147483648.0, Rounding::kDown), INT32_MIN);
  EXPECT_EQ(ToInt<int32_t>(-2147483648.9, Rounding::kTowardZero), INT32_MIN);
  EXPECT_EQ(ToInt<int32_t>(-2147483649.0, Rounding::kTowardZero), INT32_MIN);
  EXPECT_EQ(ToInt<int64_t>(9223372036854775808.0, Rounding::kTowardZero), INT64_MIN);
  EXPECT_TRUE(std::signbit(RoundToIntegral(-0.4, Rounding::kNearest)));
}

// Truncation decides fitting on the value itself: each width at the values on both sides
// of its edges, against the expected integer and the rounding conversion's answer.
TEST(FloatToInt, TruncationAtTheEdgesOfEachWidth) {
  struct Case {
    double value;
    int16_t as16;
    int32_t as32;
    int64_t as64;
  };
  const Case cases[] = {
      {0.0, 0, 0, 0},
      {-0.0, 0, 0, 0},
      {4.9e-324, 0, 0, 0},
      {-0.999999, 0, 0, 0},
      {32767.999, 32767, 32767, 32767},
      {32768.0, INT16_MIN, 32768, 32768},
      {-32768.999, -32768, -32768, -32768},
      {-32769.0, INT16_MIN, -32769, -32769},
      {-32769.5, INT16_MIN, -32769, -32769},
      {2147483647.999, INT16_MIN, INT32_MAX, 2147483647},
      {2147483648.0, INT16_MIN, INT32_MIN, 2147483648},
      {-2147483648.999, INT16_MIN, INT32_MIN, -2147483648},
      {-2147483649.0, INT16_MIN, INT32_MIN, -2147483649},
      {std::nextafter(9223372036854775808.0, 0.0), INT16_MIN, INT32_MIN, 9223372036854774784},
      {9223372036854775808.0, INT16_MIN, INT32_MIN, INT64_MIN},
      {-9223372036854775808.0, INT16_MIN, INT32_MIN, INT64_MIN},
      {std::nextafter(-9223372036854775808.0, -kInf), INT16_MIN, INT32_MIN, INT64_MIN},
      {kInf, INT16_MIN, INT32_MIN, INT64_MIN},
      {-kInf, INT16_MIN, INT32_MIN, INT64_MIN},
      {kNaN, INT16_MIN, INT32_MIN, INT64_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TruncateToInt<int16_t>(c.value), c.as16) << c.value;
    EXPECT_EQ(TruncateToInt<int32_t>(c.value), c.as32) << c.value;
    EXPECT_EQ(TruncateToInt<int64_t>(c.value), c.as64) << c.value;
    EXPECT_EQ(TruncateToInt<int16_t>(c.value), ToInt<int16_t>(c.value, Rounding::kTowardZero));
    EXPECT_EQ(TruncateToInt<int32_t>(c.value), ToInt<int32_t>(c.value, Rounding::kTowardZero));
    EXPECT_EQ(TruncateToInt<int64_t>(c.value), ToInt<int64_t>(c.value, Rounding::kTowardZero));
  }
}

TEST(FloatToInt, FollowsTheRoundingControlFieldOrTruncates) {
  X86Context ctx = testing::NewContext(0x10000, 0);
  ctx.fpu_control = 0x27F | 0x400;  // down
  EXPECT_EQ(FpuToInt<int32_t>(ctx, -1.5), -2);
  ctx.fpu_control = 0x27F | 0x800;  // up
  EXPECT_EQ(FpuToInt<int32_t>(ctx, 1.25), 2);
  EXPECT_EQ(TruncateToInt<int32_t>(-1.75), -1);
  ctx.mxcsr = 0x1F80 | 0x6000;
  EXPECT_EQ(SseRounding(ctx), Rounding::kTowardZero);
}

TEST(Divide, QuotientsAndRemaindersAsTheConsoleComputesThem) {
  X86Context ctx = testing::NewContext(0x10000, 0);
  EXPECT_EQ(Divide<uint32_t>(ctx, nullptr, 0x100000003ull, 2, 0).quotient, 0x80000001u);
  EXPECT_EQ(Divide<uint32_t>(ctx, nullptr, 0x100000003ull, 2, 0).remainder, 1u);
  EXPECT_EQ(Divide<int32_t>(ctx, nullptr, -7, 2, 0).quotient, -3);
  EXPECT_EQ(Divide<int32_t>(ctx, nullptr, -7, 2, 0).remainder, -1);
  EXPECT_EQ(Divide<int32_t>(ctx, nullptr, 0x7FFFFFFF, -1, 0).quotient, -0x7FFFFFFF);
  EXPECT_EQ(Divide<int8_t>(ctx, nullptr, -128, 1, 0).quotient, -128);
  EXPECT_EQ(Divide<uint16_t>(ctx, nullptr, 0xFFFF, 1, 0).quotient, 0xFFFF);
}

TEST(DivideDeathTest, ZeroDivisorsAndQuotientsThatDoNotFitTrap) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  X86Context ctx = testing::NewContext(0x10000, 0);
  const char* kLine = "guest trap at 00012345: divide error";
  EXPECT_EXIT(Divide<uint32_t>(ctx, nullptr, 5, 0, 0x12345), ::testing::KilledBySignal(SIGTRAP),
              kLine);
  EXPECT_EXIT(Divide<uint32_t>(ctx, nullptr, 0x100000000ull, 1, 0x12345),
              ::testing::KilledBySignal(SIGTRAP), kLine);
  EXPECT_EXIT(Divide<int32_t>(ctx, nullptr, INT32_MIN, -1, 0x12345),
              ::testing::KilledBySignal(SIGTRAP), kLine);
  EXPECT_EXIT(Divide<int32_t>(ctx, nullptr, INT64_MIN, -1, 0x12345),
              ::testing::KilledBySignal(SIGTRAP), kLine);
  EXPECT_EXIT(Divide<int8_t>(ctx, nullptr, 128, 1, 0x12345), ::testing::KilledBySignal(SIGTRAP),
              kLine);
}

}  // namespace
}  // namespace qv::cpu::cpu_test
