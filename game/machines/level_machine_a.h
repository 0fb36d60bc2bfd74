#pragma once
// A level section's machine driven through its virtual table: eight launch slots along x,
// a stage block whose pose six stage objects share, four targets and a shake; its record,
// life, defaults, initialisation and the set-up that binds it to the level's objects.

#include "game/common/exception_frame.h"
#include "game/machines/image_data.h"
#include "runtime/guest.h"
#include "runtime/kernel/exceptions.h"

namespace qv::game {

// A launch slot (also machine B's): a reference component, the slot's object and state
// and its child node.
struct LevelSlot : GuestRecord<112> {
  static constexpr u32 kComponent = 0;
  auto handle() const { return Field<u32, 96>(); }
  // 0 free, 1 launched, 2 armed, 3 hit.
  auto state() const { return Field<u32, 100>(); }
  auto node() const { return Field<u32, 104>(); }
};

// The stage block: two reference components at +96 and +192 of its 288 bytes.
struct StageBlockA : GuestRecord<288> {
  static constexpr u32 kFirst = 96;
  static constexpr u32 kSecond = 192;
};

struct TargetSlotA : GuestRecord<128> {
  static constexpr u32 kComponent = 16;
  // 0 idle, 1 raised, 2 cooling down.
  auto state() const { return Field<u32, 0>(); }
  auto deadline() const { return Field<u32, 4>(); }
  auto handle() const { return Field<u32, 8>(); }
  auto node() const { return Field<u32, 112>(); }
};

struct LevelMachineA : GuestRecord<1768> {
  static constexpr u32 kSlots = 8;
  static constexpr u32 kStages = 6;
  static constexpr u32 kTargets = 4;
  static constexpr u32 kSlotBase = 16;
  static constexpr u32 kBlock = 912;
  static constexpr u32 kPose = 928;
  static constexpr u32 kTargetBase = 1232;
  static constexpr u32 kShake = 1744;
  static constexpr u32 kWaiting = 6;

  auto vtable() const { return Field<u32, 0>(); }
  auto arrived() const { return Field<u8, 912>(); }
  auto speed() const { return Field<f32, 916>(); }
  auto pose_flags() const { return Field<u32, 940>(); }
  auto position() const { return Field<f32[3], 976>(); }
  // 0 to 5; 6 waiting for the focus record.
  auto stage() const { return Field<u32, 992>(); }
  auto hits() const { return Field<u32, 996>(); }
  auto pending() const { return Field<u8, 1000>(); }
  auto stage_handles() const { return Field<u32[6], 1200>(); }
};

inline LevelSlot LevelSlotOf(Env& g, Guest<LevelMachineA> self, u32 i) {
  return g[Guest<LevelSlot>{self.address + LevelMachineA::kSlotBase + LevelSlot::kSize * i}];
}
inline TargetSlotA TargetSlotAOf(Env& g, Guest<LevelMachineA> self, u32 t) {
  return g[Guest<TargetSlotA>{self.address + LevelMachineA::kTargetBase + TargetSlotA::kSize * t}];
}

// A member's construction raising destroys the members built, last first.
u32 LevelMachineACtor(Env& g, Guest<LevelMachineA> self);
void LevelMachineACtorCleanup(Env& g, u32 state, u32 self);
inline constexpr auto& LevelMachineACtorUnwind = ExceptionFrameHandler<LevelMachineACtorCleanup>;
void LevelMachineADefaults(Env& g, Guest<LevelMachineA> self);
u32 LevelMachineADtor(Env& g, Guest<LevelMachineA> self);
u32 LevelMachineADelete(Env& g, Guest<LevelMachineA> self, u32 flags);
// 0, the record untouched, without the game context or its object table.
u32 LevelMachineAInit(Env& g, Guest<LevelMachineA> self, u32 set_up);
// A child, or a slot child's entry record, the level lacks is skipped.
void LevelMachineASetUp(Env& g, Guest<LevelMachineA> self);
// 0, and nothing bound, without the child.
u32 LevelMachineABindChild(Env& g, Guest<LevelMachineA> self, u32 index, u32 handle_out);
u32 LevelSlotCtorA(Env& g, Guest<LevelSlot> self);
u32 LevelSlotDtorA(Env& g, Guest<LevelSlot> self);
u32 StageBlockCtorA(Env& g, Guest<StageBlockA> self);
u32 StageBlockDtorA(Env& g, Guest<StageBlockA> self);
u32 TargetSlotCtorA(Env& g, Guest<TargetSlotA> self);
u32 TargetSlotDtorA(Env& g, Guest<TargetSlotA> self);

// The stages: the update entered through the table, and what it runs.
void LevelMachineAUpdate(Env& g, Guest<LevelMachineA> self);
void LevelMachineAIdle(Env& g, Guest<LevelMachineA> self);
u32 LevelMachineAWaitEntry(Env& g, Guest<LevelMachineA> self);
void LevelMachineASetStage(Env& g, Guest<LevelMachineA> self, u32 stage);
void LevelMachineAStageStep(Env& g, Guest<LevelMachineA> self);
void LevelMachineAArmCheck(Env& g, Guest<LevelMachineA> self);
u32 LevelMachineASlotAtCarrier(Env& g, Guest<LevelMachineA> self);
// A slot child without an entry record is launched without its timing.
void LevelMachineALaunchSlot(Env& g, Guest<LevelMachineA> self);
void LevelMachineAStep(Env& g, Guest<LevelMachineA> self);
// A box the level lacks takes no hit.
u32 LevelMachineACheckHits(Env& g, Guest<LevelMachineA> self);
u32 LevelMachineAObjectFlag(Env& g, Guest<LevelMachineA> self, u32 handle);
u32 LevelMachineAClipPast(Env& g, Guest<LevelMachineA> self, u32 handle, f32 threshold);
u32 LevelMachineACompare(Env& g, Guest<LevelMachineA> self, u32 handle, f32 value);
u32 SetMember3(Env& g, u32 self, u32 value);
void LevelMachineADebugText(Env& g, Guest<LevelMachineA> self);

// The carrier, the slots and the targets.
void LevelMachineAMoveCarrier(Env& g, Guest<LevelMachineA> self);
f64 LevelMachineANextSlot(Env& g, Guest<LevelMachineA> self, f32 x, u32 slot_out);
// 0, and nothing written, when no slot lies near enough.
u32 LevelMachineANearestFreeSlot(Env& g, Guest<LevelMachineA> self, u32 x_out, u32 slot_out);
void LevelMachineAUpdateLaunched(Env& g, Guest<LevelMachineA> self);
void LevelMachineAUpdateTargets(Env& g, Guest<LevelMachineA> self);

}  // namespace qv::game
