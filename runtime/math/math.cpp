/*
 * Sends a transcendental call to the prefixed musl build or to the C library, by one test of the
 * lockstep flag. The x87 instruction bodies and the game routine replacements call these switched
 * functions, so the mode governs them too; the square root replacement is the exception, as it has
 * no musl side. The instruction bodies work in place on the context's register stack, and the
 * table at the end ties the replacements to their guest addresses.
 */
#include "runtime/math/math.h"

#include <cmath>

#include "runtime/cpu.h"
#include "runtime/dispatch_rows.h"
#include "runtime/kernel/lockstep.h"

// musl's libm, its symbols prefixed at build time.
extern "C" {
// The prefix keeps these names apart from the C library's own, so both builds can be linked into
// one program.
double qv_musl_sin(double);
double qv_musl_cos(double);
double qv_musl_tan(double);
double qv_musl_asin(double);
double qv_musl_acos(double);
double qv_musl_atan(double);
double qv_musl_exp2(double);
double qv_musl_log2(double);
double qv_musl_log(double);
double qv_musl_log10(double);
double qv_musl_atan2(double, double);
double qv_musl_pow(double, double);
}

namespace qv::math {

namespace musl {
double Sin(double x) {
  return qv_musl_sin(x);
}
double Cos(double x) {
  return qv_musl_cos(x);
}
double Tan(double x) {
  return qv_musl_tan(x);
}
double Asin(double x) {
  return qv_musl_asin(x);
}
double Acos(double x) {
  return qv_musl_acos(x);
}
double Atan(double x) {
  return qv_musl_atan(x);
}
double Exp2(double x) {
  return qv_musl_exp2(x);
}
double Log2(double x) {
  return qv_musl_log2(x);
}
double Log(double x) {
  return qv_musl_log(x);
}
double Log10(double x) {
  return qv_musl_log10(x);
}
double Atan2(double y, double x) {
  return qv_musl_atan2(y, x);
}
double Pow(double x, double y) {
  return qv_musl_pow(x, y);
}
}  // namespace musl

namespace {

// The lockstep switch is fixed before the game's entry, so the test is one flag load.
template <class... A>
double Either(double (*musl)(A...), double (*library)(A...), A... args) {
  // The musl pointer and the arguments fix A as double, which in turn selects the double overload
  // of a name such as std::sin.
  return kernel::LockstepMode() ? musl(args...) : library(args...);
}

}  // namespace

double Sin(double x) {
  return Either(qv_musl_sin, std::sin, x);
}
double Cos(double x) {
  return Either(qv_musl_cos, std::cos, x);
}
double Tan(double x) {
  return Either(qv_musl_tan, std::tan, x);
}
double Asin(double x) {
  return Either(qv_musl_asin, std::asin, x);
}
double Acos(double x) {
  return Either(qv_musl_acos, std::acos, x);
}
double Atan(double x) {
  return Either(qv_musl_atan, std::atan, x);
}
double Exp2(double x) {
  return Either(qv_musl_exp2, std::exp2, x);
}
double Log2(double x) {
  return Either(qv_musl_log2, std::log2, x);
}
double Log(double x) {
  return Either(qv_musl_log, std::log, x);
}
double Log10(double x) {
  return Either(qv_musl_log10, std::log10, x);
}
double Atan2(double y, double x) {
  return Either(qv_musl_atan2, std::atan2, y, x);
}
double Pow(double x, double y) {
  return Either(qv_musl_pow, std::pow, x, y);
}

namespace {

constexpr uint16_t kC2 = 0x400;

// Leaves the other status bits alone: 0x4700 becomes 0x4300.
void ClearC2(X86Context& ctx) {
  ctx.fpu_status = static_cast<uint16_t>(ctx.fpu_status & ~kC2);
}

}  // namespace

void Fsin(X86Context& ctx) {
  double& st0 = cpu::St(ctx, 0);
  st0 = Sin(st0);
  ClearC2(ctx);
}

void Fcos(X86Context& ctx) {
  double& st0 = cpu::St(ctx, 0);
  st0 = Cos(st0);
  ClearC2(ctx);
}

void Fsincos(X86Context& ctx) {
  double& st0 = cpu::St(ctx, 0);
  // Copied first, because st0 refers to the register itself and the sine overwrites it before the
  // cosine is computed.
  const double x = st0;
  st0 = Sin(x);
  cpu::FpuPush(ctx, Cos(x));
  ClearC2(ctx);
}

void Fptan(X86Context& ctx) {
  double& st0 = cpu::St(ctx, 0);
  st0 = Tan(st0);
  cpu::FpuPush(ctx, 1.0);
  ClearC2(ctx);
}

void Fpatan(X86Context& ctx) {
  // The result goes to ST(1) before the pop, which then makes that register the new ST(0). C2 is
  // left as it was.
  cpu::St(ctx, 1) = Atan2(cpu::St(ctx, 1), cpu::St(ctx, 0));
  cpu::FpuPop(ctx);
}

void Fyl2x(X86Context& ctx) {
  // With ST(1) = 3 and ST(0) = 8 this stores 3 * 3 = 9, which the pop brings to the top.
  cpu::St(ctx, 1) = cpu::St(ctx, 1) * Log2(cpu::St(ctx, 0));
  cpu::FpuPop(ctx);
}

void F2xm1(X86Context& ctx) {
  double& st0 = cpu::St(ctx, 0);
  st0 = Exp2(st0) - 1.0;
}

namespace {

using dispatch::RowKind;

// The arcsine and arccosine have two guest entry points, so one function serves two rows that
// differ in address and name.
const dispatch::RegisterRows kRows{
    {kSinAddress, hle_Math_Sin, "hle_Math_Sin", RowKind::kReplacement},
    {kCosAddress, hle_Math_Cos, "hle_Math_Cos", RowKind::kReplacement},
    {kTanAddress, hle_Math_Tan, "hle_Math_Tan", RowKind::kReplacement},
    {kAsinAddress, hle_Math_Asin, "hle_Math_Asin", RowKind::kReplacement},
    {kAsinAltAddress, hle_Math_Asin, "hle_Math_AsinAlt", RowKind::kReplacement},
    {kAcosAddress, hle_Math_Acos, "hle_Math_Acos", RowKind::kReplacement},
    {kAcosAltAddress, hle_Math_Acos, "hle_Math_AcosAlt", RowKind::kReplacement},
    {kAtanAddress, hle_Math_Atan, "hle_Math_Atan", RowKind::kReplacement},
    {kSqrtAddress, hle_Math_Sqrt, "hle_Math_Sqrt", RowKind::kReplacement},
    {kPowAddress, hle_Math_Pow, "hle_Math_Pow", RowKind::kReplacement},
};

}  // namespace
}  // namespace qv::math
