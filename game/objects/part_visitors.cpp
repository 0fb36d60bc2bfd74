/*
 * Gathers boxes and spheres over a model's parts, tests the parts for visibility and delta
 * targets, and scales a model or draws a box. A visitor gives back its part to let the walk go on
 * and 0 to end it, so what it finds travels through the guest record or flag word passed as its
 * last argument, which the caller must set up first. ModelBounds empties the output box before a
 * route fills it. BoxTransform and DrawBoxLines both expand a box through WriteCorners and work in
 * scratch guest memory held by a GuestFrame.
 */
#include "game/objects/part_visitors.h"

#include <bit>

#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "game/common/box_corners.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/objects/frame_helpers.h"
#include "game/objects/object_records.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/engine/morphing.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

// The caller's record of a box request and of a sphere accumulation.
struct BoxRequest : GuestRecord<12> {
  auto flags() const { return Field<u32, 0>(); }
  // The box to merge into or, when appending, the next free slot, which moves on by one box per
  // contributing part.
  auto output() const { return Field<u32, 8>(); }
};
// Read by ModelBounds alone; PartBoxVisitor looks only at the other two bits.
constexpr u32 kBoxSinglePart = 1;
constexpr u32 kBoxInModelSpace = 2;
constexpr u32 kBoxAppend = 4;
// The caller sets the empty bit before the walk, so the first part's sphere is copied and whatever
// the target memory held is never merged in.
struct SphereAccumulator : GuestRecord<8> {
  auto sphere() const { return Field<u32, 0>(); }
  auto flags() const { return Field<u32, 4>(); }
};
constexpr u32 kSphereEmpty = 1;
// The part's morph flag that asks for its world sphere to be refreshed first.
constexpr u32 kPartRefreshSphere = 2;

constexpr u32 kPostMultiply = 2;
constexpr u32 kPreMultiply = 1;
constexpr u32 kVertexSize = 36;
constexpr u32 kVertexColour = 24;
constexpr u32 kRenderStateA = 7;
constexpr u32 kRenderStateB = 1;
constexpr u32 kLineList = 1;
constexpr f32 kSmallestVisibleRadius = 5.0f;

// Applies the context's precision setting to one intermediate result. The sphere arithmetic wraps
// each operation separately, so regrouping the expressions can change the last bits.
f64 At(Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}

}  // namespace

void WriteCorners(Env& g, u32 box, u32 out, u32 stride) {
  for (u32 i = 0; i < 8; ++i) {
    for (u32 axis = 0; axis < 3; ++axis) {
      // The maximum triple sits at offset 0 and the minimum at 12: corner 5 (binary 101) reads x
      // from +0, y from +16 and z from +8.
      const u32 from = (i >> axis & 1) != 0 ? box + 4 * axis : box + 12 + 4 * axis;
      g.Store<u32>(out + stride * i + 4 * axis, g.Load<u32>(from));
    }
  }
}

// Red and blue trade places while green and alpha stay: 0x44332211 becomes 0x44112233.
u32 PackVertexColour(u32 colour) {
  const u32 red = colour & 0xFF;
  const u32 green = colour >> 8 & 0xFF;
  const u32 blue = colour >> 16 & 0xFF;
  const u32 alpha = colour >> 24;
  return alpha << 24 | red << 16 | green << 8 | blue;
}

u32 PartRelativeMatrix(Env& g, u32 part, u32 relative) {
  const ModelPart p = g[Guest<ModelPart>{part}];
  const u32 world = g.Call(sym::game::FrameGetWorldMatrix, p.frame().Get().address);
  // The frame's matrix address is handed on as it came, and the shared buffer is left alone.
  if (relative == 0) return world;
  return ModelSpaceMatrix(g, part, world, kPartMatrixBuffer);
}

