/*
 * Clips an indexed line list in camera space and later draws the result. The clip node refreshes
 * the projection globals, takes the pending packet and calls one of two variants, which both run
 * ClipLines with a perspective flag. ClipLines edits the packet's clusters in place: it drops
 * lines that lie outside, appends the vertices made at the planes to the camera and device
 * clusters alike, projects those and rewrites the indices and counts. The submit node then reads a
 * packet whose cluster numbers are one lower, having no camera vertices.
 */
#include "engine/utilities/line_clipping.h"

#include "engine/core/device.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/packets.h"
#include "engine/pipelines/vertex_nodes.h"
#include "engine/transforms/cameras.h"
#include "engine/utilities/immediate_nodes.h"
#include "engine/utilities/view_clipping.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

// Clusters of the clip node: camera vertices, device vertices, indices, mesh state and
// render states; of the submit node the same without the camera vertices.
constexpr u32 kClipClusters = 4;
// Lies past the clusters opened for writing: the clip node only reads the render states.
constexpr u32 kClipRenderStates = 4;
constexpr u32 kSubmitDevice = 0;
constexpr u32 kSubmitIndices = 1;
constexpr u32 kSubmitMesh = 2;
constexpr u32 kSubmitRenderStates = 3;
// Room made for the vertices one line's clipping can add.
constexpr u32 kLineClipRoom = 12;
constexpr u32 kLineList2D = 1;
// The shade mode's bit that keeps per-vertex colours (clear: flat shading).
constexpr u32 kShadeGouraudBit = 0x02;
// The planes in the order of the intersection tables and the pairs clipped together.
constexpr u8 kPlaneOrder[] = {kClipNear, kClipFar, kClipTop, kClipBottom, kClipLeft, kClipRight};

// The render states of the draw: the packet's set when it has one, else the default set.
Guest<RenderStateBlock> DrawStates(Env& g, Guest<Packet> packet, u32 index) {
  const Guest<Cluster> c = PacketCluster(g, packet, index);
  // A cluster that is present but holds no data also falls back to the default set.
  if (c && g[c].data() != 0) return {g[c].data()};
  return {g.Call(sym::game::RenderStateSetDefaultRecord)};
}

// A clipped vertex onto the raster, in single precision: the code of the plane a vertex
// lies on puts it exactly on that plane's edge or depth.
void ProjectVertex(const Env& g, CameraVertex v, ScreenVertex d, bool perspective) {
  const ProjectionGlobals p = Projection(g);
  const u8 flags = v.clip_flags();
  // Perspective scales by a reciprocal depth: with a numerator of 1, z 4 gives r 0.25, and x 2
  // then lands half the raster's width from the left edge. Parallel coordinates are already
  // fractions of the raster, so r is 1.
  const f32 r = perspective ? g.Load<f32>(kLineClipDepthNumerator) / f32{v.z()} : 1.0f;
  d.reciprocal_depth() = r;
  // The products for x and y are grouped differently; regrouping them can change the last bits of
  // the result.
  const f32 x = perspective ? f32{v.x()} * (r * f32{p.width()}) : f32{v.x()} * f32{p.width()};
  const f32 y = perspective ? f32{p.height()} * (f32{v.y()} * r) : f32{p.height()} * f32{v.y()};
  const f32 z = perspective ? r : f32{v.z()};
  switch (flags & 0x03) {
    case kClipLeft:
      d.x() = f32{p.left()};
      break;
    case kClipRight:
      d.x() = f32{p.width()} + f32{p.left()};
      break;
    default:
      d.x() = x + f32{p.left()};
  }
  switch (flags & 0x0F) {
    case kClipTop:
      d.y() = f32{p.top()};
      break;
    case kClipBottom:
      d.y() = f32{p.height()} + f32{p.top()};
      break;
    default:
      d.y() = y + f32{p.top()};
  }
  switch (flags & 0x3F) {
    case kClipNear:
      d.z() = f32{p.near_screen_z()};
      break;
    case kClipFar:
      d.z() = f32{p.far_screen_z()};
      break;
    default:
      d.z() = f32{p.depth_offset()} + f32{p.depth_scale()} * z;
  }
  // Copied undivided; the reciprocal depth is stored beside them in its own field.
  d.u() = f32{v.u()};
  d.v() = f32{v.v()};
}

// The locals of one run that the plane passes are handed: the ring and its two positions.
struct LineRing : GuestRecord<40> {
  auto ring() const { return Field<u16[16], 0>(); }
  auto start() const { return Field<u32, 32>(); }
  auto end() const { return Field<u32, 36>(); }
  u32 RingAddress() const { return Address(); }
  u32 StartAddress() const { return Address() + 32; }
  u32 EndAddress() const { return Address() + 36; }
  // Positions wrap at 16, so a run from 14 to 1 covers entries 14, 15 and 0.
  u16 At(u32 position) const { return ring()[position & 15]; }
};

