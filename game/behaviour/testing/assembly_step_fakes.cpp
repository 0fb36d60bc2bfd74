// The fakes of the controller's steps, for the fixtures that do not run them for real.

#include "game/behaviour/testing/assembly_fixture.h"

namespace qv::game::assembly_testing {

// SetUp calls this whatever fake_steps holds, so the real steps of AssemblySteps run against these
// fakes too. Fakes that capture this read the fixture's fields at each call, which lets a test
// change an answer between two calls.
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
  Logged<kThis, u32, u32, u32, u32>("HandleApplyEffectTexture",
                                    [](Env&, u32, u32, u32) { return 1u; });
  Logged<kThis, void, u32, u32, u32, u32>("HandleSetChannelBit2", [](Env&, u32, u32, u32, u32) {});
  Logged<kThis, u32, u32, u32, u32, u32, u32, u32, u32, u32>(
      "HandleSetChannel", [](Env&, u32, u32, u32, u32, u32, u32, u32, u32) { return 1u; });
  Logged<kThis, void, u32, u32, u32>("HandleSetScale", [](Env&, u32, u32, u32) {});
  Logged<kThis, void, u32, u32, u32>("HandleSetModelPosition", [](Env&, u32, u32, u32) {});
  // On success fills all six box floats with 1.0, while ChildGetBox writes 2.0, so the value in a
  // later call tells which source supplied the box. On failure nothing is written.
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
  // Ignores the geometry; box_hit alone decides the answer, so hit tests need no matching
  // coordinates.
  Logged<kPlain, u32, u32, u32, u32, u32>(
      "TriangleBoxTest", [this](Env&, u32, u32, u32, u32) { return box_hit ? 1u : 0u; });
  Logged<kPlain, void, u32>("UpdateAudioState", [](Env&, u32) {});
  Logged<kPlain, u32>("AudioFrameAndClock", [this](Env&) { return audio_answer; });
  Logged<kThis, u32, u32, u32>("CopyTransformState", [](Env&, u32, u32) { return 1u; });
  Logged<kThis, u32, u32, f32, u32>("ApplyFlagGroupB", [](Env&, u32, f32, u32) { return 0u; });
  Logged<kThis, u32, u32>("CameraSetMode1", [](Env&, u32) { return 0u; });
  Logged<kThis, void, u32>("CameraControllerUpdate", [](Env&, u32) {});
  // Writes 0 to 8 into the nine frame floats, so a value seen later names the field it came from:
  // 4.0 came from byte 16.
  Logged<kThis, u32, u32, u32>("CameraGetFrame", [](Env& e, u32, u32 out) {
    for (u32 i = 0; i < 9; ++i) e.Store<f32>(out + 4 * i, static_cast<f32>(i));
    return out;
  });
  Logged<kThis, u32, u32, f32, f32, f32>("CameraStep", [](Env&, u32, f32, f32, f32) { return 0u; });
  Logged<kThis, u32, u32>("ViewRecordB", [](Env&, u32) { return 1u; });
  // The descriptor holds the shot record's address at byte 76. Words 1 to 7 are copied during the
  // call, so the values stay valid even if the caller reuses or frees the record; word 0 is left
  // out. Each call adds one entry to shots.
  Logged<kThis, u32, u32, u32>("AddCameraZone", [this](Env& e, u32, u32 desc) {
    const u32 shot = e.Load<u32>(desc + 76);
    std::vector<f32> words;
    for (u32 i = 1; i < 8; ++i) words.push_back(e.Load<f32>(shot + 4 * i));
    shots.push_back(words);
    return 1u;
  });
  // The game reaches this allocator through a pointer in guest memory, not by a symbol name, so it
  // is built by hand and logs itself as ShotAllocate with the requested size. The refusal flag is
  // read per call and yields 0.
  auto allocator = std::make_shared<Fake<u32(u32)>>([this](u32 size) {
    log.push_back({"ShotAllocate", {size}});
    return shot_refused ? 0u : Allocate(size);
  });
  env().Store<u32>(0x352B70, allocator->address());
  // The guest slot holds only an address. Without this reference the fake would be destroyed when
  // the function returns, leaving the slot pointing at nothing.
  fakes.push_back(allocator);
}

}  // namespace qv::game::assembly_testing
