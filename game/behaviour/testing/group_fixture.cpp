/*
 * Builds and clears the scene for the group tests. SetUp plants the constants and stage table,
 * gives the world a camera, adds the objects, children and level nodes, and installs the fakes
 * last. The controller's own step routines and launch are replaced by logged empty ones, so a test
 * sees which were called and in what order. The fields missing and anchor_points are read during
 * SetUp and must be set before it.
 */
#include "game/behaviour/testing/group_fixture.h"

#include <initializer_list>

namespace qv::game::group_testing {
namespace {

// Planted in this order, so stage n leads to block n.
constexpr std::initializer_list<u32> kStageBlocks = {0x8C941, 0x8C9DB, 0x8CA3D, 0x8CA5A,
                                                     0x8CAED, 0x8CB37, 0x8CB41, 0x8CB50};

}  // namespace

void GroupFixture::SetUp() {
  SceneFixture::SetUp();
  FakeBatch batch(*this);
  PlantF32At(kTrackFreePullCap.address, kRise);
  PlantF32At(kGroupAimFloor.address, kAimFloor);
  PlantF32At(kFloatOne.address, 1.0f);
  PlantF64At(kGroupFacingLimit.address, 0.5);
  PlantF32At(kCameraFrameDeltaCap.address, 30.0f);
  PlantF32At(kClockDivisor.address, 1000.0f);
  PlantF32At(kGroupLaunchSpeed.address, 2.0f);
  PlantF64At(kStagePieceNear.address, 5.0);
  PlantF32At(kGroupExtentSingle.address, 0.5f);
  PlantF32At(kGroupExtentPair.address, 0.5f);
  PlantF32At(kPatchWeight25.address, 20.0f);
  PlantF32At(kGroupRampTime.address, 1000.0f);
  PlantF64At(kAssemblyFlightGrowth.address, 0.25);
  PlantF64At(kGroupGrowLimit.address, 1.0);
  PlantF32At(kAssemblyFollowPitch.address, 10.0f);
  PlantF32At(kGroupClosingZoom.address, 20.0f);
  PlantF32At(kSplitBucketNumerator.address, 40.0f);
  PlantJumpTableAt(kGroupStageTable, kStageBlocks);
  // Room for the camera's list of view records at +200.
  camera = Allocate(256);
  World().camera_holder() = Guest<CameraController>{camera};
  // Gathers every handle first, so that one loop can apply the missing set: 3 fixed, 13 main, 32
  // in groups of eight and 42 bouncers and runners, 90 in all.
  std::vector<u32> handles = {kClip, 0x200028A, 0x2000308};
  for (u32 k = 0; k < 13; ++k) handles.push_back(MainHandle(k));
  for (u32 i = 0; i < 8; ++i) {
    for (const u32 h : {SpinnerB(i), SpinnerC(i), LiftHandle(i), SlotHandle(i)}) {
      handles.push_back(h);
    }
  }
  for (u32 i = 0; i < 21; ++i) {
    handles.push_back(BouncerHandle(i));
    handles.push_back(RunnerHandle(i));
  }
  for (const u32 h : handles) {
    // A missing handle gets neither an object nor an identity matrix, which lets a test cover
    // failed lookups.
    if (missing.count(h) != 0) continue;
    AddObject(h);
    Identity(h);
  }
  // With no points there is no anchor child at all.
  if (anchor_points != 0) anchor = AddChild(kAnchorChild, 0, anchor_points);
  // Adds eleven children, both end ids included, each kept under its own id in gates.
  for (u32 id = 0x4000075; id <= 0x400007F; ++id) gates[id] = AddChild(id, 0);
  for (const u32 id : {0x7100007u, 0x710000Fu, 0x710000Du})
    level_nodes.push_back(AddLevelObject(id));
  InstallFakes();
}

void GroupFixture::TearDown() {
  // Goes before the base TearDown because the delete routine is itself called in the guest.
  for (const u32 block : created) {
    CallCdecl<void>(sym::game::CrtOperatorDelete.address, block);
  }
  SceneFixture::TearDown();
}

void GroupFixture::InstallFakes() {
  InstallObjectFakes();
  Logged<kPlain, void, u32, u32>("AudioLoadRequest", [](Env&, u32, u32) {});
  // Answers with all bits set, unlike a plain 0, so a test can tell that the result was stored.
  Logged<kPlain, u32, u32, u32>("StopSoundHandle", [](Env&, u32, u32) { return 0xFFFFFFFFu; });
  Logged<kPlain, void, u32>("UpdateAudioState", [](Env&, u32) {});
  Logged<kPlain, void, u32, u32, u32>("PostSoundPosition", [](Env&, u32, u32, u32) {});
  Logged<kPlain, u32>("AudioFrameAndClock", [this](Env&) { return audio_answer; });
  InstallCameraFakes();
  for (const char* name :
       {"GroupControllerStepLifts", "GroupControllerStepSpinners", "GroupControllerStepCycle",
        "GroupControllerStepPads", "GroupControllerStepBouncers", "GroupControllerStepRunners",
        "GroupControllerStepPiecesAB", "GroupControllerStepPiecesC"}) {
    Logged<kThis, void, u32>(name, [](Env&, u32) {});
  }
  Logged<kThis, void, u32, u32>("GroupControllerLaunch", [](Env&, u32, u32) {});
  auto allocator = std::make_shared<Fake<u32(u32)>>([this](u32 size) {
    log.push_back({"ShotAllocate", {size}});
    return shot_refused ? 0u : Allocate(size);
  });
  // The allocator is called through this guest slot; the fakes list then keeps the object behind
  // the address alive until the fixture goes.
  env().Store<u32>(0x352B70, allocator->address());
  fakes.push_back(allocator);
}

}  // namespace qv::game::group_testing