// Works through the list with a swap-with-last removal, so surviving lines can change order. Both
// variants return 1 after passing the packet on; a failed allocation or missing mesh state goes
// through VertexNodeGiveUp instead.
u32 ClipLines(Env& g, Guest<PipelineNode> node, Guest<Packet> packet, bool perspective) {
  Guest<Cluster> c[kClipClusters];
  for (u32 i = 0; i < kClipClusters; ++i) {
    c[i] = Guest<Cluster>{g.Call(sym::game::ClusterOpenForWrite, packet.address, i)};
    // A copy of caller-owned data that could not be made leaves nothing to clip in.
    if (!c[i]) return VertexNodeGiveUp(g, packet);
  }
  if (g[c[3]].data() == 0) return VertexNodeGiveUp(g, packet);
  const Cluster camera = g[c[0]];
  const Cluster device = g[c[1]];
  const Cluster indices = g[c[2]];
  const RenderInstance mesh = g[Guest<RenderInstance>{g[c[3]].data()}];
  const RenderStateBlock states = g[DrawStates(g, packet, kClipRenderStates)];
  const u32 edges = perspective ? kLineClipPerspectiveEdges : kLineClipParallelEdges;
  bool ok = true;

  // A zero union of the clip codes means no vertex is outside any plane, so the indices are left
  // as they are.
  if (mesh.clip_or() != 0) {
    // The ring and its positions live in guest memory because ClipLineToPlane receives their guest
    // addresses.
    StackLocal locals(g, LineRing::kSize);
    const LineRing work = g[Guest<LineRing>{locals.Address()}];
    // Fetches the data pointer on each use, since a resize during the loop may move the vertices.
    auto code = [&](u32 index) {
      return u8{g[Guest<CameraVertex>{camera.data() + index * camera.stride()}].clip_flags()};
    };
    auto line_at = [&](u32 line) { return u32{indices.data()} + 4 * line; };
    u32 remaining = mesh.primitive_count();
    // Index position of the last line's first index: 5 lines give 8, which is byte 16. With no
    // lines the value wraps, but the loop does not run.
    u32 last = 2 * remaining - 2;
    for (u32 line = 0; line < remaining;) {
      const u32 at = line_at(line);
      const u16 i0 = g.Load<u16>(at);
      const u16 i1 = g.Load<u16>(at + 2);
      const u8 f0 = code(i0);
      const u8 f1 = code(i1);
      const u32 camera_used = camera.used();
      const u32 device_used = device.used();
      // Overwrites this line with the last one and takes back the vertices its clipping added. The
      // caller must not advance afterwards, because the line moved in has not been tested yet.
      auto remove = [&] {
        g.Store<u32>(at, g.Load<u32>(u32{indices.data()} + 2 * last));
        indices.used() -= 2;
        last -= 2;
        remaining -= 1;
        camera.used() = camera_used;
        device.used() = device_used;
      };
      if ((f0 | f1) == 0) {
        ++line;
        continue;
      }
      // Both ends are outside the same plane, so no part of the line can be visible.
      if ((f0 & f1) != 0) {
        remove();
        continue;
      }
      bool room = true;
      for (const Cluster* grown : {&camera, &device}) {
        if (grown->allocated() < grown->used() + kLineClipRoom) {
          // Grows by the lines left plus the fixed room: 100 allocated with 10 lines to go becomes
          // 122, which spares a resize at every line.
          g.Call(sym::game::ClusterResize, grown->Address(),
                 u32{grown->allocated()} + (remaining - line) + kLineClipRoom);
          if (grown->data() == 0) room = false;
        }
      }
      if (!room) {
        ok = false;
        break;
      }
      work.ring()[0] = i0;
      work.ring()[1] = i1;
      work.start() = 0;
      work.end() = 2;
      // Planes neither end is outside of are skipped.
      u8 planes = f0 | f1;
      bool removed = false;
      for (u32 k = 0; k < 6 && !removed; ++k) {
        const u8 bit = kPlaneOrder[k];
        if ((planes & bit) != 0) {
          const EdgeIntersection intersect{g.Load<u32>(edges + 4 * k)};
          if (ClipLineToPlane(g, c[0], c[1], work.RingAddress(), work.StartAddress(),
                              work.EndAddress(), bit, intersect) < 2) {
            // Fewer than two vertices left means the line has vanished behind this plane.
            removed = true;
          }
        }
        // Cutting replaces ends, so their codes are read again after each pair of planes; a stale
        // union would test planes the line no longer crosses.
        if ((k & 1) == 1) planes = code(work.At(work.start())) | code(work.At(work.start() + 1));
      }
      if (removed) {
        remove();
        continue;
      }
      const u32 s = work.start();
      // The mask keeps the count right when the end has wrapped: start 14 and end 1 give 3.
      const u32 count = (u32{work.end()} - s) & 15;
      for (u32 p = 0; p < count; ++p) {
        const u16 v = work.At(s + p);
        // Vertices with a zero code keep the device position they arrived with; only those on or
        // beyond a plane are projected.
        if ((code(v) & 0x3F) != 0) {
          ProjectVertex(g, g[Guest<CameraVertex>{camera.data() + v * camera.stride()}],
                        g[Guest<ScreenVertex>{device.data() + v * device.stride()}], perspective);
        }
      }
      // With flat shading the first vertex carries the line's colour, so it must still have that
      // of i0.
      if ((states.shade_mode() & kShadeGouraudBit) == 0 && work.At(s) != i0) {
        u32 found = count;
        for (u32 p = 0; p < count; ++p) {
          if (work.At(s + p) == i0) found = p;
        }
        // If i0 survived, the ring is turned until it comes first: {v, i0} becomes {i0, v}.
        // Otherwise the new first vertex is given its colour.
        if (found < count) {
          u16 rotated[16];
          for (u32 p = 0; p < count; ++p) rotated[p] = work.At(s + (found + p) % count);
          for (u32 p = 0; p < count; ++p) work.ring()[(s + p) & 15] = rotated[p];
        } else {
          auto colour = [&](u32 index) {
            return g[Guest<ScreenVertex>{device.data() + index * device.stride()}].colour();
          };
          colour(work.At(s)) = u32{colour(i0)};
        }
      }
      g.Store<u16>(at, work.At(s));
      g.Store<u16>(at + 2, work.At(s + 1));
      ++line;
    }
    locals.Release();
  }
  if (!ok) return VertexNodeGiveUp(g, packet);
  // Relies on the index cluster having started with two indices per line, as each removal takes
  // off exactly two.
  mesh.primitive_count() = u32{indices.used()} / 2;
  mesh.vertex_count() = u32{camera.used()};
  // A list clipped down to nothing leaves by output 1 instead of 0.
  NodePassOn(g, node, mesh.primitive_count() == 0 ? 1 : 0, kRunParameters);
  return 1;
}

}  // namespace

