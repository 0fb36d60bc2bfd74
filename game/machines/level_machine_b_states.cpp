/*
 * Drives one level machine from waiting, through moving into place, to a loop of states that each
 * show one handle. An update first runs the focus step, and nothing after it runs until the
 * countdown has reached 0. The state step then either takes a transition, when the shown handle's
 * flag reads 1, or compares the clip's progress with windows that set off shakes, moves and
 * volleys. Entering state 0 picks the next slot or pair of slots, and the arm check turns that
 * pick into state 1 or 6. Table-driven choices go through JumpTableCase, where the answer
 * kJumpedAway ends the choice without acting on it.
 */
#include <array>
#include <bit>

#include "engine/core/image_data.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/focus_follow.h"
#include "game/machines/level_machine_b.h"
#include "game/machines/level_machine_b_calls.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace level_a;
using namespace level_b;

constexpr u32 kFollowIndex = 17;
constexpr u32 kRisingState = 11;
// The countdown starts at 40 and drops by one per update. The step from 3 gives 2, which equals
// kRiseEnd and lands the machine, so the move takes 38 updates after the one that starts it.
constexpr s32 kRiseFrames = 40;
constexpr s32 kRiseEnd = 2;
constexpr u32 kRiseShake = 25;
constexpr f32 kSettledY = 66.0f;
constexpr f32 kPoseX = 24.9f;
constexpr f32 kPoseZ = -120.0f;
constexpr u32 kInsideAudio = 6;
constexpr u32 kFocusViewWork = 3;
constexpr u32 kShuffles = 50;
// Bind indexes 0 to 21 have a byte in kModeIndex. A larger index is not looked up there and keeps
// mode 2.
constexpr u32 kLastBindWithTable = 21;
constexpr u32 kLastCueState = 9;
// States 0 to 100 have a byte in kTransitionIndex. Any other value, such as 999 or a negative
// number read as unsigned, takes no transition.
constexpr u32 kLastTransitionState = 100;
constexpr u32 kVolleyState = 8;
constexpr u32 kVolleyCue = 0x2000015;
constexpr u32 kBusyCue = 0x2000016;

// In this and the other case lists the position of an entry counts, not only its value: callers
// use the position that JumpTableCase answers with as a switch label or array index. Reordering a
// list changes which action runs.
constexpr std::array<u32, 2> kModeCases = {0xA40E3, 0xA40F9};
constexpr std::array<u32, 9> kCueCases = {0xA4257, 0xA4268, 0xA4279, 0xA428A, 0xA429B,
                                          0xA42B6, 0xA42C7, 0xA42D8, 0xA42E2};
// The cue of each case of the cue table; 0 none.
constexpr std::array<u32, 9> kCues = {0x2000013, 0x2000014, 0x2000016, 0x2000017, 0x2000018,
                                      0x2000019, 0x200001A, 0,         0};
// Positions 0 to 10 are the labels of the switch in Transition. Position 11 has no label there, so
// it ends in the default and does nothing.
constexpr std::array<u32, 12> kTransitionCases = {0xA510E, 0xA511B, 0xA5128, 0xA5137,
                                                  0xA5158, 0xA5167, 0xA5176, 0xA519C,
                                                  0xA51AB, 0xA51BA, 0xA51FF, 0xA5350};
constexpr std::array<u32, 4> kSubStateCases = {0xA5253, 0xA5290, 0xA52DE, 0xA5318};
// Volley tells only position 2 apart, which scatters the entries; the other three launch.
constexpr std::array<u32, 4> kVolleyCases = {0xA55E4, 0xA55FD, 0xA5616, 0xA562F};

// The clip windows, as the image stores their bounds.
struct Window {
  // Both bounds are raw float bits, turned back with bit_cast, so an edge keeps its exact value.
  u32 low;
  u32 high;
};
// Fractions of the clip, about 0.35 to 0.38 and 0.60 to 0.63.
constexpr Window kRecoilWindows[] = {{0x3EB33333, 0x3EC28F5C}, {0x3F19999A, 0x3F2147AE}};
// About 0.8 of the clip, later than both recoil windows, so the release follows the moves they
// trigger.
constexpr u32 kReleasePast = 0x3F4CCCCD;
// About 0.580 to 0.600 of the clip.
constexpr Window kFinalWindow = {0x3F1499A1, 0x3F19A0C0};
// About 0.55 to 0.58 of the clip.
constexpr Window kVolleyWindow = {0x3F0CCCCD, 0x3F147AE1};
// About 0.500 to 0.507, 0.686 to 0.693 and 0.814 to 0.821. The windows do not overlap, so at most
// one holds at a time.
constexpr Window kRiseWindows[] = {
    {0x3F000000, 0x3F01D41D}, {0x3F2F8AF9, 0x3F315F16}, {0x3F507507, 0x3F524925}};

