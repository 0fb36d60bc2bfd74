// Ripple textures and the shared holder: propagation with damping and wrapping, drops and
// rain, the displacement render, the step's timing, drop period and variants, the mends
// for a period of 0 and a ripple without texture or raster, and the mirror dispatch.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/worlds/memory_functions.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/shell.h"

namespace qv::game::proc_textures_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using MirrorFake = Fake<void(u32, u32), Convention::kThiscall>;

// Holds a pointer, not the scene itself: SetUp stores the address of a 68-byte block here, and
// Clock writes word 56 of that block, the time the ripple steps go by.
constexpr u32 kScene = 0x32FE3C;

// Keeps the guest addresses of one ripple at a time. Word, Height, SetHeight and Pixel all go
// through state and width, so Create must run before them, or the test must set state itself.
class Ripples : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    scene = Allocate(68);
    E().Store<u32>(kScene, scene);
    Clock(1000);
    fakes = std::make_unique<Fakes>(this);
    slot = Allocate(4);
  }
  Env E() { return Env{ctx, mem}; }
  void Clock(u32 ms) { E().Store<u32>(scene + 56, ms); }
  // Words 12, 16 and 36 hold width, height and pixel pointer. Each pixel gets its own value, so a
  // displaced copy shows where it came from: in an 8 x 8 raster, (4, 7) is number 60, 0xAB00003C.
  u32 MakeRaster(u32 w, u32 h) {
    const u32 r = Allocate(40);
    E().Store<u32>(r + 12, w);
    E().Store<u32>(r + 16, h);
    E().Store<u32>(r + 36, Allocate(w * h * 4));
    for (u32 i = 0; i < w * h; ++i) E().Store<u32>(E().Load<u32>(r + 36) + 4 * i, 0xAB000000 + i);
    return r;
  }
  // The first word points to the raster; passing 0 gives a texture without one.
  u32 MakeTexture(u32 over) {
    const u32 t = Allocate(84);
    E().Store<u32>(t, over);
    return t;
  }
  // A ripple of variant `sub` over a w x h texture.
  void Create(u32 sub, u32 w, u32 h) {
    raster = MakeRaster(w, h);
    EXPECT_EQ(
        CallThiscall(sym::game::ProcTextureCreate.address, 0u, sub, slot, MakeTexture(raster)), 1u);
    // The slot points to the holder, whose word 0 is the variant and word 4 the ripple; the
    // ripple's word 4 leads to the state.
    ripple = E().Load<u32>(E().Load<u32>(slot) + 4);
    state = E().Load<u32>(ripple + 4);
    width = w;
  }
  // Offsets the tests use: 4 source image, 8 output image, 12 time last seen, 16 time of the last
  // advance, 20 count of advances, 24 current heights, 28 previous heights, 32 drop period.
  u32 Word(u32 offset) { return E().Load<u32>(state + offset); }
  s32 Height(u32 x, u32 y) {
    return static_cast<s32>(E().Load<u32>(Word(24) + 4 * (y * width + x)));
  }
  // Looks up Word(24) on each call, because propagation changes which buffer is the current one.
  void SetHeight(u32 x, u32 y, s32 v) {
    E().Store<u32>(Word(24) + 4 * (y * width + x), static_cast<u32>(v));
  }
  // The result is 1 whenever the ripple exists, even if too little time has passed to advance; a
  // ripple that was never created gives 0.
  u32 Step(u32 variant) { return CallThiscall(sym::game::RippleStep.address, 0u, variant, ripple); }
  void Destroy(u32 sub) {
    CallThiscall<void>(sym::game::ProcTextureDestroy.address, 0u, sub, slot);
    EXPECT_EQ(E().Load<u32>(slot), 0u);
    ExpectNoLeaks();
  }
  // Takes rows as width pixels with no padding, which agrees with the stride of w * 4 set by the
  // image fake.
  u32 Pixel(u32 image, u32 x, u32 y) {
    return E().Load<u32>(E().Load<u32>(image + 20) + 4 * (y * width + x));
  }

  u32 scene = 0, slot = 0, raster = 0, ripple = 0, state = 0, width = 0;
  u32 random_calls = 0, raster_writes = 0;
  std::vector<u32> seeds;
  std::vector<std::string> log;
  struct Fakes {
    explicit Fakes(Ripples* owner) : t(owner) {}
    Ripples* t;
    // Lays out an image as width, height, depth, stride and pixel pointer at words 4 to 20. The
    // stride is four bytes a pixel whatever depth is asked for, and the pixels come from the next
    // fake.
    Fake<u32(u32, u32, u32)> image_create{sym::game::ImageCreate.address,
                                          [this](u32 w, u32 h, u32 d) {
                                            const u32 image = t->Allocate(24);
                                            t->E().Store<u32>(image + 4, w);
                                            t->E().Store<u32>(image + 8, h);
                                            t->E().Store<u32>(image + 12, d);
                                            t->E().Store<u32>(image + 16, w * 4);
                                            return image;
                                          }};
    // The size is stride times height, so an 8 x 8 image gets 32 x 8 = 256 bytes.
    Fake<u32(u32)> pixels{sym::game::ImageAllocatePixels.address, [this](u32 image) {
                            const u32 size =
                                t->E().Load<u32>(image + 16) * t->E().Load<u32>(image + 8);
                            t->E().Store<u32>(image + 20, t->Allocate(size));
                            return image;
                          }};
    // Needs the image's pixels allocated first and a raster at least as large, since the image's
    // size alone bounds the copy.
    Fake<u32(u32, u32)> from_raster{
        sym::game::ImageFromRaster.address, [this](u32 image, u32 r) {
          const u32 size = t->E().Load<u32>(image + 16) * t->E().Load<u32>(image + 8);
          for (u32 i = 0; i < size; i += 4) {
            t->E().Store<u32>(t->E().Load<u32>(image + 20) + i,
                              t->E().Load<u32>(t->E().Load<u32>(r + 36) + i));
          }
          return image;
        }};
    // Counts the call and copies nothing, so the render test reads the output image instead of the
    // raster.
    Fake<u32(u32, u32)> to_raster{sym::game::RasterFromImage.address, [this](u32 r, u32) {
                                    ++t->raster_writes;
                                    return r;
                                  }};
    Fake<u32(u32)> image_destroy{sym::game::ImageDestroy.address, [this](u32) {
                                   t->log.push_back("image destroy");
                                   return 1u;
                                 }};
    Fake<u32(u32)> release{sym::game::TextureRelease.address, [this](u32) {
                             t->log.push_back("release");
                             return 1u;
                           }};
    // Returns 4, 5, 6 and so on, which makes the drops repeatable, and the count tells a test
    // whether a step made one.
    Fake<u32()> random{sym::game::Random.address, [this] {
                         ++t->random_calls;
                         return 3u + t->random_calls;
                       }};
    Fake<void(u32)> seed{sym::game::SeedRandom.address, [this](u32 s) { t->seeds.push_back(s); }};
    MirrorFake mirror_create{
        sym::game::MirrorTextureCreate.address, [this](u32, u32 m) {
          t->log.push_back("mirror create " + std::to_string(t->E().Load<u32>(m)));
        }};
    MirrorFake mirror_render{sym::game::MirrorTextureRender.address,
                             [this](u32, u32) { t->log.push_back("mirror render"); }};
    MirrorFake mirror_destroy{sym::game::MirrorTextureDestroy.address,
                              [this](u32, u32) { t->log.push_back("mirror destroy"); }};
  };
  // Declared last so that it is destroyed first, while the log, seeds and counters its lambdas
  // write to still exist.
  std::unique_ptr<Fakes> fakes;
};

