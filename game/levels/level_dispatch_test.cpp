// The level dispatchers over planted tables: every label once with its argument pushed or
// not, a stray word, the levels outside 1 to 33 and the update latch; the inline update
// handler both ways and without its node or mover; the routines with a body.

#include "game/levels/level_dispatch.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/levels/image_data.h"
#include "game/levels/testing/levels_fixture.h"
#include "game/shell/shell.h"
#include "game/testing/guest_throw.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game::level_dispatch_test {
namespace {

using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// An arbitrary, easily recognised word. Finding it in a callee's log entry shows that the
// dispatcher passed its own argument on.
constexpr u32 kArgument = 0xA5A5;

// A label's callee, and whether the dispatcher pushes its argument for it.
struct Callee {
  u32 label;
  u32 entry;  // 0: the label calls nothing
  bool argument;
};

// Describes one dispatcher for the loops below. The order of the callees matters: position i is
// planted as table word i, so it is also the byte value that selects that callee.
struct Dispatcher {
  const char* name;
  u32 entry;
  u32 bytes;
  u32 table;
  std::vector<Callee> callees;
};

// The expected label and callee pairs, written out apart from the dispatcher's own arrays, so a
// swapped or shifted handler there disagrees with this list. A handler added to the dispatcher
// needs its row here at the same position.
std::vector<Dispatcher> Dispatchers() {
  return {
      {"DispatchLevelCreate",
       sym::game::DispatchLevelCreate.address,
       kLevelCreateBytes,
       kLevelCreateTable,
       {{0xACFC5, sym::game::LevelCreateStepA.address, true},
        {0xACFD6, sym::game::LevelCreateStepB.address, true},
        {0xACFE7, sym::game::LevelCreateStepC.address, true},
        {0xACFF8, sym::game::LevelCreateStepD.address, false},
        {0xACFFF, sym::game::RaiseCreateFlag.address, true},
        {0xAD00D, sym::game::EmptyLevelHookA.address, true},
        {0xAD01B, sym::game::EmptyLevelHookB.address, true},
        {0xAD029, sym::game::EmptyLevelHookC.address, true},
        {0xAD037, sym::game::LevelCreateStepE.address, true},
        {0xAD045, sym::game::LevelCreateStepF.address, true},
        {0xAD053, sym::game::EmptyLevelHookD.address, true},
        {0xAD061, sym::game::EmptyLevelHookE.address, true},
        {0xAD06F, sym::game::RecreateFrontEndObject.address, true},
        {0xAD07B, 0, false}}},
      {"DispatchLevelStart",
       sym::game::DispatchLevelStart.address,
       kLevelStartBytes,
       kLevelStartTable,
       {{0xAD165, sym::game::StartCreateOptionsObject.address, true},
        {0xAD176, sym::game::EmptyLevelHookF.address, true},
        {0xAD187, sym::game::LevelStartStepA.address, true},
        {0xAD198, sym::game::LevelScriptStart.address, false},
        {0xAD1A2, sym::game::FindLevelSwitches.address, false},
        {0xAD1AC, sym::game::GlobalManagerCreate.address, false},
        {0xAD1B6, sym::game::LevelStartStepE.address, true},
        {0xAD1C4, sym::game::LevelOptionsObjectStart.address, true},
        {0xAD1D2, sym::game::LevelStartStepG.address, true},
        {0xAD1E0, sym::game::AngleSlotRecordCreate.address, true},
        {0xAD1EE, sym::game::EmptyLevelHookG.address, true},
        {0xAD1FC, sym::game::LevelStartStepI.address, true},
        {0xAD20A, sym::game::RaiseStartFlag.address, true},
        {0xAD218, sym::game::CreateStageActor.address, true},
        {0xAD226, sym::game::LevelStartStepH.address, true},
        {0xAD234, sym::game::LevelStartStepJ.address, true},
        {0xAD240, 0, false}}},
      {"DispatchLevelUpdate",
       sym::game::DispatchLevelUpdate.address,
       kLevelUpdateBytes,
       kLevelUpdateTable,
       {{0xAD358, sym::game::PostRequestsFromBits.address, true},
        {0xAD369, sym::game::EmptyLevelHookH.address, true},
        {0xAD37A, sym::game::LevelUpdateStepA.address, true},
        {0xAD38B, sym::game::LevelPanelStep.address, false},
        {0xAD395, sym::game::UpdateTypeSwitches.address, false},
        {0xAD39F, sym::game::LevelDepthStep.address, false},
        {0xAD3A9, sym::game::BoxSoundTrigger.address, true},  // the inline handler's last call
        {0xAD42D, sym::game::LevelUpdateStepD.address, true},
        {0xAD43B, sym::game::LevelUpdateStepE.address, true},
        {0xAD449, sym::game::LevelUpdateStepF.address, true},
        {0xAD457, sym::game::AngleSlotRecordRunCurrent.address, false},
        {0xAD465, sym::game::LevelUpdateStepH.address, true},
        {0xAD473, sym::game::LevelUpdateStepI.address, true},
        {0xAD481, sym::game::ActorFaceMoveDirection.address, false},
        {0xAD48F, sym::game::StageActorFrameHook.address, true},
        {0xAD49D, sym::game::LevelUpdateStepL.address, true},
        {0xAD4AB, sym::game::UpdateHubLevel.address, true},
        {0xAD4B7, 0, false}}},
      {"DispatchLevelDraw",
       sym::game::DispatchLevelDraw.address,
       kLevelDrawBytes,
       kLevelDrawTable,
       {{0xAD5E5, sym::game::LevelDrawStepA.address, true},
        {0xAD5F6, sym::game::EmptyLevelHookI.address, true},
        {0xAD607, sym::game::LevelDrawStepB.address, true},
        {0xAD618, sym::game::LevelPanelApplyOptions.address, false},
        {0xAD622, sym::game::EmptyLevelHookJ.address, false},
        {0xAD629, sym::game::LevelDrawStepD.address, true},
        {0xAD637, sym::game::EmptyLevelHookK.address, true},
        {0xAD645, sym::game::LevelDrawStepE.address, true},
        {0xAD653, sym::game::LevelDrawNoEffect.address, true},
        {0xAD661, sym::game::LevelDrawStepF.address, true},
        {0xAD66F, sym::game::LevelDrawStepG.address, true},
        {0xAD67D, sym::game::StageActorCellSoundHook.address, true},
        {0xAD68B, sym::game::EmptyLevelHookL.address, true},
        {0xAD699, sym::game::DrawSelectedEntryPanel.address, false},
        {0xAD6A5, 0, false}}},
  };
}

// Replaces every callee in the list with a logging fake, so a dispatch shows as one log entry and
// no level routine really runs.
class LevelDispatchTest : public testing::LevelsFixture {
 protected:
  void SetUp() override {
    LevelsFixture::SetUp();
    FakeBatch batch(*this);
    // The fakes are installed from the same list the tests walk, so a callee added there is faked
    // without further work here.
    for (const Dispatcher& d : Dispatchers()) {
      for (const Callee& c : d.callees) {
        // An entry of 0 marks the label that calls nothing, so there is no address to replace.
        if (c.entry == 0) continue;
        // This callee is stdcall and removes its own argument from the stack. A cdecl fake would
        // leave the argument there, so it gets its own signature.
        if (c.entry == sym::game::AngleSlotRecordCreate.address) {
          Logged<Convention::kStdcall, u32, u32>(c.entry, [](Env&, u32) { return 0u; });
        } else if (c.argument) {
          // The fake's signature must match whether an argument is pushed, because the logged
          // words are compared with the expected list.
          Heard<kPlain, u32>(c.entry);
        } else {
          Heard<kPlain>(c.entry);
        }
      }
    }
    // The inline handler's latch is held, so that only its last call is heard.
    Heard<kThis, u32>(sym::game::StartActorFade.address);
  }
  void SetLevel(u32 level) { env().Store<u32>(kCurrentLevelNumber, level); }
};

TEST_F(LevelDispatchTest, DispatchersReachEveryLabelOnceWithTheirArgumentOrWithout) {
  Env g = env();
  for (const Dispatcher& d : Dispatchers()) {
    std::vector<u32> labels;
    for (const Callee& c : d.callees) labels.push_back(c.label);
    const u32 stray = PlantCases(d.table, labels);
    // Level 11 is the one level whose update leaves the latch alone. At any other level the latch
    // set in the loop would be cleared and the inline handler would go on to its node lookup.
    SetLevel(11);
    for (u32 i = 0; i < d.callees.size(); ++i) {
      const Callee& c = d.callees[i];
      g[kInlineUpdateLatch] = 1;
      // Level 11 has index 10, so this byte decides its case. With i = 3 in the create table, the
      // lookup reads word 3, 0xACFF8, and LevelCreateStepD should be heard without an argument.
      g.Store<u8>(d.bytes + 10, static_cast<u8>(i));
      ClearLog();
      CallCdecl<void>(d.entry, kArgument);
      std::vector<SceneCall> expected;
      // For the label without a callee the expected list stays empty, so the comparison also
      // proves that nothing was called.
      if (c.entry != 0) {
        expected.push_back({testing::RowLogName(c.entry),
                            c.argument ? std::vector<u32>{kArgument} : std::vector<u32>{}});
      }
      EXPECT_EQ(log, expected) << d.name << " label " << std::hex << c.label;
    }
    // Selects the planted word that is no label. Exactly one call is expected, to that word
    // itself, which shows that no handler runs after it.
    g.Store<u8>(d.bytes + 10, static_cast<u8>(stray));
    ClearLog();
    CallCdecl<void>(d.entry, kArgument);
    EXPECT_EQ(log, (std::vector<SceneCall>{{"stray", {}}})) << d.name;
  }
}

TEST_F(LevelDispatchTest, DispatchersSelectNothingOutsideLevelsOneTo33) {
  Env g = env();
  for (const Dispatcher& d : Dispatchers()) {
    std::vector<u32> labels;
    for (const Callee& c : d.callees) labels.push_back(c.label);
    PlantCases(d.table, labels);
    // Bytes 0 and 32 belong to levels 1 and 33, the two ends of the range. Both select case 2, so
    // the third callee is expected at either end.
    g.Store<u8>(d.bytes, 2);
    g.Store<u8>(d.bytes + 32, 2);
    const std::string third = testing::RowLogName(d.callees[2].entry);
    // Level 0 becomes index 0xFFFFFFFF, level 34 index 33 and level 0xFFFFFFFF index 0xFFFFFFFE;
    // all three are above 32 and must be turned away.
    for (const auto& [level, heard] :
         {std::pair{0u, false}, std::pair{1u, true}, std::pair{33u, true}, std::pair{34u, false},
          std::pair{0xFFFFFFFFu, false}}) {
      SetLevel(level);
      ClearLog();
      CallCdecl<void>(d.entry, kArgument);
      EXPECT_EQ(log.size(), heard ? 1u : 0u) << d.name << " level " << level;
      if (heard && !log.empty()) {
        EXPECT_EQ(log[0].name, third);
      }
    }
  }
}

TEST_F(LevelDispatchTest, DispatchLevelUpdateClearsTheLatchUnlessTheLevelIs11) {
  Env g = env();
  for (const auto& [level, kept] :
       {std::pair{0u, false}, std::pair{34u, false}, std::pair{12u, false}, std::pair{11u, true}}) {
    SetLevel(level);
    g.Store<u8>(kLevelUpdateBytes + level - 1, 0);
    // Word 0 is given the label that calls nothing, so the latch seen afterwards is the work of
    // the dispatcher alone.
    g.Store<u32>(kLevelUpdateTable, 0xAD4B7);
    g[kInlineUpdateLatch] = 1;
    CallCdecl<void>(sym::game::DispatchLevelUpdate.address, kArgument);
    EXPECT_EQ(g[kInlineUpdateLatch], kept ? 1u : 0u) << level;
  }
}

// The fade node's mover runs on a path of length 10 scaled by 0.5.
class InlineUpdateTest : public LevelDispatchTest {
 protected:
  // Builds a scene in which the inline handler can run to its end: level 11 selects byte 6, byte 6
  // selects 0xAD3A9, and the fade node exists with a mover on a path.
  void SetUp() override {
    LevelDispatchTest::SetUp();
    FakeBatch batch(*this);
    Env g = env();
    // The level has to be 11 here, or each update would clear the latch before the handler and the
    // fade could start again.
    SetLevel(11);
    g.Store<u8>(kLevelUpdateBytes + 10, 6);
    // Seven words are enough, because only word 6, the inline handler's label, is selected in
    // these tests.
    PlantJumpTableAt(kLevelUpdateTable,
                     {0xAD358, 0xAD369, 0xAD37A, 0xAD38B, 0xAD395, 0xAD39F, 0xAD3A9});
    PlantF64At(kPvsMergeRatioBelow, 0.5);
    World().path_list() = Guest<EntryList>{Allocate(48)};
    Logged<kThis, f64, u32, u32>(sym::game::EntryGetFloats.address,
                                 [](Env&, u32, u32) { return 10.0; });
    // The id is the one the handler searches for. The node's word at 212 then leads to its mover,
    // which the tests change or clear.
    node = AddChild(0x4000258, 0x2000300);
    mover = env().Load<u32>(node + 212);
    // The mover's first word is its path id. The same number is expected back as the second
    // argument of EntryGetFloats.
    g.Store<u32>(mover, 0x8000004);
  }
  // Updates once with the given mover time and a clear latch. To see the latched behaviour, a test
  // must dispatch directly, because calling this again would clear the latch.
  void Run(f32 time) {
    env().Store<f32>(mover + 28, time);
    env()[kInlineUpdateLatch] = 0;
    ClearLog();
    CallCdecl<void>(sym::game::DispatchLevelUpdate.address, kArgument);
  }
  u32 node = 0;
  u32 mover = 0;
};

TEST_F(InlineUpdateTest, DispatchLevelUpdateInlineHandlerFadesOncePastTheScaledLength) {
  // The scaled length is 10 * 0.5 = 5, so a time of 6 is past it.
  Run(6.0f);
  EXPECT_EQ(log, (std::vector<SceneCall>{
                     {"ChildListFindById", {child_owner, 0x4000258}},
                     {"EntryGetFloats", {World().path_list().Get().address, 0x8000004}},
                     {"StartActorFade", {actor}},
                     {"BoxSoundTrigger", {kArgument}}}));
  EXPECT_EQ(env()[kInlineUpdateLatch], 1u);
  // Dispatched without Run, so the latch set by the first update still holds. The node lookup
  // disappears from the log along with the fade.
  ClearLog();
  CallCdecl<void>(sym::game::DispatchLevelUpdate.address, kArgument);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"BoxSoundTrigger", {kArgument}}})) << "latched";

  Run(5.0f);
  EXPECT_EQ(CallsOf("StartActorFade").size(), 0u) << "5 is not below 5";
  EXPECT_EQ(CallsOf("BoxSoundTrigger").size(), 1u);
  EXPECT_EQ(env()[kInlineUpdateLatch], 0u);
}

