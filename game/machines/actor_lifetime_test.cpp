// The actor's life: construction on a filled block with its frame's states, a member
// raising, the base matrix, the loading of the action objects by level group, the removal
// of the models, the release of the shared resources, and destruction with a caught
// exception of the body's release.

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/actor_fixture.h"
#include "game/testing/guest_throw.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game::actor_lifetime_test {
namespace {

using testing::Bits;
using testing::Fake;
using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;
constexpr u32 kNoHandle = 0xFFFFFFFF;
// A nonzero pattern, so a field the code never writes can be told from one it sets to zero.
constexpr u32 kFill = 0xCDCDCDCD;

class ActorLifetime : public testing::ActorFixture {
 protected:
  // The frame record fs:[0] names and its state.
  u32 FrameHandler() { return env().Load<u32>(env().Load<u32>(ctx.fs_base) + 4); }
  // A frame record holds the next link at +0, the handler at +4 and the state at +8; fs:[0] points
  // at the innermost one.
  u32 FrameState() { return env().Load<u32>(env().Load<u32>(ctx.fs_base) + 8); }
  // Follows the 40-byte slots that LoadAction reads, so action 10 lands 400 bytes past the table's
  // base.
  void PlantName(u32 table_base, u32 action, const char* name) {
    PlantTextAt(table_base + 40 * action, name);
  }
  // Writes just the numbers given. The loader reads a fixed count, so a shorter list leaves the
  // remaining entries as they were in guest memory.
  void PlantList(u32 at, std::vector<u32> actions) {
    for (u32 i = 0; i < actions.size(); ++i) env().Store<u32>(at + 4 * i, actions[i]);
  }
};

// Samples the frame's state from inside the faked member calls, the one time it can be seen,
// because the frame is unlinked again before the constructor returns.
TEST_F(ActorLifetime, GameRecordConstructOnAFilledBlock) {
  Env g = env();
  const u32 block = Allocate(ActorRecord::kSize);
  for (u32 i = 0; i < ActorRecord::kSize / 4; ++i) g.Store<u32>(block + 4 * i, kFill);
  const u32 chain = g.Load<u32>(ctx.fs_base);
  std::vector<u32> states;
  // Called twice: for the record's own component in state -1, then for the one inside the motion
  // in state 0. The motion links no frame of its own, so the handler is the record's both times.
  Fake<u32(u32), kThis> component(sym::game::ComponentRefBaseCtor.address, [&](u32 at) {
    EXPECT_EQ(FrameHandler(), sym::game::ActorRecordCtorUnwind.address);
    states.push_back(FrameState());
    return at;
  });
  // Reached through ResetActor, by which time both members are built and the state is 1.
  Fake<void(u32), kThis> init(sym::game::ActorMotionInit.address, [&](u32 at) {
    EXPECT_EQ(at, block + 944);
    states.push_back(FrameState());
  });
  EXPECT_EQ(CallThiscall(sym::game::GameRecordConstruct.address, block), block);
  EXPECT_EQ(std::get<0>(component.calls()[0].args), block + 848);
  EXPECT_EQ(std::get<0>(component.calls()[1].args), block + 1040);
  EXPECT_EQ(states, (std::vector<u32>{kNoHandle, 0, 1})) << "-1, then 0, then 1";
  EXPECT_EQ(g.Load<u32>(ctx.fs_base), chain) << "unlinked";

  const ActorRecord a = g[Guest<ActorRecord>{block}];
  EXPECT_EQ(a.vtable(), kActorVtable);
  EXPECT_EQ(g.Load<u32>(block + 944), kActorMotionVtable);
  for (u32 i = 0; i < ActorRecord::kActions; ++i) {
    EXPECT_EQ(a.keys()[i], kNoHandle) << i;
    EXPECT_EQ(a.handles()[i], kNoHandle) << i;
  }
  EXPECT_EQ(a.restarted(), 0u);
  EXPECT_EQ(a.word316(), kNoHandle);
  EXPECT_EQ(a.collected(), 0u);
  EXPECT_EQ(a.word326(), 5u);
  EXPECT_EQ(a.next_child(), kNoHandle);
  EXPECT_EQ(a.index(), 10);
  EXPECT_EQ(a.pending_action(), 10u);
  EXPECT_EQ(a.placement(), 0u);
  EXPECT_EQ(a.spot(), kNoHandle);
  EXPECT_EQ(a.previous_spot(), kNoHandle);
  EXPECT_EQ(a.timer(), 0u);
  EXPECT_EQ(a.flags(), 4u);
  EXPECT_EQ(a.marker(), 0);
  for (u32 k = 0; k < 6; ++k) EXPECT_EQ(a.box()[k], 0.0f);
  // Identity: the rows and the flag word's bits written, the pads left.
  for (u32 m : {80u, 144u, 208u}) {
    // Setting the flag bits in the fill gives 0xCDCDCDCD | 0x20003 = 0xCDCFCDCF, so the other bits
    // of that word must survive.
    const u32 words[16] = {Bits(1), kFill | 0x20003, Bits(0), kFill,   Bits(0), Bits(1),
                           Bits(0), kFill,           Bits(0), Bits(0), Bits(1), kFill,
                           Bits(0), Bits(0),         Bits(0), kFill};
    for (u32 i = 0; i < 16; ++i) {
      // The flag word is word 3, so it is compared with the flag value and not with the table's
      // entry. Words 1 and 2 are skipped here and checked for zero after the loop. Words 7, 11 and
      // 15 must still hold the fill.
      if (i != 1 && i != 2) {
        EXPECT_EQ(g.Load<u32>(block + m + 4 * i), i == 3 ? kFill | 0x20003 : words[i])
            << m << " word " << i;
      }
    }
    EXPECT_EQ(g.Load<u32>(block + m + 4), Bits(0));
    EXPECT_EQ(g.Load<u32>(block + m + 8), Bits(0));
  }
  EXPECT_EQ(g.Load<u32>(block + 16), kFill) << "fields the construction leaves";
  EXPECT_EQ(g.Load<u32>(block + 1152), kFill) << "the base matrix waits for the placement";
}

// The raise comes in state 1, after both members are built, so cleanup must destroy the motion and
// then the component, the reverse of construction.
TEST_F(ActorLifetime, GameRecordConstructRaisingDestroysTheBuiltMembers) {
  Env g = env();
  const u32 block = Allocate(ActorRecord::kSize);
  // This fake replaces the call without logging it, which is why the expected log goes straight
  // from the second constructor to the first destructor.
  Fake<void(u32), kThis> init(sym::game::ActorMotionInit.address,
                              [](Env& inner, u32) { testing::RaiseGameThrow(inner); });
  testing::CatchFrame catching(g);
  ClearLog();
  EXPECT_TRUE(
      catching.Catches([&] { CallThiscall(sym::game::GameRecordConstruct.address, block); }));
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ComponentRefBaseCtor", {block + 848}},
                                         {"ComponentRefBaseCtor", {block + 1040}},
                                         {"ActorMotionDtor", {block + 944}},
                                         {"ComponentRefBaseDtor", {block + 848}}}));
}

