#pragma once
// The reference component's motion methods, which pass motion on to the simulated body of
// the object the component references, and the request object's deleting destructor.

#include "game/components/component_records.h"
#include "runtime/guest.h"

namespace qv::game {

void ComponentRefApplyMotion(Env& g, Guest<ComponentRef> self, u32 motion);
// The body is moved by the difference first; the component's position is stored after.
void ComponentRefShiftTo(Env& g, Guest<ComponentRef> self, f32 x, f32 y, f32 z);
void ComponentRefFloatUpdate(Env& g, Guest<ComponentRef> self, u32 a, u32 b);
u32 RequestTakerDeletingDtor(Env& g, u32 self, u32 flags);

}  // namespace qv::game
