/*
 * Fills the vertex attributes and strip indices of one patch on a grid of n subdivisions.
 * Positions and colours share a path: scratch tables on the guest stack, a difference table
 * prepared at the origin, then a walk that moves along v within a line and along u between lines.
 * Texture coordinates are interpolated from the corners instead. All of them number vertices the
 * same way, line a first and then point b, with a triangle's lines getting one point shorter each
 * time; the index builders rely on that order.
 */
#include "engine/patches/grid_walks.h"

#include <array>
#include <cstring>

#include <xmmintrin.h>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/patches/patch_nets.h"
#include "symbols/engine/patches.h"

namespace qv::game {
namespace {

// An evaluator's tables on its own guest stack: the coefficients, the differences and, for
// triangles, the rewritten net.
struct WalkScratch : GuestRecord<768> {
  auto coefficients() const { return Field<f32[64], 0>(); }
  auto differences() const { return Field<f32[64], 256>(); }
  auto full_net() const { return Field<f32[64], 512>(); }
};

// Owns one WalkScratch on the guest stack and releases it on destruction, hence no copies.
// Rounding up to 16 can use up the 12 spare bytes: a raw address ending in 4 moves up by 12. The
// offsets 256 and 512 below must match the fields of WalkScratch.
class ScratchFrame {
 public:
  explicit ScratchFrame(Env& g) : local_(g, WalkScratch::kSize + 12) {}
  ~ScratchFrame() { local_.Release(); }
  ScratchFrame(const ScratchFrame&) = delete;
  ScratchFrame& operator=(const ScratchFrame&) = delete;

  u32 Address() const { return (local_.Address() + 15) & ~15u; }
  Guest<PatchCoefficientTable> Coefficients() const { return {Address()}; }
  Guest<PatchDifferenceTable> Differences() const { return {Address() + 256}; }
  Guest<PatchNet> FullNet() const { return {Address() + 512}; }

