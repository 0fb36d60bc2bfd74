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

// The game objects (game/objects/): the classes' virtual tables, the kind texts of the
// resource files, the assertion texts of the handle lookup and its line-base word, the empty
// text the resource path starts from, the clip float of an object without a model, and the
// shell's scene-record pointer.
inline constexpr Guest<Vtable> kObjectVtable{0x2BA408};
inline constexpr Guest<Vtable> kElementBaseVtable{0x2BA054};
inline constexpr Guest<Vtable> kResourceVtable{0x2BA03C};
inline constexpr Guest<Vtable> kObjectListVtable{0x2BA5CC};
inline constexpr Guest<Vtable> kObjectListNodeVtable{0x2BA644};
inline constexpr u32 kKind2TextA = 0x2BA0C8;
inline constexpr u32 kKind2TextB = 0x2BA0C0;
inline constexpr u32 kKind16TextA = 0x2BA0B8;
inline constexpr u32 kKind16TextB = 0x2BA0B0;
inline constexpr u32 kHandleLookupAssertText = 0x2BAA88;
inline constexpr u32 kObjectTableFileText = 0x2BAA1C;
inline constexpr u32 kObjectTableLineBase = 0x2D2D34;
inline constexpr u32 kEmptyPathText = 0x2B9352;
inline constexpr u32 kNoModelClipFloat = 0x2B9B30;
inline constexpr u32 kScenePointer = 0x32FE3C;

}  // namespace qv::game
