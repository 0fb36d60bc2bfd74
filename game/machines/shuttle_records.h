#pragma once
// The shuttle controller's record: the body with its three forms and the spare object,
// two stations, 48 movers in six groups, launchers A and B and the shake, with the object
// table it drives; and the values of the image its routines read.

#include "game/machines/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// A station: it arms when the focus record stands at its spot and runs three groups.
struct ShuttleStation : GuestRecord<224> {
  // 0 waiting, 1 armed, 2 running, 3 cooling, 4 final.
  auto state() const { return Field<u32, 0>(); }
  auto kind() const { return Field<s32, 4>(); }
  auto stamp() const { return Field<u32, 8>(); }
  static constexpr u32 kRefA = 16;
  static constexpr u32 kRefB = 112;
  auto children() const { return Field<u32[3], 208>(); }
};

struct ShuttleMover : GuestRecord<40> {
  // 0 idle, 1 rise, 2 fall, 3 rest, 4 sway, 5 go back.
  auto state() const { return Field<u32, 0>(); }
  auto speed() const { return Field<f32, 4>(); }
  auto handle() const { return Field<u32, 8>(); }
  static constexpr u32 kCurrent = 12;
  auto current() const { return Field<f32[3], kCurrent>(); }
  auto start() const { return Field<f32[3], 24>(); }
  auto child() const { return Field<u32, 36>(); }
};

// Offsets of the controller; members keep the controller's offsets so that the layout
// reads in one place.
struct ShuttleController : GuestRecord<4172> {
  auto vtable() const { return Field<u32, 0>(); }

  // The body.
  static constexpr u32 kBody = 16;
  auto bounce() const { return Field<s32, 16>(); }
  static constexpr u32 kBodyPosition = 20;
  auto body_position() const { return Field<f32[3], kBodyPosition>(); }
  auto z_speed() const { return Field<f32, 32>(); }
  auto follow() const { return Field<u8, 36>(); }
  static constexpr u32 kFormHandles = 40;
  auto form_handles() const { return Field<u32[3], kFormHandles>(); }
  auto form_children() const { return Field<u32[3], 52>(); }
  // 0, 1, 2; 3 none.
  auto form() const { return Field<u32, 64>(); }
  auto mode() const { return Field<u32, 68>(); }
  static constexpr u32 kSpareHandle = 72;
  auto spare() const { return Field<u32, kSpareHandle>(); }
  static constexpr u32 kBodyRefs[] = {80, 176, 272, 368};
  static constexpr u32 kCarrierRef = 80;
  static constexpr u32 kShellRef = 176;
  static constexpr u32 kLaunchRef = 272;
  static constexpr u32 kWreckRef = 368;

  static constexpr u32 kStations = 464;
  static constexpr u32 kStationCount = 2;
  static constexpr u32 kMovers = 912;
  static constexpr u32 kMoverCount = 48;
  static constexpr u32 kGroupSize = 8;

  // Launcher A.
  static constexpr u32 kLauncherA = 2832;
  auto a_state() const { return Field<u32, 2832>(); }
  static constexpr u32 kAMatrix = 2848;
  auto a_matrix() const { return Field<f32[16], kAMatrix>(); }
  auto a_flags() const { return Field<u32, 2860>(); }
  static constexpr u32 kAPosition = 2896;
  static constexpr u32 kAStored = 2912;
  auto a_stored() const { return Field<f32[16], kAStored>(); }
  static constexpr u32 kAHandles = 2976;
  auto a_handles() const { return Field<u32[2], kAHandles>(); }
  static constexpr u32 kATrailRef = 2992;
  static constexpr u32 kALandingRef = 3088;
  auto a_children() const { return Field<u32[2], 3184>(); }

  // Launcher B.
  static constexpr u32 kLauncherB = 3200;
  auto b_state() const { return Field<u32, 3200>(); }
  auto b_timer() const { return Field<f32, 3208>(); }
  auto b_velocity() const { return Field<f32[3], 3216>(); }
  static constexpr u32 kBPosition = 3228;
  auto b_position() const { return Field<f32[3], kBPosition>(); }
  static constexpr u32 kBShells = 3300;
  auto b_shells() const { return Field<u32[6], kBShells>(); }
  static constexpr u32 kBFragments = 3324;
  auto b_fragments() const { return Field<u32[6], kBFragments>(); }
  static constexpr u32 kBStored = 3360;
  auto b_stored() const { return Field<f32[16], kBStored>(); }
  auto b_shell_children() const { return Field<u32[6], 4096>(); }
  auto b_fragment_children() const { return Field<u32[6], 4120>(); }

  static constexpr u32 kShake = 4144;
  auto table() const { return Field<u32, 4168>(); }
};

// Launcher B within itself (the global manager carries one too): a shell that bursts above
// the focus record and five fragments.
struct ShuttleLauncherB : GuestRecord<944> {
  // 0 idle, 1 flight, 2 burst, 3 fragments.
  auto state() const { return Field<s32, 0>(); }
  // y is the burst height; x and z follow the focus record.
  auto target() const { return Field<f32[3], 4>(); }
  auto velocity() const { return Field<f32[3], 16>(); }
  // The shell's (then the burst point's) and the five fragments' positions.
  auto positions() const { return Field<f32[18], 28>(); }
  auto flying() const { return Field<u32[6], 100>(); }
  auto impacts() const { return Field<u32[6], 124>(); }
  static constexpr u32 kStored = 160;
  auto stored() const { return Field<f32[16], kStored>(); }
  static constexpr u32 kTrailRef = 224;
  static constexpr u32 kFragmentRefs = 320;
  static constexpr u32 kFragmentRefCount = 6;
  auto flying_children() const { return Field<u32[6], 896>(); }
  auto impact_children() const { return Field<u32[6], 920>(); }
};
static_assert(ShuttleController::kBStored ==
              ShuttleController::kLauncherB + ShuttleLauncherB::kStored);
static_assert(ShuttleController::kLauncherB + ShuttleLauncherB::kSize == ShuttleController::kShake);
static_assert(ShuttleController::kMovers + 48 * ShuttleMover::kSize ==
              ShuttleController::kLauncherA);
static_assert(ShuttleController::kStations + 2 * ShuttleStation::kSize ==
              ShuttleController::kMovers);

}  // namespace qv::game
