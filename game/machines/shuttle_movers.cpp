/*
 * Animates 48 movers, held as six groups of eight, with three groups to a station. The
 * station-wide routines only set states and speeds in the mover records, and put idle movers back
 * at their start where they reposition; the timed step later reads those records and does the
 * actual moving. Each step picks one action for a whole group from its first active mover, so the
 * group's active movers are meant to share a state. Positions are written to the record first and
 * then pushed to the model, and idle movers are skipped by the group queries.
 */
#include <cmath>

#include "engine/worlds/memory_functions.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/shuttle_calls.h"
#include "game/machines/shuttle_controller.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace shuttle;

constexpr u32 kGroups = 6;
constexpr u32 kGroupSize = ShuttleController::kGroupSize;
constexpr u32 kStationMovers = 3 * kGroupSize;
constexpr f32 kTopHeight = 39.5f;
constexpr f64 kNoMaximum = -999999.0;
constexpr f64 kNoMinimum = 999999.0;

// The numbers are stored in the mover records. Idle has to stay 0, because MoverGroupState returns
// a plain 0 for a group without active movers. Rise leads to fall or sway at the top; go back is
// entered only through MoversSendBack and ends in rest.
enum : u32 { kIdle = 0, kRise = 1, kFall = 2, kRest = 3, kSway = 4, kGoBack = 5 };

// Passes the address of the record's current position, so that position must be written before
// this call.
void Apply(Env& g, Guest<ShuttleController> self, const ShuttleMover& m) {
  SetModelPosition(g, self, m.handle(), m.Address() + ShuttleMover::kCurrent);
}

// Cannot collide with a mover index, which stays below 48.
constexpr u32 kNone = 0xFFFFFFFF;

// The first active mover of the group, or kNone.
u32 FirstActive(Env& g, Guest<ShuttleController> self, u32 group) {
  for (u32 i = kGroupSize * group; i < kGroupSize * (group + 1); ++i) {
    if (MoverOf(g, self, i).state() != kIdle) return i;
  }
  return kNone;
}

// Active movers take the height and the state; idle ones are held at their start height.
void SetHeights(Env& g, Guest<ShuttleController> self, u32 group, f64 y, u32 state) {
  for (u32 i = kGroupSize * group; i < kGroupSize * (group + 1); ++i) {
    const ShuttleMover m = MoverOf(g, self, i);
    if (m.state() != kIdle) {
      m.current()[1] = static_cast<f32>(y);
      m.state() = state;
    } else {
      m.current()[1] = m.start()[1];
    }
    Apply(g, self, m);
  }
}

void NegateSpeeds(Env& g, Guest<ShuttleController> self, u32 group) {
  for (u32 i = kGroupSize * group; i < kGroupSize * (group + 1); ++i) {
    const ShuttleMover m = MoverOf(g, self, i);
    if (m.state() != kIdle) m.speed() = -m.speed();
  }
}

// Shifts all active movers by one common distance, so their spacing is kept. The bounds are the
// start z of the group's first and last movers, which relies on start z ascending within a group.
void Sway(Env& g, Guest<ShuttleController> self, u32 group) {
  const f64 v = MoverGroupFirstSpeed(g, self, group);
  f64 d = v;
  if (!(v > f64{g[kFloatZero]})) {
    const f64 lo = MoverGroupMinZ(g, self, group);
    const f64 b = MoverOf(g, self, kGroupSize * group).start()[2];
    // The step is cut short so that the foremost mover lands exactly on the bound. On the upper
    // side, with a bound of 70, z 69 and speed 2, the sum 71 is too far, so d becomes 1 and the
    // speeds turn to -2.
    if (Precise(g, lo + v) <= b) {
      d = Precise(g, b - lo);
      NegateSpeeds(g, self, group);
    }
  } else {
    const f64 hi = MoverGroupMaxZ(g, self, group);
    const f64 b = MoverOf(g, self, kGroupSize * group + kGroupSize - 1).start()[2];
    if (!(Precise(g, hi + v) < b)) {
      d = Precise(g, b - hi);
      NegateSpeeds(g, self, group);
    }
  }
  for (u32 i = kGroupSize * group; i < kGroupSize * (group + 1); ++i) {
    const ShuttleMover m = MoverOf(g, self, i);
    if (m.state() != kIdle) {
      m.current()[2] = static_cast<f32>(Precise(g, f64{m.current()[2]} + d));
    } else {
      m.current()[2] = m.start()[2];
    }
    Apply(g, self, m);
  }
}

// Each active mover travels at its own speed, but the first to come within the window of its start
// ends the trip for the whole group: the others jump to their own starts.
void GoBack(Env& g, Guest<ShuttleController> self, u32 group) {
  for (u32 i = kGroupSize * group; i < kGroupSize * (group + 1); ++i) {
    const ShuttleMover m = MoverOf(g, self, i);
    if (m.state() == kIdle) continue;
    m.current()[2] = static_cast<f32>(Precise(g, f64{m.current()[2]} + f64{m.speed()}));
    if (std::fabs(f64{m.current()[2]} - f64{m.start()[2]}) < g[kTargetWindowHalfWidth]) {
      for (u32 j = kGroupSize * group; j < kGroupSize * (group + 1); ++j) {
        const ShuttleMover n = MoverOf(g, self, j);
        if (n.state() == kIdle) continue;
        n.current()[2] = n.start()[2];
        // The outer loop still visits the later movers, which are now resting rather than idle.
        // The zero speed keeps them on their start when it adds speed again.
        n.speed() = 0.0f;
        n.state() = kRest;
        Apply(g, self, n);
      }
    }
    Apply(g, self, m);
  }
}

