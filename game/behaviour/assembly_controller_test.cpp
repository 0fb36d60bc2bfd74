// The assembly controller's life (construction order and start state, a refused block, a
// guest exception in a component's construction, destruction through the planted slot),
// and its frame: the update's order with +100 read again, the engage test, the pose blocks
// through a planted table, the three turns' guards and the clip progress test.

#include "game/behaviour/assembly_controller.h"

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/assembly_records.h"
#include "game/common/exception_frame.h"
#include "game/common/image_data.h"
#include "game/testing/scene_fakes.h"
#include "runtime/kernel/exceptions.h"
#include "symbols/engine/collision.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game {
namespace {

using testing::Fake;
using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kPartIds[] = {0x400011F, 0x4000120, 0x4000121, 0x4000122, 0x4000123, 0x400013E,
                            0x4000148, 0x4000149, 0x4000124, 0x4000125, 0x4000132, 0x4000133};
constexpr u32 kPoseBlocks[] = {0x7FB4B, 0x7FB5C, 0x7FB6D, 0x7FB9E};

u32 PartHandle(u32 part) {
  return 0x2000300 + 2 * part;
}

class AssemblyFixture : public testing::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    FakeBatch batch(*this);
    PlantF32At(kAssemblyEngageHeight.address, 100.0f);
    PlantF64At(kAssemblySinkFloor.address, 10.0);
    PlantF64At(kGridPitchMargin.As<f64>().address, 4.0);
    PlantF32At(kPatchFactorThree.address, 2.0f);
    // Parts 0..6: turn, face, face late, hold, turn, face, face late.
    PlantJumpTableAt(kAssemblyPoseTable,
                     {kPoseBlocks[0], kPoseBlocks[1], kPoseBlocks[2], kPoseBlocks[3],
                      kPoseBlocks[0], kPoseBlocks[1], kPoseBlocks[2]});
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
    Logged<kThis, void, u32, u32, u32, f32>("HandleSetLinkedValue",
                                            [](Env&, u32, u32, u32, f32) {});
    Logged<kThis, u32, u32, u32, u32, u32, u32>("HandleSetTimedMode",
                                                [](Env&, u32, u32, u32, u32, u32) { return 1u; });
    Logged<kThis, void, u32, u32, u32>("HandleSetFlag4", [](Env&, u32, u32, u32) {});
    Logged<kThis, f64, u32, u32, u32>("HandleGetFloatValue",
                                      [this](Env&, u32, u32, u32) { return clip_total; });
    Logged<kPlain, u32, u32>("MatrixMarkChanged", [](Env&, u32 matrix) { return matrix; });
    Logged<kPlain, u32, u32, u32, u32, f32>("ComputeMotionVectorsC",
                                            [](Env&, u32, u32, u32, f32) { return 0u; });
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