// A new height is half the sum of the four neighbours less the cell's previous height, then damped
// by a 32nd of itself. One neighbour of 64 gives 32 - (32 >> 5) = 31.
TEST_F(Ripples, RipplePropagateDampsAndWrapsAroundTheEdges) {
  Create(0, 8, 8);
  EXPECT_EQ(Word(32), 30u);
  EXPECT_EQ(E().Load<u32>(ripple), 1u);
  SetHeight(3, 3, 64);
  // A corner cell, so its left and upper neighbours are (7, 0) and (0, 7) across the edges.
  SetHeight(0, 0, 64);
  const u32 old_current = Word(24);
  CallThiscall<void>(sym::game::RipplePropagate.address, 0u, state);
  EXPECT_EQ(Word(28), old_current);
  for (const auto& [x, y] :
       {std::pair<u32, u32>{2, 3}, {4, 3}, {3, 2}, {3, 4}, {7, 0}, {1, 0}, {0, 7}, {0, 1}}) {
    EXPECT_EQ(Height(x, y), 31) << x << "," << y;
  }
  EXPECT_EQ(Height(3, 3), 0);
  EXPECT_EQ(Height(0, 0), 0);
  EXPECT_EQ(Height(5, 5), 0);
  // Negative heights shift arithmetically: -64 gives -32 - (-32 >> 5) = -31.
  CallThiscall<void>(sym::game::RipplePropagate.address, 0u, state);
  // Here -2 >> 5 is -1, so damping lifts -2 to -1. Division that rounds towards zero would leave
  // -2.
  EXPECT_EQ(Height(3, 3), 62 - 64 + 1);  // (4 x 31 >> 1) - 64, damped
  Destroy(0);
}

