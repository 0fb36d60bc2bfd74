#pragma once
// The controller of one level's scripted set of objects: five variant objects that face the
// focus record and drop pieces on the spots of two areas, three lifts, a rotating group with
// four sound sources, six markers and the camera's stretches and cuts, driven once a frame
// by an eight-stage machine whose blocks the image's jump tables pick.
// The frame runs the audio switch alone when the allocation was refused; missing children,
// objects without a matrix or position, and a refused shot record skip only the step that needs
// them, and a spot index past the area child's point list frees a piece aimed there, shows no
// marker there and stops the flag loops.

#include "game/behaviour/stage_records.h"
#include "game/common/exception_frame.h"
#include "runtime/guest.h"
#include "runtime/kernel/exceptions.h"

namespace qv::game {

// Life: the level control's routines, the record's construction, set-up and destruction.
void StageControllerCreate(Env& g, u32 context);
u32 StageControllerCtor(Env& g, Guest<StageController> self, u32 context);
void StageControllerSetup(Env& g, Guest<StageController> self);
// The update on the instance (when there is one), then the audio switch on the focus z.
void StageControllerFrame(Env& g);
void StageControllerDestroy(Env& g);
u32 StageControllerDeletingDtor(Env& g, Guest<StageController> self, u32 flags);
void StageControllerDtor(Env& g, Guest<StageController> self);
void StageControllerReleaseSounds(Env& g, Guest<StageController> self);
// The creation's exception frame: frees the block of a construction a guest exception left.
inline constexpr auto& StageControllerCreateUnwind = ExceptionFrameHandler<FreeBlock>;

// The stage machine and its small stage changes.
void StageControllerUpdate(Env& g, Guest<StageController> self);
void StageControllerAudioStage3(Env& g, Guest<StageController> self);
void StageControllerAudioStage4(Env& g, Guest<StageController> self);
// The main variant's position row; 0 in stage 0.
u32 StageControllerGetPosition(Env& g, Guest<StageController> self);

// Placement, restart and the marker phases.
void StageControllerPlacePieces(Env& g, Guest<StageController> self);
void StageControllerRestart(Env& g, Guest<StageController> self);
void StageControllerRunMarkers(Env& g, Guest<StageController> self);

void StageControllerRunLifts(Env& g, Guest<StageController> self);
void StageControllerRunSequence(Env& g, Guest<StageController> self);
void StageControllerRotate(Env& g, Guest<StageController> self);
void StageControllerRunPieces(Env& g, Guest<StageController> self);

// The marker slots, the contact test with its one-shot reaction, and the outline drawing.
void StageControllerUpdateMarkers(Env& g, Guest<StageController> self);
void StageControllerContactTest(Env& g, Guest<StageController> self);
void StageControllerSnapFocus(Env& g, Guest<StageController> self);
void StageControllerDrawVolumes(Env& g, Guest<StageController> self);

}  // namespace qv::game
