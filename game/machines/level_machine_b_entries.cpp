/*
 * Runs the per-frame work of level machine B on records in guest memory: targets that rise and arm
 * slots, launched slots, scattered entries and the chaser. LevelMachineBUpdateTargets watches the
 * focus record's id, raises the matching target and arms the launched slot of the same number.
 * LevelMachineBUpdateLaunched then ages those slots, shows or hides entries and moves the chaser
 * by the state in bound_word. LevelMachineBScatterEntries must have filled entries through
 * LevelMachineBPlaceEntry before the update can show them. The methods share state only through
 * the machine's record and the node records it points to, so a write by one is seen by the next
 * call.
 */
#include <array>
#include <bit>
#include <utility>

#include "engine/core/image_data.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/level_machine_b.h"
#include "game/machines/level_machine_b_calls.h"
#include "game/records/actor_record.h"
#include "game/records/shell.h"
#include "game/records/stage_controller.h"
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
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace level_a;
using namespace level_b;

// The order matters: JumpTableCase's result is used as an index into this list, and the switch in
// LevelMachineBUpdateTargets numbers its cases the same way.
constexpr std::array<u32, 5> kTargetCases = {0xA7EE0, 0xA8054, 0xA82C5, 0xA82F8, 0xA832C};
constexpr f32 kRaisedValue = 3.0f;
constexpr u32 kRaisedTarget = 3;
constexpr u32 kLoweredTarget = 1;
constexpr u32 kLowerClip = 0x3ECCCCCD;  // 0.4
constexpr u32 kCoolMs = 100;
constexpr u32 kRaiseCue = 0x200001C;
constexpr u32 kArmCue = 0x200001D;
constexpr u32 kEntryCue = 0x200000A;
constexpr u32 kEntryCueLevel = 70;
constexpr u32 kShownValue = 0x3E19999A;  // 0.15
constexpr u32 kEntryStagger = 800;
constexpr u32 kEntryGroups = 10;
constexpr f32 kApproachLeast = 0.01f;
constexpr f32 kApproachMost = 2.0f;

// The scatter grid: ten rows of eight cells around the level's tower of points, each a child
// id word and a point index.
constexpr u32 kGridRows = 10;
constexpr u32 kCells = 8;
constexpr u32 kGridCount = kGridRows * kCells;
constexpr u32 kTowerId = 0x4000039;
struct Cell {
  u32 id;
  u32 point;
};
// Rows 0 to 6 step down the tower eight points at a time: row 0 holds points 117 to 124 and row 6
// holds 69 to 76. Row 9 holds 53 to 60. Rows 7 and 8 mix four tower points with four other
// children at point 0, so they are written cell by cell. Each tower point from 53 to 124 appears
// once, which lets the scatter stop at its first match.
constexpr std::array<Cell, kGridCount> MakeGrid() {
  std::array<Cell, kGridCount> grid{};
  for (u32 r = 0; r < 7; ++r) {
    for (u32 c = 0; c < kCells; ++c) grid[kCells * r + c] = {kTowerId, 117 - 8 * r + c};
  }
  for (u32 c = 0; c < kCells; ++c) grid[kCells * 9 + c] = {kTowerId, 53 + c};
  grid[56] = {kTowerId, 65};
  grid[57] = {kTowerId, 66};
  grid[58] = {0x40000C5, 0};
  grid[59] = {0x40000C9, 0};
  grid[60] = {kTowerId, 67};
  grid[61] = {kTowerId, 68};
  grid[62] = {0x40000C7, 0};
  grid[63] = {0x40000CB, 0};
  grid[64] = {0x40000C4, 0};
  grid[65] = {0x40000C8, 0};
  grid[66] = {kTowerId, 61};
  grid[67] = {kTowerId, 62};
  grid[68] = {0x40000C6, 0};
  grid[69] = {0x40000CA, 0};
  grid[70] = {kTowerId, 63};
  grid[71] = {kTowerId, 64};
  return grid;
}
constexpr std::array<Cell, kGridCount> kGrid = MakeGrid();
// Added to a cell number to mark it as not next to the focus. It must stay above the highest cell
// number, 79, so that one comparison separates the two kinds.
constexpr u32 kOutside = 100;
constexpr u32 kSwaps = 200;

