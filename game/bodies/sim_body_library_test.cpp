// The level's body library read from an engine memory stream: named bodies, older and empty
// libraries, texture ranges, and bad stored bodies.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/bodies/testing/sim_body_control_fixture.h"

namespace qv::game::sim_body_testing::sim_body_library_test {
namespace {

// One stored body of the library: `count` elements, the library version deciding the pair.
std::vector<u8> StoredBody(u32 count, u32 version, f32 origin_x = 0.0f) {
  // A fixed 148-byte record comes first, followed by 4 bytes per colour, 60 per element, a 64-byte
  // matrix, two mode words, the pattern byte and, in newer versions, the blend pair. For two
  // elements at version 0x1013 that is 148 + 4 + 120 + 64 + 8 + 1 + 8 = 353 bytes.
  std::vector<u8> b(148, 0);
  const auto word = [&](u32 at, u32 v) { std::memcpy(b.data() + at, &v, 4); };
  word(0, F32Bits(1.5f));
  word(32, count);
  // One colour, matching the four bytes appended after the record.
  b[36] = 1;
  word(40, 0xDEADBEEF);  // a stored table word
  // The origin is made nonzero so that the loader's reset to 0 can be seen.
  word(68, F32Bits(origin_x));
  word(72, F32Bits(-4.0f));
  word(100, 1);
  for (u8 c : {9, 8, 7, 6}) b.push_back(c);
  for (u32 e = 0; e < count; ++e) {
    std::vector<u8> el(60, 0);
    const f32 x = 1.0f + e;
    std::memcpy(el.data() + 36, &x, 4);
    el[54] = 200;
    el[56] = 1;
    b.insert(b.end(), el.begin(), el.end());
  }
  // Indices 0, 5, 10 and 15 are the diagonal, which makes this a 4 by 4 identity matrix.
  for (u32 i = 0; i < 16; ++i) {
    const u32 v = i % 5 == 0 ? F32Bits(1.0f) : 0;
    for (u32 k = 0; k < 4; ++k) b.push_back(static_cast<u8>(v >> (8 * k)));
  }
  for (u32 v : {1u, 2u}) {
    for (u32 k = 0; k < 4; ++k) b.push_back(static_cast<u8>(v >> (8 * k)));
  }
  b.push_back(3);
  // An older body must end before this pair, because the loader would take these bytes for the
  // start of the next entry.
  if (version >= 0x1013) {
    for (u32 v : {4u, 6u}) {
      for (u32 k = 0; k < 4; ++k) b.push_back(static_cast<u8>(v >> (8 * k)));
    }
  }
  return b;
}

// The length is little-endian and leaves out the terminating zero that follows the name. For
// "smoke" the body starts after 2 + 5 + 1 + 4 = 12 bytes.
std::vector<u8> LibraryEntry(std::string_view name, u32 id, const std::vector<u8>& body) {
  std::vector<u8> e;
  const u16 length = static_cast<u16>(name.size());
  e.push_back(static_cast<u8>(length));
  e.push_back(static_cast<u8>(length >> 8));
  e.insert(e.end(), name.begin(), name.end());
  e.push_back(0);
  for (u32 k = 0; k < 4; ++k) e.push_back(static_cast<u8>(id >> (8 * k)));
  e.insert(e.end(), body.begin(), body.end());
  return e;
}

TEST_F(SimBodyControl, TheLibraryReadsNamedBodiesIntoTheListWithTexturesInRange) {
  // Longer than the loader's 32-byte name buffer, so the name takes two reads; a miscount would
  // misplace the id and body after it.
  std::string long_name(40, 'n');
  ChunkBytes c;
  c.Open(kLibraryType).Word(0x1013).Word(3);
  c.Bytes(LibraryEntry("smoke", 0x7100001, StoredBody(2, 0x1013, 5.0f)));
  c.Bytes(LibraryEntry(long_name, kTexturedLow + 1, StoredBody(1, 0x1013)));
  c.Bytes(LibraryEntry("dust", 0x7F00002, StoredBody(3, 0x1013)));
  c.Close();
  // Two textures are on offer, but only the second entry's id is in the textured range, so the
  // second word must stay unread.
  c.Word(0x7E40).Word(0x7E41);
  const u32 stream = OpenStream(c.bytes());
  // The stream pool keeps its block until the module closes.
  const u32 baseline = LiveBlocks();
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyLibraryLoadStream.address, stream, 0x5000u), 0u);
  EXPECT_EQ(ListIds(), (std::vector<u32>{0x7100001, kTexturedLow + 1, 0x7F00002}));
  EXPECT_EQ(env().Load<u32>(kFixedCount), 3u);
  EXPECT_EQ(env().Load<u32>(0x333344), 0x1013u);
  u32 forgets = 0;
  // One call per body, made as each is loaded.
  for (const auto& [n, a] : log) forgets += n == "Forget";
  EXPECT_EQ(forgets, 3u);
  std::vector<u32> textures;
  for (const auto& [n, a] : log) {
    if (n == "TextureChunkRead") textures.push_back(a[0]);
  }
  EXPECT_EQ(textures, (std::vector<u32>{0x7E40}));
  std::vector<u32> bodies;
  for (u32 n = env().Load<u32>(kListHead); n != 0; n = env().Load<u32>(n + 8)) {
    bodies.push_back(env().Load<u32>(n));
  }
  const SimBody first = env()[Guest<SimBody>{bodies[0]}];
  EXPECT_EQ(f32{first.origin_x()}, 0.0f);
  EXPECT_EQ(f32{first.origin_y()}, 0.0f);
  EXPECT_EQ(f32{first.start_width()}, 1.5f);
  EXPECT_EQ(u32{first.src_blend()}, 4u);
  EXPECT_EQ(u32{first.dest_blend()}, 6u);
  EXPECT_EQ(u32{first.instance_mode()}, 1u);
  EXPECT_EQ(u32{first.billboard_mode()}, 2u);
  EXPECT_EQ(u32{first.pattern()}, 3u);
  EXPECT_EQ(u32{first.Element(env(), 1).alive()}, 0u) << "elements cleared";
  // The stored bytes 9, 8, 7, 6 read as a little-endian word, which shows that the stored table
  // word was replaced by a real table.
  EXPECT_EQ(env().Load<u32>(first.colour_table()), 0x06070809u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[1]}].texture()}, 0x7E40u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[2]}].texture()}, 0u);
  CloseStream(stream);
  log.clear();
  CallCdecl<void>(sym::game::SimBodiesDestroyAll.address, 0x5000u);
  EXPECT_EQ(env().Load<u32>(kListHead), 0u);
  // Destroying the list leaves the count alone.
  EXPECT_EQ(env().Load<u32>(kFixedCount), 3u);
  EXPECT_EQ(ArgsOf("TextureRelease"), (std::vector<u32>{0x7E40}));
  EXPECT_EQ(LiveBlocks(), baseline);
}

