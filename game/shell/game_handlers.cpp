/*
 * Answers the shell's events by calling engine and game routines at their guest addresses through
 * g and keeping its own state in words of guest memory. Start stores the debug font raster that
 * shutdown later reads back and destroys. Each frame updates, renders and then checks the exit
 * pair, storing the phase times on the way. The attach walks a table of module routines in order.
 */
#include "game/shell/game_handlers.h"

#include "game/common/frame_clock.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/pad_slot.h"
#include "game/shell/app_state.h"
#include "game/shell/image_data.h"
#include "game/shell/shell.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/morphing.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/skins.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/camera.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr s32 kDefaultWidth = 640;
constexpr s32 kDefaultHeight = 480;
// The pad manager's words are the controller table's.
constexpr u32 kExitButtons = kPadStart | kPadBack;
// The total has to go above this: exactly 3000 does not launch, 3001 does.
constexpr u32 kExitHoldMs = 3000;

// The engine modules' plug-in attach routines in the order they run; a failure either ends
// the attach or is reported through the SDK's debug print.
struct AttachStep {
  u32 entry;
  u32 failure_text;  // 0: the attach answers 0 at once
};
// Only the world, overlay image and collision tree steps have no text, so only they can end the
// attach early.
constexpr AttachStep kAttachSteps[] = {
    {sym::game::WorldModuleAttach.address, 0},
    {sym::game::OverlayImageAttach.address, 0},
    {sym::game::PvsPluginAttach.address, kPvsAttachFailedText},
    {sym::game::CollisionTreeModuleAttach.address, 0},
    {sym::game::KeyframeModuleAttach.address, kKeyframeAttachFailedText},
    {sym::game::SkinModuleAttach.address, kSkinAttachFailedText},
    {sym::game::MorphSequenceModuleAttach.address, kMorphAttachFailedText},
    {sym::game::DeltaTargetModuleAttach.address, kMorphAttachFailedText},
    {sym::game::RandomRegister.address, kRandomAttachFailedText},
    {sym::game::PrimitiveRegister.address, kPrimitiveAttachFailedText},
    {sym::game::MaterialEffectsAttach.address, kMaterialEffectsAttachFailedText},
    {sym::game::PatchModuleAttach.address, kPatchAttachFailedText},
    {sym::game::LodModuleAttach.address, kLodAttachFailedText},
    {sym::game::BillboardModuleAttach.address, kBillboardAttachFailedText},
};

u32 Now(Env& g) {
  return g.Call(sym::game::GetTimeMs);
}

}  // namespace

u32 OnInitialise(Env& g) {
  if (g.Call(sym::game::AppStateInit) == 0) return 0;
  // The size is read after AppStateInit, which may have set it. Each side is defaulted separately,
  // so 0 by 720 becomes 640 by 720. app is a view, so the assignments land in guest memory.
  const AppState app = g[kAppState];
  if (app.width() == 0) app.width() = kDefaultWidth;
  if (app.height() == 0) app.height() = kDefaultHeight;
  return 1;
}

// The failure branches have no return of their own: they rely on FatalMessageB not coming back, or
// the next step would run on top of a failed one.
u32 OnStart(Env& g, u32 start) {
  if (g.Call(sym::game::StartEngine, start) == 0)
    g.Call(sym::game::FatalMessageB, kEngineStartFailedText);
  const u32 raster =
      g.Call(sym::game::DebugFontCreateRaster, kDebugFontForeground, kDebugFontBackground);
  // Stored before the check, so a failed creation leaves 0 in the word, which OnShutdown takes as
  // no raster to destroy.
  g.Store<u32>(kDebugFontRaster, raster);
  if (raster == 0) g.Call(sym::game::FatalMessageB, kFontFailedText);
  ShellInit(g, CurrentShell(g));
  if (StartDebugMenu(g) == 0) g.Call(sym::game::FatalMessageB, kDebugMenuFailedText);
  return 1;
}

