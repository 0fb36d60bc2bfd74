/*
 * Tests the device's texture format from both sides, against bytes composed independently of the
 * code that writes them. Body describes one chunk and composes it, and the fixture plants matching
 * textures, runs the named functions and opens memory or callback streams for them. Round trips
 * compare whole byte strings. Failure tests damage a good chunk at a known offset and then compare
 * counts of creations and destructions, and of locks and unlocks. A failed read must leave both
 * pairs balanced and no block behind.
 */
#include "engine/utilities/native_textures.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/chunk_bytes.h"
#include "engine/testing/texture_device.h"

namespace qv::native_textures_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Error = std::pair<uint32_t, uint32_t>;
// The value TakeError gives when nothing was raised, compared after the round trip.
constexpr Error kNoError{0, 0x80000000};

// The byte at index 0 is the seed, and later ones step by 29 modulo 256. As 29 is odd, the
// sequence repeats only after 256 bytes, so shifted or swapped data shows up in a comparison.
Bytes Pattern(size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 29 + seed);
  return bytes;
}

// A body as the device writes it, composed from the format's description.
struct Body {
  // The fields stand in the order that the brace lists below rely on. Here format is the stored
  // word, with the format byte in bits 8 to 15, and the level count is not a field but comes from
  // the number of levels.
  uint32_t sampling;
  std::string name, mask;
  uint32_t format, has_alpha;
  uint16_t width, height;
  uint8_t depth, type, code;
  Bytes palette;
  std::vector<Bytes> levels;

  Bytes Compose() const {
    testing::ChunkBytes c;
    c.Open(1).Words({5, sampling});
    // Two slots of 32 bytes, padded with zeros. A name longer than its slot would run into the
    // next field, or past the buffer for the mask.
    Bytes names(64, 0);
    std::memcpy(names.data(), name.data(), name.size());
    std::memcpy(names.data() + 32, mask.data(), mask.size());
    c.Bytes(names).Words({format, has_alpha});
    // The 16-bit sizes go low byte first, followed by four single bytes, which completes the
    // 16-byte raster record.
    const Bytes sizes{static_cast<uint8_t>(width),
                      static_cast<uint8_t>(width >> 8),
                      static_cast<uint8_t>(height),
                      static_cast<uint8_t>(height >> 8),
                      depth,
                      static_cast<uint8_t>(levels.size()),
                      type,
                      code};
    c.Bytes(sizes).Bytes(palette);
    for (const Bytes& level : levels) c.Word(static_cast<uint32_t>(level.size())).Bytes(level);
    return c.Close().bytes();
  }
};

class NativeTextures : public testing::TextureDeviceFixture {
 protected:
  uint32_t Size(uint32_t texture) {
    const uint32_t out = Plant<uint32_t>(0).address;
    EXPECT_EQ(CallNamed("game::DeviceNativeTextureSize", {out, texture, 0}), 1u);
    return env().Load<u32>(out);
  }
  uint32_t Write(uint32_t stream, uint32_t texture) {
    return CallNamed("game::DeviceNativeTextureWrite", {stream, texture, 0});
  }
  Bytes WriteToMemory(const std::vector<uint32_t>& textures) {
    const uint32_t stream = OpenMemoryWrite();
    for (const uint32_t texture : textures) EXPECT_EQ(Write(stream, texture), 1u);
    return CloseMemory(stream);
  }
  // The texture read from the bytes, 0 when the read fails.
  uint32_t Read(uint32_t stream) {
    // Planted as 0, so the check below also shows that a failed read did not touch the caller's
    // word.
    const uint32_t out = Plant<uint32_t>(0).address;
    if (CallNamed("game::DeviceNativeTextureRead", {stream, out, 0}) == 0) {
      EXPECT_EQ(env().Load<u32>(out), 0u);
      return 0;
    }
    return env().Load<u32>(out);
  }
  uint32_t ReadOne(const Bytes& bytes) {
    const uint32_t stream = OpenMemoryRead(bytes);
    const uint32_t texture = Read(stream);
    Close(stream);
    return texture;
  }
  void Release(uint32_t texture) { DestroyRaster(TextureAt(texture).raster()); }