u32 PartBoxVisitor(Env& g, u32 part, u32 request) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  // A part without geometry or morph target adds nothing, but returning it keeps the walk going.
  if (geometry == 0) return part;
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const u32 morph = geo.morph_targets();
  if (morph == 0) return part;
  GuestFrame frame(g, part, Box::kSize);
  const u32 box = frame.Local(Box::kSize + 4, Box::kSize);
  g.Call(sym::game::BoxFromPoints, box, u32{g[Guest<MorphTarget>{morph}].positions()},
         static_cast<u32>(s32{geo.vertex_count()}));
  const BoxRequest r = g[Guest<BoxRequest>{request}];
  // The move to model space must come before the box is stored or merged, since the output holds
  // the boxes of several parts in one space.
  if ((r.flags() & kBoxInModelSpace) != 0) BoxTransform(g, box, PartRelativeMatrix(g, part, 1));
  if ((r.flags() & kBoxAppend) != 0) {
    const u32 out = r.output();
    for (u32 i = 0; i < Box::kSize; i += 4) g.Store<u32>(out + i, g.Load<u32>(box + i));
    // Writing the advanced pointer back into the request is what makes the next part land behind
    // this one, so the caller needs room for 24 bytes per contributing part.
    r.output() = out + Box::kSize;
  } else {
    g.Call(sym::game::BoxMerge, u32{r.output()}, box);
  }
  return part;
}

u32 ModelBounds(Env& g, u32 owner, u32 target, u32 request, u32 several, u32 extra) {
  GuestAssert(g, owner != 0, 0, 0, 0, 0);
  GuestAssert(g, target != 0, 0, 0, 0, 0);
  const BoxRequest r = g[Guest<BoxRequest>{request}];
  GuestAssert(g, r.output() != 0, 0, 0, 0, 0);
  // The box starts inside out: an extent of 7 gives a maximum of -7 and a minimum of 7, which the
  // first merged box then replaces.
  g.Call(sym::game::InitVectorPair, u32{r.output()}, f32{g[kModelBoundsExtent]});
  // Tested before `several`, so a single-part request ignores that argument.
  if ((r.flags() & kBoxSinglePart) != 0) return PartBoxVisitor(g, target, request);
  if (several == 0) return g.Call(sym::game::PartBoundsCallback, target, request);
  const u32 record = FrameFindPluginWord(g, owner);
  if (record == 0) return 0;
  // The last argument arrives as a raw word and is reinterpreted, not converted: 0x3F800000 is
  // passed as 1.0.
  const u32 result =
      g.Call(sym::game::BoundsJobCreate, owner, record, target, request, std::bit_cast<f32>(extra));
  g.Call(sym::game::HierarchyComputeBounds, result);
  // The release gives nothing: the route's result is what it leaves in eax.
  g.Call(sym::game::FreeRecordAndBuffer, result);
  return g.ctx.eax;
}

// Replaces the box in place by the axis-aligned box round its transformed corners. Moving just the
// two stored points would not do: a quarter turn about z sends (1, 2, 3) to (-2, 1, 3), so the
// maximum and minimum must be found afresh.
u32 BoxTransform(Env& g, u32 box, u32 matrix) {
  GuestAssert(g, box != 0, 0, 0, 0, 0);
  GuestAssert(g, matrix != 0, 0, 0, 0, 0);
  GuestFrame frame(g, box, 2 * 8 * Vec3::kSize);
  const u32 corners = frame.Local(2 * 8 * Vec3::kSize + 4, 2 * 8 * Vec3::kSize);
  const u32 moved = corners + 8 * Vec3::kSize;
  WriteCorners(g, box, corners, Vec3::kSize);
  g.Call(sym::game::Vec3TransformPoints, moved, corners, 8u, matrix);
  g.Call(sym::game::BoxFromPoints, box, moved, 8u);
  return box;
}

