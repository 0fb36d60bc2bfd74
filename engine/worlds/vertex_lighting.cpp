/*
 * Adds light into the float colours of an object's vertices and, in a second pipeline node, turns
 * those colours into packed integers. The lighting body inverts the object's matrix when it is not
 * the identity, then sends the listed lights one by one through the dispatcher to a routine for
 * their type. Those routines read the light and open the clusters first, copy the control context,
 * and then loop over a Walk. They only accumulate; clamping is left to the colour body, which
 * therefore has to run after the lights. Both bodies end in PacketNodeFinish, even when they skip
 * the object.
 */
#include "engine/worlds/vertex_lighting.h"

#include <bit>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/packets.h"
#include "engine/pipelines/vertex_records.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "engine/transforms/vectors.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/packet_records.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

// The lighting node's clusters.
constexpr u32 kLitObject = 0;
constexpr u32 kLitInput = 1;
constexpr u32 kLitOutput = 2;
constexpr u32 kLitLights = 3;
constexpr u32 kLitSelection = 4;
// The colour node's.
constexpr u32 kPackObject = 0;
constexpr u32 kPackColours = 1;
constexpr u32 kPackOutput = 2;
constexpr u32 kPackSelection = 3;

// Row numbers in a matrix; kMatrixRowStride turns them into byte offsets.
constexpr u32 kAtRow = 2;
constexpr u32 kPositionRow = 3;
// The bit pattern of 255.0f, the largest value that passes Clamps unchanged.
constexpr u32 kFloat255Bits = 0x437F0000;
// Byte offset of the packed colour within an output vertex.
constexpr u32 kScreenColour = 16;

// The vertices a light or the colour node visits: all of them one after the other, or those
// a selection names, its first byte the first vertex and each next byte the step after a
// visited one.
struct Walk {
  // Addresses of vertex 0 on both sides, with strides in bytes. A default Walk has a count of 0
  // and visits nothing.
  u32 in = 0, out = 0;
  u32 in_stride = 0, out_stride = 0;
  u32 count = 0;
  u32 selection = 0;  // the selection's bytes, or 0

  // Both addresses move by the same number of vertices, each by its own stride, so input and
  // output stay paired. Bytes 2, 1, 3 with a count of 2 visit vertices 2 and 3.
  template <class F>
  void ForEach(const Env& g, F visit) const {
    u32 a = in, b = out;
    if (selection != 0) {
      const u32 first = g.Load<u8>(selection);
      a += in_stride * first;
      b += out_stride * first;
    }
    for (u32 i = 0; i < count; ++i) {
      visit(a, b);
      // Read after the last visit too, so a selection needs count + 1 readable bytes; that final
      // step leads to no visit.
      const u32 step = selection != 0 ? u32{g.Load<u8>(selection + 1 + i)} : 1;
      a += in_stride * step;
      b += out_stride * step;
    }
  }
};

// The light's vertices: the output cluster opened, the selection's and (unless the light
// reads no positions) the input's current pointers put back at their data.
Walk LightWalk(Env& g, Guest<Packet> packet, bool reads_input) {
  Walk w;
  const u32 output = g.Call(sym::game::ClusterOpenForWrite, packet.address, kLitOutput);
  // A cluster that does not open leaves the count at 0, so the light adds nothing.
  if (output == 0) return w;
  const Cluster out = g[Guest<Cluster>{output}];
  w.out = out.data();
  // Stepped by the record's size and not by the cluster's stride: the output must be laid out as
  // CameraVertex.
  w.out_stride = CameraVertex::kSize;
  w.count = out.used();
  const u32 selection = PacketNodeRewind(g, packet, kLitSelection);
  const Guest<Cluster> sel = PacketCluster(g, packet, kLitSelection);
  // A valid selection sets the count even when it holds no entries, and then no vertex is lit. The
  // colour node treats an empty one differently.
  if (sel && (g[sel].flags() & kClusterValid) != 0) {
    w.selection = selection;
    w.count = g[sel].used();
  }
  const Guest<Cluster> input = PacketCluster(g, packet, kLitInput);
  if (input) {
    // The flag governs only this write; the address and stride below are filled in either way.
    if (reads_input) g[input].current() = u32{g[input].data()};
    w.in = g[input].data();
    w.in_stride = g[input].stride();
  }
  return w;
}

