// The camera frame by frame with the real routines: the tracked object walks through a
// travelling and a cutting sequence zone while the controller's update runs once a frame,
// each sequence gives back the view and mode it found and removes its zone, a snapshot
// taken before them brings the zone list back, and the scene's end frees all it took.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/worlds/memory_functions.h"
#include "game/camera/testing/zones_fixture.h"
#include "game/common/image_data.h"
#include "symbols/game/camera.h"
#include "symbols/game/options.h"

namespace qv::game::testing::camera_frames_test {
namespace {

constexpr u32 kFadeMode = 0x338D2C;
// Frames a fade runs, by the faked audio step.
constexpr u32 kFadeFrames = 3;
constexpr u32 kFrameTime = 50;
constexpr f32 kCutFrom = 1000.0f;
constexpr f32 kPitchLimit = 80.0f;
constexpr u32 kUpdateEntry = 0x11929;
constexpr u32 kTeardownEntry = 0x112A3;

// The follow mode puts the look-at point on the tracked object, so the view a sequence gives
// back into it is its angles and distance.
struct View {
  f32 yaw, pitch, distance;
  bool operator==(const View&) const = default;
};

class CameraFrames : public ZonesFixture {
 protected:
  void SetUp() override {
    ZonesFixture::SetUp();
    PlantF32At(kSequenceCutDelay.address, kCutFrom);
    PlantF32At(kSequencePitchLimit.address, kPitchLimit);
    env().Store<f32>(kCameraFrameDelta.address, 100.0f);
    env().Store<u32>(kFadeMode, 0);
    audio_ = std::make_unique<Fake<u32()>>(sym::game::AudioFrameAndClock.address, [this](Env& g) {
      if (g.Load<u32>(kFadeMode) != 0 && ++fade_frames_ == kFadeFrames) {
        g.Store<u32>(kFadeMode, 0);
        fade_frames_ = 0;
      }
      return g.Load<u32>(kFadeMode);
    });
    SetOrbitValues({0, 0, 0}, 20.0f, 10.0f, 60.0f);
    State().mode() = 1;
    State().projection() = kPerspectiveLens;
    State().subject() = Controller().subject();
    Controller().snapshot_mode() = -1;
    Controller().snapshot_selection() = -1;
  }
  void TearDown() override {
    audio_.reset();
    ZonesFixture::TearDown();
  }
  // A kind-5 zone through the zone list's own addition, its box over x from `from` to
  // `from` + 20, spots 1 to `spots` each looking at a point further along.
  // Flagged (+56) so that a snapshot taken before it ran brings it back.
  u32 AddSequence(f32 from, f32 delay, u32 hold, u32 spots) {
    Env g = env();
    const u32 desc = Allocate(CameraZone::kSize);
    for (u32 i = 0; i < CameraZone::kSize; i += 4) g.Store<u32>(desc + i, 0);
    const CameraZone d = Zone(desc);
    d.kind() = kSpotZoneKind;
    d.rate() = delay;
    d.fade() = hold;
    d.option() = 1;
    const Vec high{from + 20, 10, 10};
    const Vec low{from, -10, -10};
    for (u32 i = 0; i < 3; ++i) {
      g.Store<f32>(d.box() + 4 * i, high[i]);
      g.Store<f32>(d.box() + 12 + 4 * i, low[i]);
    }
    for (u32 r = 0; r < 3; ++r) g.Store<f32>(d.matrix() + 16 * r + 4 * r, 1.0f);
    u32 first = 0;
    for (u32 i = spots; i > 0; --i) {
      const u32 spot = g.Call(EngineMemory(g).allocate(), u32{CameraSpot::kSize});
      for (u32 k = 0; k < CameraSpot::kSize; k += 4) g.Store<u32>(spot + k, 0);
      const CameraSpot s = g[Guest<CameraSpot>{spot}];
      s.number() = i;
      const Vec3 l = g[s.look_at()];
      l.x() = from + 5.0f * static_cast<f32>(i);
      l.y() = 2.0f;
      l.z() = 3.0f;
      s.yaw() = 30.0f + 10.0f * static_cast<f32>(i);
      s.pitch() = 20.0f;
      s.distance() = 40.0f;
      s.speed() = 100.0f;
      s.next() = first;
      first = spot;
    }
    d.first_spot() = first;
    d.spot_count() = spots;
    return CallThiscall(sym::game::AddCameraZone.address, controller, desc);
  }
  std::vector<u32> ZoneIds() {
    std::vector<u32> ids;
    for (u32 z = Controller().first_zone(); z != 0; z = Zone(z).next()) ids.push_back(Zone(z).id());
    return ids;
  }
  View Now() {
    const CameraFrame f = Frame();
    return {f.yaw(), f.pitch(), f.distance()};
  }
  // One frame at the next clock with the tracked object at x.
  void Tick(f32 x) {
    now_ += kFrameTime;
    SetClock(now_, now_ - kFrameTime);
    SetTracked({x, 0, 0});
    CallThiscall<void>(kUpdateEntry, controller);
  }
  // Walks into the zone and runs frames until its sequence has ended; gives the frames run.
  u32 RunSequence(f32 x) {
    u32 frames = 0;
    do {
      Tick(x);
      ++frames;
    } while (Controller().sequence_active() != 0 && frames < 400);
    return frames;
  }

