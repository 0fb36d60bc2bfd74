#pragma once
// The game's application record: the screen size, the quit flag that ends the main loop and
// the three event sinks input code posts to; the fatal-message and debug-output routines
// that end the game.

#include "game/shell/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// A sink's handler (event code, event data) answers 1 handled, 0 refused or 2 not handled.
struct EventSink : GuestRecord<12> {
  auto installed() const { return Field<u32, 0>(); }
  auto handler() const { return Field<GuestFn<u32(u32, u32)>, 4>(); }
};

struct AppState : GuestRecord<0x40> {
  auto width() const { return Field<s32, 0x04>(); }
  auto height() const { return Field<s32, 0x08>(); }
  auto quit() const { return Field<u32, 0x10>(); }
  auto sinks() const { return Field<EventSink[3], 0x1C>(); }
};

// The key-release record the fatal messages post to sink 0 before they stop the game.
struct KeyEvent : GuestRecord<8> {
  auto head() const { return Field<u32, 0>(); }  // 255 as the fatal messages send it
  auto key() const { return Field<u32, 4>(); }
};

u32 AppStateInit(Env& g);
u32 AppStateInitHook(Env& g);  // answers 1
// 1 after installing; 0 for an index above 2, taken unsigned.
u32 InstallEventHandler(Env& g, u32 index, u32 handler);
// The handler's answer, or 2 when the sink holds none.
u32 PostToSink0(Env& g, u32 code, u32 data);
u32 PostToSink1(Env& g, u32 code, u32 data);
u32 PostToSink2(Env& g, u32 code, u32 data);

// These end in the SDK's debug print, which ends in a debug break: they do not return.
void FatalMessage(Env& g, u32 text);
void FatalMessageB(Env& g, u32 text);
void DebugOutput(Env& g, u32 text);
void DebugOutputB(Env& g, u32 text);
void DebugOutputSecond(Env& g, u32 ignored, u32 text);

// The routine that takes any arguments and does nothing.
void EmptyRoutine11C71(Env& g);

}  // namespace qv::game
