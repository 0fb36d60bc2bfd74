// The view camera's selection with and without a world, and the resize of a camera's two
// rasters.

#include "game/options/view_camera.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pictures/raster.h"
#include "game/common/image_data.h"
#include "game/levels/image_data.h"
#include "game/options/testing/options_fixture.h"
#include "game/records/world_root.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"
#include "symbols/game/options.h"

namespace qv::game::view_camera_test {
namespace {

using testing::Fake;
using testing::OptionsFixture;
using Lines = std::vector<std::string>;

// Both fakes write into one `calls` list, so a test checks the order between the text layer and
// the camera track as well as the number of calls. SetUp gives the front end its own 640x480
// camera and creates no world.
class ViewCamera : public OptionsFixture {
 protected:
  void SetUp() override {
    OptionsFixture::SetUp();
    own = CameraWith(RasterOf(640, 480), RasterOf(640, 480));
    // SelectViewCamera finds the layer's own camera through this word.
    env().Store<u32>(kFrontEndCameraWord, own);
    text_.emplace(sym::game::Set2DCamera.address, [this](u32 c) {
      calls.push_back("text " + std::to_string(c));
      return 0u;
    });
    track_.emplace(sym::game::CameraSetRasterSize.address, [this](u32 holder, u32 w, u32 h) {
      calls.push_back("track " + std::to_string(holder) + " " + std::to_string(w) + "x" +
                      std::to_string(h));
      return 1u;
    });
  }
  void TearDown() override {
    // The fakes are optionals so that they can be removed here, before the base fixture is torn
    // down.
    text_.reset();
    track_.reset();
    OptionsFixture::TearDown();
  }
  u32 RasterOf(s32 width, s32 height) {
    const u32 at = Allocate(Raster::kSize);
    env()[Guest<Raster>{at}].width() = width;
    env()[Guest<Raster>{at}].height() = height;
    return at;
  }
  // A raster address of 0 makes a camera that lacks that raster.
  u32 CameraWith(u32 raster, u32 depth) {
    const u32 at = Allocate(Camera::kSize);
    env()[Guest<Camera>{at}].raster() = raster;
    env()[Guest<Camera>{at}].second_raster() = depth;
    return at;
  }
  // A world whose camera holder holds `camera` as its member at +192.
  u32 World(u32 camera) {
    const Guest<WorldRoot> world{Allocate(WorldRoot::kSize)};
    // 196 bytes end exactly after the u32 at +192.
    const u32 holder = Allocate(196);
    env().Store<u32>(holder + 192, camera);
    env()[world].camera_holder() = Guest<CameraController>{holder};
    // Storing the pointer is what makes a world exist for SelectViewCamera.
    env()[kWorldRootPointer] = world;
    // The holder is returned, not the world, because the track call is made on the holder.
    return holder;
  }
  u32 own = 0;
  Lines calls;
  std::optional<Fake<u32(u32)>> text_;
  std::optional<Fake<u32(u32, u32, u32), Convention::kThiscall>> track_;
};

TEST_F(ViewCamera, SelectViewCameraTellsTheTextLayerOnlyOfAChange) {
  // This camera has no rasters, so the expected 640x480 can only come from the front end's own
  // camera.
  const u32 camera = CameraWith(0, 0);
  const u32 holder = World(camera);
  CallThiscall<void>(sym::game::SelectViewCamera.address, 0u);
  // By now kViewCamera holds the camera, so this call adds just a track line.
  CallThiscall<void>(sym::game::SelectViewCamera.address, 0u);
  const std::string track = "track " + std::to_string(holder) + " 640x480";
  EXPECT_EQ(calls, (Lines{"text " + std::to_string(camera), track, track}));
  EXPECT_EQ(u32{env()[kViewCamera]}, camera);
}

// Without a world there is no comparison with the recorded camera, so two calls give two text
// lines, and no track line since there is no holder.
TEST_F(ViewCamera, SelectViewCameraWithoutAWorldTakesTheOwnCameraEveryCall) {
  CallThiscall<void>(sym::game::SelectViewCamera.address, 0u);
  CallThiscall<void>(sym::game::SelectViewCamera.address, 0u);
  const std::string text = "text " + std::to_string(own);
  EXPECT_EQ(calls, (Lines{text, text}));
  EXPECT_EQ(u32{env()[kViewCamera]}, own);
}

TEST_F(ViewCamera, FrontEndCameraSizeNeedsBothRastersAndLeavesTheWindowAtOne) {
  std::vector<std::pair<f32, f32>> windows;
  // The window is a local of the callee's guest frame, so its two values must be copied while the
  // call is running.
  Fake<u32(u32, u32)> window(sym::game::CameraSetViewWindow.address, [&](u32, u32 at) {
    windows.emplace_back(env().Load<f32>(at), env().Load<f32>(at + 4));
    return 1u;
  });
  const u32 frame = RasterOf(640, 480);
  // The first raster is present and the second missing: its width staying at 640 shows that the
  // check comes before any resize.
  const u32 flat = CameraWith(frame, 0);
  EXPECT_EQ(CallThiscall(sym::game::FrontEndCameraSize.address, flat, 1280u, 720u), 0u);
  EXPECT_EQ(s32{env()[Guest<Raster>{frame}].width()}, 640) << "nothing changed";
  EXPECT_EQ(CallThiscall(sym::game::FrontEndCameraSize.address, 0u, 1280u, 720u), 0u);
  EXPECT_TRUE(windows.empty());

  EXPECT_EQ(CallThiscall(sym::game::FrontEndCameraSize.address, own, 1280u, 720u), 1u);
  const Camera c = env()[Guest<Camera>{own}];
  // The two rasters are separate allocations, so both have to be looked at.
  for (const u32 r : {u32{c.raster()}, u32{c.second_raster()}}) {
    EXPECT_EQ(s32{env()[Guest<Raster>{r}].width()}, 1280);
    EXPECT_EQ(s32{env()[Guest<Raster>{r}].height()}, 720);
  }
  EXPECT_EQ(windows, (std::vector<std::pair<f32, f32>>{{1.0f, 1.0f}})) << "16:9 still (1, 1)";
}

}  // namespace
}  // namespace qv::game::view_camera_test
