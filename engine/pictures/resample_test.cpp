/*
 * Checks the resampler against small pictures with known means and against a host version of the
 * same filter. The fixture plants the scale constants in guest memory and replaces the image
 * module's functions with fakes that allocate from the hook heap. Counters in the fakes refuse a
 * chosen create or pixel allocation and track how many images are alive. Direct calls to the two
 * sampling functions go through helpers that load the registers they expect.
 */
#include "engine/pictures/resample.h"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/hook_fixture.h"
#include "engine/testing/host_pictures.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/pictures.h"
#include "symbols/table.h"

namespace qv::resample_test {
namespace {

// Image-module fakes over the hook heap; the nth create can be refused.
class Resampling : public testing::HookFixture {
 protected:
  void SetUp() override {
    HookFixture::SetUp();
    PlantImageData(testing::BaseImageData());
    const testing::ResampleScales s;
    // The constants are planted as raw words, so each float is passed by its bit pattern and not
    // converted to an integer.
    const testing::ImageDatum constants[] = {
        testing::ImageWord(game::kPaletteChannelScale, std::bit_cast<uint32_t>(s.channel)),
        testing::ImageWord(game::kResampleFixedToFloat, std::bit_cast<uint32_t>(s.fixed_to_float)),
        testing::ImageWord(game::kResampleFloatToFixed, std::bit_cast<uint32_t>(s.float_to_fixed)),
        testing::ImageWord(game::kResampleNumerator, std::bit_cast<uint32_t>(s.numerator)),
        testing::ImageWord(game::kResampleOutputScale, std::bit_cast<uint32_t>(s.out_scale)),
        testing::ImageWord(game::kResampleOutputBias, std::bit_cast<uint32_t>(s.out_bias)),
    };
    PlantImageData(constants);
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::ImageCreate.address, &Resampling::Create);
    FakeMethodAt(sym::game::ImageAllocatePixels.address, &Resampling::AllocatePixels);
    FakeMethodAt(sym::game::ImageFreePixels.address, &Resampling::FreePixels);
    FakeMethodAt(sym::game::ImageCopy.address, &Resampling::Copy);
    FakeMethodAt(sym::game::ImageDestroy.address, &Resampling::Destroy);
  }

  u32 Create(Env& g, s32 width, s32 height, s32 depth) {
    // The count rises before the comparison, so 1 refuses the first create and 0 refuses none. A
    // refused create leaves live untouched.
    if (++creates == refused_create) return 0;
    const u32 image = g.Call(game::EngineMemory(g).allocate(), u32{game::Image::kSize});
    const game::Image r = g[Guest<game::Image>{image}];
    r.flags() = 0;
    r.width() = width;
    r.height() = height;
    r.depth() = depth;
    // Four bytes per pixel at depth 32 and one palette index per pixel otherwise, with no padding
    // between rows.
    r.stride() = width * (depth == 32 ? 4 : 1);
    r.pixels() = 0;
    r.palette() = 0;
    ++live;
    return image;
  }
  u32 AllocatePixels(Env& g, u32 image) {
    const game::Image r = g[Guest<game::Image>{image}];
    // Numbered separately from creates, so a test can let an image be made and then refuse its
    // pixels.
    if (++allocations == refused_allocation) return 0;
    r.pixels() =
        g.Call(game::EngineMemory(g).allocate(), static_cast<u32>(r.stride() * r.height()));
    return image;
  }
  u32 FreePixels(Env& g, u32 image) {
    const game::Image r = g[Guest<game::Image>{image}];
    g.Call(game::EngineMemory(g).free(), u32{r.pixels()});
    // Zeroing the pointer keeps Destroy from freeing the same block again.
    r.pixels() = 0;
    return image;
  }
  // Expands 8-bit indices through the palette and carries the gamma bit.
  u32 Copy(Env& g, u32 destination, u32 source) {
    const game::Image d = g[Guest<game::Image>{destination}], s = g[Guest<game::Image>{source}];
    for (s32 y = 0; y < s.height(); ++y) {
      for (s32 x = 0; x < s.width(); ++x) {
        // A palette entry is four bytes, so index 1 reads the word at palette + 4.
        const u8 index = g.Load<u8>(s.pixels() + static_cast<u32>(y * s.stride() + x));
        g.Store<u32>(d.pixels() + static_cast<u32>(y * d.stride() + 4 * x),
                     g.Load<u32>(s.palette() + 4u * index));
      }
    }
    d.flags() = (d.flags() & ~2u) | (s.flags() & 2u);
    return destination;
  }
  u32 Destroy(Env& g, u32 image) {
    const game::Image r = g[Guest<game::Image>{image}];
    // Frees pixels that are still attached, so an image counts as gone from live only together
    // with its memory.
    if (r.pixels() != 0) g.Call(game::EngineMemory(g).free(), u32{r.pixels()});
    g.Call(game::EngineMemory(g).free(), image);
    --live;
    return 1;
  }

