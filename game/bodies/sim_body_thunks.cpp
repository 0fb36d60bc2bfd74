/*
 * Forwards calls made on a node to the body behind it, then defines several of the body routines
 * those calls reach. A thunk looks up the body and passes its other arguments on; one with no
 * result to hand back returns 0. Thunks that fill a caller's buffer go through a local on the
 * guest stack and return the buffer's address. The emission state is shared with the update code:
 * the cursor counts from 0 up to the element count, and a cursor at the count means nothing is
 * left to emit. The table at the end ties the functions to their symbols.
 */
#include "engine/core/image_data.h"
#include "engine/transforms/frames.h"
#include "engine/worlds/models.h"
#include "game/bodies/sim_body_control.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/bodies.h"
namespace qv::game {
namespace {

// Byte offset in the body of three consecutive floats, so the angles fill bytes 132 to 143.
constexpr u32 kAngles = 132;
// Two corner points of three floats each: 2 x 3 x 4 bytes.
constexpr u32 kBoundsBytes = 24;

// Makes no null test of its own; SimBodyNodeFrameMatrix checks the node's address before coming
// here.
Guest<SimBody> BodyOf(const Env& g, Guest<SimBodyNode> node) {
  return g[node].body();
}

}  // namespace

u32 SimBodyClearThunk(Env& g, Guest<SimBodyNode> node) {
  SimBodyClear(g, BodyOf(g, node));
  return 0;
}

u32 SimBodyRestartThunk(Env& g, Guest<SimBodyNode> node) {
  SimBodyRestart(g, BodyOf(g, node));
  return 0;
}

u32 SimBodyClearIfRunningThunk(Env& g, Guest<SimBodyNode> node, u32 flag) {
  SimBodyClearIfRunning(g, BodyOf(g, node), flag);
  return 0;
}

u32 SimBodyClearElementsThunk(Env& g, Guest<SimBodyNode> node) {
  SimBodyClearElements(g, BodyOf(g, node));
  return 0;
}

u32 SimBodyZeroVectorThunk(Env& g, Guest<SimBodyNode> node) {
  return SimBodyZeroVector(g, BodyOf(g, node));
}

u32 SimBodyApplyMotionThunk(Env& g, Guest<SimBodyNode> node, u32 vector) {
  SimBodyApplyMotion(g, BodyOf(g, node), vector);
  return 0;
}

u32 TransformThunk(Env& g, Guest<SimBodyNode> node, u32 vector) {
  SimBodyTranslate(g, BodyOf(g, node), vector);
  return 0;
}

u32 SimBodyFloatUpdateThunk(Env& g, Guest<SimBodyNode> node, u32 mask, u32 value) {
  SimBodyFloatUpdate(g, BodyOf(g, node), mask, value);
  return 0;
}

u32 SimBodyGetAnglesThunk(Env& g, u32 out, Guest<SimBodyNode> node) {
  GuestFrame frame(g, 0, 12);
  const u32 local = frame.Local(16, 12);
  SimBodyGetAngles(g, local, BodyOf(g, node));
  GuestMemcpy(g, out, local, 12);
  return out;
}

// Writes the body directly. The flag is cut to its low byte before the test, so 0x100 takes the
// stopping branch.
u32 SimBodySetEmittingThunk(Env& g, Guest<SimBodyNode> node, u32 flag) {
  const SimBody b = g[BodyOf(g, node)];
  b.emitting() = static_cast<u8>(flag);
  if (b.emitting() != 0) {
    // Starting afresh: the cursor returns to the first element and old elements are wiped.
    b.emit_cursor() = 0;
    b.looping() = 1;
    GuestMemset(g, b.elements().Get().address, 0, b.element_count() * SimBodyElement::kSize);
  } else {
    // Stopping keeps the elements as they are; with the cursor at the count, SimBodyUpdate treats
    // the body as finished once its alpha sum is 0.
    b.looping() = 0;
    b.emit_cursor() = u32{b.element_count()};
  }
  return 0;
}

u32 SimBodySetFrameMatrixThunk(Env& g, Guest<SimBodyNode> node, u32 matrix) {
  SimBodySetFrameMatrix(g, BodyOf(g, node), matrix);
  return 0;
}

// The result is a guest address inside the frame, not a copy, so it shows later moves too.
u32 SimBodyPositionThunk(Env& g, Guest<SimBodyNode> node) {
  return SimBodyFramePosition(g, BodyOf(g, node));
}

u32 SimBodyNodeFrameMatrix(Env& g, Guest<SimBodyNode> node) {
  if (node.address == 0) return 0;
  return SimBodyFrameMatrix(g, BodyOf(g, node));
}

u32 SimBodyGetWorldBoundsThunk(Env& g, u32 out, Guest<SimBodyNode> node) {
  GuestFrame frame(g, 0, kBoundsBytes);
  const u32 local = frame.Local(4 + kBoundsBytes, kBoundsBytes);
  SimBodyGetWorldBounds(g, local, BodyOf(g, node));
  GuestMemcpy(g, out, local, kBoundsBytes);
  return out;
}

u32 SimBodySetSpawnMatrixThunk(Env& g, Guest<SimBodyNode> node, u32 matrix) {
  SimBodySetSpawnMatrix(g, BodyOf(g, node), matrix);
  return 0;
}

u32 SimBodySetElementMatrixThunk(Env& g, Guest<SimBodyNode> node, u32 matrix, u32 index) {
  SimBodySetElementMatrix(g, BodyOf(g, node), matrix, index);
  return 0;
}

u32 SetMember106Thunk(Env& g, Guest<SimBodyNode> node, u32 value) {
  return SetMember106(g, BodyOf(g, node), value);
}

// Ends emission by clearing looping and moving the cursor to the end; emitting and the elements
// stay untouched.
void SimBodyRestart(Env& g, Guest<SimBody> body) {
  const SimBody b = g[body];
  b.looping() = 0;
  b.emit_cursor() = u32{b.element_count()};
}

// Stores the raw bits of value into each angle whose mask float differs from kFloatZero. With zero
// there, a mask of (0, 1, 0) writes only at body + 136.
void SimBodyFloatUpdate(Env& g, Guest<SimBody> body, u32 mask, u32 value) {
  const f32 unset = g[kFloatZero];
  for (u32 i = 0; i < 3; ++i) {
    // Unordered counts as set.
    if (!(g.Load<f32>(mask + 4 * i) == unset)) g.Store<u32>(body.address + kAngles + 4 * i, value);
  }
}

u32 SimBodyGetAngles(Env& g, u32 out, Guest<SimBody> body) {
  GuestMemcpy(g, out, body.address + kAngles, 12);
  return out;
}

u32 SimBodyFrameMatrix(Env& g, Guest<SimBody> body) {
  return g[g[Guest<Model>{g[body].model()}].frame().Get()].modelling().address;
}

// Gives the body's own box only while emitting is exactly 1 and looping is set.
u32 SimBodyGetWorldBounds(Env& g, u32 out, Guest<SimBody> body) {
  const SimBody b = g[body];
  GuestFrame frame(g, 0, kBoundsBytes);
  const u32 local = frame.Local(4 + kBoundsBytes, kBoundsBytes);
  if (b.emitting() == 1 && b.looping() != 0) {
    GuestMemcpy(g, local, body.address + SimBody::kBounds, kBoundsBytes);
  } else {
    // A zero box still goes through the transform, so both corners land on the world matrix's
    // position.
    GuestMemset(g, local, 0, kBoundsBytes);
  }
  // Transforms both corners in place; working on the local leaves the body's stored box alone.
  g.Call(sym::game::Vec3TransformPoints, local, local, u32{2}, b.world_matrix().address);
  GuestMemcpy(g, out, local, kBoundsBytes);
  return out;
}

// Replaces the whole matrix; SimBodySpawnElement later copies it to each element it spawns.
void SimBodySetSpawnMatrix(Env& g, Guest<SimBody> body, u32 matrix) {
  g.Call(sym::game::MatrixTransform, g[body].spawn_matrix().address, matrix, u32{kCombineReplace});
}

u32 SimBodyGetElementMatrix(Env& g, u32 out, Guest<SimBody> body, u32 index) {
  GuestMemcpy(g, out, g[body].ElementMatrix(index).address, Matrix::kSize);
  return out;
}

// SimBodyUpdate reaches SimBodyFrameMatrix through its symbol rather than directly, so that row
// matters inside the program as well.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SimBodyClearThunk),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyRestartThunk),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyClearIfRunningThunk),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyClearElementsThunk),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyZeroVectorThunk),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyApplyMotionThunk),
    QV_SYMBOL_ROW(Cdecl, game::TransformThunk),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyFloatUpdateThunk),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyGetAnglesThunk),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySetEmittingThunk),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySetFrameMatrixThunk),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyPositionThunk),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyNodeFrameMatrix),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyGetWorldBoundsThunk),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySetSpawnMatrixThunk),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySetElementMatrixThunk),
    QV_SYMBOL_ROW(Cdecl, game::SetMember106Thunk),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyRestart),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyFloatUpdate),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyGetAngles),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyFrameMatrix),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyGetWorldBounds),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySetSpawnMatrix),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyGetElementMatrix),
};

}  // namespace qv::game