TEST_F(SimBodyControl, OlderLibrariesAndEmptyOnesAndTexturesInListOrder) {
  ChunkBytes c;
  c.Open(kLibraryType).Word(0x1012).Word(2);
  // The ids sit on the two ends of the range, so both must count as inside it.
  c.Bytes(LibraryEntry("a", kTexturedLow, StoredBody(1, 0x1012)));
  c.Bytes(LibraryEntry("b", kTexturedHigh, StoredBody(1, 0x1012)));
  c.Close();
  c.Word(0x11).Word(0x22);
  // This second library adds no bodies, yet its two texture words are taken by the bodies already
  // listed.
  c.Open(kLibraryType).Word(0x1012).Word(0).Close();
  c.Word(0x33).Word(0x44);
  const u32 stream = OpenStream(c.bytes());
  // The stream pool keeps its block until the module closes.
  const u32 baseline = LiveBlocks();
  CallCdecl<u32>(sym::game::SimBodyLibraryLoadStream.address, stream, 0u);
  std::vector<u32> bodies;
  for (u32 n = env().Load<u32>(kListHead); n != 0; n = env().Load<u32>(n + 8)) {
    bodies.push_back(env().Load<u32>(n));
  }
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[0]}].src_blend()}, 5u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[0]}].dest_blend()}, 8u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[0]}].texture()}, 0x11u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[1]}].texture()}, 0x22u);
  // An empty library runs only the texture pass over what the list holds.
  CallCdecl<u32>(sym::game::SimBodyLibraryLoadStream.address, stream, 0u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[0]}].texture()}, 0x33u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[1]}].texture()}, 0x44u);
  EXPECT_EQ(env().Load<u32>(kFixedCount), 2u);
  CloseStream(stream);
  CallCdecl<void>(sym::game::SimBodiesDestroyAll.address, 0u);
  EXPECT_EQ(LiveBlocks(), baseline);
}

TEST_F(SimBodyControl, BadStoredBodiesEndTheReadWithoutNodesOrLeaks) {
  struct Case {
    const char* what;
    std::vector<u8> body;
  };
  std::vector<u8> huge = StoredBody(1, 0x1013);
  // At 60 stored bytes per element, 2^28 elements come to 16,106,127,360 bytes, far beyond 32
  // bits.
  const u32 count = 1u << 28;
  std::memcpy(huge.data() + 32, &count, 4);
  std::vector<u8> cut = StoredBody(2, 0x1013);
  // Keeps the record, its colour and the first element, so the data runs out inside the second
  // one.
  cut.resize(148 + 4 + 60);
  std::vector<u8> no_colours = StoredBody(1, 0x1013);
  // The colour bytes stay in the stream; only the count says there are none.
  no_colours[36] = 0;
  const Case cases[] = {{"count of 2^28", huge}, {"cut short", cut}, {"no colours", no_colours}};
  for (const Case& k : cases) {
    log.clear();
    ChunkBytes c;
    c.Open(kLibraryType).Word(0x1013).Word(2);
    // A good entry goes first to show that it survives the failure of the next.
    c.Bytes(LibraryEntry("good", 0x7100001, StoredBody(1, 0x1013)));
    c.Bytes(LibraryEntry("bad", kTexturedLow, k.body));
    c.Close();
    // A texture that must go unread, since a failed entry ends the load before the texture pass.
    c.Word(0x99);
    const u32 stream = OpenStream(c.bytes());
    const u32 baseline = LiveBlocks();
    CallCdecl<u32>(sym::game::SimBodyLibraryLoadStream.address, stream, 0u);
    EXPECT_EQ(ListIds(), (std::vector<u32>{0x7100001})) << k.what;
    EXPECT_EQ(env().Load<u32>(kFixedCount), 1u) << k.what;
    EXPECT_TRUE(ArgsOf("TextureChunkRead").empty()) << k.what << ": no texture pass";
    CloseStream(stream);
    CallCdecl<void>(sym::game::SimBodiesDestroyAll.address, 0u);
    EXPECT_EQ(LiveBlocks(), baseline) << k.what;
    // SimBodiesDestroyAll does not reset this count, and the next case expects it to start from 0.
    env().Store<u32>(kFixedCount, 0);
  }
}

}  // namespace
}  // namespace qv::game::sim_body_testing::sim_body_library_test
