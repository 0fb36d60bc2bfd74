#include "game/behaviour/testing/assembly_fixture.h"

namespace qv::game::assembly_testing {

void AssemblyFixture::SetUp() {
  SceneFixture::SetUp();
  FakeBatch batch(*this);
  PlantF32At(kAssemblyEngageHeight.address, 100.0f);
  PlantF64At(kAssemblySinkFloor.address, 10.0);
  PlantF64At(kGridPitchMargin.As<f64>().address, 4.0);
  PlantF32At(kPatchFactorThree.address, 2.0f);
  // Parts 0..6: turn, face, face late, hold, turn, face, face late.
  PlantJumpTableAt(kAssemblyPoseTable,
                   {kPoseBlocks[0], kPoseBlocks[1], kPoseBlocks[2], kPoseBlocks[3], kPoseBlocks[0],
                    kPoseBlocks[1], kPoseBlocks[2]});
  for (u32 part = 0; part < 12; ++part) {
    if (part == missing_part) continue;
    AddObject(PartHandle(part));
    nodes[part] = AddChild(kPartIds[part], PartHandle(part));
  }
  const u32 m = FrameOf(PartHandle(5)) + 16;
  for (u32 i = 0; i < 16; ++i) env().Store<f32>(m + 4 * i, static_cast<f32>(i + 1));
  Logged<kThis, void, u32>("ComponentShakeUpdate", [](Env&, u32) {});
  Logged<kThis, void, u32>("ComponentShakeClear", [](Env&, u32) {});
  if (fake_steps) {
    for (const char* name :
         {"AssemblyEngage", "AssemblyControllerEngagedUpdate", "AssemblyStepHome",
          "AssemblyUpdateSectionB", "AssemblyUpdateSectionC", "AssemblyUpdateCinematic"}) {
      Logged<kThis, void, u32>(name, [](Env&, u32) {});
    }
    Logged<kThis, void, u32, u32>("AssemblySetSlots", [](Env&, u32, u32) {});
    Logged<kThis, void, u32, u32>("AssemblySelectPart", [](Env&, u32, u32) {});
  }
  InstallStepFakes();
  Logged<kThis, u32, u32>("ComponentRefBaseCtor", [](Env&, u32 s) { return s; });
  Logged<kThis, u32, u32>("ComponentRefBaseDtor", [](Env&, u32 s) { return s; });
  Logged<kThis, u32, u32>("ComponentShakeCtor", [](Env&, u32 s) { return s; });
  Logged<kThis, u32, u32>("ComponentShakeDtor", [](Env&, u32 s) { return s; });
  Logged<kThis, void, u32, u32, u32>("ComponentRefCreate", [](Env&, u32, u32, u32) {});
  Logged<kPlain, void, u32, u32>("AudioLoadRequest", [](Env&, u32, u32) {});
  Logged<kPlain, u32, u32, u32>("StopSoundHandle", [](Env&, u32, u32) { return 0u; });
  Logged<kThis, void, u32, u32, u32, f32>("HandleSetLinkedValue", [](Env&, u32, u32, u32, f32) {});
  Logged<kThis, u32, u32, u32, u32, u32, u32>("HandleSetTimedMode",
                                              [](Env&, u32, u32, u32, u32, u32) { return 1u; });
  Logged<kThis, void, u32, u32, u32>("HandleSetFlag4", [](Env&, u32, u32, u32) {});
  Logged<kThis, f64, u32, u32, u32>("HandleGetFloatValue",
                                    [this](Env&, u32, u32, u32) { return clip_total; });
  Logged<kPlain, u32, u32>("MatrixMarkChanged", [](Env&, u32 matrix) { return matrix; });
  Logged<kPlain, u32, u32, u32, u32, f32>("ComputeMotionVectorsC",
                                          [](Env&, u32, u32, u32, f32) { return 0u; });
}

void AssemblyFixture::InstallStepFakes() {
  Logged<kThis, u32, u32, u32>("HandleIsFlagSet",
                               [this](Env&, u32, u32 h) { return ended.count(h) != 0 ? 1u : 0u; });
  Logged<kThis, void, u32, u32, u32>("ComponentRefSetPosition", [](Env&, u32, u32, u32) {});
  Logged<kThis, void, u32, f32, f32, f32, u32>("ComponentRefMoveTo",
                                               [](Env&, u32, f32, f32, f32, u32) {});
  Logged<kThis, void, u32, u32, u32>("ComponentRefSetMatrix", [](Env&, u32, u32, u32) {});
  Logged<kThis, void, u32, f32, f32, f32>("ComponentRefShiftTo", [](Env&, u32, f32, f32, f32) {});
  Logged<kThis, void, u32>("ComponentRefDetach", [](Env&, u32) {});
  Logged<kThis, void, u32>("ComponentRefRelease", [](Env&, u32) {});
  Logged<kThis, u32, u32, u32, u32, u32>("ComputeMotionVectorsA",
                                         [](Env&, u32, u32, u32, u32) { return 0u; });
  Logged<kThis, u32, u32, u32, u32>("ComputeMotionVectorsB",
                                    [](Env&, u32, u32, u32) { return 0u; });
  Logged<kThis, u32, u32, u32, u32>("SetFlagGroup", [](Env&, u32, u32, u32) { return 0u; });
  Logged<kThis, u32, u32, u32, u32>("HandleModelTreeForAllParts",
                                    [](Env&, u32, u32, u32) { return 1u; });
  Logged<kThis, void, u32, u32, u32, u32>("HandleSetChannelBit2", [](Env&, u32, u32, u32, u32) {});
  Logged<kThis, u32, u32, u32, u32, u32, u32, u32, u32, u32>(
      "HandleSetChannel", [](Env&, u32, u32, u32, u32, u32, u32, u32, u32) { return 1u; });
  Logged<kThis, void, u32, u32, u32>("HandleSetScale", [](Env&, u32, u32, u32) {});
  Logged<kThis, void, u32, u32, u32>("HandleSetModelPosition", [](Env&, u32, u32, u32) {});
  Logged<kThis, u32, u32, u32, u32, u32, u32, u32>(
      "HandleRefreshNode", [this](Env& g, u32, u32, u32, u32 box, u32, u32) {
        if (!node_box) return 0u;
        for (u32 i = 0; i < 6; ++i) g.Store<f32>(box + 4 * i, 1.0f);
        return 1u;
      });
  Logged<kThis, u32, u32, u32, u32, u32>("ChildGetBox", [this](Env& g, u32, u32 id, u32 box, u32) {
    if (id == missing_child) return 0u;
    for (u32 i = 0; i < 6; ++i) g.Store<f32>(box + 4 * i, 2.0f);
    return 1u;
  });
  Logged<kPlain, u32, u32, u32, u32, u32>(
      "TriangleBoxTest", [this](Env&, u32, u32, u32, u32) { return box_hit ? 1u : 0u; });
  Logged<kPlain, u32, u32>("UpdateAudioState", [](Env&, u32) { return 0u; });
  Logged<kPlain, u32>("AudioFrameAndClock", [this](Env&) { return audio_answer; });
  Logged<kThis, u32, u32, u32>("CopyTransformState", [](Env&, u32, u32) { return 1u; });
  Logged<kThis, u32, u32, f32, u32>("ApplyFlagGroupB", [](Env&, u32, f32, u32) { return 0u; });
  Logged<kThis, u32, u32>("CameraSetMode1", [](Env&, u32) { return 0u; });
  Logged<kThis, u32, u32>("CameraProcess", [](Env&, u32) { return 0u; });
  Logged<kThis, u32, u32, u32>("CameraGetFrame", [](Env& e, u32, u32 out) {
    for (u32 i = 0; i < 9; ++i) e.Store<f32>(out + 4 * i, static_cast<f32>(i));
    return out;
  });
  Logged<kThis, u32, u32, f32, f32, f32>("CameraStep", [](Env&, u32, f32, f32, f32) { return 0u; });
  Logged<kThis, u32, u32>("ViewRecordB", [](Env&, u32) { return 1u; });
  Logged<kThis, u32, u32, u32>("ViewRecordA", [this](Env& e, u32, u32 desc) {
    const u32 shot = e.Load<u32>(desc + 76);
    std::vector<f32> words;
    for (u32 i = 1; i < 8; ++i) words.push_back(e.Load<f32>(shot + 4 * i));
    shots.push_back(words);
    return 1u;
  });
  auto allocator = std::make_shared<Fake<u32(u32)>>([this](u32 size) {
    log.push_back({"ShotAllocate", {size}});
    return shot_refused ? 0u : Allocate(size);
  });
  env().Store<u32>(0x352B70, allocator->address());
  fakes.push_back(allocator);
}

}  // namespace qv::game::assembly_testing
