#pragma once
// The fixture of the tests of the camera's zones at work: the zone constants planted at
// natural values over the camera modes' fixture, a controller with its zone list, the world
// root with its clocks, the tracked object, zones with their trigger boxes and spots, and
// fakes of the camera routines the zone code calls that log their argument words in one
// ordered log.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/camera/camera_zones.h"
#include "game/camera/testing/camera_modes_fixture.h"
#include "game/testing/fake.h"

namespace qv::game::testing {

// The natural values the fixture plants.
inline constexpr f32 kSnapTolerance = 0.01f;
inline constexpr f32 kDistanceTolerance = 0.0001f;
inline constexpr f64 kPresent = 0.001;
inline constexpr f32 kCutDistance = 30.0f;
inline constexpr f32 kCutZoom = 70.0f;
inline constexpr f64 kSnapDistance = 0.5;
inline constexpr f32 kStepDivisor = 10.0f;
inline constexpr f32 kStepLimit = 2.0f;
inline constexpr f32 kSpotStepLimit = 50.0f;
inline constexpr f32 kSpotDivisor = 4.0f;
inline constexpr f32 kSpotCap = 3.0f;
inline constexpr f32 kLookAhead = 10.0f;
inline constexpr f32 kPullDivisor = 2.0f;
inline constexpr f32 kPullCap = 5.0f;
inline constexpr f32 kFlaggedCap = 3.0f;
inline constexpr f32 kFreeCap = 4.0f;
inline constexpr f32 kOffsetLength = 6.0f;
inline constexpr f64 kTrackSnap = 0.25;
inline constexpr f32 kTrackEase = 4.0f;
inline constexpr f32 kSweepLongest = 30.0f;

struct ZoneCall {
  std::string name;
  std::vector<u32> words;
  bool operator==(const ZoneCall&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ZoneCall& call);
ZoneCall Called(std::string name, std::vector<u32> words = {});
std::vector<u32> Words(std::initializer_list<f32> values);

class ZonesFixture : public CameraModesFixture {
 public:
  // The table entry of a canonical name.

 protected:
  void SetUp() override;
  void TearDown() override;

  CameraController Controller() { return env()[Guest<CameraController>{controller}]; }
  CameraZone Zone(u32 zone) { return env()[Guest<CameraZone>{zone}]; }
  // A zone linked at the head of the list: its kind, its trigger box and an identity matrix
  // (or one turned about the vertical by `turn` degrees).
  u32 AddZone(s32 kind, Vec high, Vec low, f32 turn = 0.0f);
  // A spot appended to the zone's spot list.
  u32 AddSpot(u32 zone, u32 number, Vec look, f32 yaw, f32 pitch, f32 distance, f32 speed);
  void SetTestPoint(Vec now, Vec before);
  void SetTracked(Vec position);
  void SetClock(u32 now, u32 before);
  // The engine's pending error code, fetched (and so cleared) through game::ErrorGet.
  u32 TakeErrorCode();

  // Replaces the camera routines the zone code calls with logging fakes; the frame getters
  // give `frame` and `goal`, the mode getter `mode`, the fade answer `fading`.
  void FakeCamera();
  std::vector<ZoneCall> log;
  std::vector<ZoneCall> LogOf(const std::string& name) const;
  std::array<f32, 9> frame{};
  std::array<f32, 9> goal{};
  s32 mode = 0;
  u32 fading = 0;
  u32 selection = 0;
  std::array<f32, 2> view_offset{};
  u8 option_byte = 0;

  u32 controller = 0;
  u32 root = 0;
  u32 tracked = 0;

 private:
  template <Convention C, class R, class... A, class F>
  void Logged(const char* name, F body);
  std::vector<std::shared_ptr<void>> fakes_;
  std::unique_ptr<Fake<u32(u32), Convention::kThiscall>> first_zone_;
};

}  // namespace qv::game::testing
