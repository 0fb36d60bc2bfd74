#pragma once
// Processor rules that translated and typed code share: the EFLAGS image, the guest
// stack, the x87 register stack with its precision and rounding control, conversions
// from float to integer with the x86 integer-indefinite value, division that traps
// where the console's does, and the instructions left to the host (cpuid, rep movs,
// rep stos, rdtsc).

#include <cstdint>
#include <limits>
#include <type_traits>

#include "runtime/guest_view.h"
#include "runtime/x86_context.h"

namespace qv::cpu {

// Sets the host thread's MXCSR to its power-on value 0x1F80 when it differs, so host SSE
// maths rounds alike on every PC whatever a guest or a library left behind.
void ResetMxcsr();

constexpr uint32_t kEflagsRestMask = 0x240000;  // AC and ID
constexpr uint16_t kPrecisionMask = 0x300;
constexpr uint16_t kConditionMask = 0x4500;  // C3, C2 and C0

// What a guest pushfd pushes.
inline uint32_t FlagsImage(const X86Context& ctx) {
  return ctx.cf | 0x2u | ctx.pf << 2 | ctx.zf << 6 | ctx.sf << 7 | 0x200u | ctx.df << 10 |
         ctx.of << 11 | ctx.eflags_rest;
}

// What a guest popfd takes from the value.
inline void SetFlagsImage(X86Context& ctx, uint32_t value) {
  ctx.cf = value & 1;
  ctx.pf = (value >> 2) & 1;
  ctx.zf = (value >> 6) & 1;
  ctx.sf = (value >> 7) & 1;
  ctx.df = (value >> 10) & 1;
  ctx.of = (value >> 11) & 1;
  ctx.eflags_rest = value & kEflagsRestMask;
}

// The guest stack; esp wraps as the guest's does.
inline void Push(X86Context& ctx, uint8_t* mem, uint32_t value) {
  ctx.esp -= 4;
  Store(mem, ctx.esp, value);
}
inline uint32_t Pop(X86Context& ctx, uint8_t* mem) {
  const uint32_t value = Load<uint32_t>(mem, ctx.esp);
  ctx.esp += 4;
  return value;
}

// ST(i).
inline double& St(X86Context& ctx, uint32_t i) {
  return ctx.st[(ctx.fpu_top + i) & 7];
}

// Eight pushes without pops wrap around and overwrite the oldest value.
inline void FpuPush(X86Context& ctx, double value) {
  ctx.fpu_top = (ctx.fpu_top - 1) & 7;
  ctx.st[ctx.fpu_top] = value;
}
inline double FpuPop(X86Context& ctx) {
  const double value = ctx.st[ctx.fpu_top & 7];
  ctx.fpu_top = (ctx.fpu_top + 1) & 7;
  return value;
}

// An arithmetic result as the precision-control field leaves it: single precision when
// the field is 0, else the double as it is.
inline double ApplyPrecision(const X86Context& ctx, double value) {
  return (ctx.fpu_control & kPrecisionMask) == 0 ? static_cast<double>(static_cast<float>(value))
                                                 : value;
}

// What a guest fnstsw stores: the status word with the stack top in bits 11 to 13.
inline uint16_t FpuStatusImage(const X86Context& ctx) {
  return static_cast<uint16_t>((ctx.fpu_status & ~0x3800u) | (ctx.fpu_top & 7) << 11);
}

// fcom: C3, C2 and C0 from comparing a (ST(0)) with b.
inline void FpuCompare(X86Context& ctx, double a, double b) {
  uint16_t codes = 0x4500;  // unordered
  if (a > b) {
    codes = 0;
  } else if (a < b) {
    codes = 0x100;
  } else if (a == b) {
    codes = 0x4000;
  }
  ctx.fpu_status = static_cast<uint16_t>((ctx.fpu_status & ~kConditionMask) | codes);
}

enum class Rounding : uint32_t { kNearest = 0, kDown = 1, kUp = 2, kTowardZero = 3 };

inline Rounding FpuRounding(const X86Context& ctx) {
  return static_cast<Rounding>((ctx.fpu_control >> 10) & 3);
}
inline Rounding SseRounding(const X86Context& ctx) {
  return static_cast<Rounding>((ctx.mxcsr >> 13) & 3);
}

// frndint: the integral value in the given mode (nearest rounds half to even). Does not
// depend on the host's floating-point environment.
double RoundToIntegral(double value, Rounding mode);

// The integer a conversion to int16_t, int32_t or int64_t stores: NaN and values whose
// rounded result does not fit give the integer-indefinite value (the type's minimum).
template <class T>
T ToInt(double value, Rounding mode) {
  static_assert(std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> ||
                std::is_same_v<T, int64_t>);
  constexpr T kIndefinite = std::numeric_limits<T>::min();
  constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());  // exact
  const double rounded = RoundToIntegral(value, mode);
  if (!(rounded >= kLow && rounded < -kLow)) return kIndefinite;  // NaN fails both
  return static_cast<T>(rounded);
}

