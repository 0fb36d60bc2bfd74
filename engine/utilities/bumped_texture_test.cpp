/*
 * Checks the bumped-texture builder against a fake texture device: small textures are planted
 * pixel by pixel, the builder is called by its symbol name, and the resulting raster is read back
 * word by word. The expected pixels come from the same colour functions that filled the sources,
 * so scaling and channel choice can be computed for any coordinate. The cases cover a material
 * with a bump, a bump alone, long names and failed creations. Slot tables have to be installed in
 * SetUp before any raster is made, and the tests release the rasters they leave behind.
 */
#include "engine/utilities/bumped_texture.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/texture_device.h"

namespace qv::bumped_texture_test {
namespace {

using Bytes = std::vector<uint8_t>;

class BumpedTextures : public testing::TextureDeviceFixture {
 protected:
  void SetUp() override {
    TextureDeviceFixture::SetUp();
    InstallTextureSlots();
  }
  // A 32-bit 8888 texture whose device word at (x, y) is colour(x, y).
  template <class F>
  uint32_t Texture32(int32_t side, uint32_t flags, const std::string& name, F colour) {
    const uint32_t raster = NewRaster(side, side, 32, flags);
    Bytes level(static_cast<size_t>(side) * side * 4);
    for (int32_t y = 0; y < side; ++y) {
      for (int32_t x = 0; x < side; ++x) {
        const uint32_t word = colour(x, y);
        // Bytes go in lowest first, so 0x7F030540 is stored as 40 05 03 7F; WordAt reassembles
        // them in the same order.
        for (int k = 0; k < 4; ++k)
          level[(static_cast<size_t>(y) * side + x) * 4 + k] =
              static_cast<uint8_t>(word >> (8 * k));
      }
    }
    PlantLevel(raster, 0, level);
    return NewTexture(raster, name);
  }
  uint32_t Make(uint32_t material, uint32_t bump) {
    return CallNamed("game::MaterialEffectMakeBumpedTexture", {material, bump});
  }
  uint32_t WordAt(uint32_t texture, int32_t x, int32_t y) {
    const uint32_t raster = TextureAt(texture).raster();
    const Bytes level = LevelBytes(raster, 0);
    // Rows are taken as tightly packed at width * 4 bytes, which matches how Texture32 fills the
    // level.
    const size_t at =
        (static_cast<size_t>(y) * static_cast<uint32_t>(s32{RasterAt(raster).width()}) + x) * 4;
    return level[at] | level[at + 1] << 8 | level[at + 2] << 16 |
           static_cast<uint32_t>(level[at + 3]) << 24;
  }
  void Release(uint32_t texture) { DestroyRaster(TextureAt(texture).raster()); }
};

using MaterialEffectMakeBumpedTexture = BumpedTextures;

// The bump's brightness per pixel: its green byte, red and blue below it.
uint32_t Bump(int32_t x, int32_t y) {
  // Green is the largest of the three colours by construction, so it alone decides the brightness.
  // At (5, 10) it is 35 + 30 = 65, giving 0x11204115; the fixed 0x11 on top would show up if the
  // bump's own alpha were copied.
  const uint32_t g = static_cast<uint32_t>(x * 7 + y * 3) & 0xFF;
  return 0x11000000 | (g / 2) << 16 | g << 8 | g / 3;
}

TEST_F(MaterialEffectMakeBumpedTexture, ScalesTheBumpToTheMaterialAndTakesItsBrightnessAsAlpha) {
  const uint32_t material = Texture32(64, 0x8504, "wall", [](int32_t x, int32_t y) {
    return 0x7F000000u | static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8 | 0x40;
  });
  const uint32_t bump = Texture32(32, 0x0504, "bump", Bump);
  // The two textures differ in filter byte and address modes, so the expected 0x2207 can come from
  // the material but not from the bump's 0x3104.
  TextureAt(material).modes() = 0x2207;
  TextureAt(bump).modes() = 0x3104;
  const uint32_t texture = Make(material, bump);
  ASSERT_NE(texture, 0u);
  const game::Raster r = RasterAt(TextureAt(texture).raster());
  EXPECT_EQ(s32{r.width()}, 64);
  EXPECT_EQ(s32{r.height()}, 64);
  // Type 4 with the material's mip-level bit kept.
  EXPECT_EQ(SlotCalls(4).back()[2], 0x8504u);
  for (int32_t y = 0; y < 64; y += 5) {
    for (int32_t x = 0; x < 64; x += 3) {
      // The bump has half the material's side, so one bump pixel covers a 2 by 2 block. At (3, 5)
      // the source is Bump(1, 2) with green 13, and the expected word is 0x0D030540.
      const uint32_t alpha = (Bump(x / 2, y / 2) >> 8) & 0xFF;
      EXPECT_EQ(WordAt(texture, x, y),
                alpha << 24 | static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8 | 0x40)
          << x << "," << y;
    }
  }
  EXPECT_EQ(NameOf(texture), "wbaulmlp");
  // Equal address modes are kept, with the material's filter.
  EXPECT_EQ(u32{TextureAt(texture).modes()}, 0x2207u);
  EXPECT_EQ(TextureAt(texture).dictionary(), 0u);
  EXPECT_EQ(s32{TextureAt(texture).references()}, 1);
  for (const uint32_t t : {texture, material, bump}) Release(t);
}

TEST_F(MaterialEffectMakeBumpedTexture, MakesWhiteOfTheBumpsSizeWithoutAMaterialTexture) {
  const uint32_t bump = Texture32(16, 0x9504, "bump", Bump);
  TextureAt(bump).modes() = 0x3105;  // U clamp, V wrap
  const uint32_t texture = Make(0, bump);
  ASSERT_NE(texture, 0u);
  const game::Raster r = RasterAt(TextureAt(texture).raster());
  EXPECT_EQ(s32{r.width()}, 16);
  EXPECT_EQ(SlotCalls(4).back()[2], 0x9504u);
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      EXPECT_EQ(WordAt(texture, x, y), ((Bump(x, y) >> 8) & 0xFF) << 24 | 0xFFFFFF);
    }
  }
  // With no material the bump's name stands in for both halves, so its letters appear doubled.
  EXPECT_EQ(NameOf(texture), "bbuummpp");
  // U and V differ: both address modes 0; the filter byte still copied.
  EXPECT_EQ(u32{TextureAt(texture).modes()}, 0x05u);
  for (const uint32_t t : {texture, bump}) Release(t);
}

