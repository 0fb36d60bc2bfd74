/*
 * Builds, sets up and tears down the level machine record in guest memory, and supplies the level
 * cases that drive it. Start constructs a block and passes it to Init, which resets the defaults
 * and has SetUp bind child objects to the record's states, slots, anchor, entries and targets. The
 * tick, draw and stop cases find the record through one global pointer, so a zero there turns them
 * off. Construction and destruction mirror each other, and the unwind cleanup follows the same
 * order for a record that is only partly built.
 */
#include "game/machines/level_machine_b.h"

#include "engine/transforms/matrix.h"
#include "game/common/library_entries.h"
#include "game/machines/level_machine_a_calls.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using namespace level_a;

constexpr u32 kSlotLevelId = 0x710000B;
constexpr u32 kTargetLevelId = 0x7100017;
constexpr u32 kBlockFirstId = 0x7100018;
constexpr u32 kBlockSecondId = 0x7100019;
constexpr u32 kAnchorLevelId = 0x7100020;
constexpr u32 kBlockThirdId = 0x7100021;
constexpr u32 kNoHandle = 0xFFFFFFFF;
// Child indices run in one sequence: 0 to 11 for the states, 12 to 19 for the eight slots, 20 and
// 21 for the two single children, then 22 to 61 for the forty entries. Changing one of the array
// counts would make the ranges overlap or leave a gap.
constexpr u32 kFirstSlotBind = 12;
constexpr u32 kAnchorBind = 20;
constexpr u32 kBoundBind = 21;
constexpr u32 kFirstEntryBind = 22;
constexpr u32 kChildHandle = 52;
constexpr u32 kNodeWord = 144;
constexpr u32 kEntryBusy = 12;
constexpr u32 kEntryNode = 32;
// The pose positions (24.9, 66.0, -123.0) after set-up and (24.9, 66.0, -125.0) on reset, as
// the image stores them.
constexpr u32 kSetUpPosition[] = {0x41C73333, 0x42840000, 0xC2F60000};
constexpr u32 kResetPosition[] = {0x41C73333, 0x42840000, 0xC2FA0000};

LevelSlot SlotB(Env& g, Guest<LevelMachineB> self, u32 i) {
  return g[Guest<LevelSlot>{self.address + LevelMachineB::kSlotBase + LevelSlot::kSize * i}];
}

// The constructor, the unwind cleanup and the destructor share these two descriptions, so the
// base, stride and count cannot differ between building and destroying.
constexpr MachineArray kSlotArray{LevelMachineB::kSlotBase, LevelSlot::kSize, LevelMachineB::kSlots,
                                  sym::game::LevelSlotCtorB.address,
                                  sym::game::LevelSlotDtorB.address};
constexpr MachineArray kTargetArray{LevelMachineB::kTargetBase, TargetSlotB::kSize,
                                    LevelMachineB::kTargets, sym::game::TargetSlotCtorB.address,
                                    sym::game::TargetSlotDtorB.address};

// Copies the coordinates as raw words, which keeps their exact bits, and marks the matrix changed
// only after all three are in place. The position lies inside the pose matrix, at 2656 against a
// base of 2608.
void PlacePose(Env& g, Guest<LevelMachineB> self, const u32 (&position)[3]) {
  const u32 at = g[self].position().Address();
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(at + 4 * k, position[k]);
  g.Call(sym::game::MatrixMarkChanged, self.address + LevelMachineB::kPose);
}

// Returns the child's node, or 0 when the child is missing. handle_out is a guest address that
// receives the handle, not a host pointer.
u32 Bind(Env& g, Guest<LevelMachineB> self, u32 index, u32 handle_out) {
  return g.Call(sym::game::LevelMachineBBindChild, self.address, index, handle_out);
}

}  // namespace

