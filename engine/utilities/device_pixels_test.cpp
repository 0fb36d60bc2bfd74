/*
 * Checks the conversions between RGBA bytes and device pixel values against tables of expected
 * numbers. One fixture, under three suite names, plants inputs and output words in emulated
 * memory, calls the standard functions by name and asks the selectors for a routine by format.
 * Formats accepted by both must give the same answer both ways, while refused ones must return 0,
 * record an error and leave the output word alone.
 */
#include "engine/utilities/device_pixels.h"

#include <array>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include "engine/testing/engine_fixture.h"
#include "symbols/engine/utilities.h"

namespace qv::device_pixels_test {
namespace {

using Colour = std::array<uint8_t, 4>;
using Error = std::pair<uint32_t, uint32_t>;
constexpr Error kNoError{0, 0x80000000};
constexpr Error kRefused{0, 0x8000000D};
// Planted in output words before a call, so a function that returns without writing shows up as
// this value; no expected result in the tables equals it.
constexpr uint32_t kUntouched = 0xA5A5A5A5;

class PixelFormats : public testing::EngineFixture {
 protected:
  // Inside the fixture this method hides the alias of the same name, which is why the type is
  // spelled with its namespace here and in the tests.
  uint32_t Colour(const device_pixels_test::Colour& c) { return PlantBytes(c.data(), 4); }
  device_pixels_test::Colour ColourAt(uint32_t at) {
    device_pixels_test::Colour c;
    std::memcpy(c.data(), mem + at, 4);
    return c;
  }
  // The selectors take the format in eax and nothing on the stack; the routine's address, or 0 for
  // a refusal, comes back in eax.
  uint32_t Selector(const char* name, uint32_t format) {
    ctx.eax = format;
    return CallSymbol(SymbolNamed(name), {}).eax;
  }
};

using DevicePixelFromRgba = PixelFormats;
using DeviceRgbaFromPixel = PixelFormats;
using PixelPackerForFormat = PixelFormats;

// For 0x200 the colour {0x87, 0x46, 0x2B} drops to 16, 17 and 5 and packs as 16 << 11 | 17 << 5 |
// 5 = 0x8225; 0xA00 keeps only five bits of green, 8, and gives 0x4105.
struct PackCase {
  uint32_t format;
  device_pixels_test::Colour colour;
  uint32_t value;
};

// Through slot 2 and, for the formats the selector accepts, through the routine it hands out.
TEST_F(DevicePixelFromRgba, PacksEveryFormatAsTheRoutineOfItsCode) {
  const device_pixels_test::Colour white{255, 255, 255, 255};
  const PackCase cases[] = {
      {0x100, white, 0xFFFF},
      {0x200, white, 0xFFFF},
      {0x300, white, 0xFFFF},
      {0xA00, white, 0x7FFF},
      {0x400, white, 255},
      {0x500, white, 0xFFFFFFFF},
      {0x600, white, 0xFFFFFFFF},
      {0x000, white, 0xFFFFFFFF},
      {0x100, {0, 0, 0, 127}, 0},
      {0x100, {0, 0, 0, 128}, 0x8000},
      {0x400, {255, 0, 0, 0}, 76},
      {0x400, {0, 255, 0, 0}, 150},
      {0x400, {0, 0, 255, 0}, 28},
      {0x200, {0x87, 0x46, 0x2B, 9}, 0x8225},
      {0xA00, {0x87, 0x46, 0x2B, 9}, 0x4105},
      {0x300, {0x12, 0x34, 0x56, 0x78}, 0x7135},
      {0x100, {0x87, 0x46, 0x2B, 0xFF}, 0xC105},
      {0x500, {0x11, 0x22, 0x33, 0x44}, 0x44112233},
      {0x600, {0x11, 0x22, 0x33, 0x00}, 0xFF112233},
      // Bits outside 0xF00 (palette, mip levels) leave the conversion as it is.
      {0xE200, {0x87, 0x46, 0x2B, 9}, 0x8225},
      {0x12500, {0x11, 0x22, 0x33, 0x44}, 0x44112233},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.format);
    const uint32_t colour = Colour(c.colour);
    const uint32_t out = Plant<uint32_t>(kUntouched).address;
    EXPECT_EQ(CallNamed("game::DevicePixelFromRgba", {out, colour, c.format}), 1u);
    EXPECT_EQ(env().Load<u32>(out), c.value);
    // Asking the selector for code 0 would record an error and break the check after the loop.
    if ((c.format & 0xF00) == 0) continue;
    const uint32_t routine = Selector("game::PixelPackerForFormat", c.format);
    ASSERT_NE(routine, 0u);
    // The packer routine returns the value in eax, unlike the standard function, which writes it
    // through a pointer and returns 1.
    EXPECT_EQ(CallSymbol(routine, {colour}).eax, c.value);
  }
  EXPECT_EQ(TakeError(), kNoError);
}

struct UnpackCase {
  uint32_t format;
  uint32_t value;
  device_pixels_test::Colour colour;
};

// 0x8225 splits into 16, 17 and 5, which are shifted up to 0x80, 0x44 and 0x28, so a round trip
// from 0x87, 0x46, 0x2B loses the low bits.
TEST_F(DeviceRgbaFromPixel, UnpacksWithTheLowBitsOfWidenedChannelsZero) {
  const UnpackCase cases[] = {
      {0x100, 0x8000, {0, 0, 0, 255}},
      {0x100, 0x7FFF, {248, 248, 248, 0}},
      {0x200, 0xFFFF, {248, 252, 248, 255}},
      {0x200, 0x8225, {0x80, 0x44, 0x28, 255}},
      {0x300, 0xFFFF, {240, 240, 240, 240}},
      {0x300, 0x7135, {0x10, 0x30, 0x50, 0x70}},
      {0x500, 0x44112233, {0x11, 0x22, 0x33, 0x44}},
      {0x000, 0x44112233, {0x11, 0x22, 0x33, 0x44}},
      {0x600, 0x44112233, {0x11, 0x22, 0x33, 255}},
      {0xA00, 0x7FFF, {248, 248, 248, 255}},
      {0xA00, 0x8000, {0, 0, 0, 255}},
      {0x6200, 0xFFFF, {248, 252, 248, 255}},
  };
  for (const UnpackCase& c : cases) {
    SCOPED_TRACE(c.format);
    const uint32_t value = Plant<uint32_t>(c.value).address;
    const uint32_t out = Plant<uint32_t>(kUntouched).address;
    EXPECT_EQ(CallNamed("game::DeviceRgbaFromPixel", {out, value, c.format}), 1u);
    EXPECT_EQ(ColourAt(out), c.colour);
    if ((c.format & 0xF00) == 0) continue;
    const uint32_t routine = Selector("game::PixelUnpackerForFormat", c.format);
    ASSERT_NE(routine, 0u);
    // The routine takes the pixel itself, not its address, and gets a fresh output word so that
    // the earlier result cannot pass for its own.
    const uint32_t routine_out = Plant<uint32_t>(kUntouched).address;
    CallSymbol(routine, {routine_out, c.value});
    EXPECT_EQ(ColourAt(routine_out), c.colour);
  }
  // Luminance reads only the low byte of the value; its routine takes the value whole.
  const uint32_t value = Plant<uint32_t>(0xABCD1234).address;
  const uint32_t out = Plant<uint32_t>(kUntouched).address;
  EXPECT_EQ(CallNamed("game::DeviceRgbaFromPixel", {out, value, 0x400}), 1u);
  EXPECT_EQ(ColourAt(out), (device_pixels_test::Colour{0x34, 0x34, 0x34, 255}));
  EXPECT_EQ(TakeError(), kNoError);
}

// Code 0 is the standard functions' default but no routine's; 0x900 unpacks as 8888 and
// nothing else takes it; the other codes are refused everywhere, with nothing written.
TEST_F(PixelPackerForFormat, SelectorsAndStandardFunctionsRefuseTheCodesTheyDoNotName) {
  const uint32_t colour = Colour({1, 2, 3, 4});
  const uint32_t value = Plant<uint32_t>(0x44112233).address;
  const uint32_t unpack8888 = sym::game::UnpackPixel8888.address;
  EXPECT_EQ(Selector("game::PixelUnpackerForFormat", 0x900), unpack8888);
  EXPECT_EQ(Selector("game::PixelUnpackerForFormat", 0x8900), unpack8888);
  EXPECT_EQ(TakeError(), kNoError);
  // 0x900 is left out here since the unpacker selector accepts it; its packer side is checked on
  // its own below.
  for (const uint32_t format : {0x000u, 0x700u, 0x800u, 0xB00u, 0xF00u}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(Selector("game::PixelPackerForFormat", format), 0u);
    EXPECT_EQ(TakeError(), kRefused);
    EXPECT_EQ(Selector("game::PixelUnpackerForFormat", format), 0u);
    EXPECT_EQ(TakeError(), kRefused);
  }
  EXPECT_EQ(Selector("game::PixelPackerForFormat", 0x900), 0u);
  EXPECT_EQ(TakeError(), kRefused);
  // Code 0 is absent because the standard functions accept it, and 0xCC00 masks to the refused
  // code 0xC00.
  for (const uint32_t format : {0x700u, 0x800u, 0x900u, 0xB00u, 0xCC00u}) {
    SCOPED_TRACE(format);
    const uint32_t out = Plant<uint32_t>(kUntouched).address;
    EXPECT_EQ(CallNamed("game::DevicePixelFromRgba", {out, colour, format}), 0u);
    EXPECT_EQ(TakeError(), kRefused);
    EXPECT_EQ(CallNamed("game::DeviceRgbaFromPixel", {out, value, format}), 0u);
    EXPECT_EQ(TakeError(), kRefused);
    // Checked after both calls, so neither direction may have written.
    EXPECT_EQ(env().Load<u32>(out), kUntouched);
  }
}

}  // namespace
}  // namespace qv::device_pixels_test
