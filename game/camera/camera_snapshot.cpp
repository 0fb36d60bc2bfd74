/*
 * Saves the camera's view and a deep copy of the controller's zones, and later puts them back.
 * Saving clears the old snapshot, stores angles, look point, offsets and selection, then copies
 * each zone with its spots into a list the snapshot owns. Restoring builds a settings block from
 * those values, configures the camera, and replaces the live zones with fresh copies. The snapshot
 * keeps its own zones and stays valid after a restore, until it is cleared or saved anew. Zones
 * and spots come from the engine's allocator and have to go back to it.
 */
#include "game/camera/camera_snapshot.h"

#include "engine/transforms/cameras.h"
#include "engine/worlds/memory_functions.h"
#include "game/camera/camera_state.h"
#include "game/camera/camera_track.h"
#include "game/camera/camera_zones.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

constexpr s32 kModeFree = 0;
constexpr s32 kModeFollow = 1;
constexpr s32 kModeOrbitMove = 3;
// The mode dispatch runs CameraModeZoom for this value.
constexpr s32 kModeOrbitTurn = 4;
constexpr s32 kNoSaved = -1;
constexpr u32 kStayHold = 10000;

CameraZone Zone(Env& g, u32 zone) {
  return g[Guest<CameraZone>{zone}];
}

CameraSpot Spot(Env& g, u32 spot) {
  return g[Guest<CameraSpot>{spot}];
}

void FreeSpotList(Env& g, u32 spot) {
  while (spot != 0) {
    // Read before the spot is freed, since the link lies inside it.
    const u32 next = Spot(g, spot).next();
    g.Call(EngineMemory(g).free(), spot);
    spot = next;
  }
}

// Each copy goes to the head, so the copy's list runs backwards. False, with nothing left
// behind, when a copy cannot be had.
bool CopySpots(Env& g, u32 source, u32 copy) {
  const CameraZone z = Zone(g, copy);
  // The copied bytes still point at the source's spots. Without this reset a failed first
  // allocation would free the source's list.
  z.first_spot() = 0;
  for (u32 spot = Zone(g, source).first_spot(); spot != 0; spot = Spot(g, spot).next()) {
    const u32 fresh = g.Call(EngineMemory(g).allocate(), u32{CameraSpot::kSize});
    if (fresh == 0) {
      FreeSpotList(g, z.first_spot());
      z.first_spot() = 0;
      return false;
    }
    GuestMemcpy(g, fresh, spot, CameraSpot::kSize);
    const u32 head = z.first_spot();
    Spot(g, fresh).next() = head;
    Spot(g, fresh).previous() = 0;
    if (head != 0) Spot(g, head).previous() = fresh;
    z.first_spot() = fresh;
  }
  return true;
}

// A zone copy with all its spots, or 0 with nothing left behind.
u32 CopyZone(Env& g, u32 zone) {
  const u32 copy = g.Call(EngineMemory(g).allocate(), u32{CameraZone::kSize});
  if (copy == 0) return 0;
  // The copy still carries the source's next and previous links; the caller must relink it before
  // walking a list through it.
  GuestMemcpy(g, copy, zone, CameraZone::kSize);
  if (!CopySpots(g, zone, copy)) {
    g.Call(EngineMemory(g).free(), copy);
    return 0;
  }
  return copy;
}

bool IsLive(Env& g, const CameraController& c, u32 id) {
  for (u32 z = c.first_zone(); z != 0; z = Zone(g, z).next()) {
    if (Zone(g, z).id() == id) return true;
  }
  return false;
}

void FreeZone(Env& g, u32 zone) {
  ReleaseZoneSpots(g, zone);
  g.Call(EngineMemory(g).free(), zone);
}

// A sequence that ran has removed its live zone; unless it stays or is flagged, it is not
// brought back.
void DropFinishedSequences(Env& g, const CameraController& c) {
  // Walks the saved list and unlinks each finished zone. It has to run while the live zones are
  // still listed, because a missing id is what marks a sequence as finished.
  u32 zone = c.snapshot_first();
  while (zone != 0) {
    const CameraZone z = Zone(g, zone);
    const u32 next = z.next();
    if (z.kind() == kSpotZoneKind && z.fade() < kStayHold && z.option() == 0 &&
        !IsLive(g, c, z.id())) {
      const u32 previous = z.previous();
      if (previous == 0) {
        c.snapshot_first() = next;
      } else {
        Zone(g, previous).next() = next;
      }
      if (next != 0) Zone(g, next).previous() = previous;
      FreeZone(g, zone);
    }
    zone = next;
  }
}

}  // namespace

