// The camera sequence frame by frame with a scripted clock, path step and fade: the travel
// with its start delay, hold and way back into the follow or free mode, the stay, the cut
// with its two fades, a missing last spot, a running fade, and the alignment with the
// tracked object.

#include "game/camera/camera_sequence.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/cameras.h"
#include "engine/transforms/frames.h"
#include "game/camera/camera_state.h"
#include "game/camera/camera_zones.h"
#include "game/commands/child_list_owner.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/options.h"

namespace qv::game::camera_sequence_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using Texts = std::vector<std::string>;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// A zone whose rate equals this limit takes the cut and one below it travels, so the cut test,
// which uses exactly this value, checks the boundary.
constexpr f32 kCutFrom = 1000.0f;
constexpr f32 kPitchLimit = 80.0f;
constexpr u32 kZoneId = kFirstZoneId + 7;

std::string F(f32 v) {
  return std::to_string(v);
}

// Runs the update on planted records, with the game entries that move the camera, fade the screen
// and remove the zone replaced by fakes that write to a log. Comparing the log after each update
// checks which calls were made, with what values and in what order.
class CameraSequence : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Env g = env();
    PlantF32At(kSequenceCutDelay.address, kCutFrom);
    PlantF32At(kSequencePitchLimit.address, kPitchLimit);
    controller = PlantRecord<CameraController>().address;
    root = PlantRecord<WorldRoot>().address;
    g.Store<u32>(kWorldRootPointer.address, root);
    tracked = Allocate(512);
    for (u32 i = 0; i < 512; i += 4) g.Store<u32>(tracked + i, 0);
    g.Store<u32>(kActorPointer.address, tracked);
    const u32 camera = PlantRecord<Camera>().address;
    frame_record = PlantRecord<Frame>().address;
    g[Guest<Camera>{camera}].frame() = Guest<Frame>{frame_record};
    SetAxes({1, 0, 0}, {0, 0, 1});
    zone = PlantRecord<CameraZone>().address;
    Z().id() = kZoneId;
    Z().kind() = kSpotZoneKind;
    const CameraController c = C();
    c.camera() = camera;
    c.sequence_zone() = zone;
    c.sequence_active() = 1;
    c.sequence_unstarted() = 1;
    Keep(new Fake<u32(u32, u32), kThis>(sym::game::CameraGetFrame.address,
                                        [this](Env& e, u32, u32 out) {
                                          // The nine floats follow the frame's layout: eye,
                                          // look-at point, yaw, pitch, distance. The faked step
                                          // and turns do not change them, so a test sets view by
                                          // hand when the camera should have moved.
                                          for (u32 i = 0; i < 9; ++i) {
                                            e.Store<f32>(out + 4 * i, view[i]);
                                          }
                                          return out;
                                        }));
    Keep(new Fake<u32(u32, f32, f32, f32), kThis>(
        sym::game::CameraStep.address, [this](u32, f32 x, f32 y, f32 z) {
          log.push_back("Step " + F(x) + " " + F(y) + " " + F(z));
          return 1u;
        }));
    LogValue(sym::game::CameraApplyValueB.address, "Yaw");
    LogValue(sym::game::CameraApplyValueA.address, "Pitch");
    LogValue(sym::game::CameraControllerZoom.address, "Zoom");
    Keep(new Fake<u32(u32), kThis>(sym::game::CameraSetMode1.address, [this](u32) {
      log.push_back("Mode1");
      return 1u;
    }));
    Keep(new Fake<u32(u32), kPlain>(sym::game::CameraStateSetOptionByte.address, [this](u32 b) {
      log.push_back("Option " + std::to_string(b & 0xFF));
      return 1u;
    }));
    Keep(new Fake<u32(u32, u32), kThis>(sym::game::RemoveCameraZone.address, [this](u32, u32 id) {
      log.push_back("Remove " + std::to_string(id));
      return 1u;
    }));
    Keep(new Fake<u32(u32), kThis>(sym::game::CameraSpotPathStep.address, [this](u32) {
      log.push_back("PathStep");
      // Answers 1 while frames remain and then 0, so path_frames = 3 gives four logged steps, the
      // fourth of which ends the path.
      if (path_frames == 0) return 0u;
      --path_frames;
      return 1u;
    }));
    Keep(new Fake<void(u32, s32), kPlain>(
        sym::game::ScreenFadeStartMode1.address, [this](u32 time, s32 level) {
          log.push_back("Fade " + std::to_string(time) + " " + std::to_string(level));
          // The fade stays on until a test sets fading to 0, so the update can be watched while it
          // waits.
          fading = 1;
        }));
    Keep(new Fake<u32(), kPlain>(sym::game::AudioFrameAndClock.address, [this] { return fading; }));
  }
  void TearDown() override {
    // As a member, fakes_ would otherwise live on past the base fixture's TearDown, so the fakes
    // are removed while the fixture is still set up.
    fakes_.clear();
    GameFixture::TearDown();
  }
  template <class T>
  void Keep(T* fake) {
    fakes_.emplace_back(fake, [](void* p) { delete static_cast<T*>(p); });
  }
  void LogValue(u32 entry, const char* text) {
    Keep(new Fake<u32(u32, f32), kThis>(entry, [this, text](u32, f32 v) {
      log.push_back(std::string(text) + " " + F(v));
      return 1u;
    }));
  }
  void SetAxes(std::array<f32, 3> right, std::array<f32, 3> at) {
    // The matrix starts 16 bytes into the frame record, with the right row at its start and the at
    // row 32 bytes on; the update reads only these two.
    const u32 m = frame_record + 16;
    for (u32 i = 0; i < 3; ++i) {
      env().Store<f32>(m + i * 4, right[i]);
      env().Store<f32>(m + 32 + i * 4, at[i]);
    }
  }
  void SetTrackedAt(std::array<f32, 3> p) {
    for (u32 i = 0; i < 3; ++i) env().Store<f32>(tracked + 256 + 4 * i, p[i]);
  }
  // New spots go to the head of the list, so spots added as 3, 2, 1 are walked as 1, 2, 3.
  void AddSpot(u32 number, std::array<f32, 3> look, f32 yaw, f32 pitch, f32 distance) {
    const u32 spot = PlantRecord<CameraSpot>().address;
    const CameraSpot s = env()[Guest<CameraSpot>{spot}];
    s.number() = number;
    for (u32 i = 0; i < 3; ++i) env().Store<f32>(spot + 4 + 4 * i, look[i]);
    s.yaw() = yaw;
    s.pitch() = pitch;
    s.distance() = distance;
    s.next() = u32{Z().first_spot()};
    Z().first_spot() = spot;
  }
  // One frame at the given clock.
  Texts RunAt(u32 now) {
    log.clear();
    env()[Guest<WorldRoot>{root}].time() = now;
    CallThiscall<void>(sym::game::CameraSequenceUpdate.address, controller);
    return log;
  }
  std::array<f32, 6> Saved() {
    const CameraController c = C();
    return {c.sequence_angles()[0],  c.sequence_angles()[1],  c.sequence_angles()[2],
            c.sequence_look_at()[0], c.sequence_look_at()[1], c.sequence_look_at()[2]};
  }
  void ExpectEnded() {
    EXPECT_EQ(u32{C().sequence_active()}, 0u);
    EXPECT_EQ(u32{C().sequence_zone()}, 0u);
    EXPECT_EQ(u32{C().sequence_phase()}, 0u);
    EXPECT_EQ(u32{C().sequence_unstarted()}, 1u);
  }
  CameraController C() { return env()[Guest<CameraController>{controller}]; }
  CameraZone Z() { return env()[Guest<CameraZone>{zone}]; }

  u32 controller = 0, root = 0, tracked = 0, frame_record = 0, zone = 0;
  std::array<f32, 9> view{0, 0, 0, 1, 2, 3, 10, 20, 30};
  u32 path_frames = 0;
  u32 fading = 0;
  Texts log;

 private:
  std::vector<std::shared_ptr<void>> fakes_;
};