TEST_F(InlineUpdateTest, DispatchLevelUpdateInlineHandlerWithoutNodeOrMoverStillSteps) {
  // The node is still found but has no mover, so the path length is never asked for.
  env().Store<u32>(node + 212, 0);
  Run(6.0f);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ChildListFindById", {child_owner, 0x4000258}},
                                         {"BoxSoundTrigger", {kArgument}}}));
  {
    // The lookup now finds nothing at all. The log is the same as without a mover, so both gaps
    // end the fade test at the same point.
    FakeBatch batch(*this);
    Logged<kThis, u32, u32, u32>(sym::game::ChildListFindById.address,
                                 [](Env&, u32, u32) { return 0u; });  // the level lacks it
  }
  Run(6.0f);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ChildListFindById", {child_owner, 0x4000258}},
                                         {"BoxSoundTrigger", {kArgument}}}));
  // The latch stays clear when the fade could not be tested, so a later update is free to try
  // again.
  EXPECT_EQ(env()[kInlineUpdateLatch], 0u);
}

// Unlike the dispatcher fixture, it installs no fakes of its own, so the level routines run for
// real and each test replaces just what they call.
class LevelRoutinesTest : public testing::LevelsFixture {};

TEST_F(LevelRoutinesTest, PostRequestsFromBitsPostsFromTheWordReadOnce) {
  {
    FakeBatch batch(*this);
    Heard<kThis, u32>(sym::game::ProcessPendingRequests.address);
  }
  Env g = env();
  // 0x658 is 1624 bytes, which ends right after the word at 1620, the last one the test reads.
  const u32 taker = Allocate(0x658);
  g.Store<u32>(kRequestRecord, taker);
  // Bit 0x10 posts 1002 and bit 0x80 posts 1000. With both set, 0x90, the result is 1000, and the
  // four low bits post nothing.
  for (const auto& [bits, value] : {std::pair{0x10u, 1002u}, std::pair{0x80u, 1000u},
                                    std::pair{0x90u, 1000u}, std::pair{0x0Fu, 0u}}) {
    g[CurrentShell(g)].buttons() = bits;
    // Both words are zeroed in each round, so a request left from the round before cannot pass for
    // a new one.
    g.Store<u32>(taker + 1616, 0);
    g.Store<u32>(taker + 1620, 0);
    ClearLog();
    CallCdecl<void>(sym::game::PostRequestsFromBits.address, kArgument);
    EXPECT_EQ(g.Load<u32>(taker + 1616), value == 0 ? 0u : 1u) << bits;
    EXPECT_EQ(g.Load<u32>(taker + 1620), value) << bits;
    // The requests are processed in every round, including the one that posts nothing.
    EXPECT_EQ(log, (std::vector<SceneCall>{{"ProcessPendingRequests", {taker}}}));
  }
}

