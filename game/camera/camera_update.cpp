/*
 * Runs the controller's frame in a fixed order: tracking, release of a hold, zones, an active
 * sequence, then work that depends on the mode, the mode dispatch and a requested snapshot. The
 * path matrix is written to the camera state before the dispatch, and the snapshot follows it.
 */
#include "game/camera/camera_update.h"

#include "game/camera/camera_state.h"
#include "game/commands/child_list_owner.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

constexpr s32 kModeFree = 0;
constexpr s32 kModeFollow = 1;
constexpr s32 kModePath = 2;
constexpr s32 kModeShake = 5;
constexpr u32 kMatrixBytes = 64;

}  // namespace

void CameraControllerUpdate(Env& g, Guest<CameraController> self) {
  const CameraController c = g[self];
  g.Call(sym::game::CameraTrackStep, self.address);
  if (c.hold() != 0) {
    const s32 mode = g.Call(sym::game::CameraGetMode, self.address);
    // In mode 0 a running sequence or approach keeps the hold for a later frame; modes 1 and 5
    // release it regardless.
    const bool idle = mode == kModeFree && c.sequence_active() == 0 && c.approach_active() == 0;
    if (mode == kModeFollow || idle || mode == kModeShake) {
      g.Call(sym::game::SetFlagGroup, CurrentActor(g).address, 0u, 0u);
      c.hold() = 0;
    }
  }
  g.Call(sym::game::CameraZonesUpdate, self.address);
  if (c.sequence_active() != 0) g.Call(sym::game::CameraSequenceUpdate, self.address);
  // Asked again so that the branches below use the mode as it stands after the zone and sequence
  // calls.
  const s32 mode = g.Call(sym::game::CameraGetMode, self.address);
  const WorldRoot root = g[CurrentWorldRoot(g)];
  if (mode != kModeFollow && mode != kModeFree) {
    const u32 cell = g.Call(sym::game::CameraFrameDeltaCell);
    if (cell != 0) {
      // Held as u32, so the step is an unsigned count before it becomes a float.
      const u32 step = root.time() - root.previous_time();
      g.Store<f32>(cell, static_cast<f32>(step));
    }
  }
  if (mode == kModePath) {
    const u32 list = root.path_list().Get().address;
    const u32 record = g.Call(sym::game::CameraStatePathRecord);
    if (list != 0 && record != 0) {
      const CameraState s = g[Guest<CameraState>{record}];
      const GuestFrame frame(g, self.address, kMatrixBytes);
      const u32 local = frame.Local(kMatrixBytes + 4, kMatrixBytes);
      // The matrix goes to a local first, so a zero result leaves the camera state's old matrix
      // whole.
      if (g.Call(sym::game::EntryOperationB, list, u32{s.path_id()}, f32{s.path_parameter()},
                 local) != 0) {
        for (u32 i = 0; i < kMatrixBytes; i += 4) {
          g.Store<u32>(kCameraState.address + 0x10 + i, g.Load<u32>(local + i));
        }
      }
    }
  }
  g.Call(sym::game::CameraModeDispatch);
  if (c.save_snapshot() != 0) g.Call(sym::game::CameraSaveSnapshot, self.address);
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::CameraControllerUpdate)};

}  // namespace
}  // namespace qv::game
