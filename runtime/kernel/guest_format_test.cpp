/*
 * Plants a format string and its raw argument bytes in guest memory, runs FormatGuestText over
 * them and compares the text. Format, arguments and strings each have their own page, which the
 * fixture commits before every test. The helpers pack arguments as the guest stack would hold
 * them: little-endian words, with a double taking two.
 */
#include "runtime/kernel/guest_format.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/memory.h"

namespace qv::kernel::guest_format_test {
namespace {

constexpr uint32_t kText = 0x20000;
constexpr uint32_t kArgs = 0x21000;
constexpr uint32_t kStrings = 0x22000;

class GuestFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(memory::Reserve());
    ASSERT_TRUE(memory::Commit(kText, 0x3000));
  }
  void Plant(uint32_t address, const void* data, size_t size) {
    // An empty vector may hand over a null pointer, which memcpy must not get even for zero bytes.
    if (size != 0) std::memcpy(memory::Base() + address, data, size);
  }
  std::string Format(const std::string& format, const std::vector<uint8_t>& args,
                     bool trim = false) {
    // The extra byte is the terminator; without it the tail of a longer, earlier format would be
    // read as well.
    Plant(kText, format.c_str(), format.size() + 1);
    Plant(kArgs, args.data(), args.size());
    std::string out;
    FormatGuestText(memory::Base(), out, kText, kArgs, trim);
    return out;
  }
};

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) {
    // Lowest byte first: 0x1234 becomes 34 12 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return out;
}

std::vector<uint8_t> Double(double value) {
  std::vector<uint8_t> out(8);
  std::memcpy(out.data(), &value, 8);
  return out;
}

TEST_F(GuestFormat, ConversionsTakeTheirArgumentWords) {
  Plant(kStrings, "ab", 3);
  std::vector<uint8_t> args = Double(3.14159);
  for (uint8_t b : Words({kStrings, 255})) args.push_back(b);
  // The double takes bytes 0 to 7, so %s reads its address at 8 and %x its value at 12; %% takes
  // no argument.
  EXPECT_EQ(Format("%5.2f|%s|%%|%x", args), " 3.14|ab|%|ff");
}

TEST_F(GuestFormat, IntegerSpecificationsAsTheConsoleLibraryReadsThem) {
  struct Case {
    const char* format;
    uint32_t value;
    const char* expected;
  } cases[] = {
      {"%08lX", 0xBEEF, "0000BEEF"},
      {"%d", 0xFFFFFFFB, "-5"},
      {"%u", 0xFFFFFFFB, "4294967291"},
      {"%I64d", 7, nullptr},
      {"%p", 0x1234, "1234"},
      {"%c", 'A', "A"},
      {"%-4d|", 3, "3   |"},
      {"%s", 0, ""},
  };
  for (const Case& c : cases) {
    // "%I64d" loses only its I: the digits stay as a width of 64.
    std::string expected = c.expected ? c.expected : std::string(63, ' ') + "7";
    // One word is enough for every row, %I64d included, since each integer conversion reads four
    // bytes.
    EXPECT_EQ(Format(c.format, Words({c.value})), expected) << c.format;
  }
}

TEST_F(GuestFormat, StringSpecificationsPadAndCut) {
  Plant(kStrings, "abc", 4);
  struct Case {
    const char* format;
    uint32_t value;
    const char* expected;
  } cases[] = {
      {"%-5s|", kStrings, "abc  |"}, {"%5s|", kStrings, "  abc|"}, {"%.2s|", kStrings, "ab|"},
      {"%2s|", kStrings, "abc|"},    {"%3s|", 0, "   |"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.format, Words({c.value})), c.expected) << c.format;
}

TEST_F(GuestFormat, EdgesOfTheFormat) {
  // The text ends before a conversion letter comes, so the unfinished directive vanishes.
  EXPECT_EQ(Format("abc%-", {}), "abc");
  EXPECT_EQ(Format("value %d\r\n", Words({0xFFFFFFFB}), true), "value -5");
  EXPECT_EQ(Format("keep\n", {}, false), "keep\n");
  // Letters with no meaning are shown, never written through.
  EXPECT_EQ(Format("%n|%*d", Words({kStrings, 1, 2})), "%n|%*d");
}

TEST_F(GuestFormat, HugeWidthsAreCutToOnePiece) {
  EXPECT_EQ(Format("%999999999d", Words({1})).size(), 511u);
  // The precision is cut to 511, which with "1." would make 513 characters; the piece buffer holds
  // 511 and a terminator.
  EXPECT_EQ(Format("%.999999999f", Double(1.0)).size(), 511u);
}

TEST_F(GuestFormat, AnArgumentAtTheTopOfTheSpaceWraps) {
  ASSERT_TRUE(memory::Commit(0xFFFFF000, 0x1000));
  ASSERT_TRUE(memory::Commit(0, 0x1000));
  memory::Base()[0xFFFFFFFE] = 0x34;
  memory::Base()[0xFFFFFFFF] = 0x12;
  Plant(kText, "%x", 3);
  std::string out;
  // The word's four bytes lie at FFFFFFFE, FFFFFFFF, 0 and 1, which is why the first page is
  // committed too. The two low bytes give 0x1234.
  FormatGuestText(memory::Base(), out, kText, 0xFFFFFFFE, false);
  EXPECT_EQ(out, "1234");
}

}  // namespace
}  // namespace qv::kernel::guest_format_test
