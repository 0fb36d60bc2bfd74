#pragma once
// The first step of the camera controller's frame: the tracked object's vectors taken in,
// the zone test point moved on by a frame, the look-at goal chosen (the tracked object, or in
// some levels a point pulled toward fixed points or other level objects) and eased toward;
// and the two getters of level objects whose embedded points those levels steer toward.

#include "game/camera/camera_state.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

// The level objects whose embedded points the two getters below give.
struct FlaggedObject : GuestRecord<0x734> {
  static constexpr u32 kEmbedded = 1808;
  auto flag() const { return Field<u32, 1568>(); }
  auto kind() const { return Field<u32, 0x728>(); }
  auto ready() const { return Field<u32, 0x730>(); }
};
struct GatedObject : GuestRecord<104> {
  static constexpr u32 kEmbedded = 80;
  auto state() const { return Field<u32, 96>(); }
  auto gate() const { return Field<u32, 100>(); }
};

void CameraTrackStep(Env& g, Guest<CameraController> self);
u32 GetStateGatedEmbedded(Env& g, Guest<GatedObject> self);
u32 GetFlaggedEmbedded(Env& g, Guest<FlaggedObject> self);

}  // namespace qv::game
