#pragma once
// Level machine B's record: its construction, defaults, initialisation and set-up, and the
// level cases that create, tick, draw and destroy it. The tick and draw do nothing without a
// record.

#include "engine/transforms/matrix.h"
#include "game/common/exception_frame.h"
#include "game/machines/image_data.h"
#include "game/machines/level_machine_a.h"
#include "runtime/guest.h"
#include "runtime/kernel/exceptions.h"

namespace qv::game {

// Offsets are the machine's, as the anchor lives inside it.
struct AnchorSlotB : GuestRecord<128> {
  static constexpr u32 kComponent = 16;
};

struct StageBlockB : GuestRecord<400> {
  static constexpr u32 kFirst = 112;
  static constexpr u32 kSecond = 208;
  static constexpr u32 kThird = 304;
};

struct TargetSlotB : GuestRecord<144> {
  static constexpr u32 kComponent = 32;
  auto state() const { return Field<u32, 0>(); }
  auto time() const { return Field<u32, 4>(); }
  auto second_handle() const { return Field<u32, 8>(); }
  auto first_handle() const { return Field<u32, 12>(); }
  auto first_position() const { return Field<f32[3], 16>(); }
  auto node() const { return Field<u32, 128>(); }
};

struct LevelMachineB : GuestRecord<3648> {
  static constexpr u32 kSlots = 8;
  static constexpr u32 kStates = 12;
  static constexpr u32 kEntries = 40;
  static constexpr u32 kTargets = 4;
  static constexpr u32 kSlotBase = 16;
  static constexpr u32 kAnchor = 912;
  static constexpr u32 kEntryBase = 1136;
  static constexpr u32 kEntrySize = 36;
  static constexpr u32 kBlock = 2576;
  static constexpr u32 kPose = 2608;
  static constexpr u32 kTargetBase = 3024;
  static constexpr u32 kShake = 3600;
  static constexpr u32 kNoState = 999;

