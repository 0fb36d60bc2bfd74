/*
 * Computes the axis-aligned bounds of a model and records them on the object that owns it.
 * ObjectFinishModel builds a query on the guest stack and hands it to ModelQueryPoint, which first
 * resets the destination to an inverted box. It then either visits the parts, each of which works
 * out its own box and merges or appends it, or creates a bounds job, runs it and frees it. The
 * query record is the shared state: its options steer the visitors, and its destination can move
 * during the walk. Every box keeps its maximum corner first and its minimum corner 12 bytes later.
 */
#include "game/objects/model_bounds.h"

#include <limits>

#include "engine/core/image_data.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/objects/frame_helpers.h"
#include "game/objects/model_classes.h"
#include "game/objects/model_utilities.h"
#include "game/objects/object_boxes.h"
#include "game/objects/object_records.h"
#include "game/objects/skinned_bounds.h"
#include "symbols/engine/pipelines.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

constexpr u32 kBoxSize = 24;
constexpr u32 kObjectAnimates = 0x8;
constexpr u32 kObjectModelFinished = 0x10000000;

// Stores a * s + b * t for three components. Each product and the sum pass through ApplyPrecision
// before the result is narrowed to a float, so merging the steps could change the last bits.
void AddScaled(Env& g, u32 out, u32 a, f64 s, u32 b, f64 t) {
  for (u32 i = 0; i < 12; i += 4) {
    const f64 x = cpu::ApplyPrecision(g.ctx, f64{g.Load<f32>(a + i)} * s);
    const f64 y = cpu::ApplyPrecision(g.ctx, f64{g.Load<f32>(b + i)} * t);
    g.Store<f32>(out + i, static_cast<f32>(cpu::ApplyPrecision(g.ctx, x + y)));
  }
}

}  // namespace

u32 BuildPartQuery(Env& g, u32 query, u32 destination, u32 options) {
  // The initialiser has to run before the two stores, or it could overwrite them.
  g.Call(sym::game::PartQueryInit, query);
  const PartQuery q = g[Guest<PartQuery>{query}];
  q.destination() = destination;
  q.options() = options;
  return query;
}

// Returns 0 and changes nothing when the object has no model, and 1 otherwise.
u32 ObjectFinishModel(Env& g, Guest<Object> self) {
  const Object o = g[self];
  const u32 model = o.model();
  if (model == 0) return 0;
  o.part_box_count() = ModelCountParts14093(g, model);
  ModelBoundingSphere(g, model, o.sphere_a().Address());
  GuestFrame locals(g, self.address, PartQuery::kSize);
  const u32 query = locals.Local(PartQuery::kSize + 4, PartQuery::kSize);
  // The model-space bit is added whatever the pose flags say, because box100 is kept in the
  // model's space.
  BuildPartQuery(g, query, o.box100().Address(),
                 g.Call(sym::game::ObjectPoseFlags, self.address, 1u) | kQueryModelSpace);
  const u32 mode = ModelPartQueryMode(g, model, 0);
  ModelQueryPoint(g, model, query, mode, 0.0f);
  // Both flags are ORed in, so the other bits survive; flags of 0x1 on an animated object become
  // 0x10000009.
  if (g.Call(sym::game::ObjectHasPose, self.address) != 0) o.flags() = o.flags() | kObjectAnimates;
  o.flags() = o.flags() | kObjectModelFinished;
  return 1;
}

// The first-key option takes precedence over the mode. With one box per part the returned address
// is the advanced destination, just past the last box written, and not the address passed in.
u32 ModelQueryPoint(Env& g, u32 model, u32 query, u32 mode, f32 threshold) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  const PartQuery q = g[Guest<PartQuery>{query}];
  GuestAssert(g, q.destination() != 0, 0, 0, 0, 0);
  // The maximum starts at minus the extent and the minimum at plus the extent, so the first real
  // point replaces both. This is also what the caller gets if nothing contributes.
  g.Call(sym::game::InitVectorPair, u32{q.destination()}, f32{g[kModelBoundsExtent]});
  if ((q.options() & kQueryFirstKey) != 0) {
    VisitParts(g, model, sym::game::PartBoxVisitor.address, query);
  } else if (mode == 0) {
    VisitParts(g, model, sym::game::PartBoundsCallback.address, query);
  } else {
    const u32 hierarchy = g.Call(sym::game::FrameFindPluginWord, model);
    // Without a hierarchy, or when the job cannot be allocated, the inverted box stands as the
    // result.
    if (hierarchy != 0) {
      const u32 job = BoundsJobCreate(g, model, hierarchy, 0, query, threshold);
      if (job != 0) {
        HierarchyComputeBounds(g, job);
        FreeRecordAndBuffer(g, job);
      }
    }
  }
  return q.destination();
}

