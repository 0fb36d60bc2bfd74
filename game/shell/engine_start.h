#pragma once
// The platform's event handlers that bring the engine up on the console's video output and
// take it down again, with the image formats, the video-mode pick and its option, and the
// handlers that only accept or forward an event.

#include "game/shell/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// The device parameters the start-up hands the engine's open.
struct DeviceParameters : GuestRecord<16> {
  auto colour_format() const { return Field<u32, 0>(); }
  auto depth_format() const { return Field<u32, 4>(); }
  auto present_flags() const { return Field<u32, 8>(); }
  auto refresh() const { return Field<u32, 12>(); }
};

// 1 when the engine runs, else 0, having unwound what it had brought up.
u32 StartEngine(Env& g, u32 data);
u32 StartEngineHook(Env& g);  // answers 1
// The engine's termination result.
u32 StopEngine(Env& g);
u32 DestroyTexDictCallback(Env& g, u32 dictionary, u32 data);
u32 RegisterImageFormats(Env& g);
u32 PickVideoMode(Env& g);
u32 VideoModePick(Env& g, u32 keep_current);
u32 HandleModeOption(Env& g, u32 text);
u32 AcceptEvent(Env& g);
u32 ForwardAsEvent2(Env& g, u32 data);
void CallEmptyHook(Env& g);
void EmptyRoutine113A7(Env& g);

}  // namespace qv::game