// The centre is the corner (0, 0) with radius 5, so the disc falls into all four corners of the
// image.
TEST_F(Ripples, RippleDropDentsAnOpenDiscWrappedIntoTheImage) {
  Create(0, 16, 16);
  CallThiscall<void>(sym::game::RippleDrop.address, 0u, 0, 0, 5, 128, state);
  std::vector<u32> columns(16, 0);
  u32 dented = 0;
  for (u32 y = 0; y < 16; ++y) {
    for (u32 x = 0; x < 16; ++x) {
      if (Height(x, y) == -128) {
        ++columns[x];
        ++dented;
      } else {
        EXPECT_EQ(Height(x, y), 0);
      }
    }
  }
  // Offsets -4 to 4 wrap to columns 12 to 15 and 0 to 4.
  for (u32 x = 0; x < 16; ++x) EXPECT_EQ(columns[x] != 0, x <= 4 || x >= 12) << x;
  EXPECT_EQ(Height(0, 11), 0);  // distance 5 is outside
  EXPECT_EQ(Height(0, 12), -128);
  // Cells with x² + y² < 25: three columns of 9 for |x| up to 1, two more of 9 at 2, two of 7 at 3
  // and two of 5 at 4, 69 together.
  EXPECT_EQ(dented, 69u);
  Destroy(0);
}

TEST_F(Ripples, RippleRenderCopiesAFlatFieldAndDisplacesBySlope) {
  Create(0, 8, 8);
  const u32 source = Word(4);
  const u32 output = Word(8);
  // Blanks output pixel (1, 1), whose source value is not 0, so the comparison below holds only if
  // the render writes it.
  E().Store<u32>(E().Load<u32>(output + 20) + 4 * 9, 0);
  CallThiscall<void>(sym::game::RippleRender.address, 0u, state);
  for (u32 i = 0; i < 64; ++i) ASSERT_EQ(Pixel(output, i % 8, i / 8), Pixel(source, i % 8, i / 8));
  // Left neighbour of (1, 1) 3 higher than its right: dx = 3; dy = -10 wraps to row 7.
  SetHeight(0, 1, 3);
  SetHeight(1, 2, 10);
  CallThiscall<void>(sym::game::RippleRender.address, 0u, state);
  // The source is x = 1 + 3 = 4 and y = 1 - 10 = -9, which wraps by 16 to row 7.
  EXPECT_EQ(Pixel(output, 1, 1), Pixel(source, 4, 7));
  Destroy(0);
}

TEST_F(Ripples, RippleStepTimingDropPeriodAndVariants) {
  Create(0, 8, 8);
  // 16 ms after creation is one too few for variant 0: the time seen and the raster are refreshed,
  // but the count stays at 0.
  Clock(1016);
  EXPECT_EQ(Step(0), 1u);
  EXPECT_EQ(Word(20), 0u);
  EXPECT_EQ(Word(12), 1016u);
  EXPECT_EQ(raster_writes, 2u);  // one at creation, one by the step
  std::vector<u32> drops;
  // Steps 17 ms apart each advance exactly once, giving 61 advances in a row.
  for (u32 i = 0; i < 61; ++i) {
    Clock(1017 + 17 * i);
    const u32 before = random_calls;
    Step(0);
    // The count goes up after the drop is decided, so one less is the count the decision saw: 0,
    // 30 and 60.
    if (random_calls != before) drops.push_back(Word(20) - 1);
  }
  EXPECT_EQ(drops, (std::vector<u32>{0, 30, 60}));
  EXPECT_EQ(Word(20), 61u);
  EXPECT_EQ(Word(16), 1017u + 17 * 60);
  // A period of 0 drops nothing and keeps stepping.
  E().Store<u32>(state + 32, 0);
  E().Store<u32>(state + 20, 0);
  // The count is back at 0, a multiple of any period, so a nonzero period would drop here.
  const u32 before = random_calls;
  Clock(5000);
  EXPECT_EQ(Step(0), 1u);
  EXPECT_EQ(random_calls, before);
  EXPECT_EQ(Word(20), 1u);
  Destroy(0);

  // Sets the clock back before creating, as the new ripple measures its first wait from its
  // creation time.
  Clock(1000);
  Create(1, 8, 8);
  // Variant 1 advances half as often: 33 ms is too early and 34 ms is enough.
  Clock(1033);
  Step(1);
  EXPECT_EQ(Word(20), 0u);
  Clock(1034);
  Step(1);
  EXPECT_EQ(Word(20), 1u);
  EXPECT_EQ(seeds, (std::vector<u32>{1034, 1034}));  // the step's and the rain's
  EXPECT_EQ(random_calls, before + 4 + 64);          // two each, then one per cell of the disc
  Destroy(1);
}

