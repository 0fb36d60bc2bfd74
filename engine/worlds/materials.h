#pragma once
// Materials, the shared reference-counted records that say how a triangle looks (texture,
// colour, pipeline, surface factors), their lists as geometries and worlds hold them, the
// material module (engine plugin 0x501) with its pool, and the material and material-list
// chunks.

#include "engine/core/streams.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/worlds/fixed_pool.h"
#include "runtime/guest.h"

namespace qv::game {

struct Material : GuestRecord<28> {
  auto texture() const { return Field<u32, 0>(); }
  auto colour() const { return Field<u32, 4>(); }  // R, G, B, A bytes
  auto alpha() const { return Field<u8, 7>(); }
  auto pipeline() const { return Field<u32, 8>(); }
  auto ambient() const { return Field<f32, 12>(); }
  auto second() const { return Field<f32, 16>(); }
  auto diffuse() const { return Field<f32, 20>(); }
  auto references() const { return Field<s16, 24>(); }
};

struct MaterialList : GuestRecord<12> {
  auto entries() const { return Field<u32, 0>(); }
  auto count() const { return Field<s32, 4>(); }
  auto capacity() const { return Field<s32, 8>(); }
};

// The struct payload of a material chunk; older streams stop after `textured`.
struct MaterialStruct : GuestRecord<28> {
  auto flags() const { return Field<u32, 0>(); }
  auto colour() const { return Field<u32, 4>(); }
  auto reserved() const { return Field<u32, 8>(); }
  auto textured() const { return Field<u32, 12>(); }
  auto ambient() const { return Field<f32, 16>(); }
  auto second() const { return Field<f32, 20>(); }
  auto diffuse() const { return Field<f32, 24>(); }
};

struct SurfaceFactors : GuestRecord<12> {
  auto ambient() const { return Field<f32, 0>(); }
  auto second() const { return Field<f32, 4>(); }
  auto diffuse() const { return Field<f32, 8>(); }
};

// The material module's 4 bytes in the engine globals.
struct MaterialModule : GuestRecord<4> {
  auto pool() const { return Field<Guest<FixedPool>, 0>(); }
};

constexpr u32 kMaterialPlugin = 0x501;
constexpr u32 kMaterialsPerBlock = 20;
constexpr u32 kMaterialListGrowth = 20;
constexpr u32 kChunkMaterial = 7;
constexpr u32 kChunkMaterialList = 8;
// The world subsystem raises under module id 2.
constexpr u32 kWorldModule = 2;

MaterialModule MaterialModuleBlock(const Env& g);

u32 MaterialCreate(Env& g);
u32 MaterialRelease(Env& g, Guest<Material> material);
Guest<Material> MaterialSetTexture(Env& g, Guest<Material> material, u32 texture);
u32 MaterialClone(Env& g, Guest<Material> material);
void MaterialSetDefaultSurface(Env& g, Guest<SurfaceFactors> factors);
u32 MaterialModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 MaterialModuleClose(Env& g, u32 globals, u32 offset, u32 size);
s32 MaterialRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                           PluginConstructor destructor, PluginCopyFn copy);
s32 MaterialSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                               PluginSizeFn size);
s32 MaterialSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function);
s32 MaterialGetPluginOffset(Env& g, u32 id);

Guest<MaterialList> MaterialListInit(Env& g, Guest<MaterialList> list);
Guest<MaterialList> MaterialListFree(Env& g, Guest<MaterialList> list);
Guest<MaterialList> MaterialListCopy(Env& g, Guest<MaterialList> destination,
                                     Guest<MaterialList> source);
u32 MaterialListGet(Env& g, Guest<MaterialList> list, s32 index);
Guest<MaterialList> MaterialListEnsureCapacity(Env& g, Guest<MaterialList> list, s32 n);
s32 MaterialListAppend(Env& g, Guest<MaterialList> list, u32 material);
s32 MaterialListFind(Env& g, Guest<MaterialList> list, u32 material);
// The list's struct payload size, 4 + 4 count (the list travels in a register).
u32 MaterialListStructSize(Env& g, Guest<MaterialList> list);
u32 MaterialListStreamSize(Env& g, Guest<MaterialList> list);
Guest<MaterialList> MaterialListStreamWrite(Env& g, Guest<MaterialList> list, Guest<Stream> stream);
Guest<MaterialList> MaterialListStreamRead(Env& g, Guest<Stream> stream, Guest<MaterialList> list);
u32 MaterialStreamSize(Env& g, Guest<Material> material);
u32 MaterialStreamWrite(Env& g, Guest<Material> material, Guest<Stream> stream);
u32 MaterialStreamRead(Env& g, Guest<Stream> stream);
Guest<MaterialStruct> MaterialStreamReadHeader(Env& g, Guest<Stream> stream,
                                               Guest<MaterialStruct> record, Out<u32> consumed);

}  // namespace qv::game
