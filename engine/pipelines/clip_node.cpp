/*
 * Clips a packet's index list in place and hands the result to the next node. ClipNodeBody
 * refreshes the projection values, takes the pending packet and calls the table routine for the
 * current camera; the two routines differ only in the flag they give ClipTriangles. There,
 * triangles with clear codes are stepped over, those sharing an outside plane are removed, and the
 * rest go through the polygon clipper, ProjectClipped and the fan builder. Input triangles stay in
 * front and new ones go behind them, so the cluster counts and the current pointer must stay in
 * step throughout.
 */
#include "engine/pipelines/clip_node.h"

#include "engine/core/device.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/packets.h"
#include "engine/pipelines/vertex_nodes.h"
#include "engine/pipelines/vertex_records.h"
#include "engine/transforms/engine_float.h"
#include "engine/utilities/view_clipping.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

// Cluster numbers within the packet. The first four are required and are opened in a loop by
// number, so they must stay 0 to 3; render states and records are optional.
constexpr u32 kCameraVertices = 0;
constexpr u32 kScreenVertices = 1;
constexpr u32 kIndices = 2;
constexpr u32 kInstance = 3;
constexpr u32 kRenderStates = 4;
constexpr u32 kRecords = 5;
constexpr u32 kRecordSize = 12;
// The room made before one triangle is clipped: six planes make at most 12 vertices and 7
// fan triangles.
constexpr u32 kVertexRoom = 12;
// Seven triangles take 21 indices, so 24 covers the largest fan even though its first triangle
// reuses the input slot.
constexpr u32 kIndexRoom = 24;
// The shade mode's bit that keeps per-vertex colours (clear: flat shading).
constexpr u32 kShadeGouraudBit = 0x02;
// The plane tables' entries.
enum PlaneEntry : u32 { kNearEntry, kFarEntry, kTopEntry, kBottomEntry, kLeftEntry, kRightEntry };

// The polygon ring and its two positions, on the routine's stack for the clipper.
struct TriangleRing : GuestRecord<40> {
  auto ring() const { return Field<u16[16], 0>(); }
  auto start() const { return Field<u32, 32>(); }
  auto end() const { return Field<u32, 36>(); }
  u32 StartAddress() const { return Address() + 32; }
  u32 EndAddress() const { return Address() + 36; }
  // Wraps the position, so callers may add an offset to start without masking: position 17 reads
  // slot 1.
  auto At(u32 position) const { return ring()[position & 15]; }
};

// A vertex clipping made onto the raster: the code of the plane it lies on puts it exactly
// on that plane's edge or depth.
void ProjectClipped(const Env& g, CameraVertex w, ScreenVertex s, bool perspective) {
  const ProjectionGlobals p = Projection(g);
  const u8 code = w.clip_flags();
  const Real wx = Load(g, w.x()), wy = Load(g, w.y()), wz = Load(g, w.z());
  const Real width = Load(g, p.width()), height = Load(g, p.height());
  const Real left = Load(g, p.left()), top = Load(g, p.top());
  const Real scale = Load(g, p.depth_scale()), offset = Load(g, p.depth_offset());
  const Real one = Load(g, g.Load<f32>(kVertexBoundOne));
  // With left 10 and width 640, a perspective vertex at x 0.5, z 2 has r = 0.5 and lands at 10 +
  // 640 * 0.25 = 170. In parallel projection r is one and x is scaled directly.
  const Real r = perspective ? one / wz : one;
  s.reciprocal_depth() = r.Single();
  switch (code & 0x03) {
    case kClipLeft:
      s.x() = p.left();
      break;
    case kClipRight:
      s.x() = (left + width).Single();
      break;
    default:
      s.x() = (perspective ? left + width * (wx * r) : left + wx * width).Single();
  }
  // The masks widen from x to y to z, so only one axis snaps. A vertex coded left and top takes
  // the exact left edge, but its y is computed, because the left bit keeps the value from matching
  // kClipTop; likewise z snaps only when near or far is the sole code.
  switch (code & 0x0F) {
    case kClipTop:
      s.y() = p.top();
      break;
    case kClipBottom:
      s.y() = (top + height).Single();
      break;
    default:
      s.y() = (perspective ? top + height * (wy * r) : top + wy * height).Single();
  }
  switch (code & kClipAll) {
    case kClipNear:
      s.z() = p.near_screen_z();
      break;
    case kClipFar:
      s.z() = p.far_screen_z();
      break;
    default:
      s.z() = (perspective ? offset + scale * r : offset + wz * scale).Single();
  }
  s.u() = w.u();
  s.v() = w.v();
}

