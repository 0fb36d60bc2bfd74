#pragma once
// The values of the game image that game code uses, by role, at the addresses the image
// has them. They are read in place at each use (or, for a table's address, stored as it
// is); the program writes none of the image's values. The engine's own are in
// engine/core/image_data.h.

#include "engine/core/image_data.h"
#include "game/records/image_data.h"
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
// The game objects (game/objects/): the classes' virtual tables, the kind texts of the
// resource files, the assertion texts of the handle lookup and its line-base word, the empty
// text the resource path starts from.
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
// The clip step and the table's update: the step below which a clip is not advanced, the
// clip time of an object that has none, the limit at or under which an ending step does not
// pose, and the update's frame-time statics (guard bits 0 and 1: previous and current time
// set; the times in milliseconds).
inline constexpr Guest<f32> kClipPoseLimit{0x2BA210};
inline constexpr u32 kUpdateTimeGuard = 0x3326A0;
inline constexpr u32 kUpdatePreviousTime = 0x332698;
inline constexpr u32 kUpdateCurrentTime = 0x33269C;
// The game object's clips and class: the length of a clip that has none, the lowest time a
// seek or start time takes, the seek's wrap tolerance, the clip index table and the clip
// names paired with it, and the bad-cast exception's text and throw information.
inline constexpr Guest<f32> kSeekWrapTolerance{0x2BA20C};
inline constexpr u32 kObjectBadCastText = 0x2BA564;
inline constexpr u32 kBadCastThrowInfo = 0x2CC3F8;
// What the shell object (game/records/image_data.h) owns: its virtual tables, the level tables
// by level index (file suffixes, texture-dictionary selections), the scene's load text, the
// switch of the scene's clock and step, the texture-dictionary rows and the texts of the
// dictionary list, the world holder's switch and fatal texts, the state block's empty text.
inline constexpr u32 kShellVtable = 0x2B96E0;
inline constexpr u32 kPadManagerVtable = 0x2BE714;
inline constexpr u32 kTexDictTableVtable = 0x2B9FCC;
inline constexpr u32 kWorldHolderVtable = 0x2B9E68;
inline constexpr u32 kLevelFileSuffixes = 0x2B88E8;
inline constexpr u32 kLevelTexDicts = 0x2CF0F8;
inline constexpr u32 kSceneLoadText = 0x2B9700;
inline constexpr u32 kSceneUpdateSwitch = 0x2CF0F4;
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

// The child list (game/commands/child_list.h): the item tables of the three release
// copies, the payload tables of the reader, the writer and the clone (element kinds 0 to
// 4, item kinds 0 to 9), the default sound name and the text a clone's name gets after it.
inline constexpr u32 kChildReleaseHeadItems = 0x55B75;
inline constexpr u32 kChildReleaseLaterItems = 0x55BB1;
inline constexpr u32 kChildFreeAllItems = 0x54B0F;
inline constexpr u32 kChildReadElements = 0x592D4;
inline constexpr u32 kChildReadItems = 0x592E8;
inline constexpr u32 kChildWriteElements = 0x5A8BE;
inline constexpr u32 kChildWriteItems = 0x5A8D2;
inline constexpr u32 kChildCloneElements = 0x56A78;
inline constexpr u32 kChildCloneItems = 0x56A8C;
inline constexpr u32 kChildDefaultSoundName = 0x2BAE58;
inline constexpr u32 kChildCloneNameSuffix = 0x2BAE54;

// The box sound trigger of one level: the box's strict bounds (lower x, y, z, upper x, y, z), the
// factor of the watched object's animation time, the threshold below which the cue plays, and the
// played flag.
inline constexpr Guest<f32> kBoxSoundLowX{0x2BB0E4};
inline constexpr Guest<f32> kBoxSoundLowY{0x2BB0E0};
inline constexpr Guest<f32> kBoxSoundLowZ{0x2BB0DC};
inline constexpr Guest<f32> kBoxSoundHighX{0x2BB0D8};
inline constexpr Guest<f32> kBoxSoundHighZ{0x2BB0D4};
inline constexpr Guest<f32> kBoxSoundTimeFactor{0x2BAE60};
inline constexpr Guest<f32> kClockDivisor{0x2BAD78};
inline constexpr u32 kBoxSoundPlayed = 0x333E94;

