#pragma once
// Material extension slots: up to nine material plugins whose words point at stage sets
// (stage textures, default coordinate sets, extra bytes and a shared stage program), the
// stage sets' streams and copies, and stage programs, the named resources of kind 5 that
// hold texture stage descriptions, a blend pair and a texture factor.
// Stage-set chunks whose slot or stage count the slot table does not allow, and stage programs
// whose count their payload cannot hold, are refused.

#include "engine/utilities/stage_sets.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kMaterialSlotCount = 9;
struct MaterialSlot : GuestRecord<16> {
  auto number() const { return Field<u32, 0>(); }
  auto plugin() const { return Field<u32, 4>(); }  // 0: not registered
  auto offset() const { return Field<s32, 8>(); }
  auto extra() const { return Field<u32, 12>(); }
};

struct StageProgram : GuestRecord<72> {
  auto count() const { return Field<s32, 48>(); }
  auto descriptions() const { return Field<u32, 52>(); }
  auto source_blend() const { return Field<u32, 56>(); }
  auto destination_blend() const { return Field<u32, 60>(); }
  auto texture_factor() const { return Field<u32, 64>(); }
};

// The table entry of a slot.
u32 MaterialSlotEntry(u32 slot);

u32 MaterialSlotRegister(Env& g, u32 slot, u32 id, u32 extra);
u32 MaterialSlotInUse(Env& g, u32 slot);
u32 MaterialSlotGet(Env& g, u32 material, u32 slot);
u32 MaterialSlotCreate(Env& g, u32 material, u32 slot, u32 count);
u32 MaterialSlotDestroy(Env& g, u32 material, u32 slot);
u32 MaterialSlotConstruct(Env& g, u32 material, u32 offset, u32 size);
u32 MaterialSlotDestruct(Env& g, u32 material, u32 offset, u32 size);
u32 MaterialSlotCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
u32 MaterialStageSetStreamRead(Env& g, u32 stream, u32 length, u32 material, u32 offset, u32 size);
u32 MaterialStageSetStreamWrite(Env& g, u32 stream, u32 length, u32 material, u32 offset, u32 size);
s32 MaterialStageSetStreamSize(Env& g, u32 material, u32 offset, u32 size);
// Register calls: the slot's table entry in ebx; the set in edi.
u32 MaterialStageSetCreate(Env& g, u32 entry, u32 count);
void MaterialStageSetDestroy(Env& g, u32 set);
u32 MaterialStageSetStageCount(Env& g, u32 set);
// A stage past the set's eight changes nothing and gives 0.
u32 MaterialStageSetSetTexture(Env& g, u32 set, u32 stage, u32 texture);
u32 MaterialStageSetGetTexture(Env& g, u32 set, u32 stage);
// The low byte of the coordinate-set word is kept.
u32 MaterialStageSetSetCoordSet(Env& g, u32 set, u32 stage, u32 coordinates);
u32 MaterialStageSetGetCoordSet(Env& g, u32 set, u32 stage);
u32 MaterialStageSetSetProgram(Env& g, u32 set, u32 program);
u32 MaterialStageSetGetProgram(Env& g, u32 set);

u32 StageProgramCreate(Env& g, s32 count);
u32 StageProgramStreamRead(Env& g, u32 stream, u32 kind, u32 version, u32 size);
u32 StageProgramStreamWrite(Env& g, u32 program, u32 stream);
u32 StageProgramStreamSize(Env& g, u32 program);
u32 StageProgramDestroy(Env& g, u32 program);

}  // namespace qv::game
