/*
 * Takes the pending packet, transforms its object vertices into a camera array and a screen array,
 * and hands the packet on. TransformNodeBody picks a routine by the current camera's projection;
 * both routines run TransformVertices, where the projection kind changes the upper bound for x and
 * y and the raster formula. The clip codes gathered on the way go into the instance and decide the
 * output: 1 when the vertices share an outside plane, 0 otherwise. A missing cluster, instance or
 * array ends in VertexNodeGiveUp, whose result is returned.
 */
#include "engine/pipelines/transform_node.h"

#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/packets.h"
#include "engine/pipelines/vertex_nodes.h"
#include "engine/pipelines/vertex_records.h"
#include "engine/transforms/engine_float.h"
#include "engine/utilities/view_clipping.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

constexpr u32 kObjectVertices = 0;
constexpr u32 kCameraVertices = 1;
constexpr u32 kScreenVertices = 2;
constexpr u32 kInstance = 3;
// Where an object-space vertex holds what is read of it, whatever its stride.
constexpr u32 kObjectColour = 0x18;
constexpr u32 kObjectU = 0x1C;
constexpr u32 kObjectV = 0x20;

// The bit of one axis: the lower bound tested first, strict, so that a bound is inside and
// a NaN sets nothing.
u8 AxisCode(f32 value, f32 lower, f32 upper, u8 low_bit, u8 high_bit) {
  // Returning at the first hit keeps the two bits of an axis exclusive even when the bounds cross:
  // with near 10 and far 2, z = 5 meets both tests and gets the near bit alone.
  if (value < lower) return low_bit;
  if (value > upper) return high_bit;
  return 0;
}