// When grey is set, red stands for all three channels and green and blue are not used.
struct LightColour {
  Real red, green, blue;
  bool grey;
};
LightColour ColourOf(const Env& g, const Light& l) {
  const auto c = l.colour();
  return {Load(g, c[0]), Load(g, c[1]), Load(g, c[2]), (l.private_flags() & kLightWhite) != 0};
}

// The same values read against another copy of the precision control.
Real Rehome(const Env& f, Real r) {
  return {f.ctx, r.value()};
}
Vec3Value Rehome(const Env& f, const Vec3Value& v) {
  return {Rehome(f, v.x), Rehome(f, v.y), Rehome(f, v.z)};
}
LightColour Rehome(const Env& f, const LightColour& c) {
  return {Rehome(f, c.red), Rehome(f, c.green), Rehome(f, c.blue), c.grey};
}

// 255 x the factor, times the red of a grey light.
Real Intensity(const Env& g, const LightColour& c, f32 factor) {
  const Real k = Load(g, factor) * 255.0;
  // Red is already in the result for a grey light, so Add must not multiply by it again. Red 0.5
  // with factor 1 gives 127.5 for all three channels.
  return c.grey ? k * c.red : k;
}

// Adds to what earlier lights left in the vertex, rounding to single precision at each store.
// Alpha is not touched, and a sum may pass 255 here.
void Add(const Env& g, u32 out, const LightColour& c, Real k) {
  const CameraVertex v = g[Guest<CameraVertex>{out}];
  if (c.grey) {
    v.red() = (Load(g, v.red()) + k).Single();
    v.green() = (Load(g, v.green()) + k).Single();
    v.blue() = (Load(g, v.blue()) + k).Single();
  } else {
    v.red() = (Load(g, v.red()) + c.red * k).Single();
    v.green() = (Load(g, v.green()) + c.green * k).Single();
    v.blue() = (Load(g, v.blue()) + c.blue * k).Single();
  }
}

Vec3Value LoadAt(const Env& g, u32 at) {
  return LoadVec3(g, Guest<Vec3>{at});
}

// A row of the light frame's world matrix, in the object's space when there is an inverse:
// directions normalised after the transform.
Vec3Value LightRow(Env& g, const Light& l, u32 row, u32 inverse) {
  const u32 matrix = g.Call(sym::game::FrameGetWorldMatrix, l.frame().Get().address);
  const u32 at = matrix + kMatrixRowStride * row;
  if (inverse == 0) return LoadAt(g, at);
  StackLocal v(g, 12);
  if (row == kPositionRow) {
    // A position has to follow the inverse's translation and a direction must not, hence the two
    // transforms. Directions also change length: the inverse of an object scaled by 2 halves them.
    g.Call(sym::game::Vec3TransformPoints, v.Address(), at, 1u, inverse);
  } else {
    g.Call(sym::game::Vec3TransformVectors, v.Address(), at, 1u, inverse);
    Vec3NormalizeFast(g, Guest<Vec3>{v.Address()}, Guest<Vec3>{v.Address()});
  }
  // Read before the release, since the row lives in the stack local.
  const Vec3Value value = LoadAt(g, v.Address());
  v.Release();
  return value;
}

// kNone has no cone, kHard cuts off at the cone's edge, and kSoft also fades towards it.
enum class Cone { kNone, kHard, kSoft };

