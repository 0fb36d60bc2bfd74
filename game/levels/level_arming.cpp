/*
 * Sends commands to objects through their handles and tests two boxes for touch. The handle
 * routines work on an object table, which arming takes from the level record and restarting
 * receives directly. The box test builds the first box's corners in a guest frame, then walks a
 * guest table of triangles over them until TriangleBoxTest reports a hit.
 */
#include "game/levels/level_arming.h"

#include "engine/transforms/engine_float.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/levels/image_data.h"
#include "symbols/engine/collision.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/levels.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

constexpr u32 kCorners = 8;
constexpr u32 kTriangles = 12;
constexpr u32 kTriangleRowBytes = 6;
constexpr u32 kCornerBytes = kCorners * Vec3::kSize;
// A box's two corners: A at +0, B at +12.
constexpr u32 kCornerB = 12;
// Added to the base line stored at kBoxAssertLine: with 200 there, a null first box reports 201
// and a null second box 202.
constexpr u32 kBoxOneLine = 1;
constexpr u32 kBoxTwoLine = 2;

}  // namespace

// Makes no object lookup of its own, so the commands go out even for a handle that has no object.
// The stop comes last, after the modes and the placing in the world.
void LevelArmHandleObject(Env& g, Guest<LevelRecord> self, u32 handle, f32 value, u32 attach,
                          u32 stop, u32 key) {
  const u32 table = g[self].object_table();
  g.Call(sym::game::HandleSetAnimationModes, table, handle, 1u);
  g.Call(sym::game::HandleSetTimedMode, table, handle, 0u, 1u, 1u);
  g.Call(sym::game::HandleSetFlag4, table, handle, 1u);
  g.Call(sym::game::HandleSetLinkedValue, table, handle, key, value);
  g.Call(sym::game::HandleSetInWorld, table, handle, attach, 0u);
  if (stop != 0) g.Call(sym::game::HandleStopAnimation, table, handle);
}

void HandleRestartAnimation(Env& g, Guest<ObjectTable> self, u32 handle) {
  // A handle without an object gives 0 and the call does nothing.
  const u32 object = g.Call(sym::game::ObjectFromHandle, self.address, handle);
  if (object != 0) g.Call(sym::game::ObjectRestartAnimation, object);
}

u32 BoxSurfaceHitsBox(Env& g, u32 box1, u32 box2) {
  // The first box is checked first, so two null boxes report the first one's text and line.
  GuestAssert(g, box1 != 0, kBoxOneAssertText, kBoxAssertFile, kBoxAssertLine, kBoxOneLine);
  GuestAssert(g, box2 != 0, kBoxTwoAssertText, kBoxAssertFile, kBoxAssertLine, kBoxTwoLine);
  GuestFrame frame(g, 0, kCornerBytes);
  const u32 corners = frame.Local(kCornerBytes + 4, kCornerBytes);
  // Corner c takes each axis from A where its bit (x 0, y 1, z 2) is set, else from B.
  for (u32 c = 0; c < kCorners; ++c) {
    for (u32 axis = 0; axis < 3; ++axis) {
      // Corner 5 has bits 0 and 2 set, so it takes x and z from A and y from B. Corner 7 is A
      // itself and corner 0 is B.
      const u32 from = ((c >> axis) & 1) != 0 ? box1 : box1 + kCornerB;
      g.Store<u32>(corners + Vec3::kSize * c + 4 * axis, g.Load<u32>(from + 4 * axis));
    }
  }
  for (u32 row = 0; row < kTriangles; ++row) {
    const u32 at = kBoxSurfaceTriangleTable + kTriangleRowBytes * row;
    // The row's 16-bit entries are corner numbers and must stay within 0 to 7, as they index the
    // local corner array unchecked.
    const auto corner = [&](u32 k) { return corners + Vec3::kSize * g.Load<u16>(at + 2 * k); };
    // The first hit ends the walk, so later rows are not tested.
    if (g.Call(sym::game::TriangleBoxTest, box2, corner(0), corner(1), corner(2)) != 0) return 1;
  }
  return 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelArmHandleObject),
    QV_SYMBOL_ROW(Thiscall, game::HandleRestartAnimation),
    QV_SYMBOL_ROW(Stdcall, game::BoxSurfaceHitsBox),
};

}  // namespace
}  // namespace qv::game
