// The recording fakes of every function the global manager calls.

#include "game/machines/testing/manager_fixture.h"

namespace qv::game::manager_testing {

void ManagerFixture::InstallFakes() {
  for (const char* name : {"ComponentRefBaseCtor", "ComponentRefBaseDtor", "ComponentShakeCtor",
                           "ComponentShakeDtor", "InitSpriteDefaults"}) {
    Logged<kThis, u32, u32>(name, [](Env&, u32 s) { return s; });
  }
  for (const char* name : {"ComponentShakeClear", "ComponentShakeUpdate", "ManagerLauncherAStep",
                           "ManagerLauncherAFire", "ManagerLauncherBStep", "ManagerLauncherBFire",
                           "GlobalManagerPatrol", "GlobalManagerFollow"}) {
    Quiet<kThis>(name);
  }
  Logged<kThis, u32, u32, u32>("SetMember4", [](Env&, u32, u32) { return 0u; });
  Logged<kThis, void, u32, u32, u32>("ComponentRefCreate", [](Env&, u32, u32, u32) {});
  Logged<kThis, void, u32, f32, f32, f32, u32>("ComponentRefSetPositionXyz",
                                               [](Env&, u32, f32, f32, f32, u32) {});
  Logged<kThis, void, u32, f32, f32, f32, u32>("ComponentRefMoveTo",
                                               [](Env&, u32, f32, f32, f32, u32) {});
  Logged<kThis, u32, u32, u32>("ChildListFindById", [this](Env&, u32, u32 id) {
    const auto found = children.find(id);
    return found == children.end() || missing.count(id) != 0 ? 0u : found->second;
  });
  Logged<kThis, void, u32, u32, u32>("HandleSetFlag4", [](Env&, u32, u32, u32) {});
  Logged<kThis, u32, u32, u32>("HandleIsFlagSet",
                               [this](Env&, u32, u32 h) { return ended.count(h) != 0 ? 1u : 0u; });
  Logged<kThis, void, u32, u32, u32, f32>("HandleSetLinkedValue", [](Env&, u32, u32, u32, f32) {});
  Logged<kThis, u32, u32, u32, u32, u32, u32>("HandleSetTimedMode",
                                              [](Env&, u32, u32, u32, u32, u32) { return 0u; });
  Logged<kThis, f64, u32, u32, u32>("HandleGetFloatValue", [](Env&, u32, u32, u32) { return 1.0; });
  Logged<kThis, u32, u32, u32, u32>("HandleRefreshInWorld", [this](Env&, u32, u32 h, u32) {
    return gone.count(h) != 0 ? 0u : 1u;
  });
  Logged<kThis, void, u32, u32>("HandleAddChildToWorld", [](Env&, u32, u32) {});
  Logged<kPlain, void, u32, u32>("AudioLoadRequest", [](Env&, u32, u32) {});
  Logged<kPlain, u32, u32, u32>("StopSoundHandle", [](Env&, u32, u32) { return kNoHandle; });
  Logged<kPlain, u32, u32>("UpdateAudioState", [](Env&, u32) { return 0u; });
  Logged<kPlain, u32>("AudioFrameAndClock", [this](Env&) { return clock_word; });
  Logged<kPlain, u32>("FocusIndexInRange", [this](Env&) { return index_in_range; });
  Logged<kPlain, u32>("FocusMarkerCleared", [this](Env&) { return marker_cleared; });
  Logged<kThis, u32, u32, u32, u32, u32>("ChildGetBox",
                                         [this](Env& g, u32, u32 id, u32 box, u32 part) {
                                           const auto found = boxes.find(id * 8 + part);
                                           if (found == boxes.end()) return 0u;
                                           for (u32 k = 0; k < 6; ++k)
                                             g.Store<f32>(box + 4 * k, found->second[k]);
                                           // A refused child's box is written but not given.
                                           return refused.count(id) != 0 ? 0u : 1u;
                                         });
  Logged<kThis, u32, u32, u32>("HandleFindChildAction", [this](Env&, u32, u32 id) {
    const auto found = parts.find(id);
    return found == parts.end() ? 1u : found->second;
  });
  Logged<kThis, void, u32, u32, u32>("HandleSetModelPosition",
                                     [this](Env& g, u32, u32, u32 p) { AppendPoint(g, p); });
  Logged<kThis, void, u32, u32, u32>("ComponentRefCreateAt",
                                     [this](Env& g, u32, u32 p, u32) { AppendPoint(g, p); });
  Logged<kThis, void, u32, u32, u32>("ComponentRefSetPosition",
                                     [this](Env& g, u32, u32 p, u32) { AppendPoint(g, p); });
  Logged<kThis, void, u32, u32>("ComponentRefBodyToPoint",
                                [this](Env& g, u32, u32 p) { AppendPoint(g, p); });
  Quiet<kThis>("ComponentRefClearElements");
  Quiet<kThis>("ComponentRefRelease");
  Logged<kPlain, f64, u32, u32>("ComputeMotionVectorsE", [](Env&, u32, u32) { return 1.0; });
  Logged<kPlain, void, u32, u32, u32, f32>("ComputeMotionVectorsC",
                                           [](Env&, u32, u32, u32, f32) {});
  Logged<kThis, u32, u32, u32, u32, u32>("ComputeMotionVectorsA",
                                         [](Env&, u32, u32, u32, u32) { return 0u; });
  Logged<kThis, u32, u32, u32, u32>("ComputeMotionVectorsB",
                                    [](Env&, u32, u32, u32) { return 0u; });
  Logged<kPlain, void, u32, u32, u32>("PostSoundPosition",
                                      [this](Env& g, u32, u32 p, u32) { AppendPoint(g, p); });
  Logged<kThis, u32, u32>("CameraViewRecordList", [this](Env&, u32) { return view_list; });
  Logged<kPlain, u32, u32, u32, u32>("DrawBoxOutline", [this](Env& g, u32 box, u32, u32 c) {
    AppendPoint(g, box);
    log.back().words.push_back(c != 0 ? g.Load<u32>(c) : 0u);
    return 1u;
  });
  // The description's duration and word +60, then the shot's point.
  Logged<kThis, u32, u32, u32>("ViewRecordA", [this](Env& g, u32, u32 desc) {
    log.back().words.push_back(g.Load<u32>(desc + 52));
    log.back().words.push_back(g.Load<u32>(desc + 60));
    AppendPoint(g, g.Load<u32>(desc + 76) + 4);
    return 1u;
  });
  Logged<kThis, u32, u32>("ViewRecordB", [](Env&, u32) { return 1u; });
  Logged<kThis, u32, u32, u32>("CameraGetFrame", [](Env& g, u32, u32 f) {
    for (u32 i = 0; i < 9; ++i) g.Store<f32>(f + 4 * i, 0.5f);
    return f;
  });
  Logged<kThis, u32, u32>("CameraSetMode1", [](Env&, u32) { return 0u; });
  Logged<kThis, u32, u32>("CameraProcess", [](Env&, u32) { return 0u; });
  Logged<kThis, u32, u32, u32>("CopyTransformState", [](Env&, u32, u32) { return 0u; });
  Logged<kThis, u32, u32, u32, u32>("OpenQuitMenu", [](Env&, u32, u32, u32) { return 0u; });
  Logged<kThis, void, u32, u32, u32, u32, u32>("BuildQuitMenuLabels",
                                               [](Env&, u32, u32, u32, u32, u32) {});
  Logged<kThis, void, u32, u32, u32>("FrontEndPlaceItems", [](Env&, u32, u32, u32) {});
  Quiet<kThis>("FrontEndDrawPanels");
  Logged<kThis, void, u32, u32>("ClearFlagBit", [](Env&, u32, u32) {});
  Logged<kPlain, void>("OptionsApplyValues", [](Env&) {});
  Logged<kPlain, void>("OptionsSetDefaults", [](Env&) {});
  Logged<kPlain, u32>("ReleaseOptionsObject", [](Env&) { return 7u; });
  shots = std::make_shared<Fake<u32(u32)>>([this](Env&, u32 bytes) {
    log.push_back({"Shot", {bytes}});
    return refuse_shot ? 0u : Allocate(bytes);
  });
  env().Store<u32>(0x352B70, shots->address());
}

}  // namespace qv::game::manager_testing