// The view given back after the travel, as seen from the frame the camera then has.
const Texts kWayBack = {"Step 1.000000 2.000000 3.000000", "Yaw -30.000000", "Pitch -30.000000",
                        "Zoom -30.000000"};

TEST_F(CameraSequence, CameraSequenceUpdateTravelsHoldsAndGoesBackToFollow) {
  Z().rate() = 50.0f;
  Z().fade() = 100;
  // With a rate of 50 the travel waits until 1000 + 50 = 1050, so the update at 1049 does nothing.
  C().sequence_clock() = 1000;
  C().sequence_mode() = 1;
  path_frames = 3;
  EXPECT_EQ(RunAt(1049), Texts{});  // the start delay
  EXPECT_EQ(RunAt(1050), Texts{"PathStep"});
  EXPECT_EQ(Saved(), (std::array<f32, 6>{10, 20, 30, 1, 2, 3}));
  EXPECT_EQ(u32{C().spot_index()}, 1u);
  EXPECT_EQ(u32{C().sequence_unstarted()}, 0u);
  C().spot_index() = 3;  // the path step's own bookkeeping is kept
  EXPECT_EQ(RunAt(1060), Texts{"PathStep"});
  EXPECT_EQ(u32{C().spot_index()}, 3u);
  EXPECT_EQ(RunAt(1070), Texts{"PathStep"});
  EXPECT_EQ(u32{C().sequence_phase()}, 0u);
  EXPECT_EQ(RunAt(1080), Texts{"PathStep"});  // the path is over: the hold starts
  EXPECT_EQ(u32{C().sequence_phase()}, 1u);
  EXPECT_EQ(u32{C().sequence_clock()}, 1080u);
  // Against this view the saved yaw 10, pitch 20 and distance 30 are reached by 10 - 40, 20 - 50
  // and 30 - 60, the three changes of -30 in kWayBack.
  view = {0, 0, 0, 7, 8, 9, 40, 50, 60};
  EXPECT_EQ(RunAt(1179), Texts{});
  Texts end = kWayBack;
  end.insert(end.end(), {"Mode1", "Remove " + std::to_string(kZoneId)});
  // The hold is counted from the end of the path: 1179 - 1080 = 99 is short of 100, and 1180
  // completes it. The view goes back before the mode, and the zone is removed last.
  EXPECT_EQ(RunAt(1180), end);
  ExpectEnded();
  EXPECT_EQ(u32{C().arrived()}, 1u);
  EXPECT_EQ(Saved(), (std::array<f32, 6>{10, 20, 30, 1, 2, 3}));  // kept by the travel's end
}

