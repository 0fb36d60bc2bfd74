/*
 * Runs the real open, close, select and destroy functions for the default pipelines against fakes,
 * then checks the words and calls they leave behind. The fakes record in two places: log keeps the
 * order of creates, successful builds, destroys, cache calls and light calls, while built keeps
 * the node definitions added to a pipeline. The state under test is nine guest words: three
 * defaults, two device pipelines, three current ones and the generic override. A null choice falls
 * back through these words, so the tests change one word at a time and read the current one again.
 */
#include "engine/worlds/default_pipelines.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/device_draw_fixture.h"

namespace qv::default_pipelines_test {
namespace {

// The pipeline editing and the device drawing's neighbours as fakes that log their calls.
class DefaultPipelines : public testing::DeviceDrawFixture {
 protected:
  void SetUp() override {
    DeviceDrawFixture::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so without this check
    // the fakes would go into a fixture that is half set up.
    if (HasFatalFailure()) return;
    FakeBatch batch(*this);
    // In place of the worlds fixture's fakes.
    InstallFakeOver(SymbolNamed("game::DefaultPipelinesOpen"), Cdecl<game::DefaultPipelinesOpen>);
    InstallFakeOver(SymbolNamed("game::DefaultPipelinesClose"), Cdecl<game::DefaultPipelinesClose>);
    InstallFakeOver(SymbolNamed("game::WorldDeviceAttach"), Cdecl<game::WorldDeviceAttach>);
    // From here the callees are replaced by members of this class, so the code under test works on
    // plain records that the tests can inspect.
    FakeMethodAt(SymbolNamed("game::PipelineCreate"), &DefaultPipelines::Create);
    FakeMethodAt(SymbolNamed("game::PipelineDestroy"), &DefaultPipelines::Destroy);
    FakeMethodAt(SymbolNamed("game::PipelineOpenForEdit"), &DefaultPipelines::Open);
    FakeMethodAt(SymbolNamed("game::PipelineAddNodes"), &DefaultPipelines::AddNodes);
    FakeMethodAt(SymbolNamed("game::PipelineBuild"), &DefaultPipelines::Build);
    FakeMethodAt(SymbolNamed("game::VertexFormatCacheReset"), &DefaultPipelines::CacheReset);
    FakeMethodAt(SymbolNamed("game::VertexFormatCacheRelease"), &DefaultPipelines::CacheRelease);
    FakeMethodAt(SymbolNamed("game::DeviceLightsSetCount"), &DefaultPipelines::LightsSetCount);
    // The tests compare all nine words, so they start from zero and whatever is set afterwards
    // comes from the test itself.
    const game::DefaultPipelineWords w = Words();
    for (uint32_t i = 0; i < game::DefaultPipelineWords::kSize; i += 4)
      env().Store<u32>(w.Address() + i, 0);
  }
  game::DefaultPipelineWords Words() { return game::DefaultPipelineWordsOf(env()); }
  std::vector<uint32_t> AllWords() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < game::DefaultPipelineWords::kSize; i += 4)
      out.push_back(env().Load<u32>(Words().Address() + i));
    return out;
  }
  uint32_t Definition(const char* getter) { return CallNamed(getter, {}); }

  // One entry per AddNodes call. The owner is read at that moment, so the code under test has to
  // store it in the record before it adds the nodes.
  struct Built {
    uint32_t pipeline;
    uint32_t owner;
    std::vector<uint32_t> definitions;
  };
  std::vector<std::string> log;
  std::vector<Built> built;
  uint32_t refuse_build = 0;  // the nth build answers NULL
  // Raised before it is compared with refuse_build, so the first build is number 1 and a
  // refuse_build of 0 refuses none.
  uint32_t builds = 0;

