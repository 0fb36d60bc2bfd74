#include "engine/geometry/pvs_occluder_checks.h"

#include "engine/geometry/pvs_polygons.h"
#include "engine/geometry/pvs_records.h"
#include "engine/geometry/pvs_splitting.h"
#include "engine/symbols.h"
#include "engine/worlds/memory_functions.h"

namespace qv::game {
namespace {

constexpr u32 kPlane = 16;
constexpr u32 kPlaneSide = 36;
constexpr u32 kSource = 8;
constexpr u32 kCentre = 56;
constexpr u32 kRadius = 68;

// 1 wholly in front, 2 wholly behind, 3 straddling (also unordered).
s32 SphereSide(f32 distance, f32 radius) {
  if (distance >= radius) return 1;
  return distance <= -radius ? 2 : 3;
}

}  // namespace

void PvsCullBackFacing(Env& g, u32 point, u32 head) {
  const f32 above = g.Load<f32>(kPvsSideAbove);
  const f32 px = g.Load<f32>(point), py = g.Load<f32>(point + 4), pz = g.Load<f32>(point + 8);
  u32 link = head;
  for (u32 p = g.Load<u32>(head); p != 0;) {
    const u32 next = g.Load<u32>(p + kPvsOccluderNext);
    const u32 plane = p + kPlane;
    f32 dot = py * g.Load<f32>(plane + 4) + px * g.Load<f32>(plane);
    dot = dot + pz * g.Load<f32>(plane + 8);
    const f32 s = g.Load<f32>(plane + 12) + dot;
    if (s > above) {
      link = p + kPvsOccluderNext;
    } else {
      g.Store<u32>(link, next);
      g.Call(EngineMemory(g).free(), p);  // the vertex list is shared
    }
    p = next;
  }
}

u32 PvsSphereSides(Env& g, u32 word, u32 occluder) {
  const u32 t = g.Load<u32>(word);
  const s32 o_side =
      SphereSide(PvsSignedDistance(g, occluder + kPlane, t + kCentre), g.Load<f32>(t + kRadius));
  g.Store<s32>(occluder + kPlaneSide, o_side);
  if (o_side == 1) return 1;
  const u32 source = g.Load<u32>(t + kSource);
  const s32 s_side = SphereSide(PvsSignedDistance(g, source + kPlane, occluder + kCentre),
                                g.Load<f32>(occluder + kRadius));
  g.Store<s32>(source + kPlaneSide, s_side);
  return s_side == 2 ? 1 : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::PvsCullBackFacing, "ebx"),
    QV_SYMBOL_ROW(Regcall, game::PvsSphereSides, "eax ecx"),
};

}  // namespace
}  // namespace qv::game