// Grows a cluster to hold `room` more elements, to allocated - t + count + room; false
// when the cluster heap had no block.
bool MakeRoom(Env& g, Guest<Cluster> cluster, u32 room, u32 t, u32 count) {
  const Cluster c = g[cluster];
  if (u32{c.used()} + room <= c.allocated()) return true;
  // Asks for more than the immediate room, one extra element for each triangle still to be tested:
  // 60 allocated, t = 2, count = 10 and room = 12 give 80. This keeps later triangles from forcing
  // a resize each time.
  g.Call(sym::game::ClusterResize, cluster.address, u32{c.allocated()} - t + count + room);
  return c.data() != 0;
}

u32 ClipTriangles(Env& g, Guest<PipelineNode> node, Guest<Packet> packet, bool perspective) {
  if (!packet) return 1;
  Guest<Cluster> c[4];
  for (u32 k = 0; k < 4; ++k) {
    c[k] = VertexNodeOpen(g, packet, k);
    // Caller-owned data that could not be copied: nothing is written.
    if (!c[k]) return VertexNodeGiveUp(g, packet);
  }
  const u32 instance_at = g[c[kInstance]].current();
  if (instance_at == 0) return VertexNodeGiveUp(g, packet);
  const RenderInstance instance = g[Guest<RenderInstance>{instance_at}];
  // Render states are only read, for the shade mode. A packet without them falls back to the
  // pipeline module's default block.
  const Guest<Cluster> states_cluster = VertexNodeRead(g, packet, kRenderStates);
  const Guest<RenderStateBlock> states = states_cluster && g[states_cluster].data() != 0
                                             ? Guest<RenderStateBlock>{g[states_cluster].current()}
                                             : g[PipelineModuleBlock(g)].default_block();
  // Stays null when the packet has no records cluster, and the clipper is then passed address 0.
  // When there is one, it is emptied first so that it describes only the vertices made in this
  // run.
  Guest<Cluster> records{};
  if (PacketCluster(g, packet, kRecords)) {
    records = VertexNodeOpen(g, packet, kRecords);
    if (!records) return VertexNodeGiveUp(g, packet);
    g[records].stride() = static_cast<u16>(kRecordSize);
    g[records].used() = 0;
  }
  const Cluster camera = g[c[kCameraVertices]];
  const Cluster screen = g[c[kScreenVertices]];
  const Cluster indices = g[c[kIndices]];

  // With no outside bit in the whole batch the loop is skipped, and indices and counts pass on as
  // they came.
  if (instance.clip_or() != 0) {
    u32 count = instance.primitive_count();
    u32 last = count - 1;
    const bool flat = (g[states].shade_mode() & kShadeGouraudBit) == 0;
    const u32 planes = perspective ? kClipPlanesPerspective : kClipPlanesParallel;
    auto code = [&](u32 i) {
      return u8{g[Guest<CameraVertex>{camera.data() + i * camera.stride()}].clip_flags()};
    };
    auto colour = [&](u32 i) {
      return g[Guest<ScreenVertex>{screen.data() + i * screen.stride()}].colour();
    };
    // Works from the data pointer at the time of the call, so the address is still right after a
    // resize has moved the list.
    auto triangle = [&](u32 k) { return u32{indices.data()} + 3 * u32{indices.stride()} * k; };
    auto copy_triangle = [&](u32 to, u32 from) {
      const u32 s = indices.stride();
      for (u32 i = 0; i < 3; ++i) g.Store<u16>(to + s * i, g.Load<u16>(from + s * i));
    };
    StackLocal locals(g, TriangleRing::kSize);
    const TriangleRing work = g[Guest<TriangleRing>{locals.Address()}];
    // On entry to each round, indices.current() addresses triangle t, triangles t to count - 1 are
    // untested input, and those from count on are finished fan pieces. t moves on only when a
    // triangle is kept.
    for (u32 t = 0; t < count;) {
      const u32 stride = indices.stride();
      const u32 at = indices.current();
      const u16 i0 = g.Load<u16>(at), i1 = g.Load<u16>(at + stride),
                i2 = g.Load<u16>(at + 2 * stride);
      const u8 c0 = code(i0), c1 = code(i1), c2 = code(i2);
      // Serves twice: as the mark to roll back to if the triangle is rejected, and as the border
      // between input vertices (below it) and those made for this triangle. It restores both
      // vertex clusters, so they must hold equal numbers of vertices.
      const u32 saved = camera.used();
      bool reject = false;
      if ((c0 | c1 | c2) == 0) {
        indices.current() = at + 3 * stride;
        ++t;
        continue;
      }
      if ((c0 & c1 & c2) != 0) {
        reject = true;
      } else {
        bool room = true;
        if (u32{indices.used()} + kIndexRoom > indices.allocated()) {
          g.Call(sym::game::ClusterResize, c[kIndices].address,
                 u32{indices.allocated()} - t + count + kIndexRoom);
          // The resize may move the list, so current is set again from t. The address in `at` is
          // out of date from here on, which is why the fan is written through a fresh read of
          // current.
          indices.current() = triangle(t);
          room = indices.data() != 0;
        }
        room = room && MakeRoom(g, c[kCameraVertices], kVertexRoom, t, count) &&
               MakeRoom(g, c[kScreenVertices], kVertexRoom, t, count);
        if (room && records) {
          const Cluster r = g[records];
          if (u32{r.used()} + kVertexRoom > r.allocated()) {
            const u32 grown = u32{r.allocated()} - t + count + kVertexRoom;
            if (r.allocated() == 0) {
              g.Call(sym::game::ClusterAllocate, records.address, grown, kRecordSize);
            } else {
              g.Call(sym::game::ClusterResize, records.address, grown);
            }
            // Puts the write position behind the records already made, in the block as it now
            // stands.
            r.current() = u32{r.data()} + u32{r.stride()} * r.used();
            room = r.data() != 0;
          }
        }
        if (!room) {
          locals.Release();
          return VertexNodeGiveUp(g, packet);
        }
        work.ring()[0] = i0;
        work.ring()[1] = i1;
        work.ring()[2] = i2;
        work.start() = 0;
        work.end() = 3;
        // Runs one plane over the ring, with the intersection routine taken from the projection's
        // table. The clipper gets the addresses of start and end, so both are read again
        // afterwards; fewer than three vertices left means the polygon is gone.
        auto clip = [&](u8 bit, u32 entry) {
          const u32 intersect = g.Load<u32>(planes + 4 * entry);
          return g.Call(sym::game::DispatchByFlag, c[kCameraVertices].address,
                        c[kScreenVertices].address, records.address, work.Address(),
                        work.StartAddress(), work.EndAddress(), u32{bit}, intersect) >= 3;
        };
        auto ring_size = [&] { return (u32{work.end()} - work.start()) & 15; };
        auto ring_code = [&] {
          u8 any = 0;
          for (u32 p = 0; p < ring_size(); ++p) any |= code(work.At(work.start() + p));
          return any;
        };
        u8 planes_hit = c0 | c1 | c2;
        bool kept = true;
        // Codes are gathered again after each pair of planes, because corners cut away take their
        // bits with them and a plane may then need no pass. Made vertices keep the bit of the
        // plane they lie on, which does no harm as that plane's pass is already over.
        if ((planes_hit & (kClipNear | kClipFar)) != 0) {
          if ((planes_hit & kClipNear) != 0) kept = clip(kClipNear, kNearEntry);
          if (kept && (planes_hit & kClipFar) != 0) kept = clip(kClipFar, kFarEntry);
          if (kept) planes_hit = ring_code();
        }
        if (kept && (planes_hit & (kClipTop | kClipBottom)) != 0) {
          if ((planes_hit & kClipTop) != 0) kept = clip(kClipTop, kTopEntry);
          if (kept && (planes_hit & kClipBottom) != 0) kept = clip(kClipBottom, kBottomEntry);
          if (kept) planes_hit = ring_code();
        }
        if (kept && (planes_hit & (kClipLeft | kClipRight)) != 0) {
          if ((planes_hit & kClipLeft) != 0) kept = clip(kClipLeft, kLeftEntry);
          if (kept && (planes_hit & kClipRight) != 0) kept = clip(kClipRight, kRightEntry);
        }
        reject = !kept;
        if (kept) {
          for (u32 p = 0; p < ring_size(); ++p) {
            const u16 v = work.At(work.start() + p);
            // A code still set in the finished ring marks a vertex made by clipping, since outside
            // input corners have been cut away. Inside input vertices keep the screen values they
            // came with.
            if ((code(v) & kClipAll) != 0) {
              ProjectClipped(g, g[Guest<CameraVertex>{camera.data() + v * camera.stride()}],
                             g[Guest<ScreenVertex>{screen.data() + v * screen.stride()}],
                             perspective);
            }
          }
          u32 s = work.start();
          u32 end = work.end();
          if (flat && work.At(s) != i2) {
            // The apex, the last index of every fan triangle, carries the flat colour.
            for (u32 moved = ring_size(); moved != 0 && work.At(s) != i2 && work.At(s) < saved;
                 --moved) {
              work.At(end) = u16{work.At(s)};
              end = (end + 1) & 15;
              s = (s + 1) & 15;
            }
            // Only a made vertex is recoloured: it belongs to this triangle alone, while an input
            // vertex may be shared with others. i2 may be gone from the ring, but its screen
            // vertex is still in the cluster to copy from.
            if (work.At(s) != i2) colour(work.At(s)) = u32{colour(i2)};
            work.start() = s;
            work.end() = end;
          }
          // n vertices give n - 2 triangles. The ring 3, 0, 1, 4 writes 0, 1, 3 over the input
          // slot and appends 1, 4, 3, which raises used by 3.
          const u32 n = (end - s) & 15;
          const u16 apex = work.At(s);
          const u32 here = indices.current();
          g.Store<u16>(here, work.At(s + 1));
          g.Store<u16>(here + stride, work.At(s + 2));
          g.Store<u16>(here + 2 * stride, apex);
          for (u32 k = 2; k + 1 < n; ++k) {
            const u32 behind = u32{indices.data()} + u32{indices.used()} * stride;
            g.Store<u16>(behind, work.At(s + k));
            g.Store<u16>(behind + stride, work.At(s + k + 1));
            g.Store<u16>(behind + 2 * stride, apex);
            indices.used() += 3;
          }
          indices.current() = here + 3 * stride;
          ++t;
        }
      }
      if (reject) {
        // The last input triangle takes the slot and the last appended one its place, so
        // that the appended triangles stay behind the input ones; the slot is tested again.
        copy_triangle(indices.current(), triangle(last));
        // With count = 3, one appended triangle and slot 1 rejected, triangle 2 moves to slot 1,
        // triangle 3 to slot 2, and count becomes 2. With nothing appended, this copies the last
        // triangle onto itself.
        copy_triangle(triangle(last), u32{indices.data()} + (u32{indices.used()} - 3) * stride);
        indices.used() -= 3;
        count -= 1;
        last -= 1;
        // Vertices made before the polygon was clipped away are taken back, along with one record
        // for each. A triangle rejected by its codes alone has made none, so dropped is 0.
        const u32 dropped = u32{camera.used()} - saved;
        camera.used() = saved;
        screen.used() = saved;
        if (records) {
          const Cluster r = g[records];
          r.used() -= dropped;
          r.current() -= dropped * u32{r.stride()};
        }
      }
    }
    locals.Release();
    // The list now holds input and appended triangles without gaps, so its length gives the new
    // triangle count.
    instance.primitive_count() = u32{indices.used()} / 3;
    instance.vertex_count() = u32{camera.used()};
  }
  NodePassOn(g, node, instance.primitive_count() == 0 ? 1 : 0, kRunParameters);
  return 1;
}

}  // namespace

