/*
 * Drives the immediate 3D module through its guest entry points: open, transform, draw, choice of
 * pipelines, end and close. The fixture replaces the node definition getters and the four install
 * and remove hooks with fakes, so pipelines are built from small made-up definitions while node
 * runs and hook calls are recorded. Tests then compare those records with the module's words in
 * guest memory. The order matters throughout: a module must be open before anything else, a
 * transform opens the batch that draws consume, and End closes that batch.
 */
#include "engine/pipelines/immediate_3d.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/testing/editing_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"

namespace qv::immediate_3d_test {
namespace {

using Error = std::pair<uint32_t, uint32_t>;
// The module does not start at the object's own address, so a mix-up between the object and its
// module block shows as a wrong address.
constexpr uint32_t kOffset = 0x20;

// The definition getters the default pipelines are made from, in the fixture's order.
constexpr u32 kGetters[] = {
    sym::game::Immediate3DTransformNodeDefinition.address,
    sym::game::TransformNodeDefinition.address,
    sym::game::Immediate3DResultNodeDefinition.address,
    sym::game::Immediate3DInstanceNodeDefinition.address,
    sym::game::Immediate3DTriangleIndexNodeDefinition.address,
    sym::game::CullNodeDefinition.address,
    sym::game::ClipNodeDefinition.address,
    sym::game::SubmitNodeDefinition.address,
    sym::game::Immediate3DLineIndexNodeDefinition.address,
    sym::game::Immediate3DLineClipNodeDefinition.address,
    sym::game::Immediate3DLineSubmitNodeDefinition.address,
};
constexpr size_t kGetterCount = std::size(kGetters);
// Positions in kGetters, and so in definitions and in the fixture's specs; the three must keep one
// order. The enumerators follow the node names of the specs: kInstance is the getter of
// Immediate3DTransformNodeDefinition, while Immediate3DInstanceNodeDefinition sits at kFirst.
enum GetterIndex : size_t {
  kInstance,
  kTransform,
  kFinish,
  kFirst,
  kTriangle,
  kCull,
  kClip,
  kSubmit,
  kLine1,
  kLine2,
  kLine3
};

// One recorded call of an install or remove hook, compared whole by the defaulted operator.
// Remover has no state to report and stores false in defaults_made, so expected removals must
// carry false too.
struct InstallerCall {
  std::string name;
  uint32_t slot;
  bool defaults_made;  // the default transform and render pipelines were there
  friend bool operator==(const InstallerCall&, const InstallerCall&) = default;
};

// Each test starts with fakes and guest memory in place but the module closed; it calls OpenModule
// itself, which lets the failure test plant bad definitions first.
class Immediate : public testing::EditingFixture {
 protected:
  void SetUp() override {
    EditingFixture::SetUp();
    // These four strings must match the node and output names in the specs below, because the
    // extra connection in each render pipeline runs from the "direct" output of "first" to
    // "submit" or "line submit".
    WriteGuestCString(env(), game::kRenderSourceNodeName, "first");
    WriteGuestCString(env(), game::kTriangleTargetNodeName, "submit");
    WriteGuestCString(env(), game::kLineTargetNodeName, "line submit");
    WriteGuestCString(env(), game::kRenderSourceOutputName, "direct");
    const std::pair<const char*, std::vector<std::string>> specs[kGetterCount] = {
        {"instance", {"out"}},   {"transform", {"out"}},
        {"finish", {}},          {"first", {"next", "direct"}},
        {"triangle", {"out"}},   {"cull", {"out"}},
        {"clip", {"out"}},       {"submit", {}},
        {"line index", {"out"}}, {"line clip", {"out"}},
        {"line submit", {}},
    };
    for (size_t i = 0; i < kGetterCount; ++i) definitions[i] = Def(specs[i].first, specs[i].second);
    {
      FakeBatch batch(*this);
      // The fake reads definitions[i] when it is called, not now, so a test can swap an entry
      // between two opens and the next open sees the new one.
      for (size_t i = 0; i < kGetterCount; ++i)
        FakeAt<u32()>(kGetters[i], [this, i] { return definitions[i]; });
      const uint32_t installs[] = {sym::game::Immediate3DInstallTransformPipeline.address,
                                   sym::game::Immediate3DInstallRenderPipelines.address};
      const uint32_t removes[] = {sym::game::Immediate3DRemoveTransformPipeline.address,
                                  sym::game::Immediate3DRemoveRenderPipelines.address};
      for (int kind = 0; kind < 2; ++kind) {
        // install_answers is likewise read at call time, through Installer, so a test picks the
        // failing hook without planting a new fake.
        FakeAt<u32(u32)>(installs[kind], [this, kind](u32 slot) { return Installer(kind, slot); });
        FakeAt<void(u32)>(removes[kind], [this, kind](u32 slot) { Remover(kind, slot); });
      }
    }
    // The module takes 144 bytes from offset 0x20 and so ends at 0xB0, inside the 0x100 allocated.
    // Its batch is the last 60 bytes: 0x54 + 60 = 0x90 = 144.
    object = Allocate(0x100);
    module = object + kOffset;
  }
  void TearDown() override {
    // Closes what a test left open, even after a failed ASSERT. A test that closes the module
    // itself must clear opened first, or it would be closed twice.
    if (opened) {
      EXPECT_EQ(Call("game::Immediate3DClose", {object, kOffset, 144}), object);
    }
    EditingFixture::TearDown();
  }

