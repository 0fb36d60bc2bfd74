#pragma once
// The values of the game image that the code of game/behaviour/ is the first to read, by role,
// at the addresses the image has them, read in place at each use. Those shared with other
// folders are in game/common/image_data.h.

#include "game/common/image_data.h"

namespace qv::game {

inline constexpr u32 kAssemblyVtable = 0x2BB254;
inline constexpr u32 kAssemblySoundName = 0x2BB240;
inline constexpr u32 kAssemblyPoseTable = 0x7FBCB;
inline constexpr u32 kAssemblyEndedTable = 0x81399;
inline constexpr u32 kAssemblyRunningTable = 0x813B5;
// The image's values the controller reads.
inline constexpr u32 kGroupSoundData = 0x2BB3A0;
inline constexpr u32 kGroupStageTable = 0x8CB97;
inline constexpr Guest<f32> kGroupAimFloor{0x2BB3AC};
inline constexpr Guest<f64> kGroupFacingLimit{0x2BB3B0};
inline constexpr Guest<f32> kGroupLaunchSpeed{0x2BB3D4};
inline constexpr Guest<f32> kGroupExtentSingle{0x2BB3D8};
inline constexpr Guest<f32> kGroupExtentPair{0x2BB3D0};
inline constexpr Guest<f32> kGroupRampTime{0x2BB3CC};
inline constexpr Guest<f64> kGroupGrowLimit{0x2BB3C0};
inline constexpr Guest<f32> kGroupClosingZoom{0x2BB61C};
// The slots' steps.
inline constexpr u32 kGroupCycleTable = 0x88E43;
inline constexpr Guest<f32> kGroupLiftBottom{0x2BB3DC};
inline constexpr Guest<f32> kGroupGrowDivisor{0x2BB3E0};
// The pads.
inline constexpr u32 kGroupPadTable = 0x89841;
inline constexpr Guest<f32> kGroupPadLift{0x2BB3FC};
inline constexpr Guest<f32> kGroupPadLow{0x2BB3E8};
inline constexpr Guest<f32> kGroupPadHigh{0x2BB3E4};
// The bouncers, runners and pieces.
inline constexpr Guest<f32> kGroupCatch{0x2BB418};
inline constexpr Guest<f32> kGroupBounceTop{0x2BB414};
inline constexpr Guest<f64> kGroupFall{0x2BB408};
inline constexpr Guest<f32> kGroupZoneHeight{0x2BB404};
inline constexpr Guest<f32> kGroupFloor{0x2BB400};
inline constexpr u32 kGroupRunnerTable = 0x8AE5C;
inline constexpr u32 kGroupOffsetTable = 0x8AE74;
inline constexpr Guest<f32> kGroupRunnerSpeed{0x2BB428};
inline constexpr Guest<f32> kGroupSpot{0x2BB424};
inline constexpr Guest<f32> kGroupBandTop{0x2BB420};
inline constexpr Guest<f32> kGroupBandLow{0x2BB41C};
inline constexpr u32 kGroupPieceBTable = 0x8BCA4;
inline constexpr u32 kGroupPieceCTable = 0x8C5A5;
inline constexpr Guest<f64> kGroupGlide{0x2BB438};
inline constexpr Guest<f32> kGroupFlyB{0x2BB430};
inline constexpr Guest<f32> kGroupLandB{0x2BB42C};
inline constexpr Guest<f32> kGroupFlyC{0x2BB444};
// The launch.
inline constexpr Guest<f32> kGroupPlaceC{0x2BB448};

// Twelve triples of 16-bit corner numbers: the triangles of the slot hit test.
inline constexpr u32 kAssemblyBoxTriangles = 0x2D4A58;

// The assembly controller's guest globals.
inline constexpr u32 kAssemblySound = 0x334180;
inline constexpr Guest<u8> kAssemblyCinematic{0x334178};
inline constexpr Guest<u32> kAssemblyCinematicStamp{0x33417C};

// The group controller's closing step.
inline constexpr Guest<u8> kGroupClosingStep{0x334438};

// The guest globals of the stage controller; the stretch stamp is 0 not started, -1
// finished, else the clock when the camera stretch began.
inline constexpr u32 kStageSoundsA = 0x333ED0;
inline constexpr u32 kStageSoundsB = 0x333F70;
inline constexpr Guest<u32> kStageFirstCut{0x333F60};
inline constexpr Guest<u32> kStageSecondCut{0x333F64};
inline constexpr Guest<u32> kStageAudioFlag{0x333D88};
inline constexpr Guest<u32> kStageStretchStamp{0x333F68};
inline constexpr Guest<u32> kStagePauseCounter{0x334100};

// The group controller's sounds (21 of 36 bytes).
inline constexpr u32 kGroupSounds = 0x334440;

// The group controller's twelve floor zones: the doubles of the image that bound each, x
// upper, x lower, z upper and z lower.
inline constexpr u32 kGroupFloorZones[12][4] = {
    {0x2BB610, 0x2BB600, 0x2BB5F0, 0x2BB5E0}, {0x2BB5D0, 0x2BB5C0, 0x2BB5B0, 0x2BB5A0},
    {0x2BB610, 0x2BB590, 0x2BB580, 0x2BB570}, {0x2BB560, 0x2BB550, 0x2BB5A0, 0x2BB580},
    {0x2BB540, 0x2BB610, 0x2BB530, 0x2BB520}, {0x2BB510, 0x2BB560, 0x2BB570, 0x2BB530},
    {0x2BB510, 0x2BB500, 0x2BB4F0, 0x2BB4E0}, {0x2BB550, 0x2BB540, 0x2BB4E0, 0x2BB4D0},
    {0x2BB610, 0x2BB600, 0x2BB4C0, 0x2BB4B0}, {0x2BB5D0, 0x2BB4A0, 0x2BB4E0, 0x2BB490},
    {0x2BB480, 0x2BB470, 0x2BB460, 0x2BB580}, {0x2BB480, 0x2BB470, 0x2BB4F0, 0x2BB450},
};

}  // namespace qv::game
