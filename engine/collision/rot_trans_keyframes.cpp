/*
 * Keyframe operations for a rotation quaternion with a translation, working on records in guest
 * memory. Each operation loads its inputs into Real values, computes there, and narrows to single
 * precision only when it stores. Blend and interpolate share Slerp and differ in where the
 * fraction comes from. Add and make-relative are a pair: adding a base to a key made relative to
 * it gives the key back. The stream functions replace each key's link to its previous key, an
 * address in memory, by a byte offset into the array, and the reader checks those offsets before
 * turning them back into addresses.
 */
#include "engine/collision/rot_trans_keyframes.h"

#include <cstdint>

#include "engine/collision/animations.h"
#include "engine/core/guest_locals.h"
#include "engine/transforms/engine_float.h"
#include "runtime/guest.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"

namespace qv::game {
namespace {

// Holds a rotation while it is computed. The components stay Real until StoreQuat narrows them, so
// no step in between rounds through f32 unless it asks for it with SingleOf.
struct Quat {
  Real x, y, z, w;
};

Quat LoadQuat(const Env& g, const RotTransKeyframe& k) {
  const auto q = k.q();
  return {Load(g, q[0]), Load(g, q[1]), Load(g, q[2]), Load(g, q[3])};
}
// Writes the four components only; the time and the previous link of the key keep their values.
void StoreQuat(const RotTransKeyframe& k, const Quat& v) {
  const auto q = k.q();
  q[0] = v.x.Single();
  q[1] = v.y.Single();
  q[2] = v.z.Single();
  q[3] = v.w.Single();
}
Vec3Value LoadT(const Env& g, const RotTransKeyframe& k) {
  const auto t = k.t();
  return {Load(g, t[0]), Load(g, t[1]), Load(g, t[2])};
}
void StoreT(const RotTransKeyframe& k, const Vec3Value& v) {
  const auto t = k.t();
  t[0] = v.x.Single();
  t[1] = v.y.Single();
  t[2] = v.z.Single();
}

// a b, a on the left.
Quat Hamilton(const Quat& a, const Quat& b) {
  // The product depends on the order of its operands: swapping a and b flips the sign of the
  // cross-product terms in brackets.
  return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y),
          a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
          a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x),
          a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

// Rounds to f32 before going back to Real, so the results of Acos and Sin enter the sum with
// single precision. r only supplies Constant; its own value is not used.
Real SingleOf(Real r, double value) {
  return r.Constant(static_cast<f32>(value));
}

// Spherical interpolation of the rotation and linear of the translation at fraction f;
// k2's quaternion is negated in place for the shorter arc.
void Slerp(Env& g, const RotTransKeyframe& out, const RotTransKeyframe& k1,
           const RotTransKeyframe& k2, Real f) {
  // Both keys are read in full before anything is written, so out may be the same record as k1 or
  // k2.
  const Quat a = LoadQuat(g, k1);
  Quat b = LoadQuat(g, k2);
  const Vec3Value ta = LoadT(g, k1);
  const Vec3Value tb = LoadT(g, k2);
  // For unit quaternions this is the cosine of half the angle between the two rotations.
  Real d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  const Vec3Value t{ta.x + (tb.x - ta.x) * f, ta.y + (tb.y - ta.y) * f, ta.z + (tb.z - ta.z) * f};
  // q and -q are the same rotation, so flipping k2 changes only the path taken. The flip is also
  // stored, which means a caller's k2 can change here even though it is an input.
  if (d.value() < 0.0) {
    d = -d;
    b = {-b.x, -b.y, -b.z, -b.w};
    StoreQuat(k2, b);
  }
  // Linear weights, kept when the quaternions are nearly parallel: there sin(theta) approaches
  // zero and the division below would lose its meaning.
  Real w1 = 1.0 - f;
  Real w2 = f;
  if (d.value() < static_cast<double>(g.Load<f32>(kSlerpNearParallel))) {
    // Example: d = 0 and f = 0.5 give theta = pi/2 and s = 1, so both weights are sin(pi/4), about
    // 0.707, where the linear weights would be 0.5.
    const Real theta = SingleOf(d, math::Acos(d.value()));
    const Real s = SingleOf(d, math::Sin(theta.value()));
    w1 = SingleOf(d, math::Sin((w1 * theta).value())) / s;
    w2 = SingleOf(d, math::Sin((f * theta).value())) / s;
  }
  // The sum is stored without normalising, so the result is of unit length only as far as the
  // inputs and weights make it so.
  StoreQuat(out,
            {w1 * a.x + w2 * b.x, w1 * a.y + w2 * b.y, w1 * a.z + w2 * b.z, w1 * a.w + w2 * b.w});
  StoreT(out, t);
}

RotTransKeyframe Key(const Env& g, Guest<RotTransKeyframe> k) {
  return g[k];
}

// Address of key i. The stream reader also uses it to turn a checked index into a previous link.
u32 KeyAt(u32 array, u32 i) {
  return array + i * kRotTransSize;
}

}  // namespace

