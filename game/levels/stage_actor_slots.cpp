/*
 * Works on the level record's lanes and on the rectangle its mode selects. One function picks an
 * edge direction from two positions and changes nothing, another refreshes sounds and draws
 * objects, and the third takes one object out of the world. The last two reach objects through the
 * reward handles in the lanes, resolved in the record's object table. Mode has two uses: it
 * indexes the corner tables, and it decides which columns are drawn.
 */
#include "game/levels/stage_actor_slots.h"

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/levels/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/audio.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/levels.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

enum Direction : u32 { kSmallerX, kLargerX, kSmallerZ, kLargerZ, kStay };
constexpr u32 kSlotColumns = 3;
constexpr u32 kSoundRecordSize = 36;

struct Corners {
  f32 ax, az, bx, bz;
};

// |v| as the routine takes it: v when it is greater than the image's zero, else -v.
Real Magnitude(const Env& g, Real v) {
  return v.value() > f64{g[kFloatZero]} ? v : -v;
}

// Going around through B is no longer than the rectangle's side: the far case's sums.
bool AroundThroughB(const Env& g, f32 p, f32 q, f32 low, f32 high) {
  const Real sum =
      Magnitude(g, Load(g, p) - Load(g, high)) + Magnitude(g, Load(g, q) - Load(g, high));
  // With a side of 0 to 100, p = 80 and q = 40 give 20 + 60 = 80, so the route through B wins.
  // With q = 10 the sum is 110 and the other way is shorter. An exact 100 is a tie and goes to B.
  return sum.value() <= (Load(g, high) - Load(g, low)).value();
}

u32 SlotSound(u32 slot, u32 column) {
  // Records are grouped by column, then slot: slot 1 of column 2 is record 4 * 2 + 1 = 9, at byte
  // 324.
  return kLevelSoundRecords + kSoundRecordSize * (LevelRecord::kLanes * column + slot);
}

}  // namespace

// Edge membership is exact float equality, so an actor at 99.99 beside an edge at 100 gets kStay.
// Corners must be tested before edges, because a corner also satisfies the edge conditions.
u32 StageActorClassifyPoint(Env& g, Guest<LevelRecord> self, u32 actor, u32 player) {
  const u32 phase = static_cast<u32>(s32{g[self].mode()});
  const u32 a = kPatrolLowCorners + 12 * phase;
  const u32 b = kPatrolHighCorners + 12 * phase;
  const Corners r{g.Load<f32>(a), g.Load<f32>(a + 8), g.Load<f32>(b), g.Load<f32>(b + 8)};
  const f32 px = g.Load<f32>(actor);
  const f32 pz = g.Load<f32>(actor + 8);
  const f32 qx = g.Load<f32>(player);
  const f32 qz = g.Load<f32>(player + 8);
  const bool top = pz == r.bz;
  const bool bottom = pz == r.az;
  const bool left = px == r.ax;
  const bool right = px == r.bx;
  if (right && top) {
    // At or beyond the corner's own z the two share this edge, so only x matters. Inside the
    // rectangle on both axes, no test matches and the actor waits.
    if (qz >= r.bz) return qx < r.bx ? kSmallerX : kStay;
    if (qz <= r.az) return kSmallerZ;
    if (qx <= r.ax) return kSmallerX;
    if (qx >= r.bx) return kSmallerZ;
    return kStay;
  }
  if (left && top) {
    if (qz >= r.bz) return qx > r.ax ? kLargerX : kStay;
    if (qz <= r.az) return kSmallerZ;
    if (qx <= r.ax) return kSmallerZ;
    if (qx >= r.bx) return kLargerX;
    return kStay;
  }
  if (left && bottom) {
    if (qz >= r.bz) return kLargerZ;
    if (qz <= r.az) return qx > r.ax ? kLargerX : kStay;
    if (qx <= r.ax) return kLargerZ;
    if (qx >= r.bx) return kLargerX;
    return kStay;
  }
  if (right && bottom) {
    if (qz >= r.bz) return kLargerZ;
    if (qz <= r.az) return qx < r.bx ? kSmallerX : kStay;
    if (qx <= r.ax) return kSmallerX;
    if (qx >= r.bx) return kLargerZ;
    return kStay;
  }
  if (top || bottom) {
    // Only a player strictly past the opposite edge makes the actor go around. One exactly on that
    // edge is followed by x alone.
    if (top ? qz < r.az : qz > r.bz) {
      return AroundThroughB(g, px, qx, r.ax, r.bx) ? kLargerX : kSmallerX;
    }
    if (qx < px) return kSmallerX;
    if (qx > px) return kLargerX;
    return kStay;
  }
  if (left || right) {
    if (left ? qx > r.bx : qx < r.ax) {
      return AroundThroughB(g, pz, qz, r.az, r.bz) ? kLargerZ : kSmallerZ;
    }
    if (qz > pz) return kLargerZ;
    if (qz < pz) return kSmallerZ;
    return kStay;
  }
  return kStay;
}

