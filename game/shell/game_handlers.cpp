#include "game/shell/game_handlers.h"

#include "engine/symbols.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/shell/app_state.h"
#include "game/shell/shell.h"

namespace qv::game {
namespace {

constexpr GuestFn<u32()> kAppStateInit{SymbolAddress("game::AppStateInit")};
constexpr GuestFn<u32(u32)> kStartEngine{SymbolAddress("game::StartEngine")};
constexpr GuestFn<u32()> kStopEngine{SymbolAddress("game::StopEngine")};
constexpr GuestFn<void(u32)> kFatalMessageB{SymbolAddress("game::FatalMessageB")};
constexpr GuestFn<u32(u32, u32)> kCreateBuiltinFontRaster{
    SymbolAddress("game::DebugFontCreateRaster")};
constexpr GuestFn<u32(u32)> kRasterDestroy{SymbolAddress("game::RasterDestroy")};
constexpr GuestFn<u32(u32, u32, u32)> kDebugMenuSetUp{SymbolAddress("game::DebugMenuSetUp")};
constexpr GuestFn<u32(u32, u32, u32)> kDebugMenuAddSwitch{
    SymbolAddress("game::DebugMenuAddSwitch")};
constexpr GuestFn<u32()> kDebugMenuClose{SymbolAddress("game::DebugMenuClose")};
constexpr GuestFn<u32(u32), Convention::kThiscall> kPadManagerHeldButtons{
    SymbolAddress("game::PadManagerHeldButtons")};
constexpr GuestFn<u32(u32, u32, u32), Convention::kThiscall> kCameraSetRasterSize{
    SymbolAddress("game::CameraSetRasterSize")};
constexpr GuestFn<u32(u32, u32, u32)> kFrontEndCameraSize{
    SymbolAddress("game::FrontEndCameraSize")};
constexpr GuestFn<u32(u32, u32), Convention::kStdcall> kXLaunchNewImage{
    SymbolAddress("game::SdkXLaunchNewImage")};
constexpr GuestFn<u32()> kGetTimeMs{SymbolAddress("game::GetTimeMs")};

constexpr s32 kDefaultWidth = 640;
constexpr s32 kDefaultHeight = 480;
constexpr u32 kExitButtons = 0x1000 | 0x2000;
constexpr u32 kExitHoldMs = 3000;
constexpr u32 kSceneCameraHolder = 24;

// The engine modules' plug-in attach routines in the order they run; a failure either ends
// the attach or is reported through the SDK's debug print.
struct AttachStep {
  u32 entry;
  u32 failure_text;  // 0: the attach answers 0 at once
};
constexpr AttachStep kAttachSteps[] = {
    {SymbolAddress("game::WorldModuleAttach"), 0},
    {SymbolAddress("game::AttachEnginePlugins10"), 0},
    {SymbolAddress("game::PvsPluginAttach"), 0x2B9AD0},
    {SymbolAddress("game::CollisionTreeModuleAttach"), 0},
    {SymbolAddress("game::KeyframeModuleAttach"), 0x2B9A84},
    {SymbolAddress("game::SkinModuleAttach"), 0x2B9A40},
    {SymbolAddress("game::MorphSequenceModuleAttach"), 0x2B99FC},
    {SymbolAddress("game::DeltaTargetModuleAttach"), 0x2B99FC},
    {SymbolAddress("game::AttachEnginePlugins101A8FC0"), 0x2B99B4},
    {SymbolAddress("game::AttachEnginePlugins101A7FA0"), 0x2B996C},
    {SymbolAddress("game::AttachEnginePlugins101A3CC0"), 0x2B9928},
    {SymbolAddress("game::PatchModuleAttach"), 0x2B98E4},
    {SymbolAddress("game::LodModuleAttach"), 0x2B98A0},
    {SymbolAddress("game::BillboardModuleAttach"), 0x2B985C},
};

u32 Now(Env& g) {
  return g.Call(kGetTimeMs);
}

Shell TheShell(Env& g) {
  return g[Guest<Shell>{kShellObject}];
}

}  // namespace

u32 OnInitialise(Env& g) {
  if (g.Call(kAppStateInit) == 0) return 0;
  const AppState app = g[kAppState];
  if (app.width() == 0) app.width() = kDefaultWidth;
  if (app.height() == 0) app.height() = kDefaultHeight;
  return 1;
}

u32 OnStart(Env& g, u32 start) {
  if (g.Call(kStartEngine, start) == 0) g.Call(kFatalMessageB, kEngineStartFailedText);
  const u32 raster = g.Call(kCreateBuiltinFontRaster, kDebugFontForeground, kDebugFontBackground);
  g.Store<u32>(kDebugFontRaster, raster);
  if (raster == 0) g.Call(kFatalMessageB, kFontFailedText);
  ShellInit(g, Guest<Shell>{kShellObject});
  if (StartDebugMenu(g) == 0) g.Call(kFatalMessageB, kDebugMenuFailedText);
  return 1;
}

u32 StartDebugMenu(Env& g) {
  if (g.Call(kDebugMenuSetUp, 1u, kDebugFontForeground, kDebugFontBackground) == 0) return 0;
  g.Call(kDebugMenuAddSwitch, kDebugToggleLabel, kDebugToggle, 0u);
  return 1;
}

void OnShutdown(Env& g) {
  g.Call(kDebugMenuClose);
  const u32 raster = g.Load<u32>(kDebugFontRaster);
  if (raster != 0) g.Call(kRasterDestroy, raster);
  ShellShutdown(g, Guest<Shell>{kShellObject});
  g.Call(kStopEngine);
}

u32 OnAttachPlugins(Env& g) {
  for (const AttachStep& step : kAttachSteps) {
    if (g.Call(GuestFn<u32()>{step.entry}) != 0) continue;
    if (step.failure_text == 0) return 0;
    g.Call(kSdkDebugPrint, step.failure_text);
  }
  return 1;
}

void OnFrame(Env& g) {
  g.Store<u32>(kFrameStartTime, Now(g));
  g.Store<u32>(kPhaseStartTime, Now(g));
  ShellUpdate(g, Guest<Shell>{kShellObject});
  g.Store<u32>(kUpdatePhaseTime, Now(g) - g.Load<u32>(kPhaseStartTime));
  g.Store<u32>(kPhaseStartTime, Now(g));
  RenderStep(g);
  const Shell s = TheShell(g);
  if (s.pad_manager() != 0) {
    const u32 held = g.Call(kPadManagerHeldButtons, u32{s.pad_manager()});
    if ((held & kExitButtons) == kExitButtons) {
      const u32 total = g.Load<u32>(kExitHeldTime) + (s.frame_time() - s.previous_frame_time());
      g.Store<u32>(kExitHeldTime, total);
      if (total > kExitHoldMs) {
        g.Store<u32>(kExitHeldTime, 0);
        g.Call(kXLaunchNewImage, kExitImagePath, 0u);
      }
    } else {
      g.Store<u32>(kExitHeldTime, 0);
    }
  }
  g.Store<u32>(kRenderPhaseTime, Now(g) - g.Load<u32>(kPhaseStartTime));
  g.Store<u32>(kFrameDuration, Now(g) - g.Load<u32>(kFrameStartTime));
}

void RenderStep(Env& g) {
  ShellRender(g, Guest<Shell>{kShellObject});
}

u32 OnCameraSize(Env& g, Guest<CameraRectangle> rectangle) {
  const CameraRectangle r = g[rectangle];
  const u32 scene = TheShell(g).scene();
  if (scene != 0) {
    const u32 holder = g.Load<u32>(scene + kSceneCameraHolder);
    if (holder != 0) g.Call(kCameraSetRasterSize, holder, u32{r.width()}, u32{r.height()});
  }
  g.Call(kFrontEndCameraSize, g.Load<u32>(kFrontEndCameraWord), u32{r.width()}, u32{r.height()});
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
