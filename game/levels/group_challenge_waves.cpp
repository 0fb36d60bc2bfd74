/*
 * Each branch here runs one frame on the record behind the Step and, when it is finished, hands
 * over by writing a new state. The pattern branches lay out mode words, wave stamp and spin speed,
 * which the wave branches then read. Waiting times are measured from the stamp, so a branch
 * restamps as it hands over to a timed one. The clearing branches repeat until eight members read
 * back down, then pick the next state.
 */
#include <array>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/common/image_data.h"
#include "game/levels/group_challenge_step.h"
#include "game/levels/image_data.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/objects.h"

namespace qv::game::group_challenge {
namespace {

constexpr u32 kChaseMargin = 2000;
constexpr u32 kChaseWindow = 200;
// Both are added to a base that depends on the waves done. At a base of 6000 the group spins below
// 8200 ms, pauses, and the event falls due past 10000 ms.
constexpr u32 kWaveMargin = 4000;
constexpr u32 kWaveWindow = 2200;
constexpr u32 kSpinDownStep = 8000;
constexpr u32 kReplayChannel = 2;
constexpr f32 kReplayRate = 0.19992f;
constexpr f32 kReplayValue = 0.2f;
constexpr f32 kSecondSpeedA = 0.4f;
constexpr f32 kSecondSpeedB = 0.48f;
constexpr f32 kSettleValue = 0.1f;
constexpr f32 kRaiseValue = 2.0f;

// The lit pair's move when member k signals while lit: the two members lit, the two put
// down, the four shown in this order.
struct Chase {
  u32 k;
  std::array<u32, 2> lit;
  std::array<u32, 2> down;
  std::array<u32, 4> shown;
};
constexpr std::array<Chase, 4> kChase = {{
    {3, {6, 7}, {3, 2}, {6, 7, 3, 2}},
    {4, {3, 2}, {4, 1}, {3, 2, 4, 1}},
    {5, {4, 1}, {5, 8}, {4, 1, 5, 8}},
    {6, {5, 8}, {6, 7}, {5, 6, 7, 8}},
}};

template <class F>
void EachMember(const Step& s, F body) {
  // Member 0 is left out, so nine members give 1 to 8, the eight that AllDown needs.
  EachFrom(s, 1, body);
}

void Replay(const Step& s, u32 i) {
  const u32 h = s.Main(i);
  if (s.Modes(h) != kRaised) return;
  const f64 extent = s.g.Call(sym::game::HandleGetAnimationTime, s.Table(), h);
  // The negated test makes a NaN time return as well.
  if (!(extent > f64{s.g[kGroupReplayExtent]})) return;
  s.g.Call(sym::game::HandleAnimate, s.Table(), h, s32{2}, kReplayRate, 1u);
  s.SetLinked(h, kReplayChannel, kReplayValue);
}

void Toggle(const Step& s, u32 i) {
  const u32 h = s.Main(i);
  // One chain of tests, so a member just put down is not raised again in the same frame.
  if (s.Modes(h) == kRaised) {
    if (s.Signalled(h)) s.Show(h, kDown);
  } else if (s.Modes(h) == kDown && s.Signalled(h)) {
    s.Show(h, kRaised);
    s.SetCue(2);
  }
}

void OddEven(const Step& s, u32 i) {
  if (i % 2 == 1) {
    s.Show(s.Main(i), kRaised);
    s.SetCue(2);
  } else {
    s.Show(s.Main(i), kDown);
  }
}

void SecondSpeeds(const Step& s, u32 i) {
  s.SetLinked(s.Main(i), 2, kSecondSpeedA);
  s.SetLinked(s.Main(i), 1, kSecondSpeedB);
}

// Members put down by `down`, counted when they read back down; true when exactly eight do.
template <class F>
bool AllDown(const Step& s, F down) {
  u32 c = 0;
  EachMember(s, [&](u32 i) {
    down(i);
    if (s.Modes(s.Main(i)) == kDown) ++c;
  });
  return c == kAllDown;
}

// The event of waves C and D: state 4 on an odd draw, else 2; 6 from the second wave on.
void WaveEvent(const Step& s) {
  s.r.wave_stamp() = s.Now();
  // The draw is made even when the next line replaces its result: an odd draw gives 4 with one
  // wave done, 6 with two.
  s.SetState(s.Random() % 2 == 1 ? 4 : 2);
  if (s.Waves() >= 2) s.SetState(6);
}

// The mode words of a pattern (lit members 1, the rest down), the state, the stamp and the
// wave speed r x a + b.
template <class Lit>
void Pattern(const Step& s, Lit lit, u32 state, Guest<f64> a, Guest<f64> b) {
  // Only the words change here; the handles keep their modes until a wave branch shows them.
  EachMember(s, [&](u32 i) {
    if (lit(i)) {
      s.SetModeWord(i, kLit);
      s.SetCue(1);
    } else {
      s.SetModeWord(i, kDown);
    }
  });
  s.SetState(state);
  s.r.wave_stamp() = s.Now();
  s.r.spin_speed() = s.WaveSpeed(a, b);
}

}  // namespace

void PatternA(const Step& s) {
  Pattern(
      s, [](u32 i) { return i == 6 || i == 7; }, 3, kAssemblyFlightGrowth, kGroupPatternASpeedBase);
}

void WaveA(const Step& s) {
  if (s.WaveTimer(kChaseMargin, kChaseWindow, s.r.spin_speed())) {
    s.Random();
    s.r.wave_stamp() = s.Now();
    if (s.Waves() != 0) s.SetState(8);
    if (s.Waves() >= 2) s.Random();
  }
  // Rows see words already changed this frame. Row 3 lights 6, so if 6 signals too, row 6 moves
  // the pair on to 5 and 8 at once. The other rows light members whose own rows have passed.
  for (const Chase& c : kChase) {
    if (!s.Signalled(s.Main(c.k)) || s.ModeWord(c.k) != kLit) continue;
    for (const u32 i : c.lit) s.SetModeWord(i, kLit);
    for (const u32 i : c.down) s.SetModeWord(i, kDown);
    for (const u32 i : c.shown) s.Show(s.Main(i), s.ModeWord(i));
    s.SetCue(1);
  }
}

void PatternB(const Step& s) {
  Pattern(
      s, [](u32 i) { return i % 2 == 1; }, 5, kGroupPatternBSpeedScale, kCameraShakeAtCentre);
}

void WaveB(const Step& s) {
  if (s.WaveTimer(kWaveMargin, kWaveWindow, s.r.spin_speed())) {
    s.r.wave_stamp() = s.Now();
    // Other remainders leave the state alone, so before the second wave the same branch goes on
    // from the new stamp.
    if (s.Random() % 3 == 1) s.SetState(2);
    if (s.Waves() >= 2) s.SetState(6);
  }
  // Member 1 alone swaps the whole group: after pattern B, 1, 3, 5 and 7 go down and 2, 4, 6 and 8
  // light.
  if (!s.Signalled(s.Main(1))) return;
  EachMember(s, [&](u32 i) {
    if (s.ModeWord(i) == kLit) {
      s.SetModeWord(i, kDown);
      s.Show(s.Main(i), kDown);
    } else if (s.ModeWord(i) == kDown) {
      s.SetModeWord(i, kLit);
      s.Show(s.Main(i), kLit);
      s.SetCue(1);
    }
  });
}

void Settle(const Step& s) {
  const bool done = AllDown(s, [&](u32 i) {
    if (s.g.Call(sym::game::HandleCompareValue, s.Table(), s.Main(i), kSettleValue) != 0) {
      s.Show(s.Main(i), kDown);
    }
  });
  if (!done) return;
  s.SetState(14);
  s.r.wave_stamp() = s.Now();
}

void HoldSecondSpeed(const Step& s) {
  s.Spin(s.r.hold_speed());
  EachMember(s, [&](u32 i) { Replay(s, i); });
  if (s.r.phase() == 3) s.SetState(2);
}

void SpinDown(const Step& s) {
  // The scaled speed is not stored, so the factor does not compound from frame to frame.
  s.Spin(s.Scaled(s.r.spin_speed(), kGroupSpinDownFactor));
  // Three waves give a limit of 16000 ms and one gives 0; the arithmetic is unsigned, so zero
  // waves wrap it to 4294959296.
  if (s.Now() - s.r.wave_stamp() > s.Waves() * kSpinDownStep - kSpinDownStep) s.SetState(2);
}

void HoldFirstSpeed(const Step& s) {
  s.Spin(s.r.spin_speed());
  EachMember(s, [&](u32 i) { Toggle(s, i); });
  if (s.r.phase() == 3) s.SetState(2);
}

void ClearNewPattern(const Step& s) {
  const bool done = AllDown(s, [&](u32 i) {
    if (s.Signalled(s.Main(i))) s.Show(s.Main(i), kDown);
  });
  if (!done) return;
  s.r.wave_stamp() = s.Now();
  // Set before the loop, which reads the state back. No waves always give 9, one gives 10 on
  // remainder 0 only, three or more always give 10.
  s.SetState(s.Random() % 3 < s.Waves() ? 10 : 9);
  EachMember(s, [&](u32 i) {
    OddEven(s, i);
    if (s.State() == 10) SecondSpeeds(s, i);
  });
}

void WaveC(const Step& s) {
  // The scale affects this spin only; the stored speed, whose sign the side test may turn, stays
  // unscaled.
  if (s.WaveTimer(kWaveMargin, kWaveWindow, s.Scaled(s.r.spin_speed(), kStageLaunchScale))) {
    WaveEvent(s);
  }
  EachMember(s, [&](u32 i) { Replay(s, i); });
}

void WaveD(const Step& s) {
  if (s.WaveTimer(kWaveMargin, kWaveWindow, s.Scaled(s.r.spin_speed(), kStageLowered))) {
    WaveEvent(s);
  }
  EachMember(s, [&](u32 i) { Toggle(s, i); });
}

void Relight(const Step& s) {
  EachMember(s, [&](u32 i) {
    if (!s.Signalled(s.Main(i))) return;
    s.Show(s.Main(i), s.Random() % 4 == 1 ? kLit : kDown);
    s.SetCue(3);
  });
}

void ClearSecondSpeed(const Step& s) {
  const bool done = AllDown(s, [&](u32 i) {
    if (!s.Signalled(s.Main(i))) return;
    s.Show(s.Main(i), kDown);
    s.SetCue(1);
  });
  if (!done) return;
  EachMember(s, [&](u32 i) { OddEven(s, i); });
  s.SetState(15);
  s.r.hold_speed() = s.WaveSpeed(kTrackSnapDistance, kStageLowerRate);
  if (s.Waves() > 2) {
    EachMember(s, [&](u32 i) { SecondSpeeds(s, i); });
    s.SetState(16);
  }
  // Negates the stored value, so it must follow the assignment above; an odd draw reverses the
  // direction.
  if (s.Random() % 2 == 1) s.r.hold_speed() = -f32{s.r.hold_speed()};
}

void Raise(const Step& s) {
  EachMember(s, [&](u32 i) {
    const u32 h = s.Main(i);
    // Skipping raised members keeps a lasting signal from repeating the setup and the cue.
    if (!s.Signalled(h) || s.Modes(h) == kRaised) return;
    s.g.Call(sym::game::HandleSetAnimationModes, s.Table(), h, kRaised);
    s.SetLinked(h, 2, kRaiseValue);
    s.SetLinked(h, 0, s.WaveSpeed(kAngleSlotStageScale, kCameraOrbitRootBias));
    s.SetLinked(h, 1, s.WaveSpeed(kAngleSlotStageScale, kCameraOrbitRootBias));
    s.g.Call(sym::game::HandleStopAnimation, s.Table(), h);
    s.SetCue(2);
  });
}

}  // namespace qv::game::group_challenge
