/*
 * Registers the world subsystem with the engine's plugin registries and implements the callbacks
 * it registers. WorldModuleAttach runs first, handing the engine the table of modules with their
 * open and close functions, then calls WorldMembershipAttach for the records and stream functions.
 * The open callbacks later store the offset of their block in the engine globals, create the fixed
 * pools and raise an open count; the close callbacks undo this. Functions are passed to the engine
 * as guest addresses taken from the symbol tables, which is why the rows at the end tie the C++
 * bodies to those symbols.
 */
#include "engine/worlds/world_module.h"

#include <utility>

#include "engine/core/chunks.h"
#include "engine/core/list_links.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/meshes.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "engine/worlds/worlds.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

using RegisterFn = GuestFn<s32(s32, u32, u32, u32, u32)>;
using StreamFnsFn = GuestFn<s32(u32, u32, u32, u32)>;

constexpr u32 kWorldListEntrySize = WorldListEntry::kSize;
// Bytes of a full selection in a stream: a 4-byte id followed by a 4-byte data word.
constexpr u32 kSelectionSize = 8;

// The arguments of one EngineRegisterPlugin call, in call order; open and close are guest
// addresses, not host pointers.
struct EnginePlugin {
  // Bytes requested in the engine globals; 0 for modules whose open and close ignore their offset
  // and just keep a count.
  s32 size;
  u32 id;
  u32 open;
  u32 close;
};

// WorldModuleAttach registers these from top to bottom, so the order of the rows is the order of
// registration.
constexpr EnginePlugin kPlugins[] = {
    {4, kMaterialPlugin, sym::game::MaterialModuleOpen.address,
     sym::game::MaterialModuleClose.address},
    {MeshModuleData::kSize, kMeshPlugin, sym::game::MeshModuleOpen.address,
     sym::game::MeshModuleClose.address},
    {4, 0x503, sym::game::GeometryModuleOpen.address, sym::game::GeometryModuleClose.address},
    {ModelModule::kSize, kModelPlugin, sym::game::ModelModuleOpen.address,
     sym::game::ModelModuleClose.address},
    {LightModule::kSize, kLightPlugin, sym::game::LightModuleOpen.address,
     sym::game::LightModuleClose.address},
    {0, kWorldRenderPlugin, sym::game::WorldRenderModuleOpen.address,
     sym::game::WorldRenderModuleClose.address},
    {WorldModuleData::kSize, kWorldModulePlugin, sym::game::WorldModuleOpen.address,
     sym::game::WorldModuleClose.address},
    {0, kWorldSectorPlugin, sym::game::WorldSectorModuleOpen.address,
     sym::game::WorldSectorModuleClose.address},
};

// The stream functions of the mesh-data and native-data plugins: read, write, size.
struct DataPlugin {
  u32 id;
  // Indexed 0 read, 1 write, 2 size when passed to the set-stream-functions calls; the same order
  // holds for sector.
  u32 geometry[3];
  u32 sector[3];
};
constexpr DataPlugin kDataPlugins[] = {
    {kMeshDataPlugin,
     {sym::game::GeometryMeshStreamRead.address, sym::game::GeometryMeshStreamWrite.address,
      sym::game::GeometryMeshStreamSize.address},
     {sym::game::SectorMeshStreamRead.address, sym::game::SectorMeshStreamWrite.address,
      sym::game::SectorMeshStreamSize.address}},
    {kNativeDataPlugin,
     {sym::game::GeometryNativeStreamRead.address, sym::game::GeometryNativeStreamWrite.address,
      sym::game::GeometryNativeStreamSize.address},
     {sym::game::SectorNativeStreamRead.address, sym::game::SectorNativeStreamWrite.address,
      sym::game::SectorNativeStreamSize.address}},
};

// A world record's constructor, destructor and copy on one registry.
struct RecordPlugin {
  RegisterFn add;
  s32 size;
  // Guest address of the word that receives the offset returned by add; accessors such as
  // PartWorldData add that word to the object's address.
  u32 offset_word;
  u32 construct, destruct, copy;
};

