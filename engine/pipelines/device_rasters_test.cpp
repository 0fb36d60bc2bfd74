/*
 * Runs the device's raster functions by symbol name against a test device that records library
 * calls and can refuse them. Most tests make a raster through the engine, lock or destroy it, and
 * compare its fields, the recorded calls and the error raised with expected values. The recorders
 * keep growing during a test, so loops over cases clear those they count. Swizzled texels are
 * checked against an index computed here, apart from the code under test.
 */
#include "engine/pipelines/device_rasters.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pipelines/device_globals.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/testing/raster_device.h"

namespace qv::device_rasters_test {
namespace {

using testing::kAutoDepthSurface;
using testing::kBackBufferSurface;

// What TakeError gives as the code when nothing was raised.
constexpr uint32_t kNoError = 0x80000000;
constexpr uint32_t kTexture = 4;  // raster type
// The 0x80 bit of the format byte, in its place in the creation flags. It changes nothing where
// the format already has it, as in 0x85.
constexpr uint32_t kMips = 0x8000;

// Moves bit n to bit 2n, so 5 (101) becomes 17 (10001). In a square level the texel at (x, y) has
// the swizzled index Spread(y) << 1 | Spread(x): for (3, 2) that is 8 | 5 = 13. Twelve bits cover
// sides up to 4096.
uint32_t Spread(uint32_t v) {
  uint32_t out = 0;
  for (uint32_t bit = 0; bit < 12; ++bit) out |= ((v >> bit) & 1) << (2 * bit);
  return out;
}

// Flags(4, 0x85) is 0x8504, the layout DeviceRasterResolveFormat takes apart.
uint32_t Flags(uint32_t type, uint32_t format, uint32_t flag_byte = 0) {
  return type | flag_byte | format << 8;
}

class DeviceRasters : public testing::RasterDeviceFixture {
 protected:
  void TearDown() override {
    // Called while the base fixture is still up, since its own teardown follows.
    CallNamed("game::BitSpreadTableFree", {});
    RasterDeviceFixture::TearDown();
  }

