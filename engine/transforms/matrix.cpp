/*
 * Builds and combines guest matrices, writes them to streams, and opens and closes the module that
 * owns their pool. The combining routines check their op before touching the matrix, load its rows
 * into host values, compute there and store the result. StoreMatrix leaves the flag word alone, so
 * the type bits are settled separately; MatrixInvert and MatrixStreamWrite act on those bits
 * without measuring the rows. MatrixModuleOpen has to run before MatrixCreate and MatrixDestroy,
 * which find the pool through the offset it stores.
 */
#include "engine/transforms/matrix.h"

#include <bit>

#include "engine/core/chunks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/streams.h"
#include "engine/worlds/fixed_pool.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

constexpr u32 kMatrixChunk = 13;
constexpr u32 kStructChunk = 1;
// Four packed rows of 12 bytes and one word of type bits: 4 * 12 + 4 = 52.
constexpr u32 kMatrixBodySize = 52;
constexpr u32 kChunkHeaderBytes = 12;

// Ops 0, 1 and 2 pass; 3 raises the error. On false the callers return a null matrix before they
// write to m.
bool ValidOp(Env& g, u32 op) {
  if (op <= kCombinePost) return true;
  RaiseError(g, kBaseModule, kErrorBadCombineOp);
  return false;
}

// The matrix made from `t` by op: replace t, pre t m, post m t.
MatrixValue Combine(const MatrixValue& m, const MatrixValue& t, u32 op) {
  // Product applies its first argument first, so pre puts t ahead of m and post puts it behind.
  if (op == kCombineReplace) return t;
  return op == kCombinePre ? Product(t, m) : Product(m, t);
}

Vec3Value Zero(const Env& g) {
  const Real z = Load(g, 0.0f);
  return {z, z, z};
}

}  // namespace

MatrixModule MatrixModuleBlock(const Env& g) {
  return g[Guest<MatrixModule>{kEngineGlobals + g.Load<u32>(kMatrixModuleOffset)}];
}

MatrixValue IdentityValue(const Env& g) {
  const Real o = Load(g, 0.0f);
  const Real i = Load(g, 1.0f);
  return {{i, o, o}, {o, i, o}, {o, o, i}, {o, o, o}};
}

Guest<Matrix> MatrixCreate(Env& g) {
  const Guest<Matrix> m{g.Call(EngineMemory(g).pool_allocate(), MatrixModuleBlock(g).pool())};
  // A failed allocation goes back as null, before the stores below could write through it.
  if (!m) return m;
  StoreMatrix(g, m, IdentityValue(g));
  // The word is set whole, not or-ed, since a fresh element's flag word has no value to keep.
  g[m].flags() = kMatrixTypeBits;
  return m;
}

u32 MatrixDestroy(Env& g, Guest<Matrix> m) {
  g.Call(EngineMemory(g).pool_free(), MatrixModuleBlock(g).pool(), m.address);
  return 1;
}

// For use after elements were written directly: with stale type bits MatrixInvert would copy or
// transpose a matrix that needs the general inverse. The other flag bits stay.
Guest<Matrix> MatrixMarkChanged(Env& g, Guest<Matrix> m) {
  g[m].flags() &= ~kMatrixTypeBits;
  return m;
}

// The product keeps only flags that both factors have: two orthonormal factors give an orthonormal
// product, while identity (0x20003) times rotation (0x3) gives 0x3. The whole flag word of dst is
// replaced.
Guest<Matrix> MatrixMultiply(Env& g, Guest<Matrix> dst, Guest<Matrix> a, Guest<Matrix> b) {
  const u32 flags = g[a].flags() & g[b].flags();
  MatrixMultiplyPlain(g, dst, a, b);
  g[dst].flags() = flags;
  return dst;
}

// Both factors are loaded before the store, so dst may be a or b. The flag word of dst is not
// updated, and the return value is b, where MatrixMultiply returns dst.
Guest<Matrix> MatrixMultiplyPlain(Env& g, Guest<Matrix> dst, Guest<Matrix> a, Guest<Matrix> b) {
  StoreMatrix(g, dst, Product(LoadMatrix(g, a), LoadMatrix(g, b)));
  return b;
}

