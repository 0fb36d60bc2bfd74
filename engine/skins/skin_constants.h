#pragma once
// The vertex constants of a skinned part: the transform to the screen, the ambient light,
// the directional and point lights in the part's own space, the bone palette and the
// material colour, laid out slot by slot in the staging block.

#include <array>

#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kSkinConstantSlots = 192;
// The last slot of the staging block that is filled: 191 is the material colour's.
constexpr u32 kSkinLastStagedSlot = 190;
constexpr u32 kSkinMaterialSlot = 191;
constexpr u32 kSkinSlotBytes = 16;
constexpr f32 kSkinFarRadiusLane = 10000000.0f;

// The console SDK's 4x4 product of row-major matrices: out = a x b, out may alias either.
using HostMatrix4 = std::array<f32, 16>;
HostMatrix4 MatrixMultiply4x4(const HostMatrix4& a, const HostMatrix4& b);

void SkinCameraConstants(Env& g, u32 normal_out, u32 view_out, u32 wvp_out, u32 part, u32 scale);
void SkinLightingSetup(Env& g, u32 ambient_out, u32 directional_count, u32 directional,
                       u32 point_count, u32 point, u32 part);
void SkinCollectGlobalLights(Env& g, u32 ambient, u32 directional, u32 directional_count);
void SkinCollectLocalLights(Env& g, u32 point_count, u32 point, u32 part);
u32 SkinLightConstants(Env& g, u32 out, s32 directional_count, s32 directional_slots,
                       u32 directional, s32 point_count, s32 point_slots, u32 point, u32 part);
void SkinBoneConstants(Env& g, u32 out, u32 part, u32 skin);
void MatrixToConstants3(Env& g, u32 out, u32 matrix);
void MatrixToConstants3Copy(Env& g, u32 out, u32 matrix);
void SkinMaterialColourConstant(Env& g, u32 material);
void SkinMaterialColourConstantCopy(Env& g, u32 material);

}  // namespace qv::game