// The pending pair and the pipeline word of a selection's owner, told apart by the object's
// first byte: 7 a world, 1 a model part, a world sector's type word -1.
struct Owner {
  // Guest addresses of the two pending words, whereas pipeline below is the value already loaded
  // from the object.
  u32 pending_id;
  u32 pending_data;
  u32 pipeline;
};
// One byte is enough to tell the three apart: a sector's type word of -1 has 0xFF as its first
// byte, which matches neither case and falls to the default. Any other unmatched object would also
// be read as a sector, so callers must pass one of the three kinds.
Owner OwnerOf(const Env& g, u32 object) {
  switch (g.Load<u8>(object)) {
    case kObjectWorldType:
      return {kWorldPendingSelectId, kWorldPendingSelectData, WorldAt(g, object).pipeline()};
    case kObjectModelPart:
      return {kModelPartPendingSelectId, kModelPartPendingSelectData,
              g[Guest<ModelPart>{object}].pipeline()};
    default:
      return {kSectorPendingSelectId, kSectorPendingSelectData, SectorAt(g, object).pipeline()};
  }
}

// The step is added as unsigned, so -1 becomes 0xFFFFFFFF and wraps to a decrement: 3 + 0xFFFFFFFF
// gives 2.
void Count(Env& g, u32 word, s32 step) {
  g.Store<u32>(word, g.Load<u32>(word) + static_cast<u32>(step));
}

}  // namespace

// Returns 1 when the module table, the membership registrations and the model registrations all
// succeed, otherwise 0. A failure stops the later stages but does not withdraw what has been
// registered.
u32 WorldModuleAttach(Env& g) {
  s32 offsets = 0;
  for (const EnginePlugin& p : kPlugins) {
    // OR keeps the sign bit of a negative answer, so one refusal shows after the loop: 0x40 | -1
    // is -1. The remaining plugins are still registered.
    offsets |= g.Call(sym::game::EngineRegisterPlugin, p.size, p.id, p.open, p.close);
  }
  if (offsets < 0) return 0;
  if (WorldMembershipAttach(g) == 0) return 0;
  if (g.Call(sym::game::ModelMembershipRegister) == 0) return 0;
  return 1;
}

// Returns globals on success and 0 on failure; the open count rises on the success path alone.
u32 WorldModuleOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  for (u32 i = 0; i < SurfaceFactors::kSize; i += 4)
    g.Store<u32>(kWorldDefaultSurfaceFactors + i, 0);
  // Must precede WorldModuleBlock below, which finds the module's block by reading this word.
  g.Store<u32>(kWorldModuleOffset, offset);
  if (g.Call(sym::game::DefaultPipelinesOpen) == 0) return 0;
  const Guest<FixedPool> pool =
      FixedPoolCreate(g, kWorldListEntrySize, kWorldListEntriesPerBlock, 0);
  const WorldModuleData m = WorldModuleBlock(g);
  // Stored before the test, so a failed creation leaves 0 in the block, the value WorldModuleClose
  // checks for.
  m.pool() = pool;
  if (!pool) return 0;
  // The list head lies inside the block and serves as the end mark of the walk in
  // WorldModuleListRemove, so it has to be initialised before a world can be added.
  ListMakeEmpty(g, m.worlds().address);
  Count(g, kWorldModuleOpenCount, 1);
  return globals;
}

// Tolerates a block without a pool, and clears the handle so that a second close would not destroy
// the pool twice. The default pipelines are closed and the count lowered in either case.
u32 WorldModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  const WorldModuleData m = WorldModuleBlock(g);
  if (m.pool().Get()) {
    FixedPoolDestroy(g, m.pool());
    m.pool() = Guest<FixedPool>{};
  }
  g.Call(sym::game::DefaultPipelinesClose);
  Count(g, kWorldModuleOpenCount, -1);
  return globals;
}

// This module keeps no data of its own, so opening it just raises the count and cannot fail.
u32 WorldRenderModuleOpen(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  Count(g, kWorldRenderModuleOpenCount, 1);
  return globals;
}

u32 WorldRenderModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  Count(g, kWorldRenderModuleOpenCount, -1);
  return globals;
}

// Like the render module, it has no block to set up; success is reported by returning globals.
u32 WorldSectorModuleOpen(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  Count(g, kWorldSectorModuleOpenCount, 1);
  return globals;
}

u32 WorldSectorModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  Count(g, kWorldSectorModuleOpenCount, -1);
  return globals;
}

