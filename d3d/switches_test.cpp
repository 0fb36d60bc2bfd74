/*
 * Checks the two parsers with tables of input and expected result, so the process environment and
 * the cached values play no part.
 */
#include "d3d/switches.h"

#include <gtest/gtest.h>

namespace qv::d3d::switches_test {
namespace {

TEST(RenderThreadSwitch, OnlyALeadingZeroTurnsItOff) {
  struct Case {
    const char* value;
    bool on;
  };
  // The first character alone decides: 0x is off, while a space before the 0 leaves the switch on.
  const Case cases[] = {{nullptr, true}, {"0", false}, {"0x", false},
                        {"1", true},     {"", true},   {" 0", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(ParseRenderThread(c.value), c.on) << (c.value ? c.value : "(unset)");
  }
}

TEST(HiddenDrawsSwitch, HexNumbersEachFollowedByOneSeparator) {
  struct Case {
    const char* text;
    std::vector<uint32_t> values;
  };
  // The semicolon after ABcd is skipped as a separator, and the terminator then ends the loop.
  const Case cases[] = {
      {"104,1f 200", {0x104, 0x1F, 0x200}},
      {"104,,5", {0x104}},  // the empty field ends the list
      {"ABcd;", {0xABCD}},
      {"", {}},
      {"x5", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseHiddenDraws(c.text), c.values) << (c.text ? c.text : "(unset)");
  }
}

}  // namespace
}  // namespace qv::d3d::switches_test
