#pragma once
// The game's own handlers of the shell events: initialise, start, camera size, attaching the
// engine's plug-ins, one frame with its phase timings and the exit button pair, and shut
// down.

#include "runtime/guest.h"

namespace qv::game {

// The camera-size event's rectangle.
struct CameraRectangle : GuestRecord<16> {
  auto x() const { return Field<s32, 0>(); }
  auto y() const { return Field<s32, 4>(); }
  auto width() const { return Field<u32, 8>(); }
  auto height() const { return Field<u32, 12>(); }
};

u32 OnInitialise(Env& g);
// Does not come back from a failure.
u32 OnStart(Env& g, u32 start);
u32 StartDebugMenu(Env& g);
void OnShutdown(Env& g);
u32 OnAttachPlugins(Env& g);
void OnFrame(Env& g);
void RenderStep(Env& g);
u32 OnCameraSize(Env& g, Guest<CameraRectangle> rectangle);

}  // namespace qv::game
