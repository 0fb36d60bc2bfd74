/*
 * The device side of rasters and textures is played here by host code, with pixels and palettes
 * held in blocks from the engine's own allocator. The host map stores_ ties a raster's guest
 * address to its blocks, while the raster and its device extension carry the state the engine
 * reads. Scripted standard calls create, lock, unlock and release that storage, and fakes at
 * symbol addresses stand in for format resolving and for texture creation and naming. The raster
 * module has to be reopened with the extension registered before rasters are made. Tests then read
 * or plant levels and palettes directly through the helpers at the end.
 */
#include "engine/testing/texture_device.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/testing/host_pictures.h"
#include "engine/testing/image_ledger.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"

namespace qv::testing {
namespace {

// Kept in the extension's locked_level while no level is locked.
constexpr uint32_t kNoLevel = 255;
// The texture format code whose 4x4 blocks take 8 bytes; other nonzero codes take 16, and code 0
// means plain pixels.
constexpr uint32_t kBlockCode8Bytes = 12;

// At most 31 characters into a zeroed 32-byte name field.
void CopyName(Env& g, uint32_t field, uint32_t name) {
  std::memset(g.mem + field, 0, game::kTextureNameSize);
  std::strncpy(reinterpret_cast<char*>(g.mem + field), reinterpret_cast<const char*>(g.mem + name),
               game::kTextureNameSize - 1);
}

// A level's side never falls below 1: a side of 2 at level 2 shifts to 0 and counts as 1.
uint32_t Side(int32_t side, uint32_t level) {
  return std::max<uint32_t>(static_cast<uint32_t>(side) >> level, 1);
}

}  // namespace

void RasterStoreFixture::SetUp() {
  PictureFixture::SetUp();
  // The colour tree's and the resampler's constants, the shared channel scale 1.
  PlantImageData(LedgerData({game::kPaletteChannelScale, game::kPaletteWeightThreshold,
                             game::kPalettePaletteScale, game::kResampleFixedToFloat,
                             game::kResampleFloatToFixed, game::kResampleNumerator,
                             game::kResampleOutputScale, game::kResampleOutputBias}));
  // Releasing a raster that has no store still answers 1, since FreeStore then does nothing.
  ScriptStandard(5, [this](Env& g, uint32_t, uint32_t raster, uint32_t) {
    FreeStore(g, raster);
    return 1u;
  });
  // Locks the palette: the buffer's address goes both into the raster and to `out`. Mode bit 2
  // sets state flag 0x08 and mode bit 1 sets 0x10. A raster without a palette buffer is refused
  // with 0 and left untouched.
  ScriptStandard(23, [this](Env& g, uint32_t out, uint32_t raster, uint32_t mode) {
    const uint32_t palette = RasterPalette(raster);
    if (palette == 0) return 0u;
    const game::Raster r = g[Guest<game::Raster>{raster}];
    r.palette() = palette;
    if ((mode & 2) != 0) r.state_flags() |= 0x08;
    if ((mode & 1) != 0) r.state_flags() |= 0x10;
    g.Store<u32>(out, palette);
    return 1u;
  });
  // Undoes the palette lock by clearing the pointer and both flags (0x18 = 0x08 | 0x10); the
  // buffer itself stays in the store.
  ScriptStandard(24, [this](Env& g, uint32_t, uint32_t raster, uint32_t) {
    const game::Raster r = g[Guest<game::Raster>{raster}];
    r.palette() = 0;
    r.state_flags() &= static_cast<u8>(~0x18);
    return 1u;
  });
  ScriptStandard(28, [this](Env& g, uint32_t out, uint32_t raster, uint32_t) {
    g.Store<u32>(out, game::RasterDeviceExtOf(g, raster).level_count());
    return 1u;
  });
}

void RasterStoreFixture::TearDown() {
  // Drops only the host's records; no guest free is called for blocks still held.
  stores_.clear();
  PictureFixture::TearDown();
}

// Counts the levels down to 1x1 along the longer side: 64x16 has bit width 7, for the sides 64,
// 32, 16, 8, 4, 2 and 1. Two zero sides give 0.
uint8_t RasterStoreFixture::MipLevelsOf(int32_t width, int32_t height) {
  return static_cast<uint8_t>(std::bit_width(static_cast<uint32_t>(std::max(width, height))));
}

uint32_t RasterStoreFixture::LevelBytesOf(Env& g, uint32_t raster, uint32_t level) {
  const game::Raster r = g[Guest<game::Raster>{raster}];
  const uint32_t w = Side(r.width(), level);
  // The height is not raised to 1 here, unlike the width; both branches below do it in their own
  // way.
  const uint32_t h = static_cast<uint32_t>(s32{r.height()}) >> level;
  const uint32_t code = game::RasterDeviceExtOf(g, raster).texture_format();
  // In 64 bits, a size past 32 bits saturating: sides read from a file may be anything.
  uint64_t bytes;
  if (code != 0) {
    // Counts whole blocks with at least one each way: a 16x8 raster at level 1 is 8x4, so 2 x 1
    // blocks, which is 16 bytes for the 8-byte code and 32 for the others.
    const uint64_t blocks = uint64_t{w <= 3 ? 1 : w / 4} * (h < 4 ? 1 : h / 4);
    bytes = blocks * (code == kBlockCode8Bytes ? 8 : 16);
  } else {
    // A depth below 8 still takes a whole byte per pixel; 5x3 pixels at depth 16 take 30 bytes.
    bytes = uint64_t{w} * std::max<uint32_t>(h, 1) *
            std::max<uint32_t>(static_cast<uint32_t>(s32{r.depth()}) / 8, 1);
  }
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFF));
}