// Rounds first and narrows to f32 afterwards. Where callers also round the inner terms, the
// sequence is part of the result, and merging steps can change the last bits.
f32 F32(Env& g, f64 v) {
  return static_cast<f32>(Round(g, v));
}

// Moves a slot to the armed state and restarts its path entry. The hit count n scales the linked
// value directly, but the entry time only by n / 2 rounded down, so counts 2 and 3 give the same
// time.
void ArmSlot(Env& g, Guest<LevelMachineB> self, u32 t) {
  const LevelMachineB m = g[self];
  const LevelSlot slot = SlotB(g, self, t);
  const u32 n = u32(s32{m.count()});
  slot.state() = kSlotArmed;
  const f64 v =
      Round(g, Round(g, static_cast<f64>(n) * g[kGroupPadStep]) + g[Guest<f64>{kPvsLevelBase}]);
  g.Call(sym::game::HandleSetLinkedValue, Table(g), u32{slot.handle()}, 0u, static_cast<f32>(v));
  const u32 node = slot.node();
  const u32 entry = EntryOf(g, node);
  if (entry != 0) {
    const f64 scaled = Round(g, static_cast<f64>(n >> 1) * g[kArmTimeFactor]);
    g.Store<f32>(entry + kEntryTime, F32(g, scaled + g[kRestartTimeBase]));
  }
  if (node != 0) g.Store<u32>(node + kNodeParked, 0);
  if (entry != 0) {
    const u32 id = g.Load<u32>(kArmIds + 4 * t);
    g.Store<u32>(entry + kEntryId, id);
    g.Store<u32>(entry + kEntryActive,
                 g.Call(sym::game::FindActiveEntryById,
                        g[CurrentWorldRoot(g)].path_list().Get().address, id));
    // LevelMachineBUpdateLaunched compares this elapsed time with the entry's limit and resets the
    // slot once it is reached, so the new path has to start from zero.
    g.Store<f32>(entry + kEntryElapsed, 0.0f);
    SetEntryRunning(g, entry, true);
  }
  Cue(g, kArmCue);
}

// Brings the second handle into the world and lowers the first one through
// LevelMachineBPlaceTarget with up = 0. State 1 keeps the raise condition from firing again on the
// next frame.
void RaiseTarget(Env& g, Guest<LevelMachineB> self, u32 t) {
  const TargetSlotB target = TargetSlotBOf(g, self, t);
  const u32 table = Table(g);
  const u32 h = target.second_handle();
  g.Call(sym::game::HandleSetAnimation, table, h, 0u);
  g.Call(sym::game::HandleSetLinkedValue, table, h, 0u, kRaisedValue);
  g.Call(sym::game::HandleSetTimedMode, table, h, 0u, 2u, 1u);
  g.Call(sym::game::HandleSetInWorld, table, h, 1u, 0u);
  g.Call(sym::game::HandleSetFlag4, table, h, 1u);
  g.Call(sym::game::HandleStopAnimation, table, h);
  const u32 node = target.node();
  if (node != 0) {
    g.Call(sym::game::ComponentRefCreateAt, target.Address() + TargetSlotB::kComponent,
           node + kNodePosition, 0u);
    g.Store<u32>(node + kNodeTarget, kRaisedTarget);
  }
  target.state() = 1;
  LevelMachineBPlaceTarget(g, self, t, 0);
  Cue(g, kRaiseCue);
}

void PlaceOnCell(Env& g, Guest<LevelMachineB> self, u32 n, u32 q) {
  LevelMachineBPlaceEntry(g, self, n, kGrid[q].id, kGrid[q].point);
}