  // An 8 x 8 mip-mapped texture raster with a 4-bit palette: levels of 64, 16, 4 and 1 bytes.
  uint32_t PaletteTexture(Body& body) {
    // 0xC504 joins format byte 0xC5 and type 4, which the body lists separately as 0xC500 and 4.
    const uint32_t raster = NewRaster(8, 8, 8, 0xC504);
    ExtOf(raster).has_alpha() = 1;
    body = {0x2306, "stone", "stonemask", 0xC500, 1, 8, 8, 8, 4, 0, Pattern(128, 5), {}};
    PlantPalette(raster, body.palette);
    for (uint32_t level = 0; level < 4; ++level) {
      // Each level has a quarter of the bytes of the one before, and its own seed, so exchanged
      // levels would be noticed.
      body.levels.push_back(Pattern(64u >> (2 * level), level));
      PlantLevel(raster, level, body.levels.back());
    }
    const uint32_t texture = NewTexture(raster, body.name, body.mask);
    // The upper half is set to show that it is dropped: only 0x2306 may appear in the written
    // chunk.
    TextureAt(texture).modes() = 0xABCD0000 | body.sampling;
    return texture;
  }
  // A 16 x 16 block-compressed texture with 8-byte blocks: levels of 128, 32 and 8 bytes.
  uint32_t BlockTexture(Body& body) {
    const uint32_t raster = NewRaster(16, 16, 16, 0x8584);
    // Code 12 with three levels. A 16 x 16 level has 16 blocks of 4 x 4 pixels at 8 bytes, or 128;
    // the next have 4 blocks and 1 block, or 32 and 8 bytes.
    EXPECT_EQ(CallNamed("game::RasterCreateTexture", {raster, 12, 3}), 1u);
    // Matches what the reader does once the device texture exists, so the planted raster and the
    // one read back are in the same state.
    RasterAt(raster).private_flags() &= static_cast<uint8_t>(~0x80);
    body = {0x1102, "dxt", "", 0x8500, 0, 16, 16, 16, 4, 12, {}, {}};
    for (uint32_t level = 0; level < 3; ++level) {
      body.levels.push_back(Pattern(128u >> (2 * level), 40 + level));
      PlantLevel(raster, level, body.levels.back());
    }
    const uint32_t texture = NewTexture(raster, body.name, body.mask);
    TextureAt(texture).modes() = body.sampling;
    return texture;
  }
};

using DeviceNativeTextureSize = NativeTextures;
using DeviceNativeTextureWrite = NativeTextures;
using DeviceNativeTextureRead = NativeTextures;

TEST_F(DeviceNativeTextureSize, CountsTheHeaderRecordsPaletteAndEveryLevel) {
  const uint32_t plain = NewRaster(32, 32, 32, 0x8504);
  ExtOf(plain).level_count() = 3;
  const uint32_t texture = NewTexture(plain);
  // The levels take 4096 + 1024 + 256 = 5376 bytes, their counts 12, and the header with both
  // records 100.
  EXPECT_EQ(Size(texture), 5488u);
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_EQ(Write(stream, texture), 1u);
  const Bytes bytes = CloseMemory(stream);
  ASSERT_EQ(bytes.size(), 5488u);
  uint32_t payload = 0;
  std::memcpy(&payload, bytes.data() + 4, 4);
  // The word at offset 4 is the chunk's length, 5488 less the 12-byte header.
  EXPECT_EQ(payload, 5476u);
  // Both palette bits count as the 4-bit palette.
  const std::pair<uint32_t, uint32_t> palettes[] = {{0x4504, 228}, {0x6504, 228}, {0x2504, 1124}};
  for (const auto& [flags, size] : palettes) {
    const uint32_t raster = NewRaster(4, 4, 8, flags);
    // A 4 x 4 level at 8 bits has 16 bytes, and its count another 4.
    EXPECT_EQ(Size(NewTexture(raster)), size + 4 + 16) << flags;
    DestroyRaster(raster);
  }
  EXPECT_EQ(Size(NewTexture(0)), 84u);
  DestroyRaster(plain);
}

