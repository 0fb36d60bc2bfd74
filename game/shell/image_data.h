#pragma once
// The values of the game image that the code of game/shell/ is the first to read, by role,
// at the addresses the image has them, read in place at each use. Those shared with other
// folders are in game/common/image_data.h.

#include "game/common/image_data.h"

namespace qv::game {

// The game's application record (game/shell/app_state.h views it).
struct AppState;
inline constexpr Guest<AppState> kAppState{0x34EFC0};

// The debug menu's state that other files read too (game/shell/debug_menu.h names the rest;
// the mode is in game/common/image_data.h).
inline constexpr u32 kDebugMenuDimFont = 0x2CF944;
inline constexpr u32 kDebugMenuHighlightFont = 0x2CF948;
inline constexpr u32 kDebugMenuLineFont = 0x2CF94C;
inline constexpr u32 kDebugMenuNormalFont = 0x2CF950;
inline constexpr u32 kDebugMenuCurrent = 0x2CF954;
inline constexpr u32 kDebugMenuHead = 0x2CF958;
inline constexpr u32 kDebugMenuStepStart = 0x2CF95C;
inline constexpr u32 kDebugMenuBackground = 0x2CF960;
inline constexpr u32 kDebugMenuWidest = 0x2CF970;
inline constexpr u32 kDebugMenuCount = 0x2CF978;
inline constexpr u32 kDebugMenuPageRows = 0x2CF980;
inline constexpr u32 kDebugMenuFirstLine = 0x2CF988;
inline constexpr u32 kDebugMenuEmptyText = 0x330AD0;
inline constexpr u32 kDebugMenuCurrentRow = 0x330CD8;

}  // namespace qv::game
