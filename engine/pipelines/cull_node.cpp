/*
 * Removes triangles that face away by editing the packet's index list and its primitive count,
 * leaving the vertices alone. CullNodeBody puts the packet among the arguments and forwards to the
 * table routine for the current camera, which enters CullTriangles with its projection flag. Each
 * triangle is judged by the sign of a facing value, taken from screen positions, parallel camera
 * positions or, when perspective clipping is involved, a 3D product. Removal fills the hole with
 * the last triangle, so the order of the list is not kept.
 */
#include "engine/pipelines/cull_node.h"

#include <bit>

#include "engine/core/image_data.h"
#include "engine/pipelines/packets.h"
#include "engine/pipelines/vertex_nodes.h"
#include "engine/pipelines/vertex_records.h"
#include "engine/transforms/engine_float.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

constexpr u32 kCameraVertices = 0;
constexpr u32 kScreenVertices = 1;
constexpr u32 kIndices = 2;
constexpr u32 kInstance = 3;

enum class Test { kParallel, kScreen, kCamera };

// The facing values, each step as the precision control asks, rounded to f32.
f32 Facing2D(Real x0, Real y0, Real x1, Real y1, Real x2, Real y2) {
  const Real ax = x0 - x1, ay = y0 - y1;
  const Real bx = x2 - x1, by = y2 - y1;
  return (ax * by - ay * bx).Single();
}

