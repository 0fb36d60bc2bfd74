/*
 * Ties a camera to a world and keeps the list of that world's leaf sectors in view. Construction
 * saves the camera's begin-update, end-update and sync functions and installs wrappers; the sync
 * wrapper runs the saved sync, then rebuilds the list by walking the world's plane tree. The
 * sector and model walks read the list as the last rebuild left it. The visible-model walk stamps
 * what it hands over, and CameraForNextModels serves models without that stamp, so it relies on
 * that walk having run.
 */
#include "engine/worlds/camera_worlds.h"

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "engine/worlds/world_membership.h"
#include "engine/worlds/worlds.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kBeginUpdate = sym::game::CameraWorldBeginUpdate.address;
constexpr u32 kEndUpdate = sym::game::CameraWorldEndUpdate.address;
constexpr u32 kSync = sym::game::CameraWorldSync.address;
constexpr u32 kModelWorldLinkOffset = 32;
constexpr u32 kNearToFarFlag = 1;

Camera CameraAt(const Env& g, u32 camera) {
  return g[Guest<Camera>{camera}];
}

// Advances the global stamp. The cast keeps it at 16 bits, so 65535 is followed by 0.
u16 NextRenderStamp(Env& g) {
  const u16 stamp = static_cast<u16>(g.Load<u16>(kEngineRenderStamp) + 1);
  g.Store<u16>(kEngineRenderStamp, stamp);
  return stamp;
}

// Frees nothing: an array still held has to be freed first, or its address is lost.
void ClearList(const CameraWorldData& d) {
  d.sectors() = 0;
  d.capacity() = 0;
  d.count() = 0;
}

// The array grown by `entries`: reallocated when it exists and the hook does, else made anew
// with the entries so far carried over.
bool Grow(Env& g, const CameraWorldData& d, u32 entries) {
  const MemoryFunctions memory = EngineMemory(g);
  // Worked out in 64 bits so that a size past 32 bits is noticed and ends as out of memory.
  // Capacity 50 with 50 more entries gives 4 * 100 = 400 bytes.
  const u64 wanted = 4 * (u64{static_cast<u32>(s32{d.capacity()})} + entries);
  const u32 bytes = static_cast<u32>(wanted);
  const u32 array = d.sectors();
  u32 grown = 0;
  if (wanted <= 0xFFFFFFFFu) {
    if (array != 0 && memory.reallocate().Get().address != 0) {
      grown = g.Call(memory.reallocate(), array, bytes);
    } else {
      grown = g.Call(memory.allocate(), bytes);
      if (grown != 0 && array != 0) {
        CopyGuest(g, grown, array, 4 * static_cast<u32>(s32{d.count()}));
        g.Call(memory.free(), array);
      }
    }
  }
  if (grown == 0) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {bytes});
    return false;
  }
  d.sectors() = grown;
  d.capacity() = s32{d.capacity()} + static_cast<s32>(entries);
  return true;
}

// Whether the box lies on the inner side of every frustum plane, tested at the corner the
// plane's selectors pick.
bool BoxInView(const Env& g, const Camera& c, Guest<Box> box) {
  const Box b = g[box];
  const Vec3 hi = g[b.maximum()];
  const Vec3 lo = g[b.minimum()];
  for (u32 i = 0; i < kCameraPlaneCount; ++i) {
    const FrustumPlane p = g[Guest<FrustumPlane>{c.planes().address + FrustumPlane::kSize * i}];
    const Vec3 n = g[p.normal()];
    // A zero selector takes the maximum, any other the minimum. With normal (1, 0, 0), distance 2
    // and nonzero selectors, a box starting at x = 2 gives 0 and stays; one starting at x = 3
    // gives 1 and is out.
    const f32 x = p.positive()[0] == 0 ? f32{hi.x()} : f32{lo.x()};
    const f32 y = p.positive()[1] == 0 ? f32{hi.y()} : f32{lo.y()};
    const f32 z = p.positive()[2] == 0 ? f32{hi.z()} : f32{lo.z()};
    const f32 dot = n.x() * x + n.y() * y + n.z() * z;
    if (dot - f32{p.distance()} > 0.0f) return false;
  }
  return true;
}

}  // namespace

