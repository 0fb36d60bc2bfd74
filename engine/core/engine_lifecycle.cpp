/*
 * Takes the engine through its states, from uninitialised to initialised, opened and started, and
 * back again. Each upward step does its work first and writes the state word last, so a failed
 * step leaves the old state. EngineInit sets up the memory hooks and registries and registers the
 * modules, EngineOpen gets the device's record and functions through the driver record, and later
 * steps talk to the device through the copy in the engine globals. Module blocks are constructed
 * at start and destructed at stop; registration only reserves them.
 */
#include "engine/core/engine_lifecycle.h"

#include "engine/core/chunks.h"
#include "engine/core/device.h"
#include "engine/core/device_queries.h"
#include "engine/core/errors.h"
#include "engine/core/file_functions.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// One plugin to register: its id, the bytes it needs in the engine globals, and the guest
// functions run on its block at start and stop. A size of 0 is allowed and takes up no room.
struct Module {
  u32 id;
  s32 block_size;
  PluginConstructor open;
  PluginConstructor close;
};

// The engine-globals plugins in the order initialisation registers them; the device
// layer's set-up step runs after the eleventh.
constexpr Module kModules[] = {
    {0x40F, 8, {sym::game::ErrorModuleOpen.address}, {sym::game::ErrorModuleClose.address}},
    {0x401, 16, {sym::game::VectorModuleOpen.address}, {sym::game::VectorModuleClose.address}},
    {0x40D, 0, {sym::game::CountingPluginOpen.address}, {sym::game::CountingPluginClose.address}},
    {0x402, 24, {sym::game::MatrixModuleOpen.address}, {sym::game::MatrixModuleClose.address}},
    {0x403, 4, {sym::game::FrameModuleOpen.address}, {sym::game::FrameModuleClose.address}},
    {0x404, 4, {sym::game::StreamModuleOpen.address}, {sym::game::StreamModuleClose.address}},
    {0x405, 4, {sym::game::CameraModuleOpen.address}, {sym::game::CameraModuleClose.address}},
    {0x406, 544, {sym::game::ImageModuleOpen.address}, {sym::game::ImageModuleClose.address}},
    {0x407, 100, {sym::game::RasterModuleOpen.address}, {sym::game::RasterModuleClose.address}},
    {0x408, 48, {sym::game::TextureModuleOpen.address}, {sym::game::TextureModuleClose.address}},
    {0x409, 100, {sym::game::PipelinePluginOpen.address}, {sym::game::PipelinePluginClose.address}},
    {0x40A, 144, {sym::game::Immediate3DOpen.address}, {sym::game::Immediate3DClose.address}},
    {0x40B,
     40,
     {sym::game::ResourceArenaModuleOpen.address},
     {sym::game::ResourceArenaModuleClose.address}},
};
// Compared with the index before registering, so the step runs ahead of entry 11 (0x40A), once
// entries 0 to 10, ending with 0x409, have been tried.
constexpr size_t kSetUpStepAfter = 11;

// The device's system function: the driver record's at open, the device record's after.
bool Ask(Env& g, Guest<DeviceRecord> device, u32 request, u32 out, u32 in, u32 extra) {
  // A zero answer is a refusal, and no error is raised for it. The device takes out before in, the
  // same order as the parameters here.
  return g.Call(g[device].system_function(), request, out, in, extra) != 0;
}

bool AskOrRaise(Env& g, Guest<DeviceRecord> device, u32 request, u32 out = 0, u32 in = 0,
                u32 extra = 0) {
  if (Ask(g, device, request, out, in, extra)) return true;
  RaiseError(g, kBaseModule, kErrorDeviceRefused, {request});
  return false;
}

// The record EngineOpen asks the driver to fill, so it is of use only after an open.
constexpr Guest<DeviceRecord> kDevice{kDeviceRecord};

// Undoes the finished steps, last one first. With done = 3 it closes the file functions, then the
// memory hooks, then removes the string functions, and leaves the registries alone because they
// never opened.
void UndoInitSteps(Env& g, int done) {
  if (done >= 4) PluginRegistriesClose(g);
  if (done >= 3) FileFunctionsClose();
  if (done >= 2) MemoryHooksClose();
  if (done >= 1) g.Call(sym::game::StringFunctionsRemove);
}

}  // namespace

