/*
 * Steps the runners, which chase the focus once launched. Launching sets a random divisor and the
 * start time, and from then on Run aims at the focus centre, shifts the aim by the runner's index
 * so that they don't all head for one point, and moves the model and its sound source. Time since
 * launch first changes the divisor and later retires the runner. Each runner owns the sound slot
 * of its index, and the idle, silenced and held states stop it.
 */
#include <array>

#include "game/behaviour/group_calls.h"
#include "game/behaviour/group_controller.h"
#include "game/behaviour/image_data.h"
#include "game/common/float_helpers.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"

namespace qv::game {
namespace {

using namespace group;

constexpr std::array<u32, 6> kRunnerBlocks = {0x8A450, 0x8A477, 0x8A4E1, 0x8A548, 0x8AE2E, 0x8AE50};
enum RunnerBlock : u32 { kIdle, kHeld, kLaunching, kRunning, kSilenced, kInert };
constexpr u32 kRunnerStates = 6;
constexpr std::array<u32, 8> kOffsetBlocks = {0x8A736, 0x8A778, 0x8A7BA, 0x8A7FC,
                                              0x8A83E, 0x8A8BD, 0x8A93C, 0x8A9B8};
// The offset's signs on x and z for runners 1 to 8.
constexpr std::array<std::array<s32, 2>, 8> kOffsets = {{
    {1, 0},
    {0, 1},
    {-1, 0},
    {0, -1},
    {1, 1},
    {-1, -1},
    {-1, 1},
    {1, -1},
}};
constexpr u32 kWiden = 20000;
constexpr u32 kGiveUp = 80000;
constexpr s32 kWideDivisor = 10;
constexpr f32 kLaunchDrop = -0.1f;
constexpr u32 kVector = 12;

void StopSound(Env& g, u32 i) {
  // The call's result goes back into the slot's first word, so the slot holds the current handle
  // whichever step runs next. The idle case comes here at every call.
  g.Store<u32>(GroupSound(i), g.Call(sym::game::StopSoundHandle, GroupSound(i), 0u));
}

void Run(Env& g, Guest<GroupController> self, u32 i, const GroupRunner& r, const f32 (&centre)[3],
         u32 aim, u32 local) {
  const GroupController c = g[self];
  // An unsigned difference, which stays right when the clock wraps between launch and now.
  const u32 elapsed = Clock(g) - r.launched();
  if (elapsed > kWiden) r.divisor() = kWideDivisor;
  if (elapsed > kGiveUp) {
    SetInWorld(g, self, r.handle(), 0);
    // The rest of this step still runs for a retired runner; its sound is stopped at the next
    // call, by the idle case.
    r.state() = kIdle;
  }
  const auto p = r.position();
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(aim + 4 * k, centre[k]);
  const f64 dist = DistanceTo(g, p.Address(), centre, local);
  CatchFocus(g, self, dist);
  g.Store<u32>(GroupSound(i), g.Call(sym::game::UpdateSoundSource, GroupSound(i), p.Address()));
  const f64 divisor = static_cast<f64>(s32{r.divisor()});
  // The divisor is a distance limit as well: a runner that is still low and farther from the focus
  // than this stays where it is, though its sound was updated above. One at or above the height
  // moves at any distance.
  if (f32{p[1]} < F32(g, kGroupPadHigh) && divisor < dist) return;
  // Runner 0 wraps to a large number and so, like those above 8, heads straight for the centre.
  if (i - 1 < kOffsetBlocks.size()) {
    const u32 which = JumpTableCase(g, kGroupOffsetTable, i - 1, kOffsetBlocks);
    if (which == kJumpedAway) return;
    const f64 spread = Precise(g, f64{F32(g, kCameraOffsetDivisor)} * dist);
    // A smaller divisor spreads the runners wider: at the same distance, going from 40 to 10 makes
    // the first term four times as large.
    const f64 step = Precise(g, Precise(g, spread / divisor) + f64{F32(g, kPatchFactorSix)});
    const auto shift = [&](u32 k, s32 sign) {
      if (sign != 0) g.Store<f32>(aim + 4 * k, Sum(g, At(g, aim, k), sign * step));
    };
    shift(0, kOffsets[which][0]);
    shift(2, kOffsets[which][1]);
  }
  g.Store<f32>(aim + 4, Sum(g, At(g, aim, 1), F32(g, kPatchWeight5)));
  const auto s = r.step();
  for (u32 k = 0; k < 3; ++k) s[k] = GuestDifference(g, At(g, aim, k), p[k]);
  g.Call(sym::game::Vec3Normalize, s.Address(), s.Address());
  const f64 speed = Precise(g, f64{f32{c.frame_scale()}} * f64{F32(g, kGroupRunnerSpeed)});
  for (u32 k = 0; k < 3; ++k) s[k] = static_cast<f32>(Precise(g, f64{f32{s[k]}} * speed));
  for (u32 k = 0; k < 3; ++k) p[k] = Sum(g, p[k], f32{s[k]});
  // The climb over the anchor's spot.
  const f64 spot = F32(g, kGroupSpot);
  const f64 x0 = f32{c.anchor_position()[0]}, z0 = f32{c.anchor_position()[2]};
  const f64 x = f32{p[0]}, z = f32{p[2]};
  // Inside a square around the anchor on x and z, a runner below the height limit is raised by a
  // fixed amount a call, which frame_scale doesn't alter.
  if (x > Precise(g, x0 - spot) && x < Precise(g, x0 + spot) && z > Precise(g, z0 - spot) &&
      z < Precise(g, z0 + spot) && f32{p[1]} < F32(g, kCameraThreeQuarterTurnDegrees)) {
    p[1] = Sum(g, p[1], F32(g, kCameraRadiansPerHalfTurn));
  }
  if (f32{p[1]} > F32(g, kGroupBandLow) && f32{p[1]} < F32(g, kGroupBandTop)) r.drop() = 0.0f;
  SetModelPosition(g, self, r.handle(), p.Address());
  FaceAlong(g, self, r.handle(), s.Address());
}

}  // namespace

void GroupControllerStepRunners(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  f32 centre[3];
  FocusCentre(g, centre);
  // Room for two vectors, the aim point and the scratch for distances, which must stay apart
  // because Run uses the aim after the distance is taken.
  GuestFrame frame(g, self.address, 2 * kVector);
  const u32 aim = frame.Local(4 + kVector, kVector);
  const u32 local = frame.Local(4 + 2 * kVector, kVector);
  for (u32 i = 0; i < GroupController::kBouncerCount; ++i) {
    const GroupRunner r = GroupRunnerOf(g, self, i);
    const u32 state = r.state();
    if (state >= kRunnerStates) continue;
    switch (JumpTableCase(g, kGroupRunnerTable, state, kRunnerBlocks)) {
      case kIdle:
      case kSilenced:
        StopSound(g, i);
        break;
      case kHeld:
        if (c.cycle() == 2) {
          SetInWorld(g, self, r.handle(), 0);
          r.state() = kIdle;
          StopSound(g, i);
        }
        break;
      case kLaunching:
        r.drop() = kLaunchDrop;
        // Gives 30 to 49, so runners launched together don't share one spacing.
        r.divisor() = static_cast<s32>(NextRandom(g) % 20 + 30);
        r.launched() = Clock(g);
        r.state() = kRunning;
        break;
      case kRunning:
        // In cycle 2 a running runner is left as it is: it doesn't move, and its time since launch
        // isn't checked until the cycle changes.
        if (c.cycle() != 2) Run(g, self, i, r, centre, aim, local);
        break;
      case kInert:
        break;
      default:
        // The table sent the state to code of its own, which ends the routine.
        return;
    }
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerStepRunners),
};

}  // namespace
}  // namespace qv::game
