/*
 * Builds, resets, binds and destroys the machine record that the carrier and stage code run on.
 * Construction leaves the stage handles and slots empty. Initialisation puts the running values
 * back to their defaults and, when asked, looks up the level's child objects through the current
 * world root. Binding a stage or slot child stores its handle and takes the object out of the
 * world, where it stays until the stage code shows it. Members are destroyed in the reverse of the
 * order they were built, both in the destructor and when construction fails partway.
 */
#include "game/machines/level_machine_a.h"

#include "engine/transforms/matrix.h"
#include "game/common/library_entries.h"
#include "game/machines/level_machine_a_calls.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using namespace level_a;

constexpr u32 kSlotLevelId = 0x710000B;
constexpr u32 kTargetLevelId = 0x7100017;
constexpr u32 kBlockFirstId = 0x7100018;
constexpr u32 kBlockSecondId = 0x7100019;
constexpr u32 kNoHandle = 0xFFFFFFFF;
// The child id table lists the six stages first, so slot i is bound with index i + 6: slot 0 uses
// entry 6 and slot 7 uses entry 13.
constexpr u32 kFirstSlotBind = 6;
// Index 5 is the final-hit stage, the one child that is bound with timed mode 2.
constexpr u32 kTimedBind = 5;
constexpr u32 kChildHandle = 52;
// The pose position (24.9, 66.0, -125.0) as the image stores it.
constexpr u32 kPosePosition[] = {0x41C73333, 0x42840000, 0xC2FA0000};

// Eight slots of 112 bytes from offset 16 end at 912, where the stage block begins, so a change of
// count or size has to move what follows.
constexpr MachineArray kSlotArray{LevelMachineA::kSlotBase, LevelSlot::kSize, LevelMachineA::kSlots,
                                  sym::game::LevelSlotCtorA.address,
                                  sym::game::LevelSlotDtorA.address};
constexpr MachineArray kTargetArray{LevelMachineA::kTargetBase, TargetSlotA::kSize,
                                    LevelMachineA::kTargets, sym::game::TargetSlotCtorA.address,
                                    sym::game::TargetSlotDtorA.address};

}  // namespace

// The frame's state goes up only after a member is complete, so a raise inside a member's
// constructor unwinds the members before it and not the one being built.
u32 LevelMachineACtor(Env& g, Guest<LevelMachineA> self) {
  const LevelMachineA m = g[self];
  m.vtable() = kLevelMachineATable;
  ExceptionFrame frame(g, sym::game::LevelMachineACtorUnwind.address, self.address, 0xFFFFFFFF);
  BuildMachineArray(g, self.address, kSlotArray);
  frame.SetState(0);
  StageBlockCtorA(g, Guest<StageBlockA>{self.address + LevelMachineA::kBlock});
  frame.SetState(1);
  BuildMachineArray(g, self.address, kTargetArray);
  frame.SetState(2);
  g.Call(sym::game::ComponentShakeCtor, self.address + LevelMachineA::kShake);
  frame.SetState(0xFFFFFFFF);
  LevelMachineADefaults(g, self);
  // Binding leaves the handle alone when a child is missing, so this empty value is what remains
  // for a stage the level lacks.
  for (u32 s = 0; s < LevelMachineA::kStages; ++s) m.stage_handles()[s] = kNoHandle;
  ClearLevelSlots(g, self);
  return self.address;
}

// The construction frame's state: -1 nothing built, else the last member built (0 the
// slots, 1 the stage block, 2 the targets).
void LevelMachineACtorCleanup(Env& g, u32 state, u32 self) {
  // The comparison is unsigned, so state -1 (0xFFFFFFFF) returns here too. State 1 destroys the
  // block and then the slots, and leaves the targets alone.
  if (state > 2) return;
  if (state >= 2) DestroyMachineArray(g, self, kTargetArray);
  if (state >= 1) StageBlockDtorA(g, Guest<StageBlockA>{self + LevelMachineA::kBlock});
  DestroyMachineArray(g, self, kSlotArray);
}