u32 PartSphereVisitor(Env& g, u32 part, u32 accumulator) {
  GuestAssert(g, accumulator != 0, 0, 0, 0, 0);
  const ModelPart p = g[Guest<ModelPart>{part}];
  // The refresh has to precede the reads of the local sphere below.
  if ((p.morph_flags() & kPartRefreshSphere) != 0)
    g.Call(sym::game::ModelPartUpdateLocalSphere, part);
  GuestFrame frame(g, part, Matrix::kSize + 2 * Vec3::kSize);
  const u32 matrix =
      frame.Local(Matrix::kSize + 2 * Vec3::kSize + 4, Matrix::kSize + 2 * Vec3::kSize);
  const u32 centre = matrix + Matrix::kSize;
  const u32 d = centre + Vec3::kSize;
  // Uses a local matrix, so the buffer behind PartRelativeMatrix keeps its contents.
  ModelSpaceMatrix(g, part, g.Call(sym::game::FrameGetWorldMatrix, p.frame().Get().address),
                   matrix);
  g.Call(sym::game::Vec3TransformPoints, centre, g[Guest<ModelPart>{part}].local_sphere().address,
         1u, matrix);
  const f32 radius = g[g[Guest<ModelPart>{part}].local_sphere()].radius();

  const SphereAccumulator acc = g[Guest<SphereAccumulator>{accumulator}];
  const u32 sphere = acc.sphere();
  if ((acc.flags() & kSphereEmpty) != 0) {
    for (u32 i = 0; i < 12; i += 4) g.Store<u32>(sphere + i, g.Load<u32>(centre + i));
    g.Store<f32>(sphere + 12, radius);
    acc.flags() = acc.flags() & ~kSphereEmpty;
    return part;
  }
  for (u32 i = 0; i < 12; i += 4) {
    g.Store<f32>(d + i, static_cast<f32>(
                            At(g, f64{g.Load<f32>(centre + i)} - f64{g.Load<f32>(sphere + i)})));
  }
  const f64 dist = g.Call(sym::game::Vec3Length11FFA, d);
  const f64 held = g.Load<f32>(sphere + 12);
  // Strictly inside leaves the sphere as it is; a part touching from inside goes on to the merge.
  if (At(g, dist + radius) < held) return part;
  const f64 h = f32{g[kFloatHalf]};
  const f64 u = f32{g[kFloatOne]};
  // The merged sphere spans the two far ends. With y 0, radius 1 held and a part at y 9, radius 3,
  // the ends are -1 and 12: the centre is (9 + 0 + 1 x 2) / 2 = 5.5 and the radius (9 + 3 + 1) / 2
  // = 6.5.
  const f64 grow = At(g, radius - held);
  const f64 along = At(g, u / dist);
  for (u32 i = 0; i < 12; i += 4) {
    const f64 step = At(g, At(g, f64{g.Load<f32>(d + i)} * along) * grow);
    const f64 sum =
        At(g, At(g, f64{g.Load<f32>(centre + i)} + f64{g.Load<f32>(sphere + i)}) + step);
    g.Store<f32>(sphere + i, static_cast<f32>(At(g, h * sum)));
  }
  g.Store<f32>(sphere + 12, static_cast<f32>(At(g, h * At(g, At(g, dist + radius) + held))));
  return part;
}

// Ends the walk at the first visible part. The flag is only ever raised here, so the caller must
// zero it beforehand.
u32 PartVisibleVisitor(Env& g, u32 part, u32 flag) {
  GuestAssert(g, flag != 0, 0, 0, 0, 0);
  const u32 sphere = g.Call(sym::game::ModelPartGetWorldSphere, part);
  if (sphere == 0) return part;
  const u32 camera = CurrentEngineCamera(g).address;
  GuestAssert(g, camera != 0, 0, 0, 0, 0);
  GuestFrame frame(g, part, Sphere::kSize);
  const u32 tested = frame.Local(Sphere::kSize + 4, Sphere::kSize);
  for (u32 i = 0; i < 12; i += 4) g.Store<u32>(tested + i, g.Load<u32>(sphere + i));
  f32 radius = static_cast<f32>(At(g, f64{g.Load<f32>(sphere + 12)} * 1.0));
  // Works on the copy, so the part's own sphere keeps its radius: 0.5 is tested as 5, while 12
  // passes unchanged.
  if (radius < kSmallestVisibleRadius) radius = kSmallestVisibleRadius;
  g.Store<f32>(tested + 12, radius);
  if (g.Call(sym::game::CameraTestSphere, camera, tested) == 0) return part;
  g.Store<u32>(flag, 1);
  return 0;
}

u32 PartContextVisitor(Env& g, u32 part, u32 flag) {
  if (g.Call(sym::game::GeometryGetDeltaTargetCount, u32{g[Guest<ModelPart>{part}].geometry()}) ==
      0)
    return part;
  g.Store<u32>(flag, 1);
  return 0;
}