// The camera (game/camera/): the zero of its sign tests, the negating factor, the full turn
// of the angle wrap, the half turn, the pitch limits, the smallness of a vector component,
// the look-ahead along the at row, radians per half turn (f32), and the doubles: the
// divisor and factor from radians to degrees, the quarter and three-quarter turn in
// radians, and the one added under the orbit's square root.
inline constexpr Guest<f32> kYawFullTurn{0x2BAC70};
inline constexpr Guest<f32> kCameraHalfTurn{0x2B9D20};
inline constexpr Guest<f32> kCameraPitchLower{0x2BAEBC};
inline constexpr Guest<f32> kCameraRadiansPerHalfTurn{0x2BAE88};
inline constexpr Guest<f64> kCameraRadiansDivisor{0x2BAE78};
inline constexpr Guest<f64> kCameraDegreesFactor{0x2BAE68};
inline constexpr Guest<f64> kCameraQuarterTurn{0x2BAE90};
inline constexpr Guest<f64> kCameraThreeQuarterTurn{0x2BAEA0};
inline constexpr Guest<f64> kCameraOrbitRootBias{0x2BAEB0};  // f32 to the shuttle's flight step
// The camera's modes (game/camera/camera_modes.h, camera_shake.h, camera_look_at.h): the
// one of the path's end, the pitch rule and the goal distance's floor; the frame-delta cap,
// the reference frame time and the divisor of a capped step; the arrival tolerance; the
// divisors of the pending turn, of the eased look-at and subject yaw and of the view offset;
// the subject yaw's snap limit; the elevation base of the pitch follow; the quarter and
// three-quarter turn in degrees, the threshold of the offset snap and the shake's end, the half
// that averages box corners; and the doubles: the distance under which the look-at jumps, the
// random range's bias, the fraction under which a shake turns about the at row, the shake's angle
// scale and its two centres. The tables: the yaw snap's selection, the mode dispatch, the shake's
// resume and the two look-at views.
inline constexpr Guest<f32> kCameraFrameDeltaCap{0x2BAC90};
inline constexpr Guest<f32> kCameraCappedDivisor{0x2BAEC0};
inline constexpr Guest<f32> kCameraTurnDivisor{0x2BAC78};
inline constexpr Guest<f32> kCameraOffsetDivisor{0x2BAC9C};
inline constexpr Guest<f32> kCameraElevationBase{0x2BAE84};
inline constexpr Guest<f32> kCameraThreeQuarterTurnDegrees{0x2BAF30};
inline constexpr Guest<f64> kCameraNearJump{0x2BAF08};
inline constexpr Guest<f64> kCameraShakeAtFraction{0x2BAEF8};
inline constexpr Guest<f64> kCameraShakeAngleScale{0x2BAED8};
inline constexpr Guest<f64> kCameraShakeAtCentre{0x2BAEE8};
inline constexpr Guest<f64> kCameraShakeRightCentre{0x2BAEC8};
inline constexpr u32 kCameraSelectionTable = 0x5FBA4;
inline constexpr u32 kCameraModeTable = 0x63553;
inline constexpr u32 kCameraResumeTable = 0x62751;
inline constexpr u32 kCameraModelViewTable = 0x65305;
inline constexpr u32 kCameraBoxViewTable = 0x65701;
// The camera's zones at work (game/camera/): the snap tolerance of the segment test; the
// zones update's present-value bound (f64), its angle and distance tolerances, the cut's
// distance from the tracked object and the distance it zooms to, the snap distance (f64),
// divisor and limit of the approach's look-at step; the spot path's step limit of the look-at
// easing, its snap distance (f64), divisor and cap; the swept test's longest move and step
// divisor; the track step's look-ahead, pull divisor, the pull caps of its level cases, the
// offset length, the goal's snap distance (f64) and easing divisor, its level byte table, jump
// table and the two inner tables, and the level objects its cases read (guest words holding
// them); the approach's saved yaw, pitch and distance, its saved look-at point, the zone
// parked until the test point leaves it and the approach's fade state.
inline constexpr Guest<f32> kApproachCutZoom{0x2BB00C};
inline constexpr Guest<f32> kSpotEaseDivisor{0x2BB018};
inline constexpr Guest<f32> kTrackFreePullCap{0x2BB030};
inline constexpr Guest<f64> kTrackSnapDistance{0x2BB020};
inline constexpr u32 kTrackLevelBytes = 0x6C6AB;
inline constexpr u32 kTrackLevelTable = 0x6C687;
inline constexpr u32 kTrackInnerTableA = 0x6C6C4;
inline constexpr u32 kTrackInnerTableB = 0x6C6D8;
inline constexpr u32 kTrackStateObjectA = 0x334400;
inline constexpr u32 kTrackStateObjectB = 0x333E90;
inline constexpr u32 kTrackStateObjectC = 0x335DE8;
inline constexpr u32 kTrackGatedObject = 0x3342A8;
inline constexpr u32 kTrackFreeObject = 0x334BD8;
inline constexpr u32 kApproachSavedAngles = 0x333998;
inline constexpr u32 kApproachSavedLookAt = 0x3339A4;
inline constexpr u32 kApproachParkedZone = 0x333AB0;
// The camera sequence: the start delay from which a zone cuts instead of travelling, and the
// pitch from which the saved pitch is capped.
inline constexpr Guest<f32> kSequenceCutDelay{0x2BB014};
inline constexpr Guest<f32> kSequencePitchLimit{0x2BB010};
inline constexpr u32 kApproachFadeState = 0x333AB4;
// The game lights (game/camera/): radians per half turn of the cone angle (the degrees per
// half turn are kCameraHalfTurn, the turn's factor kNegatingFactor), the unit axes x, y and z
// and the vector a new light's position, angles and steps start from.
inline constexpr Guest<f32> kLightRadiansPerHalfTurn{0x2B9D1C};
inline constexpr u32 kLightAxisX = 0x2D3F24;
inline constexpr u32 kLightAxisY = 0x2D3F30;
inline constexpr u32 kLightAxisZ = 0x2D3F3C;
inline constexpr u32 kLightStartVector = 0x333AF4;
// The camera's life (game/camera/): the controller's virtual table once it is destroyed,
// the factor of the smaller view-window side, and the flag that says the level's render
// states' clear colour is in force.
inline constexpr Guest<Vtable> kCameraControllerVtable{0x2BAF24};
inline constexpr Guest<f32> kCameraWindowFactor{0x2BAF2C};
inline constexpr u32 kRenderColourApplied = 0x333308;