  // The routines the moves, slots and camera steps reach; clip ends by handle.
  void InstallStepFakes() {
    Logged<kThis, u32, u32, u32>(
        "HandleIsFlagSet", [this](Env&, u32, u32 h) { return ended.count(h) != 0 ? 1u : 0u; });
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
    Logged<kThis, void, u32, u32, u32, u32>("HandleSetChannelBit2",
                                            [](Env&, u32, u32, u32, u32) {});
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
    Logged<kThis, u32, u32, u32, u32, u32>("ChildGetBox",
                                           [this](Env& g, u32, u32 id, u32 box, u32) {
                                             if (id == missing_child) return 0u;
                                             for (u32 i = 0; i < 6; ++i)
                                               g.Store<f32>(box + 4 * i, 2.0f);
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
    Logged<kThis, u32, u32, f32, f32, f32>("CameraStep",
                                           [](Env&, u32, f32, f32, f32) { return 0u; });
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

  void TearDown() override {
    for (const u32 block : created) CallCdecl<void>(sym::game::CrtOperatorDelete.address, block);
    SceneFixture::TearDown();
  }

  u32 Create() {
    CallCdecl<void>(sym::game::AssemblyControllerCreate.address);
    self = env()[Guest<u32>{kTrackGatedObject}];
    created.push_back(self);
    ClearLog();
    return self;
  }
  AssemblyController C() { return env()[Guest<AssemblyController>{self}]; }
  void Method(const char* name) { CallThiscall<void>(EntryOf(name), self); }
  static u32 EntryOf(std::string_view name) {
    for (const Symbol& symbol : Symbols()) {
      if (symbol.name == name) return symbol.address;
    }
    ADD_FAILURE() << "no row " << name;
    return 0;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const SceneCall& c : log) names.push_back(c.name);
    return names;
  }
  // The focus record at the point, and the home matrix's position row at another.
  void PlaceFocus(f32 x, f32 y, f32 z) {
    Actor().position()[0] = x;
    Actor().position()[1] = y;
    Actor().position()[2] = z;
  }

  u32 self = 0;
  bool fake_steps = true;
  std::set<u32> ended;
  bool node_box = true;
  u32 missing_child = 0;
  bool box_hit = false;
  u32 audio_answer = 0;
  bool shot_refused = false;
  // The shot records' words after the first: the point and the four view values.
  std::vector<std::vector<f32>> shots;
  u32 missing_part = 99;
  u32 nodes[12] = {};
  f64 clip_total = 1.0;
  std::vector<u32> created;
  std::vector<std::shared_ptr<void>> fakes;
};

using AssemblyLifetime = AssemblyFixture;
using AssemblyFrame = AssemblyFixture;

TEST_F(AssemblyLifetime, AssemblyControllerCreateConstructsInOrderAndStarts) {
  Env g = env();
  CallCdecl<void>(sym::game::AssemblyControllerCreate.address);
  self = g[Guest<u32>{kTrackGatedObject}];
  ASSERT_NE(self, 0u);
  created.push_back(self);
  EXPECT_EQ(BlockSize(self), AssemblyController::kSize);
  std::vector<SceneCall> built;
  for (const u32 at : AssemblyController::kRefs)
    built.push_back({"ComponentRefBaseCtor", {self + at}});
  built.push_back({"ComponentShakeCtor", {self + 1424}});
  const std::vector<SceneCall> head(log.begin(), log.begin() + 8);
  EXPECT_EQ(head, built);
  EXPECT_EQ(CallsOf("AudioLoadRequest"),
            (std::vector<SceneCall>{{"AudioLoadRequest", {0x2BB240, 0x334180}}}));
  // Reset, then the start's own reset and set-up.
  EXPECT_EQ(CallsOf("ComponentShakeClear").size(), 2u);
  const AssemblyController c = C();
  EXPECT_EQ(c.vtable(), kAssemblyVtable);
  EXPECT_EQ(c.finished(), 0);
  EXPECT_EQ(c.idle(), 1u);
  EXPECT_EQ(c.current(), 5u);
  EXPECT_EQ(c.next_move(), 0u);
  EXPECT_EQ(c.moves(), 0u);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(c.part_words()[i], 0xFFFFFFFFu);
  EXPECT_EQ(c.b_forward(), 34.0f);
  EXPECT_EQ(c.b_height(), 15.0f);
  EXPECT_EQ(c.b_limits()[4], 9u);
  EXPECT_EQ(c.c_forward(), 20.0f);
  EXPECT_EQ(c.c_height(), 14.0f);
  EXPECT_EQ(c.c_step_length(), 1.0f);
  const AssemblySlot b1 =
      SlotOf(g, Guest<AssemblyController>{self}, AssemblyController::kSlotsB, 1);
  EXPECT_EQ(b1.word(), 0xFFFFFFFFu);
  EXPECT_EQ(g.Load<f32>(b1.Address() + 16 + 20), 1.0f);
  EXPECT_EQ(g.Load<u32>(b1.Address() + 16 + 12) & 0x20003u, 0x20003u);
  // Bound parts: handles and nodes, parts 8..11 in their slots.
  for (u32 part = 0; part < 8; ++part) {
    EXPECT_EQ(c.handles()[part], PartHandle(part));
    EXPECT_EQ(c.nodes()[part], nodes[part]);
  }
  EXPECT_EQ(SlotOf(g, Guest<AssemblyController>{self}, AssemblyController::kSlotsB, 0).handle(),
            PartHandle(8));
  EXPECT_EQ(SlotOf(g, Guest<AssemblyController>{self}, AssemblyController::kSlotsC, 1).node(),
            nodes[11]);
  // The home matrix: part 5's, placed at the home point.
  EXPECT_EQ(c.home()[0], 1.0f);
  EXPECT_EQ(c.home()[12], -1136.0f);
  EXPECT_EQ(c.home()[13], 123.0f);
  EXPECT_EQ(c.home()[14], -31.0f);
  EXPECT_EQ(CallsOf("AssemblySetSlots"), (std::vector<SceneCall>{{"AssemblySetSlots", {self, 0}}}));
}

TEST_F(AssemblyLifetime, AssemblyControllerSetupSendsEachPartsCommandsInOrder) {
  Create();
  Method("game::AssemblyControllerSetup");
  std::vector<SceneCall> part3;
  for (const SceneCall& call : log) {
    if (call.words.size() >= 2 && call.words[1] == PartHandle(3)) part3.push_back(call);
  }
  const u32 t = table;
  EXPECT_EQ(part3, (std::vector<SceneCall>{
                       {"HandleSetLinkedValue", {t, PartHandle(3), 0, std::bit_cast<u32>(0.8f)}},
                       {"HandleSetAnimationModes", {t, PartHandle(3), 1}},
                       {"HandleSetTimedMode", {t, PartHandle(3), 0, 2, 1}},
                       {"HandleSetFlag4", {t, PartHandle(3), 0}},
                       {"HandleSetInWorld", {t, PartHandle(3), 0, 0}},
                   }));
  // Play modes: 2 for parts 3..7, 1 otherwise.
  for (const SceneCall& call : CallsOf("HandleSetTimedMode")) {
    const u32 part = (call.words[1] - 0x2000300) / 2;
    EXPECT_EQ(call.words[3], part >= 3 && part <= 7 ? 2u : 1u) << part;
  }
  EXPECT_EQ(CallsOf("HandleSetTimedMode").size(), 12u);
  // Section B's slot: the home matrix moved 15 up and 34 along its at row.
  const Env g = env();
  const u32 slot = self + AssemblyController::kSlotsB + AssemblySlot::kMatrix;
  EXPECT_EQ(g.Load<f32>(slot + 48), -1136.0f + 9.0f * 34.0f);
  EXPECT_EQ(g.Load<f32>(slot + 52), 123.0f + 15.0f);
  EXPECT_EQ(g.Load<f32>(slot + 56), -31.0f + 11.0f * 34.0f);
  std::vector<SceneCall> creates;
  const u32 ids[] = {0x7100005, 0x7100004, 0x710000D, 0x7100002, 0x7100003, 0x7100007, 0x7100006};
  for (u32 i = 0; i < 7; ++i) {
    creates.push_back({"ComponentRefCreate", {self + AssemblyController::kRefs[i], ids[i], 1}});
  }
  EXPECT_EQ(CallsOf("ComponentRefCreate"), creates);
}

class AssemblyMissingPart : public AssemblyFixture {
 protected:
  AssemblyMissingPart() { missing_part = 6; }
};

TEST_F(AssemblyMissingPart, AssemblyBindPartLeavesAMissingPartUnbound) {
  Create();
  EXPECT_EQ(C().handles()[6], 0xFFFFFFFFu);
  EXPECT_EQ(C().nodes()[6], 0u);
  EXPECT_EQ(C().handles()[7], PartHandle(7));
}

TEST_F(AssemblyLifetime, AssemblyControllerCreateWithARefusedBlockStartsNothing) {
  FailAllocation(1);
  env()[Guest<u32>{kTrackGatedObject}] = 0x1234;
  CallCdecl<void>(sym::game::AssemblyControllerCreate.address);
  EXPECT_EQ(env()[Guest<u32>{kTrackGatedObject}], 0u);
  EXPECT_TRUE(log.empty());
  CallCdecl<void>(sym::game::AssemblyControllerFrame.address);
  EXPECT_TRUE(log.empty());
}

TEST_F(AssemblyLifetime, AssemblyControllerStartWithoutTheObjectTableGivesZero) {
  Create();
  World().object_table() = 0;
  EXPECT_EQ(CallThiscall(sym::game::AssemblyControllerStart.address, self, 1u), 0u);
  EXPECT_TRUE(log.empty());
}

u32 g_outer = 0;
u32 CatchAll(Env& g, Guest<kernel::ExceptionRecord> record, u32 frame, u32, u32) {
  if ((g[record].flags() & kernel::kExceptionUnwinding) != 0) return kContinueSearch;
  kernel::kimpl_RtlUnwind(g, frame, 0, record, 0);
  throw X86Resume{0x12345, g_outer};
}

// A guest exception raised by the n-th component constructor.
class AssemblyRaising : public AssemblyFixture, public ::testing::WithParamInterface<u32> {};

TEST_P(AssemblyRaising, AssemblyControllerCtorDestroysWhatWasBuiltLastFirst) {
  const u32 raising = GetParam();
  Env g = env();
  const u32 live = LiveBlocks();
  u32 made = 0;
  const auto raise = [&](Env& inner, u32 member) {
    if (made++ == raising) {
      const u32 record = inner.ctx.esp - 0x200;
      const kernel::ExceptionRecord r = inner[Guest<kernel::ExceptionRecord>{record}];
      r.code() = kernel::kCppExceptionCode;
      r.flags() = 1;
      r.parameter_count() = 0;
      kernel::RaiseGuestException(inner, {record});
    }
    log.push_back({"built", {member}});
    return member;
  };
  Fake<u32(u32), kThis> ref(sym::game::ComponentRefBaseCtor.address, raise);
  Fake<u32(u32), kThis> shake(sym::game::ComponentShakeCtor.address, raise);
  g_outer = Allocate(8);
  g.Store<u32>(g_outer, g.Load<u32>(ctx.fs_base));
  g.Store<u32>(g_outer + 4, InstallFake(Cdecl<CatchAll>));
  g.Store<u32>(ctx.fs_base, g_outer);
  g[Guest<u32>{kTrackGatedObject}] = 0;
  try {
    CallCdecl<void>(sym::game::AssemblyControllerCreate.address);
    ADD_FAILURE() << "the exception did not go on";
  } catch (const X86Resume& resume) {
    EXPECT_EQ(resume.target, 0x12345u);
  }
  std::vector<u32> built, destroyed;
  for (const SceneCall& c : log) {
    if (c.name == "built") built.push_back(c.words[0]);
    if (c.name == "ComponentRefBaseDtor") destroyed.push_back(c.words[0]);
  }
  ASSERT_EQ(built.size(), raising);
  EXPECT_EQ(destroyed, std::vector<u32>(built.rbegin(), built.rend()));
  EXPECT_EQ(LiveBlocks(), live) << "the block is freed";
  EXPECT_EQ(g.Load<u32>(ctx.fs_base), g_outer);
  EXPECT_EQ(g[Guest<u32>{kTrackGatedObject}], 0u);
  g.Store<u32>(ctx.fs_base, kernel::kChainEnd);
}

// The first member, inside section B, and the shake after all seven.
INSTANTIATE_TEST_SUITE_P(Members, AssemblyRaising, ::testing::Values(0u, 4u, 7u));

TEST_F(AssemblyLifetime, AssemblyControllerDestroyGoesThroughSlot0InReverseOrder) {
  Create();
  Env g = env();
  // Slot 0 of the planted table: the deleting destructor.
  g.Store<u32>(kAssemblyVtable, sym::game::AssemblyControllerDeletingDtor.address);
  const u32 live = LiveBlocks();
  CallCdecl<void>(sym::game::AssemblyControllerDestroy.address);
  created.clear();
  EXPECT_EQ(g[Guest<u32>{kTrackGatedObject}], 0u);
  EXPECT_EQ(LiveBlocks(), live - 1);
  EXPECT_EQ(g.Load<u32>(kAssemblySound), 0xFFFFFFFFu);
  std::vector<SceneCall> order = {{"StopSoundHandle", {kAssemblySound, 0}},
                                  {"ComponentShakeDtor", {self + 1424}}};
  for (const u32 at : {1296u, 1200u, 864u, 768u, 400u, 304u, 208u}) {
    order.push_back({"ComponentRefBaseDtor", {self + at}});
  }
  EXPECT_EQ(log, order);
  ClearLog();
  CallCdecl<void>(sym::game::AssemblyControllerDestroy.address);
  EXPECT_TRUE(log.empty()) << "no instance, nothing to do";
}

TEST_F(AssemblyFrame, AssemblyControllerUpdateRunsTheEngagedStepsInTheFrameOfTheEngage) {
  Create();
  PlaceFocus(0.0f, 150.0f, 0.0f);
  Fake<void(u32), kThis> engage(sym::game::AssemblyEngage.address, [&](Env& g, u32 s) {
    log.push_back({"AssemblyEngage", {s}});
    g[Guest<AssemblyController>{s}].next_move() = 1;
  });
  CallCdecl<void>(sym::game::AssemblyControllerFrame.address);
  const std::vector<std::string> steps = {
      "AssemblyEngage",         "ComponentShakeUpdate",   "AssemblyControllerEngagedUpdate",
      "HandleSetMatrix",        "AssemblyStepHome",       "AssemblyUpdateSectionB",
      "AssemblyUpdateSectionC", "AssemblyUpdateCinematic"};
  std::vector<std::string> names;
  for (const std::string& n : Names()) {
    if (n != "HandleGetMatrix" && n != "MatrixMarkChanged" && n != "Vec3Normalize") {
      names.push_back(n);
    }
  }
  EXPECT_EQ(names, steps);
  // Not engaged and below the height: only the pose and the cinematic.
  Create();
  C().next_move() = 0;
  PlaceFocus(0.0f, 100.0f, 0.0f);
  ClearLog();
  Method("game::AssemblyControllerUpdate");
  EXPECT_EQ(CallsOf("AssemblyEngage").size(), 0u);
  EXPECT_EQ(CallsOf("AssemblyStepHome").size(), 0u);
  EXPECT_EQ(CallsOf("AssemblyUpdateCinematic").size(), 1u);
}

TEST_F(AssemblyFrame, AssemblyFocusAboveLimitNeedsHeightAndArea) {
  Create();
  struct Case {
    f32 y;
    u32 id;
    u32 above;
  };
  const Case cases[] = {{100.5f, 0, 1},
                        {100.0f, 0, 0},
                        {100.5f, 0x4000061, 0},
                        {std::numeric_limits<f32>::quiet_NaN(), 0, 0}};
  for (const Case& k : cases) {
    Actor().position()[1] = k.y;
    Actor().id() = k.id;
    EXPECT_EQ(CallThiscall(sym::game::AssemblyFocusAboveLimit.address, self), k.above) << k.y;
  }
}

TEST_F(AssemblyFrame, AssemblyUpdatePoseSinksAFinishedRigToTheFirstValueNotAbove) {
  Create();
  C().finished() = 1;
  C().home()[13] = 20.0f;
  const f32 expected[] = {16.0f, 12.0f, 8.0f, 8.0f};
  for (const f32 y : expected) {
    Method("game::AssemblyUpdatePose");
    EXPECT_EQ(C().home()[13], y);
    EXPECT_EQ(C().next_move(), 99u);
  }
  // Placed in every frame.
  EXPECT_EQ(CallsOf("HandleSetMatrix").size(), 4u);
  EXPECT_EQ(CallsOf("HandleSetMatrix")[0].words,
            (std::vector<u32>{table, PartHandle(5), self + AssemblyController::kHome}));
}

TEST_F(AssemblyFrame, AssemblyUpdatePoseRunsTheBlockTheTableNames) {
  Create();
  PlaceFocus(10.0f, 0.0f, 0.0f);
  struct Case {
    u32 part;
    u32 turns;  // ComputeMotionVectorsC
    u32 faces;  // MatrixMarkChanged without a turn
  };
  // Part 2 (face late) faces while its clip is short of the fraction.
  animation_time = 0.5;
  const Case cases[] = {{0, 1, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 0}, {7, 0, 0}};
  for (const Case& k : cases) {
    C().current() = k.part;
    for (u32 i = 0; i < 16; ++i) C().home()[i] = i % 5 == 0 ? 1.0f : 0.0f;
    ClearLog();
    Method("game::AssemblyUpdatePose");
    EXPECT_EQ(CallsOf("ComputeMotionVectorsC").size(), k.turns) << k.part;
    EXPECT_EQ(CallsOf("MatrixMarkChanged").size(), k.faces) << k.part;
    ASSERT_EQ(CallsOf("HandleSetMatrix").size(), 1u) << k.part;
    EXPECT_EQ(CallsOf("HandleSetMatrix")[0].words[1], PartHandle(k.part));
  }
  // Past the fraction, face late holds.
  animation_time = 0.72;
  C().current() = 2;
  ClearLog();
  Method("game::AssemblyUpdatePose");
  EXPECT_EQ(CallsOf("MatrixMarkChanged").size(), 0u);
}

TEST_F(AssemblyFrame, TheTurnsGuardsDiffer) {
  Create();
  Env g = env();
  const u32 m = Allocate(64);
  const auto reset = [&] {
    for (u32 i = 0; i < 16; ++i) g.Store<f32>(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    g.Store<f32>(m + 48, 3.0f);
    g.Store<f32>(m + 52, 4.0f);
    g.Store<f32>(m + 56, 5.0f);
  };
  struct Case {
    const char* routine;
    f32 y;  // the focus at (3, y, 5)
    u32 changed;
  };
  const Case cases[] = {{"game::MatrixFaceFocus", 4.0f, 0},
                        {"game::MatrixFaceFocus", 9.0f, 1},
                        {"game::MatrixTurnTowardFocus", 9.0f, 0},
                        {"game::MatrixAimAtFocus", 9.0f, 0}};
  for (const Case& k : cases) {
    reset();
    PlaceFocus(3.0f, k.y, 5.0f);
    ClearLog();
    CallThiscall<void>(EntryOf(k.routine), self, m);
    EXPECT_EQ(CallsOf("MatrixMarkChanged").size(), k.changed) << k.routine << " " << k.y;
  }
  // Aimed: at along the focus with the rise, right flat.
  reset();
  PlaceFocus(3.0f, 4.0f, 9.0f);
  CallThiscall<void>(sym::game::MatrixAimAtFocus.address, self, m);
  const f32 len = std::sqrt(2.0f * 2.0f + 4.0f * 4.0f);
  EXPECT_NEAR(g.Load<f32>(m + 36), 2.0f / len, 1e-6);
  EXPECT_NEAR(g.Load<f32>(m + 40), 4.0f / len, 1e-6);
  EXPECT_EQ(g.Load<f32>(m + 4), 0.0f);
  EXPECT_NEAR(g.Load<f32>(m + 0), 1.0f, 1e-6);
}

TEST_F(AssemblyFrame, AssemblyPartProgressReachedWithAZeroTotal) {
  Create();
  struct Case {
    f64 total;
    f64 now;
    u32 reached;
  };
  const Case cases[] = {{1.0, 0.5, 0}, {1.0, 0.75, 1}, {0.0, 0.5, 1}, {0.0, 0.0, 0}};
  for (const Case& k : cases) {
    clip_total = k.total;
    animation_time = k.now;
    EXPECT_EQ(CallThiscall(sym::game::AssemblyPartProgressReached.address, self, PartHandle(2),
                           0.71428573f),
              k.reached)
        << k.total << " " << k.now;
  }
}

using AssemblyHits = AssemblyFixture;

TEST_F(AssemblyHits, AssemblyBoxHitsBoxTestsTheTablesTrianglesUntilTheFirstHit) {
  Create();
  Env g = env();
  // Triangle f: corners (f % 8, 7 - f % 8, 5).
  for (u32 f = 0; f < 12; ++f) {
    g.Store<u16>(kAssemblyBoxTriangles + 6 * f, static_cast<u16>(f % 8));
    g.Store<u16>(kAssemblyBoxTriangles + 6 * f + 2, static_cast<u16>(7 - f % 8));
    g.Store<u16>(kAssemblyBoxTriangles + 6 * f + 4, 5);
  }
  const u32 box = Allocate(24);
  const f32 sides[] = {1, 2, 3, 10, 20, 30};
  for (u32 i = 0; i < 6; ++i) g.Store<f32>(box + 4 * i, sides[i]);
  u32 hit_at = 99;
  std::vector<std::vector<f32>> seen;
  std::vector<u32> targets;
  Fake<u32(u32, u32, u32, u32)> test(sym::game::TriangleBoxTest.address,
                                     [&](Env& e, u32 target, u32 a, u32 b, u32 c) {
                                       targets.push_back(target);
                                       std::vector<f32> corners;
                                       for (const u32 p : {a, b, c}) {
                                         for (u32 k = 0; k < 3; ++k)
                                           corners.push_back(e.Load<f32>(p + 4 * k));
                                       }
                                       seen.push_back(corners);
                                       return seen.size() - 1 == hit_at ? 1u : 0u;
                                     });
  const u32 other = Allocate(24);
  EXPECT_EQ(CallThiscall(sym::game::AssemblyBoxHitsBox.address, self, box, other), 0u);
  ASSERT_EQ(seen.size(), 12u);
  // Corner 1: x1, y2, z2; corner 6: x2, y1, z1; corner 5: x1, y2, z1.
  EXPECT_EQ(seen[1], (std::vector<f32>{1, 20, 30, 10, 2, 3, 1, 20, 3}));
  EXPECT_EQ(targets[0], other);
  seen.clear();
  targets.clear();
  hit_at = 3;
  EXPECT_EQ(CallThiscall(sym::game::AssemblyBoxHitsBox.address, self, box, 0u), 1u);
  EXPECT_EQ(seen.size(), 4u) << "the first hit ends the test";
  EXPECT_EQ(targets[0], actor + 272) << "target 0 is the focus record's box";
  seen.clear();
  EXPECT_EQ(CallThiscall(sym::game::AssemblyBoxHitsBox.address, self, 0u, 0u), 0u);
  EXPECT_TRUE(seen.empty());
}

// The moves, cinematic, slots and launches run for real over the planted tables.
constexpr u32 kEndedBlocks[] = {0x80C42, 0x80C94, 0x80D44, 0x80D64, 0x80DA7, 0x80DB3, 0x80DCE};
constexpr u32 kRunningBlocks[] = {0x80E1C, 0x80E9F, 0x80ECF, 0x80EFF, 0x80F2F, 0x80F85, 0x81390};
constexpr u32 kLamps[] = {0x2000258, 0x2000254, 0x200025C, 0x2000260};
constexpr u32 kGates[] = {0x20001BE, 0x20001C0, 0x20001C4, 0x20001C2};
constexpr u32 kSharedSlotObject = 0x2000266;
constexpr u32 kNodeAIds[] = {0x400014C, 0x400014A, 0x400014E, 0x4000150};
constexpr u32 kNodeBIds[] = {0x400014D, 0x400014B, 0x400014F, 0x4000151};

class AssemblySteps : public AssemblyFixture {
 protected:
  AssemblySteps() { fake_steps = false; }
  void SetUp() override {
    AssemblyFixture::SetUp();
    FakeBatch batch(*this);
    const std::pair<u32, f32> floats[] = {
        {0x2B9BD4, 1.0f},  {0x2B9B2C, 2.0f},   {0x2BB260, 2.0f},  {0x2BAC90, 30.0f},
        {0x2BAD68, 20.0f}, {0x2BAC88, 100.0f}, {0x2BB304, 50.0f}, {0x2B9D18, 5.0f},
        {0x2BB25C, 6.0f},  {0x2BB124, 7.0f},
    };
    for (const auto& [at, v] : floats) PlantF32At(at, v);
    const std::pair<u32, f64> doubles[] = {
        {0x2BB278, 0.5}, {0x2BB2A8, 10.0},  {0x2BB298, 0.0}, {0x2BB288, 0.0}, {0x2BB2B8, 3.0},
        {0x2BB2C8, 2.0}, {0x2BB2E8, 100.0}, {0x2BB2D8, 0.5}, {0x2BAEB0, 2.0},
    };
    for (const auto& [at, v] : doubles) PlantF64At(at, v);
    // Part s to E s and R s.
    PlantJumpTableAt(0x81399, {kEndedBlocks[0], kEndedBlocks[1], kEndedBlocks[2], kEndedBlocks[3],
                               kEndedBlocks[4], kEndedBlocks[5], kEndedBlocks[6]});
    PlantJumpTableAt(0x813B5,
                     {kRunningBlocks[0], kRunningBlocks[1], kRunningBlocks[2], kRunningBlocks[3],
                      kRunningBlocks[4], kRunningBlocks[5], kRunningBlocks[6]});
    for (u32 i = 0; i < 4; ++i) {
      AddObject(kLamps[i]);
      AddObject(kGates[i]);
      AddObject(0x2000400 + i);
      slot_a[i] = AddChild(kNodeAIds[i], 0x2000410 + i);
      slot_b[i] = AddChild(kNodeBIds[i], 0x2000400 + i);
    }
    AddObject(kSharedSlotObject);
    AddObject(0x2000420);
    high_area = AddChild(0x4000061, 0x2000420);
    SetTime(100000);
  }
  using AssemblyFixture::Method;
  void Method(const char* name, u32 arg) { CallThiscall<void>(EntryOf(name), self, arg); }
  u32 Ask(const char* name, u32 arg) { return CallThiscall(EntryOf(name), self, arg); }
  void Method2(const char* name, u32 a, u32 b) { CallThiscall<void>(EntryOf(name), self, a, b); }
  void SetStep(u8 step) { env()[kAssemblyCinematic] = step; }
  u8 StepNow() { return env()[kAssemblyCinematic]; }
  u32 Shake() { return env().Load<u32>(self + 1424 + 4); }
  void SetShake(u32 v) { env().Store<u32>(self + 1424 + 4, v); }
  bool Shown(u32 handle) { return ObjectOf(handle).in_world() != 0; }
  AssemblySlot Slot(u32 slots, u32 i) {
    Env g = env();
    return SlotOf(g, Guest<AssemblyController>{self}, slots, i);
  }
  std::vector<u32> Cues() const {
    std::vector<u32> out;
    for (const SceneCall& c : CallsOf("PlaySoundCue")) out.push_back(c.words[0]);
    return out;
  }

  u32 high_area = 0;
  u32 slot_a[4] = {};
  u32 slot_b[4] = {};
};

TEST_F(AssemblySteps, AssemblyControllerEngagedUpdateRunsEveryBlockOfThePlantedTables) {
  Create();
  struct Case {
    u32 part;
    bool clip_ended;
    f64 progress;
    u32 moves;
    std::vector<std::string> calls;  // the log's names that matter, in order
    u32 current;                     // the part shown after
  };
  const std::vector<Case> cases = {
      {1, true, 0.0, 0, {"ComponentRefSetPosition"}, 4},             // E1
      {2, true, 0.0, 1, {"ComponentRefSetPosition"}, 6},             // E2, shake 10
      {2, true, 0.0, 4, {"SetFlagGroup", "ComponentRefDetach"}, 7},  // E2 after the fourth move
      {3, true, 0.0, 0, {"ComponentRefSetPosition"}, 0},             // E3: part 0 placed
      {4, true, 0.0, 0, {"ComponentRefMoveTo"}, 4},                  // E4
      {5, true, 0.0, 0, {"ComponentRefSetPosition"}, 0},             // E5
      {7, true, 0.0, 0, {"ComponentRefSetPosition"}, 0},             // E7
      {1, false, 0.08, 0, {"ComponentRefSetPosition"}, 1},           // R1 in its window
      {1, false, 0.11, 0, {}, 1},                                    // R1 past it
      {7, false, 0.99, 0, {}, 7},                                    // R7
  };
  for (const Case& k : cases) {
    C().current() = k.part;
    C().moves() = k.moves;
    C().steps_done() = 5;
    SetShake(0);
    ended.clear();
    if (k.clip_ended) ended.insert(PartHandle(k.part));
    animation_time = k.progress;
    ClearLog();
    Method("game::AssemblyControllerEngagedUpdate");
    std::vector<std::string> names;
    for (const std::string& n : Names()) {
      if (n == "ComponentRefSetPosition" || n == "ComponentRefMoveTo" || n == "SetFlagGroup" ||
          n == "ComponentRefDetach")
        names.push_back(n);
    }
    EXPECT_EQ(names, k.calls) << k.part << " " << k.clip_ended;
    EXPECT_EQ(C().current(), k.current) << k.part << " " << k.clip_ended;
  }
  // E1 flips the steps and shakes with 30.
  C().current() = 1;
  C().moves() = 0;
  ended = {PartHandle(1)};
  SetShake(0);
  Method("game::AssemblyControllerEngagedUpdate");
  EXPECT_EQ(C().steps_done(), -5);
  EXPECT_EQ(Shake(), 30u);
  // E6 selects the next move's part and idles.
  C().current() = 6;
  C().next_move() = 2;
  C().idle() = 0;
  ended = {PartHandle(6)};
  Method("game::AssemblyControllerEngagedUpdate");
  EXPECT_EQ(C().current(), 2u);
  EXPECT_EQ(C().idle(), 1u);
  // R5 flips a negative step count back once.
  C().current() = 5;
  C().steps_done() = -3;
  ended.clear();
  animation_time = 0.8;
  ClearLog();
  Method("game::AssemblyControllerEngagedUpdate");
  Method("game::AssemblyControllerEngagedUpdate");
  EXPECT_EQ(C().steps_done(), 3);
  EXPECT_EQ(CallsOf("ComponentRefDetach").size(), 1u);
}

TEST_F(AssemblySteps, AssemblyControllerEngagedUpdateSendsAForeignWordToTheDispatcher) {
  Create();
  u32 called = 0;
  Fake<void()> away([&] { ++called; });
  env().Store<u32>(0x813B5 + 4 * 1, away.address());
  C().current() = 2;
  Method("game::AssemblyControllerEngagedUpdate");
  EXPECT_EQ(called, 1u);
}

TEST_F(AssemblySteps, AssemblyControllerEngagedUpdatePicksTheNextMoveWhenIdle) {
  Create();
  C().current() = 0;
  C().idle() = 1;
  C().next_time() = time_ms;
  PlaceFocus(0.0f, 150.0f, 0.0f);
  ended = {PartHandle(0)};
  struct Case {
    u32 next;
    u8 c0, c1;
    u32 time;
    s32 index;
    u32 picked;
  };
  const Case cases[] = {
      {2, 0, 0, 100000, 0, 2}, {3, 0, 0, 100000, 0, 3}, {3, 1, 0, 100000, 0, 0},
      {3, 0, 1, 100000, 0, 0}, {2, 0, 0, 99999, 0, 0},  {2, 0, 0, 100000, 20, 0},
  };
  for (const Case& k : cases) {
    C().current() = 0;
    C().next_move() = k.next;
    C().next_time() = 100000;
    Slot(AssemblyController::kSlotsC, 0).active() = k.c0;
    Slot(AssemblyController::kSlotsC, 1).active() = k.c1;
    SetTime(k.time);
    Actor().index() = k.index;
    Method("game::AssemblyControllerEngagedUpdate");
    EXPECT_EQ(C().current(), k.picked) << k.next << " " << k.time << " " << k.index;
  }
}

TEST_F(AssemblySteps, AssemblyControllerEngagedUpdateSteersTheFocusRecordInIndex17) {
  Create();
  C().current() = 0;
  C().idle() = 0;
  Actor().index() = 17;
  struct Case {
    f64 time;
    u32 turns;
    u32 vector;  // the first argument of ComputeMotionVectorsA
  };
  const u32 direction = self + 1448;
  const Case cases[] = {{0.25, 1, 0}, {0.5, 0, direction}};
  for (const Case& k : cases) {
    animation_time = k.time;
    ClearLog();
    Method("game::AssemblyControllerEngagedUpdate");
    ASSERT_EQ(CallsOf("ComputeMotionVectorsB").size(), 1u);
    EXPECT_EQ(CallsOf("ComputeMotionVectorsC").size(), k.turns);
    const auto a = CallsOf("ComputeMotionVectorsA");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].words[0], actor + 944);
    if (k.vector != 0) {
      EXPECT_EQ(a[0].words[1], k.vector);
    }
    if (k.turns == 1) {
      EXPECT_EQ(CallsOf("ComputeMotionVectorsC")[0].words[1], direction);
      EXPECT_EQ(a[0].words[1], CallsOf("ComputeMotionVectorsC")[0].words[0]);
    }
  }
}

TEST_F(AssemblySteps, AssemblyControllerEngagedUpdateR3AndR4ActOnceAcrossFrames) {
  Create();
  PlaceFocus(-1136.0f, 123.0f, 60.0f);
  animation_time = 0.75;
  C().current() = 3;
  for (u32 frame = 0; frame < 3; ++frame) {
    C().idle() = 1;  // the slot byte alone holds the launch
    Method("game::AssemblyControllerEngagedUpdate");
  }
  EXPECT_EQ(CallsOf("ComponentRefSetMatrix").size(), 1u);
  EXPECT_EQ(Slot(AssemblyController::kSlotsC, 0).active(), 1);
  EXPECT_EQ(C().next_move(), 3u);
  EXPECT_EQ(C().c_launch_end(), time_ms + 4000);
  EXPECT_EQ(Cues(), std::vector<u32>{0x200001F});
  C().current() = 4;
  ClearLog();
  for (u32 frame = 0; frame < 3; ++frame) {
    C().idle() = 1;  // the stepping byte alone holds the start
    Method("game::AssemblyControllerEngagedUpdate");
  }
  EXPECT_EQ(CallsOf("ComponentRefDetach").size(), 1u);
  EXPECT_EQ(C().stepping(), 1);
  EXPECT_EQ(C().next_move(), 1u);
}

TEST_F(AssemblySteps, AssemblyStartSteppingSplitsTheWayIntoSteps) {
  Create();
  struct Case {
    f32 focus_x, focus_z;
    u32 count;
    f32 step_x, step_z;
  };
  // The home at (-1136, 123, -31) with its at row along z: the start lies 10 ahead.
  const Case cases[] = {
      {-1136.0f, -13.0f, 4, 0.0f, 2.0f},  // 8 away: four steps of 2
      {-1133.0f, -21.0f, 1, 3.0f, 0.0f},  // 3 away: one step
      {-1135.0f, -21.0f, 0, 0.0f, 0.0f},  // closer than a step: a zero vector
  };
  for (const Case& k : cases) {
    for (u32 i = 0; i < 12; ++i) C().home()[i] = i % 5 == 0 ? 1.0f : 0.0f;
    C().home()[12] = -1136.0f;
    C().home()[13] = 123.0f;
    C().home()[14] = -31.0f;
    C().stepping() = 0;
    C().idle() = 1;
    PlaceFocus(k.focus_x, 500.0f, k.focus_z);
    Method("game::AssemblyStartStepping");
    EXPECT_EQ(C().step_count(), k.count) << k.focus_x;
    EXPECT_EQ(C().step_vector()[0], k.step_x) << k.focus_x;
    EXPECT_EQ(C().step_vector()[1], 0.0f);
    EXPECT_EQ(C().step_vector()[2], k.step_z) << k.focus_x;
    EXPECT_EQ(C().stepping(), 1) << "active even without a step";
    EXPECT_EQ(C().idle(), 0u);
    EXPECT_EQ(C().steps_done(), 0);
  }
  // Stepped in part 3 toward the count, at most once per 30 ms.
  C().current() = 3;
  C().step_count() = 2;
  C().step_vector()[0] = 1.0f;
  C().step_time() = time_ms - 30;
  Method("game::AssemblyStepHome");
  EXPECT_EQ(C().steps_done(), 0) << "30 ms is not more than 30";
  SetTime(time_ms + 1);
  Method("game::AssemblyStepHome");
  Method("game::AssemblyStepHome");
  EXPECT_EQ(C().steps_done(), 1);
  EXPECT_EQ(C().home()[12], -1135.0f);
  EXPECT_EQ(C().step_time(), time_ms);
  // And back in part 4.
  C().current() = 4;
  SetTime(time_ms + 31);
  Method("game::AssemblyStepHome");
  EXPECT_EQ(C().steps_done(), 0);
  EXPECT_EQ(C().home()[12], -1136.0f);
}

TEST_F(AssemblySteps, AssemblyUpdateCinematicStepsThroughTheFraming) {
  Create();
  C().current() = 5;
  SetStep(4);
  animation_time = 1.5;  // at least the float 1.0, below 2.0
  SetShake(7);
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 4) << "held while a shake runs";
  SetShake(0);
  RemoveCamera();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 5);
  animation_time = 2.0;
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 5) << "no camera holds step 5";
  World().camera_holder() = camera;
  ClearLog();
  animation_time = 1.0;
  SetStep(4);
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 5) << "part 5 short of 2.0";
  // Step 4 into 5 in one call: the camera moved, then the scene framed.
  animation_time = 2.0;
  SetStep(4);
  ClearLog();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 6);
  EXPECT_EQ(env()[kAssemblyCinematicStamp], time_ms);
  const std::vector<std::string> framing = {
      "HandleGetAnimationTime", "CameraStep",        "CameraGetFrame",
      "CameraApplyValueB",      "CameraApplyValueA", "CameraControllerZoom",
      "ShotAllocate",           "ViewRecordB",       "ViewRecordA"};
  std::vector<std::string> names;
  for (const std::string& n : Names()) {
    if (n != "BoxFromPoints" && n != "HandleIsFlagSet") names.push_back(n);
  }
  EXPECT_EQ(names, framing);
  // Ka - f6, Kb - f7, Ka - f8 with the frame 0..8.
  EXPECT_EQ(CallsOf("CameraApplyValueB")[0].words[1], std::bit_cast<u32>(20.0f - 6.0f));
  EXPECT_EQ(CallsOf("CameraApplyValueA")[0].words[1], std::bit_cast<u32>(100.0f - 7.0f));
  EXPECT_EQ(CallsOf("CameraControllerZoom")[0].words[1], std::bit_cast<u32>(20.0f - 8.0f));
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0], (std::vector<f32>{-1180.0f, 125.0f, 12.0f, 90.0f, 60.0f, 80.0f, 60.0f}));

  // Out of part 5: 6 after 1001 ms, 7 after 2001 more, straight into 8.
  C().current() = 0;
  SetTime(time_ms + 1000);
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 6);
  SetTime(time_ms + 1);
  ClearLog();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 7);
  EXPECT_EQ(CallsOf("ScreenFadeStartMode1").size(), 0u);
  audio_answer = 1;
  SetTime(time_ms + 2001);
  ClearLog();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 8) << "the audio frame holds step 8";
  EXPECT_EQ(CallsOf("ScreenFadeStartMode1"),
            (std::vector<SceneCall>{{"ScreenFadeStartMode1", {1000, 0}}}));
  audio_answer = 0;
  Actor().marker() = 0xFFFF;
  ClearLog();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 9);
  EXPECT_EQ(Actor().marker(), 0);
  EXPECT_EQ(CallsOf("CopyTransformState"),
            (std::vector<SceneCall>{{"CopyTransformState", {actor, 52}}}));
  EXPECT_EQ(CallsOf("CameraApplyValueB")[0].words[1], std::bit_cast<u32>(5.0f - 6.0f));
  EXPECT_EQ(CallsOf("HandleSetFlag4").size(), 4u) << "the slots halted";
  EXPECT_EQ(C().idle(), 1u);

  // Step 9 waits for the finished rig and a camera; then the closing frame alone.
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 9);
  C().finished() = 1;
  RemoveCamera();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 9) << "no camera holds step 9";
  World().camera_holder() = camera;
  shot_refused = true;
  ClearLog();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 10) << "a refused shot record skips only the hand-over";
  EXPECT_EQ(CallsOf("ViewRecordA").size(), 0u);
  EXPECT_EQ(CallsOf("ViewRecordB").size(), 0u);
  EXPECT_EQ(Actor().marker(), 0xFFFF);
  EXPECT_EQ(env()[kAssemblyCinematicStamp], time_ms);
}