u32 EngineInit(Env& g, Guest<EngineMemoryFunctions> memory, u32 flags, u32 arena_capacity) {
  // A second initialisation returns 0 and raises no error. The check comes before any store, so
  // the running engine keeps its hooks and arena setting.
  if (g.Load<u32>(kEngineState) != kEngineNotInitialised) return 0;
  const MemoryFunctions hooks = EngineMemory(g);
  // The two pool hooks are chosen by flag here, while MemoryHooksOpen sets the other four from the
  // caller's record.
  if ((flags & 1) == 0) {
    hooks.pool_allocate() = {sym::game::FixedPoolAlloc.address};
    hooks.pool_free() = {sym::game::FixedPoolFree.address};
  } else {
    hooks.pool_allocate() = {sym::game::PoolHookTakeAllocated.address};
    hooks.pool_free() = {sym::game::PoolHookGiveBackAllocated.address};
  }
  g.Store<u32>(kArenaCapacitySetting, arena_capacity);
  int done = 0;
  const auto step = [&](u32 result) {
    if (result == 0) return false;
    ++done;
    return true;
  };
  // The || chain stops at the first failure, so done counts exactly the steps that finished.
  // Memory hooks come before the registries, which allocate their pool through them. If
  // registration fails, done is 4 and all four earlier steps are undone.
  if (!step(g.Call(sym::game::StringFunctionsInstall)) || !step(MemoryHooksOpen(g, memory)) ||
      !step(FileFunctionsOpen(g)) || !step(PluginRegistriesOpen(g)) ||
      !step(EngineRegisterModules(g))) {
    UndoInitSteps(g, done);
    return 0;
  }
  g.Store<u32>(kEngineState, kEngineInitialised);
  return 1;
}

u32 MemoryHooksOpen(Env& g, Guest<EngineMemoryFunctions> memory) {
  const ListLink head = g[Guest<ListLink>{kPoolList}];
  // An empty list is a head linked to itself both ways.
  head.next() = kPoolList;
  head.previous() = kPoolList;
  const MemoryFunctions hooks = EngineMemory(g);
  // All four functions come from one place: a given record is taken whole, without defaults for
  // single null fields.
  if (memory.address != 0) {
    const EngineMemoryFunctions given = g[memory];
    hooks.allocate() = {given.allocate()};
    hooks.free() = {given.free()};
    hooks.reallocate() = {given.reallocate()};
    hooks.zero_allocate() = {given.zero_allocate()};
  } else {
    hooks.allocate() = sym::game::CrtMalloc;
    hooks.free() = sym::game::CrtFree;
    hooks.reallocate() = sym::game::CrtRealloc;
    hooks.zero_allocate() = {sym::game::EngineZeroAlloc.address};
  }
  return 1;
}

// Nothing to release: the hooks stay as they are, and the next open links the pool list afresh.
u32 MemoryHooksClose() {
  return 1;
}

u32 EngineRegisterModules(Env& g) {
  bool all = true;
  for (size_t i = 0; i < std::size(kModules); ++i) {
    if (i == kSetUpStepAfter) g.Call(sym::game::PipelineModuleAttach);
    const Module& m = kModules[i];
    // The call stands to the left of &&, so the remaining modules are still registered after one
    // fails. A single -1 makes the whole result 0.
    all = EngineRegisterPlugin(g, m.block_size, m.id, m.open, m.close) != -1 && all;
  }
  return all ? 1 : 0;
}

u32 EngineOpen(Env& g, u32 parameters) {
  if (g.Load<u32>(kEngineState) != kEngineInitialised) {
    RaiseError(g, kBaseModule, kErrorEngineState);
    return 0;
  }
  if (parameters == 0) {
    RaiseError(g, kBaseModule, kErrorNullArgument);
    return 0;
  }
  const Guest<DeviceRecord> driver{g.Call(sym::game::DeviceRecordGet)};
  // A refusal here or of the standard functions raises an error but does not stop the open. Only a
  // refused kRequestOpen makes it fail.
  AskOrRaise(g, driver, kRequestDeviceRecord, kDeviceRecord, kMemoryFunctions);
  if (!AskOrRaise(g, driver, kRequestOpen, 0, parameters)) return 0;
  // The extra argument tells the device how many functions to write to the table.
  AskOrRaise(g, driver, kRequestStandardFunctions, kDeviceStandardFunctions, 0,
             kStandardFunctionCount);
  g.Store<u32>(kEngineOpenCount, g.Load<u32>(kEngineOpenCount) + 1);
  g.Store<u32>(kEngineState, kEngineOpened);
  return 1;
}

