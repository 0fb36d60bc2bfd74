/*
 * Predicts the point a child's mover would reach after one clock advance and has the path list
 * write it to a guest address. The entry function copies the mover's time, segment and direction
 * into a local struct, advances the time once, then runs that struct through the end and stop
 * rules as many times as its argument works out to. The order matters: advance, fix the phase,
 * walk the rules, then ask for the point at the resulting time.
 */
#include "game/camera/mover_look_ahead.h"

#include "game/commands/child_list_owner.h"
#include "game/commands/child_motion.h"
#include "game/commands/child_motion_calls.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

using namespace motion;

struct LookAhead {
  f32 time, first_time;
  u32 segment;
  s32 direction;
};

// One step of the index when it stays on the mover's three segments.
void StepSegment(LookAhead& s, bool forward) {
  // Stepping back from segment 0 wraps to 0xFFFFFFFF, which fails the range test just as 3 does,
  // so the index stays put.
  const u32 next = forward ? s.segment + 1 : s.segment - 1;
  if (next < kMoverSegments) s.segment = next;
}

// Applies the end and stop rules once; false when the walk ends here.
bool Rules(Env& g, const ChildMover& m, LookAhead& s, f64 length, f64 phase) {
  const f32 stop = m.stop_phase();
  const bool no_stop = stop == g[kNegatingFactor];
  const MoverSegment segment = MoverSegmentAt(g, m.Address(), s.segment);
  if (s.direction == 1) {
    if (s.time < length) {
      if (no_stop) {
        if (!(phase < segment.end_phase())) StepSegment(s, true);
        return true;
      }
      if (!(phase >= stop)) return true;
      s.time = Store(g, length * stop);
      return false;
    }
    switch (m.end_behaviour()) {
      case 0:
        s.time = static_cast<f32>(length);
        return false;
      case 1:
        s.direction = -1;
        // Landing exactly on the end keeps it, while overshooting returns to the time before the
        // advance: with length 10, 8 + 2 stays 10, but 9 + 2 goes back to 9.
        s.time = s.time == length ? static_cast<f32>(length) : s.first_time;
        return true;
      default:
        s.time = 0.0f;
        s.segment = 0;
        // The time restarts at 0 either way; a stop phase of one also ends the walk.
        return stop != g[kFloatOne];
    }
  }
  const f32 floor = g[kFloatZero];
  if (s.time <= floor) {
    s.direction = 1;
    s.time = s.time < floor ? s.first_time : 0.0f;
    return true;
  }
  if (no_stop) {
    if (phase <= segment.start_phase()) StepSegment(s, false);
    return true;
  }
  if (!(phase <= stop)) return true;
  s.time = Store(g, length * stop);
  return false;
}

}  // namespace

u32 ChildMoverLookAhead(Env& g, Guest<EntryList> self, u32 child, f32 a, u32 out) {
  const ChildListNode c = g[Guest<ChildListNode>{child}];
  if (c.has_mover() == 0 || c.mover() == 0) return 0;
  const ChildMover m = g[Guest<ChildMover>{c.mover()}];
  if ((m.flags() & kMoverRunning) == 0) return 0;
  const u32 id = m.path_id();
  const f64 length = g.Call(sym::game::EntryGetFloats, self.address, id);
  LookAhead s{m.time(), m.time(), m.segment(), static_cast<s32>(u32{m.direction()})};
  const WorldRoot root = g[CurrentWorldRoot(g)];
  // Unsigned, widened through 64 bits: never negative.
  const f64 clock = static_cast<f64>(u64{ClockStep(root.time(), root.previous_time())});
  const f64 w = g[kClockDivisor];
  const s32 n = static_cast<s32>(Ftol(Round(g, Round(g, Round(g, a / w) / clock) / w)));
  const f64 factor = Round(g, f64{MoverSegmentAt(g, m.Address(), s.segment).speed()} * s.direction);
  s.time = Store(g, s.time + Round(g, Round(g, clock / w) * factor));
  // Taken once, so later steps compare this same phase even after a rule has moved s.time; the
  // final call divides afresh.
  const f64 phase = Round(g, s.time / length);
  for (s32 i = 0; i < n; ++i) {
    if (!Rules(g, m, s, length, phase)) break;
  }
  g.Call(sym::game::EntryOperationA, self.address, id, Store(g, s.time / length), out);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::ChildMoverLookAhead)};

}  // namespace
}  // namespace qv::game