void StageActorUpdateSlotSounds(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  const u32 table = r.object_table();
  for (u32 s = 0; s < LevelRecord::kLanes; ++s) {
    const LaneEntry slot = g[r.lane(s)];
    for (u32 c = 0; c < kSlotColumns; ++c) {
      const u32 sound = SlotSound(s, c);
      // The flag gates only the sounds; drawing below runs either way.
      if (g[kLevelSoundsLoaded] != 0) {
        const u32 h = slot.reward()[c];
        u32 voice = 0;
        if (g.Call(sym::game::HandleRefreshInWorld, table, h, 0u) != 0) {
          const u32 m = g.Call(sym::game::HandleGetMatrix, table, h);
          voice = g.Call(sym::game::UpdateSoundSource, sound, m + Matrix::kPosition);
        } else {
          voice = g.Call(sym::game::StopSoundHandle, sound, 0u);
        }
        g.Store<u32>(sound, voice);
      }
      const s32 phase = r.mode();
      u32 h = 0;
      // In phase 1, column 0 draws its own object, column 1 draws only if the slot is done, and
      // column 2 is skipped. The signed comparison makes a negative phase draw nothing.
      if (static_cast<s32>(c) < phase) {
        h = slot.reward()[c];
      } else if (static_cast<s32>(c) == phase && slot.done() != 0) {
        // Only the low byte names the substitute lane, so 0x703 means lane 3.
        const u32 other = static_cast<u8>(s32{slot.point()[c]});
        h = g[r.lane(other)].reward()[c];
      } else {
        continue;
      }
      const u32 object = g.Call(sym::game::ObjectFromHandle, table, h);
      g.Call(sym::game::ModelRender, g.Call(sym::game::ObjectGetModel, object));
    }
  }
}

void StageActorRemoveSlotObject(Env& g, Guest<LevelRecord> self, u32 slot, u32 column) {
  const LevelRecord r = g[self];
  const u32 s = static_cast<u32>(static_cast<s32>(static_cast<s8>(slot)));
  const u32 c = static_cast<u32>(static_cast<s32>(static_cast<s8>(column)));
  // Both indices are sign-extended low bytes: 0x102 selects slot 2, while 0xFF becomes -1 and
  // addresses one entry before lane 0. The unsigned arithmetic wraps to give that address.
  const u32 handle = g.Load<u32>(r.lane(0).address + LaneEntry::kSize * s + 12 + 4 * c);
  const u32 object = g.Call(sym::game::ObjectFromHandle, u32{r.object_table()}, handle);
  const u32 world = CurrentEngineWorldUnchecked(g).address;
  g.Call(sym::game::ObjectRemoveFromWorld, object, world);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::StageActorClassifyPoint),
    QV_SYMBOL_ROW(Thiscall, game::StageActorUpdateSlotSounds),
    QV_SYMBOL_ROW(Thiscall, game::StageActorRemoveSlotObject),
};

}  // namespace
}  // namespace qv::game