  // A raster record of the pool, as game::RasterCreate makes it before slot 4.
  uint32_t BareRaster(int32_t width, int32_t height) {
    // Room for the base record and the device data behind it. The raster is its own parent and has
    // not been through DeviceRasterCreate, so a test sets the type or format it needs itself.
    const uint32_t raster = Allocate(testing::kRasterBaseSize + game::RasterDeviceExt::kSize);
    const game::Raster r = RasterAt(raster);
    r.parent() = raster;
    r.width() = width;
    r.height() = height;
    return raster;
  }
  // Goes through the engine's lock, which reaches DeviceRasterLock with level and mode packed into
  // one word. The result is the pixel address, or 0 when refused.
  uint32_t Lock(uint32_t raster, uint32_t level, uint32_t mode) {
    return CallNamed("game::RasterLock", {raster, level, mode});
  }
  void Unlock(uint32_t raster) { EXPECT_EQ(CallNamed("game::RasterUnlock", {raster}), raster); }
  void Destroy(uint32_t raster) { EXPECT_EQ(CallNamed("game::RasterDestroy", {raster}), 1u); }
  // A window of the parent at (x, y).
  uint32_t Window(uint32_t parent, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Size 0 and the 0x80 flag make a raster without a resource, which the engine then turns into
    // a window of the parent.
    const uint32_t sub = NewRaster(0, 0, 0, 0x80);
    EXPECT_NE(sub, 0u);
    const uint32_t rect = PlantWords({static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                      static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
    EXPECT_EQ(CallNamed("game::RasterCreateSubRaster", {sub, parent, rect}), sub);
    return sub;
  }
  uint32_t Resource(uint32_t raster) { return ExtOf(raster).resource(); }
  uint8_t State(uint32_t raster) { return RasterAt(raster).state_flags(); }
  // A 32-bit texture level's words filled with index + seed.
  void FillLevel(uint32_t raster, uint32_t level, uint32_t seed) {
    // The words are numbered in device order, so for a swizzled level a value read back through a
    // lock tells which swizzled index it came from.
    const uint32_t at = LevelOf(Resource(raster), level);
    for (uint32_t i = 0; i < SizeOf(Resource(raster), level) / 4; ++i) {
      env().Store<u32>(at + 4 * i, i + seed);
    }
  }
};

// Goes through the types with and without a given code, and through the device depths and display
// formats the defaults depend on. A result of 1 with an error is expected where the function
// reports a bad request and still carries on.
TEST_F(DeviceRasters, DeviceRasterResolveFormat) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t depth_bits, mode_format;
    uint32_t result;
    uint8_t format;
    int32_t depth;
    uint32_t error;
  };
  const uint32_t kBad = 0x8000000D;
  // The camera rows expect a depth of 32 even for display formats 0x11 and 0x1C, because that
  // depth is read from mode_bits, which the loop leaves alone.
  const Case cases[] = {
      {"normal, format given", Flags(0, 0x02), 32, 0x12, 1, 0x02, 16, kNoError},
      {"normal, no format", Flags(0, 0x80), 32, 0x12, 1, 0x85, 32, kNoError},
      {"texture, no format", Flags(4, 0x10), 32, 0x12, 1, 0x15, 32, kNoError},
      {"texture, format given", Flags(4, 0x04), 32, 0x12, 1, 0x04, 8, kNoError},
      // Codes past the 11 entries of a group read on: group 0's code 12 is group 1's code 1,
      // group 1's code 12 the low byte of the depth-surface format of code 3.
      {"texture, code 12", Flags(4, 0x0C), 32, 0x12, 1, 0x0C, 16, kNoError},
      {"normal, code 12", Flags(0, 0x0C), 32, 0x12, 1, 0x0C, 3, kNoError},
      {"texture, palettised", Flags(4, 0x25), 32, 0x12, 1, 0x25, 8, kNoError},
      {"camera texture, format given", Flags(5, 0x01), 16, 0x12, 1, 0x01, 16, kNoError},
      {"camera texture, 32-bit depth", Flags(5, 0), 32, 0x12, 1, 0x06, 32, kNoError},
      {"camera texture, 16-bit depth", Flags(5, 0), 16, 0x12, 1, 0x02, 16, kNoError},
      {"camera texture, 24-bit depth", Flags(5, 0x80), 24, 0x12, 1, 0x80, -1, kNoError},
      {"camera, format given", Flags(2, 0x03), 32, 0x12, 1, 0x03, -1, kBad},
      {"camera, display 0x12", Flags(2, 0), 32, 0x12, 1, 5, 32, kNoError},
      {"camera, display 0x1E", Flags(2, 0x80), 32, 0x1E, 1, 6, 32, kNoError},
      {"camera, display 0x11", Flags(2, 0), 32, 0x11, 1, 2, 32, kNoError},
      {"camera, display 0x1C", Flags(2, 0), 32, 0x1C, 1, 1, 32, kNoError},
      {"camera, another display", Flags(2, 0x40), 32, 0x07, 1, 0x40, 32, kBad},
      {"z-buffer, format given", Flags(1, 0x07), 32, 0x12, 1, 0x07, -1, kBad},
      {"z-buffer, 32-bit depth", Flags(1, 0), 32, 0x12, 1, 9, 32, kNoError},
      {"z-buffer, 16-bit depth", Flags(1, 0), 16, 0x12, 1, 7, 16, kNoError},
      {"z-buffer, 24-bit depth", Flags(1, 0x10), 24, 0x12, 1, 0x10, -1, kNoError},
      {"type 3", Flags(3, 0x05), 32, 0x12, 0, 0xAA, -1, kBad},
      {"type 6", Flags(6, 0x05), 32, 0x12, 0, 0xAA, -1, kBad},
      {"type 7", Flags(7, 0), 32, 0x12, 0, 0xAA, -1, kBad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const game::DeviceGlobals d = game::DeviceGlobalsOf(env());
    d.depth_bits() = c.depth_bits;
    d.mode_format() = c.mode_format;
    const uint32_t raster = BareRaster(16, 16);
    const game::Raster r = RasterAt(raster);
    // Marks that show what was left unwritten: a refused type keeps 0xAA, and a depth of -1 means
    // that no branch chose one.
    r.format() = 0xAA;
    r.depth() = -1;
    // The private flags 0x48 are added to each case and must arrive whatever the type, the refused
    // ones included.
    EXPECT_EQ(CallNamed("game::DeviceRasterResolveFormat", {raster, c.flags | 0x48}), c.result);
    EXPECT_EQ(r.type(), c.flags & 7);
    EXPECT_EQ(r.private_flags(), 0x48);
    EXPECT_EQ(r.format(), c.format);
    EXPECT_EQ(s32{r.depth()}, c.depth);
    EXPECT_EQ(TakeError().second, c.error);
  }
}

// Follows a raster from creation to release and checks what the library was asked for, in which
// order, and what is given back.
TEST_F(DeviceRasters, DeviceRasterCreateTexturesAndPalettes) {
  struct Case {
    const char* what;
    int32_t width, height;
    uint32_t flags;
    uint8_t levels;
    std::vector<uint32_t> palettes;  // size codes asked
    uint32_t device_format;
    uint8_t has_alpha;
  };
  // The expected device formats show which table group was used: 0x105 is code 5 of the swizzled
  // group, 0x202 code 2 of the linear one. The palettised cases ask for format 11 instead, but
  // still take has_alpha from the table entry of their code. 256 x 64 with the mip flag gives 9
  // levels.
  const Case cases[] = {
      {"a mip-mapped swizzled texture", 256, 64, Flags(4, 0x85) | kMips, 9, {}, 0x105, 1},
      {"a linear texture", 32, 16, Flags(0, 0x02), 1, {}, 0x202, 0},
      {"a camera texture", 32, 16, Flags(5, 0x01), 1, {}, 0x201, 1},
      {"an 8-bit palette", 16, 16, Flags(4, 0x24), 1, {0}, 11, 0},
      {"a 4-bit palette", 16, 16, Flags(4, 0x43), 1, {3}, 11, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    textures_made.clear();
    palettes_made.clear();
    const uint32_t raster = NewRaster(c.width, c.height, 0, c.flags);
    ASSERT_NE(raster, 0u);
    const game::RasterDeviceExt x = ExtOf(raster);
    EXPECT_EQ(x.level_count(), c.levels);
    EXPECT_EQ(x.locked_level(), 255);
    EXPECT_EQ(x.sample_levels(), 1);
    EXPECT_EQ(x.texture_format(), 0);
    EXPECT_EQ(x.has_alpha(), c.has_alpha);
    EXPECT_EQ(palettes_made, c.palettes);
    EXPECT_EQ(x.palette() != 0, !c.palettes.empty());
    ASSERT_EQ(textures_made.size(), 1u);
    // In order: width, height, depth 1, levels, usage 0, format, resource type.
    EXPECT_EQ(textures_made[0],
              (testing::TextureMade{static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height),
                                    1, c.levels, 0, c.device_format, 3}));
    EXPECT_TRUE(Live(x.resource()));
    const uint32_t texture = x.resource(), palette = x.palette();
    // Cleared after creation, so what follows counts the destruction alone.
    stage0_forgets.clear();
    released.clear();
    released_at_forget.clear();
    Destroy(raster);
    // Stage 0 forgets the raster before anything is released.
    EXPECT_EQ(stage0_forgets, std::vector<uint32_t>{raster});
    // The number of resources released by the time stage 0 was told: 0 means that it was told
    // first.
    EXPECT_EQ(released_at_forget, std::vector<size_t>{0});
    // The palette is released before the texture.
    const std::vector<uint32_t> expected =
        palette != 0 ? std::vector<uint32_t>{palette, texture} : std::vector<uint32_t>{texture};
    EXPECT_EQ(released, expected);
  }
}

TEST_F(DeviceRasters, DeviceRasterCreateWithoutResources) {
  // Width or height 0: no resource, no library call, TRUE.
  for (const auto& [w, h] : {std::pair{0, 16}, std::pair{16, 0}}) {
    const uint32_t raster = NewRaster(w, h, 0, Flags(4, 0x85));
    ASSERT_NE(raster, 0u);
    EXPECT_EQ(RasterAt(raster).private_flags() & 0x80, 0x80);
    EXPECT_EQ(Resource(raster), 0u);
    Destroy(raster);
  }
  // Flag 0x80: the raster asks for none.
  const uint32_t bare = NewRaster(16, 16, 0, Flags(0, 0x05, 0x80));
  ASSERT_NE(bare, 0u);
  EXPECT_EQ(Resource(bare), 0u);
  Destroy(bare);
  // Checked after the three rasters were destroyed, so this covers both ends: nothing was made,
  // and destruction stopped before stage 0 was told.
  EXPECT_TRUE(textures_made.empty());
  EXPECT_TRUE(surfaces_made.empty());
  EXPECT_TRUE(stage0_forgets.empty());
  // A camera takes the back buffer, reports an explicit format and is still made.
  const uint32_t camera = NewRaster(64, 64, 0, Flags(2, 0x05));
  ASSERT_NE(camera, 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x8000000D}));
  EXPECT_EQ(Resource(camera), kBackBufferSurface);
  // The mark for having no resource of its own is set although the resource word holds the back
  // buffer; this is what keeps Destroy from releasing it.
  EXPECT_EQ(RasterAt(camera).private_flags() & 0x80, 0x80);
  Destroy(camera);
  EXPECT_EQ(Releases(kBackBufferSurface), 0u);
  // Type 3 is refused and given back.
  EXPECT_EQ(NewRaster(16, 16, 0, Flags(3, 0)), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x8000000D}));
}