 private:
  StackLocal local_;
};

// 1 / n as the walks keep it.
f32 Step(const Env& g, s32 n) {
  // Rounded to f32 once, so later arithmetic uses the rounded step: for n = 3, three steps need
  // not add up to exactly 1.
  const Real one = Load(g, g.Load<f32>(kFloatOne.address));
  return (one / one.Constant(n)).Single();
}

// The difference table of a net (a triangle's rewritten first) at the origin with step 1/n
// in both parameters.
void PrepareTable(Env& g, const ScratchFrame& frame, Guest<PatchNet> net, s32 n, bool triangle,
                  u32 lanes) {
  if (triangle) {
    TrianglePatchToNet(g, frame.FullNet(), net);
    // The four-lane case needs this extra call, and it must come before `net` is redirected
    // because it still takes the original net.
    if (lanes == kXyzw) TriangleNetLanes(g, frame.FullNet(), net, 3, 1);
    net = frame.FullNet();
  }
  const f32 h = Step(g, n);
  if (lanes == kXyz) {
    PatchCoefficientsXyz(g, frame.Coefficients(), net);
    PatchDifferencesXyz(g, frame.Differences(), frame.Coefficients(), h, h);
  } else {
    PatchCoefficientsXyzw(g, frame.Coefficients(), net);
    PatchDifferencesXyzw(g, frame.Differences(), frame.Coefficients(), h, h);
  }
}

// Line a of the grid holds this many points.
s32 LinePoints(s32 n, s32 a, bool triangle) {
  // For a triangle with n = 4 the lines hold 5, 4, 3, 2 and 1 points, 15 in all.
  return triangle ? n + 1 - a : n + 1;
}

// The x87 walk over the grid: the line copy's point stays in registers at the x87
// precision, its differences are f32 in the frame; `emit` gets each point.
template <class Emit>
void WalkX87(const Env& g, Guest<PatchDifferenceTable> table, s32 n, bool triangle, u32 lanes,
             Emit emit) {
  // Walks each line on a copy, because the table's row 0 must still describe the start of the line
  // when the whole table is stepped along u. That stepping changes the table, so it serves one
  // walk only.
  const PatchDifferenceTable d = g[table];
  for (s32 a = 0; a <= n; ++a) {
    const auto at = [&](u32 q, u32 lane) { return Load(g, d.entry(0, q)[lane]); };
    std::array<Real, 4> point{at(0, 0), at(0, 1), at(0, 2), at(0, 3)};
    std::array<std::array<f32, 4>, 4> line{};
    for (u32 q = 1; q < 4; ++q) {
      for (u32 lane = 0; lane < lanes; ++lane) line[q][lane] = d.entry(0, q)[lane];
    }
    const s32 points = LinePoints(n, a, triangle);
    for (s32 b = 0; b < points; ++b) {
      emit(point);
      // Leaving before the additions means n = 0 emits its single point without using any
      // difference.
      if (b + 1 == points) break;
      for (u32 lane = 0; lane < lanes; ++lane) {
        // Each value takes in the next one before that is updated; the third difference stays
        // constant. The point is never rounded between steps, but the differences are rounded each
        // time.
        point[lane] = point[lane] + Load(g, line[1][lane]);
        line[1][lane] = (Load(g, line[1][lane]) + Load(g, line[2][lane])).Single();
        line[2][lane] = (Load(g, line[2][lane]) + Load(g, line[3][lane])).Single();
      }
    }
    if (a < n) StepTableAlongU(g, table, lanes);
  }
}

void PositionsX87(Env& g, u32 out, s32 stride, Guest<PatchNet> net, s32 n, bool triangle) {
  if (n < 0) return;
  ScratchFrame frame(g);
  PrepareTable(g, frame, net, n, triangle, kXyz);
  WalkX87(g, frame.Differences(), n, triangle, kXyz, [&](const std::array<Real, 4>& p) {
    // Only the 12 bytes of x, y and z are written; the rest of each vertex keeps its contents.
    // `out` is captured by reference and carries on from line to line.
    for (u32 lane = 0; lane < kXyz; ++lane) g.Store<f32>(out + 4 * lane, p[lane].Single());
    out += static_cast<u32>(stride);
  });
}

void Colours(Env& g, u32 out, s32 stride, Guest<PatchNet> net, s32 n, bool triangle) {
  if (n < 0) return;
  ScratchFrame frame(g);
  PrepareTable(g, frame, net, n, triangle, kXyzw);
  WalkX87(g, frame.Differences(), n, triangle, kXyzw, [&](const std::array<Real, 4>& p) {
    for (u32 lane = 0; lane < kXyzw; ++lane) {
      // The C runtime's conversion to a 64-bit integer; the byte is its low 8 bits.
      const s64 value = cpu::TruncateToInt<int64_t>(p[lane].value());
      // The value wraps and is not clamped: 255.9 gives 255, 256.0 gives 0 and -1.0 gives 255.
      g.Store<u8>(out + lane, static_cast<u8>(value & 0xFF));
    }
    out += static_cast<u32>(stride);
  });
}

// The guest's MXCSR (every exception masked) for the SSE steps, the host's put back after
// them; the flags the steps raise are added to the guest's.
class GuestMxcsr {
 public:
  explicit GuestMxcsr(X86Context& ctx) : ctx_(ctx), host_(_mm_getcsr()) {
    // Keeps the guest's other control bits, such as rounding, and clears the six sticky flags, so
    // that whatever the destructor finds set was raised by the steps.
    _mm_setcsr((ctx.mxcsr | 0x1F80u) & ~0x3Fu);
  }
  ~GuestMxcsr() {
    // The flags have to be read before the host's register is restored, or they would be lost.
    const u32 raised = _mm_getcsr() & 0x3Fu;
    _mm_setcsr(host_);
    ctx_.mxcsr |= raised;
  }
  GuestMxcsr(const GuestMxcsr&) = delete;
  GuestMxcsr& operator=(const GuestMxcsr&) = delete;

