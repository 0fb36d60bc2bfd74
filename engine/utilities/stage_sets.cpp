/*
 * Writes a material's texture stage setup into the device layer's wanted states before a draw and
 * puts the stages back to plain defaults after it. StageSetDrawSplit runs the whole path:
 * StageSetApply binds textures, passes the program's stage descriptions through the StageDesc
 * helpers and sets blending and shaders, then the split's indices are drawn and StageSetEnd resets
 * the stages. The wanted states outlive a draw, so an apply needs its end, with the same set and
 * the same skip_transforms value.
 */
#include "engine/utilities/stage_sets.h"

#include "engine/core/image_data.h"
#include "engine/utilities/device_layer.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kStageProgramStages = 48;
constexpr u8 kOpaque = 0xFF;
// The split's fields the set's draw reads, and its material's alpha byte.
constexpr u32 kSplitIndexCount = 8;
constexpr u32 kSplitIndices = 12;
constexpr u32 kSplitMaterial = 16;
constexpr u32 kSplitVertexShader = 20;
constexpr u32 kSplitPixelShader = 24;
constexpr u32 kMaterialAlpha = 7;
constexpr u32 kMeshPrimitiveType = 8;
constexpr u32 kConsoleBlendBase = 0x300;
constexpr u32 kConsoleBlendLast = 0x308;

// The device holds four stages: stage counts and description counts come from files, and a
// stage past the fourth would write the wanted words of other states.
u32 DeviceStages(u32 count) {
  return count < kDeviceStageCount ? count : kDeviceStageCount;
}

void ApplyTransform(Env& g, TextureStageDesc d, u32 stage, u32 default_coordinates) {
  SetWantedStageState(g, stage, kTssTransformFlags, d.transform_flags());
  const u32 index = d.coordinate_index();
  // A 0 in the description means the set's default is used, so coordinate set 0 is reached only
  // through a default of 0. Only the default's low byte counts: 0x106 gives 6.
  SetWantedStageState(g, stage, kTssCoordinateIndex,
                      index != 0 ? index : default_coordinates & 0xFF);
}

}  // namespace

u32 StageSetStageData(u32 program) {
  return program + kStageProgramStages;
}

u32 StageDescApplyCombiner(Env& g, Guest<TextureStageDesc> description, u32 stage) {
  // The nine words from +0 to +32 lie in the order of the states from kTssColourOp to
  // kTssResultArg, so word i goes to state kTssColourOp + i; the operation at +16 is word 4.
  for (u32 i = 0; i <= kTssResultArg - kTssColourOp; ++i) {
    SetWantedStageState(g, stage, kTssColourOp + i, g.Load<u32>(description.address + 4 * i));
  }
  return stage;
}

u32 StageDescApplyStates(Env& g, Guest<TextureStageDesc> description, u32 stage) {
  const TextureStageDesc d = g[description];
  SetWantedStageState(g, stage, kTssBorderColour, d.border_colour());
  SetWantedStageState(g, stage, kTssColourSign, d.colour_sign());
  SetWantedStageState(g, stage, kTssAlphaKill, d.alpha_kill());
  SetWantedStageState(g, stage, kTssBumpMatrix00, d.bump_00());
  SetWantedStageState(g, stage, kTssBumpMatrix01, d.bump_01());
  SetWantedStageState(g, stage, kTssBumpMatrix10, d.bump_10());
  SetWantedStageState(g, stage, kTssBumpMatrix11, d.bump_11());
  return stage;
}

u32 StageDescApplyTransform(Env& g, Guest<TextureStageDesc> description, u32 stage,
                            u32 default_coordinates) {
  const TextureStageDesc d = g[description];
  ApplyTransform(g, d, stage, default_coordinates);
  // The stage's transform state number comes from the kStageTransformStates table. The matrix is
  // passed by its guest address inside the description, and the device call's result is returned.
  return g.Call(sym::game::SdkDeviceSetTransform, g.Load<u32>(kStageTransformStates + 4 * stage),
                d.Matrix());
}

u32 StagesResetCombiners(Env& g) {
  for (u32 stage = 0; stage < kDeviceStageCount; ++stage) {
    // StageSetApply leaves a disabled stage's states alone, so this reset is what keeps the
    // previous draw's combiners out of it.
    SetWantedStageState(g, stage, kTssColourOp, kStageDisable);
    SetWantedStageState(g, stage, kTssResultArg, 1);
    SetWantedStageState(g, stage, kTssColourSign, 0);
    SetWantedStageState(g, stage, kTssAlphaKill, 0);
  }
  return 0;
}

u32 StagesResetTransforms(Env& g) {
  for (u32 stage = 0; stage < kDeviceStageCount; ++stage) {
    SetWantedStageState(g, stage, kTssTransformFlags, 0);
    SetWantedStageState(g, stage, kTssCoordinateIndex, 0);
  }
  return 0;
}

// The colour argument is the guest address of the colour word, not the colour itself.
void StagesSetTextureFactor(Env& g, u32 colour) {
  SetWantedRenderState(g, kRsTextureFactor, g.Load<u32>(colour));
}

void StageDescSetBorderColour(Env& g, Guest<TextureStageDesc> description, u32 colour) {
  g[description].border_colour() = colour;
}