u32 EngineStart(Env& g) {
  if (!AskOrRaise(g, kDevice, kRequestStart)) return 0;
  // A null result means a constructor failed. The device has already started by then, so it is
  // stopped again, and the state word stays as it was.
  if (PluginsConstruct(g, EngineRegistry(), kEngineGlobals).address == 0) {
    AskOrRaise(g, kDevice, kRequestStop);
    return 0;
  }
  // Must follow construction, since the gamma goes to the image module, whose block does not exist
  // before.
  g.Call(sym::game::ImageSetGamma, f32{EngineDevice(g).gamma()});
  Ask(g, kDevice, kRequestStarted, 0, 0, 0);
  g.Store<u32>(kEngineState, kEngineStarted);
  return 1;
}

u32 EngineStop(Env& g) {
  Ask(g, kDevice, kRequestStopping, 0, 0, 0);
  // The blocks go while the device is still running. If the stop is then refused, the call returns
  // 0 with the blocks already destructed and the state word unchanged.
  PluginsDestruct(g, EngineRegistry(), kEngineGlobals);
  if (!AskOrRaise(g, kDevice, kRequestStop)) return 0;
  g.Store<u32>(kEngineState, kEngineOpened);
  return 1;
}

u32 EngineClose(Env& g) {
  // A refused close changes neither the open count nor the state word, so EngineTerm keeps
  // refusing too.
  if (!AskOrRaise(g, kDevice, kRequestClose)) return 0;
  g.Store<u32>(kEngineOpenCount, g.Load<u32>(kEngineOpenCount) - 1);
  g.Store<u32>(kEngineState, kEngineInitialised);
  return 1;
}

u32 EngineTerm(Env& g) {
  // Refuses without raising an error while an open has not been matched by a close.
  if (g.Load<u32>(kEngineOpenCount) != 0) return 0;
  PluginRegistriesClose(g);
  FileFunctionsClose();
  MemoryHooksClose();
  g.Store<u32>(kEngineState, kEngineNotInitialised);
  return 1;
}

s32 EngineRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                         PluginConstructor destructor) {
  return PluginRegistryAdd(g, EngineRegistry(), size, id, constructor, destructor, {});
}

// Gives -1 for an id that was not registered.
s32 EnginePluginOffset(Env& g, u32 id) {
  return PluginRegistryGetOffset(g, EngineRegistry(), id);
}

u32 EngineOpenCount(Env& g) {
  return g.Load<u32>(kEngineOpenCount);
}

u32 EngineVersion() {
  return kEngineVersion;
}

u32 EngineGlobalsExtra(Env& g) {
  return g.Load<u32>(kEngineGlobalsExtraWord);
}

namespace {

// Constructed during static initialisation, which registers each function under its guest symbol
// with the Cdecl convention. A new guest-callable function in this unit needs its own row.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::EngineInit),
    QV_SYMBOL_ROW(Cdecl, game::EngineOpen),
    QV_SYMBOL_ROW(Cdecl, game::EngineStart),
    QV_SYMBOL_ROW(Cdecl, game::EngineStop),
    QV_SYMBOL_ROW(Cdecl, game::EngineClose),
    QV_SYMBOL_ROW(Cdecl, game::EngineTerm),
    QV_SYMBOL_ROW(Cdecl, game::MemoryHooksOpen),
    QV_SYMBOL_ROW(Cdecl, game::MemoryHooksClose),
    QV_SYMBOL_ROW(Cdecl, game::EngineRegisterModules),
    QV_SYMBOL_ROW(Cdecl, game::EngineRegisterPlugin),
    QV_SYMBOL_ROW(Cdecl, game::EnginePluginOffset),
    QV_SYMBOL_ROW(Cdecl, game::EngineOpenCount),
    QV_SYMBOL_ROW(Cdecl, game::EngineVersion),
    QV_SYMBOL_ROW(Cdecl, game::EngineGlobalsExtra),
};

}  // namespace
}  // namespace qv::game
