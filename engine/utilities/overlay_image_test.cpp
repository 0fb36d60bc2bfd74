/*
 * Checks the overlay plugin against fakes of the engine functions it calls; the fakes write lines
 * to a log, and the tests compare that log, the guest records and the returned values. The shared
 * fixture plants the image data, marks the plugin as unregistered and gives a camera a 640 x 480
 * raster and its own update functions. Attach has to run before a test touches the plugin records,
 * and TakeLog empties the log so that the next comparison starts fresh.
 */
#include "engine/utilities/overlay_image.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pictures/image.h"
#include "engine/pictures/raster.h"
#include "engine/testing/image_ledger.h"
#include "engine/testing/recording_device.h"
#include "engine/transforms/cameras.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"

namespace qv::overlay_image_test {
namespace {

// The offsets the registration fakes hand out. Globals and the direct callback calls use the same
// two, so the records the plugin finds are the ones the tests look at.
constexpr uint32_t kGlobalsOffset = 0x280;
constexpr uint32_t kCameraOffset = 392;

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

class Overlay : public testing::RecordingDeviceFixture {
 protected:
  void SetUp() override {
    RecordingDeviceFixture::SetUp();
    // The picture 64 x 32; codes 1..9 as a keypad: columns left, middle, right; rows top,
    // middle, bottom.
    PlantImageData(testing::LedgerData(
        {game::kOverlayPictureWidth, game::kOverlayShapeFactor, game::kOverlayWidthFraction.address,
         game::kFloatOne.address, game::kOverlayHorizontalCases, game::kOverlayVerticalCases}));
    const std::vector<testing::ImageDatum> data = {
        testing::ImageWords(game::kOverlayEngineOffset, {0xFFFFFFFF, 0xFFFFFFFF}),
    };
    // Planted after the ledger data: both offsets are -1, which the plugin reads as not attached.
    PlantImageData(data);
    {
      FakeBatch batch(*this);
      FakeMethodAt(sym::game::EngineRegisterPlugin.address, &Overlay::EngineRegister);
      FakeMethodAt(sym::game::CameraRegisterPlugin.address, &Overlay::CameraRegister);
      FakeMethodAt(sym::game::ImageCreate.address, &Overlay::ImageCreate);
      FakeMethodAt(sym::game::ImageAllocatePixels.address, &Overlay::ImageAllocate);
      FakeMethodAt(sym::game::ImageDestroy.address, &Overlay::ImageDestroy);
      FakeMethodAt(sym::game::ImageFindRasterFormat.address, &Overlay::FindFormat);
      FakeMethodAt(sym::game::ImageResampleInto.address, &Overlay::Resample);
      FakeMethodAt(sym::game::ImageGammaCorrect.address, &Overlay::Gamma);
      FakeMethodAt(sym::game::RasterCreate.address, &Overlay::RasterCreate);
      FakeMethodAt(sym::game::RasterFromImage.address, &Overlay::RasterFromImage);
      FakeMethodAt(sym::game::RasterDestroy.address, &Overlay::RasterDestroy);
      // These stand for the camera's own update functions; their guest addresses go into the
      // camera below, where the constructor finds and saves them.
      begin = FakeMethod(&Overlay::Begin);
      end = FakeMethod(&Overlay::End);
    }
    raster = Allocate(game::Raster::kSize);
    const game::Raster r = env()[Guest<game::Raster>{raster}];
    r.width() = 640;
    r.height() = 480;
    const game::Camera c = env()[Guest<game::Camera>{camera}];
    c.raster() = raster;
    c.window_x() = 1.0f;
    c.window_y() = 0.75f;
    c.near_clip() = 2.0f;
    c.begin_update() = GuestFn<u32(u32)>{begin};
    c.end_update() = GuestFn<u32(u32)>{end};
  }
  // The registration fakes run no callbacks, so the camera constructor is called by hand to
  // install the hooks. The open callback is not run either, so the layout and drawing tests write
  // a raster value into the record themselves.
  void Attach() {
    ASSERT_EQ(Call("game::OverlayImageAttach", {}), 1u);
    ASSERT_EQ(Call("game::CameraOverlayConstruct", {camera, kCameraOffset, 16}), camera);
  }
  game::OverlayImageGlobals Globals() {
    return env()[Guest<game::OverlayImageGlobals>{game::kEngineGlobals + kGlobalsOffset}];
  }
  std::vector<int32_t> Rect() {
    const game::OverlayImageGlobals g = Globals();
    return {g.x(), g.y(), g.width(), g.height()};
  }