bool Within(Env& g, Guest<LevelMachineB> self, u32 h, Window w) {
  return LevelMachineBClipWithin(g, self, h, std::bit_cast<f32>(w.low),
                                 std::bit_cast<f32>(w.high)) == 1;
}

// The camera follows the focus record's travel, turned towards the record's camera vector.
void Follow(Env& g, Guest<LevelMachineB> self) {
  const ActorRecord focus = g[CurrentActor(g)];
  if (focus.index() != static_cast<s32>(kFollowIndex)) return;
  FollowFocusTravel(g, self.address, focus.Address(), Table(g), g[self].camera_vector().Address());
}

// The height depends on the countdown alone: the base plus twice the count, so 40 gives base + 80
// and 2 gives base + 4. Only the position is written here; callers follow with PoseToState.
void PlaceRisingPose(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  m.position()[0] = kPoseX;
  const f64 rise = static_cast<f64>(static_cast<f32>(s32{m.countdown()} * 2));
  m.position()[1] = static_cast<f32>(Round(g, rise + g[kPoseRiseBase]));
  m.position()[2] = kPoseZ;
}

// All six comparisons are strict, so a focus exactly on a face counts as outside. kEntryLowXZ
// bounds both x and z, and kEntryHighY is also the divisor for the linked value in
// LevelMachineBSetState, so neither can change for the box alone.
bool InsideEntryBox(Env& g) {
  const ActorRecord focus = g[CurrentActor(g)];
  const f64 x = focus.position()[0];
  const f64 y = focus.position()[1];
  const f64 z = focus.position()[2];
  return x > g[kEntryLowXZ] && x < g[kEntryHighX] && y > g[kAssemblySlotBack] &&
         y < g[kEntryHighY] && z > g[kEntryLowXZ] && z < g[kPvsSignThreshold];
}

// Mode 1 admits slots 0 to 3 and mode 2 slots 4 to 7. Other modes admit whatever they are given.
bool ModeTakes(u32 mode, u32 slot) {
  if (mode == 2) return slot >= 4 && slot <= 7;
  if (mode == 1) return slot <= 3;
  return true;
}

// Mixes by swapping through the last element. The random index is 0 to 6 and so never the last
// element itself, and each shuffle draws exactly 50 random numbers however many entries are
// filled.
void Shuffle(Env& g, std::array<u32, 8>& entries) {
  for (u32 k = 0; k < kShuffles; ++k) {
    const u32 r = g.Call(sym::game::Random) % 7;
    std::swap(entries[r], entries[7]);
  }
}

// The pair slot's two neighbours along x.
bool PairFree(Env& g, Guest<LevelMachineB> self, u32 h) {
  // Pairs 1 to 3 cover slots 4 and 5, 5 and 6, 6 and 7; pairs 4 to 6 cover 0 and 1, 1 and 2, 2 and
  // 3. Callers must stay within 1 to 6, because 0 would wrap in the subtraction below.
  if (h >= 1 && h <= 3) return SlotFree(g, self, h + 3) && SlotFree(g, self, h + 4);
  return SlotFree(g, self, h - 4) && SlotFree(g, self, h - 3);
}

// The pair slot next to the free slot c, or kNoPick.
u32 PairNextTo(Env& g, Guest<LevelMachineB> self, u32 c) {
  // The results match the numbering in PairFree. For c = 1, a free slot 0 gives pair 4; failing
  // that, a free slot 2 gives pair 5. The lower neighbour is tried first, and c itself is not
  // tested again.
  switch (c) {
    case 0:
      return SlotFree(g, self, 1) ? 4 : kNoPick;
    case 1:
    case 2:
      if (SlotFree(g, self, c - 1)) return c + 3;
      return SlotFree(g, self, c + 1) ? c + 4 : kNoPick;
    case 3:
      return SlotFree(g, self, 2) ? 6 : kNoPick;
    case 4:
      return SlotFree(g, self, 5) ? 1 : kNoPick;
    case 5:
    case 6:
      if (SlotFree(g, self, c - 1)) return c - 4;
      return SlotFree(g, self, c + 1) ? c - 3 : kNoPick;
    case 7:
      return SlotFree(g, self, 6) ? 3 : kNoPick;
    default:
      return kNoPick;
  }
}

