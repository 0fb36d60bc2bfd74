#pragma once
// The game's vector, box and sphere records and their small routines. A box keeps the
// corner order its caller uses; lengths are formed at the x87 control word's precision.

#include "runtime/guest.h"

namespace qv::game {

struct Vec3 : GuestRecord<12> {
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
  auto z() const { return Field<f32, 8>(); }
  auto words() const { return Field<u32[3], 0>(); }
};
struct Box : GuestRecord<24> {
  static constexpr u32 kFirst = 0;
  static constexpr u32 kSecond = 12;
};
struct Sphere : GuestRecord<16> {
  static constexpr u32 kCentre = 0;
  auto radius() const { return Field<f32, 12>(); }
};

u32 Vec3Set(Env& g, Guest<Vec3> v, u32 x, u32 y, u32 z);
u8 BoxEqual(Env& g, Guest<Box> a, Guest<Box> b);
void Vec3Copy(Env& g, Guest<Vec3> destination, Guest<Vec3> source);
void BoxSet(Env& g, Guest<Box> box, Guest<Vec3> a, Guest<Vec3> b);
void BoxZero(Env& g, Guest<Box> box);
void InitVectorPair(Env& g, Guest<Box> box, f32 s);
void BoxCentreAt(Env& g, Guest<Box> box, Guest<Vec3> centre);
u32 CheckThreePointers(Env& g, u32 p, u32 q, u32 r);
f64 Vec3Length11FFA(Env& g, Guest<Vec3> v);
f64 Vec3Distance(Env& g, Guest<Vec3> a, Guest<Vec3> b);
u8 SphereEqual(Env& g, Guest<Sphere> a, Guest<Sphere> b);
void SphereZero(Env& g, Guest<Sphere> sphere);

}  // namespace qv::game
