/*
 * Runs the group challenge one frame at a time. StepGroupChallenge builds a Step, which reads the
 * time and camera into guest stack locals, then looks the state up in a guest jump table and calls
 * the matching branch. Branches act through Step's handle wrappers and leave a cue selector that
 * is posted at the end. State, stamps and spin speed persist in the level's record between frames,
 * and PlayerSide supplies the direction test for both the wave timer and the turn towards the
 * player.
 */
#include "game/levels/group_challenge.h"

#include <array>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/camera/camera_state.h"
#include "game/common/guest_calls.h"
#include "game/levels/group_challenge_step.h"
#include "game/levels/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/levels.h"

namespace qv::game {
namespace group_challenge {
namespace {

constexpr u32 kWaveStep = 2000;
constexpr u32 kFirstState = 2;
constexpr u32 kCueBase = 0x200000E;
constexpr u32 kLastSelector = 3;
constexpr u32 kPointBytes = 12;
constexpr u32 kLocalBytes = 3 * 4 + 2 * kPointBytes + CameraFrame::kSize;
constexpr u32 kTurnWait = 4000;
constexpr u32 kTurnWithin = 6999;
constexpr f32 kTurnSpeed = 0.2f;
constexpr u32 kAtRow = 32;

// The branch labels in address order; the last is the idle branch.
constexpr std::array<u32, 23> kBranchLabels = {0xBC699, 0xBC747, 0xBCEDD, 0xBCF92, 0xBD30F, 0xBD3D8,
                                               0xBD4EF, 0xBD544, 0xBD67F, 0xBD858, 0xBDBBC, 0xBDF44,
                                               0xBE01C, 0xBE172, 0xBE29E, 0xBE4E8, 0xBE650, 0xBE9F1,
                                               0xBEA9D, 0xBEDB4, 0xBEE49, 0xBEF80, 0xBF1B0};
using Branch = void (*)(const Step&);
// Entry i belongs to label i above, so both arrays must keep the same order. The idle label, index
// 22, has no entry here, and the step then calls nothing.
constexpr std::array<Branch, 22> kBranches = {
    PatternA,  WaveA,          PatternB,         WaveB, Settle,  HoldSecondSpeed,
    SpinDown,  HoldFirstSpeed, ClearNewPattern,  WaveC, WaveD,   Relight,
    ForceDown, SwapBack,       ClearSecondSpeed, Raise, Closing, StartDelay,
    Rising,    RaisedHold,     EndOfCycle,       SetUp};

}  // namespace

// The sign tells on which side of the centre's axis the player stands, as a cross product in the
// xz plane. With the axis (0, 0, 1), a player 3 units towards +x gives 0 * 0 - 3 * 1 = -3, one
// towards -x gives 3, and one on the axis gives 0.
std::optional<f32> PlayerSide(Env& g, Guest<AngleSlotRecord> self) {
  const AngleSlotRecord r = g[self];
  const u32 q = g.Call(sym::game::HandleGetPosition, u32{r.table()}, u32{r.handles_a()[0]});
  const u32 m = g.Call(sym::game::HandleGetMatrix, u32{r.table()}, u32{r.handles_a()[0]});
  if (q == 0 || m == 0) return std::nullopt;
  const ActorRecord player = g[CurrentActor(g)];
  const Vec3Value c = LoadVec3(g, Guest<Vec3>{q});
  const Vec3Value a = LoadVec3(g, Guest<Vec3>{m + kAtRow});
  const Real dx = Load(g, player.position()[0]) - c.x;
  const Real dz = Load(g, player.position()[2]) - c.z;
  return (dz * a.x - dx * a.z).Single();
}

Step::Step(Env& env, Guest<AngleSlotRecord> record)
    : g(env), self(record), r(env[record]), frame_(env, record.address, kLocalBytes) {
  now_ = frame_.Local(8, 4);
  camera_ = frame_.Local(12, 4);
  cue_ = frame_.Local(16, 4);
  // Each offset is the previous one plus the local's own size: 28 for the point, 40 for the
  // placement and 40 + CameraFrame::kSize for the camera frame. A new local needs kLocalBytes to
  // grow with it, or the locals overlap.
  point_ = frame_.Local(16 + kPointBytes, kPointBytes);
  placement_ = frame_.Local(16 + 2 * kPointBytes, kPointBytes);
  camera_frame_ = frame_.Local(4 + kLocalBytes, CameraFrame::kSize);
  const WorldRoot w = g[CurrentWorldRoot(g)];
  g.Store<u32>(now_, w.time());
  g.Store<u32>(camera_, w.camera_holder().Get().address);
  // Zero stands for no cue, so a branch that selects none leaves the end of the step silent.
  g.Store<u32>(cue_, 0);
}

void Step::Show(u32 handle, u32 mode) const {
  g.Call(sym::game::HandleSetAnimationModes, Table(), handle, mode);
  g.Call(sym::game::HandleStopAnimation, Table(), handle);
}
u32 Step::Modes(u32 handle) const {
  return g.Call(sym::game::HandleGetAnimationModes, Table(), handle);
}
bool Step::Signalled(u32 handle) const {
  return g.Call(sym::game::HandleIsFlagSet, Table(), handle) != 0;
}
void Step::SetInWorld(u32 handle, u32 attach) const {
  g.Call(sym::game::HandleSetInWorld, Table(), handle, attach, 0u);
}
void Step::SetLinked(u32 handle, u32 which, f32 value) const {
  g.Call(sym::game::HandleSetLinkedValue, Table(), handle, which, value);
}
void Step::MoveTo(u32 handle, u32 point) const {
  g.Call(sym::game::HandleSetModelPosition, Table(), handle, point);
}
void Step::Spin(f32 speed) const {
  g.Call(sym::game::AngleSlotRecordTurn, self.address, speed);
}
void Step::PostCue(u32 cue) const {
  g.Call(sym::game::PlaySoundCue, cue, 0u);
}
u32 Step::Random() const {
  return g.Call(sym::game::Random);
}

f32 Step::WaveSpeed(Guest<f64> a, Guest<f64> b) const {
  const Real wave = Real(g.ctx, static_cast<f64>(Waves()));
  return (wave * g[a] + g[b]).Single();
}
f32 Step::Scaled(f32 speed, Guest<f64> factor) const {
  return (Load(g, speed) * g[factor]).Single();
}

// Times one wave event. With 5 stages and 2 waves the span is 3 * 2000 = 6000 ms, so a margin of 0
// lets the event come at 6001 ms after the last stamp.
bool Step::WaveTimer(u32 margin, u32 window, f32 speed) const {
  const u32 span = (static_cast<u32>(s32{r.stages()}) - Waves()) * kWaveStep;
  // The turn is decided before the stamp is renewed, so it is still measured from the old stamp on
  // the frame of the event.
  if (Now() - r.wave_stamp() < span + window) Spin(speed);
  if (Now() - r.wave_stamp() > span + margin) r.wave_stamp() = Now();
  // The renewed stamp itself is the signal, which works because Now() holds one value for the
  // whole frame. A stamp set to this same time earlier also counts as the event.
  if (r.wave_stamp() != Now()) return false;
  SideTest();
  return true;
}

void Step::SideTest() const {
  const std::optional<f32> t = PlayerSide(g, self);
  if (!t) return;
  const f32 k = g[kFloatZero];
  const f32 speed = r.spin_speed();
  if (*t > k && speed > k) {
    r.spin_speed() = -speed;
  } else if (!(*t > k) && speed < k) {
    r.spin_speed() = -speed;
  }
}

}  // namespace group_challenge

using group_challenge::Step;

void StepGroupChallenge(Env& g, Guest<AngleSlotRecord> self) {
  const Step s(g, self);
  // The subtraction is unsigned, so states 0 and 1 wrap to huge values and the single comparison
  // below rejects them. States 2 to 24 pass.
  const u32 branch = s.State() - group_challenge::kFirstState;
  if (branch < group_challenge::kBranchLabels.size()) {
    // The word in guest memory decides which branch runs; the result is that word's index among
    // the labels, not the state's own index.
    const u32 label =
        JumpTableCase(g, kGroupChallengeBranchTable, branch, group_challenge::kBranchLabels);
    if (label == kJumpedAway) return;
    if (label < group_challenge::kBranches.size()) group_challenge::kBranches[label](s);
  }
  const u32 selector = s.Cue();
  // Selectors 1 to 3 become cues 0x200000F to 0x2000011. A branch's direct PostCue has already
  // gone out by now, so one frame can post two cues.
  if (selector >= 1 && selector <= group_challenge::kLastSelector) {
    s.PostCue(group_challenge::kCueBase + selector);
  }
}

void TurnTowardsPlayer(Env& g, Guest<AngleSlotRecord> self) {
  const AngleSlotRecord r = g[self];
  const u32 now = g[CurrentWorldRoot(g)].time();
  // With both stamps at 10000 the first choice of direction falls at 14001. The next could come at
  // 18002, but by then the phase is 8002 ms old and the second test stops it.
  if (now - r.wave_stamp() > group_challenge::kTurnWait &&
      now - r.phase_stamp() <= group_challenge::kTurnWithin) {
    const std::optional<f32> t = group_challenge::PlayerSide(g, self);
    if (t) {
      r.spin_speed() =
          *t > f32{g[kFloatZero]} ? -group_challenge::kTurnSpeed : group_challenge::kTurnSpeed;
    }
    // The stamp is renewed even when the side is unknown, so the next attempt is again more than
    // 4000 ms away.
    r.wave_stamp() = now;
  }
  g.Call(sym::game::AngleSlotRecordTurn, self.address, f32{r.spin_speed()});
}

void GroupChallengeSetAllMembers(Env& g, Guest<AngleSlotRecord> self, u32 value) {
  // The count is read again before each call, and a count of zero makes no call.
  for (u32 i = 0; i < g[self].count(); ++i) {
    g.Call(sym::game::AngleSlotRecordSetChainHit, self.address, value, i);
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::StepGroupChallenge),
    QV_SYMBOL_ROW(Thiscall, game::TurnTowardsPlayer),
    QV_SYMBOL_ROW(Thiscall, game::GroupChallengeSetAllMembers),
};

}  // namespace
}  // namespace qv::game