void RotTransMatrix(Env& g, Guest<Matrix> matrix, Guest<RotTransKeyframe> keyframe) {
  const RotTransKeyframe k = g[keyframe];
  // The formula below needs a unit quaternion, as it does not divide by the length. Example: a
  // quarter turn about z has z = w = 0.707, and the first row becomes (0, 1, 0).
  const auto [x, y, z, w] = LoadQuat(g, k);
  const Real one = x.Constant(1.0);
  const MatrixValue m{{one - 2.0 * (y * y + z * z), 2.0 * (x * y + z * w), 2.0 * (x * z - y * w)},
                      {2.0 * (x * y - z * w), one - 2.0 * (x * x + z * z), 2.0 * (y * z + x * w)},
                      {2.0 * (x * z + y * w), 2.0 * (y * z - x * w), one - 2.0 * (x * x + y * y)},
                      LoadT(g, k)};
  StoreMatrix(g, matrix, m);
  // Set after the matrix is stored, and replaces the whole flags word rather than adding a bit to
  // it.
  g[matrix].flags() = kMatrixOrthonormal;
}

u32 RotTransToMatrix(Env& g, Guest<Matrix> matrix, Guest<RotTransKeyframe> keyframe) {
  RotTransMatrix(g, matrix, keyframe);
  return matrix.address;
}

u32 RotTransBlend(Env& g, Guest<RotTransKeyframe> out, Guest<RotTransKeyframe> k1,
                  Guest<RotTransKeyframe> k2, f32 alpha) {
  // alpha is used as it comes, without clamping. The time of out is not written, unlike in
  // RotTransInterpolate.
  Slerp(g, Key(g, out), Key(g, k1), Key(g, k2), Load(g, alpha));
  return out.address;
}

u32 RotTransInterpolate(Env& g, Guest<RotTransKeyframe> out, Guest<RotTransKeyframe> k1,
                        Guest<RotTransKeyframe> k2, f32 time) {
  const Real t1 = Load(g, g[k1].time());
  // Fraction of the way from k1 to k2: times 1 and 3 with time 1.5 give 0.25. The key times must
  // differ, since their difference is the divisor, and a time outside them extrapolates.
  const Real f = (Load(g, time) - t1) / (Load(g, g[k2].time()) - t1);
  Slerp(g, Key(g, out), Key(g, k1), Key(g, k2), f);
  // Written last, after both key times have been read, so out may be one of the keys.
  g[out].time() = time;
  return out.address;
}

u32 RotTransAdd(Env& g, Guest<RotTransKeyframe> out, Guest<RotTransKeyframe> a,
                Guest<RotTransKeyframe> b) {
  const RotTransKeyframe ka = g[a];
  const RotTransKeyframe kb = g[b];
  // The rotation of a is on the left, which is what lets a base passed as a undo
  // RotTransMakeRelative. The translations are simply added, not turned by either rotation.
  const Quat q = Hamilton(LoadQuat(g, ka), LoadQuat(g, kb));
  const Vec3Value t = LoadT(g, ka) + LoadT(g, kb);
  StoreQuat(g[out], q);
  StoreT(g[out], t);
  return out.address;
}

u32 RotTransMakeRelative(Env& g, Guest<RotTransKeyframe> key, Guest<RotTransKeyframe> base) {
  const RotTransKeyframe k = g[key];
  const RotTransKeyframe b = g[base];
  const Quat q = LoadQuat(g, b);
  // Dividing the conjugate by the squared length gives the true inverse even where base is not of
  // unit length. It must not be the zero quaternion.
  const Real n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  const Quat inverse{-q.x / n, -q.y / n, -q.z / n, q.w / n};
  const Vec3Value kt = LoadT(g, k);
  const Vec3Value bt = LoadT(g, b);
  // Rewrites key in place as inverse(base) * key, with the translation difference below. Its time
  // and previous link stay.
  StoreQuat(k, Hamilton(inverse, LoadQuat(g, k)));
  StoreT(k, {kt.x - bt.x, kt.y - bt.y, kt.z - bt.z});
  return key.address;
}

