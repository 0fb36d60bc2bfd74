// A scripted walk of the tracked object through a turn zone and an approach zone with a
// fade, with the real track step, zones update and mode dispatch each frame: the camera's
// modes in turn, and the approach arriving with its zone holding the way back.

#include <gtest/gtest.h>

#include "game/camera/testing/zones_fixture.h"
#include "game/common/image_data.h"
#include "symbols/game/camera.h"
#include "symbols/game/options.h"

namespace qv::game::testing::zones_walk_test {
namespace {

constexpr u32 kFadeMode = 0x338D2C;
// Frames a fade runs, by the faked audio step.
constexpr u32 kFadeFrames = 5;

class ZonesWalk : public ZonesFixture {
 protected:
  void SetUp() override {
    ZonesFixture::SetUp();
    env().Store<f32>(kCameraFrameDelta.address, 100.0f);
    audio_ = std::make_unique<Fake<u32()>>(sym::game::AudioFrameAndClock.address, [this](Env& g) {
      if (g.Load<u32>(kFadeMode) != 0 && ++fade_frames_ == kFadeFrames) {
        g.Store<u32>(kFadeMode, 0);
        fade_frames_ = 0;
      }
      return g.Load<u32>(kFadeMode);
    });
  }
  void TearDown() override {
    audio_.reset();
    ZonesFixture::TearDown();
  }
  void Step() {
    CallThiscall<void>(sym::game::CameraTrackStep.address, controller);
    CallThiscall<void>(sym::game::CameraZonesUpdate.address, controller);
    CallCdecl<void>(sym::game::CameraModeDispatch.address);
  }

 private:
  std::unique_ptr<Fake<u32()>> audio_;
  u32 fade_frames_ = 0;
};

TEST_F(ZonesWalk, CameraZonesUpdateTurnsThenApproachesUnderAFadeAndKeepsTheWayBack) {
  const u32 turn = AddZone(0, {0, 10, 10}, {-10, -10, -10});
  {
    const Vec3 v = env()[Zone(turn).point()];
    v.x() = 45.0f;
    v.y() = 20.0f;
    v.z() = 50.0f;
  }
  Zone(turn).rate() = 50.0f;
  const u32 approach = AddZone(2, {40, 10, 10}, {20, -10, -10});
  const CameraZone z = Zone(approach);
  {
    const Vec3 p = env()[z.point()];
    p.x() = 40.0f;
    const Vec3 a = env()[z.angles()];
    a.x() = 90.0f;
    a.y() = 30.0f;
    a.z() = 40.0f;
  }
  z.fade() = 20;
  SetOrbitValues({0, 0, 0}, 0.0f, 10.0f, 60.0f);
  State().mode() = 1;
  State().projection() = kPerspectiveLens;
  State().subject() = Controller().subject();
  std::vector<s32> modes = {1};
  f32 x = -30.0f;
  for (u32 i = 0; i < 200; ++i) {
    if (x < 30.0f) x += 2.0f;
    SetTracked({x, 0, 0});
    Step();
    if (State().mode() != modes.back()) modes.push_back(State().mode());
  }
  EXPECT_EQ(modes, (std::vector<s32>{1, 3, 1, 0}));
  const CameraController c = Controller();
  EXPECT_EQ(u32{c.approach_zone()}, 0u);
  EXPECT_EQ(u32{c.approach_active()}, 0u);
  EXPECT_EQ(env().Load<u32>(kApproachFadeState), 0u);
  // The camera stands at the zone's look-at point and angles...
  const CameraFrame f = Frame();
  EXPECT_EQ(f.look_x(), 40.0f);
  EXPECT_EQ(f.yaw(), 90.0f);
  EXPECT_EQ(f.pitch(), 30.0f);
  EXPECT_EQ(f.distance(), 40.0f);
  // ...and the zone holds the frame of the moment the fade turned, the turn zone's values.
  EXPECT_EQ(LoadVec(z.point().address), LoadVec(kApproachSavedLookAt));
  EXPECT_EQ(LoadVec(z.angles().address), (Vec{45, 20, 50}));
}

}  // namespace
}  // namespace qv::game::testing::zones_walk_test
