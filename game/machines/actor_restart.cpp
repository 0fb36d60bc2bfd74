/*
 * Ends the actor's running effect, then takes one of two ways out by the count in word326. At 1
 * the run ends: a front end request is posted, the models are removed, and the count and flags are
 * cleared. At other values the record is set up again, the actor is placed at its checkpoint, and
 * the saved counters go back over what those steps left. The level number then picks a table of
 * child nodes, and each entry goes through the same node switch that is registered for guest
 * callers.
 */
#include "game/machines/actor_restart.h"

#include <array>

#include "game/behaviour/stage_records.h"
#include "game/commands/child_motion.h"
#include "game/commands/child_records.h"
#include "game/common/guest_frame.h"
#include "game/machines/actor_checkpoints.h"
#include "game/machines/image_data.h"
#include "game/machines/quad_tests.h"
#include "game/records/actor_record.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/frontend.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

// Modes 1 and 3 detach the effect component; modes 2 and 3 also put the model's parts back to
// opaque, by different calls.
enum EffectMode : u32 { kEffectDetach = 1, kEffectParts = 2, kEffectPartsAndDetach = 3 };
constexpr u32 kHighlightFlag = 4;
constexpr u32 kOpaque = 0xFFFFFFFF;
constexpr u8 kOpaqueByte = 0xFF;
constexpr u32 kLastRestart = 1;
// Compared with the shell's mode word: at 1 a respawn costs no restart.
constexpr u32 kRestartCountKept = 1;
// The front end's request at the end of the run.
constexpr std::array<u32, 4> kRunEndRequest = {100, 1, 21, 0};
constexpr s32 kFadeMs = 1000;

enum NodeMode : u8 { kNodeOff = 0, kNodeOn = 1 };

struct NodeReset {
  u32 id;
  u8 mode;
};
// The nodes the restart switches back, by level, in this order.
constexpr u32 kLevelWithGates = 26;
// The third entry is the one in either table that is switched on; the others are stopped.
constexpr std::array<NodeReset, 4> kGateResets = {
    {{0x400007A, kNodeOff}, {0x40001BE, kNodeOff}, {0x400017A, kNodeOn}, {0x4000092, kNodeOff}}};
constexpr u32 kLevelWithLifts = 20;
constexpr std::array<NodeReset, 3> kLiftResets = {
    {{0x400006E, kNodeOff}, {0x4000074, kNodeOff}, {0x4000075, kNodeOff}}};

// Reads the mode once, before it is cleared, so that the branches below still know which effect
// ran. A mode outside 1 to 3 returns early and keeps its mode and time.
void EndEffect(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  const WorldRoot w = g[CurrentWorldRoot(g)];
  const u32 mode = a.effect_mode();
  if (mode != kEffectDetach && mode != kEffectParts && mode != kEffectPartsAndDetach) return;
  // The callees take the opaque values by guest address, so both are laid out in a guest stack
  // frame: a word of colour, and a single byte 4 bytes after it.
  GuestFrame frame(g, self.address, 8);
  const u32 colour = frame.Local(12, 4);
  const u32 byte = colour + 4;
  g.Store<u32>(colour, kOpaque);
  g.Store<u8>(byte, kOpaqueByte);
  // Mode 3 detaches before the time and mode are cleared, mode 1 after; the two detach calls keep
  // their own places in the order.
  if (mode == kEffectPartsAndDetach) g.Call(sym::game::ComponentRefDetach, a.effect_component());
  a.effect_time() = 0;
  a.effect_mode() = 0;
  if (mode == kEffectDetach) {
    g.Call(sym::game::ComponentRefDetach, a.effect_component());
  } else if (mode == kEffectPartsAndDetach) {
    const u32 handle = g.Call(sym::game::GetTableEntryWithFallback, self.address);
    g.Call(sym::game::HandleSetPartFlags, w.child_list_owner().Get().address, handle,
           kHighlightFlag, 1u);
    g.Call(sym::game::HandleSetPartValue, w.child_list_owner().Get().address, handle, colour);
  } else if (mode == kEffectParts) {
    // Mode 2 needs the object itself, so the handle is first resolved through the object table;
    // mode 3 passes the handle on directly.
    const u32 handle = g.Call(sym::game::GetTableEntryWithFallback, self.address);
    const u32 object = g.Call(sym::game::ObjectFromHandle, w.object_table().Get().address, handle);
    g.Call(sym::game::ObjectForAllParts, w.child_list_owner().Get().address, object, byte);
  }
}

}  // namespace