// Records the world and its block size in a pool entry and links it at the front of the list.
// Existing entries are not searched, so adding the same world twice makes two entries.
void WorldModuleListAdd(Env& g, u32 world, u32 size) {
  const WorldModuleData m = WorldModuleBlock(g);
  const u32 entry = g.Call(EngineMemory(g).pool_allocate(), m.pool());
  // An exhausted pool leaves the world unlisted.
  if (entry == 0) return;
  const WorldListEntry e = g[Guest<WorldListEntry>{entry}];
  e.world() = world;
  e.size() = size;
  ListLinkFront(g, m.worlds().address, e.link().address);
}

// Removes the first entry that names the world, which is the newest because additions go to the
// front. A world that is not listed changes nothing.
void WorldModuleListRemove(Env& g, u32 world) {
  const WorldModuleData m = WorldModuleBlock(g);
  for (u32 node = g[m.worlds()].next(); node != m.worlds().address;
       node = g[Guest<ListLink>{node}].next()) {
    // List nodes point at the link, 8 bytes into the entry: a node at 0x1008 belongs to the entry
    // at 0x1000.
    const u32 entry = node - WorldListEntry::kLinkOffset;
    if (g[Guest<WorldListEntry>{entry}].world() != world) continue;
    // Unlink before freeing, while the node's links are still valid, and return at once, since the
    // walk may not read next from a freed entry.
    ListUnlink(g, node);
    g.Call(EngineMemory(g).pool_free(), m.pool(), entry);
    return;
  }
}

// Leaves the selection in the owner kind's pending words instead of applying it to the object. The
// words are shared by all objects of that kind, so a later read overwrites them. Returns the
// stream, or 0 when a read fails.
u32 PipelineSelectionRead(Env& g, u32 stream, u32 length, u32 object, u32 /*offset*/,
                          u32 /*size*/) {
  const Owner owner = OwnerOf(g, object);
  const Guest<Stream> s{stream};
  if (!StreamReadInt32s(g, s, owner.pending_id, 4)) return 0;
  // A length other than 8 reads the id alone and leaves the data word at its previous value; a
  // 4-byte payload is thus accepted.
  if (length == kSelectionSize && !StreamReadInt32s(g, s, owner.pending_data, 4)) return 0;
  return stream;
}

// Writes the pipeline's owner and creator words, the pair that PipelineSelectionRead takes back as
// id and data.
u32 PipelineSelectionWrite(Env& g, u32 stream, u32 /*length*/, u32 object, u32 /*offset*/,
                           u32 /*size*/) {
  const u32 pipeline = OwnerOf(g, object).pipeline;
  // Having no pipeline is not an error: nothing is written and the stream is returned as success.
  if (pipeline == 0) return stream;
  const Pipeline p = g[Guest<Pipeline>{pipeline}];
  const Guest<Stream> s{stream};
  if (!StreamWriteInt32s(g, s, p.owner().Address(), 4) ||
      !StreamWriteInt32s(g, s, p.creator_word().Address(), 4)) {
    return 0;
  }
  return stream;
}

// Returns 8 for a pipeline with a nonzero owner, and 0 when there is no pipeline or its owner word
// is 0, as such a pipeline has no id to select it by.
s32 PipelineSelectionSize(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  const u32 pipeline = OwnerOf(g, object).pipeline;
  return pipeline != 0 && g[Guest<Pipeline>{pipeline}].owner() != 0 ? kSelectionSize : 0;
}

u32 ModelPartDefaultRender(Env& g, u32 part) {
  u32 pipeline = g[Guest<ModelPart>{part}].pipeline();
  // The part's own pipeline wins; the module's current one is a fallback and is not stored in the
  // part.
  if (pipeline == 0) pipeline = g[PipelineModuleBlock(g)].current_part_pipeline();
  // No pipeline at all cannot run.
  if (pipeline == 0) return 0;
  return g.Call(sym::game::PipelineExecute, pipeline, part, 1u) != 0 ? part : 0;
}

// The counter argument is the guest address of a word, which lets a caller count the objects
// passed to this callback. The object is returned unchanged.
u32 CountingCallback(Env& g, u32 object, u32 counter) {
  g.Store<u32>(counter, g.Load<u32>(counter) + 1);
  return object;
}

