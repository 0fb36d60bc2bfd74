/*
 * Reads the focus record's motion vectors into guest stack memory, then hands them back to the
 * motion code with a new travel direction and the U vector it just read.
 */
#include "game/machines/focus_follow.h"

#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/level_machine_b_calls.h"
#include "game/records/actor_record.h"
#include "symbols/game/commands.h"
#include "symbols/game/machines.h"

namespace qv::game {

namespace {
constexpr f32 kFollowTurn = 0.1f;
}  // namespace

void FollowFocusTravel(Env& g, u32 self, u32 focus, u32 table, u32 direction) {
  using namespace level_a;
  using namespace level_b;
  const u32 work = g[Guest<ActorRecord>{focus}].motion().address;
  // V, U and W: the block of three vectors the motion routine fills.
  GuestFrame frame(g, self, 36);
  // ComputeMotionVectorsB gets only V's address, so the three vectors must stay adjacent, 12 bytes
  // apart.
  const u32 v = frame.Local(4 + 36, 36);
  const u32 u = v + 12;
  const u32 w = v + 24;
  g.Call(sym::game::ComputeMotionVectorsB, work, v, 1u);
  const u32 held = g.Call(sym::game::GetTableEntryWithFallback, focus);
  if (g.Call(sym::game::HandleGetAnimationTime, table, held) < g[kAssemblySteerTime]) {
    // W is both input and output, so the blend replaces the old travel before the next call reads
    // it.
    g.Call(sym::game::ComputeMotionVectorsC, w, direction, w, kFollowTurn);
    g.Call(sym::game::ComputeMotionVectorsA, work, w, u, 1u);
  } else {
    g.Call(sym::game::ComputeMotionVectorsA, work, direction, u, 1u);
  }
}

}  // namespace qv::game