// The axis may have any usable length, as it is made unit here. The angle reaches
// MatrixRotateCosSin as 1 - cos and sin.
Guest<Matrix> MatrixRotate(Env& g, Guest<Matrix> m, Guest<Vec3> axis, f32 degrees, u32 op) {
  const Real radians = Load(g, degrees) * Load(g, g.Load<f32>(kDegreesToRadians));
  const Vec3Value unit = Unit(LoadVec3(g, axis));
  const Real s = Sin(radians);
  const Real c = Cos(radians);
  // The callee takes the axis by guest address, so the unit axis needs guest stack space, held
  // until the call has returned.
  StackLocal local(g, Vec3::kSize);
  const Guest<Vec3> unit_axis{local.Address()};
  StoreVec3(g, unit_axis, unit);
  const Guest<Matrix> result =
      MatrixRotateCosSin(g, m, unit_axis, (1.0 - c).Single(), s.Single(), op);
  local.Release();
  return result;
}

// The axis must already be unit length; it is not normalised here. For 90 degrees about (0, 0, 1),
// one_minus_cos and sin are both 1, and the rows become (0, 1, 0), (-1, 0, 0), (0, 0, 1): x turns
// towards y.
Guest<Matrix> MatrixRotateCosSin(Env& g, Guest<Matrix> m, Guest<Vec3> axis, f32 one_minus_cos,
                                 f32 sin, u32 op) {
  if (!ValidOp(g, op)) return {};
  const auto [x, y, z] = LoadVec3(g, axis);
  const Real t = Load(g, one_minus_cos);
  const Real s = Load(g, sin);
  const MatrixValue r{{1.0 - (1.0 - x * x) * t, x * y * t + z * s, x * z * t - y * s},
                      {x * y * t - z * s, 1.0 - (1.0 - y * y) * t, y * z * t + x * s},
                      {x * z * t + y * s, y * z * t - x * s, 1.0 - (1.0 - z * z) * t},
                      Zero(g)};
  StoreMatrix(g, m, Combine(LoadMatrix(g, m), r, op));
  // A rotation combined with an orthonormal matrix stays orthonormal, so only the identity bit
  // goes.
  g[m].flags() &= ~kMatrixIdentity;
  return m;
}

Guest<Matrix> MatrixScale(Env& g, Guest<Matrix> m, Guest<Vec3> scale, u32 op) {
  if (!ValidOp(g, op)) return {};
  const Vec3Value s = LoadVec3(g, scale);
  MatrixValue v = LoadMatrix(g, m);
  const Real o = Load(g, 0.0f);
  // The three cases give what Combine would with a diagonal matrix, without the full product.
  if (op == kCombineReplace) {
    v = {{s.x, o, o}, {o, s.y, o}, {o, o, s.z}, {o, o, o}};
  } else if (op == kCombinePre) {
    // Scaling first stretches the axes and leaves the position: with a factor of 2, a position x
    // of 5 stays 5.
    v.right = v.right * s.x;
    v.up = v.up * s.y;
    v.at = v.at * s.z;
  } else {
    // Scaling last works on columns, position included: the same 5 becomes 10.
    for (Vec3Value* row : {&v.right, &v.up, &v.at, &v.position}) {
      *row = {row->x * s.x, row->y * s.y, row->z * s.z};
    }
  }
  StoreMatrix(g, m, v);
  g[m].flags() &= ~kMatrixTypeBits;
  return m;
}

Guest<Matrix> MatrixTranslate(Env& g, Guest<Matrix> m, Guest<Vec3> vector, u32 op) {
  if (!ValidOp(g, op)) return {};
  const Vec3Value t = LoadVec3(g, vector);
  MatrixValue v = LoadMatrix(g, m);
  // This is a handle on the guest word, not a copy: the assignments below write to the matrix.
  const auto flags = g[m].flags();
  if (op == kCombineReplace) {
    v = IdentityValue(g);
    v.position = t;
    StoreMatrix(g, m, v);
    flags = (flags & ~kMatrixTypeBits) | kMatrixOrthonormal;
    return m;
  }
  if (op == kCombinePre) {
    // The vector is taken along the matrix's own axes. With right = (0, 1, 0), t = (3, 0, 0) moves
    // the position by (0, 3, 0); post moves it by (3, 0, 0).
    v.position = v.position + (v.right * t.x + v.up * t.y + v.at * t.z);
  } else {
    v.position = v.position + t;
  }
  // Only the position row changed, so the axes are not rewritten and bits 0-1 still hold.
  StoreVec3(g, MatrixRow(m, 3), v.position);
  flags &= ~kMatrixIdentity;
  return m;
}