// Decides what follows once the launched pieces have come to rest. Sub-state 0 waits silently for
// idle slots and goes back to state 0; sub-states 1 to 4 wait with a cue and then move on through
// kNextSub.
void SubStateEnd(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  const u32 sub = u32(s32{m.sub_state()});
  if (sub == 0) {
    if (LevelMachineBSlotsIdle(g, self) == 1) LevelMachineBSetState(g, self, 0);
    return;
  }
  // A negative sub-state leaves here too, since the unsigned cast makes it large.
  if (sub > 4) return;
  const u32 which = JumpTableCase(g, kSubStateTable, sub - 1, kSubStateCases);
  if (which == kJumpedAway) return;
  const bool idle =
      which == 3 ? LevelMachineBEntriesIdle(g, self) == 1 : LevelMachineBSlotsIdle(g, self) == 1;
  // The sub-state stays as it is, so each later call repeats the same test, and the cue with it,
  // until the pieces are idle.
  if (!idle) {
    Cue(g, kBusyCue);
    return;
  }
  // Indexed by case position: 0 leads to 1, 1 to 0, 2 to 3 and 3 to 1. A stored 0 makes the next
  // Volley take a fresh sub-state from the count.
  constexpr s32 kNextSub[] = {1, 0, 3, 1};
  m.sub_state() = kNextSub[which];
  if (which == 1) {
    LevelMachineBSetState(g, self, 0);
    if (m.count() >= 4) g.Call(sym::game::NoopB, self.address);
  } else {
    LevelMachineBSetState(g, self, kVolleyState);
  }
}

void Transition(Env& g, Guest<LevelMachineB> self, u32 state) {
  const LevelMachineB m = g[self];
  // A lookup in two steps: the state's byte selects a jump table entry, and that entry selects the
  // case, so several states can share one. The caller has already limited the state to 100.
  const u32 which =
      JumpTableCase(g, kTransitionTable, g.Load<u8>(kTransitionIndex + state), kTransitionCases);
  switch (which) {
    case 0:
      LevelMachineBArmCheck(g, self);
      break;
    case 1:
      LevelMachineBLaunchPair(g, self);
      break;
    case 2:
    case 4:
      LevelMachineBSetState(g, self, 0);
      break;
    case 3:
      g.Call(sym::game::UpdateAudioState, 7u);
      LevelMachineBSetState(g, self, 0);
      LevelMachineBResetPose(g, self);
      break;
    case 5:
      LevelMachineBSetState(g, self, 3);
      break;
    case 6:
      // The deadline must be in place before state 10 runs, because WindowActions compares it with
      // this same clock. It moves on to state 7 once the time is greater than the deadline, not
      // when it is equal.
      m.deadline() = g[CurrentWorldRoot(g)].time() + 1000;
      LevelMachineBSetState(g, self, 10);
      break;
    case 7:
      LevelMachineBSetState(g, self, kVolleyState);
      break;
    case 8:
      LevelMachineBSetState(g, self, 2);
      break;
    case 9: {
      const f32 c = g[kPatchWeight10];
      const f32 y = static_cast<f32>(f64{m.position()[1]} - f64{c});
      const f32 z = static_cast<f32>(Round(g, f64{m.position()[2]} + f64{c}));
      g.Call(sym::game::ComponentRefMoveTo,
             self.address + LevelMachineB::kBlock + StageBlockB::kThird, f32{m.position()[0]}, y, z,
             0u);
      break;
    }
    case 10:
      SubStateEnd(g, self);
      break;
    default:
      break;
  }
}