// Gives the raster a new zeroed store, one block per level, and records it in the extension. The
// extension's texture_format and the raster's sides and depth must be set beforehand, because
// LevelBytesOf sizes the levels from them. On failure the raster has no store and its resource is
// 0.
bool RasterStoreFixture::AllocateLevels(Env& g, uint32_t raster, uint32_t count) {
  // Creating again on the same raster would otherwise lose the addresses of its earlier blocks.
  FreeStore(g, raster);
  Store& store = stores_[raster];
  const game::RasterDeviceExt x = game::RasterDeviceExtOf(g, raster);
  const game::MemoryFunctions memory = game::EngineMemory(g);
  for (uint32_t level = 0; level < count; ++level) {
    const uint32_t size = LevelBytesOf(g, raster, level);
    // The device refuses a level larger than the guest heap could hold, as a console's
    // memory would.
    const uint32_t block =
        size > kLargestLevel ? 0 : g.Call(memory.allocate(), std::max<uint32_t>(size, 4));
    if (block == 0) {
      // Returns the levels already allocated. It also erases the entry that `store` refers to, so
      // `store` must not be used after this.
      FreeStore(g, raster);
      x.resource() = 0;
      return false;
    }
    std::memset(mem + block, 0, size);
    store.levels.push_back(block);
    store.sizes.push_back(size);
  }
  // Either of the format bits 0x60 marks a palettized raster, which gets a palette buffer beside
  // its levels.
  if ((g[Guest<game::Raster>{raster}].format() & 0x60) != 0) {
    store.palette = g.Call(memory.allocate(), kPaletteBufferSize);
    std::memset(mem + store.palette, 0, kPaletteBufferSize);
    x.palette() = store.palette;
  }
  // The first level's address serves as the resource handle; a count of 0 succeeds with a resource
  // of 0.
  x.resource() = store.levels.empty() ? 0 : store.levels[0];
  return true;
}

void RasterStoreFixture::FreeStore(Env& g, uint32_t raster) {
  const auto found = stores_.find(raster);
  if (found == stores_.end()) return;
  const game::MemoryFunctions memory = game::EngineMemory(g);
  for (const uint32_t block : found->second.levels) g.Call(memory.free(), block);
  if (found->second.palette != 0) g.Call(memory.free(), found->second.palette);
  // Erased last, as the loop and the palette check above still read the entry.
  stores_.erase(found);
}

// Answers 0 for an unknown raster or a level past the last, which the lock handler turns into a
// refusal.
uint32_t RasterStoreFixture::Level(uint32_t raster, uint32_t level) const {
  const auto found = stores_.find(raster);
  if (found == stores_.end() || level >= found->second.levels.size()) return 0;
  return found->second.levels[level];
}

