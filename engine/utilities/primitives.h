#pragma once
// Spline paths ("primitives"): uniform cubic B-splines through given points, open or
// closed. The primitive module builds, on its first open, the basis tables of the cubic
// B-spline and its derivatives and the inverse interpolation matrices for 4 to 10 points;
// the records hold their given points and the solved control points.

#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "engine/utilities/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kPrimitivePlugin = 0x102;
constexpr u32 kPrimitiveTableEntries = 257;
constexpr u32 kPrimitiveTableCount = 12;
constexpr u32 kPrimitiveTableBytes = 4 * kPrimitiveTableEntries;
constexpr u32 kPrimitiveSmallest = 4;
constexpr u32 kPrimitiveLargest = 10;

enum PrimitiveKind : s32 { kPrimitiveOpen = 1, kPrimitiveClosed = 2 };
constexpr u8 kPrimitiveType = 12;
constexpr u32 kPrimitiveNameSize = 32;

struct Primitive : GuestRecord<56> {
  auto type() const { return Field<u8, 0x00>(); }
  auto count() const { return Field<s32, 0x08>(); }
  auto kind() const { return Field<s32, 0x0C>(); }
  auto reserved() const { return Field<u32, 0x10>(); }
  auto points() const { return Field<u32, 0x14>(); }
  u32 name() const { return Address() + 0x18; }
  u32 control() const { return Address() + 0x38; }
};

u32 PrimitiveRegister(Env& g);
u32 PrimitiveModuleOpen(Env& g, u32 object, u32 offset, u32 size);
u32 PrimitiveModuleClose(Env& g, u32 object, u32 offset, u32 size);
u32 PrimitiveBasisTablesBuild(Env& g);
u32 PrimitiveMatricesBuild(Env& g);
u32 PrimitiveInverseBuild(Env& g, s32 n);
u32 PrimitiveSequence(Env& g, u32 count, s32 a, s32 b);

Guest<Primitive> PrimitiveCreate(Env& g, s32 n, s32 kind, u32 points);
u32 DestroyPrimitive(Env& g, Guest<Primitive> primitive);
Guest<Primitive> PrimitiveClone(Env& g, Guest<Primitive> primitive);
s32 PrimitiveCount(Env& g, Guest<Primitive> primitive);
u32 GetPrimitiveVertex(Env& g, Guest<Primitive> primitive, s32 index, u32 out);
Guest<Primitive> PrimitiveSetVertex(Env& g, Guest<Primitive> primitive, s32 index, u32 point);
Guest<Primitive> PrimitiveSolve(Env& g, Guest<Primitive> primitive, u32 points);
// Whether a path of n points of this kind can be made: an open one needs 4, a closed one 3,
// and its sizes must fit 32 bits. Raises {0x102, 0x80000016} when not.
bool PrimitiveCountFits(Env& g, s32 n, s32 kind);

// Evaluation by u from 0 at the first given point to 1 at the last, mode 10 as it is or 11
// eased in and out.
u32 PrimitiveQueryA(Env& g, Guest<Primitive> primitive, s32 mode, f32 u, Guest<Vec3> position,
                    Guest<Vec3> tangent);
f32 PrimitiveQueryB(Env& g, Guest<Primitive> primitive, s32 mode, f32 u, Guest<Vec3> hint,
                    Guest<Matrix> matrix);
// Chunk type 12 holding the given points, the kind and the name; files by name.
u32 PrimitiveStreamSize(Env& g, Guest<Primitive> primitive);
Guest<Primitive> PrimitiveStreamWrite(Env& g, Guest<Primitive> primitive, Guest<Stream> stream);
Guest<Primitive> PrimitiveStreamRead(Env& g, Guest<Stream> stream);
Guest<Primitive> PrimitiveLoad(Env& g, u32 name);
u32 PrimitiveSave(Env& g, Guest<Primitive> primitive, u32 name);

}  // namespace qv::game
