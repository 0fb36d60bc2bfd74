#include "game/common/patch_hooks.h"

#include <array>

namespace qv::game {
namespace {

std::array<PatchHook, static_cast<size_t>(PatchSite::kCount)> slots{};

}  // namespace

void SetPatchHook(PatchSite site, PatchHook hook) {
  slots[static_cast<size_t>(site)] = hook;
}

PatchHook GetPatchHook(PatchSite site) {
  return slots[static_cast<size_t>(site)];
}

bool RunReplacingHook(Env& g, PatchSite site) {
  const PatchHook hook = slots[static_cast<size_t>(site)];
  return hook != nullptr && hook(g, HookFrame(g));
}

void RunInsertingHook(Env& g, PatchSite site) {
  const PatchHook hook = slots[static_cast<size_t>(site)];
  if (hook == nullptr) return;
  while (hook(g, HookFrame(g))) {
  }
}

}  // namespace qv::game
