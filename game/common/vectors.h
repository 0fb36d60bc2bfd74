#pragma once
// The game's small routines on the engine's vectors and spheres, and its boxes of two
// corners, which keep the corner order their caller uses; lengths are formed at the x87
// control word's precision.

#include "engine/transforms/engine_float.h"
#include "runtime/guest.h"

namespace qv::game {

// A box as two corners, in the order its caller keeps them.
struct BoxCorners : GuestRecord<24> {
  Guest<Vec3> first() const { return {Address()}; }
  Guest<Vec3> second() const { return {Address() + 12}; }
};

// Three floats into a row of a matrix or a vector's components.
template <class Row>
void SetRow(const Row& row, f32 x, f32 y, f32 z) {
  row[0] = x;
  row[1] = y;
  row[2] = z;
}

u32 Vec3Set(Env& g, Guest<Vec3> v, u32 x, u32 y, u32 z);
u8 BoxEqual(Env& g, Guest<BoxCorners> a, Guest<BoxCorners> b);
void Vec3Copy(Env& g, Guest<Vec3> destination, Guest<Vec3> source);
void BoxSet(Env& g, Guest<BoxCorners> box, Guest<Vec3> a, Guest<Vec3> b);
void BoxZero(Env& g, Guest<BoxCorners> box);
void InitVectorPair(Env& g, Guest<BoxCorners> box, f32 s);
void BoxCentreAt(Env& g, Guest<BoxCorners> box, Guest<Vec3> centre);
u32 CheckThreePointers(Env& g, u32 p, u32 q, u32 r);
f64 Vec3Length11FFA(Env& g, Guest<Vec3> v);
f64 Vec3Distance(Env& g, Guest<Vec3> a, Guest<Vec3> b);
u8 SphereEqual(Env& g, Guest<Sphere> a, Guest<Sphere> b);
void SphereZero(Env& g, Guest<Sphere> sphere);

}  // namespace qv::game
