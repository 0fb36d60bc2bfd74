#pragma once
// The values of the game image that the code of game/machines/ is the first to read, by role,
// at the addresses the image has them, read in place at each use. Those that a lower folder reads
// too are in that folder's (most in game/common/image_data.h).

#include "game/common/image_data.h"

namespace qv::game {

inline constexpr u32 kLevelMachineATable = 0x2BB868;
// The image's values the stages, the carrier and the slots read in place.
inline constexpr Guest<f64> kEntryLowXZ{0x2BB870};
inline constexpr Guest<f64> kEntryHighX{0x2BB740};
// Also the divisor of the carrier's linked value and a factor of a slot's restart time.
inline constexpr Guest<f64> kEntryHighY{0x2BB720};
inline constexpr Guest<f64> kRecoilRiseY{0x2BB910};
inline constexpr Guest<f64> kLaunchTimeBase{0x2BB900};
// The speed's growth per hit, also the lead of a launched slot's steering point.
inline constexpr Guest<f64> kHitSpeedStep{0x2BB730};
inline constexpr Guest<f32> kAboveLastSlot{0x2BB920};
inline constexpr Guest<f32> kPastAllSlots{0x2BB91C};
// The highest rise of a landing of path step B and of its step in action 1.
inline constexpr Guest<f32> kPathStepRise{0x2C03F0};
inline constexpr Guest<f64> kFocusNearSlot{0x2BB928};
inline constexpr Guest<f64> kRoamTimeScale{0x2BB938};
inline constexpr Guest<f64> kRestartTimeBase{0x2BB948};
inline constexpr u32 kLevelMachineBTable = 0x2BB974;
inline constexpr u32 kModeIndex = 0xA4143;
inline constexpr u32 kModeTable = 0xA413B;
inline constexpr u32 kCueTable = 0xA4373;
inline constexpr u32 kTransitionIndex = 0xA5789;
inline constexpr u32 kTransitionTable = 0xA5759;
inline constexpr u32 kSubStateTable = 0xA57EE;
inline constexpr u32 kVolleyTable = 0xA57FE;
inline constexpr u32 kTargetIndex = 0xA65FE;
inline constexpr u32 kTargetTable = 0xA65EE;
inline constexpr u32 kLaunchIndex = 0xA4A97;
inline constexpr u32 kLaunchTable = 0xA4A87;
inline constexpr u32 kHitTable = 0xA5C94;
inline constexpr u32 kTargetStateTable = 0xA8338;
inline constexpr u32 kZoneIndex = 0xA3D4D;
inline constexpr u32 kZoneTable = 0xA3D3D;
// The image's values (doubles unless typed otherwise).
inline constexpr Guest<f64> kPoseRiseBase{0x2BB980};
inline constexpr Guest<f64> kFocusDeepZ{0x2BB990};
inline constexpr Guest<f64> kStateRiseY{0x2BB9C0};
inline constexpr Guest<f64> kPairTimeFactor{0x2BB9B0};
inline constexpr Guest<f64> kPairTimeBase{0x2BB9A0};
inline constexpr Guest<f64> kArmTimeFactor{0x2BB9E0};
inline constexpr Guest<f64> kChaserLimit{0x2BB9D0};
inline constexpr Guest<f64> kRetreatStep{0x2BBA00};
inline constexpr Guest<f64> kRetreatNear{0x2BB9F0};
inline constexpr u32 kManagerVtable = 0x2BB7C4;
inline constexpr u32 kManagerSoundName1 = 0x2BB7B4;
inline constexpr u32 kManagerSoundName2 = 0x2BB7A8;
inline constexpr u32 kManagerSoundName3 = 0x2BB798;
// The mode bodies and the pair actions of the set-mode step.
inline constexpr u32 kManagerModeTable = 0x9AC43;
inline constexpr u32 kManagerPairIndex = 0x99F57;
inline constexpr u32 kManagerPairTable = 0x99F37;
// The opening's bodies, and the trigger places' index and jump tables.
inline constexpr u32 kManagerSequenceTable = 0x99709;
inline constexpr u32 kManagerTriggerIndex = 0x99721;
inline constexpr u32 kManagerTriggerTable = 0x99719;
// The zone of the choose body.
inline constexpr Guest<f64> kManagerZoneX0{0x2BB820};
inline constexpr Guest<f64> kManagerZoneZ0{0x2BB810};
inline constexpr Guest<f64> kManagerZoneZ1{0x2BB800};
// The opening: the body component's drop, the anchor's follow of the first object's clip.
inline constexpr Guest<f64> kManagerOpeningDrop{0x2BB7F0};
inline constexpr Guest<f64> kManagerAnchorDrop{0x2BB7E0};
inline constexpr Guest<f64> kManagerAnchorDropSpan{0x2BB7D0};
inline constexpr u32 kLevelPanelVtable = 0x2BB638;
inline constexpr u32 kLevelPanelLabels = 0x2BB668;
inline constexpr Guest<f32> kLevelDepthLimit{0x2BB6DC};
inline constexpr u32 kShuttleVtable = 0x2BB6E4;
inline constexpr u32 kShuttleStationSpots = 0x2BB628;
// The form trigger's rectangle.
inline constexpr Guest<f64> kShuttleTriggerX1{0x2BB780};
inline constexpr Guest<f64> kShuttleTriggerX2{0x2BB770};
inline constexpr Guest<f64> kShuttleTriggerZ1{0x2BB760};
inline constexpr Guest<f64> kShuttleTriggerZ2{0x2BB750};
inline constexpr Guest<f64> kShuttleTurnBehind{0x2BB700};
// The movers' rise per tick, top and bottom, zero, the snap distance and the speed divisor.
inline constexpr Guest<f64> kShuttleTop{0x2BB6F0};

// The image's id tables: child ids and linked values by bind index, the targets' child ids.
inline constexpr u32 kLevelMachineAChildIds = 0x2D591C;
inline constexpr u32 kLevelMachineALinkedValues = 0x2D5954;
inline constexpr u32 kLevelMachineATargetIds = 0x2D590C;
inline constexpr u32 kLevelMachineAEndIds = 0x2D598C;
inline constexpr u32 kLevelMachineAFocusIds = 0x2D58FC;
inline constexpr u32 kLevelMachineARestartIds = 0x2D59AC;
inline constexpr u32 kLevelMachineBFirstTargetIds = 0x2D5C44;
inline constexpr u32 kLevelMachineBSecondTargetIds = 0x2D5C54;
// The image's tables.
inline constexpr u32 kChildIds = 0x2D5C68;
inline constexpr u32 kLinkedValues = 0x2D5D60;
inline constexpr u32 kResetIds = 0x2D5E58;
inline constexpr u32 kArmIds = 0x2D5E78;
// The children of the stations and of the variant groups, slot k of group e at k × 4 + e.
inline constexpr u32 kManagerStationIds = 0x2D55D4;
inline constexpr u32 kManagerVariantIds = 0x2D5604;
// The children of the stations (three each) and of the movers, by id, and the spots the
// stations arm at.
inline constexpr u32 kShuttleStationIds = 0x2D51C8;
inline constexpr u32 kShuttleMoverIds = 0x2D51E0;
// The twelve triangles of a box, three 16-bit corner numbers each.
inline constexpr u32 kShuttleBoxTriangles = 0x2D52A0;

// The manager's patrol rectangle: its low x, low z and high z sides (f32; the high x side
// is kPatchWeight25). The manager's launchers: the jump table of their step bodies, the
// speed step and the trail distance (f64).
inline constexpr Guest<f32> kPatrolLowX{0x2BB850};
inline constexpr Guest<f32> kPatrolLowZ{0x2BB84C};
inline constexpr Guest<f32> kPatrolHighZ{0x2BB854};
inline constexpr u32 kLauncherStepTable = 0x9B86C;
inline constexpr Guest<f64> kLauncherSpeedStep{0x2BB830};
inline constexpr Guest<f64> kLauncherTrailDistance{0x2BB840};

// Where the actor stands. The motion code's words: the actor, and its address plus 32. The
// quad searches' answer when no point lies near enough, and their height threshold (f64);
// the action class table (a dword per action, the class in bits 0-2); the word set once the
// level code has posted the request that ends the run (the front end waits for it). Other
// thresholds are shared constants named elsewhere: kStateFloatNoRecord, kStateFloatNotOne and
// kStateFloatNoLink answer a missing child, attribute record and point; kGridPitchMargin is the
// probe offset, kPatchWeight10 the sample distance limit, kClockDivisor the curve parameter scale,
// kEntryHighY the quad pre-filter and kPvsPercentScale the obstacle radius, and the shell's mode
// word at 1 keeps the restart count.
inline constexpr u32 kMotionActor = 0x33AE48;
inline constexpr u32 kMotionActorPlus32 = 0x33AE4C;
inline constexpr Guest<f32> kQuadTooFar{0x2BEDF4};
inline constexpr Guest<f64> kQuadHeightThreshold{0x2BEDC8};
inline constexpr u32 kActionClassTable = 0x2DDCC0;
inline constexpr Guest<u32> kPlayRequestPending{0x336730};
// How the hub was entered: 1 after a Story Mode start, 2 after the world select (the
// front end writes it; loading sets the actor's counters and the panel picks its kind by
// it).
inline constexpr Guest<u8> kHubEntryMode{0x336620};
// The respawn's facing switch: the jump table by level - 2, the inner byte tables and the
// inner jump tables of its handlers.
inline constexpr u32 kFacingTable = 0x10A6B0;
inline constexpr u32 kFacingBytesA = 0x10A730;
inline constexpr u32 kFacingBytesB = 0x10A9B0;
inline constexpr u32 kFacingInner4 = 0x10A724;
inline constexpr u32 kFacingInner9 = 0x10A7E3;
inline constexpr u32 kFacingInner10 = 0x10A87F;
inline constexpr u32 kFacingInner11 = 0x10A8F5;
inline constexpr u32 kFacingInner15 = 0x10A9A4;
inline constexpr u32 kFacingInner21 = 0x10AA41;
inline constexpr u32 kFacingInner25 = 0x10AAE6;

// The pad rumble: the option word that turns it off (1; 16-bit, signed), the four 16-byte
// entries of the pad table (open flag, handle at +12) and the four 220-byte rumble records
// of the ports.
inline constexpr Guest<s16> kRumbleOption{0x33AB28};
inline constexpr u32 kPadTable = 0x34EF40;
inline constexpr u32 kPadRumbleRecords = 0x33A728;

// The actor's actions (their class words are kActionClassTable, bit 4 the timed mode): the
// float each hands its object, the factors of re-applied actions 0 and 38 (38's
// is kRenderStatesMode8First), the fallback jump tables of the shown, current and requested
// action, and the rumble choice of actions 39 to 52 (a byte table over a jump table).
inline constexpr u32 kActionFloats = 0x2BFF60;
inline constexpr Guest<f32> kActionZeroFactor{0x2BAD6C};
inline constexpr u32 kShownFallbackTable = 0x10BB5E;
inline constexpr u32 kCurrentFallbackTable = 0xFB2C1;
inline constexpr u32 kRequestedFallbackTable = 0xFB2DD;
inline constexpr u32 kActionRumbleBytes = 0xFB2B3;
inline constexpr u32 kActionRumbleTable = 0xFB2AB;

// The actor's life: its virtual table and its motion record's, the object and entry names
// of the 53 actions (40 bytes each), the action lists loaded for every level and by level
// group, the texture of levels 6 and 30 and the words that hold it, the companion level
// object and the body the destructor releases.
inline constexpr u32 kActorVtable = 0x2C03DC;
inline constexpr u32 kActorMotionVtable = 0x2BEDB8;
inline constexpr u32 kActionObjectNames = 0x2BEE08;
inline constexpr u32 kActionEntryNames = 0x2BF650;
inline constexpr u32 kActionListLevel12 = 0x2BFE98;
inline constexpr u32 kActionListLevels6And30 = 0x2BFEA8;
inline constexpr u32 kActionListLevels7And8 = 0x2BFEC0;
inline constexpr u32 kActionListMain = 0x2BFEE8;
inline constexpr u32 kActorTextureName = 0x2C03E4;
inline constexpr Guest<u32> kActorTexture{0x33AF9C};
// The main update stops kActorCompanion when actions 11 to 15 reach their count, and keeps
// kActorBody as the level object that follows the actor through action 18.
inline constexpr Guest<u32> kActorCompanion{0x33AF98};
inline constexpr Guest<u32> kActorBody{0x33AFA0};

// The frame driver: the word that gets a copy of the game-state record's state code
// (kGameStateRecordPointer) once per placement.
inline constexpr Guest<u32> kFrontEndScreenState{0x2DDD94};

// The start of play: the byte and jump tables of the direction mode by level (levels 5 to
// 30). The actor's counters come from the progress record as kHubEntryMode says: 1 its
// saved restarts and points, 2 the restart count its restart setting gives.
inline constexpr u32 kStartModeBytes = 0xF962B;
inline constexpr u32 kStartModeTable = 0xF961B;

// The placement routines: the buttons of the previous point step (its masks are
// kStepDownMask and kStepUpMask; the fade start posts its request to the front end's controller and
// sets kPlayRequestPending).
inline constexpr Guest<u32> kPreviousStepButtons{0x33AFA8};

// The rail ride of level 12: the points a rail step adds to a point index, the word that
// holds the ridden level object, and the jump table by action class less 1 that picks the
// placed animation's index. Its frame divisor is kPvsPercentScale, the placed object's
// distance kAboveLastSlot.
inline constexpr Guest<u32> kRailStride{0x2DDDA0};
inline constexpr Guest<u32> kRiddenObject{0x33AFAC};
inline constexpr u32 kRailHandleTable = 0x10C8C4;
// The step of levels 6 and 30, jump tables by action class less 1: the index whose end
// ends a jump, the action a jump ends in, the jump's and action 38's animations and the
// placed animation's index; the end of a jump's second lift window (its first ends at
// kTargetWindowHalfWidth). The box widens by kGridPitchMargin or kPatchFactorThree, rises
// by kPatchWeight5 and lifts by kPatchWeight5 or kCameraOffsetDivisor; the curve ends at
// kFloatOne and runs at kSplitBucketNumerator or kRingEffectColumnRate over kClockDivisor,
// or at kJumpSpeedSplit over kRoamTimeScale with a jump target set.
inline constexpr u32 kJumpEndIndexTable = 0x10E115;
inline constexpr u32 kJumpEndActionTable = 0x10E12D;
inline constexpr u32 kJumpAnimationTable = 0x10E145;
inline constexpr u32 kAction38AnimationTable = 0x10E15D;
inline constexpr u32 kStepPlacedTable = 0x10E175;
inline constexpr Guest<f64> kJumpSecondLiftEnd{0x2C0428};
// The swing actions' windows of animation progress (the lunge runs kSpotEaseDivisor far).
inline constexpr Guest<f32> kSwingReturnBelow{0x2C0414};
inline constexpr Guest<f32> kSwingReturnAbove{0x2C0418};
inline constexpr Guest<f32> kSwingRewind{0x2C041C};
inline constexpr Guest<f32> kSwingHoldLimit{0x2C0420};
inline constexpr Guest<f32> kSwingLungeFrom{0x2C0410};
inline constexpr Guest<f32> kSwingLungeTo{0x2C040C};

// The actions 3 to 46 that ActionInTableSet accepts: a byte per action (less 3) choosing an
// entry of the dword table, whose words are the routine's labels.
inline constexpr u32 kActionSetBytes = 0xF615F;
inline constexpr u32 kActionSetTable = 0xF6157;

// The velocity's integration: the walk's byte table (by code less 1) over its three labels'
// words, the turn's words (by code less 3), and the facing test's lower threshold (its upper
// one is kSplitSpreadFactor).
inline constexpr u32 kWalkBytes = 0xF5DE3;
inline constexpr u32 kWalkTable = 0xF5DD7;
inline constexpr u32 kTurnTable = 0xF5DEB;
inline constexpr Guest<f32> kFacingLowThreshold{0x2BEDC0};

// The path steps' values are shared constants named elsewhere: kPairTimeFactor divides the
// frame time, kWaveRiseDivisor is the distance at which a walker leaves its point,
// kHitSpeedStep and kQuadHeightThreshold the landing heights, kRetreatStep the cosine above
// which a blocked direction bends the velocity, kStageLandHeight the distance from a blocked
// edge that pushes off it, kFloatZero the null direction.
// The post-step: the height below which a slow descent falls, the fall's second vertical
// speed limit (its first is kPvsSignThreshold), the speed that parts the two jump actions,
// and the direction code's jump table (its landing limits are kPatchWeight5 and kFloatZero,
// its speed limit kActionUndoRise).
inline constexpr Guest<f32> kFallHeight{0x2BEDE4};
inline constexpr Guest<f64> kFallSpeedLimit{0x2BEDD8};
inline constexpr Guest<f64> kJumpSpeedSplit{0x2BEDE8};
inline constexpr u32 kPostStepCodeTable = 0xF79CE;

// The control step's values are shared constants named elsewhere: the pad masks with
// kStepDownMask, the ratio thresholds of the forced control in actions 38 and 0
// kCameraWindowFactor and kRenderStatesColourScale, the companion's lift kSpotEaseDivisor.

// The off-path step's move: the jump table by direction selector less 1.
inline constexpr u32 kOffPathMoveTable = 0xFD580;

// The pad command step: the move direction's jump table by selector; the launch's level
// filter, a byte per level less 3 over its handlers' words, and the inner byte and word
// tables of its handlers. Its distances are kPatchWeight10 (ahead) and kCameraFrameDeltaCap
// (the reach), its jitter kPatchWeight5, the ribbon's lift kAssemblyFrameExtent and lead
// kPatchFactorThree.
inline constexpr u32 kMoveDirectionTable = 0xFD8AD;
inline constexpr u32 kLaunchFilterBytes = 0xFC8E1;
inline constexpr u32 kLaunchFilterTable = 0xFC8BD;
inline constexpr u32 kLaunchFilterABytes = 0xFC905;
inline constexpr u32 kLaunchFilterATable = 0xFC8FD;
inline constexpr u32 kLaunchFilterBBytes = 0xFC919;
inline constexpr u32 kLaunchFilterBTable = 0xFC911;
inline constexpr u32 kLaunchFilterCBytes = 0xFC98B;
inline constexpr u32 kLaunchFilterCTable = 0xFC983;
inline constexpr u32 kLaunchFilterDBytes = 0xFCA11;
inline constexpr u32 kLaunchFilterDTable = 0xFCA09;
inline constexpr u32 kLaunchFilterEBytes = 0xFCA2E;
inline constexpr u32 kLaunchFilterETable = 0xFCA26;

// The actor's main update: the position last seen in action 18 (three floats), the effect
// mode of the previous frame, the colour words the effects fade (mode 2's, whose first byte
// fades, and mode 3's, whose second and third bytes fade), the eight class switches (the
// model of a tumble frame, of the arrival, the action at an animation's end, the model of
// the interpolation, of an entry path, the action at an entry path's end, the model of its
// interpolation and of the placement) and the two progress thresholds of action 16's lift.
// Its other values are shared constants named elsewhere: kGridPitchMargin lifts the box,
// kAboveLastSlot sets the model's distance, kClockDivisor and kPvsPercentScale scale the
// frame step, kNegatingFactor is the look-ahead, kFloatOne the end of an entry path,
// kTrackFreePullCap, kCameraOffsetDivisor, kLightRadiansPerHalfTurn and kStageLandHeight the
// box lifts, kSplitBucketNumerator and kRingEffectColumnRate the entry rates of action 18
// and the others, kJumpSpeedSplit and kRoamTimeScale the rate of waiting at an entry path.
inline constexpr u32 kCompanionLastPosition = 0x33AE88;
inline constexpr Guest<u32> kPreviousEffectMode{0x33AFA4};
inline constexpr u32 kEffectTint = 0x2DDD98;
inline constexpr u32 kEffectColour = 0x2DDD9C;
inline constexpr u32 kTumbleModelTable = 0x104CFC;
inline constexpr u32 kArrivalModelTable = 0x104D14;
inline constexpr u32 kAnimationEndTable = 0x104D2C;
inline constexpr u32 kInterpolationModelTable = 0x104D3C;
inline constexpr u32 kEntryModelTable = 0x104D54;
inline constexpr u32 kEntryEndTable = 0x104D6C;
inline constexpr u32 kEntryInterpolationModelTable = 0x104D84;
inline constexpr u32 kPlacementModelTable = 0x104D9C;
inline constexpr Guest<f32> kJumpLiftPeak{0x2C03F8};
inline constexpr Guest<f32> kJumpLiftEnd{0x2C03F4};

// The ribbon: the lift of its start point by frame (74 floats; its length factor by frame is
// kCycledFloats). Its curve takes the start direction's reach kPatchWeight5, the rises
// kPatchFactorThree and kPatchWeight5, the second reach kActionFallMargin, the end blend
// kFloatHalf, the clamp step kCameraOffsetDivisor beyond kEntryHighY and below
// kShuttleTurnBehind, the divisor kGridPitchMargin; its tip the scale kFloatOne and the drop
// kAssemblyFrameExtent.
inline constexpr u32 kRibbonLiftTable = 0x2DD548;

// The ribbon's mesh: the ring table, a game global of 31 rings of 4 vertices (12 bytes each)
// that keeps the last frame's shape; the six triangles of a segment (three vertex numbers
// each); the ten patches of 16 ring-table vertex numbers of the patch variants 0 and 1; the
// first and second offsets across the strip (the first also the pause screen's title start
// offset) and the offsets' divisor. The other offsets are kBodyCueTimerLimit and kWaveRiseBase,
// the ring spacing kCameraFrameDeltaCap, the length scale and the patch drop kFloatOne, the
// normals' least squared length kFloatZero. The ribbon's virtual table.
inline constexpr u32 kRibbonRings = 0x2DCE50;
inline constexpr u32 kRibbonSegmentTriangles = 0x2BE730;
inline constexpr u32 kRibbonPatchIndicesA = 0x2BE778;
inline constexpr u32 kRibbonPatchIndicesB = 0x2BE9F8;
inline constexpr Guest<f32> kPauseTitleStart{0x2BC548};
inline constexpr Guest<f32> kRibbonProfileOffset1{0x2BED94};
inline constexpr Guest<f32> kRibbonProfileDivisor{0x2BED98};
inline constexpr Guest<Vtable> kRibbonVtable{0x2BED8C};

// The contact pass: the jump tables of its five kinds of children and of a switch's
// animation style; the ratio of extent to value a switch needs. Its pick-up radius is
// kBoxSoundTimeFactor, its near radius kPvsPercentScale, the divisor of box centres and the
// margin of the widened actor box kGridPitchMargin, the least probe speed kPatchWeight5, the
// push-out distance kPatchWeight10; the word that turns the landings off is the shell's
// mode word, the arrival flag kRingAActive.
inline constexpr u32 kContactKindTable = 0x107CC6;
inline constexpr u32 kSwitchStyleTable = 0x107CDA;
inline constexpr Guest<f64> kSwitchExtentRatio{0x2C0400};

// Words of level machine B (game/machines/level_machine_b.h).
inline constexpr Guest<u32> kLevelMachineBWordA{0x334D8C};
inline constexpr Guest<u32> kLevelMachineBWordB{0x334D84};

// The global manager's stage; its sound records 1, 2 and 3 and the names they load.
inline constexpr Guest<u8> kManagerStage{0x334A68};
inline constexpr u32 kManagerSound1 = 0x334A90;
inline constexpr u32 kManagerSound2 = 0x334A6C;
inline constexpr u32 kManagerSound3 = 0x334AB4;

// One of the switches beside the level panel (game/machines/manager_records.h).
inline constexpr Guest<u32> kLevelDepthFlag{0x334A10};

// Level machine A's carrier: its first-call flag (bit 0) and its previous time in ms.
inline constexpr Guest<u32> kCarrierStarted{0x334C40};
inline constexpr Guest<u32> kCarrierPreviousTime{0x334C44};

// Level machine B: the machine, and its carrier's first-call flag (bit 0) and previous time
// in ms; 1 while zone 1 is active (the machine's init writes it as a word).
inline constexpr Guest<u32> kLevelMachineBPointer{0x334E98};
inline constexpr Guest<u32> kCarrierStartedB{0x334D88};
inline constexpr Guest<u32> kCarrierPreviousTimeB{0x334D80};
inline constexpr Guest<u8> kZoneFlag{0x334D90};

// The shuttle's clock stamps: the movers' ticks, the body's and launcher A's steering, and
// launcher B's.
inline constexpr Guest<u32> kShuttleMoverStamp{0x334A1C};
inline constexpr Guest<u32> kShuttleMoveStamp{0x334A20};
inline constexpr Guest<u32> kShuttleSteerStamp{0x334A24};
inline constexpr Guest<u32> kShuttleLauncherBStamp{0x334A28};

// The global manager's steering stamp and its launcher B's stamp, and the triangles of its
// launcher B hits.
inline constexpr Guest<u32> kManagerSteerStamp{0x334BE4};
inline constexpr Guest<u32> kManagerLauncherBStamp{0x334BE8};
inline constexpr u32 kManagerTriangles = 0x2D5638;

// The level panel and whether it has opened.
inline constexpr Guest<u32> kLevelPanelPointer{0x334A14};
inline constexpr Guest<u32> kLevelPanelOpened{0x334A18};

}  // namespace qv::game
