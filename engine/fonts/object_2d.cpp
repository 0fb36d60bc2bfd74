/*
 * Implements what the kinds of 2-D object share: pool records, the local matrix, the colour
 * transform, and the choice by kind of how to release and draw. Changes to the local matrix just
 * raise kObjectChanged; PushObjectTransform works out the world matrix at the next draw or update
 * and lowers the bit. For drawing, a paint's colours are changed in place and afterwards put back
 * from a saved copy. Memory comes through the function words of EngineMemory, other engine
 * routines by symbol.
 */
#include "engine/fonts/object_2d.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/groups.h"
#include "engine/fonts/module_2d.h"
#include "engine/fonts/object_calls_2d.h"
#include "engine/fonts/shapes.h"
#include "engine/fonts/text_objects.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

// A write to the local matrix needs this, or the next push goes on loading the old world matrix.
// The bit is ORed in, so the open and visible bits survive.
Guest<Object2D> MarkChanged(Env& g, Guest<Object2D> object) {
  const Object2D o = g[object];
  o.flags() = o.flags() | kObjectChanged;
  return object;
}

// Byte offsets in the paint of its four colours. They lie 24 bytes apart while four floats take
// 16, so the 8 bytes between them are left alone by the save and restore below.
constexpr u32 kQuadruples[4] = {9216, 9240, 9264, 9288};  // A, AB, C, CD

}  // namespace

// The size is compared at 64 bits, before the cut to 32: a product of 0x100000008 would otherwise
// be cut to 8. A size over the limit gives 0 without a call to the allocator.
u32 Allocate2D(Env& g, u64 size) {
  if (size > kLargestBlock2D) return 0;
  return g.Call(EngineMemory(g).allocate(), static_cast<u32>(size));
}

