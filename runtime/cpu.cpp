#include "runtime/cpu.h"

#include <cmath>

#include "runtime/trap.h"

namespace qv::cpu {

double RoundToIntegral(double value, Rounding mode) {
  switch (mode) {
    case Rounding::kDown:
      return std::floor(value);
    case Rounding::kUp:
      return std::ceil(value);
    case Rounding::kTowardZero:
      return std::trunc(value);
    case Rounding::kNearest:
      break;
  }
  double result = std::floor(value);
  const double fraction = value - result;  // NaN for infinities, which stay as they are
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(result, 2.0) != 0.0)) result += 1.0;
  if (std::isinf(value)) return value;
  return std::copysign(result, value);  // -0.4 rounds to -0.0
}

void DivideError(X86Context& ctx, uint32_t address) {
  dispatch::GuestTrap(ctx, address, "divide error");
}

}  // namespace qv::cpu
