/*
 * Carries out guest processor operations on the register context and a flat memory base that guest
 * addresses index directly. The repeated string operations pick between a bulk host copy or fill
 * and a per-element loop, and both routes leave ecx at zero and esi or edi advanced as the guest
 * expects. Rounding is computed from the value alone, so the templated integer conversions built
 * on it do not vary with the host's rounding mode.
 */
#include "runtime/cpu.h"

#include <cmath>
#include <cstring>

#include <xmmintrin.h>

#include "runtime/trap.h"

namespace qv::cpu {

void ResetMxcsr() {
  if (_mm_getcsr() != 0x1F80) _mm_setcsr(0x1F80);
}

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
  // A tie goes to the even neighbour: 2.5 floors to 2 and stays, 3.5 floors to 3 and becomes 4,
  // -2.5 floors to -3 and becomes -2.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(result, 2.0) != 0.0)) result += 1.0;
  if (std::isinf(value)) return value;
  return std::copysign(result, value);  // -0.4 rounds to -0.0
}

// Divide relies on this not returning, since it would otherwise go on to use the zero divisor.
void DivideError(X86Context& ctx, const uint8_t* mem, uint32_t address) {
  dispatch::GuestTrap(ctx, mem, address, "divide error");
}

void Cpuid(X86Context& ctx) {
  switch (ctx.eax) {
    case 0:  // highest leaf 2, "GenuineIntel" in ebx, edx, ecx
      ctx.eax = 2;
      ctx.ebx = 0x756E6547;
      ctx.ecx = 0x6C65746E;
      ctx.edx = 0x49656E69;
      break;
    case 1:
      ctx.eax = 0x68A;
      ctx.ebx = 0;
      ctx.ecx = 0;
      ctx.edx = 0x0383F9FF;
      break;
    default:
      ctx.eax = ctx.ebx = ctx.ecx = ctx.edx = 0;
      break;
  }
}

namespace {

// One element at a time at the guest's wrapping addresses, as the hardware repeats it.
void MoveElements(X86Context& ctx, uint8_t* mem, uint32_t size) {
  // Backwards, the step is the size negated modulo 2^32: for 4 it is 0xFFFFFFFC, and adding that
  // lowers the address by 4.
  const uint32_t step = ctx.df != 0 ? 0u - size : size;
  uint8_t element[4];
  for (uint32_t n = ctx.ecx; n != 0; --n) {
    std::memcpy(element, mem + ctx.esi, size);
    std::memcpy(mem + ctx.edi, element, size);
    ctx.esi += step;
    ctx.edi += step;
  }
}

void StoreElements(X86Context& ctx, uint8_t* mem, uint32_t size) {
  const uint32_t step = ctx.df != 0 ? 0u - size : size;
  for (uint32_t n = ctx.ecx; n != 0; --n) {
    std::memcpy(mem + ctx.edi, &ctx.eax, size);
    ctx.edi += step;
  }
}

}  // namespace

void RepMovs(X86Context& ctx, uint8_t* mem, uint32_t size) {
  if (ctx.ecx == 0) return;
  const uint64_t length = uint64_t{ctx.ecx} * size;
  // A destination less than the length above the source reads bytes already written.
  const bool forward_overlap = ctx.edi > ctx.esi && uint64_t{ctx.edi - ctx.esi} < length;
  // With esi 100, edi 101 and four bytes, the guest spreads the byte at 100 over 101 to 104;
  // memmove would keep the original bytes instead.
  if (ctx.df != 0 || forward_overlap || !InSpace(ctx.esi, length) || !InSpace(ctx.edi, length)) {
    MoveElements(ctx, mem, size);
  } else {
    std::memmove(mem + ctx.edi, mem + ctx.esi, length);
    ctx.esi += static_cast<uint32_t>(length);
    ctx.edi += static_cast<uint32_t>(length);
  }
  ctx.ecx = 0;
}

void RepStos(X86Context& ctx, uint8_t* mem, uint32_t size) {
  if (ctx.ecx == 0) return;
  const uint64_t length = uint64_t{ctx.ecx} * size;
  if (ctx.df != 0 || !InSpace(ctx.edi, length)) {
    StoreElements(ctx, mem, size);
    ctx.ecx = 0;
    return;
  }
  uint8_t* to = mem + ctx.edi;
  const uint32_t value = ctx.eax;
  const bool one_byte = size == 1 || (size == 2 && (value & 0xFF) == ((value >> 8) & 0xFF)) ||
                        (size == 4 && value == (value & 0xFF) * 0x01010101u);
  if (one_byte) {
    std::memset(to, static_cast<int>(value & 0xFF), length);
  } else {
    // Sixteen is a multiple of each element size, so every block starts on an element boundary: 28
    // bytes of dwords take one block and a 12-byte tail.
    uint8_t pattern[16];
    for (uint32_t i = 0; i < 16; i += size) std::memcpy(pattern + i, &value, size);
    uint64_t done = 0;
    for (; done + 16 <= length; done += 16) std::memcpy(to + done, pattern, 16);
    std::memcpy(to + done, pattern, length - done);  // the tail is whole elements
  }
  ctx.edi += static_cast<uint32_t>(length);
  ctx.ecx = 0;
}

}  // namespace qv::cpu
