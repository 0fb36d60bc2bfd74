#pragma once
// The camera controller's tests and steps over its zones: whether the test point lies in a
// zone's trigger (or swept through a thin one between two frames), the camera's walk along
// the spots of the active sequence zone, the lookup of a zone by id with the setter of its
// mode-5 flag, and the selection word's setter as a method.

#include "game/camera/camera_state.h"
#include "runtime/guest.h"

namespace qv::game {

// 1 inside; a swept crossing clears the zone's started flag, so that its enter runs afresh.
u32 CameraZoneTest(Env& g, Guest<CameraController> self, u32 zone);
// 0 without a sequence zone, 1 while the camera travels, 2 past the last spot (the walk
// starts again at spot 1).
u8 CameraSpotPathStep(Env& g, Guest<CameraController> self);
// The address of the zone's word +4, 0 when no zone has the id.
u32 FindCameraZone(Env& g, Guest<CameraController> self, u32 id);
u32 SetCameraZoneMode5Flag(Env& g, Guest<CameraController> self, u32 id, u32 flag);
u32 SetSelectionWordThunk(Env& g, Guest<CameraController> self, u32 value);

}  // namespace qv::game
