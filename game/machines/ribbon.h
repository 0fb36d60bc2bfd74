#pragma once
// The ribbon's life: its four states stepped once a frame (start, growing along its curve
// while its frame counter runs to 74, finish), the guiding curve built from its start, its
// start direction and its end point, the point it has reached, and the release of its model.

#include "game/records/ribbon.h"
#include "runtime/guest.h"

namespace qv::game {

// Clears the model record, the state and the curve, then builds the model anew.
void ResetTrackState(Env& g, Guest<Ribbon> self);
void RibbonUpdate(Env& g, Guest<Ribbon> self);
void RibbonStep(Env& g, Guest<Ribbon> self);
void RibbonCreateCurve(Env& g, Guest<Ribbon> self);
void RibbonUpdateCurve(Env& g, Guest<Ribbon> self);
void RibbonDestroyCurve(Env& g, Guest<Ribbon> self);
// The point the ribbon's tip has reached in state 2; in any other state the model position.
u32 RibbonCurvePoint(Env& g, Guest<Ribbon> self, u32 out);
// Takes the model out of its world when it is in one, then releases it.
void TrackShutdown(Env& g, Guest<Ribbon> self);
void RibbonReleaseModel(Env& g, Guest<Ribbon> self, Guest<RibbonModel> r);
u32 RibbonDtor(Env& g, Guest<Ribbon> self);
u32 RibbonDelete(Env& g, Guest<Ribbon> self, u32 flags);
u32 RibbonDeleteCopy(Env& g, Guest<Ribbon> self, u32 flags);

}  // namespace qv::game
