/*
 * Takes the engine through init, open and start, and later back down, by calling guest routines
 * through Env and checking their answers. StartEngine sends events to the dispatcher between these
 * stages, so a handler can stop the start with a 0, and it fills a device parameter block in guest
 * memory before the open. The size of a chosen video mode goes into the shared AppState, from
 * which the main routine builds its camera rectangle. A guest flag, read by PickVideoMode and
 * cleared by HandleModeOption, decides whether the current mode is kept.
 */
#include "game/shell/engine_start.h"

#include "engine/core/device_queries.h"
#include "engine/pipelines/device_globals.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/shell/app_state.h"
#include "game/shell/event_dispatch.h"
#include "game/shell/shell_utilities.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The events the start-up sends through the dispatcher.
constexpr u32 kEventEngineInitialised = 3;
constexpr u32 kEventEngineReady = 9;
constexpr u32 kEventEngineAttach = 4;
constexpr u32 kEventDeviceOpened = 15;
constexpr u32 kEventEngineStarted = 10;

constexpr u32 kEngineArenaSize = 0x800000;
constexpr u32 kColourFormat = 0x11;  // LIN_R5G6B5
constexpr u32 kDepthFormat = 0x2A;   // D24S8

// The SDK's video answers.
constexpr u32 kHighDefinitionPack = 1;
constexpr u32 kPalI = 3;
constexpr u32 kVideo480p = 0x08;
constexpr u32 kVideoPal60 = 0x40;
constexpr u32 kVideoWidescreen = 0x01;

constexpr u32 kPresentInterlaced = 0x20;
constexpr u32 kPresentProgressive = 0x40;
constexpr u32 kPresentWidescreen = 0x10;
// The bits in which a display mode must agree with the present flags.
constexpr u32 kModeMatchBits = kPresentInterlaced | kPresentWidescreen;

// The mode the game looks for: 640 x 480 x 32 with flag bit 0.
bool IsVgaMode(const VideoModeInfoRecord& mode) {
  return mode.width() == 640 && mode.height() == 480 && mode.depth() == 32 &&
         (mode.flags() & 1) != 0;
}

// Selects the first 640 x 480 x 32 mode that agrees with the present flags and stores its size in
// AppState. When none matches, or the count is zero or negative, the mode and the stored size stay
// as they were.
void SearchHighDefinitionMode(Env& g, u32 present_flags) {
  const GuestFrame frame(g, 0, VideoModeInfoRecord::kSize + DisplayMode::kSize);
  const Guest<VideoModeInfoRecord> info{
      frame.Local(4 + VideoModeInfoRecord::kSize, VideoModeInfoRecord::kSize)};
  const Guest<DisplayMode> display{
      frame.Local(4 + VideoModeInfoRecord::kSize + DisplayMode::kSize, DisplayMode::kSize)};
  const s32 count = g.Call(sym::game::VideoModeCount);
  for (s32 i = 0; i < count; ++i) {
    g.Call(sym::game::VideoModeInfo, info.address, static_cast<u32>(i));
    if (!IsVgaMode(g[info])) continue;
    // The same index goes to the engine's list and to the SDK's adapter list, so the search relies
    // on both having the same order.
    g.Call(sym::game::SdkEnumAdapterModes, 0u, static_cast<u32>(i), display.address);
    // Progressive is outside the mask: flags 0x40 reduce to 0, so a mode with 0x40 or 0 matches,
    // while one with 0x20 or 0x10 is passed over.
    if ((g[display].flags() & kModeMatchBits) != (present_flags & kModeMatchBits)) continue;
    const AppState app = g[kAppState];
    app.width() = static_cast<s32>(u32{g[info].width()});
    app.height() = static_cast<s32>(u32{g[info].height()});
    g.Call(sym::game::VideoModeSelect, static_cast<u32>(i));
    return;
  }
}

}  // namespace

// Each failure from the open onwards undoes only the stages that had succeeded, latest first: a
// failed open needs the term alone, a failed text open needs stop, close and term.
u32 StartEngine(Env& g, u32 data) {
  // The device's open reads the first word of the open parameters as the address of its
  // parameter block: the engine hands them on unread.
  const GuestFrame frame(g, 0, 4);
  const u32 open_parameters = frame.Local(4 + 4, 4);
  if (g.Call(sym::game::EngineInit, ReturnZeroHook(g), 0, kEngineArenaSize) == 0) return 0;
  StartEngineHook(g);
  DispatchEvent(g, kEventEngineInitialised, 0);
  // Only 0 ends the start here. An event that no handler takes answers 2 and so counts as a pass.
  if (DispatchEvent(g, kEventEngineReady, 0) == 0) return 0;
  if (DispatchEvent(g, kEventEngineAttach, 0) == 0) return 0;

  u32 flags = 0;
  // The 480p setting counts only with the high-definition pack; any other pack gets interlaced
  // even when that bit is set.
  if (g.Call(sym::game::SdkXGetAVPack) == kHighDefinitionPack) {
    flags = (g.Call(sym::game::SdkXGetVideoFlags) & kVideo480p) != 0 ? kPresentProgressive
                                                                     : kPresentInterlaced;
  } else {
    flags = kPresentInterlaced;
  }
  u32 refresh = 60;
  // Only PAL-I can drop to 50 Hz, and only when its 60 Hz bit is clear. Every other standard keeps
  // 60.
  if (g.Call(sym::game::SdkXGetVideoStandard) == kPalI) {
    refresh = (g.Call(sym::game::SdkXGetVideoFlags) & kVideoPal60) != 0 ? 60 : 50;
  }
  if ((g.Call(sym::game::SdkXGetVideoFlags) & kVideoWidescreen) != 0) flags |= kPresentWidescreen;

  // The block lies at a fixed guest address, not in this frame, and must be complete before the
  // open is given its address.
  const DeviceParameters parameters = g[kDeviceParameters];
  parameters.colour_format() = kColourFormat;
  parameters.depth_format() = kDepthFormat;
  parameters.present_flags() = flags;
  parameters.refresh() = refresh;
  g.Store<u32>(open_parameters, kDeviceParameters.address);
  if (g.Call(sym::game::EngineOpen, open_parameters) == 0) {
    g.Call(sym::game::EngineTerm);
    return 0;
  }
  if (g.Call(sym::game::SdkXGetAVPack) == kHighDefinitionPack) SearchHighDefinitionMode(g, flags);

  // The short circuit matters: EngineStart is not tried once the event has answered 0. Either
  // failure leaves an opened but unstarted engine, hence close and term without stop.
  if (DispatchEvent(g, kEventDeviceOpened, data) == 0 || g.Call(sym::game::EngineStart) == 0) {
    g.Call(sym::game::EngineClose);
    g.Call(sym::game::EngineTerm);
    return 0;
  }
  DispatchEvent(g, kEventEngineStarted, 0);
  InstallTextureReadHook(g);
  if (g.Call(sym::game::DebugTextOpen) != 0) return 1;
  g.Call(sym::game::EngineStop);
  g.Call(sym::game::EngineClose);
  g.Call(sym::game::EngineTerm);
  return 0;
}

