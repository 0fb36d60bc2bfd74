/*
 * Plays the graphics device for the raster code, with textures, surfaces and palettes backed by
 * blocks of the engine's heap. SetUp plants the format tables and display globals, then fakes the
 * SDK calls. Creation calls go through Make, which files the blocks under a new handle; locks look
 * the handle up, and a release frees the blocks and drops the entry. Calls are recorded before
 * they are answered, so refused creations and repeated releases can be counted too.
 */
#include "engine/testing/raster_device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/pictures/textures.h"
#include "engine/pipelines/device_globals.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/pipelines.h"
#include "symbols/image.h"

namespace qv::testing {
namespace {

constexpr uint32_t kFormatCodes = 11;
constexpr uint32_t kDepthFormatCodes = 16;

uint32_t HeapBlock(Env& g, uint32_t size) {
  // A request for 0 bytes still asks for 4, so an empty level gets a block of its own. Only the
  // size asked for is cleared.
  const uint32_t block = g.Call(game::EngineMemory(g).allocate(), std::max<uint32_t>(size, 4));
  if (block != 0) std::memset(g.mem + block, 0, size);
  return block;
}

// The texel depth of a device format the fixture planted; 32 for any other.
uint32_t DepthOfDeviceFormat(uint32_t format) {
  if (format == game::kPalettisedDeviceFormat) return 8;
  // The low byte is the format code and the bits above it tell the planted tables apart: 0x102 is
  // code 2, so 16 bits, while 0x1FF is out of range and falls through to 32.
  if (format >= 0x100 && format < 0x400 && (format & 0xFF) < kDepthFormatCodes) {
    return PlantedDepth(format & 0xFF);
  }
  return 32;
}

}  // namespace

uint8_t PlantedDepth(uint32_t code) {
  switch (code) {
    case 1:   // 1555
    case 2:   // 565
    case 3:   // 4444
    case 7:   // 16-bit z
    case 10:  // 555
      return 16;
    case 4:  // luminance 8
      return 8;
    default:
      return 32;
  }
}

uint8_t PlantedAlpha(uint32_t code) {
  // Codes 1, 3 and 5 carry alpha; the others, unknown codes included, answer 0.
  return code == 1 || code == 3 || code == 5 ? 1 : 0;
}

RasterDeviceFixture::RasterDeviceFixture() {
  // Set in the constructor, so the size is already in place when SetUp runs.
  raster_device_data_size = game::RasterDeviceExt::kSize;
}

void RasterDeviceFixture::SetUp() {
  // The base set-up must run first: the tables, globals and heap blocks below all go into the
  // guest memory it prepares.
  PictureFixture::SetUp();
  for (uint32_t group = 0; group < 2; ++group) {
    for (uint32_t code = 0; code < kFormatCodes; ++code) {
      const uint32_t at =
          game::kRasterFormatTable + game::kRasterFormatGroupSize * group + 8 * code;
      // Filler in the entry's last two bytes, so code that did take them in would get a value that
      // stands out.
      mem[at + 6] = mem[at + 7] = 0xEE;  // not read
      const game::RasterFormatEntry e = env()[Guest<game::RasterFormatEntry>{at}];
      // The two groups give the same code different device formats, so a test can tell which group
      // a raster's format came from.
      e.device_format() = group == 0 ? SwizzledFormat(code) : LinearFormat(code);
      e.depth() = PlantedDepth(code);
      e.has_alpha() = PlantedAlpha(code);
    }
  }
  for (uint32_t code = 0; code < kDepthFormatCodes; ++code) {
    env().Store<u32>(game::kDepthSurfaceFormats + 4 * code, DepthSurfaceFormat(code));
  }
  const game::DeviceGlobals d = game::DeviceGlobalsOf(env());
  d.back_buffer() = kBackBufferSurface;
  d.auto_depth_surface() = kAutoDepthSurface;
  d.depth_bits() = 32;
  d.mode_bits() = 32;
  d.mode_width() = kDisplayWidth;
  d.mode_height() = kDisplayHeight;
  d.mode_format() = 0x12;
  const uint32_t pitch = 4 * kDisplayWidth;
  // These two surfaces exist without a creation call. Entering them under their fixed handles lets
  // the lock and release fakes treat them like the ones Make files.
  for (const uint32_t surface : {kBackBufferSurface, kAutoDepthSurface}) {
    Env g = env();
    resources_[surface] = {{HeapBlock(g, pitch * kDisplayHeight)},
                           {static_cast<int32_t>(pitch)},
                           {pitch * kDisplayHeight}};
  }
  env().Store<u32>(game::kTextureModuleOffset, kTextureModuleBlock);
  {
    FakeBatch batch(*this);
    // The SDK entry points are stdcall, where the called function removes its arguments; a fake
    // with another convention would leave the guest stack off by their size.
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkDeviceCreateTexture.address,
                                       &RasterDeviceFixture::CreateTexture);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkTextureLockRect.address,
                                       &RasterDeviceFixture::TextureLockRect);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkResourceRelease.address,
                                       &RasterDeviceFixture::ResourceRelease);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkCreatePalette.address,
                                       &RasterDeviceFixture::CreatePalette);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkCreateImageSurface.address,
                                       &RasterDeviceFixture::CreateImageSurface);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkSurfaceLockRect.address,
                                       &RasterDeviceFixture::SurfaceLockRect);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkPaletteLock.address,
                                       &RasterDeviceFixture::PaletteLock);
    FakeMethodAt(sym::game::Stage0RasterForget.address, &RasterDeviceFixture::Stage0Forget);
    game::TextureModuleBlock(env()).generator() = {FakeMethod(&RasterDeviceFixture::Generate)};
  }
  InstallRasterSlots();
}

