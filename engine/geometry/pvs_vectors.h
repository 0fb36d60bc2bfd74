#pragma once
// Three floats of guest memory as one value, for the visibility build's vector sums; the
// engine's length taken through a local, as the game's code hands it a stack vector.

#include "engine/core/guest_locals.h"
#include "runtime/guest.h"
#include "symbols/engine/transforms.h"

namespace qv::game {

struct PvsVec {
  f32 x, y, z;
};

inline PvsVec PvsLoadVec(const Env& g, u32 at) {
  return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
}

inline void PvsStoreVec(Env& g, u32 at, const PvsVec& v) {
  g.Store<f32>(at, v.x);
  g.Store<f32>(at + 4, v.y);
  g.Store<f32>(at + 8, v.z);
}

inline PvsVec PvsMinus(const PvsVec& a, const PvsVec& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Summed x, y, z.
inline f32 PvsDot(const PvsVec& a, const PvsVec& b) {
  f32 d = a.x * b.x;
  d = d + a.y * b.y;
  return d + a.z * b.z;
}

inline f32 PvsLength(Env& g, const PvsVec& v) {
  StackLocal at(g, 12);
  PvsStoreVec(g, at.Address(), v);
  const f32 length = g.Call(sym::game::Vec3Length, at.Address());
  at.Release();
  return length;
}

}  // namespace qv::game