// Checks the order of the three transform calls and their operands, then that the three other
// matrices match the base word for word.
TEST_F(ActorLifetime, ResetActorBaseMatrixBuildsItAndCopiesIt) {
  Env g = env();
  // The scale leaves a mark for the copies to carry.
  Fake<u32(u32, u32, u32)> scale(sym::game::MatrixScale.address, [&](u32 m, u32 v, u32 op) {
    // The vectors live in the callee's stack frame, so their contents are read during the call and
    // logged as raw bits.
    log.push_back({"MatrixScale", {m, op, g.Load<u32>(v), g.Load<u32>(v + 4), g.Load<u32>(v + 8)}});
    g.Store<f32>(m + 48, 7.0f);
    return m;
  });
  CallThiscall<void>(sym::game::ResetActorBaseMatrix.address, actor);
  const u32 base = actor + 1152;
  // The vector's address is a stack location the test cannot predict, so the logged address is
  // used as its own expected value. The matrix, the operation and the components are what this
  // really compares.
  EXPECT_EQ(
      log, (std::vector<SceneCall>{
               {"MatrixScale", {base, 0, Bits(2), Bits(2), Bits(2)}},
               {"MatrixRotate", {base, log[1].words[1], Bits(90.0f), 2, Bits(0), Bits(1), Bits(0)}},
               {"MatrixTranslate", {base, log[2].words[1], 2, Bits(0), Bits(0), Bits(-6.0f)}}}));
  EXPECT_EQ(g.Load<f32>(base), 1.0f);
  // These are the flag bits that SetMatrixIdentity writes, showing that the base started from an
  // identity.
  EXPECT_EQ(g.Load<u32>(base + 12) & 0x20003, 0x20003u);
  for (u32 m : {80u, 144u, 208u}) {
    for (u32 i = 0; i < 16; ++i) {
      EXPECT_EQ(g.Load<u32>(actor + m + 4 * i), g.Load<u32>(base + 4 * i)) << m << " " << i;
    }
  }
  // The 7 was written by the scale fake, so finding it at +48 of the matrix at 144 shows that the
  // copy was taken after the scaling and not from the bare identity.
  EXPECT_EQ(g.Load<f32>(actor + 144 + 48), 7.0f);
}