TEST_F(AssemblySteps, AssemblyUpdateCinematicRearmsWhenTheFocusRecordComesBack) {
  Create();
  C().next_move() = 2;
  C().current() = 2;
  C().moves() = 3;
  Slot(AssemblyController::kSlotsB, 0).active() = 1;
  C().c_step_length() = 0.7f;
  Actor().index() = 0;
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(C().rearm(), 1);
  Actor().index() = 25;
  ClearLog();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(C().rearm(), 0);
  EXPECT_EQ(C().next_move(), 1u);
  EXPECT_EQ(C().current(), 0u);
  EXPECT_EQ(Slot(AssemblyController::kSlotsB, 0).active(), 0);
  EXPECT_EQ(C().c_step_length(), 1.0f);
  std::vector<u32> released;
  for (const SceneCall& c : CallsOf("ComponentRefRelease")) released.push_back(c.words[0] - self);
  EXPECT_EQ(released, (std::vector<u32>{768, 864, 1296, 1200}));
  // Slots by move counter 3: 1 and 2 done, 3 the next.
  EXPECT_EQ(CallsOf("UpdateAudioState").size(), 2u);
  // After the fourth move: no re-arm, the byte cleared all the same.
  C().moves() = 4;
  C().next_move() = 2;
  C().rearm() = 1;
  ClearLog();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(C().rearm(), 0);
  EXPECT_EQ(C().next_move(), 2u);
  EXPECT_EQ(CallsOf("ComponentRefRelease").size(), 0u);
}

