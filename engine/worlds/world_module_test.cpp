/*
 * Tests the world module through its registered symbols, calling functions by name on guest memory
 * prepared by the worlds fixture. The membership attach is checked with faked callees that log
 * their arguments, so the exact order of registrations is pinned. The other tests use the
 * fixture's engine: they read and write selections through memory streams, open the tie pools a
 * second time over the live block, and clone a model that is in a world.
 */
#include "engine/worlds/world_module.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pipelines/pipeline_records.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/words_fake.h"
#include "engine/testing/worlds_fixture.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "symbols/table.h"

namespace qv::world_module_test {
namespace {

using testing::ChunkBytes;
using Call = std::array<uint32_t, 3>;  // function, first and second argument

// The callees of the membership attach, in the order of their first use.
constexpr const char* kCallees[] = {
    "game::EngineRegisterPlugin",
    "game::CameraRegisterPlugin",
    "game::ModelPartRegisterPlugin",
    "game::ModelRegisterPlugin",
    "game::LightRegisterPlugin",
    "game::GeometryRegisterPlugin",
    "game::WorldSectorRegisterPlugin",
    "game::GeometrySetPluginStreamFns",
    "game::WorldSectorSetPluginStreamFns",
    "game::ModelPartSetPluginStreamFns",
    "game::WorldRegisterPlugin",
    "game::WorldSetPluginStreamFns",
    "game::WorldDeviceAttach",
};

// Adds a call log and a configurable refusal to the worlds fixture. The fakes are installed only
// by tests that call LogCallees.
class WorldModule : public testing::WorldsFixture {
 protected:
  std::vector<Call> calls;
  // Index into kCallees of the callee that answers -1; 0xFF matches none of the thirteen, so
  // nothing is refused.
  uint32_t refused = 0xFF;
  // Holds the fakes for the life of the fixture, as they are created in a local loop and call back
  // into this object.
  std::vector<std::shared_ptr<testing::WordsFake>> callees;

  // Each callee notes its index and its first two words, and answers 0x40, or -1 when it
  // is the refused one; the device hook answers TRUE.
  s32 Registered(uint32_t index, u32 first, u32 second) {
    calls.push_back({index, first, second});
    // Index 12 is the device hook, the last name in kCallees. It is answered before the refusal
    // test, so it cannot be the refused one.
    if (index == 12) return 1;
    return index == refused ? -1 : 0x40;
  }
  // Each callee in its row's shape: the registrations take five words, the stream
  // functions four, the device hook none.
  void LogCallees() {
    FakeBatch batch(*this);
    for (uint32_t i = 0; i < std::size(kCallees); ++i) {
      const game::Symbol* row = testing::SymbolRowNamed(kCallees[i]);
      ASSERT_NE(row, nullptr);
      callees.push_back(std::make_shared<testing::WordsFake>(
          row->address, Convention::kCdecl, row->shape.stack_words, testing::Gives::kWord,
          [this, i](Env&, const std::vector<u32>& w) {
            // The device hook has no words, so missing arguments are logged as 0 instead of being
            // read past the end.
            return testing::Word(static_cast<u32>(
                Registered(i, w.size() > 0 ? w[0] : 0u, w.size() > 1 ? w[1] : 0u)));
          }));
    }
  }
  // Passes the payload's size as the chunk length, so the test chooses the short or long form by
  // the bytes it supplies. Returns 1 if the callback handed back the same stream.
  uint32_t Read(std::vector<uint8_t> payload, uint32_t object) {
    const uint32_t in = OpenMemoryRead(payload);
    const uint32_t r = CallNamed("game::PipelineSelectionRead",
                                 {in, static_cast<uint32_t>(payload.size()), object, 0, 0});
    Close(in);
    return r == in ? 1 : 0;
  }
};

// Runs the attach twice, once with everything accepted and once with a refusal in the middle, and
// compares the whole log.
TEST_F(WorldModule, WorldMembershipAttachMakesAllNineteenCallsAndThenTheDeviceHook) {
  LogCallees();
  const auto fn = [](const char* name) { return SymbolNamed(name); };
  // The first number indexes kCallees; the other two are the callee's first arguments, size and id
  // for registrations, id and read function for stream functions. Indices 2, 6 and 8 recur because
  // the selection plugin goes through the same registrars as earlier plugins.
  const std::vector<Call> want = {
      {0, 8, 0x509},
      {1, 28, 0x509},
      {2, 8, 0x509},
      {3, 4, 0x509},
      {4, 8, 0x509},
      {5, 0, 0x50E},
      {6, 0, 0x50E},
      {7, 0x50E, fn("game::GeometryMeshStreamRead")},
      {8, 0x50E, fn("game::SectorMeshStreamRead")},
      {5, 0, 0x510},
      {6, 0, 0x510},
      {7, 0x510, fn("game::GeometryNativeStreamRead")},
      {8, 0x510, fn("game::SectorNativeStreamRead")},
      {2, 0, 0x1F},
      {9, 0x1F, fn("game::PipelineSelectionRead")},
      {10, 0, 0x1F},
      {11, 0x1F, fn("game::PipelineSelectionRead")},
      {6, 0, 0x1F},
      {8, 0x1F, fn("game::PipelineSelectionRead")},
  };
  struct Case {
    const char* what;
    uint32_t refused;
    uint32_t result;
  };
  // Refusing index 3, the model record, must give 0 yet still show all nineteen calls, since the
  // attach tests the results only at the end.
  for (const Case& c : {Case{"all given", 0xFF, 1}, Case{"the model's refused", 3, 0}}) {
    SCOPED_TRACE(c.what);
    calls.clear();
    refused = c.refused;
    EXPECT_EQ(CallNamed("game::WorldMembershipAttach", {}), c.result);
    std::vector<Call> expected = want;
    // The device hook is expected only when no registration was refused.
    if (c.result == 1) expected.push_back({12, 0, 0});
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i][0], expected[i][0]) << i;
      if (calls[i][0] == 12) continue;
      EXPECT_EQ(calls[i][1], expected[i][1]) << i;
      EXPECT_EQ(calls[i][2], expected[i][2]) << i;
    }
  }
}