// Loads the same actor once per level. Handles and keys carry over from one level to the next, so
// the checks after the loop see what the level 12 load left.
TEST_F(ActorLifetime, LoadActorActionObjectsByLevelGroup) {
  Env g = env();
  std::vector<u32> main_list;
  for (u32 i = 0; i < 29; ++i) main_list.push_back(i);
  PlantList(kActionListMain, main_list);
  // The last entry of each level list repeats an action from the main list, so the test shows that
  // a repeat is created again and not skipped.
  PlantList(kActionListLevels6And30, {30, 31, 32, 33, 34, 3});
  PlantList(kActionListLevels7And8, {40, 41, 42, 43, 44, 45, 46, 47, 48, 5});
  PlantList(kActionListLevel12, {50, 51, 52, 7});
  for (u32 a = 0; a < 53; ++a) {
    // Action 1 has an entry but no object, action 2 an object but no entry, 4 neither.
    if (a != 1 && a != 4) PlantName(kActionObjectNames, a, "object");
    if (a != 2 && a != 4) PlantName(kActionEntryNames, a, "entry");
  }
  SetClass(6, 0x10);
  // Action 9 has a name but its creation fails. The attempt is still logged, so 9 stays in the
  // expected list while its handle ends as kNoHandle.
  failing_objects = {9};
  // Turns each logged name address back into an action number: an address 280 bytes past the
  // table's base is 280 / 40 = 7.
  const auto created = [this] {
    std::vector<u32> actions;
    for (const SceneCall& c : CallsOf("ObjectTableCreateObject")) {
      actions.push_back((c.words[1] - kActionObjectNames) / 40);
    }
    return actions;
  };
  struct Group {
    u32 level;
    std::vector<u32> extra;
  };
  const Group groups[] = {{1, {}},
                          {6, {30, 31, 32, 33, 34, 3}},
                          {30, {30, 31, 32, 33, 34, 3}},
                          {7, {40, 41, 42, 43, 44, 45, 46, 47, 48, 5}},
                          {8, {40, 41, 42, 43, 44, 45, 46, 47, 48, 5}},
                          {12, {50, 51, 52, 7}}};
  for (const Group& group : groups) {
    SCOPED_TRACE(group.level);
    g.Store<u32>(kCurrentLevelNumber, group.level);
    // Cleared for each level, so a texture read for level 6 cannot pass for one read at level 7.
    g[kActorTexture] = 0;
    ClearLog();
    EXPECT_EQ(CallThiscall(sym::game::LoadActorActionObjects.address, actor), 1u);
    std::vector<u32> expected = main_list;
    // Actions 1 and 4 have no object name, so no creation is attempted for them. Action 2 stays,
    // as it lacks only its entry.
    expected.erase(
        std::remove_if(expected.begin(), expected.end(), [](u32 a) { return a == 1 || a == 4; }),
        expected.end());
    for (u32 a : group.extra) expected.push_back(a);
    EXPECT_EQ(created(), expected);
    const bool textured = group.level == 6 || group.level == 30;
    EXPECT_EQ(CallsOf("TextureRead").size(), textured ? 1u : 0u);
    EXPECT_EQ(g[kActorTexture], textured ? 0x7700u : 0u);
  }
  const ActorRecord a = Actor();
  EXPECT_EQ(a.handles()[1], kNoHandle) << "no object name";
  EXPECT_EQ(a.keys()[1], 0x401u) << "but an entry";
  // The fixture's handles run two apart by action, so action 2 gives base + 4 and action 7 gives
  // base + 14.
  EXPECT_EQ(a.handles()[2], created_handle_base + 4);
  EXPECT_EQ(a.keys()[2], kNoHandle) << "no entry name";
  EXPECT_EQ(a.handles()[9], kNoHandle) << "not created";
  EXPECT_EQ(a.handles()[7], created_handle_base + 14) << "loaded again in level 12";
}