uint32_t RasterStoreFixture::LevelSize(uint32_t raster, uint32_t level) const {
  const auto found = stores_.find(raster);
  if (found == stores_.end() || level >= found->second.sizes.size()) return 0;
  return found->second.sizes[level];
}

uint32_t RasterStoreFixture::RasterPalette(uint32_t raster) const {
  const auto found = stores_.find(raster);
  return found == stores_.end() ? 0 : found->second.palette;
}

void TextureDeviceFixture::SetUp() {
  RasterStoreFixture::SetUp();
  // The raster module is closed, the extension registered and the module opened again, in that
  // order, so that the module opens with the extension's bytes already part of a raster.
  const std::vector<uint32_t> block{game::kEngineGlobals, kRasterModuleBlockOffset,
                                    game::RasterModule::kSize};
  ASSERT_EQ(CallNamed("game::RasterModuleClose", block), game::kEngineGlobals);
  ASSERT_EQ(CallNamed("game::PluginRegistriesOpen", {}), 1u);
  const uint32_t offset = CallNamed("game::RasterRegisterPlugin",
                                    {kRasterDeviceExtSize, kRasterDeviceExtPlugin, 0, 0, 0});
  // The extension has to start right behind the base raster; the offset is then stored in the
  // engine's word for it.
  ASSERT_EQ(offset, kRasterBaseSize);
  env().Store<u32>(game::kRasterDeviceExtOffset, offset);
  ASSERT_EQ(CallNamed("game::RasterModuleOpen", block), game::kEngineGlobals);
  const uint8_t fitting[game::kRasterTypeCount] = {0, 0, 0, 3, 1, 0};
  std::memcpy(mem + game::kRasterTypeFitting, fitting, sizeof(fitting));

  // Splits the creation flags: bits 0 to 2 are the type, 3 to 7 the private flags and 8 to 15 the
  // format. Flags 0x8504 give type 4, no private flags and format 0x85; bit 0x8000 asks for the
  // full level chain, which is 5 levels for 16x16. The extension is reset before AllocateLevels,
  // which reads its format code.
  ScriptStandard(4, [this](Env& g, uint32_t, uint32_t raster, uint32_t flags) {
    const game::Raster r = g[Guest<game::Raster>{raster}];
    r.type() = static_cast<u8>(flags & 7);
    r.private_flags() = static_cast<u8>(flags & 0xF8);
    r.format() = static_cast<u8>(flags >> 8);
    const game::RasterDeviceExt x = game::RasterDeviceExtOf(g, raster);
    x.resource() = 0;
    x.palette() = 0;
    x.locked_level() = kNoLevel;
    x.texture_format() = 0;
    x.has_alpha() = 0;
    x.sample_levels() = 1;
    x.level_count() = (flags & 0x8000) != 0 ? MipLevelsOf(r.width(), r.height()) : 1;
    // A raster with a zero side is marked 0x80, and one so marked is created successfully but
    // without storage.
    if (s32{r.width()} == 0 || s32{r.height()} == 0) r.private_flags() |= 0x80;
    if ((r.private_flags() & 0x80) != 0) return 1u;
    return AllocateLevels(g, raster, x.level_count()) ? 1u : 0u;
  });
  // Locks a level: `n` carries the level in its second byte and the mode in its lowest, so 0x0201
  // is level 2 with mode 1. The raster then points straight at the level's block, so writes
  // through it land in the store without a copy back at unlock.
  ScriptStandard(15, [this](Env& g, uint32_t out, uint32_t raster, uint32_t n) {
    const uint32_t level = (n >> 8) & 0xFF, mode = n & 0xFF;
    const uint32_t pixels = Level(raster, level);
    if (pixels == 0) return 0u;
    const game::Raster r = g[Guest<game::Raster>{raster}];
    // Recorded at each successful lock, so a test can see which format the raster had at that
    // moment.
    formats_at_lock.push_back(r.format());
    r.pixels() = pixels;
    // Bytes per row of this level: width 16 at level 2 and depth 16 gives 4 * 16 / 8 = 8.
    r.stride() =
        static_cast<s32>(Side(r.width(), level) * static_cast<uint32_t>(s32{r.depth()}) / 8);
    game::RasterDeviceExtOf(g, raster).locked_level() = static_cast<u8>(level);
    if ((mode & 2) != 0) r.state_flags() |= 0x02;
    if ((mode & 1) != 0) r.state_flags() |= 0x04;
    g.Store<u32>(out, r.pixels());
    return 1u;
  });
  ScriptStandard(16, [this](Env& g, uint32_t, uint32_t raster, uint32_t) {
    const game::Raster r = g[Guest<game::Raster>{raster}];
    r.pixels() = 0;
    r.stride() = 0;
    game::RasterDeviceExtOf(g, raster).locked_level() = kNoLevel;
    // Clears the two lock flags 0x02 and 0x04 along with 0x20.
    r.state_flags() &= static_cast<u8>(~0x26);
    return 1u;
  });
  FakeBatch batch(*this);
  FakeMethodAt(sym::game::RasterLevelBytes.address, &TextureDeviceFixture::FakeLevelBytes);
  FakeMethodAt(sym::game::RasterCreateTexture.address, &TextureDeviceFixture::FakeCreateTexture);
  FakeMethodAt(sym::game::DeviceRasterResolveFormat.address, &TextureDeviceFixture::FakeResolve);
  FakeMethodAt(sym::game::TextureCreate.address, &TextureDeviceFixture::FakeTextureCreate);
  FakeMethodAt(sym::game::TextureSetName.address, &TextureDeviceFixture::FakeSetName);
  FakeMethodAt(sym::game::TextureSetMaskName.address, &TextureDeviceFixture::FakeSetMaskName);
}