TEST_F(Ripples, ProcTextureWithoutTextureOrRasterStepsNothingAndFreesWhatWasMade) {
  // No texture: the ripple is never created.
  EXPECT_EQ(CallThiscall(sym::game::ProcTextureCreate.address, 0u, 0u, slot, 0u), 1u);
  // A holder and an empty ripple record exist even without a texture, so update and destroy have
  // something to work on.
  ripple = E().Load<u32>(E().Load<u32>(slot) + 4);
  EXPECT_EQ(E().Load<u32>(ripple), 0u);
  EXPECT_EQ(Step(0), 0u);
  CallThiscall<void>(sym::game::ProcTextureUpdate.address, 0u, 0u, slot);
  Destroy(0);
  // An entry texture without a raster: no copy, so no ripple either.
  const u32 entry = Allocate(28);
  E().Store<u32>(entry + 12, MakeTexture(0));
  EXPECT_EQ(CallThiscall(sym::game::ProcTextureCreateFromEntry.address, 0u, 1u, entry), 1u);
  CallThiscall<void>(sym::game::ProcTextureUpdateEntry.address, 0u, 1u, entry);
  CallThiscall<void>(sym::game::ProcTextureDestroyEntry.address, 0u, 1u, entry);
  EXPECT_EQ(E().Load<u32>(entry + 16), 0u);
  // A texture without a raster: a state without images or buffers.
  EXPECT_EQ(CallThiscall(sym::game::ProcTextureCreate.address, 0u, 0u, slot, MakeTexture(0)), 1u);
  ripple = E().Load<u32>(E().Load<u32>(slot) + 4);
  state = E().Load<u32>(ripple + 4);
  EXPECT_EQ(Word(4), 0u);
  EXPECT_EQ(Word(24), 0u);
  // 8000 ms have passed, far beyond the wait, so the count staying at 0 comes from the absent
  // buffers and not from the timing.
  Clock(9000);
  EXPECT_EQ(Step(0), 1u);
  EXPECT_EQ(raster_writes, 0u);
  EXPECT_EQ(Word(20), 0u);
  Destroy(0);
  // Of the three cases only the last has a texture to release, and none of them made an image.
  EXPECT_EQ(log, (std::vector<std::string>{"release"}));
  EXPECT_EQ(CallThiscall(sym::game::ProcTextureCreate.address, 0u, 3u, slot, 0u), 0u);
}

TEST_F(Ripples, ProcTextureDispatchesTheMirror) {
  EXPECT_EQ(CallThiscall(sym::game::ProcTextureCreate.address, 0u, 2u, slot, 0u), 1u);
  const u32 holder = E().Load<u32>(slot);
  EXPECT_EQ(E().Load<u32>(holder), 2u);
  CallThiscall<void>(sym::game::ProcTextureUpdate.address, 0u, 2u, slot);
  Destroy(2);
  // The 0 is the first word of the record handed to the mirror's create, which is still clear at
  // that point.
  EXPECT_EQ(log, (std::vector<std::string>{"mirror create 0", "mirror render", "mirror destroy"}));
}

TEST_F(Ripples, RippleDestroyReleasesEverything) {
  Create(0, 4, 4);
  // Creating over a ripple that already exists is refused with 0.
  EXPECT_EQ(CallThiscall(sym::game::RippleCreate.address, 0u, 0u, ripple), 0u);
  EXPECT_EQ(CallThiscall(sym::game::RippleDestroy.address, 0u, ripple), 1u);
  EXPECT_EQ(E().Load<u32>(ripple), 0u);
  // A second destroy finds the first word at 0 and does nothing, so the log below holds one set of
  // releases: the two images, then the texture.
  EXPECT_EQ(CallThiscall(sym::game::RippleDestroy.address, 0u, ripple), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"image destroy", "image destroy", "release"}));
  Destroy(0);
}

}  // namespace
}  // namespace qv::game::proc_textures_test
