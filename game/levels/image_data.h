#pragma once
// The values of the game image that the code of game/levels/ is the first to read, by role,
// at the addresses the image has them, read in place at each use. Those that a lower folder reads
// too are in that folder's (most in game/common/image_data.h).

#include "game/audio/sound_set.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"

namespace qv::game {

// The world record's virtual table (the ribbon's is kRibbonVtable).
inline constexpr Guest<Vtable> kWorldRecordVtable{0x2BC4E8};

// What the hub and the front end share: the word set when a level ends on the level results
// screen, the world the world select screen opens on, and the eight worlds' anchors in the hub,
// the location pairs the player is placed at (game/levels/hub_level.h's HubLocationPair).
inline constexpr Guest<u32> kLevelEnded{0x3352B8};
inline constexpr Guest<u8> kSelectedWorld{0x3352BC};
inline constexpr u32 kWorldAnchors = 0x2D63B8;

// The frame's timing words: the nine manager steps in their order, then the level's update.
inline constexpr u32 kManagerStepTimes = 0x33A4B8;
inline constexpr Guest<u32> kLevelUpdateTime{0x33A4E0};

// The level run's frame profile words, the milliseconds of the last frame's groups: the
// camera checks with the view link, view geometry and object table; the world; the child
// list; the frame hooks; the level objects; the shadow's render; the camera's update with
// the panels; the present; the shadow's update.
inline constexpr Guest<u32> kProfileViewGroup{0x33A43C};
inline constexpr Guest<u32> kProfileWorld{0x33A438};
inline constexpr Guest<u32> kProfileChildList{0x33A440};
inline constexpr Guest<u32> kProfileFrameHooks{0x33A450};
inline constexpr Guest<u32> kProfileLevelObjects{0x33A444};
inline constexpr Guest<u32> kProfileShadowRender{0x33A448};
inline constexpr Guest<u32> kProfileCameraUpdate{0x33A44C};
inline constexpr Guest<u32> kProfilePresent{0x33A434};
inline constexpr Guest<u32> kProfileShadowUpdate{0x33A4DC};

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

// The lane levels' record (game/records/level_record.h): its twelve sound handle records
// (four by mode, 36 bytes each) and the moving sound's, the word that tells their sounds are
// loaded, and the names they load.
inline constexpr u32 kLevelSoundRecords = 0x335988;
inline constexpr Guest<SoundSet> kLevelMovingSound{0x335960};
inline constexpr Guest<u32> kLevelSoundsLoaded{0x335C4C};
inline constexpr u32 kLevelSoundName = 0x2BC344;
inline constexpr u32 kLevelMovingSoundName = 0x2BC338;
// Its per-mode constants (56-byte records, LevelModeConstants), the display's starting
// positions by mode (three floats each; the y is the mode's height), the one of stage 11,
// and the launch targets (five points by launch).
inline constexpr u32 kLevelModeConstants = 0x2BBAF0;
inline constexpr u32 kDisplayStartPositions = 0x2BBB98;
inline constexpr u32 kStageElevenPosition = 0x2BBBBC;
inline constexpr u32 kLaunchTargets = 0x2BBCA0;
// The patrol's rectangles by mode: the low and the high corner (three floats each).
inline constexpr u32 kPatrolLowCorners = 0x2BBBC8;
inline constexpr u32 kPatrolHighCorners = 0x2BBBEC;
// How far below the display the moving level object is set when a mode advances.
inline constexpr Guest<f32> kMoverLowering{0x2BC368};
// Bounds of the forbidden boxes of modes 1 and 2 that no other routine reads.
inline constexpr Guest<f32> kForbiddenBound1{0x2BC3C8};
inline constexpr Guest<f32> kForbiddenBound2{0x2BC3CC};
inline constexpr Guest<f32> kForbiddenBound3{0x2BC3D0};
inline constexpr Guest<f32> kForbiddenBound4{0x2BC3D4};
inline constexpr Guest<f32> kForbiddenBound5{0x2BC3D8};
inline constexpr Guest<f32> kForbiddenBound6{0x2BC3DC};
inline constexpr Guest<f32> kForbiddenBound7{0x2BC3E0};
inline constexpr Guest<f32> kForbiddenBound8{0x2BBA3C};
// The jump tables of the display slot switch, the patrol move and the patrol turn.
inline constexpr u32 kDisplaySlotTable = 0xB123B;
inline constexpr u32 kPatrolMoveTable = 0xB0BF9;
inline constexpr u32 kPatrolTurnTable = 0xB6350;
// The box hit test: the image's table of the twelve triangles of a box's surface (three u16
// corner numbers a row, read in place, unlike the host tables of game/common/box_corners.h),
// and its assertion's texts, source name and line-base word.
inline constexpr u32 kBoxSurfaceTriangleTable = 0x2D7188;
inline constexpr u32 kBoxOneAssertText = 0x2BC37C;
inline constexpr u32 kBoxTwoAssertText = 0x2BC374;
inline constexpr u32 kBoxAssertFile = 0x2BC384;
inline constexpr u32 kBoxAssertLine = 0x2D723C;
// The divisor that turns clock milliseconds into speed units, which the 2-D layer of
// game/options/ reads as the texel scale of sprite placement.
inline constexpr Guest<f32> kAtlasScale{0x2BC364};

// The lane levels' sequences: the look table (three part values by lane, by look index), the
// four points of each mode (three floats each, 48 bytes by mode), the group arrays of the
// four rings (20-byte groups), the lowering of the finale's target and the camera
// sequence's jump table.
inline constexpr u32 kLaneLooks = 0x2BBD54;
inline constexpr u32 kLanePoints = 0x2BBC10;
inline constexpr u32 kLaneRingGroups0 = 0x2BBD88;
inline constexpr u32 kLaneRingGroups1 = 0x2BBEA0;
inline constexpr u32 kLaneRingGroups2 = 0x2BBF90;
inline constexpr u32 kLaneRingGroups3 = 0x2BC080;
// One float of the image read as the finale target's lowering, the angle-slot level's spawn
// height and the name entry keyboard's column factor.
inline constexpr Guest<f32> kFinaleTargetLowering{0x2BC370};
inline constexpr u32 kCameraSequenceTable = 0xB2390;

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
inline constexpr Guest<f32> kPanelOriginY{0x33501C};
inline constexpr Guest<f32> kPanelTextSize{0x33933C};
inline constexpr Guest<f32> kPanelRowTextY{0x2BBA94};
inline constexpr Guest<f32> kPanelRowDrawableY{0x2BBA98};
inline constexpr Guest<f32> kPanelRowStep{0x2BBA9C};
inline constexpr Guest<f32> kPanelFrameY{0x2BBAA0};
inline constexpr Guest<f32> kPanelTitleX{0x2BBAA4};
inline constexpr Guest<f32> kPanelTitleScale{0x2BBAA8};
inline constexpr Guest<f32> kPanelBackdropScale{0x2BBAAC};

// The hub level: its tables of location pairs (eight marker zones, 31 stage gates, 31
// record stands), the intro timer (ms, parked at 6000), the world whose contents were last
// entered (255 none), the gate code (255 armed; the byte before kSelectedEntry, the panel's
// stage code, so that one 16-bit store sets both), the stand that opened the panel, the
// zone the player is in, whether the player stands in it and whether its entry was
// handled, the panel's slide timer, step (0 to 5) and stale texts flag; the intro prompt's
// title, the formats of a best time and of its count, the picture's cell width, the panel's
// base position, the box's offset below it (a double) and the heading's upper bound (its
// lower bound is kForbiddenBound8).
inline constexpr u32 kHubZonePairs = 0x2D6418;
inline constexpr u32 kHubGatePairs = 0x2D6458;
inline constexpr u32 kHubStandPairs = 0x2D6550;
inline constexpr Guest<u32> kHubIntroTimer{0x335020};
inline constexpr Guest<u8> kHubAppliedWorld{0x2D63B4};
inline constexpr Guest<u8> kHubGateCode{0x2D63B5};
inline constexpr Guest<u8> kHubPanelStand{0x2D63B7};
inline constexpr Guest<u8> kHubZone{0x2D67D0};
inline constexpr Guest<u32> kHubInZone{0x3352C4};
inline constexpr Guest<u32> kHubZoneMarked{0x3352C8};
inline constexpr Guest<s32> kHubPanelTimer{0x3352CC};
inline constexpr Guest<u8> kHubPanelStep{0x3352D0};
inline constexpr Guest<u8> kHubPanelTextsStale{0x3351B0};
inline constexpr u32 kHubPromptTitle = 0x2BBA70;
inline constexpr u32 kHubTimeFormat = 0x2BBA64;
inline constexpr u32 kHubCountFormat = 0x2BBA5C;
// A picture sheet's column width: the hub's picture cell and the device screen's columns.
inline constexpr Guest<f32> kPictureColumnWidth{0x2BBA58};
inline constexpr Guest<f32> kHubPanelBase{0x2BBA54};
inline constexpr Guest<f64> kHubBoxOffset{0x2BBA48};
inline constexpr Guest<f32> kHubHeadingUpper{0x2BBA40};

// The marker id pairs of the selection screen's item flags (the progress record's stage
// flags, 2 to 30), item 7's pair and the items' own marker ids.
inline constexpr u32 kMarkerPairs = 0x2D6648;
inline constexpr u32 kLastItemMarkerA = 0x2D6728;
inline constexpr u32 kLastItemMarkerB = 0x2D672C;
inline constexpr u32 kItemMarkerIds = 0x2D63F8;
// The item to handler tables of the two marker routines.
inline constexpr u32 kMarkSelectedTable = 0xAAE0A;
inline constexpr u32 kMarkDeselectedTable = 0xAAFF4;

// The angle-slot level: the word set once the group challenge's closing sequence has added its
// camera event (cleared at construction), the lowering of the slots' start
// height (also the z of the camera's fixed targets), the floor box's colour word, the
// actor's drop height, the chains' spawn latch, the upper end of the second spawn band and
// the turn of a spawned object, the stations' blink counter, the fall height and the body's
// rise of the stations, the plate's travel, the level height's rest value, the low end of
// the start angle's band and the stage's scale of the slots' linked value, the reference
// angles the image has only here, and the jump tables of the update, the station, phase
// and plate machines.
inline constexpr Guest<u32> kChallengeViewFlag{0x335E20};
inline constexpr Guest<f32> kAngleSlotDrop{0x2BC400};
inline constexpr Guest<u32> kAngleSlotFloorColour{0x2BC3F8};
inline constexpr Guest<f32> kAngleSlotDropHeight{0x2BC4D4};
inline constexpr Guest<u32> kAngleSlotChainLatch{0x2D7654};
inline constexpr Guest<f32> kAngleSlotSpawnTurn{0x2BC408};
inline constexpr Guest<s32> kAngleSlotBlinkCounter{0x335F28};
inline constexpr Guest<f32> kAngleSlotFallHeight{0x2BC4CC};
inline constexpr Guest<f32> kAngleSlotBodyRise{0x2BC4D0};
inline constexpr Guest<f64> kAngleSlotPlateTravel{0x2BC4C0};
inline constexpr Guest<f32> kAngleSlotLevelRest{0x2BC474};
inline constexpr Guest<f64> kAngleSlotBandLow{0x2BC468};
inline constexpr Guest<f64> kAngleSlotStageScale{0x2BC458};
inline constexpr Guest<f32> kAngleSlotReference2{0x2BC450};
inline constexpr Guest<f32> kAngleSlotReference4{0x2BC44C};
inline constexpr Guest<f64> kAngleSlotReference5{0x2BC440};
inline constexpr Guest<f64> kAngleSlotReference6{0x2BC430};
inline constexpr Guest<f64> kAngleSlotReference7{0x2BC420};
inline constexpr Guest<f64> kAngleSlotReference8{0x2BC410};
inline constexpr u32 kAngleSlotStateTable = 0xC1209;
inline constexpr u32 kStationStateTable = 0xC0A85;
inline constexpr u32 kStationPhaseTable = 0xC0A95;
inline constexpr u32 kPlateStateTable = 0xC0AAD;

// The group challenge's frame step: its table of branch labels, the base of pattern A's wave
// speed, the scale of pattern B's, the spin-down's factor, the extent past which a member's
// channel-2 clip is replayed, the base of the start delay's speed, the rising sequence's
// offset on the centre's height and the centre's height above which the items rise.
inline constexpr u32 kGroupChallengeBranchTable = 0xBF205;
inline constexpr Guest<f64> kGroupPatternASpeedBase{0x2BC4B0};
inline constexpr Guest<f64> kGroupPatternBSpeedScale{0x2BC4A0};
inline constexpr Guest<f64> kGroupSpinDownFactor{0x2BC490};
inline constexpr Guest<f32> kGroupReplayExtent{0x2BC49C};
inline constexpr Guest<f64> kGroupStartSpeedBase{0x2BC480};
inline constexpr Guest<f32> kGroupRiseOffset{0x2BC47C};
inline constexpr Guest<f32> kGroupItemRiseHeight{0x2BC478};

// The stage actor (game/levels/stage_actor.h): the camera sway its entry steps move, the
// largest sway and the sway step while it rises, the word set once the first active frame
// has run, and the jump tables of its entry and active states.
inline constexpr Guest<f32> kStageActorSway{0x335B40};
inline constexpr Guest<u32> kStageActorActiveStarted{0x335B44};
inline constexpr u32 kEntryStepTable = 0xAF1CF;
inline constexpr u32 kActiveStepTable = 0xAF1AB;
// The word set once its entry shot has started the fade (cleared with the sway in one
// eight-byte store), the zoom target of that shot, and the jump table of its sequence.
inline constexpr Guest<u32> kStageActorShotStarted{0x335B3C};
inline constexpr Guest<f32> kEntryShotZoom{0x2BC36C};
inline constexpr u32 kSequenceTable = 0xB25C6;
inline constexpr Guest<f32> kStageActorSwayLimit{0x2BC358};
inline constexpr Guest<f32> kStageActorRiseSway{0x2BC350};
// The jump tables of its shots' states and of the random step's directions by code, the
// one of an even draw and the one of an odd draw.
inline constexpr u32 kShotStateTable = 0xB2C59;
inline constexpr u32 kEvenDrawOffsetTable = 0xB2F77;
inline constexpr u32 kOddDrawOffsetTable = 0xB2F87;

}  // namespace qv::game
