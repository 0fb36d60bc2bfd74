/*
 * Pins the wire format from both sides: built datagrams are compared with bytes written out in
 * hex, and the readers are fed datagrams at and just past their limits. Most refusal cases break a
 * single rule and keep the others satisfied, so that a failure points at one check. Changing an
 * offset, a width or a limit in the format means changing the literals here too.
 */
#include "netplay/datagram.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::netplay::datagram_test {
namespace {

// Spaces may stand between bytes but not inside one, and a lone last digit is ignored.
Datagram Hex(const std::string& text) {
  Datagram out;
  for (size_t at = 0; at + 1 < text.size();) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16)));
    at += 2;
  }
  return out;
}

// Rising bytes make a shifted or swapped pad visible: Tail(0x10) runs from 10 to 21 in hex, 18
// bytes.
input::PadTail Tail(uint8_t first) {
  input::PadTail tail{};
  for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<uint8_t>(first + i);
  return tail;
}

// `a` is taken by value, so it is extended and returned without touching the caller's datagram.
Datagram operator+(Datagram a, const Datagram& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The cases stand in the order of the kind values, because the loop expects case i to carry kind i
// + 1. A new kind needs its row at that place and a matching entry in `sizes`.
TEST(DatagramFormat, EveryKindHasItsExactBytes) {
  const input::PadTail pads[2] = {Tail(0x10), Tail(0x40)};
  const HashPair pairs[2] = {{59, 0x1122334455667788}, {119, 2}};
  const std::string name = "saves/a";
  const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
  struct Case {
    Datagram built;
    std::string hex;
  } cases[] = {
      {BuildJoinRequest(0x0102030405060708), "564B4E50 01 0807060504030201"},
      {BuildJoinAccepted(), "564B4E50 02"},
      {BuildInputs(0x01020304, 0x0A0B0C0D, pads),
       "564B4E50 03 04030201 02 0D0C0B0A"
       "101112131415161718191A1B1C1D1E1F2021"
       "404142434445464748494A4B4C4D4E4F5051"},
      {BuildStateHashes(pairs),
       "564B4E50 04 02 3B000000 8877665544332211 77000000 0200000000000000"},
      {BuildVersionRefused(), "564B4E50 05"},
      {BuildFileChunk(1, 2, 2051, name, data),
       "564B4E50 06 01000000 02000000 03080000 0700 73617665732F61 AABBCC"},
      {BuildChunkAck(0x11, 0x22), "564B4E50 07 11000000 22000000"},
      {BuildTransferSummary(3, 4), "564B4E50 08 03000000 04"},
      {BuildTransferComplete(), "564B4E50 09"},
      {BuildAlive(), "564B4E50 0A"},
      {BuildLeft(), "564B4E50 0B"},
      {BuildPing(0x1234), "564B4E50 0C 3412000000000000"},
      {BuildPong(0x1234), "564B4E50 0D 3412000000000000"},
  };
  // Written as header plus fields where the length varies: the file chunk is 19 fixed bytes, 7 of
  // name and 3 of data.
  const size_t sizes[] = {13, 5, 14 + 18 * 2, 6 + 12 * 2, 5, 19 + 7 + 3, 13, 10, 5, 5, 5, 13, 13};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].hex);
    EXPECT_EQ(cases[i].built, Hex(cases[i].hex));
    EXPECT_EQ(cases[i].built.size(), sizes[i]);
    ASSERT_TRUE(ReadKind(cases[i].built));
    EXPECT_EQ(*ReadKind(cases[i].built), i + 1);
  }
}

TEST(DatagramFormat, TheHeaderIsFiveBytesWithTheMagic) {
  EXPECT_FALSE(ReadKind(Hex("564B4E50")));
  // Only the last magic byte differs.
  EXPECT_FALSE(ReadKind(Hex("564B4E51 0A")));
  EXPECT_FALSE(ReadKind(Datagram{}));
  // Unused kinds are still netplay datagrams; the receiver ignores them.
  EXPECT_EQ(ReadKind(Hex("564B4E50 00")), 0);
  EXPECT_EQ(ReadKind(Hex("564B4E50 0E 99")), 14);
}

