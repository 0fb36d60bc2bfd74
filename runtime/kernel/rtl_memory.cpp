// The runtime library's memory, byte-order, 64-bit arithmetic, character and caller
// exports, and their registration.

#include <algorithm>
#include <cstring>

#include "runtime/exports.h"
#include "runtime/guest.h"
#include "runtime/kernel/rtl_exports.h"

namespace qv::kernel {
namespace {

// The bytes of [address, address + length) that lie inside the space.
u32 InSpaceLength(u32 address, u32 length) {
  // From 0xFFFFFFFE a length of 0x100 comes down to 2. The result is no larger than the length
  // passed in, so it fits 32 bits.
  return static_cast<u32>(ClampToSpace(address, length));
}

}  // namespace

u32 kimpl_RtlZeroMemory(Env& g, u32 destination, u32 length) {
  std::memset(g.mem + destination, 0, InSpaceLength(destination, length));
  return 0;
}

u32 kimpl_RtlFillMemory(Env& g, u32 destination, u32 length, u32 fill) {
  // Just the low byte of fill counts: 0x1234 fills with 0x34.
  std::memset(g.mem + destination, static_cast<u8>(fill), InSpaceLength(destination, length));
  return 0;
}

u32 kimpl_RtlFillMemoryUlong(Env& g, u32 destination, u32 length, u32 pattern) {
  // Up to three bytes left over after the last whole word stay as they are; 7 bytes take one word.
  const u32 words = InSpaceLength(destination, length) / 4;
  for (u32 i = 0; i < words; ++i) g.Store(destination + 4 * i, pattern);
  return 0;
}

u32 kimpl_RtlMoveMemory(Env& g, u32 destination, u32 source, u32 length) {
  // Both ranges must fit, so the smaller room limits the move. The regions may overlap, which
  // memmove allows and memcpy doesn't.
  const u32 n = std::min(InSpaceLength(destination, length), InSpaceLength(source, length));
  std::memmove(g.mem + destination, g.mem + source, n);
  return 0;
}

u32 kimpl_RtlCompareMemory(Env& g, u32 source1, u32 source2, u32 length) {
  const u32 n = std::min(InSpaceLength(source1, length), InSpaceLength(source2, length));
  const u8* a = g.mem + source1;
  const u8* b = g.mem + source2;
  u32 equal = 0;
  while (equal < n && a[equal] == b[equal]) ++equal;
  // A count of leading equal bytes, not an ordering: full equality gives the length, and a
  // difference in the first byte gives 0.
  return equal;
}

u32 kimpl_RtlCompareMemoryUlong(Env& g, u32 source, u32 length, u32 pattern) {
  const u32 words = InSpaceLength(source, length) / 4;
  u32 equal = 0;
  while (equal < words && g.Load<u32>(source + 4 * equal) == pattern) ++equal;
  // The result is in bytes, so it is a multiple of 4 and may stay below the length even when each
  // whole word matches.
  return 4 * equal;
}

u32 kimpl_RtlUlongByteSwap(u32 value) {
  return __builtin_bswap32(value);
}

// The 16-bit parameter keeps the upper half of the argument out of the result: 0xFFFF1234 gives
// 0x3412.
u32 kimpl_RtlUshortByteSwap(u16 value) {
  return __builtin_bswap16(value);
}

// The multiplier is sign-extended first, so -3 becomes 2^64 - 3, and 5 times that wraps to the bit
// pattern of -15.
u64 kimpl_RtlExtendedIntegerMultiply(u64 multiplicand, s32 multiplier) {
  // The low 64 bits of the signed product are those of the wrapping unsigned one.
  return multiplicand * static_cast<u64>(static_cast<s64>(multiplier));
}

u64 kimpl_RtlExtendedLargeIntegerDivide(Env& g, u64 dividend, u32 divisor, Guest<u32> remainder) {
  // A zero divisor gives quotient and remainder 0 instead of reaching a host division by zero.
  const u64 quotient = divisor == 0 ? 0 : dividend / divisor;
  const u32 rest = divisor == 0 ? 0 : static_cast<u32>(dividend % divisor);
  if (remainder) g[remainder] = rest;
  return quotient;
}

// Divides the magnitude and restores the sign afterwards, so results round towards zero.
u64 kimpl_RtlExtendedMagicDivide(u64 dividend, u64 magic_divisor, u32 shift_count) {
  const bool negative = (dividend >> 63) != 0;
  // The magnitude of the most negative value is 2^63, which only an unsigned value holds.
  const u64 magnitude = negative ? 0 - dividend : dividend;
  // Two 64-bit factors need 128 bits, of which the upper half is kept. For 100 with the multiplier
  // (2^67 + 2) / 10 that half is 80, and a shift by 3 gives 10.
  const unsigned __int128 product = static_cast<unsigned __int128>(magnitude) * magic_divisor;
  // The mask keeps the shift below 64, beyond which C++ leaves it undefined.
  const u64 quotient = static_cast<u64>(product >> 64) >> (shift_count & 63);
  return negative ? 0 - quotient : quotient;
}

u32 kimpl_RtlLowerChar(u8 c) {
  return LowerByte(c);
}

u32 kimpl_RtlUpperChar(u8 c) {
  return UpperByte(c);
}

u32 kimpl_RtlDowncaseUnicodeChar(u16 c) {
  return LowerUnit(c);
}

u32 kimpl_RtlUpcaseUnicodeChar(u16 c) {
  return UpperUnit(c);
}

// Reports no caller: each address asked for is set to 0, and a null pointer is skipped.
u32 kimpl_RtlGetCallersAddress(Env& g, Guest<u32> caller, Guest<u32> callers_caller) {
  if (caller) g[caller] = 0;
  if (callers_caller) g[callers_caller] = 0;
  return 0;
}

// Zero frames are returned, so the trace buffer is left alone; just the hash is cleared.
u32 kimpl_RtlCaptureStackBackTrace(Env& g, u32 /*frames_to_skip*/, u32 /*frames_to_capture*/,
                                   u32 /*back_trace*/, Guest<u32> hash) {
  if (hash) g[hash] = 0;
  return 0;
}

u32 kimpl_RtlWalkFrameChain(u32 /*callers*/, u32 /*count*/, u32 /*flags*/) {
  return 0;
}

namespace {

// The byte swaps are registered as Fastcall, the others as Stdcall. An entry has to match how
// callers pass the arguments.
const exports::Registration kExports{
    QV_EXPORT(Stdcall, RtlZeroMemory),
    QV_EXPORT(Stdcall, RtlFillMemory),
    QV_EXPORT(Stdcall, RtlFillMemoryUlong),
    QV_EXPORT(Stdcall, RtlMoveMemory),
    QV_EXPORT(Stdcall, RtlCompareMemory),
    QV_EXPORT(Stdcall, RtlCompareMemoryUlong),
    QV_EXPORT(Fastcall, RtlUlongByteSwap),
    QV_EXPORT(Fastcall, RtlUshortByteSwap),
    QV_EXPORT(Stdcall, RtlExtendedIntegerMultiply),
    QV_EXPORT(Stdcall, RtlExtendedLargeIntegerDivide),
    QV_EXPORT(Stdcall, RtlExtendedMagicDivide),
    QV_EXPORT(Stdcall, RtlLowerChar),
    QV_EXPORT(Stdcall, RtlUpperChar),
    QV_EXPORT(Stdcall, RtlDowncaseUnicodeChar),
    QV_EXPORT(Stdcall, RtlUpcaseUnicodeChar),
    QV_EXPORT(Stdcall, RtlGetCallersAddress),
    QV_EXPORT(Stdcall, RtlCaptureStackBackTrace),
    QV_EXPORT(Stdcall, RtlWalkFrameChain),
};

}  // namespace
}  // namespace qv::kernel