  u32 now_ = 10000;

 private:
  std::unique_ptr<Fake<u32()>> audio_;
  u32 fade_frames_ = 0;
};

TEST_F(CameraFrames,
       CameraControllerUpdateRunsBothSequencesToTheirEndAndTheSnapshotBringsThemBack) {
  const u32 before = LiveBlocks();
  const u32 path = AddSequence(20.0f, 100.0f, 300, 3);
  const u32 cut = AddSequence(60.0f, 2000.0f, 300, 2);
  const std::vector<u32> scene = ZoneIds();
  ASSERT_EQ(scene, (std::vector<u32>{cut, path}));
  ASSERT_EQ(CallThiscall(sym::game::CameraSaveSnapshot.address, controller), 1u);
  EXPECT_EQ(u32{Controller().snapshot_count()}, 2u);

  // Outside both zones the camera follows; its view is what the sequences must give back.
  for (u32 i = 0; i < 5; ++i) Tick(-30.0f);
  EXPECT_EQ(State().mode(), 1);
  View kept = Now();

  const u32 frames = RunSequence(30.0f);
  EXPECT_GT(frames, 5u);
  EXPECT_EQ(u32{Controller().sequence_active()}, 0u);
  EXPECT_EQ(u32{Controller().sequence_zone()}, 0u);
  EXPECT_EQ(ZoneIds(), (std::vector<u32>{cut}));
  EXPECT_EQ(State().mode(), 1);
  EXPECT_EQ(u32{Controller().arrived()}, 1u);
  EXPECT_EQ(Now(), kept);

  for (u32 i = 0; i < 5; ++i) Tick(50.0f);
  kept = Now();
  const u32 cut_frames = RunSequence(70.0f);
  EXPECT_GT(cut_frames, 2 * kFadeFrames);
  EXPECT_EQ(u32{Controller().sequence_active()}, 0u);
  EXPECT_EQ(ZoneIds(), std::vector<u32>{});
  EXPECT_EQ(State().mode(), 1);
  EXPECT_EQ(Now(), kept);
  EXPECT_EQ(f32{Controller().sequence_angles()[0]}, 0.0f);

  ASSERT_EQ(CallThiscall(sym::game::CameraRestoreSnapshot.address, controller), 1u);
  EXPECT_EQ(ZoneIds(), scene);

  CallThiscall<void>(kTeardownEntry, controller);
  EXPECT_EQ(ZoneIds(), std::vector<u32>{});
  EXPECT_EQ(u32{Controller().snapshot_valid()}, 0u);
  EXPECT_EQ(LiveBlocks(), before);
}

}  // namespace
}  // namespace qv::game::testing::camera_frames_test