// A z-buffer either shares the device's depth surface or owns one, depending on its size, and only
// an owned one may be released.
TEST_F(DeviceRasters, DeviceRasterCreateZBuffers) {
  // Display-sized: the auto depth-stencil surface, never released.
  const uint32_t display = NewRaster(testing::kDisplayWidth, testing::kDisplayHeight, 0, 1);
  ASSERT_NE(display, 0u);
  EXPECT_EQ(Resource(display), kAutoDepthSurface);
  // The default code for a 32-bit depth buffer.
  EXPECT_EQ(RasterAt(display).format(), 9);
  EXPECT_TRUE(surfaces_made.empty());
  Destroy(display);
  EXPECT_EQ(Releases(kAutoDepthSurface), 0u);
  EXPECT_TRUE(stage0_forgets.empty());
  // Another size: a surface of its own in the depth-surface format of its code.
  game::DeviceGlobalsOf(env()).depth_bits() = 16;
  const uint32_t small = NewRaster(128, 64, 0, 1);
  ASSERT_NE(small, 0u);
  ASSERT_EQ(surfaces_made.size(), 1u);
  // With depth_bits at 16 the code is 7, which selects the format; 2 is the depth-stencil usage.
  EXPECT_EQ(surfaces_made[0], (testing::SurfaceMade{128, 64, 2, testing::DepthSurfaceFormat(7)}));
  const uint32_t surface = Resource(small);
  Destroy(small);
  EXPECT_EQ(Releases(surface), 1u);
  // A refused surface: error 2 and the raster given back.
  refuse_surface = true;
  EXPECT_EQ(NewRaster(128, 64, 0, 1), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{1, 2}));
}

TEST_F(DeviceRasters, DeviceRasterCreateRefusals) {
  // A refused texture gives its palette back.
  refuse_texture = true;
  EXPECT_EQ(NewRaster(16, 16, 0, Flags(4, 0x25)), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{1, 2}));
  ASSERT_EQ(palettes_made.size(), 1u);
  ASSERT_EQ(textures_made.size(), 1u);
  // The texture was refused, so the last resource made is the palette, and it must have been
  // released exactly once.
  EXPECT_EQ(released, std::vector<uint32_t>{LastResource()});  // the palette
  // A refused palette makes no texture.
  refuse_texture = false;
  refuse_palette = true;
  textures_made.clear();
  // The format 0x44 sets the 4-bit palette flag on a linear raster, so palettes are covered for
  // that group as well.
  EXPECT_EQ(NewRaster(16, 16, 0, Flags(0, 0x44)), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{1, 2}));
  EXPECT_TRUE(textures_made.empty());
}