u32 CameraSaveSnapshot(Env& g, Guest<CameraController> self) {
  const CameraController c = g[self];
  c.save_snapshot() = 0;
  const s32 mode = g.Call(sym::game::CameraGetMode, self.address);
  // A free camera that is busy with an approach or a sequence is not saved. The flag records that
  // a save is wanted, and an earlier snapshot stays untouched.
  if (mode == kModeFree && (c.approach_zone() != 0 || c.sequence_zone() != 0)) {
    c.save_snapshot() = 1;
    return 0;
  }
  g.Call(sym::game::CameraClearSnapshot, self.address);
  const GuestFrame locals(g, self.address, CameraFrame::kSize);
  const u32 local = locals.Local(CameraFrame::kSize + 4, CameraFrame::kSize);
  g.Call(sym::game::CameraGetFrame, self.address, local);
  const CameraFrame f = g[Guest<CameraFrame>{local}];
  c.snapshot_angles()[0] = f32{f.yaw()};
  c.snapshot_angles()[1] = f32{f.pitch()};
  c.snapshot_angles()[2] = f32{f.distance()};
  c.snapshot_selection() = static_cast<s32>(g.Call(sym::game::CameraGetSelectionWord));
  c.snapshot_mode() = mode;
  c.snapshot_look_at()[0] = f32{f.look_x()};
  c.snapshot_look_at()[1] = f32{f.look_y()};
  c.snapshot_look_at()[2] = f32{f.look_z()};
  const Camera camera = g[Guest<Camera>{c.camera()}];
  c.snapshot_view_offset()[0] = f32{camera.offset_x()};
  c.snapshot_view_offset()[1] = f32{camera.offset_y()};
  c.snapshot_option() = g.Call(sym::game::CameraStateGetOptionByte);
  // A camera in motion is saved as if it had arrived. The goal frame overwrites the same local
  // that f reads, so the angles are the goal's, and the mode becomes follow.
  if (mode == kModeOrbitMove || mode == kModeOrbitTurn) {
    g.Call(sym::game::CameraStateGetGoalFrame, local);
    c.snapshot_angles()[0] = f32{f.yaw()};
    c.snapshot_angles()[1] = f32{f.pitch()};
    c.snapshot_angles()[2] = f32{f.distance()};
    c.snapshot_mode() = kModeFollow;
  }
  c.snapshot_count() = u32{c.zone_count()};
  u32 kept = 0;
  for (u32 zone = c.first_zone(); zone != 0; zone = Zone(g, zone).next()) {
    const u32 copy = CopyZone(g, zone);
    if (copy == 0) {
      // When memory runs out, the zones copied so far are kept and counted, and the snapshot is
      // still marked valid.
      c.snapshot_count() = kept;
      break;
    }
    // Adding at the head reverses the order: live zones A, B, C are saved as C, B, A.
    const u32 head = c.snapshot_first();
    Zone(g, copy).next() = head;
    Zone(g, copy).previous() = 0;
    if (head != 0) Zone(g, head).previous() = copy;
    c.snapshot_first() = copy;
    ++kept;
  }
  c.snapshot_valid() = 1;
  return 1;
}

void CameraClearSnapshot(Env& g, Guest<CameraController> self) {
  const CameraController c = g[self];
  while (c.snapshot_first() != 0) {
    const u32 zone = c.snapshot_first();
    // The head moves on before the zone is freed, so the list does not point at released memory.
    c.snapshot_first() = u32{Zone(g, zone).next()};
    FreeZone(g, zone);
  }
  // -1 stands for nothing saved, since 0 is a real mode.
  c.snapshot_mode() = kNoSaved;
  c.snapshot_selection() = kNoSaved;
  for (u32 i = 0; i < 3; ++i) {
    c.snapshot_angles()[i] = 0.0f;
    c.snapshot_look_at()[i] = 0.0f;
  }
  c.snapshot_first() = 0;
  c.snapshot_count() = 0;
  c.snapshot_view_offset()[0] = 0.0f;
  c.snapshot_view_offset()[1] = 0.0f;
  c.snapshot_valid() = 0;
}

void CameraSceneTeardown(Env& g, Guest<CameraController> self) {
  g.Call(sym::game::CameraStateDestroy);
  g.Call(sym::game::RemoveAllCameraZones, self.address);
  g.Call(sym::game::CameraClearSnapshot, self.address);
}

