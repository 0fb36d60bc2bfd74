/*
 * Walks the engine through its start-up and back down with guest calls, over fakes that record
 * into module_calls and gammas. SetUp plants constants, installs the fakes and scripts the
 * device's answers before Boot runs, since the boot steps depend on them. Each boot step relies on
 * the state left by the one before. ShutDown reads that state again before each step down, so it
 * works from whichever stage a test reached.
 */
#include "engine/testing/booted_engine.h"

#include "engine/core/engine_lifecycle.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/testing/image_ledger.h"
#include "symbols/table.h"

namespace qv::testing {
namespace {

// The module functions the engine's registrations pass, in registration order.
constexpr std::string_view kModuleFunctions[] = {
    "game::ErrorModuleOpen",
    "game::ErrorModuleClose",
    "game::VectorModuleOpen",
    "game::VectorModuleClose",
    "game::CountingPluginOpen",
    "game::CountingPluginClose",
    "game::MatrixModuleOpen",
    "game::MatrixModuleClose",
    "game::FrameModuleOpen",
    "game::FrameModuleClose",
    "game::StreamModuleOpen",
    "game::StreamModuleClose",
    "game::CameraModuleOpen",
    "game::CameraModuleClose",
    "game::ImageModuleOpen",
    "game::ImageModuleClose",
    "game::RasterModuleOpen",
    "game::RasterModuleClose",
    "game::TextureModuleOpen",
    "game::TextureModuleClose",
    "game::PipelinePluginOpen",
    "game::PipelinePluginClose",
    "game::Immediate3DOpen",
    "game::Immediate3DClose",
    "game::ResourceArenaModuleOpen",
    "game::ResourceArenaModuleClose",
    "game::RandomOpen",
    "game::RandomClose",
    "game::ResPluginOpen",
    "game::ResPluginClose",
    "game::CountedPluginOpen",
    "game::CountedPluginClose",
};
// The steps of initialisation and the pipeline module's open and close, each answering
// TRUE unless it is the failing step.
constexpr std::string_view kStepFunctions[] = {
    "game::StringFunctionsInstall", "game::StringFunctionsRemove", "game::PipelineModuleAttach",
    "game::PipelineModuleOpen",     "game::PipelineModuleClose",
};

}  // namespace

void BootedEngineFixture::SetUp() {
  DeviceFixture::SetUp();
  {
    FakeBatch batch(*this);
    for (const std::string_view name : kModuleFunctions) {
      const game::Symbol* symbol = SymbolRowNamed(name);
      // A name without a symbol row, or one that Faked turns down, is left alone, so the guest's
      // real function runs.
      if (symbol == nullptr || !Faked(*symbol)) continue;
      // The closure owns a copy of the name and compares it at call time, so a test may set
      // failing_constructor after SetUp, provided it boots the engine itself. Any other call hands
      // back the globals address it was given.
      FakeAt<u32(u32, u32, u32)>(
          symbol->address, [this, name = std::string(name)](u32 globals, u32 offset, u32 size) {
            module_calls.push_back({name, globals, offset, size});
            return name == failing_constructor ? 0 : globals;
          });
    }
    for (const std::string_view name : kStepFunctions) {
      const game::Symbol* symbol = SymbolRowNamed(name);
      if (symbol == nullptr || !Faked(*symbol)) continue;
      // The removal gives nothing; the other steps answer.
      if (symbol->shape.result == ResultKind::kNone) {
        // The fake's signature follows the row's result kind, so a function with no result gets a
        // fake that returns nothing and cannot be made the failing step.
        FakeAt<void()>(symbol->address, [this, name = std::string(name)] {
          module_calls.push_back({name, 0, 0, 0});
        });
        continue;
      }
      FakeAt<u32()>(symbol->address, [this, name = std::string(name)]() -> u32 {
        module_calls.push_back({name, 0, 0, 0});
        return name == failing_step ? 0 : 1;
      });
    }
    const game::Symbol* gamma = SymbolRowNamed("game::ImageSetGamma");
    if (gamma != nullptr && Faked(*gamma)) {
      // Gamma values go to the gammas list through SetGamma, not to module_calls.
      FakeMethodAt(gamma->address, &BootedEngineFixture::SetGamma);
    }
  }
  PlantImageData(
      LedgerData({game::kClusterHeapSizeWord, game::kNodeLimitWord, game::kDegreesToRadians,
                  game::kFloatZero.address, game::kRadiansToDegrees, game::kHalfTurnThreshold}));
  // These six requests are answered with 0; the video mode requests below get answers of their
  // own.
  for (uint32_t request : {game::kRequestOpen, game::kRequestClose, game::kRequestStart,
                           game::kRequestStop, game::kRequestStarted, game::kRequestStopping}) {
    AnswerWord(request, 0);
  }
  AnswerWord(game::kRequestVideoModeCount, std::size(kFakeVideoModes));
  // An index past the table answers 0 and leaves the output record untouched. The record is a view
  // of guest memory at out, so the assignments below write straight into it.
  Script(game::kRequestVideoModeInfo, [](Env& g, uint32_t out, uint32_t, uint32_t index) {
    if (index >= std::size(kFakeVideoModes)) return 0u;
    const FakeVideoMode& mode = kFakeVideoModes[index];
    const game::VideoModeInfoRecord info = g[Guest<game::VideoModeInfoRecord>{out}];
    info.width() = mode.width;
    info.height() = mode.height;
    info.depth() = mode.depth;
    info.flags() = mode.flags;
    return 1u;
  });
  // Keeps the index for SelectedMode, which gives ~0u until the first selection.
  Script(game::kRequestSelectVideoMode, [this](Env&, uint32_t, uint32_t, uint32_t index) {
    selected_mode_ = index;
    return 1u;
  });
  // Comes last because the boot calls the fakes and scripted requests set up above.
  if (boot_in_setup) Boot();
}

void BootedEngineFixture::TearDown() {
  // The engine is shut down while the device fixture beneath it still stands, since its stop and
  // close steps may need the faked device.
  ShutDown();
  DeviceFixture::TearDown();
}

u32 BootedEngineFixture::SetGamma(f32 gamma) {
  gammas.push_back(gamma);
  return 1;
}

// An ASSERT returns only from the step it is in, so when several failures are reported, the first
// one shows which step broke.
void BootedEngineFixture::Boot() {
  InitAsGame();
  RegisterStartUpPlugins();
  OpenWithFakeDevice();
  SelectGameVideoMode();
  Start();
}

void BootedEngineFixture::InitAsGame() {
  ASSERT_EQ(CallNamed("game::EngineInit", {0, 0, 0x800000}), 1u);
}

void BootedEngineFixture::RegisterStartUpPlugins() {
  ASSERT_EQ(CallNamed("game::RandomRegister", {}), 1u);
  ASSERT_EQ(CallNamed("game::ResRegister", {}), 1u);
  ASSERT_EQ(CallNamed("game::PrimitiveRegister", {}), 1u);
  const uint32_t counted = CallNamed(
      "game::EngineRegisterPlugin",
      {0, 0x122, SymbolNamed("game::CountedPluginOpen"), SymbolNamed("game::CountedPluginClose")});
  // Unlike the three calls above, this one signals failure with 0xFFFFFFFF, so any other answer, 0
  // included, counts as success.
  ASSERT_NE(counted, 0xFFFFFFFFu);
}

void BootedEngineFixture::OpenWithFakeDevice() {
  ASSERT_EQ(CallNamed("game::EngineOpen", {PlantWords({0})}), 1u);
}

// Takes the first match and stops. In the fake table mode 0 fails on width, mode 1 on its depth of
// 16 and mode 2 on its clear flag bit, so mode 3 is selected and the equal mode 4 is not looked
// at.
void BootedEngineFixture::SelectGameVideoMode() {
  const uint32_t count = CallNamed("game::VideoModeCount", {});
  const Guest<game::VideoModeInfoRecord> info = PlantRecord<game::VideoModeInfoRecord>();
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_EQ(CallNamed("game::VideoModeInfo", {info.address, i}), info.address);
    const game::VideoModeInfoRecord mode = env()[info];
    if (mode.width() == 640 && mode.height() == 480 && mode.depth() == 32 &&
        (mode.flags() & 1) != 0) {
      ASSERT_EQ(CallNamed("game::VideoModeSelect", {i}), 1u);
      return;
    }
  }
  // Reached only when the loop runs out of modes without a match.
  FAIL() << "the fake device lists no 640 x 480 x 32 mode with flag bit 0";
}

void BootedEngineFixture::Start() {
  ASSERT_EQ(CallNamed("game::EngineStart", {}), 1u);
}

// A started engine passes through all three blocks, an opened one through the last two, and one
// already ended through none. EXPECT lets the later checks go on after a failure; if a step leaves
// the state where it was, the blocks below are skipped and the final check reports it.
void BootedEngineFixture::ShutDown() {
  if (State() == game::kEngineStarted) {
    EXPECT_EQ(CallNamed("game::EngineStop", {}), 1u);
  }
  if (State() == game::kEngineOpened) {
    EXPECT_EQ(CallNamed("game::EngineClose", {}), 1u);
  }
  if (State() == game::kEngineInitialised) {
    EXPECT_EQ(CallNamed("game::EngineTerm", {}), 1u);
  }
  EXPECT_EQ(State(), game::kEngineNotInitialised);
}

}  // namespace qv::testing