Guest<Matrix> MatrixTransform(Env& g, Guest<Matrix> m, Guest<Matrix> t, u32 op) {
  if (!ValidOp(g, op)) return {};
  if (op == kCombineReplace) {
    // The copy takes the flag word of t along, so the type bits still describe the rows.
    CopyGuest(g, m.address, t.address, Matrix::kSize);
    return m;
  }
  StoreMatrix(g, m, Combine(LoadMatrix(g, m), LoadMatrix(g, t), op));
  g[m].flags() &= ~kMatrixTypeBits;
  return m;
}

// Scales the rows to unit length, keeps the direction of one, and rebuilds the other two by cross
// products. The position is copied from src, which may be dst because it is loaded first.
Guest<Matrix> MatrixOrthoNormalize(Env& g, Guest<Matrix> dst, Guest<Matrix> src) {
  const MatrixValue s = LoadMatrix(g, src);
  Vec3Value axes[3] = {s.right, s.up, s.at};
  // These first values are placeholders; the loop overwrites the three of them.
  Real reciprocal[3] = {s.right.x, s.right.x, s.right.x};
  for (int i = 0; i < 3; ++i) {
    reciprocal[i] = 1.0 / Sqrt(Dot(axes[i], axes[i]));
    axes[i] = axes[i] * reciprocal[i];
  }
  enum { kRight, kUp, kAt };
  int keep, pair, rebuild;
  // Each choice is a cyclic order of right, up, at, so keep x pair points along rebuild. The
  // result is therefore right-handed even for a mirrored input: rows (1, 0, 0), (0, 1, 0), (0, 0,
  // -1) end with at = (0, 0, 1).
  const auto choose = [&](int k, int p, int q) {
    keep = k;
    pair = p;
    rebuild = q;
  };
  // A row whose reciprocal is not above 0, NaN included, is the one rebuilt from the other two.
  if (!(reciprocal[kRight].value() > 0)) {
    choose(kUp, kAt, kRight);
  } else if (!(reciprocal[kUp].value() > 0)) {
    choose(kAt, kRight, kUp);
  } else if (!(reciprocal[kAt].value() > 0)) {
    choose(kRight, kUp, kAt);
  } else {
    // The two rows nearest to a right angle are kept as the pair, as their cross product is the
    // best conditioned. With a = 0.1, b = 0.3, c = 0.2, up and at stay and right is rebuilt. Full
    // ties keep right and up.
    const double a = Abs(Dot(axes[kAt], axes[kUp])).value();
    const double b = Abs(Dot(axes[kAt], axes[kRight])).value();
    const double c = Abs(Dot(axes[kUp], axes[kRight])).value();
    if (a < b) {
      a < c ? choose(kUp, kAt, kRight) : choose(kRight, kUp, kAt);
    } else {
      b < c ? choose(kAt, kRight, kUp) : choose(kRight, kUp, kAt);
    }
  }
  axes[rebuild] = Unit(Cross(axes[keep], axes[pair]));
  // The second product makes pair exactly perpendicular to keep, which itself was only scaled.
  axes[pair] = Unit(Cross(axes[rebuild], axes[keep]));
  StoreMatrix(g, dst, {axes[kRight], axes[kUp], axes[kAt], s.position});
  g[dst].flags() = (g[dst].flags() & ~kMatrixTypeBits) | kMatrixOrthonormal;
  return dst;
}

// Zero selects MatrixMultiplyPlain again, the value MatrixModuleOpen installs.
u32 MatrixSetMultiplyFunction(Env& g, u32 function) {
  MatrixModuleBlock(g).multiply() =
      function != 0 ? function : sym::game::MatrixMultiplyPlain.address;
  return 1;
}

// Counts the inner chunk's header and body, 12 + 52 = 64; the matrix chunk's own header is extra.
u32 MatrixStreamSize() {
  return kChunkHeaderBytes + kMatrixBodySize;
}

