#pragma once
// The 2-D library's camera: 2-D user space mapped onto a plane in front of it, scaled so
// that the shorter side of its view window spans one unit, with the matrices to camera
// and world space cached until something they depend on changes.

#include "engine/transforms/cameras.h"
#include "engine/transforms/matrix.h"
#include "runtime/guest.h"

namespace qv::game {

// Jumps, on its caller's frame, to the end-update function taken out of the camera.
GuestFn<u32(u32)> Camera2DEndUpdateForwarder(Env& g, u32 camera);
u32 Set2DCamera(Env& g, Guest<Camera> camera);
Guest<Camera> Get2DCamera(Env& g);
u32 SetPositiveFloatParam(Env& g, f32 value);
u32 Set2DTransformFlags(Env& g, u32 flags);
// Without a camera, the mapping is that of a perspective camera at the world origin.
Guest<Matrix> Get2DToWorldMatrix(Env& g);
Guest<Matrix> GetCameraTo2DMatrix(Env& g);
u32 Is2DMirrored(Env& g);

// Whether the 2-D camera projects in parallel.
bool Parallel2DCamera(const Env& g);

}  // namespace qv::game