u32 CameraRestoreSnapshot(Env& g, Guest<CameraController> self) {
  const CameraController c = g[self];
  if (c.snapshot_valid() == 0) return 0;
  const GuestFrame locals(g, self.address, CameraSettings::kSize + CameraZone::kSize);
  const CameraSettings s =
      g[Guest<CameraSettings>{locals.Local(CameraSettings::kSize + 4, CameraSettings::kSize)}];
  const u32 copy = locals.Local(CameraSettings::kSize + CameraZone::kSize + 4, CameraZone::kSize);
  s.mode() = s32{c.snapshot_mode()};
  s.orbit() = g.Call(sym::game::CameraGetTarget, self.address);
  g.Call(sym::game::CameraGetLens, self.address, s.lens().address);
  g.Call(sym::game::CameraGetFrame, self.address, s.frame().address);
  // Copied before the saved angles go in, so the goal holds the camera's present frame while the
  // frame holds the saved one.
  GuestMemcpy(g, s.goal().address, s.frame().address, CameraFrame::kSize);
  const CameraFrame f = g[s.frame()];
  f.yaw() = f32{c.snapshot_angles()[0]};
  f.pitch() = f32{c.snapshot_angles()[1]};
  f.distance() = f32{c.snapshot_angles()[2]};
  const Camera camera = g[Guest<Camera>{c.camera()}];
  const f32 offset_x = c.snapshot_view_offset()[0];
  const f32 offset_y = c.snapshot_view_offset()[1];
  if (f32{camera.offset_x()} != offset_x || f32{camera.offset_y()} != offset_y) {
    g.Call(sym::game::CameraStateSetViewOffset, offset_x, offset_y);
    // The lens was read before the offset changed, so the settings need the new offset too;
    // otherwise the configure call would be given the old one.
    const CameraLens lens = g[s.lens()];
    lens.view_offset_x() = offset_x;
    lens.view_offset_y() = offset_y;
  }
  c.sequence_active() = 0;
  c.sequence_zone() = 0;
  c.approach_zone() = 0;
  // A following camera looks at where the current actor stands now; the saved look point serves
  // the other modes.
  if (c.snapshot_mode() == kModeFollow) {
    const ActorRecord t = g[CurrentActor(g)];
    f.look_x() = f32{t.position()[0]};
    f.look_y() = f32{t.position()[1]};
    f.look_z() = f32{t.position()[2]};
  } else {
    for (u32 i = 0; i < 3; ++i) {
      const f32 v = c.snapshot_look_at()[i];
      g.Store<f32>(f.Address() + CameraFrame::kLookAt + 4 * i, v);
      // Both test points get the same value, so the jump to the saved view does not appear as
      // movement between them.
      c.test_point()[i] = v;
      c.previous_test_point()[i] = v;
    }
    const u8 option = c.snapshot_option();
    if (option != 0) g.Call(sym::game::ApplyFlagGroupB, self.address, u32{option}, 0);
  }
  g.Call(sym::game::CameraConfigure, s.Address());
  g.Call(sym::game::SetSelectionWord, static_cast<u32>(s32{c.snapshot_selection()}));
  // Must come before the live zones are removed. Afterwards no id would be found, and sequences
  // that had not yet run would be dropped as well.
  DropFinishedSequences(g, c);
  g.Call(sym::game::RemoveAllCameraZones, self.address);
  for (u32 zone = c.snapshot_first(); zone != 0; zone = Zone(g, zone).next()) {
    const CameraZone x = Zone(g, zone);
    // Zones count as started again only if they also have something to do on leaving. With started
    // 1 and on_leave 0 the result is 0, so the zone can start anew. The change is made in the
    // snapshot itself.
    x.started() = x.started() != 0 && x.on_leave() != 0 ? 1u : 0u;
    GuestMemcpy(g, copy, zone, CameraZone::kSize);
    // The second copy turns the spots round again: 1, 2, 3 was saved as 3, 2, 1 and comes back as
    // 1, 2, 3.
    if (!CopySpots(g, zone, copy)) break;
    if (g.Call(sym::game::AddCameraZone, self.address, copy) == 0) {
      // A refused zone leaves its new spots with this function, which frees them. The zone itself
      // is a local and needs no freeing. Zones after it are not restored, yet the call still
      // returns 1.
      FreeSpotList(g, Zone(g, copy).first_spot());
      break;
    }
  }
  c.arrived() = 1;
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::CameraSaveSnapshot),
    QV_SYMBOL_ROW(Thiscall, game::CameraClearSnapshot),
    QV_SYMBOL_ROW(Thiscall, game::CameraSceneTeardown),
    QV_SYMBOL_ROW(Thiscall, game::CameraRestoreSnapshot),
};

}  // namespace
}  // namespace qv::game
