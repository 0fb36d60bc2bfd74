/*
 * Tests the maths layer from the bottom up: musl's exact bits, the lockstep switch, the x87
 * instruction bodies on a hand-made context, the replacements called as guest routines, and their
 * dispatch rows. The first two share a table of golden results and a table that finds functions by
 * name. The lockstep mode is state shared between tests. The x87 and replacement tests expect the
 * C library's results without setting the mode, so a test that turns lockstep on has to turn it
 * off again.
 */
#include "runtime/math/math.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "runtime/kernel/lockstep.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::math::math_test {
namespace {

// One call and its expected result. x and y are the first and second arguments in call order, so
// the atan2 row with 1.0 and -2.0 means atan2(1, -2), where x holds the ordinate. One-argument
// functions ignore y.
struct Golden {
  const char* name;
  double x;
  double y;
  uint64_t bits;  // musl's result, computed once with the same objects
};

// Small and huge arguments (the large reductions), subnormal results, a NaN result.
constexpr Golden kGolden[] = {
    {"sin", 0.5, 0, 0x3FDEAEE8744B05F0ull},
    {"sin", 1e22, 0, 0xBFEB453AB76BF397ull},
    {"sin", 1e300, 0, 0xBFEA2C16B010E385ull},
    {"cos", 3.0, 0, 0xBFEFAE04BE85E5D2ull},
    {"cos", -1e10, 0, 0x3FEBF098901C931Aull},
    {"tan", 1.0, 0, 0x3FF8EB245CBEE3A6ull},
    {"tan", 1.5707963267948966, 0, 0x434D02967C31CDB5ull},
    {"asin", 0.3, 0, 0x3FD380159E14F6FFull},
    {"acos", -0.7, 0, 0x4002C501446CD5F2ull},
    {"atan", 2.5, 0, 0x3FF30B6D796A4DA8ull},
    {"exp2", 0.3, 0, 0x3FF3B2C47BFF8329ull},
    {"exp2", -1074.5, 0, 0x0000000000000001ull},
    {"log2", 10.0, 0, 0x400A934F0979A371ull},
    {"log", 2.5, 0, 0x3FED5240F0E0E078ull},
    {"log", 1e-310, 0, 0xC0864E69394D9508ull},
    {"log10", 7.0, 0, 0x3FEB0B0B0B78CC3Full},
    {"atan2", 1.0, -2.0, 0x40056C6E7397F5AEull},
    {"pow", 1.1, 2.3, 0x3FF3EBEACC9C5AE4ull},
    {"pow", 10.0, -3.5, 0x3F34B96BE9C2DA2Cull},
    {"pow", -8.0, 1.0 / 3, 0xFFF8000000000000ull},
};

// Holds a function of one or of two arguments; the other pointer is null, and Bits relies on that
// to choose the call.
struct Functions {
  double (*one)(double);
  double (*two)(double, double);
};

// The switch's function, musl's, and the C library's of a name.
struct Named {
  const char* name;
  Functions switched;
  Functions musl;
  Functions host;
};

// Wrappers like this one pin down the double overload of a std function, giving the table a plain
// function to point to.
double HostSin(double x) {
  return std::sin(x);
}
double HostCos(double x) {
  return std::cos(x);
}
double HostTan(double x) {
  return std::tan(x);
}
double HostAsin(double x) {
  return std::asin(x);
}
double HostAcos(double x) {
  return std::acos(x);
}
double HostAtan(double x) {
  return std::atan(x);
}
double HostExp2(double x) {
  return std::exp2(x);
}
double HostLog2(double x) {
  return std::log2(x);
}
double HostLog(double x) {
  return std::log(x);
}
double HostLog10(double x) {
  return std::log10(x);
}
double HostAtan2(double y, double x) {
  return std::atan2(y, x);
}
double HostPow(double x, double y) {
  return std::pow(x, y);
}

// The names must match those in kGolden. Within a row the same slot, one or two, is filled for all
// three variants, so a golden case can be run through any of them.
const Named kNamed[] = {
    {"sin", {Sin, nullptr}, {musl::Sin, nullptr}, {HostSin, nullptr}},
    {"cos", {Cos, nullptr}, {musl::Cos, nullptr}, {HostCos, nullptr}},
    {"tan", {Tan, nullptr}, {musl::Tan, nullptr}, {HostTan, nullptr}},
    {"asin", {Asin, nullptr}, {musl::Asin, nullptr}, {HostAsin, nullptr}},
    {"acos", {Acos, nullptr}, {musl::Acos, nullptr}, {HostAcos, nullptr}},
    {"atan", {Atan, nullptr}, {musl::Atan, nullptr}, {HostAtan, nullptr}},
    {"exp2", {Exp2, nullptr}, {musl::Exp2, nullptr}, {HostExp2, nullptr}},
    {"log2", {Log2, nullptr}, {musl::Log2, nullptr}, {HostLog2, nullptr}},
    {"log", {Log, nullptr}, {musl::Log, nullptr}, {HostLog, nullptr}},
    {"log10", {Log10, nullptr}, {musl::Log10, nullptr}, {HostLog10, nullptr}},
    {"atan2", {nullptr, Atan2}, {nullptr, musl::Atan2}, {nullptr, HostAtan2}},
    {"pow", {nullptr, Pow}, {nullptr, musl::Pow}, {nullptr, HostPow}},
};

// An unknown name records a failure and still returns a valid row, so the calling loop carries on
// with its remaining cases.
const Named& Find(const char* name) {
  for (const Named& n : kNamed) {
    if (std::strcmp(n.name, name) == 0) return n;
  }
  ADD_FAILURE() << "no function " << name;
  return kNamed[0];
}

// Results are compared as bit patterns because a NaN never equals itself and -0.0 equals 0.0 as
// doubles. This is what lets the pow(-8, 1/3) row check its NaN, sign bit included.
uint64_t Bits(const Functions& f, const Golden& g) {
  return std::bit_cast<uint64_t>(f.one != nullptr ? f.one(g.x) : f.two(g.x, g.y));
}

// Calls musl directly, so the result does not depend on the mode an earlier test left behind.
TEST(MuslMath, MatchesTheGoldenBits) {
  for (const Golden& g : kGolden) {
    EXPECT_EQ(Bits(Find(g.name).musl, g), g.bits) << g.name << "(" << g.x << ", " << g.y << ")";
  }
}

// The expected bits are computed by the host at run time, since C libraries may differ in the last
// digits; the golden bits hold for musl only.
TEST(MathSwitch, OutsideLockstepTheCLibraryAnswers) {
  kernel::SetLockstepModeForTest(false);
  for (const Golden& g : kGolden) {
    const Named& n = Find(g.name);
    EXPECT_EQ(Bits(n.switched, g), Bits(n.host, g)) << g.name << "(" << g.x << ")";
  }
}

TEST(MathSwitch, InLockstepMuslAnswers) {
  kernel::SetLockstepModeForTest(true);
  for (const Golden& g : kGolden) {
    EXPECT_EQ(Bits(Find(g.name).switched, g), g.bits) << g.name << "(" << g.x << ")";
  }
  // The checks in the loop are non-fatal, so this reset is reached even when a case fails.
  kernel::SetLockstepModeForTest(false);
}

// Builds a context whose top starts at 0 and moves down by one per push, wrapping round: one value
// leaves the top at 7, two leave it at 6. The status is written last, so nothing the pushes do to
// it can show in the checks.
X86Context WithStack(std::initializer_list<double> values) {
  X86Context ctx{};
  ctx.fpu_top = 0;
  for (double v : values) cpu::FpuPush(ctx, v);  // the last value ends up in ST(0)
  ctx.fpu_status = 0x4700;                       // C3, C2 and C0 set
  return ctx;
}

// Going from 0x4700 to 0x4300 shows both that bit 10 is cleared and that bits 8, 9 and 14 survive.
// The context is rebuilt before each instruction so that C2 is set again.
TEST(X87, TrigonometryReplacesSt0AndClearsC2) {
  X86Context ctx = WithStack({0.5});
  Fsin(ctx);
  EXPECT_EQ(cpu::St(ctx, 0), std::sin(0.5));
  EXPECT_EQ(ctx.fpu_top, 7u);
  EXPECT_EQ(ctx.fpu_status, 0x4300);

  ctx = WithStack({0.5});
  Fcos(ctx);
  EXPECT_EQ(cpu::St(ctx, 0), std::cos(0.5));
  EXPECT_EQ(ctx.fpu_status, 0x4300);

  ctx = WithStack({0.5});
  Fsincos(ctx);
  // The push moves the top from 7 to 6, so the sine, written first, is now found in ST(1).
  EXPECT_EQ(ctx.fpu_top, 6u);
  EXPECT_EQ(cpu::St(ctx, 0), std::cos(0.5));
  EXPECT_EQ(cpu::St(ctx, 1), std::sin(0.5));
  EXPECT_EQ(ctx.fpu_status, 0x4300);

  ctx = WithStack({1.0});
  Fptan(ctx);
  EXPECT_EQ(cpu::St(ctx, 0), 1.0);
  EXPECT_EQ(cpu::St(ctx, 1), std::tan(1.0));
  EXPECT_EQ(ctx.fpu_status, 0x4300);
}

TEST(X87, TwoOperandInstructionsPop) {
  X86Context ctx = WithStack({1.0, -2.0});  // ST(1) = 1, ST(0) = -2
  Fpatan(ctx);
  EXPECT_EQ(ctx.fpu_top, 7u);
  EXPECT_EQ(cpu::St(ctx, 0), std::atan2(1.0, -2.0));

  // ST(1) = 3 and ST(0) = 8, so the result is 3 * log2(8) = 9, and the pop takes the top from 6
  // back to 7.
  ctx = WithStack({3.0, 8.0});
  Fyl2x(ctx);
  EXPECT_EQ(ctx.fpu_top, 7u);
  EXPECT_EQ(cpu::St(ctx, 0), 9.0);

  // This one has a single operand and does not pop, so the top stays at 7.
  ctx = WithStack({0.5});
  F2xm1(ctx);
  EXPECT_EQ(ctx.fpu_top, 7u);
  EXPECT_EQ(cpu::St(ctx, 0), std::exp2(0.5) - 1.0);
}

class MathReplacementTest : public testing::GuestFixture {
 protected:
  // Calls the replacement as the game's caller would, with ST(0) holding x.
  double Run(HostFunction replacement, double x, std::initializer_list<uint32_t> stack = {}) {
    cpu::FpuPush(ctx, 123.0);  // a value below ST(0) that must stay
    cpu::FpuPush(ctx, x);
    // Pushed in reverse, so that the first word of the list ends up at the lowest address, just
    // above the return address.
    for (auto it = std::rbegin(stack); it != std::rend(stack); ++it) cpu::Push(ctx, mem, *it);
    cpu::Push(ctx, mem, testing::kTestReturn);
    const uint32_t esp = ctx.esp;
    const uint32_t top = ctx.fpu_top;
    // Poisoned so that a replacement that writes eax is noticed: the result belongs in ST(0)
    // alone.
    ctx.eax = testing::kPoison;
    replacement(ctx, mem);
    // Only the 4-byte return address may be popped; stack arguments are left for the caller to
    // remove.
    EXPECT_EQ(ctx.esp, esp + 4);
    EXPECT_EQ(ctx.fpu_top, top);
    EXPECT_EQ(ctx.eax, testing::kPoison);
    EXPECT_EQ(cpu::St(ctx, 1), 123.0);
    return cpu::St(ctx, 0);
  }
};

TEST_F(MathReplacementTest, OneArgumentRoutinesReplaceSt0) {
  struct Case {
    HostFunction replacement;
    double x;
    double expected;
  };
  // 0.25 lies in the domain of every function it is given to. The square root of 0.0 is the lowest
  // value that still takes the sqrtsd path.
  const Case cases[] = {
      {hle_Math_Sin, 0.25, std::sin(0.25)},     {hle_Math_Cos, 0.25, std::cos(0.25)},
      {hle_Math_Tan, 0.25, std::tan(0.25)},     {hle_Math_Asin, 0.25, std::asin(0.25)},
      {hle_Math_Acos, 0.25, std::acos(0.25)},   {hle_Math_Atan, 0.25, std::atan(0.25)},
      {hle_Math_Sqrt, 2.0, std::sqrt(2.0)},     {hle_Math_Log, 0.25, std::log(0.25)},
      {hle_Math_Log10, 0.25, std::log10(0.25)}, {hle_Math_Sqrt, 0.0, 0.0},
  };
  // The cases share the fixture's context, and Run leaves its two values on the x87 stack; it
  // therefore compares with the top it saved just before the call, not with a fixed number.
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.replacement, c.x), c.expected) << c.x;
  }
}