// Adds to the world registry and returns the result of PluginRegistryAdd. The attach code treats a
// negative value as refusal and any other as the offset of the plugin's data.
s32 WorldRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                        PluginConstructor destructor, PluginCopyFn copy) {
  return PluginRegistryAdd(g, WorldRegistry(), size, id, constructor, destructor, copy);
}

// Sets the functions for an id; WorldMembershipAttach registers the id first and then calls this
// with the same one.
s32 WorldSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                            PluginSizeFn size) {
  return PluginRegistrySetStreamFns(g, WorldRegistry(), id, read, write, size);
}

s32 WorldSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function) {
  return PluginRegistrySetPostReadFn(g, WorldRegistry(), id, function);
}

s32 WorldSetPluginSelectFn(Env& g, u32 id, PluginSelectFn function) {
  return PluginRegistrySetSelectFn(g, WorldRegistry(), id, function);
}

s32 WorldGetPluginOffset(Env& g, u32 id) {
  return PluginRegistryGetOffset(g, WorldRegistry(), id);
}

// Answers 1 without consulting the registry, whether or not any plugin was added.
u32 WorldPluginsAttached() {
  return 1;
}

// Same forwarding as for worlds, but on the sector registry, so an id has to be registered here
// separately even if worlds already have it.
s32 WorldSectorRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                              PluginConstructor destructor, PluginCopyFn copy) {
  return PluginRegistryAdd(g, WorldSectorRegistry(), size, id, constructor, destructor, copy);
}

s32 WorldSectorSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                                  PluginSizeFn size) {
  return PluginRegistrySetStreamFns(g, WorldSectorRegistry(), id, read, write, size);
}

s32 WorldSectorSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function) {
  return PluginRegistrySetPostReadFn(g, WorldSectorRegistry(), id, function);
}

s32 WorldSectorSetPluginSelectFn(Env& g, u32 id, PluginSelectFn function) {
  return PluginRegistrySetSelectFn(g, WorldSectorRegistry(), id, function);
}

s32 WorldSectorGetPluginOffset(Env& g, u32 id) {
  return PluginRegistryGetOffset(g, WorldSectorRegistry(), id);
}

u32 WorldSectorPluginsAttached() {
  return 1;
}

// Forwards to the light registry. Lights have the same set of forwarders as worlds except for a
// select function.
s32 LightRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                        PluginConstructor destructor, PluginCopyFn copy) {
  return PluginRegistryAdd(g, LightRegistry(), size, id, constructor, destructor, copy);
}

s32 LightSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                            PluginSizeFn size) {
  return PluginRegistrySetStreamFns(g, LightRegistry(), id, read, write, size);
}

s32 LightSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function) {
  return PluginRegistrySetPostReadFn(g, LightRegistry(), id, function);
}

s32 LightGetPluginOffset(Env& g, u32 id) {
  return PluginRegistryGetOffset(g, LightRegistry(), id);
}

u32 LightPluginsAttached() {
  return 1;
}