TEST_F(LevelRoutinesTest, RecreateFrontEndObjectFreesTheOldBlockAndStoresTheNewOrZero) {
  {
    FakeBatch batch(*this);
    Logged<kThis, u32, u32>(sym::game::ConstructFrontEndObject.address,
                            [](Env&, u32 self) { return self; });
  }
  Env g = env();
  // Sets up an existing object of 1464 bytes and non-zero pending words, so that freeing and
  // clearing can both be seen. It overwrites the object pointer without freeing what it held.
  const auto plant = [&] {
    g[kFrontEndPendingPair] = 0x1122334455667788ull;
    g[kFrontEndPendingWord] = 9;
    g[kFrontEndObjectPointer] = CallCdecl(sym::game::CrtOperatorNew.address, 1464u);
  };
  plant();
  // Counted with the planted block alive. One block is freed and one allocated, so the count must
  // come out unchanged.
  const u32 live = LiveBlocks();
  CallCdecl<void>(sym::game::RecreateFrontEndObject.address, kArgument);
  const u32 made = g[kFrontEndObjectPointer];
  EXPECT_NE(made, 0u);
  EXPECT_EQ(BlockSize(made), 1464u);
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ConstructFrontEndObject", {made}}}));
  EXPECT_EQ(g[kFrontEndPendingPair], 0u);
  EXPECT_EQ(g[kFrontEndPendingWord], 0u);

  // The object made above stays alive while its pointer is replaced, so the count is now live + 1.
  // Freeing the planted block without a successful allocation brings it back to live.
  plant();
  ClearLog();
  FailAllocation(1);
  CallCdecl<void>(sym::game::RecreateFrontEndObject.address, kArgument);
  EXPECT_EQ(g[kFrontEndObjectPointer], 0u);
  EXPECT_EQ(LiveBlocks(), live) << "the old block is freed all the same";
  // With no block there is nothing to construct, so the constructor must not be called.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(g[kFrontEndPendingPair], 0u);
  // The first object is no longer reachable through the guest pointer, so the test frees it
  // itself.
  CallCdecl<void>(sym::game::CrtOperatorDelete.address, made);
}