// Console values 0 and 1 become 1 and 2, and the run 0x300 to 0x308 becomes 3 to 11, so 0x304
// gives 7. Anything else gives 0.
u32 BlendToEngine(u32 blend) {
  if (blend == 0) return 1;
  if (blend == 1) return 2;
  if (blend >= kConsoleBlendBase && blend <= kConsoleBlendLast)
    return blend - kConsoleBlendBase + 3;
  return 0;
}

void SetEngineBlends(Env& g, u32 blends) {
  g.Call(sym::game::EngineSetRenderState, kErsSourceBlend, BlendToEngine(g.Load<u32>(blends)));
  g.Call(sym::game::EngineSetRenderState, kErsDestinationBlend,
         BlendToEngine(g.Load<u32>(blends + 4)));
}

u32 StageSetApply(Env& g, u32 skip_transforms, Guest<MaterialStageSet> set, u32 /*ignored*/,
                  u32 split) {
  const MaterialStageSet s = g[set];
  const StageProgramStages stages = g[Guest<StageProgramStages>{StageSetStageData(s.program())}];
  // The set's texture count and the program's description count are separate: a stage past the
  // set's textures keeps the texture it has, while its states may still be written below.
  for (u32 i = 0; i < DeviceStages(s.stage_count()); ++i) {
    g.Call(sym::game::TextureSetForStage, s.textures()[i], i);
  }
  for (u32 i = 0; i < DeviceStages(stages.count()); ++i) {
    const Guest<TextureStageDesc> description{stages.descriptions() + TextureStageDesc::kSize * i};
    const TextureStageDesc d = g[description];
    // A stage with either operation disabled is skipped whole, but the loop goes on: a disabled
    // stage 1 does not stop stage 2 from being written.
    if (d.colour_op() == kStageDisable || d.alpha_op() == kStageDisable) continue;
    StageDescApplyStates(g, description, i);
    StageDescApplyCombiner(g, description, i);
    if (skip_transforms == 0)
      StageDescApplyTransform(g, description, i, s.default_coordinates()[i]);
  }
  SetWantedRenderState(g, kRsTextureFactor, stages.texture_factor());
  const u32 material = g.Load<u32>(split + kSplitMaterial);
  // The material's alpha byte alone picks the path: 0xFF turns blending and alpha test off and
  // leaves the engine's blend pair untouched, while 0x80 turns both on and sends the program's
  // pair, where 0x302 and 0x303 become 5 and 6.
  if (g.Load<u8>(material + kMaterialAlpha) == kOpaque) {
    SetWantedRenderState(g, kRsAlphaBlendEnable, 0);
    SetWantedRenderState(g, kRsAlphaTestEnable, 0);
  } else {
    SetWantedRenderState(g, kRsAlphaBlendEnable, 1);
    SetWantedRenderState(g, kRsAlphaTestEnable, 1);
    g.Call(sym::game::EngineSetRenderState, kErsSourceBlend, BlendToEngine(stages.source_blend()));
    g.Call(sym::game::EngineSetRenderState, kErsDestinationBlend,
           BlendToEngine(stages.destination_blend()));
  }
  g.Call(sym::game::DeviceSetPixelShaderCached, g.Load<u32>(split + kSplitPixelShader));
  // With transforms skipped the vertex shader is left as it is too, so the caller must have its
  // own in place.
  if (skip_transforms == 0)
    g.Call(sym::game::DeviceSetVertexShaderCached, g.Load<u32>(split + kSplitVertexShader));
  return 1;
}

u32 StageSetEnd(Env& g, u32 skip_transforms, Guest<MaterialStageSet> set) {
  StagesResetCombiners(g);
  if (skip_transforms == 0) StagesResetTransforms(g);
  // Only the stages the set could bind are unbound, though the resets above cover all four.
  for (u32 i = 0; i < DeviceStages(g[set].stage_count()); ++i)
    g.Call(sym::game::TextureSetForStage, 0, i);
  return 1;
}

u32 StageSetDrawSplit(Env& g, u32 mesh, u32 /*ignored*/, u32 split, u32 /*ignored_too*/,
                      Guest<MaterialStageSet> set) {
  StageSetApply(g, 0, set, mesh, split);
  g.Call(sym::game::DeviceDrawIndexedVertices, g.Load<u32>(mesh + kMeshPrimitiveType),
         g.Load<u32>(split + kSplitIndexCount), g.Load<u32>(split + kSplitIndices));
  StageSetEnd(g, 0, set);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::StageSetApply),
    QV_SYMBOL_ROW(Cdecl, game::StageSetEnd),
    QV_SYMBOL_ROW(Cdecl, game::StageSetDrawSplit),
    QV_SYMBOL_ROW(Cdecl, game::StageSetStageData),
    QV_SYMBOL_ROW(Cdecl, game::StageDescApplyCombiner),
    QV_SYMBOL_ROW(Cdecl, game::StageDescApplyStates),
    QV_SYMBOL_ROW(Cdecl, game::StageDescApplyTransform),
    QV_SYMBOL_ROW(Cdecl, game::StagesResetCombiners),
    QV_SYMBOL_ROW(Cdecl, game::StagesResetTransforms),
    QV_SYMBOL_ROW(Cdecl, game::StagesSetTextureFactor),
    QV_SYMBOL_ROW(Cdecl, game::StageDescSetBorderColour),
    QV_SYMBOL_ROW(Cdecl, game::BlendToEngine),
    QV_SYMBOL_ROW(Cdecl, game::SetEngineBlends),
};

}  // namespace
}  // namespace qv::game
