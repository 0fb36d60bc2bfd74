/*
 * Places a drawable at the given position and, while its texture word is nonzero, turns width and
 * height into scales: the magnitude over a per-axis divisor, cut down to whole steps of 1 / K. The
 * scaled entry multiplies the size alone by the atlas scale and then goes through the plain one,
 * so both share the texture check and the truncation.
 */
#include "game/frontend/layout.h"

#include "engine/transforms/engine_float.h"
#include "game/common/guest_text.h"
#include "game/frontend/image_data.h"
#include "game/options/image_data.h"
#include "symbols/game/frontend.h"

namespace qv::game {
namespace {

// |size| / divisor, then truncated to the step of 1 / K at or below it.
f32 SnappedSize(Env& g, f32 size, Guest<f32> divisor) {
  const f32 magnitude = size < g[kFloatZero] ? -size : size;
  const f32 fraction = (Load(g, magnitude) / Load(g, g[divisor])).Single();
  const Real steps = Load(g, g[kPvsPercentScale]);
  // With a divisor of 2 and K of 100, 0.519 becomes 0.2595, then 25.95 steps, cut to 25.
  const s32 n = static_cast<s32>(Ftol((steps * Load(g, fraction)).value()));
  return (Real(g.ctx, static_cast<f64>(n)) / steps).Single();
}

}  // namespace

void FrontEndComputeLayout(Env& g, Guest<Drawable> self, f32 x, f32 y, f32 width, f32 height) {
  const Drawable d = g[self];
  d.x() = x;
  d.y() = y;
  if (d.texture() == 0) return;
  d.x_scale() = SnappedSize(g, width, kScreenWidthDivisor);
  d.y_scale() = SnappedSize(g, height, kScreenHeightDivisor);
}

void FrontEndComputeLayoutScaled(Env& g, Guest<Drawable> self, f32 x, f32 y, f32 width,
                                 f32 height) {
  const Real scale = Load(g, g[kAtlasScale]);
  FrontEndComputeLayout(g, self, x, y, (Load(g, width) * scale).Single(),
                        (Load(g, height) * scale).Single());
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::FrontEndComputeLayout),
    QV_SYMBOL_ROW(Thiscall, game::FrontEndComputeLayoutScaled),
};

}  // namespace
}  // namespace qv::game
