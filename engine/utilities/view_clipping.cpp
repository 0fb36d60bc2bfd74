/*
 * Cuts polygons and line segments held as vertex indices in a 16-slot ring, one plane per call.
 * Each pass reads the clip flags of the indexed vertices, writes the surviving indices behind its
 * input, and moves the two stored positions onto that output, so the next plane's pass can start
 * from it. Where an edge crosses the plane, the pass reserves a vertex in both clusters and calls
 * the supplied edge routine, which ends in Intersect. Near and far intersections read the shared
 * projection block, so that block must describe the current camera before those planes are cut.
 */
#include "engine/utilities/view_clipping.h"

#include "engine/core/device.h"
#include "engine/core/device_calls.h"
#include "engine/core/image_data.h"
#include "engine/pictures/raster.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/engine_float.h"
#include "symbols/engine/utilities.h"

namespace qv::game {

// Copies the values field by field; Intersect later takes near_distance() and far_distance() from
// this block, not from the camera.
void ProjectionGlobalsRefresh(Env& g, u32 camera, u32 words) {
  const Camera c = g[Guest<Camera>{camera}];
  const Raster r = g[Guest<Raster>{c.raster()}];
  const ProjectionGlobals p = Projection(g);
  p.depth_scale() = f32{c.depth_scale()};
  p.depth_offset() = f32{c.depth_offset()};
  p.near_distance() = f32{c.near_clip()};
  p.far_distance() = f32{c.far_clip()};
  p.width() = static_cast<f32>(s32{r.width()});
  p.height() = static_cast<f32>(s32{r.height()});
  // The offsets convert through a signed 16-bit type, so a raster placed left of or above the
  // origin gives a negative left or top.
  p.left() = static_cast<f32>(s16{r.x_offset()});
  p.top() = static_cast<f32>(s16{r.y_offset()});
  // The eight writes above fill an 8-word block; only a caller asking for more gets the two screen
  // depths as well.
  if (words > 8) {
    p.near_screen_z() = Screen2DNearZ(g);
    p.far_screen_z() = Screen2DFarZ(g);
  }
}

namespace {

// The two parallel vertex arrays, addressed through their strides.
struct VertexArrays {
  // Copied once when a pass starts. The addresses stay right while the pass adds vertices, because
  // AppendVertex changes only the used() counts.
  u32 camera_data, camera_stride, screen_data, screen_stride;