// These fields and the pose lie in the stage block's first 96 bytes, ahead of its two reference
// components. Building the block does not set them, so this has to. Slots, targets and stage
// handles are left as they are.
void LevelMachineADefaults(Env& g, Guest<LevelMachineA> self) {
  const LevelMachineA m = g[self];
  SetMatrixIdentity(g, Guest<Matrix>{self.address + LevelMachineA::kPose});
  m.stage() = LevelMachineA::kWaiting;
  m.hits() = 0;
  m.speed() = 20.0f;
  m.arrived() = 0;
}

u32 LevelMachineADtor(Env& g, Guest<LevelMachineA> self) {
  g[self].vtable() = kLevelMachineATable;
  g.Call(sym::game::ComponentShakeDtor, self.address + LevelMachineA::kShake);
  DestroyMachineArray(g, self.address, kTargetArray);
  StageBlockDtorA(g, Guest<StageBlockA>{self.address + LevelMachineA::kBlock});
  DestroyMachineArray(g, self.address, kSlotArray);
  return self.address;
}

// Bit 0 of the flags asks for the memory to be freed as well. The address is returned either way,
// but must not be used once the memory is gone.
u32 LevelMachineADelete(Env& g, Guest<LevelMachineA> self, u32 flags) {
  LevelMachineADtor(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

// Only the low byte of set_up counts, so 0x101 still runs the set-up. Without it the result is
// still 1, and existing handles and slot states survive the reset.
u32 LevelMachineAInit(Env& g, Guest<LevelMachineA> self, u32 set_up) {
  // The set-up uses the world root and its object table without checking them again, so both are
  // tested before anything is written.
  if (CurrentWorldRoot(g).address == 0 || g[CurrentWorldRoot(g)].object_table().Get().address == 0)
    return 0;
  g.Call(sym::game::ComponentShakeClear, self.address + LevelMachineA::kShake);
  LevelMachineADefaults(g, self);
  if ((set_up & 0xFF) == 1) LevelMachineASetUp(g, self);
  return 1;
}

// The index picks an id and a linked value from two parallel tables: 0 to 5 for stages, 6 to 13
// for slots.
u32 LevelMachineABindChild(Env& g, Guest<LevelMachineA> /*self*/, u32 index, u32 handle_out) {
  const WorldRoot w = g[CurrentWorldRoot(g)];
  const u32 id = g.Load<u32>(kLevelMachineAChildIds + 4 * index);
  const u32 node = g.Call(sym::game::ChildListFindById, w.child_list_owner().Get().address, id);
  if (node == 0) return 0;
  const u32 h = g.Load<u32>(node + kChildHandle);
  g.Store<u32>(handle_out, h);
  g.Store<u32>(node + kNodeParked, 0);
  const u32 table = w.object_table().Get().address;
  g.Call(sym::game::HandleSetLinkedValue, table, h, 0u,
         g.Load<f32>(kLevelMachineALinkedValues + 4 * index));
  g.Call(sym::game::HandleSetAnimationModes, table, h, 1u);
  g.Call(sym::game::HandleSetTimedMode, table, h, 0u, index == kTimedBind ? 2u : 1u, 1u);
  g.Call(sym::game::HandleSetFlag4, table, h, 1u);
  g.Call(sym::game::HandleSetInWorld, table, h, 0u, 0u);
  return node;
}

void LevelMachineASetUp(Env& g, Guest<LevelMachineA> self) {
  const LevelMachineA m = g[self];
  for (u32 s = 0; s < LevelMachineA::kStages; ++s) {
    LevelMachineABindChild(g, self, s, m.stage_handles().Address() + 4 * s);
  }
  const u32 block = self.address + LevelMachineA::kBlock;
  g.Call(sym::game::ComponentRefCreate, block + StageBlockA::kSecond, kBlockSecondId, 1u);
  g.Call(sym::game::ComponentRefCreate, block + StageBlockA::kFirst, kBlockFirstId, 1u);
  // The position is stored as raw bits, straight into the pose, so the matrix has to be marked
  // changed afterwards. Its x of 24.9 is that of slot 5, where the carrier starts.
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(m.position().Address() + 4 * k, kPosePosition[k]);
  g.Call(sym::game::MatrixMarkChanged, self.address + LevelMachineA::kPose);
  for (u32 i = 0; i < LevelMachineA::kSlots; ++i) {
    const LevelSlot slot = LevelSlotOf(g, self, i);
    slot.state() = 0;
    g.Call(sym::game::SetMember4, slot.Address() + LevelSlot::kComponent, kSlotLevelId);
    const u32 node = LevelMachineABindChild(g, self, i + kFirstSlotBind, slot.handle().Address());
    slot.node() = node;
    // EntryOf gives 0 for a missing node, so one test covers a missing child and a child without
    // an entry. The entry stays stopped until the slot is launched.
    const u32 entry = EntryOf(g, node);
    if (entry != 0) SetEntryRunning(g, entry, false);
  }
  const u32 owner = g[CurrentWorldRoot(g)].child_list_owner().Get().address;
  for (u32 t = 0; t < LevelMachineA::kTargets; ++t) {
    const TargetSlotA target = TargetSlotAOf(g, self, t);
    target.state() = 0;
    target.deadline() = 0;
    g.Call(sym::game::SetMember4, target.Address() + TargetSlotA::kComponent, kTargetLevelId);
    const u32 node =
        g.Call(sym::game::ChildListFindById, owner, g.Load<u32>(kLevelMachineATargetIds + 4 * t));
    target.node() = node;
    // Target children are looked up but not configured here. A missing one leaves node 0, which
    // the target code tests before using the node.
    if (node != 0) target.handle() = g.Load<u32>(node + kChildHandle);
  }
}

u32 LevelSlotCtorA(Env& g, Guest<LevelSlot> self) {
  g.Call(sym::game::ComponentRefBaseCtor, self.address + LevelSlot::kComponent);
  return self.address;
}
u32 LevelSlotDtorA(Env& g, Guest<LevelSlot> self) {
  g.Call(sym::game::ComponentRefBaseDtor, self.address + LevelSlot::kComponent);
  return self.address;
}
u32 StageBlockCtorA(Env& g, Guest<StageBlockA> self) {
  g.Call(sym::game::ComponentRefBaseCtor, self.address + StageBlockA::kFirst);
  g.Call(sym::game::ComponentRefBaseCtor, self.address + StageBlockA::kSecond);
  return self.address;
}
// Second before first, the reverse of the constructor.
u32 StageBlockDtorA(Env& g, Guest<StageBlockA> self) {
  g.Call(sym::game::ComponentRefBaseDtor, self.address + StageBlockA::kSecond);
  g.Call(sym::game::ComponentRefBaseDtor, self.address + StageBlockA::kFirst);
  return self.address;
}
u32 TargetSlotCtorA(Env& g, Guest<TargetSlotA> self) {
  g.Call(sym::game::ComponentRefBaseCtor, self.address + TargetSlotA::kComponent);
  return self.address;
}
u32 TargetSlotDtorA(Env& g, Guest<TargetSlotA> self) {
  g.Call(sym::game::ComponentRefBaseDtor, self.address + TargetSlotA::kComponent);
  return self.address;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineACtor),
    QV_SYMBOL_ROW(Cdecl, game::LevelMachineACtorUnwind),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineADefaults),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineADtor),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineADelete),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineAInit),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineASetUp),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineABindChild),
    QV_SYMBOL_ROW(Thiscall, game::LevelSlotCtorA),
    QV_SYMBOL_ROW(Thiscall, game::LevelSlotDtorA),
    QV_SYMBOL_ROW(Thiscall, game::StageBlockCtorA),
    QV_SYMBOL_ROW(Thiscall, game::StageBlockDtorA),
    QV_SYMBOL_ROW(Thiscall, game::TargetSlotCtorA),
    QV_SYMBOL_ROW(Thiscall, game::TargetSlotDtorA),
};

}  // namespace
}  // namespace qv::game
