/*
 * Declares functions that are mostly reached through guest addresses, so their parameter lists
 * follow the callback shapes the registries expect, including arguments a body ignores.
 * WorldModuleAttach is the entry point and itself calls WorldMembershipAttach. Module opens and
 * closes return globals for success, stream callbacks return the stream, and registrations return
 * an offset or a negative value.
 */
#pragma once
// The world module: the attachment of the whole world subsystem as engine plugins, the list
// of live worlds with the sizes of their blocks, the pipeline-selection plugin of worlds,
// world sectors and model parts, the default part render, the registry forwarders of
// worlds, world sectors and lights; and the world-membership registrations with the tie
// pools' open.

#include "engine/pipelines/plugin_registries.h"
#include "engine/worlds/world_records.h"
#include "runtime/guest.h"

namespace qv::game {

// With 16-byte entries, one pool block holds 48 bytes of entries.
constexpr u32 kWorldListEntriesPerBlock = 3;
constexpr u32 kWorldModulePlugin = 0x507;
constexpr u32 kWorldRenderPlugin = 0x50A;
constexpr u32 kWorldSectorPlugin = 0x50B;
constexpr u32 kMeshDataPlugin = 0x50E;
constexpr u32 kNativeDataPlugin = 0x510;

// Returns 1 or 0, not an offset, unlike the registrations it gathers.
u32 WorldModuleAttach(Env& g);
u32 WorldModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 WorldModuleClose(Env& g, u32 globals, u32 offset, u32 size);
u32 WorldRenderModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 WorldRenderModuleClose(Env& g, u32 globals, u32 offset, u32 size);
u32 WorldSectorModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 WorldSectorModuleClose(Env& g, u32 globals, u32 offset, u32 size);
// The size is that of the world's block and is stored beside its address; removal needs just the
// world.
void WorldModuleListAdd(Env& g, u32 world, u32 size);
void WorldModuleListRemove(Env& g, u32 world);
// The length decides how much is read: 4 for the id alone, 8 for id and data.
u32 PipelineSelectionRead(Env& g, u32 stream, u32 length, u32 object, u32 offset, u32 size);
u32 PipelineSelectionWrite(Env& g, u32 stream, u32 length, u32 object, u32 offset, u32 size);
s32 PipelineSelectionSize(Env& g, u32 object, u32 offset, u32 size);
u32 ModelPartDefaultRender(Env& g, u32 part);
u32 CountingCallback(Env& g, u32 object, u32 counter);

s32 WorldRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                        PluginConstructor destructor, PluginCopyFn copy);
s32 WorldSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                            PluginSizeFn size);
s32 WorldSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function);
s32 WorldSetPluginSelectFn(Env& g, u32 id, PluginSelectFn function);
s32 WorldGetPluginOffset(Env& g, u32 id);
u32 WorldPluginsAttached();
s32 WorldSectorRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                              PluginConstructor destructor, PluginCopyFn copy);
s32 WorldSectorSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                                  PluginSizeFn size);
s32 WorldSectorSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function);
s32 WorldSectorSetPluginSelectFn(Env& g, u32 id, PluginSelectFn function);
s32 WorldSectorGetPluginOffset(Env& g, u32 id);
u32 WorldSectorPluginsAttached();
s32 LightRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                        PluginConstructor destructor, PluginCopyFn copy);
s32 LightSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                            PluginSizeFn size);
s32 LightSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function);
s32 LightGetPluginOffset(Env& g, u32 id);
u32 LightPluginsAttached();

u32 WorldMembershipAttach(Env& g);
u32 TiePoolsOpen(Env& g, u32 globals, u32 offset, u32 size);
// Takes globals alone; under the cdecl convention the caller removes the arguments, so trailing
// ones need not be declared.
u32 TiePoolsClose(Env& g, u32 globals);
u32 BuildListPoolCreate(Env& g);
void BuildListPoolDestroy(Env& g);
// The return type is a guest function, not an address of memory: the caller still has to invoke
// it.
GuestFn<u32(u32)> EngineAllocate(Env& g, u32 size);
GuestFn<void(u32)> EngineFree(Env& g, u32 block);

}  // namespace qv::game