// The sign tells on which side of the triangle's plane the camera-space origin lies. No division
// by depth is needed, so it also works for corners outside the view volume.
f32 Facing3D(const Vec3Value& p0, const Vec3Value& p1, const Vec3Value& p2) {
  const Vec3Value a{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
  const Vec3Value b{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
  return Dot(p0, Cross(a, b)).Single();
}

u32 CullTriangles(Env& g, Guest<PipelineNode> node, Guest<Packet> packet, bool perspective) {
  if (!packet) return 1;
  const Guest<Cluster> camera_cluster = VertexNodeRead(g, packet, kCameraVertices);
  const Guest<Cluster> screen_cluster = VertexNodeRead(g, packet, kScreenVertices);
  // The index list and the instance are opened because they are edited; the two vertex clusters
  // are only read.
  const Guest<Cluster> index_cluster = VertexNodeOpen(g, packet, kIndices);
  const Guest<Cluster> instance_cluster = VertexNodeOpen(g, packet, kInstance);
  // Caller-owned data that could not be copied: nothing is edited.
  if (!index_cluster || !instance_cluster) return VertexNodeGiveUp(g, packet);
  const u32 instance_at = g[instance_cluster].current();
  if (instance_at == 0) return VertexNodeGiveUp(g, packet);
  const RenderInstance instance = g[Guest<RenderInstance>{instance_at}];
  const Cluster indices = g[index_cluster];

  const u32 cam_data = camera_cluster ? u32{g[camera_cluster].data()} : 0;
  const u32 cam_stride = camera_cluster ? u32{g[camera_cluster].stride()} : 0;
  const u32 scr_data = screen_cluster ? u32{g[screen_cluster].data()} : 0;
  const u32 scr_stride = screen_cluster ? u32{g[screen_cluster].stride()} : 0;
  auto camera = [&](u32 i) { return g[Guest<CameraVertex>{cam_data + i * cam_stride}]; };
  auto screen = [&](u32 i) { return g[Guest<ScreenVertex>{scr_data + i * scr_stride}]; };
  const bool any_outside = instance.clip_or() != 0;

  const u32 stride = indices.stride();
  const u32 list = indices.data();
  u32 at = indices.current();
  for (u32 t = 0; t < instance.primitive_count();) {
    const u16 i0 = g.Load<u16>(at), i1 = g.Load<u16>(at + stride),
              i2 = g.Load<u16>(at + 2 * stride);
    Test test = perspective ? Test::kScreen : Test::kParallel;
    bool remove = false;
    // Clip codes matter only in perspective. A bit shared by all three corners removes the
    // triangle without a facing test; any other outside bit switches from screen positions to
    // camera positions.
    if (perspective && any_outside) {
      const u8 c0 = camera(i0).clip_flags(), c1 = camera(i1).clip_flags(),
               c2 = camera(i2).clip_flags();
      if ((c0 & c1 & c2) != 0) remove = true;
      if ((c0 | c1 | c2) != 0) test = Test::kCamera;
    }
    if (!remove) {
      if (test == Test::kCamera) {
        auto position = [&](u16 i) {
          const CameraVertex v = camera(i);
          return Vec3Value{Load(g, v.x()), Load(g, v.y()), Load(g, v.z())};
        };
        const f32 value = Facing3D(position(i0), position(i1), position(i2));
        // Compared as integer bits, this removes negative values and both zeros, so a triangle
        // seen edge-on goes too.
        remove = std::bit_cast<s32>(value) <= 0;
      } else if (test == Test::kScreen) {
        const ScreenVertex a = screen(i0), b = screen(i1), c = screen(i2);
        const f32 value = Facing2D(Load(g, a.x()), Load(g, a.y()), Load(g, b.x()), Load(g, b.y()),
                                   Load(g, c.x()), Load(g, c.y()));
        remove = std::bit_cast<s32>(value) <= 0;
      } else {
        const CameraVertex a = camera(i0), b = camera(i1), c = camera(i2);
        const f32 value = Facing2D(Load(g, a.x()), Load(g, a.y()), Load(g, b.x()), Load(g, b.y()),
                                   Load(g, c.x()), Load(g, c.y()));
        // Tests the sign bit alone: -0 is removed but +0 is kept, unlike in the perspective tests.
        remove = (std::bit_cast<u32>(value) >> 31) != 0;
      }
    }
    if (remove) {
      // The last triangle takes the slot, which is tested again.
      const u32 last = list + 6 * (u32{instance.primitive_count()} - 1);
      g.Store<u16>(at, g.Load<u16>(last));
      g.Store<u16>(at + 2, g.Load<u16>(last + 2));
      g.Store<u16>(at + 4, g.Load<u16>(last + 4));
      // The loop reads this count again each round. With four triangles and slot 1 removed,
      // triangle 3 is copied there, the count falls to 3 and t stays 1; removing the last triangle
      // copies it onto itself and ends the loop.
      instance.primitive_count() -= 1;
    } else {
      at += 3 * stride;
      ++t;
    }
  }
  indices.current() = at;
  const u32 remaining = instance.primitive_count();
  // The index count is only ever lowered: 12 used with 3 triangles left becomes 9.
  if (3 * remaining < indices.used()) indices.used() = 3 * remaining;
  // Output 1 is taken when no triangle remains, output 0 otherwise.
  NodePassOn(g, node, remaining == 0 ? 1 : 0, kRunParameters);
  return 1;
}

}  // namespace

u32 CullNodeDefinition() {
  return kVertexCullDefinition;
}

GuestFn<u32(u32, u32)> CullNodeBody(Env& g, const kernel::Args& args, Guest<PipelineNode> /*node*/,
                                    u32 /*parameters*/) {
  const Guest<Packet> packet = PacketTakePending(g);
  // Overwrites the second argument, the parameters, with the packet. The returned routine is
  // forwarded to with the same arguments and so receives node and packet.
  g.Store<u32>(args.Address(1), packet.address);
  return {g.Load<u32>(kCullRoutines + (CurrentCameraPerspective(g) ? 4 : 0))};
}

u32 CullTrianglesParallel(Env& g, Guest<PipelineNode> node, Guest<Packet> packet) {
  return CullTriangles(g, node, packet, false);
}

u32 CullTrianglesPerspective(Env& g, Guest<PipelineNode> node, Guest<Packet> packet) {
  return CullTriangles(g, node, packet, true);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CullNodeDefinition),
    QV_SYMBOL_ROW(Forward, game::CullNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::CullTrianglesParallel),
    QV_SYMBOL_ROW(Cdecl, game::CullTrianglesPerspective),
};

}  // namespace
}  // namespace qv::game
