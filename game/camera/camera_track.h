#pragma once
// The first step of the camera controller's frame: the tracked object's vectors taken in,
// the zone test point moved on by a frame, the look-at goal chosen (the tracked object, or in
// some levels a point pulled toward fixed points or other level objects) and eased toward;
// and the two getters of level objects whose embedded points those levels steer toward.

#include "game/common/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// The object the camera tracks (held in the guest word kTrackedObject): the vectors the track step
// takes, its position and the height kind-5 zones are tested at.
struct TrackedObject : GuestRecord<292> {
  auto vector_a() const { return Field<f32[3], 144>(); }
  auto direction() const { return Field<f32[3], 160>(); }
  auto vector_b() const { return Field<f32[3], 176>(); }
  auto position() const { return Field<f32[3], 192>(); }
  auto zone_height() const { return Field<f32, 288>(); }
};

inline TrackedObject TrackedObjectRecord(Env& g) {
  return g[Guest<TrackedObject>{g.Load<u32>(kTrackedObject)}];
}

void CameraTrackStep(Env& g, u32 self);
u32 GetStateGatedEmbedded(Env& g, u32 self);
u32 GetFlaggedEmbedded(Env& g, u32 self);

}  // namespace qv::game
