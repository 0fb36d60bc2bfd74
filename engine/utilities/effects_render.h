#pragma once
// The render side of the material effects: two one-node effects pipelines (model parts and
// world sectors) whose render node instances and draws through the effects' callbacks, the
// two pixel and two vertex shaders the effects use, and the draw of a per-material mesh
// split by split: by the material's stage set, by its effects kind, or by the default
// split draw.

#include "engine/utilities/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// What the effects read of the per-material mesh the render node passes, and of its splits.
struct DeviceMeshHeader : GuestRecord<40> {
  auto primitive_type() const { return Field<u32, 0x08>(); }
  auto stride() const { return Field<u32, 0x10>(); }
  auto vertex_buffer() const { return Field<u32, 0x18>(); }
  auto first_split() const { return Field<u32, 0x20>(); }
  auto end_split() const { return Field<u32, 0x24>(); }
};
struct MeshSplit : GuestRecord<28> {
  auto first_vertex() const { return Field<u32, 0>(); }
  auto vertex_count() const { return Field<u32, 4>(); }
  auto index_count() const { return Field<u32, 8>(); }
  auto indices() const { return Field<u32, 12>(); }
  auto material() const { return Field<u32, 16>(); }
  auto vertex_shader() const { return Field<u32, 20>(); }
  auto pixel_shader() const { return Field<u32, 24>(); }
};

constexpr u32 kEffectsPipelineOwner = 0x120;
constexpr u32 kPipelineOwnerWord = 44;
constexpr u32 kObjectKindPart = 1;
constexpr u32 kObjectKindSector = 2;

u32 MaterialEffectsRenderSetUp(Env& g);
u32 MaterialEffectsRenderShutDown(Env& g);
u32 MaterialEffectsCreatePartPipeline(Env& g);
u32 MaterialEffectsCreateSectorPipeline(Env& g);
u32 MaterialEffectsRender(Env& g, u32 mesh, u32 object, u32 kind, u32 flags);
u32 MaterialEffectsPartInstance(Env& g, u32 a, u32 mesh, u32 c);
u32 MaterialEffectsSectorInstance(Env& g, u32 a, u32 mesh, u32 c);
// Register call: a in ecx, the mesh header in esi, c in eax; the chained callback on the stack.
u32 MaterialEffectsChainInstance(Env& g, u32 a, u32 mesh, u32 c, u32 chained);
u32 MaterialEffectsPartInstanceAddress();
u32 MaterialEffectsPartPipelineGet(Env& g);
// The part pipeline for an object kind of 1, the sector pipeline for 2, else 0.
u32 MaterialEffectsPipelineFor(Env& g, u32 kind);
s32 FloatToIntTruncated(f32 value);
// Register calls that pop their three stack words: the vertex buffer in ecx, the lock
// flags in eax.
u32 VertexBufferLockAt(Env& g, u32 buffer, u32 flags, u32 offset, u32 size, u32 out);
u32 VertexBufferLockAtAddress(Env& g, u32 buffer, u32 flags, u32 offset, u32 size, u32 out);

// The device layer's draw of a split with the mesh's primitive type.
u32 DrawSplit(Env& g, u32 mesh, u32 split);

}  // namespace qv::game
