/*
 * Compares whole payloads and frames with literal text, so a changed member order or an added
 * space fails a test. Escaping is checked through a table of inputs and results. The other tests
 * cover the frame header, the optional state, the limits of the number types and the clear
 * payload.
 */
#include "extras/discord_frames.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::discord::discord_frames_test {
namespace {

using namespace std::string_literals;

TEST(JsonEscape, QuotesEscapesControlBytesAndPassesTheRest) {
  struct Case {
    std::string text;
    std::string json;
  };
  // The s suffix keeps a literal's full length; without it the text with a NUL would end at "nul".
  const std::vector<Case> cases = {
      {"", R"("")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\b)", R"("a\\b")"},
      {"tab\there\nline", R"("tab\u0009here\u000aline")"},
      {"\x1f\x01"s, R"("\u001f\u0001")"},
      {"nul\0end"s, R"("nul\u0000end")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},   // UTF-8 byte for byte
      {"/ \x7f \xff"s, "\"/ \x7f \xff\""},  // no slash, DEL or high-byte escapes
      {" !#~", R"(" !#~")"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonEscape(c.text), c.json) << c.text;
}

TEST(DiscordFrames, TheHandshakeForAnIdIsTheTwentyFiveBytesAfterItsHeader) {
  const std::string frame = Frame(kHandshakeOpcode, HandshakePayload("123"));
  // The length byte 0x19 is 25. The header needs the s suffix, since its first byte is a NUL.
  EXPECT_EQ(frame, "\x00\x00\x00\x00\x19\x00\x00\x00"s + R"({"v":1,"client_id":"123"})");
  EXPECT_EQ(frame.size(), 8u + 25u);
}

TEST(DiscordFrames, TheHeaderIsTheOpcodeAndTheLengthLittleEndian) {
  // The three low bytes of this length differ, so a swapped order shows.
  const std::string payload(0x10203, 'x');
  const std::string frame = Frame(kCommandOpcode, payload);
  EXPECT_EQ(frame.substr(0, 8), "\x01\x00\x00\x00\x03\x02\x01\x00"s);
  EXPECT_EQ(frame.substr(8), payload);
  EXPECT_EQ(Frame(7, ""), "\x07\x00\x00\x00\x00\x00\x00\x00"s);
}

TEST(DiscordFrames, SetActivityCarriesTheStateOnlyWhenThereIsOne) {
  EXPECT_EQ(SetActivityPayload(4321, "In the menus", "", 1714580000, 1),
            R"({"cmd":"SET_ACTIVITY","args":{"pid":4321,"activity":{"details":"In the menus",)"
            R"("timestamps":{"start":1714580000}}},"nonce":"1"})");
  // The tab shows that the state is escaped as well as the details.
  EXPECT_EQ(SetActivityPayload(7, "Level \"2\"", "Alone\tagain", 0, 12),
            R"({"cmd":"SET_ACTIVITY","args":{"pid":7,"activity":{"details":"Level \"2\"",)"
            R"("state":"Alone\u0009again","timestamps":{"start":0}}},"nonce":"12"})");
}

TEST(DiscordFrames, NumbersAreSignedOrUnsignedDecimal) {
  // The largest pid would print as -1 if it went through a signed 32-bit type. The nonce is
  // INT32_MIN, spelled as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(SetActivityPayload(4294967295u, "d", "", -5, -2147483647 - 1),
            R"({"cmd":"SET_ACTIVITY","args":{"pid":4294967295,"activity":{"details":"d",)"
            R"("timestamps":{"start":-5}}},"nonce":"-2147483648"})");
}

TEST(DiscordFrames, ClearActivityIsSetActivityWithoutAnActivity) {
  EXPECT_EQ(ClearActivityPayload(4321, 3),
            R"({"cmd":"SET_ACTIVITY","args":{"pid":4321},"nonce":"3"})");
}

}  // namespace
}  // namespace qv::discord::discord_frames_test