TEST_F(DeviceRasters, RasterCreateTexture) {
  // Only the second format has the 0x80 bit: 6 levels are asked for in both rounds, but the first
  // makes a texture with one. The stored level count is 6 either way.
  for (const uint8_t format : {uint8_t{0x05}, uint8_t{0x85}}) {
    SCOPED_TRACE(format);
    textures_made.clear();
    const uint32_t raster = BareRaster(64, 32);
    RasterAt(raster).format() = format;
    EXPECT_EQ(CallNamed("game::RasterCreateTexture", {raster, 0x52, 6}), 1u);
    EXPECT_EQ(ExtOf(raster).level_count(), 6);
    ASSERT_EQ(textures_made.size(), 1u);
    EXPECT_EQ(textures_made[0],
              (testing::TextureMade{64, 32, 1, format == 0x85 ? 6u : 1u, 0, 0x52, 3}));
    EXPECT_TRUE(Live(Resource(raster)));
  }
  refuse_texture = true;
  EXPECT_EQ(CallNamed("game::RasterCreateTexture", {BareRaster(8, 8), 0x52, 1}), 0u);
}

// Locks level 2 of a 256 x 256 texture for reading, then for writing, and compares the linear copy
// with the device's swizzled words each time.
TEST_F(DeviceRasters, DeviceRasterLockSwizzledLevel) {
  const uint32_t raster = NewRaster(256, 256, 0, Flags(kTexture, 0x85) | kMips);
  ASSERT_NE(raster, 0u);
  FillLevel(raster, 2, 1000);
  const uint32_t texels = LevelOf(Resource(raster), 2);
  const uint32_t pixels = Lock(raster, 2, 2);
  ASSERT_NE(pixels, 0u);
  const game::Raster r = RasterAt(raster);
  // The raster shows the level's size while locked, 256 >> 2 = 64, with a stride of 64 x 4 = 256
  // bytes.
  EXPECT_EQ(s32{r.width()}, 64);
  EXPECT_EQ(s32{r.height()}, 64);
  EXPECT_EQ(s32{r.stride()}, 256);
  EXPECT_EQ(ExtOf(raster).lock_buffer(), pixels);
  EXPECT_EQ(ExtOf(raster).locked_texels(), texels);
  EXPECT_EQ(ExtOf(raster).locked_level(), 2);
  EXPECT_EQ(texture_locks.back(), (testing::LibraryLock{Resource(raster), 2, 0}));
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      // FillLevel stored index + 1000, so the linear texel (3, 2) must read 1000 + 13.
      ASSERT_EQ(env().Load<u32>(pixels + 256 * y + 4 * x), 1000 + ((Spread(y) << 1) | Spread(x)))
          << x << ", " << y;
    }
  }
  Unlock(raster);
  // The unlock brings back the full size and frees the copy.
  EXPECT_EQ(s32{r.width()}, 256);
  EXPECT_EQ(s32{r.height()}, 256);
  EXPECT_EQ(ExtOf(raster).lock_buffer(), 0u);
  EXPECT_EQ(ExtOf(raster).locked_level(), 255);
  EXPECT_EQ(u32{r.pixels()}, 0u);
  EXPECT_EQ(s32{r.stride()}, 0);
  // A read lock leaves the level as it was.
  EXPECT_EQ(env().Load<u32>(texels + 4 * 5), 1005u);

  // A write lock's linear texels go back in swizzled order.
  const uint32_t written = Lock(raster, 2, 1);
  ASSERT_NE(written, 0u);
  for (uint32_t y = 0; y < 64; ++y) {
    // Each texel gets a value of its own, as x stays below 256.
    for (uint32_t x = 0; x < 64; ++x) env().Store<u32>(written + 256 * y + 4 * x, y << 8 | x);
  }
  Unlock(raster);
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      ASSERT_EQ(env().Load<u32>(texels + 4 * ((Spread(y) << 1) | Spread(x))), y << 8 | x);
    }
  }
  // The format 0x85 lacks the 0x10 bit, so writes do not run the mip generator.
  EXPECT_TRUE(generations.empty());

  // A locked level word past 31 shifts the sides by its low five bits: 34 swizzles level 2.
  const uint32_t again = Lock(raster, 2, 1);
  ASSERT_NE(again, 0u);
  for (uint32_t y = 0; y < 64; ++y) {
    // Row and column change places compared with the first write, so texels left over from it
    // would fail the check off the diagonal.
    for (uint32_t x = 0; x < 64; ++x) env().Store<u32>(again + 256 * y + 4 * x, x << 8 | y);
  }
  // Changed between lock and unlock: the buffer was made for level 2, and 34 & 31 is 2, so the
  // sizes still agree.
  ExtOf(raster).locked_level() = 34;
  Unlock(raster);
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      ASSERT_EQ(env().Load<u32>(texels + 4 * ((Spread(y) << 1) | Spread(x))), x << 8 | y);
    }
  }
  Destroy(raster);
}

