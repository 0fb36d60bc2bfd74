/*
 * Checks the engine's string routines and the table that publishes them. Each test plants strings
 * in guest memory and calls a routine by its symbol name, then looks at the returned value or at
 * the bytes left behind. The last test installs the table, compares every slot with the expected
 * symbol and calls several routines through the table itself.
 */
#include "engine/pipelines/engine_strings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/testing/engine_fixture.h"
#include "runtime/guest_strings.h"

namespace qv::engine_strings_test {
namespace {

class Strings : public testing::EngineFixture {
 protected:
  // The extra byte plants the terminator, without which the routines would run on past the text.
  uint32_t Text(const std::string& text) { return PlantBytes(text.c_str(), text.size() + 1); }
  std::string At(uint32_t address) { return ReadGuestCString(mem, address, 256); }
};

using StrICmp = Strings;
using StrUpr = Strings;
using StrChr = Strings;
using StringFunctionsInstall = Strings;

// The expected values are exact differences of the lowered bytes, not just signs: "a" against "B"
// is 97 - 98 = -1.
TEST_F(StrICmp, IgnoresTheCaseOfLettersOnlyAndComparesSignedBytes) {
  const struct {
    const char *a, *b;
    int32_t result;
  } cases[] = {
      {"Node Name", "nODE nAME", 0},
      {"a", "B", -1},
      {"B", "a", 1},
      {"\x80", "a", -0x80 - 'a'},  // a byte from 0x80 is negative
      {"[", "{", '[' - '{'},       // punctuation keeps its case
      {"abc", "ab", 'c'},          // a prefix is the smaller
      {"ab", "abc", -'c'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int32_t>(CallNamed("game::StrICmp", {Text(c.a), Text(c.b)})), c.result)
        << c.a << " " << c.b;
  }
  // A null on either side reads as equality, even against a string that is not empty.
  EXPECT_EQ(CallNamed("game::StrICmp", {0, Text("x")}), 0u);
  EXPECT_EQ(CallNamed("game::StrICmp", {Text("x"), 0}), 0u);
}

TEST_F(StrUpr, AndStrLwrChangeOnlyLettersInPlace) {
  // '@', '[', '`' and '{' are the direct neighbours of the two letter ranges and catch a bound
  // that is off by one. 0xE1 and 0xC1 are 'a' and 'A' with the top bit set and must stay as they
  // are.
  const std::string mixed = "aZ09 !@[`{~\x80\xE1\xC1";
  const uint32_t upper = Text(mixed);
  EXPECT_EQ(CallNamed("game::StrUpr", {upper}), upper);
  EXPECT_EQ(At(upper), "AZ09 !@[`{~\x80\xE1\xC1");
  const uint32_t lower = Text(mixed);
  EXPECT_EQ(CallNamed("game::StrLwr", {lower}), lower);
  EXPECT_EQ(At(lower), "az09 !@[`{~\x80\xE1\xC1");
  EXPECT_EQ(CallNamed("game::StrUpr", {0}), 0u);
  EXPECT_EQ(CallNamed("game::StrLwr", {0}), 0u);
}

TEST_F(StrChr, AndStrRChrFindTheLowByteAndTheTerminatorForZero) {
  const uint32_t s = Text("a/b/a");
  // The text is five bytes long, so its terminator is at s + 5. 0x100 has a low byte of zero and
  // finds it as plain 0 does.
  const struct {
    uint32_t c, first, last;
  } cases[] = {
      {'/', s + 1, s + 3}, {'a', s, s + 4},       {0x161, s, s + 4},  // the low byte, 'a'
      {0, s + 5, s + 5},   {0x100, s + 5, s + 5}, {'z', 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallNamed("game::StrChr", {s, c.c}), c.first) << c.c;
    EXPECT_EQ(CallNamed("game::StrRChr", {s, c.c}), c.last) << c.c;
  }
}

TEST_F(StringFunctionsInstall, FillsTheSixteenSlotsInOrderAndTheRoutinesWorkThroughThem) {
  // Cleared first, so that a slot the installer missed cannot pass on a value left from before.
  for (uint32_t slot = 0; slot < 16; ++slot) env().Store<u32>(game::kStringFunctions + 4 * slot, 0);
  EXPECT_EQ(CallNamed("game::StringFunctionsInstall", {}), 1u);
  const char* const slots[] = {
      "game::CrtSprintf", "game::CrtVsprintf", "game::CrtStrcpy", "game::CrtStrncpy",
      "game::CrtStrcat",  "game::CrtStrncat",  "game::StrRChr",   "game::StrChr",
      "game::CrtStrstr",  "game::CrtStrcmp",   "game::StrICmp",   "game::CrtStrlen",
      "game::StrUpr",     "game::StrLwr",      "game::CrtStrtok", "game::CrtSscanf",
  };
  for (uint32_t slot = 0; slot < 16; ++slot) {
    EXPECT_EQ(env().Load<u32>(game::kStringFunctions + 4 * slot), SymbolNamed(slots[slot])) << slot;
  }
  const game::StringFunctions table = game::EngineStrings(env());
  const uint32_t buffer = Allocate(64);
  env().Call(table.copy(), buffer, Text("pipeline"));
  EXPECT_EQ(At(buffer), "pipeline");
  // Only the sign is checked, since the C library fixes no size for strcmp's result.
  EXPECT_LT(env().Call(table.compare(), Text("abc"), Text("abd")), 0);
  EXPECT_EQ(env().Call(table.compare(), buffer, Text("pipeline")), 0);
  const GuestFn<s32(u32, u32, u32, u32)> format{table.format().Get().address};
  // The formatter takes a variable number of arguments, so the call needs a type that spells out
  // this use: buffer, format, one string and one integer. It returns the length written, 7 for
  // "node 42".
  EXPECT_EQ(env().Call(format, buffer, Text("%s %d"), Text("node"), 42), 7);
  EXPECT_EQ(At(buffer), "node 42");
  EXPECT_EQ(env().Call(table.compare_ignoring_case(), buffer, Text("NODE 42")), 0);
  CallNamed("game::StringFunctionsRemove", {});
  // Byte offset 8 is slot 2, which still holds its routine after the removal.
  EXPECT_EQ(env().Load<u32>(game::kStringFunctions + 8), SymbolNamed("game::CrtStrcpy"));
}

}  // namespace
}  // namespace qv::engine_strings_test
