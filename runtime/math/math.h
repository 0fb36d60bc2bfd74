#pragma once
// The transcendental functions of guest code, behind one switch: in lockstep mode musl's
// libm, so that two PCs compute bit-identical results, otherwise the C library's own.
// Also the x87 instructions translated code leaves to the host, and the replacements of
// the game's C-library maths routines.

#include <cmath>
#include <cstdint>

#include <emmintrin.h>

#include "runtime/calling.h"
#include "runtime/x86_context.h"

namespace qv::math {

double Sin(double x);
double Cos(double x);
double Tan(double x);
double Asin(double x);
double Acos(double x);
double Atan(double x);
double Exp2(double x);
double Log2(double x);
double Log(double x);
double Log10(double x);
double Atan2(double y, double x);
double Pow(double x, double y);
// sqrtsd for a number not below 0; otherwise the C library's answer. Inline, as engine
// code takes a square root per vertex.
inline double Sqrt(double x) {
  if (x >= 0) return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x)));
  return std::sqrt(x);  // negative or NaN: whatever the C library answers
}

// musl's functions themselves, whatever the mode.
namespace musl {
double Sin(double x);
double Cos(double x);
double Tan(double x);
double Asin(double x);
double Acos(double x);
double Atan(double x);
double Exp2(double x);
double Log2(double x);
double Log(double x);
double Log10(double x);
double Atan2(double y, double x);
double Pow(double x, double y);
}  // namespace musl

// x87 instructions on the context's register stack. The trigonometric ones clear C2 (the
// argument is always taken as in range).
void Fsin(X86Context& ctx);
void Fcos(X86Context& ctx);
void Fsincos(X86Context& ctx);  // ST(0) becomes the sine, then the cosine is pushed
void Fptan(X86Context& ctx);    // ST(0) becomes the tangent, then 1.0 is pushed
void Fpatan(X86Context& ctx);   // ST(1) = atan2(ST(1), ST(0)), then a pop
void Fyl2x(X86Context& ctx);    // ST(1) = ST(1) * log2(ST(0)), then a pop
void F2xm1(X86Context& ctx);    // ST(0) = 2^ST(0) - 1

// The game's maths routines: each replaces ST(0) by its result without moving the stack
// top and pops only its return address. Pow takes x and y as doubles on the guest stack.
inline constexpr auto hle_Math_Sin = X87<Sin>;
inline constexpr auto hle_Math_Cos = X87<Cos>;
inline constexpr auto hle_Math_Tan = X87<Tan>;
inline constexpr auto hle_Math_Asin = X87<Asin>;
inline constexpr auto hle_Math_Acos = X87<Acos>;
inline constexpr auto hle_Math_Atan = X87<Atan>;
inline constexpr auto hle_Math_Sqrt = X87<Sqrt>;
inline constexpr auto hle_Math_Log = X87<Log>;
inline constexpr auto hle_Math_Log10 = X87<Log10>;
inline constexpr auto hle_Math_Pow = X87<Pow, X87Args::kStack>;

// Guest addresses of the routines in this image.
constexpr uint32_t kSinAddress = 0x1B6651;
constexpr uint32_t kCosAddress = 0x1B6701;
constexpr uint32_t kTanAddress = 0x1B6A8D;
constexpr uint32_t kAsinAddress = 0x1B81AD;
constexpr uint32_t kAsinAltAddress = 0x1B8190;
constexpr uint32_t kAcosAddress = 0x1B5B51;
constexpr uint32_t kAcosAltAddress = 0x1B5B34;
constexpr uint32_t kAtanAddress = 0x1B69EB;
constexpr uint32_t kSqrtAddress = 0x1B5141;
constexpr uint32_t kPowAddress = 0x1B6B4C;  // inside pow, after its argument check

}  // namespace qv::math
