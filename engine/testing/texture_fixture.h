#pragma once
// The raster store fixture with the texture module opened at a block of the engine globals,
// the image's texture texts planted (the missing-mask text "-", the mip-level suffixes
// "0123456789abcdef", the DDS suffix ".dds"), a fake of the string append, and the store's
// device answering the texture functions: create (4) sets the type and format byte, counts
// the levels and stores them with the device data at the offset in 0x351DD0 (+0x10 locked
// level, +0x11 format code, +0x12 alpha flag, +0x14 level count), lock (15) and unlock (16)
// hand out a level with its width and height as the level's, images in and out of the
// locked level (6, 7), the raster the device would make for an image (9), a texture's
// raster (8), and a small native form of textures (25 to 27: the name, then the raster's
// width and height). The fake of game::RasterCreateTexture stores the levels it is asked
// for.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/pictures/image.h"
#include "engine/pictures/textures.h"
#include "engine/testing/image_ledger.h"
#include "engine/testing/texture_device.h"

namespace qv::testing {

constexpr uint32_t kTextureModuleBlockOffset = 0x4A0;
constexpr uint32_t kRasterDeviceDataAt = 52;  // the device data follows the raster record
constexpr const char* kMissingMask = "-";
constexpr const char* kMipSuffixes = ledger::kMipSuffixes;
constexpr uint32_t kNativeTextureSize = 40;

struct LockSeen {
  uint32_t raster, level, mode;
  friend bool operator==(const LockSeen&, const LockSeen&) = default;
};

// What slot 7 was given: the level written and the image's size and depth.
struct LevelWrite {
  uint32_t raster, level;
  int32_t width, height, depth;
  uint32_t palette;  // the image's palette word
  friend bool operator==(const LevelWrite&, const LevelWrite&) = default;
};

class TextureFixture : public RasterStoreFixture {
 protected:
  TextureFixture();
  void SetUp() override;
  void TearDown() override;

  game::TextureModule Module() { return game::TextureModuleBlock(env()); }
  game::Texture TextureAt(uint32_t texture) { return env()[Guest<game::Texture>{texture}]; }
  std::string Name(uint32_t texture);
  std::string MaskName(uint32_t texture);
  // The device data of a raster.
  uint32_t DeviceData(uint32_t raster) const { return raster + kRasterDeviceDataAt; }
  uint8_t FormatCode(uint32_t raster) const { return mem[DeviceData(raster) + 0x11]; }
  uint8_t Alpha(uint32_t raster) const { return mem[DeviceData(raster) + 0x12]; }
  // The textures listed in a dictionary, front to back.
  std::vector<uint32_t> Listed(uint32_t dictionary);

  // Picture files of a fake format registered as ".tst": width, height and depth words,
  // the rows (one byte an index, four a 32-bit pixel), then the palette of an indexed one.
  // The reader opens them through the engine's file streams and records each name read.
  void RegisterPictureFormat();
  static std::vector<uint8_t> PictureFile(uint32_t width, uint32_t height, uint32_t depth,
                                          const std::vector<uint8_t>& rows,
                                          const std::vector<uint8_t>& palette = {});
  std::vector<std::string> picture_reads;

  // The size slot 9 proposes (the image's own when 0), and the format bits it adds.
  int32_t proposed_width = 0, proposed_height = 0;
  uint32_t proposed_format = 0;
  bool refuse_create_texture = false;
  // When not 0xFF, the format code (low four bits of the format byte) the fake of
  // game::RasterCreateTexture gives the raster.
  uint8_t compressed_format_code = 0xFF;
  std::vector<LockSeen> locks;
  std::vector<LevelWrite> level_writes;
  std::vector<std::vector<uint32_t>> create_texture_calls;
  bool close_texture_module = true;

 private:
  u32 Strcat(Env& g, u32 destination, u32 source);
  u32 CreateTexture(Env& g, u32 raster, u32 code, u32 levels);
  u32 ReadPicture(Env& g, u32 name);
};

}  // namespace qv::testing