u32 PartBoundsCallback(Env& g, u32 part, u32 query) {
  const ModelPart p = g[Guest<ModelPart>{part}];
  const u32 geometry = p.geometry();
  // A part without geometry writes no box, so in the box-per-part layout the boxes are packed and
  // do not leave a gap for it.
  if (geometry == 0) return part;
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const s32 n = geo.morph_target_count();
  const u32 keys = geo.morph_targets();
  GuestFrame locals(g, part, kBoxSize + 12);
  const u32 box = locals.Local(kBoxSize + 12 + 4, kBoxSize + 12);
  const u32 point = box + kBoxSize;
  // Starting inverted at the float limits lets the first vertex set both corners.
  for (u32 i = 0; i < 12; i += 4) {
    g.Store<f32>(box + i, -std::numeric_limits<f32>::max());
    g.Store<f32>(box + 12 + i, std::numeric_limits<f32>::max());
  }
  u32 start = 0;
  u32 end = 0;
  f64 s = 0.0;
  f64 t = 0.0;
  if (n > 1) {
    // The keys come with the level's model file: one outside the array adds nothing.
    const s32 first = static_cast<s16>(u16{p.first_target()});  // the keys are read signed
    const s32 last = static_cast<s16>(u16{p.second_target()});
    // This returns before any box is written or merged. With three keys, 1 and 3 are rejected
    // because only 0 to 2 exist.
    if (first < 0 || first >= n || last < 0 || last >= n) return part;
    // The weights sum to one: position 0.25 of duration 0.5 gives t = 0.5 and s = 0.5.
    t = cpu::ApplyPrecision(g.ctx, f64{p.position()} / f64{p.duration()});
    s = cpu::ApplyPrecision(g.ctx, f64{f32{g[kFloatOne]}} - t);
    start = g[Guest<MorphTarget>{keys + MorphTarget::kSize * static_cast<u32>(first)}].positions();
    end = g[Guest<MorphTarget>{keys + MorphTarget::kSize * static_cast<u32>(last)}].positions();
  } else {
    start = g[Guest<MorphTarget>{keys}].positions();
  }
  const u32 count = geo.vertex_count();
  for (u32 i = 0; i < count; ++i) {
    if (n < 2) {
      g.Call(sym::game::BoxAddPoint, box, start + 12 * i);
      continue;
    }
    AddScaled(g, point, start + 12 * i, s, end + 12 * i, t);
    g.Call(sym::game::BoxAddPoint, box, point);
  }
  const PartQuery q = g[Guest<PartQuery>{query}];
  // The finished box is transformed once, rather than each vertex.
  if ((q.options() & kQueryModelSpace) != 0) {
    g.Call(sym::game::BoxTransform, box, g.Call(sym::game::PartRelativeMatrix, part, 1u));
  }
  if ((q.options() & kQueryBoxPerPart) != 0) {
    const u32 out = q.destination();
    for (u32 i = 0; i < kBoxSize; i += 4) g.Store<u32>(out + i, g.Load<u32>(box + i));
    // Moving the query's destination is how the next part finds its slot, so the caller must
    // provide 24 bytes for each part that has geometry.
    q.destination() = out + kBoxSize;
  } else {
    BoxMerge(g, q.destination(), box);
  }
  return part;
}

// The strict comparisons are false for NaN, so a NaN in the source leaves the destination's value
// alone. A null on either side returns the destination unchanged.
u32 BoxMerge(Env& g, u32 destination, u32 source) {
  if (destination == 0 || source == 0) return destination;
  for (u32 i = 0; i < 12; i += 4) {
    const f32 high = g.Load<f32>(source + i);
    if (high > g.Load<f32>(destination + i)) g.Store<f32>(destination + i, high);
    const f32 low = g.Load<f32>(source + 12 + i);
    if (low < g.Load<f32>(destination + 12 + i)) g.Store<f32>(destination + 12 + i, low);
  }
  return destination;
}

// The job owns its node box array, and FreeRecordAndBuffer releases both. Destination and options
// are copied out of the query, so the job does not keep the query's address.
u32 BoundsJobCreate(Env& g, u32 model, u32 hierarchy, u32 part, u32 query, f32 threshold) {
  const GuestFn<u32(u32)> allocate = EngineMemory(g).allocate();
  const GuestFn<void(u32)> release = EngineMemory(g).free();
  const u32 job = g.Call(allocate, BoundsJob::kSize);
  if (job == 0) return 0;
  const BoundsJob j = g[Guest<BoundsJob>{job}];
  j.model() = model;
  j.hierarchy() = hierarchy;
  j.part() = part;
  j.threshold() = threshold;
  // The word at hierarchy + 4 is the node count; three nodes need 72 bytes.
  j.node_boxes() = g.Call(allocate, g.Load<u32>(hierarchy + 4) * kBoxSize);
  if (j.node_boxes() == 0) {
    // The record is given back when its array cannot be had, so a return of 0 leaves nothing for
    // the caller to free.
    g.Call(release, job);
    return 0;
  }
  const PartQuery q = g[Guest<PartQuery>{query}];
  j.destination() = q.destination();
  j.options() = q.options();
  return job;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectFinishModel), QV_SYMBOL_ROW(Cdecl, game::ModelQueryPoint),
    QV_SYMBOL_ROW(Cdecl, game::PartBoundsCallback),   QV_SYMBOL_ROW(Cdecl, game::BoxMerge),
    QV_SYMBOL_ROW(Cdecl, game::BoundsJobCreate),
};

}  // namespace
}  // namespace qv::game
