// The ribbon's phase test and placement at the actor, which only the actor's main update
// uses.

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/common/image_data.h"
#include "game/machines/actor_main_update.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

constexpr u32 kStarting = 1;
constexpr u32 kGrowing = 2;
// The phase repeats every 74 counts, and its late part starts at 30.
constexpr u32 kCycle = 74;
constexpr u32 kLatePhase = 30;

}  // namespace

// Answers 1 only while the ribbon is growing and its counter is at 30 to 73 within the cycle. A
// counter of 100 leaves 26 and gives 0; 104 leaves 30 and gives 1.
u32 RibbonIsLatePhase(Env& g, Guest<Ribbon> self) {
  const Ribbon r = g[self];
  if (r.state() != kGrowing) return 0;
  return u32{r.frame_counter()} % kCycle >= kLatePhase ? 1 : 0;
}

// Does nothing unless the ribbon is starting or growing. Otherwise it raises the caller's position
// and point in place, so the caller sees both changed.
void RibbonPlaceAt(Env& g, Guest<Ribbon> self, u32 position, u32 direction, u32 point) {
  const Ribbon r = g[self];
  if (r.state() != kStarting && r.state() != kGrowing) return;
  const Real lift = Load(g, g[kAssemblyFrameExtent]);
  for (const u32 v : {position, point}) {
    g.Store<f32>(v + 4, (Load(g, g.Load<f32>(v + 4)) + lift).Single());
  }
  // Read after the lift, so the model position starts from the raised height.
  const Vec3Value at = LoadVec3(g, Guest<Vec3>{position});
  const Vec3Value ahead = LoadVec3(g, Guest<Vec3>{direction});
  StoreVec3(g, Guest<Vec3>{r.model_position().Address()},
            at + ahead * Load(g, g[kPatchFactorThree]));
  StoreVec3(g, Guest<Vec3>{r.start_point().Address()},
            {Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f)});
  // The direction is stored unscaled; the factor applies only to the model position.
  CopyGuest(g, r.start_direction().Address(), direction, Vec3::kSize);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::RibbonIsLatePhase),
    QV_SYMBOL_ROW(Thiscall, game::RibbonPlaceAt),
};

}  // namespace
}  // namespace qv::game