void TextureDeviceFixture::TearDown() {
  // The registries opened in SetUp are closed while the base fixture is still up.
  CallNamed("game::PluginRegistriesClose", {});
  RasterStoreFixture::TearDown();
}

// Names engine functions for slots that neither SetUp scripts, so the storage handlers above keep
// serving them.
void TextureDeviceFixture::InstallTextureSlots() {
  InstallSlots({
      {2, "game::DevicePixelFromRgba"},
      {3, "game::DeviceRgbaFromPixel"},
      {6, "game::DeviceImageFromRaster"},
      {7, "game::DeviceRasterFromImage"},
      {9, "game::DeviceRasterFormatForImage"},
      {25, "game::DeviceNativeTextureSize"},
      {26, "game::DeviceNativeTextureRead"},
      {27, "game::DeviceNativeTextureWrite"},
  });
}

u32 TextureDeviceFixture::FakeLevelBytes(Env& g, u32 raster, u32 level) {
  return LevelBytesOf(g, raster, level);
}

u32 TextureDeviceFixture::FakeCreateTexture(Env& g, u32 raster, u32 code, u32 levels) {
  // Logged before the refusal, so a test sees refused attempts too.
  texture_creations.push_back({raster, code, levels});
  if (create_texture_result == 0) return 0;
  const game::RasterDeviceExt x = game::RasterDeviceExtOf(g, raster);
  x.level_count() = static_cast<u8>(levels);
  // Must precede AllocateLevels: with the old code the levels would be sized as another format.
  x.texture_format() = static_cast<u8>(code);
  if (!AllocateLevels(g, raster, levels)) return 0;
  return create_texture_result;
}

// Fills in type, flags, format and depth from the flags. A format whose low four bits are 0
// becomes 5 at depth 32. Otherwise flags 0x2504 give depth 8 through the 0x60 bits, 0x0204 gives
// depth 16 and 0x0604 keeps depth 32.
u32 TextureDeviceFixture::FakeResolve(Env& g, u32 raster, u32 flags) {
  resolves.push_back({raster, flags});
  if (resolve_result == 0) return 0;
  const game::Raster r = g[Guest<game::Raster>{raster}];
  r.type() = static_cast<u8>(flags & 7);
  r.private_flags() = static_cast<u8>(flags & 0xF8);
  uint32_t format = (flags >> 8) & 0xFF;
  int32_t depth = 32;
  if ((format & 0x0F) == 0) {
    format |= 5;
  } else if ((format & 0x60) != 0 || (format & 0x0F) == 4) {
    depth = 8;
  } else if ((format & 0x0F) <= 3 || (format & 0x0F) == 10 || (format & 0x0F) == 7) {
    depth = 16;
  }
  r.format() = static_cast<u8>(format);
  r.depth() = depth;
  return 1;
}