// The paths (game/camera/): the end of the parameter range, the step of a curve's length
// measurement and the lowest up-vector y a curve segment keeps (the zero and the negating
// factor are kFloatZero and kNegatingFactor); the path view's marker half-size, and the
// message of a curve path whose set-up failed while the path chunk was read.
inline constexpr Guest<f32> kPathUpLowest{0x2BB04C};
inline constexpr Guest<f32> kPathMarkerHalfSize{0x2BB068};
inline constexpr u32 kCurvePathFailedText = 0x2BB06C;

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
inline constexpr u32 kFrameDuration = 0x33A408;
inline constexpr u32 kFrontEndCameraWord = 0x338B10;

// The PACK archive layer: the text whose first character follows a mount name's stem to
// make its prefix, and the archive's open mode.
inline constexpr u32 kPackPrefixTail = 0x2C0C90;
inline constexpr u32 kPackOpenMode = 0x2C0C8C;

// The game pad layer: the SDK's gamepad device type record, and the stick conversion's
// centre value, scale, dead-zone limit (f64) and the value of a centred axis.
inline constexpr u32 kGamepadDeviceType = 0x2A98F4;
// The control masks of the button-binding table that the actor's point step and control
// step read: step down and step up (the direction selectors 3 and 1), the two other
// directions (selectors 0 and 2), action 16, action 2, the launch, and actions 33 and 34.
inline constexpr u32 kStepDownMask = 0x34EF3C;
inline constexpr u32 kStepUpMask = 0x34EF9C;
inline constexpr u32 kStepRightMask = 0x34EF8C;
inline constexpr u32 kStepLeftMask = 0x34EF94;
inline constexpr u32 kAction16Mask = 0x34EF98;
inline constexpr u32 kAction2Mask = 0x34EF14;
inline constexpr u32 kLaunchMask = 0x34EF38;
inline constexpr u32 kAction33Mask = 0x34EF88;
inline constexpr u32 kAction34Mask = 0x34EF84;
inline constexpr u32 kStickScale = 0x2B9D3C;
inline constexpr u32 kStickDeadZone = 0x2B9D30;
// Model and part helpers of the game objects: the pivot multiplier, the empty box's extent,
// the sphere merge's numerator (its factor is kFloatHalf), the part matrix buffer, the
// skinning sum's start, the static name buffer, the default material texture, the word the
// parts get at +108, the texture-coordinate jump table, the debug texts.
inline constexpr Guest<f32> kModelBoundsExtent{0x2BA6F8};
inline constexpr Guest<f32> kPartBoxesExtent{0x2BA214};
inline constexpr u32 kPartMatrixBuffer = 0x332160;
inline constexpr u32 kSkinSumStart = 0x332650;
inline constexpr u32 kStaticNameBuffer = 0x3327E8;
inline constexpr u32 kDefaultMaterialTexture = 0x3328E8;
inline constexpr u32 kPartWord108Value = 0x331DA4;
inline constexpr u32 kTexCoordSetTable = 0x33C1F;
inline constexpr u32 kSeveralMorphTargetsText = 0x2BA890;
inline constexpr u32 kFramelessNodeText = 0x2BA8D0;
// The level's texture effects (game/shell/): the table's virtual table.
inline constexpr u32 kTextureEffectTableVtable = 0x2BA020;
// The mirror placement's two float constants and the mirror's clear colour.
inline constexpr u32 kMirrorClearColour = 0x331C38;
// The handle commands and components (game/behaviour/, game/components/): the floor under
// which a clip value is not stored, the float of a handle that names no object, the shake
// component's virtual table and the model turn's assertion texts.
inline constexpr Guest<f32> kLinkedValueFloor{0x2BB0F4};
inline constexpr Guest<Vtable> kComponentShakeVtable{0x2BBA1C};
inline constexpr u32 kModelRotateAssertText = 0x2BA4A0;
inline constexpr u32 kModelRotateFileText = 0x2BA0E8;

// The object table (game/objects/): its virtual table, the handle its probe resolves and
// the probe's counter, the three texts its unload prints, the shared texture's default
// name, and the tolerance of the object comparison.
inline constexpr Guest<Vtable> kObjectTableVtable{0x2BA95C};
inline constexpr u32 kProbeHandle = 0x2000098;
inline constexpr u32 kProbeCounter = 0x3327AC;
inline constexpr u32 kObjectsNotReleasedText = 0x2BA9C8;
inline constexpr u32 kClipsNotReleasedText = 0x2BA98C;
inline constexpr u32 kListsNotEmptyText = 0x2BA964;
inline constexpr u32 kSharedTextureName = 0x2BAB70;
inline constexpr Guest<f32> kObjectCompareTolerance{0x2BA208};

