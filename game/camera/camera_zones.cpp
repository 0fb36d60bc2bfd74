/*
 * Maintains a camera controller's zones as a doubly linked list in guest memory, with new zones at
 * the head. Adding copies a description into an engine allocation and takes over its spot list by
 * pointer, so a zone owns its spots from then on and removal frees them with it. Adding and
 * removing keep first_zone, the links and zone_count in step, and ids are chosen by walking that
 * same list.
 */
#include "game/camera/camera_zones.h"

#include "engine/worlds/memory_functions.h"
#include "game/camera/camera_state.h"
#include "game/common/guest_text.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

CameraZone Zone(Env& g, u32 zone) {
  return g[Guest<CameraZone>{zone}];
}

bool IsTaken(Env& g, Guest<CameraController> self, u32 id) {
  for (u32 z = g[self].first_zone(); z != 0; z = Zone(g, z).next()) {
    if (Zone(g, z).id() == id) return true;
  }
  return false;
}

}  // namespace

u32 AddCameraZone(Env& g, Guest<CameraController> self, u32 desc) {
  const u32 zone = g.Call(EngineMemory(g).allocate(), u32{CameraZone::kSize});
  if (zone == 0) return 0;
  GuestMemcpy(g, zone, desc, CameraZone::kSize);
  const CameraZone d = Zone(g, desc);
  const CameraZone z = Zone(g, zone);
  // Chosen before the zone is linked, so its copied id cannot count as taken. An id of 0x8FFFFFF
  // is replaced, one of 0x9000000 or more is kept without looking for a duplicate.
  z.id() = d.id() < kFirstZoneId ? CameraZoneNewId(g, self) : u32{d.id()};
  z.first_spot() = 0;
  if (d.first_spot() != 0 && d.spot_count() != 0) z.first_spot() = u32{d.first_spot()};
  const CameraController c = g[self];
  const u32 first = c.first_zone();
  z.next() = first;
  z.previous() = 0;
  if (first != 0) Zone(g, first).previous() = zone;
  c.first_zone() = zone;
  c.zone_count() += 1;
  return z.id();
}

u32 CameraZoneNewId(Env& g, Guest<CameraController> self) {
  const u32 first = g[self].first_zone();
  if (first == 0) return kFirstZoneId;
  u32 largest = kFirstZoneId - 1;
  for (u32 z = first; z != 0; z = Zone(g, z).next()) {
    if (Zone(g, z).id() > largest) largest = Zone(g, z).id();
  }
  // Gaps are not reused while there is room above: with 0x9000000 and 0x9000002 listed the answer
  // is 0x9000003. Only a largest id at or past the end starts the search from the bottom.
  if (largest + 1 <= kLastZoneId) return largest + 1;
  for (u32 id = kFirstZoneId; id <= kLastZoneId; ++id) {
    if (!IsTaken(g, self, id)) return id;
  }
  return 0;
}

void ReleaseZoneSpots(Env& g, u32 zone) {
  const CameraZone z = Zone(g, zone);
  const u32 count = z.spot_count();
  for (u32 i = 0; i < count; ++i) {
    const u32 spot = z.first_spot();
    if (spot == 0) break;
    // The next link is read before the spot holding it is freed.
    z.first_spot() = u32{g[Guest<CameraSpot>{spot}].next()};
    g.Call(EngineMemory(g).free(), spot);
  }
}

u32 RemoveCameraZone(Env& g, Guest<CameraController> self, u32 id) {
  const CameraController c = g[self];
  if (id < kFirstZoneId || id > kLastZoneId || c.first_zone() == 0) return 0;
  for (u32 zone = c.first_zone(); zone != 0; zone = Zone(g, zone).next()) {
    const CameraZone z = Zone(g, zone);
    // The match returns after freeing, so the loop never reads next from a freed zone.
    if (z.id() != id) continue;
    const u32 next = z.next();
    const u32 previous = z.previous();
    if (previous == 0) {
      c.first_zone() = next;
      if (next != 0) Zone(g, next).previous() = 0;
    } else {
      Zone(g, previous).next() = next;
      if (next != 0) Zone(g, next).previous() = previous;
    }
    ReleaseZoneSpots(g, zone);
    g.Call(EngineMemory(g).free(), zone);
    c.zone_count() -= 1;
    return 1;
  }
  return 0;
}

u32 RemoveAllCameraZones(Env& g, Guest<CameraController> self) {
  const CameraController c = g[self];
  while (c.first_zone() != 0) {
    const u32 zone = c.first_zone();
    // The head moves on first, because the zone's link is gone once it is freed.
    c.first_zone() = u32{Zone(g, zone).next()};
    ReleaseZoneSpots(g, zone);
    g.Call(EngineMemory(g).free(), zone);
  }
  c.zone_count() = 0;
  c.first_zone() = 0;
  return 1;
}

u32 CameraZoneListReset(Env& g, Guest<CameraController> self) {
  const CameraController c = g[self];
  c.zone_count() = 0;
  c.first_zone() = 0;
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::AddCameraZone),
    QV_SYMBOL_ROW(Thiscall, game::CameraZoneNewId),
    QV_SYMBOL_ROW(Thiscall, game::RemoveCameraZone),
    QV_SYMBOL_ROW(Thiscall, game::RemoveAllCameraZones),
    QV_SYMBOL_ROW(Thiscall, game::CameraZoneListReset),
};

}  // namespace
}  // namespace qv::game
