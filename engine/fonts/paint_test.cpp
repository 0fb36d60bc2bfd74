/*
 * Tests the paint setters against the stored corner values, the flags and the 256 template slots.
 * Each test starts from a fresh white paint made in SetUp and destroyed in TearDown. Colours and
 * uvs are planted in guest memory, because the setters take addresses. Many tests call a setter
 * twice: first with values that do not vary along x, which fills the slots, then with varying
 * ones, where the slots must keep the earlier fill.
 */
#include "engine/fonts/paint.h"

#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "engine/testing/draw_2d_fixture.h"
#include "engine/worlds/memory_functions.h"

namespace qv::paint_test {
namespace {

using testing::Word;

// Packed as 0xAARRGGBB, the order in the slots, unlike the r, g, b, a bytes that the setters read.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

class Paints : public testing::Draw2DFixture {
 protected:
  void SetUp() override {
    Draw2DFixture::SetUp();
    // The library has to be open before a paint is made, since paints come from its pool.
    OpenLibrary();
    paint = NewPaint();
  }
  void TearDown() override {
    // A test that destroys the paint itself sets the field to 0 to skip this. The paint goes
    // before the base fixture is torn down.
    if (paint) {
      EXPECT_EQ(Call("game::PaintDestroy", {paint}), 1u);
    }
    Draw2DFixture::TearDown();
  }
  // A colour as the setters take it: bytes r, g, b, a.
  uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t bytes[4] = {r, g, b, a};
    return PlantBytes(bytes, 4);
  }
  uint32_t Floats4(float r, float g, float b, float a) {
    const float f[4] = {r, g, b, a};
    return PlantBytes(f, 16);
  }
  uint32_t Uv(float u, float v) {
    const float f[2] = {u, v};
    return PlantBytes(f, 8);
  }
  uint32_t Flags() { return PaintAt(paint).flags(); }
  uint32_t SlotColour(uint32_t i) { return env()[PaintAt(paint).Slot(i)].colour(); }
  std::pair<float, float> SlotUv(uint32_t i) {
    const game::Immediate3DVertex v = env()[PaintAt(paint).Slot(i)];
    return {v.u(), v.v()};
  }
  void ExpectSlots(uint32_t even, uint32_t odd) {
    // Assertions rather than expectations, so a wrong fill stops at the first bad slot instead of
    // reporting up to 256.
    for (uint32_t i = 0; i < game::kPaintSlots; i += 2) {
      ASSERT_EQ(SlotColour(i), even) << i;
      ASSERT_EQ(SlotColour(i + 1), odd) << i + 1;
    }
  }
  // Offsets count from the start of the paint record: 9216 is colour A, 9240 AB, 9264 C and 9304
  // uv CD.
  std::vector<float> Stored(uint32_t offset, uint32_t count) {
    return Floats(paint + offset, count);
  }

  // Stands in for the pool's allocator and reports that no element is left.
  static u32 NoElement(u32) { return 0; }