void LocalLight(Env& g, Guest<Packet> packet, u32 light, u32 factors, u32 inverse, f32 scale,
                Cone cone) {
  const Light l = g[Guest<Light>{light}];
  const LightColour lc = ColourOf(g, l);
  const Real li = Intensity(g, lc, g[Guest<SurfaceFactors>{factors}].diffuse());
  const Vec3Value la = LightRow(g, l, kPositionRow, inverse);
  const Vec3Value lx = cone == Cone::kNone ? la : LightRow(g, l, kAtRow, inverse);
  // The scale brings the radius into the object's space: radius 2 with scale 0.5 becomes 1.
  const Real radius = inverse != 0 ? Load(g, l.radius()) * Load(g, scale) : Load(g, l.radius());
  const Real lr2 = radius * radius;
  const Real lir = 1.0 / radius;
  const Real lcv = Load(g, l.cone());
  // The cone value works as the negative cosine of the half angle, so this is 1 - cosine: about
  // 0.293 at 45 degrees.
  const Real lsw = 1.0 + lcv;
  const Walk w = LightWalk(g, packet, true);
  // No call in the loop changes the precision control: the loop reads one copy of it.
  X86Context control = g.ctx;
  const Env f{control, g.mem};
  const LightColour c = Rehome(f, lc);
  const Real intensity = Rehome(f, li);
  const Vec3Value at = Rehome(f, la);
  const Vec3Value axis = Rehome(f, lx);
  const Real radius_squared = Rehome(f, lr2);
  const Real inverse_radius = Rehome(f, lir);
  const Real cone_value = Rehome(f, lcv);
  const Real soft_width = Rehome(f, lsw);
  w.ForEach(f, [&](u32 in, u32 out) {
    const Vec3Value p = LoadAt(f, in);
    const Vec3Value n = LoadAt(f, in + 12);
    // From the vertex to the light and not normalised, so for a unit normal the dot product is
    // distance x cosine.
    const Vec3Value d{at.x - p.x, at.y - p.y, at.z - p.z};
    const Real dot = Dot(n, d);
    // The negated test drops a NaN as well as a vertex that faces away.
    if (!(dot.value() > 0)) return;
    const Real s = Dot(d, d);
    // Squares are compared before the root is taken. A vertex exactly at the radius gets nothing.
    if (!(s.value() < radius_squared.value())) return;
    const Real dist = Sqrt(s);
    const Real reciprocal = dist.value() > 0 ? 1.0 / dist : dist.Constant(0);
    // The dot product carries one factor of distance, so this is intensity x cosine x (1 -
    // distance / radius). Facing the light at distance 1 of radius 2, that is half the intensity.
    Real k = intensity * dot * (reciprocal - inverse_radius);
    if (cone != Cone::kNone) {
      // Since d points back at the light, along is -distance x the cosine of the angle off the
      // axis. It is below cone x distance inside the cone; the edge itself is unlit.
      const Real along = Dot(d, axis);
      if (!(along.value() < (cone_value * dist).value())) return;
      if (cone == Cone::kSoft) {
        const Real width = dist * soft_width;
        if (width.value() > 0) {
          // This is (1 - cosine off the axis) / (1 - cosine of the cone): 0 on the axis, 1 at the
          // edge. At 30 of 45 degrees, 0.134 / 0.293 is about 0.457, so about 0.79 of the light
          // stays.
          const Real q = (along + dist) / width;
          k = k * (1.0 - q * q);
        }
      }
    }
    Add(f, out, c, k);
  });
}

// One unsigned compare catches values above 255, NaNs and everything with the sign bit set,
// negative zero included.
bool Clamps(f32 value) {
  return std::bit_cast<u32>(value) > kFloat255Bits;
}
f32 Clamped(f32 value) {
  if (!Clamps(value)) return value;
  // The sign bit alone picks the end, so a NaN becomes 255 or 0 by its sign.
  return (std::bit_cast<u32>(value) & 0x80000000) != 0 ? 0.0f : 255.0f;
}
// Keeps the low byte without clamping: 300 gives 0x2C.
u32 Channel(f32 value) {
  return static_cast<u32>(FloatToInt(value)) & 0xFF;
}

}  // namespace

u32 VertexLightingNodeDefinition() {
  return kVertexLightingNodeDefinitionRecord;
}

u32 VertexLightingNodeBody(Env& g, Guest<PipelineNode> node, u32 data) {
  const Guest<Packet> packet = PacketNodeTake(g);
  const u32 object = PacketNodeRewind(g, packet, kLitObject);
  const Guest<Cluster> lights = PacketCluster(g, packet, kLitLights);
  if (object != 0 && lights && g[lights].used() != 0) {
    const PacketObject o = g[Guest<PacketObject>{object}];
    // A non-zero value skips the lights, but the packet is still finished below.
    if (o.clip_and() == 0) {
      u32 inverse = 0;
      f32 scale = 1.0f;
      bool lit = true;
      if ((o.matrix_flags() & kMatrixIdentity) == 0) {
        inverse = g.Call(sym::game::MatrixCreate);
        // No matrix to invert into: the lights are left out.
        lit = inverse != 0;
        if (lit) {
          g.Call(sym::game::MatrixInvert, inverse, o.ObjectMatrix());
          // The length of the inverse's at row is the one scale used for light radii. An object
          // scaled by 2 gives 0.5.
          const Vec3Value at = LoadAt(g, inverse + kMatrixRowStride * kAtRow);
          scale = Sqrt(Dot(at, at)).Single();
        }
      }
      const Cluster list = g[lights];
      // The cluster's current pointer is the loop's cursor, so it must start at the data.
      list.current() = u32{list.data()};
      for (u32 i = 0; lit && i < list.used(); ++i) {
        VertexLightDispatch(g, packet, g.Load<u32>(list.current()), o.Factors(), inverse, scale);
        list.current() = list.current() + list.stride();
      }
      // Destroyed only after the last light, because LightRow transforms with it.
      if (inverse != 0) g.Call(sym::game::MatrixDestroy, inverse);
    }
  }
  return PacketNodeFinish(g, node, data);
}

