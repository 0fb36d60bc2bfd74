/*
 * Sets, reads and runs the hooks in one shared array indexed by the site's value, with no bounds
 * check.
 */
#include "game/common/patch_hooks.h"

namespace qv::game {

using detail::g_patch_slots;

void SetPatchHook(PatchSite site, PatchHook hook) {
  g_patch_slots[static_cast<size_t>(site)] = hook;
}

PatchHook GetPatchHook(PatchSite site) {
  return g_patch_slots[static_cast<size_t>(site)];
}

void RunInsertingHook(Env& g, PatchSite site) {
  const PatchHook hook = g_patch_slots[static_cast<size_t>(site)];
  if (hook == nullptr) return;
  // Each pass builds a new HookFrame.
  while (hook(g, HookFrame(g))) {
  }
}

}  // namespace qv::game