TEST_F(DeviceRasters, DeviceRasterLockRawAndRefusedBuffer) {
  const uint32_t raster = NewRaster(64, 64, 0, Flags(kTexture, 0x05));
  ASSERT_NE(raster, 0u);
  FillLevel(raster, 0, 7);
  const uint32_t texels = LevelOf(Resource(raster), 0);
  // The count of live allocations shows whether a lock made a copy.
  const uint32_t blocks = LiveBlocks();
  // Raw: the swizzled texels themselves, no copy either way.
  EXPECT_EQ(Lock(raster, 0, 8 | 1), texels);
  EXPECT_EQ(LiveBlocks(), blocks);
  // The raw bit 0x20 with the write bit 0x04.
  EXPECT_EQ(State(raster), 0x24);
  env().Store<u32>(texels, 0xABCD);
  Unlock(raster);
  EXPECT_EQ(env().Load<u32>(texels), 0xABCDu);
  // The neighbouring word still has its fill value, 1 + 7, so the unlock stored nothing over the
  // level.
  EXPECT_EQ(env().Load<u32>(texels + 4), 8u);
  EXPECT_EQ(State(raster), 0);
  // A buffer the allocator refuses: FALSE.
  FailAllocation(1);
  // The read lock needs a linear copy, so the refused allocation reaches the caller as 0.
  EXPECT_EQ(Lock(raster, 0, 2), 0u);
  Destroy(raster);
}

// Neither a linear texture nor a surface gets a copy: the address returned is the resource's own
// memory.
TEST_F(DeviceRasters, DeviceRasterLockLinearAndSurfaces) {
  const uint32_t raster = NewRaster(64, 32, 0, Flags(0, 0x02) | kMips);
  ASSERT_NE(raster, 0u);
  EXPECT_EQ(s32{RasterAt(raster).depth()}, 16);
  const uint32_t texture = Resource(raster);
  EXPECT_EQ(Lock(raster, 1, 3), LevelOf(texture, 1));
  EXPECT_EQ(s32{RasterAt(raster).stride()}, 64);  // 32 texels of 16 bits
  // Unlike a swizzled lock, a linear one leaves the width at that of level 0.
  EXPECT_EQ(s32{RasterAt(raster).width()}, 64);
  EXPECT_EQ(ExtOf(raster).locked_level(), 1);
  EXPECT_EQ(ExtOf(raster).locked_texels(), LevelOf(texture, 1));
  EXPECT_EQ(State(raster), 0x06);
  Unlock(raster);
  EXPECT_EQ(ExtOf(raster).locked_texels(), 0u);
  EXPECT_EQ(ExtOf(raster).locked_level(), 255);
  EXPECT_EQ(State(raster), 0);
  EXPECT_EQ(u32{RasterAt(raster).pixels()}, 0u);

  struct Case {
    const char* what;
    int32_t width, height;
    uint32_t flags, mode;
    uint32_t lock_flags;
  };
  // The low flag bits are the type here: 2 is a camera, 1 a z-buffer. The device's two surfaces
  // add 0x40 and reading adds 0x80, which makes 0xC0 for a read of the back buffer. A depth
  // surface of another size never gets 0x40.
  const Case cases[] = {
      {"the back buffer, read", 32, 32, 2, 2, 0xC0},
      {"the back buffer, write", 32, 32, 2, 1, 0x40},
      {"the auto depth surface, read", testing::kDisplayWidth, testing::kDisplayHeight, 1, 2, 0xC0},
      {"an own depth surface, write", 32, 16, 1, 1, 0x00},
      {"an own depth surface, read", 32, 16, 1, 3, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t surface = NewRaster(c.width, c.height, 0, c.flags);
    ASSERT_NE(surface, 0u);
    // A value no lock here would store, so that the check below can tell that surface locks leave
    // the level alone. The unlock does reset it to 255.
    ExtOf(surface).locked_level() = 7;
    EXPECT_EQ(Lock(surface, 0, c.mode), LevelOf(Resource(surface), 0));
    EXPECT_EQ(surface_locks.back(), (testing::LibraryLock{Resource(surface), 0, c.lock_flags}));
    EXPECT_EQ(s32{RasterAt(surface).stride()}, PitchOf(Resource(surface), 0));
    EXPECT_EQ(ExtOf(surface).locked_level(), 7);  // not recorded
    EXPECT_EQ(State(surface), ((c.mode & 1) != 0 ? 0x04 : 0) | ((c.mode & 2) != 0 ? 0x02 : 0));
    Unlock(surface);
    EXPECT_EQ(State(surface), 0);
    EXPECT_EQ(ExtOf(surface).locked_level(), 255);
    Destroy(surface);
  }
}

// Windows share the parent's resource, so these checks look at both rasters: the address and size
// on the window, the lock buffer and state bits on the parent.
TEST_F(DeviceRasters, DeviceRasterLockWindows) {
  // A window of a linear texture starts at its offset, with the lock bits on both.
  const uint32_t linear = NewRaster(64, 64, 0, Flags(0, 0x05));
  ASSERT_NE(linear, 0u);
  const uint32_t window = Window(linear, 8, 4, 16, 16);
  EXPECT_EQ(RasterAt(window).parent(), linear);
  EXPECT_EQ(RasterAt(window).type(), 0);
  EXPECT_EQ(s32{RasterAt(window).depth()}, 32);
  // The pitch is 64 x 4 = 256 bytes, so the window starts 4 rows and 8 texels in, at byte 1056.
  EXPECT_EQ(Lock(window, 0, 1), LevelOf(Resource(linear), 0) + 4 * 256 + 8 * 4);
  EXPECT_EQ(State(window), 0x04);
  EXPECT_EQ(State(linear), 0x04);
  Unlock(window);
  EXPECT_EQ(State(window), 0);
  EXPECT_EQ(State(linear), 0);
  Destroy(window);
  // Destroying a window must not release the texture it borrowed.
  EXPECT_TRUE(Live(Resource(linear)));

  // A window of a swizzled texture: the parent's linear copy at its offset; the parent keeps
  // its size.
  const uint32_t swizzled = NewRaster(256, 256, 0, Flags(kTexture, 0x05));
  ASSERT_NE(swizzled, 0u);
  FillLevel(swizzled, 0, 0);
  const uint32_t inner = Window(swizzled, 3, 2, 8, 8);
  const uint32_t pixels = Lock(inner, 0, 2);
  ASSERT_NE(pixels, 0u);
  // Row 2 of a 1024-byte pitch and 3 texels of 4 bytes: 2060 bytes into the copy.
  EXPECT_EQ(pixels, ExtOf(swizzled).lock_buffer() + 2 * 1024 + 3 * 4);
  EXPECT_EQ(s32{RasterAt(swizzled).width()}, 256);
  EXPECT_EQ(s32{RasterAt(inner).width()}, 8);
  // The level was filled with plain indices, so this texel reads 8 | 5 = 13.
  EXPECT_EQ(env().Load<u32>(pixels), (Spread(2) << 1) | Spread(3));
  EXPECT_EQ(State(swizzled), 0x02);
  Unlock(inner);
  EXPECT_EQ(ExtOf(swizzled).lock_buffer(), 0u);
  EXPECT_EQ(State(swizzled), 0);

  // Raw and compressed windows are refused.
  EXPECT_EQ(Lock(inner, 0, 8 | 2), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x8000000E}));
  // Set on the parent, because the lock takes the texture format from the parent's device data.
  ExtOf(swizzled).texture_format() = 12;
  EXPECT_EQ(Lock(inner, 0, 2), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x8000000E}));
  ExtOf(swizzled).texture_format() = 0;
  Destroy(inner);
  Destroy(swizzled);
  Destroy(linear);
}

