#pragma once
// 3-D immediate mode: a batch of game vertices transformed by one pipeline and drawn by
// one render pipeline per primitive type, the default pipelines the module builds when
// the engine opens, and the setters through which other code puts its own pipelines in.

#include "engine/core/image_data.h"
#include "engine/pipelines/image_data.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/pipelines/vertex_records.h"
#include "engine/utilities/immediate_nodes.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kRenderSlots = 6;
constexpr u32 kImmediateBatchFlags = 0x18;
// The immediate mode's error codes.
constexpr u32 kErrorNoBatch = 35;
constexpr u32 kErrorBadPrimitiveType = 37;
constexpr u32 kErrorTooManyVertices = 50;

struct Immediate3DModule : GuestRecord<144> {
  auto default_transform() const { return Field<u32, 0x00>(); }
  auto default_render() const { return Field<u32[6], 0x04>(); }
  auto current_transform() const { return Field<u32, 0x1C>(); }
  auto current_render() const { return Field<u32[6], 0x20>(); }
  auto installed_transform() const { return Field<u32, 0x38>(); }
  auto installed_render() const { return Field<u32[6], 0x3C>(); }
  auto batch() const { return Field<Immediate3DBatch, 0x54>(); }
};
constexpr u32 kInstalledTransformOffset = 0x38;
constexpr u32 kInstalledRenderOffset = 0x3C;

inline Guest<Immediate3DModule> Immediate3DModuleBlock(const Env& g) {
  return {g.Load<u32>(kImmediate3DBlock)};
}

u32 Immediate3DOpen(Env& g, u32 object, u32 offset, u32 size);
u32 Immediate3DClose(Env& g, u32 object, u32 offset, u32 size);
u32 Immediate3DTransform(Env& g, u32 vertices, u32 count, u32 matrix, u32 flags);
u32 Immediate3DDrawIndexed(Env& g, u32 type, u32 indices, u32 count);
u32 Immediate3DDraw(Env& g, u32 type);
u32 Immediate3DDrawLine(Env& g, u32 a, u32 b);
u32 Immediate3DDrawTriangle(Env& g, u32 a, u32 b, u32 c);
u32 Immediate3DEnd(Env& g);
u32 Immediate3DSetTransformPipeline(Env& g, u32 pipeline);
u32 Immediate3DGetTransformPipeline(Env& g);
u32 Immediate3DGetDefaultTransformPipeline(Env& g);
u32 Immediate3DSetRenderPipeline(Env& g, u32 pipeline, u32 type);
u32 Immediate3DGetRenderPipeline(Env& g, u32 type);
u32 Immediate3DGetDefaultRenderPipeline(Env& g, u32 type);
u32 Immediate3DGetBatch(Env& g);
u32 Immediate3DBuildTransformPipeline(Env& g);
void Immediate3DDestroyTransformPipeline(Env& g);
u32 Immediate3DBuildTrianglePipeline(Env& g);
u32 Immediate3DBuildLinePipeline(Env& g);
u32 Immediate3DBuildRenderPipelines(Env& g);
void Immediate3DDestroyRenderPipelines(Env& g);

}  // namespace qv::game