  // A refusal is the negative offset that the plugin tests for; the logged size and id show what
  // was asked.
  s32 EngineRegister(s32 size, u32 id, u32, u32) {
    Line("engine plugin " + std::to_string(size) + " " + Hex(id));
    return refuse_engine ? -1 : static_cast<s32>(kGlobalsOffset);
  }
  s32 CameraRegister(s32 size, u32 id, u32, u32, u32) {
    Line("camera plugin " + std::to_string(size) + " " + Hex(id));
    return static_cast<s32>(kCameraOffset);
  }
  u32 ImageCreate(Env& g, s32 width, s32 height, s32 depth) {
    const uint32_t image = Allocate(game::Image::kSize);
    const game::Image i = g[Guest<game::Image>{image}];
    i.width() = width;
    i.height() = height;
    i.depth() = depth;
    images.push_back(image);
    Line("image " + std::to_string(width) + " x " + std::to_string(height));
    return image;
  }
  u32 ImageAllocate(u32 image) {
    Line("pixels");
    return image;
  }
  // Nothing is freed, just logged. The suffix marks the image whose pixels point at the stored
  // picture, which tells the source from a scaled copy.
  u32 ImageDestroy(Env& g, u32 image) {
    const game::Image i = g[Guest<game::Image>{image}];
    Line("destroy " + std::to_string(s32{i.width()}) + " x " + std::to_string(s32{i.height()}) +
         (i.pixels() == game::kOverlayPixels ? " of the picture" : ""));
    return 1;
  }
  // Logs the stride it finds, which proves that the plugin filled the image in before asking for a
  // format.
  u32 FindFormat(Env& g, u32 image, u32 type, u32 w, u32 h, u32 depth, u32 format) {
    Line("find format " + std::to_string(type) + " stride " +
         std::to_string(s32{g[Guest<game::Image>{image}].stride()}));
    g.Store<s32>(w, device_width);
    g.Store<s32>(h, device_height);
    g.Store<s32>(depth, 32);
    g.Store<u32>(format, 0x500);
    return 1;
  }
  u32 Resample(u32, u32) {
    Line("resample");
    return 1;
  }
  u32 Gamma(u32) {
    Line("gamma");
    return 1;
  }
  u32 RasterCreate(s32 w, s32 h, s32 depth, u32 format) {
    Line("raster " + std::to_string(w) + " x " + std::to_string(h) + " " + std::to_string(depth) +
         " " + Hex(format));
    // 0x6000 is a token: the plugin compares it with 0 and passes it on, but does not read through
    // it.
    return refuse_raster ? 0 : 0x6000;
  }
  u32 RasterFromImage(u32 made, u32) {
    Line("raster from image " + Hex(made));
    return made;
  }
  u32 RasterDestroy(u32 made) {
    Line("raster destroy " + Hex(made));
    return 1;
  }
  // Begin and End answer different values so that a test can see the hook return the result of the
  // function it saved.
  u32 Begin(u32) {
    Line("own begin-update");
    return 0xB1;
  }
  u32 End(u32) {
    Line("own end-update");
    return 0xE1;
  }

