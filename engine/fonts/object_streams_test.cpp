/*
 * Writes 2D objects (hit areas, texts, shapes and groups) into memory chunks, reads them back and
 * compares bytes, fields, draw logs and live pool blocks. An object chunk is a 12-byte header and
 * a body that holds a base chunk of 132 bytes, so the offsets in the tests start from 12 and 144.
 * ReadCreating calls a reader that makes its own object from a stream already past the header,
 * while ReadInto fills an existing record from a stream whose header is still ahead. The failing
 * cases count LiveBlocks before and after the read to show that nothing stays allocated.
 */
#include "engine/fonts/object_streams.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/fonts/object_calls_2d.h"
#include "engine/testing/object_2d_fixture.h"
#include "runtime/guest_strings.h"

namespace qv::object_streams_test {
namespace {

using testing::Word;

class ObjectStreams : public testing::Object2DFixture {
 protected:
  // A null font name is passed on as address 0 and gives a text whose font reference is 0.
  uint32_t NewText(const std::string& text, const char* font_name) {
    return Call("game::TextObjectCreate",
                {PlantString(text), font_name ? PlantString(font_name) : 0});
  }
  // The base chunk's bytes of an object chunk that starts at `at`.
  uint32_t ReadCreating(const char* name, const std::vector<uint8_t>& bytes) {
    // The type's own reader starts at the chunk body, so the 12-byte header has to be consumed
    // before the call.
    const uint32_t stream = StreamAfterHeader(bytes);
    const uint32_t object = Call(name, {stream});
    CloseStream(stream);
    return object;
  }
  void ExpectSizeMatches(uint32_t object, const std::vector<uint8_t>& bytes) {
    // The subtractions below are unsigned and would wrap on a shorter buffer. This assertion
    // leaves the helper alone, not the test that called it.
    ASSERT_GE(bytes.size(), 12u);
    // Both the size word in the header and the size function leave out the 12 header bytes: a
    // 172-byte hit area declares 160.
    EXPECT_EQ(WordAt(bytes, 4), bytes.size() - 12);
    EXPECT_EQ(Call("game::Object2DStreamSize", {object}), bytes.size() - 12);
  }
  // What a stream keeps of a record: kind, key, colours and the local matrix's rows.
  std::vector<uint32_t> Common(uint32_t object) {
    std::vector<uint32_t> words{env().Load<u32>(object), env().Load<u32>(object + 4)};
    for (uint32_t i = 0; i < 16; ++i) {
      // The fourth word of each matrix row is left out of the comparison, which leaves 12 of the
      // 16 words.
      if (i % 4 != 3) words.push_back(env().Load<u32>(object + 16 + 4 * i));
    }
    for (uint32_t i = 0; i < 8; ++i) words.push_back(env().Load<u32>(object + 144 + 4 * i));
    return words;
  }

