// The attach steps of the delta-target and morph-sequence modules against recording
// registries.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/morphing/delta_targets.h"
#include "engine/morphing/morph_sequences.h"
#include "engine/testing/engine_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"

namespace qv::morphing_attach_test {
namespace {

// One registration call as a label and its arguments in guest order, compared whole so that a
// swapped callback shows up.
struct Step {
  std::string call;
  std::vector<uint32_t> arguments;
  friend bool operator==(const Step&, const Step&) = default;
};

// The five fakes log into one list through Answer, which makes the order of calls across different
// registries visible.
struct Registries {
  std::vector<Step> seen;
  // The largest size_t stands for no failing step, since no call index reaches it.
  size_t failing = ~size_t{0};
  s32 Answer(std::string call, std::vector<uint32_t> arguments, s32 offset) {
    seen.push_back({std::move(call), std::move(arguments)});
    // The call is logged before its answer is chosen, so its index is the size less one and a
    // refused step still appears in the list.
    return seen.size() - 1 == failing ? -1 : offset;
  }
  s32 Engine(s32 size, u32 id, u32 open, u32 close) {
    return Answer("engine", {static_cast<u32>(size), id, open, close}, 0x160);
  }
  s32 Geometry(s32 size, u32 id, u32 ctor, u32 dtor, u32 copy) {
    // Geometries get 0x70 and parts 0x74, so a test can tell whether an offset was stored in the
    // wrong word.
    return Answer("geometry", {static_cast<u32>(size), id, ctor, dtor, copy}, 0x70);
  }
  s32 GeometryStreams(u32 id, u32 read, u32 write, u32 size) {
    return Answer("geometry streams", {id, read, write, size}, 0x70);
  }
  s32 Part(s32 size, u32 id, u32 ctor, u32 dtor, u32 copy) {
    return Answer("part", {static_cast<u32>(size), id, ctor, dtor, copy}, 0x74);
  }
  s32 PostRead(u32 id, u32 function) { return Answer("post-read", {id, function}, 0x74); }
};

class MorphingAttach : public testing::EngineFixture {
 protected:
  void SetUp() override {
    // The base class sets up the environment first, as the fakes are installed in it at the table
    // addresses of the registration functions.
    EngineFixture::SetUp();
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::EngineRegisterPlugin.address, &registries, &Registries::Engine);
    FakeMethodAt(sym::game::GeometryRegisterPlugin.address, &registries, &Registries::Geometry);
    FakeMethodAt(sym::game::GeometrySetPluginStreamFns.address, &registries,
                 &Registries::GeometryStreams);
    FakeMethodAt(sym::game::ModelPartRegisterPlugin.address, &registries, &Registries::Part);
    FakeMethodAt(sym::game::ModelPartSetPluginPostReadFn.address, &registries,
                 &Registries::PostRead);
  }
  // Runs the attach with the step at `failing` answering -1: its result and the steps made.
  std::pair<uint32_t, std::vector<Step>> Attach(const char* attach, size_t failing) {
    // The log is emptied for each run because failing counts from the first call of that run.
    registries.seen.clear();
    registries.failing = failing;
    const uint32_t result = CallNamed(attach, {});
    // The list is copied into the result, so a later run does not change what an earlier one
    // returned.
    return {result, registries.seen};
  }
  // Gives the address of a named function, which is what the modules hand to the registries as
  // callbacks.
  static uint32_t A(const char* name) { return SymbolNamed(name); }