TEST_F(AssemblySteps, AssemblyEngageRunsItsPhasesAndWaitsMoreThan1000Ms) {
  Create();
  SetStep(1);
  env()[kAssemblyCinematicStamp] = 0;
  Actor().marker() = 5;
  audio_answer = 1;
  Method("game::AssemblyEngage");
  EXPECT_EQ(StepNow(), 2);
  EXPECT_EQ(Actor().marker(), 5) << "a set marker word stays";
  EXPECT_EQ(CallsOf("ScreenFadeStartMode1"),
            (std::vector<SceneCall>{{"ScreenFadeStartMode1", {500, 0}}}));
  EXPECT_EQ(CallsOf("CameraStep").size(), 0u);
  audio_answer = 0;
  ClearLog();
  Method("game::AssemblyEngage");
  EXPECT_EQ(StepNow(), 3);
  EXPECT_EQ(env()[kAssemblyCinematicStamp], time_ms);
  EXPECT_EQ(Names(), (std::vector<std::string>{"AudioFrameAndClock", "ApplyFlagGroupB",
                                               "CameraStep", "CameraGetFrame", "CameraApplyValueB",
                                               "CameraApplyValueA", "CameraControllerZoom"}));
  EXPECT_EQ(CallsOf("CameraControllerZoom")[0].words[1], std::bit_cast<u32>(50.0f - 8.0f));
  SetTime(time_ms + 1000);
  Method("game::AssemblyEngage");
  EXPECT_EQ(StepNow(), 3) << "1000 ms is not more than 1000";
  SetTime(time_ms + 1);
  Method("game::AssemblyEngage");
  EXPECT_EQ(StepNow(), 4);
  EXPECT_EQ(C().next_move(), 1u);
  EXPECT_EQ(C().current(), 5u);
  EXPECT_TRUE(Shown(PartHandle(5)));
  EXPECT_FALSE(Shown(0x2000420)) << "the high area's object out of the world";
  EXPECT_EQ(env().Load<u32>(high_area + 224), 0u);
  ClearLog();
  Method("game::AssemblyEngage");
  EXPECT_TRUE(log.empty()) << "nothing once engaged";
}