u32 TextureDeviceFixture::FakeTextureCreate(Env& g, u32 raster) {
  if (refuse_texture_create) return 0;
  const uint32_t texture = Allocate(game::Texture::kSize);
  // Zeroing leaves both names empty and supplies the terminators NewTexture relies on.
  std::memset(mem + texture, 0, game::Texture::kSize);
  const game::Texture t = g[Guest<game::Texture>{texture}];
  t.raster() = raster;
  t.modes() = kNewTextureSampling;
  t.references() = 1;
  textures_made.push_back(texture);
  return texture;
}

u32 TextureDeviceFixture::FakeSetName(Env& g, u32 texture, u32 name) {
  CopyName(g, g[Guest<game::Texture>{texture}].name(), name);
  return texture;
}

u32 TextureDeviceFixture::FakeSetMaskName(Env& g, u32 texture, u32 name) {
  CopyName(g, g[Guest<game::Texture>{texture}].mask_name(), name);
  return texture;
}

uint32_t TextureDeviceFixture::NewRaster(int32_t width, int32_t height, int32_t depth,
                                         uint32_t flags) {
  return CallNamed("game::RasterCreate",
                   {static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                    static_cast<uint32_t>(depth), flags});
}

void TextureDeviceFixture::DestroyRaster(uint32_t raster) {
  EXPECT_EQ(CallNamed("game::RasterDestroy", {raster}), 1u);
}

std::vector<uint8_t> TextureDeviceFixture::LevelBytes(uint32_t raster, uint32_t level) {
  EXPECT_NE(Level(raster, level), 0u);
  return GuestBytes(Level(raster, level), LevelSize(raster, level));
}

void TextureDeviceFixture::PlantLevel(uint32_t raster, uint32_t level,
                                      const std::vector<uint8_t>& bytes) {
  ASSERT_NE(Level(raster, level), 0u);
  // The bytes must fill the level exactly, whereas PlantPalette accepts fewer and drops any beyond
  // the buffer.
  ASSERT_EQ(bytes.size(), LevelSize(raster, level));
  std::memcpy(mem + Level(raster, level), bytes.data(), bytes.size());
}

std::vector<uint8_t> TextureDeviceFixture::PaletteBytes(uint32_t raster) {
  EXPECT_NE(RasterPalette(raster), 0u);
  return GuestBytes(RasterPalette(raster), kPaletteBufferSize);
}

void TextureDeviceFixture::PlantPalette(uint32_t raster, const std::vector<uint8_t>& bytes) {
  ASSERT_NE(RasterPalette(raster), 0u);
  std::memcpy(mem + RasterPalette(raster), bytes.data(),
              std::min<size_t>(bytes.size(), kPaletteBufferSize));
}

uint32_t TextureDeviceFixture::NewTexture(uint32_t raster, const std::string& name,
                                          const std::string& mask) {
  Env g = env();
  // Calls the fake directly, so these textures are listed in textures_made as well.
  const uint32_t texture = FakeTextureCreate(g, raster);
  const uint32_t t = TextureAt(texture).name(), m = TextureAt(texture).mask_name();
  // Copies at most 31 characters without a terminator; the record's zeroed bytes end the name.
  std::memcpy(mem + t, name.data(), std::min<size_t>(name.size(), 31));
  std::memcpy(mem + m, mask.data(), std::min<size_t>(mask.size(), 31));
  return texture;
}

std::string TextureDeviceFixture::NameOf(uint32_t texture) {
  return reinterpret_cast<const char*>(mem + TextureAt(texture).name());
}

std::string TextureDeviceFixture::MaskNameOf(uint32_t texture) {
  return reinterpret_cast<const char*>(mem + TextureAt(texture).mask_name());
}

}  // namespace qv::testing
