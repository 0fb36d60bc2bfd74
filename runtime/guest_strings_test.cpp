/*
 * Checks the guest string helpers against planted guest memory: where a text stops, which bytes a
 * write leaves alone, and what happens at address 0 and at the top of the space. The tests at the
 * top commit the last page themselves and decommit it at the end.
 */
#include "runtime/guest_strings.h"

#include <gtest/gtest.h>

#include "runtime/memory.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::guest_strings_test {
namespace {

class GuestStrings : public testing::GuestFixture {};

TEST_F(GuestStrings, CStringsStopAtTheZeroOrTheLimit) {
  const uint32_t text = PlantString("launch.xbe");
  EXPECT_EQ(ReadGuestCString(mem, text, 4096), "launch.xbe");
  EXPECT_EQ(ReadGuestCString(mem, text, 4), "laun");
  EXPECT_EQ(ReadGuestCString(mem, text, 0), "");
  EXPECT_EQ(ReadGuestCString(mem, 0, 4096), "");
}

TEST_F(GuestStrings, ACStringAtTheTopOfTheSpaceEndsThere) {
  ASSERT_TRUE(memory::Commit(0xFFFFF000, 0x1000));
  // Adding 1 to 0xFFFFFFFF wraps to 0, which ends the loop after four bytes; no 0 byte follows
  // them, so only the clamp can stop the read.
  for (uint32_t a = 0xFFFFFFFC; a != 0; ++a) mem[a] = 'z';
  EXPECT_EQ(ReadGuestCString(mem, 0xFFFFFFFC, 4096), "zzzz");
  memory::Decommit(0xFFFFF000, 0x1000);
}

TEST_F(GuestStrings, AnsiStringsCopyExactlyTheirLength) {
  const Env g = env();
  const char bytes[] = {'a', 'b', 0, 'c', 'd'};
  const uint32_t buffer = PlantBytes(bytes, sizeof bytes);
  // The low half of the first word is the length, 4, so the copy keeps the inner 0 and leaves out
  // 'd'.
  const uint32_t record = PlantWords({4 | 16 << 16, buffer});
  EXPECT_EQ(ReadGuestAnsiString(g, Guest<AnsiString>{record}), std::string("ab\0c", 4));
  const uint32_t empty = PlantWords({0 | 16 << 16, buffer});
  EXPECT_EQ(ReadGuestAnsiString(g, Guest<AnsiString>{empty}), "");
  const uint32_t no_buffer = PlantWords({4 | 16 << 16, 0});
  EXPECT_EQ(ReadGuestAnsiString(g, Guest<AnsiString>{no_buffer}), "");
  EXPECT_EQ(ReadGuestAnsiString(g, Guest<AnsiString>{0}), "");
}

TEST_F(GuestStrings, ACStringIsWrittenWithItsZeroUpToTheTopOfTheSpace) {
  const Env g = env();
  const uint32_t at = PlantWords({0x11111111, 0x22222222});
  WriteGuestCString(g, at, "abc");
  // Three letters and the 0 fill exactly one little-endian word; the next word must stay as
  // planted.
  EXPECT_EQ(Load<uint32_t>(mem, at), 0x00636261u);
  EXPECT_EQ(Load<uint32_t>(mem, at + 4), 0x22222222u);
  WriteGuestCString(g, at, "");
  EXPECT_EQ(Load<uint32_t>(mem, at), 0x00636200u);
  WriteGuestCString(g, 0, "abc");  // page 0 is not committed: touching it would fault

  ASSERT_TRUE(memory::Commit(0xFFFFF000, 0x1000));
  WriteGuestCString(g, 0xFFFFFFFE, "xyz");
  EXPECT_EQ(ReadGuestCString(mem, 0xFFFFFFFE, 2), "xy");
  // Three bytes remain here, just enough for "ab" and its 0 in the last byte.
  WriteGuestCString(g, 0xFFFFFFFD, "ab");
  EXPECT_EQ(mem[0xFFFFFFFF], 0);
  memory::Decommit(0xFFFFF000, 0x1000);
}

TEST_F(GuestStrings, ZeroingStopsAtTheTopOfTheSpaceAndSkipsAddressZero) {
  const Env g = env();
  const uint32_t bytes = PlantWords({0x11111111, 0x22222222});
  // Five bytes clear the first word and only the lowest byte of the second.
  ZeroGuest(g, bytes, 5);
  EXPECT_EQ(Load<uint32_t>(mem, bytes), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, bytes + 4), 0x22222200u);
  ZeroGuest(g, 0, 4096);  // page 0 is not committed: touching it would fault

  ASSERT_TRUE(memory::Commit(0xFFFFF000, 0x1000));
  mem[0xFFFFFFFF] = 'z';
  ZeroGuest(g, 0xFFFFFFFF, 4096);
  EXPECT_EQ(mem[0xFFFFFFFF], 0);
  memory::Decommit(0xFFFFF000, 0x1000);
}

}  // namespace
}  // namespace qv::guest_strings_test
