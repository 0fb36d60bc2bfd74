/*
 * Lets a hook overrule a failed drive call.
 */
#include "tests/game_start/drive_call_site.h"

#include "game/common/patch_hooks.h"

namespace qv::game_start {

bool GoesOnAfterDriveCall(Env& g, u32 eax) {
  // As s32, 0xC000000E is negative, so the slot is asked.
  return static_cast<s32>(eax) >= 0 || game::RunReplacingHook(g, game::PatchSite::kNoDriveContinue);
}

}  // namespace qv::game_start