u32 CameraSetWorldParameter(Env& g, u32 world, u32 camera) {
  const Guest<Frame> frame = CameraAt(g, camera).frame();
  if (frame) FrameMarkDirty(g, frame);
  CameraWorld(g, camera).world() = world;
  return world;
}

// Also detaches the camera from its world, so a second call returns 0.
u32 CameraFreeVisibleSectors(Env& g, u32 world, u32 camera) {
  const CameraWorldData d = CameraWorld(g, camera);
  if (d.world() == 0) return 0;
  if (d.sectors() != 0) g.Call(EngineMemory(g).free(), u32{d.sectors()});
  ClearList(d);
  d.world() = 0;
  return world;
}

u32 CameraGetWorld(Env& g, u32 camera) {
  return CameraWorld(g, camera).world();
}

// Walks the tree without recursion: a plane met by the view box enters one child and stacks the
// other, and a leaf is tested against the frustum. The array is reused from index 0, so its
// capacity never shrinks here.
u32 CameraUpdateVisibleSectors(Env& g, u32 world, u32 camera) {
  const Camera c = CameraAt(g, camera);
  const CameraWorldData d = CameraWorld(g, camera);
  const Vec3 eye = g[MatrixRow(FrameGetWorldMatrix(g, c.frame()), 3)];
  const f32 position[3] = {eye.x(), eye.y(), eye.z()};
  const Box view = g[c.box()];
  const f32 high[3] = {g[view.maximum()].x(), g[view.maximum()].y(), g[view.maximum()].z()};
  const f32 low[3] = {g[view.minimum()].x(), g[view.minimum()].y(), g[view.minimum()].z()};
  const bool far_to_near = WorldAt(g, world).sector_order() == kFarToNear;
  u32 stack[kSectorStackDepth];
  u32 depth = 0;
  s32 count = 0;
  u32 node = WorldAt(g, d.world()).root();
  while (node != 0) {
    if (!IsWorldSector(g, node)) {
      const PlaneSector p = PlaneAt(g, node);
      // Types 0, 4 and 8 give axes 0, 1 and 2.
      const u32 a = static_cast<u32>(s32{p.type()}) / 4 % 3;
      // A box at or past the left child's extent can't overlap that child, so only the right one
      // is followed. The next test mirrors this.
      if (low[a] >= f32{p.left_extent()}) {
        node = p.right();
      } else if (high[a] <= f32{p.right_extent()}) {
        node = p.left();
      } else {
        // An eye exactly on the plane makes the left child the near one: with plane and eye both
        // at 2, near to far enters left and stacks right, while far to near does the opposite.
        const bool right_near = position[a] > f32{p.value()};
        const u32 near_child = right_near ? p.right() : p.left();
        const u32 far_child = right_near ? p.left() : p.right();
        if (depth < kSectorStackDepth) stack[depth++] = far_to_near ? near_child : far_child;
        node = far_to_near ? far_child : near_child;
      }
      continue;
    }
    if (BoxInView(g, c, SectorAt(g, node).space_box())) {
      // When growth fails the walk ends early, and the count stored below covers just the sectors
      // written so far.
      if (count == s32{d.capacity()} && !Grow(g, d, kVisibleSectorsGrowth)) break;
      g.Store<u32>(d.sectors() + 4 * static_cast<u32>(count), node);
      ++count;
    }
    node = depth != 0 ? stack[--depth] : 0;
  }
  d.count() = count;
  return world;
}

u32 CameraWorldSync(Env& g, u32 camera) {
  const CameraWorldData d = CameraWorld(g, camera);
  // The saved sync goes first; if it fails, the old list stays as it was.
  if (g.Call(d.saved_sync(), camera) == 0) return 0;
  const u32 world = d.world();
  if (world == 0) return camera;
  CameraUpdateVisibleSectors(g, world, camera);
  const u32 hook = g.Load<u32>(kDeviceVisibilityHook);
  if (hook != 0) {
    // The last argument is 1 for order 1 alone; order 0 also walks near to far, yet passes 0.
    g.Call(GuestFn<u32(u32, u32, u32)>{hook}, 0u, 0u,
           WorldAt(g, world).sector_order() == kNearToFarFlag ? 1u : 0u);
  }
  return camera;
}

