/*
 * Passes a reference component's motion on to the simulated body named by its node, and runs the
 * request object's teardown. A shift to an absolute point becomes a difference vector in a guest
 * stack frame and goes through the same motion thunk as a plain motion. The rows at the end
 * register the functions as thiscall.
 */
#include "game/levels/component_motion.h"

#include "engine/transforms/engine_float.h"
#include "game/common/guest_frame.h"
#include "symbols/game/bodies.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kDeltaOffset = 16;
constexpr u32 kLocalBytes = 16;

}  // namespace

void ComponentRefApplyMotion(Env& g, Guest<ComponentRef> self, u32 motion) {
  g.Call(sym::game::SimBodyApplyMotionThunk, u32{g[self].node()}, motion);
}

void ComponentRefShiftTo(Env& g, Guest<ComponentRef> self, f32 x, f32 y, f32 z) {
  const ComponentRef c = g[self];
  GuestFrame frame(g, self.address, kLocalBytes);
  const Guest<Vec3> delta{frame.Local(kDeltaOffset, Vec3::kSize)};
  StoreVec3(g, delta,
            {Load(g, x) - Load(g, c.position()[0]), Load(g, y) - Load(g, c.position()[1]),
             Load(g, z) - Load(g, c.position()[2])});
  g.Call(sym::game::SimBodyApplyMotionThunk, u32{c.node()}, delta.address);
  // Stored any earlier, the new position would be subtracted from itself and the body would get a
  // zero motion. Going from x = 1.5 to 2.0 has to hand over 0.5.
  c.position()[0] = x;
  c.position()[1] = y;
  c.position()[2] = z;
}

void ComponentRefFloatUpdate(Env& g, Guest<ComponentRef> self, u32 a, u32 b) {
  g.Call(sym::game::SimBodyFloatUpdateThunk, u32{g[self].node()}, a, b);
}

u32 RequestTakerDeletingDtor(Env& g, u32 self, u32 flags) {
  g.Call(sym::game::LevelScreenDtorBody, self);
  // The destructor body runs for any flags; bit 0 adds the release of the memory, after which the
  // returned self is just an address.
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self);
  return self;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefApplyMotion),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefShiftTo),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefFloatUpdate),
    QV_SYMBOL_ROW(Thiscall, game::RequestTakerDeletingDtor),
};

}  // namespace
}  // namespace qv::game
