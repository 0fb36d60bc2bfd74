#pragma once
// The shell's switches the in-game menu reads and writes from below the shell: the exit
// code its quit buttons store, the texture-packs-off switch and the colour-look mirror of
// the hot keys, and whether the renderer had to fall back to Vulkan. The shell points the
// slots at its own at start-up; until then (and in the menu's tests) they point at values
// of this file and no fallback happened.

#include <atomic>
#include <cstdint>

namespace qv::hooks {

struct MenuShell {
  std::atomic<int32_t>* exit_code = nullptr;
  std::atomic<bool>* texture_packs_off = nullptr;
  std::atomic<int32_t>* colour_look = nullptr;
  bool (*renderer_fallback)() = nullptr;
};

// Set once at start-up, before the window and the present run; a null member keeps the
// default.
void SetMenuShell(const MenuShell& shell);
const MenuShell& GetMenuShell();

}  // namespace qv::hooks