// Makes nineteen registration calls: 1 for the tie pools, 4 for the records, 2 x 4 for the data
// plugins and 3 x 2 for the selection plugin. A refusal does not cut the sequence short; the
// results are ORed and tested once at the end.
u32 WorldMembershipAttach(Env& g) {
  static constexpr u32 kSelectionRead = sym::game::PipelineSelectionRead.address;
  static constexpr u32 kSelectionWrite = sym::game::PipelineSelectionWrite.address;
  // Inside this function the name means the guest address of the size callback and hides the
  // file's constant of 8.
  static constexpr u32 kSelectionSize = sym::game::PipelineSelectionSize.address;
  static constexpr RecordPlugin kRecords[] = {
      {sym::game::CameraRegisterPlugin, CameraWorldData::kSize, kCameraWorldDataOffset,
       sym::game::CameraWorldDataConstruct.address, sym::game::CameraWorldDataDestruct.address,
       sym::game::CameraWorldDataCopy.address},
      {sym::game::ModelPartRegisterPlugin, ModelPartWorldData::kSize, kModelPartWorldDataOffset,
       sym::game::ModelPartWorldDataConstruct.address,
       sym::game::ModelPartWorldDataDestruct.address, sym::game::PluginDefaultCopy.address},
      {sym::game::ModelRegisterPlugin, ModelWorldData::kSize, kModelWorldDataOffset,
       sym::game::ModelWorldDataConstruct.address, sym::game::PluginDefaultDestructor.address,
       sym::game::ModelWorldDataCopy.address},
      {sym::game::LightRegisterPlugin, LightWorldData::kSize, kLightWorldDataOffset,
       sym::game::LightWorldDataConstruct.address, sym::game::LightWorldDataDestruct.address,
       sym::game::LightWorldDataCopy.address},
  };
  s32 results = g.Call(sym::game::EngineRegisterPlugin, static_cast<s32>(TiePools::kSize),
                       kWorldMembershipPlugin, sym::game::TiePoolsOpen.address,
                       sym::game::TiePoolsClose.address);
  for (const RecordPlugin& r : kRecords) {
    const s32 offset =
        g.Call(r.add, r.size, kWorldMembershipPlugin, r.construct, r.destruct, r.copy);
    // Stored even when negative; the data accessors add this word without checking it, so they may
    // be used only if the attach succeeded.
    g.Store<s32>(r.offset_word, offset);
    results |= offset;
  }
  for (const DataPlugin& p : kDataPlugins) {
    // Size 0 and null callbacks reserve no data in the object: the registration exists so that the
    // id can be given stream functions below.
    results |= g.Call(sym::game::GeometryRegisterPlugin, 0, p.id, 0u, 0u, 0u);
    results |= g.Call(sym::game::WorldSectorRegisterPlugin, 0, p.id, 0u, 0u, 0u);
    results |= g.Call(sym::game::GeometrySetPluginStreamFns, p.id, p.geometry[0], p.geometry[1],
                      p.geometry[2]);
    results |= g.Call(sym::game::WorldSectorSetPluginStreamFns, p.id, p.sector[0], p.sector[1],
                      p.sector[2]);
  }
  // The three owner kinds OwnerOf can tell apart. They share one set of callbacks, so a new kind
  // here needs a case there too.
  const std::pair<RegisterFn, StreamFnsFn> kSelectionOwners[] = {
      {sym::game::ModelPartRegisterPlugin, sym::game::ModelPartSetPluginStreamFns},
      {sym::game::WorldRegisterPlugin, sym::game::WorldSetPluginStreamFns},
      {sym::game::WorldSectorRegisterPlugin, sym::game::WorldSectorSetPluginStreamFns},
  };
  for (const auto& [add, stream_fns] : kSelectionOwners) {
    results |= g.Call(add, 0, kPipelineSelectionPlugin, 0u, 0u, 0u);
    results |= g.Call(stream_fns, kPipelineSelectionPlugin, kSelectionRead, kSelectionWrite,
                      kSelectionSize);
  }
  // The device hook runs only once all registrations have been accepted, and its nonzero answer is
  // reduced to 1.
  if (results < 0) return 0;
  return g.Call(sym::game::WorldDeviceAttach) != 0 ? 1 : 0;
}

// Creates both tie pools or neither. The offset goes in first because TiePoolsBlock reads it to
// find the block.
u32 TiePoolsOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  g.Store<u32>(kTiePoolsOffset, offset);
  const TiePools pools = TiePoolsBlock(g);
  pools.parts() = FixedPoolCreate(g, SectorTie::kSize, kPartTiesPerBlock, 0);
  if (!pools.parts().Get()) return 0;
  pools.lights() = FixedPoolCreate(g, SectorTie::kSize, kLightTiesPerBlock, 0);
  if (!pools.lights().Get()) {
    // Undo the parts pool and clear its handle, so a failed open leaves no pool behind and a later
    // close finds nothing to destroy.
    FixedPoolDestroy(g, pools.parts());
    pools.parts() = Guest<FixedPool>{};
    return 0;
  }
  Count(g, kTiePoolsOpenCount, 1);
  // Opening resets the render stamp to 1 whatever it held before.
  g.Store<u16>(kEngineRenderStamp, 1);
  return globals;
}