TEST_F(AssemblySteps, AssemblySelectPartShowsOnePartAndRunsItsStep) {
  Create();
  struct Case {
    u32 part;
    std::vector<u32> cues;
    u32 audio;  // 0: none
    bool placed;
  };
  const Case cases[] = {{0, {}, 0, true},          {1, {0x2000023}, 0, true},
                        {2, {0x2000024}, 0, true}, {3, {0x2000022}, 0, false},
                        {4, {}, 13, false},        {5, {}, 0, false},
                        {7, {}, 0, false}};
  for (const Case& k : cases) {
    ClearLog();
    Method("game::AssemblySelectPart", k.part);
    EXPECT_EQ(C().current(), k.part);
    for (u32 part = 0; part < 8; ++part) EXPECT_EQ(Shown(PartHandle(part)), part == k.part);
    EXPECT_EQ(Cues(), k.cues) << k.part;
    EXPECT_EQ(CallsOf("UpdateAudioState").size(), k.audio != 0 ? 1u : 0u) << k.part;
    EXPECT_EQ(CallsOf("ComponentRefSetPosition").size(), k.placed ? 1u : 0u) << k.part;
    EXPECT_EQ(CallsOf("HandleStopAnimation"),
              (std::vector<SceneCall>{{"HandleStopAnimation", {table, PartHandle(k.part)}}}));
  }
  Method("game::AssemblySelectPart", 0);
  EXPECT_EQ(C().next_time(), time_ms + 2000);
}