u32 StartEngineHook(Env&) {
  return 1;
}

// Clears the debug text and the texture dictionaries while the engine is still started, then
// reverses the start-up's stages.
u32 StopEngine(Env& g) {
  g.Call(sym::game::DebugTextClose);
  g.Call(sym::game::TexDictForAll, sym::game::DestroyTexDictCallback.address, 0);
  g.Call(sym::game::EngineStop);
  g.Call(sym::game::EngineClose);
  return g.Call(sym::game::EngineTerm);
}

// Handed to the dictionary walk by its guest address. It answers with the dictionary it was given,
// whatever the destroy returned.
u32 DestroyTexDictCallback(Env& g, u32 dictionary, u32) {
  g.Call(sym::game::TexDictDestroy, dictionary);
  return dictionary;
}

// PNG is tried only after BMP has registered. Any nonzero answer becomes 1, so 5 and 7 together
// still give 1.
u32 RegisterImageFormats(Env& g) {
  if (g.Call(sym::game::ImageRegisterFileFormat, kBmpExtension, sym::game::BmpReadFile.address,
             0) == 0) {
    return 0;
  }
  return g.Call(sym::game::ImageRegisterFileFormat, kPngExtension, sym::game::PngReadFile.address,
                0) != 0
             ? 1
             : 0;
}

u32 PickVideoMode(Env& g) {
  return VideoModePick(g, g.Load<u32>(kKeepCurrentModeFlag));
}

// Records a size without selecting a mode, and answers 1 even when the search finds nothing and
// the old size stays.
u32 VideoModePick(Env& g, u32 keep_current) {
  const GuestFrame frame(g, 0, VideoModeInfoRecord::kSize);
  const Guest<VideoModeInfoRecord> info{
      frame.Local(4 + VideoModeInfoRecord::kSize, VideoModeInfoRecord::kSize)};
  const AppState app = g[kAppState];
  if (keep_current != 0) {
    g.Call(sym::game::VideoModeInfo, info.address, g.Call(sym::game::VideoModeCurrent));
    app.width() = static_cast<s32>(u32{g[info].width()});
    app.height() = static_cast<s32>(u32{g[info].height()});
    return 1;
  }
  const s32 count = g.Call(sym::game::VideoModeCount);
  for (s32 i = 0; i < count; ++i) {
    g.Call(sym::game::VideoModeInfo, info.address, static_cast<u32>(i));
    if (!IsVgaMode(g[info])) continue;
    app.width() = 640;
    app.height() = 480;
    break;
  }
  return 1;
}

// An exact match clears the flag, so a later PickVideoMode searches for the 640 x 480 mode; it has
// no effect on a pick already made.
u32 HandleModeOption(Env& g, u32 text) {
  if (GuestStrcmp(g, text, kModeOptionText) != 0) return 0;
  g.Store<u32>(kKeepCurrentModeFlag, 0);
  return 1;
}

u32 AcceptEvent(Env&) {
  return 1;
}

// Runs a nested dispatch and drops its answer, so the caller sees 1 even if event 2 failed.
u32 ForwardAsEvent2(Env& g, u32 data) {
  DispatchEvent(g, kEventForwarded, data);
  return 1;
}

void CallEmptyHook(Env& g) {
  EmptyRoutine113A7(g);
}

void EmptyRoutine113A7(Env&) {}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::StartEngine),
    QV_SYMBOL_ROW(Cdecl, game::StartEngineHook),
    QV_SYMBOL_ROW(Cdecl, game::StopEngine),
    QV_SYMBOL_ROW(Cdecl, game::DestroyTexDictCallback),
    QV_SYMBOL_ROW(Cdecl, game::RegisterImageFormats),
    QV_SYMBOL_ROW(Cdecl, game::PickVideoMode),
    QV_SYMBOL_ROW(Cdecl, game::VideoModePick),
    QV_SYMBOL_ROW(Cdecl, game::HandleModeOption),
    QV_SYMBOL_ROW(Cdecl, game::AcceptEvent),
    QV_SYMBOL_ROW(Cdecl, game::ForwardAsEvent2),
    QV_SYMBOL_ROW(Cdecl, game::CallEmptyHook),
    QV_SYMBOL_ROW(Cdecl, game::EmptyRoutine113A7),
};

}  // namespace
}  // namespace qv::game
