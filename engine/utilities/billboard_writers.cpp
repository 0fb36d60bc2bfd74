// The writers a billboard set's slots point to: four corners per live element from the
// quad axes, and each vertex's colour, texture coordinates and normal.

#include <cstdint>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/utilities/billboard_sets.h"
#include "runtime/math/math.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

// Expands live billboard elements into quads, writing four consecutive vertices for each, so
// element e owns vertices 4e to 4e+3. A writer gets the address of an output {array, stride} pair
// and the public record P, steps back from P to the set, and reads its inputs through the set's
// component pairs, which makes separate and interleaved storage look the same. Positions, colours,
// texture coordinates and normals are written by independent passes that agree only through this
// vertex numbering. Nothing here checks the format word, so the components a writer reads must
// exist in the set.
BillboardSet SetOfPublic(const Env& g, u32 p) {
  return g[Guest<BillboardSet>{p - kBillboardPublicAt}];
}
BillboardArray Pair(const Env& g, u32 address) {
  return g[Guest<BillboardArray>{address}];
}
// Element i of a component array.
u32 Element(const Env& g, const BillboardSet& set, u32 code, u32 i) {
  // The code must be exactly one of the nine component bits. Any other gives offset 0, and the
  // set's first two fields, capacity and live count, would be read as an array and a stride.
  const BillboardArray a = g[set.ArrayAt(BillboardArrayOffset(code))];
  return a.array() + i * static_cast<u32>(s32{a.stride()});
}

// The sine is taken in double and rounded to 32 bits before use, so both families of corner code
// start from the same value.
f32 SineOf(f32 angle) {
  return static_cast<f32>(math::Sin(static_cast<double>(angle)));
}
f32 CosineOf(f32 angle) {
  return static_cast<f32>(math::Cos(static_cast<double>(angle)));
}

