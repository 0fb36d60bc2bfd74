/*
 * Drives the engine through its life by guest function name and checks state word, plugin
 * registry, device requests, module calls and error record at each step. Lifecycle starts from
 * state zero and lets each test take the steps itself, AllFaked also replaces the modules with
 * recording fakes, and BootedEngine starts with the engine already running. The tables of
 * registered plugins and their Open functions are the shared expectation for order, offsets and
 * sizes. Tests that script a refusal often take it back at the end, because the fixture's shutdown
 * uses the same device.
 */
#include "engine/core/engine_lifecycle.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/testing/booted_engine.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/table.h"

namespace qv::engine_lifecycle_test {
namespace {

using Error = std::pair<uint32_t, uint32_t>;
const Error kNoError{0, 0x80000000};
// RaiseError gets the base module for this error and for the state and argument errors alike, yet
// the first number reads back as 1 for 0x18 and as 0 for the codes with the top bit set.
const Error kRefused{1, 0x18};

// A registry entry: plugin id, offset of its block in the engine globals, and block size. Blocks
// follow each other without gaps: 0x401 at 0x15C with 16 bytes puts the next at 0x16C. Since 0x40D
// has size 0, it shares offset 0x16C with 0x402.
struct Registered {
  uint32_t id, offset, size;
  friend bool operator==(const Registered&, const Registered&) = default;
};

// The engine's modules as initialisation registers them, then the start-up plugins.
const std::vector<Registered> kRegistered = {
    {0x40F, 0x154, 8},   {0x401, 0x15C, 16}, {0x40D, 0x16C, 0},   {0x402, 0x16C, 24},
    {0x403, 0x184, 4},   {0x404, 0x188, 4},  {0x405, 0x18C, 4},   {0x406, 0x190, 544},
    {0x407, 0x3B0, 100}, {0x408, 0x414, 48}, {0x409, 0x444, 100}, {0x40A, 0x4A8, 144},
    {0x40B, 0x538, 40},  {0x10C, 0x560, 16}, {0x12C, 0x570, 24},  {0x122, 0x588, 0},
};
// Runs parallel to kRegistered, entry for entry. The start test pairs the two by index, so a
// plugin added to one must go in the same place in the other.
const std::vector<std::string> kOpens = {
    "game::ErrorModuleOpen",         "game::VectorModuleOpen",   "game::CountingPluginOpen",
    "game::MatrixModuleOpen",        "game::FrameModuleOpen",    "game::StreamModuleOpen",
    "game::CameraModuleOpen",        "game::ImageModuleOpen",    "game::RasterModuleOpen",
    "game::TextureModuleOpen",       "game::PipelinePluginOpen", "game::Immediate3DOpen",
    "game::ResourceArenaModuleOpen", "game::RandomOpen",         "game::ResPluginOpen",
    "game::CountedPluginOpen",
};

// Swaps the last four letters, so game::ErrorModuleOpen becomes game::ErrorModuleClose. The name
// has to end in Open.
std::string CloseOf(std::string open) {
  return open.replace(open.size() - 4, 4, "Close");
}

class Lifecycle : public testing::BootedEngineFixture {
 protected:
  // Set in the constructor because GoogleTest runs SetUp after it, and by then the fixture must
  // know not to boot.
  Lifecycle() { boot_in_setup = false; }

