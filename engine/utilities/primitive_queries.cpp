/*
 * Samples a curve of four-point segments with weights taken from tables, and moves primitives to
 * and from chunk streams. Both queries share one sampler that gives a point and two derivatives;
 * one query returns the point with a unit tangent, the other builds a matrix from them. Writing
 * puts out a chunk header, a 40-byte record and the points; reading expects the stream to stand
 * just after such a header, which the load function finds and checks for its version.
 */
#include "engine/core/chunks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/core/string_functions.h"
#include "engine/transforms/matrix.h"
#include "engine/utilities/primitives.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

constexpr s32 kModePlain = 10;
constexpr s32 kModeEased = 11;
constexpr u32 kPrimitiveChunk = 12;
constexpr u32 kRecordSize = 40;
constexpr u32 kPointSize = 12;

// The stream form of a primitive: two words, then 32 bytes of name, which is why just the first 8
// bytes go through the byte-order conversion.
struct PrimitiveRecord : GuestRecord<40> {
  auto n() const { return Field<s32, 0>(); }
  auto kind() const { return Field<s32, 4>(); }
  u32 name() const { return Address() + 8; }
};

struct CurveSample {
  Vec3Value position, first, second;
};

// The curve's point and derivatives at u for a mode, or nothing for a bad mode. A negative u
// is written back over the caller's argument word.
bool Sample(Env& g, Primitive p, s32 mode, f32 u_argument, CurveSample& out) {
  if (mode != kModePlain && mode != kModeEased) {
    RaiseError(g, kPrimitivePlugin, 1);
    return false;
  }
  Real u = Load(g, u_argument);
  if (u.value() < 0) {
    u = -u;
    g.Store<f32>(kernel::Args(g.mem, g.ctx.esp).Address(2), u.Single());
  }
  // A closed curve drops the whole part even at 1, so 1 is its start again; an open one keeps 1 as
  // its end. On both, 2.5 becomes 0.5.
  if (p.kind() == kPrimitiveClosed || u.value() > 1) {
    u = u - static_cast<double>(static_cast<u32>(cpu::TruncateToInt<s64>(u.value())));
  }
  // Two parabolas that meet at 0.5: 0.25 gives 0.125 and 0.75 gives 0.875, while 0 and 1 stay in
  // place.
  if (mode == kModeEased) u = u.value() <= 0.5 ? u * (u + u) : (u * 4.0 + (u * u) * -2.0) - 1.0;
  const s32 count = p.count();
  s32 segment, entry;
  Real f = u.Constant(1.0);
  // The end is set by hand, since a segment of count - 3 would read one control point too many.
  // Entry 255 with f of 1 yields entry 256, so a table needs 257 entries.
  if (u.value() == 1.0) {
    segment = count - 4;
    entry = 255;
  } else {
    // The count - 3 segments share the range evenly: with 7 points, u of 0.6 gives 2.4, so segment
    // 2, table entry 102 and a remainder f of 0.4.
    const Real x = u * u.Constant(static_cast<double>(count - 3));
    segment = cpu::TruncateToInt<s32>(x.value());
    const Real scaled = (x - static_cast<double>(segment)) * 256.0;
    entry = cpu::TruncateToInt<s32>(scaled.value());
    f = scaled - static_cast<double>(entry);
  }
  const auto w = [&](u32 table) {
    const u32 t = g.Load<u32>(kPrimitiveTables + 4 * table) + 4 * static_cast<u32>(entry);
    const Real a = Load(g, g.Load<f32>(t));
    return (Load(g, g.Load<f32>(t + 4)) - a) * f + a;
  };
  const Guest<Vec3> control{p.control() + kPointSize * static_cast<u32>(segment)};
  Vec3Value c[4] = {LoadVec3(g, control.At(0)), LoadVec3(g, control.At(1)),
                    LoadVec3(g, control.At(2)), LoadVec3(g, control.At(3))};
  // Uses four tables from base on, the last of them for the first control point. The point's
  // running sum is cut to single precision after each addition; the derivatives are summed without
  // that.
  const auto combine = [&](u32 base, bool single_sums) {
    const Real weights[4] = {w(base + 3), w(base + 2), w(base + 1), w(base)};
    Vec3Value sum = c[0] * weights[0];
    for (int k = 1; k < 4; ++k) {
      sum = sum + c[k] * weights[k];
      if (single_sums)
        sum = {Load(g, sum.x.Single()), Load(g, sum.y.Single()), Load(g, sum.z.Single())};
    }
    return sum;
  };
  out = {combine(0, true), combine(4, false), combine(8, false)};
  return true;
}