void VertexLightDispatch(Env& g, Guest<Packet> packet, u32 light, u32 factors, u32 inverse,
                         f32 scale) {
  switch (g[Guest<Light>{light}].light_type()) {
    case kLightAmbient:
      return VertexLightAmbient(g, packet, light, factors, inverse, scale);
    case kLightDirectional:
      return VertexLightDirectional(g, packet, light, factors, inverse, scale);
    case kLightPoint:
      return VertexLightPoint(g, packet, light, factors, inverse, scale);
    case kLightSpot:
      return VertexLightSpot(g, packet, light, factors, inverse, scale);
    case kLightSoftSpot:
      return VertexLightSoftSpot(g, packet, light, factors, inverse, scale);
    // An unknown type adds no light and does not stop the list.
    default:
      return;
  }
}

void VertexLightAmbient(Env& g, Guest<Packet> packet, u32 light, u32 factors, u32 /*inverse*/,
                        f32 /*scale*/) {
  const LightColour lc = ColourOf(g, g[Guest<Light>{light}]);
  const Real lk = Intensity(g, lc, g[Guest<SurfaceFactors>{factors}].ambient());
  const Walk w = LightWalk(g, packet, false);
  X86Context control = g.ctx;
  const Env f{control, g.mem};
  const LightColour c = Rehome(f, lc);
  const Real k = Rehome(f, lk);
  w.ForEach(f, [&](u32, u32 out) { Add(f, out, c, k); });
}

void VertexLightDirectional(Env& g, Guest<Packet> packet, u32 light, u32 factors, u32 inverse,
                            f32 /*scale*/) {
  const Light l = g[Guest<Light>{light}];
  const LightColour lc = ColourOf(g, l);
  const Real li = Intensity(g, lc, g[Guest<SurfaceFactors>{factors}].diffuse());
  const Vec3Value at = LightRow(g, l, kAtRow, inverse);
  const Walk w = LightWalk(g, packet, true);
  X86Context control = g.ctx;
  const Env f{control, g.mem};
  const LightColour c = Rehome(f, lc);
  const Real intensity = Rehome(f, li);
  // The at row is the way the light shines, so it is negated before it meets a normal. Axis (0, 0,
  // 1) and normal (0, -0.6, -0.8) give 0.8.
  const Vec3Value towards = Rehome(f, Vec3Value{-at.x, -at.y, -at.z});
  w.ForEach(f, [&](u32 in, u32 out) {
    const Real dot = Dot(LoadAt(f, in + 12), towards);
    if (dot.value() > 0) Add(f, out, c, intensity * dot);
  });
}

void VertexLightPoint(Env& g, Guest<Packet> packet, u32 light, u32 factors, u32 inverse,
                      f32 scale) {
  LocalLight(g, packet, light, factors, inverse, scale, Cone::kNone);
}

void VertexLightSpot(Env& g, Guest<Packet> packet, u32 light, u32 factors, u32 inverse, f32 scale) {
  LocalLight(g, packet, light, factors, inverse, scale, Cone::kHard);
}

void VertexLightSoftSpot(Env& g, Guest<Packet> packet, u32 light, u32 factors, u32 inverse,
                         f32 scale) {
  LocalLight(g, packet, light, factors, inverse, scale, Cone::kSoft);
}

u32 ColourPackNodeDefinition() {
  return kColourPackNodeDefinitionRecord;
}

