#pragma once
// The engine's life: initialise (memory, file and string functions, the plugin
// registries, its thirteen modules registered as plugins of the engine globals), open (a
// device chosen and its record and functions copied in), start (every module's block
// constructed), and back through stop, close and terminate. The state word and the
// engine globals' own fields live in the engine globals.

#include "engine/core/image_data.h"
#include "engine/pipelines/plugin_registries.h"
#include "runtime/guest.h"

namespace qv::game {

enum EngineStateValue : u32 {
  kEngineNotInitialised = 0,
  kEngineInitialised = 1,
  kEngineOpened = 2,
  kEngineStarted = 3,
};

constexpr u32 kEngineGlobalsExtraWord = kEngineGlobals + 0x148;
constexpr u32 kEngineState = kEngineGlobals + 0x14C;
constexpr u32 kArenaCapacitySetting = kEngineGlobals + 0x150;

constexpr u32 kErrorEngineState = 0x80000001;
constexpr u32 kErrorNullArgument = 0x80000016;

// allocate, free, resize and allocate zeroed, copied to the engine globals' +0x130.
struct EngineMemoryFunctions : GuestRecord<16> {
  auto allocate() const { return Field<u32, 0>(); }
  auto free() const { return Field<u32, 4>(); }
  auto reallocate() const { return Field<u32, 8>(); }
  auto zero_allocate() const { return Field<u32, 12>(); }
};

inline Guest<PluginRegistry> EngineRegistry() {
  return {kEngineGlobalsRegistry};
}

u32 EngineInit(Env& g, Guest<EngineMemoryFunctions> memory, u32 flags, u32 arena_capacity);
u32 EngineOpen(Env& g, u32 parameters);
u32 EngineStart(Env& g);
u32 EngineStop(Env& g);
u32 EngineClose(Env& g);
u32 EngineTerm(Env& g);

u32 MemoryHooksOpen(Env& g, Guest<EngineMemoryFunctions> memory);
u32 MemoryHooksClose();
u32 EngineRegisterModules(Env& g);

s32 EngineRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                         PluginConstructor destructor);
s32 EnginePluginOffset(Env& g, u32 id);
u32 EngineOpenCount(Env& g);
u32 EngineVersion();
u32 EngineGlobalsExtra(Env& g);

}  // namespace qv::game