// The frame state advances only after a member is complete, so an unwind in the middle of
// construction destroys just the finished members.
u32 LevelMachineBCtor(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  m.vtable() = kLevelMachineBTable;
  ExceptionFrame frame(g, sym::game::LevelMachineBCtorUnwind.address, self.address, 0xFFFFFFFF);
  BuildMachineArray(g, self.address, kSlotArray);
  frame.SetState(0);
  AnchorSlotCtorB(g, Guest<AnchorSlotB>{self.address + LevelMachineB::kAnchor});
  frame.SetState(1);
  // The block covers 2576 to 2975, so the countdown, the pick fields, the pose, the state and the
  // count all lie in its first 112 bytes, ahead of its three component references.
  StageBlockCtorB(g, Guest<StageBlockB>{self.address + LevelMachineB::kBlock});
  frame.SetState(2);
  BuildMachineArray(g, self.address, kTargetArray);
  frame.SetState(3);
  // Runs while the state is still 3: if it unwinds, the targets, block, anchor and slots are
  // destroyed but the shake itself is not.
  g.Call(sym::game::ComponentShakeCtor, self.address + LevelMachineB::kShake);
  // The cleanup ignores this value, so the field writes below run with no member destruction
  // pending.
  frame.SetState(0xFFFFFFFF);
  LevelMachineBDefaults(g, self);
  for (u32 s = 0; s < LevelMachineB::kStates; ++s) m.state_handles()[s] = kNoHandle;
  ClearLevelSlots(g, self);
  return self.address;
}

// The construction frame's state: -1 nothing built, else the last member built (0 the
// slots, 1 the anchor, 2 the stage block, 3 the targets).
void LevelMachineBCtorCleanup(Env& g, u32 state, u32 self) {
  // The state is unsigned, so -1 arrives as 0xFFFFFFFF and leaves here along with anything else
  // above 3.
  if (state > 3) return;
  // The tests fall through from the last member to the first. State 2 skips the targets and
  // destroys the block, the anchor and the slots; state 0 destroys only the slots.
  if (state >= 3) DestroyMachineArray(g, self, kTargetArray);
  if (state >= 2) StageBlockDtorB(g, Guest<StageBlockB>{self + LevelMachineB::kBlock});
  if (state >= 1) AnchorSlotDtorB(g, Guest<AnchorSlotB>{self + LevelMachineB::kAnchor});
  DestroyMachineArray(g, self, kSlotArray);
}

// Called by both the constructor and Init, so it touches plain fields and the pose only, never the
// bound handles or nodes.
void LevelMachineBDefaults(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  SetMatrixIdentity(g, Guest<Matrix>{self.address + LevelMachineB::kPose});
  // 999 lies beyond the twelve state handles and marks that no state is chosen; it must not be
  // used as an index.
  m.state() = LevelMachineB::kNoState;
  m.count() = 0;
  // The sign of the speed is the carrier's direction along x, and the magnitude is raised later as
  // hits are counted.
  m.speed() = 20.0f;
  m.flag() = 0;
  m.countdown() = -1;
  m.picked() = 0;
  m.pick_count() = 0;
  // Agrees with the rearm formula, count / 2 + 3, for a count of 0.
  m.pick_kind() = 3;
  m.sub_state() = 0;
}

// Destroys members in the reverse of construction order, after putting this class's table back.
u32 LevelMachineBDtor(Env& g, Guest<LevelMachineB> self) {
  g[self].vtable() = kLevelMachineBTable;
  g.Call(sym::game::ComponentShakeDtor, self.address + LevelMachineB::kShake);
  DestroyMachineArray(g, self.address, kTargetArray);
  StageBlockDtorB(g, Guest<StageBlockB>{self.address + LevelMachineB::kBlock});
  AnchorSlotDtorB(g, Guest<AnchorSlotB>{self.address + LevelMachineB::kAnchor});
  DestroyMachineArray(g, self.address, kSlotArray);
  return self.address;
}