  uint32_t begin = 0, end = 0, raster = 0;
  // Equal to the picture's size by default, so no scaled copy is made unless a test changes them.
  int32_t device_width = 64, device_height = 32;
  bool refuse_engine = false, refuse_raster = false;
  std::vector<uint32_t> images;
};

using OverlayImageAttach = Overlay;
using OverlayImageOpen = Overlay;
using CameraOverlayBeginUpdate = Overlay;
using CameraOverlayEndUpdate = Overlay;
using OverlayImageSetPosition = Overlay;
using CameraSetOverlayEnabled = Overlay;

// The order matters: the unattached answers come first, then a refused engine plugin, after which
// the log must hold no camera line, and last a full attachment.
TEST_F(OverlayImageAttach, AnswersNothingBeforeAttachmentAndRegistersBothPlugins) {
  EXPECT_EQ(Call("game::OverlayImageGetRect", {}), 0u);
  EXPECT_EQ(Call("game::OverlayImageGetPosition", {}), 0u);
  EXPECT_EQ(Call("game::OverlayImageSetPosition", {3}), 0u);
  EXPECT_EQ(Call("game::CameraSetOverlayEnabled", {camera, 1}), 0u);
  EXPECT_EQ(Call("game::CameraGetOverlayEnabled", {camera}), 0u);
  refuse_engine = true;
  EXPECT_EQ(Call("game::OverlayImageAttach", {}), 0u);
  EXPECT_EQ(TakeLog(), "engine plugin 24 0x10A\n");
  refuse_engine = false;
  EXPECT_EQ(Call("game::OverlayImageAttach", {}), 1u);
  EXPECT_EQ(TakeLog(), "engine plugin 24 0x10A\ncamera plugin 16 0x10A\n");
  EXPECT_EQ(Call("game::OverlayImageGetRect", {}), game::kEngineGlobals + kGlobalsOffset + 8);
}

// Opens twice: first at the picture's own size, where no second image appears, then at another
// size with the raster refused, where both images must be destroyed and the result is 0.
TEST_F(OverlayImageOpen, MakesTheRasterFromThePictureScaledToTheDevicesSize) {
  Attach();
  TakeLog();
  EXPECT_EQ(Call("game::OverlayImageOpen", {game::kEngineGlobals, kGlobalsOffset, 24}),
            game::kEngineGlobals);
  EXPECT_EQ(TakeLog(),
            "image 64 x 32\n"
            "find format 4 stride 256\n"
            "gamma\n"
            "raster 64 x 32 32 0x500\n"
            "raster from image 0x6000\n"
            "destroy 64 x 32 of the picture\n");
  EXPECT_EQ(Globals().raster(), 0x6000u);
  EXPECT_EQ(Call("game::OverlayImageGetPosition", {}), 8u);
  EXPECT_EQ(Call("game::OverlayImageClose", {game::kEngineGlobals, kGlobalsOffset, 24}),
            game::kEngineGlobals);
  EXPECT_EQ(Globals().raster(), 0u);
  EXPECT_EQ(TakeLog(), "raster destroy 0x6000\n");

  // Twice the picture in each direction forces the scaled copy. The picture goes as soon as it has
  // been resampled, the copy after the raster fails.
  device_width = 128;
  device_height = 64;
  refuse_raster = true;
  EXPECT_EQ(Call("game::OverlayImageOpen", {game::kEngineGlobals, kGlobalsOffset, 24}), 0u);
  EXPECT_EQ(TakeLog(),
            "image 64 x 32\n"
            "find format 4 stride 256\n"
            "image 128 x 64\n"
            "pixels\n"
            "resample\n"
            "destroy 64 x 32 of the picture\n"
            "gamma\n"
            "raster 128 x 64 32 0x500\n"
            "destroy 128 x 64\n");
}

// The end places are 640 - 160 - 5 = 475 and 480 - 160 - 5 = 315, the middle ones half of 480 and
// of 320. The camera's switch stays off throughout, so the layout is seen not to depend on it.
TEST_F(CameraOverlayBeginUpdate, LaysOutTheRectangleFiveFromTheEdgesForEveryCamera) {
  Attach();
  Globals().raster() = 0x6000;
  const struct {
    int32_t position;
    std::vector<int32_t> rect;
  } cases[] = {{1, {5, 5, 160, 160}},
               {5, {240, 160, 160, 160}},
               {9, {475, 315, 160, 160}},
               {3, {475, 5, 160, 160}},
               {7, {5, 315, 160, 160}}};
  for (const auto& c : cases) {
    EXPECT_EQ(Call("game::OverlayImageSetPosition", {static_cast<uint32_t>(c.position)}), 1u);
    TakeLog();
    EXPECT_EQ(Call("game::CameraOverlayBeginUpdate", {camera}), 0xB1u);
    EXPECT_EQ(TakeLog(), "own begin-update\n");
    EXPECT_EQ(Rect(), c.rect) << c.position;
  }
  // A tall picture on this view: the height stops at 470 and the width follows.
  env()[Guest<game::Camera>{camera}].window_y() = 0.1f;
  // The shape ratio is now 7.5, so a width of 160 asks for a height of 1200; 470 / 7.5 is 62.67,
  // cut to 62.
  EXPECT_EQ(Call("game::OverlayImageSetPosition", {1}), 1u);
  Call("game::CameraOverlayBeginUpdate", {camera});
  EXPECT_EQ(Rect(), (std::vector<int32_t>{5, 5, 62, 470}));
}

// A view of no window has no shape: its height truncates to the indefinite integer, and the
// places below and about it wrap in 32 bits as the guest's do (the halving of the wrapped
// room too), so that no rectangle of it is drawn.
TEST_F(CameraOverlayBeginUpdate, PlacesAShapelessPictureInWrappingWords) {
  Attach();
  Globals().raster() = 0x6000;
  // Both window sizes at 0 make the ratio 0 / 0, which is not a number; the width does not use the
  // ratio and stays 160.
  env()[Guest<game::Camera>{camera}].window_x() = 0.0f;
  env()[Guest<game::Camera>{camera}].window_y() = 0.0f;
  constexpr int32_t kIndefinite = INT32_MIN;
  // In the middle case the room 480 - 0x80000000 wraps to -2147483168, whose half is -1073741584.
  // At code 1 both places are still 5 and just the height is negative.
  const struct {
    uint32_t position;
    std::vector<int32_t> rect;
  } cases[] = {{9, {475, static_cast<int32_t>(480u - 0x80000000u - 5), 160, kIndefinite}},
               {5, {240, -1073741584, 160, kIndefinite}},
               {1, {5, 5, 160, kIndefinite}}};
  for (const auto& c : cases) {
    EXPECT_EQ(Call("game::OverlayImageSetPosition", {c.position}), 1u);
    Call("game::CameraOverlayBeginUpdate", {camera});
    EXPECT_EQ(Rect(), c.rect) << c.position;
  }
}

TEST_F(CameraOverlayEndUpdate, DrawsTheQuadForFlaggedCamerasAndRestoresEveryState) {
  Attach();
  Globals().raster() = 0x6000;
  // Code 9 gives the rectangle that the expected vertices are built from. The camera's switch is
  // still off, so the first end-update must log the camera's own function and nothing else.
  EXPECT_EQ(Call("game::OverlayImageSetPosition", {9}), 1u);
  Call("game::CameraOverlayBeginUpdate", {camera});
  TakeLog();
  EXPECT_EQ(Call("game::CameraOverlayEndUpdate", {camera}), 0xE1u);
  EXPECT_EQ(TakeLog(), "own end-update\n");

  EXPECT_EQ(Call("game::CameraSetOverlayEnabled", {camera, 1}), 0u);
  // The starting values differ from the ones the plugin sets, so a state that was not put back
  // would show.
  const std::map<uint32_t, uint32_t> before = {{1, 0x111}, {3, 3},   {4, 4},   {6, 1},  {8, 1},
                                               {9, 9},     {10, 10}, {11, 11}, {12, 1}, {20, 2}};
  engine_states = before;
  EXPECT_EQ(Call("game::CameraOverlayEndUpdate", {camera}), 0xE1u);
  EXPECT_EQ(TakeLog(),
            "set 6 = 0x0\n"
            "set 8 = 0x0\n"
            "set 12 = 0x0\n"
            "set 10 = 0x5\n"
            "set 11 = 0x6\n"
            "set 1 = 0x6000\n"
            "set 9 = 0x2\n"
            "set 20 = 0x1\n"
            "set 2 = 0x1\n"
            "vertex shader 0x144\n"
            "pixel shader 0x0\n"
            "  tss 0.12 = 0x4\n"
            "  tss 0.15 = 0x2\n"
            "  tss 0.16 = 0x4\n"
            "  tss 0.19 = 0x2\n"
            "draw up 6 4 stride 28\n"
            "  v0: 475 315 0.125 0.5 0xFFFFFFFF 0 0\n"
            "  v1: 475 475 0.125 0.5 0xFFFFFFFF 0 1\n"
            "  v2: 635 475 0.125 0.5 0xFFFFFFFF 1 1\n"
            "  v3: 635 315 0.125 0.5 0xFFFFFFFF 1 0\n"
            "set 6 = 0x1\n"
            "set 8 = 0x1\n"
            "set 12 = 0x1\n"
            "set 10 = 0xA\n"
            "set 11 = 0xB\n"
            "set 1 = 0x111\n"
            "set 9 = 0x9\n"
            "set 20 = 0x2\n"
            "set 3 = 0x3\n"
            "set 4 = 0x4\n"
            "own end-update\n");
  // State 2 sets U and V addressing together and is undone through 3 and 4, so its own entry is
  // left over and has to go before the maps are compared.
  engine_states.erase(2);
  EXPECT_EQ(engine_states, before);

  // A degenerate rectangle draws nothing.
  Globals().x() = 0;
  EXPECT_EQ(Call("game::CameraOverlayEndUpdate", {camera}), 0xE1u);
  EXPECT_EQ(TakeLog(), "own end-update\n");
}

TEST_F(OverlayImageSetPosition, RefusesCodesOutsideOneToNine) {
  Attach();
  // Written straight into the record because the default comes from the open step, which is not
  // run here; the refused codes must leave it at 8.
  Globals().position() = 8;
  for (uint32_t bad : {0u, 10u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Call("game::OverlayImageSetPosition", {bad}), 0u);
    EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000003})) << bad;
  }
  EXPECT_EQ(Call("game::OverlayImageGetPosition", {}), 8u);
  for (uint32_t good : {1u, 9u}) EXPECT_EQ(Call("game::OverlayImageSetPosition", {good}), 1u);
}