// Needs the effect ended before the models go, since EndEffect looks up the current model's handle
// to reset its parts.
void ActorRestart(Env& g, Guest<ActorRecord> self) {
  g.Call(sym::game::StopAllRumble);
  EndEffect(g, self);
  const ActorRecord a = g[self];
  // The count is tested before the shell's mode is looked at, so a count of 1 ends the run even
  // while the count is kept.
  if (a.word326() == kLastRestart) {
    g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, kRunEndRequest[0],
           kRunEndRequest[1], kRunEndRequest[2], kRunEndRequest[3]);
    g[kPlayRequestPending] = 1;
    g.Call(sym::game::ActorRemoveAllModels, self.address);
    a.word326() = 0;
    a.flags() = 0;
    return;
  }
  g.Call(sym::game::ActorRemoveAllModels, self.address);
  // Both counters are taken before the record is set up and the actor placed, and written back
  // only after the placement; read any later, they could hold reset values.
  const u16 collected = a.collected();
  const u16 restarts = a.word326();
  g.Call(sym::game::GameRecordSetUp, self.address, 0u);
  a.restarted() = 1;
  g.Call(sym::game::CameraRestoreSnapshot, CurrentCameraControllerUnchecked(g).address);
  RespawnActorAtCheckpoint(g, self);
  a.collected() = collected;
  // The placement reset the count; while it is kept, the kept one goes back unchanged.
  const bool kept = u32{g[CurrentShell(g)].mode()} == kRestartCountKept;
  // With 3 restarts the record ends at 2, or at 3 while the count is kept.
  a.word326() = kept ? restarts : static_cast<u16>(restarts - 1);
  g.Call(sym::game::ScreenFadeStartMode2, kFadeMs, 0);
  const u32 level = g.Load<u32>(kCurrentLevelNumber);
  if (level == kLevelWithGates) {
    // The result is ignored, so a node that is absent from the level is skipped and the rest are
    // still switched.
    for (const NodeReset& r : kGateResets) ChildNodeSetActive(g, self, r.id, r.mode);
  } else if (level == kLevelWithLifts) {
    for (const NodeReset& r : kLiftResets) ChildNodeSetActive(g, self, r.id, r.mode);
  }
}

// Returns 1 when the node exists, even if nothing was changed, and 0 when it does not. The actor
// argument is unused and may be null.
u32 ChildNodeSetActive(Env& g, Guest<ActorRecord>, u32 id, u32 mode) {
  const u32 node = FindChildById(g, id);
  if (node == 0) return 0;
  const ChildListNode c = g[Guest<ChildListNode>{node}];
  // Only the low byte of the mode counts: 0x101 switches on, 0x100 switches off, and 2 does
  // neither.
  const u8 m = static_cast<u8>(mode);
  if (m == kNodeOn) {
    g.Call(sym::game::HandleResumeAnimation, g[CurrentWorldRoot(g)].object_table().Get().address,
           u32{c.target()}, 1u);
  } else if (m == kNodeOff && c.mover() != 0) {
    // A node without its body record has nothing to stop.
    const ChildMover body = g[Guest<ChildMover>{c.mover()}];
    body.time() = 0.0f;
    // Clears the running bit and marks the end as reached, leaving the other bits: flags 0x3
    // become 0x802.
    body.flags() = (u32{body.flags()} & ~kMoverRunning) | kMoverEndReached;
  }
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ActorRestart),
    QV_SYMBOL_ROW(Thiscall, game::ChildNodeSetActive),
};

}  // namespace
}  // namespace qv::game