// The stage controller (game/behaviour/stage_controller.h): the names its sound records load,
// the focus heights of its audio switch, its camera stretch, its six jump tables, and the
// limits, rates and factors of its pieces, markers, lifts, sequence and rotating group.
inline constexpr u32 kStageSoundDataA = 0x2BB108;
inline constexpr u32 kStageSoundDataB = 0x2BB0FC;
inline constexpr Guest<f32> kStageAudioLow{0x2BB0EC};
inline constexpr Guest<f32> kStageAudioHigh{0x2BB0E8};
inline constexpr Guest<f32> kStageStretchPitch{0x2BB230};
inline constexpr Guest<f32> kStageStretchDistance{0x2BB22C};
inline constexpr u32 kStageStageTable = 0x7C401;
inline constexpr u32 kStageMarkerTable = 0x7A068;
inline constexpr u32 kStageLiftTable = 0x7B6F7;
inline constexpr u32 kStageSequenceTable = 0x77E31;
inline constexpr u32 kStageGroupTable = 0x7ACC6;
inline constexpr u32 kStagePieceTable = 0x793C8;
inline constexpr Guest<f32> kStageCycleEndDistance{0x2BB124};
inline constexpr Guest<f32> kStageSpinSum{0x2BB134};
inline constexpr Guest<f32> kStageSpinExtent{0x2BB154};
inline constexpr Guest<f32> kStageSinkFloor{0x2BB164};
inline constexpr Guest<f32> kStageLandedWait{0x2BB168};
inline constexpr Guest<f32> kStageRaiseTop{0x2BB1EC};
inline constexpr Guest<f64> kStageShrinkXz{0x2BB220};
inline constexpr Guest<f64> kStageLowerRate{0x2BB118};
inline constexpr Guest<f64> kStageWindowTop{0x2BB210};
inline constexpr Guest<f64> kStageWindowBottom{0x2BB200};
inline constexpr Guest<f64> kStageLowered{0x2BB1F0};
inline constexpr Guest<f64> kStageStillBand{0x2BB1D0};
inline constexpr Guest<f64> kStageStillBandTop{0x2BB1E0};
inline constexpr Guest<f64> kStagePieceNear{0x2BB1C0};
inline constexpr Guest<f64> kStagePieceExtent{0x2BB1B0};
inline constexpr Guest<f64> kStageLaunchScale{0x2BB1A0};
inline constexpr Guest<f64> kStageFlightSlow{0x2BB190};
inline constexpr Guest<f64> kStageLandAge{0x2BB180};
inline constexpr Guest<f64> kStageLandHeight{0x2BB170};
inline constexpr Guest<f64> kStageSpinBase{0x2BB158};
inline constexpr Guest<f64> kStageSpotFacing{0x2BB148};
inline constexpr Guest<f64> kStageFacing{0x2BB138};
inline constexpr Guest<f64> kStageTurnFacing{0x2BB128};

// The assembly controller's values: the focus height that engages the rig, the floor its
// finished home sinks to and the sink step, the height added when the rig aims.
inline constexpr Guest<f32> kAssemblyEngageHeight{0x2BB2F8};
inline constexpr Guest<f64> kAssemblySinkFloor{0x2BB268};
// Its moves, slots and camera: the focus clip time below which the steering turns, the
// three factors of the stepping's start point, the length of one step and the factor of the
// step vectors, the slot offset along the at row, the divisor of section B's scale growth,
// section C's flight floor, length growth and cap; the extents of part 5 at which the
// camera moves, the half sides of the box around the focus record and the camera's values.
inline constexpr Guest<f64> kAssemblySteerTime{0x2BB278};
inline constexpr Guest<f64> kAssemblyStartAlong{0x2BB2A8};
inline constexpr Guest<f64> kAssemblyStartAcrossX{0x2BB298};
inline constexpr Guest<f64> kAssemblyStartAcrossZ{0x2BB288};
inline constexpr Guest<f64> kAssemblySlotBack{0x2BB2B8};
inline constexpr Guest<f64> kAssemblyGrowthDivisor{0x2BB2C8};
inline constexpr Guest<f64> kAssemblyFlightFloor{0x2BB2E8};
inline constexpr Guest<f64> kAssemblyFlightGrowth{0x2BB2D8};
inline constexpr Guest<f32> kAssemblyFrameExtent{0x2BB260};
inline constexpr Guest<f32> kAssemblyEngageZoom{0x2BB304};
inline constexpr Guest<f32> kAssemblyFollowPitch{0x2BB25C};

// Billboards: the divisor of a size into a quad's corner coordinates, the first id of list A
// and the type of their level-data chunk.
inline constexpr Guest<u32> kBillboardIdBase{0x2BABD0};
inline constexpr Guest<u32> kBillboardChunkType{0x2BABEC};

