#pragma once
// The first step of the camera controller's frame: the tracked object's vectors taken in,
// the zone test point moved on by a frame, the look-at goal chosen (the tracked object, or in
// some levels a point pulled toward fixed points or other level objects) and eased toward;
// and the two getters of level objects whose embedded points those levels steer toward.

#include "game/camera/camera_state.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

// The level object whose embedded point the first getter below gives; the second gives the
// lane levels' record's display position.
struct GatedObject : GuestRecord<104> {
  static constexpr u32 kEmbedded = 80;
  auto state() const { return Field<u32, 96>(); }
  auto gate() const { return Field<u32, 100>(); }
};

void CameraTrackStep(Env& g, Guest<CameraController> self);
u32 GetStateGatedEmbedded(Env& g, Guest<GatedObject> self);
u32 GetFlaggedEmbedded(Env& g, Guest<LevelRecord> self);

}  // namespace qv::game
