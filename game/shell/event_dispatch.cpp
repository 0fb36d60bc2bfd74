/*
 * Runs the program from initialise to shutdown by sending numbered events, and routes each one
 * through two table lookups. Main builds its records in its own guest frame and passes their
 * addresses as event data. DispatchEvent asks the game's side first and turns to the platform's
 * side only on the answer 2. Both sides read a selection byte from guest memory and switch on it.
 * The loop ends through the quit field in AppState, which event 21 sets.
 */
#include "game/shell/event_dispatch.h"

#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/shell/app_state.h"
#include "game/shell/engine_start.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kPushBufferSize = 0x80000;
constexpr u32 kKickOffSize = 2048;

struct StartRecord : GuestRecord<16> {
  auto words() const { return Field<u32[4], 0>(); }
};
constexpr u32 kStartWords[4] = {4129, 42, 1, 0};

struct ScreenRect : GuestRecord<16> {
  auto x() const { return Field<s32, 0>(); }
  auto y() const { return Field<s32, 4>(); }
  auto width() const { return Field<s32, 8>(); }
  auto height() const { return Field<s32, 12>(); }
};

// The game's table covers codes 0 to 18, the platform's codes 1 to 28, so the second is indexed by
// code - 1.
constexpr u32 kLastGameCode = 18;
constexpr u32 kLastPlatformCode = 28;
constexpr u32 kGameHandlerCount = 8;
constexpr u32 kPlatformHandlerCount = 10;

// Keeps a handler's raw 2 from being taken for kNotHandled: it becomes 1, and only 0 stays 0.
u32 Reduced(u32 r) {
  return r != 0 ? 1 : 0;
}

// The case the selection byte picks; a byte past the handler table jumps to the word it
// reads there, as the routine's jump would, and the routine answers what that leaves.
struct Selected {
  bool in_table;
  u32 index;
};
Selected Select(Env& g, u32 select, u32 handlers, u32 count, u32 index) {
  const u32 byte = g.Load<u8>(select + index);
  if (byte < count) return {true, byte};
  // A byte of 8 with the game's table reads the word at handlers + 32, just past its eight
  // entries.
  dispatch::CallIndirect(g.ctx, g.mem, g.Load<u32>(handlers + 4 * byte));
  return {false, g.ctx.eax};
}

// Needs a code from 1 to 28, which DispatchEvent checks first; code 0 would wrap the index.
u32 RunPlatformHandler(Env& g, u32 code, u32 data) {
  const Selected s =
      Select(g, kPlatformEventSelect, kPlatformEventHandlers, kPlatformHandlerCount, code - 1);
  if (!s.in_table) return Reduced(s.index);
  switch (s.index) {
    case 0:
      return Reduced(AppStateInit(g));
    case 1:
      return Reduced(StartEngine(g, data));
    case 2:
      StopEngine(g);
      return 1;
    case 3:
      return Reduced(RegisterImageFormats(g));
    case 4:
      return Reduced(PickVideoMode(g));
    case 5:
      return Reduced(HandleModeOption(g, data));
    case 6:
      return Reduced(AcceptEvent(g));
    case 7:
      return Reduced(ForwardAsEvent2(g, data));
    case 8:
      CallEmptyHook(g);
      return 1;
    default:
      return kNotHandled;
  }
}

}  // namespace

// A failed initialise returns at once, while a failed start still sends the shutdown, as
// initialise had succeeded.
u32 Main(Env& g, u32, u32, u32) {
  const GuestFrame frame(g, 0, StartRecord::kSize + ScreenRect::kSize);
  g.Call(sym::game::Direct3DSetBufferSizes, 0, kPushBufferSize, kKickOffSize);
  const Guest<StartRecord> start{frame.Local(4 + StartRecord::kSize, StartRecord::kSize)};
  const Guest<ScreenRect> rect{
      frame.Local(4 + StartRecord::kSize + ScreenRect::kSize, ScreenRect::kSize)};
  for (u32 i = 0; i < 4; ++i) g[start].words()[i] = kStartWords[i];

  if (DispatchEvent(g, kEventInitialise, 0) == 0) return 0;
  if (DispatchEvent(g, kEventStart, start.address) == 0) {
    DispatchEvent(g, kEventShutdown, 0);
    return 0;
  }
  const AppState app = g[kAppState];
  g[rect].x() = 0;
  g[rect].y() = 0;
  // Read after the start event, so a size stored by its handlers reaches the camera.
  g[rect].width() = s32{app.width()};
  g[rect].height() = s32{app.height()};
  DispatchEvent(g, kEventCameraSize, rect.address);
  while (app.quit() == 0) DispatchEvent(g, kEventFrame, 0);
  DispatchEvent(g, kEventStop, 0);
  DispatchEvent(g, kEventShutdown, 0);
  g.Call(sym::game::SdkXLaunchNewImage, 0, 0);
  return 0;
}

u32 DispatchEvent(Env& g, u32 code, u32 data) {
  u32 r = HandleGameEvent(g, code, data);
  // Set whatever the game's side answered, and before the platform handler runs.
  if (code == kEventQuit) g[kAppState].quit() = 1;
  if (r == kNotHandled && code >= 1 && code <= kLastPlatformCode) {
    r = RunPlatformHandler(g, code, data);
  }
  return r;
}

u32 HandleGameEvent(Env& g, u32 code, u32 data) {
  // The comparison is unsigned, so 0xFFFFFFFF is refused too.
  if (code > kLastGameCode) return kNotHandled;
  const Selected s = Select(g, kGameEventSelect, kGameEventHandlers, kGameHandlerCount, code);
  if (!s.in_table) return s.index;
  switch (s.index) {
    case 0:
      return Reduced(g.Call(sym::game::OnInitialise));
    case 1:
      return Reduced(g.Call(sym::game::OnStart, data));
    case 2:
      // The handler's own answer is dropped, so this event cannot fail.
      g.Call(sym::game::OnCameraSize, data);
      return 1;
    case 3:
      g.Call(sym::game::OnShutdown);
      return 1;
    case 4:
      return Reduced(g.Call(sym::game::OnAttachPlugins));
    case 5:
      g.Call(sym::game::OnFrame);
      return 1;
    case 6:
      return 1;
    default:
      return kNotHandled;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::Main),
    QV_SYMBOL_ROW(Cdecl, game::DispatchEvent),
    QV_SYMBOL_ROW(Cdecl, game::HandleGameEvent),
};

}  // namespace
}  // namespace qv::game