TEST_F(DeviceNativeTextureWrite, WritesLevelsInPiecesOfAKilobyteAndAPaletteOfItsKind) {
  const uint32_t raster = NewRaster(25, 25, 32, 0x0504);
  const uint32_t texture = NewTexture(raster, "big");
  testing::RecordingCallbacks callbacks;
  const uint32_t stream = OpenCallbacks(callbacks);
  EXPECT_EQ(Write(stream, texture), 1u);
  Close(stream);
  // Header, two records, the count, and then 25 x 25 x 4 = 2500 bytes in pieces of at most 1024.
  EXPECT_EQ(callbacks.PieceSizes(), (std::vector<size_t>{12, 72, 16, 4, 1024, 1024, 452}));
  // Slot 15 locks a level, and 10 is the raw read mode. The flags checked next are 0 only when the
  // lock was given back.
  EXPECT_EQ(SlotCalls(15).back()[2], 10u);
  EXPECT_EQ(u8{RasterAt(raster).state_flags()}, 0u);
  DestroyRaster(raster);

  for (const uint32_t flags : {0x4504u, 0x6504u, 0x2504u}) {
    const uint32_t paletted = NewRaster(2, 2, 8, flags);
    // A full 1024 bytes are planted for all three formats, so the 4-bit cases show that the writer
    // stops after the first 128.
    PlantPalette(paletted, Pattern(1024, 1));
    testing::RecordingCallbacks out;
    const uint32_t s = OpenCallbacks(out);
    EXPECT_EQ(Write(s, NewTexture(paletted)), 1u);
    Close(s);
    const size_t palette = flags == 0x2504u ? 1024 : 128;
    EXPECT_EQ(out.PieceSizes(), (std::vector<size_t>{12, 72, 16, palette, 4, 4}));
    const Bytes planted = Pattern(1024, 1);
    // The fourth write is the palette, after the chunk header and the two records.
    EXPECT_EQ(out.writes[3], Bytes(planted.begin(), planted.begin() + static_cast<long>(palette)));
    EXPECT_EQ(SlotCalls(23).back()[2], 2u);
    EXPECT_EQ(u8{RasterAt(paletted).state_flags()}, 0u);
    DestroyRaster(paletted);
  }
}

