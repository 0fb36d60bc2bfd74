// The recording fakes of every function level machine B's per-frame machines call.

#include "game/machines/testing/level_machine_b_frame_fixture.h"

namespace qv::game::level_b_testing {

void LevelMachineBFrameFixture::InstallFakes() {
  Logged<kThis, void, u32>("ComponentShakeUpdate", [](Env& e, u32 s) {
    if (e.Load<u32>(s + 4) != 0) e.Store<u32>(s + 4, e.Load<u32>(s + 4) - 1);
  });
  Logged<kThis, u32, u32, u32>("SetMember1", [](Env& e, u32 s, u32 v) {
    e.Store<u32>(s + 4, v);
    return s;
  });
  Silent<kThis, u32, u32>("GetMember1B", [](Env& e, u32 s) { return e.Load<u32>(s + 4); });
  Logged<kThis, void, u32>("ComponentRefRelease", [](Env&, u32) {});
  Logged<kThis, void, u32, u32, u32>("ComponentRefSetPosition", [](Env&, u32, u32, u32) {});
  Logged<kThis, void, u32, f32, f32, f32, u32>("ComponentRefMoveTo",
                                               [](Env&, u32, f32, f32, f32, u32) {});
  Logged<kThis, void, u32, u32, u32>("ComponentRefCreateAt", [](Env&, u32, u32, u32) {});
  Logged<kThis, void, u32, u32>("ComponentRefBodyToPoint", [](Env&, u32, u32) {});
  Logged<kThis, void, u32, u32, u32, f32>("HandleSetLinkedValue", [](Env&, u32, u32, u32, f32) {});
  Logged<kThis, u32, u32, u32, u32, u32, u32>("HandleSetTimedMode",
                                              [](Env&, u32, u32, u32, u32, u32) { return 1u; });
  Logged<kThis, void, u32, u32, u32>("HandleSetFlag4", [](Env&, u32, u32, u32) {});
  Logged<kThis, void, u32, u32, u32>("HandleSetModelPosition", [](Env&, u32, u32, u32) {});
  Logged<kThis, void, u32, u32>("HandleParkAnimation", [](Env&, u32, u32) {});
  Silent<kPlain, u32, u32>("MatrixMarkChanged", [](Env&, u32 matrix) { return matrix; });
  Silent<kThis, u32, u32, u32>("HandleIsFlagSet",
                               [this](Env&, u32, u32 h) { return flagged.count(h) ? 1u : 0u; });
  Logged<kThis, u32, u32, u32, f32>("HandleCompareValue",
                                    [this](Env&, u32, u32, f32) { return compare_answer; });
  Silent<kThis, f64, u32, u32, u32>("HandleGetFloatValue", [](Env&, u32, u32, u32) { return 1.0; });
  Silent<kPlain, u32>("FocusIndexInRangeOrCleared", [this](Env&) { return focus_busy; });
  Logged<kThis, u32, u32, u32, u32, u32>("ChildGetBox", [this](Env& e, u32, u32 id, u32 box, u32) {
    if (boxless.count(id) != 0) return 0u;
    for (u32 k = 0; k < 6; ++k) e.Store<f32>(box + 4 * k, 1.0f);
    return 1u;
  });
  Logged<kThis, u32, u32, u32, u32, u32, u32, u32, f32>(
      "CollisionProbe", [this](Env&, u32, u32, u32, u32, u32, u32, f32) { return probe_answer; });
  Silent<kThis, f64, u32, u32>("EntryGetFloats", [this](Env&, u32, u32) { return limit; });
  Silent<kThis, u32, u32, u32>("FindActiveEntryById", [](Env&, u32, u32 id) { return id + 1; });
  Logged<kThis, u32, u32, u32, f32, u32>("EntryOperationB",
                                         [](Env&, u32, u32, f32, u32) { return 0u; });
  Logged<kPlain, u32, u32>("UpdateAudioState", [](Env&, u32) { return 0u; });
  Logged<kThis, u32, u32>("ViewRecordB", [](Env&, u32) { return 0u; });
  Logged<kThis, u32, u32, u32>("ViewRecordA", [this](Env& e, u32, u32 desc) {
    requests.push_back(e.Load<u32>(desc + 76));
    return 0u;
  });
  Logged<kThis, void, u32, u32>("UpdateViewVectors", [](Env&, u32, u32) {});
  Logged<kThis, void, u32>("NoopB", [](Env&, u32) {});
  Logged<kThis, void, u32, u32>("NoopC", [](Env&, u32, u32) {});
  Logged<kPlain, void, u32, u32, u32>("PostSoundPosition", [](Env&, u32, u32, u32) {});
  Logged<kPlain, void, u32, u32>("ChildPointMarker", [](Env&, u32, u32) {});
  Silent<kThis, u32, u32>("CameraViewRecordList", [this](Env&, u32) { return view_records; });
  Logged<kThis, u32, u32>("CameraProcess", [](Env&, u32) { return 0u; });
  Logged<kThis, u32, u32, u32>("CopyTransformState", [](Env&, u32, u32) { return 1u; });
  Logged<kThis, u32, u32, u32, u32>("ComputeMotionVectorsB",
                                    [](Env&, u32, u32, u32) { return 0u; });
  Logged<kThis, u32, u32, u32, u32, u32>("ComputeMotionVectorsA",
                                         [](Env&, u32, u32, u32, u32) { return 0u; });
  Logged<kPlain, void, u32, u32, u32, f32>("ComputeMotionVectorsC",
                                           [](Env&, u32, u32, u32, f32) {});
  shots = std::make_shared<Fake<u32(u32)>>(
      [this](Env&, u32 bytes) { return refuse_shot ? 0u : Allocate(bytes); });
  env().Store<u32>(0x352B70, shots->address());
}

}  // namespace qv::game::level_b_testing
