#pragma once
// The values of the game image that game code uses, by role, at the addresses the image
// has them. They are read in place at each use (or, for a table's address, stored as it
// is); the program writes none of the image's values. The engine's own are in
// engine/core/image_data.h.

#include "runtime/guest_types.h"
#include "runtime/guest_view.h"

namespace qv::game {

// A class's table of virtual operations in the image's read-only data; its slots are the
// image's and are read where a virtual call is made.
struct Vtable;

// The virtual tables the trivial constructors and destructors store at +0.
inline constexpr Guest<Vtable> kComponentRefBaseVtable{0x2BBA28};
inline constexpr Guest<Vtable> kObjectTableRecordAVtable{0x2BA818};
inline constexpr Guest<Vtable> kObjectTableRecordBVtable{0x2BA830};
inline constexpr Guest<Vtable> kResourceNodeVtable{0x2BA7E4};
inline constexpr Guest<Vtable> kEmptyInterfaceVtable{0x2BA708};
inline constexpr Guest<Vtable> kEntryListVtable{0x2BB060};
inline constexpr Guest<Vtable> kLightListVtable{0x2BB044};
inline constexpr Guest<Vtable> kIdAllocatorVtable{0x2BA5C0};
inline constexpr Guest<Vtable> kLevelObjectManagerVtable{0x2BADD0};
inline constexpr Guest<Vtable> kCrystalVtable{0x2BAC60};

// The event selection of the shell's dispatcher: a byte by event code (0 to 18, and 1 to 28
// by code - 1) picks a word of the handler tables, eight and ten words.
inline constexpr u32 kGameEventSelect = 0x19420;
inline constexpr u32 kGameEventHandlers = 0x19400;
inline constexpr u32 kPlatformEventSelect = 0x1E447;
inline constexpr u32 kPlatformEventHandlers = 0x1E41F;

// The data-folder prefix that game-relative names get in front.
inline constexpr u32 kDataFolderPrefix = 0x2D0E00;
// The shell's base folder and the pieces its path builders join after it.
inline constexpr u32 kBaseFolderText = 0x2B973C;
inline constexpr u32 kLevelDataPrefix = 0x2B970C;
inline constexpr u32 kAltFolderPrefix = 0x2B9714;
inline constexpr u32 kLevelFolderSuffix = 0x2B9720;
inline constexpr u32 kCommonFolderPrefix = 0x2B972C;
// The level names by level index, 40-byte texts: the level files and the level folders.
inline constexpr u32 kLevelFileNames = 0x2B82A8;
inline constexpr u32 kLevelFolderNames = 0x2B7C68;

// The image readers' extension texts and the command-line option that drops the current
// video mode.
inline constexpr u32 kBmpExtension = 0x2B9BF4;
inline constexpr u32 kPngExtension = 0x2B9BF0;
inline constexpr u32 kModeOptionText = 0x2B9BF8;

// The shell object and what it owns: its virtual tables, the level tables by level index
// (file suffixes, texture-dictionary selections), the scene's load text, the switch of the
// scene's clock and step, the texture-dictionary rows and the texts of the dictionary list,
// the world holder's switch and fatal texts, the state block's empty text.
inline constexpr u32 kShellObject = 0x32FE18;
inline constexpr u32 kShellVtable = 0x2B96E0;
inline constexpr u32 kPadManagerVtable = 0x2BE714;
inline constexpr u32 kTexDictTableVtable = 0x2B9FCC;
inline constexpr u32 kWorldHolderVtable = 0x2B9E68;
inline constexpr u32 kLevelFileSuffixes = 0x2B88E8;
inline constexpr u32 kLevelTexDicts = 0x2CF0F8;
inline constexpr u32 kSceneLoadText = 0x2B9700;
inline constexpr u32 kSceneUpdateSwitch = 0x2CF0F4;
inline constexpr u32 kImageEmptyText = 0x2B9352;
inline constexpr u32 kTexDictRows = 0x2D12B0;
inline constexpr u32 kTexDictListSuffix = 0x2BA008;
inline constexpr u32 kTexDictListMode = 0x2BA004;
inline constexpr u32 kTexDictListFormat = 0x2B9FD4;
inline constexpr u32 kTexDictListHeader = 0x2B9FD8;
inline constexpr u32 kGeometryListSwitch = 0x3319C8;
inline constexpr u32 kWorldCreateFailedText = 0x2B9E70;
inline constexpr u32 kWorldChunkMissingText = 0x2B9F70;
inline constexpr u32 kWorldReadFailedText = 0x2B9F24;
inline constexpr u32 kWorldErrorText = 0x2B9ED8;
inline constexpr u32 kWorldRenderFailedText = 0x2B9E9C;
// The front end's update timings the shell writes.
inline constexpr u32 kUpdateTimeInput = 0x33A494;
inline constexpr u32 kUpdateTimeScene = 0x33A498;
inline constexpr u32 kUpdateTimeGameRecord = 0x33A49C;

// The game's event handlers: the start-up failure texts, the debug font's colour words and
// raster, the debug menu's first entry, the exit combination's held time and image, the
// frame timings and the texts of failed plug-in attachments.
inline constexpr u32 kEngineStartFailedText = 0x2B9834;
inline constexpr u32 kFontFailedText = 0x2B9810;
inline constexpr u32 kDebugMenuFailedText = 0x2B97F0;
inline constexpr u32 kDebugToggle = 0x32FE00;
inline constexpr u32 kDebugFontBackground = 0x32FE0C;
inline constexpr u32 kDebugFontRaster = 0x32FE10;
inline constexpr u32 kExitHeldTime = 0x32FE14;
inline constexpr u32 kDebugFontForeground = 0x2CF3FC;
inline constexpr u32 kDebugToggleLabel = 0x2CF400;
inline constexpr u32 kExitImagePath = 0x2B9B14;
inline constexpr u32 kFrameStartTime = 0x33A430;
inline constexpr u32 kPhaseStartTime = 0x33A42C;
inline constexpr u32 kUpdatePhaseTime = 0x33A410;
inline constexpr u32 kRenderPhaseTime = 0x33A40C;
inline constexpr u32 kFrameTime = 0x33A408;
inline constexpr u32 kFrontEndCameraWord = 0x338B10;

}  // namespace qv::game