u32 Immediate3DLineClipNodeBody(Env& g, Guest<PipelineNode> node, u32 /*parameters*/) {
  const u32 camera = g.Load<u32>(kCurrentCamera);
  ProjectionGlobalsRefresh(g, camera, 10);
  const Guest<Packet> packet = PacketTakePending(g);
  const bool perspective = g[Guest<Camera>{camera}].projection() == 1;
  // The table's first entry is the parallel variant and the next word the perspective one.
  const GuestFn<u32(u32, u32)> variant{g.Load<u32>(kLineClipVariants + (perspective ? 4 : 0))};
  return g.Call(variant, node.address, packet.address);
}

u32 Immediate3DClipLinesPerspective(Env& g, Guest<PipelineNode> node, Guest<Packet> packet) {
  return ClipLines(g, node, packet, true);
}

u32 Immediate3DClipLinesParallel(Env& g, Guest<PipelineNode> node, Guest<Packet> packet) {
  return ClipLines(g, node, packet, false);
}

u32 Immediate3DLineSubmitNodeBody(Env& g, Guest<PipelineNode> node, u32 parameters) {
  const Guest<Packet> packet = PacketTakePending(g);
  Guest<Cluster> c[4];
  for (u32 i = 0; i < 4; ++i) {
    c[i] = PacketCluster(g, packet, i);
    // Sets the cursor back to the start of the data; a cluster the packet lacks stays null and is
    // tested before the draw.
    if (c[i]) g[c[i]].current() = u32{g[c[i]].data()};
  }
  const RenderStateBlock r = g[DrawStates(g, packet, kSubmitRenderStates)];
  // The flag-driven states below each take one bit: flags of binary 1010 set states 12 and 6 to 1
  // and state 8 to 0.
  auto set = [&](u32 state, u32 value) { g.Call(sym::game::EngineSetRenderState, state, value); };
  SetBlockTextureStates(g, r);
  set(7, r.shade_mode());
  set(12, (r.flags() >> 3) & 1);
  set(10, r.source_blend());
  set(11, r.destination_blend());
  set(6, (r.flags() >> 1) & 1);
  set(8, (r.flags() >> 2) & 1);
  const Guest<Cluster> device = c[kSubmitDevice];
  const Guest<Cluster> indices = c[kSubmitIndices];
  const Guest<Cluster> mesh = c[kSubmitMesh];
  if (device && mesh && g[mesh].data() != 0) {
    const RenderInstance m = g[Guest<RenderInstance>{g[mesh].data()}];
    // An index cluster that is absent or empty means the vertices themselves are drawn in order;
    // otherwise the count is two indices per line.
    if (indices && g[indices].used() != 0) {
      g.Call(sym::game::Draw2DIndexedPrimitive, kLineList2D, g[device].data(), m.vertex_count(),
             g[indices].data(), 2 * m.primitive_count());
    } else {
      g.Call(sym::game::Draw2DPrimitive, kLineList2D, g[device].data(), m.vertex_count());
    }
  }
  NodePassOn(g, node, 0, parameters);
  return 1;
}

namespace {

// The two variants are listed with the node bodies because the clip node reaches them through a
// guest address, not by name.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DLineClipNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DClipLinesPerspective),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DClipLinesParallel),
    QV_SYMBOL_ROW(Cdecl, game::Immediate3DLineSubmitNodeBody),
};

}  // namespace
}  // namespace qv::game
