#pragma once
// The values of the game image that the shared records of game/records/ read, by role, at the
// addresses the image has them: the guest words that hold or are those records. The rest of
// the game's are in game/common/image_data.h, which includes this file.

#include "runtime/guest_types.h"
#include "runtime/guest_view.h"

namespace qv::game {

struct ActorRecord;
struct CameraState;
struct FrontEndController;
struct GameStateRecord;
struct LevelRecord;
struct Shell;
struct WorldRoot;

// The shell object, and four of its words that code reads where the shell is not named
// (game/records/shell.h holds them to its fields): the running level's root record (its scene,
// 0 while no level is set up), the actor's record (the current game record, 0 when none), the
// shared open stream (the level file's stream while a level loads) and the current level's
// number.
inline constexpr Guest<Shell> kShellObject{0x32FE18};
inline constexpr Guest<Guest<WorldRoot>> kWorldRootPointer{0x32FE3C};
inline constexpr Guest<Guest<ActorRecord>> kActorPointer{0x32FE1C};
inline constexpr u32 kSharedOpenStream = 0x32FE2C;
inline constexpr u32 kCurrentLevelNumber = 0x32FE30;

// The guest word that holds the current level's record, the level object the camera's track
// reads in its flagged case.
inline constexpr Guest<Guest<LevelRecord>> kTrackFlaggedObject{0x335C48};

// The camera's state record.
inline constexpr Guest<CameraState> kCameraState{0x333860};

// The front end's controller, and the guest word that holds the game-state record the front end
// builds at start-up.
inline constexpr Guest<FrontEndController> kFrontEndController{0x336748};
inline constexpr Guest<Guest<GameStateRecord>> kGameStateRecordPointer{0x338BD4};

}  // namespace qv::game
