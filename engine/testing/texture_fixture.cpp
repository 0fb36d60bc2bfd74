/*
 * Scripts the device's standard slots as lambdas that act on the guest raster records and on the
 * level storage kept by the base fixture. Creation fills in a raster and allocates its levels, a
 * lock overwrites the raster's size, stride and pixels with those of one level, and an unlock puts
 * the size back. The image slots find their target through the locked level in the device data, so
 * their result depends on the lock around them. Set-up plants the data and the slots before it
 * opens the texture module, and teardown closes the module before the base is taken down.
 */
#include "engine/testing/texture_fixture.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/core/string_functions.h"
#include "engine/pictures/dds_files.h"
#include "engine/pictures/image_files.h"
#include "engine/testing/host_pictures.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"

namespace qv::testing {
namespace {

using game::Raster;

Raster RasterOf(Env& g, uint32_t raster) {
  return g[Guest<Raster>{raster}];
}

game::RasterDeviceExt DataOf(Env& g, uint32_t raster) {
  return game::DeviceDataOf(g, {raster});
}

uint32_t HeapBlock(Env& g, uint32_t size) {
  return g.Call(game::EngineMemory(g).allocate(), size);
}

// The depth the device gives a raster created without one.
int32_t DepthOf(uint8_t format) {
  // Either bit of 0x60 decides before the low four bits are looked at: format 0x25 gives 8, while
  // 0x05 gives 32 and 0x01 gives 16.
  if ((format & 0x60) != 0) return 8;
  switch (format & 0x0F) {
    case 1:
    case 2:
    case 3:
    case 10:
      return 16;
    case 4:
      return 8;
    default:
      return 32;
  }
}

}  // namespace

TextureFixture::TextureFixture() {
  // Set in the constructor, so the size already stands when the base's SetUp runs.
  raster_device_data_size = 24;
}

void TextureFixture::SetUp() {
  RasterStoreFixture::SetUp();
  PlantImageData(
      LedgerData({game::kMissingMaskText, game::kMipLevelSuffixes, game::kDdsSuffixText}));
  {
    FakeBatch batch(*this);
    game::EngineStrings(env()).append() = {FakeMethod(&TextureFixture::Strcat)};
    FakeMethodAt(sym::game::RasterCreateTexture.address, &TextureFixture::CreateTexture);
  }
  ScriptStandard(4, [this](Env& g, uint32_t, uint32_t raster, uint32_t flags) {
    const Raster r = RasterOf(g, raster);
    // The flags hold the type in the low byte and the format in the next one: 0x8504 gives type
    // 0x04 and format 0x85, whose top bit is the 0x8000 tested below.
    r.type() = static_cast<u8>(flags);
    r.format() = static_cast<u8>(flags >> 8);
    // Filled in after the format is stored, because DepthOf works from that byte; a depth the
    // caller gave is kept.
    if (s32{r.depth()} == 0) r.depth() = DepthOf(r.format());
    const game::RasterDeviceExt d = DataOf(g, raster);
    // 255 means that no level is locked; slots 7 and 16 test for it.
    d.locked_level() = 255;
    d.texture_format() = 0;
    d.has_alpha() = 0;
    // With 0x8000 a 64 x 16 raster gets 7 levels (64 down to 1); without it the count is 1.
    d.level_count() =
        (flags & 0x8000) != 0 ? MipLevelsOf(r.width(), r.height()) : static_cast<u8>(1);
    // A raster with a zero side, or created with 0x80, succeeds without storage and is marked in
    // its private flags. Locking it is refused for as long as it has no levels.
    if (s32{r.width()} == 0 || s32{r.height()} == 0 || (flags & 0x80) != 0) {
      r.private_flags() |= 0x80;
      return 1u;
    }
    return AllocateLevels(g, raster, d.level_count()) ? 1u : 0u;
  });
  ScriptStandard(8, [](Env& g, uint32_t texture, uint32_t raster, uint32_t) {
    g.Store<u32>(texture, raster);
    return 1u;
  });
  ScriptStandard(15, [this](Env& g, uint32_t out, uint32_t raster, uint32_t n) {
    // The level sits above the mode byte: 0x0201 is level 2 in mode 1.
    const uint32_t level = n >> 8;
    // Recorded before the storage is checked, so refused locks are listed too.
    locks.push_back({raster, level, n & 0xFF});
    const uint32_t pixels = Level(raster, level);
    if (pixels == 0) return 0u;
    const Raster r = RasterOf(g, raster);
    // The full size must be saved before the level's size replaces it, since slot 16 restores from
    // here. A second lock without an unlock between would save the reduced size.
    r.full_width() = s32{r.width()};
    r.full_height() = s32{r.height()};
    // Each side halves per level and stops at 1: a 64 x 4 raster locked at level 3 reads 8 x 1.
    r.width() = std::max(s32{r.width()} >> level, 1);
    r.height() = std::max(s32{r.height()} >> level, 1);
    r.stride() = s32{r.width()} * (s32{r.depth()} / 8);
    r.pixels() = pixels;
    // Mode bit 1 becomes state flag 0x04 and mode bit 2 becomes 0x02; slot 16 takes 0x04 as the
    // sign of a write.
    r.state_flags() |= static_cast<u8>(((n & 1) != 0 ? 0x04 : 0) | ((n & 2) != 0 ? 0x02 : 0));
    DataOf(g, raster).locked_level() = static_cast<u8>(level);
    g.Store<u32>(out, pixels);
    return 1u;
  });
  ScriptStandard(16, [](Env& g, uint32_t, uint32_t raster, uint32_t) {
    const Raster r = RasterOf(g, raster);
    const game::RasterDeviceExt d = DataOf(g, raster);
    // Unlocking a raster that is not locked succeeds and changes nothing; going on would copy a
    // stale full size over the real one.
    if (d.locked_level() == 255) return 1u;
    // Worked out first, because the lines below clear both the flag and the locked level it
    // depends on.
    const bool wrote_top = (r.state_flags() & 0x04) != 0 && d.locked_level() == 0;
    r.width() = s32{r.full_width()};
    r.height() = s32{r.full_height()};
    r.pixels() = 0;
    r.stride() = 0;
    d.locked_level() = 255;
    r.state_flags() &= static_cast<u8>(~0x26);
    // Only a write to level 0 of a raster with format bit 0x10 rebuilds the lower levels. The call
    // comes after the lock state is cleared, so a lock taken inside it starts from the full size.
    if (wrote_top && (r.format() & 0x10) != 0) {
      g.Call(sym::game::TextureGenerateMipmaps, raster, 0u);
    }
    return 1u;
  });
  // Images into the locked level (level 0 when none is locked), row by row, with the
  // palette of a palette image.
  ScriptStandard(7, [this](Env& g, uint32_t raster, uint32_t image, uint32_t) {
    const game::Image i = g[Guest<game::Image>{image}];
    const uint8_t locked = DataOf(g, raster).locked_level();
    const uint32_t level = locked == 255 ? 0 : locked;
    // Recorded even when the raster has no storage and the write is then refused.
    level_writes.push_back({raster, level, i.width(), i.height(), i.depth(), i.palette()});
    const uint32_t pixels = Level(raster, level);
    if (pixels == 0) return 0u;
    // Any depth other than 32 counts as one byte a pixel, so a 4-bit image also takes a whole byte
    // for each index.
    const uint32_t row = static_cast<uint32_t>(s32{i.width()}) * (s32{i.depth()} == 32 ? 4 : 1);
    const uint32_t size = LevelSize(raster, level);
    for (uint32_t y = 0; y < static_cast<uint32_t>(s32{i.height()}); ++y) {
      const uint32_t at = y * row;
      // Rows that would run past the level are dropped and the call still succeeds: an 8 x 8
      // 32-bit image into a 128-byte level stores its first four rows of 32 bytes.
      if (at + row > size) break;
      std::memmove(g.mem + pixels + at,
                   g.mem + i.pixels() + y * static_cast<uint32_t>(s32{i.stride()}), row);
    }
    // The copy is 4 bytes for each entry: 64 bytes at depth 4, and 1024 at depth 8, which fills
    // the raster's palette.
    if (s32{i.depth()} <= 8 && RasterPalette(raster) != 0 && i.palette() != 0) {
      std::memmove(g.mem + RasterPalette(raster), g.mem + i.palette(), 4u << s32{i.depth()});
    }
    return 1u;
  });
  // Level 0's pixels into a 32-bit image of the raster's size.
  ScriptStandard(6, [this](Env& g, uint32_t image, uint32_t raster, uint32_t) {
    const game::Image i = g[Guest<game::Image>{image}];
    const uint32_t pixels = Level(raster, 0);
    if (pixels == 0 || s32{i.depth()} != 32) return 0u;
    // Level 0 is read as packed rows of the image's width, so an image of another width than the
    // raster's would get its rows skewed.
    const uint32_t row = 4 * static_cast<uint32_t>(s32{i.width()});
    for (uint32_t y = 0; y < static_cast<uint32_t>(s32{i.height()}); ++y) {
      if ((y + 1) * row > LevelSize(raster, 0)) break;
      std::memmove(g.mem + i.pixels() + y * static_cast<uint32_t>(s32{i.stride()}),
                   g.mem + pixels + y * row, row);
    }
    return 1u;
  });
  ScriptStandard(9, [this](Env& g, uint32_t record, uint32_t image, uint32_t flags) {
    const game::Image i = g[Guest<game::Image>{image}];
    const Raster r = RasterOf(g, record);
    // Width and height are overridden separately, and proposed_format can only add bits to the
    // format taken from the flags.
    r.width() = proposed_width != 0 ? proposed_width : s32{i.width()};
    r.height() = proposed_height != 0 ? proposed_height : s32{i.height()};
    r.depth() = s32{i.depth()};
    r.type() = static_cast<u8>(flags);
    r.format() = static_cast<u8>((flags >> 8) | proposed_format);
    return 1u;
  });
  // The native form: the 32-byte name, then the raster's width and height.
  ScriptStandard(25, [](Env& g, uint32_t out, uint32_t, uint32_t) {
    g.Store<u32>(out, kNativeTextureSize);
    return 1u;
  });
  ScriptStandard(27, [](Env& g, uint32_t stream, uint32_t texture, uint32_t size) {
    const game::Texture t = g[Guest<game::Texture>{texture}];
    // The record is put together in a guest block and written in one call. The block holds 40
    // bytes, so the size passed in must not exceed what slot 25 answers.
    const uint32_t data = HeapBlock(g, kNativeTextureSize);
    if (data == 0) return 0u;
    std::memmove(g.mem + data, g.mem + t.name(), 32);
    const Raster r = RasterOf(g, t.raster());
    g.Store<u32>(data + 32, static_cast<u32>(s32{r.width()}));
    g.Store<u32>(data + 36, static_cast<u32>(s32{r.height()}));
    const bool written = game::StreamWrite(g, {stream}, data, size).address != 0;
    g.Call(game::EngineMemory(g).free(), data);
    return written ? 1u : 0u;
  });
  ScriptStandard(26, [](Env& g, uint32_t stream, uint32_t out, uint32_t size) {
    // The payload size covers the texture's extension chunk too.
    if (size < kNativeTextureSize) return 0u;
    const uint32_t data = HeapBlock(g, kNativeTextureSize);
    if (data == 0) return 0u;
    const bool read = game::StreamRead(g, {stream}, data, kNativeTextureSize) == kNativeTextureSize;
    uint32_t texture = 0;
    // A short read leaves the texture at 0, which is stored in the output word and makes the slot
    // answer 0.
    if (read) {
      // The size alone comes from the stream; depth 32 and type 4 are fixed, and no pixels are
      // carried over.
      const uint32_t raster = game::RasterCreate(g, static_cast<s32>(g.Load<u32>(data + 32)),
                                                 static_cast<s32>(g.Load<u32>(data + 36)), 32, 4);
      texture = raster != 0 ? game::TextureCreate(g, {raster}) : 0;
      if (texture != 0) game::TextureSetName(g, {texture}, data);
      // Once a texture is made it holds the raster, so the raster is destroyed here only when
      // making the texture failed.
      if (raster != 0 && texture == 0) game::RasterDestroy(g, {raster});
    }
    g.Call(game::EngineMemory(g).free(), data);
    g.Store<u32>(out, texture);
    return texture != 0 ? 1u : 0u;
  });
  // Opened last, so that anything the module calls while opening meets the planted texts and the
  // scripted slots.
  ASSERT_EQ(CallNamed("game::TextureModuleOpen", {game::kEngineGlobals, kTextureModuleBlockOffset,
                                                  game::TextureModule::kSize}),
            game::kEngineGlobals);
}

void TextureFixture::TearDown() {
  // A test that closes the module itself clears this flag, which avoids a second close.
  if (close_texture_module) {
    CallNamed("game::TextureModuleClose",
              {game::kEngineGlobals, kTextureModuleBlockOffset, game::TextureModule::kSize});
  }
  RasterStoreFixture::TearDown();
}

u32 TextureFixture::Strcat(Env& g, u32 destination, u32 source) {
  // Both strings are read to the host before anything is written, and the copy includes the
  // terminating zero. The destination must have room for the joined text.
  const std::string joined =
      ReadGuestCString(g.mem, destination, 4096) + ReadGuestCString(g.mem, source, 4096);
  std::memcpy(g.mem + destination, joined.c_str(), joined.size() + 1);
  return destination;
}

u32 TextureFixture::CreateTexture(Env& g, u32 raster, u32 code, u32 levels) {
  // Recorded ahead of the refusal, so a test can see the arguments of a refused call.
  create_texture_calls.push_back({raster, code, levels});
  if (refuse_create_texture) return 0;
  DataOf(g, raster).level_count() = static_cast<u8>(levels);
  if (compressed_format_code != 0xFF) {
    const Raster r = RasterOf(g, raster);
    // Only the low four bits change: format 0x85 with code 9 becomes 0x89, and the mip bit 0x80
    // tested below survives.
    r.format() = static_cast<u8>((r.format() & 0xF0) | compressed_format_code);
  }
  const bool mip_levels = (RasterOf(g, raster).format() & 0x80) != 0;
  return AllocateLevels(g, raster, mip_levels ? levels : 1) ? 1 : 0;
}

void TextureFixture::RegisterPictureFormat() {
  uint32_t reader = 0;
  {
    FakeBatch batch(*this);
    reader = FakeMethod(&TextureFixture::ReadPicture);
  }
  ASSERT_EQ(CallNamed("game::ImageRegisterFileFormat", {PlantString("tst"), reader, 0}), 1u);
}

std::vector<uint8_t> TextureFixture::PictureFile(uint32_t width, uint32_t height, uint32_t depth,
                                                 const std::vector<uint8_t>& rows,
                                                 const std::vector<uint8_t>& palette) {
  std::vector<uint8_t> bytes;
  for (uint32_t word : {width, height, depth}) {
    // Low byte first, as ReadPicture loads the words back: 0x0102 is stored as 02 01 00 00.
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(word >> (8 * k)));
  }
  bytes.insert(bytes.end(), rows.begin(), rows.end());
  bytes.insert(bytes.end(), palette.begin(), palette.end());
  return bytes;
}