 private:
  // Hands out a zeroed 52-byte record, so an owner word that the code under test forgets to set
  // reads as 0 and fails the owner check.
  u32 Create(Env& g) {
    const uint32_t p = Allocate(52);
    for (uint32_t i = 0; i < 52; i += 4) g.Store<u32>(p + i, 0);
    log.push_back("create");
    return p;
  }
  // Only logs the address and answers 1; the record itself is left as it is.
  u32 Destroy(u32 pipeline) {
    log.push_back("destroy " + std::to_string(pipeline));
    return 1;
  }
  u32 Open(u32 pipeline) { return pipeline; }
  // Takes seven definition slots because the longest list, the generic pipeline's, has six
  // definitions and a closing zero.
  u32 AddNodes(Env& g, u32 pipeline, u32 zero, u32 d0, u32 d1, u32 d2, u32 d3, u32 d4, u32 d5,
               u32 d6) {
    EXPECT_EQ(zero, 0u);
    Built b{pipeline, g.Load<u32>(pipeline + 44), {}};
    for (u32 d : {d0, d1, d2, d3, d4, d5, d6}) {
      // The first zero ends the list; the slots after it are not looked at.
      if (d == 0) break;
      b.definitions.push_back(d);
    }
    built.push_back(b);
    return pipeline;
  }
  // A refused build is counted but not logged, and the caller sees 0 in place of the pipeline.
  u32 Build(u32 pipeline) {
    ++builds;
    if (builds == refuse_build) return 0;
    log.push_back("build " + std::to_string(pipeline));
    return pipeline;
  }
  void CacheReset() { log.push_back("cache reset"); }
  void CacheRelease() { log.push_back("cache release"); }
  void LightsSetCount(u32 count, u32 flag) {
    log.push_back("lights " + std::to_string(count) + " " + std::to_string(flag));
  }
};

TEST_F(DefaultPipelines, DefaultPipelinesOpenBuildsFivePipelinesWithTheDeviceOnesCurrent) {
  ASSERT_EQ(CallNamed("game::DefaultPipelinesOpen", {}), 1u);
  ASSERT_EQ(built.size(), 5u);
  // Fetched once because the part and the sector pipeline both end in this same definition.
  const uint32_t hand_off = Definition("game::MaterialHandOffNodeDefinition");
  const std::vector<std::vector<uint32_t>> expected = {
      {Definition("game::TransformNodeDefinition"), Definition("game::CullNodeDefinition"),
       Definition("game::VertexLightingNodeDefinition"),
       Definition("game::ColourPackNodeDefinition"), Definition("game::ClipNodeDefinition"),
       Definition("game::SubmitNodeDefinition")},
      {Definition("game::PartPacketInstanceNodeDefinition"),
       Definition("game::PartLightCollectNodeDefinition"), hand_off},
      {Definition("game::SectorPacketInstanceNodeDefinition"),
       Definition("game::SectorLightCollectNodeDefinition"), hand_off},
      {Definition("game::PartRenderNodeDefinition")},
      {Definition("game::SectorRenderNodeDefinition")},
  };
  // Comparing definitions alone would not notice one pipeline recorded twice, so the addresses are
  // collected in a set that must also reach five.
  std::set<uint32_t> distinct;
  for (size_t i = 0; i < built.size(); ++i) {
    EXPECT_EQ(built[i].definitions, expected[i]) << i;
    EXPECT_EQ(built[i].owner, game::kWorldPipelineOwner) << i;
    distinct.insert(built[i].pipeline);
  }
  EXPECT_EQ(distinct.size(), 5u) << "one hand-off definition in two pipelines of their own";
  const game::DefaultPipelineWords w = Words();
  EXPECT_EQ(w.default_generic(), built[0].pipeline);
  EXPECT_EQ(w.default_part(), built[1].pipeline);
  EXPECT_EQ(w.default_sector(), built[2].pipeline);
  EXPECT_EQ(w.device_part(), built[3].pipeline);
  EXPECT_EQ(w.device_sector(), built[4].pipeline);
  // After the open, parts and sectors use their device pipelines, while the generic kind has no
  // device pipeline and uses its default.
  EXPECT_EQ(w.current_part(), built[3].pipeline);
  EXPECT_EQ(w.current_sector(), built[4].pipeline);
  EXPECT_EQ(w.current_generic(), built[0].pipeline);
  EXPECT_EQ(std::count(log.begin(), log.end(), "cache reset"), 1);

  log.clear();
  CallNamed("game::DefaultPipelinesClose", {});
  // The destroys run in the reverse of the build order, with the light and cache calls between the
  // two device pipelines. The light call passes count 0 with flag 1: DeviceLightsSetCount disables
  // the enabled lights only when its flag is set, and with 0 it would leave them on.
  EXPECT_EQ(log, (std::vector<std::string>{"destroy " + std::to_string(built[4].pipeline),
                                           "lights 0 1", "cache release",
                                           "destroy " + std::to_string(built[3].pipeline),
                                           "destroy " + std::to_string(built[2].pipeline),
                                           "destroy " + std::to_string(built[1].pipeline),
                                           "destroy " + std::to_string(built[0].pipeline)}));
  EXPECT_EQ(AllWords(), std::vector<uint32_t>(9, 0));
  // A second close destroys nothing.
  log.clear();
  CallNamed("game::DefaultPipelinesClose", {});
  // With all words zero there is no pipeline left to destroy, but the light and cache calls are
  // made regardless.
  EXPECT_EQ(log, (std::vector<std::string>{"lights 0 1", "cache release"}));
  EXPECT_EQ(AllWords(), std::vector<uint32_t>(9, 0));
}

