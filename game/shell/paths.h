#pragma once
// The shell's path builders: the base folder and fixed texts of the image (and, for the
// level-specific ones, the loaded level's names) joined in the shell's one 256-byte path
// buffer, which each answers and the next overwrites.

#include "game/shell/shell.h"
#include "runtime/guest.h"

namespace qv::game {

u32 PathJoinBase(Env& g, Guest<Shell> shell);    // the common folder
u32 PathJoinAlt(Env& g, Guest<Shell> shell);     // the alternative folder
u32 PathJoinChoice(Env& g, Guest<Shell> shell);  // the level's folder
u32 PathJoinLevelFile(Env& g,
                      Guest<Shell> shell);  // the level's file, its suffix left to the caller
u32 PathJoinLevelDir(Env& g, Guest<Shell> shell);
// The base folder set from the image's text, at construction.
void ShellCopyBaseFolder(Env& g, Guest<Shell> shell);

}  // namespace qv::game