// Bit 0 of flags decides whether the memory is freed as well. The address is returned either way,
// so after a freeing call it is no longer a usable record.
u32 LevelMachineBDelete(Env& g, Guest<LevelMachineB> self, u32 flags) {
  LevelMachineBDtor(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 LevelMachineBInit(Env& g, Guest<LevelMachineB> self, u32 set_up) {
  // The root is tested before its object table is read through it. On failure the record and the
  // zone globals stay untouched.
  if (CurrentWorldRoot(g).address == 0 || g[CurrentWorldRoot(g)].object_table().Get().address == 0)
    return 0;
  g.Call(sym::game::ComponentShakeClear, self.address + LevelMachineB::kShake);
  LevelMachineBDefaults(g, self);
  g[self].initialised() = 1;
  // Only the low byte counts: 0x101 requests the set-up, while 0x100 and 2 do not.
  if ((set_up & 0xFF) == 1) LevelMachineBSetUp(g, self);
  // The zone flag, written as a word: zone 1 is active.
  g.Store<u32>(kZoneFlag.address, 1);
  // Both words are one-time latches of the camera step, so a new run of the level has to start
  // with them clear.
  g[kLevelMachineBWordA] = 0;
  g[kLevelMachineBWordB] = 0;
  return 1;
}

// Reads the world root without testing it, so it relies on the check Init makes first.
void LevelMachineBSetUp(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  for (u32 s = 0; s < LevelMachineB::kStates; ++s) {
    // Passes the address of element s rather than its value; s = 9 gives 2976 + 36 = 3012.
    Bind(g, self, s, m.state_handles().Address() + 4 * s);
  }
  const u32 block = self.address + LevelMachineB::kBlock;
  g.Call(sym::game::ComponentRefCreate, block + StageBlockB::kSecond, kBlockSecondId, 1u);
  g.Call(sym::game::ComponentRefCreate, block + StageBlockB::kFirst, kBlockFirstId, 1u);
  g.Call(sym::game::ComponentRefCreate, block + StageBlockB::kThird, kBlockThirdId, 1u);
  PlacePose(g, self, kSetUpPosition);
  for (u32 i = 0; i < LevelMachineB::kSlots; ++i) {
    const LevelSlot slot = SlotB(g, self, i);
    slot.state() = 0;
    g.Call(sym::game::SetMember4, slot.Address() + LevelSlot::kComponent, kSlotLevelId);
    const u32 node = Bind(g, self, i + kFirstSlotBind, slot.handle().Address());
    slot.node() = node;
    // A slot without a child keeps node 0, which the launch and reset code tests for before
    // touching the node.
    if (node == 0) continue;
    const u32 entry = EntryOf(g, node);
    // Stops the path entry so that the slot stays put until a launch starts it.
    if (entry != 0) SetEntryRunning(g, entry, false);
    g.Store<u32>(node + kNodeWord, 0);
  }
  m.anchor_word() = 0;
  m.anchor_node() = Bind(g, self, kAnchorBind, m.anchor_handle().Address());
  g.Call(sym::game::SetMember4, self.address + LevelMachineB::kAnchor + AnchorSlotB::kComponent,
         kAnchorLevelId);
  m.bound_word() = 0;
  m.bound_node() = Bind(g, self, kBoundBind, m.bound_handle().Address());
  for (u32 c = 0; c < LevelMachineB::kEntries; ++c) {
    // Entry c sits at 1136 + 36 * c. Entry 39 starts at 2540 and ends at 2576, exactly where the
    // stage block begins.
    const u32 entry = LevelMachineBEntry(self, c);
    g.Store<u32>(entry + kEntryBusy, 0);
    // The entry's handle is its first word, so its own address serves as the handle output; the
    // returned node goes to offset 32.
    g.Store<u32>(entry + kEntryNode, Bind(g, self, kFirstEntryBind + c, entry));
  }
  const u32 owner = g[CurrentWorldRoot(g)].child_list_owner().Get().address;
  for (u32 t = 0; t < LevelMachineB::kTargets; ++t) {
    const TargetSlotB target = TargetSlotBOf(g, self, t);
    target.state() = 0;
    target.time() = 0;
    g.Call(sym::game::SetMember4, target.Address() + TargetSlotB::kComponent, kTargetLevelId);
    const u32 first = g.Call(sym::game::ChildListFindById, owner,
                             g.Load<u32>(kLevelMachineBFirstTargetIds + 4 * t));
    // If this child is missing, the handle and position keep their previous contents. A child
    // whose handle yields no position still gets its handle recorded.
    if (first != 0) {
      target.first_handle() = g.Load<u32>(first + kChildHandle);
      const u32 at = g.Call(sym::game::HandleGetPosition, Table(g), u32{target.first_handle()});
      if (at != 0) {
        for (u32 k = 0; k < 3; ++k) target.first_position()[k] = g.Load<f32>(at + 4 * k);
      }
    }
    const u32 second = g.Call(sym::game::ChildListFindById, owner,
                              g.Load<u32>(kLevelMachineBSecondTargetIds + 4 * t));
    // Stored even when it is 0, so users of a target must test the node before writing through it.
    target.node() = second;
    if (second != 0) target.second_handle() = g.Load<u32>(second + kChildHandle);
  }
}

// Keeps the set-up x and y and moves z from -123 to -125.
void LevelMachineBResetPose(Env& g, Guest<LevelMachineB> self) {
  PlacePose(g, self, kResetPosition);
}

void LevelMachineBDrawNoop(Env&, Guest<LevelMachineB>) {}

u32 LevelMachineBShutdown(Env&, Guest<LevelMachineB>) {
  return 1;
}

void LevelMachineBStart(Env& g, u32 /*level*/) {
  const u32 result = CreateInFrame(
      g, LevelMachineB::kSize, sym::game::LevelMachineBStartUnwind.address, kLevelMachineBPointer,
      [&](u32 block) { return LevelMachineBCtor(g, Guest<LevelMachineB>{block}); });
  // Init can run only on a record that was created; the 1 asks for the full set-up with child
  // binding.
  if (result != 0) LevelMachineBInit(g, Guest<LevelMachineB>{result}, 1);
}

// The tick and draw cases run only between the start and the stop; without a record they
// have nothing to work on.
void LevelMachineBTick(Env& g, f32 /*frame_time*/) {
  const u32 self = g[kLevelMachineBPointer];
  if (self != 0) g.Call(sym::game::LevelMachineBUpdate, self);
}

void LevelMachineBDrawCase(Env& g, u32 /*level*/) {
  const Guest<LevelMachineB> self{g[kLevelMachineBPointer]};
  if (self) LevelMachineBDrawNoop(g, self);
}

void LevelMachineBStop(Env& g, u32 /*level*/) {
  if (g[kLevelMachineBPointer] != 0) {
    LevelMachineBShutdown(g, Guest<LevelMachineB>{g[kLevelMachineBPointer]});
    // Reads the pointer again after the shutdown call instead of reusing the earlier value.
    const u32 self = g[kLevelMachineBPointer];
    if (self != 0) {
      // The first load fetches the function table from offset 0 of the record and the second its
      // first function. The argument 1 is the bit LevelMachineBDelete tests before it frees the
      // block.
      const u32 slot0 = g.Load<u32>(g.Load<u32>(self));
      g.Call(GuestFn<u32(u32, u32), Convention::kThiscall>{slot0}, self, 1u);
    }
  }
  // Cleared on every path, so a later tick or draw does not reach a destroyed record.
  g[kLevelMachineBPointer] = 0;
}

void LevelOptionsObjectStart(Env& g, u32 /*level*/) {
  g.Call(sym::game::CreateOptionsObject);
}

// Constructs the component reference alone; the slot's state, handle and node get their values
// elsewhere.
u32 LevelSlotCtorB(Env& g, Guest<LevelSlot> self) {
  g.Call(sym::game::ComponentRefBaseCtor, self.address + LevelSlot::kComponent);
  return self.address;
}
u32 LevelSlotDtorB(Env& g, Guest<LevelSlot> self) {
  g.Call(sym::game::ComponentRefBaseDtor, self.address + LevelSlot::kComponent);
  return self.address;
}
u32 AnchorSlotCtorB(Env& g, Guest<AnchorSlotB> self) {
  g.Call(sym::game::ComponentRefBaseCtor, self.address + AnchorSlotB::kComponent);
  return self.address;
}
u32 AnchorSlotDtorB(Env& g, Guest<AnchorSlotB> self) {
  g.Call(sym::game::ComponentRefBaseDtor, self.address + AnchorSlotB::kComponent);
  return self.address;
}
u32 StageBlockCtorB(Env& g, Guest<StageBlockB> self) {
  g.Call(sym::game::ComponentRefBaseCtor, self.address + StageBlockB::kFirst);
  g.Call(sym::game::ComponentRefBaseCtor, self.address + StageBlockB::kSecond);
  g.Call(sym::game::ComponentRefBaseCtor, self.address + StageBlockB::kThird);
  return self.address;
}
// Releases the references third to first, the reverse of the constructor.
u32 StageBlockDtorB(Env& g, Guest<StageBlockB> self) {
  g.Call(sym::game::ComponentRefBaseDtor, self.address + StageBlockB::kThird);
  g.Call(sym::game::ComponentRefBaseDtor, self.address + StageBlockB::kSecond);
  g.Call(sym::game::ComponentRefBaseDtor, self.address + StageBlockB::kFirst);
  return self.address;
}
u32 TargetSlotCtorB(Env& g, Guest<TargetSlotB> self) {
  g.Call(sym::game::ComponentRefBaseCtor, self.address + TargetSlotB::kComponent);
  return self.address;
}
u32 TargetSlotDtorB(Env& g, Guest<TargetSlotB> self) {
  g.Call(sym::game::ComponentRefBaseDtor, self.address + TargetSlotB::kComponent);
  return self.address;
}

namespace {

// Each row pairs a function with its calling convention: Thiscall for those that take a record
// first, Cdecl for the level cases and the unwind handlers.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBCtor),
    QV_SYMBOL_ROW(Cdecl, game::LevelMachineBCtorUnwind),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBDefaults),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBDtor),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBDelete),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBInit),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBSetUp),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBResetPose),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBDrawNoop),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBShutdown),
    QV_SYMBOL_ROW(Cdecl, game::LevelMachineBStart),
    QV_SYMBOL_ROW(Cdecl, game::LevelMachineBStartUnwind),
    QV_SYMBOL_ROW(Cdecl, game::LevelMachineBTick),
    QV_SYMBOL_ROW(Cdecl, game::LevelMachineBDrawCase),
    QV_SYMBOL_ROW(Cdecl, game::LevelMachineBStop),
    QV_SYMBOL_ROW(Cdecl, game::LevelOptionsObjectStart),
    QV_SYMBOL_ROW(Thiscall, game::LevelSlotCtorB),
    QV_SYMBOL_ROW(Thiscall, game::LevelSlotDtorB),
    QV_SYMBOL_ROW(Thiscall, game::AnchorSlotCtorB),
    QV_SYMBOL_ROW(Thiscall, game::AnchorSlotDtorB),
    QV_SYMBOL_ROW(Thiscall, game::StageBlockCtorB),
    QV_SYMBOL_ROW(Thiscall, game::StageBlockDtorB),
    QV_SYMBOL_ROW(Thiscall, game::TargetSlotCtorB),
    QV_SYMBOL_ROW(Thiscall, game::TargetSlotDtorB),
};

}  // namespace
}  // namespace qv::game