TEST_F(DefaultPipelines, SetCurrentModelPartPipelineWithNullSelectsTheDeviceThenTheDefault) {
  ASSERT_EQ(CallNamed("game::DefaultPipelinesOpen", {}), 1u);
  const game::DefaultPipelineWords w = Words();
  const uint32_t device_part = w.device_part(), default_part = w.default_part();
  const uint32_t device_sector = w.device_sector(), default_sector = w.default_sector();
  // A non-null choice is stored and returned as it is, so a made-up address will do here.
  EXPECT_EQ(CallNamed("game::SetCurrentModelPartPipeline", {0x1234}), 0x1234u);
  EXPECT_EQ(w.current_part(), 0x1234u);
  // Null picks the device pipeline as long as its word is set; this also makes it current again
  // for the destroy below.
  EXPECT_EQ(CallNamed("game::SetCurrentModelPartPipeline", {0}), device_part);
  EXPECT_EQ(CallNamed("game::SetCurrentSectorPipeline", {0}), device_sector);
  // Both device pipelines are current at this point, so destroying them has to move the current
  // words to the defaults.
  CallNamed("game::DestroyDeviceModelPartPipeline", {});
  CallNamed("game::DestroyDeviceSectorPipeline", {});
  // The current word never names a destroyed pipeline.
  EXPECT_EQ(w.current_part(), default_part);
  EXPECT_EQ(w.current_sector(), default_sector);
  EXPECT_EQ(CallNamed("game::SetCurrentModelPartPipeline", {0}), default_part);
  EXPECT_EQ(CallNamed("game::SetCurrentSectorPipeline", {0}), default_sector);
  // The generic kind: the override, else the default.
  const uint32_t default_generic = w.default_generic();
  EXPECT_EQ(CallNamed("game::SetCurrentGenericPipeline", {0}), default_generic);
  // A made-up address again; it only has to differ from the default to show that the override
  // wins.
  w.generic_override() = 0x5678;
  EXPECT_EQ(CallNamed("game::SetCurrentGenericPipeline", {0}), 0x5678u);
  EXPECT_EQ(w.current_generic(), 0x5678u);
  // Takes the made-up override out again before the close runs.
  w.generic_override() = 0;
  CallNamed("game::DefaultPipelinesClose", {});
}

TEST_F(DefaultPipelines, DefaultPipelinesOpenClosesWhatItBuiltWhenABuildFails) {
  // Each round makes a different one of the five builds fail. With failing = 3, two builds succeed
  // first, and those two pipelines have to be undone along with the refused one.
  for (uint32_t failing = 1; failing <= 5; ++failing) {
    SCOPED_TRACE(failing);
    log.clear();
    built.clear();
    // Without this reset the count would run on from the previous round and the wrong build, or
    // none, would be refused.
    builds = 0;
    refuse_build = failing;
    EXPECT_EQ(CallNamed("game::DefaultPipelinesOpen", {}), 0u);
    EXPECT_EQ(AllWords(), std::vector<uint32_t>(9, 0));
    // Every created pipeline is destroyed once: the failed one at once, the others by the
    // close.
    EXPECT_EQ(std::count(log.begin(), log.end(), "create"),
              std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.rfind("destroy", 0) == 0; }));
  }
}

TEST_F(DefaultPipelines, CreateDefaultModelPartPipelineKeepsTheWordsWhenItFails) {
  // Marker values that are not pipelines: if they are still there after the failed build, the
  // function writes its words only once the build has succeeded.
  Words().default_part() = 0x777;
  Words().current_part() = 0x888;
  refuse_build = 1;
  EXPECT_EQ(CallNamed("game::CreateDefaultModelPartPipeline", {}), 0u);
  EXPECT_EQ(Words().default_part(), 0x777u);
  EXPECT_EQ(Words().current_part(), 0x888u);
  // Removes the markers so that nothing run after the test can take them for pipelines.
  Words().default_part() = 0;
  Words().current_part() = 0;
}

TEST_F(DefaultPipelines, EmptyStepsAnswerTrue) {
  // These steps have no effect to check beyond the answer 1; the close step is only called to show
  // that it runs.
  EXPECT_EQ(CallNamed("game::DevicePipelinesOpenStep", {}), 1u);
  EXPECT_EQ(CallNamed("game::WorldDeviceAttach", {}), 1u);
  CallNamed("game::DevicePipelinesCloseStep", {});
}

}  // namespace
}  // namespace qv::default_pipelines_test
