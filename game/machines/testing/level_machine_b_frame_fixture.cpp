/*
 * Builds the world in which a level machine B test starts. Constants and dispatch tables are
 * planted first, then the record is allocated and filled, with an object for each handle and a
 * child node where the record holds one, and the fakes go in last. The record, the guest id tables
 * and the child list are filled from the same base numbers, so a change to one must be made to the
 * others.
 */
#include "game/machines/testing/level_machine_b_frame_fixture.h"

namespace qv::game::level_b_testing {

void LevelMachineBFrameFixture::SetUp() {
  SceneFixture::SetUp();
  Env g = env();
  FakeBatch batch(*this);
  PlantValues(g);
  PlantTables(g);
  self = Allocate(LevelMachineB::kSize + 4096);
  const LevelMachineB m = M();
  m.state() = static_cast<s32>(LevelMachineB::kNoState);
  m.countdown() = -1;
  m.speed() = 20.0f;
  m.pick_kind() = 3;
  for (u32 s = 0; s < 12; ++s) {
    g.Store<u32>(kChildIds + 4 * s, kStateId + s);
    AddObject(kStateHandle + 2 * s);
    m.state_handles()[s] = kStateHandle + 2 * s;
  }
  // Slot 5 has child 0x4000385, handle 0x200058A and reset id 0x6000005.
  for (u32 i = 0; i < 8; ++i) {
    AddObject(kSlotHandle + 2 * i);
    SlotB(g, Self(), i).node() = AddChild(kSlotId + i, kSlotHandle + 2 * i);
    SlotB(g, Self(), i).handle() = kSlotHandle + 2 * i;
    g.Store<u32>(kResetIds + 4 * i, 0x6000000 + i);
  }
  AddObject(kAnchorHandle);
  m.anchor_handle() = kAnchorHandle;
  AddObject(kChaserHandle);
  m.bound_handle() = kChaserHandle;
  for (u32 e = 0; e < 40; ++e) {
    AddObject(kEntryHandle + 2 * e);
    EntryB(g, Self(), e).handle() = kEntryHandle + 2 * e;
    EntryB(g, Self(), e).node() = AddChild(kEntryId + e, kEntryHandle + 2 * e);
  }
  // Each target owns two objects. Its child node is tied to the kTargetHandle one, which goes into
  // second_handle, while the kRaisedHandle one goes into first_handle.
  for (u32 t = 0; t < 4; ++t) {
    const TargetSlotB target = TargetSlotBOf(g, Self(), t);
    AddObject(kTargetHandle + 2 * t);
    AddObject(kRaisedHandle + 2 * t);
    target.second_handle() = kTargetHandle + 2 * t;
    target.first_handle() = kRaisedHandle + 2 * t;
    target.first_position()[1] = 10.0f;
    target.node() = AddChild(kTargetId + t, kTargetHandle + 2 * t);
    g.Store<u32>(kLevelMachineBFirstTargetIds + 4 * t, kFocusId + t);
    g.Store<u32>(kArmIds + 4 * t, 0x6000100 + t);
  }
  // This id matches none of those planted above, so no target counts as the actor until a test
  // sets the id.
  Actor().id() = 0x7777;
  Actor().position()[0] = 500.0f;
  InstallFakes();
}

void LevelMachineBFrameFixture::PlantValues(Env& g) {
  g[kEntryLowXZ] = 0.0;
  g[kEntryHighX] = 10.0;
  g[kAssemblySlotBack] = 0.0;
  g[kEntryHighY] = 10.0;
  g[kPvsSignThreshold] = 10.0;
  g[kPoseRiseBase] = 0.5;
  g[kFocusDeepZ] = 3.0;
  g[kAssemblySteerTime] = 1.0;
  g[kPatchWeight10] = 2.0f;
  g[kStateRiseY] = 1.0;
  g[kFloatZero] = 0.0f;
  g[kCameraNearJump] = 0.05;
  g[kNegatingFactor] = -1.0f;
  g[kAboveLastSlot] = -2.0f;
  g[kPastAllSlots] = -3.0f;
  g[kFocusNearSlot] = 4.0;
  g[kWavePhaseDivisor] = 1000.0;
  g[kPairTimeFactor] = 2.0;
  g[kPairTimeBase] = 7.0;
  g[kStageLowerRate] = 3.0;
  g[kCameraOrbitRootBias] = 1.0;
  g[kCameraShakeAngleScale] = 2.0;
  g[kLaunchTimeBase] = 10.0;
  g[kTargetWindowHalfWidth] = 0.5;
  g[kGroupPadStep] = 10.0;
  // The explicit Guest<f64> makes this an eight-byte store.
  g[Guest<f64>{kPvsLevelBase}] = 2.0;
  g[kArmTimeFactor] = 4.0;
  g[kRestartTimeBase] = 5.0;
  g[kHitSpeedStep] = 1.0;
  g[kChaserLimit] = 1000.0;
  g[kRetreatStep] = 0.001;
  g[kRetreatNear] = 1.0;
  g[kStageLandHeight] = 1.5;
  g[kCameraFrameDeltaCap] = 5.0f;
  g[kSplitBucketNumerator] = 6.0f;
}

void LevelMachineBFrameFixture::PlantTables(Env& g) {
  // Dispatch takes two steps: the byte for a state picks the word to jump to. State 3 reads byte 4
  // and so reaches 0xA5158.
  for (u32 k = 0; k < 12; ++k) {
    g.Store<u32>(kTransitionTable + 4 * k, kTransitions[k]);
    g.Store<u8>(kTransitionIndex + k, kTransitionOf[k]);
  }
  Words(g, kSubStateTable, {0xA5253, 0xA5290, 0xA52DE, 0xA5318});
  Words(g, kVolleyTable, {0xA55E4, 0xA55FD, 0xA5616, 0xA562F});
  Words(g, kCueTable,
        {0xA4257, 0xA4268, 0xA4279, 0xA428A, 0xA429B, 0xA42B6, 0xA42C7, 0xA42D8, 0xA42E2});
  // Even indexes pick the first word of kModeTable and odd ones the second, so index 7 leads to
  // 0xA40F9.
  for (u32 i = 0; i < 22; ++i) g.Store<u8>(kModeIndex + i, static_cast<u8>(i % 2));
  Words(g, kModeTable, {0xA40E3, 0xA40F9});
  // Positions 0 to 7 pick word 0, 8 to 10 word 3, 11 to 13 word 1 and 14 to 16 word 2. Both index
  // tables get the same bytes, so position 9 leads to 0xA63AB in kTargetTable and 0xA463F in
  // kLaunchTable.
  for (u32 p = 0; p <= 16; ++p) {
    const u8 pick = p < 8 ? 0 : p < 11 ? 3 : p < 14 ? 1 : 2;
    g.Store<u8>(kTargetIndex + p, pick);
    g.Store<u8>(kLaunchIndex + p, pick);
  }
  Words(g, kTargetTable, {0xA62D7, 0xA630F, 0xA635D, 0xA63AB});
  Words(g, kLaunchTable, {0xA460F, 0xA461D, 0xA462E, 0xA463F});
  Words(g, kHitTable, {0xA5B27, 0xA5B36, 0xA5B27, 0xA5B8E, 0xA5B27, 0xA5BE6});
  Words(g, kTargetStateTable, {0xA7EE0, 0xA8054, 0xA82C5, 0xA832C, 0xA82F8});
  // Index 9 holds 2 and leads to 0xA3BBC; indexes 0, 1 and 6 hold 0 and lead to 0xA3AF3.
  constexpr u8 kZones[] = {0, 0, 1, 1, 1, 1, 0, 1, 1, 2};
  for (u32 s = 0; s < 10; ++s) g.Store<u8>(kZoneIndex + s, kZones[s]);
  Words(g, kZoneTable, {0xA3AF3, 0xA3B7E, 0xA3BBC, 0xA3CED});
}

}  // namespace qv::game::level_b_testing