void RasterDeviceFixture::TearDown() {
  Env g = env();
  for (const auto& [handle, resource] : resources_) {
    // Only blocks still held are freed here, since ResourceRelease drops its entry when it frees.
    // This has to happen while the guest heap is still up, so before the base's TearDown.
    for (const uint32_t block : resource.levels) g.Call(game::EngineMemory(g).free(), block);
  }
  resources_.clear();
  PictureFixture::TearDown();
}

void RasterDeviceFixture::InstallRasterSlots() {
  // Puts the guest's device functions into the numbered slots, so raster calls made through the
  // slots run guest code down to the faked SDK calls.
  InstallSlots({
      {4, "game::DeviceRasterCreate"},
      {5, "game::DeviceRasterDestroy"},
      {8, "game::DeviceTextureSetRaster"},
      {12, "game::DeviceRasterSubRaster"},
      {15, "game::DeviceRasterLock"},
      {16, "game::DeviceRasterUnlock"},
      {23, "game::DeviceRasterLockPalette"},
      {24, "game::DeviceRasterUnlockPalette"},
      {28, "game::DeviceRasterMipLevelCount"},
  });
}

uint32_t RasterDeviceFixture::NewRaster(int32_t width, int32_t height, int32_t depth,
                                        uint32_t flags) {
  return CallNamed("game::RasterCreate",
                   {static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                    static_cast<uint32_t>(depth), flags});
}

uint32_t RasterDeviceFixture::LevelOf(uint32_t resource, uint32_t level) const {
  // A handle that was released or never made, or a level out of range, throws std::out_of_range
  // instead of giving a stale address. The lock fakes rely on this as well.
  return resources_.at(resource).levels.at(level);
}

int32_t RasterDeviceFixture::PitchOf(uint32_t resource, uint32_t level) const {
  return resources_.at(resource).pitches.at(level);
}

uint32_t RasterDeviceFixture::SizeOf(uint32_t resource, uint32_t level) const {
  return resources_.at(resource).sizes.at(level);
}

uint32_t RasterDeviceFixture::Releases(uint32_t resource) const {
  // Counts calls, not live resources: a handle released twice gives 2, though its blocks were
  // freed once.
  return static_cast<uint32_t>(std::count(released.begin(), released.end(), resource));
}

uint32_t RasterDeviceFixture::Make(const std::vector<uint32_t>& sizes,
                                   const std::vector<int32_t>& pitches) {
  Env g = env();
  Resource resource{{}, pitches, sizes};
  // Sizes and pitches need one entry a level, as the lookups use the same index for both and for
  // the blocks.
  for (const uint32_t size : sizes) resource.levels.push_back(HeapBlock(g, size));
  // Handles move up by 0x10 and aren't reused after a release, so an entry in the released list
  // keeps pointing to one resource.
  next_resource_ += 0x10;
  resources_[next_resource_] = resource;
  return next_resource_;
}