  uint32_t paint = 0;
};

using PaintCreate = Paints;
using PaintSetColours = Paints;
using PaintSetColourFloats = Paints;
using PaintFillTemplateColours = Paints;
using PaintSetUVs = Paints;
using PaintSetTexture = Paints;

TEST_F(PaintCreate, IsOpaqueWhiteWithoutTextureOrVariation) {
  const game::Paint p = PaintAt(paint);
  EXPECT_EQ(p.flags(), 0u);
  EXPECT_EQ(p.texture(), 0u);
  EXPECT_EQ(f32{p.half_width()}, 0.5f);
  ExpectSlots(0xFFFFFFFF, 0xFFFFFFFF);
  for (uint32_t i = 0; i < game::kPaintSlots; ++i) ASSERT_EQ(SlotUv(i), (std::pair{0.0f, 0.0f}));
  // Colours are kept as floats from 0 to 255, not from 0 to 1.
  EXPECT_EQ(Stored(9216, 4), (std::vector<float>{255, 255, 255, 255}));
  EXPECT_EQ(Stored(9240, 4), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(PaintCreate, GivesNullWhenThePoolGivesNoneAndDestroyTakesNull) {
  const auto hook = game::EngineMemory(env()).pool_allocate();
  // The former allocator is saved by value, since `hook` refers to the guest field that is
  // overwritten next.
  const auto taken = hook.Get();
  hook = InstallFake(Cdecl<NoElement>);
  EXPECT_EQ(Call("game::PaintCreate", {}), 0u);
  // Put back at once so that later allocations work again.
  hook = taken;
  EXPECT_EQ(Call("game::PaintDestroy", {0}), 0u);
}

TEST_F(PaintSetColours, FillsTheTemplateOnlyWhenNothingVariesAlongX) {
  const uint32_t red = Rgba(255, 0, 0, 255), blue = Rgba(0, 0, 255, 255);
  // Corners 0 and 1 are red, corners 2 and 3 blue. Both differences are zero, so even slots get
  // corner 2 and odd slots corner 0.
  EXPECT_EQ(Call("game::PaintSetColours", {paint, red, red, blue, blue}), paint);
  EXPECT_EQ(Flags() & game::kPaintColoursVary, 0u);
  ExpectSlots(kBlue, kRed);
  EXPECT_EQ(Stored(9216, 4), (std::vector<float>{0, 0, 255, 255}));  // A: corner 3
  EXPECT_EQ(Stored(9264, 4), (std::vector<float>{255, 0, 0, 255}));  // C: corner 0

  const uint32_t green = Rgba(0, 255, 0, 255);
  // Corner 2 now differs from corner 3, so the colours vary and the slots still show the earlier
  // blue and red.
  EXPECT_EQ(Call("game::PaintSetColours", {paint, red, red, green, blue}), paint);
  EXPECT_EQ(Flags() & game::kPaintColoursVary, game::kPaintColoursVary);
  ExpectSlots(kBlue, kRed);
  EXPECT_EQ(Stored(9240, 4), (std::vector<float>{0, 255, -255, 0}));  // AB = c2 - c3
}

TEST_F(PaintSetColourFloats, StoresClampedArgumentsAndFillsFromTheirBytes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // c2 and c1 are differences already: zero ones (-0.0 among them) fill the template.
  const uint32_t s0 = Floats4(10.9f, -3, 300, nan);
  const uint32_t zero = Floats4(-0.0f, 0, 0, 0);
  // 200 and 100.5 become 0xC8 and 0x64, so the even slots hold 0xFFC86400, while the stored float
  // keeps its fraction.
  const uint32_t s3 = Floats4(200, 100.5f, 0, 255);
  EXPECT_EQ(Call("game::PaintSetColourFloats", {paint, s0, zero, zero, s3}), paint);
  EXPECT_EQ(Stored(9264, 4), (std::vector<float>{10.9f, 0, 255, 255}));
  EXPECT_EQ(Stored(9216, 4), (std::vector<float>{200, 100.5f, 0, 255}));
  EXPECT_EQ(Flags() & game::kPaintColoursVary, 0u);
  ExpectSlots(0xFFC86400, 0xFF0A00FF);

  // Four equal colours other than black: the stored differences are not zero.
  const uint32_t grey = Floats4(100, 100, 100, 200);
  EXPECT_EQ(Call("game::PaintSetColourFloats", {paint, grey, grey, grey, grey}), paint);
  EXPECT_EQ(Flags() & game::kPaintColoursVary, game::kPaintColoursVary);
  EXPECT_EQ(Stored(9240, 4), (std::vector<float>{100, 100, 100, 200}));
  // The slots still hold the colours of the first call, since a varying paint does not touch them.
  ExpectSlots(0xFFC86400, 0xFF0A00FF);
}

TEST_F(PaintSetColourFloats, ANaNComponentBecomesTheCeiling) {
  const uint32_t black = Floats4(0, 0, 0, 0);
  const uint32_t nan = Floats4(0, 0, 0, std::numeric_limits<float>::quiet_NaN());
  // The NaN is in the third colour, which is stored as the difference AB. It turns into 255, so
  // the paint varies and the slots stay white from creation.
  EXPECT_EQ(Call("game::PaintSetColourFloats", {paint, black, black, nan, black}), paint);
  EXPECT_EQ(Stored(9240, 4), (std::vector<float>{0, 0, 0, 255}));
  EXPECT_EQ(Flags() & game::kPaintColoursVary, game::kPaintColoursVary);
  ExpectSlots(0xFFFFFFFF, 0xFFFFFFFF);
}

TEST_F(PaintFillTemplateColours, TakesMinusZeroAsZeroButNotNaN) {
  const game::Paint p = PaintAt(paint);
  for (uint32_t i = 0; i < 4; ++i) {
    // Written straight into the record, because the float setter's clamp would turn minus zero
    // into plain zero and NaN into the ceiling.
    p.colour_ab()[i] = -0.0f;
    p.colour_cd()[i] = 0.0f;
  }
  const uint32_t even = Rgba(1, 2, 3, 4), odd = Rgba(5, 6, 7, 8);
  // The paint and the two colours in eax, ecx and edx.
  const auto fill = [&](uint32_t first, uint32_t second) {
    // This function takes its arguments in registers, so they are set in the context and the
    // argument list stays empty.
    ctx.eax = paint;
    ctx.ecx = first;
    ctx.edx = second;
    Call("game::PaintFillTemplateColours", {});
  };
  fill(even, odd);
  EXPECT_EQ(Flags() & game::kPaintColoursVary, 0u);
  ExpectSlots(0x04010203, 0x08050607);
  p.colour_cd()[3] = std::numeric_limits<float>::quiet_NaN();
  // The two colours are swapped this time, so an unwanted fill would show in the slots.
  fill(odd, even);
  EXPECT_EQ(Flags() & game::kPaintColoursVary, game::kPaintColoursVary);
  ExpectSlots(0x04010203, 0x08050607);
}

TEST_F(PaintSetUVs, FillsEvenSlotsFromCornerTwoAndOddFromCornerZero) {
  const uint32_t t0 = Uv(0.25f, 0.5f), t2 = Uv(0.75f, 1.0f);
  // Equal pairs make both uv differences zero, so the flag is cleared and the slots are filled.
  EXPECT_EQ(Call("game::PaintSetUVs", {paint, t0, t0, t2, t2}), paint);
  EXPECT_EQ(Flags() & game::kPaintUVsVary, 0u);
  for (uint32_t i = 0; i < game::kPaintSlots; i += 2) {
    ASSERT_EQ(SlotUv(i), (std::pair{0.75f, 1.0f}));
    ASSERT_EQ(SlotUv(i + 1), (std::pair{0.25f, 0.5f}));
  }
  const uint32_t t1 = Uv(1.0f, 0.5f);
  EXPECT_EQ(Call("game::PaintSetUVs", {paint, t0, t1, t2, t2}), paint);
  EXPECT_EQ(Flags() & game::kPaintUVsVary, game::kPaintUVsVary);
  // (1.0 - 0.25, 0.5 - 0.5) gives (0.75, 0). One component that differs is enough to count as
  // varying.
  EXPECT_EQ(Stored(9304, 2), (std::vector<float>{0.75f, 0.0f}));  // CD = t1 - t0
  EXPECT_EQ(SlotUv(0), (std::pair{0.75f, 1.0f}));
}

TEST_F(PaintSetTexture, TakesTheNewReferenceBeforeReleasingTheOld) {
  const uint32_t texture = PlantTexture(0x4000, 0);
  EXPECT_EQ(Call("game::PaintSetTexture", {paint, texture}), paint);
  EXPECT_EQ(Flags() & game::kPaintUVsVary, game::kPaintUVsVary);
  // The planted texture starts with one reference of its own, and the paint adds the second.
  EXPECT_EQ(env()[Guest<game::Texture>{texture}].references(), 2);
  // The same texture again stays alive.
  EXPECT_EQ(Call("game::PaintSetTexture", {paint, texture}), paint);
  // The count goes 2, 3, 2: the old reference is released even though the texture is the same.
  EXPECT_EQ(released_textures, (std::vector<uint32_t>{texture}));
  EXPECT_EQ(env()[Guest<game::Texture>{texture}].references(), 2);
  EXPECT_EQ(Call("game::PaintSetTexture", {paint, 0}), paint);
  // Removing the texture also clears the uv flag.
  EXPECT_EQ(Flags() & game::kPaintUVsVary, 0u);
  EXPECT_EQ(PaintAt(paint).texture(), 0u);
  EXPECT_EQ(env()[Guest<game::Texture>{texture}].references(), 1);
}

TEST_F(PaintSetTexture, DestroyReleasesTheTexture) {
  const uint32_t texture = PlantTexture(0x4000, 0);
  Call("game::PaintSetTexture", {paint, texture});
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(Call("game::PaintDestroy", {paint}), 1u);
  // Keeps TearDown from destroying the paint a second time.
  paint = 0;
  EXPECT_EQ(released_textures, (std::vector<uint32_t>{texture}));
  EXPECT_EQ(env()[Guest<game::Texture>{texture}].references(), 1);
  // At most as many as before, not fewer: the pool may keep the block of a freed record.
  EXPECT_LE(LiveBlocks(), live);
}

}  // namespace
}  // namespace qv::paint_test
