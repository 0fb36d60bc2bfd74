#pragma once
// The vertex programs of skinned meshes: the image's table of program descriptors and the
// searches over it, the vertex-shader handles made per vertex format and kept in a cache,
// the cached load and selection of a program, and the upload of a run of vertex constants.

#include "runtime/guest.h"

namespace qv::game {

struct SkinProgram : GuestRecord<24> {
  auto kind() const { return Field<s32, 0>(); }
  auto variant() const { return Field<s32, 4>(); }
  auto weights() const { return Field<s32, 8>(); }
  auto directional_slots() const { return Field<s32, 12>(); }
  auto point_slots() const { return Field<s32, 16>(); }
  auto tokens() const { return Field<u32, 20>(); }
};
constexpr u32 kSkinProgramCount = 192;
// The instruction slot every skinned program is loaded at and selected from.
constexpr u32 kSkinProgramSlot = 12;
constexpr u32 kSkinDeclarationBytes = 1024;
// Vertex-constant slot of program register 0.
constexpr s32 kSkinRegisterBase = 96;

// The key of a geometry's vertex format with the skin's weights per vertex.
u32 SkinShaderKey(const Env& g, u32 geometry, u32 skin);

u32 SkinProgramTableCount(Env& g);
u32 SkinProgramTableCountCopy(Env& g);
u32 SkinProgramTableGet(Env& g);
u32 SkinProgramTableGetCopy(Env& g);
s32 SkinProgramRoundWeights(Env& g, s32 n);
void SkinProgramFindForLights(Env& g, u32 flags, u32 directional_out, u32 point_out, u32 material,
                              s32 weights, s32 directional_count, s32 point_count);
u32 SkinProgramFindExact(Env& g, u32 flags, u32 material, s32 weights, s32 directional_slots,
                         s32 point_slots, u32 fifth);
s32 SkinVertexShaderForKey(Env& g, u32 key);
void SkinCreateMeshShaders(Env& g, u32 geometry, u32 skin, u32 instance);
void SkinSelectProgram(Env& g, u32 handle, u32 program);
s32 SkinProgramCacheInvalidate(Env& g);
void SkinUploadConstants(Env& g, s32 reg, u32 data, u32 count);
void SkinUploadConstantsCopy(Env& g, s32 reg, u32 data, u32 count);
void SkinUploadConstantsCopy2(Env& g, s32 reg, u32 data, u32 count);
u32 SkinShaderCacheOpen(Env& g);
u32 SkinShaderCacheOpenCopy(Env& g);
void SkinShaderCacheClear(Env& g);
void SkinShaderCacheClearCopy(Env& g);
void SkinShaderCacheDeleteAll(Env& g);
void SkinShaderCacheDeleteAllCopy(Env& g);

}  // namespace qv::game
