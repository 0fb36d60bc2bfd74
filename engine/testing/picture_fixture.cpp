/*
 * Opens the image and raster modules on top of the device fixture, then moves pixels and palettes
 * between host arrays and guest images. Guest rows are stride bytes apart while host rows are
 * packed, so both directions copy row by row. Tests that change close_modules or
 * raster_device_data_size rely on the order here: the size is read once in SetUp, the flag in
 * TearDown.
 */
#include "engine/testing/picture_fixture.h"

#include <bit>
#include <cstring>

#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/testing/image_ledger.h"

namespace qv::testing {

void PictureFixture::SetUp() {
  DeviceFixture::SetUp();
  PlantImageData(LedgerData({game::kGammaExponentNumerator, game::kGammaIndexScale,
                             game::kGammaByteScale, game::kGammaAddend}));
  ASSERT_EQ(CallNamed("game::ImageModuleOpen",
                      {game::kEngineGlobals, kImageModuleBlockOffset, game::ImageModule::kSize}),
            game::kEngineGlobals);
  // This must come before the raster module opens, because the planted words stand for a
  // registration that has already happened. With 16 bytes of device data the registry's first word
  // is kRasterBaseSize + 16, and the data starts at kRasterBaseSize.
  if (raster_device_data_size != 0) {
    // As the device layer's registration leaves them: its data after the raster record.
    const ImageDatum device[] = {
        ImageWords(game::kRasterRegistry,
                   {kRasterBaseSize + raster_device_data_size, kRasterBaseSize, 0, 0, 0, 0}),
        ImageWord(game::kRasterDeviceExtOffset, kRasterBaseSize),
    };
    PlantImageData(device);
  }
  ASSERT_EQ(CallNamed("game::RasterModuleOpen",
                      {game::kEngineGlobals, kRasterModuleBlockOffset, game::RasterModule::kSize}),
            game::kEngineGlobals);
}

// Modules close in the reverse of the order they opened, and before the device fixture goes away.
// A test that closes them itself clears close_modules so they are not closed twice.
void PictureFixture::TearDown() {
  if (close_modules) {
    CallNamed("game::RasterModuleClose",
              {game::kEngineGlobals, kRasterModuleBlockOffset, game::RasterModule::kSize});
    CallNamed("game::ImageModuleClose",
              {game::kEngineGlobals, kImageModuleBlockOffset, game::ImageModule::kSize});
  }
  DeviceFixture::TearDown();
}

uint32_t PictureFixture::NewImage(int32_t width, int32_t height, int32_t depth,
                                  std::span<const uint8_t> rows, std::span<const uint8_t> palette) {
  const uint32_t image = CallNamed(
      "game::ImageCreate",
      {static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(depth)});
  EXPECT_NE(image, 0u);
  EXPECT_EQ(CallNamed("game::ImageAllocatePixels", {image}), image);
  const game::Image i = ImageAt(image);
  // Depth 32 takes four bytes a pixel, every other depth one, so a 4-bit image is passed one index
  // per byte. The rows span must hold height times this many bytes; an empty span leaves the
  // pixels as allocated.
  const uint32_t row = static_cast<uint32_t>(width) * (depth == 32 ? 4 : 1);
  for (size_t y = 0; !rows.empty() && y < static_cast<size_t>(height); ++y) {
    std::memcpy(mem + i.pixels() + y * static_cast<uint32_t>(s32{i.stride()}),
                rows.data() + y * row, row);
  }
  // The whole span is copied, so it must not be longer than the image's palette.
  if (!palette.empty()) std::memcpy(mem + i.palette(), palette.data(), palette.size());
  return image;
}

std::vector<uint8_t> PictureFixture::Rows(uint32_t image) {
  const game::Image i = ImageAt(image);
  const uint32_t row = static_cast<uint32_t>(s32{i.width()}) * (s32{i.depth()} == 32 ? 4 : 1);
  std::vector<uint8_t> bytes;
  for (uint32_t y = 0; y < static_cast<uint32_t>(s32{i.height()}); ++y) {
    const uint8_t* at = mem + i.pixels() + y * static_cast<uint32_t>(s32{i.stride()});
    bytes.insert(bytes.end(), at, at + row);
  }
  return bytes;
}

std::vector<uint8_t> PictureFixture::Palette(uint32_t image) {
  const game::Image i = ImageAt(image);
  if (i.palette() == 0) return {};
  // Four bytes an entry, 2^depth entries: 64 bytes at depth 4, 1024 at depth 8.
  return GuestBytes(i.palette(), 4u << s32{i.depth()});
}

// Calls are matched by the exact name "standard N", so slot 1 does not pick up slot 10. A slot
// that was not called gives an empty list.
std::vector<std::vector<uint32_t>> PictureFixture::SlotCalls(uint32_t slot) {
  std::vector<std::vector<uint32_t>> calls;
  const std::string name = "standard " + std::to_string(slot);
  for (const DeviceCallSeen& call : Calls()) {
    if (call.function == name) calls.push_back(call.arguments);
  }
  return calls;
}

// Only the listed slots are written; the others keep what they had.
void PictureFixture::InstallSlots(
    std::initializer_list<std::pair<uint32_t, const char*>> functions) {
  const game::DeviceStandardFunctions slots = game::EngineStandardFunctions(env());
  for (const auto& [slot, name] : functions) slots.slot()[slot] = {SymbolNamed(name)};
}

}  // namespace qv::testing