// The fakes are not installed here, so the calls reach the fixture's own engine, and the result
// must be 0 instead of 1.
TEST_F(WorldModule, WorldModuleAttachIsRefusedWhileAnEngineIsOpen) {
  EXPECT_EQ(CallNamed("game::WorldModuleAttach", {}), 0u);
}

// Runs the same checks on a world, a sector and a part, which proves that the object's first byte
// leads to the right pending words and pipeline field.
TEST_F(WorldModule, PipelineSelectionReadWriteAndSizeForTheThreeOwners) {
  const uint32_t world = NewWorld({1, 1, 1}, {-1, -1, -1});
  // The root of this new world serves directly as the sector under test.
  const uint32_t sector = WorldAt(world).root();
  const uint32_t part = CallNamed("game::ModelPartCreate", {});
  struct Owner {
    const char* what;
    uint32_t object, pipeline_word, id_word, data_word;
  };
  // The pipeline words are addressed by raw offset: 120 in a world and 136 in a sector, as in
  // their records, and 108 in a part.
  const Owner owners[] = {
      {"a world", world, world + 120, game::kWorldPendingSelectId, game::kWorldPendingSelectData},
      {"a sector", sector, sector + 136, game::kSectorPendingSelectId,
       game::kSectorPendingSelectData},
      {"a part", part, part + 108, game::kModelPartPendingSelectId,
       game::kModelPartPendingSelectData},
  };
  const Guest<game::Pipeline> pipeline = PlantRecord<game::Pipeline>();
  for (const Owner& o : owners) {
    SCOPED_TRACE(o.what);
    // Zeroed for each owner so that the short read can show it leaves the data word alone.
    env().Store<u32>(o.id_word, 0);
    env().Store<u32>(o.data_word, 0);
    // Four bytes: the id alone.
    EXPECT_EQ(Read({0x77, 0, 0, 0}, o.object), 1u);
    EXPECT_EQ(env().Load<u32>(o.id_word), 0x77u);
    EXPECT_EQ(env().Load<u32>(o.data_word), 0u);
    EXPECT_EQ(Read({0x78, 0, 0, 0, 5, 0, 0, 0}, o.object), 1u);
    EXPECT_EQ(env().Load<u32>(o.id_word), 0x78u);
    EXPECT_EQ(env().Load<u32>(o.data_word), 5u);
    // No pipeline, a pipeline set directly (id 0), one a plugin made.
    env().Store<u32>(o.pipeline_word, 0);
    EXPECT_EQ(CallNamed("game::PipelineSelectionSize", {o.object, 0, 0}), 0u);
    env().Store<u32>(o.pipeline_word, pipeline.address);
    // Owner 0 stands for a pipeline that no plugin made, so the size must be 0 although a pipeline
    // is set.
    env()[pipeline].owner() = 0;
    EXPECT_EQ(CallNamed("game::PipelineSelectionSize", {o.object, 0, 0}), 0u);
    env()[pipeline].owner() = 0x116;
    env()[pipeline].creator_word() = 1;
    EXPECT_EQ(CallNamed("game::PipelineSelectionSize", {o.object, 0, 0}), 8u);
    const uint32_t out = OpenMemoryWrite();
    EXPECT_EQ(CallNamed("game::PipelineSelectionWrite", {out, 8, o.object, 0, 0}), out);
    // Little-endian words: the owner 0x116 gives 16 01 00 00 and the creator word 1 gives 01 00 00
    // 00.
    EXPECT_EQ(CloseMemory(out), (std::vector<uint8_t>{0x16, 1, 0, 0, 1, 0, 0, 0}));
    // Detach the planted record before the objects are destroyed below, as it is not a pipeline
    // the engine created.
    env().Store<u32>(o.pipeline_word, 0);
  }
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::WorldDestroy", {world});
}