// Simulated bodies: the zero threshold of their float tests, the half divisor of a box
// extent (and of a diagonal into a radius), the percent divisor of the random fractions,
// the radius' size margin, the jitter of the elevation, the motion's time factor, the
// colour fade's factor, the growth's rate and neutral value (also the neutral speed
// factor), half the full turn, the two spin-rate factors and the default colour (four
// bytes). The wander's acceleration jitter at 0x2BAD6C is read by no routine built here.
inline constexpr Guest<f32> kBodyElevationJitter{0x2BAD70};
inline constexpr Guest<f32> kBodyColourFade{0x2BAD74};
inline constexpr Guest<f32> kBodyHalfTurn{0x2BAD44};
inline constexpr u32 kBodyDefaultColour = 0x2D3504;
// The jump table of the emission direction's four variants.
inline constexpr u32 kBodyDirectionTable = 0x4ABB1;
// Game globals of the bodies: the pulse-hold counter shared by every element, and the
// word that points to the camera the bodies face.
inline constexpr Guest<s32> kBodyPulseHold{0x333480};
inline constexpr Guest<u32> kBodyCamera{0x3331E4};
// The body list: the id that means none is free, the first and last serial and fixed ids,
// the divisor of a frame's milliseconds into seconds, the sound cue's timer limit, and the
// type of the level's body chunk.
inline constexpr Guest<u32> kBodyInvalidId{0x2BAD80};
inline constexpr Guest<u32> kBodySerialFirst{0x2BAD8C};
inline constexpr Guest<u32> kBodySerialLast{0x2BAD90};
inline constexpr Guest<u32> kBodyFixedFirst{0x2BAD94};
inline constexpr Guest<u32> kBodyFixedLast{0x2BAD98};
inline constexpr Guest<f32> kBodyCueTimerLimit{0x2BACB8};
inline constexpr Guest<u32> kBodyChunkType{0x2BADA4};

// The level ring effect: the end radius of its closing ring (also the height divisor of
// the rings), the end heights of the two columns, the first column's height rate, the full
// turn of the closing ring, the narrow column's height divisor and low-ring threshold, the
// outer ring's base factor (also the spin factor) and divisor, the alpha numerator, the
// negation factor of its positions, the texture's name, and the jump table of the colour
// rule by state with its four cases.
inline constexpr Guest<f32> kRingEffectNarrowEnd{0x2BAD08};
inline constexpr Guest<f32> kRingEffectColumnRate{0x2BAD0C};
inline constexpr Guest<f32> kRingEffectFullTurn{0x2BAD10};
inline constexpr Guest<f32> kRingEffectAlphaNumerator{0x2BAD14};
inline constexpr u32 kRingEffectTextureName = 0x2BAD18;
inline constexpr u32 kRingEffectColourTable = 0x4686E;
inline constexpr u32 kRingEffectColourCases[] = {0x4656D, 0x46606, 0x4668E, 0x4672F};

// The body rings: the angle unit of a slot, the slot-count constants of rings A and B,
// ring A's phase times (turn and shrink until, swell and tilt from, final shrink from, tilt
// by frame time until), its factors (shrink, final shrink, rate growth, maximum rate which
// is also the tilt per millisecond and ring B's turn per millisecond, swell limit, end
// radius, minimum radius of the first shrink which is also ring B's minimum).
inline constexpr Guest<f32> kBodyRingAngleUnit{0x2BAC54};
inline constexpr Guest<f32> kBodyRingATurnUntil{0x2BAC98};
inline constexpr Guest<f32> kBodyRingASwellFrom{0x2BAC94};
inline constexpr Guest<f32> kBodyRingAFinalFrom{0x2BAC8C};
inline constexpr Guest<f32> kBodyRingATiltUntil{0x2BAC7C};
inline constexpr Guest<f32> kBodyRingShrink{0x2B9BD8};
inline constexpr Guest<f32> kBodyRingARateGrowth{0x2BAC84};
inline constexpr Guest<f32> kBodyRingAEndRadius{0x2BAC80};

// The level render states: the common scaling of the two scalars and of the colour, the
// per-mode factors, and the table of render state 16's values by mode.
inline constexpr Guest<f32> kRenderStatesColourScale{0x2BACB4};
inline constexpr Guest<f32> kRenderStatesMode8First{0x2BACB0};
inline constexpr Guest<f32> kRenderStatesMode8Second{0x2BACAC};
inline constexpr u32 kRenderStatesModeTable = 0x2D3264;

// The spin nodes of the level-object manager: the binding's case byte by game mode and its
// jump table with the eight cases, and the spin's own.
inline constexpr u32 kSpinBindingSelect = 0x5038D;
inline constexpr u32 kSpinBindingTable = 0x5036D;
inline constexpr u32 kSpinBindingCases[] = {0x500F8, 0x50125, 0x50152, 0x5017F,
                                            0x501FC, 0x50229, 0x502CE, 0x502F8};
inline constexpr u32 kSpinSelect = 0x4FFD1;
inline constexpr u32 kSpinTable = 0x4FFB1;
inline constexpr u32 kSpinCases[] = {0x4FCF2, 0x4FD3D, 0x4FD88, 0x4FDD3,
                                     0x4FE62, 0x4FEAD, 0x4FF5B, 0x4FFA0};

// The children in motion (game/commands/child_motion.h): the divisor of the frame step,
// the sound's time factor and trigger window, the stop phase that means none, the stop
// phase that runs a loop once, the floor of a backward run, the divisor of the box's
// centre and margins, the margin clamp's offset, the probe's centre factor, the sweep's
// step and its widening below and above; the placement counter (a byte); the corner
// tables of the two probes (12 rows of three 16-bit corners); the trigger's action tables
// with their cases.
inline constexpr u32 kMoverPlacementCounter = 0x2D3B94;
inline constexpr u32 kProbeTriangles = 0x2D3BE0;
inline constexpr u32 kCrossingTriangles = 0x2D3B98;
inline constexpr u32 kTriggerFirstActions = 0x5DD55;
inline constexpr u32 kTriggerSecondActions = 0x5DD65;
inline constexpr u32 kTriggerFirstCases[] = {0x5DAD6, 0x5DAF8, 0x5DB1A, 0x5DB3C};
inline constexpr u32 kTriggerSecondCases[] = {0x5DBCE, 0x5DBF0, 0x5DC12, 0x5DC34, 0x5DC54};