// Destroys the pools in the reverse order of their creation, skipping a null handle and clearing
// the others so that no stale address remains.
u32 TiePoolsClose(Env& g, u32 globals) {
  const TiePools pools = TiePoolsBlock(g);
  if (pools.lights().Get()) {
    FixedPoolDestroy(g, pools.lights());
    pools.lights() = Guest<FixedPool>{};
  }
  if (pools.parts().Get()) {
    FixedPoolDestroy(g, pools.parts());
    pools.parts() = Guest<FixedPool>{};
  }
  Count(g, kTiePoolsOpenCount, -1);
  return globals;
}

// The pool's address lives in a global word instead of a module block. On failure that word
// becomes 0 and the function returns 0, so BuildListPoolDestroy may still be called.
u32 BuildListPoolCreate(Env& g) {
  const Guest<FixedPool> pool =
      FixedPoolCreate(g, TriangleBuildList::kSize, kBuildListsPerBlock, 0);
  g.Store<u32>(kBuildListPool, pool.address);
  return pool ? 1 : 0;
}

void BuildListPoolDestroy(Env& g) {
  const Guest<FixedPool> pool{g.Load<u32>(kBuildListPool)};
  if (!pool) return;
  FixedPoolDestroy(g, pool);
  // Cleared so that a repeated destroy returns early.
  g.Store<u32>(kBuildListPool, 0);
}

// Allocates nothing itself: it returns the allocate function from the engine's memory functions,
// leaving the size argument to that function.
GuestFn<u32(u32)> EngineAllocate(Env& g, u32 /*size*/) {
  return EngineMemory(g).allocate();
}

// Likewise returns the free function without calling it; the block is not touched here.
GuestFn<void(u32)> EngineFree(Env& g, u32 /*block*/) {
  return EngineMemory(g).free();
}

namespace {

// Binds the functions above to their symbols. The last two rows are Forward because those
// functions return the function to continue in, while the Cdecl rows return their own result. A
// function added to this file and reached through its symbol needs a row here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::WorldModuleAttach),
    QV_SYMBOL_ROW(Cdecl, game::WorldModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::WorldModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::WorldRenderModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::WorldRenderModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::WorldModuleListAdd),
    QV_SYMBOL_ROW(Cdecl, game::WorldModuleListRemove),
    QV_SYMBOL_ROW(Cdecl, game::PipelineSelectionRead),
    QV_SYMBOL_ROW(Cdecl, game::PipelineSelectionWrite),
    QV_SYMBOL_ROW(Cdecl, game::PipelineSelectionSize),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartDefaultRender),
    QV_SYMBOL_ROW(Cdecl, game::CountingCallback),
    QV_SYMBOL_ROW(Cdecl, game::WorldRegisterPlugin),
    QV_SYMBOL_ROW(Cdecl, game::WorldSetPluginStreamFns),
    QV_SYMBOL_ROW(Cdecl, game::WorldSetPluginPostReadFn),
    QV_SYMBOL_ROW(Cdecl, game::WorldSetPluginSelectFn),
    QV_SYMBOL_ROW(Cdecl, game::WorldGetPluginOffset),
    QV_SYMBOL_ROW(Cdecl, game::WorldPluginsAttached),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorRegisterPlugin),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorSetPluginStreamFns),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorSetPluginPostReadFn),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorSetPluginSelectFn),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorGetPluginOffset),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorPluginsAttached),
    QV_SYMBOL_ROW(Cdecl, game::LightRegisterPlugin),
    QV_SYMBOL_ROW(Cdecl, game::LightSetPluginStreamFns),
    QV_SYMBOL_ROW(Cdecl, game::LightSetPluginPostReadFn),
    QV_SYMBOL_ROW(Cdecl, game::LightGetPluginOffset),
    QV_SYMBOL_ROW(Cdecl, game::LightPluginsAttached),
    QV_SYMBOL_ROW(Cdecl, game::WorldMembershipAttach),
    QV_SYMBOL_ROW(Cdecl, game::TiePoolsOpen),
    QV_SYMBOL_ROW(Cdecl, game::TiePoolsClose),
    QV_SYMBOL_ROW(Cdecl, game::BuildListPoolCreate),
    QV_SYMBOL_ROW(Cdecl, game::BuildListPoolDestroy),
    QV_SYMBOL_ROW(Forward, game::EngineAllocate),
    QV_SYMBOL_ROW(Forward, game::EngineFree),
};

}  // namespace
}  // namespace qv::game