TEST_F(DeviceRasters, DeviceRasterLockCompressedAndRefusedTypes) {
  // A compressed texture hands out its blocks and keeps no copy.
  const uint32_t raster = NewRaster(16, 16, 0, Flags(kTexture, 0x05));
  ASSERT_NE(raster, 0u);
  // Any value but 0 takes the path without a copy.
  ExtOf(raster).texture_format() = 15;
  const uint32_t blocks = LiveBlocks();
  EXPECT_EQ(Lock(raster, 0, 3), LevelOf(Resource(raster), 0));
  EXPECT_EQ(LiveBlocks(), blocks);
  Unlock(raster);
  EXPECT_EQ(State(raster), 0);
  // Unsupported types, and a raster without a resource.
  const uint32_t bare = BareRaster(16, 16);
  RasterAt(bare).type() = 3;
  const uint32_t out = Allocate(4);
  // The device function is called directly, with an out word of the test's own, so its result and
  // error are seen without the engine's lock around them.
  EXPECT_EQ(CallNamed("game::DeviceRasterLock", {out, bare, 2}), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x8000000E}));
  EXPECT_EQ(CallNamed("game::DeviceRasterUnlock", {0, bare, 0}), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000011}));
  RasterAt(bare).type() = 0;
  const size_t locks = texture_locks.size();
  EXPECT_EQ(CallNamed("game::DeviceRasterLock", {out, bare, 2}), 0u);
  // The missing resource is noticed before the library is called.
  EXPECT_EQ(texture_locks.size(), locks);
  Destroy(raster);
}