// Returns the saved function instead of calling it, once the stamp has advanced and this camera's
// world is current.
GuestFn<u32(u32)> CameraWorldBeginUpdate(Env& g, u32 camera) {
  const CameraWorldData d = CameraWorld(g, camera);
  NextRenderStamp(g);
  g.Store<u32>(kCurrentWorld, d.world());
  return GuestFn<u32(u32)>{d.saved_begin_update()};
}

GuestFn<u32(u32)> CameraWorldEndUpdate(Env& g, u32 camera) {
  g.Store<u32>(kCurrentWorld, 0);
  return GuestFn<u32(u32)>{CameraWorld(g, camera).saved_end_update()};
}

u32 CameraForAllVisibleSectors(Env& g, u32 camera, GuestFn<u32(u32, u32)> callback, u32 data) {
  const CameraWorldData d = CameraWorld(g, camera);
  for (s32 i = 0; i < s32{d.count()}; ++i) {
    if (g.Call(callback, g.Load<u32>(d.sectors() + 4 * static_cast<u32>(i)), data) == 0) break;
  }
  return camera;
}

u32 CameraForAllVisibleModels(Env& g, u32 camera, u32 data) {
  const CameraWorldData d = CameraWorld(g, camera);
  if (d.world() == 0) return camera;
  const u16 stamp = NextRenderStamp(g);
  const Camera c = CameraAt(g, camera);
  c.world_stamp() = stamp;
  StackLocal cursor(g, ListLink::kSize);
  const auto visit = [&](u32 node) {
    const u32 part = g[Guest<SectorTie>{node}].object();
    if (part == 0) return true;
    const u32 model = g[Guest<ModelPart>{part}].model();
    // A part tied without a model has nobody to hand over.
    if (model == 0) return true;
    const Model m = g[Guest<Model>{model}];
    if (m.stamp() == stamp) return true;
    const Guest<Sphere> sphere{ModelPartGetWorldSphere(g, part)};
    if (CameraTestSphere(g, Guest<Camera>{camera}, sphere) == kSphereOutside) return true;
    // Stamped only after a part passes the sphere test, so a model with one part outside can still
    // be handed over through another part.
    m.stamp() = stamp;
    return g.Call(m.callback(), model, data) != 0;
  };
  for (s32 i = 0; i < s32{d.count()}; ++i) {
    const WorldSector s = SectorAt(g, g.Load<u32>(d.sectors() + 4 * static_cast<u32>(i)));
    if (!WalkWithCursor(g, s.first_parts().address, cursor.Address(), visit) ||
        !WalkWithCursor(g, s.second_parts().address, cursor.Address(), visit)) {
      break;
    }
  }
  cursor.Release();
  return camera;
}

// Resumes round the world's model list where the last call stopped. Each node uses up a step,
// including the list head and the models skipped for carrying the camera's stamp.
u32 CameraForNextModels(Env& g, u32 camera, u32 steps, u32 data) {
  const u32 world = CameraWorld(g, camera).world();
  if (world == 0) return camera;
  const World w = WorldAt(g, world);
  const u16 stamp = CameraAt(g, camera).world_stamp();
  u32 k = steps < u32{w.model_count()} ? steps : u32{w.model_count()};
  u32 node = w.model_cursor();
  const u32 head = w.models().address;
  while (k > 0) {
    --k;
    // Read before the callback, which may unlink the model.
    const u32 next = g[Guest<ListLink>{node}].next();
    if (node != head) {
      const u32 model = node - kModelWorldLinkOffset;
      const Model m = g[Guest<Model>{model}];
      if (m.stamp() != stamp) {
        // Stored before the callback: if that returns 0, the cursor stays here and the next call
        // begins with this same model.
        w.model_cursor() = node;
        if (g.Call(m.callback(), model, data) == 0) return camera;
      }
    }
    node = next;
  }
  w.model_cursor() = node;
  return camera;
}

