#include "engine/core/engine_lifecycle.h"

#include "engine/core/chunks.h"
#include "engine/core/device.h"
#include "engine/core/device_queries.h"
#include "engine/core/errors.h"
#include "engine/core/file_functions.h"
#include "engine/symbols.h"
#include "engine/worlds/memory_functions.h"

namespace qv::game {
namespace {

struct Module {
  u32 id;
  s32 block_size;
  PluginConstructor open;
  PluginConstructor close;
};

// The engine-globals plugins in the order initialisation registers them; the device
// layer's set-up step runs after the eleventh.
constexpr Module kModules[] = {
    {0x40F, 8, {SymbolAddress("game::ErrorModuleOpen")}, {SymbolAddress("game::ErrorModuleClose")}},
    {0x401,
     16,
     {SymbolAddress("game::VectorModuleOpen")},
     {SymbolAddress("game::VectorModuleClose")}},
    {0x40D,
     0,
     {SymbolAddress("game::CountingPluginOpen")},
     {SymbolAddress("game::CountingPluginClose")}},
    {0x402,
     24,
     {SymbolAddress("game::MatrixModuleOpen")},
     {SymbolAddress("game::MatrixModuleClose")}},
    {0x403, 4, {SymbolAddress("game::FrameModuleOpen")}, {SymbolAddress("game::FrameModuleClose")}},
    {0x404,
     4,
     {SymbolAddress("game::StreamModuleOpen")},
     {SymbolAddress("game::StreamModuleClose")}},
    {0x405,
     4,
     {SymbolAddress("game::CameraModuleOpen")},
     {SymbolAddress("game::CameraModuleClose")}},
    {0x406,
     544,
     {SymbolAddress("game::ImageModuleOpen")},
     {SymbolAddress("game::ImageModuleClose")}},
    {0x407,
     100,
     {SymbolAddress("game::RasterModuleOpen")},
     {SymbolAddress("game::RasterModuleClose")}},
    {0x408,
     48,
     {SymbolAddress("game::TextureModuleOpen")},
     {SymbolAddress("game::TextureModuleClose")}},
    {0x409,
     100,
     {SymbolAddress("game::PipelinePluginOpen")},
     {SymbolAddress("game::PipelinePluginClose")}},
    {0x40A,
     144,
     {SymbolAddress("game::Immediate3DOpen")},
     {SymbolAddress("game::Immediate3DClose")}},
    {0x40B,
     40,
     {SymbolAddress("game::ResourceArenaModuleOpen")},
     {SymbolAddress("game::ResourceArenaModuleClose")}},
};
constexpr size_t kSetUpStepAfter = 11;

constexpr GuestFn<u32()> kStringFunctionsInstall{SymbolAddress("game::StringFunctionsInstall")};
constexpr GuestFn<void()> kStringFunctionsRemove{SymbolAddress("game::StringFunctionsRemove")};
constexpr GuestFn<u32()> kPipelineModuleAttach{SymbolAddress("game::PipelineModuleAttach")};
constexpr GuestFn<u32()> kDeviceRecordGet{SymbolAddress("game::DeviceRecordGet")};
constexpr GuestFn<u32(f32)> kImageSetGamma{SymbolAddress("game::ImageSetGamma")};

// The device's system function: the driver record's at open, the device record's after.
bool Ask(Env& g, Guest<DeviceRecord> device, u32 request, u32 out, u32 in, u32 extra) {
  return g.Call(g[device].system_function(), request, out, in, extra) != 0;
}

bool AskOrRaise(Env& g, Guest<DeviceRecord> device, u32 request, u32 out = 0, u32 in = 0,
                u32 extra = 0) {
  if (Ask(g, device, request, out, in, extra)) return true;
  RaiseError(g, kBaseModule, kErrorDeviceRefused, {request});
  return false;
}

constexpr Guest<DeviceRecord> kDevice{kDeviceRecord};

void UndoInitSteps(Env& g, int done) {
  if (done >= 4) PluginRegistriesClose(g);
  if (done >= 3) FileFunctionsClose();
  if (done >= 2) MemoryHooksClose();
  if (done >= 1) g.Call(kStringFunctionsRemove);
}

}  // namespace

u32 EngineInit(Env& g, Guest<EngineMemoryFunctions> memory, u32 flags, u32 arena_capacity) {
  if (g.Load<u32>(kEngineState) != kEngineNotInitialised) return 0;
  const MemoryFunctions hooks = EngineMemory(g);
  if ((flags & 1) == 0) {
    hooks.pool_allocate() = {SymbolAddress("game::FixedPoolAlloc")};
    hooks.pool_free() = {SymbolAddress("game::FixedPoolFree")};
  } else {
    hooks.pool_allocate() = {SymbolAddress("game::PoolHookTakeAllocated")};
    hooks.pool_free() = {SymbolAddress("game::PoolHookGiveBackAllocated")};
  }
  g.Store<u32>(kArenaCapacitySetting, arena_capacity);
  int done = 0;
  const auto step = [&](u32 result) {
    if (result == 0) return false;
    ++done;
    return true;
  };
  if (!step(g.Call(kStringFunctionsInstall)) || !step(MemoryHooksOpen(g, memory)) ||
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
  head.next() = kPoolList;
  head.previous() = kPoolList;
  const MemoryFunctions hooks = EngineMemory(g);
  if (memory.address != 0) {
    const EngineMemoryFunctions given = g[memory];
    hooks.allocate() = {given.allocate()};
    hooks.free() = {given.free()};
    hooks.reallocate() = {given.reallocate()};
    hooks.zero_allocate() = {given.zero_allocate()};
  } else {
    hooks.allocate() = kCrtMalloc;
    hooks.free() = kCrtFree;
    hooks.reallocate() = kCrtRealloc;
    hooks.zero_allocate() = {SymbolAddress("game::EngineZeroAlloc")};
  }
  return 1;
}

u32 MemoryHooksClose() {
  return 1;
}

u32 EngineRegisterModules(Env& g) {
  bool all = true;
  for (size_t i = 0; i < std::size(kModules); ++i) {
    if (i == kSetUpStepAfter) g.Call(kPipelineModuleAttach);
    const Module& m = kModules[i];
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
  const Guest<DeviceRecord> driver{g.Call(kDeviceRecordGet)};
  AskOrRaise(g, driver, kRequestDeviceRecord, kDeviceRecord, kMemoryFunctions);
  if (!AskOrRaise(g, driver, kRequestOpen, 0, parameters)) return 0;
  AskOrRaise(g, driver, kRequestStandardFunctions, kDeviceStandardFunctions, 0,
             kStandardFunctionCount);
  g.Store<u32>(kEngineOpenCount, g.Load<u32>(kEngineOpenCount) + 1);
  g.Store<u32>(kEngineState, kEngineOpened);
  return 1;
}

u32 EngineStart(Env& g) {
  if (!AskOrRaise(g, kDevice, kRequestStart)) return 0;
  if (PluginsConstruct(g, EngineRegistry(), kEngineGlobals).address == 0) {
    AskOrRaise(g, kDevice, kRequestStop);
    return 0;
  }
  g.Call(kImageSetGamma, f32{EngineDevice(g).gamma()});
  Ask(g, kDevice, kRequestStarted, 0, 0, 0);
  g.Store<u32>(kEngineState, kEngineStarted);
  return 1;
}

u32 EngineStop(Env& g) {
  Ask(g, kDevice, kRequestStopping, 0, 0, 0);
  PluginsDestruct(g, EngineRegistry(), kEngineGlobals);
  if (!AskOrRaise(g, kDevice, kRequestStop)) return 0;
  g.Store<u32>(kEngineState, kEngineOpened);
  return 1;
}

u32 EngineClose(Env& g) {
  if (!AskOrRaise(g, kDevice, kRequestClose)) return 0;
  g.Store<u32>(kEngineOpenCount, g.Load<u32>(kEngineOpenCount) - 1);
  g.Store<u32>(kEngineState, kEngineInitialised);
  return 1;
}

u32 EngineTerm(Env& g) {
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
