#pragma once
// The 2-D library's retained objects: 272-byte records of four kinds (groups of objects,
// shapes of filled and stroked paths, hit areas that test points, text objects) with a
// local and a cached world matrix and a colour transform, the operations every kind
// shares, and the two steps of every kind's drawing: the matrix push and the paint
// colour transform.

#include "engine/fonts/image_data.h"
#include "engine/fonts/paint.h"
#include "engine/fonts/path.h"
#include "engine/transforms/matrix.h"
#include "runtime/guest.h"

namespace qv::game {

enum Object2DKind : u32 {
  kObjectNone = 0,
  kObjectGroup = 1,
  kObjectShape = 2,
  kObjectHitArea = 3,
  kObjectText = 4,
};
constexpr u32 kObjectOpen = 1;
constexpr u32 kObjectChanged = 2;
constexpr u32 kObjectVisible = 4;
constexpr s32 kObjectDefaultOrder = 666;

struct Object2D : GuestRecord<272> {
  auto kind() const { return Field<u32, 0>(); }
  auto order() const { return Field<s32, 4>(); }
  auto flags() const { return Field<u32, 8>(); }
  Guest<Matrix> local() const { return {Address() + 16}; }
  Guest<Matrix> world() const { return {Address() + 80}; }
  auto multiply() const { return Field<f32[4], 144>(); }
  auto offset() const { return Field<f32[4], 160>(); }
  u32 KindPart() const { return Address() + 176; }
  // Groups.
  auto children() const { return Field<u32, 176>(); }
  auto child_count() const { return Field<u32, 180>(); }
  auto draw_list() const { return Field<u32, 184>(); }
  auto sort_request() const { return Field<u32, 188>(); }
  // Shapes.
  auto entries() const { return Field<u32, 176>(); }
  // Hit areas.
  auto path() const { return Field<Guest<Path>, 176>(); }
  Guest<Matrix> inverse() const { return {Address() + 208}; }
  // Text objects.
  auto string() const { return Field<u32, 176>(); }
  auto paint() const { return Field<Guest<Paint>, 180>(); }
  auto capacity() const { return Field<s32, 184>(); }
  auto size() const { return Field<f32, 188>(); }
  auto font_ref() const { return Field<u32, 192>(); }
};
constexpr u32 kObjectKindPartSize = 96;

struct DrawOrderEntry : GuestRecord<8> {
  auto record() const { return Field<u32, 0>(); }
  auto key() const { return Field<s32, 4>(); }
};

struct ShapeEntry : GuestRecord<12> {
  auto path() const { return Field<u32, 0>(); }
  auto fill() const { return Field<u32, 4>(); }
  auto stroke() const { return Field<u32, 8>(); }
};

Guest<Object2D> Object2DAllocRecord(Env& g);
u32 Object2DFreeRecord(Env& g, Guest<Object2D> record);
Guest<Object2D> Object2DCopyRecord(Env& g, Guest<Object2D> dst, Guest<Object2D> src);
Guest<Object2D> Object2DInit(Env& g, Guest<Object2D> object, u32 kind);
Guest<Object2D> Object2DSetMatrixFromCtm(Env& g, Guest<Object2D> object);

u32 Object2DGetKind(Env& g, Guest<Object2D> object);
u32 Object2DIsGroup(Env& g, Guest<Object2D> object);
u32 Object2DIsShape(Env& g, Guest<Object2D> object);
u32 Object2DIsHitArea(Env& g, Guest<Object2D> object);
u32 Object2DIsText(Env& g, Guest<Object2D> object);
s32 Object2DGetOrder(Env& g, Guest<Object2D> object);
Guest<Object2D> Object2DSetOrder(Env& g, Guest<Object2D> object, s32 key);
Guest<Object2D> Object2DSetVisible(Env& g, Guest<Object2D> object, u32 value);
u32 Object2DIsVisible(Env& g, Guest<Object2D> object);
Guest<Matrix> Object2DGetMatrix(Env& g, Guest<Object2D> object);
Guest<Object2D> Object2DSetMatrix(Env& g, Guest<Object2D> object, Guest<Matrix> matrix);
Guest<Matrix> Object2DGetWorldMatrix(Env& g, Guest<Object2D> object);
Guest<Object2D> Object2DMarkMatrixChanged(Env& g, Guest<Object2D> object);
Guest<Object2D> Object2DLoadIdentity(Env& g, Guest<Object2D> object);
Guest<Object2D> Object2DScale(Env& g, Guest<Object2D> object, f32 sx, f32 sy);
Guest<Object2D> Object2DTranslate(Env& g, Guest<Object2D> object, f32 tx, f32 ty);
Guest<Object2D> Object2DRotate(Env& g, Guest<Object2D> object, f32 angle);
u32 Object2DGetColourMultiply(Env& g, Guest<Object2D> object);
Guest<Object2D> Object2DSetColourMultiply(Env& g, Guest<Object2D> object, u32 rgba);
u32 Object2DGetColourOffset(Env& g, Guest<Object2D> object);
Guest<Object2D> Object2DSetColourOffset(Env& g, Guest<Object2D> object, u32 rgba);

u32 Object2DRelease(Env& g, Guest<Object2D> object);
u32 Object2DDestroy(Env& g, Guest<Object2D> object);
Guest<Object2D> Object2DRender(Env& g, Guest<Object2D> object);

// The matrix push of a draw or update: a changed object multiplies its local matrix onto
// the stack and caches the result (a hit area its inverse too), an unchanged one loads
// its cache. Only a push that found room is popped again.
struct ObjectTransform {
  bool pushed;
  bool recomputed;
};
ObjectTransform PushObjectTransform(Env& g, Guest<Object2D> object);
void PopObjectTransform(Env& g, ObjectTransform step);

// The paint's colours put through the object's colour transform for one draw, then put
// back as they were.
template <class Draw>
void WithObjectColours(Env& g, Guest<Object2D> object, Guest<Paint> paint, Draw draw);
void TransformPaintColours(Env& g, Guest<Object2D> object, Guest<Paint> paint, f32 (&saved)[16]);
void RestorePaintColours(Env& g, Guest<Paint> paint, const f32 (&saved)[16]);

template <class Draw>
void WithObjectColours(Env& g, Guest<Object2D> object, Guest<Paint> paint, Draw draw) {
  f32 saved[16];
  TransformPaintColours(g, object, paint, saved);
  draw();
  RestorePaintColours(g, paint, saved);
}

}  // namespace qv::game