// The address of the point the index names in the child's point list, or 0 when the list
// has no such point.
Guest<StageSpot> PointRecord(Env& g, u32 node, u32 index) {
  const u32 list = g.Load<u32>(node + kNodePoints);
  if (list == 0 || g.Load<u32>(list) == 0) return {};
  if (index >= g.Load<u32>(list + 4)) return {};
  // The list reaches its records in two steps: the word at +12 is the address of a holder, and the
  // holder's first word is the address of record 0. A zero at either step gives the empty result.
  const u32 holder = g.Load<u32>(list + 12);
  const Guest<StageSpot> first{holder == 0 ? 0 : g.Load<u32>(holder)};
  return first ? first.At(index) : Guest<StageSpot>{};
}

}  // namespace

// Steps each target through its states. A state above 4 skips just that target, while a jump that
// leaves the table's known cases ends the whole pass, so later targets wait for another call.
void LevelMachineBUpdateTargets(Env& g, Guest<LevelMachineB> self) {
  GuestFrame frame(g, self.address, 48);
  const u32 boxes = frame.Local(52, 48);
  const LevelMachineB m = g[self];
  for (u32 t = 0; t < LevelMachineB::kTargets; ++t) {
    const TargetSlotB target = TargetSlotBOf(g, self, t);
    const u32 state = target.state();
    if (state > 4) continue;
    const u32 which = JumpTableCase(g, kTargetStateTable, state, kTargetCases);
    if (which == kJumpedAway) return;
    const ActorRecord focus = g[CurrentActor(g)];
    const u32 id = g.Load<u32>(kLevelMachineBFirstTargetIds + 4 * t);
    const u32 node = target.node();
    switch (which) {
      case 0:
        // A target rises only while the focus record is on its id, that record's flag bit 0 is
        // clear and the machine's sub_state is 0.
        if (id == focus.id() && (focus.flags() & 1) == 0 && m.sub_state() == 0) {
          RaiseTarget(g, self, t);
        }
        break;
      case 1: {
        // The lowering test comes first and leaves the case, so a target that is going down no
        // longer arms its slot in that frame.
        if (LevelMachineBCompare(g, self, target.second_handle(), std::bit_cast<f32>(kLowerClip)) ==
            1) {
          if (node != 0) g.Store<u32>(node + kNodeTarget, kLoweredTarget);
          target.state() = 2;
          // The cooling time is absolute: lowered at 5000, the target leaves state 2 on the first
          // update at 5100 or later.
          target.time() = g.Call(sym::game::GetTimeMs) + kCoolMs;
          break;
        }
        const LevelSlot slot = SlotB(g, self, t);
        // Only a launched slot can be armed. ArmSlot changes that state, so continued contact does
        // not restart the path on each frame.
        if (slot.state() == kSlotLaunched && node != 0 &&
            NodeTouches(g, slot.node(), g.Load<u32>(node), boxes)) {
          ArmSlot(g, self, t);
        }
        break;
      }
      case 2:
        if (g.Call(sym::game::GetTimeMs) >= target.time()) target.state() = 4;
        break;
      case 3:
        // The reset waits until the focus record is on another id. The raise condition needs equal
        // ids, so the target cannot rise again before the focus comes back.
        if (id != focus.id()) {
          target.state() = 0;
          LevelMachineBPlaceTarget(g, self, t, 1);
        }
        break;
      default:
        break;
    }
  }
}

// Forwards to level machine A's comparison on the same record, so a change there also changes when
// targets lower here.
u32 LevelMachineBCompare(Env& g, Guest<LevelMachineB> self, u32 handle, f32 value) {
  return LevelMachineACompare(g, self.As<LevelMachineA>(), handle, value);
}

// Moves only the first handle. With the low byte of up equal to 1 it goes to its stored position;
// with other values it goes below that by the bias, using a temporary copy so that the stored
// position survives for the next raise.
void LevelMachineBPlaceTarget(Env& g, Guest<LevelMachineB> self, u32 t, u32 up) {
  const TargetSlotB target = TargetSlotBOf(g, self, t);
  const u32 h2 = target.first_handle();
  const auto at = target.first_position();
  if ((up & 0xFF) == 1) {
    g.Call(sym::game::HandleSetModelPosition, Table(g), h2, at.Address());
    return;
  }
  GuestFrame frame(g, self.address, 12);
  const u32 lowered = frame.Local(16, 12);
  g.Store<f32>(lowered, at[0]);
  g.Store<f32>(lowered + 4, F32(g, f64{at[1]} - g[kCameraOrbitRootBias]));
  g.Store<f32>(lowered + 8, at[2]);
  g.Call(sym::game::HandleSetModelPosition, Table(g), h2, lowered);
}

