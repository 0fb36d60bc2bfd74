/*
 * Switches the actor between actions by taking the old action's object out of the world and
 * putting the new one's in. An action without an object of its own borrows that of a fallback
 * action, chosen by the low bits of its class word through a jump table in guest memory.
 * GetTableEntryWithFallback finds the object on show from the stored index, and ApplyObjectAction
 * relies on it while that index still names the old action. A table word that matches no listed
 * label ends the call with what eax holds.
 */
#include <array>

#include "engine/transforms/engine_float.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/machines/actor.h"
#include "game/machines/actor_rumble.h"
#include "game/machines/image_data.h"
#include "game/records/world_root.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

constexpr u32 kNoHandle = 0xFFFFFFFF;
constexpr u32 kLastAction = 52;
constexpr u32 kFirstRumbleAction = 39;
constexpr u32 kClassBits = 7;
constexpr u32 kTimedForward = 0x10;
constexpr u32 kSwingAction = 38;

// The fallback actions of each table, in the order of its labels.
constexpr std::array<u32, 5> kShownLabels = {0x10BB11, 0x10BB1A, 0x10BB23, 0x10BB2C, 0x10BB35};
constexpr std::array<u32, 5> kShownFallbacks = {10, 35, 49, 3, 0};
constexpr std::array<u32, 5> kCurrentLabels = {0xFAD2E, 0xFAD37, 0xFAD40, 0xFAD49, 0xFAD52};
constexpr std::array<u32, 5> kRequestedLabels = {0xFADBB, 0xFADC4, 0xFADCD, 0xFADD6, 0xFADDF};
// Paired by position with kCurrentLabels and kRequestedLabels. Positions 2 and 3 hold 3 and 49,
// the reverse of kShownFallbacks, so one list cannot stand in for the other.
constexpr std::array<u32, 5> kSwitchFallbacks = {10, 35, 3, 49, 0};
// The rumble cases of actions 39 to 52.
constexpr std::array<u32, 2> kRumbleLabels = {0xFACC7, 0xFACD5};
// In the order of kRumbleLabels, because JumpTableCase answers with a label's position.
enum RumbleCase : u32 { kRumble, kNoRumble };

u32 ClassWord(const Env& g, u32 action) {
  return g.Load<u32>(kActionClassTable + 4 * action);
}

// The class fallback of the action, or kJumpedAway when the table's word named no label.
u32 Fallback(Env& g, u32 action, u32 table, std::span<const u32> labels,
             std::span<const u32> fallbacks) {
  // Class 0 is answered without a table, so the table starts at class 1: a class word of 0x13 has
  // kind 3 and reads word 2.
  const u32 kind = ClassWord(g, action) & kClassBits;
  if (kind == 0) return 0;
  const u32 label = JumpTableCase(g, table, kind - 1, labels);
  return label == kJumpedAway ? kJumpedAway : fallbacks[label];
}

u32 HandleOf(const ActorRecord& a, u32 action) {
  return a.handles()[action];
}

// The animation of the shown object goes on from the current object's float, scaled.
void ContinueAnimation(Env& g, Guest<ActorRecord> self, u32 table, u32 handle, Guest<f32> factor) {
  // The index has to name the old action here, since the float comes from the object shown before
  // the switch. A float of 1.5 and a factor of 2 pass 3.0 to HandleAnimate.
  const f64 v =
      g.Call(sym::game::HandleGetFloatValue, table, GetTableEntryWithFallback(g, self), 0u);
  const Real scaled = Real{g.ctx, v} * Load(g, g[factor]);
  g.Call(sym::game::HandleAnimate, table, handle, 0, scaled.Single(), 1u);
}

}  // namespace

u32 GetTableEntryWithFallback(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  const u32 current = static_cast<u32>(s32{a.index()});
  // The action's own handle wins without a look at the class table; the fallback's is returned as
  // it stands, kNoHandle included.
  if (HandleOf(a, current) != kNoHandle) return HandleOf(a, current);
  const u32 fallback = Fallback(g, current, kShownFallbackTable, kShownLabels, kShownFallbacks);
  if (fallback == kJumpedAway) return g.ctx.eax;
  return HandleOf(a, fallback);
}

