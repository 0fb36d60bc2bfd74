#include "game/machines/testing/shuttle_fixture.h"

namespace qv::game::shuttle_testing {

void ShuttleFixture::SetUp() {
  SceneFixture::SetUp();
  FakeBatch batch(*this);
  Env g = env();
  for (u32 n = 0; n < 6; ++n) g.Store<u32>(kShuttleStationIds + 4 * n, StationChildId(n));
  for (u32 i = 0; i < 48; ++i) g.Store<u32>(kShuttleMoverIds + 4 * i, MoverChildId(i));
  g.Store<u32>(kShuttleStationSpots, 401);
  g.Store<u32>(kShuttleStationSpots + 4, 421);
  for (u32 t = 0; t < 36; ++t) g.Store<u16>(kShuttleBoxTriangles + 2 * t, kTriangles[t]);
  PlantF64At(kShuttleTriggerX1.address, -10.0);
  PlantF64At(kShuttleTriggerX2.address, 10.0);
  PlantF64At(kShuttleTriggerZ1.address, -10.0);
  PlantF64At(kShuttleTriggerZ2.address, 10.0);
  PlantF64At(kEntryHighY.address, 5.0);
  PlantF64At(kPvsSignThreshold.address, 0.0);
  PlantF64At(kShuttleTurnBehind.address, -5.0);
  PlantF32At(kCameraOffsetDivisor.address, 2.0f);
  PlantF32At(kPatchFactorThree.address, 3.0f);
  PlantF64At(kWaveRiseDivisor.address, 1.0);
  PlantF64At(kHitSpeedStep.address, 2.0);
  PlantF32At(kFloatHalf.address, 0.5f);
  PlantF64At(kShuttleTop.address, 10.0);
  PlantF64At(kCameraNearJump.address, 1.0);
  PlantF32At(kFloatZero.address, 0.0f);
  PlantF64At(kTargetWindowHalfWidth.address, 0.01);
  PlantF32At(kPatchWeight10.address, 10.0f);
  PlantF32At(kCameraOrbitRootBias.As<f32>().address, 2.0f);
  PlantF64At(kEntryHighX.address, 20.0);
  PlantF32At(kPatchWeight5.address, 1.0f);
  PlantF32At(kPatchWeight4.address, 5.0f);
  for (u32 index = 0; index < 18; ++index) {
    AddObject(BindHandle(index));
    children[BindId(index)] = AddChild(BindId(index), BindHandle(index));
  }
  for (u32 n = 0; n < 6; ++n) {
    AddObject(StationHandle(n));
    children[StationChildId(n)] = AddChild(StationChildId(n), StationHandle(n));
  }
  for (u32 i = 0; i < 48; ++i) {
    AddObject(MoverHandle(i));
    children[MoverChildId(i)] = AddChild(MoverChildId(i), MoverHandle(i));
    SetPosition(MoverHandle(i), {static_cast<f32>(i), 0.0f, 10.0f * static_cast<f32>(i % 8)});
  }
  SetPosition(BindHandle(0), {1.0f, 2.0f, -400.0f});
  InstallFakes();
}

void ShuttleFixture::InstallFakes() {
  Logged<kThis, u32, u32>("ComponentRefBaseCtor", [](Env&, u32 s) { return s; });
  Logged<kThis, u32, u32>("ComponentRefBaseDtor", [](Env&, u32 s) { return s; });
  Logged<kThis, u32, u32>("ComponentShakeCtor", [](Env&, u32 s) { return s; });
  Logged<kThis, u32, u32>("ComponentShakeDtor", [](Env&, u32 s) { return s; });
  Logged<kThis, void, u32>("ComponentShakeClear", [](Env&, u32) {});
  Logged<kThis, void, u32>("ComponentShakeUpdate", [](Env&, u32) {});
  Logged<kThis, void, u32, u32>("ComponentShakeSetTimer", [](Env&, u32, u32) {});
  Logged<kThis, void, u32, u32>("ComponentShakeSetMode", [](Env&, u32, u32) {});
  Logged<kThis, u32, u32, u32>("SetMember1", [](Env&, u32, u32) { return 0u; });
  Logged<kThis, u32, u32, u32>("SetMember4", [](Env&, u32, u32) { return 0u; });
  Logged<kThis, void, u32, u32, u32>("ComponentRefCreate", [](Env&, u32, u32, u32) {});
  Logged<kThis, void, u32, u32, u32>("ComponentRefCreateAt",
                                     [this](Env& g, u32, u32 p, u32) { AppendPoint(g, p); });
  Logged<kThis, void, u32, f32, f32, f32, u32>("ComponentRefCreateAtXyz",
                                               [](Env&, u32, f32, f32, f32, u32) {});
  Logged<kThis, void, u32, u32, u32>("ComponentRefSetPosition",
                                     [this](Env& g, u32, u32 p, u32) { AppendPoint(g, p); });
  Logged<kThis, void, u32, f32, f32, f32, u32>("ComponentRefSetPositionXyz",
                                               [](Env&, u32, f32, f32, f32, u32) {});
  Logged<kThis, void, u32, u32>("ComponentRefReset", [](Env&, u32, u32) {});
  Logged<kThis, void, u32>("ComponentRefDetach", [](Env&, u32) {});
  Logged<kThis, void, u32, u32>("ComponentRefBodyToPoint",
                                [this](Env& g, u32, u32 p) { AppendPoint(g, p); });
  Logged<kThis, u32, u32, u32>("ChildListFindById", [this](Env&, u32, u32 id) {
    const auto found = children.find(id);
    return found == children.end() || missing.count(id) != 0 ? 0u : found->second;
  });
  Logged<kThis, void, u32, u32, u32>("HandleSetFlag4", [](Env&, u32, u32, u32) {});
  Logged<kThis, void, u32, u32, u32>("HandleSetModelPosition",
                                     [this](Env& g, u32, u32, u32 p) { AppendPoint(g, p); });
  Logged<kThis, u32, u32, u32>("HandleIsFlagSet",
                               [this](Env&, u32, u32 h) { return ended.count(h) != 0 ? 1u : 0u; });
  Logged<kThis, void, u32, u32, u32, f32>("HandleSetLinkedValue", [](Env&, u32, u32, u32, f32) {});
  Logged<kThis, u32, u32, u32, u32, u32, u32>("HandleSetTimedMode",
                                              [](Env&, u32, u32, u32, u32, u32) { return 0u; });
  Logged<kThis, f64, u32, u32, u32>("HandleGetFloatValue",
                                    [this](Env&, u32, u32, u32) { return clip_length; });
  Logged<kThis, u32, u32, u32, u32>("HandleModelTreeForAllParts",
                                    [](Env&, u32, u32, u32) { return 1u; });
  Logged<kThis, u32, u32, u32>("HandleGetModel", [](Env&, u32, u32 h) { return h; });
  Logged<kPlain, u32, u32>("ModelRender", [](Env&, u32) { return 1u; });
  Logged<kThis, u32, u32, u32, u32, u32>("ChildGetBox", [this](Env& g, u32, u32 id, u32 box, u32) {
    const auto found = boxes.find(id);
    if (found == boxes.end()) return 0u;
    for (u32 k = 0; k < 6; ++k) g.Store<f32>(box + 4 * k, found->second[k]);
    return 1u;
  });
  Logged<kPlain, void, u32, u32, u32, f32>("ComputeMotionVectorsC",
                                           [](Env&, u32, u32, u32, f32) {});
  Logged<kPlain, f64, u32, u32>("ComputeMotionVectorsE", [this](Env&, u32, u32) { return cosine; });
  Logged<kThis, void, u32>("LauncherBStep", [](Env&, u32) {});
  Logged<kThis, void, u32, u32>("LauncherBPlaceTrail", [](Env&, u32, u32) {});
  fakes.push_back(std::make_shared<Fake<void(u32, u32), Convention::kStdcall>>(
      testing::SymbolNamed("game::MatrixAimAt"), [this](Env&, u32 m, u32 p) {
        log.push_back({"MatrixAimAt", {m, p}});
      }));
  alloc = std::make_shared<Fake<u32(u32)>>([this](Env&, u32 bytes) {
    log.push_back({"Alloc", {bytes}});
    return refuse_block ? 0u : Allocate(bytes);
  });
  release = std::make_shared<Fake<void(u32)>>([this](Env&, u32 block) {
    log.push_back({"Release", {block}});
  });
  env().Store<u32>(kMemoryFunctions, alloc->address());
  env().Store<u32>(kMemoryFunctions + 4, release->address());
}

}  // namespace qv::game::shuttle_testing