u32 VisibleSectorsFree(Env& g, u32 record) {
  const CameraWorldData d = g[Guest<CameraWorldData>{record}];
  if (d.sectors() != 0) g.Call(EngineMemory(g).free(), u32{d.sectors()});
  ClearList(d);
  return 1;
}

u32 VisibleSectorsGrow(Env& g, u32 record, u32 entries) {
  return Grow(g, g[Guest<CameraWorldData>{record}], entries) ? 1 : 0;
}

u32 CameraWorldDataConstruct(Env& g, u32 camera, u32 offset, u32 /*size*/) {
  const CameraWorldData d = g[Guest<CameraWorldData>{camera + offset}];
  const Camera c = CameraAt(g, camera);
  ClearList(d);
  d.world() = 0;
  // Saved before the wrappers go in; in the other order the sync wrapper would call itself.
  d.saved_begin_update() = c.begin_update().Get().address;
  d.saved_end_update() = c.end_update().Get().address;
  d.saved_sync() = c.sync().Get();
  c.begin_update() = GuestFn<u32(u32)>{kBeginUpdate};
  c.end_update() = GuestFn<u32(u32)>{kEndUpdate};
  c.sync() = GuestFn<u32(u32)>{kSync};
  return camera;
}

// Puts back the functions saved at construction, so the camera stops calling wrappers that need
// this record.
u32 CameraWorldDataDestruct(Env& g, u32 camera, u32 offset, u32 /*size*/) {
  const CameraWorldData d = g[Guest<CameraWorldData>{camera + offset}];
  const Camera c = CameraAt(g, camera);
  if (d.sectors() != 0) g.Call(EngineMemory(g).free(), u32{d.sectors()});
  ClearList(d);
  c.begin_update() = GuestFn<u32(u32)>{d.saved_begin_update()};
  c.end_update() = GuestFn<u32(u32)>{d.saved_end_update()};
  c.sync() = d.saved_sync().Get();
  return camera;
}

// Copies the world but not the list, so two cameras never share one array. A source without a
// world leaves the destination's world as it is.
u32 CameraWorldDataCopy(Env& g, u32 destination, u32 source, u32 offset, u32 /*size*/) {
  const CameraWorldData to = g[Guest<CameraWorldData>{destination + offset}];
  const CameraWorldData from = g[Guest<CameraWorldData>{source + offset}];
  ClearList(to);
  if (from.world() != 0) {
    const Guest<Frame> frame = CameraAt(g, destination).frame();
    if (frame) FrameMarkDirty(g, frame);
    to.world() = u32{from.world()};
  }
  return destination;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CameraSetWorldParameter),
    QV_SYMBOL_ROW(Cdecl, game::CameraFreeVisibleSectors),
    QV_SYMBOL_ROW(Cdecl, game::CameraGetWorld),
    QV_SYMBOL_ROW(Cdecl, game::CameraUpdateVisibleSectors),
    QV_SYMBOL_ROW(Cdecl, game::CameraWorldSync),
    QV_SYMBOL_ROW(Forward, game::CameraWorldBeginUpdate),
    QV_SYMBOL_ROW(Forward, game::CameraWorldEndUpdate),
    QV_SYMBOL_ROW(Cdecl, game::CameraForAllVisibleSectors),
    QV_SYMBOL_ROW(Cdecl, game::CameraForAllVisibleModels),
    QV_SYMBOL_ROW(Cdecl, game::CameraForNextModels),
    QV_SYMBOL_ROW(Cdecl, game::VisibleSectorsFree),
    QV_SYMBOL_ROW(Cdecl, game::VisibleSectorsGrow),
    QV_SYMBOL_ROW(Cdecl, game::CameraWorldDataConstruct),
    QV_SYMBOL_ROW(Cdecl, game::CameraWorldDataDestruct),
    QV_SYMBOL_ROW(Cdecl, game::CameraWorldDataCopy),
};

}  // namespace
}  // namespace qv::game
