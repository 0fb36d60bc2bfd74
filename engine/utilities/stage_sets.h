#pragma once
// Texture stage descriptions and the drawing of a material's stage set: the description
// of one stage's combiners, states and texture matrix, written into the device layer's
// wanted tables; a stage set applied before a draw and its stages reset after it; the
// single-split draw; and the small setters and blend conversions game code calls.

#include "runtime/guest.h"

namespace qv::game {

// Everything one texture stage needs; each word maps to the stage state named.
struct TextureStageDesc : GuestRecord<136> {
  auto colour_op() const { return Field<u32, 0>(); }          // 12, then 13-20 to +32
  auto transform_flags() const { return Field<u32, 36>(); }   // 21
  auto colour_sign() const { return Field<u32, 40>(); }       // 10
  auto alpha_kill() const { return Field<u32, 44>(); }        // 11
  auto bump_00() const { return Field<u32, 48>(); }           // 22
  auto bump_01() const { return Field<u32, 52>(); }           // 23
  auto bump_11() const { return Field<u32, 56>(); }           // 24
  auto bump_10() const { return Field<u32, 60>(); }           // 25
  auto alpha_op() const { return Field<u32, 16>(); }          // 16
  auto coordinate_index() const { return Field<u32, 64>(); }  // 28; 0 takes the default
  auto border_colour() const { return Field<u32, 68>(); }     // 29
  u32 Matrix() const { return Address() + 72; }
};

// The stage data of a stage program.
struct StageProgramStages : GuestRecord<20> {
  auto count() const { return Field<u32, 0>(); }
  auto descriptions() const { return Field<u32, 4>(); }
  auto source_blend() const { return Field<u32, 8>(); }  // console blend values
  auto destination_blend() const { return Field<u32, 12>(); }
  auto texture_factor() const { return Field<u32, 16>(); }
};

// A material's stage set: its slot's table entry, up to eight stage textures with their
// default coordinate sets, its stage program, and the slot's extra bytes after it.
constexpr u32 kStageSetTextures = 8;
struct MaterialStageSet : GuestRecord<56> {
  auto slot_entry() const { return Field<u32, 0>(); }
  auto stage_count() const { return Field<u32, 4>(); }
  auto textures() const { return Field<u32[kStageSetTextures], 8>(); }
  auto default_coordinates() const { return Field<u8[kStageSetTextures], 40>(); }
  auto program() const { return Field<u32, 48>(); }
  auto extras() const { return Field<u32, 52>(); }
};

u32 StageSetApply(Env& g, u32 skip_transforms, Guest<MaterialStageSet> set, u32 ignored, u32 split);
u32 StageSetEnd(Env& g, u32 skip_transforms, Guest<MaterialStageSet> set);
u32 StageSetDrawSplit(Env& g, u32 mesh, u32 ignored, u32 split, u32 ignored_too,
                      Guest<MaterialStageSet> set);
u32 StageSetStageData(u32 program);
u32 StageDescApplyCombiner(Env& g, Guest<TextureStageDesc> description, u32 stage);
u32 StageDescApplyStates(Env& g, Guest<TextureStageDesc> description, u32 stage);
u32 StageDescApplyTransform(Env& g, Guest<TextureStageDesc> description, u32 stage,
                            u32 default_coordinates);
u32 StagesResetCombiners(Env& g);
u32 StagesResetTransforms(Env& g);
void StagesSetTextureFactor(Env& g, u32 colour);
void StageDescSetBorderColour(Env& g, Guest<TextureStageDesc> description, u32 colour);
u32 BlendToEngine(u32 blend);
void SetEngineBlends(Env& g, u32 blends);

}  // namespace qv::game