TEST_F(WorldModule, TiePoolsOpenSetsTheRenderStampAndLeavesNoPoolOnFailure) {
  const uint32_t offset = env().Load<u32>(game::kTiePoolsOffset);
  const uint32_t block = game::kEngineGlobals + offset;
  // The engine already has pools in this block, and opening again overwrites both handles, so they
  // are saved here and put back at the end.
  const uint32_t saved[2] = {env().Load<u32>(block), env().Load<u32>(block + 4)};
  const uint32_t count = env().Load<u32>(game::kTiePoolsOpenCount);
  // Any value other than 1 will do; it shows that the open really writes the stamp.
  env().Store<u16>(game::kEngineRenderStamp, 9);
  EXPECT_EQ(CallNamed("game::TiePoolsOpen", {game::kEngineGlobals, offset, 8}),
            game::kEngineGlobals);
  EXPECT_EQ(env().Load<u16>(game::kEngineRenderStamp), 1u);
  EXPECT_EQ(env().Load<u32>(game::kTiePoolsOpenCount), count + 1);
  EXPECT_NE(env().Load<u32>(block), 0u);
  EXPECT_EQ(CallNamed("game::TiePoolsClose", {game::kEngineGlobals}), game::kEngineGlobals);
  EXPECT_EQ(env().Load<u32>(block), 0u);
  EXPECT_EQ(env().Load<u32>(block + 4), 0u);
  EXPECT_EQ(env().Load<u32>(game::kTiePoolsOpenCount), count);
  env().Store<u32>(block, saved[0]);
  env().Store<u32>(block + 4, saved[1]);
}

// Checks that cloning carries world membership over: the copy must report the source's world and
// be counted in it without a call to WorldAddModel.
TEST_F(WorldModule, ACopiedModelJoinsTheWorldOfItsSource) {
  const uint32_t world = NewWorld({1, 1, 1}, {-1, -1, -1});
  const uint32_t model = NewModel();
  const uint32_t frame = NewFrame({0, 0, 0});
  env()[Guest<game::Model>{model}].frame() = Guest<game::Frame>{frame};
  const uint32_t part = CallNamed("game::ModelPartCreate", {});
  CallNamed("game::ModelPartSetFrame", {part, frame});
  CallNamed("game::ModelAddPart", {model, part});
  CallNamed("game::WorldAddModel", {world, model});
  const uint32_t copy = CallNamed("game::ModelClone", {model});
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(CallNamed("game::ModelGetWorld", {copy}), world);
  // Two models: the source added above and its copy.
  EXPECT_EQ(WorldAt(world).model_count(), 2u);
  for (const uint32_t m : {model, copy}) {
    // Both models leave the world before they are destroyed, so the world is empty when its own
    // turn comes.
    CallNamed("game::WorldRemoveModel", {world, m});
    CallNamed("game::ModelDestroy", {m});
  }
  CallNamed("game::WorldDestroy", {world});
}

}  // namespace
}  // namespace qv::world_module_test