void LevelMachineBResetTargets(Env& g, Guest<LevelMachineB> self) {
  for (u32 t = 0; t < LevelMachineB::kTargets; ++t) {
    const TargetSlotB target = TargetSlotBOf(g, self, t);
    target.state() = 0;
    target.time() = 0;
    // Only this write needs a node. The placement below uses the handle and the stored position,
    // so it also runs for a target without one.
    if (target.node() != 0) g.Store<u32>(target.node() + kNodeTarget, 1);
    LevelMachineBPlaceTarget(g, self, t, 1);
  }
}

// Works in a fixed order: the anchor, the slots, the entries, then the chaser. The chaser takes at
// most one state step per call, so a change from 1 to 2 starts the retreat on the next call.
void LevelMachineBUpdateLaunched(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  const WorldRoot w = g[CurrentWorldRoot(g)];
  const u32 table = w.object_table().Get().address;
  // Clearing anchor_word at the end of this block makes the release happen once; without it the
  // component would be released again while the flag stays 1.
  if (m.anchor_word() != 0 && LevelMachineBObjectFlag(g, self, m.anchor_handle()) == 1) {
    g.Call(sym::game::HandleSetInWorld, table, u32{m.anchor_handle()}, 0u, 0u);
    g.Call(sym::game::ComponentRefRelease,
           self.address + LevelMachineB::kAnchor + AnchorSlotB::kComponent);
    m.anchor_word() = 0;
  }
  {
    GuestFrame frame(g, self.address, 12);
    const u32 point = frame.Local(16, 12);
    for (u32 i = 0; i < LevelMachineB::kSlots; ++i) {
      const LevelSlot slot = SlotB(g, self, i);
      if (slot.state() == kSlotFree) continue;
      const u32 node = slot.node();
      const u32 entry = EntryOf(g, node);
      if (entry == 0) continue;
      const f64 limit = g.Call(sym::game::EntryGetFloats, w.path_list().Get().address,
                               g.Load<u32>(entry + kEntryId));
      // The comparison is strict, so a slot whose elapsed time equals its limit is finished and
      // gets reset.
      if (limit > f64{g.Load<f32>(entry + kEntryElapsed)}) {
        SteeringPoint(g, node, g[kHitSpeedStep], point);
        g.Call(sym::game::ComponentRefBodyToPoint, slot.Address() + LevelSlot::kComponent, point);
      } else {
        LevelMachineBResetSlot(g, self, i);
      }
    }
  }
  for (u32 e = 0; e < LevelMachineB::kEntries; ++e) {
    const BoundEntryB entry = EntryB(g, self, e);
    // Entry states are 0 for hidden, 1 for waiting and 2 for shown. An entry shown in this pass is
    // first followed as a shown one in the next pass, because the branches exclude each other.
    if (entry.state() == 1) {
      if (entry.start() < w.time()) {
        LevelMachineBShowEntry(g, self, e);
        g.Call(sym::game::PostSoundPosition, kEntryCue, entry.position().Address(), kEntryCueLevel);
      }
    } else if (entry.state() == 2) {
      if (LevelMachineBObjectFlag(g, self, entry.handle()) == 1) {
        LevelMachineBHideEntry(g, self, e);
      } else {
        g.Call(sym::game::HandleSetModelPosition, table, u32{entry.handle()},
               entry.position().Address());
        g.Call(sym::game::ChildPointMarker, u32{entry.child_id()}, u32{entry.point()});
      }
    }
  }
  const u32 clock = w.time();
  switch (u32{m.bound_word()}) {
    case 3:
      // Strict, unlike state 1 below: at the exact deadline state 3 still waits, while state 1
      // already moves on.
      if (m.chaser_deadline() < clock) g.Call(sym::game::NoopB, self.address);
      break;
    case 2:
      // The value compared is the step plus the distance measured before the move, as
      // LevelMachineBMoveChaser returns it.
      if (LevelMachineBMoveChaser(g, self, 0) > g[kChaserLimit])
        g.Call(sym::game::NoopC, self.address, 1u);
      break;
    case 1:
      if (clock < m.chaser_deadline()) {
        if (g.Call(sym::game::FocusIndexInRangeOrCleared) != 0) {
          m.bound_word() = 2;
        } else {
          LevelMachineBMoveChaser(g, self, 1);
        }
      } else {
        m.bound_word() = 2;
      }
      break;
    default:
      break;
  }
}

