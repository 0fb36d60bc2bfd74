#pragma once
// A crystal: a coloured octahedron built at run time as an engine model, with four effect
// bodies standing on its ring vertices. The trivial constructor and the crystal routines
// view it.

#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "runtime/guest.h"

namespace qv::game {

// Its colour (R, G, B, A bytes), its position, its engine matrix, its six vertices, its
// size, its model and world and its four effect nodes.
struct Crystal : GuestRecord<208> {
  auto vtable() const { return Field<u32, 0>(); }
  auto colour() const { return Field<u32, 16>(); }
  auto position() const { return Field<f32[3], 20>(); }
  Guest<Matrix> matrix() const { return {Address() + 32}; }
  // Vertex 0 the top apex, 1 to 4 the ring, 5 the bottom apex.
  Guest<Vec3> Vertex(u32 i) const { return {Address() + kVertices + Vec3::kSize * i}; }
  auto size() const { return Field<f32, 168>(); }
  auto model() const { return Field<u32, 176>(); }
  auto world() const { return Field<u32, 180>(); }
  // Effect node k stands on ring vertex k + 1.
  auto effects() const { return Field<u32[4], 184>(); }

  static constexpr u32 kColour = 16;
  static constexpr u32 kVertices = 96;
  static constexpr u32 kAssigned = 160;  // the bytes +16..+175 an assignment copies
};

}  // namespace qv::game