TEST_F(AssemblySteps, AssemblyLaunchSectionBUsesUpTheMovesLaunches) {
  Create();
  PlaceFocus(-1136.0f, 138.0f, 100.0f);
  struct Case {
    u32 moves;
    u32 launches_before;
    u32 launches_after;
    u32 next;
  };
  const Case cases[] = {{0, 0, 0, 2}, {1, 0, 1, 1}, {1, 1, 0, 2}, {4, 8, 0, 2}};
  for (const Case& k : cases) {
    C().moves() = k.moves;
    C().b_launches() = k.launches_before;
    C().next_move() = 1;
    C().idle() = 1;
    Slot(AssemblyController::kSlotsB, 0).active() = 0;
    ClearLog();
    Method("game::AssemblyLaunchSectionB");
    EXPECT_EQ(C().b_launches(), k.launches_after) << k.moves << " " << k.launches_before;
    EXPECT_EQ(C().next_move(), k.next) << k.moves << " " << k.launches_before;
    EXPECT_EQ(Slot(AssemblyController::kSlotsB, 0).active(), 1);
    EXPECT_EQ(C().idle(), 0u);
    EXPECT_EQ(Cues(), std::vector<u32>{0x200001D});
  }
  EXPECT_TRUE(Shown(PartHandle(8)));
  EXPECT_EQ(C().b_values()[2], 1.0f);
  EXPECT_EQ(C().b_step_time(), time_ms);
  // Twice the growth divisor over the velocity's length.
  const f32 v[3] = {C().b_velocity()[0], C().b_velocity()[1], C().b_velocity()[2]};
  EXPECT_FLOAT_EQ(C().b_growth(), std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) / 2.0f);
  ClearLog();
  C().idle() = 1;
  Method("game::AssemblyLaunchSectionB");
  EXPECT_TRUE(log.empty()) << "slot 0 already flies";
}