void PlaceAtStart(Env& g, Guest<ShuttleController> self, const ShuttleMover& m) {
  // Offset 24 is the start position; all three coordinates are copied, so the height is restored
  // too.
  CopyWords(g, m.Address() + ShuttleMover::kCurrent, m.Address() + 24, 3);
  Apply(g, self, m);
}

// The station's movers, 24k to 24k + 23.
template <class F>
void ForStationMovers(Env& g, Guest<ShuttleController> self, u32 k, F f) {
  for (u32 i = kStationMovers * k; i < kStationMovers * (k + 1); ++i) f(MoverOf(g, self, i));
}

}  // namespace

void ShuttleMoversStep(Env& g, Guest<ShuttleController> self) {
  // With a stamp of 100, a call at 129 does nothing and one at 130 steps. The stamp then takes the
  // current time, so a late call makes one step and does not catch up on missed ones.
  if (Now(g) - g[kShuttleMoverStamp] < 30) return;
  g[kShuttleMoverStamp] = Now(g);
  for (u32 group = 0; group < kGroups; ++group) {
    // Rest and idle both fall to the default, so a resting first active mover holds its group even
    // if a later mover is rising.
    switch (MoverGroupState(g, self, group)) {
      case kRise: {
        f64 y = Precise(g, MoverGroupFirstHeight(g, self, group) + f64{g[kFloatHalf]});
        u32 next = kRise;
        if (y >= g[kShuttleTop]) {
          y = kTopHeight;
          // The comparison also accepts negative zero, which therefore falls; any other speed
          // sways.
          next = MoverGroupFirstSpeed(g, self, group) == f64{g[kFloatZero]} ? kFall : kSway;
        }
        SetHeights(g, self, group, y, next);
        break;
      }
      case kFall: {
        f64 y = Precise(g, MoverGroupFirstHeight(g, self, group) - f64{g[kFloatHalf]});
        u32 next = kFall;
        if (y <= g[kCameraNearJump]) {
          y = 0.0;
          next = kIdle;
        }
        SetHeights(g, self, group, y, next);
        break;
      }
      case kSway:
        Sway(g, self, group);
        break;
      case kGoBack:
        GoBack(g, self, group);
        break;
      default:
        break;
    }
  }
}

u32 MoverGroupState(Env& g, Guest<ShuttleController> self, u32 group) {
  const u32 i = FirstActive(g, self, group);
  return i != kNone ? u32{MoverOf(g, self, i).state()} : 0;
}
f64 MoverGroupFirstHeight(Env& g, Guest<ShuttleController> self, u32 group) {
  const u32 i = FirstActive(g, self, group);
  return i != kNone ? f64{MoverOf(g, self, i).current()[1]} : f64{g[kFloatZero]};
}
f64 MoverGroupFirstSpeed(Env& g, Guest<ShuttleController> self, u32 group) {
  const u32 i = FirstActive(g, self, group);
  return i != kNone ? f64{MoverOf(g, self, i).speed()} : f64{g[kFloatZero]};
}
// Without an active mover the result is the sentinel -999999, and MoverGroupMinZ likewise gives
// 999999.
f64 MoverGroupMaxZ(Env& g, Guest<ShuttleController> self, u32 group) {
  f64 z = kNoMaximum;
  for (u32 i = kGroupSize * group; i < kGroupSize * (group + 1); ++i) {
    const ShuttleMover m = MoverOf(g, self, i);
    if (m.state() != kIdle && f64{m.current()[2]} > z) z = m.current()[2];
  }
  return z;
}
f64 MoverGroupMinZ(Env& g, Guest<ShuttleController> self, u32 group) {
  f64 z = kNoMinimum;
  for (u32 i = kGroupSize * group; i < kGroupSize * (group + 1); ++i) {
    const ShuttleMover m = MoverOf(g, self, i);
    if (m.state() != kIdle && f64{m.current()[2]} < z) z = m.current()[2];
  }
  return z;
}