TEST(DatagramFormat, ReadersKeepTheLengthRules) {
  // A JoinRequest without its build id carries 0.
  EXPECT_EQ(ReadJoinRequest(BuildJoinAccepted()), 0u);
  EXPECT_EQ(ReadJoinRequest(BuildJoinRequest(77)), 77u);

  const input::PadTail pads[2] = {Tail(1), Tail(50)};
  Datagram inputs = BuildInputs(7, 9, pads);
  const auto read = ReadInputs(inputs);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->first, 7u);
  EXPECT_EQ(read->next_frame, 9u);
  ASSERT_EQ(read->pads.size(), 2u);
  EXPECT_EQ(read->pads[1], pads[1]);
  inputs.pop_back();  // shorter than 14 + 18n
  EXPECT_FALSE(ReadInputs(inputs));
  EXPECT_FALSE(ReadInputs(Hex("564B4E50 03 07000000 00 0900")));  // 13 bytes
  // Long enough for 65 pads, so the count limit alone refuses it. The zeroed header doesn't
  // matter, as ReadInputs doesn't look at the magic.
  Datagram too_many(14 + 18 * 65, 0);
  too_many[9] = 65;
  EXPECT_FALSE(ReadInputs(too_many));
  EXPECT_TRUE(BuildInputs(0, 0, std::vector<input::PadTail>(65)).empty());

  EXPECT_FALSE(ReadStateHashes(BuildAlive()));  // 5 bytes of kind 4 are ignored too
  // All nine pairs are present, which leaves the count as the reason to refuse.
  EXPECT_FALSE(ReadStateHashes(Hex("564B4E50 04 09") + Datagram(12 * 9, 0)));  // n above 8
  // The hash has 7 bytes, making 17 where one pair needs 18.
  EXPECT_FALSE(ReadStateHashes(Hex("564B4E50 04 01 3B000000 88776655443322")));
  const auto eight = ReadStateHashes(Hex("564B4E50 04 08") + Datagram(12 * 8, 0));
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->size(), 8u);

  // One byte short of 13; the next line shows that a Pong is read by the same function.
  EXPECT_FALSE(ReadPingTime(Hex("564B4E50 0C 34120000000000")));
  EXPECT_EQ(ReadPingTime(BuildPong(5)), 5u);
  EXPECT_FALSE(ReadChunkAck(Hex("564B4E50 07 11000000 220000")));
}

// 19 fixed bytes + 400 of name + 1024 of data = 1443, which stays under kReceiveBufferSize.
TEST(DatagramFormat, FileChunksAreAtMost1443Bytes) {
  const std::string longest(400, 'n');
  const std::vector<uint8_t> full(1024, 0x5A);
  const Datagram biggest = BuildFileChunk(0, 0, 1024, longest, full);
  ASSERT_EQ(biggest.size(), 1443u);
  const auto read = ReadFileChunk(biggest);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, longest);
  EXPECT_EQ(read->data.size(), 1024u);

  Datagram named_401 = biggest;
  // 0x0191 is 401, low byte first. The datagram still holds that many bytes after offset 19, so
  // the name limit is what refuses it.
  named_401[17] = 0x91;  // L = 401
  named_401[18] = 0x01;
  EXPECT_FALSE(ReadFileChunk(named_401));
  EXPECT_TRUE(BuildFileChunk(0, 0, 1024, longest + "n", full).empty());

  EXPECT_TRUE(ReadFileChunk(BuildFileChunk(0, 0, kMaxFileSize, "settings.toml", {})));
  // The builder doesn't limit file_size, so this datagram is built in full and refused by the
  // reader.
  EXPECT_FALSE(ReadFileChunk(BuildFileChunk(0, 0, kMaxFileSize + 1, "settings.toml", {})));
  // 19 + 13 = 32 bytes before the cut, 31 after it.
  Datagram cut = BuildFileChunk(0, 0, 5, "settings.toml", {});
  cut.pop_back();  // the name runs past the end
  EXPECT_FALSE(ReadFileChunk(cut));
}

// The builder writes the delay as given; the clamp happens on reading, which is why 0 and 200 can
// be sent here.
TEST(DatagramFormat, SummaryDelayIsRaisedToOneAndCutToFifteen) {
  struct Case {
    Datagram bytes;
    std::optional<uint32_t> delay;
  } cases[] = {
      {Hex("564B4E50 08 03000000"), std::nullopt},
      {BuildTransferSummary(3, 0), 1},
      {BuildTransferSummary(3, 7), 7},
      {BuildTransferSummary(3, 200), 15},
  };
  for (const Case& c : cases) {
    const auto read = ReadTransferSummary(c.bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->file_count, 3u);
    EXPECT_EQ(read->input_delay, c.delay);
  }
  EXPECT_FALSE(ReadTransferSummary(Hex("564B4E50 08 030000")));
}

TEST(DatagramFormat, FilesAreCutIn1024ByteChunks) {
  // Both sides of each chunk boundary, the empty file, and the largest file: 64 MiB / 1024 =
  // 65536.
  const std::pair<uint64_t, uint32_t> cases[] = {{0, 1},    {1, 1},    {1024, 1},
                                                 {1025, 2}, {2048, 2}, {kMaxFileSize, 65536}};
  for (const auto& [size, chunks] : cases) EXPECT_EQ(ChunkCount(size), chunks) << size;
}

// Uses the extreme stick values and unequal analog bytes, so a lost sign or a swapped field would
// break the round trip.
TEST(DatagramFormat, PadTailsComeBackAsThePad) {
  input::PadState pad;
  pad.present = true;
  pad.buttons = 0x8421;
  pad.analog = {1, 2, 3, 4, 5, 6, 7, 255};
  pad.left_x = -32768;
  pad.left_y = 32767;
  pad.right_x = -1;
  pad.right_y = 12;
  EXPECT_EQ(input::PadOfTail(input::TailOf(pad)), pad);
}

}  // namespace
}  // namespace qv::netplay::datagram_test
