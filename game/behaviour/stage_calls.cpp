/*
 * Finds spots and pieces of the stage controller and works out a frame's time factor. Spot lookups
 * combine two sources: the controller holds the spot arrays for its first two lifts, and the
 * area's child holds the count that bounds them.
 */
#include "game/behaviour/stage_calls.h"

#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"

namespace qv::game::stage {
namespace {

constexpr u32 kFlagSpotFirst = 40;
constexpr u32 kFlagSpotEnd = 80;
constexpr u32 kUnset = 0xFFFFFFFF;

// Gives the address of a word that in turn holds the array's address, so callers load once more.
u32 SpotBaseWord(Env& g, Guest<StageController> self, u32 area_id) {
  const StageController c = g[self];
  if (area_id == LiftOf(g, self, 0).id()) return c.spots_a();
  if (area_id == LiftOf(g, self, 1).id()) return c.spots_b();
  return 0;
}

}  // namespace

u32 SpotCount(Env& g, u32 child) {
  if (child == 0) return 0;
  const u32 list = g[Guest<AreaChild>{child}].points();
  return list == 0 ? 0 : u32{g[Guest<SpotList>{list}].count()};
}

// A missing child counts 0 spots, so it fails the range test too.
u32 SpotAddress(Env& g, Guest<StageController> self, u32 area_id, u32 k) {
  const u32 word = SpotBaseWord(g, self, area_id);
  if (word == 0 || k >= SpotCount(g, FindChild(g, self, area_id))) return 0;
  return g.Load<u32>(word) + StageSpot::kSize * k;
}

// On false, out is left unwritten.
bool SpotWorldPosition(Env& g, Guest<StageController> self, u32 area_id, u32 k, u32 out) {
  const u32 child = FindChild(g, self, area_id);
  const u32 word = SpotBaseWord(g, self, area_id);
  if (child == 0 || word == 0 || k >= SpotCount(g, child)) return false;
  const u32 spot = g.Load<u32>(word) + StageSpot::kSize * k;
  g.Call(sym::game::Vec3TransformPoints, out, spot + 64, 1u, child + AreaChild::kMatrix);
  return true;
}

void SetSpotFlags(Env& g, Guest<StageController> self, u8 value) {
  const u32 area = LiftOf(g, self, 0).id();
  const u32 word = g[self].spots_a();
  const u32 count = SpotCount(g, FindChild(g, self, area));
  if (word == 0) return;
  // Covers spots 40 to 79 at most, fewer if the count ends sooner.
  for (u32 k = kFlagSpotFirst; k < kFlagSpotEnd && k < count; ++k) {
    const StageSpot spot = g[Guest<StageSpot>{g.Load<u32>(word) + StageSpot::kSize * k}];
    for (u32 i = 0; i < 4; ++i) {
      // Slots whose word is in use keep their flag.
      if (spot.words()[i] == kUnset) spot.flags()[i] = value;
    }
  }
}

f32 FrameFactor(Env& g) {
  const WorldRoot w = g[CurrentWorldRoot(g)];
  // Unsigned subtraction stays right across a clock wrap: 5 - 0xFFFFFFFB gives 10.
  const f32 elapsed = static_cast<f32>(u32{w.time()} - u32{w.previous_time()});
  const f64 scaled = Precise(g, f64{f32{g[kCameraFrameDeltaCap]}} * f64{elapsed});
  return static_cast<f32>(Precise(g, scaled / f64{f32{g[kClockDivisor]}}));
}

// The lowest free index wins; kNoPiece means none is in state 0.
u32 FirstFreePiece(Env& g, Guest<StageController> self) {
  for (u32 j = 0; j < StageController::kPieces; ++j) {
    if (PieceOf(g, self, j).state() == 0) return j;
  }
  return kNoPiece;
}

}  // namespace qv::game::stage
