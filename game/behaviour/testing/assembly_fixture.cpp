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
    // The default of 99 matches no part. A skipped part gets no object and its entry in nodes
    // stays 0.
    if (part == missing_part) continue;
    AddObject(PartHandle(part));
    nodes[part] = AddChild(kPartIds[part], PartHandle(part));
  }
  // Fills part 5's matrix with 1 to 16, so each element shows which one was read: the float at
  // byte 48 is 13.
  const u32 m = FrameOf(PartHandle(5)) + 16;
  for (u32 i = 0; i < 16; ++i) env().Store<f32>(m + 4 * i, static_cast<f32>(i + 1));
  Logged<kThis, void, u32>("ComponentShakeUpdate", [](Env&, u32) {});
  Logged<kThis, void, u32>("ComponentShakeClear", [](Env&, u32) {});
  // With this off, the named routines keep their real code.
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
  // Constructor and destructor fakes return the object's own address, so a caller that uses the
  // result still holds its object.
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
  // Reads clip_total when called, so a test can change the length after SetUp.
  Logged<kThis, f64, u32, u32, u32>("HandleGetFloatValue",
                                    [this](Env&, u32, u32, u32) { return clip_total; });
  Logged<kPlain, u32, u32>("MatrixMarkChanged", [](Env&, u32 matrix) { return matrix; });
  Logged<kPlain, u32, u32, u32, u32, f32>("ComputeMotionVectorsC",
                                          [](Env&, u32, u32, u32, f32) { return 0u; });
}

}  // namespace qv::game::assembly_testing