void Free2D(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// The byte order is changed in guest memory, so the value goes through a stack word first. The
// result is whatever StreamWrite returns, not a yes or no.
u32 WriteWord2D(Env& g, u32 stream, u32 value) {
  StackLocal word(g, 4);
  g.Store<u32>(word.Address(), value);
  g.Call(sym::game::MemToLittleEndian32, word.Address(), 4u);
  const u32 written = g.Call(sym::game::StreamWrite, stream, word.Address(), 4u);
  word.Release();
  return written;
}

// The value is assigned even when fewer than 4 bytes arrived, so callers may use it only after a
// true result.
bool ReadWord2D(Env& g, u32 stream, u32& value) {
  StackLocal word(g, 4);
  const bool whole = g.Call(sym::game::StreamRead, stream, word.Address(), 4u) == 4;
  g.Call(sym::game::MemFromLittleEndian32, word.Address(), 4u);
  value = g.Load<u32>(word.Address());
  word.Release();
  return whole;
}

Guest<Object2D> Object2DAllocRecord(Env& g) {
  return {g.Call(EngineMemory(g).pool_allocate(), Module2DBlock(g).object2d_pool().Get())};
}

u32 Object2DFreeRecord(Env& g, Guest<Object2D> record) {
  return g.Call(EngineMemory(g).pool_free(), Module2DBlock(g).object2d_pool().Get(),
                record.address);
}

// Copies the pointers of the kind's part too, so both records then name the same children, path,
// string or paint. Just one of the two may be released unless the other gets its own.
Guest<Object2D> Object2DCopyRecord(Env& g, Guest<Object2D> dst, Guest<Object2D> src) {
  CopyGuest(g, dst.address, src.address, Object2D::kSize);
  return dst;
}

Guest<Object2D> Object2DInit(Env& g, Guest<Object2D> object, u32 kind) {
  const Object2D o = g[object];
  o.kind() = kind;
  o.order() = kObjectDefaultOrder;
  // Assigned, not ORed, so old bits of a reused record vanish. Starting as changed makes the first
  // push compute the world matrix instead of loading the identity set below.
  o.flags() = kObjectVisible | kObjectChanged;
  SetMatrixIdentity(g, o.local());
  SetMatrixIdentity(g, o.world());
  // Times 1 plus 0 leaves a paint's colours as they are.
  for (u32 i = 0; i < 4; ++i) {
    o.multiply()[i] = 1.0f;
    o.offset()[i] = 0.0f;
  }
  // Clears bytes 176 to 271, the whole rest of the record, so every kind starts with null pointers
  // and zero counts.
  for (u32 i = 0; i < kObjectKindPartSize; i += 4) g.Store<u32>(o.KindPart() + i, 0);
  return object;
}

Guest<Object2D> Object2DSetMatrixFromCtm(Env& g, Guest<Object2D> object) {
  CopyGuest(g, g[object].local().address, g.Call(sym::game::CtmGet), Matrix::kSize);
  return MarkChanged(g, object);
}

u32 Object2DGetKind(Env& g, Guest<Object2D> object) {
  return g[object].kind();
}
u32 Object2DIsGroup(Env& g, Guest<Object2D> object) {
  return g[object].kind() == kObjectGroup ? 1 : 0;
}
u32 Object2DIsShape(Env& g, Guest<Object2D> object) {
  return g[object].kind() == kObjectShape ? 1 : 0;
}
u32 Object2DIsHitArea(Env& g, Guest<Object2D> object) {
  return g[object].kind() == kObjectHitArea ? 1 : 0;
}
u32 Object2DIsText(Env& g, Guest<Object2D> object) {
  return g[object].kind() == kObjectText ? 1 : 0;
}
s32 Object2DGetOrder(Env& g, Guest<Object2D> object) {
  return g[object].order();
}
Guest<Object2D> Object2DSetOrder(Env& g, Guest<Object2D> object, s32 key) {
  g[object].order() = key;
  return object;
}

// Just the value 1 shows the object; 2 hides it as 0 does. The world matrix does not depend on
// this, so the object is not marked changed.
Guest<Object2D> Object2DSetVisible(Env& g, Guest<Object2D> object, u32 value) {
  const Object2D o = g[object];
  o.flags() = value == 1 ? o.flags() | kObjectVisible : o.flags() & ~kObjectVisible;
  return object;
}

u32 Object2DIsVisible(Env& g, Guest<Object2D> object) {
  return (g[object].flags() & kObjectVisible) ? 1 : 0;
}

// This is the address inside the record, not a copy. After writing through it, call
// Object2DMarkMatrixChanged.
Guest<Matrix> Object2DGetMatrix(Env& g, Guest<Object2D> object) {
  return g[object].local();
}

Guest<Object2D> Object2DSetMatrix(Env& g, Guest<Object2D> object, Guest<Matrix> matrix) {
  CopyGuest(g, g[object].local().address, matrix.address, Matrix::kSize);
  return MarkChanged(g, object);
}

// Holds the result of the last push that recomputed it, so it lags behind the local matrix while
// kObjectChanged is set.
Guest<Matrix> Object2DGetWorldMatrix(Env& g, Guest<Object2D> object) {
  return g[object].world();
}

Guest<Object2D> Object2DMarkMatrixChanged(Env& g, Guest<Object2D> object) {
  return MarkChanged(g, object);
}

Guest<Object2D> Object2DLoadIdentity(Env& g, Guest<Object2D> object) {
  SetMatrixIdentity(g, g[object].local());
  return MarkChanged(g, object);
}

Guest<Object2D> Object2DScale(Env& g, Guest<Object2D> object, f32 sx, f32 sy) {
  // A z factor of 1 confines the scaling to the plane.
  WithStackVector(g, sym::game::MatrixScale, g[object].local().address, sx, sy, 1.0f, kCombinePre);
  return MarkChanged(g, object);
}

Guest<Object2D> Object2DTranslate(Env& g, Guest<Object2D> object, f32 tx, f32 ty) {
  WithStackVector(g, sym::game::MatrixTranslate, g[object].local().address, tx, ty, 0.0f,
                  kCombinePre);
  return MarkChanged(g, object);
}

// Turns about the z axis (0, 0, 1), which keeps points in their plane. The angle goes to
// MatrixRotate as it came.
Guest<Object2D> Object2DRotate(Env& g, Guest<Object2D> object, f32 angle) {
  StackLocal axis(g, 12);
  g.Store<f32>(axis.Address(), 0.0f);
  g.Store<f32>(axis.Address() + 4, 0.0f);
  g.Store<f32>(axis.Address() + 8, 1.0f);
  g.Call(sym::game::MatrixRotate, g[object].local().address, axis.Address(), angle,
         u32{kCombinePre});
  axis.Release();
  return MarkChanged(g, object);
}

// Points into the record, so a write through the address changes the object, unlike the offset
// getter's result.
u32 Object2DGetColourMultiply(Env& g, Guest<Object2D> object) {
  return g[object].multiply().Address();
}

Guest<Object2D> Object2DSetColourMultiply(Env& g, Guest<Object2D> object, u32 rgba) {
  const Object2D o = g[object];
  for (u32 i = 0; i < 4; ++i)
    g.Store<u32>(o.multiply().Address() + 4 * i, g.Load<u32>(rgba + 4 * i));
  return object;
}

// Writes the scaled values to one buffer shared by all objects and returns its address. The next
// call overwrites it, so copy the four floats before asking about another object.
u32 Object2DGetColourOffset(Env& g, Guest<Object2D> object) {
  const Object2D o = g[object];
  const f32 factor = g.Load<f32>(k2DColourOffsetRead);
  for (u32 i = 0; i < 4; ++i)
    g.Store<f32>(kColourOffsetBuffer + 4 * i, f32{o.offset()[i]} * factor);
  return kColourOffsetBuffer;
}

// Offsets are kept multiplied by a factor read from the image on each call. The getter uses a
// separate factor, so a caller gets its own numbers back only as far as the two cancel out.
Guest<Object2D> Object2DSetColourOffset(Env& g, Guest<Object2D> object, u32 rgba) {
  const Object2D o = g[object];
  const f32 factor = g.Load<f32>(k2DColourOffsetStore);
  for (u32 i = 0; i < 4; ++i) o.offset()[i] = g.Load<f32>(rgba + 4 * i) * factor;
  return object;
}

// Releases what the kind's part refers to, but not the record itself. The hit area and text cases
// leave their pointers in place, so such a record must not be released again before Object2DInit.
u32 Object2DRelease(Env& g, Guest<Object2D> object) {
  const Object2D o = g[object];
  switch (u32{o.kind()}) {
    case kObjectGroup:
      return GroupRelease(g, object);
    case kObjectShape:
      return ShapeRelease(g, object);
    case kObjectHitArea:
      return g.Call(sym::game::PathDestroy, o.path().Get().address);
    case kObjectText:
      Free2D(g, o.string());
      g.Call(sym::game::PaintDestroy, o.paint().Get().address);
      return 1;
    default:
      return 0;
  }
}

// The release reads the kind and pointers from the record, so it has to come before the record
// returns to the pool. The record is freed even when the release gives 0.
u32 Object2DDestroy(Env& g, Guest<Object2D> object) {
  if (!object) return 0;
  const u32 released = Object2DRelease(g, object);
  Object2DFreeRecord(g, object);
  return released;
}

// An object of no kind draws nothing and still returns itself, while an unknown kind gives null.
// Visibility is not tested here.
Guest<Object2D> Object2DRender(Env& g, Guest<Object2D> object) {
  switch (u32{g[object].kind()}) {
    case kObjectNone:
      return object;
    case kObjectGroup:
      return GroupRender(g, object);
    case kObjectShape:
      return ShapeRender(g, object);
    case kObjectHitArea:
      return HitAreaRender(g, object);
    case kObjectText:
      return TextObjectRender(g, object);
    default:
      return {};
  }
}

// The unchanged case loads the cached matrix without regard to the stack below it. A moved parent
// therefore reaches a child only if the child is marked changed too; the recomputed result tells
// the caller that the cache was renewed.
ObjectTransform PushObjectTransform(Env& g, Guest<Object2D> object) {
  const Object2D o = g[object];
  if (!(o.flags() & kObjectChanged)) {
    return {g.Call(sym::game::CtmPushLoad, o.world().address) != 0, false};
  }
  const bool pushed = g.Call(sym::game::CtmPushMultiply, o.local().address) != 0;
  // The product is taken from the stack top. With a top that moves x by 10 and a local move of 5,
  // the cache holds 15, and later unchanged pushes load that 15.
  CopyGuest(g, o.world().address, g.Call(sym::game::CtmGet), Matrix::kSize);
  o.flags() = o.flags() & ~kObjectChanged;
  // Must follow the copy, since it inverts the world matrix just stored.
  if (o.kind() == kObjectHitArea)
    g.Call(sym::game::MatrixInvert, o.inverse().address, o.world().address);
  return {pushed, true};
}

// Popping after a push that found no room would take away an enclosing object's matrix.
void PopObjectTransform(Env& g, ObjectTransform step) {
  if (step.pushed) g.Call(sym::game::CtmPop);
}

// Saves each colour as it was, quadruple q from index 4q, and gives the paint value times multiply
// plus offset, without clamping here. With multiply 0.5 and offset 20, a 200 becomes 120. Without
// the restore, the next draw would start from 120 and give 80.
void TransformPaintColours(Env& g, Guest<Object2D> object, Guest<Paint> paint, f32 (&saved)[16]) {
  const Object2D o = g[object];
  StackLocal out(g, 64);
  for (u32 q = 0; q < 4; ++q) {
    for (u32 i = 0; i < 4; ++i) {
      const f32 value = g.Load<f32>(paint.address + kQuadruples[q] + 4 * i);
      saved[4 * q + i] = value;
      const f32 scaled = value * f32{o.multiply()[i]};
      g.Store<f32>(out.Address() + 16 * q + 4 * i, f32{o.offset()[i]} + scaled);
    }
  }
  // The setter takes the colours as C, CD, AB, A, which is not their order in memory, so the
  // addresses are named before the call.
  const u32 a = out.Address(), ab = a + 16, c = a + 32, cd = a + 48;
  g.Call(sym::game::PaintSetColourFloats, paint.address, c, cd, ab, a);
  out.Release();
}

// Writes the saved floats straight into the record, which brings back the exact values instead of
// undoing the arithmetic. The indexing has to match the save above.
void RestorePaintColours(Env& g, Guest<Paint> paint, const f32 (&saved)[16]) {
  for (u32 q = 0; q < 4; ++q) {
    for (u32 i = 0; i < 4; ++i)
      g.Store<f32>(paint.address + kQuadruples[q] + 4 * i, saved[4 * q + i]);
  }
}

namespace {

// Helpers that pass C++ references or structs, such as ReadWord2D and PushObjectTransform, have no
// row here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::Object2DAllocRecord),
    QV_SYMBOL_ROW(Cdecl, game::Object2DFreeRecord),
    QV_SYMBOL_ROW(Cdecl, game::Object2DCopyRecord),
    QV_SYMBOL_ROW(Cdecl, game::Object2DInit),
    QV_SYMBOL_ROW(Cdecl, game::Object2DSetMatrixFromCtm),
    QV_SYMBOL_ROW(Cdecl, game::Object2DGetKind),
    QV_SYMBOL_ROW(Cdecl, game::Object2DIsGroup),
    QV_SYMBOL_ROW(Cdecl, game::Object2DIsShape),
    QV_SYMBOL_ROW(Cdecl, game::Object2DIsHitArea),
    QV_SYMBOL_ROW(Cdecl, game::Object2DIsText),
    QV_SYMBOL_ROW(Cdecl, game::Object2DGetOrder),
    QV_SYMBOL_ROW(Cdecl, game::Object2DSetOrder),
    QV_SYMBOL_ROW(Cdecl, game::Object2DSetVisible),
    QV_SYMBOL_ROW(Cdecl, game::Object2DIsVisible),
    QV_SYMBOL_ROW(Cdecl, game::Object2DGetMatrix),
    QV_SYMBOL_ROW(Cdecl, game::Object2DSetMatrix),
    QV_SYMBOL_ROW(Cdecl, game::Object2DGetWorldMatrix),
    QV_SYMBOL_ROW(Cdecl, game::Object2DMarkMatrixChanged),
    QV_SYMBOL_ROW(Cdecl, game::Object2DLoadIdentity),
    QV_SYMBOL_ROW(Cdecl, game::Object2DScale),
    QV_SYMBOL_ROW(Cdecl, game::Object2DTranslate),
    QV_SYMBOL_ROW(Cdecl, game::Object2DRotate),
    QV_SYMBOL_ROW(Cdecl, game::Object2DGetColourMultiply),
    QV_SYMBOL_ROW(Cdecl, game::Object2DSetColourMultiply),
    QV_SYMBOL_ROW(Cdecl, game::Object2DGetColourOffset),
    QV_SYMBOL_ROW(Cdecl, game::Object2DSetColourOffset),
    QV_SYMBOL_ROW(Cdecl, game::Object2DRelease),
    QV_SYMBOL_ROW(Cdecl, game::Object2DDestroy),
    QV_SYMBOL_ROW(Cdecl, game::Object2DRender),
};

}  // namespace
}  // namespace qv::game