  uint32_t Call(std::string_view name, const std::vector<uint32_t>& words) {
    return CallSymbol(testing::SymbolNamed(name), words).eax;
  }
  // Empty bytes make a destination: pixels of the right size are allocated but not filled, so
  // tests must not rely on what they hold before a resample.
  uint32_t Image32(int width, int height, const std::vector<uint8_t>& bytes, uint32_t flags = 0) {
    const Guest<game::Image> image = PlantRecord<game::Image>();
    const game::Image r = env()[image];
    r.flags() = flags;
    r.width() = width;
    r.height() = height;
    r.depth() = 32;
    r.stride() = width * 4;
    r.pixels() = bytes.empty() ? Allocate(static_cast<uint32_t>(width * height * 4))
                               : PlantBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return image.address;
  }
  std::vector<uint8_t> Pixels(uint32_t image) {
    const game::Image r = env()[Guest<game::Image>{image}];
    // Reads the pixels as one block, which works because these images have a stride of exactly
    // width * 4.
    std::vector<uint8_t> bytes(static_cast<size_t>(r.width() * r.height() * 4));
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = env().Load<u8>(r.pixels() + static_cast<u32>(i));
    return bytes;
  }
  static std::vector<uint8_t> Picture(int width, int height) {
    std::vector<uint8_t> bytes(static_cast<size_t>(width * height * 4));
    // A fixed pattern whose neighbouring bytes differ, so a swapped channel or shifted pixel shows
    // up. Byte 8, for example, is (296 + 11) % 256 = 51.
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<uint8_t>((i * 37 + i / 7 * 11) % 256);
    return bytes;
  }
  // Row 0's span over [x0, x1]: row, image and output in eax, ecx and edx.
  std::vector<float> Span(int32_t x0, int32_t x1, uint32_t image) {
    const uint32_t out = Allocate(16);
    // eax carries y, so 0 selects the first row; only x0 and x1 are passed as ordinary words.
    ctx.eax = 0;
    ctx.ecx = image;
    ctx.edx = out;
    Call("game::ImageRowSpan", {static_cast<uint32_t>(x0), static_cast<uint32_t>(x1)});
    return Floats(out);
  }
  // The box sample over [x0, x1] x [y0, y1]: the output in eax.
  std::vector<float> Box(uint32_t image, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    const uint32_t out = Allocate(16);
    ctx.eax = out;
    Call("game::ImageBoxSample", {image, static_cast<uint32_t>(x0), static_cast<uint32_t>(x1),
                                  static_cast<uint32_t>(y0), static_cast<uint32_t>(y1)});
    return Floats(out);
  }
  std::vector<float> Floats(uint32_t out) {
    std::vector<float> v;
    for (uint32_t k = 0; k < 4; ++k) v.push_back(env().Load<f32>(out + 4 * k));
    return v;
  }