u32 ColourPackNodeBody(Env& g, Guest<PipelineNode> node, u32 data) {
  const Guest<Packet> packet = PacketNodeTake(g);
  const u32 object = PacketNodeRewind(g, packet, kPackObject);
  if (object == 0 || g[Guest<PacketObject>{object}].clip_and() != 0) {
    return PacketNodeFinish(g, node, data);
  }
  const PacketObject o = g[Guest<PacketObject>{object}];
  const u32 colours = g.Call(sym::game::ClusterOpenForWrite, packet.address, kPackColours);
  const u32 output = g.Call(sym::game::ClusterOpenForWrite, packet.address, kPackOutput);
  if (colours == 0 || output == 0) return PacketNodeFinish(g, node, data);
  const Cluster in = g[Guest<Cluster>{colours}];
  const Cluster out = g[Guest<Cluster>{output}];
  Walk w;
  w.in = in.data();
  w.out = out.data();
  w.in_stride = in.stride();
  w.out_stride = out.stride();
  // The object supplies the count here, not a cluster, unless a selection replaces it.
  w.count = o.vertex_count();
  const Guest<Cluster> sel = PacketCluster(g, packet, kPackSelection);
  // An empty selection counts as none, so all vertices are packed.
  if (sel && (g[sel].flags() & kClusterValid) != 0 && g[sel].used() != 0) {
    w.selection = g[sel].data();
    w.count = g[sel].used();
  }
  const u32 colour = o.colour();
  // An all-ones colour would multiply by 1, so it takes the plain form, which leaves alpha
  // unclamped.
  if ((o.flags() & kObjectModulated) != 0 && colour != 0xFFFFFFFF) {
    Real m[4] = {Load(g, 0), Load(g, 0), Load(g, 0), Load(g, 0)};
    // Byte 0 scales red and byte 3 alpha, while the packed result runs alpha, red, green, blue
    // from the top. 0x800000FF keeps red, clears green and blue and scales alpha by 128 / 255.
    for (u32 k = 0; k < 4; ++k)
      m[k] = Load(g, static_cast<f32>(colour >> (8 * k) & 0xFF)) / Load(g, 255.0f);
    w.ForEach(g, [&](u32 a, u32 b) {
      const CameraVertex v = g[Guest<CameraVertex>{a}];
      u32 channel[4] = {};
      for (u32 k = 0; k < 4; ++k) {
        const u32 at = v.Address() + 16 + 4 * k;
        const f32 value = Clamped((Load(g, g.Load<f32>(at)) * m[k]).Single());
        // The modulated value replaces the float colour, so a second run over the same cluster
        // would modulate it again.
        g.Store<f32>(at, value);
        channel[k] = Channel(value);
      }
      g.Store<u32>(b + kScreenColour,
                   channel[3] << 24 | channel[0] << 16 | channel[1] << 8 | channel[2]);
    });
  } else {
    w.ForEach(g, [&](u32 a, u32 b) {
      const CameraVertex v = g[Guest<CameraVertex>{a}];
      // Colours are clamped in place before packing; alpha is read as it is.
      v.red() = Clamped(v.red());
      v.green() = Clamped(v.green());
      v.blue() = Clamped(v.blue());
      g.Store<u32>(b + kScreenColour, Channel(v.alpha()) << 24 | Channel(v.red()) << 16 |
                                          Channel(v.green()) << 8 | Channel(v.blue()));
    });
  }
  return PacketNodeFinish(g, node, data);
}

// Drops the fraction towards zero. NaN and values outside the 32-bit range give INT32_MIN, whose
// low byte is 0.
s32 FloatToInt(f32 value) {
  return cpu::TruncateToInt<int32_t>(value);
}

namespace {

// Every function the header declares has a row here, so the two lists change together.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::VertexLightingNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::VertexLightingNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::VertexLightDispatch),
    QV_SYMBOL_ROW(Cdecl, game::VertexLightAmbient),
    QV_SYMBOL_ROW(Cdecl, game::VertexLightDirectional),
    QV_SYMBOL_ROW(Cdecl, game::VertexLightPoint),
    QV_SYMBOL_ROW(Cdecl, game::VertexLightSpot),
    QV_SYMBOL_ROW(Cdecl, game::VertexLightSoftSpot),
    QV_SYMBOL_ROW(Cdecl, game::ColourPackNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::ColourPackNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::FloatToInt),
};

}  // namespace
}  // namespace qv::game
