/*
 * These tests run the render-state set routines against a fake device whose answers come from the
 * fixture's maps. GetState replaces the engine's state read and logs the states asked for, so a
 * test can check both the words stored and the order of reads. Start switches the engine between
 * opened and started, which decides what RenderStateSetGetDefault does.
 */
#include "engine/utilities/render_state_sets.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine_lifecycle.h"
#include "engine/core/errors.h"
#include "engine/testing/pipeline_layout.h"
#include "symbols/engine/core.h"

namespace qv::render_state_sets_test {
namespace {

// Written out apart from the table in the code under test, so that a changed default there fails
// here.
const std::vector<uint32_t> kBuiltIn = {7, 2, 5, 6, 0, 1, 1, 2, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0};

class RenderStateSets : public testing::PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    FakeMethodAt(sym::game::EngineGetRenderState.address, &RenderStateSets::GetState);
  }
  u32 GetState(Env& g, u32 state, u32 out) {
    reads.push_back(state);
    // Unreported states leave the word as it is, to show that it was cleared first.
    if (unreadable.count(state) != 0) {
      // A junk word is written before refusing, so Read passes only if it stores 0 again after the
      // failed call.
      g.Store<u32>(out, 0xBAD);
      return 0;
    }
    // A state missing from the map is still reported, with value 0; only those in unreadable are
    // refused.
    g.Store<u32>(out, states.count(state) != 0 ? states[state] : 0);
    return 1;
  }
  void Start(bool started) {
    env().Store<u32>(game::kEngineState, started ? game::kEngineStarted : game::kEngineOpened);
  }
  // The default block lies 4 bytes into the module's block.
  uint32_t ModuleDefault() {
    return game::kEngineGlobals + testing::kPipelineModuleBlockOffset + 4;
  }
  std::vector<uint32_t> Words(uint32_t set) {
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < 12; ++i) words.push_back(env().Load<u32>(set + 4 * i));
    return words;
  }

  std::map<uint32_t, uint32_t> states;
  std::set<uint32_t> unreadable;
  // Grows over the whole test and is not cleared between calls.
  std::vector<uint32_t> reads;
};

using RenderStateSetCreate = RenderStateSets;
using RenderStateSetCapture = RenderStateSets;
using RenderStateSetGetDefault = RenderStateSets;

TEST_F(RenderStateSetCreate, FailsBeforeTheEngineHasStartedWithEitherFlag) {
  Start(false);
  for (const uint32_t capture : {0u, 1u}) {
    EXPECT_EQ(Call("game::RenderStateSetCreate", {capture}), 0u);
    EXPECT_EQ(TakeError(), std::make_pair(0u, game::kErrorEngineNotStarted));
  }
  EXPECT_EQ(Call("game::RenderStateSetDefaultRecord", {}), 0u);
  EXPECT_EQ(TakeError().second, game::kErrorEngineNotStarted);
}

TEST_F(RenderStateSetCreate, CopiesTheBuiltInDefaultsTheModuleWroteAtOpen) {
  Start(false);
  // The defaults have to be written while the engine is not started; after Start(true) the same
  // call would copy the block onto itself.
  EXPECT_EQ(Call("game::RenderStateSetGetDefault", {ModuleDefault()}), ModuleDefault());
  Start(true);
  EXPECT_EQ(Call("game::RenderStateSetDefaultRecord", {}), ModuleDefault());
  const uint32_t set = Call("game::RenderStateSetCreate", {0});
  ASSERT_NE(set, 0u);
  EXPECT_EQ(Words(set), kBuiltIn);
  // Creating with capture 0 must not ask the device anything.
  EXPECT_TRUE(reads.empty());
  Call("game::RenderStateSetDestroy", {set});
  FailAllocation(1);
  EXPECT_EQ(Call("game::RenderStateSetCreate", {1}), 0u);
  EXPECT_EQ(TakeError().second, game::kErrorOutOfMemory);
}

TEST_F(RenderStateSetCapture, ReadsEachStateIntoItsFieldAndTheFlagBits) {
  Start(true);
  // States 3 and 4 get values of their own, 8 and 9, which must not appear, because state 2 can be
  // read and its 3 goes to both fields.
  states = {{5, 1}, {6, 0}, {8, 3}, {19, 1}, {12, 1},  {7, 17},  {10, 18}, {11, 19}, {1, 0x4000},
            {2, 3}, {3, 8}, {4, 9}, {9, 21}, {13, 22}, {16, 23}, {15, 24}, {18, 25}};
  const uint32_t set = Call("game::RenderStateSetCreate", {1});
  ASSERT_NE(set, 0u);
  // 0x2D is 0x1 + 0x4 + 0x8 + 0x20, from states 5, 8, 12 and 19; state 6 is 0 and leaves out 0x2.
  EXPECT_EQ(Words(set),
            (std::vector<uint32_t>{0x2D, 17, 18, 19, 0x4000, 3, 3, 21, 22, 23, 24, 25}));
  EXPECT_EQ(reads, (std::vector<uint32_t>{5, 6, 8, 19, 12, 7, 10, 11, 1, 2, 9, 13, 16, 15, 18}));
  // Every state 0 with state 2 readable.
  states.clear();
  // Capturing again into the same set shows that the flags are built from 0 and not added to the
  // old 0x2D.
  EXPECT_EQ(Call("game::RenderStateSetCapture", {set}), set);
  EXPECT_EQ(Words(set), std::vector<uint32_t>(12, 0));
  // State 2 unreadable: the two fields take states 3 and 4; a state the device does not
  // report (19 here) reads as 0.
  states = {{3, 8}, {4, 9}};
  unreadable = {2, 19};
  EXPECT_EQ(Call("game::RenderStateSetCapture", {set}), set);
  EXPECT_EQ(env().Load<u32>(set + 20), 8u);
  EXPECT_EQ(env().Load<u32>(set + 24), 9u);
  // Had the junk from state 19 survived, bit 0x20 would be set here.
  EXPECT_EQ(env().Load<u32>(set), 0u);
  Call("game::RenderStateSetDestroy", {set});
}

TEST_F(RenderStateSets, NullSetsAndForeignSetsBeforeStartAreRefused) {
  const struct {
    const char* name;
    uint32_t code;
  } nulls[] = {{"game::RenderStateSetCapture", game::kErrorNullArgument},
               {"game::RenderStateSetGetDefault", game::kErrorNullArgument},
               {"game::RenderStateSetDestroy", game::kErrorNullArgument}};
  Start(true);
  for (const auto& c : nulls) {
    Call(c.name, {0});
    EXPECT_EQ(TakeError().second, c.code) << c.name;
  }
  Start(false);
  const Guest<game::RenderStateBlock> foreign = PlantRecord<game::RenderStateBlock>();
  EXPECT_EQ(Call("game::RenderStateSetGetDefault", {foreign.address}), 0u);
  EXPECT_EQ(TakeError().second, game::kErrorEngineNotStarted);
  // The refused call must leave the caller's block as it was planted.
  EXPECT_EQ(Words(foreign.address), std::vector<uint32_t>(12, 0));
}

}  // namespace
}  // namespace qv::render_state_sets_test
