#pragma once
// The camera controller's chunk of a level stream: the camera settings and the zones with
// their spots, written together and read back across the generations of the level format.
// The chunk's size bounds the reading, so a damaged count, a short read or a refused allocation
// ends it with the zones read so far and the line "camera: zone chunk ends early after %u of %u
// zones".

#include "game/camera/camera_state.h"
#include "runtime/guest.h"

namespace qv::game {

inline constexpr u32 kCameraChunk = 0x26AA600;

// 0 without a stream or when the header cannot be written.
u32 CameraControllerStreamWrite(Env& g, Guest<CameraController> self, u32 stream);
u32 CameraZonesStreamSize(Env& g, Guest<CameraController> self);
// Configures the camera from the chunk and adds its zones; 0 without a stream or a chunk.
u32 CameraControllerStreamRead(Env& g, Guest<CameraController> self, u32 stream);

}  // namespace qv::game