TEST_F(CameraSetOverlayEnabled, GivesThePreviousFlagAndNewCamerasStartOff) {
  Attach();
  EXPECT_EQ(Call("game::CameraSetOverlayEnabled", {camera, 1}), 0u);
  EXPECT_EQ(Call("game::CameraGetOverlayEnabled", {camera}), 1u);
  EXPECT_EQ(Call("game::CameraSetOverlayEnabled", {camera, 0}), 1u);
  // The constructor hooked the camera; the destructor clears only the flag.
  const game::Camera c = env()[Guest<game::Camera>{camera}];
  EXPECT_EQ(c.begin_update().Get().address, sym::game::CameraOverlayBeginUpdate.address);
  // Switched on again so that the 0 read after the destructor is the destructor's doing.
  Call("game::CameraSetOverlayEnabled", {camera, 1});
  EXPECT_EQ(Call("game::CameraOverlayDestruct", {camera, kCameraOffset, 16}), camera);
  EXPECT_EQ(Call("game::CameraGetOverlayEnabled", {camera}), 0u);
  EXPECT_EQ(c.end_update().Get().address, sym::game::CameraOverlayEndUpdate.address);
  EXPECT_EQ(Call("game::CameraOverlayCopy", {camera, camera, kCameraOffset, 16}), 0u);
}

}  // namespace
}  // namespace qv::overlay_image_test