// The corner family of x87 code: every step rounded as the precision control asks.
Vec3Value LoadAxis(const Env& g, u32 address) {
  // Used for element positions as well as for the two axes.
  return LoadVec3(g, Guest<Vec3>{address});
}
Vec3Value operator-(const Vec3Value& a, const Vec3Value& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3Value Scaled(Real k, const Vec3Value& v) {
  return {k * v.x, k * v.y, k * v.z};
}

struct Corners {
  Env& g;
  u32 vertices;
  u32 stride;
  // With a stride of 24, corner 3 of element 2 is vertex 11, at byte 264.
  void Store(u32 element, u32 corner, const Vec3Value& v) const {
    StoreVec3(g, Guest<Vec3>{vertices + (4 * element + corner) * stride}, v);
  }
};

// Chooses between the set's own width and height and the pair stored with each element.
enum class Size { kDefault, kElement };
enum class Turn { kNone, kElement };
enum class Pivot { kNone, kOn };

// Builds the quad around each position from half-width and half-height vectors along the right and
// up axes. The three choices are template parameters, so a variant contains no code, and reads no
// component, that it doesn't need.
template <Size kSize, Turn kTurn, Pivot kPivot>
void WriteCorners(Env& g, u32 out, u32 right, u32 up, s32 n, u32 p) {
  // Leaves before any load, and makes the casts of n to unsigned below valid.
  if (n <= 0) return;
  const BillboardSet set = SetOfPublic(g, p);
  const BillboardArray o = Pair(g, out);
  const Corners c{g, o.array(), static_cast<u32>(s32{o.stride()})};
  const Vec3Value r = LoadAxis(g, right);
  const Vec3Value u = LoadAxis(g, up);
  const Real k = Load(g, g.Load<f32>(kFloatHalf.address));
  const Real px = Load(g, set.pivot_x());
  const Real py = Load(g, set.pivot_y());
  if constexpr (kSize == Size::kDefault && kTurn == Turn::kNone) {
    // Nothing here depends on the element: the corner offsets are made once.
    const Vec3Value a = Scaled(k * Load(g, set.width()), r);
    const Vec3Value b = Scaled(k * Load(g, set.height()), u);
    // The corners run -right -up, +right -up, +right +up, -right +up. With unit axes along x and
    // y, width 2 and height 4, they are (-1, -2), (1, -2), (1, 2) and (-1, 2). The colour and
    // texture writers rely on the corner numbers, so the order can't change here alone.
    Vec3Value d[4] = {Scaled(Load(g, -1.0f), a) - b, a - b, a + b, Scaled(Load(g, -1.0f), a) + b};
    if constexpr (kPivot == Pivot::kOn) {
      // The pivot shifts the quad along the axes and isn't scaled by its size: a pivot_x of 1
      // moves it by one full right axis whatever the width.
      const Vec3Value off = Scaled(px, r) + Scaled(py, u);
      d[0] = (off - a) - b;
      d[1] = (off + a) - b;
      d[2] = (off + a) + b;
      d[3] = (off - a) + b;
    }
    for (u32 i = 0; i < static_cast<u32>(n); ++i) {
      const Vec3Value pos = LoadAxis(g, Element(g, set, kBbPosition, i));
      // The offset is rounded before the position is added, while the per-element path below works
      // outwards from the position. Merging the two could change the last bits of a result.
      for (u32 j = 0; j < 4; ++j) c.Store(i, j, pos + d[j]);
    }
    return;
  }
  for (u32 i = 0; i < static_cast<u32>(n); ++i) {
    Real w = Load(g, set.width());
    Real h = Load(g, set.height());
    if constexpr (kSize == Size::kElement) {
      const u32 size = Element(g, set, kBbSize, i);
      w = Load(g, g.Load<f32>(size));
      h = Load(g, g.Load<f32>(size + 4));
    }
    Vec3Value v1 = r, v2 = u;
    if constexpr (kTurn == Turn::kElement) {
      const f32 t = g.Load<f32>(Element(g, set, kBbAngle, i));
      const Real s = Load(g, SineOf(t));
      const Real cs = Load(g, CosineOf(t));
      // The turned axes stay at right angles when the given ones are. At angle 0 the sine is 0 and
      // the cosine 1, so v1 is up and v2 is minus right, a quarter turn from the unrotated quad.
      // At a quarter turn v1 is right and v2 is up, which matches the unrotated quad.
      v1 = Scaled(s, r) + Scaled(cs, u);
      v2 = Scaled(s, u) - Scaled(cs, r);
    }
    const Vec3Value a = Scaled(k * w, v1);
    const Vec3Value b = Scaled(k * h, v2);
    Vec3Value pos = LoadAxis(g, Element(g, set, kBbPosition, i));
    // The shift uses the turned axes, so the pivot offset swings round with the quad.
    if constexpr (kPivot == Pivot::kOn) pos = pos + (Scaled(px, v1) + Scaled(py, v2));
    c.Store(i, 0, (pos - a) - b);
    c.Store(i, 1, (pos + a) - b);
    c.Store(i, 2, (pos + a) + b);
    c.Store(i, 3, (pos - a) + b);
  }
}

// The writers of 32-bit float code.
struct F3 {
  // Plain 32-bit arithmetic, kept apart from the Real family above because the two can round
  // differently.
  f32 x, y, z;
};
F3 operator+(F3 a, F3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
F3 operator-(F3 a, F3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
F3 operator*(f32 k, F3 a) {
  return {k * a.x, k * a.y, k * a.z};
}
F3 LoadF3(const Env& g, u32 at) {
  return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
}
void StoreF3(const Env& g, u32 at, F3 v) {
  g.Store<f32>(at, v.x);
  g.Store<f32>(at + 4, v.y);
  g.Store<f32>(at + 8, v.z);
}

// A colour stored R, G, B, A as the vertex word A << 24 | R << 16 | G << 8 | B.
u32 VertexColour(const Env& g, u32 at) {
  // Bytes 10, 20, 30, FF in memory, in hexadecimal, give 0xFF102030.
  return u32{g.Load<u8>(at + 3)} << 24 | u32{g.Load<u8>(at)} << 16 | u32{g.Load<u8>(at + 1)} << 8 |
         u32{g.Load<u8>(at + 2)};
}

// Addresses vertices just as Corners does, for the writers that store words or plain floats.
struct Out {
  u32 vertices;
  u32 stride;
  u32 At(u32 element, u32 corner) const { return vertices + (4 * element + corner) * stride; }
};
Out OutOf(const Env& g, u32 out) {
  const BillboardArray o = Pair(g, out);
  return {o.array(), static_cast<u32>(s32{o.stride()})};
}
u32 Count(s32 n) {
  // A negative count becomes 0. Cast directly, -1 would turn into a loop of over four thousand
  // million elements.
  return n > 0 ? static_cast<u32>(n) : 0;
}
// A rectangle ua, va, ub, vb spread over the corners as (ua, vb), (ub, vb), (ub, va), (ua, va).
void WriteRect(const Env& g, const Out& o, u32 e, u32 rect) {
  // Byte offsets into the rectangle, with ua at 0, va at 4, ub at 8 and vb at 12. The rectangle 0,
  // 0.25, 0.5, 1 gives the corners (0, 1), (0.5, 1), (0.5, 0.25) and (0, 0.25), so vb lands on the
  // low edge of the quad.
  const u32 pick[4][2] = {{0, 12}, {8, 12}, {8, 4}, {0, 4}};
  for (u32 j = 0; j < 4; ++j) {
    // The coordinates are copied as words, so their bits arrive unchanged.
    g.Store<u32>(o.At(e, j), g.Load<u32>(rect + pick[j][0]));
    g.Store<u32>(o.At(e, j) + 4, g.Load<u32>(rect + pick[j][1]));
  }
}
// The four pairs are already in corner order, 8 bytes apart, and cover 32 bytes.
void WritePairs(const Env& g, const Out& o, u32 e, u32 pairs) {
  for (u32 j = 0; j < 4; ++j) {
    g.Store<u32>(o.At(e, j), g.Load<u32>(pairs + 8 * j));
    g.Store<u32>(o.At(e, j) + 4, g.Load<u32>(pairs + 8 * j + 4));
  }
}

}  // namespace

// This and the next six functions only fix the template's choices. They share one signature so
// that any of them can fill the set's corner slot.
void BillboardCornersFixed(Env& g, u32 out, u32 right, u32 up, s32 n, u32 p) {
  WriteCorners<Size::kDefault, Turn::kNone, Pivot::kNone>(g, out, right, up, n, p);
}
void BillboardCornersFixedPivot(Env& g, u32 out, u32 right, u32 up, s32 n, u32 p) {
  WriteCorners<Size::kDefault, Turn::kNone, Pivot::kOn>(g, out, right, up, n, p);
}
void BillboardCornersRotated(Env& g, u32 out, u32 right, u32 up, s32 n, u32 p) {
  WriteCorners<Size::kDefault, Turn::kElement, Pivot::kNone>(g, out, right, up, n, p);
}
void BillboardCornersSized(Env& g, u32 out, u32 right, u32 up, s32 n, u32 p) {
  WriteCorners<Size::kElement, Turn::kNone, Pivot::kNone>(g, out, right, up, n, p);
}
void BillboardCornersRotatedSized(Env& g, u32 out, u32 right, u32 up, s32 n, u32 p) {
  WriteCorners<Size::kElement, Turn::kElement, Pivot::kNone>(g, out, right, up, n, p);
}
void BillboardCornersRotatedPivot(Env& g, u32 out, u32 right, u32 up, s32 n, u32 p) {
  WriteCorners<Size::kDefault, Turn::kElement, Pivot::kOn>(g, out, right, up, n, p);
}
void BillboardCornersSizedPivot(Env& g, u32 out, u32 right, u32 up, s32 n, u32 p) {
  WriteCorners<Size::kElement, Turn::kNone, Pivot::kOn>(g, out, right, up, n, p);
}

// Does the same job as the template with size, turn and pivot all on, but in 32-bit floats and
// with its own grouping of the products.
void BillboardCornersRotatedSizedPivot(Env& g, u32 out, u32 right, u32 up, s32 n, u32 p) {
  const BillboardSet set = SetOfPublic(g, p);
  const Out o = OutOf(g, out);
  // From here on u is the right axis and v the up axis.
  const F3 u = LoadF3(g, right);
  const F3 v = LoadF3(g, up);
  for (u32 e = 0; e < Count(n); ++e) {
    const F3 pos = LoadF3(g, Element(g, set, kBbPosition, e));
    const u32 size = Element(g, set, kBbSize, e);
    const f32 w = g.Load<f32>(size);
    const f32 h = g.Load<f32>(size + 4);
    const f32 t = g.Load<f32>(Element(g, set, kBbAngle, e));
    const f32 s = SineOf(t);
    const f32 c = CosineOf(t);
    const f32 k = g.Load<f32>(kFloatHalf.address);
    const F3 a = s * u + c * v;
    const F3 b = s * v - c * u;
    // As in the template, the pivot offset follows the turned axes and ignores w and h.
    const F3 offset = set.pivot_x() * a + set.pivot_y() * b;
    const F3 e1 = (w * k) * a;
    const F3 e2 = (h * k) * b;
    const F3 at = pos + offset;
    StoreF3(g, o.At(e, 0), (at - e1) - e2);
    StoreF3(g, o.At(e, 1), (at + e1) - e2);
    StoreF3(g, o.At(e, 2), (at + e1) + e2);
    StoreF3(g, o.At(e, 3), (at - e1) + e2);
  }
}

// The axes passed in are ignored. Each matrix supplies its own right at +0, up at +16 and position
// at +48, and since the lengths of right and up set the quad's size, neither the set's nor the
// element's size is read.
void BillboardCornersMatrix(Env& g, u32 out, u32 /*right*/, u32 /*up*/, s32 n, u32 p) {
  const BillboardSet set = SetOfPublic(g, p);
  const Out o = OutOf(g, out);
  for (u32 e = 0; e < Count(n); ++e) {
    const u32 m = Element(g, set, kBbMatrix, e);
    const f32 k = g.Load<f32>(kFloatHalf.address);
    const f32 sign = g.Load<f32>(kNegatingFactor.address);
    const F3 r = k * LoadF3(g, m);
    const F3 u = k * LoadF3(g, m + 16);
    const F3 q = LoadF3(g, m + 48);
    // Corner 0 is the +right -up one. With a right of (2, 0), an up of (0, 2) and the position at
    // the origin, the corners are (1, -1), (1, 1), (-1, 1) and (-1, -1): the same way round as the
    // other writers, but starting one corner later.
    StoreF3(g, o.At(e, 0), (q + r) + sign * u);
    StoreF3(g, o.At(e, 1), (q + r) + u);
    StoreF3(g, o.At(e, 2), (q + sign * r) + u);
    StoreF3(g, o.At(e, 3), (q + sign * r) + sign * u);
  }
}

void BillboardCornersMatrixPivot(Env& g, u32 out, u32 /*right*/, u32 /*up*/, s32 n, u32 p) {
  const BillboardSet set = SetOfPublic(g, p);
  const Out o = OutOf(g, out);
  const f32 k = g.Load<f32>(kFloatHalf.address);
  // Adding the half makes a pivot of 0 the centre of the quad. The pivot is a fraction of the
  // matrix axes and is subtracted: with pivot_x at 0.5 and a right of length 2, the quad reaches
  // from 2 to the left of the position up to the position itself.
  const f32 px = set.pivot_x() + k;
  const f32 py = set.pivot_y() + k;
  for (u32 e = 0; e < Count(n); ++e) {
    const u32 m = Element(g, set, kBbMatrix, e);
    const F3 r = LoadF3(g, m);
    const F3 u = LoadF3(g, m + 16);
    // This is the -right -up corner. The others add whole axes to it, so no half extents are
    // needed.
    const F3 c0 = (LoadF3(g, m + 48) - px * r) - py * u;
    StoreF3(g, o.At(e, 0), c0);
    StoreF3(g, o.At(e, 1), c0 + r);
    StoreF3(g, o.At(e, 2), (c0 + r) + u);
    StoreF3(g, o.At(e, 3), c0 + u);
  }
}

void BillboardWriteElementColour(Env& g, u32 out, s32 n, u32 p) {
  const BillboardSet set = SetOfPublic(g, p);
  const Out o = OutOf(g, out);
  for (u32 e = 0; e < Count(n); ++e) {
    // Converted once for each element, then repeated on its four vertices.
    const u32 colour = VertexColour(g, Element(g, set, kBbColour, e));
    for (u32 j = 0; j < 4; ++j) g.Store<u32>(o.At(e, j), colour);
  }
}

void BillboardWriteCornerColours(Env& g, u32 out, s32 n, u32 p) {
  const BillboardSet set = SetOfPublic(g, p);
  const Out o = OutOf(g, out);
  for (u32 e = 0; e < Count(n); ++e) {
    // Four colours of 4 bytes in corner order make up the 16 bytes of this component.
    const u32 colours = Element(g, set, kBbCornerColours, e);
    for (u32 j = 0; j < 4; ++j) g.Store<u32>(o.At(e, j), VertexColour(g, colours + 4 * j));
  }
}

void BillboardWriteSetCornerColours(Env& g, u32 out, s32 n, u32 p) {
  const BillboardSet set = SetOfPublic(g, p);
  const Out o = OutOf(g, out);
  u32 colours[4];
  // The set's colours are the same for all elements, so they are converted once before the loop.
  for (u32 j = 0; j < 4; ++j) colours[j] = VertexColour(g, set.CornerColours() + 4 * j);
  for (u32 e = 0; e < Count(n); ++e) {
    for (u32 j = 0; j < 4; ++j) g.Store<u32>(o.At(e, j), colours[j]);
  }
}

void BillboardWriteSetColour(Env& g, u32 out, s32 n, u32 p) {
  const BillboardSet set = SetOfPublic(g, p);
  const Out o = OutOf(g, out);
  // The conversion reads single bytes from guest memory, so it needs the address of the field and
  // not its value.
  const u32 colour = VertexColour(g, set.colour().Address());
  for (u32 e = 0; e < Count(n); ++e) {
    for (u32 j = 0; j < 4; ++j) g.Store<u32>(o.At(e, j), colour);
  }
}

void BillboardWriteElementTexRect(Env& g, u32 out, s32 n, u32 p) {
  const BillboardSet set = SetOfPublic(g, p);
  const Out o = OutOf(g, out);
  for (u32 e = 0; e < Count(n); ++e) WriteRect(g, o, e, Element(g, set, kBbTexRect, e));
}

void BillboardWriteCornerTexCoords(Env& g, u32 out, s32 n, u32 p) {
  const BillboardSet set = SetOfPublic(g, p);
  const Out o = OutOf(g, out);
  for (u32 e = 0; e < Count(n); ++e) WritePairs(g, o, e, Element(g, set, kBbCornerTexCoords, e));
}

void BillboardWriteSetTexRect(Env& g, u32 out, s32 n, u32 p) {
  const BillboardSet set = SetOfPublic(g, p);
  const Out o = OutOf(g, out);
  // Reads the first 16 bytes of the set's coordinate area as one rectangle.
  for (u32 e = 0; e < Count(n); ++e) WriteRect(g, o, e, set.TexCoords());
}

void BillboardWriteSetCornerTexCoords(Env& g, u32 out, s32 n, u32 p) {
  const BillboardSet set = SetOfPublic(g, p);
  const Out o = OutOf(g, out);
  // Reads the same area as four pairs, all 32 bytes of it, so what was stored there must match the
  // writer in the slot.
  for (u32 e = 0; e < Count(n); ++e) WritePairs(g, o, e, set.TexCoords());
}

// All four vertices get the element's stored normal as it is; the axes and the angle play no part.
void BillboardWriteNormals(Env& g, u32 out, s32 n, u32 p) {
  const BillboardSet set = SetOfPublic(g, p);
  const Out o = OutOf(g, out);
  for (u32 e = 0; e < Count(n); ++e) {
    const u32 normal = Element(g, set, kBbNormal, e);
    for (u32 j = 0; j < 4; ++j) {
      for (u32 w = 0; w < 3; ++w) g.Store<u32>(o.At(e, j) + 4 * w, g.Load<u32>(normal + 4 * w));
    }
  }
}

// Both results go to guest addresses, the sine first, so the two addresses must differ for both to
// survive.
void SinCos(Env& g, f32 angle, u32 sine, u32 cosine) {
  g.Store<f32>(sine, SineOf(angle));
  g.Store<f32>(cosine, CosineOf(angle));
}

// A second entry point with the same behaviour, which has its own row in the table below.
void SinCosCopy(Env& g, f32 angle, u32 sine, u32 cosine) {
  SinCos(g, angle, sine, cosine);
}

namespace {

// Lists the routines under their symbols with the cdecl convention. The set's slots hold 32-bit
// symbol addresses and not C++ pointers, so a new writer belongs in this table as well as above.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::BillboardCornersFixed),
    QV_SYMBOL_ROW(Cdecl, game::BillboardCornersFixedPivot),
    QV_SYMBOL_ROW(Cdecl, game::BillboardCornersRotated),
    QV_SYMBOL_ROW(Cdecl, game::BillboardCornersSized),
    QV_SYMBOL_ROW(Cdecl, game::BillboardCornersRotatedSized),
    QV_SYMBOL_ROW(Cdecl, game::BillboardCornersRotatedPivot),
    QV_SYMBOL_ROW(Cdecl, game::BillboardCornersSizedPivot),
    QV_SYMBOL_ROW(Cdecl, game::BillboardCornersRotatedSizedPivot),
    QV_SYMBOL_ROW(Cdecl, game::BillboardCornersMatrix),
    QV_SYMBOL_ROW(Cdecl, game::BillboardCornersMatrixPivot),
    QV_SYMBOL_ROW(Cdecl, game::BillboardWriteElementColour),
    QV_SYMBOL_ROW(Cdecl, game::BillboardWriteCornerColours),
    QV_SYMBOL_ROW(Cdecl, game::BillboardWriteSetCornerColours),
    QV_SYMBOL_ROW(Cdecl, game::BillboardWriteSetColour),
    QV_SYMBOL_ROW(Cdecl, game::BillboardWriteElementTexRect),
    QV_SYMBOL_ROW(Cdecl, game::BillboardWriteCornerTexCoords),
    QV_SYMBOL_ROW(Cdecl, game::BillboardWriteSetTexRect),
    QV_SYMBOL_ROW(Cdecl, game::BillboardWriteSetCornerTexCoords),
    QV_SYMBOL_ROW(Cdecl, game::BillboardWriteNormals),
    QV_SYMBOL_ROW(Cdecl, game::SinCos),
    QV_SYMBOL_ROW(Cdecl, game::SinCosCopy),
};

}  // namespace
}  // namespace qv::game