  VertexArrays(const Env& g, Guest<Cluster> camera, Guest<Cluster> screen)
      : camera_data(g[camera].data()),
        camera_stride(g[camera].stride()),
        screen_data(g[screen].data()),
        screen_stride(g[screen].stride()) {}
  u32 Camera(u32 i) const { return camera_data + i * camera_stride; }
  u32 Screen(u32 i) const { return screen_data + i * screen_stride; }
};

// Takes any position modulo 16, two bytes per slot. Callers may pass position - 1 or + 1 without
// wrapping it first: 0 - 1 gives slot 15.
u32 RingAt(u32 ring, u32 position) {
  return ring + 2 * (position & 15);
}

u8 CodeOf(const Env& g, const VertexArrays& v, u32 index) {
  return g[Guest<CameraVertex>{v.Camera(index)}].clip_flags();
}

// A new vertex at the end of both arrays; its index.
u16 AppendVertex(Env& g, Guest<Cluster> camera, Guest<Cluster> screen) {
  // The index comes from the camera cluster alone, so both used() counts must be equal on entry
  // for it to name the same vertex in both arrays. Each array needs a free element beforehand.
  const u16 w = static_cast<u16>(u32{g[camera].used()});
  g[camera].used() += 1;
  g[screen].used() += 1;
  return w;
}

// Turns the three indices into addresses in both arrays. The order is new, outside, inside; the
// result is the fraction t measured from the outside end.
double MakeVertex(Env& g, const VertexArrays& v, EdgeIntersection intersect, u16 w, u16 a, u16 b) {
  return g.Call(intersect, v.Camera(w), v.Camera(a), v.Camera(b), v.Screen(w), v.Screen(a),
                v.Screen(b));
}

s32 PolygonPass(Env& g, Guest<Cluster> camera, Guest<Cluster> screen, Guest<Cluster> records,
                u32 ring, u32 start, u32 end, u32 plane, EdgeIntersection intersect) {
  // The plane is given as its clip flag bit; a vertex is outside when that bit is set in its code.
  const u8 b = static_cast<u8>(plane);
  const VertexArrays v(g, camera, screen);
  const u32 s = g.Load<u32>(start);
  const u32 e = g.Load<u32>(end);
  // Starts with the closing edge, from the last vertex to the first, so the output begins with the
  // last vertex or with a new one on that edge.
  u16 prev = g.Load<u16>(RingAt(ring, e - 1));
  u16 cur = g.Load<u16>(RingAt(ring, s));
  u8 prev_code = CodeOf(g, v, prev);
  u32 o = e;
  u32 k = s;
  for (;;) {
    const u8 cur_code = CodeOf(g, v, cur);
    // The start of each edge is written before the crossing on that edge, which keeps the output
    // in winding order.
    if ((prev_code & b) == 0) {
      g.Store<u16>(RingAt(ring, o), prev);
      o = (o + 1) & 15;
    }
    // The codes differ in this bit only when one end is inside and the other outside; an edge with
    // both ends on one side makes no vertex.
    if (((prev_code ^ cur_code) & b) != 0) {
      const u16 w = AppendVertex(g, camera, screen);
      g.Store<u16>(RingAt(ring, o), w);
      o = (o + 1) & 15;
      const bool prev_inside = (prev_code & b) == 0;
      // The ends are sorted by side and not by direction of travel, so two polygons sharing an
      // edge compute the same new vertex even when they walk it in opposite directions.
      const u16 outside = prev_inside ? cur : prev;
      const u16 inside = prev_inside ? prev : cur;
      const double t = MakeVertex(g, v, intersect, w, outside, inside);
      // The record keeps both end indices and t, enough to interpolate further attributes of the
      // new vertex later.
      if (records) {
        const Cluster r = g[records];
        const InterpolationRecord record = g[Guest<InterpolationRecord>{r.current()}];
        record.made() = w;
        record.outside() = outside;
        record.inside() = inside;
        record.t() = static_cast<f32>(t);
        r.current() += u32{r.stride()};
        r.used() += 1;
      }
    }
    k = (k + 1) & 15;
    // Tested after the step, so the span must hold at least one vertex. The end is masked because
    // the stored position may be 16 or more.
    if (k == (e & 15)) break;
    prev = cur;
    prev_code = cur_code;
    cur = g.Load<u16>(RingAt(ring, k));
  }
  // The output becomes the input of the next pass. With nothing left, both positions equal e.
  g.Store<u32>(start, e);
  g.Store<u32>(end, o);
  // The difference modulo 16 stays right across the wrap: e = 14 and o = 2 give 4.
  return static_cast<s32>((o - e) & 15);
}

}  // namespace

// Takes the records argument without using it, so that both polygon passes share one argument list
// and DispatchByFlag can hand its arguments on unchanged.
s32 ClipPolygonToPlane(Env& g, Guest<Cluster> camera, Guest<Cluster> screen, u32 /*records*/,
                       u32 ring, u32 start, u32 end, u32 plane, EdgeIntersection intersect) {
  return PolygonPass(g, camera, screen, {}, ring, start, end, plane, intersect);
}

s32 ClipPolygonToPlaneRecorded(Env& g, Guest<Cluster> camera, Guest<Cluster> screen,
                               Guest<Cluster> records, u32 ring, u32 start, u32 end, u32 plane,
                               EdgeIntersection intersect) {
  return PolygonPass(g, camera, screen, records, ring, start, end, plane, intersect);
}

// Returns the address to continue at and does no clipping itself.
GuestFn<s32(u32, u32, u32, u32, u32, u32, u32, u32)> DispatchByFlag(Env& /*g*/, u32 /*camera*/,
                                                                    u32 /*screen*/, u32 records,
                                                                    u32 /*ring*/, u32 /*start*/,
                                                                    u32 /*end*/, u32 /*plane*/,
                                                                    u32 /*intersect*/) {
  return {records != 0 ? sym::game::ClipPolygonToPlaneRecorded.address
                       : sym::game::ClipPolygonToPlane.address};
}

// Takes exactly two indices from the stored position and writes second, new, first, whichever of
// them exist. The segment thus comes out reversed, and a second pass turns it back.
s32 ClipLineToPlane(Env& g, Guest<Cluster> camera, Guest<Cluster> screen, u32 ring, u32 position,
                    u32 output, u32 plane, EdgeIntersection intersect) {
  const u8 b = static_cast<u8>(plane);
  const VertexArrays v(g, camera, screen);
  const u32 p = g.Load<u32>(position);
  const u32 o0 = g.Load<u32>(output);
  u32 o = o0;
  const u16 first = g.Load<u16>(RingAt(ring, p));
  const u16 second = g.Load<u16>(RingAt(ring, p + 1));
  const u8 first_code = CodeOf(g, v, first);
  const u8 second_code = CodeOf(g, v, second);
  if ((second_code & b) == 0) {
    g.Store<u16>(RingAt(ring, o), second);
    o = (o + 1) & 15;
  }
  if (((first_code ^ second_code) & b) != 0) {
    const u16 w = AppendVertex(g, camera, screen);
    g.Store<u16>(RingAt(ring, o), w);
    o = (o + 1) & 15;
    const bool first_inside = (first_code & b) == 0;
    // Outside end first, as in PolygonPass, so the direction of the segment does not change the
    // new vertex.
    MakeVertex(g, v, intersect, w, first_inside ? second : first, first_inside ? first : second);
  }
  if ((first_code & b) == 0) {
    g.Store<u16>(RingAt(ring, o), first);
    o = (o + 1) & 15;
  }
  // The old output position becomes the input position of the next pass, and the count returned is
  // 0, 1 or 2 new entries.
  g.Store<u32>(position, o0);
  g.Store<u32>(output, o);
  return static_cast<s32>((o - o0) & 15);
}

namespace {

enum class Side { kNear, kFar, kTop, kBottom, kLeft, kRight };

// Fields an intersection writes beside the position: texture coordinates and colour.
struct EdgeEnds {
  // w is the vertex being made, a the outside end and b the inside end; the s-prefixed members are
  // the same three in the screen array.
  CameraVertex w, a, b;
  ScreenVertex sw, sa, sb;
};

// Each 8-bit channel moves from the outside colour by the weight E out of 256, rounding
// down.
u32 BlendColour(u32 outside, u32 inside, s32 weight) {
  u32 out = 0;
  for (u32 shift = 0; shift < 32; shift += 8) {
    const s32 from = static_cast<s32>((outside >> shift) & 0xFF);
    const s32 to = static_cast<s32>((inside >> shift) & 0xFF);
    // From 0xFF to 0x80 at weight 128 the product is -16256, which floors to -64 and gives 191;
    // rounding toward zero would give 192.
    const s32 step = ((to - from) * weight) >> 8;  // arithmetic: floor of the quotient
    out |= (static_cast<u32>(from + step) & 0xFF) << shift;
  }
  return out;
}

// The bit of a coordinate beyond its lower bound 0 or upper bound; strict comparisons, so
// a bound is inside and a NaN gets no bit.
u8 AxisBit(f32 value, f32 upper, u8 low_bit, u8 high_bit) {
  if (value < 0.0f) return low_bit;
  if (value > upper) return high_bit;
  return 0;
}

// Solves for t along the edge from outside to inside, fills position, texture coordinates, colour
// and clip flags of the new vertex, and returns t. Of the screen vertex only the colour is
// written.
double Intersect(Env& g, Side side, bool perspective, u32 w_at, u32 a_at, u32 b_at, u32 sw_at,
                 u32 sa_at, u32 sb_at) {
  const EdgeEnds e{g[Guest<CameraVertex>{w_at}],  g[Guest<CameraVertex>{a_at}],
                   g[Guest<CameraVertex>{b_at}],  g[Guest<ScreenVertex>{sw_at}],
                   g[Guest<ScreenVertex>{sa_at}], g[Guest<ScreenVertex>{sb_at}]};
  const ProjectionGlobals p = Projection(g);
  const Real ax = Load(g, e.a.x()), ay = Load(g, e.a.y()), az = Load(g, e.a.z());
  const Real bx = Load(g, e.b.x()), by = Load(g, e.b.y()), bz = Load(g, e.b.z());
  const Real one = ax.Constant(1.0);
  Real t = one;
  switch (side) {
    case Side::kNear:
      t = (Load(g, p.near_distance()) - az) / (bz - az);
      break;
    case Side::kFar:
      t = (Load(g, p.far_distance()) - az) / (bz - az);
      break;
    case Side::kTop:
      t = ay / (ay - by);
      break;
    case Side::kBottom:
      // The upper bound is y = z in perspective and y = 1 in parallel. With y - z of 3 outside and
      // -3 inside, t = 3 / 6 = 0.5.
      t = perspective ? (ay - az) / ((ay - az) - (by - bz)) : (one - ay) / (by - ay);
      break;
    case Side::kLeft:
      t = ax / (ax - bx);
      break;
    case Side::kRight:
      t = perspective ? (ax - az) / ((ax - az) - (bx - bz)) : (one - ax) / (bx - ax);
      break;
  }
  auto lerp = [&](Real from, Real to) { return (from + t * (to - from)).Single(); };
  const bool bounds_z = side == Side::kNear || side == Side::kFar;
  const bool bounds_y = side == Side::kTop || side == Side::kBottom;
  const bool bounds_x = side == Side::kLeft || side == Side::kRight;
  // The bounded coordinate is assigned, not interpolated, so rounding cannot leave it beside the
  // plane. z must come first, because y and x copy it on the perspective bottom and right planes.
  e.w.z() = side == Side::kNear  ? f32{p.near_distance()}
            : side == Side::kFar ? f32{p.far_distance()}
                                 : lerp(az, bz);
  e.w.y() = !bounds_y            ? lerp(ay, by)
            : side == Side::kTop ? 0.0f
            : perspective        ? f32{e.w.z()}
                                 : 1.0f;
  e.w.x() = !bounds_x             ? lerp(ax, bx)
            : side == Side::kLeft ? 0.0f
            : perspective         ? f32{e.w.z()}
                                  : 1.0f;
  e.w.u() = lerp(Load(g, e.a.u()), Load(g, e.b.u()));
  e.w.v() = lerp(Load(g, e.a.v()), Load(g, e.b.v()));

  const Real scaled = t * Load(g, g.Load<f32>(kClipColourScale));
  // Only the low 8 bits are kept, so the weight lies in 0 to 255. With a scale of 256, t = 0.5
  // gives 128.
  const s32 weight = static_cast<s32>(cpu::TruncateToInt<s32>(scaled.value()) & 0xFF);
  e.sw.colour() = BlendColour(e.sa.colour(), e.sb.colour(), weight);

  // Reads the stored single-precision values back, so the flags match what later code will find in
  // the vertex.
  const f32 x = e.w.x(), y = e.w.y(), z = e.w.z();
  const f32 upper_x = perspective ? z : 1.0f;
  const f32 upper_y = perspective ? z : 1.0f;
  const u8 x_bit = AxisBit(x, upper_x, kClipLeft, kClipRight);
  const u8 a_code = e.a.clip_flags();
  u8 code = 0;
  // The new vertex carries the bit of the plane it lies on, so a further pass over that plane
  // would count it as outside. Here the x and y bits are worked out anew.
  if (bounds_z) {
    code = static_cast<u8>((side == Side::kNear ? kClipNear : kClipFar) |
                           AxisBit(y, upper_y, kClipTop, kClipBottom) | x_bit);
  } else if (bounds_y) {
    // Keeps the upper four bits of the outside end and works out only the x bits again, so the
    // depth planes have to be cut before top and bottom.
    code = static_cast<u8>((a_code & 0xF0) | (side == Side::kTop ? kClipTop : kClipBottom) | x_bit);
  } else {
    // Keeps all but the two x bits from the outside end. Its y bits may no longer fit the new
    // position, so left and right come last.
    code = static_cast<u8>((a_code & 0xFC) | (side == Side::kLeft ? kClipLeft : kClipRight));
  }
  e.w.clip_flags() = code;
  return t.value();
}

}  // namespace

// Gives every side and projection pair its own function with the EdgeIntersection argument list,
// so each can be registered by symbol and passed to a pass as its intersect argument.
#define QV_CLIP_EDGE(name, side, perspective)                        \
  double name(Env& g, u32 w, u32 a, u32 b, u32 sw, u32 sa, u32 sb) { \
    return Intersect(g, side, perspective, w, a, b, sw, sa, sb);     \
  }
QV_CLIP_EDGE(ClipEdgeNearPerspective, Side::kNear, true)
QV_CLIP_EDGE(ClipEdgeFarPerspective, Side::kFar, true)
QV_CLIP_EDGE(ClipEdgeTopPerspective, Side::kTop, true)
QV_CLIP_EDGE(ClipEdgeBottomPerspective, Side::kBottom, true)
QV_CLIP_EDGE(ClipEdgeLeftPerspective, Side::kLeft, true)
QV_CLIP_EDGE(ClipEdgeRightPerspective, Side::kRight, true)
QV_CLIP_EDGE(ClipEdgeNearParallel, Side::kNear, false)
QV_CLIP_EDGE(ClipEdgeFarParallel, Side::kFar, false)
QV_CLIP_EDGE(ClipEdgeTopParallel, Side::kTop, false)
QV_CLIP_EDGE(ClipEdgeBottomParallel, Side::kBottom, false)
QV_CLIP_EDGE(ClipEdgeLeftParallel, Side::kLeft, false)
QV_CLIP_EDGE(ClipEdgeRightParallel, Side::kRight, false)
#undef QV_CLIP_EDGE

namespace {

// DispatchByFlag has a Forward row because it returns an address to go on at; the others return
// their results directly.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ClipPolygonToPlane),
    QV_SYMBOL_ROW(Cdecl, game::ClipPolygonToPlaneRecorded),
    QV_SYMBOL_ROW(Forward, game::DispatchByFlag),
    QV_SYMBOL_ROW(Cdecl, game::ClipLineToPlane),
    QV_SYMBOL_ROW(Cdecl, game::ClipEdgeNearPerspective),
    QV_SYMBOL_ROW(Cdecl, game::ClipEdgeFarPerspective),
    QV_SYMBOL_ROW(Cdecl, game::ClipEdgeTopPerspective),
    QV_SYMBOL_ROW(Cdecl, game::ClipEdgeBottomPerspective),
    QV_SYMBOL_ROW(Cdecl, game::ClipEdgeLeftPerspective),
    QV_SYMBOL_ROW(Cdecl, game::ClipEdgeRightPerspective),
    QV_SYMBOL_ROW(Cdecl, game::ClipEdgeNearParallel),
    QV_SYMBOL_ROW(Cdecl, game::ClipEdgeFarParallel),
    QV_SYMBOL_ROW(Cdecl, game::ClipEdgeTopParallel),
    QV_SYMBOL_ROW(Cdecl, game::ClipEdgeBottomParallel),
    QV_SYMBOL_ROW(Cdecl, game::ClipEdgeLeftParallel),
    QV_SYMBOL_ROW(Cdecl, game::ClipEdgeRightParallel),
};

}  // namespace
}  // namespace qv::game