// Starts one random mover in each of the station's three groups, with a non-zero speed so that it
// sways once it reaches the top.
void MoversStartSingles(Env& g, Guest<ShuttleController> self, u32 k) {
  ForStationMovers(g, self, k, [](const ShuttleMover& m) {
    m.state() = kIdle;
    m.speed() = 0.0f;
  });
  GuestFrame frame(g, self.address, 4);
  const u32 out = frame.Local(8, 4);
  for (u32 j = 0; j < 3; ++j) {
    const u32 base = kStationMovers * k + kGroupSize * j;
    // With n at 7 the pick is an index from 0 to 6, so the group's last mover, whose start is the
    // upper sway bound, is not chosen.
    RandomPermutation(g, 7, 1, 200, out);
    // Gives 1 to 9, which the division scales down: a random value of 4 makes r 5 and the speed
    // 0.5.
    const u32 r = g.Call(sym::game::Random) % 9 + 1;
    const ShuttleMover m = MoverOf(g, self, base + g.Load<u32>(out));
    m.state() = kRise;
    m.speed() = static_cast<f32>(Precise(g, static_cast<f64>(r) / f64{g[kPatchWeight10]}));
  }
}

// Starts two movers per group; they are distinct because both indices come from one permutation.
// Speeds are left as they were, and a zero speed makes the pair fall again from the top.
void MoversStartPairs(Env& g, Guest<ShuttleController> self, u32 k) {
  ForStationMovers(g, self, k, [](const ShuttleMover& m) { m.state() = kIdle; });
  GuestFrame frame(g, self.address, 8);
  const u32 out = frame.Local(12, 8);
  for (u32 j = 0; j < 3; ++j) {
    const u32 base = kStationMovers * k + kGroupSize * j;
    RandomPermutation(g, 8, 2, 200, out);
    MoverOf(g, self, base + g.Load<u32>(out)).state() = kRise;
    MoverOf(g, self, base + g.Load<u32>(out + 4)).state() = kRise;
  }
}

// Active movers get a tenth of their remaining z distance as speed, so they arrive in about ten
// steps: from z 30 to a start of 10 the speed is -2. Their height is not changed. Idle movers are
// put back immediately.
void MoversSendBack(Env& g, Guest<ShuttleController> self, u32 k) {
  ForStationMovers(g, self, k, [&](const ShuttleMover& m) {
    if (m.state() != kIdle) {
      m.state() = kGoBack;
      const f64 back = Precise(g, f64{m.start()[2]} - f64{m.current()[2]});
      m.speed() = static_cast<f32>(Precise(g, back / f64{g[kPatchWeight10]}));
      return;
    }
    m.speed() = 0.0f;
    PlaceAtStart(g, self, m);
  });
}

// Only falling movers stop where they are; a rising one keeps its state.
void MoversFreezeFalling(Env& g, Guest<ShuttleController> self, u32 k) {
  ForStationMovers(g, self, k, [](const ShuttleMover& m) {
    if (m.state() == kFall) m.state() = kRest;
  });
}

void MoversReset(Env& g, Guest<ShuttleController> self, u32 k) {
  ForStationMovers(g, self, k, [&](const ShuttleMover& m) {
    m.state() = kIdle;
    m.speed() = 0.0f;
    PlaceAtStart(g, self, m);
  });
}

// Shuffles 0 to n - 1 by repeatedly exchanging the first entry with a random one, then copies the
// first count entries to out. The count must not exceed n, or the copy reads past the block. With
// n 8 and random values 3 and 1, the order begins 1, 3, 2, 0.
void RandomPermutation(Env& g, u32 n, u32 count, u32 swaps, u32 out) {
  const u32 a = g.Call(EngineMemory(g).allocate(), 4 * n);
  if (a == 0) {
    // Callers pick by out[0 .. count): without the block they get the unmixed order.
    if (out != 0) {
      for (u32 i = 0; i < count; ++i) g.Store<u32>(out + 4 * i, i);
    }
    return;
  }
  for (u32 i = 0; i < n; ++i) g.Store<u32>(a + 4 * i, i);
  // The test on n prevents a remainder by zero in the loop.
  for (u32 s = 0; s < swaps && n != 0; ++s) {
    const u32 r = g.Call(sym::game::Random) % n;
    const u32 first = g.Load<u32>(a);
    g.Store<u32>(a, g.Load<u32>(a + 4 * r));
    g.Store<u32>(a + 4 * r, first);
  }
  if (out != 0) CopyWords(g, out, a, count);
  g.Call(EngineMemory(g).free(), a);
}

// Thiscall rows take the controller as their first argument after the environment;
// RandomPermutation has no controller and is registered as Cdecl.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ShuttleMoversStep),
    QV_SYMBOL_ROW(Thiscall, game::MoverGroupState),
    QV_SYMBOL_ROW(Thiscall, game::MoverGroupFirstHeight),
    QV_SYMBOL_ROW(Thiscall, game::MoverGroupFirstSpeed),
    QV_SYMBOL_ROW(Thiscall, game::MoverGroupMaxZ),
    QV_SYMBOL_ROW(Thiscall, game::MoverGroupMinZ),
    QV_SYMBOL_ROW(Thiscall, game::MoversStartSingles),
    QV_SYMBOL_ROW(Thiscall, game::MoversStartPairs),
    QV_SYMBOL_ROW(Thiscall, game::MoversSendBack),
    QV_SYMBOL_ROW(Thiscall, game::MoversFreezeFalling),
    QV_SYMBOL_ROW(Thiscall, game::MoversReset),
    QV_SYMBOL_ROW(Cdecl, game::RandomPermutation),
};

}  // namespace qv::game
