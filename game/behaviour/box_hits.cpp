/*
 * Expands a two-corner box into eight corners in the caller's guest frame, then hands corner
 * triples to a guest triangle test until one reports a hit.
 */
#include "game/behaviour/box_hits.h"

#include "game/common/guest_frame.h"
#include "symbols/engine/collision.h"

namespace qv::game {
namespace {

constexpr u32 kCorners = 8;
constexpr u32 kTriangles = 12;

}  // namespace

u32 BoxCornersHitBox(Env& g, u32 self, u32 box, u32 target, u32 triangles) {
  if (box == 0) return 0;
  GuestFrame frame(g, self, 12 * kCorners);
  const u32 corners = frame.Local(4 + 12 * kCorners, 12 * kCorners);
  for (u32 n = 0; n < kCorners; ++n) {
    for (u32 k = 0; k < 3; ++k) {
      // Corner 5 (binary 101) reads floats 0, 4 and 2, which are x1, y2 and z1.
      const u32 from = (n >> k & 1) != 0 ? k : 3 + k;
      g.Store<u32>(corners + 12 * n + 4 * k, g.Load<u32>(box + 4 * from));
    }
  }
  for (u32 f = 0; f < kTriangles; ++f) {
    const u32 at = triangles + 6 * f;
    // Each corner number must be 0 to 7.
    const u32 a = g.Load<u16>(at), b = g.Load<u16>(at + 2), c = g.Load<u16>(at + 4);
    if (g.Call(sym::game::TriangleBoxTest, target, corners + 12 * a, corners + 12 * b,
               corners + 12 * c) != 0) {
      return 1;
    }
  }
  return 0;
}

}  // namespace qv::game