TEST_F(CameraSequence, CameraSequenceUpdateGivesTheFreeModeItsOptionByteBack) {
  Z().fade() = 5;
  C().sequence_option() = 7;
  EXPECT_EQ(RunAt(10), Texts{"PathStep"});
  view = {0, 0, 0, 7, 8, 9, 40, 50, 60};
  Texts end = kWayBack;
  end.insert(end.end(), {"Option 7", "Remove " + std::to_string(kZoneId)});
  EXPECT_EQ(RunAt(15), end);
  ExpectEnded();
  EXPECT_EQ(u32{C().arrived()}, 0u);
}

TEST_F(CameraSequence, CameraSequenceUpdateStaysWhereThePathEndsForALongHold) {
  Z().fade() = 10000;
  C().sequence_mode() = 1;
  EXPECT_EQ(RunAt(10), Texts{"PathStep"});
  // One tick after the path ends the sequence is over, far short of 10000: the value is a marker
  // and not a time to wait. No step or mode call is logged, so the camera stays where it is.
  EXPECT_EQ(RunAt(11), Texts{"Remove " + std::to_string(kZoneId)});
  ExpectEnded();
  EXPECT_EQ(u32{C().arrived()}, 0u);
  EXPECT_EQ(Saved(), (std::array<f32, 6>{}));
}

TEST_F(CameraSequence, CameraSequenceUpdateCutsToTheLastSpotUnderTwoFades) {
  // The second pass numbers the last spot 4 while the zone's count is 3, so no spot matches. The
  // jump is then missing, but the view is still saved and the fades, the hold and the way back run
  // as before.
  for (const bool last_present : {true, false}) {
    SCOPED_TRACE(last_present);
    log.clear();
    Z().first_spot() = 0;
    AddSpot(last_present ? 3 : 4, {70, 80, 90}, 45, 25, 35);
    AddSpot(2, {0, 0, 0}, 0, 0, 0);
    AddSpot(1, {0, 0, 0}, 0, 0, 0);
    Z().spot_count() = 3;
    Z().rate() = kCutFrom;
    Z().fade() = 100;
    C().sequence_zone() = zone;
    C().sequence_active() = 1;
    C().sequence_unstarted() = 1;
    // A leftover clock value; the first update has to set it to 0, or the jump would never be
    // made.
    C().sequence_clock() = 55;
    view = {0, 0, 0, 1, 2, 3, 10, 20, 30};
    EXPECT_EQ(RunAt(2000), Texts{"Fade 500 0"});
    EXPECT_EQ(u32{C().sequence_clock()}, 0u);
    EXPECT_EQ(RunAt(2010), Texts{});  // the fade still runs: no jump
    fading = 0;
    const Texts jump = {"Step 70.000000 80.000000 90.000000", "Yaw 35.000000", "Pitch 5.000000",
                        "Zoom 5.000000"};
    // The jump's changes are taken from the view before it: 45 - 10 = 35 in yaw, 25 - 20 = 5 in
    // pitch and 35 - 30 = 5 in distance.
    EXPECT_EQ(RunAt(2020), last_present ? jump : Texts{});
    EXPECT_EQ(u32{C().sequence_clock()}, 2020u);
    EXPECT_EQ(Saved(), (std::array<f32, 6>{10, 20, 30, 1, 2, 3}));
    EXPECT_EQ(RunAt(2119), Texts{});
    // The hold runs from the jump at 2020, so 2119 is one tick early. The fade just started also
    // keeps this update from going back at once.
    EXPECT_EQ(RunAt(2120), Texts{"Fade 500 0"});
    EXPECT_EQ(u32{C().sequence_phase()}, 1u);
    EXPECT_EQ(RunAt(2130), Texts{});  // the second fade still runs: no way back
    fading = 0;
    view = {0, 0, 0, 7, 8, 9, 40, 50, 60};
    Texts end = kWayBack;
    end.insert(end.end(), {"Option 0", "Remove " + std::to_string(kZoneId)});
    EXPECT_EQ(RunAt(2140), end);
    ExpectEnded();
    // Unlike the travel, the cut clears the saved view when it ends.
    EXPECT_EQ(Saved(), (std::array<f32, 6>{}));
  }
}

