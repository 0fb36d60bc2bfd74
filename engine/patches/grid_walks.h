#pragma once
// The per-patch evaluators: one attribute of every vertex of a patch's grid for n
// subdivisions (positions with SSE or x87 stepping, colours, texture coordinates), written
// into an interleaved vertex array at a stride, and the patch's triangle-strip indices.

#include "engine/patches/forward_differencing.h"
#include "runtime/guest.h"

namespace qv::game {

// A texture coordinate pair of a patch's corners and of its vertices.
struct TexPair : GuestRecord<8> {
  auto u() const { return Field<f32, 0>(); }
  auto v() const { return Field<f32, 4>(); }
};

// Vertices and strip indices of one patch for n subdivisions.
constexpr s32 RectVertexCount(s32 n) {
  return (n + 1) * (n + 1);
}
constexpr s32 TriVertexCount(s32 n) {
  return (n + 1) * (n + 2) / 2;
}
constexpr s32 RectIndexCount(s32 n) {
  return 2 * n * (n + 1);
}
constexpr s32 TriIndexCount(s32 n) {
  return n * (n + 2) + (n & 1);
}

void PatchWalkRectXyzSse(Env& g, Guest<PatchNet> net, u32 out, s32 stride, s32 n);
void PatchWalkTriXyzSse(Env& g, Guest<PatchNet> net, u32 out, s32 stride, s32 n);
void PatchWalkRectXyz(Env& g, u32 out, s32 stride, Guest<PatchNet> net, s32 n);
void PatchWalkTriXyz(Env& g, u32 out, s32 stride, Guest<PatchNet> net, s32 n);
void PatchWalkRectColour(Env& g, u32 out, s32 stride, Guest<PatchNet> net, s32 n);
void PatchWalkTriColour(Env& g, u32 out, s32 stride, Guest<PatchNet> net, s32 n);
void PatchRectTexCoords(Env& g, u32 out, s32 stride, u32 corners, s32 n);
void PatchTriTexCoords(Env& g, u32 out, s32 stride, u32 corners, s32 n);
void PatchRectStripIndices(Env& g, u32 out, u32 first, s32 n);
void PatchTriStripIndices(Env& g, u32 out, u32 first, s32 n);

}  // namespace qv::game
