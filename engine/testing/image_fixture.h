#pragma once
// A guest thread on the game's image: its descriptor, its range committed, image data
// planted from declarative rows, fakes at the faked functions' table addresses (others
// at the test stand-ins), calls checked against the symbol table's shapes with the
// callee-saved registers poisoned, and bodies run under both x87 precision settings.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "runtime/testing/guest_fixture.h"

namespace qv::testing {

constexpr uint32_t kGameCodeStart = 0x11000;
constexpr uint32_t kGameCodeEnd = 0x35DE6C;
static_assert(kGameCodeEnd <= dispatch::kStandInBase, "stand-ins lie above the game's code");

// The game's image descriptor; it has no resume points of its own in tests.
const dispatch::Image& GameImage();

// A value of the image: the bytes at an address.
struct ImageDatum {
  uint32_t address;
  std::vector<uint8_t> bytes;
};
ImageDatum ImageWord(uint32_t address, uint32_t value);
ImageDatum ImageWords(uint32_t address, std::initializer_list<uint32_t> values);

// What every image fixture plants: the error module's offset word holds 0x154, the first
// registration's offset (the engine-globals registry's base size covers the fields to
// +0x150), the error slot there holds no error, the engine-globals registry has that
// base size and no plugin, and the frame, camera, raster, image, texture and dictionary
// registries have their records' base sizes, 164, 392, 52, 28, 88 and 24, and no plugin.
constexpr uint32_t kFrameBaseSize = 164;
constexpr uint32_t kCameraBaseSize = 392;
constexpr uint32_t kRasterBaseSize = 52;
constexpr uint32_t kImageBaseSize = 28;
constexpr uint32_t kTextureBaseSize = 88;
constexpr uint32_t kTexDictBaseSize = 24;
std::span<const ImageDatum> BaseImageData();

class ImageFixture : public GuestFixture {
 protected:
  ImageFixture();
  void SetUp() override;

  void PlantImageData(std::span<const ImageDatum> data);

  // A call at a function's table address with the table's shape.
  CallResult CallSymbol(uint32_t address, const std::vector<uint32_t>& stack_words);

  // The body under the x87 control word 0x27F, then under precision control 0.
  void ForEachPrecision(const std::function<void()>& body);
};

}  // namespace qv::testing
