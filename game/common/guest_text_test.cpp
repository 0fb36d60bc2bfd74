/*
 * Checks the guest string and memory routines on texts planted in guest memory, and the truncation
 * on plain doubles. Buffers filled with '#' show which bytes a routine wrote and which it left
 * alone. Two tests commit pages of their own: one sets a text against the top of the space, the
 * other watches a page and gathers the offsets read through g_noted, which has to point at a live
 * vector before the watch starts.
 */
#include "game/common/guest_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "platform/read_watch.h"
#include "runtime/memory.h"

namespace qv::game::guest_text_test {
namespace {

using testing::GameFixture;

// The explicit count keeps zero bytes in the result, so terminators and padding can be compared.
std::string Bytes(const Env& g, u32 at, u32 count) {
  return std::string(reinterpret_cast<const char*>(g.mem + at), count);
}

// The offsets the read watch noted, filled in its handler.
std::vector<size_t>* g_noted = nullptr;
// Adds one entry for each byte of a read, so a wide load shows up as several offsets.
void NoteRead(const platform::ReadNote& note) {
  for (size_t i = 0; i < note.size; ++i) g_noted->push_back(note.offset + i);
}

TEST_F(GameFixture, GuestStrncpyPadsAndLeavesAFullFieldUnterminated) {
  Env g = env();
  // Fields with zeros in them are built with a length, since a bare literal would end at its first
  // zero.
  const struct {
    const char* source;
    u32 count;
    std::string field;  // the count bytes written, then the guard byte after them
  } cases[] = {
      {"abc", 6, std::string("abc\0\0\0#", 7)},
      {"abcdef", 6, "abcdef#"},    // exactly the limit: no terminator
      {"abcdefgh", 6, "abcdef#"},  // longer: cut, no terminator
      {"", 3, std::string("\0\0\0#", 4)},
      {"abc", 0, "#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const u32 source = PlantText(c.source);
    const u32 field = Allocate(16);
    std::memset(mem + field, '#', 16);
    EXPECT_EQ(GuestStrncpy(g, field, source, c.count), field);
    EXPECT_EQ(Bytes(g, field, c.count + 1), c.field);
  }
}

TEST_F(GameFixture, GuestStringRoutinesGiveTheRuntimesResults) {
  Env g = env();
  const u32 hello = PlantText("hello");
  const u32 help = PlantText("help");
  EXPECT_EQ(GuestStrlen(g, hello), 5u);
  // The texts first differ at index 3, where 'l' is below 'p'; the compare limited to 3 bytes
  // further down stops just before that.
  EXPECT_EQ(GuestStrcmp(g, hello, help), -1);
  EXPECT_EQ(GuestStrcmp(g, help, hello), 1);
  EXPECT_EQ(GuestStrcmp(g, hello, hello), 0);
  EXPECT_EQ(GuestStrncmp(g, hello, help, 3), 0);
  EXPECT_EQ(GuestStrcmp(g, PlantText("\xE9"), PlantText("a")), 1) << "bytes compare unsigned";
  // The case-blind compare folds A to Z only, and compares the folded bytes.
  EXPECT_EQ(GuestStrnicmp(g, PlantText("HeLLo!"), hello, 5), 0);
  EXPECT_EQ(GuestStrnicmp(g, PlantText("HELP"), hello, 4), 1);
  // "HEL" ends at index 3, so its terminator is compared with 'p' and the shorter text is the
  // lower.
  EXPECT_EQ(GuestStrnicmp(g, PlantText("HEL"), help, 4), -1);
  // '[' follows 'Z' directly and lies 0x20 below '{', so a fold reaching one character too far
  // would make these equal.
  EXPECT_EQ(GuestStrnicmp(g, PlantText("["), PlantText("{"), 1), -1) << "not folded";
  // '_' (0x5F) lies between 'A' (0x41) and 'a' (0x61), so folding to upper case would turn the
  // sign round.
  EXPECT_EQ(GuestStrnicmp(g, PlantText("_"), PlantText("a"), 1), -1) << "folded before compared";
  EXPECT_EQ(GuestStrstr(g, hello, PlantText("llo")), hello + 2);
  EXPECT_EQ(GuestStrstr(g, hello, PlantText("lol")), 0u);
  EXPECT_EQ(GuestStrstr(g, hello, PlantText("")), hello);
  EXPECT_EQ(GuestStrchr(g, hello, 'l'), hello + 2);
  EXPECT_EQ(GuestStrchr(g, hello, 'z'), 0u);
  EXPECT_EQ(GuestStrchr(g, hello, 0), hello + GuestStrlen(g, hello));

  const u32 buffer = Allocate(32);
  std::memset(mem + buffer, '#', 32);
  EXPECT_EQ(GuestStrcpy(g, buffer, help), buffer);
  EXPECT_EQ(GuestStrcat(g, buffer, hello), buffer);
  EXPECT_EQ(Bytes(g, buffer, 11), std::string("helphello\0#", 11));
  // Two bytes go over the old terminator at index 9, and the new terminator lands at index 11.
  EXPECT_EQ(GuestStrncat(g, buffer, hello, 2), buffer);
  EXPECT_EQ(Bytes(g, buffer, 12), std::string("helphellohe\0", 12));

  // The block copy copes with overlap both ways.
  const u32 digits = PlantText("0123456789");
  // A plain forward byte loop would reread bytes it had just written and leave 0101010789.
  EXPECT_EQ(GuestMemcpy(g, digits + 2, digits, 5), digits + 2);
  EXPECT_EQ(Bytes(g, digits, 10), "0101234789");
  EXPECT_EQ(GuestMemmove(g, digits, digits + 3, 4), digits);
  EXPECT_EQ(Bytes(g, digits, 10), "1234234789");
  // Only the low byte of the value is used: 0x141 fills with 0x41, 'A'.
  EXPECT_EQ(GuestMemset(g, digits, 0x141, 3), digits);
  EXPECT_EQ(Bytes(g, digits, 4), "AAA4");
}

TEST_F(GameFixture, GuestStrlenStopsAtTheTopOfTheSpace) {
  ASSERT_TRUE(memory::Commit(0xFFFF0000, 0x10000));
  // The 16 bytes reach 0xFFFFFFFF with no zero among them, so only the cut at the top can end the
  // count.
  std::memset(mem + 0xFFFFFFF0, 'x', 16);
  EXPECT_EQ(GuestStrlen(env(), 0xFFFFFFF0), 16u);
}

// The length and the search read the text and its terminator and nothing past them, which the
// image's read trace would take for reads of the values that lie there.
TEST_F(GameFixture, GuestStrlenAndStrchrReadNoBytePastTheTerminator) {
  constexpr u32 kPage = 0x2A1000;
  ASSERT_TRUE(memory::Commit(kPage, 0x1000));
  std::memset(mem + kPage, 'x', 0x1000);
  std::memcpy(mem + kPage + 0x13, "QUIT?", 6);
  std::vector<size_t> noted;
  // Room reserved up front lets the handler append the few expected offsets without allocating.
  noted.reserve(64);
  g_noted = &noted;
  const platform::WatchedRange ranges[] = {{mem + kPage, 0x1000}};
  ASSERT_TRUE(platform::WatchReads(ranges, NoteRead));
  EXPECT_EQ(GuestStrlen(env(), kPage + 0x13), 5u);
  EXPECT_EQ(GuestStrchr(env(), kPage + 0x13, 'T'), kPage + 0x16);
  // The text's five characters and its terminator, each offset listed once although GuestStrchr
  // measures the text again before searching it.
  const std::vector<size_t> expected = {0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
  EXPECT_EQ(noted, expected);
}

TEST(Ftol, TruncatesTowardZeroWithTheIndefiniteValue) {
  EXPECT_EQ(Ftol(2.9), 2);
  EXPECT_EQ(Ftol(-2.9), -2);
  EXPECT_EQ(static_cast<u32>(Ftol(4294967295.0)), 0xFFFFFFFFu) << "a 32-bit use keeps the low word";
  EXPECT_EQ(Ftol(1e300), INT64_MIN);
  EXPECT_EQ(Ftol(std::nan("")), INT64_MIN);
}

}  // namespace
}  // namespace qv::game::guest_text_test