 private:
  X86Context& ctx_;
  u32 host_;
};

// Kept out of line so that no step moves across the MXCSR switch around it.
[[gnu::noinline]] void WalkSse(uint8_t* mem, const uint8_t* table_bytes, s32 n, bool triangle,
                               u32 out, s32 stride) {
  // Works on a local copy, so the guest's table is not stepped. Every sum here is f32, including
  // the point, so low bits can differ from the x87 walk.
  __m128 t[16];
  for (u32 e = 0; e < 16; ++e)
    t[e] = _mm_loadu_ps(reinterpret_cast<const float*>(table_bytes) + 4 * e);
  for (s32 a = 0; a <= n; ++a) {
    __m128 r0 = t[0];
    __m128 r1 = t[1];
    __m128 r2 = t[2];
    const __m128 r3 = t[3];
    const s32 points = LinePoints(n, a, triangle);
    for (s32 b = 0; b < points; ++b) {
      alignas(16) float lanes[4];
      _mm_store_ps(lanes, r0);
      // Copies three of the four lanes, so that w does not overwrite the vertex field after z.
      std::memcpy(mem + out, lanes, 12);
      out += static_cast<u32>(stride);
      if (b + 1 == points) break;
      r0 = _mm_add_ps(r0, r1);
      r1 = _mm_add_ps(r1, r2);
      r2 = _mm_add_ps(r2, r3);
    }
    if (a == n) break;
    // Rows go in ascending order so that each adds the next row's old value; the last four vectors
    // never change.
    for (u32 q = 0; q < 4; ++q) {
      t[q] = _mm_add_ps(t[q], t[4 + q]);
      t[4 + q] = _mm_add_ps(t[4 + q], t[8 + q]);
      t[8 + q] = _mm_add_ps(t[8 + q], t[12 + q]);
    }
  }
}

void PositionsSse(Env& g, Guest<PatchNet> net, u32 out, s32 stride, s32 n, bool triangle) {
  if (n < 0) return;
  ScratchFrame frame(g);
  PrepareTable(g, frame, net, n, triangle, kXyz);
  // Switched only after the table is ready, so just the walk runs under the guest's SSE settings.
  const GuestMxcsr mxcsr(g.ctx);
  WalkSse(g.mem, g.mem + frame.Differences().address, n, triangle, out, stride);
}

// Corner k of a texture-coordinate routine's pairs.
std::array<Real, 2> Corner(const Env& g, u32 corners, u32 k) {
  const TexPair pair = g[Guest<TexPair>{corners}.At(k)];
  return {Load(g, pair.u()), Load(g, pair.v())};
}

void StorePair(const Env& g, u32 out, Real u, Real v) {
  const TexPair pair = g[Guest<TexPair>{out}];
  pair.u() = u.Single();
  pair.v() = v.Single();
}

}  // namespace

void PatchWalkRectXyzSse(Env& g, Guest<PatchNet> net, u32 out, s32 stride, s32 n) {
  PositionsSse(g, net, out, stride, n, false);
}

void PatchWalkTriXyzSse(Env& g, Guest<PatchNet> net, u32 out, s32 stride, s32 n) {
  PositionsSse(g, net, out, stride, n, true);
}

void PatchWalkRectXyz(Env& g, u32 out, s32 stride, Guest<PatchNet> net, s32 n) {
  PositionsX87(g, out, stride, net, n, false);
}

void PatchWalkTriXyz(Env& g, u32 out, s32 stride, Guest<PatchNet> net, s32 n) {
  PositionsX87(g, out, stride, net, n, true);
}

void PatchWalkRectColour(Env& g, u32 out, s32 stride, Guest<PatchNet> net, s32 n) {
  Colours(g, out, stride, net, n, false);
}

void PatchWalkTriColour(Env& g, u32 out, s32 stride, Guest<PatchNet> net, s32 n) {
  Colours(g, out, stride, net, n, true);
}

// Lines run from corners 0 and 1 towards corners 2 and 3. With n = 4, a = 2 and b = 1, both ends
// lie halfway down their sides and the point a quarter of the way between them.
void PatchRectTexCoords(Env& g, u32 out, s32 stride, u32 corners, s32 n) {
  if (n < 0) return;
  const Real h = Load(g, Step(g, n));
  const auto c1 = Corner(g, corners, 0);
  const auto c2 = Corner(g, corners, 1);
  const auto c3 = Corner(g, corners, 2);
  const auto c4 = Corner(g, corners, 3);
  const std::array<Real, 2> dl{(c3[0] - c1[0]) * h, (c3[1] - c1[1]) * h};
  const std::array<Real, 2> dr{(c4[0] - c2[0]) * h, (c4[1] - c2[1]) * h};
  for (s32 a = 0; a <= n; ++a) {
    // Each line and point is found by multiplying from the corner, not by repeated addition, so
    // rounding errors do not build up over the grid.
    const Real line = h.Constant(a);
    std::array<Real, 2> left{c1[0] + dl[0] * line, c1[1] + dl[1] * line};
    std::array<Real, 2> right{c2[0] + dr[0] * line, c2[1] + dr[1] * line};
    const std::array<Real, 2> across{(right[0] - left[0]) * h, (right[1] - left[1]) * h};
    for (s32 b = 0; b <= n; ++b) {
      const Real point = h.Constant(b);
      StorePair(g, out, left[0] + across[0] * point, left[1] + across[1] * point);
      out += static_cast<u32>(stride);
    }
  }
}

void PatchTriTexCoords(Env& g, u32 out, s32 stride, u32 corners, s32 n) {
  if (n < 0) return;
  const Real h = Load(g, Step(g, n));
  const auto c1 = Corner(g, corners, 0);
  const auto c2 = Corner(g, corners, 1);
  const auto c3 = Corner(g, corners, 2);
  for (s32 a = 0; a <= n; ++a) {
    // The three weights belong to corners 1 (s), 0 (t) and 2 (w). For n = 4, a = 1 and b = 1 they
    // are 0.25, 0.5 and 0.25.
    const Real s = h * h.Constant(a);
    for (s32 b = 0; b <= n - a; ++b) {
      const Real t = h * h.Constant(n - a - b);
      const Real w = 1.0 - (s + t);
      // u and v add the same three products in different orders; making them alike can change the
      // last bit of a result.
      const Real u = (c2[0] * s) + ((c3[0] * w) + (c1[0] * t));
      const Real v = ((c3[1] * w) + (c1[1] * t)) + (c2[1] * s);
      StorePair(g, out, u, v);
      out += static_cast<u32>(stride);
    }
  }
}

// One continuous strip that runs back and forth. For n = 2 and first = 0 it is 0 3 1 4 2 5, then 8
// 5 7 4 6 3; at the turn, 5 8 5 repeats an index and draws nothing. Indices keep 16 bits, so the
// highest vertex number must fit in them.
void PatchRectStripIndices(Env& g, u32 out, u32 first, s32 n) {
  if (n <= 0) return;
  const u32 width = static_cast<u32>(n) + 1;
  const auto vertex = [&](u32 a, u32 b) { return static_cast<u16>(first + a * width + b); };
  for (u32 a = 0; a < static_cast<u32>(n); ++a) {
    for (u32 b = 0; b < width; ++b) {
      // Odd runs go from the far end back.
      const u32 column = (a & 1) == 0 ? b : width - 1 - b;
      const bool upper_first = (a & 1) != 0;
      g.Store<u16>(out, vertex(upper_first ? a + 1 : a, column));
      g.Store<u16>(out + 2, vertex(upper_first ? a : a + 1, column));
      out += 4;
    }
  }
}

void PatchTriStripIndices(Env& g, u32 out, u32 first, s32 n) {
  if (n <= 0) return;
  const u32 count = static_cast<u32>(n);
  // Number of points on the lines before a: for n = 2 the lines start at 0, 3 and 5. At a = 0 the
  // unsigned a - 1 wraps, but it is multiplied by zero.
  const auto base = [&](u32 a) { return a * (count + 1) - a * (a - 1) / 2; };
  const auto vertex = [&](u32 a, u32 b) { return static_cast<u16>(first + base(a) + b); };
  u16 last = 0;
  const auto put = [&](u16 index) {
    g.Store<u16>(out, index);
    out += 2;
    last = index;
  };
  // Each run writes 2 * top + 1 indices, n * (n + 2) in total. For n = 2 and first = 0 the strip
  // is 0 3 1 4 2, then 4 5 3, where 4 2 4 is the empty triangle at the turn.
  for (u32 a = 0; a < count; ++a) {
    const u32 top = count - a;  // the last point of line a
    if ((a & 1) == 0) {
      for (u32 b = 0; b < top; ++b) {
        put(vertex(a, b));
        put(vertex(a + 1, b));
      }
      put(vertex(a, top));
    } else {
      put(vertex(a, top));
      // Tests before decrementing, so b goes from top - 1 down to 0 and the unsigned counter ends
      // the loop without a b >= 0 test, which would always hold.
      for (u32 b = top; b-- > 0;) {
        put(vertex(a + 1, b));
        put(vertex(a, b));
      }
    }
  }
  // An odd n gives an odd total, so the last index is repeated to make it even: n = 1 writes 0 2 1
  // 1. This is the n & 1 term of TriIndexCount.
  if ((count & 1) != 0) put(last);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::PatchWalkRectXyzSse, "eax"),
    QV_SYMBOL_ROW(Regcall, game::PatchWalkTriXyzSse, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::PatchWalkRectXyz),
    QV_SYMBOL_ROW(Cdecl, game::PatchWalkTriXyz),
    QV_SYMBOL_ROW(Cdecl, game::PatchWalkRectColour),
    QV_SYMBOL_ROW(Cdecl, game::PatchWalkTriColour),
    QV_SYMBOL_ROW(Cdecl, game::PatchRectTexCoords),
    QV_SYMBOL_ROW(Cdecl, game::PatchTriTexCoords),
    QV_SYMBOL_ROW(Cdecl, game::PatchRectStripIndices),
    QV_SYMBOL_ROW(Cdecl, game::PatchTriStripIndices),
};

}  // namespace
}  // namespace qv::game
