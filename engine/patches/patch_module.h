#pragma once
// The patch module (engine plugin 0x123): its registrations, its open and close with the
// pools and pipeline words, the per-engine level parameters, and the per-part level
// callback that gives the number of subdivisions per patch edge from the part's depth.

#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kPatchPipelineCount = 4;

struct PatchLevelParams : GuestRecord<16> {
  auto far_level() const { return Field<u32, 0>(); }
  auto near_level() const { return Field<u32, 4>(); }
  auto near_distance() const { return Field<f32, 8>(); }
  auto far_distance() const { return Field<f32, 12>(); }
};
// The engine data: the parameters, then the slope and 1 / (far - near) scaled.
struct PatchEngineData : GuestRecord<24> {
  Guest<PatchLevelParams> params() const { return {Address()}; }
  auto slope() const { return Field<f32, 16>(); }
  auto inverse_span() const { return Field<f32, 20>(); }
};
struct PatchPartData : GuestRecord<12> {
  auto level_callback() const { return Field<u32, 0>(); }
  auto level_data() const { return Field<u32, 4>(); }
  auto mesh() const { return Field<u32, 8>(); }
};

PatchEngineData PatchEngineDataOf(const Env& g);
PatchPartData PatchPartDataOf(const Env& g, u32 part);

u32 PatchModuleAttach(Env& g);
u32 PatchModuleOpen(Env& g, u32 object, u32 offset, u32 size);
u32 PatchModuleClose(Env& g, u32 object, u32 offset, u32 size);
u32 PatchPipelinesCreate(Env& g);
u32 PatchPipelinesDestroy(Env& g);
u32 PatchSetLevelParams(Env& g, u32 params);
u32 PatchGetLevelParams(Env& g, u32 out);
u32 ModelPartSetPatchLevelCallback(Env& g, u32 part, u32 callback, u32 data);
u32 ModelPartGetPatchLevelCallback(Env& g, u32 part, Out<u32> callback, Out<u32> data);
s32 PatchDefaultLevelCallback(Env& g, u32 part, u32 data);

}  // namespace qv::game