// Sets the entry to state 2 and places its model at the position LevelMachineBPlaceEntry computed,
// so that must have run first. A missing node skips only the node's two words.
void LevelMachineBShowEntry(Env& g, Guest<LevelMachineB> self, u32 e) {
  const BoundEntryB entry = EntryB(g, self, e);
  const u32 h = entry.handle();
  const u32 node = entry.node();
  entry.state() = 2;
  if (node != 0) {
    g.Store<u32>(node + kNodeParked, 1);
    g.Store<u32>(node + kNodeWord, 1);
  }
  const u32 table = Table(g);
  g.Call(sym::game::HandleSetLinkedValue, table, h, 0u, std::bit_cast<f32>(kShownValue));
  g.Call(sym::game::HandleSetInWorld, table, h, 1u, 0u);
  g.Call(sym::game::HandleStopAnimation, table, h);
  g.Call(sym::game::HandleSetModelPosition, table, h, entry.position().Address());
}

void LevelMachineBHideEntry(Env& g, Guest<LevelMachineB> self, u32 e) {
  const auto hide = [&](u32 k) {
    const BoundEntryB entry = EntryB(g, self, k);
    entry.state() = 0;
    const u32 node = entry.node();
    if (node != 0) {
      g.Store<u32>(node + kNodeParked, 0);
      g.Store<u32>(node + kNodeWord, 0);
    }
    g.Call(sym::game::HandleSetInWorld, Table(g), u32{entry.handle()}, 0u, 0u);
  };
  // An index at or past kEntries means all entries. Waiting entries are hidden too, which cancels
  // their pending start.
  if (e < LevelMachineB::kEntries) {
    hide(e);
    return;
  }
  for (u32 k = 0; k < LevelMachineB::kEntries; ++k) hide(k);
}

// Fills the entries with grid cells in order of preference: the focus record's own cell, its
// neighbours, then the rest. If the focus is on no grid cell, nothing is placed.
void LevelMachineBScatterEntries(Env& g, Guest<LevelMachineB> self) {
  const ActorRecord focus = g[CurrentActor(g)];
  u32 focus_cell = kGridCount;
  for (u32 q = 0; q < kGridCount; ++q) {
    if (kGrid[q].id == focus.id() && kGrid[q].point == focus.spot()) {
      focus_cell = q;
      break;
    }
  }
  if (focus_cell == kGridCount) return;
  const s32 row = static_cast<s32>(focus_cell / kCells);
  const s32 cell = static_cast<s32>(focus_cell % kCells);
  std::array<u32, kGridCount> order;
  for (u32 k = 0; k < kGridCount; ++k) order[k] = kOutside + k;
  for (s32 r = row - 1; r <= row + 1; ++r) {
    for (s32 c = cell - 1; c <= cell + 1; ++c) {
      // Neighbours do not wrap around the grid's edges: a focus on cell 0 has only cells 0, 1, 8
      // and 9 marked as near.
      if (r < 0 || r >= static_cast<s32>(kGridRows) || c < 0 || c >= static_cast<s32>(kCells)) {
        continue;
      }
      const u32 q = kCells * static_cast<u32>(r) + static_cast<u32>(c);
      order[q] = q;
    }
  }
  // Puts the focus cell in place 0, which the shuffle below never touches. The displaced value
  // moves to the focus cell's old place, so no cell is lost.
  std::swap(order[0], order[focus_cell]);
  for (u32 k = 0; k < kSwaps; ++k) {
    // The remainder runs from 0 to 77, so the partner of place 1 is one of places 2 to 79 and
    // stays inside the array.
    const u32 m = g.Call(sym::game::Random) % (kGridCount - 2);
    std::swap(order[1], order[2 + m]);
  }
  u32 count = 0;
  // When this check returns nonzero the focus cell is left out altogether, since both loops below
  // start at place 1.
  if (g.Call(sym::game::FocusIndexInRangeOrCleared) == 0) {
    PlaceOnCell(g, self, count, order[0]);
    ++count;
  }
  for (u32 k = 1; k < kGridCount && count < LevelMachineB::kEntries; ++k) {
    // The count rises even if LevelMachineBPlaceEntry refuses the cell; that entry then keeps the
    // state it had.
    if (order[k] < kOutside) PlaceOnCell(g, self, count++, order[k]);
  }
  for (u32 k = 1; k < kGridCount && count < LevelMachineB::kEntries; ++k) {
    if (order[k] >= kOutside) PlaceOnCell(g, self, count++, order[k] - kOutside);
  }
}

