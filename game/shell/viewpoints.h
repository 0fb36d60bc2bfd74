#pragma once
// Camera viewpoints kept in a text file: the current camera's position, pitch, heading and
// clip distances written as a named line, the file loaded into a list, a listed viewpoint
// applied to a camera, and the camera stepped through the list.
// A name longer than 63 characters is cut there.

#include "runtime/guest.h"

namespace qv::game {

struct Viewpoint : GuestRecord<36> {
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
  auto z() const { return Field<f32, 8>(); }
  auto pitch() const { return Field<f32, 12>(); }
  auto heading() const { return Field<f32, 16>(); }
  auto near_clip() const { return Field<f32, 20>(); }
  auto far_clip() const { return Field<f32, 24>(); }
  auto name() const { return Field<u32, 28>(); }
  auto previous() const { return Field<u32, 32>(); }
};

// The longest name a viewpoint keeps.
inline constexpr u32 kViewpointNameLimit = 63;

u32 ViewpointsLoad(Env& g);
u32 ViewpointsFree(Env& g);
u32 ViewpointSave(Env& g, u32 camera);
void CameraOrientation(Env& g, u32 camera, u32 pitch_out, u32 heading_out, u32 position_out);
u32 ViewpointApply(Env& g, u32 camera, s32 index);
u32 ViewpointNext(Env& g, u32 camera);
u32 ViewpointPrevious(Env& g, u32 camera);

}  // namespace qv::game
