/*
 * Keeps skins in guest memory: 2084-byte records from a fixed pool, each owning one heap block for
 * its matrices, indices and weights. SkinModuleAttach must run first, since it stores the offsets
 * by which SkinWordOf and SkeletonWordOf find a plugin's word in a geometry or model part. The
 * first open then builds the state block, pipeline, pool and scratch buffer that the later calls
 * share, and the last close gives them back. A skin goes from SkinCreate to GeometrySetSkin, and a
 * geometry that is destroyed with a skin still on it destroys that skin too.
 */
#include "engine/skins/skins.h"

#include <cstring>

#include "engine/skins/skin_device_data.h"
#include "engine/skins/skin_pipeline.h"
#include "engine/skins/skin_streams.h"
#include "engine/worlds/fixed_pool.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "runtime/guest.h"
#include "symbols/engine/core.h"
#include "symbols/engine/skins.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr s32 kNoPlugin = -1;

// Takes the size in 64 bits so that a sum past 4 GB is refused here instead of being cut to a
// small number by the cast.
u32 Allocate(Env& g, u64 size) {
  if (size > UINT32_MAX) return 0;
  return g.Call(EngineMemory(g).allocate(), static_cast<u32>(size));
}
void Free(Env& g, u32 block) {
  if (block != 0) g.Call(EngineMemory(g).free(), block);
}

// With the allocation word at 0, a second SkinFreeArrays on the same record frees nothing. The
// device fields keep their values.
void ClearArrays(const Skin& s) {
  s.allocation() = 0;
  s.bone_matrices() = 0;
  s.bone_indices() = 0;
  s.weights() = 0;
  s.bone_count() = 0;
}

}  // namespace

// The geometry is tested first because SkinWordOf adds an offset to its argument, so a geometry of
// 0 would give a small nonzero address.
u32 PartGeometrySkin(const Env& g, u32 part) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  return geometry != 0 ? g.Load<u32>(SkinWordOf(g, geometry)) : 0;
}

u32 SkinModuleAttach(Env& g) {
  g.Store<s32>(kSkinEngineOffset,
               g.Call(sym::game::EngineRegisterPlugin, 0, kSkinPlugin,
                      sym::game::SkinModuleOpen.address, sym::game::SkinModuleClose.address));
  // The 4 asks for one word per model part, which holds the skeleton; the result is that word's
  // offset.
  g.Store<s32>(kSkinPartOffset, g.Call(sym::game::ModelPartRegisterPlugin, 4, kSkinPlugin,
                                       sym::game::PartSkeletonConstructor.address,
                                       sym::game::PartSkeletonDestructor.address,
                                       sym::game::PartSkeletonCopy.address));
  g.Call(sym::game::ModelPartSetPluginStreamFns, kSkinPlugin, sym::game::PartSkinStreamRead.address,
         sym::game::PartSkinStreamWrite.address, sym::game::PartSkinStreamSize.address);
  g.Call(sym::game::ModelPartSetPluginPostReadFn, kSkinPlugin, sym::game::PartSkinPostRead.address);
  g.Call(sym::game::ModelPartSetPluginSelectFn, kSkinPlugin, sym::game::PartSkinSelect.address);
  // The geometry's 4 bytes are the skin word. The constructor zeroes it, so a new geometry starts
  // with no skin.
  g.Store<s32>(kSkinGeometryOffset, g.Call(sym::game::GeometryRegisterPlugin, 4, kSkinPlugin,
                                           sym::game::GeometrySkinConstructor.address,
                                           sym::game::GeometrySkinDestructor.address,
                                           sym::game::GeometrySkinCopy.address));
  g.Call(sym::game::GeometrySetPluginStreamFns, kSkinPlugin,
         sym::game::GeometrySkinStreamRead.address, sym::game::GeometrySkinStreamWrite.address,
         sym::game::GeometrySkinStreamSize.address);
  return 1;
}

// Opens nest by count: the first one builds everything, later ones add to the count. The object is
// handed back unchanged.
u32 SkinModuleOpen(Env& g, u32 object, u32, u32) {
  if (g.Load<s32>(kSkinOpenCount) == 0) {
    // The state block comes first: the device open builds the shader cache in it.
    const u32 state = Allocate(g, SkinState::kSize);
    if (state != 0) std::memset(g.mem + state, 0, SkinState::kSize);
    g.Store<u32>(kSkinStateBlock, state);
    SkinOpenDevice(g, 1);
    g.Store<u32>(kSkinPool, g.Call(sym::game::FixedPoolCreate, static_cast<s32>(kSkinBytes),
                                   static_cast<s32>(kSkinsPerBlock), 0u));
    const u32 scratch = Allocate(g, kSkinScratchBytes);
    if (scratch != 0) std::memset(g.mem + scratch, 0, kSkinScratchBytes);
    g.Store<u32>(kSkinScratch, scratch);
    // Rounds up to 16 bytes: 0x1004 becomes 0x1010. The buffer is 16399 bytes, so at least 16384
    // remain after the largest step of 15. A failed allocation gives 0 here as well, since 15
    // rounds down to 0.
    g.Store<u32>(kSkinScratchAligned, (scratch + 15) & ~u32{15});
  }
  g.Store<s32>(kSkinOpenCount, g.Load<s32>(kSkinOpenCount) + 1);
  return object;
}