  uint32_t OpenModule() {
    const uint32_t result = Call("game::Immediate3DOpen", {object, kOffset, 144});
    // A failed open answers 0 and has already closed itself again, so TearDown must not close it.
    opened = result != 0;
    return result;
  }
  // Gives a view of guest memory rather than a snapshot: assigning through its accessors changes
  // the module that later calls work on.
  game::Immediate3DModule Module() { return env()[Guest<game::Immediate3DModule>{module}]; }
  game::Immediate3DBatch Batch() { return Module().batch(); }
  // 36 bytes is the stride the batch reports after a transform.
  uint32_t Vertices(uint32_t n) { return Allocate(36 * n); }
  // Packs the list as 16-bit values two bytes apart and answers its guest address.
  uint32_t Indices(std::vector<uint16_t> list) {
    const uint32_t at = Allocate(2 * static_cast<uint32_t>(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
      env().Store<u16>(at + 2 * static_cast<uint32_t>(i), list[i]);
    return at;
  }
  std::vector<std::string> RunNames() {
    std::vector<std::string> names;
    for (const testing::BodyRun& run : runs) names.push_back(run.name);
    return names;
  }
  // Slots 0 to 2 of the render arrays start with the triangle pipeline and slots 3 and 4 with the
  // line pipeline; slot 5 starts empty. Reading slot 0 and slot 3 therefore names the two
  // defaults.
  uint32_t Triangles() { return Module().default_render()[0]; }
  uint32_t Lines() { return Module().default_render()[3]; }

  // Looks at the module while the open is still under way, which is how the tests learn that the
  // default pipelines exist before a hook runs. The answer decides whether the open goes on: 0
  // makes it fail.
  u32 Installer(int kind, u32 slot) {
    const game::Immediate3DModule m = Module();
    installers.push_back(
        {kind == 0 ? "install transform" : "install render", slot,
         m.default_transform() != 0 && m.default_render()[0] != 0 && m.default_render()[3] != 0});
    return install_answers[kind];
  }
  void Remover(int kind, u32 slot) {
    installers.push_back({kind == 0 ? "remove transform" : "remove render", slot, false});
  }

  // Guest addresses in GetterIndex order.
  uint32_t definitions[kGetterCount] = {};
  // Indexed by kind: 0 for the transform hook, 1 for the render hook.
  uint32_t install_answers[2] = {1, 1};
  std::vector<InstallerCall> installers;
  uint32_t object = 0;
  uint32_t module = 0;
  bool opened = false;
};

using Immediate3DOpen = Immediate;
using Immediate3DDraw = Immediate;
using Immediate3DSetRenderPipeline = Immediate;
using Immediate3DTransform = Immediate;

// Follows one module through its whole life: open, transform, four kinds of draw, end and close,
// checking after each step both the recorded runs and what is left in memory.
TEST_F(Immediate3DOpen, BuildsTheDefaultPipelinesAndRunsThemForADrawThenClosesClean) {
  ASSERT_EQ(OpenModule(), object);
  EXPECT_EQ(env().Load<u32>(game::kImmediate3DOpenCount), 1u);
  EXPECT_EQ(env().Load<u32>(game::kImmediate3DOffset), kOffset);
  EXPECT_EQ(env().Load<u32>(game::kImmediate3DBlock), module);
  // The hooks get the address of a module word, +0x38 or +0x3C, not its content. Transform comes
  // before render, and the close below undoes them in reverse.
  EXPECT_EQ(installers, (std::vector<InstallerCall>{{"install transform", module + 0x38, true},
                                                    {"install render", module + 0x3C, true}}));
  const game::Immediate3DModule m = Module();
  const uint32_t transform = m.default_transform();
  EXPECT_EQ(m.current_transform(), transform);
  EXPECT_EQ(Names(transform), (std::vector<std::string>{"instance", "transform", "finish"}));
  EXPECT_EQ(Names(Triangles()),
            (std::vector<std::string>{"first", "triangle", "cull", "clip", "submit"}));
  EXPECT_EQ(Names(Lines()),
            (std::vector<std::string>{"first", "line index", "line clip", "line submit"}));
  for (uint32_t p : {transform, Triangles(), Lines()}) {
    // Both fields matter to later edits: the owner marks the pipeline as the module's, and open 0
    // means it is no longer being edited.
    EXPECT_EQ(PipelineAt(p).owner(), game::kImmediateOwner);
    EXPECT_EQ(PipelineAt(p).open(), 0u);
  }
  // The extra connection: the first node's "direct" output to the last node.
  EXPECT_EQ(Connections(Triangles(), 0), (std::vector<uint32_t>{1, 4}));
  // The list holds the target of each output of node 0 in turn: "next" leads to node 1, and
  // "direct" to the last node, which is 4 of the five triangle nodes and 3 of the four line nodes.
  EXPECT_EQ(Connections(Lines(), 0), (std::vector<uint32_t>{1, 3}));
  // The current pipelines must equal the defaults right after opening, since the hooks installed
  // nothing.
  for (uint32_t s = 0; s < 6; ++s) {
    const uint32_t expected = s < 3 ? Triangles() : s < 5 ? Lines() : 0;
    EXPECT_EQ(m.default_render()[s], expected) << s;
    EXPECT_EQ(m.current_render()[s], expected) << s;
  }
  EXPECT_EQ(Call("game::Immediate3DGetBatch", {}), module + 0x54);

  const uint32_t v = Vertices(5);
  const uint32_t matrix = Allocate(64);
  EXPECT_EQ(Call("game::Immediate3DTransform", {v, 5, matrix, 1}), v);
  EXPECT_EQ(RunNames(), (std::vector<std::string>{"instance", "transform", "finish"}));
  // Transform nodes receive the start of the batch; the draws below hand their nodes a part 0x0C
  // bytes further in.
  for (const testing::BodyRun& run : runs) EXPECT_EQ(run.input, module + 0x54);
  const game::Immediate3DBatch b = Batch();
  EXPECT_EQ(b.vertex_count(), 5u);
  EXPECT_EQ(b.vertices(), v);
  EXPECT_EQ(b.stride(), 36u);
  // The caller passed 1 and the batch holds 0x19, so 0x18 is set on top; the last test passes 2
  // and finds 0x1A.
  EXPECT_EQ(b.flags(), 0x19u);
  EXPECT_EQ(b.matrix(), matrix);

  // Must be on before the draws, whose checks read the words each node was given.
  record_input_words = true;
  struct Draw {
    const char* what;
    std::vector<uint32_t> words;
    std::vector<std::string> names;
    uint32_t pipeline, type, count;
    std::vector<uint16_t> indices;
  };
  // Eight indices for triangles are two more than two whole triangles, so only the first six may
  // be drawn.
  const uint32_t list = Indices({0, 1, 2, 2, 3, 4, 4, 1});
  const std::vector<std::string> triangle{"first", "triangle", "cull", "clip", "submit"};
  const std::vector<std::string> line{"first", "line index", "line clip", "line submit"};
  // DrawLine and DrawTriangle build their own index list from the arguments, with types 1 and 3.
  // Draw takes only a type, has no indices, and uses the batch's whole vertex count of 5.
  const Draw draws[] = {
      {"game::Immediate3DDrawIndexed",
       {3, list, 8},
       triangle,
       Triangles(),
       3,
       6,
       {0, 1, 2, 2, 3, 4}},
      {"game::Immediate3DDrawLine", {4, 1}, line, Lines(), 1, 2, {4, 1}},
      {"game::Immediate3DDrawTriangle", {0, 2, 4}, triangle, Triangles(), 3, 3, {0, 2, 4}},
      {"game::Immediate3DDraw", {5}, triangle, Triangles(), 5, 5, {}},
  };
  for (const Draw& d : draws) {
    // runs grows with every node body, so it is emptied to compare one draw at a time.
    runs.clear();
    EXPECT_EQ(Call(d.what, d.words), 1u) << d.what;
    EXPECT_EQ(RunNames(), d.names) << d.what;
    for (const testing::BodyRun& run : runs) {
      EXPECT_EQ(run.input, module + 0x54 + 0x0C) << d.what;
      // Word 0 is the pipeline, 1 the type, 2 the address of the indices and 3 their count after
      // rounding.
      EXPECT_EQ(run.input_words[0], d.pipeline) << d.what;
      EXPECT_EQ(run.input_words[1], d.type) << d.what;
      EXPECT_EQ(run.input_words[3], d.count) << d.what;
      EXPECT_EQ(run.indices, d.indices) << d.what;
    }
    // The index block that DrawLine or DrawTriangle takes from the heap must be given back by the
    // end of the same call.
    EXPECT_EQ(HeapBlocksInUse(), 0u) << d.what;
  }
  EXPECT_EQ(Call("game::Immediate3DEnd", {}), 1u);
  // End clears all 60 bytes of the batch. A second End finds no batch and answers 0, yet raises no
  // error.
  for (uint32_t w = 0; w < 60; w += 4) EXPECT_EQ(env().Load<u32>(module + 0x54 + w), 0u) << w;
  EXPECT_EQ(Call("game::Immediate3DEnd", {}), 0u);
  EXPECT_EQ(TakeError(), Error(0, game::kNoError));

  installers.clear();
  // Cleared before the explicit close so that TearDown does not repeat it.
  opened = false;
  EXPECT_EQ(Call("game::Immediate3DClose", {object, kOffset, 144}), object);
  EXPECT_EQ(installers, (std::vector<InstallerCall>{{"remove render", module + 0x3C, false},
                                                    {"remove transform", module + 0x38, false}}));
  EXPECT_EQ(env().Load<u32>(game::kImmediate3DOpenCount), 0u);
  // Covers the words ahead of the batch, which End had already zeroed.
  for (uint32_t w = 0; w < 0x54; w += 4) EXPECT_EQ(env().Load<u32>(module + w), 0u) << w;
  EXPECT_EQ(HeapBlocksInUse(), 0u);
}

// Makes each stage of the open fail in turn and checks that the module, the open count and the
// live blocks are back where they were.
TEST_F(Immediate3DOpen, AFailingStepClosesAgainAndLeavesNothingBehind) {
  struct Case {
    const char* what;
    size_t bad_definition;       // given 33 outputs; kGetterCount for none
    uint32_t failing_installer;  // 0 transform, 1 render, 2 none
    size_t installs;
  };
  // A definition with 33 outputs makes the creation of its pipeline fail. kCull is used only by
  // the triangle pipeline and kLine2 only by the line pipeline, so each case stops at its own
  // stage. installs counts the hooks reached by then: a failing render hook has been called after
  // the transform hook, hence 2.
  const Case cases[] = {
      {"the transform pipeline", kTransform, 2, 0}, {"the triangle pipeline", kCull, 2, 0},
      {"the line pipeline", kLine2, 2, 0},          {"the transform installer", kGetterCount, 0, 1},
      {"the render installer", kGetterCount, 1, 2},
  };
  // The record pool's first block is kept until the module closes.
  Call("game::PipelineDestroy", {Call("game::PipelineCreate", {})});
  for (const Case& c : cases) {
    uint32_t saved = 0;
    if (c.bad_definition < kGetterCount) {
      saved = definitions[c.bad_definition];
      definitions[c.bad_definition] = Def("bad", std::vector<std::string>(33, "o"));
    }
    install_answers[0] = c.failing_installer != 0;
    install_answers[1] = c.failing_installer != 1;
    installers.clear();
    // Counted after the bad definition is made, so its own memory is part of the baseline and does
    // not look like a leak.
    const uint32_t after_plant = LiveBlocks();
    EXPECT_EQ(OpenModule(), 0u) << c.what;
    // Drops the error, which differs with the stage, so it cannot leak into the next case.
    TakeError();
    EXPECT_EQ(env().Load<u32>(game::kImmediate3DOpenCount), 0u) << c.what;
    EXPECT_EQ(LiveBlocks(), after_plant) << c.what;
    for (uint32_t w = 0; w < 0x54; w += 4) EXPECT_EQ(env().Load<u32>(module + w), 0u) << c.what;
    // Both remove hooks run even if no install hook did. With a failing render hook the list has
    // four entries: two installs, then the two removals.
    ASSERT_EQ(installers.size(), c.installs + 2) << c.what;
    EXPECT_EQ(installers[c.installs].name, "remove render") << c.what;
    EXPECT_EQ(installers[c.installs + 1].name, "remove transform") << c.what;
    // Puts the good definition back, or the next case would fail at this stage instead of its own;
    // 0 means nothing was swapped.
    if (saved != 0) definitions[c.bad_definition] = saved;
  }
}

TEST_F(Immediate3DDraw, NeedsABatchAndAnAcceptedTypeAndRoundsTrianglesAndLines) {
  ASSERT_EQ(OpenModule(), object);
  EXPECT_EQ(Call("game::Immediate3DDraw", {3}), 0u);
  EXPECT_EQ(TakeError(), Error(1, game::kErrorNoBatch));
  EXPECT_EQ(Call("game::Immediate3DDrawLine", {0, 1}), 0u);
  EXPECT_EQ(TakeError(), Error(1, game::kErrorNoBatch));
  ASSERT_NE(Call("game::Immediate3DTransform", {Vertices(9), 9, 0, 0}), 0u);
  record_input_words = true;
  const uint32_t list = Indices({0, 1, 2, 3, 4, 5, 6, 7});
  struct Case {
    uint32_t type, count;
    uint32_t pipeline, drawn;
  };
  // Only types 3 and 1 are rounded, down to a multiple of 3 and of 2: 8 becomes 6 and 7 becomes 6.
  // Types 2, 4 and 5 keep their count.
  const Case cases[] = {
      {3, 8, Triangles(), 6}, {1, 7, Lines(), 6},     {2, 7, Lines(), 7},
      {4, 7, Triangles(), 7}, {5, 8, Triangles(), 8},
  };
  for (const Case& c : cases) {
    runs.clear();
    EXPECT_EQ(Call("game::Immediate3DDrawIndexed", {c.type, list, c.count}), 1u) << c.type;
    ASSERT_FALSE(runs.empty()) << c.type;
    EXPECT_EQ(runs[0].input_words, (std::vector<uint32_t>{c.pipeline, c.type, list, c.drawn}));
  }
  runs.clear();
  // Type 6 is refused here although a pipeline can be set for it. A refusal must come before any
  // node runs.
  for (uint32_t type : {0u, 6u, 7u}) {
    EXPECT_EQ(Call("game::Immediate3DDrawIndexed", {type, list, 3}), 0u) << type;
    EXPECT_EQ(TakeError(), Error(1, game::kErrorBadPrimitiveType)) << type;
  }
  EXPECT_TRUE(runs.empty());
  // Type 4 draws through slot 1 and type 5 through slot 2.
  ASSERT_EQ(Call("game::Immediate3DSetRenderPipeline", {Lines(), 4}), Lines());
  EXPECT_EQ(Call("game::Immediate3DGetRenderPipeline", {5}), Triangles());
  EXPECT_EQ(Module().current_render()[1], Lines());
  // With the line pipeline in slot 1, type 4 now ends in "line submit". The count is the batch's 9
  // vertices, and word 2 is 0 as there are no indices.
  EXPECT_EQ(Call("game::Immediate3DDraw", {4}), 1u);
  EXPECT_EQ(runs.back().name, "line submit");
  EXPECT_EQ(runs.back().input_words[3], 9u);
  EXPECT_EQ(runs.back().input_words[2], 0u);
  // A full cluster heap gives no block for the indices: FALSE without a run.
  std::vector<uint32_t> hogs;
  // Takes 32-byte blocks until the pool has none left. FailAllocation is set before each request
  // so that the pool cannot grow, and the limit of 1024 keeps the loop finite.
  for (uint32_t block = 1; block != 0 && hogs.size() < 1024;) {
    FailAllocation(1);
    block = Call("game::PoolAlloc", {heap, 32});
    if (block != 0) hogs.push_back(block);
  }
  TakeError();
  runs.clear();
  FailAllocation(1);
  EXPECT_EQ(Call("game::Immediate3DDrawLine", {0, 1}), 0u);
  // Set again because the draw before it may have used up the planned failure.
  FailAllocation(1);
  EXPECT_EQ(Call("game::Immediate3DDrawTriangle", {0, 1, 2}), 0u);
  FailAllocation(0);
  EXPECT_TRUE(runs.empty());
  // The hogged blocks go back before the batch ends, so the heap is usable again for the rest of
  // the test.
  for (uint32_t block : hogs) Call("game::PoolFree", {heap, block});
  TakeError();
  EXPECT_EQ(Call("game::Immediate3DEnd", {}), 1u);
  EXPECT_EQ(Call("game::Immediate3DDraw", {3}), 0u);
  EXPECT_EQ(TakeError(), Error(1, game::kErrorNoBatch));
  EXPECT_TRUE(runs.empty());
}

// Setting pipeline 0 asks for a restore: the installed pipeline of that slot if there is one, else
// the default. Type 3 is tried with both, and type 1 shows that an entry for one slot does not
// affect another.
TEST_F(Immediate3DSetRenderPipeline, RestoresTheInstalledPipelineBeforeTheDefault) {
  ASSERT_EQ(OpenModule(), object);
  const game::Immediate3DModule m = Module();
  // Not a real pipeline; it serves because this test sets and reads pipelines without ever
  // drawing.
  const uint32_t mine = 0x4440;
  m.installed_render()[0] = mine;
  EXPECT_EQ(Call("game::Immediate3DSetRenderPipeline", {Lines(), 3}), Lines());
  Call("game::Immediate3DSetRenderPipeline", {0, 3});
  EXPECT_EQ(Call("game::Immediate3DGetRenderPipeline", {3}), mine);
  Call("game::Immediate3DSetRenderPipeline", {0, 1});
  EXPECT_EQ(Call("game::Immediate3DGetRenderPipeline", {1}), Lines());
  m.installed_render()[0] = 0;
  Call("game::Immediate3DSetRenderPipeline", {0, 3});
  EXPECT_EQ(Call("game::Immediate3DGetRenderPipeline", {3}), Triangles());
  // Type 6 can be set and read but has no default.
  Call("game::Immediate3DSetRenderPipeline", {0, 6});
  EXPECT_EQ(Call("game::Immediate3DGetRenderPipeline", {6}), 0u);
  EXPECT_EQ(Call("game::Immediate3DSetRenderPipeline", {mine, 6}), mine);
  EXPECT_EQ(Call("game::Immediate3DGetRenderPipeline", {6}), mine);
  EXPECT_EQ(TakeError(), Error(0, game::kNoError));
  // Reading the default for type 6 is an error, while reading its current pipeline is not, even
  // when that is 0.
  EXPECT_EQ(Call("game::Immediate3DGetDefaultRenderPipeline", {6}), 0u);
  EXPECT_EQ(TakeError(), Error(1, game::kErrorBadPrimitiveType));
  EXPECT_EQ(Call("game::Immediate3DGetDefaultRenderPipeline", {4}), Triangles());
  for (const char* f :
       {"game::Immediate3DGetRenderPipeline", "game::Immediate3DGetDefaultRenderPipeline"}) {
    EXPECT_EQ(Call(f, {7}), 0u) << f;
    EXPECT_EQ(TakeError(), Error(1, game::kErrorBadPrimitiveType)) << f;
  }
  EXPECT_EQ(Call("game::Immediate3DSetRenderPipeline", {mine, 0}), 0u);
  EXPECT_EQ(TakeError(), Error(1, game::kErrorBadPrimitiveType));
  // Takes the made-up address out of the type 6 slot before TearDown closes the module.
  m.current_render()[5] = 0;

  // The transform pipeline likewise.
  const uint32_t transform = Call("game::Immediate3DGetDefaultTransformPipeline", {});
  EXPECT_EQ(Call("game::Immediate3DSetTransformPipeline", {mine}), mine);
  EXPECT_EQ(Call("game::Immediate3DGetTransformPipeline", {}), mine);
  m.installed_transform() = 0x4480;
  // The answer is the pipeline that ended up in place, not the 0 passed in.
  EXPECT_EQ(Call("game::Immediate3DSetTransformPipeline", {0}), 0x4480u);
  m.installed_transform() = 0;
  EXPECT_EQ(Call("game::Immediate3DSetTransformPipeline", {0}), transform);
}

// A count must fit in 16 bits, as the indices do; 65536 is the first that does not.
TEST_F(Immediate3DTransform, RefusesCountsPastSixteenBitsAndKeepsThePreviousBatch) {
  ASSERT_EQ(OpenModule(), object);
  const uint32_t v = Vertices(3);
  ASSERT_EQ(Call("game::Immediate3DTransform", {v, 3, 0, 2}), v);
  for (uint32_t count : {65536u, 65537u}) {
    runs.clear();
    EXPECT_EQ(Call("game::Immediate3DTransform", {Vertices(1), count, 0, 0}), 0u) << count;
    EXPECT_EQ(TakeError(), Error(1, game::kErrorTooManyVertices)) << count;
    EXPECT_TRUE(runs.empty());
    // The refusal must leave the earlier batch untouched: its address, its 3 vertices and its
    // flags, 0x18 with the caller's 2.
    EXPECT_EQ(Batch().vertices(), v);
    EXPECT_EQ(Batch().vertex_count(), 3u);
    EXPECT_EQ(Batch().flags(), 0x1Au);
  }
  // A failed run leaves the batch open.
  Module().current_transform() = 0;
  const uint32_t w = Vertices(2);
  EXPECT_EQ(Call("game::Immediate3DTransform", {w, 2, 0, 0}), 0u);
  EXPECT_EQ(Batch().vertices(), w);
  EXPECT_EQ(Call("game::Immediate3DEnd", {}), 1u);
}

}  // namespace
}  // namespace qv::immediate_3d_test