  // The scene of the golden file: a group of a round rectangle filled and stroked, a hit
  // area and a text object in a bitmap font.
  uint32_t Scene() {
    std::vector<testing::PlantedGlyph> glyphs;
    // The scene's text is in lower case, so these 26 glyphs cover each character it draws.
    for (int c = 'a'; c <= 'z'; ++c) {
      glyphs.push_back({static_cast<uint8_t>(c), 0.5f, 0x7500, 0, 0, 0.1f, 1});
    }
    // Guarded so that a second Scene in the same test reuses the planted font instead of planting
    // the name again.
    if (font_refs.count("Sans") == 0) PlantFontRef("Sans", NewBitmapFont(glyphs));
    const uint32_t group = Call("game::GroupCreate", {});
    const uint32_t shape = Call("game::GroupCreateChildShape", {group});
    const uint32_t panel = NewPath();
    Call("game::PathRoundRect", {panel, Word(120), Word(100), Word(400), Word(280), Word(16)});
    const uint32_t fill = NewPaint();
    SetColours(fill, 0xC0402010, 0xC0804020, 0xE0FF8040, 0xE0A06030);
    const uint32_t stroke = NewPaint();
    PaintAt(stroke).half_width() = 1.5f;
    Call("game::ShapeAddEntry", {shape, panel, fill, stroke});
    // The draw keys differ from the order of creation: shape 2, hit area -3 and text 5 were
    // created as shape, hit area, text. Table order and draw order therefore differ in the golden
    // scene too.
    Call("game::Object2DSetOrder", {shape, 2});
    const uint32_t hit = Call("game::GroupCreateChildHitArea", {group});
    Call("game::PathRect",
         {Call("game::HitAreaGetPath", {hit}), Word(120), Word(100), Word(400), Word(280)});
    Call("game::Object2DSetVisible", {hit, 0});
    const uint32_t text =
        Call("game::GroupCreateChildText", {group, PlantString("options"), PlantString("Sans")});
    Call("game::TextObjectSetSize", {text, Word(24)});
    Call("game::Object2DTranslate", {text, Word(140), Word(120)});
    Call("game::Object2DSetOrder", {text, 5});
    Call("game::Object2DSetColourOffset", {text, PlantFloats({0.25f, 0, 0, 0})});
    Call("game::Object2DSetOrder", {hit, static_cast<uint32_t>(-3)});
    Call("game::Object2DTranslate", {group, Word(4), Word(2)});
    // Closing comes after the children have their keys, as in the other group tests.
    Call("game::GroupClose", {group});
    return group;
  }
  std::string Drawn(uint32_t object) {
    // The log accumulates, so it is emptied first and the result holds this one render.
    immediate.Clear();
    Call("game::Object2DRender", {object});
    return immediate.log;
  }
};

TEST_F(ObjectStreams, AHitAreaWithAnEmptyPathReadsBackVisible) {
  const uint32_t hit = Call("game::HitAreaCreate", {});
  Call("game::Object2DSetVisible", {hit, 0});
  const std::vector<uint8_t> bytes = Written(hit);
  // Header 12, base chunk 132 and 28 bytes for the empty path make 172.
  ASSERT_EQ(bytes.size(), 12u + 132 + 28);
  EXPECT_EQ(WordAt(bytes, 0), 0x1A6u);
  // The base chunk comes first in the body, with its own type and a size of 120, which is 132 less
  // its 12 header bytes.
  EXPECT_EQ(WordAt(bytes, 12), 0x1A3u);
  EXPECT_EQ(WordAt(bytes, 16), 120u);
  ExpectSizeMatches(hit, bytes);
  const uint32_t read = ReadCreating("game::HitAreaStreamRead", bytes);
  ASSERT_NE(read, 0u);
  // The object was hidden before writing, yet the flags come back as 6: visibility does not
  // survive the stream.
  EXPECT_EQ(Object(read).flags(), 6u);
  EXPECT_EQ(Object(read).kind(), 3u);
  EXPECT_EQ(game::Vertices(env(), Object(read).path()).count, 0u);
  for (uint32_t o : {hit, read}) EXPECT_EQ(Call("game::HitAreaDestroy", {o}), 1u);
}

TEST_F(ObjectStreams, ATextWithoutAFontWritesNoNameAndKeepsItsColourOffset) {
  const uint32_t text = NewText("menu", nullptr);
  Call("game::Object2DSetColourOffset", {text, PlantFloats({0.5f, 0.25f, 0, 1})});
  Call("game::Object2DSetOrder", {text, static_cast<uint32_t>(-7)});
  const std::vector<uint8_t> bytes = Written(text);
  // After the base chunk come the string length, another word, the string with its nul, the font
  // name's length and the paint chunk. For "menu" the length word is 4 but 5 bytes follow, so the
  // font length sits at 157 and the paint chunk at 161, neither of them aligned.
  ASSERT_EQ(bytes.size(), 12u + 132 + 4 + 4 + 5 + 4 + 124);
  ExpectSizeMatches(text, bytes);
  EXPECT_EQ(WordAt(bytes, 144), 4u);
  EXPECT_EQ(std::string(bytes.begin() + 152, bytes.begin() + 157), std::string("menu\0", 5));
  // A missing font is written as length 0 with no bytes after it, not even a nul.
  EXPECT_EQ(WordAt(bytes, 157), 0u);
  EXPECT_EQ(WordAt(bytes, 161), 0x1A2u);
  const uint32_t read = ReadCreating("game::TextObjectStreamRead", bytes);
  ASSERT_NE(read, 0u);
  EXPECT_EQ(Common(read), Common(text));
  EXPECT_EQ(ReadGuestCString(mem, Object(read).string(), 16), "menu");
  EXPECT_EQ(Object(read).font_ref(), 0u);
  for (uint32_t o : {text, read}) EXPECT_EQ(Call("game::TextObjectDestroy", {o}), 1u);
}

TEST_F(ObjectStreams, ATextWithoutAStringOrWithAnEmptyFontNameReadsAsItWasWritten) {
  const uint32_t text = NewText("", nullptr);
  Env g = env();
  // The string block is freed before its field is cleared, because the field is what leads to it.
  game::Free2D(g, Object(text).string());
  Object(text).string() = 0;
  PlantFontRef("", 0);
  Object(text).font_ref() = font_refs[""];
  const std::vector<uint8_t> bytes = Written(text);
  // A null string still takes one byte, its terminator, between the length words.
  ASSERT_EQ(bytes.size(), 12u + 132 + 4 + 4 + 1 + 4 + 124);
  ExpectSizeMatches(text, bytes);
  const uint32_t read = ReadCreating("game::TextObjectStreamRead", bytes);
  ASSERT_NE(read, 0u);
  EXPECT_EQ(ReadGuestCString(mem, Object(read).string(), 16), "");
  for (uint32_t o : {text, read}) EXPECT_EQ(Call("game::TextObjectDestroy", {o}), 1u);
}

TEST_F(ObjectStreams, ASharedPaintIsWrittenTwiceAndReadBackAsTwo) {
  const uint32_t paint = NewPaint();
  const uint32_t shape = NewShape(RectPath(0, 0, 8, 8), paint, paint);
  const std::vector<uint8_t> bytes = Written(shape);
  // One entry with a path and two paint chunks of 124 bytes each: the shared paint is written once
  // for the fill and once for the stroke.
  ASSERT_EQ(bytes.size(), 12u + 8 + 132 + 4 + 148 + 2 * 124);
  ExpectSizeMatches(shape, bytes);
  EXPECT_EQ(WordAt(bytes, 152), 7u);
  const uint32_t read = ReadCreating("game::ShapeStreamRead", bytes);
  ASSERT_NE(read, 0u);
  ASSERT_EQ(Entries(read), 1u);
  const game::ShapeEntry e = EntryOf(read, 0);
  // Sharing is lost in the stream, so the shape read back has two separate paints with equal
  // contents.
  EXPECT_NE(e.fill(), e.stroke());
  EXPECT_EQ(Floats(e.fill() + 9216, 24), Floats(paint + 9216, 24));
  EXPECT_EQ(SubPaths(e.path()), SubPaths(EntryOf(shape, 0).path()));
  for (uint32_t o : {shape, read}) EXPECT_EQ(Call("game::ShapeDestroy", {o}), 1u);
}

TEST_F(ObjectStreams, ChildrenAreWrittenInTableOrderAndReadBackSorted) {
  const uint32_t group = Call("game::GroupCreate", {});
  // The keys are given out of order on purpose: the table must keep 3, -1, 2 while drawing goes
  // -1, 2, 3.
  for (int32_t key : {3, -1, 2}) {
    Call("game::Object2DSetOrder",
         {Call("game::GroupCreateChildHitArea", {group}), static_cast<uint32_t>(key)});
  }
  Call("game::GroupClose", {group});
  const std::vector<uint8_t> bytes = Written(group);
  ExpectSizeMatches(group, bytes);
  // The child count follows the base chunk at 144, and the first child's chunk starts right after
  // it.
  EXPECT_EQ(WordAt(bytes, 144), 3u);
  EXPECT_EQ(WordAt(bytes, 148), 0x1A6u);
  const uint32_t read = ReadCreating("game::GroupStreamRead", bytes);
  ASSERT_NE(read, 0u);
  EXPECT_EQ(Object(read).flags(), 6u);
  std::vector<int32_t> table, drawn;
  for (uint32_t i = 0; i < 3; ++i)
    table.push_back(Object(Call("game::GroupGetChild", {read, i})).order());
  for (uint32_t child : DrawOrder(read)) drawn.push_back(Object(child).order());
  EXPECT_EQ(table, (std::vector<int32_t>{3, -1, 2}));
  EXPECT_EQ(drawn, (std::vector<int32_t>{-1, 2, 3}));
  for (uint32_t o : {group, read}) EXPECT_EQ(Call("game::GroupDestroy", {o}), 1u);
}

TEST_F(ObjectStreams, AGroupWhoseChildDoesNotReadFailsAndLeavesNothingBehind) {
  const uint32_t group = Call("game::GroupCreate", {});
  for (int i = 0; i < 3; ++i) Call("game::GroupCreateChildHitArea", {group});
  Call("game::GroupClose", {group});
  std::vector<uint8_t> bytes = Written(group);
  ASSERT_EQ(WordAt(bytes, 148), 0x1A6u);
  // Destroyed before the hooks change, so that its records go back under the same hooks they were
  // taken with.
  Call("game::GroupDestroy", {group});
  // Every pool record a block of its own, so that a child or table left behind shows. The
  // second child's chunk is of no object kind: its record stays unread, of no kind.
  InstallHooks(1);
  // The first child's header is at 148 and its size word at 152, so the second child starts past
  // that header and body. With a body of 160 bytes, as for an empty hit area, this is 148 + 12 +
  // 160 = 320.
  const uint32_t second = 148 + 12 + WordAt(bytes, 152);
  ASSERT_EQ(WordAt(bytes, second), 0x1A6u);
  // The type is stored low byte first, so this turns 0x1A6 into 0x1A0. The first child still
  // reads, which gives the failing read something to take back.
  bytes[second] = 0xA0;
  // Counted after the hooks are installed and just before the read, so the difference belongs to
  // the read alone.
  const uint32_t blocks = LiveBlocks();
  EXPECT_EQ(ReadCreating("game::GroupStreamRead", bytes), 0u);
  EXPECT_EQ(LiveBlocks(), blocks);
  InstallHooks(0);
}

TEST_F(ObjectStreams, ABareBaseChunkIsReturnedUnreadAndOtherChunksAreRefused) {
  const uint32_t hit = Call("game::HitAreaCreate", {});
  const uint32_t record = NewRecord(2);
  const std::vector<uint8_t> before = GuestBytes(record, 272);
  const std::vector<uint8_t> bytes = Written(hit);
  // Cuts out the base chunk with its own header, so that it stands in the stream with no object
  // chunk around it.
  const std::vector<uint8_t> base(bytes.begin() + 12, bytes.begin() + 12 + 132);
  // A bare base chunk counts as success, since the record is returned, but its 272 bytes stay as
  // they were.
  EXPECT_EQ(ReadInto(record, base), record);
  EXPECT_EQ(GuestBytes(record, 272), before);
  testing::ChunkBytes other;
  // 0x1A2 is the paint chunk's type, so this is a valid chunk that is no object.
  other.Open(0x1A2).Close();
  EXPECT_EQ(ReadInto(record, other.bytes()), 0u);
  EXPECT_EQ(ReadInto(record, {}), 0u);
  EXPECT_EQ(GuestBytes(record, 272), before);
  Call("game::Object2DDestroy", {record});
  Call("game::HitAreaDestroy", {hit});
}

TEST_F(ObjectStreams, CountsNear32BitsFailTheReadAndLeaveNothingBehind) {
  const uint32_t hit = Call("game::HitAreaCreate", {});
  const std::vector<uint8_t> hit_bytes = Written(hit);
  // A real base chunk is reused so that the reads get past it and fail on the counts.
  const std::vector<uint8_t> base(hit_bytes.begin() + 12, hit_bytes.begin() + 12 + 132);
  Call("game::HitAreaDestroy", {hit});
  const auto chunk = [&](uint32_t type, std::initializer_list<uint32_t> before,
                         std::initializer_list<uint32_t> after) {
    testing::ChunkBytes c;
    // Shapes keep two words before the base chunk, groups and texts keep theirs after it. The four
    // zero words give the reader data to go on with after the count.
    c.Open(type).Words(before).Bytes(base).Words(after).Words({0, 0, 0, 0}).Close();
    return c.bytes();
  };
  // The counts are picked for 32-bit products and sums that wrap to small values. 0x00F0F0F1
  // records of 272 bytes come to 2^32 + 16, 0x40000001 words of 4 bytes to 2^32 + 4, and
  // 0x15555556 entries of 12 bytes to 2^32 + 8. A string length of 0xFFFFFFFF becomes 0 once the
  // nul is added, and 0x7FFFFFFF becomes 0x80000000. In the last case the one-byte string shifts
  // the font length off the word grid, so it reads as 0xFF000000.
  const struct {
    const char* reader;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"game::GroupStreamRead", chunk(0x1A5, {}, {0x00F0F0F1u})},
      {"game::GroupStreamRead", chunk(0x1A5, {}, {0x40000001u})},
      {"game::ShapeStreamRead", chunk(0x1A4, {1, 0x15555556u}, {})},
      {"game::ShapeStreamRead", chunk(0x1A4, {1, 0xFFFFFFFFu}, {})},
      {"game::TextObjectStreamRead", chunk(0x1A7, {}, {0xFFFFFFFFu, 0})},
      {"game::TextObjectStreamRead", chunk(0x1A7, {}, {0x7FFFFFFFu, 0})},
      {"game::TextObjectStreamRead", chunk(0x1A7, {}, {0, 0, 0, 0xFFFFFFFFu})},
  };
  for (const auto& c : cases) {
    const uint32_t live = LiveBlocks();
    EXPECT_EQ(ReadCreating(c.reader, c.bytes), 0u) << c.reader;
    EXPECT_EQ(LiveBlocks(), live) << c.reader;
  }
}

TEST_F(ObjectStreams, AStringWithoutItsNulReadsTerminated) {
  const uint32_t text = NewText("abc", nullptr);
  std::vector<uint8_t> bytes = Written(text);
  // Overwrites the nul after "abc" while the length word still says 3, so the reader has to end
  // the string by its length and not by the byte in the stream.
  bytes[152 + 3] = 'd';
  const uint32_t read = ReadCreating("game::TextObjectStreamRead", bytes);
  ASSERT_NE(read, 0u);
  EXPECT_EQ(ReadGuestCString(mem, Object(read).string(), 16), "abc");
  for (uint32_t o : {text, read}) EXPECT_EQ(Call("game::TextObjectDestroy", {o}), 1u);
}

TEST_F(ObjectStreams, AGroupSceneMatchesItsGoldenBytesAndDrawsTheSameReadOrCopied) {
  const uint32_t group = Scene();
  const std::vector<uint8_t> bytes = Written(group);
  ExpectSizeMatches(group, bytes);
  const std::string dump = testing::DumpBytes(bytes);
  // With the variable set the golden file is rewritten first, and the comparison below then reads
  // what was just written. The temporary stream closes at the end of this statement, before the
  // file is opened again.
  if (std::getenv("QV_GOLDEN_UPDATE") != nullptr) std::ofstream(QV_OBJECT_GOLDEN) << dump;
  std::ifstream in(QV_OBJECT_GOLDEN);
  ASSERT_TRUE(in) << QV_OBJECT_GOLDEN;
  EXPECT_EQ(dump, std::string(std::istreambuf_iterator<char>(in), {}));

  const std::string original = Drawn(group);
  // Without this check two empty logs would compare as equal.
  EXPECT_NE(original.find("draw"), std::string::npos);
  const uint32_t read = NewRecord(0);
  // ReadInto gets the whole chunk, header included, and turns the blank record into a group.
  ASSERT_EQ(ReadInto(read, bytes), read);
  EXPECT_EQ(Drawn(read), original);
  EXPECT_EQ(Call("game::Object2DDestroy", {read}), 1u);

  const auto copy = [&] {
    const uint32_t c = NewRecord(0);
    // The group must outlive the copies, as it is the source of each one.
    EXPECT_EQ(Call("game::Object2DCopy", {c, group}), c);
    EXPECT_EQ(Drawn(c), original);
    EXPECT_EQ(Call("game::Object2DDestroy", {c}), 1u);
  };
  // The pools keep the blocks the first copy took.
  copy();
  const uint32_t live = LiveBlocks();
  copy();
  // A second copy made and destroyed takes no further blocks, so whatever a copy allocates is
  // given back.
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_EQ(Call("game::Object2DDestroy", {group}), 1u);
}

TEST_F(ObjectStreams, ACopyOfAHiddenObjectIsVisible) {
  const uint32_t hit = Call("game::HitAreaCreate", {});
  Call("game::Object2DSetVisible", {hit, 0});
  const uint32_t copy = NewRecord(0);
  EXPECT_EQ(Call("game::Object2DCopy", {copy, hit}), copy);
  // The source is hidden, but its copy has the flags 6 of a visible object, just like one read
  // from a stream.
  EXPECT_EQ(Object(copy).flags(), 6u);
  // The copy has a path of its own, so both objects can be destroyed independently.
  EXPECT_NE(Object(copy).path().Get(), Object(hit).path().Get());
  EXPECT_EQ(Call("game::Object2DDestroy", {copy}), 1u);
  EXPECT_EQ(Call("game::Object2DDestroy", {hit}), 1u);
}

}  // namespace
}  // namespace qv::object_streams_test
