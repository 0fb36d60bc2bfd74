#pragma once
// Skins (engine plugin 0x116): per-vertex bone indices and weights with a matrix per bone,
// hung on geometries; the module's attach, open and close with its pool and scratch
// buffer; creating, destroying and putting skins on geometries, and their accessors.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kSkinPlugin = 0x116;
constexpr u32 kSkinBytes = 2084;
constexpr u32 kSkinsPerBlock = 20;
constexpr u32 kSkinScratchBytes = 16399;
// Geometry format flag of geometries that carry no vertex arrays.
constexpr u32 kGeometryNative = 0x01000000;
constexpr u32 kSkinPaletteSize = 256;

struct Skin : GuestRecord<kSkinBytes> {
  auto bone_count() const { return Field<s32, 0>(); }
  auto bone_matrices() const { return Field<u32, 4>(); }
  auto bone_indices() const { return Field<u32, 8>(); }
  auto weights() const { return Field<u32, 12>(); }
  auto slot_table() const { return Field<s32[kSkinPaletteSize], 16>(); }
  auto bone_table() const { return Field<s32[kSkinPaletteSize], 1040>(); }
  auto used_bones() const { return Field<s32, 2064>(); }
  auto weights_per_vertex() const { return Field<s32, 2068>(); }
  auto weight_buffer() const { return Field<u32, 2072>(); }
  auto weight_stride() const { return Field<s32, 2076>(); }
  auto allocation() const { return Field<u32, 2080>(); }
  static constexpr u32 kDeviceFieldsAt = 16;
  static constexpr u32 kDeviceFieldBytes = 2064;
};

// The module's larger state, in one block it takes at its first open.
struct SkinState : GuestRecord<6280> {
  static constexpr u32 kConstantBlock = 0;    // 192 slots of 16 bytes
  static constexpr u32 kConstantSave = 3072;  // 96 slots, then the saved flag
  static constexpr u32 kSavedFlag = 4608;
  static constexpr u32 kDirectionalLights = 4612;  // 64 light pointers
  static constexpr u32 kPointLights = 4868;        // 64 light pointers
  static constexpr u32 kShaderCache = 5124;        // 256 handles, then the valid flag
  static constexpr u32 kShaderCacheValid = 6148;
  static constexpr u32 kNormalMatrix = 6152;
  static constexpr u32 kViewMatrix = 6216;
};
constexpr u32 kSkinLightsPerKind = 64;
constexpr u32 kSkinShaderCacheSlots = 256;

inline u32 SkinStateAt(const Env& g, u32 offset) {
  return g.Load<u32>(kSkinStateBlock) + offset;
}
inline Skin SkinAt(const Env& g, u32 skin) {
  return g[Guest<Skin>{skin}];
}
// The skin word of a geometry and the skeleton word of a model part.
inline u32 SkinWordOf(const Env& g, u32 geometry) {
  return geometry + g.Load<u32>(kSkinGeometryOffset);
}
inline u32 SkeletonWordOf(const Env& g, u32 part) {
  return part + g.Load<u32>(kSkinPartOffset);
}
// The skin of the geometry of a model part, 0 when none.
u32 PartGeometrySkin(const Env& g, u32 part);

u32 SkinModuleAttach(Env& g);
u32 SkinModuleOpen(Env& g, u32 object, u32 offset, u32 size);
u32 SkinModuleClose(Env& g, u32 object, u32 offset, u32 size);
u32 SkinOpenDevice(Env& g, u32 flags);
u32 SkinCloseDevice(Env& g);
u32 SkinCreate(Env& g, s32 vertex_count, s32 bone_count, u32 weights, u32 indices, u32 matrices);
// The arrays of a skin, or 0 when their size does not fit 32 bits or the allocation fails.
u32 SkinAllocate(Env& g, u32 skin, s32 bone_count, s32 vertex_count);
void SkinFreeArrays(Env& g, u32 skin);
u32 SkinDestroy(Env& g, u32 skin);
u32 GeometrySetSkin(Env& g, u32 geometry, u32 skin);
u32 GeometrySkinConstructor(Env& g, u32 geometry, u32 offset, u32 size);
u32 GeometrySkinDestructor(Env& g, u32 geometry, u32 offset, u32 size);
u32 GeometrySkinCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
u32 GeometryGetSkin(Env& g, u32 geometry);
s32 SkinGetBoneCount(Env& g, u32 skin);
u32 SkinGetBoneMatrices(Env& g, u32 skin);
u32 SkinGetBoneIndices(Env& g, u32 skin);
u32 SkinGetWeights(Env& g, u32 skin);
u32 SkinScratchBuffer(Env& g);
u32 EnginePluginPresent120(Env& g);
u32 EnginePluginPresent12E(Env& g);

// A record from the skin pool, cleared; 0 when the pool has none.
u32 SkinTakeRecord(Env& g);
void SkinGiveBackRecord(Env& g, u32 skin);

}  // namespace qv::game