// fist/fistp: rounded by the x87 rounding-control field.
template <class T>
T FpuToInt(const X86Context& ctx, double value) {
  return ToInt<T>(value, FpuRounding(ctx));
}

// fisttp, cvttss2si, cvttsd2si and C casts: truncated. The same answer as ToInt in
// kTowardZero, tested on the value itself so that the common case is one host
// conversion: the values whose truncation fits are those above the minimum less one
// (an exact double for 16 and 32 bits; for 64 bits the nearest double below the minimum
// is 2048 lower, so those are the values from the minimum on) and below minus the minimum.
template <class T>
T TruncateToInt(double value) {
  static_assert(std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> ||
                std::is_same_v<T, int64_t>);
  constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());  // exact
  const bool fits = sizeof(T) < 8 ? value > kLow - 1.0 && value < -kLow
                                  : value >= kLow && value < -kLow;  // NaN fails both
  return fits ? static_cast<T>(value) : std::numeric_limits<T>::min();
}

// div and idiv by a divisor of type T (8, 16 or 32 bits, signed or unsigned) of a
// dividend twice as wide.
template <class T>
struct DivResult {
  T quotient;
  T remainder;
};

template <class T>
using DoubleWidth =
    std::conditional_t<std::is_signed_v<T>,
                       std::conditional_t<sizeof(T) == 1, int16_t,
                                          std::conditional_t<sizeof(T) == 2, int32_t, int64_t>>,
                       std::conditional_t<sizeof(T) == 1, uint16_t,
                                          std::conditional_t<sizeof(T) == 2, uint32_t, uint64_t>>>;

// Raises the guest trap "divide error" at `address` for a zero divisor or a quotient that
// does not fit T, as the console's divide instruction faults.
[[noreturn]] void DivideError(X86Context& ctx, const uint8_t* mem, uint32_t address);

template <class T>
DivResult<T> Divide(X86Context& ctx, const uint8_t* mem, DoubleWidth<T> dividend, T divisor,
                    uint32_t address) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= 4 && !std::is_same_v<T, bool>);
  using W = DoubleWidth<T>;
  if (divisor == 0) DivideError(ctx, mem, address);
  if constexpr (std::is_signed_v<T>) {
    // The one quotient C++ cannot form, the wide minimum over -1, does not fit T either.
    if (divisor == -1 && dividend == std::numeric_limits<W>::min()) DivideError(ctx, mem, address);
  }
  const W quotient = static_cast<W>(dividend / divisor);
  if (quotient < static_cast<W>(std::numeric_limits<T>::min()) ||
      quotient > static_cast<W>(std::numeric_limits<T>::max())) {
    DivideError(ctx, mem, address);
  }
  return {static_cast<T>(quotient), static_cast<T>(dividend % divisor)};
}

// cpuid: the console processor's answers for the leaf in eax, in eax, ebx, ecx and edx.
void Cpuid(X86Context& ctx);

// rep movs and rep stos with elements of 1, 2 or 4 bytes: ecx elements from esi to edi
// (movs) or of the low bytes of eax to edi (stos), backwards when df is set. Lengths are
// taken in 64 bits; a range that would leave the 4 GB space goes element by element with
// the guest's wrapping addresses.
void RepMovs(X86Context& ctx, uint8_t* mem, uint32_t size);
void RepStos(X86Context& ctx, uint8_t* mem, uint32_t size);

// rdtsc: the guest time-stamp counter at 733,333,333 ticks per second, never decreasing
// across threads; virtual under lockstep, per-thread under XBE_FIXED_CLOCK.
uint64_t ReadTsc();

constexpr uint64_t kTscRate = 733'333'333;  // ticks per second
constexpr uint64_t kFixedClockFrameTicks = 12'216'667;

namespace detail {
// Guest nanoseconds (0 or more) as ticks, exactly.
uint64_t TscTicks(int64_t nanoseconds);
// Virtual nanoseconds (0 or more) as ticks: floor(n x 733 / 1000).
uint64_t LockstepTscTicks(int64_t nanoseconds);
}  // namespace detail

}  // namespace qv::cpu
