#pragma once
// The values of the game image that the code of game/levels/ is the first to read, by role,
// at the addresses the image has them, read in place at each use. Those shared with other
// folders are in game/common/image_data.h.

#include "game/common/image_data.h"
#include "game/machines/image_data.h"

namespace qv::game {

// The world record's virtual table and the ribbon's.
inline constexpr Guest<Vtable> kWorldRecordVtable{0x2BC4E8};
inline constexpr Guest<Vtable> kRibbonVtable{0x2BED8C};

// The frame's timing words: the nine manager steps in their order, then the level's update.
inline constexpr u32 kManagerStepTimes = 0x33A4B8;
inline constexpr Guest<u32> kLevelUpdateTime{0x33A4E0};

// The level run's frame profile words, the milliseconds of the last frame's groups: the
// camera checks with the view link, view geometry and object table; the world; the child
// list; the frame hooks; the level objects; the shadow's update; the camera's update with
// the panels; the present; the shadow's render.
inline constexpr Guest<u32> kProfileViewGroup{0x33A43C};
inline constexpr Guest<u32> kProfileWorld{0x33A438};
inline constexpr Guest<u32> kProfileChildList{0x33A440};
inline constexpr Guest<u32> kProfileFrameHooks{0x33A450};
inline constexpr Guest<u32> kProfileLevelObjects{0x33A444};
inline constexpr Guest<u32> kProfileShadowUpdate{0x33A448};
inline constexpr Guest<u32> kProfileCameraUpdate{0x33A44C};
inline constexpr Guest<u32> kProfilePresent{0x33A434};
inline constexpr Guest<u32> kProfileShadowRender{0x33A4DC};

// The level dispatchers' byte tables (a byte by level - 1) over their handler tables.
inline constexpr u32 kLevelCreateBytes = 0xAD0BA;
inline constexpr u32 kLevelCreateTable = 0xAD082;
inline constexpr u32 kLevelStartBytes = 0xAD28B;
inline constexpr u32 kLevelStartTable = 0xAD247;
inline constexpr u32 kLevelUpdateBytes = 0xAD506;
inline constexpr u32 kLevelUpdateTable = 0xAD4BE;
inline constexpr u32 kLevelDrawBytes = 0xAD6E8;
inline constexpr u32 kLevelDrawTable = 0xAD6AC;
inline constexpr u32 kLevelEndBytes = 0xAD8C8;
inline constexpr u32 kLevelEndTable = 0xAD88C;

// The level routines' words: the front-end object and the two words cleared before it is
// made again, the start flag the actor's facing step waits for, and the update latch of the
// level whose update handler is inline.
inline constexpr Guest<u32> kFrontEndObjectPointer{0x3352C0};
inline constexpr Guest<u64> kFrontEndPendingPair{0x335024};
inline constexpr Guest<u32> kFrontEndPendingWord{0x335018};
inline constexpr Guest<u32> kFaceMoveStartFlag{0x335B38};
inline constexpr Guest<u32> kInlineUpdateLatch{0x3356B8};

// The selected-entry panel: the switch of its second part, the widget drawn behind it and
// the record reset after, the font record whose +128 is the base scale, the three drawables,
// the selected entry, the two name tables, the panel kind, the three table rows (a text at
// +0 and one at +64 in each), the text drawn in the table, the panel's origin and text
// size, and its layout floats.
inline constexpr Guest<u8> kPanelSwitch{0x3352BD};
inline constexpr u32 kPanelWidget = 0x3352D4;
inline constexpr u32 kPanelWidgetScale = 0x3352E8;
// The camera the 2-D drawing draws into (its float +128 the panel's base scale).
inline constexpr Guest<u32> kViewCamera{0x338B0C};
inline constexpr u32 kPanelBackdrop = 0x335478;
inline constexpr u32 kPanelRowLeft = 0x3353D8;
inline constexpr u32 kPanelRowRight = 0x335428;
inline constexpr Guest<s8> kSelectedEntry{0x2D63B6};
inline constexpr u32 kEntryGroupNames = 0x2D6730;
inline constexpr u32 kEntryPlaceNames = 0x2D67A8;
inline constexpr u32 kPanelRows = 0x335030;
inline constexpr u32 kPanelTableText = 0x33004D;
inline constexpr Guest<f32> kPanelOriginY{0x33501C};
inline constexpr Guest<f32> kPanelTextSize{0x33933C};
inline constexpr Guest<f32> kPanelRowTextY{0x2BBA94};
inline constexpr Guest<f32> kPanelRowDrawableY{0x2BBA98};
inline constexpr Guest<f32> kPanelRowStep{0x2BBA9C};
inline constexpr Guest<f32> kPanelFrameY{0x2BBAA0};
inline constexpr Guest<f32> kPanelTitleX{0x2BBAA4};
inline constexpr Guest<f32> kPanelTitleScale{0x2BBAA8};
inline constexpr Guest<f32> kPanelBackdropScale{0x2BBAAC};

// The selection screen's item flags (a word by flag, 2 to 30), the marker id pairs of the
// items' flags, item 7's pair and the items' own marker ids.
inline constexpr u32 kItemFlags = 0x330074;
inline constexpr u32 kMarkerPairs = 0x2D6648;
inline constexpr u32 kLastItemMarkerA = 0x2D6728;
inline constexpr u32 kLastItemMarkerB = 0x2D672C;
inline constexpr u32 kItemMarkerIds = 0x2D63F8;
// The item to handler tables of the two marker routines.
inline constexpr u32 kMarkSelectedTable = 0xAAE0A;
inline constexpr u32 kMarkDeselectedTable = 0xAAFF4;

}  // namespace qv::game