// Models of game objects: the key-table step's threshold, the part step's threshold and default
// time, one interpolation key's duration, the factor of a part's sphere radius before the camera
// test, the wave's three constants, the box's twelve triangles (three u16 corner indexes each), the
// key blend's one, the hierarchy time step's tolerance and the time a backward step is compared
// with.
inline constexpr Guest<f64> kWavePhaseDivisor{0x2BA7C0};
inline constexpr Guest<f64> kWaveRiseDivisor{0x2BA7B0};
inline constexpr u32 kBoxTriangleTable = 0x2D2498;
inline constexpr Guest<f32> kHierarchyTimeTolerance{0x2BA6F0};

// The material transform plugin: its offset inside a material (the registration's result),
// the number of constructed instances and the record they share; the case table of the
// texture-coordinate sets' lock flags.
inline constexpr u32 kTexTransformPluginOffset = 0x2D1A3C;
inline constexpr u32 kTexTransformInstances = 0x331DA8;
inline constexpr u32 kUvSetLockCaseTable = 0x33B48;

// The game's own drawing. The shadow caster's virtual table and its blob texture's name;
// the factors of the shadow camera's far and near clips and of its distance along its at
// row (also the projections' texture scale); the projections' one and zero; the drops of
// the record box's top and bottom, the rise of an object box's top, the reach of blob
// shadows and an object box's half extent; the fog value the game's fog set-up last sent.
inline constexpr Guest<Vtable> kShadowCasterVtable{0x2C0C74};
inline constexpr u32 kBlobShadowTextureName = 0x2C0C7C;
// The shadow projections' globals: the last object projection, the record shadow's and the
// blob shadows' vertex buffers and their counts.
inline constexpr u32 kObjectShadowProjection = 0x343920;
inline constexpr u32 kShadowBufferA = 0x343980;
inline constexpr u32 kShadowCountA = 0x3464B4;
inline constexpr u32 kShadowBufferB = 0x33BA90;
inline constexpr u32 kShadowCountB = 0x3464B8;
// The camera helpers: the default and fallback rectangles, the factor of a rotation's
// pivot and the built-in 16 x 16 picture.
inline constexpr u32 kCameraDefaultRect = 0x3308AC;
inline constexpr u32 kCameraFallbackRect = 0x33089C;
inline constexpr u32 kBuiltinPicture = 0x2CF470;
// The line font: stroke counts and glyph pointers by character, the glyph runs of the
// punctuation, digits, second punctuation and letters, the pen offset factor and the glyph
// grid's scale.
inline constexpr u32 kLineFontStrokeCounts = 0x330DD8;
inline constexpr u32 kLineFontGlyphs = 0x3311D8;
inline constexpr u32 kLineFontPunctuation = 0x2CFC98;
inline constexpr u32 kLineFontDigits = 0x2D0218;
inline constexpr u32 kLineFontPunctuation2 = 0x2D0058;
inline constexpr u32 kLineFontLetters = 0x2D0498;
inline constexpr Guest<f32> kLineFontGridScale{0x2B9D24};
// The image search path's folder pattern, formatted with the path separator: a text of the
// image at no known address, in slots 3900 to 3903 of the placeholder block.
inline constexpr u32 kImageFolderPattern = PlaceholderSlot(3900);

// The colour blend: the byte-to-unit and unit-to-byte scales, the rounding addend, one, the
// saturation factor, the channels' integer scale, the hue scale, the fixed-point-to-unit
// scale, the hue sectors and zero.
inline constexpr Guest<f32> kColourChannelScale{0x2B9BE8};
inline constexpr Guest<f32> kColourHueScale{0x2B9BE4};
inline constexpr Guest<f32> kColourFixedToUnit{0x2B9BE0};
// The camera viewpoints: the file's game-relative name, its read and append mode texts, the
// line's write and scan patterns, the default-name pattern and its fixed text; the list's
// head and count and the index last applied; the pitch, up and forward axes; the 90 of the
// pitch, the pitch's and the heading's radians-to-degrees factors and the clamp limits.
inline constexpr u32 kViewpointFileName = 0x2CFC0C;
inline constexpr u32 kViewpointWritePattern = 0x2B9CD8;
inline constexpr u32 kViewpointScanPattern = 0x2B9C70;
inline constexpr u32 kViewpointDefaultNamePattern = 0x2B9C60;
inline constexpr u32 kViewpointDefaultName = 0x2B9C68;
inline constexpr u32 kViewpointHead = 0x330DCC;
inline constexpr u32 kViewpointCount = 0x330DD0;
inline constexpr u32 kViewpointLastApplied = 0x2CFC18;
inline constexpr u32 kViewpointPitchAxis = 0x2CFBE8;
inline constexpr u32 kViewpointUpAxis = 0x2CFBF4;
inline constexpr u32 kViewpointForwardAxis = 0x2CFC00;
// The viewpoints' fatal messages, texts of the image at no known address: 64 bytes each
// from slot 3904 of the placeholder block (a failed allocation, a file that does not open
// for appending, a failed write).
inline constexpr u32 kViewpointAllocFailedText = PlaceholderSlot(3904);
inline constexpr u32 kViewpointOpenFailedText = PlaceholderSlot(3920);
inline constexpr u32 kViewpointWriteFailedText = PlaceholderSlot(3936);

