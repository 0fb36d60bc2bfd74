/*
 * Builds the world in which a level machine A test starts: the image's values, then the machine's
 * record with its stages, slots and targets, and the fakes last. Handles and ids are a base plus
 * an index, and the same numbers go into the machine's record, the guest id tables and the child
 * list, so that all of them agree on which object is meant.
 */
#include "game/machines/testing/level_machine_a_stages_fixture.h"

#include "engine/core/image_data.h"
#include "game/common/image_data.h"

namespace qv::game::level_a_testing {

void LevelMachineAStagesFixture::SetUp() {
  SceneFixture::SetUp();
  Env g = env();
  FakeBatch batch(*this);
  g[kEntryLowXZ] = 0.0;
  g[kEntryHighX] = 10.0;
  g[kAssemblySlotBack] = 0.0;
  g[kEntryHighY] = 10.0;
  g[kPvsSignThreshold] = 10.0;
  g[kRecoilRiseY] = 1.0;
  g[kPatchWeight10] = 2.0f;
  g[kTargetWindowHalfWidth] = 0.5;
  g[kWaveRiseDivisor] = 100.0;
  g[kLaunchTimeBase] = 7.0;
  g[kCameraOrbitRootBias] = 3.0;
  g[kCameraShakeAngleScale] = 2.0;
  g[kHitSpeedStep] = kStep;
  g[kFloatZero] = 0.0f;
  g[kCameraNearJump] = 0.05;
  g[kNegatingFactor] = -1.0f;
  g[kAboveLastSlot] = -2.0f;
  g[kPastAllSlots] = -3.0f;
  g[kFocusNearSlot] = 4.0;
  g[kWavePhaseDivisor] = 1000.0;
  g[kRoamTimeScale] = 1000.0;
  g[kGroupPadStep] = 10.0;
  g[Guest<f64>{kPvsLevelBase}] = 1.0;
  g[kRestartTimeBase] = 5.0;
  self = Allocate(LevelMachineA::kSize);
  const LevelMachineA m = M();
  m.stage() = LevelMachineA::kWaiting;
  m.speed() = 20.0f;
  // Ids step by one and handles by two: stage 3 has id 0x4000303 and handle 0x2000506. Stages get
  // an object but no child node here, unlike the slots and targets below.
  for (u32 s = 0; s < 6; ++s) {
    const u32 id = 0x4000300 + s;
    g.Store<u32>(kLevelMachineAChildIds + 4 * s, id);
    AddObject(0x2000500 + 2 * s);
    g.Store<u32>(m.stage_handles().Address() + 4 * s, 0x2000500 + 2 * s);
  }
  for (u32 i = 0; i < 8; ++i) {
    const LevelSlot slot = LevelSlotOf(g, Self(), i);
    AddObject(0x2000580 + 2 * i);
    const u32 node = AddChild(0x4000380 + i, 0x2000580 + 2 * i);
    slot.node() = node;
    slot.handle() = 0x2000580 + 2 * i;
    g.Store<u32>(kLevelMachineAEndIds + 4 * i, 0x6000000 + i);
  }
  // Target 2 has child 0x4000402, handle 0x2000604, focus id 0x5002 and restart id 0x6000102.
  // Restart ids start at 0x6000100 to stay clear of the slots' end ids, 0x6000000 to 0x6000007.
  for (u32 t = 0; t < 4; ++t) {
    const TargetSlotA target = TargetSlotAOf(g, Self(), t);
    AddObject(0x2000600 + 2 * t);
    target.node() = AddChild(0x4000400 + t, 0x2000600 + 2 * t);
    target.handle() = 0x2000600 + 2 * t;
    g.Store<u32>(kLevelMachineAFocusIds + 4 * t, 0x5000 + t);
    g.Store<u32>(kLevelMachineARestartIds + 4 * t, 0x6000100 + t);
  }
  Logged<kThis, void, u32>("ComponentShakeUpdate", [](Env&, u32) {});
  Logged<kThis, u32, u32, u32>("SetMember1", [](Env&, u32 s, u32) { return s; });
  Logged<kThis, void, u32>("ComponentRefDetach", [](Env&, u32) {});
  Logged<kThis, void, u32, u32, u32>("ComponentRefSetPosition", [](Env&, u32, u32, u32) {});
  Logged<kThis, void, u32, f32, f32, f32, u32>("ComponentRefMoveTo",
                                               [](Env&, u32, f32, f32, f32, u32) {});
  // The point is read during the call, since the caller may reuse that memory afterwards. Each
  // call adds three floats, so call n, counted from 0, starts at created_at[3 * n].
  Logged<kThis, void, u32, u32, u32>("ComponentRefCreateAt", [this](Env& e, u32, u32 at, u32) {
    for (u32 k = 0; k < 3; ++k) created_at.push_back(e.Load<f32>(at + 4 * k));
  });
  Logged<kThis, void, u32, u32>("ComponentRefBodyToPoint", [](Env&, u32, u32) {});
  FakeQueries();
}

}  // namespace qv::game::level_a_testing