  auto vtable() const { return Field<u32, 0>(); }
  auto anchor_handle() const { return Field<u32, 912>(); }
  auto anchor_word() const { return Field<u32, 916>(); }
  auto anchor_node() const { return Field<u32, 1024>(); }
  auto bound_handle() const { return Field<u32, 1040>(); }
  auto bound_word() const { return Field<u32, 1044>(); }
  auto bound_node() const { return Field<u32, 1120>(); }
  // -1 idle, 0 running, above 0 counting down.
  auto countdown() const { return Field<s32, 2576>(); }
  auto flag() const { return Field<u8, 2580>(); }
  auto pick_kind() const { return Field<s32, 2584>(); }
  auto pick_count() const { return Field<s32, 2588>(); }
  auto picked() const { return Field<s32, 2592>(); }
  auto deadline() const { return Field<u32, 2596>(); }
  auto sub_state() const { return Field<s32, 2600>(); }
  auto speed() const { return Field<f32, 2604>(); }
  auto pose_flags() const { return Field<u32, 2620>(); }
  auto position() const { return Field<f32[3], 2656>(); }
  auto state() const { return Field<s32, 2672>(); }
  auto count() const { return Field<s32, 2676>(); }
  auto state_handles() const { return Field<u32[12], 2976>(); }
  auto chaser_deadline() const { return Field<u32, 1048>(); }
  // The chaser's matrix: its at row is the way it heads, its position row where it is.
  auto chaser_matrix() const { return Field<Matrix, 1056>(); }
  auto camera_vector() const { return Field<f32[3], 3624>(); }
  // Also the re-arm latch of the camera step.
  auto initialised() const { return Field<u8, 3636>(); }
};

// A bound entry (+1136 + 36 e): its object, the grid point it was placed on, its state (0 idle,
// 1 placed, 2 shown), position, start time and child node.
struct BoundEntryB : GuestRecord<36> {
  auto handle() const { return Field<u32, 0>(); }
  auto child_id() const { return Field<u32, 4>(); }
  auto point() const { return Field<u32, 8>(); }
  auto state() const { return Field<u32, 12>(); }
  auto position() const { return Field<f32[3], 16>(); }
  auto start() const { return Field<u32, 28>(); }
  auto node() const { return Field<u32, 32>(); }
};

inline TargetSlotB TargetSlotBOf(Env& g, Guest<LevelMachineB> self, u32 t) {
  return g[Guest<TargetSlotB>{self.address + LevelMachineB::kTargetBase + TargetSlotB::kSize * t}];
}
inline u32 LevelMachineBEntry(Guest<LevelMachineB> self, u32 c) {
  return self.address + LevelMachineB::kEntryBase + LevelMachineB::kEntrySize * c;
}

u32 LevelMachineBCtor(Env& g, Guest<LevelMachineB> self);
void LevelMachineBCtorCleanup(Env& g, u32 state, u32 self);
inline constexpr auto& LevelMachineBCtorUnwind = ExceptionFrameHandler<LevelMachineBCtorCleanup>;
void LevelMachineBDefaults(Env& g, Guest<LevelMachineB> self);
u32 LevelMachineBDtor(Env& g, Guest<LevelMachineB> self);
u32 LevelMachineBDelete(Env& g, Guest<LevelMachineB> self, u32 flags);
u32 LevelMachineBInit(Env& g, Guest<LevelMachineB> self, u32 set_up);
void LevelMachineBSetUp(Env& g, Guest<LevelMachineB> self);
void LevelMachineBResetPose(Env& g, Guest<LevelMachineB> self);
void LevelMachineBDrawNoop(Env& g, Guest<LevelMachineB> self);
u32 LevelMachineBShutdown(Env& g, Guest<LevelMachineB> self);
void LevelMachineBStart(Env& g, u32 level);
inline constexpr auto& LevelMachineBStartUnwind = ExceptionFrameHandler<FreeBlock>;
void LevelMachineBTick(Env& g, f32 frame_time);
void LevelMachineBDrawCase(Env& g, u32 level);
void LevelMachineBStop(Env& g, u32 level);
void LevelOptionsObjectStart(Env& g, u32 level);
// The per-frame machines: the focus step and the picks, the states, the carrier and the
// launches, the targets, entries and chaser, and the camera zones.
u32 LevelMachineBFocusStep(Env& g, Guest<LevelMachineB> self);
void LevelMachineBChooseRound(Env& g, Guest<LevelMachineB> self);
u32 LevelMachineBPickSlot(Env& g, Guest<LevelMachineB> self, u32 mode);
u32 LevelMachineBPickPairSlot(Env& g, Guest<LevelMachineB> self, u32 mode);
void LevelMachineBUpdate(Env& g, Guest<LevelMachineB> self);
void LevelMachineBSetState(Env& g, Guest<LevelMachineB> self, u32 state);
// 0, and nothing bound, without the child.
u32 LevelMachineBBindChild(Env& g, Guest<LevelMachineB> self, u32 index, u32 handle_out);
void LevelMachineBStateStep(Env& g, Guest<LevelMachineB> self);
void LevelMachineBArmCheck(Env& g, Guest<LevelMachineB> self);
u32 LevelMachineBObjectFlag(Env& g, Guest<LevelMachineB> self, u32 handle);
u32 LevelMachineBClipWithin(Env& g, Guest<LevelMachineB> self, u32 handle, f32 low, f32 high);
u32 LevelMachineBClipPast(Env& g, Guest<LevelMachineB> self, u32 handle, f32 threshold);
u32 LevelMachineBSlotsIdle(Env& g, Guest<LevelMachineB> self);
u32 LevelMachineBEntriesIdle(Env& g, Guest<LevelMachineB> self);
void LevelMachineBStep(Env& g, Guest<LevelMachineB> self);
void LevelMachineBMoveCarrier(Env& g, Guest<LevelMachineB> self);
// A missing child node or entry record is skipped in the launches, resets and arming.
void LevelMachineBLaunchPair(Env& g, Guest<LevelMachineB> self);
void LevelMachineBLaunchAll(Env& g, Guest<LevelMachineB> self);
void LevelMachineBLaunchSlot(Env& g, Guest<LevelMachineB> self, u32 slot);
// A box the level lacks takes no hit.
u32 LevelMachineBCheckHits(Env& g, Guest<LevelMachineB> self);
void LevelMachineBResetSlot(Env& g, Guest<LevelMachineB> self, u32 slot);
void LevelMachineBRearm(Env& g, Guest<LevelMachineB> self);
void LevelMachineBUpdateTargets(Env& g, Guest<LevelMachineB> self);
u32 LevelMachineBCompare(Env& g, Guest<LevelMachineB> self, u32 handle, f32 value);
void LevelMachineBPlaceTarget(Env& g, Guest<LevelMachineB> self, u32 target, u32 up);
void LevelMachineBResetTargets(Env& g, Guest<LevelMachineB> self);
void LevelMachineBUpdateLaunched(Env& g, Guest<LevelMachineB> self);
void LevelMachineBShowEntry(Env& g, Guest<LevelMachineB> self, u32 entry);
void LevelMachineBHideEntry(Env& g, Guest<LevelMachineB> self, u32 entry);
void LevelMachineBScatterEntries(Env& g, Guest<LevelMachineB> self);
// The entry stays idle unless the point index lies inside the child's point list.
void LevelMachineBPlaceEntry(Env& g, Guest<LevelMachineB> self, u32 entry, u32 id, u32 index);
f64 LevelMachineBMoveChaser(Env& g, Guest<LevelMachineB> self, u32 approach);
void LevelMachineBCameraStep(Env& g, Guest<LevelMachineB> self);
// Nothing without a camera, for another zone, or when no zone record is given.
void LevelMachineBCameraZone(Env& g, Guest<LevelMachineB> self, u32 zone);

u32 LevelSlotCtorB(Env& g, Guest<LevelSlot> self);
u32 LevelSlotDtorB(Env& g, Guest<LevelSlot> self);
u32 AnchorSlotCtorB(Env& g, Guest<AnchorSlotB> self);
u32 AnchorSlotDtorB(Env& g, Guest<AnchorSlotB> self);
u32 StageBlockCtorB(Env& g, Guest<StageBlockB> self);
u32 StageBlockDtorB(Env& g, Guest<StageBlockB> self);
u32 TargetSlotCtorB(Env& g, Guest<TargetSlotB> self);
u32 TargetSlotDtorB(Env& g, Guest<TargetSlotB> self);

}  // namespace qv::game