// v at unit length, or the whole fallback when v has no length.
Vec3Value UnitOr(const Vec3Value& v, Vec3Value fallback) {
  const Real squared = Dot(v, v);
  if (squared.value() == 0) return fallback;
  return v * (1.0 / Sqrt(squared));
}

Vec3Value Axis(const Env& g, float x, float y, float z) {
  return {Load(g, x), Load(g, y), Load(g, z)};
}

}  // namespace

// A bad mode returns 0 and leaves both outputs unwritten. The tangent may be null; where the first
// derivative is zero it becomes the y axis.
u32 PrimitiveQueryA(Env& g, Guest<Primitive> primitive, s32 mode, f32 u, Guest<Vec3> position,
                    Guest<Vec3> tangent) {
  CurveSample s{Axis(g, 0, 0, 0), Axis(g, 0, 0, 0), Axis(g, 0, 0, 0)};
  if (!Sample(g, g[primitive], mode, u, s)) return 0;
  StoreVec3(g, position, s.position);
  if (tangent) StoreVec3(g, tangent, UnitOr(s.first, Axis(g, 0, 1, 0)));
  return position.address;
}

// Returns the length of the second derivative crossed with the unit tangent. A length that is not
// above zero raises an error, yet the matrix is still written; a bad mode writes none.
f32 PrimitiveQueryB(Env& g, Guest<Primitive> primitive, s32 mode, f32 u, Guest<Vec3> hint,
                    Guest<Matrix> matrix) {
  CurveSample s{Axis(g, 0, 0, 0), Axis(g, 0, 0, 0), Axis(g, 0, 0, 0)};
  if (!Sample(g, g[primitive], mode, u, s)) return g.Load<f32>(kNegatingFactor.address);
  const Vec3Value at = UnitOr(s.first, Axis(g, 0, 0, 1));
  const Vec3Value b = Cross(s.second, at);
  const Real length = Sqrt(Dot(b, b));
  if (!(length.value() > g.Load<f32>(kFloatZero.address))) {
    RaiseError(g, kBaseModule, kErrorZeroLength);
  }
  Vec3Value up = hint ? UnitOr(LoadVec3(g, hint), Axis(g, 0, 1, 0)) : UnitOr(b, Axis(g, 0, 1, 0));
  const Vec3Value right = UnitOr(Cross(up, at), Axis(g, 1, 0, 0));
  // A hint need not be square to the tangent, so up is rebuilt from at and right. Without one, b
  // is already square to at, being a cross product with it.
  if (hint) up = UnitOr(Cross(at, right), Axis(g, 0, 1, 0));
  StoreMatrix(g, matrix, {right, up, at, s.position});
  MatrixUpdateTypeFlags(g, matrix, {});
  return length.Single();
}

// Has to match what PrimitiveStreamWrite puts after the header. With a count of 10, an open curve
// gives 136, the record and 8 points, and a closed one 124, the record and 7.
u32 PrimitiveStreamSize(Env& g, Guest<Primitive> primitive) {
  const Primitive p = g[primitive];
  const u32 count = static_cast<u32>(s32{p.count()});
  if (p.kind() == kPrimitiveOpen) return kPointSize * count + 16;
  if (p.kind() == kPrimitiveClosed) return kPointSize * count + 4;
  RaiseError(g, kPrimitivePlugin, 1);
  return kRecordSize;
}