// Works on a guest stack copy, so m is not altered by the clean-up or the packing.
Guest<Matrix> MatrixStreamWrite(Env& g, Guest<Matrix> m, Guest<Stream> stream) {
  StackLocal local(g, Matrix::kSize);
  const Guest<Matrix> copy{local.Address()};
  if ((g[m].flags() & kMatrixOrthonormal) == kMatrixOrthonormal) {
    MatrixOrthoNormalize(g, copy, m);
  } else {
    CopyGuest(g, copy.address, m.address, Matrix::kSize);
  }
  // The body: the four rows packed, then the type bits 0-1.
  const MatrixValue v = LoadMatrix(g, copy);
  // Rows and bits are read before packing, because the packed second row starts at byte 12, over
  // the flag word. Only bits 0-1 are written, so the identity bit is lost.
  const u32 type_bits = g[copy].flags() & kMatrixOrthonormal;
  const Guest<Vec3> body{copy.address};
  StoreVec3(g, body.At(0), v.right);
  StoreVec3(g, body.At(1), v.up);
  StoreVec3(g, body.At(2), v.at);
  StoreVec3(g, body.At(3), v.position);
  g.Store<u32>(copy.address + 4 * Vec3::kSize, type_bits);
  // The outer header's length covers the inner chunk. The first failed write stops the rest.
  const bool written = StreamWriteChunkHeader(g, stream, kMatrixChunk, MatrixStreamSize(),
                                              kEngineVersion, kEngineBuild) &&
                       StreamWriteChunkHeader(g, stream, kStructChunk, kMatrixBodySize,
                                              kEngineVersion, kEngineBuild) &&
                       StreamWriteInt32s(g, stream, copy.address, kMatrixBodySize);
  local.Release();
  if (written) return m;
  RaiseError(g, kBaseModule, kErrorStreamWrite);
  return {};
}

u32 MatrixModuleOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  // The offset must be stored first, as MatrixModuleBlock reads it to find the block.
  g.Store<u32>(kMatrixModuleOffset, offset);
  const MatrixModule block = MatrixModuleBlock(g);
  block.pool() = FixedPoolCreate(g, kMatrixElementSize, kMatrixPerBlock, kMatrixAlignment);
  // On failure the module count is not raised and the caller gets 0 in place of globals.
  if (!block.pool().Get()) return 0;
  // Lets MatrixInvert copy matrices flagged as identity.
  block.optimizations() = kMatrixIdentity;
  block.multiply() = sym::game::MatrixMultiplyPlain.address;
  const auto tolerance = g[block.tolerance()];
  const f32 value = std::bit_cast<f32>(kDefaultTolerance);
  tolerance.normal() = value;
  tolerance.orthogonal() = value;
  tolerance.identity() = value;
  g.Store<u32>(kMatrixModuleCount, g.Load<u32>(kMatrixModuleCount) + 1);
  return globals;
}

u32 MatrixModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  const MatrixModule block = MatrixModuleBlock(g);
  if (block.pool().Get()) FixedPoolDestroy(g, block.pool());
  // Clearing the pool keeps a second close from destroying it again.
  block.pool() = Guest<FixedPool>{};
  g.Store<u32>(kMatrixModuleCount, g.Load<u32>(kMatrixModuleCount) - 1);
  return globals;
}

namespace {

// Helpers that take or return host values, such as Combine and IdentityValue, have no row here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MatrixCreate),
    QV_SYMBOL_ROW(Cdecl, game::MatrixDestroy),
    QV_SYMBOL_ROW(Cdecl, game::MatrixMarkChanged),
    QV_SYMBOL_ROW(Cdecl, game::MatrixMultiply),
    QV_SYMBOL_ROW(Cdecl, game::MatrixMultiplyPlain),
    QV_SYMBOL_ROW(Cdecl, game::MatrixRotate),
    QV_SYMBOL_ROW(Cdecl, game::MatrixRotateCosSin),
    QV_SYMBOL_ROW(Cdecl, game::MatrixScale),
    QV_SYMBOL_ROW(Cdecl, game::MatrixTranslate),
    QV_SYMBOL_ROW(Cdecl, game::MatrixTransform),
    QV_SYMBOL_ROW(Cdecl, game::MatrixOrthoNormalize),
    QV_SYMBOL_ROW(Cdecl, game::MatrixSetMultiplyFunction),
    QV_SYMBOL_ROW(Cdecl, game::MatrixStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::MatrixStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::MatrixModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::MatrixModuleClose),
};

}  // namespace
}  // namespace qv::game
