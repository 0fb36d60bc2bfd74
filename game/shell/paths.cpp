/*
 * Builds folder and file paths by copying the shell's base folder into its path buffer and
 * appending pieces in order. ShellCopyBaseFolder must have filled the base folder first, since the
 * joins start from it.
 */
#include "game/shell/paths.h"

#include <initializer_list>

#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr u32 kLevelNameSize = 40;

// Names sit in fixed 40-byte entries, so index 2 starts 80 bytes in. The index is not checked and
// must lie within the table.
u32 LevelName(Env& g, u32 table, Guest<Shell> shell) {
  return table + kLevelNameSize * g[shell].level_index();
}

// The copy restarts the buffer, so nothing of the previous path remains. The result is the
// buffer's own address, not a fresh string.
u32 Join(Env& g, Guest<Shell> shell, std::initializer_list<u32> pieces) {
  const Shell s = g[shell];
  const u32 buffer = s.path_buffer().Address();
  GuestStrcpy(g, buffer, s.base_folder().Address());
  for (const u32 piece : pieces) GuestStrcat(g, buffer, piece);
  return buffer;
}

}  // namespace

u32 PathJoinBase(Env& g, Guest<Shell> shell) {
  return Join(g, shell, {kCommonFolderPrefix});
}
u32 PathJoinAlt(Env& g, Guest<Shell> shell) {
  return Join(g, shell, {kAltFolderPrefix});
}
u32 PathJoinChoice(Env& g, Guest<Shell> shell) {
  return Join(g, shell,
              {kLevelDataPrefix, LevelName(g, kLevelFolderNames, shell), kLevelFolderSuffix});
}
// Takes its name from the file table, unlike the two folder builders.
u32 PathJoinLevelFile(Env& g, Guest<Shell> shell) {
  return Join(g, shell, {kLevelDataPrefix, LevelName(g, kLevelFileNames, shell)});
}
u32 PathJoinLevelDir(Env& g, Guest<Shell> shell) {
  return Join(g, shell, {kLevelDataPrefix, LevelName(g, kLevelFolderNames, shell)});
}

void ShellCopyBaseFolder(Env& g, Guest<Shell> shell) {
  GuestStrcpy(g, g[shell].base_folder().Address(), kBaseFolderText);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::PathJoinBase),
    QV_SYMBOL_ROW(Thiscall, game::PathJoinAlt),
    QV_SYMBOL_ROW(Thiscall, game::PathJoinChoice),
    QV_SYMBOL_ROW(Thiscall, game::PathJoinLevelFile),
    QV_SYMBOL_ROW(Thiscall, game::PathJoinLevelDir),
    QV_SYMBOL_ROW(Thiscall, game::ShellCopyBaseFolder),
};

}  // namespace
}  // namespace qv::game