  // Shared between the fakes and the tests; a test that runs several cases has to reset the two
  // counts itself.
  int creates = 0, refused_create = 0, allocations = 0, refused_allocation = 0, live = 0;
};

using ImageResampleInto = Resampling;
using ImageRowSpan = Resampling;
using ImageBoxSample = Resampling;
using ImageResample = Resampling;

TEST_F(ImageResampleInto, ReproducesTheSameSizeAndAveragesWhenHalving) {
  const testing::ResampleScales s;
  const std::vector<uint8_t> picture = Picture(8, 6);
  const uint32_t source = Image32(8, 6, picture);
  const uint32_t same = Image32(8, 6, {});
  EXPECT_EQ(Call("game::ImageResampleInto", {same, source}), 1u);
  // At equal sizes the step is 0x10000 and each footprint runs from 0 to 0xFFFF within its pixel,
  // so every byte must come back unchanged.
  EXPECT_EQ(Pixels(same), picture);

  const uint32_t half = Image32(4, 3, {});
  Call("game::ImageResampleInto", {half, source});
  const std::vector<uint8_t> got = Pixels(half);
  EXPECT_EQ(got, testing::HostResample(picture, 8, 6, 4, 3, s));
  // Each is the mean of its 2 x 2 block, the second of each pair a hair short.
  for (size_t p = 0; p < got.size(); ++p) {
    // Turns a byte index into a column, row and channel of the 4-pixel-wide result: byte 21 is
    // column 1, row 1, channel 1.
    const size_t i = p / 4 % 4, j = p / 16, k = p % 4;
    const auto at = [&](size_t x, size_t y) { return picture[(y * 8 + x) * 4 + k]; };
    const int sum =
        at(2 * i, 2 * j) + at(2 * i + 1, 2 * j) + at(2 * i, 2 * j + 1) + at(2 * i + 1, 2 * j + 1);
    // The tolerance of 1 covers the dropped fraction and the footprint that ends one 65536th short
    // of the second pixel's edge.
    EXPECT_NEAR(got[p], sum / 4.0, 1.0) << p;
  }

  // Odd ratios follow the host filter too.
  const uint32_t odd = Image32(3, 5, {});
  Call("game::ImageResampleInto", {odd, source});
  EXPECT_EQ(Pixels(odd), testing::HostResample(picture, 8, 6, 3, 5, s));
}

TEST_F(ImageResampleInto, CarriesTheGammaBitAndKeepsOtherFlags) {
  const std::vector<uint8_t> picture = Picture(2, 2);
  // 0xFD has every low bit except bit 1, so nothing is carried and 0x10 stays. In the last case
  // bit 1 of 3 is carried but bit 0 is not, giving 0x42.
  const struct {
    uint32_t source_flags, destination_flags, want;
  } cases[] = {{2, 0, 2}, {0xFD, 0x10, 0x10}, {3, 0x40, 0x42}};
  for (const auto& c : cases) {
    const uint32_t source = Image32(2, 2, picture, c.source_flags);
    const uint32_t destination = Image32(1, 1, {}, c.destination_flags);
    Call("game::ImageResampleInto", {destination, source});
    EXPECT_EQ(env()[Guest<game::Image>{destination}].flags(), c.want);
  }
}

TEST_F(ImageRowSpan, ReadsThePixelAFootprintEndsOnWithWeightZero) {
  // The third pixel is all 255, so any weight on it would lift the means. The span covers pixels 0
  // and 1 fully, which gives (10 + 30) / 2 = 20 and (40 + 60) / 2 = 50.
  const uint32_t image = Image32(3, 1, {10, 20, 30, 40, 30, 40, 50, 60, 255, 255, 255, 255});
  const std::vector<float> got = Span(0, 0x20000, image);
  const float scale = 1.0f / 255.0f;
  EXPECT_FLOAT_EQ(got[0], 20.0f * scale);
  EXPECT_FLOAT_EQ(got[3], 50.0f * scale);
  // Inside one pixel the span is that pixel.
  EXPECT_FLOAT_EQ(Span(0x10100, 0x1F000, image)[1], 40.0f * scale);
}

TEST_F(ImageBoxSample, AveragesThePixelsUnderTheBox) {
  const uint32_t image =
      Image32(2, 2, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150});
  const float scale = 1.0f / 255.0f;
  // Half of each pixel on both axes: the mean of the four.
  const std::vector<float> mean = Box(image, 0x8000, 0x18000, 0x8000, 0x18000);
  // (0 + 40 + 80 + 120) / 4 = 60 for the first channel and (30 + 70 + 110 + 150) / 4 = 90 for the
  // last.
  EXPECT_NEAR(mean[0], 60.0f * scale, 1e-6f);
  EXPECT_NEAR(mean[3], 90.0f * scale, 1e-6f);
  // Inside one pixel the sample is that pixel.
  EXPECT_FLOAT_EQ(Box(image, 0x10100, 0x1F000, 0x10100, 0x1F000)[2], 140.0f * scale);
}

