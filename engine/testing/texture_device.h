#pragma once
// Fakes of the device's raster side for the texture tests, over the picture fixture.
//
// RasterStoreFixture: rasters' pixels kept as the device would keep them, in the guest heap:
// per-level storage of the level's size (blocks as the device counts them when the raster's
// device data names a compressed format) and a 1024-byte palette for a palettised format,
// with the device data's resource and palette words set; standard function 5 frees them, 28
// gives the device data's level count, 23 and 24 lock and unlock the palette with their lock
// bits; the colour tree's and the resampler's constants planted (output scale 1).
//
// TextureDeviceFixture: for the device texture functions, the raster device extension
// registered (24 bytes, its offset in the plugin word), standard functions 4, 15 and 16
// answering as the device layer does for linear rasters (creation sets the type, flags and
// format byte, counts the mip levels and allocates every level unless told not to; locks
// hand out a level with the lock bits and the locked level set), the raster-type fitting
// table planted (type 3 refused, type 4 power of two, the rest plain), and recording fakes
// of the level size, the device texture creation, the format resolution and the texture
// record's creation and names. Tests refuse a slot with ScriptStandard.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/testing/picture_fixture.h"
#include "engine/utilities/texture_records.h"

namespace qv::testing {

constexpr uint32_t kRasterDeviceExtSize = 24;
constexpr uint32_t kRasterDeviceExtPlugin = 0x40C;
constexpr uint32_t kPaletteBufferSize = 1024;
// The sampling word of a new texture: filter code 1, address codes 1.
constexpr uint32_t kNewTextureSampling = 0x1101;

struct ResolveSeen {
  uint32_t raster, flags;
};
struct CreateTextureSeen {
  uint32_t raster, code, levels;
};

// The largest level the fake device stores.
constexpr uint32_t kLargestLevel = 16u << 20;

class RasterStoreFixture : public PictureFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Storage of `count` levels for the raster, in place of what it had; false, with none
  // kept, when a level is larger than kLargestLevel or its block is refused.
  bool AllocateLevels(Env& g, uint32_t raster, uint32_t count);
  void FreeStore(Env& g, uint32_t raster);
  // A level's storage and its size, the palette's storage; 0 when the raster has none.
  uint32_t Level(uint32_t raster, uint32_t level) const;
  uint32_t LevelSize(uint32_t raster, uint32_t level) const;
  uint32_t RasterPalette(uint32_t raster) const;
  // The bytes of one level of the raster as the device counts them.
  static uint32_t LevelBytesOf(Env& g, uint32_t raster, uint32_t level);
  // 1 + floor(log2) of the larger side: the levels of a full mip chain.
  static uint8_t MipLevelsOf(int32_t width, int32_t height);
  bool HasStore(uint32_t raster) const { return stores_.count(raster) != 0; }

 private:
  struct Store {
    std::vector<uint32_t> levels;  // guest addresses
    std::vector<uint32_t> sizes;
    uint32_t palette = 0;
  };
  std::map<uint32_t, Store> stores_;
};

class TextureDeviceFixture : public RasterStoreFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A raster through game::RasterCreate (flags: type, flag byte and format byte).
  uint32_t NewRaster(int32_t width, int32_t height, int32_t depth, uint32_t flags);
  void DestroyRaster(uint32_t raster);
  game::RasterDeviceExt ExtOf(uint32_t raster) { return game::RasterDeviceExtOf(env(), raster); }
  // A level's bytes as the device holds them, and planting them.
  std::vector<uint8_t> LevelBytes(uint32_t raster, uint32_t level);
  void PlantLevel(uint32_t raster, uint32_t level, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> PaletteBytes(uint32_t raster);
  void PlantPalette(uint32_t raster, const std::vector<uint8_t>& bytes);
  // A texture record as game::TextureCreate's fake makes it, with its names.
  uint32_t NewTexture(uint32_t raster, const std::string& name = "", const std::string& mask = "");
  game::Texture TextureAt(uint32_t texture) { return env()[Guest<game::Texture>{texture}]; }
  std::string NameOf(uint32_t texture);
  std::string MaskNameOf(uint32_t texture);
  // Puts this functions in the device's standard slots 2, 3, 6, 7, 9, 25, 26, 27.
  void InstallTextureSlots();

  // The answers of the fakes, and what they saw.
  uint32_t resolve_result = 1;
  uint32_t create_texture_result = 1;
  bool refuse_texture_create = false;
  std::vector<ResolveSeen> resolves;
  std::vector<CreateTextureSeen> texture_creations;
  std::vector<uint32_t> textures_made;
  std::vector<uint8_t> formats_at_lock;  // the format byte at each level lock

 private:
  u32 FakeLevelBytes(Env& g, u32 raster, u32 level);
  u32 FakeCreateTexture(Env& g, u32 raster, u32 code, u32 levels);
  u32 FakeResolve(Env& g, u32 raster, u32 flags);
  u32 FakeTextureCreate(Env& g, u32 raster);
  u32 FakeSetName(Env& g, u32 texture, u32 name);
  u32 FakeSetMaskName(Env& g, u32 texture, u32 name);
};

}  // namespace qv::testing