TEST_F(CameraSequence, CameraSequenceUpdateWithoutAZoneEndsTheSequence) {
  C().sequence_zone() = 0;
  EXPECT_EQ(RunAt(10), Texts{});
  EXPECT_EQ(u32{C().sequence_active()}, 0u);
  EXPECT_EQ(u32{C().sequence_unstarted()}, 1u);
}

TEST_F(CameraSequence, CameraSequenceUpdateLinesTheViewUpWithTheTrackedObject) {
  // The offset from look-at point to object is (4, 0, 6) once flattened. Along the right axis (1,
  // 0, 0) that moves x by 4, from 1 to 5; along the at axis z moves by 6, from 3 to 9. Height 7 is
  // taken over in both, and also for the vertical axis, where nothing else moves. Modes 1 and 2
  // skip the alignment.
  const struct {
    const char* name;
    u32 mode;
    u8 option;
    std::array<f32, 3> at;
    f32 pitch;
    std::array<f32, 6> saved;
  } kCases[] = {
      // The tracked object at (5, 7, 9), the look-at point (1, 2, 3).
      {"along the forward axis", 0, 1, {0, 0.6f, 0.8f}, 20, {10, 20, 30, 1, 7, 9}},
      {"along the right axis", 0, 2, {0, 0, 1}, 20, {10, 20, 30, 5, 7, 3}},
      {"option 0", 0, 0, {0, 0, 1}, 20, {10, 20, 30, 1, 2, 3}},
      {"option 3", 0, 3, {0, 0, 1}, 20, {10, 20, 30, 1, 2, 3}},
      {"remembered mode 1", 1, 1, {0, 0, 1}, 20, {10, 20, 30, 1, 2, 3}},
      {"remembered mode 2", 2, 2, {0, 0, 1}, 20, {10, 20, 30, 1, 2, 3}},
      {"vertical axis", 0, 1, {0, 1, 0}, 20, {10, 20, 30, 1, 7, 3}},
      {"pitch at the limit", 1, 0, {0, 0, 1}, kPitchLimit, {10, 89, 30, 1, 2, 3}},
      {"pitch below the limit", 1, 0, {0, 0, 1}, 79.5f, {10, 79.5f, 30, 1, 2, 3}},
  };
  ForEachPrecision([&] {
    for (const auto& k : kCases) {
      SCOPED_TRACE(k.name);
      SetTrackedAt({5, 7, 9});
      SetAxes({1, 0, 0}, k.at);
      view = {0, 0, 0, 1, 2, 3, 10, k.pitch, 30};
      C().sequence_zone() = zone;
      // The view is saved only on an unstarted sequence, so each case has to set the flag again.
      C().sequence_unstarted() = 1;
      C().sequence_phase() = 0;
      C().sequence_mode() = k.mode;
      C().sequence_option() = k.option;
      path_frames = 1;
      EXPECT_EQ(RunAt(10), Texts{"PathStep"});
      EXPECT_EQ(Saved(), k.saved);
    }
  });
}

}  // namespace
}  // namespace qv::game::camera_sequence_test
