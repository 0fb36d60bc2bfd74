/*
 * Checks the small plugin hooks by starting and stopping a test engine around them. The pipeline
 * module's open and close are faked, so what shows is whether the hooks call them, in which order,
 * and how a refusal travels up to the engine's start. The counting plugin is watched through its
 * word in guest memory.
 */
#include "engine/pipelines/module_hooks.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine_lifecycle.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/testing/booted_engine.h"
#include "symbols/table.h"

namespace qv::module_hooks_test {
namespace {

// The engine brought up with this module's string table and plugins real, the pipeline
// module's open and close faked to see the calls.
class Hooks : public testing::BootedEngineFixture {
 protected:
  // Tests boot the engine themselves, either at once with Boot or step by step to change something
  // before the start.
  Hooks() { boot_in_setup = false; }
  // Adds two functions to the base fixture's fakes; the hooks that call them stay real.
  bool Faked(const game::Symbol& symbol) const override {
    return BootedEngineFixture::Faked(symbol) || symbol.name == "game::PipelineModuleOpen" ||
           symbol.name == "game::PipelineModuleClose";
  }
  // Keeps the calls in the order they were made and repeats duplicates.
  std::vector<std::string> Called(std::string_view prefix) {
    std::vector<std::string> names;
    for (const testing::ModuleCallSeen& call : module_calls) {
      if (call.function.starts_with(prefix)) names.push_back(call.function);
    }
    return names;
  }
};

using CountingPluginOpen = Hooks;
using PipelinePluginOpen = Hooks;
using PipelineModuleAttach = Hooks;

// The count goes 1, 0, 1, so a restart must not add to a leftover.
TEST_F(CountingPluginOpen, AndCloseLeaveOneAfterTwoStartsAndOneStop) {
  Boot();
  EXPECT_EQ(env().Load<u32>(game::kCountingPluginCount), 1u);
  ASSERT_EQ(CallNamed("game::EngineStop", {}), 1u);
  EXPECT_EQ(env().Load<u32>(game::kCountingPluginCount), 0u);
  ASSERT_EQ(CallNamed("game::EngineStart", {}), 1u);
  EXPECT_EQ(env().Load<u32>(game::kCountingPluginCount), 1u);
  // Not the counted plugin's word.
  EXPECT_EQ(env().Load<u32>(0x34CB4C), 1u);
  EXPECT_EQ(State(), game::kEngineStarted);
}

TEST_F(PipelinePluginOpen, StoresItsOffsetAndOpensTheModuleAndCloseClosesIt) {
  InitAsGame();
  // The real install filled the string table over the C library's fakes.
  EXPECT_EQ(env().Load<u32>(game::kStringFunctions + 8), SymbolNamed("game::CrtStrcpy"));
  EXPECT_EQ(env().Load<u32>(game::kStringFunctions + 0x28), SymbolNamed("game::StrICmp"));
  RegisterStartUpPlugins();
  OpenWithFakeDevice();
  Start();
  EXPECT_EQ(env().Load<u32>(game::kPipelineModuleOffset), 0x444u);
  // Exactly one open and no close yet; the close may appear only after EngineStop.
  EXPECT_EQ(Called("game::PipelineModule"), (std::vector<std::string>{"game::PipelineModuleOpen"}));
  ASSERT_EQ(CallNamed("game::EngineStop", {}), 1u);
  EXPECT_EQ(Called("game::PipelineModule"),
            (std::vector<std::string>{"game::PipelineModuleOpen", "game::PipelineModuleClose"}));
}

TEST_F(PipelinePluginOpen, AModuleOpenAnsweringZeroFailsTheStart) {
  InitAsGame();
  RegisterStartUpPlugins();
  OpenWithFakeDevice();
  // Makes the faked open answer 0, which PipelinePluginOpen passes on as a null object.
  failing_step = "game::PipelineModuleOpen";
  EXPECT_EQ(CallNamed("game::EngineStart", {}), 0u);
  EXPECT_EQ(State(), game::kEngineOpened);
  // The device request made last must be a stop, undoing the start that had begun.
  EXPECT_EQ(Requests().back().request, game::kRequestStop);
  // The plugins constructed before it were destroyed again.
  EXPECT_EQ(env().Load<u32>(game::kCountingPluginCount), 0u);
  failing_step.clear();
}

TEST_F(PipelineModuleAttach, AndReturnTrueAnswerTrue) {
  EXPECT_EQ(CallNamed("game::PipelineModuleAttach", {}), 1u);
  EXPECT_EQ(CallNamed("game::ReturnTrue", {}), 1u);
}

}  // namespace
}  // namespace qv::module_hooks_test