u32 TransformVertices(Env& g, u32 camera, Guest<PipelineNode> node, bool perspective) {
  ProjectionGlobalsRefresh(g, camera, 8);
  const Guest<Packet> packet = PacketTakePending(g);
  const Guest<Cluster> source = VertexNodeRead(g, packet, kObjectVertices);
  const Guest<Cluster> written[] = {VertexNodeOpen(g, packet, kCameraVertices),
                                    VertexNodeOpen(g, packet, kScreenVertices),
                                    VertexNodeOpen(g, packet, kInstance)};
  for (const Guest<Cluster> c : written) {
    if (!c) return VertexNodeGiveUp(g, packet);
  }
  const u32 instance_at = g[written[2]].current();
  if (instance_at == 0) return VertexNodeGiveUp(g, packet);
  const RenderInstance instance = g[Guest<RenderInstance>{instance_at}];
  const u32 n = instance.vertex_count();
  // An empty batch counts as success, but no array is allocated and nothing is passed on.
  if (n == 0) return 1;

  // Views of the guest records, not copies: the reads of data(), current() and stride() below see
  // what the allocations leave there.
  const Cluster out_camera = g[written[0]];
  const Cluster out_screen = g[written[1]];
  g.Call(sym::game::ClusterAllocate, written[0].address, n, CameraVertex::kSize);
  g.Call(sym::game::ClusterAllocate, written[1].address, n, ScreenVertex::kSize);
  // No block in the cluster heap: nothing is written through the missing arrays.
  if (out_camera.data() == 0 || out_screen.data() == 0) return VertexNodeGiveUp(g, packet);

  const u32 flags = instance.flags();
  const bool coloured = (flags & (kInstanceVertexColours | kInstancePreLitColours)) != 0;
  const bool textured = (flags & kInstanceTextured) != 0;
  const u32 bytes = instance.constant_colour();
  // Swaps the red and blue bytes: 0x44332211 as loaded, red lowest, becomes 0x44112233, the layout
  // the vertex colours already have.
  const u32 constant =
      (bytes & 0xFF000000) | (bytes & 0xFF) << 16 | (bytes & 0xFF00) | (bytes >> 16 & 0xFF);

  const ProjectionGlobals p = Projection(g);
  const Real one = Load(g, g.Load<f32>(kVertexBoundOne));
  const f32 lower = g.Load<f32>(kVertexBoundZero);
  const f32 upper = one.Single();
  const f32 near_distance = p.near_distance();
  const f32 far_distance = p.far_distance();
  const Real width = Load(g, p.width()), height = Load(g, p.height());
  const Real left = Load(g, p.left()), top = Load(g, p.top());
  const Real depth_scale = Load(g, p.depth_scale()), depth_offset = Load(g, p.depth_offset());
  const u32 m = instance.CameraMatrix();
  // The ones are placeholders that the loop overwrites. r keeps three floats of each 16-byte row,
  // so r[9] to r[11] are the translation and the fourth column is not read.
  Real r[12] = {one, one, one, one, one, one, one, one, one, one, one, one};
  for (u32 row = 0; row < 4; ++row) {
    for (u32 c = 0; c < 3; ++c) r[3 * row + c] = Load(g, g.Load<f32>(m + 16 * row + 4 * c));
  }

  u32 in_at = source ? u32{g[source].current()} : 0;
  u32 camera_at = out_camera.current();
  u32 screen_at = out_screen.current();
  const u32 in_stride = source ? u32{g[source].stride()} : 0;
  const u32 camera_stride = out_camera.stride();
  const u32 screen_stride = out_screen.stride();
  u32 any = 0;
  // All ones is the neutral start for the AND. Since n is at least 1 here, the first code already
  // clears the bits above the low eight.
  u32 all = 0xFFFFFFFF;
  for (u32 i = 0; i < n; ++i) {
    const Real x = Load(g, g.Load<f32>(in_at));
    const Real y = Load(g, g.Load<f32>(in_at + 4));
    const Real z = Load(g, g.Load<f32>(in_at + 8));
    // The terms are added left to right and the sum is rounded to f32 at the end; clipping and
    // projection both use the rounded values, not the intermediates.
    const f32 cx = (x * r[0] + y * r[3] + z * r[6] + r[9]).Single();
    const f32 cy = (x * r[1] + y * r[4] + z * r[7] + r[10]).Single();
    const f32 cz = (x * r[2] + y * r[5] + z * r[8] + r[11]).Single();
    const CameraVertex w = g[Guest<CameraVertex>{camera_at}];
    const ScreenVertex s = g[Guest<ScreenVertex>{screen_at}];
    w.x() = cx;
    w.y() = cy;
    w.z() = cz;
    if (coloured) {
      const u32 c = g.Load<u32>(in_at + kObjectColour);
      w.red() = static_cast<f32>(c >> 16 & 0xFF);
      w.green() = static_cast<f32>(c >> 8 & 0xFF);
      w.blue() = static_cast<f32>(c & 0xFF);
      w.alpha() = static_cast<f32>(c >> 24);
      s.colour() = c;
    } else {
      w.red() = 0.0f;
      w.green() = 0.0f;
      w.blue() = 0.0f;
      w.alpha() = 255.0f;
      s.colour() = constant;
    }
    // Bounds y as well as x. In perspective the volume widens with depth, so (2, 2, 2) is just
    // inside; in parallel the limit is 1 and the same vertex gets the right and bottom bits.
    const f32 x_upper = perspective ? cz : upper;
    const u8 code = static_cast<u8>(AxisCode(cz, near_distance, far_distance, kClipNear, kClipFar) |
                                    AxisCode(cy, lower, x_upper, kClipTop, kClipBottom) |
                                    AxisCode(cx, lower, x_upper, kClipLeft, kClipRight));
    w.clip_flags() = code;
    any |= code;
    all &= code;
    if (code != 0) {
      if (textured) {
        w.u() = g.Load<f32>(in_at + kObjectU);
        w.v() = g.Load<f32>(in_at + kObjectV);
      }
      // An outside vertex gets no screen position or texture coordinates, just these zeros and the
      // colour stored above.
      s.z() = 0.0f;
      s.reciprocal_depth() = 0.0f;
    } else {
      const Real wx = Load(g, cx), wy = Load(g, cy), wz = Load(g, cz);
      if (perspective) {
        // One reciprocal serves x, y and depth. With left 10 and width 640, x = 0.5 at z = 2 gives
        // q = 0.5 and 10 + 640 * 0.25 = 170.
        const Real q = one / wz;
        s.reciprocal_depth() = q.Single();
        s.x() = (left + width * (wx * q)).Single();
        s.y() = (top + height * (wy * q)).Single();
        s.z() = (depth_offset + depth_scale * q).Single();
      } else {
        s.reciprocal_depth() = upper;
        s.x() = (left + wx * width).Single();
        s.y() = (top + wy * height).Single();
        s.z() = (depth_offset + wz * depth_scale).Single();
      }
      if (textured) {
        const f32 u = g.Load<f32>(in_at + kObjectU);
        const f32 v = g.Load<f32>(in_at + kObjectV);
        w.u() = u;
        w.v() = v;
        s.u() = u;
        s.v() = v;
      }
    }
    in_at += in_stride;
    camera_at += camera_stride;
    screen_at += screen_stride;
  }
  // The cursors are left one stride past the last vertex, so they no longer point at the first
  // one.
  if (source) g[source].current() = in_at;
  out_camera.current() = camera_at;
  out_screen.current() = screen_at;
  out_camera.used() = n;
  out_screen.used() = n;
  instance.clip_or() = any;
  instance.clip_and() = all;
  NodePassOn(g, node, all != 0 ? 1 : 0, kRunParameters);
  return 1;
}

}  // namespace

u32 TransformNodeDefinition() {
  return kVertexTransformDefinition;
}

u32 TransformNodeBody(Env& g, Guest<PipelineNode> node, u32 /*parameters*/) {
  const u32 camera = g.Load<u32>(kCurrentCamera);
  if (CurrentCameraPerspective(g)) return TransformVerticesPerspective(g, camera, node);
  return TransformVerticesParallel(g, camera, node);
}

u32 TransformVerticesParallel(Env& g, u32 camera, Guest<PipelineNode> node) {
  return TransformVertices(g, camera, node, false);
}

u32 TransformVerticesPerspective(Env& g, u32 camera, Guest<PipelineNode> node) {
  return TransformVertices(g, camera, node, true);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::TransformNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::TransformNodeBody),
    QV_SYMBOL_ROW(Regcall, game::TransformVerticesParallel, "eax"),
    QV_SYMBOL_ROW(Regcall, game::TransformVerticesPerspective, "eax"),
};

}  // namespace
}  // namespace qv::game