// Gives names to actions 1, 6 and 10 alone and pads the lists with action 0, which has none and so
// makes no calls. That keeps the log short enough to check by position.
TEST_F(ActorLifetime, LoadActorActionObjectsSetsUpEachObject) {
  Env g = env();
  PlantList(kActionListLevels6And30, {1, 6, 0, 0, 0, 0});
  PlantName(kActionObjectNames, 10, "ten");
  PlantName(kActionEntryNames, 10, "ten entry");
  PlantName(kActionEntryNames, 1, "one entry");
  PlantName(kActionObjectNames, 6, "six");
  PlantName(kActionEntryNames, 6, "six entry");
  SetClass(6, 0x10);
  // The main list loads action 10's object before the texture is applied to it.
  PlantList(kActionListMain, {10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  g.Store<u32>(kCurrentLevelNumber, 6);
  // A different value in each word, so a copy that was shifted or cut short would show.
  for (u32 i = 0; i < 16; ++i) g.Store<u32>(actor + 1152 + 4 * i, 0x1000 + i);
  ClearLog();
  CallThiscall(sym::game::LoadActorActionObjects.address, actor);
  const u32 ten = created_handle_base + 20;
  const u32 six = created_handle_base + 12;
  // The first five calls all belong to action 10, the head of the main list. The order matters:
  // the object is created and placed before its entry is loaded, and the mode is set last of the
  // five.
  std::vector<SceneCall> first(log.begin(), log.begin() + 5);
  EXPECT_EQ(first[0].name, "ObjectTableCreateObject");
  EXPECT_EQ(first[0].words, (std::vector<u32>{table, kActionObjectNames + 400, 0, 0}));
  EXPECT_EQ(first[1], (SceneCall{"HandleGetMatrix", {table, ten}}));
  EXPECT_EQ(first[2], (SceneCall{"HandleSetFlag16", {table, ten, 0, 1}}));
  EXPECT_EQ(first[3], (SceneCall{"ObjectTableLoadEntryByName", {table, kActionEntryNames + 400}}));
  EXPECT_EQ(first[4], (SceneCall{"HandleSetTimedMode", {table, ten, 0, 2, 1}}));
  // No logged call carries the matrix, because the loader writes it directly into guest memory; it
  // has to be read back from the object's frame.
  const u32 at = FrameOf(ten) + Frame::kModelling;
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(g.Load<u32>(at + 4 * i), 0x1000 + i) << "base matrix";
  // The texture goes to action 10's object's model, then the level's list loads.
  const auto names = Names();
  const auto read = std::find(names.begin(), names.end(), "TextureRead") - names.begin();
  // Stops the test before the three indexed reads below if the texture was never read or the log
  // ends too soon.
  ASSERT_LT(static_cast<size_t>(read + 2), log.size());
  EXPECT_EQ(log[read], (SceneCall{"TextureRead", {kActorTextureName, 0}}));
  EXPECT_EQ(log[read + 1], (SceneCall{"HandleGetModel", {table, ten}}));
  EXPECT_EQ(log[read + 2],
            (SceneCall{"ModelSetTextureWalk",
                       {World().model_trees().Get().address, ObjectOf(ten).model(), 0x7700}}));
  // An entry without an object: timed mode and linked value for handle -1.
  EXPECT_EQ(CallsOf("HandleSetTimedMode")[CallsOf("HandleSetTimedMode").size() - 2],
            (SceneCall{"HandleSetTimedMode", {table, kNoHandle, 0, 2, 1}}));
  // Action 6's float is 0.25 * 7 = 1.75, compared as raw bits.
  EXPECT_EQ(CallsOf("HandleSetLinkedValue").back(),
            (SceneCall{"HandleSetLinkedValue", {table, six, 0, Bits(0.25f * 7)}}));
  EXPECT_EQ(CallsOf("HandleSetTimedMode").back(),
            (SceneCall{"HandleSetTimedMode", {table, six, 0, 1, 1}}))
      << "class bit 0x10: mode 1";

  // Without action 10's object the texture is read and kept but visits no model.
  failing_objects = {10};
  // Cleared so that the 0x7700 checked at the end can come only from this second load.
  g[kActorTexture] = 0;
  ClearLog();
  CallThiscall(sym::game::LoadActorActionObjects.address, actor);
  // The model is still asked for with handle -1; the zero that comes back is what skips the
  // texture walk.
  EXPECT_EQ(CallsOf("HandleGetModel"),
            (std::vector<SceneCall>{{"HandleGetModel", {table, kNoHandle}}}));
  EXPECT_TRUE(CallsOf("ModelSetTextureWalk").empty());
  EXPECT_EQ(g[kActorTexture], 0x7700u);
}

// Runs the ways an actor leaves: its models taken from the world, the shared words released, then
// two destructions, the first with a body release that raises and the second with one that
// succeeds.
TEST_F(ActorLifetime, ActorRemoveAllModelsReleaseSharedResourcesAndActorRecordDelete) {
  Env g = env();
  // Just two slots hold handles; the empty ones must cause no calls.
  Actor().handles()[3] = 0x2000003;
  Actor().handles()[52] = 0x2000052;
  ClearLog();
  CallThiscall<void>(sym::game::ActorRemoveAllModels.address, actor);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"HandleSetInWorld", {table, 0x2000003, 0, 0}},
                                         {"HandleSetInWorld", {table, 0x2000052, 0, 0}}}));
  // The handles are still set here, so the empty log is due to the missing table alone. The table
  // is put back afterwards for the steps that follow.
  World().object_table() = Guest<ObjectTable>{};
  ClearLog();
  CallThiscall<void>(sym::game::ActorRemoveAllModels.address, actor);
  EXPECT_TRUE(log.empty()) << "no object table";
  World().object_table() = Guest<ObjectTable>{table};

  g[kActorTexture] = 0x7701;
  g[kActorCompanion] = 0x7702;
  ClearLog();
  // Passes 0 as self, which works because the function ignores it and uses the globals. The second
  // call finds both words zero and must release nothing.
  CallThiscall<void>(sym::game::ReleaseSharedResources.address, 0u);
  CallThiscall<void>(sym::game::ReleaseSharedResources.address, 0u);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"TextureRelease", {0x7701}},
                                         {"SimBodyClearElementsThunk", {0x7702}}}))
      << "each once";
  EXPECT_EQ(g[kActorTexture], 0u);
  EXPECT_EQ(g[kActorCompanion], 0u);

  // Destruction: the body's release under a try that catches, the members after it.
  std::vector<u32> deleted;
  // Records the address and frees nothing, so the actor can still be read after its deletion.
  Fake<void(u32)> free_block(sym::game::CrtOperatorDelete.address,
                             [&](u32 block) { deleted.push_back(block); });
  const u32 chain = g.Load<u32>(ctx.fs_base);
  g[kActorBody] = 0x7703;
  bool raise = true;
  // During the release the innermost frame must be the catching one and not the destructor's outer
  // frame. The flag is captured by reference, so the same fake raises in the first run and returns
  // in the second.
  Fake<u32(u32)> body(sym::game::SimBodyClearElementsThunk.address, [&](Env& inner, u32) {
    EXPECT_EQ(FrameHandler(), sym::game::ActorRecordDtorCatch.address);
    if (raise) testing::RaiseGameThrow(inner);
    return 0u;
  });
  // By now the catching frame must be unlinked, after a raise as well as after a normal return,
  // leaving the outer frame innermost in state 0.
  Fake<void(u32), kThis> motion(sym::game::ActorMotionDtor.address, [&](u32) {
    EXPECT_EQ(FrameHandler(), sym::game::ActorRecordDtorUnwind.address);
    EXPECT_EQ(FrameState(), 0u);
  });
  Fake<u32(u32), kThis> component(sym::game::ComponentRefBaseDtor.address, [&](u32 at) {
    EXPECT_EQ(FrameState(), kNoHandle);
    return at;
  });
  ClearLog();
  // With flags 0 the actor is destroyed but not freed, and the exception raised by the body's
  // release must not reach this caller.
  EXPECT_EQ(CallThiscall(sym::game::ActorRecordDelete.address, actor, 0u), actor);
  EXPECT_EQ(g.Load<u32>(ctx.fs_base), chain);
  EXPECT_EQ(body.calls().size(), 1u);
  EXPECT_EQ(g[kActorBody], 0x7703u) << "the raising release left the word";
  EXPECT_EQ(std::get<0>(motion.calls()[0].args), actor + 944);
  EXPECT_EQ(std::get<0>(component.calls()[0].args), actor + 848);
  EXPECT_TRUE(deleted.empty());
  EXPECT_EQ(Actor().vtable(), kActorVtable);

  // The body word still holds 0x7703 from the first run, so the second destruction tries the
  // release again and this time clears it.
  raise = false;
  // Bit 0 is set now, so the block's address must reach the delete call exactly once.
  EXPECT_EQ(CallThiscall(sym::game::ActorRecordDeleteCopy.address, actor, 1u), actor);
  EXPECT_EQ(g[kActorBody], 0u);
  EXPECT_EQ(deleted, (std::vector<u32>{actor}));
  EXPECT_EQ(g.Load<u32>(ctx.fs_base), chain);
}

}  // namespace
}  // namespace qv::game::actor_lifetime_test
