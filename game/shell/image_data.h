#pragma once
// The values of the game image that the code of game/shell/ is the first to read, by role,
// at the addresses the image has them, read in place at each use. Those shared with other
// folders are in game/common/image_data.h.

#include "game/common/image_data.h"

namespace qv::game {

// The game's application record (game/shell/app_state.h views it).
struct AppState;
inline constexpr Guest<AppState> kAppState{0x34EFC0};

// The debug menu's state (its mode is in game/common/image_data.h).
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
inline constexpr u32 kDebugMenuReady = 0x2CF940;
inline constexpr u32 kDebugMenuForeground = 0x2CF964;
inline constexpr u32 kDebugMenuHeld = 0x2CF968;
inline constexpr u32 kDebugMenuRows = 0x2CF97C;
inline constexpr u32 kDebugMenuLineCount = 0x2CF984;
inline constexpr u32 kDebugMenuLastInput = 0x2CF98C;
inline constexpr u32 kDebugMenuHoldStart = 0x2CF990;
inline constexpr u32 kDebugMenuLastRow = 0x2CF9C8;
inline constexpr u32 kDebugMenuSavedMode = 0x3309C8;
inline constexpr u32 kDebugMenuFirstRow = 0x330CDC;
inline constexpr u32 kDebugMenuDragging = 0x330CE0;
inline constexpr u32 kDebugMenuDashCount = 0x330CE4;
// The debug menu's drawing buffers, 256 bytes each, and the text page's line table.
inline constexpr u32 kDebugMenuLabelBuffer = 0x3308C8;
inline constexpr u32 kDebugMenuLineBuffer = 0x3309D0;
inline constexpr u32 kDebugMenuValueBuffer = 0x330AD8;
inline constexpr u32 kDebugMenuDashBuffer = 0x330BD8;
inline constexpr u32 kDebugMenuLines = 0x34F020;

// The device parameters the engine start fills, and the flag that makes the mode pick keep
// the current video mode (non-zero; its start value is the image's).
struct DeviceParameters;
inline constexpr Guest<DeviceParameters> kDeviceParameters{0x330DBC};
inline constexpr u32 kKeepCurrentModeFlag = 0x2CFC1C;

// The pads' state (game/shell/pads.h views it) and the read-by-name texture hook the game's
// hook displaced.
inline constexpr u32 kPadState = 0x331778;
inline constexpr u32 kSavedTextureReadHook = 0x331774;

// The texts the engine start prints when a module's attach fails: the visibility sets,
// keyframe animation, skins, morph sequences and delta targets (one text), random numbers,
// spline paths, material effects, patches, level of detail and billboards.
inline constexpr u32 kPvsAttachFailedText = 0x2B9AD0;
inline constexpr u32 kKeyframeAttachFailedText = 0x2B9A84;
inline constexpr u32 kSkinAttachFailedText = 0x2B9A40;
inline constexpr u32 kMorphAttachFailedText = 0x2B99FC;
inline constexpr u32 kRandomAttachFailedText = 0x2B99B4;
inline constexpr u32 kPrimitiveAttachFailedText = 0x2B996C;
inline constexpr u32 kMaterialEffectsAttachFailedText = 0x2B9928;
inline constexpr u32 kPatchAttachFailedText = 0x2B98E4;
inline constexpr u32 kLodAttachFailedText = 0x2B98A0;
inline constexpr u32 kBillboardAttachFailedText = 0x2B985C;

}  // namespace qv::game
