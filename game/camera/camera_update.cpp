#include "game/camera/camera_update.h"

#include "engine/symbols.h"
#include "game/camera/camera_state.h"
#include "game/commands/world_root.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"

namespace qv::game {
namespace {

template <class F>
using Method = GuestFn<F, Convention::kThiscall>;

constexpr Method<void(u32)> kCameraTrackStep{SymbolAddress("game::CameraTrackStep")};
constexpr Method<s32(u32)> kCameraGetMode{SymbolAddress("game::CameraGetMode")};
constexpr Method<u32(u32, u32, u32)> kSetFlagGroup{SymbolAddress("game::SetFlagGroup")};
constexpr Method<void(u32)> kCameraZonesUpdate{SymbolAddress("game::CameraZonesUpdate")};
constexpr Method<void(u32)> kCameraSequenceUpdate{SymbolAddress("game::CameraSequenceUpdate")};
constexpr GuestFn<u32()> kCameraFrameDeltaCell{SymbolAddress("game::CameraFrameDeltaCell")};
constexpr GuestFn<u32()> kCameraStatePathRecord{SymbolAddress("game::CameraStatePathRecord")};
constexpr Method<u32(u32, u32, f32, u32)> kEntryOperationB{SymbolAddress("game::EntryOperationB")};
constexpr GuestFn<void()> kCameraModeDispatch{SymbolAddress("game::CameraModeDispatch")};
constexpr Method<u32(u32)> kCameraSaveSnapshot{SymbolAddress("game::CameraSaveSnapshot")};

constexpr s32 kModeFree = 0;
constexpr s32 kModeFollow = 1;
constexpr s32 kModePath = 2;
constexpr s32 kModeShake = 5;
constexpr u32 kMatrixBytes = 64;

}  // namespace

void CameraControllerUpdate(Env& g, Guest<CameraController> self) {
  const CameraController c = g[self];
  g.Call(kCameraTrackStep, self.address);
  if (c.hold() != 0) {
    const s32 mode = g.Call(kCameraGetMode, self.address);
    const bool idle = mode == kModeFree && c.sequence_active() == 0 && c.approach_active() == 0;
    if (mode == kModeFollow || idle || mode == kModeShake) {
      g.Call(kSetFlagGroup, CurrentActor(g).address, 0u, 0u);
      c.hold() = 0;
    }
  }
  g.Call(kCameraZonesUpdate, self.address);
  if (c.sequence_active() != 0) g.Call(kCameraSequenceUpdate, self.address);
  const s32 mode = g.Call(kCameraGetMode, self.address);
  const WorldRoot root = g[CurrentWorldRoot(g)];
  if (mode != kModeFollow && mode != kModeFree) {
    const u32 cell = g.Call(kCameraFrameDeltaCell);
    if (cell != 0) {
      const u32 step = root.time() - root.previous_time();
      g.Store<f32>(cell, static_cast<f32>(step));
    }
  }
  if (mode == kModePath) {
    const u32 list = root.path_list();
    const u32 record = g.Call(kCameraStatePathRecord);
    if (list != 0 && record != 0) {
      const CameraState s = g[Guest<CameraState>{record}];
      const GuestFrame frame(g, self.address, kMatrixBytes);
      const u32 local = frame.Local(kMatrixBytes + 4, kMatrixBytes);
      if (g.Call(kEntryOperationB, list, u32{s.path_id()}, f32{s.path_parameter()}, local) != 0) {
        for (u32 i = 0; i < kMatrixBytes; i += 4) {
          g.Store<u32>(kCameraState.address + 0x10 + i, g.Load<u32>(local + i));
        }
      }
    }
  }
  g.Call(kCameraModeDispatch);
  if (c.save_snapshot() != 0) g.Call(kCameraSaveSnapshot, self.address);
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::CameraControllerUpdate)};

}  // namespace
}  // namespace qv::game