  std::vector<Registered> Entries() {
    std::vector<Registered> entries;
    const game::PluginRegistry r = env()[game::EngineRegistry()];
    // The entries are a linked list in guest memory, where address 0 ends the chain. They come out
    // in registration order.
    for (uint32_t at = r.first_entry(); at != 0;) {
      const game::PluginEntry e = env()[Guest<game::PluginEntry>{at}];
      entries.push_back(
          {e.id(), static_cast<uint32_t>(s32{e.offset()}), static_cast<uint32_t>(s32{e.size()})});
      at = e.next();
    }
    return entries;
  }
  // The numbers of the requests from the `from`th on.
  std::vector<uint32_t> RequestNumbers(size_t from = 0) {
    std::vector<uint32_t> numbers;
    for (size_t i = from; i < Requests().size(); ++i) numbers.push_back(Requests()[i].request);
    return numbers;
  }
  // The module calls whose names end in `suffix`, in order.
  std::vector<std::string> CallsEndingIn(std::string_view suffix) {
    std::vector<std::string> names;
    for (const testing::ModuleCallSeen& call : module_calls) {
      if (std::string_view(call.function).ends_with(suffix)) names.push_back(call.function);
    }
    return names;
  }
  uint32_t Word(uint32_t address) { return env().Load<u32>(address); }
  // A single zero word. The tests need only a non-null address that they can recognise in the open
  // request.
  uint32_t OpenParameters() { return PlantWords({0}); }
};

// Every module runs as a recording fake.
class AllFaked : public Lifecycle {
 protected:
  // Says yes to every symbol, so a module's Open and Close leave a record of the call and its
  // arguments instead of running.
  bool Faked(const game::Symbol&) const override { return true; }
};

using EngineInit = AllFaked;
using EngineOpen = Lifecycle;
using EngineStart = AllFaked;
using EngineStop = AllFaked;
using EngineClose = Lifecycle;
using EngineTerm = Lifecycle;
using EngineVersion = Lifecycle;
using EngineFixtureBoot = AllFaked;

TEST_F(EngineInit, RegistersTheThirteenModulesInOrderAroundTheSetUpStep) {
  InitAsGame();
  EXPECT_EQ(State(), 1u);
  EXPECT_EQ(Word(game::kArenaCapacitySetting), 0x800000u);
  const std::vector<Registered> expected(kRegistered.begin(), kRegistered.begin() + 13);
  // The last three entries of the table are start-up plugins, which initialisation alone does not
  // register.
  EXPECT_EQ(Entries(), expected);
  std::vector<std::string> steps;
  for (const testing::ModuleCallSeen& call : module_calls) steps.push_back(call.function);
  // No module's Open is among the calls: registering a plugin only notes its constructor, which
  // waits for EngineStart.
  EXPECT_EQ(steps, (std::vector<std::string>{"game::StringFunctionsInstall",
                                             "game::PipelineModuleAttach"}));
  const game::MemoryFunctions hooks = game::EngineMemory(env());
  EXPECT_EQ(hooks.allocate().Get().address, SymbolNamed("game::CrtMalloc"));
  EXPECT_EQ(hooks.free().Get().address, SymbolNamed("game::CrtFree"));
  EXPECT_EQ(hooks.reallocate().Get().address, SymbolNamed("game::CrtRealloc"));
  EXPECT_EQ(hooks.zero_allocate().Get().address, SymbolNamed("game::EngineZeroAlloc"));
  EXPECT_EQ(hooks.pool_allocate().Get().address, SymbolNamed("game::FixedPoolAlloc"));
  EXPECT_EQ(hooks.pool_free().Get().address, SymbolNamed("game::FixedPoolFree"));
  // The offset is known as soon as the module is registered, before its block is constructed. An
  // unknown id gives minus one.
  EXPECT_EQ(CallNamed("game::EnginePluginOffset", {0x40B}), 0x538u);
  EXPECT_EQ(CallNamed("game::EnginePluginOffset", {0x777}), 0xFFFFFFFFu);
}

TEST_F(EngineInit, FlagBitZeroGivesThePoolHooksThatAllocateEverySlot) {
  // Functions of the hook fixture's heap other than the defaults.
  const uint32_t record =
      PlantWords({SymbolNamed("game::CrtOperatorNew"), SymbolNamed("game::CrtOperatorDelete"),
                  SymbolNamed("game::CrtRealloc"), SymbolNamed("game::CrtMalloc")});
  // The planted words are in the record's field order: allocate, free, reallocate, allocate
  // zeroed. Flags is 1 and the arena capacity 0.
  ASSERT_EQ(CallNamed("game::EngineInit", {record, 1, 0}), 1u);
  const game::MemoryFunctions hooks = game::EngineMemory(env());
  EXPECT_EQ(hooks.allocate().Get().address, SymbolNamed("game::CrtOperatorNew"));
  EXPECT_EQ(hooks.free().Get().address, SymbolNamed("game::CrtOperatorDelete"));
  EXPECT_EQ(hooks.reallocate().Get().address, SymbolNamed("game::CrtRealloc"));
  EXPECT_EQ(hooks.zero_allocate().Get().address, SymbolNamed("game::CrtMalloc"));
  EXPECT_EQ(hooks.pool_allocate().Get().address, SymbolNamed("game::PoolHookTakeAllocated"));
  EXPECT_EQ(hooks.pool_free().Get().address, SymbolNamed("game::PoolHookGiveBackAllocated"));
}

TEST_F(EngineInit, InStateOneChangesNothing) {
  InitAsGame();
  // A view of guest memory, not a snapshot, so the checks after the second call see whatever that
  // call would have stored.
  const game::MemoryFunctions hooks = game::EngineMemory(env());
  const uint32_t record = PlantWords({0x1110, 0x2220, 0x3330, 0x4440});
  // These addresses are never called, because the state check returns before the record is read.
  EXPECT_EQ(CallNamed("game::EngineInit", {record, 1, 0x1234}), 0u);
  EXPECT_EQ(TakeError(), kNoError);
  EXPECT_EQ(hooks.allocate().Get().address, SymbolNamed("game::CrtMalloc"));
  EXPECT_EQ(hooks.pool_allocate().Get().address, SymbolNamed("game::FixedPoolAlloc"));
  EXPECT_EQ(Word(game::kArenaCapacitySetting), 0x800000u);
  EXPECT_EQ(Entries().size(), 13u);
}

TEST_F(EngineInit, AFailedStepUndoesTheStepsBeforeIt) {
  // The registries' pool is the first allocation; then a bound that only the error
  // module and the blockless module fit.
  const struct {
    const char* name;
    // Which allocation fails, 0 for none, and the largest size the engine globals may grow to. The
    // bound 0x154 + 8 = 0x15C has room for the error module's 8 bytes; the vector module's 16
    // would pass it, while the counting plugin's 0 still fits.
    uint32_t failing_allocation, maximum;
  } cases[] = {{"registries", 1, 0}, {"registration", 0, 0x154 + 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    module_calls.clear();
    env().Store<u32>(game::kEngineGlobalsRegistry + 8, c.maximum);
    FailAllocation(c.failing_allocation);
    EXPECT_EQ(CallNamed("game::EngineInit", {0, 0, 0x800000}), 0u);
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Word(game::kPluginEntryPool), 0u);
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(env()[game::EngineRegistry()].object_size(), 0x154);
    ASSERT_FALSE(module_calls.empty());
    // The string functions are installed first, so they are the last to be undone, whichever later
    // step failed.
    EXPECT_EQ(module_calls.back().function, "game::StringFunctionsRemove");
    // Drops any error left by the failed step, so the next case starts with a clear record.
    TakeError();
  }
  env().Store<u32>(game::kEngineGlobalsRegistry + 8, 0);
}

TEST_F(EngineOpen, ChecksTheStateAndTheParameters) {
  // The parameters are good here, so it is the state check that fails.
  EXPECT_EQ(CallNamed("game::EngineOpen", {OpenParameters()}), 0u);
  EXPECT_EQ(TakeError(), Error(0, 0x80000001));
  InitAsGame();
  // The state is right this time and only the null parameters are left to object to. Neither
  // failure gets as far as asking the device anything.
  EXPECT_EQ(CallNamed("game::EngineOpen", {0}), 0u);
  EXPECT_EQ(TakeError(), Error(0, 0x80000016));
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(State(), 1u);
}

TEST_F(EngineOpen, AsksForTheRecordOpensAndAsksForTheFunctions) {
  InitAsGame();
  const uint32_t parameters = OpenParameters();
  ASSERT_EQ(CallNamed("game::EngineOpen", {parameters}), 1u);
  ASSERT_EQ(Requests().size(), 3u);
  const auto& r = Requests();
  // Each request is compared as number, out, in and extra. The first hands the device the engine's
  // memory functions and has it fill the device record.
  EXPECT_EQ((std::vector<uint32_t>{r[0].request, r[0].out, r[0].in, r[0].extra}),
            (std::vector<uint32_t>{4, game::kDeviceRecord, game::kMemoryFunctions, 0}));
  EXPECT_EQ((std::vector<uint32_t>{r[1].request, r[1].out, r[1].in, r[1].extra}),
            (std::vector<uint32_t>{0, 0, parameters, 0}));
  // The extra argument is the number of functions wanted, 29, and out is the table they go to.
  EXPECT_EQ((std::vector<uint32_t>{r[2].request, r[2].out, r[2].in, r[2].extra}),
            (std::vector<uint32_t>{11, game::kDeviceStandardFunctions, 0, 29}));
  EXPECT_EQ(State(), 2u);
  EXPECT_EQ(CallNamed("game::EngineOpenCount", {}), 1u);
  // Registration is over while the engine is open.
  EXPECT_EQ(CallNamed("game::EngineRegisterPlugin", {4, 0x500, 0, 0}), 0xFFFFFFFFu);
  EXPECT_EQ(TakeError(), Error(0, 0x80000017));
}

TEST_F(EngineOpen, OnlyARefusedOpenFails) {
  const struct {
    // The request refused, the result of EngineOpen, and the requests the device should see.
    // Refusing request 0 ends the open at once, so 11 is not asked; refusing 4 or 11 leaves the
    // sequence whole.
    uint32_t refused;
    uint32_t result;
    std::vector<uint32_t> requests;
  } cases[] = {{4, 1, {4, 0, 11}}, {0, 0, {4, 0}}, {11, 1, {4, 0, 11}}};
  InitAsGame();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    // Takes back the refusal of the row before, so that just one request is refused in each pass.
    AnswerWord(0, 0);
    Unscript(4);
    Unscript(11);
    Refuse(c.refused);
    const size_t before = Requests().size();
    EXPECT_EQ(CallNamed("game::EngineOpen", {OpenParameters()}), c.result);
    EXPECT_EQ(RequestNumbers(before), c.requests);
    // The error is raised in all three rows, even where the open succeeds.
    EXPECT_EQ(TakeError(), kRefused);
    EXPECT_EQ(State(), c.result == 1 ? 2u : 1u);
    if (c.result == 1) {
      // EngineOpen accepts only state one, so an open that succeeded has to be closed before the
      // next row.
      ASSERT_EQ(CallNamed("game::EngineClose", {}), 1u);
    }
  }
}

TEST_F(EngineStart, ConstructsInRegistrationOrderAndStopDestroysInReverse) {
  InitAsGame();
  // Has to come before the open, since an open engine takes no more plugins.
  RegisterStartUpPlugins();
  OpenWithFakeDevice();
  const size_t opened = Requests().size();
  Start();
  EXPECT_EQ(State(), 3u);
  std::vector<testing::ModuleCallSeen> expected;
  for (size_t i = 0; i < kOpens.size(); ++i) {
    // Each constructor is expected to get the base of the engine globals with its own block's
    // offset and size.
    expected.push_back(
        {kOpens[i], game::kEngineGlobals, kRegistered[i].offset, kRegistered[i].size});
  }
  std::vector<testing::ModuleCallSeen> constructions;
  for (const testing::ModuleCallSeen& call : module_calls) {
    if (call.function.ends_with("Open")) constructions.push_back(call);
  }
  EXPECT_EQ(constructions, expected);
  EXPECT_EQ(gammas, (std::vector<float>{testing::kFakeGamma}));
  // Request 2 starts the device and 17 tells it afterwards that the modules are up. Stopping
  // mirrors this: 18 announces it, then 3 stops the device.
  EXPECT_EQ(RequestNumbers(opened), (std::vector<uint32_t>{2, 17}));
  // Leaves only the calls made by the stop for the Close comparison.
  module_calls.clear();
  ASSERT_EQ(CallNamed("game::EngineStop", {}), 1u);
  std::vector<std::string> closes;
  for (auto at = kOpens.rbegin(); at != kOpens.rend(); ++at) closes.push_back(CloseOf(*at));
  EXPECT_EQ(CallsEndingIn("Close"), closes);
  EXPECT_EQ(RequestNumbers(Requests().size() - 2), (std::vector<uint32_t>{18, 3}));
  EXPECT_EQ(State(), 2u);
  EXPECT_EQ(TakeError(), kNoError);
}

TEST_F(EngineStart, AFailingConstructorStopsTheDeviceAndLeavesStateTwo) {
  InitAsGame();
  OpenWithFakeDevice();
  // The second pass starts the engine again from the state the first failure left, so it also
  // shows that a failed start can be repeated.
  for (const bool refuse_stop : {false, true}) {
    SCOPED_TRACE(refuse_stop);
    module_calls.clear();
    failing_constructor = "game::ImageModuleOpen";
    if (refuse_stop) Refuse(3);
    EXPECT_EQ(CallNamed("game::EngineStart", {}), 0u);
    EXPECT_EQ(State(), 2u);
    // The device had already started, so the failed start must end by asking it to stop.
    EXPECT_EQ(RequestNumbers().back(), 3u);
    // A refused stop shows only in the error record, since the start returns 0 either way.
    EXPECT_EQ(TakeError(), refuse_stop ? kRefused : kNoError);
    // The seven modules constructed before the image module are closed in reverse. The failing
    // module gets no Close, nor do those after it.
    EXPECT_EQ(CallsEndingIn("Close"),
              (std::vector<std::string>{"game::CameraModuleClose", "game::StreamModuleClose",
                                        "game::FrameModuleClose", "game::MatrixModuleClose",
                                        "game::CountingPluginClose", "game::VectorModuleClose",
                                        "game::ErrorModuleClose"}));
    EXPECT_TRUE(gammas.empty());
  }
  failing_constructor.clear();
  AnswerWord(3, 0);
}

TEST_F(EngineStart, ARefusedStartConstructsNothing) {
  InitAsGame();
  OpenWithFakeDevice();
  Refuse(2);
  EXPECT_EQ(CallNamed("game::EngineStart", {}), 0u);
  EXPECT_EQ(TakeError(), kRefused);
  // The device is asked first, so a refusal leaves no blocks to undo.
  EXPECT_TRUE(CallsEndingIn("Open").empty());
  EXPECT_EQ(State(), 2u);
}

TEST_F(EngineStart, TheNoticesSeventeenAndEighteenAreNotChecked) {
  InitAsGame();
  OpenWithFakeDevice();
  // Refusing both notices must leave no error behind, since their answers are ignored, unlike
  // those of requests 2 and 3.
  Refuse(17);
  Refuse(18);
  EXPECT_EQ(CallNamed("game::EngineStart", {}), 1u);
  EXPECT_EQ(CallNamed("game::EngineStop", {}), 1u);
  EXPECT_EQ(TakeError(), kNoError);
}

TEST_F(EngineStop, ARefusedStopLeavesStateThreeWithTheBlocksDestroyed) {
  InitAsGame();
  OpenWithFakeDevice();
  Start();
  module_calls.clear();
  Refuse(3);
  EXPECT_EQ(CallNamed("game::EngineStop", {}), 0u);
  EXPECT_EQ(TakeError(), kRefused);
  EXPECT_EQ(State(), 3u);
  // The modules are closed before the device is asked to stop, so all thirteen are gone although
  // the stop failed.
  EXPECT_EQ(CallsEndingIn("Close").size(), 13u);
  // Let the fixture's shutdown go on from state 2.
  env().Store<u32>(game::kEngineState, 2);
}

TEST_F(EngineClose, ARefusedCloseKeepsTheEngineOpen) {
  InitAsGame();
  OpenWithFakeDevice();
  Refuse(1);
  EXPECT_EQ(CallNamed("game::EngineClose", {}), 0u);
  EXPECT_EQ(TakeError(), kRefused);
  EXPECT_EQ(State(), 2u);
  EXPECT_EQ(CallNamed("game::EngineOpenCount", {}), 1u);
  // The engine cannot end while it is open.
  EXPECT_EQ(CallNamed("game::EngineTerm", {}), 0u);
  EXPECT_EQ(State(), 2u);
  EXPECT_NE(Word(game::kPluginEntryPool), 0u);
  EXPECT_EQ(TakeError(), kNoError);
  // Lets the device accept a close again, which the fixture's shutdown needs to get back to state
  // zero.
  AnswerWord(1, 0);
}

TEST_F(EngineTerm, ClosesTheRegistriesAndReturnsToStateZero) {
  InitAsGame();
  EXPECT_EQ(CallNamed("game::EngineTerm", {}), 1u);
  EXPECT_EQ(State(), 0u);
  EXPECT_EQ(Word(game::kPluginEntryPool), 0u);
  EXPECT_TRUE(Entries().empty());
  // A new initialisation registers from scratch.
  InitAsGame();
  // Exactly thirteen entries, so none were left over from the first initialisation.
  EXPECT_EQ(Entries().size(), 13u);
}

TEST_F(EngineVersion, AndTheExtraWord) {
  // Answered in state zero: the version is a constant, and the extra word is read without a look
  // at the state.
  EXPECT_EQ(CallNamed("game::EngineVersion", {}), 0x33002u);
  env().Store<u32>(game::kEngineGlobalsExtraWord, 0xABCD);
  EXPECT_EQ(CallNamed("game::EngineGlobalsExtra", {}), 0xABCDu);
}

TEST_F(EngineFixtureBoot, GoesFromStateZeroToStartedAndBack) {
  EXPECT_EQ(State(), 0u);
  InitAsGame();
  EXPECT_EQ(State(), 1u);
  RegisterStartUpPlugins();
  OpenWithFakeDevice();
  EXPECT_EQ(State(), 2u);
  // The video mode is chosen between open and start: the device must be there to ask, and the
  // modules are not yet constructed.
  SelectGameVideoMode();
  EXPECT_EQ(SelectedMode(), testing::kGameVideoMode);
  Start();
  EXPECT_EQ(State(), 3u);
  ShutDown();
  EXPECT_EQ(State(), 0u);
  std::vector<std::string> closes;
  for (auto at = kOpens.rbegin(); at != kOpens.rend(); ++at) closes.push_back(CloseOf(*at));
  std::vector<std::string> opens(kOpens.begin(), kOpens.end());
  // The calls are not cleared on the way, so each plugin must have been opened and closed exactly
  // once in the whole round trip.
  EXPECT_EQ(CallsEndingIn("Open"), opens);
  EXPECT_EQ(CallsEndingIn("Close"), closes);
}

// The fixture as later issues use it: the built modules real, the engine started.
class BootedEngine : public testing::BootedEngineFixture {};

TEST_F(BootedEngine, RunsTheBuiltModulesForReal) {
  EXPECT_EQ(State(), 3u);
  EXPECT_EQ(SelectedMode(), testing::kGameVideoMode);
  // With the real modules each Open records where its block lies, so these words must match the
  // offsets in kRegistered.
  EXPECT_EQ(env().Load<u32>(game::kErrorModuleOffset), 0x154u);
  EXPECT_EQ(env().Load<u32>(game::kStreamModuleOffset), 0x188u);
  EXPECT_EQ(env().Load<u32>(game::kResourceArenaOffset), 0x538u);
  // The capacity given at initialisation has reached the arena module's own block.
  EXPECT_EQ(CallNamed("game::ResourceArenaCapacity", {}), 0x800000u);
  // The image module took the device's gamma at start; the raster module's stack is empty.
  EXPECT_EQ(env().Load<u32>(game::kImageModuleOffset), 0x190u);
  // The gamma is a floating-point result, so it is read from the x87 register st0 and not as a
  // word.
  EXPECT_EQ(CallSymbol(SymbolNamed("game::ImageGetGamma"), {}).st0, testing::kFakeGamma);
  EXPECT_EQ(env().Load<u32>(game::kRasterModuleOffset), 0x3B0u);
  // The current context is expected inside the raster module's own block, 44 bytes past its start
  // at 0x3B0.
  EXPECT_EQ(CallNamed("game::RasterGetCurrentContext", {}), game::kEngineGlobals + 0x3B0 + 44);
  EXPECT_EQ(env().Load<u32>(0x34CB4C), 1u);
  EXPECT_EQ(TakeError(), kNoError);
}

}  // namespace
}  // namespace qv::engine_lifecycle_test
