/*
 * Connects this game to the runtime: its frame-rate cap, its aspect correction and the hooks at
 * its patch sites. InstallGameHooks registers the callbacks; when the settings are applied,
 * ApplyFrameRateCap sets the cap and installs the projection hook, and a later setting change sets
 * only the cap again.
 */
#include "app/game/quillby.h"

#include "app/display.h"
#include "app/game/quillby_hooks.h"
#include "base/game/game_info.h"
#include "base/settings/settings.h"
#include "d3d/frame_hooks.h"
#include "game/common/patch_hooks.h"

namespace qv::quillby {

namespace {

void ApplyCap(int32_t cap) {
  // 60 and 30 are kept by the frame divider, with the general cap at 0; other values do the
  // reverse. A cap of 30 gives divider 2 and cap 0, a cap of 45 gives divider 0 and cap 45.
  d3d::FrameDivider.store(cap == 60 ? 1 : cap == 30 ? 2 : 0);
  settings::Get().frame_rate_cap = cap == 60 || cap == 30 ? 0 : cap;
}

}  // namespace

void ApplyFrameRateCap() {
  ApplyCap(fps_cap);
  InstallAspectHook();
}

void ReapplyFrameRateCap(settings::Entry*) {
  ApplyCap(fps_cap);
}

void RescaleAspect(float* matrix) {
  if (!app::WidescreenActive()) return;
  const float scale = 1.3333334f / app::GameAspect();
  // Scales elements 0, 4, 8 and 12. At 16:9 the factor is 0.75, which narrows a 4:3 projection to
  // fit the wider picture.
  for (int row = 0; row < 4; ++row) matrix[row * 4] *= scale;
}

void InstallGameHooks() {
  GameInfo& game = GameInfoForStartUp();
  game.settings_applied = &ApplyFrameRateCap;
  game.setting_changed = &ReapplyFrameRateCap;
  game::SetPatchHook(game::PatchSite::kScaleFrameTime, &Hook<ScaleFrameTime>);
  game::SetPatchHook(game::PatchSite::kScaledStepA, &Hook<ScaledStepA>);
  game::SetPatchHook(game::PatchSite::kScaledStepB, &Hook<ScaledStepB>);
  game::SetPatchHook(game::PatchSite::kScaledStepC, &Hook<ScaledStepC>);
  game::SetPatchHook(game::PatchSite::kSkipIntroMovie, &Hook<SkipIntroMovie>);
  game::SetPatchHook(game::PatchSite::kQuitLabel, &Hook<QuitLabel>);
  game::SetPatchHook(game::PatchSite::kQuitFromPause, &Hook<QuitFromPause>);
  game::SetPatchHook(game::PatchSite::kQuitFromMainMenu, &Hook<QuitFromMainMenu>);
  game::SetPatchHook(game::PatchSite::kForceTrue, &Hook<ForceTrue>);
  game::SetPatchHook(game::PatchSite::kOptionsMenuMoveRow, &Hook<ScreenAdjustNavigate>);
  game::SetPatchHook(game::PatchSite::kOptionsMenuConfirm, &Hook<OpenRecompMenu>);
  game::SetPatchHook(game::PatchSite::kCallGuestMember, &Hook<CallGuestMember>);
  game::SetPatchHook(game::PatchSite::kNoDriveContinue, &Hook<NoDriveContinue>);
}

void InstallAspectHook() {
  d3d::ProjectionHook.store(&RescaleAspect);
}

}  // namespace qv::quillby
