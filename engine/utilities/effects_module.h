#pragma once
// The material-effects module: its plugins on the engine, materials, model parts and world
// sectors (id 0x120), the effect-block pool it keeps while the engine is open, the
// materials' effect data in their extension chunks with the texture references inside, its
// copies, and the effects flag that gives a model part or world sector the effects pipeline.
// Effect entries of a type their kind has no record for are dropped.

#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kChunkTexture = 6;
constexpr u32 kEffectBlocksPerPoolBlock = 50;
constexpr u32 kEffectBlockAlignment = 16;
// Where a model part and a world sector keep their render pipeline.
constexpr u32 kModelPartPipeline = 0x6C;
constexpr u32 kWorldSectorPipeline = 0x88;
// The stage-program resource kind and the material slot the effects draw with.
constexpr u32 kStageProgramKind = 5;
constexpr u32 kEffectsStageSlot = 5;
constexpr u32 kEffectsStageSlotPlugin = 299;

u32 MaterialEffectsAttach(Env& g);
u32 MaterialEffectsAttachRender(Env& g);
u32 MaterialEffectsOpen(Env& g, u32 object, u32 offset, u32 size);
u32 MaterialEffectsClose(Env& g, u32 object, u32 offset, u32 size);
u32 MaterialEffectsConstruct(Env& g, u32 material, u32 offset, u32 size);
u32 MaterialEffectsDestruct(Env& g, u32 material, u32 offset, u32 size);
u32 MaterialEffectsCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
s32 MaterialEffectsStreamSize(Env& g, u32 material, u32 offset, u32 size);
u32 MaterialEffectsStreamWrite(Env& g, u32 stream, u32 length, u32 material, u32 offset, u32 size);
u32 MaterialEffectsStreamRead(Env& g, u32 stream, u32 length, u32 material, u32 offset, u32 size);
u32 EffectTextureSize(Env& g, u32 texture);
u32 EffectTextureWrite(Env& g, u32 stream, u32 texture);
u32 EffectTextureRead(Env& g, u32 stream, Out<u32> texture);

u32 ModelPartEnableEffects(Env& g, u32 part);
u32 ModelPartSetEffectsPipeline(Env& g, u32 part);
u32 ModelPartEffectsEnabled(Env& g, u32 part);
u32 ModelPartEffectsClear(Env& g, u32 part, u32 offset, u32 size);
u32 ModelPartEffectsCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
u32 ModelPartEffectsStreamWrite(Env& g, u32 stream, u32 length, u32 part, u32 offset, u32 size);
u32 ModelPartEffectsStreamRead(Env& g, u32 stream, u32 length, u32 part, u32 offset, u32 size);
s32 EffectsFlagStreamSize(u32 object, u32 offset, u32 size);
// The world sectors' own copy.
s32 EffectsFlagStreamSizeCopy(u32 object, u32 offset, u32 size);
u32 WorldSectorEnableEffects(Env& g, u32 sector);
u32 WorldSectorSetEffectsPipeline(Env& g, u32 sector);
u32 WorldSectorEffectsEnabled(Env& g, u32 sector);
u32 WorldSectorEffectsClear(Env& g, u32 sector, u32 offset, u32 size);
u32 WorldSectorEffectsCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
u32 WorldSectorEffectsStreamWrite(Env& g, u32 stream, u32 length, u32 sector, u32 offset, u32 size);
u32 WorldSectorEffectsStreamRead(Env& g, u32 stream, u32 length, u32 sector, u32 offset, u32 size);

}  // namespace qv::game