// Fires one volley according to the sub-state. A sub-state of 0 is first replaced by count - 1, so
// a count of 3 starts at 2 and SubStateEnd carries on from there.
void Volley(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  g.Call(sym::game::SetMember1, self.address + LevelMachineB::kShake, 10u);
  if (m.sub_state() == 0) m.sub_state() = m.count() - 1;
  const u32 sub = u32(s32{m.sub_state()});
  // The subtraction is unsigned, so 0 wraps to a huge value and this one test rejects both 0 and
  // anything above 4. A count of 1 ends here: the shake is set, but no launch or cue follows.
  if (sub - 1 > 3) return;
  const u32 which = JumpTableCase(g, kVolleyTable, sub - 1, kVolleyCases);
  if (which == kJumpedAway) return;
  if (which == 2) {
    LevelMachineBScatterEntries(g, self);
  } else {
    LevelMachineBLaunchAll(g, self);
  }
  Cue(g, kVolleyCue);
}

// Handles the updates on which LevelMachineBStateStep takes no transition. States without a label
// have no timed action.
void WindowActions(Env& g, Guest<LevelMachineB> self, u32 state, u32 h) {
  const LevelMachineB m = g[self];
  const u32 shake = self.address + LevelMachineB::kShake;
  const u32 block = self.address + LevelMachineB::kBlock;
  switch (state) {
    case 0:
      LevelMachineBArmCheck(g, self);
      break;
    case 3:
      if (Within(g, self, h, kRecoilWindows[0]) || Within(g, self, h, kRecoilWindows[1])) {
        // With the shake not free the window passes without a move; a later update inside the same
        // window can still act.
        if (!ShakeFree(g, self)) break;
        g.Call(sym::game::SetMember1, shake, 10u);
        const f32 y = static_cast<f32>(Round(g, f64{m.position()[1]} + g[kStateRiseY]));
        const f32 z = static_cast<f32>(Round(g, f64{m.position()[2]} + f64{g[kPatchWeight10]}));
        g.Call(sym::game::ComponentRefMoveTo, block + StageBlockB::kSecond, f32{m.position()[0]}, y,
               z, 0u);
      } else if (LevelMachineBClipPast(g, self, h, std::bit_cast<f32>(kReleasePast)) == 1) {
        g.Call(sym::game::ComponentRefRelease, block + StageBlockB::kSecond);
      }
      break;
    case 5:
      if (Within(g, self, h, kFinalWindow) && ShakeFree(g, self)) {
        g.Call(sym::game::SetMember1, shake, 5u);
        SetMember3(g, shake, 5);
        g.Call(sym::game::ComponentRefSetPosition, block + StageBlockB::kFirst,
               m.position().Address(), 0u);
      }
      break;
    case kVolleyState:
      if (Within(g, self, h, kVolleyWindow) && ShakeFree(g, self)) Volley(g, self);
      break;
    case 10:
      if (g[CurrentWorldRoot(g)].time() > m.deadline()) LevelMachineBSetState(g, self, 7);
      break;
    case kRisingState:
      for (const Window& w : kRiseWindows) {
        // The first window that holds ends the loop, whether or not the shake was free.
        if (!Within(g, self, h, w)) continue;
        if (ShakeFree(g, self)) g.Call(sym::game::SetMember1, shake, 15u);
        break;
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Returns 1 only when the countdown is already 0 on entry. A countdown of -1 waits for the focus,
// a positive one moves the machine, and other negative values do nothing. The landing update still
// returns 0, so the state step first runs on the update after it.
u32 LevelMachineBFocusStep(Env& g, Guest<LevelMachineB> self) {
  // Runs before the countdown is looked at, so the camera also follows while the machine waits or
  // moves in.
  Follow(g, self);
  const LevelMachineB m = g[self];
  const s32 countdown = m.countdown();
  if (countdown == -1) {
    if (!InsideEntryBox(g)) return 0;
    // Comes before the marker test, so a focus that is inside with a marker already set repeats
    // this call on each update.
    g.Call(sym::game::UpdateAudioState, kInsideAudio);
    const ActorRecord focus = g[CurrentActor(g)];
    if (focus.marker() != 0) return 0;
    m.pick_count() = 0;
    m.pick_kind() = 3;
    LevelMachineBSetState(g, self, kRisingState);
    g.Call(sym::game::HandleParkAnimation, Table(g), StateHandle(g, self));
    m.countdown() = kRiseFrames;
    // LevelMachineBSetState has just sent the pose as it stood before. The starting height reaches
    // the handle only through this call and the PoseToState after it.
    PlaceRisingPose(g, self);
    PoseToState(g, self);
    focus.marker() = static_cast<s32>(kHeldMarker);
    g.Call(sym::game::ViewRecordB, CurrentCameraControllerUnchecked(g).address);
    g[kLevelMachineBWordA] = 0;
    g[kLevelMachineBWordB] = 0;
    return 0;
  }
  if (countdown > 0) {
    const s32 next = countdown - 1;
    // The clamp stops the count at 2, the value tested below: 3 gives 2, and 2 or 1 would give 2
    // as well.
    m.countdown() = next <= 1 ? kRiseEnd : next;
    PlaceRisingPose(g, self);
    if (m.countdown() == kRiseEnd) {
      g.Call(sym::game::SetMember1, self.address + LevelMachineB::kShake, kRiseShake);
      // A countdown of 0 opens the gate for later updates. The settled height replaces the
      // computed one before LevelMachineBSetState, which sends the pose to the shown handle.
      m.countdown() = 0;
      m.position()[1] = kSettledY;
      LevelMachineBSetState(g, self, kRisingState);
    }
    PoseToState(g, self);
    return 0;
  }
  if (countdown != 0) return 0;
  const ActorRecord focus = g[CurrentActor(g)];
  if (f64{focus.position()[2]} > g[kFocusDeepZ] &&
      g.Call(sym::game::FocusIndexInRangeOrCleared) == 0) {
    g.Call(sym::game::UpdateViewVectors, focus.motion().address, kFocusViewWork);
  }
  return 1;
}

// Turns pick_kind and pick_count into one code. A pair has kPairCodes added, which is how
// LevelMachineBArmCheck tells it from a single slot. With kind 3, count 0 asks for slots 4 to 7,
// count 1 for any slot and count 2 for slots 0 to 3.
void LevelMachineBChooseRound(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  const s32 k = m.pick_kind();
  const s32 n = m.pick_count();
  u32 code = 0;
  if (k == 5) {
    code = n == 4   ? LevelMachineBPickSlot(g, self, 1)
           : n == 2 ? LevelMachineBPickPairSlot(g, self, 0) + kPairCodes
                    : LevelMachineBPickPairSlot(g, self, 2) + kPairCodes;
  } else if (k == 4) {
    code = n == 3   ? LevelMachineBPickSlot(g, self, 1)
           : n == 1 ? LevelMachineBPickPairSlot(g, self, 0) + kPairCodes
                    : LevelMachineBPickSlot(g, self, 2);
  } else {
    // Count 0 is tested first, so kind 1 with count 0 takes mode 2 although k == n + 1 holds as
    // well.
    code = n == 0       ? LevelMachineBPickSlot(g, self, 2)
           : k == n + 1 ? LevelMachineBPickSlot(g, self, 1)
                        : LevelMachineBPickSlot(g, self, 0);
  }
  m.picked() = static_cast<s32>(code);
}

// Prefers the slot reported by LevelMachineANearestFreeSlot if the mode admits it, and otherwise
// takes a random free slot within the mode. The answer is kNoPick when none of those is free.
u32 LevelMachineBPickSlot(Env& g, Guest<LevelMachineB> self, u32 mode) {
  {
    // The inner block ends the frame before the random draw starts, so c_out may be used only
    // inside it.
    GuestFrame frame(g, self.address, 4);
    const u32 c_out = frame.Local(8, 4);
    if (LevelMachineANearestFreeSlot(g, self.As<LevelMachineA>(), 0, c_out) == 1) {
      const u32 c = g.Load<u32>(c_out);
      if (ModeTakes(mode, c)) return c;
    }
  }
  std::array<u32, 8> entries;
  entries.fill(kNoPick);
  // Mode 1 puts 0 to 3 in the first four places and mode 2 puts 4 to 7 there. The other places
  // keep kNoPick and are skipped after the shuffle.
  for (u32 i = 0; i < (mode == 1 || mode == 2 ? 4u : 8u); ++i) entries[i] = mode == 2 ? i + 4 : i;
  Shuffle(g, entries);
  for (const u32 c : entries) {
    if (c != kNoPick && SlotFree(g, self, c)) return c;
  }
  return kNoPick;
}

// Answers with a pair number from 1 to 6, not a slot, or with kNoPick. Mode 1 means pairs 4 to 6
// (slots 0 to 3) and mode 2 pairs 1 to 3 (slots 4 to 7), so the modes match those of
// LevelMachineBPickSlot.
u32 LevelMachineBPickPairSlot(Env& g, Guest<LevelMachineB> self, u32 mode) {
  {
    GuestFrame frame(g, self.address, 4);
    const u32 c_out = frame.Local(8, 4);
    if (LevelMachineANearestFreeSlot(g, self.As<LevelMachineA>(), 0, c_out) == 1) {
      const u32 c = g.Load<u32>(c_out);
      const u32 h = PairNextTo(g, self, c);
      // A slot from 0 to 3 leads to pairs 4 to 6, which mode 2 refuses; a slot from 4 to 7 leads
      // to pairs 1 to 3, which mode 1 refuses.
      const u32 excluded = c <= 3 ? 2 : 1;
      if (h != kNoPick && mode != excluded) return h;
    }
  }
  std::array<u32, 8> entries;
  entries.fill(kNoPick);
  const u32 first = mode == 1 ? 4 : 1;
  const u32 last = mode == 2 ? 3 : 6;
  for (u32 h = first; h <= last; ++h) entries[h] = h;
  Shuffle(g, entries);
  for (const u32 h : entries) {
    // The range test comes first because PairFree can take only 1 to 6.
    if (h >= 1 && h <= 6 && PairFree(g, self, h)) return h;
  }
  return kNoPick;
}

void LevelMachineBUpdate(Env& g, Guest<LevelMachineB> self) {
  // Only the low byte of the answer counts.
  if ((LevelMachineBFocusStep(g, self) & 0xFF) == 0) return;
  // The shake advances before the state step, whose window actions ask ShakeFree.
  g.Call(sym::game::ComponentShakeUpdate, self.address + LevelMachineB::kShake);
  LevelMachineBStateStep(g, self);
  LevelMachineBStep(g, self);
  LevelMachineBUpdateTargets(g, self);
  LevelMachineBUpdateLaunched(g, self);
  LevelMachineBCameraStep(g, self);
}

// Switches the shown handle, stores the state and runs its entry effects. The state must be below
// kStates, because it indexes the handle array without a check.
void LevelMachineBSetState(Env& g, Guest<LevelMachineB> self, u32 state) {
  const LevelMachineB m = g[self];
  const u32 table = Table(g);
  // Hiding all the handles first means that only the new state's handle is in the world
  // afterwards, whatever was shown before.
  for (u32 k = 0; k < LevelMachineB::kStates; ++k) {
    g.Call(sym::game::HandleSetInWorld, table, u32{m.state_handles()[k]}, 0u, 0u);
  }
  const u32 shown = g.Load<u32>(m.state_handles().Address() + 4 * state);
  g.Call(sym::game::HandleSetInWorld, table, shown, 1u, 0u);
  g.Call(sym::game::HandleStopAnimation, table, shown);
  m.state() = static_cast<s32>(state);
  // State 0 and states 10 and 11 have no entry in the cue table. The lower bound also keeps state
  // - 1 from wrapping.
  if (state >= 1 && state <= kLastCueState) {
    const u32 which = JumpTableCase(g, kCueTable, state - 1, kCueCases);
    if (which == kJumpedAway) return;
    if (kCues[which] != 0) Cue(g, kCues[which]);
    // Position 4 sends both a cue and an audio state. Position 7 sends only the audio state, as
    // its cue is 0.
    if (which == 4) g.Call(sym::game::UpdateAudioState, 8u);
    if (which == 7) g.Call(sym::game::UpdateAudioState, 9u);
  }
  if (state == 0) {
    const f64 v = Round(g, Round(g, f64{m.speed()} * 2.0) / g[kEntryHighY]);
    g.Call(sym::game::HandleSetLinkedValue, table, u32{m.state_handles()[0]}, 0u,
           static_cast<f32>(v));
    // Each entry into state 0 refreshes the pick, so LevelMachineBArmCheck finds a current one.
    LevelMachineBChooseRound(g, self);
  }
  g.Call(sym::game::MatrixMarkChanged, self.address + LevelMachineB::kPose);
  g.Call(sym::game::HandleSetMatrix, table, shown, self.address + LevelMachineB::kPose);
}

// A missing child gives 0 and leaves the word at handle_out untouched, so the caller's default
// survives. A bound child normally ends up out of the world, to be shown later, for example by
// LevelMachineBSetState.
u32 LevelMachineBBindChild(Env& g, Guest<LevelMachineB> /*self*/, u32 index, u32 handle_out) {
  const WorldRoot w = g[CurrentWorldRoot(g)];
  const u32 node = g.Call(sym::game::ChildListFindById, w.child_list_owner().Get().address,
                          g.Load<u32>(kChildIds + 4 * index));
  if (node == 0) return 0;
  const u32 h = g.Load<u32>(node + kChildHandle);
  g.Store<u32>(handle_out, h);
  g.Store<u32>(node + kNodeParked, 0);
  const u32 table = w.object_table().Get().address;
  g.Call(sym::game::HandleSetLinkedValue, table, h, 0u, g.Load<f32>(kLinkedValues + 4 * index));
  g.Call(sym::game::HandleSetAnimationModes, table, h, 1u);
  u32 mode = 2;
  if (index <= kLastBindWithTable) {
    const u32 which = JumpTableCase(g, kModeTable, g.Load<u8>(kModeIndex + index), kModeCases);
    if (which == kJumpedAway) return node;
    mode = which == 0 ? 1 : 2;
  }
  g.Call(sym::game::HandleSetTimedMode, table, h, 0u, mode, 1u);
  g.Call(sym::game::HandleSetFlag4, table, h, 1u);
  g.Call(sym::game::HandleSetInWorld, table, h, 0u, 0u);
  return node;
}

// Takes one path per update: with the flag at 1 the transition runs and the window actions are
// skipped. The state is read once at the start, so a change made by the chosen path takes effect
// on the next update.
void LevelMachineBStateStep(Env& g, Guest<LevelMachineB> self) {
  const u32 state = u32(s32{g[self].state()});
  const u32 h = StateHandle(g, self);
  if (LevelMachineBObjectFlag(g, self, h) == 1) {
    if (state <= kLastTransitionState) Transition(g, self, state);
    return;
  }
  WindowActions(g, self, state, h);
}

void LevelMachineBArmCheck(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  if (m.flag() == 0 || g.Call(sym::game::FocusIndexInRangeOrCleared) == 1) return;
  LevelMachineBSetState(g, self, u32(s32{m.picked()}) < kPairCodes ? 1 : 6);
}

u32 LevelMachineBObjectFlag(Env& g, Guest<LevelMachineB> self, u32 handle) {
  return LevelMachineAObjectFlag(g, self.As<LevelMachineA>(), handle);
}

// Progress is the animation time divided by the clip's value, and both bounds are exclusive.
// Writing the first test as a negation makes a NaN quotient, such as 0 / 0, answer 0.
u32 LevelMachineBClipWithin(Env& g, Guest<LevelMachineB> /*self*/, u32 handle, f32 low, f32 high) {
  const u32 table = Table(g);
  const f64 extent = g.Call(sym::game::HandleGetAnimationTime, table, handle);
  const f64 length = g.Call(sym::game::HandleGetFloatValue, table, handle, 0u);
  const f32 q = static_cast<f32>(Round(g, extent / length));
  if (!(q > low)) return 0;
  return q < high ? 1 : 0;
}

u32 LevelMachineBClipPast(Env& g, Guest<LevelMachineB> self, u32 handle, f32 threshold) {
  return LevelMachineAClipPast(g, self.As<LevelMachineA>(), handle, threshold);
}

u32 LevelMachineBSlotsIdle(Env& g, Guest<LevelMachineB> self) {
  for (u32 i = 0; i < LevelMachineB::kSlots; ++i) {
    if (!SlotFree(g, self, i)) return 0;
  }
  return 1;
}

u32 LevelMachineBEntriesIdle(Env& g, Guest<LevelMachineB> self) {
  for (u32 e = 0; e < LevelMachineB::kEntries; ++e) {
    if (EntryB(g, self, e).state() != 0) return 0;
  }
  return 1;
}

namespace {

// Makes these functions reachable by symbol with the this-call convention. The helpers in the
// unnamed namespace have no row and are called only from within.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBFocusStep),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBChooseRound),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBPickSlot),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBPickPairSlot),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBUpdate),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBSetState),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBBindChild),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBStateStep),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBArmCheck),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBObjectFlag),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBClipWithin),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBClipPast),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBSlotsIdle),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBEntriesIdle),
};

}  // namespace
}  // namespace qv::game