Guest<Primitive> PrimitiveStreamWrite(Env& g, Guest<Primitive> primitive, Guest<Stream> stream) {
  if (!StreamWriteChunkHeader(g, stream, kPrimitiveChunk, PrimitiveStreamSize(g, primitive),
                              kEngineVersion, kEngineBuild)) {
    return {};
  }
  const Primitive p = g[primitive];
  const s32 n = PrimitiveCount(g, primitive);
  StackLocal local(g, kRecordSize);
  const PrimitiveRecord record = g[Guest<PrimitiveRecord>{local.Address()}];
  record.n() = n;
  record.kind() = s32{p.kind()};
  g.Call(EngineStrings(g).copy_limited(), record.name(), p.name(), kPrimitiveNameSize);
  MemToLittleEndian32(record.Address(), 8);
  // The points follow only when the record went out, and the stack record is released on either
  // outcome.
  const bool written = StreamWrite(g, stream, record.Address(), kRecordSize) &&
                       StreamWriteInt32s(g, stream, p.points(), kPointSize * static_cast<u32>(n));
  local.Release();
  return written ? primitive : Guest<Primitive>{};
}

// Gives null when the record is short, the kind unknown, the count unfit or a later step fails.
Guest<Primitive> PrimitiveStreamRead(Env& g, Guest<Stream> stream) {
  StackLocal local(g, kRecordSize);
  const PrimitiveRecord record = g[Guest<PrimitiveRecord>{local.Address()}];
  Guest<Primitive> primitive{};
  if (StreamRead(g, stream, record.Address(), kRecordSize) == kRecordSize) {
    MemFromLittleEndian32(record.Address(), 8);
    const s32 n = record.n();
    const s32 kind = record.kind();
    if (kind != kPrimitiveOpen && kind != kPrimitiveClosed) {
      RaiseError(g, kPrimitivePlugin, 1);
    } else if (PrimitiveCountFits(g, n, kind)) {
      const u32 bytes = kPointSize * static_cast<u32>(n);
      const u32 points = g.Call(EngineMemory(g).allocate(), bytes);
      if (points == 0) {
        RaiseError(g, kPrimitivePlugin, kErrorOutOfMemory, {bytes});
      } else {
        if (StreamReadInt32s(g, stream, points, bytes)) {
          primitive = PrimitiveCreate(g, n, kind, points);
          if (primitive) {
            g.Call(EngineStrings(g).copy_limited(), g[primitive].name(), record.name(),
                   kPrimitiveNameSize);
            g[primitive].type() = kPrimitiveType;
          }
        }
        // The point buffer is temporary: it is freed whether or not a primitive came of it.
        g.Call(EngineMemory(g).free(), points);
      }
    }
  }
  local.Release();
  return primitive;
}

Guest<Primitive> PrimitiveLoad(Env& g, u32 name) {
  const Guest<Stream> stream = StreamOpen(g, kStreamFileName, kStreamRead, name);
  if (!stream) return {};
  StackLocal local(g, 4);
  const u32 found = StreamFindChunk(g, stream, kPrimitiveChunk, Out<u32>(g.mem, 0),
                                    Out<u32>(g.mem, local.Address()));
  // Read before the stack word is released, but compared only when a chunk was found.
  const u32 version = g.Load<u32>(local.Address());
  local.Release();
  Guest<Primitive> primitive{};
  if (found != 0) {
    if (version < kOldestChunkVersion || version > kNewestChunkVersion) {
      RaiseError(g, kPrimitivePlugin, kErrorBadVersion);
    } else {
      primitive = PrimitiveStreamRead(g, stream);
    }
  }
  StreamClose(g, stream, {});
  return primitive;
}

u32 PrimitiveSave(Env& g, Guest<Primitive> primitive, u32 name) {
  const Guest<Stream> stream = StreamOpen(g, kStreamFileName, kStreamWrite, name);
  if (!stream) return 0;
  // Kept in a variable so that the stream is closed after a failed write too.
  const bool written = static_cast<bool>(PrimitiveStreamWrite(g, primitive, stream));
  StreamClose(g, stream, {});
  return written ? 1 : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveQueryA),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveQueryB),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveLoad),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveSave),
};

}  // namespace
}  // namespace qv::game