u32 StartDebugMenu(Env& g) {
  if (g.Call(sym::game::DebugMenuSetUp, 1u, kDebugFontForeground, kDebugFontBackground) == 0)
    return 0;
  g.Call(sym::game::DebugMenuAddSwitch, kDebugToggleLabel, kDebugToggle, 0u);
  return 1;
}

void OnShutdown(Env& g) {
  g.Call(sym::game::DebugMenuClose);
  const u32 raster = g.Load<u32>(kDebugFontRaster);
  if (raster != 0) g.Call(sym::game::RasterDestroy, raster);
  // The engine has to outlast the menu, the raster and the shell, so StopEngine comes after all
  // three.
  ShellShutdown(g, CurrentShell(g));
  g.Call(sym::game::StopEngine);
}

u32 OnAttachPlugins(Env& g) {
  for (const AttachStep& step : kAttachSteps) {
    if (g.Call(GuestFn<u32()>{step.entry}) != 0) continue;
    if (step.failure_text == 0) return 0;
    // The loop goes on after the print, so the later modules still get their turn and the answer
    // can still be 1.
    g.Call(sym::game::SdkDebugPrint, step.failure_text);
  }
  return 1;
}

void OnFrame(Env& g) {
  g.Store<u32>(kFrameStartTime, Now(g));
  g.Store<u32>(kPhaseStartTime, Now(g));
  ShellUpdate(g, CurrentShell(g));
  // The u32 difference stays right even when the millisecond counter wraps between the two
  // readings.
  g.Store<u32>(kUpdatePhaseTime, Now(g) - g.Load<u32>(kPhaseStartTime));
  g.Store<u32>(kPhaseStartTime, Now(g));
  RenderStep(g);
  const Shell s = g[CurrentShell(g)];
  // Without a pad manager the held time is left as it is, neither grown nor cleared.
  if (s.pad_manager().Get()) {
    const u32 held = g.Call(sym::game::PadManagerHeldButtons, s.pad_manager().Get().address);
    // Both bits must be set; other buttons held at the same time do not matter.
    if ((held & kExitButtons) == kExitButtons) {
      const u32 total = g.Load<u32>(kExitHeldTime) + ScreenFrameTime(g);
      g.Store<u32>(kExitHeldTime, total);
      if (total > kExitHoldMs) {
        // Cleared before the launch, so if the call returns, the pair has to be held for the full
        // time again.
        g.Store<u32>(kExitHeldTime, 0);
        g.Call(sym::game::SdkXLaunchNewImage, kExitImagePath, 0u);
      }
    } else {
      g.Store<u32>(kExitHeldTime, 0);
    }
  }
  // The exit check comes before this reading, so its time counts as part of the render phase.
  g.Store<u32>(kRenderPhaseTime, Now(g) - g.Load<u32>(kPhaseStartTime));
  g.Store<u32>(kFrameDuration, Now(g) - g.Load<u32>(kFrameStartTime));
}

void RenderStep(Env& g) {
  ShellRender(g, CurrentShell(g));
}

u32 OnCameraSize(Env& g, Guest<CameraRectangle> rectangle) {
  const CameraRectangle r = g[rectangle];
  // The scene's camera controller (the shell's scene word is the root word).
  const Guest<CameraController> holder = CurrentCameraController(g);
  // With no current controller, as when no level is loaded, only the front end is told.
  if (holder)
    g.Call(sym::game::CameraSetRasterSize, holder.address, u32{r.width()}, u32{r.height()});
  g.Call(sym::game::FrontEndCameraSize, g.Load<u32>(kFrontEndCameraWord), u32{r.width()},
         u32{r.height()});
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::OnInitialise),    QV_SYMBOL_ROW(Cdecl, game::OnStart),
    QV_SYMBOL_ROW(Cdecl, game::StartDebugMenu),  QV_SYMBOL_ROW(Cdecl, game::OnShutdown),
    QV_SYMBOL_ROW(Cdecl, game::OnAttachPlugins), QV_SYMBOL_ROW(Cdecl, game::OnFrame),
    QV_SYMBOL_ROW(Cdecl, game::RenderStep),      QV_SYMBOL_ROW(Cdecl, game::OnCameraSize),
};

}  // namespace
}  // namespace qv::game
