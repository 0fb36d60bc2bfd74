/*
 * Advances the two swing actions by one frame. From action 35 a held button starts a swing and
 * ends the step. With a swing running, the animation's progress is worked out once as a fraction
 * of its length, and that fraction is tested against fixed windows to rewind, hold, lunge or
 * return to 35. Since a return changes the actor's action in mid-step, the action is read again
 * before each later stage.
 */
#include "game/machines/actor_swings.h"

#include "engine/transforms/engine_float.h"
#include "game/common/guest_frame.h"
#include "game/machines/image_data.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

constexpr u32 kReadyAction = 35;
constexpr u32 kSwingB = 36;
constexpr u32 kSwingA = 37;

// The values of one step, gathered after the swing is known to be running. It refers to the
// environment and the actor, so it must not outlive the step.
struct Swing {
  Env& g;
  Guest<ActorRecord> self;
  u32 table;
  Real length;  // the animation's float value, read once
  f64 r;        // its progress, read once

  // Read from the actor on each call, because Apply may have changed it since the step began.
  u32 Action() const { return static_cast<u32>(s32{g[self].index()}); }
  f64 At(Guest<f32> window) const { return Load(g, g[window]).value(); }
  // The animation entry is fetched again for each command.
  u32 Entry() const { return g.Call(sym::game::GetTableEntryWithFallback, self.address); }
  void Apply(u32 action) const { g.Call(sym::game::ApplyObjectAction, self.address, action); }

  // Sets the animation to a fraction of its length and pauses it there: with a length of 2, a
  // window value of 0.6 holds it at time 1.2.
  void HoldAt(Guest<f32> t) const {
    const Real time = Load(g, g[t]) * length;
    g.Call(sym::game::HandleAnimate, table, Entry(), 0, time.Single(), 1u);
    g.Call(sym::game::HandlePauseAnimation, table, Entry());
  }
  // Both ends are excluded. A progress that is not a number fails these comparisons and those of
  // the other windows, so it triggers none of them.
  bool InLunge() const { return r > At(kSwingLungeFrom) && r < At(kSwingLungeTo); }
  bool InReturn() const {
    return r <= At(kSwingHoldLimit) && r > At(kSwingReturnAbove) && r < At(kSwingReturnBelow);
  }
  bool InRelease() const { return r >= At(kSwingRewind) && r <= At(kSwingHoldLimit); }

  // Both box corners move along the facing, forwards or back.
  void Lunge(bool back) const {
    const ActorRecord a = g[self];
    GuestFrame locals(g, self.address, 12);
    const u32 n = locals.Local(16, Vec3::kSize);
    g.Call(sym::game::Vec3Normalize, n, u32{a.at().Address()});
    Vec3Value d = LoadVec3(g, Guest<Vec3>{n});
    if (back) d = {-d.x, -d.y, -d.z};
    d = d * Load(g, g[kSpotEaseDivisor]);
    const Real by[3] = {d.x, d.y, d.z};
    for (u32 k = 0; k < 3; ++k) {
      // Elements 0 to 2 are one corner and 3 to 5 the other; adding the same offset to both moves
      // the box without resizing it.
      a.box()[k] = (Load(g, a.box()[k]) + by[k]).Single();
      a.box()[3 + k] = (Load(g, a.box()[3 + k]) + by[k]).Single();
    }
  }

  // A swing held past the hold limit rewinds; one near its end returns to 35; a released
  // one holds at the limit and returns to 35 when its animation reports the end.
  // False when the rewind ends the swing's steps.
  bool Run(bool down, std::optional<u32> end_handle) const {
    if (down) {
      // Strictly past the limit: a swing held exactly at it is left to run on.
      if (r > At(kSwingHoldLimit)) {
        HoldAt(kSwingRewind);
        return false;
      }
      if (InReturn()) Apply(kReadyAction);
      return true;
    }
    if (InRelease()) HoldAt(kSwingHoldLimit);
    // Tested after the hold, so a swing that was just held still returns to 35 if its flag is set.
    if (end_handle &&
        g.Call(sym::game::HandleIsFlagSet, table, u32{g[self].handles()[*end_handle]}) != 0) {
      Apply(kReadyAction);
    }
    return true;
  }
};

}  // namespace

bool ActorSwingStep(Env& g, Guest<ActorRecord> self, std::optional<u32> end_handle) {
  const u32 buttons = g[CurrentShell(g)].held_buttons();
  const bool a_down = (buttons & g.Load<u32>(kStepDownMask)) != 0;
  const bool b_down = (buttons & g.Load<u32>(kStepUpMask)) != 0;
  const u32 action = static_cast<u32>(s32{g[self].index()});
  if (action == kReadyAction) {
    // Button A wins over B.
    if (!a_down && !b_down) return true;
    g.Call(sym::game::ApplyObjectAction, self.address, a_down ? kSwingA : kSwingB);
    return false;
  }
  if (action != kSwingA && action != kSwingB) return true;
  const u32 table = g[CurrentWorldRoot(g)].object_table().Get().address;
  const u32 entry = g.Call(sym::game::GetTableEntryWithFallback, self.address);
  const Real length{g.ctx, g.Call(sym::game::HandleGetFloatValue, table, entry, 0u)};
  const u32 again = g.Call(sym::game::GetTableEntryWithFallback, self.address);
  const Real extent{g.ctx, g.Call(sym::game::HandleGetAnimationTime, table, again)};
  const Swing s{g, self, table, length, (extent / length).value()};
  // Action 37 runs before the lunge, so a return to 35 here cancels the lunge for this frame.
  if (action == kSwingA) s.Run(a_down, end_handle);
  if (s.Action() == kSwingA && s.InLunge()) {
    s.Lunge(true);
  } else if (s.Action() == kSwingB && s.InLunge()) {
    s.Lunge(false);
  }
  // Action 36 runs after the lunge, so its box still moves in a frame that ends the swing.
  if (s.Action() == kSwingB) s.Run(b_down, end_handle);
  return true;
}

}  // namespace qv::game
