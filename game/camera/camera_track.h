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

void CameraTrackStep(Env& g, Guest<CameraController> self);
u32 GetStateGatedEmbedded(Env& g, u32 self);
u32 GetFlaggedEmbedded(Env& g, u32 self);

}  // namespace qv::game
