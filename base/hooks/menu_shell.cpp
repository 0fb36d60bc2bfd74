/*
 * Holds the table that links the in-game menu to the shell's switches, starting on local values so
 * that each pointer can be used at once.
 */
#include "base/hooks/menu_shell.h"

namespace qv::hooks {
namespace {

std::atomic<int32_t> g_exit_code{0};
std::atomic<bool> g_texture_packs_off{false};
std::atomic<int32_t> g_colour_look{0};

bool NoFallback() {
  return false;
}

MenuShell& Shell() {
  static MenuShell shell{&g_exit_code, &g_texture_packs_off, &g_colour_look, &NoFallback};
  return shell;
}

}  // namespace

void SetMenuShell(const MenuShell& shell) {
  // Merges into the current table: passing just exit_code redirects that slot and leaves the other
  // three as they were.
  MenuShell& current = Shell();
  if (shell.exit_code != nullptr) current.exit_code = shell.exit_code;
  if (shell.texture_packs_off != nullptr) current.texture_packs_off = shell.texture_packs_off;
  if (shell.colour_look != nullptr) current.colour_look = shell.colour_look;
  if (shell.renderer_fallback != nullptr) current.renderer_fallback = shell.renderer_fallback;
}

const MenuShell& GetMenuShell() {
  return Shell();
}

}  // namespace qv::hooks
