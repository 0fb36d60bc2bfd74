#pragma once
// The actor's motion record (at its +944) in path style 1: its set-up and destruction and
// the per-frame control step that turns the pad words into a direction code, integrates
// the velocity and hands over to the step that moves the actor; and the tests of the
// actor's current action the rest of the actor shares.

#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

void ActorMotionInit(Env& g, Guest<ActorMotion> self);
void ActorMotionDtor(Env& g, Guest<ActorMotion> self);
u32 ActorMotionDelete(Env& g, Guest<ActorMotion> self, u32 flags);
u32 ActorMotionDeleteCopy(Env& g, Guest<ActorMotion> self, u32 flags);
// Nothing while the actor tumbles (its +40 exactly 1).
void ActorMotionStep(Env& g, Guest<ActorMotion> self);
// Only while the mode is 0.
void ActorMotionFirstStep(Env& g, Guest<ActorMotion> self);
void ActorMotionReadInput(Env& g, Guest<ActorMotion> self);
void ActorMotionHandOver(Env& g, Guest<ActorMotion> self);
void ActorMotionCheckEntry(Env& g, Guest<ActorMotion> self);
u8 ActionInTableSet(Env& g);
u8 ActionIs44To46(Env& g);
// 1 in actions 41-43 (asking for audio script 1 each time), or for mode 1 in free motion.
u8 ActorMotionTestMode(Env& g, Guest<ActorMotion> self, u32 mode);

// Nothing in actions 44-46.
void ActorMotionIntegrate(Env& g, Guest<ActorMotion> self);
// 1 when the velocity points away from the actor's forward direction, -1 along it, else 0.
u32 ActorMotionFacing(Env& g, Guest<ActorMotion> self);
// |(|a|, |b|, 0)| - |a + b|: above zero when a and b point apart.
f64 HypotMinusSumLength(Env& g, u32 a, u32 b);
// A still velocity first takes the forward direction at the lowest speed.
void ActorMotionClampSpeed(Env& g, Guest<ActorMotion> self);

// Walking on the current point: off it onto a point in range, falling when none is near,
// along the best free direction with the point's slope on a path point, stopping on any
// other. A child, attribute or point the level does not have stops as on a non-path point.
void ActorMotionMode1Step(Env& g, Guest<ActorMotion> self);
// Free motion until the actor lands on a point. Without its child, attribute or point the
// step skips the steering and the move and goes on with the landing search.
void ActorMotionMode2Step(Env& g, Guest<ActorMotion> self);
// The actor moved by the step unless it crosses a blocked edge of the point or of a
// neighbour: no sliding along it. Only neighbours inside the child's table are tested.
void ActorMoveWithinQuads(Env& g, Guest<ActorMotion> self, u32 step, u32 element);
// The velocity bent along the point's free directions; the first free one by cosine, 4 when
// every edge is blocked.
u32 ActorMotionSteerOnQuad(Env& g, Guest<ActorMotion> self, u32 element, u32 block);
// 1 when it stopped the motion on a point that is not a path (or that the level does not
// have); 0 on a path point, changing nothing.
u8 ActorMotionStopOnPoint(Env& g, Guest<ActorMotion> self, u32 node);

// The action of the frame from the height, the vertical speed and the direction code.
void ActorMotionPostStep(Env& g, Guest<ActorMotion> self);
// The action change with its audio scripts; the current action again changes nothing.
u32 ActorMotionApplyAction(Env& g, Guest<ActorMotion> self, u32 action);
// A speed equal to the image's threshold takes the slower jump.
void ActorMotionStartJump(Env& g, Guest<ActorMotion> self);
// The fall speed turned into speed along the way of motion, kept within the speed limit.
void ActorMotionConvertFallSpeed(Env& g, Guest<ActorMotion> self);
// The current actor's previous and target copies put at its position, and action 19 + n.
void ActorSyncCopiesAndAct(Env& g, u32 n);

}  // namespace qv::game