TEST_F(DeviceRasters, DeviceRasterUnlockRegeneratesAfterALevel0Write) {
  struct Case {
    const char* what;
    uint32_t format, level, mode;
    size_t generations;
  };
  // 0x95 is 0x80 for mip levels, 0x10 for regeneration and code 5. A write, raw or not, must reach
  // level 0 of such a texture to run the generator.
  const Case cases[] = {
      {"a write of level 0", 0x95, 0, 1, 1},     {"a read and write of level 0", 0x95, 0, 3, 1},
      {"a read of level 0", 0x95, 0, 2, 0},      {"a write of level 1", 0x95, 1, 1, 0},
      {"a raw write of level 0", 0x95, 0, 9, 1}, {"without the regenerate bit", 0x85, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    generations.clear();
    const uint32_t raster = NewRaster(32, 32, 0, Flags(kTexture, c.format) | kMips);
    ASSERT_NE(raster, 0u);
    ASSERT_NE(Lock(raster, c.level, c.mode), 0u);
    Unlock(raster);
    EXPECT_EQ(generations.size(), c.generations);
    Destroy(raster);
  }
}

// The generator reads level 0 through its own lock: that unlock must find the write given up
// already, or it regenerates again and reads the cleared pixel word.
TEST_F(DeviceRasters, DeviceRasterUnlockGeneratorReadsLevel0) {
  const uint32_t raster = NewRaster(8, 8, 0, Flags(kTexture, 0x95) | kMips);
  ASSERT_NE(raster, 0u);
  std::vector<uint32_t> seen;
  generate = [&](Env& g, uint32_t r) -> uint32_t {
    // Stops the recursion should the unlock inside this function start the generator again; the
    // count checked at the end then shows it.
    if (generations.size() > 1) return 0;  // re-entered
    // By the time the generator runs, the state bits and the level of the outer lock must be gone.
    EXPECT_EQ(State(r), 0);
    EXPECT_EQ(ExtOf(r).locked_level(), 255);
    const uint32_t pixels = Lock(r, 0, 2);
    if (pixels == 0) return 0;
    // 8 x 8 texels of 4 bytes fill their rows without gaps, so one index runs through the whole
    // level.
    for (uint32_t i = 0; i < 64; ++i) seen.push_back(g.Load<u32>(pixels + 4 * i));
    Unlock(r);
    return 1;
  };
  const uint32_t pixels = Lock(raster, 0, 1);
  ASSERT_NE(pixels, 0u);
  for (uint32_t i = 0; i < 64; ++i) env().Store<u32>(pixels + 4 * i, 500 + i);
  Unlock(raster);
  EXPECT_EQ(generations.size(), 1u);
  ASSERT_EQ(seen.size(), 64u);
  // The values come back in linear order, which shows that the write had been swizzled into the
  // level before the generator read it.
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(seen[i], 500 + i);
  Destroy(raster);
}

TEST_F(DeviceRasters, DeviceRasterLockPalette) {
  const uint32_t raster = NewRaster(16, 16, 0, Flags(kTexture, 0x24));
  ASSERT_NE(raster, 0u);
  const uint32_t palette = ExtOf(raster).palette();
  // 256 entries of 4 bytes.
  EXPECT_EQ(SizeOf(palette, 0), 1024u);
  struct Case {
    uint32_t mode, flags;
    uint8_t state;
  };
  // Mode 3 sets both state bits, 0x08 and 0x10, but passes 0 to the library, because a write rules
  // out the read-only flag.
  for (const Case& c : {Case{1, 0x00, 0x10}, Case{2, 0x80, 0x08}, Case{3, 0x00, 0x18}}) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(CallNamed("game::RasterLockPalette", {raster, c.mode}), LevelOf(palette, 0));
    EXPECT_EQ(palette_locks.back(), (testing::LibraryLock{palette, 0, c.flags}));
    EXPECT_EQ(u32{RasterAt(raster).palette()}, LevelOf(palette, 0));
    EXPECT_EQ(State(raster), c.state);
    EXPECT_EQ(CallNamed("game::RasterUnlockPalette", {raster}), raster);
    EXPECT_EQ(State(raster), 0);
    EXPECT_EQ(u32{RasterAt(raster).palette()}, 0u);
  }
  // A 4-bit palette has 16 entries.
  const uint32_t small = NewRaster(16, 16, 0, Flags(0, 0x44));
  ASSERT_NE(small, 0u);
  // 16 entries of 4 bytes.
  EXPECT_EQ(SizeOf(ExtOf(small).palette(), 0), 64u);
  // Surfaces have none.
  const uint32_t surface = NewRaster(32, 16, 0, 1);
  ASSERT_NE(surface, 0u);
  EXPECT_EQ(CallNamed("game::RasterLockPalette", {surface, 2}), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x8000000E}));
  // Called directly to see the device function's own refusal and its unlock error.
  EXPECT_EQ(CallNamed("game::DeviceRasterUnlockPalette", {0, surface, 0}), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000011}));
  Destroy(surface);
  Destroy(small);
  Destroy(raster);
}

// A window's own data has no palette: its parent's is locked, with the bits on both.
TEST_F(DeviceRasters, DeviceRasterLockPaletteOfAWindow) {
  const uint32_t parent = NewRaster(32, 32, 0, Flags(kTexture, 0x24));
  ASSERT_NE(parent, 0u);
  const uint32_t window = Window(parent, 4, 4, 8, 8);
  EXPECT_EQ(ExtOf(window).palette(), 0u);
  const uint32_t palette = ExtOf(parent).palette();
  EXPECT_EQ(CallNamed("game::RasterLockPalette", {window, 2}), LevelOf(palette, 0));
  // The state bit is on the parent although the lock was made through the window, and the unlock
  // has to take it away there too.
  EXPECT_EQ(State(parent), 0x08);
  EXPECT_EQ(CallNamed("game::RasterUnlockPalette", {window}), window);
  EXPECT_EQ(State(parent), 0);
  Destroy(window);
  // With neither, FALSE without a library call.
  const uint32_t plain = NewRaster(32, 32, 0, Flags(kTexture, 0x05));
  ASSERT_NE(plain, 0u);
  const size_t locks = palette_locks.size();
  EXPECT_EQ(CallNamed("game::RasterLockPalette", {plain, 2}), 0u);
  // An unpalettised texture is refused without an error and before the library is asked.
  EXPECT_EQ(palette_locks.size(), locks);
  Destroy(plain);
  Destroy(parent);
}

