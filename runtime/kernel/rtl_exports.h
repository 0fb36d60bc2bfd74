#pragma once
// The kernel's runtime-library exports that work on data only: memory fills and compares,
// byte swaps and 64-bit arithmetic, character case, counted strings, character-set
// conversions and integer text. Pointer arguments are guest addresses; each works in place
// on guest memory and clamps every range at the top of the 4 GB space.

#include <cstdint>

#include "runtime/calling.h"
#include "runtime/console_records.h"
#include "runtime/guest_view.h"
#include "runtime/status.h"

namespace qv::kernel {

// Character rules: only ASCII letters change case; a code unit above 0xFF becomes "?"
// when narrowed to a byte.
constexpr u8 UpperByte(u8 c) {
  return c >= 'a' && c <= 'z' ? static_cast<u8>(c - 32) : c;
}
constexpr u8 LowerByte(u8 c) {
  return c >= 'A' && c <= 'Z' ? static_cast<u8>(c + 32) : c;
}
constexpr u16 UpperUnit(u16 c) {
  return c < 0x80 ? UpperByte(static_cast<u8>(c)) : c;
}
constexpr u16 LowerUnit(u16 c) {
  return c < 0x80 ? LowerByte(static_cast<u8>(c)) : c;
}
constexpr u8 NarrowUnit(u16 c) {
  return c > 0xFF ? u8{'?'} : static_cast<u8>(c);
}

// Memory.
u32 kimpl_RtlZeroMemory(Env& g, u32 destination, u32 length);
u32 kimpl_RtlFillMemory(Env& g, u32 destination, u32 length, u32 fill);
u32 kimpl_RtlFillMemoryUlong(Env& g, u32 destination, u32 length, u32 pattern);
u32 kimpl_RtlMoveMemory(Env& g, u32 destination, u32 source, u32 length);
u32 kimpl_RtlCompareMemory(Env& g, u32 source1, u32 source2, u32 length);
u32 kimpl_RtlCompareMemoryUlong(Env& g, u32 source, u32 length, u32 pattern);

// Byte order and 64-bit arithmetic; the byte swaps take their value in ecx.
u32 kimpl_RtlUlongByteSwap(u32 value);
u32 kimpl_RtlUshortByteSwap(u16 value);
u64 kimpl_RtlExtendedIntegerMultiply(u64 multiplicand, s32 multiplier);
u64 kimpl_RtlExtendedLargeIntegerDivide(Env& g, u64 dividend, u32 divisor, Guest<u32> remainder);
u64 kimpl_RtlExtendedMagicDivide(u64 dividend, u64 magic_divisor, u32 shift_count);

// Characters.
u32 kimpl_RtlLowerChar(u8 c);
u32 kimpl_RtlUpperChar(u8 c);
u32 kimpl_RtlDowncaseUnicodeChar(u16 c);
u32 kimpl_RtlUpcaseUnicodeChar(u16 c);

// Counted strings.
u32 kimpl_RtlInitAnsiString(Env& g, Guest<CountedString> string, u32 text);
u32 kimpl_RtlInitUnicodeString(Env& g, Guest<CountedString> string, u32 text);
u32 kimpl_RtlCopyString(Env& g, Guest<CountedString> destination, Guest<CountedString> source);
u32 kimpl_RtlCopyUnicodeString(Env& g, Guest<CountedString> destination,
                               Guest<CountedString> source);
u32 kimpl_RtlUpperString(Env& g, Guest<CountedString> destination, Guest<CountedString> source);
u32 kimpl_RtlUpcaseUnicodeString(Env& g, Guest<CountedString> destination,
                                 Guest<CountedString> source, bool allocate);
u32 kimpl_RtlDowncaseUnicodeString(Env& g, Guest<CountedString> destination,
                                   Guest<CountedString> source, bool allocate);
u32 kimpl_RtlCreateUnicodeString(Env& g, Guest<CountedString> destination, u32 text);
u32 kimpl_RtlFreeUnicodeString(Env& g, Guest<CountedString> string);
u32 kimpl_RtlFreeAnsiString(Env& g, Guest<CountedString> string);
s32 kimpl_RtlCompareString(Env& g, Guest<CountedString> string1, Guest<CountedString> string2,
                           bool case_insensitive);
u32 kimpl_RtlEqualString(Env& g, Guest<CountedString> string1, Guest<CountedString> string2,
                         bool case_insensitive);
s32 kimpl_RtlCompareUnicodeString(Env& g, Guest<CountedString> string1,
                                  Guest<CountedString> string2, bool case_insensitive);
u32 kimpl_RtlEqualUnicodeString(Env& g, Guest<CountedString> string1, Guest<CountedString> string2,
                                bool case_insensitive);
u32 kimpl_RtlAppendStringToString(Env& g, Guest<CountedString> destination,
                                  Guest<CountedString> source);
u32 kimpl_RtlAppendUnicodeStringToString(Env& g, Guest<CountedString> destination,
                                         Guest<CountedString> source);
u32 kimpl_RtlAppendUnicodeToString(Env& g, Guest<CountedString> destination, u32 text);

// Conversions between Latin-1 bytes and UTF-16 code units.
u32 kimpl_RtlAnsiStringToUnicodeString(Env& g, Guest<CountedString> destination,
                                       Guest<CountedString> source, bool allocate);
u32 kimpl_RtlUnicodeStringToAnsiString(Env& g, Guest<CountedString> destination,
                                       Guest<CountedString> source, bool allocate);
u32 kimpl_RtlMultiByteToUnicodeN(Env& g, u32 unicode, u32 maximum_bytes, Guest<u32> bytes_written,
                                 u32 multibyte, u32 multibyte_bytes);
u32 kimpl_RtlUnicodeToMultiByteN(Env& g, u32 multibyte, u32 maximum_bytes, Guest<u32> bytes_written,
                                 u32 unicode, u32 unicode_bytes);
u32 kimpl_RtlUpcaseUnicodeToMultiByteN(Env& g, u32 multibyte, u32 maximum_bytes,
                                       Guest<u32> bytes_written, u32 unicode, u32 unicode_bytes);
u32 kimpl_RtlMultiByteToUnicodeSize(Env& g, Guest<u32> bytes_needed, u32 multibyte,
                                    u32 multibyte_bytes);
u32 kimpl_RtlUnicodeToMultiByteSize(Env& g, Guest<u32> bytes_needed, u32 unicode,
                                    u32 unicode_bytes);

// Integers and text.
u32 kimpl_RtlCharToInteger(Env& g, u32 text, u32 base, Guest<u32> value);
u32 kimpl_RtlUnicodeStringToInteger(Env& g, Guest<CountedString> string, u32 base,
                                    Guest<u32> value);
u32 kimpl_RtlIntegerToChar(Env& g, u32 value, u32 base, u32 output_length, u32 output);
u32 kimpl_RtlIntegerToUnicodeString(Env& g, u32 value, u32 base, Guest<CountedString> string);

// Callers and stack traces: there is no guest frame walker, so nothing is found.
u32 kimpl_RtlGetCallersAddress(Env& g, Guest<u32> caller, Guest<u32> callers_caller);
u32 kimpl_RtlCaptureStackBackTrace(Env& g, u32 frames_to_skip, u32 frames_to_capture,
                                   u32 back_trace, Guest<u32> hash);
u32 kimpl_RtlWalkFrameChain(u32 callers, u32 count, u32 flags);

}  // namespace qv::kernel