TEST_F(DeviceNativeTextureWrite, FailsWithoutARasterOrWhenAWriteOrLockFails) {
  testing::RecordingCallbacks callbacks;
  const uint32_t stream = OpenCallbacks(callbacks);
  EXPECT_EQ(Write(stream, NewTexture(0)), 0u);
  // The missing raster is found before the chunk header goes out, so there is no write at all.
  EXPECT_TRUE(callbacks.writes.empty());
  const uint32_t raster = NewRaster(4, 4, 8, 0x2504);
  const uint32_t texture = NewTexture(raster);
  callbacks.refuse_writes = true;
  EXPECT_EQ(Write(stream, texture), 0u);
  TakeError();
  callbacks.refuse_writes = false;
  // A level lock that returns 0 fails the write after the palette has gone out. The palette lock
  // refused next stops it one step earlier.
  ScriptStandard(15, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  EXPECT_EQ(Write(stream, texture), 0u);
  ScriptStandard(23, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  EXPECT_EQ(Write(stream, texture), 0u);
  // Slot 16 unlocks a level. No level lock succeeded here, so an unlock would have had no partner.
  EXPECT_EQ(SlotCalls(16).size(), 0u);
  EXPECT_EQ(u8{RasterAt(raster).state_flags()}, 0u);
  Close(stream);
  DestroyRaster(raster);
}

// A palettised mip-mapped texture and a block-compressed one, written one after the other,
// give the format's bytes, read back into textures that write them again.
TEST_F(DeviceNativeTextureRead, RoundTripsTwoTexturesThroughTheirGoldenBytes) {
  Body palette_body, block_body;
  const uint32_t paletted = PaletteTexture(palette_body);
  const uint32_t block = BlockTexture(block_body);
  Bytes golden = palette_body.Compose();
  const Bytes second = block_body.Compose();
  // The two chunks lie back to back with nothing between them, as two writes to one stream leave
  // them.
  golden.insert(golden.end(), second.begin(), second.end());
  const Bytes written = WriteToMemory({paletted, block});
  EXPECT_EQ(testing::DumpBytes(written), testing::DumpBytes(golden));

  const uint32_t stream = OpenMemoryRead(written);
  const uint32_t first = Read(stream);
  const uint32_t next = Read(stream);
  Close(stream);
  ASSERT_NE(first, 0u);
  ASSERT_NE(next, 0u);
  // Comparing the second writing as well catches a field that was read but not kept in the new
  // texture.
  EXPECT_EQ(WriteToMemory({first, next}), golden);

  // Names, modes, raster fields, device bytes, palette and levels.
  EXPECT_EQ(NameOf(first), "stone");
  EXPECT_EQ(MaskNameOf(first), "stonemask");
  EXPECT_EQ(u32{TextureAt(first).modes()}, 0x2306u);
  const game::Raster r = RasterAt(TextureAt(first).raster());
  EXPECT_EQ(s32{r.width()}, 8);
  EXPECT_EQ(s32{r.height()}, 8);
  EXPECT_EQ(s32{r.depth()}, 8);
  EXPECT_EQ(u8{r.type()}, 4);
  EXPECT_EQ(u8{r.format()}, 0xC5);
  EXPECT_EQ(u8{ExtOf(r.Address()).has_alpha()}, 1);
  EXPECT_EQ(u8{ExtOf(r.Address()).texture_format()}, 0);
  const Bytes palette = PaletteBytes(r.Address());
  // With a 4-bit palette only the first 128 bytes come from the stream, so the rest is not
  // compared.
  EXPECT_EQ(Bytes(palette.begin(), palette.begin() + 128), palette_body.palette);
  for (uint32_t level = 0; level < 4; ++level) {
    EXPECT_EQ(LevelBytes(r.Address(), level), palette_body.levels[level]);
  }
  // The block-compressed one: made without pixels, then as a device texture of its code.
  const uint32_t block_raster = TextureAt(next).raster();
  // The first creation was made by BlockTexture when it planted its raster; the second is the
  // reader's.
  ASSERT_EQ(texture_creations.size(), 2u);
  EXPECT_EQ(texture_creations[1].raster, block_raster);
  EXPECT_EQ(texture_creations[1].code, 12u);
  EXPECT_EQ(texture_creations[1].levels, 3u);
  // Slot 4 creates rasters. For the coded texture the flags are 0x8500, type 4 and the 0x80 bit,
  // while the paletted one before it has code 0 and lacks that bit: 0xC504.
  EXPECT_EQ(SlotCalls(4).back()[2], 0x8584u);
  EXPECT_EQ(u8{RasterAt(block_raster).private_flags()} & 0x80, 0);
  EXPECT_EQ(u8{ExtOf(block_raster).texture_format()}, 12);
  EXPECT_EQ(SlotCalls(4)[SlotCalls(4).size() - 2][2], 0xC504u);
  EXPECT_EQ(TakeError(), kNoError);
  for (const uint32_t texture : {paletted, block, first, next}) Release(texture);
}

// Cleared while the levels are written, so that the device regenerates no mip levels.
TEST_F(DeviceNativeTextureRead, RestoresTheRegenerationBitExactlyWhenStored) {
  // One format carries the 0x10 bit and the other does not. Both must show 0x05 while the single
  // level is locked, and their own value afterwards: 0x15 and 0x05.
  for (const uint32_t format : {0x1500u, 0x0500u}) {
    SCOPED_TRACE(format);
    const Body body{0, "", "", format, 0, 2, 2, 32, 4, 0, {}, {Pattern(16, 1)}};
    formats_at_lock.clear();
    const uint32_t texture = ReadOne(body.Compose());
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(formats_at_lock, (Bytes{0x05}));
    EXPECT_EQ(u8{RasterAt(TextureAt(texture).raster()).format()}, format >> 8);
    Release(texture);
  }
}

TEST_F(DeviceNativeTextureRead, RefusesBadRecordsAndDestroysWhatItMadeOnAShortRead) {
  const Body good{0x0101, "t", "", 0x0500, 0, 4, 4, 32, 4, 0, {}, {Pattern(64, 3)}};
  const Bytes whole = good.Compose();
  Bytes platform4_bytes = whole;
  // Byte 12 is the first after the chunk header, the low byte of the platform word.
  platform4_bytes[12] = 4;
  const Bytes& platform4 = platform4_bytes;
  Body levels{good};
  levels.levels = {Pattern(64, 1), Pattern(16, 2), Pattern(4, 3), Pattern(4, 4)};
  const Bytes too_many_levels = levels.Compose();  // 4 levels of a 4 x 4 raster: 3 at most
  Bytes old_bytes = whole;
  const uint32_t old_version = testing::PackedVersion(0x30FFF, 0xFFFF);
  // The version is the third word of the chunk header, at offset 8.
  std::memcpy(old_bytes.data() + 8, &old_version, 4);
  const Bytes& old = old_bytes;
  for (const Bytes* bytes : {&platform4, &too_many_levels, &old}) {
    EXPECT_EQ(ReadOne(*bytes), 0u);
    TakeError();
  }
  // All three are refused from their records alone, before a raster is created.
  EXPECT_TRUE(SlotCalls(4).empty());

  // A count above the level's size, a short level and a short palette: the raster goes.
  Bytes overlong_bytes = whole;
  // One more than the 64 bytes of a 4 x 4 level at 32 bits. The count lies at 12 + 88 = 100,
  // behind the header and both records. The byte appended below makes 65 available, so the refusal
  // comes from the count and not from the end of the stream.
  const uint32_t count = 65;
  std::memcpy(overlong_bytes.data() + 12 + 88, &count, 4);
  overlong_bytes.push_back(0);
  const Bytes& overlong = overlong_bytes;
  Body palette{good};
  // 0x2500 selects the 8-bit palette of 1024 bytes, and 8 bits per pixel shrink the level to 16.
  palette.format = 0x2500;
  palette.depth = 8;
  palette.palette = Pattern(1024, 9);
  palette.levels = {Pattern(16, 3)};
  const Bytes palette_bytes = palette.Compose();
  // Ends after 1000 of the 1024 palette bytes, so the read fails before a level is locked.
  const Bytes short_palette(palette_bytes.begin(), palette_bytes.begin() + 12 + 88 + 1000);
  const Bytes short_level(whole.begin(), whole.end() - 1);
  DestroyRaster(NewRaster(1, 1, 32, 4));  // the raster pool's first block
  // Counted after the raster pool has its first block, which would otherwise look like a leak.
  const uint32_t live = LiveBlocks();
  for (const Bytes* bytes : {&overlong, &short_level, &short_palette}) {
    EXPECT_EQ(ReadOne(*bytes), 0u);
    TakeError();
    // Slot 5 destroys rasters. The totals run over the whole test, so equal counts mean that no
    // raster is left from an earlier pass either. The next two lines pair the locks and unlocks of
    // levels and of palettes.
    EXPECT_EQ(SlotCalls(5).size(), SlotCalls(4).size());
    EXPECT_EQ(SlotCalls(15).size(), SlotCalls(16).size());
    EXPECT_EQ(SlotCalls(23).size(), SlotCalls(24).size());
  }
  // The raster made and destroyed above, and one for each of the three damaged chunks.
  EXPECT_EQ(SlotCalls(4).size(), 4u);
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_TRUE(textures_made.empty());

  // A refused device texture or engine texture gives the raster back too.
  Body coded{good};
  // A nonzero code sends the reader through the creation of a device texture, which the next line
  // makes fail.
  coded.code = 15;
  create_texture_result = 0;
  EXPECT_EQ(ReadOne(coded.Compose()), 0u);
  create_texture_result = 1;
  // With code 0 and good bytes the pixels are read in full, and the failure comes only when the
  // texture is made around the raster.
  refuse_texture_create = true;
  EXPECT_EQ(ReadOne(whole), 0u);
  EXPECT_EQ(SlotCalls(5).size(), SlotCalls(4).size());
  EXPECT_EQ(LiveBlocks(), live);
  refuse_texture_create = false;
  // The same bytes succeed once nothing is refused, so the failure before came from the refusal
  // and not from the chunk.
  const uint32_t texture = ReadOne(whole);
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(u32{TextureAt(texture).modes()}, 0x0101u);
  Release(texture);
}

}  // namespace
}  // namespace qv::native_textures_test