  Registries registries;
};

TEST_F(MorphingAttach, DeltaTargetsRegisterInFourStepsAndStopAtTheFirstRefusal) {
  const std::vector<Step> steps = {
      {"engine", {0, 0x122, A("game::CountedPluginOpen"), A("game::CountedPluginClose")}},
      {"geometry",
       {4, 0x122, A("game::DeltaTargetGeometryConstruct"), A("game::DeltaTargetGeometryDestruct"),
        A("game::DeltaTargetGeometryCopy")}},
      {"geometry streams",
       {0x122, A("game::DeltaTargetStreamRead"), A("game::DeltaTargetStreamWrite"),
        A("game::DeltaTargetStreamSize")}},
      {"part",
       {12, 0x122, A("game::DeltaTargetPartConstruct"), A("game::DeltaTargetPartDestruct"),
        A("game::DeltaTargetPartCopy")}},
      {"post-read", {0x122, A("game::DeltaTargetPartPostRead")}},
  };
  const auto [result, seen] = Attach("game::DeltaTargetModuleAttach", ~size_t{0});
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(seen, steps);
  EXPECT_EQ(env().Load<u32>(game::kDeltaTargetGeometryOffset), 0x70u);
  EXPECT_EQ(env().Load<u32>(game::kDeltaTargetPartOffset), 0x74u);
  // Each step is refused in turn. The expected list ends with the refused step itself: failing = 1
  // gives the engine and geometry calls and nothing after them.
  for (size_t failing = 0; failing < steps.size(); ++failing) {
    const auto [r, made] = Attach("game::DeltaTargetModuleAttach", failing);
    // The post-read setter's answer is not checked.
    EXPECT_EQ(r, failing == 4 ? 1u : 0u) << failing;
    EXPECT_EQ(made, std::vector<Step>(steps.begin(), steps.begin() + failing + 1)) << failing;
    // A refused registration leaves its negative offset.
    if (failing == 1) {
      // The answer is stored before it is checked, so the word holds -1 although the attach
      // reports failure.
      EXPECT_EQ(env().Load<s32>(game::kDeltaTargetGeometryOffset), -1);
    }
    if (failing == 3) {
      EXPECT_EQ(env().Load<s32>(game::kDeltaTargetPartOffset), -1);
    }
  }
}

TEST_F(MorphingAttach, MorphSequencesRegisterPartsBeforeGeometriesAndCountOpenEngines) {
  // Parts register the same function as constructor and destructor, so both leave the playback in
  // its initial state. The two sizes of 12 match the PartMorphPlayback and MorphSequence records;
  // the engine asks for no bytes and registers only for its open and close calls.
  const std::vector<Step> steps = {
      {"engine",
       {0, 0x105, A("game::MorphSequenceEngineOpen"), A("game::MorphSequenceEngineClose")}},
      {"part",
       {12, 0x105, A("game::MorphSequencePartInit"), A("game::MorphSequencePartInit"),
        A("game::MorphSequencePartCopy")}},
      {"geometry",
       {12, 0x105, A("game::MorphSequenceGeometryConstruct"),
        A("game::MorphSequenceGeometryDestruct"), A("game::MorphSequenceGeometryCopy")}},
      {"geometry streams",
       {0x105, A("game::MorphSequenceStreamRead"), A("game::MorphSequenceStreamWrite"),
        A("game::MorphSequenceStreamSize")}},
  };
  const auto [result, seen] = Attach("game::MorphSequenceModuleAttach", ~size_t{0});
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(seen, steps);
  EXPECT_EQ(env().Load<u32>(game::kMorphSequencePartOffset), 0x74u);
  EXPECT_EQ(env().Load<u32>(game::kMorphSequenceGeometryOffset), 0x70u);
  for (size_t failing = 0; failing < steps.size(); ++failing) {
    const auto [r, made] = Attach("game::MorphSequenceModuleAttach", failing);
    // The answers of all four steps are checked here, the stream functions included, unlike the
    // last step of the delta targets.
    EXPECT_EQ(r, 0u) << failing;
    EXPECT_EQ(made, std::vector<Step>(steps.begin(), steps.begin() + failing + 1)) << failing;
  }
  // Starting from 0 makes the final count independent of engines opened before. Two opens and one
  // close leave 1, and the calls shown return their first argument, 0x500.
  env().Store<u32>(game::kMorphSequenceOpenCount, 0);
  EXPECT_EQ(CallNamed("game::MorphSequenceEngineOpen", {0x500, 0, 0}), 0x500u);
  CallNamed("game::MorphSequenceEngineOpen", {0x500, 0, 0});
  EXPECT_EQ(CallNamed("game::MorphSequenceEngineClose", {0x500, 0, 0}), 0x500u);
  EXPECT_EQ(env().Load<u32>(game::kMorphSequenceOpenCount), 1u);
}

}  // namespace
}  // namespace qv::morphing_attach_test
