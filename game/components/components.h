#pragma once
// The reference component, which binds, copies, places, clears, restarts and releases the
// simulated body of a level object it names by id, and the shake component, which nudges
// the camera and rumbles the pads with decaying amplitudes, or holds a nudge until its
// deadline. An unbound reference (node 0) skips the body operations and still takes its
// copies.

#include "game/components/component_records.h"
#include "runtime/guest.h"

namespace qv::game {

// Reference component methods; flags are bytes in 32-bit slots. Its constructor and
// destructor are game::ComponentRefBaseCtor and game::ComponentRefBaseDtor.
u32 ComponentRefDelete(Env& g, Guest<ComponentRef> self, u32 flags);
void ComponentRefCreate(Env& g, Guest<ComponentRef> self, u32 id, u32 restart);
void ComponentRefCreateFromId(Env& g, Guest<ComponentRef> self, u32 id);
void ComponentRefCreateAt(Env& g, Guest<ComponentRef> self, u32 position, u32 clear);
void ComponentRefCreateAtXyz(Env& g, Guest<ComponentRef> self, f32 x, f32 y, f32 z, u32 clear);
void ComponentRefSetPosition(Env& g, Guest<ComponentRef> self, u32 position, u32 running);
void ComponentRefMoveTo(Env& g, Guest<ComponentRef> self, f32 x, f32 y, f32 z, u32 running);
void ComponentRefReset(Env& g, Guest<ComponentRef> self, u32 running);
void ComponentRefPlace(Env& g, Guest<ComponentRef> self, u32 position, u32 apply);
void ComponentRefSetPositionXyz(Env& g, Guest<ComponentRef> self, f32 x, f32 y, f32 z, u32 apply);
void ComponentRefSetMatrix(Env& g, Guest<ComponentRef> self, u32 matrix, u32 apply);
void ComponentRefClearElements(Env& g, Guest<ComponentRef> self);
void ComponentRefDetach(Env& g, Guest<ComponentRef> self);
void ComponentRefRelease(Env& g, Guest<ComponentRef> self);
// The body moved by the point less the stored position, then the point stored.
void ComponentRefBodyToPoint(Env& g, Guest<ComponentRef> self, u32 point);

// Shake component methods. Without a camera object the camera nudges are skipped.
u32 ComponentShakeCtor(Env& g, Guest<ComponentShake> self);
u32 ComponentShakeDtor(Env& g, Guest<ComponentShake> self);
u32 ComponentShakeDelete(Env& g, Guest<ComponentShake> self, u32 flags);
void ComponentShakeClear(Env& g, Guest<ComponentShake> self);
void ComponentShakeSetMode(Env& g, Guest<ComponentShake> self, u32 mode);
void ComponentShakeSetTimer(Env& g, Guest<ComponentShake> self, u32 duration);
void ComponentShakeStartModelTimer(Env& g, Guest<ComponentShake> self, u32 handle, u32 duration);
void ComponentShakeUpdate(Env& g, Guest<ComponentShake> self);
// The update of each mode: the decaying step, the model timer and the hold.
void ComponentShakeStep(Env& g, Guest<ComponentShake> self);
void ComponentShakeModelTimerStep(Env& g, Guest<ComponentShake> self);
void ComponentShakeHoldStep(Env& g, Guest<ComponentShake> self);

}  // namespace qv::game
