#pragma once
// The picture fixture with the device's raster functions in the fake device's standard
// slots (4, 5, 8, 12, 15, 16, 23, 24, 28, as the device layer fills them) over fakes of the
// console library's workers, which keep their resources on the hook fixture's heap:
// textures with per-level texels whose pitches follow the planted depths, depth and colour
// surfaces, palettes of 256 or 16 entries; releases are counted and each worker can be told
// to refuse. Planted: the format table (distinct device formats, depths and alpha bytes as
// the format names imply), the depth-surface formats, the device globals (a 640 x 480
// display of console format 0x12, 32-bit depth) and a mip-level generator that records.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/pipelines/device_rasters.h"
#include "engine/testing/picture_fixture.h"

namespace qv::testing {

constexpr uint32_t kBackBufferSurface = 0x0B0B0000;
constexpr uint32_t kAutoDepthSurface = 0x0D0D0000;
constexpr int32_t kDisplayWidth = 640;
constexpr int32_t kDisplayHeight = 480;
constexpr uint32_t kTextureModuleBlock = 0x4A0;

// The planted device formats: swizzled 0x100 + code, linear 0x200 + code, z-buffer surfaces
// 0x300 + code.
constexpr uint32_t SwizzledFormat(uint32_t code) {
  return 0x100 + code;
}
constexpr uint32_t LinearFormat(uint32_t code) {
  return 0x200 + code;
}
constexpr uint32_t DepthSurfaceFormat(uint32_t code) {
  return 0x300 + code;
}
// The planted depth and has-alpha bytes of a format code.
uint8_t PlantedDepth(uint32_t code);
uint8_t PlantedAlpha(uint32_t code);

struct TextureMade {
  uint32_t width, height, depth, levels, usage, format, type;
  friend bool operator==(const TextureMade&, const TextureMade&) = default;
};
struct SurfaceMade {
  uint32_t width, height, usage, format;
  friend bool operator==(const SurfaceMade&, const SurfaceMade&) = default;
};
// A lock the library was asked for: the resource, the level (0 for surfaces) and flags.
struct LibraryLock {
  uint32_t resource, level, flags;
  friend bool operator==(const LibraryLock&, const LibraryLock&) = default;
};

class RasterDeviceFixture : public PictureFixture {
 protected:
  RasterDeviceFixture();
  void SetUp() override;
  void TearDown() override;

  // The device's raster functions into the fake device's slots.
  void InstallRasterSlots();
  // A raster through game::RasterCreate; 0 when refused.
  uint32_t NewRaster(int32_t width, int32_t height, int32_t depth, uint32_t flags);
  game::RasterDeviceExt ExtOf(uint32_t raster) { return game::RasterDeviceExtOf(env(), raster); }

  // A resource's storage: a texture level's texels, a surface's pixels, a palette's entries.
  uint32_t LevelOf(uint32_t resource, uint32_t level) const;
  int32_t PitchOf(uint32_t resource, uint32_t level) const;
  uint32_t SizeOf(uint32_t resource, uint32_t level) const;
  uint32_t Releases(uint32_t resource) const;
  uint32_t LastResource() const { return next_resource_; }
  bool Live(uint32_t resource) const { return resources_.count(resource) != 0; }

  // Refusals of the workers.
  bool refuse_texture = false;
  bool refuse_surface = false;
  bool refuse_palette = false;
  // What the workers and the stage-0 hook were asked.
  std::vector<TextureMade> textures_made;
  std::vector<SurfaceMade> surfaces_made;
  std::vector<uint32_t> palettes_made;  // size codes
  std::vector<LibraryLock> texture_locks, surface_locks, palette_locks;
  std::vector<uint32_t> stage0_forgets;
  std::vector<uint32_t> released;          // in order
  std::vector<size_t> released_at_forget;  // how many were released at each forget
  // The mip-level generator: each call's raster, and what it then does.
  std::vector<uint32_t> generations;
  std::function<uint32_t(Env&, uint32_t raster)> generate;

 private:
  struct Resource {
    std::vector<uint32_t> levels;  // guest addresses
    std::vector<int32_t> pitches;
    std::vector<uint32_t> sizes;
  };
  uint32_t Make(const std::vector<uint32_t>& sizes, const std::vector<int32_t>& pitches);
  u32 CreateTexture(Env& g, u32 width, u32 height, u32 depth, u32 levels, u32 usage, u32 format,
                    u32 type);
  u32 TextureLockRect(Env& g, u32 texture, u32 level, u32 rect, u32 area, u32 flags);
  u32 ResourceRelease(Env& g, u32 resource);
  u32 CreatePalette(Env& g, u32 size_code);
  u32 CreateImageSurface(Env& g, u32 width, u32 height, u32 usage, u32 format);
  u32 SurfaceLockRect(Env& g, u32 surface, u32 rect, u32 area, u32 flags);
  u32 PaletteLock(Env& g, u32 palette, u32 flags);
  void Stage0Forget(u32 raster);
  u32 Generate(Env& g, u32 raster, u32 word);

  std::map<uint32_t, Resource> resources_;
  uint32_t next_resource_ = 0x0E000000;
};

}  // namespace qv::testing