TEST_F(ImageResample, ExpandsAPaletteSourceThroughATemporaryCopy) {
  const uint32_t source = PlantRecord<game::Image>().address;
  const game::Image r = env()[Guest<game::Image>{source}];
  // Each colour is used twice, so the single result pixel is the plain mean of the two palette
  // entries: (200 + 0) / 2 = 100, then 75, 50 and 255.
  const std::vector<uint8_t> indices = {0, 1, 1, 0};
  const std::vector<uint8_t> palette = {200, 100, 0, 255, 0, 50, 100, 255};
  r.flags() = 2;
  r.width() = 2;
  r.height() = 2;
  r.depth() = 8;
  r.stride() = 2;
  r.pixels() = PlantBytes(indices.data(), 4);
  r.palette() = PlantBytes(palette.data(), 8);
  const uint32_t result = Call("game::ImageResample", {source, 1, 1});
  ASSERT_NE(result, 0u);
  const game::Image d = env()[Guest<game::Image>{result}];
  EXPECT_EQ(d.depth(), 32);
  EXPECT_EQ(d.flags(), 2u);
  EXPECT_EQ(Pixels(result), (std::vector<uint8_t>{100, 75, 50, 255}));
  // Only the result is left alive, so the temporary 32-bit copy has been destroyed. The source
  // keeps its depth of 8 because the expansion went into the copy.
  EXPECT_EQ(live, 1);
  EXPECT_EQ(env()[Guest<game::Image>{source}].depth(), 8);
  Env g = env();
  // The caller owns the returned image, so the test destroys it itself.
  Destroy(g, result);
}

TEST_F(ImageResample, GivesZeroAndLeavesNothingWhenAnImageCannotBeMade) {
  const uint32_t source = PlantRecord<game::Image>().address;
  const game::Image r = env()[Guest<game::Image>{source}];
  r.width() = 2;
  r.height() = 2;
  r.depth() = 8;
  r.stride() = 2;
  r.pixels() = Allocate(4);
  // Room for all 256 entries of four bytes, so every index byte in the unfilled pixels has an
  // entry to read.
  r.palette() = Allocate(1024);
  // The four places where making an image can fail, with 0 for no refusal: the destination's
  // record, its pixels, the copy's record and the copy's pixels.
  const struct { int create, allocation; } cases[] = {{1, 0}, {0, 1}, {2, 0}, {0, 2}};
  for (const auto& c : cases) {
    // Both counts restart for each case; otherwise the refusal numbers would refer to calls made
    // by earlier cases.
    creates = allocations = 0;
    refused_create = c.create;
    refused_allocation = c.allocation;
    EXPECT_EQ(Call("game::ImageResample", {source, 1, 1}), 0u);
    // In the last two cases the destination was already complete, so 0 shows that it was released
    // after the copy failed.
    EXPECT_EQ(live, 0);
  }
}

}  // namespace
}  // namespace qv::resample_test