s32 RotTransStreamSize(Env& g, u32 animation) {
  const s32 count = g[Guest<Animation>{animation}].keyframe_count();
  // Each key takes 36 bytes in the stream, 32 of time, rotation and translation plus a 4-byte
  // offset, so 3 keys give 108.
  return count > 0 ? static_cast<s32>(static_cast<u32>(count) * kRotTransSize) : 0;
}

u32 RotTransStreamWrite(Env& g, u32 animation, Guest<Stream> stream) {
  const Animation a = g[Guest<Animation>{animation}];
  const u32 array = a.keyframes();
  const s32 count = a.keyframe_count();
  StackLocal local(g, 4);
  bool ok = true;
  for (u32 i = 0; ok && static_cast<s32>(i) < count; ++i) {
    const u32 key = KeyAt(array, i);
    // The link goes out as a byte offset from the array start, so it does not depend on where the
    // array lies: a key whose previous is key 1 writes 36. It follows the other 32 bytes, though
    // in memory it comes first.
    g.Store<u32>(local.Address(), g[Guest<RotTransKeyframe>{key}].previous() - array);
    ok = g.Call(sym::game::StreamWriteInt32s, stream.address, key + 4, kRotTransStreamedWords) !=
             0 &&
         g.Call(sym::game::StreamWritePlain, stream.address, local.Address(), 4) != 0;
  }
  local.Release();
  return ok ? 1 : 0;
}

u32 RotTransStreamRead(Env& g, Guest<Stream> stream, u32 animation) {
  const Animation a = g[Guest<Animation>{animation}];
  const s32 count = a.keyframe_count();
  // The count comes from the file: its size in 64 bits, a negative one refused.
  const u64 bytes = count < 0 ? UINT64_MAX : static_cast<u64>(count) * kRotTransSize;
  const u32 array = KeyframeAllocate(g, bytes);
  // Attached before any key is read, so after a failed read the animation still holds the array.
  // An array it held before is not freed here, so the caller must have dealt with that one.
  a.keyframes() = array;
  if (array == 0) return 0;
  StackLocal local(g, 4);
  // The rewind walks these links back: each names an earlier key, which is of its node, or the
  // key itself where it is one of the first keys, which lead the array. A link ahead would let
  // the walk go round without end, one past the array take it out of the array, and a later key
  // naming itself is no earlier key of its node: refused.
  bool first_keys = true;
  bool ok = true;
  for (u32 i = 0; ok && static_cast<s32>(i) < count; ++i) {
    const u32 key = KeyAt(array, i);
    ok =
        g.Call(sym::game::StreamReadInt32s, stream.address, key + 4, kRotTransStreamedWords) != 0 &&
        g.Call(sym::game::StreamReadPlain, stream.address, local.Address(), 4) != 0;
    if (!ok) break;
    // The division rounds down, so an offset inside a key names that key: 40 and 71 both give
    // index 1.
    const u32 index = cpu::Divide<u32>(g.ctx, g.mem, g.Load<u32>(local.Address()), kRotTransSize,
                                       sym::game::RotTransStreamRead.address)
                          .quotient;
    // Stays true only while every key so far has named itself. With links 0, 1, 0, 1 it turns
    // false at key 2, and keys 2 and 3 pass because 0 < 2 and 1 < 3.
    first_keys = first_keys && index == i;
    ok = index < i || first_keys;
    if (ok) g[Guest<RotTransKeyframe>{key}].previous() = KeyAt(array, index);
  }
  local.Release();
  return ok ? animation : 0;
}

namespace {

// Ties the eight kind functions to their symbols. RotTransMatrix has no row, as native code calls
// it directly.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::RotTransToMatrix),
    QV_SYMBOL_ROW(Cdecl, game::RotTransBlend),
    QV_SYMBOL_ROW(Cdecl, game::RotTransInterpolate),
    QV_SYMBOL_ROW(Cdecl, game::RotTransAdd),
    QV_SYMBOL_ROW(Cdecl, game::RotTransMakeRelative),
    QV_SYMBOL_ROW(Cdecl, game::RotTransStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::RotTransStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::RotTransStreamSize),
};

}  // namespace
}  // namespace qv::game
