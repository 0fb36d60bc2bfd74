#pragma once
// The controller of one level's group of about two hundred objects by fixed handle: one
// main object shown at a time, bouncers launched at the focus record, runners, spinners,
// lifts and pads, three arrays of pieces, the random roll of the next move and the camera
// and fade that close the level.

#include "game/behaviour/group_records.h"
#include "game/camera/camera_state.h"
#include "game/common/exception_frame.h"
#include "runtime/guest.h"
#include "runtime/kernel/exceptions.h"

namespace qv::game {

// Life: the level control's routines, construction, set-up and destruction. Without an
// instance the frame does nothing.
void GroupControllerCreate(Env& g, u32 context);
void GroupControllerFrame(Env& g);
void GroupControllerDestroy(Env& g);
u32 GroupControllerDeletingDtor(Env& g, Guest<GroupController> self, u32 flags);
void GroupControllerDtor(Env& g, Guest<GroupController> self);
u32 GroupPieceACtor(Env& g, Guest<GroupPieceA> self);
u32 GroupPieceADtor(Env& g, Guest<GroupPieceA> self);
u32 GroupPieceBCtor(Env& g, Guest<GroupPieceB> self);
u32 GroupPieceBDtor(Env& g, Guest<GroupPieceB> self);
u32 GroupPieceCCtor(Env& g, Guest<GroupPieceC> self);
u32 GroupPieceCDtor(Env& g, Guest<GroupPieceC> self);
void GroupControllerSetup(Env& g, Guest<GroupController> self);
// The exception frames of creation (frees the block) and of construction (destroys the
// piece arrays built, last first).
inline constexpr auto& GroupControllerCreateUnwind = ExceptionFrameHandler<FreeBlock>;
void GroupControllerCtorCleanup(Env& g, u32 state, u32 self);
inline constexpr auto& GroupControllerCtorUnwind =
    ExceptionFrameHandler<GroupControllerCtorCleanup>;
// Without the anchor child (or its point list) the anchor words stay 0.
u32 GroupControllerCtor(Env& g, Guest<GroupController> self, u32 context);

// The frame: the stage machine, then the closing sequence.
void GroupControllerUpdate(Env& g, Guest<GroupController> self);
u32 GroupControllerActivePosition(Env& g, Guest<GroupController> self);

// The scene: reset, slots aimed, restart, a spinner's facing test and the hit.
void GroupControllerResetScene(Env& g, Guest<GroupController> self);
void GroupControllerAimSlots(Env& g, Guest<GroupController> self);
void GroupControllerRestart(Env& g, Guest<GroupController> self);
u32 GroupControllerIsFacing(Env& g, Guest<GroupController> self, u32 spinner);
void GroupControllerHitFocus(Env& g, Guest<GroupController> self);

// The state machine on the group state, and the roll of the next move.
void GroupControllerRunStates(Env& g, Guest<GroupController> self);
void GroupControllerRelease(Env& g, Guest<GroupController> self);
// A bouncer without a box is skipped.
void GroupControllerDrawBallBoxes(Env& g, Guest<GroupController> self);
// On the camera object: the view record with the id (ids 0x9000000 to 0x9FFFFFF only),
// and the head of the list.
u32 CameraFindViewRecord(Env& g, Guest<CameraController> self, u32 id);
u32 CameraViewRecordList(Env& g, Guest<CameraController> self);

// The per-frame steps of the slots (lifts, spinners, the cycle), the pads, the bouncers and
// their floor zones, the runners and the pieces. A level object the manager does not give
// is neither placed nor cleared; a matrix query giving 0 leaves the object unturned.
void GroupControllerStepLifts(Env& g, Guest<GroupController> self);
void GroupControllerStepSpinners(Env& g, Guest<GroupController> self);
void GroupControllerStepCycle(Env& g, Guest<GroupController> self);
void GroupControllerStepPads(Env& g, Guest<GroupController> self);
void GroupControllerStepBouncers(Env& g, Guest<GroupController> self);
u32 GroupControllerPointInZones(Env& g, Guest<GroupController> self, u32 point);
void GroupControllerStepRunners(Env& g, Guest<GroupController> self);
void GroupControllerStepPiecesAB(Env& g, Guest<GroupController> self);
void GroupControllerStepPiecesC(Env& g, Guest<GroupController> self);
// The grip, carry and throw work of main object 8, 9, 11, 10 or 12 (selector 1 to 5). A
// model point the object's record cannot give skips that selector's step in that frame;
// without the anchor, or with the focus record's zone past the anchor's points, no B piece
// is launched and the carried object is not thrown.
void GroupControllerLaunch(Env& g, Guest<GroupController> self, u32 selector);

// Nine steps on the closing byte: the camera's flag group, the fade, the sound layer, the
// camera's values and four views, then action 17 and state 17. A refused shot record
// skips that view; the step still advances.
void GroupControllerClosingSequence(Env& g, Guest<GroupController> self);

}  // namespace qv::game
