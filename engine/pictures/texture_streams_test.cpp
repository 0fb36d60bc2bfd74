/*
 * Tests the chunk readers and writers against bytes built by hand, through streams in memory. A
 * fake read function, installed only by the tests that need it, records the mipmap flags in force
 * during a load; elsewhere the engine's own lookup runs. Failure tests compare the number of live
 * blocks before and after, so anything left behind shows. The last test runs the whole path, from
 * picture files in a folder to a written chunk and back.
 */
#include "engine/pictures/texture_streams.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/testing/temp_folder.h"
#include "engine/core/chunks.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/texture_fixture.h"

namespace qv::texture_streams_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint32_t>;
using testing::ChunkBytes;
constexpr std::pair<uint32_t, uint32_t> kNoError{0, 0x80000000};

// The texture chunk's payload after its header.
ChunkBytes TexturePayload(uint32_t word, std::string_view name, std::string_view mask) {
  // The chunks stand in the order TextureStreamRead takes them: structure, name, mask name, then
  // an empty extension of type 3.
  ChunkBytes c;
  c.Open(1).Word(word).Close().StringChunk(name).StringChunk(mask).Open(3).Close();
  return c;
}

// The golden texture chunk of the end-to-end read: "wall", no mask, filter 6, U and V
// addressing 1, mip levels not automatic.
constexpr std::string_view kWallChunk =
    "06 00 00 00 40 00 00 00 FF FF 02 0C 01 00 00 00\n"
    "04 00 00 00 FF FF 02 0C 06 11 01 00 02 00 00 00\n"
    "08 00 00 00 FF FF 02 0C 77 61 6C 6C 00 00 00 00\n"
    "02 00 00 00 04 00 00 00 FF FF 02 0C 00 00 00 00\n"
    "03 00 00 00 00 00 00 00 FF FF 02 0C";

// The two module flags as they stood during a load; afterwards they are restored and could no
// longer be seen.
struct FlagsSeen {
  uint32_t load, generate;
  friend bool operator==(const FlagsSeen&, const FlagsSeen&) = default;
};

class TextureStreams : public testing::TextureFixture {
 protected:
  void SetUp() override {
    TextureFixture::SetUp();
    FakeBatch batch(*this);
    // Only created here. A test that wants it passes it to TextureSetReadHook.
    reader = FakeMethod(&TextureStreams::Read);
  }
  // A read-by-name function that records the mipmap flags it is called under.
  u32 Read(Env& g, u32 name, u32) {
    const game::TextureModule m = game::TextureModuleBlock(g);
    // Recorded ahead of the refusal, so a refused load is logged too.
    flags_seen.push_back({m.load_mipmaps(), m.generate_mipmaps()});
    if (refuse_reads) return 0;
    // A new texture without a raster is enough here. It has one reference, so the stream reader
    // will give it the stored modes.
    const u32 texture = game::TextureCreate(g, {});
    game::TextureSetName(g, {texture}, name);
    return texture;
  }
  // The raster flags are 4, without the automatic-level format bit, so these textures are written
  // with bit 16 set.
  uint32_t New(std::string_view name, int32_t side = 2) {
    const uint32_t raster = CallNamed(
        "game::RasterCreate", {static_cast<uint32_t>(side), static_cast<uint32_t>(side), 32, 4});
    const uint32_t texture = CallNamed("game::TextureCreate", {raster});
    CallNamed("game::TextureSetName", {texture, PlantString(name)});
    return texture;
  }
  // Reads a texture chunk's payload through the engine.
  uint32_t ReadTexture(const Bytes& payload) {
    // Takes the payload without the outer texture header, as TextureStreamRead expects.
    const uint32_t stream = OpenMemoryRead(payload);
    const uint32_t texture = CallNamed("game::TextureStreamRead", {stream});
    Close(stream);
    return texture;
  }
  Bytes WriteTexture(uint32_t texture) {
    const uint32_t stream = OpenMemoryWrite();
    EXPECT_EQ(CallNamed("game::TextureStreamWrite", {texture, stream}), texture);
    return CloseMemory(stream);
  }
  void Release(uint32_t texture) { CallNamed("game::TextureRelease", {texture}); }
  uint32_t Default() { return env().Load<u32>(game::kDefaultTexDictionary); }
  uint32_t Dictionaries() {
    uint32_t n = 0;
    const uint32_t head = Module().dictionaries();
    // The list is circular and its head is no dictionary: the walk starts behind the head and
    // stops on coming back to it.
    for (uint32_t at = env().Load<u32>(head); at != head; at = env().Load<u32>(at)) ++n;
    return n;
  }

