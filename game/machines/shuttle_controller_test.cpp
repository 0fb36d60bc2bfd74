// The shuttle controller: construction, reset and destruction order, initialisation and
// set-up against the scene, the update's gate on the focus marker, the body's ticks,
// bounds and bounce, the box test and the hit test, the stations' arming and limits, the
// movers' group steps and the permutation, launcher A's flight and launcher B's firing, the
// drawable pair and the pad point test, and a station and a launcher run end to end.

#include "game/machines/shuttle_controller.h"

#include <bit>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "game/behaviour/group_records.h"
#include "game/common/exception_frame.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/launcher_b.h"
#include "game/machines/shuttle_records.h"
#include "game/testing/scene_fakes.h"
#include "runtime/kernel/exceptions.h"
#include "symbols/table.h"

namespace qv::game {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kNoHandle = 0xFFFFFFFF;

u32 BindId(u32 index) {
  constexpr u32 kFirst[] = {0x40000A7, 0x40000A3, 0x40000A5, 0x40000A2, 0x40000A1};
  if (index < 5) return kFirst[index];
  if (index < 17) return 0x40000A8 + (index - 5);
  return 0x40000EE;
}
u32 BindHandle(u32 index) {
  return 0x2000400 + 2 * index;
}
u32 StationChildId(u32 n) {
  return 0x4000200 + n;
}
u32 StationHandle(u32 n) {
  return 0x2000500 + 2 * n;
}
u32 MoverChildId(u32 i) {
  return 0x4000300 + i;
}
u32 MoverHandle(u32 i) {
  return 0x2000600 + 2 * i;
}
f32 Float(u32 bits) {
  return std::bit_cast<f32>(bits);
}
u32 EntryOf(std::string_view name) {
  for (const Symbol& symbol : Symbols()) {
    if (symbol.name == name) return symbol.address;
  }
  ADD_FAILURE() << name;
  return 0;
}

// The twelve triangles of a box over its corners (bit 0 x, bit 1 y, bit 2 z).
constexpr u16 kTriangles[] = {0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7, 0, 4, 1, 1, 4, 5,
                              2, 3, 6, 3, 7, 6, 0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7};

class ShuttleFixture : public testing::SceneFixture {
 protected:
  void SetUp() override {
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

  template <Convention C, class R, class... A, class F>
  void Logged(const char* name, F body) {
    fakes.push_back(std::make_shared<Fake<R(A...), C>>(
        EntryOf(std::string("game::") + name),
        [this, name = std::string(name), body](Env& g, A... args) -> R {
          log.push_back({name, {qv::detail::ToWord(args)...}});
          return body(g, args...);
        }));
  }
  void AppendPoint(Env& g, u32 at) {
    for (u32 k = 0; k < 3; ++k) log.back().words.push_back(g.Load<u32>(at + 4 * k));
  }

  void InstallFakes() {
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
    Logged<kThis, u32, u32, u32>(
        "HandleIsFlagSet", [this](Env&, u32, u32 h) { return ended.count(h) != 0 ? 1u : 0u; });
    Logged<kThis, void, u32, u32, u32, f32>("HandleSetLinkedValue",
                                            [](Env&, u32, u32, u32, f32) {});
    Logged<kThis, u32, u32, u32, u32, u32, u32>("HandleSetTimedMode",
                                                [](Env&, u32, u32, u32, u32, u32) { return 0u; });
    Logged<kThis, f64, u32, u32, u32>("HandleGetFloatValue",
                                      [this](Env&, u32, u32, u32) { return clip_length; });
    Logged<kThis, u32, u32, u32, u32>("HandleModelTreeForAllParts",
                                      [](Env&, u32, u32, u32) { return 1u; });
    Logged<kThis, u32, u32, u32>("HandleGetModel", [](Env&, u32, u32 h) { return h; });
    Logged<kPlain, u32, u32>("ModelRender", [](Env&, u32) { return 1u; });
    Logged<kThis, u32, u32, u32, u32, u32>("ChildGetBox",
                                           [this](Env& g, u32, u32 id, u32 box, u32) {
                                             const auto found = boxes.find(id);
                                             if (found == boxes.end()) return 0u;
                                             for (u32 k = 0; k < 6; ++k)
                                               g.Store<f32>(box + 4 * k, found->second[k]);
                                             return 1u;
                                           });
    Logged<kPlain, void, u32, u32, u32, f32>("ComputeMotionVectorsC",
                                             [](Env&, u32, u32, u32, f32) {});
    Logged<kPlain, f64, u32, u32>("ComputeMotionVectorsE",
                                  [this](Env&, u32, u32) { return cosine; });
    Logged<kThis, void, u32>("LauncherBStep", [](Env&, u32) {});
    Logged<kThis, void, u32, u32>("LauncherBPlaceTrail", [](Env&, u32, u32) {});
    fakes.push_back(std::make_shared<Fake<void(u32, u32), Convention::kStdcall>>(
        EntryOf("game::MatrixAimAt"), [this](Env&, u32 m, u32 p) {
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

  void SetPosition(u32 handle, std::vector<f32> p) {
    const u32 at = FrameOf(handle) + Frame::kModelling + Matrix::kPosition;
    for (u32 k = 0; k < 3; ++k) env().Store<f32>(at + 4 * k, p[k]);
  }
  void SetBox(u32 id, std::vector<f32> box) { boxes[id] = box; }
  void SetFocusBox(std::vector<f32> box) {
    for (u32 k = 0; k < 6; ++k) Actor().box()[k] = box[k];
  }

  // A controller built in zeroed guest memory, initialised when asked.
  u32 Create(bool init = true) {
    self = PlantRecord<ShuttleController>().address;
    CallThiscall(EntryOf("game::ShuttleControllerCtor"), self);
    if (init) Method("game::ShuttleControllerInit");
    ClearLog();
    return self;
  }
  Guest<ShuttleController> Self() const { return {self}; }
  ShuttleController C() { return env()[Self()]; }
  // Launcher B's positions: the shell's, then the five fragments'.
  auto P() {
    return env()[Guest<ShuttleLauncherB>{self + ShuttleController::kLauncherB}].positions();
  }
  ShuttleStation S(u32 k) {
    return env()[Guest<ShuttleStation>{self + ShuttleController::kStations +
                                       ShuttleStation::kSize * k}];
  }
  ShuttleMover M(u32 i) {
    return env()[Guest<ShuttleMover>{self + ShuttleController::kMovers + ShuttleMover::kSize * i}];
  }
  template <class... A>
  u32 Method(std::string_view name, const A&... args) {
    return CallThiscall(EntryOf(name), self, args...);
  }
  u32 CountOf(std::string_view name) const { return static_cast<u32>(CallsOf(name).size()); }

  u32 self = 0;
  std::map<u32, u32> children;
  std::map<u32, std::vector<f32>> boxes;
  std::set<u32> ended;
  std::set<u32> missing;
  f64 clip_length = 1.0;
  f64 cosine = 1.0;
  bool refuse_block = false;
  std::vector<std::shared_ptr<void>> fakes;
  std::shared_ptr<Fake<u32(u32)>> alloc;
  std::shared_ptr<Fake<void(u32)>> release;
};

// Construction: every handle -1, every child record and the table 0, the reset values;
// then a reset that keeps the handles and records.
TEST_F(ShuttleFixture, ShuttleControllerCtorClearsHandlesAndResetKeepsThem) {
  self = PlantRecord<ShuttleController>().address;
  Env g = env();
  for (u32 i = 0; i < ShuttleController::kSize / 4; ++i) g.Store<u32>(self + 4 * i, 0x5A5A5A5A);
  EXPECT_EQ(CallThiscall(EntryOf("game::ShuttleControllerCtor"), self), self);
  const ShuttleController c = C();
  EXPECT_EQ(u32{c.vtable()}, kShuttleVtable);
  for (u32 f = 0; f < 3; ++f) {
    EXPECT_EQ(u32{c.form_handles()[f]}, kNoHandle);
    EXPECT_EQ(u32{c.form_children()[f]}, 0u);
  }
  for (u32 k = 0; k < 2; ++k) {
    for (u32 j = 0; j < 3; ++j) EXPECT_EQ(u32{S(k).children()[j]}, 0u);
    EXPECT_EQ(u32{S(k).state()}, 0u);
    EXPECT_EQ(s32{S(k).kind()}, 0);
    EXPECT_EQ(u32{S(k).stamp()}, 0u);
    EXPECT_EQ(u32{c.a_handles()[k]}, kNoHandle);
    EXPECT_EQ(u32{c.a_children()[k]}, 0u);
  }
  for (u32 d = 0; d < 6; ++d) {
    EXPECT_EQ(u32{c.b_shells()[d]}, kNoHandle);
    EXPECT_EQ(u32{c.b_fragments()[d]}, kNoHandle);
    EXPECT_EQ(u32{c.b_shell_children()[d]}, 0u);
    EXPECT_EQ(u32{c.b_fragment_children()[d]}, 0u);
  }
  EXPECT_EQ(u32{c.table()}, 0u);
  EXPECT_EQ(u32{c.form()}, 0u);
  EXPECT_EQ(u32{c.mode()}, 1u);
  EXPECT_EQ(f32{c.z_speed()}, 1.0f);
  EXPECT_EQ(s32{c.bounce()}, 0);
  EXPECT_EQ(u32{c.follow()}, 0u);
  for (u32 i = 0; i < 16; ++i) {
    if (i % 4 == 3) continue;
    EXPECT_EQ(f32{c.a_matrix()[i]}, (i == 0 || i == 5 || i == 10) ? 1.0f : 0.0f) << i;
  }
  EXPECT_EQ(u32{c.a_flags()}, 0x5A5A5A5Au | 0x20003u);
  // Fourteen components in construction order: body, stations, launcher A, launcher B.
  std::vector<u32> built;
  for (const auto& call : CallsOf("ComponentRefBaseCtor")) built.push_back(call.words[0] - self);
  const std::vector<u32> expected = {80,   176,  272,  368,  480,  576,  704,  800, 2992,
                                     3088, 3424, 3520, 3616, 3712, 3808, 3904, 4000};
  EXPECT_EQ(built, expected);
  EXPECT_EQ(CallsOf("ComponentShakeCtor").at(0).words[0], self + 4144);

  c.form_handles()[1] = 0x123;
  c.a_children()[0] = 0x456;
  c.form() = 2;
  c.a_state() = 3;
  S(1).kind() = 5;
  Method("game::ShuttleControllerReset");
  EXPECT_EQ(u32{c.form_handles()[1]}, 0x123u);
  EXPECT_EQ(u32{c.a_children()[0]}, 0x456u);
  EXPECT_EQ(u32{c.form()}, 0u);
  EXPECT_EQ(u32{c.a_state()}, 0u);
  EXPECT_EQ(s32{S(1).kind()}, 0);
}

TEST_F(ShuttleFixture, ShuttleControllerDeleteDestroysInReverseOrder) {
  Create(false);
  C().vtable() = 0;
  EXPECT_EQ(Method("game::ShuttleControllerDelete", 0u), self);
  EXPECT_EQ(u32{C().vtable()}, kShuttleVtable);
  std::vector<u32> order;
  for (const auto& call : log) {
    if (call.name == "ComponentShakeDtor" || call.name == "ComponentRefBaseDtor") {
      order.push_back(call.words[0] - self);
    }
  }
  const std::vector<u32> expected = {4144, 4000, 3904, 3808, 3712, 3616, 3520, 3424, 3088,
                                     2992, 800,  704,  576,  480,  368,  272,  176,  80};
  EXPECT_EQ(order, expected);

  // With bit 0 the block goes back to the heap.
  self = CallCdecl(EntryOf("game::CrtOperatorNew"), 4172u);
  ASSERT_NE(self, 0u);
  CallThiscall(EntryOf("game::ShuttleControllerCtor"), self);
  EXPECT_EQ(Method("game::ShuttleControllerDelete", 1u), self);
}

u32 g_outer = 0;
u32 CatchAll(Env& g, Guest<kernel::ExceptionRecord> record, u32 frame, u32, u32) {
  if ((g[record].flags() & kernel::kExceptionUnwinding) != 0) return kContinueSearch;
  kernel::kimpl_RtlUnwind(g, frame, 0, record, 0);
  throw X86Resume{0x12345, g_outer};
}

struct Raising {
  u32 at;                   // the component whose constructor raises
  std::vector<u32> undone;  // the components destroyed, in order
};
class ShuttleRaising : public ShuttleFixture, public ::testing::WithParamInterface<Raising> {};

// A guest exception in a member's construction destroys what was built, last first, and
// goes on.
TEST_P(ShuttleRaising, ShuttleControllerCtorUnwindsTheBuiltMembersLastFirst) {
  const Raising& param = GetParam();
  Env g = env();
  self = PlantRecord<ShuttleController>().address;
  Fake<u32(u32), kThis> ctor(EntryOf("game::ComponentRefBaseCtor"), [&](Env& inner, u32 at) {
    if (at == self + param.at) {
      const u32 record = inner.ctx.esp - 0x200;
      const kernel::ExceptionRecord r = inner[Guest<kernel::ExceptionRecord>{record}];
      r.code() = kernel::kCppExceptionCode;
      r.flags() = 1;
      r.parameter_count() = 0;
      kernel::RaiseGuestException(inner, {record});
    }
    return at;
  });
  g_outer = Allocate(8);
  g.Store<u32>(g_outer, g.Load<u32>(ctx.fs_base));
  g.Store<u32>(g_outer + 4, InstallFake(Cdecl<CatchAll>));
  g.Store<u32>(ctx.fs_base, g_outer);
  try {
    CallThiscall(EntryOf("game::ShuttleControllerCtor"), self);
    ADD_FAILURE() << "the exception did not go on";
  } catch (const X86Resume& resume) {
    EXPECT_EQ(resume.target, 0x12345u);
  }
  std::vector<u32> undone;
  for (const auto& call : CallsOf("ComponentRefBaseDtor")) undone.push_back(call.words[0] - self);
  EXPECT_EQ(undone, param.undone);
  EXPECT_EQ(g.Load<u32>(ctx.fs_base), g_outer);
  g.Store<u32>(ctx.fs_base, kernel::kChainEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Members, ShuttleRaising,
    ::testing::Values(Raising{176, {80}}, Raising{800, {704, 576, 480, 368, 272, 176, 80}},
                      Raising{3616,
                              {3520, 3424, 3088, 2992, 800, 704, 576, 480, 368, 272, 176, 80}}));

TEST_F(ShuttleFixture, ShuttleControllerInitWithoutObjectTableDoesNothing) {
  Create(false);
  const ShuttleController c = C();
  c.form() = 2;
  c.mode() = 7;
  World().object_table() = 0;
  Method("game::ShuttleControllerInit");
  EXPECT_EQ(u32{c.table()}, 0u);
  EXPECT_EQ(u32{c.form()}, 2u);
  EXPECT_EQ(u32{c.mode()}, 7u);
  EXPECT_TRUE(log.empty());
  // Nor does the update on a controller left without its table.
  Method("game::ShuttleControllerUpdate");
  EXPECT_TRUE(log.empty());
}

TEST_F(ShuttleFixture, ShuttleControllerSetupBindsPositionsAndRelativeMatrices) {
  SetPosition(BindHandle(2), {10.0f, 20.0f, 30.0f});
  SetPosition(BindHandle(1), {-1.0f, -2.0f, -3.0f});
  SetPosition(BindHandle(3), {15.0f, 26.0f, 37.0f});
  SetPosition(BindHandle(5), {4.0f, 5.0f, 6.0f});
  Create();
  const ShuttleController c = C();
  EXPECT_EQ(u32{c.table()}, table);
  EXPECT_EQ(f32{c.body_position()[0]}, 1.0f);
  EXPECT_EQ(f32{c.body_position()[1]}, 2.0f);
  EXPECT_EQ(f32{c.body_position()[2]}, -400.0f);
  for (u32 f = 0; f < 3; ++f) {
    EXPECT_EQ(u32{c.form_handles()[f]}, BindHandle(f));
    EXPECT_EQ(u32{c.form_children()[f]}, children[BindId(f)]);
  }
  // Form 0 shown: its child's word +224 is 1, the others' 0.
  EXPECT_EQ(env().Load<u32>(children[BindId(0)] + 224), 1u);
  EXPECT_EQ(env().Load<u32>(children[BindId(1)] + 224), 0u);
  EXPECT_EQ(u32{c.spare()}, BindHandle(17));
  EXPECT_EQ(ObjectOf(BindHandle(17)).play_flags() & 8u, 8u);
  for (const u32 i : {0u, 13u, 47u}) {
    EXPECT_EQ(u32{M(i).handle()}, MoverHandle(i));
    EXPECT_EQ(u32{M(i).child()}, children[MoverChildId(i)]);
    EXPECT_EQ(f32{M(i).start()[0]}, static_cast<f32>(i));
    EXPECT_EQ(f32{M(i).current()[0]}, static_cast<f32>(i));
    EXPECT_EQ(f32{M(i).current()[2]}, 10.0f * static_cast<f32>(i % 8));
  }
  EXPECT_EQ(f32{c.a_stored()[12]}, 5.0f);
  EXPECT_EQ(f32{c.a_stored()[13]}, 6.0f);
  EXPECT_EQ(f32{c.a_stored()[14]}, 7.0f);
  EXPECT_EQ(f32{c.b_stored()[12]}, 5.0f);
  EXPECT_EQ(f32{c.b_stored()[13]}, 7.0f);
  EXPECT_EQ(f32{c.b_stored()[14]}, 9.0f);
  for (u32 b = 0; b < 6; ++b) {
    EXPECT_EQ(u32{c.b_shells()[b]}, BindHandle(5 + 2 * b));
    EXPECT_EQ(u32{c.b_fragments()[b]}, BindHandle(6 + 2 * b));
  }
  EXPECT_EQ(u32{S(1).children()[2]}, children[StationChildId(5)]);
}

// The clip values by entry; the spare object gets none.
TEST_F(ShuttleFixture, ShuttleBindChildClipValuesAndMissingChild) {
  Create();
  std::map<u32, f32> values;
  for (u32 index = 0; index < 18; ++index) {
    const u32 word = Plant<u32>(0).address;
    EXPECT_EQ(Method("game::ShuttleBindChild", index, word), children[BindId(index)]);
    EXPECT_EQ(env().Load<u32>(word), BindHandle(index));
  }
  for (const auto& call : CallsOf("HandleSetLinkedValue"))
    values[call.words[1]] = Float(call.words[3]);
  EXPECT_EQ(values.size(), 17u);
  const std::vector<std::pair<u32, f32>> expected = {{0, 1.0f},  {3, 1.0f}, {4, 6.0f}, {5, 1.0f},
                                                     {6, 12.0f}, {7, 1.0f}, {8, 6.0f}, {16, 6.0f}};
  for (const auto& [index, value] : expected) EXPECT_EQ(values[BindHandle(index)], value) << index;
  EXPECT_EQ(values.count(BindHandle(17)), 0u);

  // A child the level lacks: record 0, handle -1, no command.
  ClearLog();
  missing.insert(BindId(2));
  const u32 word = Plant<u32>(7).address;
  EXPECT_EQ(Method("game::ShuttleBindChild", 2u, word), 0u);
  EXPECT_EQ(env().Load<u32>(word), kNoHandle);
  EXPECT_EQ(CountOf("HandleSetFlag4"), 0u);
}

TEST_F(ShuttleFixture, ShuttleControllerUpdateMarkerClearedRunsOnlyTheBounce) {
  Create();
  C().bounce() = 3;
  Actor().marker() = -1;
  SetTime(1000);
  Method("game::ShuttleControllerUpdate");
  EXPECT_EQ(CountOf("LauncherBStep"), 0u);
  EXPECT_EQ(CountOf("ComponentRefSetPositionXyz"), 0u);
  EXPECT_EQ(s32{C().bounce()}, -3);
  EXPECT_EQ(u32{C().follow()}, 1u);

  ClearLog();
  Actor().marker() = 0;
  Method("game::ShuttleControllerUpdate");
  EXPECT_EQ(CountOf("LauncherBStep"), 1u);
  EXPECT_EQ(CountOf("ComponentRefSetPositionXyz"), 1u);
  EXPECT_EQ(CountOf("ComponentShakeUpdate"), 1u);
}

// Ticks of 30 ms; the bounds -345.0 and -420.0 reached exactly reverse the speed.
TEST_F(ShuttleFixture, ShuttleMoveStepTicksAndBounds) {
  Create();
  const ShuttleController c = C();
  env()[kShuttleMoveStamp] = 1000;
  SetTime(1029);
  Method("game::ShuttleMoveStep");
  EXPECT_EQ(f32{c.body_position()[2]}, -400.0f);
  EXPECT_EQ(CountOf("ComponentRefSetPositionXyz"), 0u);
  SetTime(1030);
  Method("game::ShuttleMoveStep");
  EXPECT_EQ(f32{c.body_position()[2]}, -399.0f);
  EXPECT_EQ(u32{env()[kShuttleMoveStamp]}, 1030u);
  const auto carrier = CallsOf("ComponentRefSetPositionXyz");
  ASSERT_EQ(carrier.size(), 1u);
  EXPECT_EQ(carrier[0].words[0], self + 80);
  EXPECT_EQ(Float(carrier[0].words[2]), 4.0f);
  EXPECT_EQ(Float(carrier[0].words[3]), -396.0f);

  struct Case {
    f32 z, speed, z_after, speed_after;
  };
  const Case cases[] = {{-346.0f, 1.0f, -345.0f, -1.0f},
                        {-419.0f, -1.0f, -420.0f, 1.0f},
                        {-421.0f, 0.5f, -420.0f, -0.5f},
                        {-380.0f, 1.0f, -379.0f, 1.0f}};
  u32 now = 2000;
  for (const Case& k : cases) {
    c.body_position()[2] = k.z;
    c.z_speed() = k.speed;
    SetTime(now += 100);
    Method("game::ShuttleMoveStep");
    EXPECT_EQ(f32{c.body_position()[2]}, k.z_after) << k.z;
    EXPECT_EQ(f32{c.z_speed()}, k.speed_after) << k.z;
  }
}

TEST_F(ShuttleFixture, ShuttleMoveStepOnSpotTakesTwoSteps) {
  Create();
  const ShuttleController c = C();
  Actor().id() = 0x4000001;
  Actor().spot() = 400;
  Actor().position()[2] = -390.0f;
  SetTime(5000);
  Method("game::ShuttleMoveStep");
  // dz = 10 > 5 with the speed not below 0: no turn, two steps.
  EXPECT_EQ(f32{c.body_position()[2]}, -398.0f);
  Actor().position()[2] = -420.0f;
  SetTime(6000);
  Method("game::ShuttleMoveStep");
  EXPECT_EQ(f32{c.z_speed()}, -1.0f);
  EXPECT_EQ(f32{c.body_position()[2]}, -400.0f);
}

TEST_F(ShuttleFixture, ShuttleBounceStepFromZeroAndItsEnd) {
  Create();
  const ShuttleController c = C();
  Method("game::ShuttleBounceStep");
  EXPECT_EQ(s32{c.bounce()}, 0);
  EXPECT_EQ(u32{c.follow()}, 1u);
  auto placed = CallsOf("HandleSetModelPosition");
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].words[1], BindHandle(17));
  EXPECT_EQ(Float(placed[0].words[4]), 2.0f);
  EXPECT_EQ(CountOf("HandleModelTreeForAllParts"), 0u);

  ClearLog();
  c.bounce() = -1;
  Actor().marker() = -1;
  Method("game::ShuttleBounceStep");
  EXPECT_EQ(s32{c.bounce()}, 0);
  EXPECT_EQ(s32{Actor().marker()}, 0);
  EXPECT_EQ(CallsOf("HandleModelTreeForAllParts").at(0).words[2], 0x1000007u);
  c.bounce() = -4;
  Method("game::ShuttleBounceStep");
  EXPECT_EQ(s32{c.bounce()}, 3);
  EXPECT_EQ(Float(CallsOf("HandleSetModelPosition").back().words[4]), 5.0f);
}

TEST_F(ShuttleFixture, BoxHitsBoxNullBoxesAndTheFocusBox) {
  Create();
  SetFocusBox({5, 5, 5, -5, -5, -5});
  const u32 p = Allocate(24);
  const u32 q = Allocate(24);
  const f32 inside[] = {1, 1, 1, -1, -1, -1};
  const f32 away[] = {101, 101, 101, 99, 99, 99};
  for (u32 k = 0; k < 6; ++k) {
    env().Store<f32>(p + 4 * k, inside[k]);
    env().Store<f32>(q + 4 * k, away[k]);
  }
  EXPECT_EQ(Method("game::BoxHitsBox", 0u, q), 0u);
  EXPECT_EQ(Method("game::BoxHitsBox", p, 0u), 1u);
  EXPECT_EQ(Method("game::BoxHitsBox", p, q), 0u);
  const u32 r = Allocate(24);
  const f32 near_q[] = {100.5f, 100.5f, 100.5f, 99.5f, 99.5f, 99.5f};
  for (u32 k = 0; k < 6; ++k) env().Store<f32>(r + 4 * k, near_q[k]);
  EXPECT_EQ(Method("game::BoxHitsBox", r, q), 1u);
}

TEST_F(ShuttleFixture, ShuttleHitTestFormThreeAndHits) {
  Create();
  const ShuttleController c = C();
  c.form() = 3;
  EXPECT_EQ(Method("game::ShuttleHitTest") & 0xFF, 1u);
  EXPECT_EQ(CountOf("ChildGetBox"), 0u);

  // Without launcher A's box nothing is hit.
  c.form() = 0;
  SetFocusBox({5, 5, 5, -5, -5, -5});
  EXPECT_EQ(Method("game::ShuttleHitTest") & 0xFF, 0u);
  EXPECT_EQ(CountOf("ApplyObjectAction"), 0u);

  // Launcher A's object meets the focus record: its position reset, action 19.
  SetBox(BindId(3), {1, 1, 1, -1, -1, -1});
  Actor().position()[0] = 3.0f;
  Actor().flags() = 4;
  EXPECT_EQ(Method("game::ShuttleHitTest") & 0xFF, 1u);
  EXPECT_EQ(CallsOf("ApplyObjectAction").at(0).words[1], 19u);
  EXPECT_EQ(u32{Actor().flags()}, 1u);
  EXPECT_EQ(env().Load<f32>(actor + 256), 3.0f);
  EXPECT_EQ(env().Load<f32>(actor + 128), 3.0f);

  // The word 0x32FE28 at 2 spares the focus record; the hit stands.
  ClearLog();
  env()[kShuttleSpareWord] = 2;
  EXPECT_EQ(Method("game::ShuttleHitTest") & 0xFF, 1u);
  EXPECT_EQ(CountOf("ApplyObjectAction"), 0u);

  // The shown form hit while the spare is not carried: action 17, no form.
  env()[kShuttleSpareWord] = 0;
  SetFocusBox({105, 105, 105, 95, 95, 95});
  SetBox(BindId(0), {2, 2, 2, -2, -2, -2});
  ClearLog();
  EXPECT_EQ(Method("game::ShuttleHitTest") & 0xFF, 1u);
  EXPECT_EQ(CallsOf("ApplyObjectAction").at(0).words[1], 17u);
  EXPECT_EQ(u32{c.form()}, 3u);
  EXPECT_EQ(CallsOf("ComponentRefCreateAt").at(0).words[0], self + 368);
  EXPECT_EQ(CallsOf("ComponentRefDetach").at(0).words[0], self + 80);
}

TEST_F(ShuttleFixture, ShuttleHitTestStationRaisesKind) {
  Create();
  SetFocusBox({105, 105, 105, 95, 95, 95});
  SetBox(BindId(3), {1, 1, 1, -1, -1, -1});
  SetBox(StationChildId(1), {2, 2, 2, -2, -2, -2});
  env().Store<f32>(children[StationChildId(1)] + 132, 10.0f);
  struct Case {
    s32 kind;
    u32 state_after;
    bool shaken;
  };
  const Case cases[] = {{0, 3, true}, {2, 4, true}, {3, 2, false}};
  for (const Case& k : cases) {
    Create();
    S(0).state() = 2;
    S(0).kind() = k.kind;
    Actor().marker() = 0;
    EXPECT_EQ(Method("game::ShuttleHitTest") & 0xFF, 1u);
    EXPECT_EQ(s32{S(0).kind()}, k.kind + 1);
    EXPECT_EQ(u32{S(0).state()}, k.state_after) << k.kind;
    EXPECT_EQ(CountOf("ComponentShakeSetTimer"), k.shaken ? 1u : 0u);
    const auto at = CallsOf("ComponentRefCreateAtXyz");
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(at[0].words[0], S(0).Address() + 16);
    EXPECT_EQ(Float(at[0].words[2]), 9.0f);
    if (k.shaken) {
      EXPECT_EQ(s32{C().bounce()}, 20);
      EXPECT_EQ(s32{Actor().marker()}, -1);
      EXPECT_EQ(CallsOf("SetMember1").at(0).words[1], 150u);
      EXPECT_EQ(CallsOf("ComponentShakeSetTimer").at(0).words[1], 3000u);
    }
  }
}

// Stations: kind 3 never arms; limits strictly passed; a stamp past the clock; both in one
// frame, station 0 first.
TEST_F(ShuttleFixture, ShuttleStationsStepArmsRunsAndEnds) {
  Create();
  Actor().id() = 0x4000001;
  Actor().spot() = 401;
  S(0).kind() = 3;
  Method("game::ShuttleStationsStep");
  EXPECT_EQ(u32{S(0).state()}, 0u);
  S(0).kind() = 0;
  Method("game::ShuttleStationsStep");
  EXPECT_EQ(u32{S(0).state()}, 1u);
  ended.insert(StationHandle(0));
  SetTime(100);
  Method("game::ShuttleStationsStep");
  EXPECT_EQ(u32{S(0).state()}, 2u);
  EXPECT_EQ(u32{S(0).stamp()}, 100u);
  SetTime(15100);
  Method("game::ShuttleStationsStep");
  EXPECT_EQ(u32{S(0).state()}, 2u);
  SetTime(15101);
  Method("game::ShuttleStationsStep");
  EXPECT_EQ(u32{S(0).state()}, 3u);
  Method("game::ShuttleStationsStep");
  EXPECT_EQ(u32{S(0).state()}, 0u);

  // A stamp later than the clock counts as long past.
  for (u32 k = 0; k < 2; ++k) {
    S(k).state() = 2;
    S(k).kind() = 1;
    S(k).stamp() = 20000;
  }
  ended.clear();
  ClearLog();
  SetTime(10);
  Method("game::ShuttleStationsStep");
  EXPECT_EQ(u32{S(0).state()}, 3u);
  EXPECT_EQ(u32{S(1).state()}, 3u);
  const auto modes = CallsOf("HandleSetAnimationModes");
  ASSERT_EQ(modes.size(), 6u);
  EXPECT_EQ(modes[0].words[1], StationHandle(0));
  EXPECT_EQ(modes[3].words[1], StationHandle(3));
  EXPECT_EQ(modes[0].words[2], 4u);
}

TEST_F(ShuttleFixture, ShuttleStationTimeLimitByKind) {
  Create();
  const std::pair<s32, u32> cases[] = {{0, 15000}, {1, 12000}, {2, 10000}, {-1, 10000}, {7, 10000}};
  for (const auto& [kind, limit] : cases) {
    S(1).kind() = kind;
    EXPECT_EQ(Method("game::ShuttleStationTimeLimit", 1u), limit) << kind;
  }
}

// Movers: a group whose first active mover rests holds; ticks of 30 ms.
TEST_F(ShuttleFixture, ShuttleMoversStepRestingFirstMoverHoldsItsGroup) {
  Create();
  M(1).state() = 3;
  M(2).state() = 1;
  M(2).current()[1] = 5.0f;
  env()[kShuttleMoverStamp] = 100;
  SetTime(129);
  Method("game::ShuttleMoversStep");
  SetTime(130);
  Method("game::ShuttleMoversStep");
  EXPECT_EQ(f32{M(2).current()[1]}, 5.0f);
  EXPECT_EQ(CountOf("HandleSetModelPosition"), 0u);
  M(1).state() = 0;
  SetTime(160);
  Method("game::ShuttleMoversStep");
  EXPECT_EQ(f32{M(2).current()[1]}, 5.5f);
  EXPECT_EQ(CountOf("HandleSetModelPosition"), 8u);
}

// At the top a speed equal to zero falls and any other sways; idle movers keep their start.
TEST_F(ShuttleFixture, ShuttleMoversStepTopFallOrSway) {
  const std::pair<f32, u32> cases[] = {{0.0f, 2}, {-0.0f, 2}, {0.3f, 4}, {-0.3f, 4}};
  for (const auto& [speed, next] : cases) {
    Create();
    M(9).state() = 1;
    M(9).speed() = speed;
    M(9).current()[1] = 9.5f;
    M(10).current()[1] = 7.0f;
    SetTime(time_ms + 1000);
    Method("game::ShuttleMoversStep");
    EXPECT_EQ(f32{M(9).current()[1]}, 39.5f);
    EXPECT_EQ(u32{M(9).state()}, next) << speed;
    EXPECT_EQ(f32{M(10).current()[1]}, 0.0f);
  }
  // A fall to the bottom ends idle at 0.
  M(9).state() = 2;
  M(9).current()[1] = 1.4f;
  SetTime(time_ms + 1000);
  Method("game::ShuttleMoversStep");
  EXPECT_EQ(f32{M(9).current()[1]}, 0.0f);
  EXPECT_EQ(u32{M(9).state()}, 0u);
}

// Sway: a step past or onto a bound ends on it and reverses the active movers.
TEST_F(ShuttleFixture, ShuttleMoversStepSwayBounds) {
  struct Case {
    f32 z, speed, z_after, speed_after;
  };
  // Group 0's bounds are the start z of movers 0 and 7: 0 and 70.
  const Case cases[] = {{69.0f, 2.0f, 70.0f, -2.0f}, {68.0f, 2.0f, 70.0f, -2.0f},
                        {50.0f, 2.0f, 52.0f, 2.0f},  {1.0f, -1.0f, 0.0f, 1.0f},
                        {3.0f, -2.0f, 1.0f, -2.0f},  {2.0f, 0.0f, 2.0f, 0.0f}};
  for (const Case& k : cases) {
    Create();
    M(3).state() = 4;
    M(3).speed() = k.speed;
    M(3).current()[2] = k.z;
    M(5).state() = 4;
    M(5).speed() = k.speed;
    M(5).current()[2] = k.z;
    SetTime(time_ms + 1000);
    Method("game::ShuttleMoversStep");
    EXPECT_EQ(f32{M(3).current()[2]}, k.z_after) << k.z;
    EXPECT_EQ(f32{M(3).speed()}, k.speed_after) << k.z;
    EXPECT_EQ(f32{M(5).speed()}, k.speed_after) << k.z;
    EXPECT_EQ(f32{M(4).current()[2]}, 40.0f);
  }
}

TEST_F(ShuttleFixture, ShuttleMoversStepGoBackRestsAtStart) {
  Create();
  M(17).state() = 5;
  M(17).current()[2] = 13.0f;
  M(17).speed() = -1.5f;
  M(18).state() = 5;
  M(18).current()[2] = 40.0f;
  M(18).speed() = -5.0f;
  SetTime(1000);
  Method("game::ShuttleMoversStep");
  EXPECT_EQ(f32{M(17).current()[2]}, 11.5f);
  SetTime(2000);
  Method("game::ShuttleMoversStep");
  EXPECT_EQ(f32{M(17).current()[2]}, 10.0f);
  EXPECT_EQ(u32{M(17).state()}, 3u);
  EXPECT_EQ(u32{M(18).state()}, 3u);
  EXPECT_EQ(f32{M(18).current()[2]}, 20.0f);
  EXPECT_EQ(f32{M(18).speed()}, 0.0f);
}

TEST_F(ShuttleFixture, RandomPermutationSwapsAndRefusedBlock) {
  Create();
  const u32 out = Allocate(32);
  ScriptRandom({5});
  CallCdecl<void>(EntryOf("game::RandomPermutation"), 8u, 8u, 0u, out);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(env().Load<u32>(out + 4 * i), i);
  EXPECT_EQ(CallsOf("Alloc").at(0).words[0], 32u);
  EXPECT_EQ(CountOf("Release"), 1u);
  // One exchange of the first with a[5]; three swap it back and out again.
  CallCdecl<void>(EntryOf("game::RandomPermutation"), 7u, 2u, 1u, out);
  EXPECT_EQ(env().Load<u32>(out), 5u);
  EXPECT_EQ(env().Load<u32>(out + 4), 1u);
  ScriptRandom({3, 1});
  CallCdecl<void>(EntryOf("game::RandomPermutation"), 8u, 4u, 2u, out);
  EXPECT_EQ(env().Load<u32>(out), 1u);
  EXPECT_EQ(env().Load<u32>(out + 4), 3u);
  EXPECT_EQ(env().Load<u32>(out + 12), 0u);

  // A refused block: the identity, nothing released.
  refuse_block = true;
  ClearLog();
  for (u32 i = 0; i < 8; ++i) env().Store<u32>(out + 4 * i, 0xEEEEEEEE);
  CallCdecl<void>(EntryOf("game::RandomPermutation"), 8u, 2u, 200u, out);
  EXPECT_EQ(env().Load<u32>(out), 0u);
  EXPECT_EQ(env().Load<u32>(out + 4), 1u);
  EXPECT_EQ(env().Load<u32>(out + 8), 0xEEEEEEEEu);
  EXPECT_EQ(CountOf("Release"), 0u);
  // And the movers it picks for start from the first of each group.
  ScriptRandom({4});
  Method("game::MoversStartSingles", 1u);
  for (const u32 b : {24u, 32u, 40u}) {
    EXPECT_EQ(u32{M(b).state()}, 1u);
    EXPECT_EQ(f32{M(b).speed()}, 0.5f);
  }
}

TEST_F(ShuttleFixture, MoversSendBackAndReset) {
  Create();
  M(1).state() = 4;
  M(1).current()[2] = 30.0f;
  M(2).state() = 0;
  M(2).current()[2] = 99.0f;
  M(2).speed() = 3.0f;
  Method("game::MoversSendBack", 0u);
  EXPECT_EQ(u32{M(1).state()}, 5u);
  EXPECT_EQ(f32{M(1).speed()}, -2.0f);
  EXPECT_EQ(f32{M(2).current()[2]}, 20.0f);
  EXPECT_EQ(f32{M(2).speed()}, 0.0f);
  M(30).state() = 2;
  M(31).state() = 1;
  Method("game::MoversFreezeFalling", 1u);
  EXPECT_EQ(u32{M(30).state()}, 3u);
  EXPECT_EQ(u32{M(31).state()}, 1u);
  Method("game::MoversReset", 1u);
  EXPECT_EQ(u32{M(31).state()}, 0u);
  EXPECT_EQ(f32{M(31).current()[2]}, 70.0f);
  // Group queries over the active movers only.
  M(25).state() = 4;
  M(25).current()[2] = -3.0f;
  M(27).state() = 1;
  M(27).current()[2] = 8.0f;
  EXPECT_EQ(CallThiscall<f64>(EntryOf("game::MoverGroupMaxZ"), self, 3u), 8.0);
  EXPECT_EQ(CallThiscall<f64>(EntryOf("game::MoverGroupMinZ"), self, 3u), -3.0);
  EXPECT_EQ(CallThiscall<f64>(EntryOf("game::MoverGroupMaxZ"), self, 4u), -999999.0);
  EXPECT_EQ(CallThiscall<f64>(EntryOf("game::MoverGroupMinZ"), self, 4u), 999999.0);
  EXPECT_EQ(Method("game::MoverGroupState", 3u), 4u);
}

// Launcher A: climb 0 aims straight at the focus record; ticks of 31 ms; straight up.
TEST_F(ShuttleFixture, LauncherASteerAndTicks) {
  Create();
  const ShuttleController c = C();
  Actor().position()[0] = 0.0f;
  Actor().position()[1] = 50.0f;
  Actor().position()[2] = 0.0f;
  c.a_state() = 1;
  env()[kShuttleSteerStamp] = 500;
  SetTime(530);
  Method("game::LauncherAStep");
  EXPECT_EQ(f32{c.a_matrix()[13]}, 0.0f);
  SetTime(531);
  Method("game::LauncherAStep");
  EXPECT_EQ(CountOf("ComputeMotionVectorsC"), 0u);
  // Straight up: the at row (0, 1, 0), the right row (1, 0, 0) left as it is.
  EXPECT_EQ(f32{c.a_matrix()[8]}, 0.0f);
  EXPECT_EQ(f32{c.a_matrix()[9]}, 1.0f);
  EXPECT_EQ(f32{c.a_matrix()[0]}, 1.0f);
  EXPECT_EQ(f32{c.a_matrix()[1]}, 0.0f);
  EXPECT_EQ(f32{c.a_matrix()[6]}, -1.0f);
  EXPECT_EQ(f32{c.a_matrix()[13]}, 2.0f);
  EXPECT_EQ(u32{env()[kShuttleSteerStamp]}, 531u);
  const auto trail = CallsOf("ComponentRefBodyToPoint");
  ASSERT_EQ(trail.size(), 1u);
  EXPECT_EQ(Float(trail[0].words[3]), 0.0f);
  // Climbing turns the at row through the motion vectors and adds the climb.
  c.a_state() = 3;
  SetTime(600);
  Method("game::LauncherAStep");
  EXPECT_EQ(CountOf("ComputeMotionVectorsC"), 1u);
  EXPECT_EQ(f32{c.a_matrix()[13]}, 5.5f);
  // Straight down with a focus below gives the right row (-1, 0, 0).
  Actor().position()[1] = -100.0f;
  c.a_state() = 1;
  SetTime(700);
  Method("game::LauncherAStep");
  EXPECT_EQ(f32{c.a_matrix()[9]}, -1.0f);
  EXPECT_EQ(f32{c.a_matrix()[0]}, -1.0f);
}

TEST_F(ShuttleFixture, LauncherFiresWhileBusyDoNothing) {
  Create();
  const ShuttleController c = C();
  c.a_state() = 1;
  c.b_state() = 2;
  Method("game::LauncherAFire");
  Method("game::LauncherBFire");
  EXPECT_TRUE(log.empty());
  c.b_state() = 0;
  c.b_stored()[8] = 0.25f;
  c.b_stored()[12] = 1.0f;
  Method("game::LauncherBFire");
  EXPECT_EQ(u32{c.b_state()}, 1u);
  EXPECT_EQ(f32{c.b_timer()}, 70.0f);
  EXPECT_EQ(f32{c.b_velocity()[0]}, 0.5f);
  EXPECT_EQ(f32{c.b_position()[0]}, 2.0f);
  EXPECT_EQ(CallsOf("ComponentRefCreateAt").at(0).words[0], self + 176);
  EXPECT_EQ(CallsOf("LauncherBPlaceTrail").at(0).words[1], 0u);
}

TEST_F(ShuttleFixture, LauncherAAimAtFocusAndLanding) {
  Create();
  const ShuttleController c = C();
  Actor().position()[1] = 4.0f;
  Method("game::LauncherAAimAtFocus");
  const auto aim = CallsOf("MatrixAimAt");
  ASSERT_EQ(aim.size(), 1u);
  EXPECT_EQ(aim[0].words[0], self + 2848);
  EXPECT_EQ(env().Load<f32>(aim[0].words[1] + 4), 5.0f);
  // Climbing with the focus record busy lands at once; the marker's clip event ends it.
  c.a_state() = 3;
  Actor().index() = 20;
  Method("game::LauncherAStep");
  EXPECT_EQ(u32{c.a_state()}, 2u);
  EXPECT_EQ(CallsOf("ComponentRefCreateAt").at(0).words[0], self + 3088);
  ended.insert(BindHandle(4));
  Method("game::LauncherAStep");
  EXPECT_EQ(u32{c.a_state()}, 0u);
}

TEST_F(ShuttleFixture, SearchPointInCellsExactlyTAway) {
  const u32 group = Allocate(436 + 24 * 8);
  self = group;
  for (u32 i = 0; i < 8; ++i) {
    Env g = env();
    const GroupPad pad = GroupPadOf(g, Guest<GroupController>{group}, i);
    pad.position()[0] = 100.0f * static_cast<f32>(i);
    pad.position()[2] = 50.0f;
  }
  const u32 point = Allocate(12);
  struct Case {
    f32 x, z;
    u32 hit;
  };
  const Case cases[] = {{700.0f, 50.0f, 1}, {705.0f, 50.0f, 0}, {695.0f, 50.0f, 0},
                        {704.5f, 54.5f, 1}, {300.0f, 55.0f, 0}, {300.0f, 45.0f, 0},
                        {250.0f, 50.0f, 0}};
  for (const Case& k : cases) {
    env().Store<f32>(point, k.x);
    env().Store<f32>(point + 8, k.z);
    EXPECT_EQ(Method("game::SearchPointInCells", point), k.hit) << k.x << " " << k.z;
  }
}

TEST_F(ShuttleFixture, InitSpritePairRunsTheElementSetUp) {
  Fake<u32(u32), kThis> defaults(EntryOf("game::InitSpriteDefaults"),
                                 [](Env&, u32 s) { return s; });
  self = Allocate(804);
  env().Store<u32>(self + 800, 9);
  EXPECT_EQ(Method("game::InitSpritePair"), self);
  ASSERT_EQ(defaults.calls().size(), 10u);
  EXPECT_EQ(std::get<0>(defaults.calls()[4].args), self + 320);
  EXPECT_EQ(std::get<0>(defaults.calls()[5].args), self + 400);
  EXPECT_EQ(std::get<0>(defaults.calls()[9].args), self + 720);
  EXPECT_EQ(env().Load<u32>(self + 800), 0u);
}

// In the scene: a kind-2 station armed by the focus record starts one mover a group, which
// rises and sways; launcher A fired from form 2 past three quarters of its clip climbs,
// homes in and lands on touching the focus record.
TEST_F(ShuttleFixture, ShuttleControllerUpdateStationAndLauncherRun) {
  // Launcher A's object leaves along z.
  env().Store<f32>(FrameOf(BindHandle(3)) + Frame::kModelling + 40, 1.0f);
  Create();
  const ShuttleController c = C();
  S(0).kind() = 2;
  S(1).kind() = 3;
  Actor().id() = 0x4000001;
  Actor().spot() = 401;
  ScriptRandom({3});
  u32 now = 1000;
  SetTime(now);
  Method("game::ShuttleControllerUpdate");
  EXPECT_EQ(u32{S(0).state()}, 1u);
  for (const u32 b : {0u, 8u, 16u}) {
    EXPECT_EQ(u32{M(b).state()}, 1u) << b;
    EXPECT_EQ(f32{M(b).speed()}, 0.4f) << b;
    EXPECT_EQ(u32{M(b + 1).state()}, 0u) << b;
  }
  Actor().spot() = 0;
  for (u32 frame = 0; frame < 30; ++frame) {
    SetTime(now += 40);
    Method("game::ShuttleControllerUpdate");
  }
  EXPECT_EQ(u32{M(0).state()}, 4u);
  EXPECT_EQ(f32{M(0).current()[1]}, 39.5f);
  EXPECT_GT(f32{M(0).current()[2]}, 0.0f);
  EXPECT_EQ(u32{M(1).state()}, 0u);

  // Form 2 shown (the mode word is 2 while the station runs) and its clip past 0.75.
  c.form() = 0;
  ended.insert(BindHandle(0));
  Actor().position()[0] = 0.0f;
  Actor().position()[2] = 0.0f;
  SetTime(now += 40);
  Method("game::ShuttleControllerUpdate");
  EXPECT_EQ(u32{c.form()}, 2u);
  ended.clear();
  animation_time = 0.8;
  SetTime(now += 40);
  Method("game::ShuttleControllerUpdate");
  EXPECT_EQ(u32{c.a_state()}, 3u);
  animation_time = 0.0;
  Actor().position()[0] = 1.0f;
  Actor().position()[1] = 60.0f;
  Actor().position()[2] = -380.0f;
  SetFocusBox({5, 65, -375, -3, 55, -385});
  u32 frames = 0;
  while (c.a_state() != 2 && frames < 200) {
    const f32 ax = c.a_matrix()[12], ay = c.a_matrix()[13], az = c.a_matrix()[14];
    SetBox(BindId(3), {ax + 1, ay + 1, az + 1, ax - 1, ay - 1, az - 1});
    SetTime(now += 40);
    Method("game::ShuttleControllerUpdate");
    ++frames;
  }
  EXPECT_EQ(u32{c.a_state()}, 2u);
  EXPECT_LT(frames, 200u);
  const auto actions = CallsOf("ApplyObjectAction");
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.back().words[1], 19u);
}

// Launcher B of the shuttle fired below the burst height: it homes only on ticks above 30 ms,
// straight up with the right row (d.y, 0, 0), bursts at 70, scatters five fragments in a plus
// below the burst point, which fall by the clock to y = 0.0 (not the floor value), hit the
// floor, show their impacts, and the launcher ends idle.
TEST_F(ShuttleFixture, LauncherBStepFlightBurstFragmentsAndEnd) {
  Create();
  Env g = env();
  const ShuttleController c = C();
  PlantF64At(0x2BB740, 100.0);
  PlantF64At(0x2BB278, 0.5);
  PlantF64At(kPvsSignThreshold.address, -0.5);
  c.form() = 0;
  for (u32 k = 0; k < 16; ++k) c.b_stored()[k] = 0.0f;
  c.b_stored()[9] = 1.0f;
  c.b_stored()[13] = 60.0f;
  for (u32 k = 0; k < 3; ++k) c.body_position()[k] = 0.0f;
  Method("game::LauncherBFire");
  ASSERT_EQ(u32{c.b_state()}, 1u);
  const auto y = [&](u32 k) { return f32{P()[3 * k + 1]}; };
  const u32 shell = c.b_shells()[0];
  const u32 burst = c.b_fragments()[0];
  u32 now = 1000;
  g.Store<u32>(0x334A28, now);
  SetTime(now + 30);
  LauncherBStep(g, Self());
  EXPECT_EQ(y(0), 60.0f);
  SetTime(now += 31);
  LauncherBStep(g, Self());
  EXPECT_EQ(y(0), 62.0f);
  const u32 m = FrameOf(shell) + Frame::kModelling;
  EXPECT_EQ(g.Load<f32>(m), 1.0f);
  EXPECT_EQ(g.Load<f32>(m + 24), -1.0f);
  EXPECT_EQ(g.Load<f32>(m + 36), 1.0f);
  EXPECT_EQ(g.Load<f32>(m + 52), 60.0f);
  while (c.b_state() == 1 && y(0) < 100.0f) {
    SetTime(now += 31);
    LauncherBStep(g, Self());
  }
  EXPECT_EQ(y(0), 70.0f);
  EXPECT_EQ(u32{c.b_state()}, 2u);
  EXPECT_EQ(ObjectOf(shell).in_world(), 0u);
  EXPECT_EQ(ObjectOf(burst).in_world(), 1u);
  EXPECT_EQ(CallsOf("ComponentRefDetach").back().words[0], self + 3200 + 224);

  for (u32 k = 0; k < 6; ++k) ended.insert(c.b_fragments()[k]);
  c.b_position()[0] = 4.0f;
  c.b_position()[2] = -8.0f;
  LauncherBStep(g, Self());
  ASSERT_EQ(u32{c.b_state()}, 3u);
  const f32 plus[5][2] = {{4, -8}, {4, -9}, {4, -7}, {3, -8}, {5, -8}};
  for (u32 k = 1; k <= 5; ++k) {
    EXPECT_EQ(f32{P()[3 * k]}, plus[k - 1][0]) << k;
    EXPECT_EQ(y(k), 65.0f) << k;
    EXPECT_EQ(f32{P()[3 * k + 2]}, plus[k - 1][1]) << k;
    EXPECT_EQ(ObjectOf(c.b_shells()[k]).in_world(), 1u) << k;
  }
  EXPECT_EQ(ObjectOf(burst).in_world(), 0u);
  // The fall is measured from the previous frame: 40 ms over the divisor 2 each frame.
  std::vector<f32> fall;
  while (y(1) != 0.0f && fall.size() < 10) {
    SetTime(now += 40);
    LauncherBStep(g, Self());
    fall.push_back(y(1));
  }
  EXPECT_EQ(fall, (std::vector<f32>{45.0f, 25.0f, 5.0f, 0.0f}));
  ClearLog();
  SetTime(now += 40);
  LauncherBStep(g, Self());
  for (u32 k = 1; k <= 5; ++k) {
    EXPECT_EQ(ObjectOf(c.b_shells()[k]).in_world(), 0u) << k;
    EXPECT_EQ(ObjectOf(c.b_fragments()[k]).in_world(), 1u) << k;
    EXPECT_EQ(CallsOf("ComponentRefCreateAt").at(k - 1).words[0], self + 3200 + 320 + 96 * k);
  }
  EXPECT_EQ(u32{c.b_state()}, 3u);
  SetTime(now += 40);
  LauncherBStep(g, Self());
  for (u32 k = 1; k <= 5; ++k) EXPECT_EQ(ObjectOf(c.b_fragments()[k]).in_world(), 0u) << k;
  EXPECT_EQ(u32{c.b_state()}, 3u);
  SetTime(now += 40);
  LauncherBStep(g, Self());
  EXPECT_EQ(u32{c.b_state()}, 0u);
}

// A shell fired at or above the burst height, or while the focus index is in 19..32, bursts
// at the first step without a tick.
TEST_F(ShuttleFixture, LauncherBStepBurstsAtOnce) {
  struct Case {
    f32 start;
    s32 index;
  };
  for (const Case& k : {Case{70.0f, 0}, Case{90.0f, 0}, Case{10.0f, 20}}) {
    Create();
    const ShuttleController c = C();
    c.b_stored()[13] = k.start;
    for (u32 i = 0; i < 3; ++i) c.body_position()[i] = 0.0f;
    Actor().index() = k.index;
    Method("game::LauncherBFire");
    Env g = env();
    g.Store<u32>(0x334A28, 0);
    SetTime(0);
    LauncherBStep(g, Self());
    EXPECT_EQ(u32{c.b_state()}, 2u) << k.start;
    EXPECT_EQ(f32{c.b_position()[1]}, k.start);
  }
}

// The shuttle's fragment test: form 3 and the floor (exactly at it) hit at once; the focus
// record is knocked back unless its index is in 19..32 (then the other tests run) or the
// word 0x32FE28 is 2; a mover's box hits; a fragment without its child record or box meets
// nothing.
TEST_F(ShuttleFixture, LauncherBFragmentHitOrderAndFaults) {
  Create();
  Env g = env();
  const ShuttleController c = C();
  const u32 k = 2;
  const u32 fragment = BindId(5 + 2 * k);
  c.form() = 3;
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 1u);
  EXPECT_EQ(CountOf("ChildGetBox"), 0u);
  c.form() = 0;
  P()[3 * k + 1] = 0.01f;
  PlantF64At(kTargetWindowHalfWidth.address, 0.01f);
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 1u);
  P()[3 * k + 1] = 30.0f;
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 0u);

  SetFocusBox({31, 31, 1, 29, 29, -1});
  SetBox(fragment, {30.5f, 30.5f, 0.5f, 29.5f, 29.5f, -0.5f});
  Actor().index() = 20;
  ClearLog();
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 0u);
  EXPECT_EQ(CountOf("ApplyObjectAction"), 0u);
  EXPECT_EQ(CountOf("ChildGetBox"), 1u + 1u + 48u + 2u);
  SetBox(MoverChildId(47), {30, 30, 0, 29, 29, -1});
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 1u);
  boxes.erase(MoverChildId(47));

  Actor().index() = 0;
  ClearLog();
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 1u);
  EXPECT_EQ(CallsOf("ApplyObjectAction").at(0).words[1], 19u);
  g[kShuttleSpareWord] = 2;
  ClearLog();
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 1u);
  EXPECT_EQ(CountOf("ApplyObjectAction"), 0u);

  // A record the level lacked, and a box the child list did not fill.
  g[kShuttleSpareWord] = 0;
  c.b_shell_children()[k] = 0;
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 0u);
  c.b_shell_children()[k] = children[fragment];
  boxes.erase(fragment);
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 0u);
}

}  // namespace
}  // namespace qv::game
