/*
 * Brings an actor's two other matrices to its current position before an action is applied to it.
 */
#include "game/records/actor_record.h"

#include "symbols/engine/transforms.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

constexpr u32 kTargetPointSet = 1u << 0;
constexpr u32 kPositionSet = 1u << 2;

}  // namespace

void SnapActor(Env& g, Guest<ActorRecord> actor, u32 action) {
  const ActorRecord a = g[actor];
  for (u32 k = 0; k < 3; ++k) a.position_b()[k] = f32{a.position()[k]};
  for (u32 k = 0; k < 3; ++k) a.position_a()[k] = f32{a.position()[k]};
  g.Call(sym::game::MatrixMarkChanged, a.matrix_b().Address());
  g.Call(sym::game::MatrixMarkChanged, a.matrix_a().Address());
  g.Call(sym::game::ApplyObjectAction, actor.address, action);
  // The flags are read only after the action, so its own changes to other bits survive; 0xF4
  // becomes 0xF1.
  a.flags() = (u32{a.flags()} & ~kPositionSet) | kTargetPointSet;
}

}  // namespace qv::game