  uint32_t reader = 0;
  bool refuse_reads = false;
  std::vector<FlagsSeen> flags_seen;
};

using TextureStreamWrite = TextureStreams;
using TextureStreamRead = TextureStreams;
using TextureStreamReadModes = TextureStreams;
using TexDictStreamWrite = TextureStreams;
using TexDictStreamRead = TextureStreams;
using TextureStreamEndToEnd = TextureStreams;

TEST_F(TextureStreamWrite, WritesTheSizeOfWhatFollows) {
  const uint32_t texture = New("stone");
  EXPECT_EQ(CallNamed("game::TextureStreamSize", {texture}), 64u);
  TextureAt(texture).filter() = 6;
  TextureAt(texture).addressing() = 0x21;
  ChunkBytes expected;
  // 0x12106 is filter 6, addressing 0x21 in the second byte, and bit 16 because the raster's
  // levels are not automatic.
  expected.Open(6).Bytes(TexturePayload(0x12106, "stone", "").bytes()).Close();
  EXPECT_EQ(WriteTexture(texture), expected.bytes());
  // Automatic mip levels leave bit 16 clear.
  RasterAt(TextureAt(texture).raster()).format() |= 0x10;
  // Two 12-byte headers come before the mode word, so byte 24 is the filter and byte 26 holds bit
  // 16.
  EXPECT_EQ(WriteTexture(texture)[24], 0x06);
  EXPECT_EQ(WriteTexture(texture)[26], 0x00);
  Release(texture);
}

TEST_F(TextureStreamRead, DefaultsVToUAndReadsUnderTheFlagsTheFilterAsks) {
  CallNamed("game::TextureSetReadHook", {reader});
  // Turns both flags on, so that a case which loads with them off also proves they are put back.
  CallNamed("game::TextureSetMipmapping", {1});
  struct Case {
    uint32_t word, modes;
    FlagsSeen flags;
  };
  // The first two differ only in bit 16, which turns generation off. The third has filter 2, below
  // the mipmap range, and a V of its own. The fourth has filter 7, just above the range, and no
  // addressing to copy.
  const Case cases[] = {{0x0106, 0x1106, {1, 1}},
                        {0x10106, 0x1106, {1, 0}},
                        {0x2302, 0x2302, {0, 0}},
                        {0x0007, 0x0007, {0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    flags_seen.clear();
    const uint32_t texture = ReadTexture(TexturePayload(c.word, "t", "").bytes());
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(TextureAt(texture).modes(), c.modes);
    EXPECT_EQ(flags_seen, (std::vector<FlagsSeen>{c.flags}));
    EXPECT_EQ(Module().load_mipmaps(), 1u);
    EXPECT_EQ(Module().generate_mipmaps(), 1u);
    Release(texture);
  }
}

TEST_F(TextureStreamRead, ASharedTextureKeepsItsModesAndGainsAReference) {
  const uint32_t texture = New("shared");
  CallNamed("game::TexDictAddTexture", {Default(), texture});
  TextureAt(texture).filter() = 2;
  // The stored name differs from the texture's in case, and the lookup still finds the one in the
  // default dictionary.
  EXPECT_EQ(ReadTexture(TexturePayload(0x0106, "SHARED", "").bytes()), texture);
  // Filter 2 is what the test set; the stored word would have made it 0x1106.
  EXPECT_EQ(TextureAt(texture).modes(), 0x1102u);
  EXPECT_EQ(s32{TextureAt(texture).references()}, 2);
  // One release for the reference New gave and one for the reference the read added.
  Release(texture);
  Release(texture);
}

TEST_F(TextureStreamRead, FailuresRestoreTheFlagsAndKeepTheStreamReadable) {
  CallNamed("game::TextureSetReadHook", {reader});
  CallNamed("game::TextureSetMipmapping", {1});
  // Not found: its extension is passed over, so the next chunk reads.
  refuse_reads = true;
  ChunkBytes two = TexturePayload(0x0106, "gone", "");
  // An empty chunk of type 6 follows, for the search after the failed read to find.
  two.Open(6).Close();
  const uint32_t stream = OpenMemoryRead(two.bytes());
  EXPECT_EQ(CallNamed("game::TextureStreamRead", {stream}), 0u);
  EXPECT_NE(CallNamed("game::StreamFindChunk", {stream, 6, 0, 0}), 0u);
  Close(stream);
  TakeError();
  // A stored name longer than its 128-byte buffer, a short structure and a bad version.
  const std::string long_name(130, 'n');
  // 130 characters do not fit 128 bytes, so the load is never reached.
  EXPECT_EQ(ReadTexture(TexturePayload(0x0106, long_name, "").bytes()), 0u);
  TakeError();
  ChunkBytes short_struct;
  // A structure of 2 bytes cannot hold the mode word.
  short_struct.Open(1).Bytes(Bytes{6, 1}).Close().StringChunk("t").StringChunk("");
  EXPECT_EQ(ReadTexture(short_struct.bytes()), 0u);
  ChunkBytes old;
  // The chunk carries version 0x30000, which the chunk search refuses with the error expected
  // below.
  old.Open(1, 0x30000).Word(0x106).Close();
  EXPECT_EQ(ReadTexture(old.bytes()), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000004}));
  EXPECT_EQ(Module().load_mipmaps(), 1u);
  EXPECT_EQ(Module().generate_mipmaps(), 1u);
  // A structure of more than 4 bytes: the word, the rest skipped.
  refuse_reads = false;
  ChunkBytes longer;
  longer.Open(1)
      .Words({0x0203, 0xEEEEEEEE})
      .Close()
      .StringChunk("x")
      .StringChunk("")
      .Open(3)
      .Close();
  const uint32_t texture = ReadTexture(longer.bytes());
  ASSERT_NE(texture, 0u);
  // The word 0x0203 gets its V from U. Both names were found behind it, so the second word was
  // skipped.
  EXPECT_EQ(TextureAt(texture).modes(), 0x2203u);
  Release(texture);
}