void LevelMachineBPlaceEntry(Env& g, Guest<LevelMachineB> self, u32 n, u32 id, u32 index) {
  if (n >= LevelMachineB::kEntries) return;
  const WorldRoot w = g[CurrentWorldRoot(g)];
  const u32 node = g.Call(sym::game::ChildListFindById, w.child_list_owner().Get().address, id);
  // Accepts only a parked child whose target word is 1. RaiseTarget writes 3 there, so a node it
  // has raised is refused until the word is 1 again.
  if (node == 0 || g.Load<u32>(node + kNodeParked) == 0 || g.Load<u32>(node + kNodeTarget) != 1) {
    return;
  }
  const Guest<StageSpot> point = PointRecord(g, node, index);
  if (!point) return;
  const BoundEntryB entry = EntryB(g, self, n);
  entry.state() = 1;
  const auto from = g[point].position();
  // A child without a handle has its point copied unchanged; otherwise the node's matrix
  // transforms it. The height is added afterwards, so it is not turned by that matrix.
  if (g.Load<u32>(node + kChildHandle) == 0xFFFFFFFF) {
    for (u32 k = 0; k < 3; ++k) entry.position()[k] = f32{from[k]};
  } else {
    g.Call(sym::game::Vec3TransformPoints, entry.position().Address(), from.Address(), 1u,
           node + kNodeMatrix);
  }
  entry.position()[1] = F32(g, f64{entry.position()[1]} + g[kStageLandHeight]);
  // Entries start 800 ms apart in groups of ten: entry 3 and entry 13 both start 2400 ms after the
  // current world time.
  entry.start() = (n % kEntryGroups) * kEntryStagger + w.time();
  entry.child_id() = id;
  entry.point() = index;
}

