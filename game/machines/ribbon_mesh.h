#pragma once
// The ribbon's mesh: a double-sided strip of 31 rings of 4 vertices kept in the ring table,
// built once into a model and placed each frame along the ribbon's curve, narrowing to its
// tip; the same rings filling a ten-patch mesh; and a set of three materials and textures.

#include "game/records/ribbon.h"
#include "runtime/guest.h"

namespace qv::game {

// Three surface factors, three textures and three materials.
struct MaterialSet : GuestRecord<36> {
  auto factors() const { return Field<f32[3], 0>(); }
  auto textures() const { return Field<u32[3], 12>(); }
  auto materials() const { return Field<u32[3], 24>(); }
};

// Stops with the model record's model at 0, or with the model made and no geometry.
void RibbonBuildModel(Env& g, Guest<RibbonModel> r);
// With skip set, or without a curve, the rings keep their shape and only the geometry is
// rewritten from them.
void RibbonDeform(Env& g, Guest<Ribbon> self, u32 unused, u32 skip);
// A variant other than 0 or 1 fills nothing.
void RibbonFillPatchMesh(Env& g, Guest<MaterialSet> set, u32 mesh, u32 variant);
void MaterialSetInit(Env& g, Guest<MaterialSet> r);
void MaterialSetRelease(Env& g, Guest<MaterialSet> r);

}  // namespace qv::game
