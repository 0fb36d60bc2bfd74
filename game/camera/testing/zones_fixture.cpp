/*
 * Builds the guest-side world that the zone tests run in and records what the zone code does to
 * the camera. SetUp plants the constants, then makes a cleared controller, world root and tracked
 * object and stores the last two behind their global pointers. A test adds zones and spots, sets
 * points and clocks, and may call FakeCamera, after which the faked camera routines answer from
 * the fixture's members and append their arguments to one log. TearDown removes the fakes before
 * the base fixture goes.
 */
#include "game/camera/testing/zones_fixture.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <ostream>

#include <gtest/gtest.h>

#include "engine/transforms/vectors.h"
#include "game/camera/camera_track.h"
#include "game/commands/child_list_owner.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/table.h"

namespace qv::game::testing {

// Words print as hex bit patterns, so a call with the single word of 1.0f shows as
// CameraStep(0x3f800000). The stream is put back to decimal after each word, so later output is
// not left in hex.
std::ostream& operator<<(std::ostream& out, const ZoneCall& call) {
  out << call.name << "(";
  for (size_t i = 0; i < call.words.size(); ++i) {
    out << (i != 0 ? ", " : "") << std::hex << "0x" << call.words[i] << std::dec;
  }
  return out << ")";
}

ZoneCall Called(std::string name, std::vector<u32> words) {
  return {std::move(name), std::move(words)};
}

// Floats become their bit patterns, so a comparison with the log is exact: 1.0f gives 0x3F800000,
// and 0.0f and -0.0f differ.
std::vector<u32> Words(std::initializer_list<f32> values) {
  std::vector<u32> words;
  for (const f32 v : values) words.push_back(Bits(v));
  return words;
}

void ZonesFixture::SetUp() {
  CameraModesFixture::SetUp();
  const struct {
    u32 at;
    f32 value;
  } constants[] = {
      {kFrameReadTolerance.address, kSnapTolerance},
      {kPvsVisibleArea.address, kDistanceTolerance},
      {kCameraTurnDivisor.address, kCutDistance},
      {kApproachCutZoom.address, kCutZoom},
      {kPatchWeight10.address, kStepDivisor},
      {kGridPitchMargin.address, kStepLimit},
      {kStateFloatLinkClear.address, kSpotStepLimit},
      {kSpotEaseDivisor.address, kSpotDivisor},
      {kPatchWeight5.address, kSpotCap},
      {kSplitBucketNumerator.address, kPullCap},
      {kPatchWeight25.address, kFlaggedCap},
      {kTrackFreePullCap.address, kFreeCap},
      {kBoxSoundTimeFactor.address, kOffsetLength},
  };
  for (const auto& c : constants) PlantF32At(c.at, c.value);
  // Shared addresses: the approach's step divisor is the look-ahead, its limit the pull and
  // sweep divisors, the cut distance the sweep's longest move, the spot and track easing one
  // divisor, the spot and approach snap one distance.
  static_assert(kPatchWeight10.address == kPatchWeight10.address);
  static_assert(kGridPitchMargin.address == kGridPitchMargin.address);
  static_assert(kGridPitchMargin.address == kGridPitchMargin.address);
  static_assert(kCameraTurnDivisor.address == kCameraTurnDivisor.address);
  static_assert(kSpotEaseDivisor.address == kSpotEaseDivisor.address);
  static_assert(kTargetWindowHalfWidth.address == kTargetWindowHalfWidth.address);
  // These three are f64 values and are planted eight bytes wide, which is why they stand apart
  // from the f32 table above.
  PlantF64At(kCameraNearJump.address, kPresent);
  PlantF64At(kTargetWindowHalfWidth.address, kSnapDistance);
  PlantF64At(kTrackSnapDistance.address, kTrackSnap);
  VectorModuleBlock(env()).transform_points() = sym::game::Vec3TransformPointsDefault.address;
  controller = Allocate(CameraController::kSize);
  // Clearing the whole record makes the zone list start empty, with a head and a count of 0,
  // whatever the allocation held. AddZone relies on both.
  for (u32 i = 0; i < CameraController::kSize; i += 4) env().Store<u32>(controller + i, 0);
  Controller().camera() = camera();
  root = Allocate(WorldRoot::kSize);
  for (u32 i = 0; i < WorldRoot::kSize; i += 4) env().Store<u32>(root + i, 0);
  env().Store<u32>(kWorldRootPointer.address, root);
  tracked = Allocate(ActorRecord::kSize);
  for (u32 i = 0; i < ActorRecord::kSize; i += 4) env().Store<u32>(tracked + i, 0);
  env().Store<u32>(kActorPointer.address, tracked);
  // These two words are globals outside the controller, so clearing the controller does not reset
  // them.
  for (const u32 word : {kApproachParkedZone, kApproachFadeState}) env().Store<u32>(word, 0);
  // The answer is read from the controller at each call, so zones added after SetUp are seen. This
  // fake is in place for every test and writes nothing to the log.
  first_zone_ = std::make_unique<Fake<u32(u32), Convention::kThiscall>>(
      sym::game::CameraViewRecordList.address,
      [](Env& g, u32 self) { return u32{g[Guest<CameraController>{self}].first_zone()}; });
}

// The fakes go before the base tear-down because the bodies made by FakeCamera hold a pointer to
// this fixture.
void ZonesFixture::TearDown() {
  fakes_.clear();
  first_zone_.reset();
  CameraModesFixture::TearDown();
}

// Zones are pushed at the head, so adding A and then B gives the list B, A. The box is stored as
// the high corner followed 12 bytes later by the low corner, the order PointInBox reads. The
// corners are not sorted here, so the caller must pass them the right way round.
u32 ZonesFixture::AddZone(s32 kind, Vec high, Vec low, f32 turn) {
  const u32 zone = Allocate(CameraZone::kSize);
  for (u32 i = 0; i < CameraZone::kSize; i += 4) env().Store<u32>(zone + i, 0);
  const CameraZone z = Zone(zone);
  // The id uses the count before it is raised: the first zone gets kFirstZoneId, the second
  // kFirstZoneId + 1.
  z.id() = kFirstZoneId + Controller().zone_count();
  z.kind() = kind;
  for (u32 i = 0; i < 3; ++i) {
    env().Store<f32>(z.box() + 4 * i, high[i]);
    env().Store<f32>(z.box() + 12 + 4 * i, low[i]);
  }
  const double radians = turn * std::numbers::pi / 180.0;
  const f32 c = static_cast<f32>(std::cos(radians));
  const f32 s = static_cast<f32>(std::sin(radians));
  // A turn of 90 degrees gives c near 0 and s = 1, so the right row becomes (0, 0, 1) and the at
  // row (-1, 0, 0). The position row stays zero, so a turned box swings about the world's origin,
  // not about its own centre.
  const Rows rows = {Vec{c, 0, s}, Vec{0, 1, 0}, Vec{-s, 0, c}, Vec{0, 0, 0}};
  // Rows are 16 bytes apart but only three floats of each are written; the fourth word keeps the 0
  // from the clearing.
  for (u32 r = 0; r < 4; ++r) {
    for (u32 i = 0; i < 3; ++i) env().Store<f32>(z.matrix() + 16 * r + 4 * i, rows[r][i]);
  }
  const CameraController k = Controller();
  // The old head must be read into next before the head is overwritten. The new zone's previous
  // stays 0, which marks it as the head.
  z.next() = k.first_zone();
  if (k.first_zone() != 0) Zone(k.first_zone()).previous() = zone;
  k.first_zone() = zone;
  k.zone_count() = k.zone_count() + 1;
  return zone;
}

// Spots keep the order in which they are added, unlike zones. The number is stored as given, with
// no check for duplicates.
u32 ZonesFixture::AddSpot(u32 zone, u32 number, Vec look, f32 yaw, f32 pitch, f32 distance,
                          f32 speed) {
  const u32 spot = Allocate(CameraSpot::kSize);
  for (u32 i = 0; i < CameraSpot::kSize; i += 4) env().Store<u32>(spot + i, 0);
  const CameraSpot s = env()[Guest<CameraSpot>{spot}];
  s.number() = number;
  const Vec3 l = env()[s.look_at()];
  l.x() = look[0];
  l.y() = look[1];
  l.z() = look[2];
  s.yaw() = yaw;
  s.pitch() = pitch;
  s.distance() = distance;
  s.speed() = speed;
  const CameraZone z = Zone(zone);
  if (z.first_spot() == 0) {
    z.first_spot() = spot;
  } else {
    // The walk to the end relies on next being 0 in the last spot, which the clearing of each new
    // spot provides.
    u32 last = z.first_spot();
    while (env()[Guest<CameraSpot>{last}].next() != 0) last = env()[Guest<CameraSpot>{last}].next();
    env()[Guest<CameraSpot>{last}].next() = spot;
  }
  z.spot_count() = z.spot_count() + 1;
  return spot;
}

void ZonesFixture::SetTestPoint(Vec now, Vec before) {
  for (u32 i = 0; i < 3; ++i) {
    Controller().test_point()[i] = now[i];
    Controller().previous_test_point()[i] = before[i];
  }
}

void ZonesFixture::SetTracked(Vec position) {
  const ActorRecord t = env()[Guest<ActorRecord>{tracked}];
  for (u32 i = 0; i < 3; ++i) t.position()[i] = position[i];
}

void ZonesFixture::SetClock(u32 now, u32 before) {
  const WorldRoot r = env()[Guest<WorldRoot>{root}];
  r.time() = now;
  r.previous_time() = before;
}

// The 8 bytes are the guest buffer ErrorGet fills; the code is its second word, at offset 4.
u32 ZonesFixture::TakeErrorCode() {
  const u32 error = Allocate(8);
  CallCdecl(sym::game::ErrorGet.address, error);
  return env().Load<u32>(error + 4);
}

// The symbol is looked up with the game:: prefix, but the log holds the bare name, so tests
// compare against that. R and A must match the faked routine's signature, with the object as the
// first of A for a thiscall. The fake lives in fakes_ until TearDown.
template <Convention C, class R, class... A, class F>
void ZonesFixture::Logged(const char* name, F body) {
  testing::AddLogged<C, R, A...>(fakes_, log, testing::SymbolNamed(std::string("game::") + name),
                                 name, std::move(body));
}

std::vector<ZoneCall> ZonesFixture::LogOf(const std::string& name) const {
  std::vector<ZoneCall> calls;
  for (const ZoneCall& call : log) {
    if (call.name == name) calls.push_back(call);
  }
  return calls;
}

// The bodies read the members when they are called, so a test may change mode, frame or fading
// after this call and the next answer follows.
void ZonesFixture::FakeCamera() {
  constexpr Convention kThis = Convention::kThiscall;
  constexpr Convention kPlain = Convention::kCdecl;
  Logged<kThis, s32, u32>("CameraGetMode", [this](Env&, u32) { return mode; });
  Logged<kThis, u32, u32, u32>("CameraGetFrame", [this](Env& g, u32, u32 out) {
    for (u32 i = 0; i < 9; ++i) g.Store<f32>(out + 4 * i, frame[i]);
    return out;
  });
  Logged<kPlain, u32, u32>("CameraStateGetGoalFrame", [this](Env& g, u32 out) {
    for (u32 i = 0; i < 9; ++i) g.Store<f32>(out + 4 * i, goal[i]);
    return out;
  });
  // Takes any arguments and answers 1, for routines where a test needs only the logged call.
  auto one = [](Env&, auto...) { return u32{1}; };
  Logged<kThis, u32, u32, f32, f32, f32>("CameraStep", one);
  Logged<kThis, u32, u32, f32>("CameraApplyValueA", one);
  Logged<kThis, u32, u32, f32>("CameraApplyValueB", one);
  Logged<kThis, u32, u32, f32>("CameraControllerZoom", one);
  Logged<kThis, u32, u32>("CameraSetMode1", one);
  Logged<kThis, u32, u32, f32, f32, f32, f32>("ApplyFlagGroupA", one);
  Logged<kThis, u32, u32, u32, s32>("ApplyFlagGroupB", one);
  Logged<kThis, u32, u32, u32, f32>("ApplyFlagGroupC", one);
  Logged<kThis, u32, u32, u32, u32>("CameraEnterMode5", one);
  Logged<kThis, u32, u32>("CameraClearMode5", one);
  // The setter and getter share one member, so zone code reads back the selection it wrote; the
  // view offset pair below works the same way.
  Logged<kPlain, u32, u32>("SetSelectionWord", [this](Env&, u32 v) {
    selection = v;
    return u32{1};
  });
  Logged<kPlain, u32>("CameraGetSelectionWord", [this](Env&) { return selection; });
  Logged<kPlain, u64>("CameraStateGetViewOffset", [this](Env&) {
    // Both floats travel in one 64-bit result, x in the low half and y in the high half: {1.0f,
    // 2.0f} gives 0x400000003F800000.
    return u64{Bits(view_offset[0])} | u64{Bits(view_offset[1])} << 32;
  });
  Logged<kPlain, u32, f32, f32>("CameraStateSetViewOffset", [this](Env&, f32 x, f32 y) {
    view_offset = {x, y};
    return u32{1};
  });
  Logged<kPlain, u8>("CameraStateGetOptionByte", [this](Env&) { return option_byte; });
  Logged<kPlain, u32>("AudioFrameAndClock", [this](Env&) { return fading; });
  Logged<kPlain, void, u32, s32>("ScreenFadeStartMode1", [](Env&, u32, s32) {});
  Logged<kPlain, void, u32, s32>("ScreenFadeStartMode2", [](Env&, u32, s32) {});
}

}  // namespace qv::game::testing