u32 SkinModuleClose(Env& g, u32 object, u32, u32) {
  const s32 count = g.Load<s32>(kSkinOpenCount);
  g.Store<s32>(kSkinOpenCount, count - 1);
  if (count == 1) {
    // The device closes while the state block still exists, because the shader cache lies in that
    // block.
    SkinCloseDevice(g);
    g.Call(sym::game::FixedPoolDestroy, g.Load<u32>(kSkinPool));
    Free(g, g.Load<u32>(kSkinScratch));
    g.Store<u32>(kSkinPool, 0);
    g.Store<u32>(kSkinScratch, 0);
    Free(g, g.Load<u32>(kSkinStateBlock));
    g.Store<u32>(kSkinStateBlock, 0);
  }
  return object;
}

// Bit 0 of the flags asks for the skin pipeline and makes the result depend on it. Without the bit
// nothing is built and the result is 1.
u32 SkinOpenDevice(Env& g, u32 flags) {
  if ((flags & 1) != 0) return SkinPipelineCreate(g) != 0 ? 1 : 0;
  return 1;
}

u32 SkinCloseDevice(Env& g) {
  SkinPipelineDestroy(g);
  return 1;
}

// Clearing matters because pool records are reused: a fresh skin must not show the arrays or
// device fields of an earlier one.
u32 SkinTakeRecord(Env& g) {
  const u32 skin =
      g.Call(EngineMemory(g).pool_allocate(), Guest<FixedPool>{g.Load<u32>(kSkinPool)});
  if (skin != 0) std::memset(g.mem + skin, 0, kSkinBytes);
  return skin;
}

void SkinGiveBackRecord(Env& g, u32 skin) {
  g.Call(EngineMemory(g).pool_free(), Guest<FixedPool>{g.Load<u32>(kSkinPool)}, skin);
}

// Each source array may be 0, which leaves that array zeroed by SkinAllocate. A failed allocation
// returns the record to the pool, so the caller gets either a whole skin or 0.
u32 SkinCreate(Env& g, s32 vertex_count, s32 bone_count, u32 weights, u32 indices, u32 matrices) {
  const u32 skin = SkinTakeRecord(g);
  if (skin == 0) return 0;
  if (SkinAllocate(g, skin, bone_count, vertex_count) == 0) {
    SkinGiveBackRecord(g, skin);
    return 0;
  }
  const Skin s = SkinAt(g, skin);
  if (matrices != 0 && bone_count != 0) {
    // The casts to size_t are sound because SkinAllocate has already refused negative counts.
    std::memmove(g.mem + s.bone_matrices(), g.mem + matrices, 64 * static_cast<size_t>(bone_count));
  }
  if (indices != 0 && vertex_count != 0) {
    std::memmove(g.mem + s.bone_indices(), g.mem + indices, 4 * static_cast<size_t>(vertex_count));
  }
  if (weights != 0 && vertex_count != 0) {
    std::memmove(g.mem + s.weights(), g.mem + weights, 16 * static_cast<size_t>(vertex_count));
  }
  return skin;
}

u32 SkinAllocate(Env& g, u32 skin, s32 bone_count, s32 vertex_count) {
  if (bone_count < 0 || vertex_count < 0) return 0;
  // 64 bytes per bone, then 4 index bytes and 16 weight bytes per vertex, plus 15 for alignment.
  // Two bones and three vertices take 128 + 60 + 15 = 203 bytes.
  const u64 size = 64 * u64(u32(bone_count)) + 20 * u64(u32(vertex_count)) + 15;
  const u32 block = Allocate(g, size);
  if (block == 0) return 0;
  std::memset(g.mem + block, 0, static_cast<size_t>(size));
  const Skin s = SkinAt(g, skin);
  // The matrices start on a 16-byte boundary and the other arrays follow without gaps. For two
  // bones and three vertices the indices start 128 bytes after the matrices and the weights 140
  // bytes after them.
  const u32 matrices = (block + 15) & ~u32{15};
  s.allocation() = block;
  s.bone_matrices() = matrices;
  s.bone_indices() = matrices + 64 * u32(bone_count);
  s.weights() = s.bone_indices() + 4 * u32(vertex_count);
  s.bone_count() = bone_count;
  return skin;
}

void SkinFreeArrays(Env& g, u32 skin) {
  const Skin s = SkinAt(g, skin);
  // Frees the address the allocator gave, not bone_matrices(), which may have been rounded up past
  // it.
  Free(g, s.allocation());
  ClearArrays(s);
}