// The debug menu's sink handler: the table of its case words for codes 22 to 26 and the
// routine's case labels (buttons, stick, and two answering 2).
inline constexpr u32 kDebugMenuSinkCases = 0x1A418;
inline constexpr u32 kDebugMenuSinkButtons = 0x1A460;
inline constexpr u32 kDebugMenuSinkStick = 0x1A600;
inline constexpr u32 kDebugMenuSinkOtherA = 0x1A5E0;
inline constexpr u32 kDebugMenuSinkOtherB = 0x1A6B0;

// The debug menu's image values: the no-file text, the two text-page file names, the stick
// and drag scales. Its texts at no known address, 12 bytes each from slot 4080: the label,
// value-name, integer and float patterns, the field-width pattern (making the label's pattern
// from a width), the on and off texts, the separator text, the more marker, the action's text;
// then the fatal message of a text-page line that cannot be copied, 40 bytes at slot 4110.
inline constexpr u32 kDebugMenuNoFileText = 0x2CF994;
inline constexpr u32 kDebugMenuTextFileA = 0x2CF9AC;
inline constexpr u32 kDebugMenuTextFileB = 0x2CF9BC;
inline constexpr Guest<f32> kDebugMenuDragScale{0x2B9B48};
inline constexpr u32 kDebugMenuLabelPattern = PlaceholderSlot(4080);
inline constexpr u32 kDebugMenuNamePattern = PlaceholderSlot(4083);
inline constexpr u32 kDebugMenuIntPattern = PlaceholderSlot(4086);
inline constexpr u32 kDebugMenuFloatPattern = PlaceholderSlot(4089);
inline constexpr u32 kDebugMenuFieldPattern = PlaceholderSlot(4092);
inline constexpr u32 kDebugMenuOnText = PlaceholderSlot(4095);
inline constexpr u32 kDebugMenuOffText = PlaceholderSlot(4098);
inline constexpr u32 kDebugMenuSeparatorText = PlaceholderSlot(4101);
inline constexpr u32 kDebugMenuMoreMarker = PlaceholderSlot(4104);
inline constexpr u32 kDebugMenuActionText = PlaceholderSlot(4107);
inline constexpr u32 kDebugMenuCopyFailedText = PlaceholderSlot(4110);

// The trigger elements and the action queue (game/commands/action_queue.h): the time
// scale, the low end of early trigger windows, the fall's margin, the rises of two undos,
// the snap's bias, the one of phases and approaches, the box centre's divisor; the record
// the requests go to; the jump tables with their cases as the routines list them, and the
// undo's byte table over its cases.
inline constexpr Guest<f32> kActionFallMargin{0x2BADF0};
inline constexpr Guest<f32> kActionUndoRise{0x2BADF4};
inline constexpr u32 kRequestRecord = 0x338A90;
inline constexpr u32 kActionCopySizes = 0x52C33;
inline constexpr u32 kActionCopyCases[] = {0x52A15, 0x52A4C, 0x52A83, 0x52ABA, 0x52AF1,
                                           0x52B28, 0x52B5C, 0x52B90, 0x52BC2};
inline constexpr u32 kActionStarts = 0x51455;
inline constexpr u32 kActionStartCases[] = {0x5129F, 0x512CE, 0x512FD, 0x51325, 0x5138D,
                                            0x513B5, 0x513D7, 0x513F9, 0x5141D, 0x51446};
inline constexpr u32 kActionPolls = 0x5161F;
inline constexpr u32 kActionPollCases[] = {0x5152F, 0x51539, 0x51543, 0x51577, 0x51581,
                                           0x51592, 0x5154D, 0x5158B, 0x51614, 0x51599};
inline constexpr u32 kActionFrees = 0x52FF3;
inline constexpr u32 kActionFreeCases[] = {0x52F09, 0x52F24, 0x52F3F, 0x52F5A, 0x52F72,
                                           0x52F8A, 0x52FA2, 0x52FBA, 0x52FD2, 0x52FE8};
inline constexpr u32 kActionUndoBytes = 0x534D4;
inline constexpr u32 kActionUndos = 0x534C0;
inline constexpr u32 kActionUndoCases[] = {0x531FC, 0x53217, 0x5331A, 0x533BF, 0x534B7};
inline constexpr u32 kChildControls = 0x52082;
inline constexpr u32 kChildControlCases[] = {0x51CF4, 0x51D07, 0x51D65, 0x51D89, 0x51DAD, 0x51FB8};
inline constexpr u32 kMoverActions = 0x524C8;
inline constexpr u32 kMoverActionCases[] = {0x52246, 0x523AB, 0x523BF, 0x52466};

// The group controller's pad step (f64; also the factor of level machine A's restart value)
// and its launch drop (also the crystals' bottom apex factor).
inline constexpr Guest<f64> kGroupPadStep{0x2BB3F0};
inline constexpr Guest<f32> kGroupDropA{0x2BAC68};