u32 TextureFixture::ReadPicture(Env& g, u32 name) {
  // Noted before the file is opened, so names that lead to no file are listed as well.
  picture_reads.push_back(ReadGuestCString(g.mem, name, 256));
  const Guest<game::Stream> stream =
      game::StreamOpen(g, game::kStreamFileName, game::kStreamRead, name);
  if (!stream) return 0;
  const uint32_t head = HeapBlock(g, 12);
  uint32_t image = 0;
  if (head != 0 && game::StreamRead(g, stream, head, 12) == 12) {
    const s32 width = g.Load<s32>(head), height = g.Load<s32>(head + 4),
              depth = g.Load<s32>(head + 8);
    image = game::ImageCreate(g, width, height, depth);
    // From here on a failure destroys the image and zeroes the handle, so the later steps are
    // skipped and the caller gets 0.
    if (image != 0 && game::ImageAllocatePixels(g, {image}) == 0) {
      game::ImageDestroy(g, {image});
      image = 0;
    }
  }
  if (image != 0) {
    const game::Image i = g[Guest<game::Image>{image}];
    const uint32_t row = static_cast<uint32_t>(s32{i.width()}) * (s32{i.depth()} == 32 ? 4 : 1);
    bool whole = true;
    for (uint32_t y = 0; y < static_cast<uint32_t>(s32{i.height()}); ++y) {
      const uint32_t at = i.pixels() + y * static_cast<uint32_t>(s32{i.stride()});
      // The file's rows have no padding, so each is read to its own stride position. After the
      // first short read no more reads are made.
      whole = whole && game::StreamRead(g, stream, at, row) == row;
    }
    if (s32{i.depth()} <= 8) {
      const uint32_t size = 4u << s32{i.depth()};
      whole = whole && game::StreamRead(g, stream, i.palette(), size) == size;
    }
    if (!whole) {
      game::ImageDestroy(g, {image});
      image = 0;
    }
  }
  if (head != 0) g.Call(game::EngineMemory(g).free(), head);
  game::StreamClose(g, stream, {});
  return image;
}

std::string TextureFixture::Name(uint32_t texture) {
  return ReadGuestCString(mem, TextureAt(texture).name(), 32);
}

std::string TextureFixture::MaskName(uint32_t texture) {
  return ReadGuestCString(mem, TextureAt(texture).mask_name(), 32);
}

std::vector<uint32_t> TextureFixture::Listed(uint32_t dictionary) {
  std::vector<uint32_t> textures;
  // The list is a ring through the word at +8 of the dictionary and of each texture: link 0x1008
  // belongs to the texture at 0x1000. A head that points to itself gives an empty result.
  const uint32_t head = dictionary + 8;
  for (uint32_t link = env().Load<u32>(head); link != head; link = env().Load<u32>(link)) {
    textures.push_back(link - 8);
  }
  return textures;
}

}  // namespace qv::testing
