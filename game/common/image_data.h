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

// Shared helpers: float constants, lookup tables, jump tables and assertion texts.
// The shared float reader's answer, the cycled float's fallback, the absolute values'
// threshold.
inline constexpr Guest<f32> kSharedFloatConstant{0x2B9B30};
inline constexpr Guest<f32> kPairSumScale{0x2B97BC};
inline constexpr Guest<f32> kAxisCloseTolerance{0x2B9B4C};
inline constexpr Guest<f32> kSpanStep{0x2BA6FC};
inline constexpr Guest<f32> kSphereRadiusTolerance{0x2B7C60};
// The state float constant's five answers.
inline constexpr Guest<f32> kStateFloatNoRecord{0x2BEDB0};
inline constexpr Guest<f32> kStateFloatNotOne{0x2BEDAC};
inline constexpr Guest<f32> kStateFloatNoLink{0x2BEDA8};
inline constexpr Guest<f32> kStateFloatLinkSet{0x2BEDF8};
inline constexpr Guest<f32> kStateFloatLinkClear{0x2BB01C};
inline constexpr Guest<f64> kTargetWindowHalfWidth{0x2BB000};
// The wave's thresholds and offsets.
inline constexpr Guest<f32> kWaveRiseEnd{0x2BC600};
inline constexpr Guest<f32> kWaveRiseBase{0x2BD278};
inline constexpr Guest<f32> kWaveFallEnd{0x2BAD7C};
inline constexpr Guest<f32> kWaveFallOffset{0x2BD274};
// Jump tables: the flag groups' (12 words), the code groups' (7), the areas' ambient
// sound cases (31).
inline constexpr u32 kFlagGroupJumpTable = 0x10B6F2;
inline constexpr u32 kCodeGroupJumpTable = 0xD38BC;
inline constexpr u32 kAmbientAreaJumpTable = 0x1229A2;
// Key and value tables of the key mappings, the values by bit, the two byte tables and
// the cycled floats.
inline constexpr u32 kKeyTableA = 0x2BA278;
inline constexpr u32 kValueTableA = 0x2BA268;
inline constexpr u32 kKeyTableB = 0x2BA218;
inline constexpr u32 kValueTableB = 0x2D1C14;
inline constexpr u32 kKeyTableC = 0x2BA228;
inline constexpr u32 kValueTableC = 0x2D1C28;
inline constexpr u32 kKeyTableD = 0x2BA268;
inline constexpr u32 kValueTableD = 0x2D1C68;
inline constexpr u32 kValuesByBit = 0x2D2230;
inline constexpr u32 kByteTableFirst = 0x2CF9E8;
inline constexpr u32 kByteTableSecond = 0x2CFAE8;
inline constexpr u32 kCycledFloats = 0x2DD420;
// The vector helpers' assertions: the file text, the line-base words, the expressions.
inline constexpr u32 kVectorHelpersFile = 0x2B9748;
inline constexpr u32 kBoxCentreLineBase = 0x2CF224;
inline constexpr u32 kThreePointersLineBase = 0x2CF220;
inline constexpr u32 kVec3LengthLineBase = 0x2CF21C;
inline constexpr u32 kBoxCentreBoxText = 0x2B97C8;
inline constexpr u32 kBoxCentreCentreText = 0x2B97C0;
inline constexpr u32 kThreePointersFirstText = 0x2B97AC;
inline constexpr u32 kThreePointersSecondText = 0x2B979C;
inline constexpr u32 kThreePointersThirdText = 0x2B978C;
inline constexpr u32 kVec3LengthText = 0x2B9740;

// The PACK archive layer: the text whose first character follows a mount name's stem to
// make its prefix, and the archive's open mode.
inline constexpr u32 kPackPrefixTail = 0x2C0C90;
inline constexpr u32 kPackOpenMode = 0x2C0C8C;

// The game pad layer: the SDK's gamepad device type record, and the stick conversion's
// centre value, scale, dead-zone limit (f64) and the value of a centred axis.
inline constexpr u32 kGamepadDeviceType = 0x2A98F4;
inline constexpr u32 kStickCentre = 0x2B97BC;
inline constexpr u32 kStickScale = 0x2B9D3C;
inline constexpr u32 kStickDeadZone = 0x2B9D30;
inline constexpr u32 kStickCentred = 0x2B9B30;

}  // namespace qv::game