// The words the shared settings' setters keep, which the 2-D layer's text drawing reads: the
// ten font slots (a word each, 0 when empty; the selector does not bound its index), the
// selected slot, the text background's colour and switch, the shared value handed to the
// text drawing (stored and handed on as a 32-bit word), and the text rectangle (x, y, w, h;
// game/common/shared_settings.h views it); the HUD item row's anchor (x, y as f32 bits).
struct Rgba;
struct TextRect;
inline constexpr u32 kFontSlots = 0x339364;
inline constexpr Guest<u8> kSelectedFont{0x3393A0};
inline constexpr Guest<Rgba> kTextBackground{0x339328};
inline constexpr Guest<u32> kTextBackgroundOn{0x33939C};
inline constexpr Guest<s32> kSharedTextValue{0x339358};
inline constexpr Guest<TextRect> kTextRect{0x33938C};
inline constexpr u32 kItemAnchor = 0x339510;
// The audio layer's read-done flags, which the completion routines of its disc reads set.
inline constexpr Guest<u32> kAsyncReadDone{0x33AFFC};
inline constexpr Guest<u32> kSyncReadDone{0x33AFF0};
// The screen-fade controller's record (game/common/screen_fade.h views it).
struct ScreenFadeState;
inline constexpr Guest<ScreenFadeState> kScreenFade{0x338D24};
// Words of the level objects and of the debug menu that the shared settings' trivial
// routines read and write too: list A's billboard count, the body list's head, serial count
// and serial, ring A's low flag and the debug menu's mode.
inline constexpr u32 kBillboardCount = 0x332924;
inline constexpr u32 kBodyListHead = 0x333488;
inline constexpr u32 kBodyListSerialCount = 0x33348C;
inline constexpr u32 kBodyListSerial = 0x333490;
inline constexpr u32 kRingALow = 0x332FF0;
inline constexpr u32 kDebugMenuMode = 0x2CF974;

// The latches' words: the previous input word and the press toggle; the shared latch pair,
// the counting switch and the match latch; the preset index, the two preset words it sets
// and the tables it picks them from; the level's two switch objects (their records'
// enabled words follow the latch); the four mark tables' base pointers and the mark id's
// shift.
struct LatchPair;
struct CountingSwitch;
inline constexpr Guest<u32> kPreviousInput{0x334BE0};
inline constexpr Guest<u8> kPressToggle{0x334BDC};
inline constexpr Guest<LatchPair> kSharedLatch{0x33719C};
inline constexpr Guest<CountingSwitch> kCountingSwitch{0x336A30};
inline constexpr Guest<u32> kMatchLatch{0x332518};
inline constexpr Guest<u32> kPresetIndex{0x2DE7C0};
inline constexpr Guest<u32> kPresetFirst{0x33B354};
inline constexpr Guest<u32> kPresetSecond{0x33B344};
inline constexpr u32 kPresetFirsts[] = {0x2DE8A0, 0x2DE890, 0x2DE898};
inline constexpr u32 kPresetSeconds[] = {0x2DE810, 0x2DE850, 0x2DE7D0};
inline constexpr Guest<u32> kLevelSwitchA{0x334A08};
inline constexpr Guest<u32> kLevelSwitchB{0x334A0C};
inline constexpr u32 kMarkTables = 0x33B328;
inline constexpr Guest<u32> kMarkIdShift{0x2C05D0};

// The shared settings' words: pair B, the shared triple and the input snapshot; the words
// the trivial setters, readers and clearers keep that no other routine names (two floats, a
// word, a table indexed without a range test and a record pointer whose +4 is read), and
// those of the level objects they share: the body library's version, the body list's
// fixed-id count and ring B's ended and late flags; the frame-delta cell the per-frame
// update writes and the camera's easing modes scale by.
struct WordPair;
struct WordTriple;
inline constexpr Guest<WordPair> kPairB{0x33935C};
inline constexpr Guest<WordTriple> kSharedTriple{0x2DB43C};
inline constexpr Guest<u32> kInputSnapshot{0x334E9C};
inline constexpr u32 kGlobalFloatA = 0x2DB424;
inline constexpr u32 kGlobalFloatB = 0x2DB428;
inline constexpr u32 kGlobalWordC = 0x33B360;
inline constexpr u32 kGlobalWordTable = 0x33B2B8;
inline constexpr u32 kGlobalRecordPointer = 0x33B1F8;
inline constexpr u32 kBodyLibraryVersion = 0x333344;
inline constexpr u32 kBodyListFixedCount = 0x333494;
inline constexpr u32 kRingBEnded = 0x33300C;
inline constexpr u32 kRingBLate = 0x333010;
inline constexpr Guest<f32> kCameraFrameDelta{0x2D3CCC};
// The button-binding table's two entries that no step reads.
inline constexpr u32 kBindingMaskA = 0x34EF80;
inline constexpr u32 kBindingMaskB = 0x34EF90;

// The water wave's eight positions and speeds (f32 each).
inline constexpr u32 kWavePositions = 0x2D97B8;
inline constexpr u32 kWaveSpeeds = 0x2D9798;

// The PACK archive layer's state, the file functions it saved when it installed its hooks,
// and whether it has.
inline constexpr u32 kPackState = 0x34882C;
inline constexpr u32 kPackSavedFileFunctions = 0x3487FC;
inline constexpr u32 kPackHooksInstalled = 0x348828;

}  // namespace qv::game
