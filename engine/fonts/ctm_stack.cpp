/*
 * Keeps the 2-D library's matrix stack in the module block, as a depth and a table of matrix
 * addresses. Matrices are made when a depth is first reached, stay in their slots after a pop for
 * the next push, and are destroyed together on close. Changes to the current matrix clear the
 * caches derived from it, and the camera code then rebuilds its matrices on demand.
 */
#include "engine/fonts/ctm_stack.h"

#include "engine/core/guest_locals.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/module_2d.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

// A push from depth 30 lands on 31, the last of the 32 entries.
constexpr s32 kDeepestPushFrom = 30;

// The entry one above the top, made on first use, with the depth moved to it; 0 when the
// stack is full or no matrix can be had (the depth then stays).
Guest<Matrix> PushEntry(Env& g) {
  const Module2D m = Module2DBlock(g);
  const s32 depth = m.ctm_depth();
  if (depth > kDeepestPushFrom) return {};
  const auto entry = m.ctm_stack()[static_cast<u32>(depth + 1)];
  if (!entry.Get()) {
    const Guest<Matrix> made{g.Call(sym::game::MatrixCreate)};
    if (!made) return {};
    entry = made;
  }
  // Moved only once the slot holds a matrix, so a failed push leaves the old top current.
  m.ctm_depth() = depth + 1;
  return entry;
}

// Meant for use after PushEntry has moved the depth: at depth 0 the index would fall below the
// table.
Guest<Matrix> Below(const Env& g) {
  const Module2D m = Module2DBlock(g);
  return m.ctm_stack()[static_cast<u32>(s32{m.ctm_depth()} - 1)];
}

}  // namespace

u32 CtmStackOpen(Env& g) {
  const Module2D m = Module2DBlock(g);
  // The depth and entry 0 must be set before CtmLoadIdentity, which writes through the current
  // matrix.
  m.ctm_depth() = 0;
  m.ctm_stack()[0] = Guest<Matrix>{g.Call(sym::game::MatrixCreate)};
  CtmLoadIdentity(g);
  m.flatness() = 0.5f;
  m.flatness_valid() = 0;
  m.depth() = 1.0f;
  m.matrices_valid() = 0;
  for (u32 i = 0; i < kIndexListEntries; ++i) m.index_list()[i] = static_cast<u16>(i);
  // Starts at 1 to keep the matrix just made. The empty slots tell PushEntry to create theirs.
  for (u32 i = 1; i < kCtmStackEntries; ++i) m.ctm_stack()[i] = Guest<Matrix>{};
  m.camera2d() = Guest<Camera>{};
  return 1;
}

void CtmStackClose(Env& g) {
  const Module2D m = Module2DBlock(g);
  // Goes through the whole table, not just up to the depth, since popped entries still own
  // matrices.
  for (u32 i = 0; i < kCtmStackEntries; ++i) {
    const auto entry = m.ctm_stack()[i];
    if (!entry.Get()) continue;
    g.Call(sym::game::MatrixDestroy, entry.Get().address);
    entry = Guest<Matrix>{};
  }
  m.ctm_depth() = 0;
}

Guest<Matrix> CtmGet(Env& g) {
  return CurrentMatrix(g);
}

u32 CtmLoadIdentity(Env& g) {
  const Guest<Matrix> ctm = CurrentMatrix(g);
  StoreMatrix(g, ctm, IdentityValue(g));
  // ORed in, so other bits of the flag word survive: 0x80000040 becomes 0x80020043.
  g[ctm].flags() |= kMatrixTypeBits;
  InvalidateCtmCaches(g);
  return 1;
}

// The angle is in degrees. The axis is placed on the guest stack because MatrixRotate takes it by
// address.
u32 CtmRotate(Env& g, f32 angle) {
  StackLocal axis(g, Vec3::kSize);
  g.Store<f32>(axis.Address(), 0.0f);
  g.Store<f32>(axis.Address() + 4, 0.0f);
  g.Store<f32>(axis.Address() + 8, 1.0f);
  g.Call(sym::game::MatrixRotate, CurrentMatrix(g).address, axis.Address(), angle, kActsFirst);
  axis.Release();
  InvalidateCtmCaches(g);
  return 1;
}

u32 CtmScale(Env& g, f32 sx, f32 sy) {
  WithStackVector(g, sym::game::MatrixScale, CurrentMatrix(g).address, sx, sy, 1.0f, kActsFirst);
  InvalidateCtmCaches(g);
  return 1;
}

u32 CtmTranslate(Env& g, f32 tx, f32 ty) {
  // Acting first means that the present matrix applies to the offset as well: under a scale of 2,
  // a move by 10 takes x = 1 to (1 + 10) * 2 = 22.
  WithStackVector(g, sym::game::MatrixTranslate, CurrentMatrix(g).address, tx, ty, 0.0f,
                  kActsFirst);
  InvalidateCtmCaches(g);
  return 1;
}

// Leaves the caches alone, as the new top equals the old one and what was derived from it still
// holds.
u32 CtmPush(Env& g) {
  const Guest<Matrix> top = PushEntry(g);
  if (!top) return 0;
  CopyGuest(g, top.address, Below(g).address, Matrix::kSize);
  return 1;
}

u32 CtmPushMultiply(Env& g, Guest<Matrix> m) {
  // Cleared before the push is tried, so a refused push clears the caches too.
  InvalidateCtmCaches(g);
  const Guest<Matrix> top = PushEntry(g);
  if (!top) return 0;
  if (m) {
    g.Call(sym::game::MatrixMultiply, top.address, m.address, Below(g).address);
  } else {
    CopyGuest(g, top.address, Below(g).address, Matrix::kSize);
  }
  return 1;
}

u32 CtmPushLoad(Env& g, Guest<Matrix> m) {
  InvalidateCtmCaches(g);
  const Guest<Matrix> top = PushEntry(g);
  if (!top) return 0;
  CopyGuest(g, top.address, m.address, Matrix::kSize);
  return 1;
}

u32 CtmPop(Env& g) {
  const Module2D m = Module2DBlock(g);
  const s32 depth = m.ctm_depth();
  if (depth <= 0) return 0;
  // The matrix stays in its slot, where the next push to this depth finds it.
  m.ctm_depth() = depth - 1;
  InvalidateCtmCaches(g);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CtmStackOpen),    QV_SYMBOL_ROW(Cdecl, game::CtmStackClose),
    QV_SYMBOL_ROW(Cdecl, game::CtmGet),          QV_SYMBOL_ROW(Cdecl, game::CtmLoadIdentity),
    QV_SYMBOL_ROW(Cdecl, game::CtmRotate),       QV_SYMBOL_ROW(Cdecl, game::CtmScale),
    QV_SYMBOL_ROW(Cdecl, game::CtmTranslate),    QV_SYMBOL_ROW(Cdecl, game::CtmPush),
    QV_SYMBOL_ROW(Cdecl, game::CtmPushMultiply), QV_SYMBOL_ROW(Cdecl, game::CtmPushLoad),
    QV_SYMBOL_ROW(Cdecl, game::CtmPop),
};

}  // namespace
}  // namespace qv::game