u32 ClipNodeDefinition() {
  return kVertexClipDefinition;
}

u32 ClipNodeBody(Env& g, Guest<PipelineNode> node, u32 /*parameters*/) {
  // Must come before the routine runs, because ProjectClipped reads these values for each vertex
  // it places.
  ProjectionGlobalsRefresh(g, g.Load<u32>(kCurrentCamera), 10);
  const Guest<Packet> packet = PacketTakePending(g);
  const GuestFn<u32(u32, u32)> routine{
      g.Load<u32>(kClipRoutines + (CurrentCameraPerspective(g) ? 4 : 0))};
  return g.Call(routine, node.address, packet.address);
}

u32 ClipTrianglesParallel(Env& g, Guest<PipelineNode> node, Guest<Packet> packet) {
  return ClipTriangles(g, node, packet, false);
}

u32 ClipTrianglesPerspective(Env& g, Guest<PipelineNode> node, Guest<Packet> packet) {
  return ClipTriangles(g, node, packet, true);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ClipNodeDefinition),
    QV_SYMBOL_ROW(Cdecl, game::ClipNodeBody),
    QV_SYMBOL_ROW(Cdecl, game::ClipTrianglesParallel),
    QV_SYMBOL_ROW(Cdecl, game::ClipTrianglesPerspective),
};

}  // namespace
}  // namespace qv::game
