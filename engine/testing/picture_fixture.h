#pragma once
// The device fixture with the raster and image modules opened at blocks of the engine
// globals, the gamma constants planted (numerator 1, index scale 1/255, byte scale 255,
// addend 0.5). Pixels are planted and read as host byte arrays.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/pictures/image.h"
#include "engine/testing/fake_device.h"

namespace qv::testing {

constexpr uint32_t kImageModuleBlockOffset = 0x200;
constexpr uint32_t kRasterModuleBlockOffset = 0x420;

struct GammaConstants {
  float numerator = 1.0f;
  float index_scale = 1.0f / 255.0f;
  float byte_scale = 255.0f;
  float addend = 0.5f;
};

class PictureFixture : public DeviceFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  game::ImageModule ImageBlock() { return game::ImageModuleBlock(env()); }
  game::RasterModule RasterBlock() {
    return env()[Guest<game::RasterModule>{game::kEngineGlobals + kRasterModuleBlockOffset}];
  }
  game::Image ImageAt(uint32_t image) { return env()[Guest<game::Image>{image}]; }
  game::Raster RasterAt(uint32_t raster) { return env()[Guest<game::Raster>{raster}]; }

  // A new image with pixels through the image module; the rows (width x bytes a pixel each)
  // and the palette, when given, planted.
  uint32_t NewImage(int32_t width, int32_t height, int32_t depth,
                    std::span<const uint8_t> rows = {}, std::span<const uint8_t> palette = {});
  // The image's rows without their padding.
  std::vector<uint8_t> Rows(uint32_t image);
  std::vector<uint8_t> Palette(uint32_t image);
  // The arguments of the standard-function calls of a slot, in order.
  std::vector<std::vector<uint32_t>> SlotCalls(uint32_t slot);
  // The named functions into the device's standard slots, as the device layer fills them.
  void InstallSlots(std::initializer_list<std::pair<uint32_t, const char*>> functions);

  bool close_modules = true;
  // When not 0, rasters carry the device layer's data of this size after their record, at
  // the offset the device keeps in its word.
  uint32_t raster_device_data_size = 0;
};

}  // namespace qv::testing