TEST_F(AssemblySteps, AssemblyUpdateSectionBStepsAndLandsExactlyAtZero) {
  Create();
  const AssemblySlot flying = Slot(AssemblyController::kSlotsB, 0);
  flying.active() = 1;
  C().b_steps() = 2;
  C().b_velocity()[0] = 1.0f;
  C().b_growth() = 0.5f;
  C().b_step_time() = time_ms;
  const Env g = env();
  const f32 x0 = g.Load<f32>(flying.Address() + AssemblySlot::kPosition);
  PlaceFocus(1000.0f, 0.0f, 1000.0f);
  Method("game::AssemblyUpdateSectionB");
  EXPECT_EQ(CallsOf("HandleSetScale").size(), 0u) << "no step inside 30 ms";
  EXPECT_EQ(CallsOf("HandleSetModelPosition").size(), 1u) << "placed all the same";
  SetTime(time_ms + 31);
  Method("game::AssemblyUpdateSectionB");
  Method("game::AssemblyUpdateSectionB");
  EXPECT_EQ(C().b_steps(), 1u) << "one step a call";
  EXPECT_EQ(g.Load<f32>(flying.Address() + AssemblySlot::kPosition), x0 + 1.0f);
  EXPECT_EQ(C().b_values()[2], 1.5f);
  SetTime(time_ms + 31);
  ClearLog();
  Method("game::AssemblyUpdateSectionB");
  EXPECT_EQ(C().b_steps(), 0u);
  EXPECT_EQ(flying.active(), 0);
  const AssemblySlot landed = Slot(AssemblyController::kSlotsB, 1);
  EXPECT_EQ(landed.active(), 1);
  EXPECT_TRUE(Shown(PartHandle(9)));
  EXPECT_FALSE(Shown(PartHandle(8)));
  EXPECT_EQ(Cues(), std::vector<u32>{0x200001C});
  std::vector<std::string> tail;
  for (const std::string& n : Names()) {
    if (n == "HandleSetInWorld" || n == "HandleSetModelPosition") tail.push_back(n);
  }
  // Slot 1 shown, slot 0 hidden, then the model placed in the frame of the impact.
  EXPECT_EQ(tail, (std::vector<std::string>{"HandleSetInWorld", "HandleSetInWorld",
                                            "HandleSetModelPosition"}));
  for (u32 i = 0; i < 16; ++i) {
    EXPECT_EQ(g.Load<u32>(landed.Address() + 16 + 4 * i),
              g.Load<u32>(flying.Address() + 16 + 4 * i));
  }
  // Slot 1 ends with its clip.
  ended = {PartHandle(9)};
  ClearLog();
  Method("game::AssemblyUpdateSectionB");
  EXPECT_EQ(landed.active(), 0);
  EXPECT_EQ(CallsOf("ComponentRefDetach").size(), 2u);
}

TEST_F(AssemblySteps, AssemblySetSlotActsOnlyInRange) {
  Create();
  ClearLog();
  Method2("game::AssemblySetSlot", 4, 1);
  Method2("game::AssemblySetSlot", 0, 3);
  Method2("game::AssemblySetSlot", 0, static_cast<u32>(-3));
  EXPECT_TRUE(log.empty());
  // States 1 and 2 work on the shared object whatever the slot.
  Method2("game::AssemblySetSlot", 3, 2);
  for (const SceneCall& c : log) {
    if (c.name.starts_with("Handle")) {
      EXPECT_EQ(c.words[1], kSharedSlotObject) << c.name;
    }
  }
  EXPECT_EQ(CallsOf("HandleSetTimedMode").size(), 2u);
  EXPECT_EQ(Cues(), std::vector<u32>{0x200001B});
  // State -1 lights slot 1's lamp, -2 turns it off; state 0 closes its gate.
  struct Case {
    u32 state;
    u32 node_a;
    u32 node_b;
    bool lamp;
    u32 tree;
  };
  const Case cases[] = {{static_cast<u32>(-1), 1, 0, true, 0x1000007},
                        {static_cast<u32>(-2), 1, 0, true, 0x1000005},
                        {0, 0, 1, false, 0}};
  for (const Case& k : cases) {
    ClearLog();
    Method2("game::AssemblySetSlot", 1, k.state);
    const Env g = env();
    EXPECT_EQ(g.Load<u32>(slot_a[1] + 224), k.node_a);
    EXPECT_EQ(g.Load<u32>(slot_b[1] + 224), k.node_b);
    EXPECT_EQ(Shown(kLamps[1]), k.lamp);
    EXPECT_EQ(Shown(0x2000401), !k.lamp);
    EXPECT_TRUE(Shown(kGates[1]));
    EXPECT_EQ(CallsOf("HandleSetChannel").size(), k.tree == 0x1000007 ? 1u : 0u);
    const auto tree = CallsOf("HandleModelTreeForAllParts");
    if (k.tree != 0) {
      ASSERT_EQ(tree.size(), 1u);
      EXPECT_EQ(tree[0].words, (std::vector<u32>{World().model_trees(), kLamps[1], k.tree}));
    } else {
      EXPECT_TRUE(tree.empty());
    }
  }
}

