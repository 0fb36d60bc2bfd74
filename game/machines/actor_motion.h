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

}  // namespace qv::game
