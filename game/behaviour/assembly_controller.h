#pragma once
// The controller of one level's rig: twelve part objects found by id, seven reference
// components and a shake. It engages when the focus record climbs above a height, plays
// its moves by clip progress, places its current part at the rig's home matrix each frame
// and frames the scene with the camera.

#include "game/behaviour/assembly_records.h"
#include "game/common/exception_frame.h"
#include "runtime/guest.h"
#include "runtime/kernel/exceptions.h"

namespace qv::game {

// Life: the level control's routines, construction, reset, set-up and destruction.
void AssemblyControllerCreate(Env& g);
u32 AssemblyControllerCtor(Env& g, Guest<AssemblyController> self);
u32 AssemblyControllerStart(Env& g, Guest<AssemblyController> self, u32 unused);
void AssemblyControllerReset(Env& g, Guest<AssemblyController> self);
void AssemblyResetSectionA(Env& g, Guest<AssemblyController> self);
void AssemblyResetSectionB(Env& g, Guest<AssemblyController> self);
void AssemblyResetSectionC(Env& g, Guest<AssemblyController> self);
void AssemblyResetTail(Env& g, Guest<AssemblyController> self);
void AssemblyControllerSetup(Env& g, Guest<AssemblyController> self);
// Binds part 0..11: its handle into *out, its commands sent; gives its child node, or 0
// (handle word -1, no commands) when the level has no such child.
u32 AssemblyBindPart(Env& g, Guest<AssemblyController> self, u32 part, u32 out);
void AssemblyPlaceHome(Env& g, Guest<AssemblyController> self);
void AssemblyPlaceSectionB(Env& g, Guest<AssemblyController> self);
void AssemblyPlaceSectionC(Env& g, Guest<AssemblyController> self);
void AssemblyControllerDestroy(Env& g);
u32 AssemblyControllerCanDestroy(Env& g, Guest<AssemblyController> self);
u32 AssemblyControllerDeletingDtor(Env& g, Guest<AssemblyController> self, u32 flags);
void AssemblyControllerDtor(Env& g, Guest<AssemblyController> self);
// The sections' members are constructed and destroyed at the controller's address.
u32 AssemblySectionACtor(Env& g, Guest<AssemblyController> self);
u32 AssemblySectionBCtor(Env& g, Guest<AssemblyController> self);
u32 AssemblySectionCCtor(Env& g, Guest<AssemblyController> self);
void AssemblySectionADtor(Env& g, Guest<AssemblyController> self);
void AssemblySectionBDtor(Env& g, Guest<AssemblyController> self);
void AssemblySectionCDtor(Env& g, Guest<AssemblyController> self);
void HandleParkAnimationByContext(Env& g, Guest<AssemblyController> self, u32 handle);
u32 HandleIsFlagSetByContext(Env& g, Guest<AssemblyController> self, u32 handle);
void AssemblyHideSlotsAndClear(Env& g, Guest<AssemblyController> self);
void AssemblyControllerIdleHook(Env& g);
void AssemblyControllerNoOp(Env& g, Guest<AssemblyController> self);
// The exception frames of creation (frees the block), of construction (destroys the
// sections built, last first) and of a section's construction (its members built).
inline constexpr auto& AssemblyControllerCreateUnwind = ExceptionFrameHandler<FreeBlock>;
void AssemblyControllerCtorCleanup(Env& g, u32 state, u32 self);
inline constexpr auto& AssemblyControllerCtorUnwind =
    ExceptionFrameHandler<AssemblyControllerCtorCleanup>;
void AssemblySectionCtorCleanup(Env& g, u32 state, u32 self);
inline constexpr auto& AssemblySectionCtorUnwind =
    ExceptionFrameHandler<AssemblySectionCtorCleanup>;

// The frame: the update on the instance (when there is one), its steps and the pose.
void AssemblyControllerFrame(Env& g);
void AssemblyControllerUpdate(Env& g, Guest<AssemblyController> self);
void AssemblyControllerNoOpStep(Env& g, Guest<AssemblyController> self);
u32 AssemblyFocusAboveLimit(Env& g, Guest<AssemblyController> self);
void AssemblyUpdatePose(Env& g, Guest<AssemblyController> self);
// Turns of a matrix toward the focus record's position.
void MatrixFaceFocus(Env& g, Guest<AssemblyController> self, u32 matrix);
void MatrixTurnTowardFocus(Env& g, Guest<AssemblyController> self, u32 matrix);
void MatrixAimAtFocus(Env& g, Guest<AssemblyController> self, u32 matrix);
// 1 when the handle's clip 0 has run at least `fraction` of its total.
u32 AssemblyPartProgressReached(Env& g, Guest<AssemblyController> self, u32 handle, f32 fraction);

// The moves: each a part's clip, its effects at points of the clip's progress.
void AssemblyControllerEngagedUpdate(Env& g, Guest<AssemblyController> self);
void AssemblyStepHome(Env& g, Guest<AssemblyController> self);
void AssemblyStartStepping(Env& g, Guest<AssemblyController> self);
// The velocity toward the focus record in steps of `length`, and their count.
void AssemblyPlanStepsToFocus(Env& g, Guest<AssemblyController> self, u32 from, u32 velocity,
                              u32 count, f32 length);
void AssemblyLaunchSectionC(Env& g, Guest<AssemblyController> self);
u32 AssemblyFocusInAttackWindow(Env& g, Guest<AssemblyController> self);

// The camera's steps around the moves, and the re-arm when the focus record comes back.
void AssemblyUpdateCinematic(Env& g, Guest<AssemblyController> self);
void AssemblyRearm(Env& g, Guest<AssemblyController> self);

// The engage, the part shown, section B's launch and flight, the hand-over of a section's
// slot 0 to its slot 1 (section 1: B, else C), the slots halted.
void AssemblyEngage(Env& g, Guest<AssemblyController> self);
void AssemblyBeginMoves(Env& g, Guest<AssemblyController> self);
void AssemblySelectPart(Env& g, Guest<AssemblyController> self, u32 part);
void AssemblyLaunchSectionB(Env& g, Guest<AssemblyController> self);
void AssemblyHaltSlots(Env& g, Guest<AssemblyController> self);
void HandleSetFlag4ByContext(Env& g, Guest<AssemblyController> self, u32 handle, u32 on);
void AssemblyUpdateSectionB(Env& g, Guest<AssemblyController> self);
void AssemblySlotImpact(Env& g, Guest<AssemblyController> self, u32 section);

// The four slots' states and the hit tests.
void AssemblySetSlots(Env& g, Guest<AssemblyController> self, u32 mode);
void AssemblySetSlot(Env& g, Guest<AssemblyController> self, u32 slot, u32 state);
void AssemblyUpdateSlotFlags(Env& g, Guest<AssemblyController> self);
// Gives 1 when the slot's box was filled, 0 (box untouched) without the slot's child.
u32 AssemblySlotBox(Env& g, Guest<AssemblyController> self, u32 slot, u32 box);
// 1 when a triangle of the box's corners hits the target box (0: the focus record's box).
u32 AssemblyBoxHitsBox(Env& g, Guest<AssemblyController> self, u32 box, u32 target);
u32 AssemblyAfterStep(Env& g, Guest<AssemblyController> self, u32 selector);
void AssemblyUpdateSectionC(Env& g, Guest<AssemblyController> self);

}  // namespace qv::game
