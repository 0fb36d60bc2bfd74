#include "game/shell/paths.h"

#include <initializer_list>

#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

// The members of the shell object the builders use.
struct ShellPaths : GuestRecord<552> {
  auto level_index() const { return Field<u32, 24>(); }
  auto base_folder() const { return Field<u8[256], 40>(); }
  auto path_buffer() const { return Field<u8[256], 296>(); }
};

constexpr u32 kLevelNameSize = 40;

u32 LevelName(Env& g, u32 table, u32 shell) {
  return table + kLevelNameSize * g[Guest<ShellPaths>{shell}].level_index();
}

u32 Join(Env& g, u32 shell, std::initializer_list<u32> pieces) {
  const ShellPaths s = g[Guest<ShellPaths>{shell}];
  const u32 buffer = s.path_buffer().Address();
  GuestStrcpy(g, buffer, s.base_folder().Address());
  for (const u32 piece : pieces) GuestStrcat(g, buffer, piece);
  return buffer;
}

}  // namespace

u32 PathJoinBase(Env& g, u32 shell) {
  return Join(g, shell, {kCommonFolderPrefix});
}
u32 PathJoinAlt(Env& g, u32 shell) {
  return Join(g, shell, {kAltFolderPrefix});
}
u32 PathJoinChoice(Env& g, u32 shell) {
  return Join(g, shell,
              {kLevelDataPrefix, LevelName(g, kLevelFolderNames, shell), kLevelFolderSuffix});
}
u32 PathJoinLevelFile(Env& g, u32 shell) {
  return Join(g, shell, {kLevelDataPrefix, LevelName(g, kLevelFileNames, shell)});
}
u32 PathJoinLevelDir(Env& g, u32 shell) {
  return Join(g, shell, {kLevelDataPrefix, LevelName(g, kLevelFolderNames, shell)});
}

void ShellCopyBaseFolder(Env& g, u32 shell) {
  GuestStrcpy(g, g[Guest<ShellPaths>{shell}].base_folder().Address(), kBaseFolderText);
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