// Moves the chaser one step, turns it and returns step plus the distance before the move. Only the
// low byte of approach counts: nonzero faces the focus record and zero faces away.
f64 LevelMachineBMoveChaser(Env& g, Guest<LevelMachineB> self, u32 approach) {
  const LevelMachineB m = g[self];
  const ActorRecord focus = g[CurrentActor(g)];
  const WorldRoot w = g[CurrentWorldRoot(g)];
  GuestFrame frame(g, self.address, 36);
  const u32 d = frame.Local(4 + 36, 36);
  const u32 move = d + 12;
  const u32 work = d + 24;
  const Matrix chaser = m.chaser_matrix();
  const auto p = chaser.position();
  for (u32 k = 0; k < 3; ++k) {
    g.Store<f32>(d + 4 * k, F32(g, f64{focus.position()[k]} - f64{p[k]}));
  }
  const f64 dist = g.Call(sym::game::Vec3Length, d);
  const f64 dt = static_cast<f64>(w.time() - w.previous_time());
  const auto at = chaser.at();
  f64 s = 0.0;
  if ((approach & 0xFF) != 0) {
    // Within reach the distance comes back alone and the matrix stays untouched, so no new matrix
    // is sent to the handle.
    if (dist < g[kStageLandHeight]) {
      if (g[CurrentShell(g)].mode() != 2 && g.Call(sym::game::FocusIndexInRangeOrCleared) == 0) {
        g.Call(sym::game::UpdateViewVectors, focus.motion().address, 0u);
      }
      return dist;
    }
    const f64 b = g[kCameraNearJump];
    const f64 a = g[kPairTimeFactor];
    // With b = 0.05 and a = 2.0, a distance of 12 and 2 ms give ((12 - 2) x 0.05 + 0.05) x 2 =
    // 1.1. A paused clock gives 0, which the lower bound turns into 0.01.
    s = dist > a ? Round(g, Round(g, Round(g, Round(g, dist - a) * b) + b) * dt) : Round(g, b * dt);
    if (s < b) {
      s = kApproachLeast;
    } else if (s > g[Guest<f64>{kPvsLevelBase}]) {
      s = kApproachMost;
    }
    g.Call(sym::game::Vec3Normalize, d, d);
    for (u32 k = 0; k < 3; ++k) {
      at[k] = g.Load<f32>(d + 4 * k);
      g.Store<f32>(move + 4 * k, g.Load<f32>(d + 4 * k));
    }
  } else {
    s = Round(g, dt * g[kRetreatStep]);
    if (dist < g[kRetreatNear]) {
      for (u32 k = 0; k < 3; ++k) {
        // The step uses the record's direction at its own length, while the facing uses the
        // normalised copy in work. A direction of length 4 therefore moves the chaser four times
        // as far.
        g.Store<f32>(move + 4 * k, focus.at()[k]);
        g.Store<f32>(work + 4 * k, focus.at()[k]);
      }
      g.Call(sym::game::Vec3Normalize, work, work);
      for (u32 k = 0; k < 3; ++k) at[k] = g.Load<f32>(work + 4 * k);
    } else {
      g.Call(sym::game::Vec3Normalize, d, d);
      for (u32 k = 0; k < 3; ++k) {
        const f32 u = g.Load<f32>(d + 4 * k);
        at[k] = -u;
        g.Store<f32>(move + 4 * k, u);
      }
    }
  }
  const f64 ax = f32{at[0]}, ay = f32{at[1]}, az = f32{at[2]};
  const auto right = chaser.right();
  const auto up = chaser.up();
  // Right is the world's up axis crossed with the facing, and up is the facing crossed with right.
  // Facing (0, 0, 1) gives right (1, 0, 0) and up (0, 1, 0). Right must be normalised before up is
  // built from it.
  right[0] = static_cast<f32>(az);
  right[1] = 0.0f;
  right[2] = static_cast<f32>(-ax);
  g.Call(sym::game::Vec3Normalize, right.Address(), right.Address());
  const f64 rx = f32{right[0]}, ry = f32{right[1]}, rz = f32{right[2]};
  up[0] = F32(g, Round(g, ay * rz) - Round(g, az * ry));
  up[1] = F32(g, Round(g, az * rx) - Round(g, ax * rz));
  up[2] = F32(g, Round(g, ax * ry) - Round(g, ay * rx));
  g.Call(sym::game::Vec3Normalize, up.Address(), up.Address());
  for (u32 k = 0; k < 3; ++k) {
    const f64 step = Round(g, s * f64{g.Load<f32>(move + 4 * k)});
    p[k] = F32(g, f64{p[k]} + step);
  }
  // Has to follow the position and axis writes, so that the change mark and the matrix sent to the
  // handle cover the finished transform.
  g.Call(sym::game::MatrixMarkChanged, chaser.Address());
  g.Call(sym::game::HandleSetMatrix, Table(g), u32{m.bound_handle()}, chaser.Address());
  return Round(g, s + dist);
}

namespace {

// Ties the ten entry points to their symbols with the Thiscall convention. A renamed function
// needs its row changed as well.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBUpdateTargets),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBCompare),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBPlaceTarget),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBResetTargets),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBUpdateLaunched),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBShowEntry),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBHideEntry),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBScatterEntries),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBPlaceEntry),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBMoveChaser),
};

}  // namespace
}  // namespace qv::game