TEST_F(MaterialEffectMakeBumpedTexture, InterleavesNamesToThirtyOneCharacters) {
  const std::string a = "abcdefghijklmnopqrst", b = "ABCDEFGHIJKLMNOPQRST";
  const uint32_t material = Texture32(4, 0x0504, a, [](int32_t, int32_t) { return 0xFF000000u; });
  const uint32_t bump = Texture32(4, 0x0504, b, Bump);
  const uint32_t texture = Make(material, bump);
  ASSERT_NE(texture, 0u);
  std::string expected;
  // The names alternate letter by letter until 31 characters are reached. At k = 15 the first
  // name's 'p' is the 31st, so the second name gives nothing in that round.
  for (size_t k = 0; expected.size() < 31; ++k) {
    expected += a[k];
    if (expected.size() < 31) expected += b[k];
  }
  EXPECT_EQ(NameOf(texture), expected);
  EXPECT_EQ(expected.substr(28), "oOp");  // 16 of the first name, 15 of the second
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000000}));
  for (const uint32_t t : {texture, material, bump}) Release(t);
}

TEST_F(MaterialEffectMakeBumpedTexture, GivesNullAndLeavesNothingWhenACreationFails) {
  const uint32_t bump = Texture32(8, 0x0504, "bump", Bump);
  Release(Make(0, bump));  // the pools' first blocks
  // Both baselines are taken after one successful call, so blocks that the pools keep from their
  // first use do not count as leaks.
  const size_t destroyed = SlotCalls(5).size();
  const uint32_t live = LiveBlocks();
  refuse_texture_create = true;
  EXPECT_EQ(Make(0, bump), 0u);
  // The raster already exists when the texture is refused, so it has to be destroyed again: one
  // more call to slot 5.
  EXPECT_EQ(SlotCalls(5).size(), destroyed + 1);
  EXPECT_EQ(LiveBlocks(), live);
  refuse_texture_create = false;
  // The refusal is switched off first, so that this call can fail through the allocation instead.
  FailAllocation(1);
  EXPECT_EQ(Make(0, bump), 0u);
  TakeError();
  EXPECT_EQ(LiveBlocks(), live);
  // Slot 4 now returns 0, so the raster itself cannot be made.
  ScriptStandard(4, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  EXPECT_EQ(Make(0, bump), 0u);
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_EQ(textures_made.size(), 2u);
  Release(bump);
}

}  // namespace
}  // namespace qv::bumped_texture_test
