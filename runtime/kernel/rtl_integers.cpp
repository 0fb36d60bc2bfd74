// The runtime library's integer-text exports: parsing bytes or code units in bases 2, 8,
// 10 and 16, and printing unsigned values in bases 2 to 16; and their registration.

#include <array>

#include "runtime/exports.h"
#include "runtime/guest.h"
#include "runtime/kernel/rtl_exports.h"
#include "runtime/kernel/rtl_text.h"
#include "runtime/status.h"

namespace qv::kernel {
namespace {

// Indexed by digit value, so printing gives upper-case letters and a base may not exceed 16.
constexpr char kDigits[] = "0123456789ABCDEF";

// The elements of a text or a string, each read as an unsigned value.
struct Elements {
  const u8* mem;
  u32 address;
  u32 count;
  u32 size;  // 1 for bytes, 2 for code units

  // Bounds are left to the caller: i must be below count. Bytes come back as 0 to 255, so a byte
  // such as 0x85 is never taken for a negative value below 0x20.
  u32 operator[](u32 i) const {
    return size == 1 ? mem[address + i] : Load<u16>(mem, address + 2 * i);
  }
};

// Takes the full element, so the code unit 0x131 isn't mistaken for '1'. The result can reach 15
// for any base; the caller compares it with the base.
int DigitOf(u32 c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Skips blanks, takes at most one sign, settles the base and then reads digits up to the first
// element that isn't one. Text without digits is no error and gives 0.
u32 ParseRule(Env& g, const Elements& text, u32 base, Guest<u32> value) {
  u32 i = 0;
  while (i < text.count && text[i] <= 0x20) ++i;
  bool negative = false;
  if (i < text.count && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Refused before the result is stored, so the caller's value stays as it was.
  if (base != 0 && base != 2 && base != 8 && base != 10 && base != 16) {
    return status::kInvalidParameter;
  }
  if (base == 0) {
    base = 10;
    // The scans above stop at count, so the subtraction can't wrap. "0x" alone passes this test
    // and gives 0, since no digit follows the prefix.
    if (text.count - i >= 2 && text[i] == '0') {
      const u32 prefix = text[i + 1] | 0x20;  // either case
      const u32 chosen = prefix == 'b' ? 2 : prefix == 'o' ? 8 : prefix == 'x' ? 16 : 0;
      if (chosen != 0) {
        base = chosen;
        i += 2;
      }
    }
  }
  u32 result = 0;
  for (; i < text.count; ++i) {
    const int digit = DigitOf(text[i]);
    if (digit < 0 || static_cast<u32>(digit) >= base) break;
    // Overflow wraps modulo 2^32: "4294967297" gives 1.
    result = result * base + static_cast<u32>(digit);
  }
  g[value] = negative ? 0 - result : result;
  return 0;
}

// The digits of value in base (2 to 16), most significant first.
struct DigitText {
  // Base 2 needs the most digits, 32 for a 32-bit value. There is no terminator; count marks the
  // end.
  std::array<char, 32> digits;
  u32 count;
};

DigitText PrintRule(u32 value, u32 base) {
  std::array<char, 32> reversed{};
  u32 count = 0;
  // The test comes last so that 0 still prints one digit. Division yields the lowest digit first,
  // hence the reversal below: 35 in base 16 gives 3 after 2, that is "23".
  do {
    reversed[count++] = kDigits[value % base];
    value /= base;
  } while (value != 0);
  DigitText text{{}, count};
  for (u32 i = 0; i < count; ++i) text.digits[i] = reversed[count - 1 - i];
  return text;
}

// Base 0 means 10. A base of 1 never ends the digit loop and one above 16 runs past the
// digit table, so both are refused.
bool PrintBase(u32& base) {
  // Changes the caller's variable, which is then passed on to PrintRule.
  if (base == 0) base = 10;
  return base >= 2 && base <= 16;
}

}  // namespace

u32 kimpl_RtlCharToInteger(Env& g, u32 text, u32 base, Guest<u32> value) {
  return ParseRule(g, Elements{g.mem, text, TextBytes(g.mem, text), 1}, base, value);
}

u32 kimpl_RtlUnicodeStringToInteger(Env& g, Guest<CountedString> string, u32 base,
                                    Guest<u32> value) {
  auto s = g[string];
  const u32 buffer = s.buffer();
  // Halving drops an odd last byte: a length of 5 is two code units.
  const u32 units = Room(buffer, s.length()) / 2;
  return ParseRule(g, Elements{g.mem, buffer, units, 2}, base, value);
}

u32 kimpl_RtlIntegerToChar(Env& g, u32 value, u32 base, u32 output_length, u32 output) {
  if (!PrintBase(base)) return status::kInvalidParameter;
  const DigitText text = PrintRule(value, base);
  // An exact fit is accepted, without a terminator. 255 in base 16 fits a length of 2 as "FF"; a
  // length of 3 also gets the 0.
  if (output_length < text.count) return status::kBufferOverflow;
  const u32 n = Room(output, text.count);
  for (u32 i = 0; i < n; ++i) g.mem[output + i] = static_cast<u8>(text.digits[i]);
  if (text.count < output_length && Room(output, text.count + 1) == text.count + 1) {
    g.mem[output + text.count] = 0;
  }
  return 0;
}

u32 kimpl_RtlIntegerToUnicodeString(Env& g, u32 value, u32 base, Guest<CountedString> string) {
  if (!PrintBase(base)) return status::kInvalidParameter;
  const DigitText text = PrintRule(value, base);
  auto s = g[string];
  const u32 maximum = s.maximum_length();
  // Tested before anything is written, so on failure both the buffer and the length are unchanged.
  if (maximum < 2 * text.count) return status::kBufferTooSmall;
  const u32 buffer = s.buffer();
  const u32 units = Room(buffer, 2 * text.count) / 2;
  for (u32 i = 0; i < units; ++i) g.Store<u16>(buffer + 2 * i, static_cast<u8>(text.digits[i]));
  // The length counts the digits' bytes without the terminator, which is added below if two more
  // bytes fit.
  s.length() = static_cast<u16>(2 * text.count);
  if (maximum >= 2 * text.count + 2 && Room(buffer, 2 * text.count + 2) == 2 * text.count + 2) {
    g.Store<u16>(buffer + 2 * text.count, 0);
  }
  return 0;
}

namespace {

const exports::Registration kExports{
    QV_EXPORT(Stdcall, RtlCharToInteger),
    QV_EXPORT(Stdcall, RtlUnicodeStringToInteger),
    QV_EXPORT(Stdcall, RtlIntegerToChar),
    QV_EXPORT(Stdcall, RtlIntegerToUnicodeString),
};

}  // namespace
}  // namespace qv::kernel
