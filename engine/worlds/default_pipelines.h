#pragma once
// The pipelines model parts and world sectors are drawn with when they have none of their
// own: the current one of each kind with its setter, the three packet pipelines (parts,
// sectors and the generic one that lights on the processor) and the two device pipelines
// the world module builds at its open, of which the device ones become current.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The words from +0x40 of the pipeline module's block.
struct DefaultPipelineWords : GuestRecord<36> {
  auto current_part() const { return Field<u32, 0x00>(); }
  auto current_sector() const { return Field<u32, 0x04>(); }
  auto current_generic() const { return Field<u32, 0x08>(); }
  auto default_part() const { return Field<u32, 0x0C>(); }
  auto default_sector() const { return Field<u32, 0x10>(); }
  auto default_generic() const { return Field<u32, 0x14>(); }
  auto device_part() const { return Field<u32, 0x18>(); }
  auto device_sector() const { return Field<u32, 0x1C>(); }
  auto generic_override() const { return Field<u32, 0x20>(); }
  static constexpr u32 kAt = 0x40;
};
static_assert(DefaultPipelineWords::kAt + DefaultPipelineWords::kSize == PipelineModule::kSize);

// The plugin id the pipelines built here carry.
constexpr u32 kWorldPipelineOwner = 2;

inline DefaultPipelineWords DefaultPipelineWordsOf(const Env& g) {
  return g[Guest<DefaultPipelineWords>{PipelineModuleBlock(g).address + DefaultPipelineWords::kAt}];
}

u32 SetCurrentModelPartPipeline(Env& g, u32 pipeline);
u32 SetCurrentSectorPipeline(Env& g, u32 pipeline);
u32 SetCurrentGenericPipeline(Env& g, u32 pipeline);
u32 CreateDefaultModelPartPipeline(Env& g);
u32 CreateDefaultSectorPipeline(Env& g);
u32 CreateDefaultGenericPipeline(Env& g);
void DestroyDefaultModelPartPipeline(Env& g);
void DestroyDefaultSectorPipeline(Env& g);
void DestroyDefaultGenericPipeline(Env& g);
u32 CreateDeviceModelPartPipeline(Env& g);
u32 CreateDeviceSectorPipeline(Env& g);
void DestroyDeviceModelPartPipeline(Env& g);
void DestroyDeviceSectorPipeline(Env& g);
u32 DefaultPipelinesOpen(Env& g);
void DefaultPipelinesClose(Env& g);
// The steps with nothing to do in this engine: the device hooks of the open and the close,
// and the world module's device attach.
u32 DevicePipelinesOpenStep();
void DevicePipelinesCloseStep();
u32 WorldDeviceAttach();

}  // namespace qv::game
