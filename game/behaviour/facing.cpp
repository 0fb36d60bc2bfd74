/*
 * Points a guest matrix along a direction: the guest normaliser fills the at row, and the right
 * row is built from that and the up row.
 */
#include "game/behaviour/facing.h"

#include "engine/transforms/matrix.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

// a*b - c*d, with both products and the difference rounded at the guest's current precision.
f32 Cross(Env& g, f32 a, f32 b, f32 c, f32 d) {
  const f64 first = cpu::ApplyPrecision(g.ctx, f64{a} * f64{b});
  const f64 second = cpu::ApplyPrecision(g.ctx, f64{c} * f64{d});
  return static_cast<f32>(cpu::ApplyPrecision(g.ctx, first - second));
}

}  // namespace

void FaceDirection(Env& g, u32 matrix, u32 direction, bool normalise_right) {
  const Matrix m = g[Guest<Matrix>{matrix}];
  g.Call(sym::game::Vec3Normalize, matrix + Matrix::kAt, direction);
  // Read after the normalise call, so these are the new unit values.
  const f32 ax = m.at()[0], ay = m.at()[1], az = m.at()[2];
  const f32 ux = m.up()[0], uy = m.up()[1], uz = m.up()[2];
  m.right()[0] = Cross(g, az, uy, ay, uz);
  m.right()[1] = Cross(g, ax, uz, az, ux);
  m.right()[2] = Cross(g, ay, ux, ax, uy);
  if (normalise_right)
    g.Call(sym::game::Vec3Normalize, matrix + Matrix::kRight, matrix + Matrix::kRight);
}

}  // namespace qv::game