// Does not look for geometries that hold the skin, so take it off its geometry first. The result
// is 0.
u32 SkinDestroy(Env& g, u32 skin) {
  SkinFreeArrays(g, skin);
  SkinGiveBackRecord(g, skin);
  return 0;
}

// Puts a skin on a geometry, or takes it off when skin is 0. The old skin loses its device data,
// but its record and arrays stay with whoever holds the pointer. Setting the skin already there
// does nothing.
u32 GeometrySetSkin(Env& g, u32 geometry, u32 skin) {
  const u32 word = SkinWordOf(g, geometry);
  if (g.Load<u32>(word) == skin) return geometry;
  // The release is passed the geometry, not the skin, so it comes before the word is overwritten.
  if (g.Load<u32>(word) != 0) SkinReleaseDeviceData(g, geometry);
  g.Store<u32>(word, skin);
  if (skin != 0) SkinPrepare(g, geometry);
  return geometry;
}

u32 GeometrySkinConstructor(Env& g, u32 geometry, u32, u32) {
  g.Store<u32>(SkinWordOf(g, geometry), 0);
  return geometry;
}

// The geometry owns the skin it still holds: device data, arrays and record go, in that order,
// since the record holds the pointers to the rest.
u32 GeometrySkinDestructor(Env& g, u32 geometry, u32, u32) {
  const u32 word = SkinWordOf(g, geometry);
  const u32 skin = g.Load<u32>(word);
  if (skin != 0) {
    SkinReleaseDeviceData(g, geometry);
    SkinFreeArrays(g, skin);
    SkinGiveBackRecord(g, skin);
    g.Store<u32>(word, 0);
  }
  return geometry;
}

// A copied geometry gets no skin. Sharing the pointer would let both destructors free the same
// record.
u32 GeometrySkinCopy(Env&, u32 destination, u32, u32, u32) {
  return destination;
}

u32 GeometryGetSkin(Env& g, u32 geometry) {
  return g.Load<u32>(SkinWordOf(g, geometry));
}
s32 SkinGetBoneCount(Env& g, u32 skin) {
  return SkinAt(g, skin).bone_count();
}
u32 SkinGetBoneMatrices(Env& g, u32 skin) {
  return SkinAt(g, skin).bone_matrices();
}
u32 SkinGetBoneIndices(Env& g, u32 skin) {
  return SkinAt(g, skin).bone_indices();
}
u32 SkinGetWeights(Env& g, u32 skin) {
  return SkinAt(g, skin).weights();
}
u32 SkinScratchBuffer(Env& g) {
  return g.Load<u32>(kSkinScratchAligned);
}
// An offset of 0 counts as present; only -1 means the plugin is absent.
u32 EnginePluginPresent120(Env& g) {
  return g.Call(sym::game::EnginePluginOffset, 0x120u) != kNoPlugin ? 1 : 0;
}
u32 EnginePluginPresent12E(Env& g) {
  return g.Call(sym::game::EnginePluginOffset, 0x12Eu) != kNoPlugin ? 1 : 0;
}

namespace {
// CheckSymbols wants exactly one translated row for a symbol marked built, so a row listed twice
// or left out is logged as an error. PartGeometrySkin, SkinTakeRecord and SkinGiveBackRecord have
// no row here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SkinModuleAttach),
    QV_SYMBOL_ROW(Cdecl, game::SkinModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::SkinModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::SkinOpenDevice),
    QV_SYMBOL_ROW(Cdecl, game::SkinCloseDevice),
    QV_SYMBOL_ROW(Cdecl, game::SkinCreate),
    QV_SYMBOL_ROW(Cdecl, game::SkinAllocate),
    QV_SYMBOL_ROW(Cdecl, game::SkinFreeArrays),
    QV_SYMBOL_ROW(Cdecl, game::SkinDestroy),
    QV_SYMBOL_ROW(Cdecl, game::GeometrySetSkin),
    QV_SYMBOL_ROW(Cdecl, game::GeometrySkinConstructor),
    QV_SYMBOL_ROW(Cdecl, game::GeometrySkinDestructor),
    QV_SYMBOL_ROW(Cdecl, game::GeometrySkinCopy),
    QV_SYMBOL_ROW(Cdecl, game::GeometryGetSkin),
    QV_SYMBOL_ROW(Cdecl, game::SkinGetBoneCount),
    QV_SYMBOL_ROW(Cdecl, game::SkinGetBoneMatrices),
    QV_SYMBOL_ROW(Cdecl, game::SkinGetBoneIndices),
    QV_SYMBOL_ROW(Cdecl, game::SkinGetWeights),
    QV_SYMBOL_ROW(Cdecl, game::SkinScratchBuffer),
    QV_SYMBOL_ROW(Cdecl, game::EnginePluginPresent120),
    QV_SYMBOL_ROW(Cdecl, game::EnginePluginPresent12E),
};
}  // namespace

}  // namespace qv::game
