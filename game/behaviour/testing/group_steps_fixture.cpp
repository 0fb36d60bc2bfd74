/*
 * Prepares a controller record field by field, without running its constructor, so that single
 * steps can be called on it. SetUp plants the image's values first, then the record and its scene
 * objects, then the fakes. Add enters each handle in `known`, and the fakes for positions and
 * world matrices consult that set. Values, handles and table entries are chosen to differ, so a
 * logged word can be traced to its source.
 */
#include "game/behaviour/testing/group_steps_fixture.h"

namespace qv::game::group_steps_testing {

void GroupStepsFixture::SetUp() {
  SceneFixture::SetUp();
  FakeBatch batch(*this);
  PlantImage();
  Env g = env();
  self = Allocate(GroupController::kSize);
  const GroupController c = C();
  c.table() = table;
  c.child_owner() = child_owner;
  c.level_manager() = level_objects;
  c.frame_scale() = 1.0f;
  c.anchor_id() = kAnchorChild;
  // The handles are spaced by two, from 0x2000218 to 0x2000230 for these thirteen. No run here may
  // overlap another, because an object's frame is found by its handle alone.
  for (u32 k = 0; k < 13; ++k) c.mains()[k] = Add(0x2000218 + 2 * k);
  // Of these three ids, the first and last get a level object below; the middle one gets none
  // here.
  c.level_ids()[0] = kRunnerLevelId;
  c.level_ids()[1] = 0x710000C;
  c.level_ids()[3] = kSpawnId;
  c.carried_a() = Add(0x200028A);
  c.carried_b() = Add(0x2000308);
  for (u32 i = 0; i < 8; ++i) {
    GroupSlotOf(g, Guest<GroupController>{self}, i).handle() = Add(0x2000378 + 2 * i);
    GroupPadOf(g, Guest<GroupController>{self}, i).handle() = Add(0x20003A4 + 2 * i);
    // Parameters run from 30 to 37, so a value seen in a call tells which pad it came from.
    GroupPadOf(g, Guest<GroupController>{self}, i).parameter() = static_cast<s32>(30 + i);
    // These handles interleave with the lifts': spinner 0 has 0x20001E4, lift 0 has 0x20001E6 and
    // spinner 1 has 0x20001E8. The step of four keeps them apart.
    GroupSpinnerOf(g, Guest<GroupController>{self}, i).object_b() = Add(0x20001E4 + 4 * i);
    GroupSpinnerOf(g, Guest<GroupController>{self}, i).object_c() = Add(0x2000332 + 2 * i);
    GroupLiftOf(g, Guest<GroupController>{self}, i).handle() = Add(0x20001E6 + 4 * i);
  }
  // Each run of 21 handles covers 0x2A ids and ends where the next begins: 0x2000236 + 0x2A is
  // 0x2000260, the first runner, and the runners end just before carried_a's 0x200028A. A longer
  // run would collide.
  for (u32 i = 0; i < 21; ++i) {
    GroupBouncerOf(g, Guest<GroupController>{self}, i).handle() = Add(0x2000236 + 2 * i);
    GroupRunnerOf(g, Guest<GroupController>{self}, i).handle() = Add(0x2000260 + 2 * i);
    GroupPieceBOf(g, Guest<GroupController>{self}, i).handle() = Add(0x20002B4 + 2 * i);
    GroupPieceBOf(g, Guest<GroupController>{self}, i).second() = Add(0x20002DE + 2 * i);
  }
  // One word in each 36-byte entry gets 0x5000 plus the entry's index, so entry 20 holds 0x5014
  // and a wrong stride or index shows at once.
  for (u32 i = 0; i < 21; ++i) env().Store<u32>(0x334440 + 36 * i, 0x5000 + i);
  runner_node = AddLevelObject(kRunnerLevelId);
  spawn_node = AddLevelObject(kSpawnId);
  // The focus record far from everything, not busy.
  Box(5000.0f, 0.0f, 5000.0f);
  InstallFakes();
}

// The width of each plant has to match how the code loads it: F64 for doubles, F32 for singles.
// Some addresses serve several steps, as the notes beside kTurn, kFull, kPadHigh and kAim say, so
// a changed value can shift tests of another step.
void GroupStepsFixture::PlantImage() {
  PlantF64At(kCameraShakeAtCentre.address, kStep);
  PlantF32At(Guest<f32>{k2DColourOffsetStore}.address, kTop);
  PlantF32At(kGroupLiftBottom.address, kBottom);
  PlantF32At(kTrackFreePullCap.address, kLamp);
  PlantF32At(kPatchWeight10.address, kTurn);
  PlantF32At(kGroupGrowDivisor.address, 2.0f);
  PlantF64At(kTargetWindowHalfWidth.address, 0.25);
  PlantF32At(kFloatOne.address, kFull);
  PlantF32At(kFloatHalf.address, 0.5f);
  PlantF32At(kGroupPadLift.address, kPadLift);
  PlantF64At(kGroupPadStep.address, kPadStep);
  PlantF32At(kGroupPadLow.address, kPadLow);
  PlantF32At(kGroupPadHigh.address, kPadHigh);
  PlantF32At(kGroupCatch.address, kCatch);
  PlantF32At(kPatchWeight90.address, kFar);
  PlantF32At(kGroupBounceTop.address, kBounceTop);
  PlantF64At(kGroupFall.address, kFall);
  PlantF32At(kGroupZoneHeight.address, kZoneHeight);
  PlantF32At(kGroupFloor.address, kFloor);
  PlantF32At(kCameraOffsetDivisor.address, kSpread);
  PlantF32At(kPatchFactorSix.address, kBase);
  PlantF32At(kPatchWeight5.address, kAim);
  PlantF32At(kGroupRunnerSpeed.address, 1.0f);
  PlantF32At(kGroupSpot.address, 5.0f);
  PlantF32At(kCameraThreeQuarterTurnDegrees.address, 300.0f);
  PlantF32At(kCameraRadiansPerHalfTurn.address, 0.5f);
  PlantF32At(kGroupBandTop.address, 262.0f);
  PlantF32At(kGroupBandLow.address, 260.0f);
  PlantF64At(kGroupGlide.address, kGlide);
  PlantF32At(kFloatZero.address, 0.0f);
  PlantF32At(kGroupFlyB.address, 2.0f);
  PlantF32At(kGroupLandB.address, 1.0f);
  PlantF32At(kGroupFlyC.address, 2.0f);
  PlantF32At(kPatchWeight4.address, kRise);
  PlantF64At(kCameraShakeAtFraction.address, kMid);
  PlantF32At(kGroupDropA.address, 0.8f);
  PlantF32At(kBodyRingShrink.address, 0.2f);
  PlantF32At(kRingEffectColumnRate.address, 70.0f);
  PlantF32At(kGroupExtentSingle.address, 0.7f);
  PlantF32At(kGroupPlaceC.address, 0.6f);
  PlantF32At(kCameraTurnDivisor.address, kCarryLift);
  PlantF32At(kPatchFactorThree.address, 1.0f);
  PlantF64At(kGroupFacingLimit.address, 0.5);
  // Zone 1 spans x and z from 10 to 20; every other bound is 0, so no other zone holds.
  for (u32 at = 0x2BB450; at <= 0x2BB610; at += 16) PlantF64At(at, 0.0);
  // These four bounds lie inside the range the loop has just zeroed, so they must be planted after
  // it.
  PlantF64At(0x2BB610, 20.0);
  PlantF64At(0x2BB600, 10.0);
  PlantF64At(0x2BB5F0, 20.0);
  PlantF64At(0x2BB5E0, 10.0);
  // Entries stand in index order, not address order: the pad table has 0x895D1 before 0x894F5.
  // Sorting them would send states to the wrong cases.
  PlantJumpTableAt(kGroupCycleTable, {0x88701, 0x8882D, 0x88A21, 0x88C50, 0x88CE4});
  PlantJumpTableAt(kGroupPadTable, {0x892CF, 0x8930A, 0x895D1, 0x894F5, 0x89671, 0x89748});
  PlantJumpTableAt(kGroupRunnerTable, {0x8A450, 0x8A477, 0x8A4E1, 0x8A548, 0x8AE2E, 0x8AE50});
  PlantJumpTableAt(kGroupOffsetTable,
                   {0x8A736, 0x8A778, 0x8A7BA, 0x8A7FC, 0x8A83E, 0x8A8BD, 0x8A93C, 0x8A9B8});
  PlantJumpTableAt(kGroupPieceBTable, {0x8B573, 0x8B5C1, 0x8B701, 0x8BBF8, 0x8BC43});
  PlantJumpTableAt(kGroupPieceCTable, {0x8C110, 0x8C150, 0x8C18A, 0x8C52D, 0x8C56A});
}

// The fakes that use `ended`, `known` and `records` look them up at call time, so a test may
// change those after SetUp and still get the new answer.
void GroupStepsFixture::InstallFakes() {
  Logged<kThis, u32, u32, u32>("SetMember4", [](Env&, u32, u32) { return 0u; });
  Logged<kThis, void, u32>("ComponentRefDetach", [](Env&, u32) {});
  Logged<kThis, void, u32, u32, u32>("ComponentRefCreateAt",
                                     [this](Env& g, u32, u32 p, u32) { AppendPoint(g, p); });
  Logged<kThis, void, u32, u32>("ComponentRefBodyToPoint",
                                [this](Env& g, u32, u32 p) { AppendPoint(g, p); });
  Logged<kThis, u32, u32, u32>("HandleIsFlagSet",
                               [this](Env&, u32, u32 h) { return ended.count(h) != 0 ? 1u : 0u; });
  // An unknown handle is logged but not moved. A known one really moves, so later steps in the
  // same test read the new position.
  Logged<kThis, void, u32, u32, u32>("HandleSetModelPosition", [this](Env& g, u32, u32 h, u32 p) {
    AppendPoint(g, p);
    if (known.count(h) == 0 || FrameOf(h) == 0) return;
    for (u32 k = 0; k < 3; ++k) g.Store<u32>(PositionOf(h) + 4 * k, g.Load<u32>(p + 4 * k));
  });
  Logged<kThis, void, u32, u32, u32>("HandleSetScale",
                                     [this](Env& g, u32, u32, u32 p) { AppendPoint(g, p); });
  Logged<kThis, void, u32, u32, f32>("HandleRotateAboutUp", [](Env&, u32, u32, f32) {});
  Logged<kThis, void, u32, u32, u32, f32>("HandleRotateModel", [](Env&, u32, u32, u32, f32) {});
  Logged<kThis, void, u32, u32, u32, u32>("HandleSetChannelBit2", [](Env&, u32, u32, u32, u32) {});
  Logged<kThis, void, u32, u32>("ObjectAddToWorldWithParts", [](Env&, u32, u32) {});
  Logged<kThis, void, u32, u32>("ObjectRemoveFromWorldWithParts", [](Env&, u32, u32) {});
  Logged<kThis, void, u32, u32, u32>("LevelObjectSetTransform",
                                     [this](Env& g, u32, u32, u32 p) { AppendPoint(g, p); });
  // Answers all ones, so a caller that stores the result leaves a word distinct from zero.
  Logged<kPlain, u32, u32, u32>("StopSoundHandle", [](Env&, u32, u32) { return 0xFFFFFFFFu; });
  Logged<kPlain, void, u32>("UpdateAudioState", [](Env&, u32) {});
  Logged<kPlain, void, u32, u32, u32>("PostSoundPosition", [](Env&, u32, u32, u32) {});
  Logged<kPlain, u32, u32>("MatrixMarkChanged", [](Env&, u32 m) { return m; });
  Logged<kThis, u32, u32, u32, u32>("HandleRefreshInWorld", [](Env&, u32, u32, u32) { return 0u; });
  Logged<kThis, u32, u32, u32>("HandleGetModel", [](Env&, u32, u32 h) { return h; });
  Logged<kThis, u32, u32, u32, u32>("ModelTreeForAllParts", [](Env&, u32, u32, u32) { return 1u; });
  // Does the arithmetic for one point and ignores the argument between `in` and `m`. The point is
  // a row vector: with the matrix that Anchor sets, (2, 0, 0) becomes (1002, 0, 0).
  Logged<kPlain, u32, u32, u32, u32, u32>(
      "Vec3TransformPoints", [](Env& g, u32 out, u32 in, u32, u32 m) {
        for (u32 k = 0; k < 3; ++k) {
          // Starts from the translation row at byte 48, then adds each input component times its
          // row.
          f32 v = g.Load<f32>(m + 48 + 4 * k);
          for (u32 r = 0; r < 3; ++r)
            v += g.Load<f32>(in + 4 * r) * g.Load<f32>(m + 16 * r + 4 * k);
          g.Store<f32>(out + 4 * k, v);
        }
        return out;
      });
  // Gives 0 until the test calls Model for the handle, which is how an object without a model
  // record is shown.
  Logged<kThis, u32, u32, u32>("HandleGetMember182", [this](Env&, u32, u32 h) {
    const auto found = records.find(h);
    return found == records.end() ? 0u : found->second;
  });
  // Offset 40 is where Model stores the address of the part matrices, so the two must change
  // together.
  Logged<kPlain, u32, u32>("SkeletonGetMatrices",
                           [](Env& g, u32 r) { return g.Load<u32>(r + 40); });
  // Points into the object's own frame, not at a copy, so what Place writes is visible through it.
  Logged<kThis, u32, u32, u32>("HandleGetWorldMatrix", [this](Env&, u32, u32 h) {
    return known.count(h) == 0 ? 0u : FrameOf(h) + 16;
  });
}

}  // namespace qv::game::group_steps_testing