TEST_F(MathReplacementTest, SqrtOfANegativeNumberIsTheCLibrarysNan) {
  const double result = Run(hle_Math_Sqrt, -1.0);
  EXPECT_TRUE(std::isnan(result));
  // Equality of doubles would fail for any NaN, so the bits are compared.
  EXPECT_EQ(std::bit_cast<uint64_t>(result), std::bit_cast<uint64_t>(std::sqrt(-1.0)));
}

// The 99.0 in ST(0) is no operand; it only has to be replaced by the result. Each double is passed
// low word first: 1.5 is 0x3FF8000000000000, pushed as the words 0 and 0x3FF80000. The result is
// 1.5 cubed, 3.375.
TEST_F(MathReplacementTest, PowTakesItsDoublesFromTheStack) {
  const uint64_t x = std::bit_cast<uint64_t>(1.5);
  const uint64_t y = std::bit_cast<uint64_t>(3.0);
  const double result = Run(hle_Math_Pow, 99.0,
                            {static_cast<uint32_t>(x), static_cast<uint32_t>(x >> 32),
                             static_cast<uint32_t>(y), static_cast<uint32_t>(y >> 32)});
  EXPECT_EQ(result, 3.375);
}

TEST(MathRows, EveryReplacementHasItsRow) {
  struct Expected {
    uint32_t address;
    const char* name;
    HostFunction function;
  };
  const Expected expected[] = {
      {kSinAddress, "hle_Math_Sin", hle_Math_Sin},
      {kCosAddress, "hle_Math_Cos", hle_Math_Cos},
      {kTanAddress, "hle_Math_Tan", hle_Math_Tan},
      {kAsinAddress, "hle_Math_Asin", hle_Math_Asin},
      {kAsinAltAddress, "hle_Math_AsinAlt", hle_Math_Asin},
      {kAcosAddress, "hle_Math_Acos", hle_Math_Acos},
      {kAcosAltAddress, "hle_Math_AcosAlt", hle_Math_Acos},
      {kAtanAddress, "hle_Math_Atan", hle_Math_Atan},
      {kSqrtAddress, "hle_Math_Sqrt", hle_Math_Sqrt},
      {kPowAddress, "hle_Math_Pow", hle_Math_Pow},
  };
  for (const Expected& e : expected) {
    int found = 0;
    for (const dispatch::Row& row : dispatch::RegisteredRows()) {
      // The registered table may hold rows of other modules, which are passed over.
      if (row.address != e.address) continue;
      ++found;
      EXPECT_STREQ(row.name, e.name);
      EXPECT_EQ(row.function, e.function) << e.name;
      EXPECT_EQ(row.kind, dispatch::RowKind::kReplacement) << e.name;
    }
    // Exactly one match is required, so a missing row and a second row for the same address both
    // fail.
    EXPECT_EQ(found, 1) << e.name;
  }
}

}  // namespace
}  // namespace qv::math::math_test