TEST_F(LevelRoutinesTest, RecreateFrontEndObjectFreesTheBlockWhenConstructionRaises) {
  Env g = env();
  testing::Fake<u32(u32), kThis> raise(sym::game::ConstructFrontEndObject.address,
                                       [](Env& inner, u32) -> u32 {
                                         testing::RaiseGameThrow(inner);
                                         return 0;
                                       });
  testing::CatchFrame catching(g);
  // With no old object, the only block involved is the new one, and the count taken next measures
  // that block alone.
  g[kFrontEndObjectPointer] = 0;
  const u32 live = LiveBlocks();
  EXPECT_TRUE(catching.Catches(
      [&] { CallCdecl<void>(sym::game::RecreateFrontEndObject.address, kArgument); }));
  EXPECT_EQ(LiveBlocks(), live) << "the block is freed";
  // The pointer is still 0 after the throw, so it does not refer to the block that was freed.
  EXPECT_EQ(g[kFrontEndObjectPointer], 0u);
}

TEST_F(LevelRoutinesTest, FlagRaisersOptionsStartAndDrawNotifyNine) {
  {
    FakeBatch batch(*this);
    Heard<kPlain>(sym::game::CreateOptionsObject.address);
    Heard<kPlain>(sym::game::NotifyGlobalManager.address);
  }
  Env g = env();
  CallCdecl<void>(sym::game::RaiseCreateFlag.address, kArgument);
  // Read through its plain address, which is the word RaiseCreateFlag sets to 1.
  EXPECT_EQ(g.Load<u32>(0x333D88), 1u);
  CallCdecl<void>(sym::game::RaiseStartFlag.address, kArgument);
  EXPECT_EQ(g[kFaceMoveStartFlag], 1u);
  CallCdecl<void>(sym::game::StartCreateOptionsObject.address, kArgument);
  // The log has not been cleared since the start, so this also shows that neither flag raiser
  // called a listened routine, and that the argument is not handed on.
  EXPECT_EQ(log, (std::vector<SceneCall>{{"CreateOptionsObject", {}}}));
  // The levels on either side of 9 are included to show that the test is for equality and not for
  // a bound.
  for (const u32 level : {8u, 9u, 10u}) {
    g.Store<u32>(kCurrentLevelNumber, level);
    ClearLog();
    CallCdecl<void>(sym::game::LevelDrawNotifyNine.address);
    EXPECT_EQ(log.size(), level == 9 ? 1u : 0u) << level;
  }
  CallCdecl<void>(sym::game::LevelDrawNoEffect.address, Allocate(32));
  EXPECT_TRUE(KeepsEax());
}

}  // namespace
}  // namespace qv::game::level_dispatch_test