u32 RasterDeviceFixture::CreateTexture(Env&, u32 width, u32 height, u32 depth, u32 levels,
                                       u32 usage, u32 format, u32 type) {
  textures_made.push_back({width, height, depth, levels, usage, format, type});
  if (refuse_texture) return 0;
  std::vector<uint32_t> sizes;
  std::vector<int32_t> pitches;
  // Asking for 0 levels makes one. Each further level halves both sides, down to 1: an 8 by 2
  // texture of 16 bits has pitches 16, 8 and 4 and sizes 32, 8 and 4.
  for (uint32_t level = 0; level < std::max<uint32_t>(levels, 1); ++level) {
    const uint32_t w = std::max<uint32_t>(width >> level, 1);
    const uint32_t h = std::max<uint32_t>(height >> level, 1);
    const uint32_t pitch = std::max<uint32_t>(w * DepthOfDeviceFormat(format) / 8, 1);
    pitches.push_back(static_cast<int32_t>(pitch));
    sizes.push_back(pitch * h);
  }
  return Make(sizes, pitches);
}

u32 RasterDeviceFixture::TextureLockRect(Env& g, u32 texture, u32 level, u32 rect, u32, u32 flags) {
  texture_locks.push_back({texture, level, flags});
  const game::LockedRect r = g[Guest<game::LockedRect>{rect}];
  // The rectangle asked for is ignored: the answer is the start of the whole level.
  r.pitch() = PitchOf(texture, level);
  r.bits() = LevelOf(texture, level);
  return 0;
}

u32 RasterDeviceFixture::ResourceRelease(Env& g, u32 resource) {
  released.push_back(resource);
  const auto found = resources_.find(resource);
  // An unknown handle is recorded but frees nothing. There is no reference count, so the first
  // release of a known one ends it.
  if (found == resources_.end()) return 0;
  for (const uint32_t block : found->second.levels) g.Call(game::EngineMemory(g).free(), block);
  resources_.erase(found);
  return 0;
}

u32 RasterDeviceFixture::CreatePalette(Env&, u32 size_code) {
  palettes_made.push_back(size_code);
  if (refuse_palette) return 0;
  // Four bytes an entry: code 3 makes 16 entries in 64 bytes, any other code 256 entries in 1024.
  const uint32_t bytes = 4 * (size_code == 3 ? 16 : 256);
  return Make({bytes}, {static_cast<int32_t>(bytes)});
}

u32 RasterDeviceFixture::CreateImageSurface(Env&, u32 width, u32 height, u32 usage, u32 format) {
  surfaces_made.push_back({width, height, usage, format});
  if (refuse_surface) return 0;
  // The pitch is the row in whole bytes with no alignment added: 10 texels of 16 bits give 20.
  const uint32_t pitch = std::max<uint32_t>(width * DepthOfDeviceFormat(format) / 8, 1);
  return Make({pitch * std::max<uint32_t>(height, 1)}, {static_cast<int32_t>(pitch)});
}

u32 RasterDeviceFixture::SurfaceLockRect(Env& g, u32 surface, u32 rect, u32, u32 flags) {
  // A surface has one level, so 0 is recorded in the level's place and the entry has the same
  // shape as a texture lock's.
  surface_locks.push_back({surface, 0, flags});
  const game::LockedRect r = g[Guest<game::LockedRect>{rect}];
  r.pitch() = PitchOf(surface, 0);
  r.bits() = LevelOf(surface, 0);
  return 0;
}

u32 RasterDeviceFixture::PaletteLock(Env&, u32 palette, u32 flags) {
  palette_locks.push_back({palette, 0, flags});
  // The address is the return value itself, unlike the other locks, which fill in a record.
  return LevelOf(palette, 0);
}

void RasterDeviceFixture::Stage0Forget(u32 raster) {
  stage0_forgets.push_back(raster);
  // Keeps how many releases had happened by then, so a test can check the order: 0 here and a
  // release afterwards means the raster was forgotten first.
  released_at_forget.push_back(released.size());
}

u32 RasterDeviceFixture::Generate(Env& g, u32 raster, u32) {
  generations.push_back(raster);
  // A test may supply its own generator; without one the answer is 1 and the raster is left
  // untouched.
  return generate ? generate(g, raster) : 1;
}

}  // namespace qv::testing
