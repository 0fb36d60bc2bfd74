#pragma once
// The patch render node: a tessellated instance of the part's patch geometry, cached in the
// resource arena for the subdivision level and refreshed when control points move, drawn
// through the part render node's callback.

#include "runtime/guest.h"

namespace qv::game {

struct PatchInstance : GuestRecord<40> {
  auto serial() const { return Field<u16, 4>(); }
  auto batch_count() const { return Field<u16, 6>(); }
  auto primitive() const { return Field<u32, 8>(); }
  auto vertex_count() const { return Field<s32, 12>(); }
  auto stride() const { return Field<s32, 16>(); }
  auto vertex_buffer() const { return Field<u32, 24>(); }
  auto translucent() const { return Field<u32, 28>(); }
  auto batches() const { return Field<u32, 32>(); }
};
constexpr u32 kPatchInstanceBatches = 40;

struct PatchInstanceBatch : GuestRecord<28> {
  auto first_vertex() const { return Field<s32, 0>(); }
  auto vertex_count() const { return Field<s32, 4>(); }
  auto index_count() const { return Field<s32, 8>(); }
  auto indices() const { return Field<u32, 12>(); }
  auto material() const { return Field<u32, 16>(); }
  auto vertex_format() const { return Field<u32, 20>(); }
  auto zero() const { return Field<u32, 24>(); }
};

constexpr u32 kErrorOutOfMemoryResult = 0x8007000E;

u32 PatchRenderNode(Env& g, u32 node, u32 parameters);
void PatchInstanceRelease(Env& g, u32 block);
void PatchDiscard(Env& g, u32 ignored);
// Register calls that pop their stack words: the length (create) or the flags (locks) in
// eax, the buffer of the locks in ecx.
u32 PatchVertexBufferCreate(Env& g, u32 length, u32 usage, u32 format, u32 pool, u32 out);
u32 PatchVertexBufferLockAt(Env& g, u32 buffer, u32 flags, u32 offset, u32 size, u32 out);
u32 PatchVertexBufferLockAtResult(Env& g, u32 buffer, u32 flags, u32 offset, u32 size, u32 out);

}  // namespace qv::game
