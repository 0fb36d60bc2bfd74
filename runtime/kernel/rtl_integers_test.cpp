/*
 * Checks the four integer-text exports through their guest calling convention: two that parse a
 * number from bytes or code units and two that print one. Parse tests plant an out-value with a
 * poison word, so a refused call can be told from one that stored 0. Print tests start from a
 * buffer of dots, so the expected text shows where writing stopped and whether a terminator was
 * added. Each test walks a table and plants new memory for each row.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/kernel/rtl_exports.h"
#include "runtime/kernel/testing/export_calls.h"

namespace qv::kernel::rtl_integers_test {
namespace {

constexpr uint32_t kInvalid = 0xC000000D;
// Still being there after a call proves that the export stored nothing.
constexpr uint32_t kUnchanged = testing::kPoison;

class RtlIntegers : public testing::ExportFixture {};

struct ParseCase {
  std::string text;
  uint32_t base;
  uint32_t status;
  uint32_t value;  // kUnchanged when nothing is written
};

TEST_F(RtlIntegers, CharToIntegerFollowsTheParseRule) {
  // The "\x85" row is split into two literals because a hex escape would otherwise swallow the 5.
  // "129" in base 8 stops at the 9 and gives 1 * 8 + 2 = 10; "017" in base 0 is decimal, as a bare
  // leading 0 is no prefix.
  const ParseCase cases[] = {
      {"  -0x1F", 0, 0, static_cast<uint32_t>(-31)},
      {"0x1F", 16, 0, 0},  // the x stops the digits
      {"12", 3, kInvalid, kUnchanged},
      {"12", 1, kInvalid, kUnchanged},
      {"12", 36, kInvalid, kUnchanged},
      {"+", 10, 0, 0},
      {"-", 10, 0, 0},
      {"", 0, 0, 0},
      {"0b101", 0, 0, 5},
      {"0B101", 0, 0, 5},
      {"0o17", 0, 0, 15},
      {"0X1f", 0, 0, 31},
      {"0x", 0, 0, 0},
      {"017", 0, 0, 17},
      {"0", 0, 0, 0},
      {"0b101", 2, 0, 0},  // an explicit base skips no prefix
      {"\t\n\x01 7", 10, 0, 7},
      {"\x85"
       "5",
       10, 0, 0},  // bytes from 0x80 are not blanks
      {"1010", 2, 0, 10},
      {"129", 8, 0, 10},
      {"ffZ", 16, 0, 255},
      {"-ff", 16, 0, static_cast<uint32_t>(-255)},
      {"4294967297", 10, 0, 1},  // 32-bit wrap
      {"99999999999999999999", 10, 0, 1661992959},
      {"-2147483648", 10, 0, 0x80000000},
      {"12 34", 10, 0, 12},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\" base " + std::to_string(c.base));
    const Guest<uint32_t> value = Plant<uint32_t>(kUnchanged);
    EXPECT_EQ(Stdcall("RtlCharToInteger", {PlantString(c.text), c.base, value.address}).eax,
              c.status);
    EXPECT_EQ(Load<uint32_t>(mem, value.address), c.value);
  }
}

TEST_F(RtlIntegers, UnicodeStringToIntegerReadsLengthOverTwoCodeUnits) {
  struct Case {
    std::u16string text;
    // Given apart from the text, so a row can end the string early: "1234" with 4 bytes reads as
    // 12.
    uint32_t length;  // bytes
    uint32_t base;
    uint32_t status;
    uint32_t value;
  };
  const Case cases[] = {
      {u"0b101", 10, 0, 0, 5},
      {u"  -0x1F", 14, 0, 0, static_cast<uint32_t>(-31)},
      {u"1234", 4, 10, 0, 12},
      {u"1234", 5, 10, 0, 12},  // an odd byte is no code unit
      {u"\u00A05", 4, 10, 0, 0},
      {u"\uFF0D5", 4, 10, 0, 0},  // only 0x2B and 0x2D are signs
      {u"\uFF11", 2, 10, 0, 0},
      {u"\u0131", 2, 16, 0, 0},  // 0x131 would be "1" in its low byte
      {u"7", 2, 5, kInvalid, kUnchanged},
      {u"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The code units are planted as raw bytes, two for each unit, with the row's length used for
    // both size fields.
    const uint32_t string = PlantCounted(
        {reinterpret_cast<const char*>(c.text.data()), c.text.size() * 2}, c.length, c.length);
    const Guest<uint32_t> value = Plant<uint32_t>(kUnchanged);
    EXPECT_EQ(Stdcall("RtlUnicodeStringToInteger", {string, c.base, value.address}).eax, c.status);
    EXPECT_EQ(Load<uint32_t>(mem, value.address), c.value);
  }
}

TEST_F(RtlIntegers, IntegerToCharFollowsThePrintRule) {
  struct Case {
    uint32_t value, base, output_length, status;
    std::string expected;  // the output's first bytes afterwards, "." where untouched
  };
  // Rows with a 0 inside the expected text give its size explicitly, since a plain literal would
  // end there. In base 7, 100 is 2 * 49 + 0 * 7 + 2, so "202"; it fills its length of 3 and leaves
  // no room for a terminator.
  const Case cases[] = {
      {255, 16, 2, 0, "FF.."},
      {255, 16, 3, 0, std::string("FF\0.", 4)},
      {255, 16, 1, 0x80000005, "...."},
      {0, 10, 1, 0, "0..."},
      {1234, 0, 8, 0, std::string("1234\0.", 6)},
      {100, 7, 3, 0, "202."},
      {0xFFFFFFFF, 2, 32, 0, std::string(32, '1') + "."},
      {0xFFFFFFFF, 16, 0xFFFFFFFF, 0, std::string("FFFFFFFF\0.", 10)},
      {35, 1, 10, kInvalid, "...."},
      {35, 17, 10, kInvalid, "...."},
      {35, 0xFFFFFFFF, 10, kInvalid, "...."},
      {12345, 10, 4, 0x80000005, "....."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " base " + std::to_string(c.base));
    // Forty dots hold the longest output, 32 binary digits, and leave dots after it to check.
    const uint32_t output = PlantString(std::string(40, '.'));
    EXPECT_EQ(Stdcall("RtlIntegerToChar", {c.value, c.base, c.output_length, output}).eax,
              c.status);
    EXPECT_EQ(Bytes(output, static_cast<uint32_t>(c.expected.size())), c.expected);
  }
}

TEST_F(RtlIntegers, IntegerToUnicodeStringChecksTheMaximum) {
  struct Case {
    uint32_t value, base, maximum, status;
    std::u16string expected;  // u'.' where untouched
    uint16_t length;
  };
  // "FF" takes 4 bytes and its terminator 2 more: a maximum of 6 gets both, 5 gets the digits
  // alone and 3 is refused.
  const Case cases[] = {
      {0, 10, 2, 0, u"0.", 2},         {255, 16, 6, 0, std::u16string(u"FF\0.", 4), 4},
      {255, 16, 5, 0, u"FF..", 4},     {255, 16, 3, 0xC0000023, u"....", 0},
      {255, 0, 6, 0, u"255.", 6},      {5, 2, 6, 0, u"101.", 6},
      {5, 1, 6, kInvalid, u"....", 0}, {5, 20, 6, kInvalid, u"....", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " base " + std::to_string(c.base));
    const uint32_t string = PlantUnicode(u"........", c.maximum);
    // Clears the length, the first field of the string, so a refused call must show 0 and a
    // successful one its own new value.
    Store<uint16_t>(mem, string, 0);
    EXPECT_EQ(Stdcall("RtlIntegerToUnicodeString", {c.value, c.base, string}).eax, c.status);
    EXPECT_EQ(Units(Buffer(string), static_cast<uint32_t>(c.expected.size())), c.expected);
    EXPECT_EQ(Length(string), c.length);
    EXPECT_EQ(Maximum(string), c.maximum);
  }
}

}  // namespace
}  // namespace qv::kernel::rtl_integers_test