TEST_F(TextureStreamReadModes, GivesTheThreeModesWithoutDefaultingV) {
  ChunkBytes c;
  // The second word must be passed over, and the type 9 chunk after it shows that the stream is
  // left readable.
  c.Open(1).Words({0x10A05, 7}).Close().Open(9).Close();
  const uint32_t stream = OpenMemoryRead(c.bytes());
  // Filled with nines, so that a field left unwritten would show.
  const uint32_t out = PlantWords({9, 9, 9});
  EXPECT_EQ(CallNamed("game::TextureStreamReadModes", {stream, out}), out);
  EXPECT_EQ(GuestBytes(out, 12), GuestBytes(PlantWords({5, 0xA, 0}), 12));
  EXPECT_NE(CallNamed("game::StreamFindChunk", {stream, 9, 0, 0}), 0u);
  // No structure chunk is left in the stream, so the second call fails.
  EXPECT_EQ(CallNamed("game::TextureStreamReadModes", {stream, out}), 0u);
  Close(stream);
}

TEST_F(TexDictStreamWrite, AnEmptyDictionaryWritesACountOfZeroAndReadsBackEmpty) {
  const uint32_t dictionary = CallNamed("game::TexDictCreate", {});
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::TexDictStreamWrite", {dictionary, stream}), dictionary);
  const Bytes bytes = CloseMemory(stream);
  ChunkBytes expected;
  expected.Open(0x16).Open(1).Word(0).Close().Open(3).Close().Close();
  EXPECT_EQ(bytes, expected.bytes());
  // Drops the 12 bytes of the dictionary's own header, which the reader takes as already read.
  const uint32_t in = OpenMemoryRead(Bytes(bytes.begin() + 12, bytes.end()));
  const uint32_t read = CallNamed("game::TexDictStreamRead", {in});
  Close(in);
  ASSERT_NE(read, 0u);
  EXPECT_NE(read, dictionary);
  EXPECT_EQ(Listed(read), Words{});
  // Reading a dictionary does not make it the current one.
  EXPECT_EQ(Module().current(), Default());
  CallNamed("game::TexDictDestroy", {read});
  CallNamed("game::TexDictDestroy", {dictionary});
}