TEST_F(AssemblySteps, AssemblySetSlotsByMode) {
  Create();
  std::vector<std::pair<u32, u32>> calls;
  Fake<void(u32, u32, u32), kThis> set(sym::game::AssemblySetSlot.address,
                                       [&](Env&, u32, u32 i, u32 s) {
                                         calls.push_back({i, s});
                                       });
  const u32 m2 = static_cast<u32>(-2);
  struct Case {
    u32 mode;
    u32 moves;
    std::vector<std::pair<u32, u32>> calls;
  };
  const Case cases[] = {
      {0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {1, 0, {{0, 1}, {1, 0}, {2, 0}, {3, 0}}},
      {2, 0, {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {0, m2}}},
      {3, 2, {{1, 2}, {2, 1}, {3, 0}}},
      {3, 0, {{1, 0}, {2, 0}, {3, 0}}},
      {4, 0, {}},
  };
  for (const Case& k : cases) {
    calls.clear();
    C().moves() = k.moves;
    Method("game::AssemblySetSlots", k.mode);
    EXPECT_EQ(calls, k.calls) << k.mode << " " << k.moves;
  }
}

TEST_F(AssemblySteps, AssemblyAfterStepHitsTheFocusRecordBySelector) {
  Create();
  const Env g = env();
  // Section B's slot 0 at x 10, z 20; the reach G is 2.0.
  g.Store<f32>(self + 640, 10.0f);
  g.Store<f32>(self + 648, 20.0f);
  struct Case {
    u32 selector;
    f32 x, z;
    bool box_hit;
    u32 mode;  // the word 0x32FE28
    u32 hit;
    u32 action;  // 0: none
  };
  const Case cases[] = {
      {1, 11.9f, 21.9f, false, 0, 1, 20}, {1, 12.0f, 20.0f, false, 0, 0, 0},
      {1, 10.0f, 18.0f, false, 0, 0, 0},  {1, 10.0f, 20.0f, false, 2, 1, 0},
      {2, 0.0f, 0.0f, true, 0, 1, 24},    {2, 0.0f, 0.0f, false, 0, 0, 0},
      {3, 0.0f, 0.0f, true, 0, 1, 26},    {4, 0.0f, 0.0f, true, 0, 1, 26},
      {5, 10.0f, 20.0f, true, 0, 0, 0},
  };
  for (const Case& k : cases) {
    PlaceFocus(k.x, 7.0f, k.z);
    Actor().flags() = 4;
    g.Store<u32>(0x32FE28, k.mode);
    box_hit = k.box_hit;
    ClearLog();
    EXPECT_EQ(Ask("game::AssemblyAfterStep", k.selector), k.hit) << k.selector << " " << k.x;
    const auto actions = CallsOf("ApplyObjectAction");
    if (k.action != 0) {
      ASSERT_EQ(actions.size(), 1u) << k.selector;
      EXPECT_EQ(actions[0].words, (std::vector<u32>{actor, k.action}));
      EXPECT_EQ(Actor().flags(), 1u);
      EXPECT_EQ(g.Load<f32>(actor + 256), k.x);
      EXPECT_EQ(g.Load<f32>(actor + 136), k.z);
    } else {
      EXPECT_TRUE(actions.empty()) << k.selector << " " << k.x;
      EXPECT_EQ(Actor().flags(), 4u);
    }
  }
  // In the attack window: 1 and nothing else.
  Actor().marker() = -1;
  ClearLog();
  EXPECT_EQ(Ask("game::AssemblyAfterStep", 5), 1u);
  EXPECT_TRUE(log.empty());
}

TEST_F(AssemblySteps, AssemblyUpdateSlotFlagsMarksTheSlotTheCurrentPartTouches) {
  Create();
  box_hit = true;
  C().moves() = 2;
  C().current() = 3;
  ClearLog();
  Method("game::AssemblyUpdateSlotFlags");
  EXPECT_EQ(C().slot_flags()[2], 1);
  EXPECT_EQ(C().moves(), 3u);
  // The slot box: slot 2's first node, its y1 raised by G.
  const auto boxes = CallsOf("ChildGetBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].words[1], kNodeAIds[2]);
  const auto refresh = CallsOf("HandleRefreshNode");
  ASSERT_EQ(refresh.size(), 1u);
  EXPECT_EQ(refresh[0].words[1], PartHandle(3));
  EXPECT_EQ(refresh[0].words[2], 11u);
  const auto tests = CallsOf("TriangleBoxTest");
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_EQ(env().Load<f32>(tests[0].words[0] + 4), 4.0f);
  EXPECT_EQ(env().Load<f32>(tests[0].words[0]), 2.0f);
  Method("game::AssemblyUpdateSlotFlags");
  EXPECT_EQ(C().slot_flags()[3], 1);
  EXPECT_EQ(C().moves(), 4u) << "the last slot";
  ClearLog();
  Method("game::AssemblyUpdateSlotFlags");
  EXPECT_TRUE(log.empty()) << "past the last slot";
  // A done slot is not tested again.
  C().moves() = 1;
  C().slot_flags()[1] = 1;
  Method("game::AssemblyUpdateSlotFlags");
  EXPECT_TRUE(log.empty());
}

TEST_F(AssemblySteps, AssemblyHitTestsWithUnsetBoxesHitNothing) {
  Create();
  box_hit = true;
  struct Case {
    bool node;
    u32 missing;
  };
  const Case cases[] = {{false, 0}, {true, kNodeAIds[0]}};
  for (const Case& k : cases) {
    node_box = k.node;
    missing_child = k.missing;
    C().moves() = 0;
    C().slot_flags()[0] = 0;
    ClearLog();
    Method("game::AssemblyUpdateSlotFlags");
    EXPECT_EQ(C().moves(), 0u);
    EXPECT_EQ(CallsOf("TriangleBoxTest").size(), 0u);
    if (!k.node) {
      EXPECT_EQ(Ask("game::AssemblyAfterStep", 3), 0u);
      EXPECT_EQ(CallsOf("ApplyObjectAction").size(), 0u);
    }
  }
  // A slot without its children: the nodes' words skipped, the handles' commands sent.
  Fake<u32(u32, u32), kThis> none(sym::game::ChildListFindById.address,
                                  [](Env&, u32, u32) { return 0u; });
  ClearLog();
  Method2("game::AssemblySetSlot", 0, 0);
  EXPECT_EQ(CallsOf("HandleSetTimedMode").size(), 1u);
  Method("game::AssemblyBeginMoves");
  EXPECT_EQ(C().next_move(), 1u);
  EXPECT_EQ(C().current(), 5u);
}

TEST_F(AssemblySteps, AssemblyUpdateSectionCFliesOnceEvery30MsAndLands) {
  Create();
  const Env g = env();
  PlaceFocus(-1136.0f, 500.0f, 400.0f);
  C().idle() = 1;
  Method("game::AssemblyLaunchSectionC");
  const AssemblySlot flying = Slot(AssemblyController::kSlotsC, 0);
  ASSERT_EQ(flying.active(), 1);
  const u32 position = flying.Address() + AssemblySlot::kPosition;
  C().c_steps() = 3;
  C().c_velocity()[0] = 0.0f;
  C().c_velocity()[1] = -40.0f;
  C().c_velocity()[2] = 1.0f;
  g.Store<f32>(position + 4, 130.0f);
  ClearLog();
  Method("game::AssemblyUpdateSectionC");
  EXPECT_EQ(CallsOf("ComponentRefShiftTo").size(), 0u) << "not more than 30 ms yet";
  EXPECT_EQ(CallsOf("UpdateSoundSource").size(), 1u);
  EXPECT_EQ(CallsOf("HandleSetMatrix").size(), 1u);
  SetTime(time_ms + 31);
  ClearLog();
  Method("game::AssemblyUpdateSectionC");
  Method("game::AssemblyUpdateSectionC");
  EXPECT_EQ(CallsOf("ComponentRefShiftTo").size(), 1u) << "one step a call";
  EXPECT_EQ(g.Load<f32>(position + 4), 125.0f) << "below the floor 100: back to 125";
  EXPECT_GT(C().c_steps(), 100u) << "re-planned toward the focus record";
  EXPECT_EQ(C().c_step_length(), 0.7f);
  // Past the re-aim time the flight keeps its velocity and lands when the count runs out.
  SetTime(time_ms + 4000);
  C().c_steps() = 1;
  ClearLog();
  Method("game::AssemblyUpdateSectionC");
  EXPECT_EQ(flying.active(), 0);
  EXPECT_EQ(Slot(AssemblyController::kSlotsC, 1).active(), 1);
  EXPECT_EQ(Cues(), std::vector<u32>{0x200001E});
  EXPECT_EQ(g.Load<u32>(kAssemblySound), 0xFFFFFFFFu);
  EXPECT_EQ(CallsOf("ComponentRefDetach").size(), 1u);
  // The flying slot hitting the focus record lands at once.
  Slot(AssemblyController::kSlotsC, 1).active() = 0;
  flying.active() = 1;
  box_hit = true;
  ClearLog();
  Method("game::AssemblyUpdateSectionC");
  EXPECT_EQ(flying.active(), 0);
  EXPECT_EQ(CallsOf("ComponentRefShiftTo").size(), 0u);
  EXPECT_EQ(CallsOf("ApplyObjectAction").size(), 1u);
}

// The level's run: the focus record climbs, the rig engages, part 5 plays and ends, the rig
// idles in part 0 and, its next move 2, plays part 2, whose clip launches section B.
TEST_F(AssemblySteps, AssemblyControllerFrameScriptedRunEngagesAndLaunchesSectionB) {
  Create();
  SetStep(1);
  env()[kAssemblyCinematicStamp] = 0;
  PlaceFocus(-1136.0f, 150.0f, 200.0f);
  const auto frame = [&](u32 ms) {
    SetTime(time_ms + ms);
    CallCdecl<void>(sym::game::AssemblyControllerFrame.address);
  };
  frame(0);
  EXPECT_EQ(StepNow(), 3);
  EXPECT_EQ(C().next_move(), 0u);
  std::vector<std::string> order;
  for (const std::string& n : Names()) {
    if (n == "ScreenFadeStartMode1" || n == "UpdateAudioState" || n == "AudioFrameAndClock" ||
        n.starts_with("Camera") || n == "ApplyFlagGroupB")
      order.push_back(n);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"ScreenFadeStartMode1", "UpdateAudioState",
                                             "AudioFrameAndClock", "ApplyFlagGroupB", "CameraStep",
                                             "CameraGetFrame", "CameraApplyValueB",
                                             "CameraApplyValueA", "CameraControllerZoom"}));
  frame(1001);
  EXPECT_EQ(StepNow(), 4);
  EXPECT_EQ(C().next_move(), 1u);
  EXPECT_EQ(C().current(), 5u);
  EXPECT_TRUE(Shown(PartHandle(5)));
  // Part 5 ends: part 0; an earlier move's last launch has left the next move 2.
  ended = {PartHandle(5)};
  frame(10);
  EXPECT_EQ(C().current(), 0u);
  C().next_move() = 2;
  ended = {PartHandle(0)};
  frame(2000);
  EXPECT_EQ(C().current(), 2u);
  EXPECT_TRUE(Shown(PartHandle(2)));
  ended.clear();
  animation_time = 0.6;
  ClearLog();
  frame(10);
  EXPECT_EQ(Slot(AssemblyController::kSlotsB, 0).active(), 0) << "short of two thirds";
  animation_time = 0.67;
  frame(10);
  EXPECT_EQ(Slot(AssemblyController::kSlotsB, 0).active(), 1);
  EXPECT_TRUE(Shown(PartHandle(8)));
  EXPECT_EQ(Cues(), std::vector<u32>{0x200001D});
  EXPECT_EQ(C().next_move(), 2u);
  // The flight steps once a frame until it lands.
  const u32 steps = C().b_steps();
  ASSERT_GT(steps, 0u);
  for (u32 i = 0; i < steps; ++i) frame(31);
  EXPECT_EQ(Slot(AssemblyController::kSlotsB, 0).active(), 0);
  EXPECT_EQ(Slot(AssemblyController::kSlotsB, 1).active(), 1);
  EXPECT_TRUE(Shown(PartHandle(9)));
}

}  // namespace
}  // namespace qv::game