TEST_F(DeviceRasters, DeviceRasterSmallSlots) {
  const uint32_t raster = NewRaster(256, 64, 0, Flags(kTexture, 0x85) | kMips);
  ASSERT_NE(raster, 0u);
  EXPECT_EQ(CallNamed("game::RasterMipLevelCount", {raster}), 9u);
  EXPECT_EQ(CallNamed("game::DeviceRasterSetSampleLevels", {raster, 3}), 1u);
  EXPECT_EQ(ExtOf(raster).sample_levels(), 3);
  const uint32_t texture = Allocate(game::Texture::kSize);
  EXPECT_EQ(CallNamed("game::DeviceTextureSetRaster", {texture, raster, 0}), 1u);
  // The raster is the first word of the texture record.
  EXPECT_EQ(env().Load<u32>(texture), raster);
  Destroy(raster);
}

TEST_F(DeviceRasters, DeviceTextureLockLevel) {
  const uint32_t raster = NewRaster(64, 64, 0, Flags(0, 0x02) | kMips);
  ASSERT_NE(raster, 0u);
  // The function takes the address of a word that holds the texture, so one is planted for it.
  const uint32_t word = Plant<uint32_t>(Resource(raster)).address;
  const uint32_t texels = Allocate(4), pitch = Allocate(4);
  ctx.edx = word;
  ctx.ecx = 0xABCDEF02;  // the level is cl
  // The first stack word is not used. Level 2 of a 64-wide, 16-bit texture is 16 texels across, so
  // the pitch is 32.
  EXPECT_EQ(CallNamed("game::DeviceTextureLockLevel", {0, texels, pitch}), 32u);
  EXPECT_EQ(texture_locks.back(), (testing::LibraryLock{Resource(raster), 2, 0}));
  EXPECT_EQ(env().Load<u32>(texels), LevelOf(Resource(raster), 2));
  EXPECT_EQ(env().Load<u32>(pitch), 32u);
  Destroy(raster);
}

TEST_F(DeviceRasters, DeviceRasterPluginRegister) {
  ASSERT_EQ(CallNamed("game::PluginRegistriesOpen", {}), 1u);
  const Guest<game::PluginRegistry> registry{game::kRasterRegistry};
  // New data goes at the end of the object, so the size before registration is the offset to
  // expect.
  const s32 size_before = env()[registry].object_size();
  EXPECT_EQ(CallNamed("game::DeviceRasterPluginRegister", {}), 1u);
  EXPECT_EQ(env().Load<u32>(game::kRasterDeviceExtOffset), static_cast<uint32_t>(size_before));
  EXPECT_EQ(s32{env()[registry].object_size()}, size_before + 24);
  const game::PluginEntry entry = env()[Guest<game::PluginEntry>{env()[registry].last_entry()}];
  EXPECT_EQ(entry.id(), 0x40Cu);
  EXPECT_EQ(s32{entry.size()}, 24);
  // No functions of its own: the registry's defaults.
  EXPECT_EQ(entry.constructor().Get().address, SymbolNamed("game::PluginDefaultConstructor"));
  EXPECT_EQ(entry.destructor().Get().address, SymbolNamed("game::PluginDefaultDestructor"));
  EXPECT_EQ(entry.copy().Get().address, SymbolNamed("game::PluginDefaultCopy"));
  CallNamed("game::PluginRegistriesClose", {});
}

// A texture made by game::RasterCreate, written at level 2 through game::RasterLock and read
// back; the device level holds the texels swizzled; with the regenerate bit a level-0 write
// runs the generator once.
TEST_F(DeviceRasters, DeviceRasterLockRoundTripThroughTheEngine) {
  // The two flag words differ in the regenerate bit alone.
  for (const uint32_t flags : {0x8504u, 0x9504u}) {
    SCOPED_TRACE(flags);
    generations.clear();
    const uint32_t raster = NewRaster(256, 256, 0, flags);
    ASSERT_NE(raster, 0u);
    EXPECT_EQ(ExtOf(raster).level_count(), 9);
    uint32_t pixels = Lock(raster, 2, 1);
    ASSERT_NE(pixels, 0u);
    // The factor is odd, so no two of the 4096 products are equal modulo 2 to the 32nd, and a
    // misplaced texel is noticed.
    for (uint32_t i = 0; i < 64 * 64; ++i) env().Store<u32>(pixels + 4 * i, i * 2654435761u);
    Unlock(raster);
    pixels = Lock(raster, 2, 2);
    ASSERT_NE(pixels, 0u);
    const uint32_t texels = LevelOf(Resource(raster), 2);
    for (uint32_t y = 0; y < 64; ++y) {
      for (uint32_t x = 0; x < 64; ++x) {
        // The linear index of (x, y) in a row of 64, the same numbering the write loop used.
        const uint32_t value = (y * 64 + x) * 2654435761u;
        ASSERT_EQ(env().Load<u32>(pixels + 256 * y + 4 * x), value);
        ASSERT_EQ(env().Load<u32>(texels + 4 * ((Spread(y) << 1) | Spread(x))), value);
      }
    }
    Unlock(raster);
    // Level 2 was written, and that must not run the generator with either flag word.
    EXPECT_TRUE(generations.empty());
    ASSERT_NE(Lock(raster, 0, 1), 0u);
    Unlock(raster);
    EXPECT_EQ(generations.size(), flags == 0x9504u ? 1u : 0u);
    Destroy(raster);
  }
}

}  // namespace
}  // namespace qv::device_rasters_test