TEST_F(TexDictStreamWrite, WritesEveryTextureNativeAndReadsThemBack) {
  const uint32_t dictionary = CallNamed("game::TexDictCreate", {});
  for (const char* name : {"a", "bb", "ccc"}) {
    CallNamed("game::TexDictAddTexture", {dictionary, New(name, 4)});
  }
  // 16 for the count's structure chunk, then for each texture a header, its native data and an
  // empty extension, and last the dictionary's empty extension.
  EXPECT_EQ(CallNamed("game::TexDictStreamSize", {dictionary}),
            16 + 3 * (12 + testing::kNativeTextureSize + 12) + 12);
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::TexDictStreamWrite", {dictionary, stream}), dictionary);
  const Bytes bytes = CloseMemory(stream);
  // The reported size leaves out the outer header, hence the extra 12.
  EXPECT_EQ(bytes.size(), 12 + CallNamed("game::TexDictStreamSize", {dictionary}));
  // Byte 24 is the low byte of the count, behind two 12-byte headers.
  EXPECT_EQ(bytes[24], 3);
  const uint32_t in = OpenMemoryRead(Bytes(bytes.begin() + 12, bytes.end()));
  const uint32_t read = CallNamed("game::TexDictStreamRead", {in});
  Close(in);
  ASSERT_NE(read, 0u);
  std::vector<std::string> names;
  for (uint32_t texture : Listed(read)) names.push_back(Name(texture));
  // Written most recent first, each added to the front again.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "bb", "ccc"}));
  CallNamed("game::TexDictDestroy", {read});
  CallNamed("game::TexDictDestroy", {dictionary});
  // A device without a native size writes nothing.
  const uint32_t other = CallNamed("game::TexDictCreate", {});
  CallNamed("game::TexDictAddTexture", {other, New("d")});
  // Slot 25 is the native size query. The writer measures before it writes, so not even a header
  // may appear in the stream.
  ScriptStandard(25, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  const uint32_t refused = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::TexDictStreamWrite", {other, refused}), 0u);
  EXPECT_TRUE(CloseMemory(refused).empty());
  CallNamed("game::TexDictDestroy", {other});
}

TEST_F(TexDictStreamRead, ARefusedAllocationLeavesNothingBehind) {
  const uint32_t dictionary = CallNamed("game::TexDictCreate", {});
  for (const char* name : {"a", "b"}) CallNamed("game::TexDictAddTexture", {dictionary, New(name)});
  const uint32_t stream = OpenMemoryWrite();
  ASSERT_EQ(CallNamed("game::TexDictStreamWrite", {dictionary, stream}), dictionary);
  const Bytes bytes = CloseMemory(stream);
  CallNamed("game::TexDictDestroy", {dictionary});
  // Every pool slot a block of its own, so that a texture or raster left behind shows.
  InstallHooks(1);
  // Fails the first allocation, then the second and so on, until a read gets through because it
  // needs fewer than n. Every point of failure on the way is covered.
  for (uint32_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    // Counted before the stream is opened and compared after it is closed, so the stream's own
    // blocks cancel out.
    const uint32_t live = LiveBlocks();
    const uint32_t in = OpenMemoryRead(Bytes(bytes.begin() + 12, bytes.end()));
    FailAllocation(n);
    const uint32_t read = CallNamed("game::TexDictStreamRead", {in});
    FailAllocation(0);
    Close(in);
    TakeError();
    // The successful read is taken down as well, so the same comparison holds in the last round.
    if (read != 0) CallNamed("game::TexDictDestroy", {read});
    EXPECT_EQ(LiveBlocks(), live);
    if (read != 0) break;
  }
  InstallHooks(0);
}

TEST_F(TexDictStreamRead, AStreamEndingEarlyLeavesNothingBehind) {
  const uint32_t dictionary = CallNamed("game::TexDictCreate", {});
  for (const char* name : {"a", "b", "c"}) {
    CallNamed("game::TexDictAddTexture", {dictionary, New(name)});
  }
  const uint32_t stream = OpenMemoryWrite();
  ASSERT_EQ(CallNamed("game::TexDictStreamWrite", {dictionary, stream}), dictionary);
  const Bytes bytes = CloseMemory(stream);
  CallNamed("game::TexDictDestroy", {dictionary});
  const size_t texture_chunk = 12 + testing::kNativeTextureSize + 12;
  // The outer header and the count's structure chunk come before the first texture: 12 + 16 = 28.
  const size_t first = 12 + 16;
  // After the second of three native chunks; then inside the third's extension, after
  // slot 26 made its texture.
  for (const size_t end : {first + 2 * texture_chunk, first + 3 * texture_chunk - 12}) {
    SCOPED_TRACE(end);
    const uint32_t live = LiveBlocks();
    // Counted apart from the blocks, to show that the half-read dictionary was also taken off the
    // module's list.
    const uint32_t dictionaries = Dictionaries();
    const uint32_t in = OpenMemoryRead(Bytes(bytes.begin() + 12, bytes.begin() + end));
    EXPECT_EQ(CallNamed("game::TexDictStreamRead", {in}), 0u);
    Close(in);
    EXPECT_EQ(Dictionaries(), dictionaries);
    EXPECT_EQ(LiveBlocks(), live);
    TakeError();
  }
}

// A texture chunk read through the engine loads its texture by name from picture files in
// a folder: four levels from files that share one 16-colour palette, into the current
// dictionary; written back it gives the golden chunk, which reads back as the same texture.
TEST_F(TextureStreamEndToEnd, ReadsFourLevelsFromFilesAndWritesTheGoldenChunkThatReadsBack) {
  boot::fixtures::TempFolder folder;
  // From here picture names are looked up in a real folder.
  files.UseFolder(folder.Path());
  RegisterPictureFormat();
  Bytes palette;
  // Sixteen entries of 4 bytes, 64 in all. The factor 17 spreads the first byte over 0 to 255, and
  // the second runs the other way.
  for (uint32_t e = 0; e < 16; ++e) {
    palette.insert(palette.end(), {static_cast<uint8_t>(e * 17), static_cast<uint8_t>(255 - e * 17),
                                   static_cast<uint8_t>(e * 5), 0xFF});
  }
  const char* names[] = {"wall.tst", "wallm1.tst", "wallm2.tst", "wallm3.tst"};
  for (uint32_t l = 0; l < 4; ++l) {
    // Sides 8, 4, 2 and 1. The indices start one further on at each level, so the levels differ
    // while they share the palette.
    const uint32_t side = 8 >> l;
    Bytes indices;
    for (uint32_t i = 0; i < side * side; ++i)
      indices.push_back(static_cast<uint8_t>((i + l) % 16));
    const Bytes file = PictureFile(side, side, 4, indices, palette);
    std::ofstream(folder / names[l], std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
  }
  proposed_format = 0x40;
  // V is left at 0 here, so the golden chunk is not simply this input again: the read copies U
  // into V and the writer stores 0x11106.
  ChunkBytes chunk = TexturePayload(0x10106, "wall", "");
  const uint32_t texture = ReadTexture(chunk.bytes());
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(TakeError(), kNoError);
  EXPECT_EQ(picture_reads, (std::vector<std::string>{names, names + 4}));
  EXPECT_EQ(Listed(Default()), Words{texture});
  const uint32_t raster = TextureAt(texture).raster();
  // 0x40 is the format asked for, and 0x80 marks a raster with mip levels.
  EXPECT_EQ(RasterAt(raster).format(), 0xC0);
  ASSERT_EQ(level_writes.size(), 4u);
  for (uint32_t l = 0; l < 4; ++l) {
    SCOPED_TRACE(l);
    EXPECT_EQ(level_writes[l].level, l);
    EXPECT_EQ(level_writes[l].width, static_cast<int32_t>(8u >> l));
    EXPECT_EQ(level_writes[l].depth, 4);
  }
  // The files' one palette.
  EXPECT_EQ(GuestBytes(RasterPalette(raster), 64), palette);
  const Bytes written = WriteTexture(texture);
  EXPECT_EQ(testing::DumpBytes(written), kWallChunk);
  // Modes and palette are copied before the release, after which the texture and its raster can no
  // longer be read.
  const uint32_t wall_modes = TextureAt(texture).modes();
  const Bytes wall_palette = GuestBytes(RasterPalette(raster), 64);
  Release(texture);

  // With nobody holding "wall" any more, the written chunk loads it from its four files
  // again, into a texture that writes the same chunk.
  picture_reads.clear();
  level_writes.clear();
  // The written chunk has its outer header, which is dropped as above.
  const uint32_t again = ReadTexture(Bytes(written.begin() + 12, written.end()));
  ASSERT_NE(again, 0u);
  // A single reference means a fresh load and not a second hold on the released texture; the four
  // files listed below were read again.
  EXPECT_EQ(s32{TextureAt(again).references()}, 1);
  EXPECT_EQ(Name(again), "wall");
  EXPECT_EQ(u32{TextureAt(again).modes()}, wall_modes);
  EXPECT_EQ(picture_reads, (std::vector<std::string>{names, names + 4}));
  EXPECT_EQ(level_writes.size(), 4u);
  const uint32_t again_raster = TextureAt(again).raster();
  EXPECT_EQ(RasterAt(again_raster).format(), 0xC0);
  EXPECT_EQ(GuestBytes(RasterPalette(again_raster), 64), wall_palette);
  EXPECT_EQ(testing::DumpBytes(WriteTexture(again)), kWallChunk);
  Release(again);
}

}  // namespace
}  // namespace qv::texture_streams_test