u32 ModelHasContextEntry(Env& g, u32 model) {
  GuestFrame frame(g, model, 4);
  const u32 flag = frame.Local(8, 4);
  // The visitor writes nothing when no part qualifies, so without this the answer would be
  // leftover stack memory.
  g.Store<u32>(flag, 0);
  VisitParts(g, model, sym::game::PartContextVisitor.address, flag);
  return g.Load<u32>(flag);
}

void ModelScaleAboutPosition(Env& g, u32 model, u32 scale) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  const u32 frame_record = g[Guest<Model>{model}].frame().Get().address;
  if (frame_record == 0) return;
  const f32 same = f32{g[kFloatZero]};
  for (u32 i = 0; i < 12; i += 4) {
    // One component equal to the constant is enough to leave the model untouched.
    if (g.Load<f32>(scale + i) == same) return;
  }
  const u32 matrix = frame_record + Frame::kModelling;
  GuestFrame frame(g, model, 2 * Vec3::kSize);
  const u32 back = frame.Local(2 * Vec3::kSize + 4, 2 * Vec3::kSize);
  const u32 there = back + Vec3::kSize;
  ScaledPosition(g, matrix, back, there);
  // The scale must fall between the two translations. MatrixScale works on the matrix directly
  // rather than through the frame, and the change is marked once all three steps are done.
  g.Call(sym::game::FrameTranslate, frame_record, there, kPostMultiply);
  g.Call(sym::game::MatrixScale, matrix, scale, kPreMultiply);
  g.Call(sym::game::FrameTranslate, frame_record, back, kPostMultiply);
  g.Call(sym::game::MatrixMarkChanged, matrix);
}

void DrawBoxLines(Env& g, u32 box, u32 matrix, u32 colour) {
  GuestAssert(g, box != 0, 0, 0, 0, 0);
  constexpr u32 kIndexBytes = sizeof(kBoxEdges);
  GuestFrame frame(g, box, 8 * kVertexSize + kIndexBytes);
  const u32 vertices =
      frame.Local(8 * kVertexSize + kIndexBytes + 4, 8 * kVertexSize + kIndexBytes);
  const u32 indices = vertices + 8 * kVertexSize;
  const u32 packed = PackVertexColour(colour);
  WriteCorners(g, box, vertices, kVertexSize);
  for (u32 i = 0; i < 8; ++i) g.Store<u32>(vertices + kVertexSize * i + kVertexColour, packed);
  for (u32 i = 0; i < 24; ++i) g.Store<u16>(indices + 2 * i, kBoxEdges[i]);
  g.Call(sym::game::EngineSetRenderState, kRenderStateA, 1u);
  g.Call(sym::game::EngineSetRenderState, kRenderStateB, 0u);
  // The 24 indices are the end points of 12 edges. Drawing and ending happen only if the transform
  // succeeds, but the state call after them runs either way.
  if (g.Call(sym::game::Immediate3DTransform, vertices, 8u, matrix, 2u) != 0) {
    g.Call(sym::game::Immediate3DDrawIndexed, kLineList, indices, 24u);
    g.Call(sym::game::Immediate3DEnd);
  }
  g.Call(sym::game::EngineSetRenderState, kRenderStateA, 2u);
}

namespace {

// These rows tie the functions to their symbols, which lets VisitParts reach a visitor by address.
// WriteCorners and PackVertexColour have no row and are called directly from C++.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PartRelativeMatrix),
    QV_SYMBOL_ROW(Cdecl, game::PartBoxVisitor),
    QV_SYMBOL_ROW(Cdecl, game::ModelBounds),
    QV_SYMBOL_ROW(Cdecl, game::BoxTransform),
    QV_SYMBOL_ROW(Cdecl, game::PartSphereVisitor),
    QV_SYMBOL_ROW(Cdecl, game::PartVisibleVisitor),
    QV_SYMBOL_ROW(Cdecl, game::PartContextVisitor),
    QV_SYMBOL_ROW(Cdecl, game::ModelHasContextEntry),
    QV_SYMBOL_ROW(Cdecl, game::ModelScaleAboutPosition),
    QV_SYMBOL_ROW(Cdecl, game::DrawBoxLines),
};

}  // namespace
}  // namespace qv::game