u32 ApplyObjectAction(Env& g, Guest<ActorRecord> self, u32 action) {
  const WorldRoot w = g[CurrentWorldRoot(g)];
  const u32 table = w.object_table().Get().address;
  const u32 owner = w.child_list_owner().Get().address;
  if (action > kLastAction) return 0;
  // The cue and the rumble start before the key is looked at, so an action refused for its missing
  // key is still heard.
  g.Call(sym::game::PlayActionCue, action);
  if (action >= kFirstRumbleAction) {
    // One byte for each action from 39 on: action 41 reads byte 2, which picks the word of the
    // rumble table.
    const u8 index = g.Load<u8>(kActionRumbleBytes + (action - kFirstRumbleAction));
    const u32 rumble = JumpTableCase(g, kActionRumbleTable, index, kRumbleLabels);
    if (rumble == kJumpedAway) return g.ctx.eax;
    if (rumble == kRumble) StartRumble(g, 100, 50, 0);
  }
  const ActorRecord a = g[self];
  const u32 previous = static_cast<u32>(s32{a.index()});
  u32 current = previous;
  // From here current is the action whose object leaves the world, while previous keeps the stored
  // index for the repeat tests below.
  if (HandleOf(a, current) == kNoHandle) {
    current = Fallback(g, current, kCurrentFallbackTable, kCurrentLabels, kSwitchFallbacks);
    if (current == kJumpedAway) return g.ctx.eax;
  }
  const u32 key = a.keys()[action];
  u32 shown = action;
  if (HandleOf(a, action) == kNoHandle) {
    if (key == kNoHandle) return 0;
    shown = Fallback(g, action, kRequestedFallbackTable, kRequestedLabels, kSwitchFallbacks);
    if (shown == kJumpedAway) return g.ctx.eax;
    if (action == previous && action == kSwingAction) {
      ContinueAnimation(g, self, table, HandleOf(a, shown), kRenderStatesMode8First);
    } else if (action == previous && action == 0) {
      ContinueAnimation(g, self, table, HandleOf(a, shown), kActionZeroFactor);
    } else {
      g.Call(sym::game::HandleSetEntryByKey, table, HandleOf(a, shown), 0u, key);
    }
  } else {
    if (key == kNoHandle) return 0;
    if (action == 0 && previous == 0) {
      ContinueAnimation(g, self, table, HandleOf(a, 0), kActionZeroFactor);
    } else {
      g.Call(sym::game::HandleSetEntryByKey, table, HandleOf(a, action), 0u, key);
    }
  }
  const u32 shown_handle = HandleOf(a, shown);
  // Mode and float belong to the requested action, not to the one whose object is borrowed.
  const u32 mode = (ClassWord(g, action) & kTimedForward) != 0 ? 1 : 2;
  g.Call(sym::game::HandleSetTimedMode, table, shown_handle, 0u, mode, 1u);
  f32 value = g.Load<f32>(kActionFloats + 4 * action);
  if (a.effect_mode() == 1 && (action == 0 || action == 2)) value = value + value;
  g.Call(sym::game::HandleSetLinkedValue, table, shown_handle, 0u, value);
  // Out first, then in: when both actions share an object, as when action 0 is repeated, the
  // reverse order would leave it out of the world.
  g.Call(sym::game::HandleSetInWorld, table, HandleOf(a, current), 0u, 0u);
  g.Call(sym::game::HandleSetInWorld, table, shown_handle, 1u, 0u);
  if (a.effect_mode() == 3) {
    // The old action's object: +308 still holds the old action.
    g.Call(sym::game::HandleSetPartValue, owner, GetTableEntryWithFallback(g, self), kNoHandle);
  } else if (a.effect_mode() == 2) {
    GuestFrame locals(g, self.address, 4);
    const u32 all_bits = locals.Local(8, 1);
    g.Store<u8>(all_bits, 0xFF);
    const u32 object = g.Call(sym::game::ObjectFromHandle, table, HandleOf(a, current));
    g.Call(sym::game::ObjectForAllParts, owner, object, all_bits);
  }
  g.Call(sym::game::HandleSetAnimationModes, table, shown_handle, 1u);
  g.Call(sym::game::HandleStopAnimation, table, shown_handle);
  // Written last, because ContinueAnimation and the mode 3 call find the old object through the
  // index.
  a.previous_action() = static_cast<u32>(s32{a.index()});
  a.index() = static_cast<s32>(action);
  return 1;
}

u32 HandleSetEntryByKey(Env& g, u32 table, u32 handle, u32 slot, u32 key) {
  const u32 object = g.Call(sym::game::ObjectFromHandle, table, handle);
  if (object == 0) return 0;
  // The entry of that key is the table's clip of that handle.
  const u32 entry = g.Call(sym::game::ObjectTableClipFromHandle, table, key);
  if (entry == 0) return 0;
  return g.Call(sym::game::ObjectSetClipResource, object, static_cast<s32>(slot), entry, 0u);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ApplyObjectAction),
    QV_SYMBOL_ROW(Thiscall, game::GetTableEntryWithFallback),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetEntryByKey),
};

}  // namespace
}  // namespace qv::game
