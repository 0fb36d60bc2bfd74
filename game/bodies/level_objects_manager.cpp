/*
 * Drives a level's billboards and simulated bodies through the life of a level: set-up, stream
 * read and write, per-frame update and render, world membership and destruction. Most steps
 * forward to the per-kind routines, billboards before bodies, and pass on the current engine world
 * and camera. The stream read also looks up the body nodes that the two animations, the mode 27
 * sequence and the spin, later use from the manager's members. The sequence's clock and flags and
 * the spin angle live in guest globals, not in the manager.
 */
#include "game/bodies/level_objects_manager.h"

#include <bit>

#include "game/bodies/body_rings.h"
#include "game/bodies/level_objects_calls.h"
#include "game/bodies/level_render_states.h"
#include "game/bodies/level_ring_effect.h"
#include "game/common/exception_frame.h"
#include "game/common/frame_clock.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/shell.h"
#include "symbols/game/bodies.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// Levels from this data version on carry a render-states chunk. The test is signed, so a version
// of 0xFFFFFFFF counts as -1 and is read without the chunk.
constexpr s32 kRenderStatesVersion = 0x1009;
constexpr u32 kSequenceMode = 27;
constexpr u32 kBurstsMode = 33;
// The four sequence bodies have descending ids: 0x710001A, 0x7100019, 0x7100018 and 0x7100017.
constexpr u32 kSequenceFirstId = 0x710001A;
constexpr u32 kDeleteFrees = 1;
constexpr u32 kFirstSpinMode = 2;
constexpr u32 kSpinModes = 23;  // modes 2 to 24
// Angle added per unit of elapsed time: a step of 100 turns the bodies by 30.
constexpr f64 kSpinRate = 0.3;
// The spin cases' nodes (manager members) in the order the cases list them; the last case
// has none and resets the angle.
constexpr u32 kSpinOne52[] = {52};
constexpr u32 kSpinOne44[] = {44};
constexpr u32 kSpinOne48[] = {48};
constexpr u32 kSpinThree[] = {28, 32, 36};
constexpr u32 kSpinOne40[] = {40};
constexpr u32 kSpinFour[] = {56, 60, 64, 68};
constexpr u32 kSpinOne72[] = {72};
// Indexed by the case number, so the order must match the jump table's cases.
constexpr std::span<const u32> kSpinNodeSets[] = {kSpinOne52, kSpinOne44, kSpinOne48, kSpinThree,
                                                  kSpinOne40, kSpinFour,  kSpinOne72};
// One past the last index of kSpinNodeSets, so it has to be handled before the array is read.
constexpr u32 kSpinResetCase = 7;
// The sequence's windows of the clock: node n runs from kStarts[n] to kStarts[n + 1] - 1;
// the last window stops node 3.
constexpr u32 kSequenceStarts[] = {0, 10000, 13000, 16000, 19000, 22000};

u32 SequenceFlag(u32 n) {
  return kSequenceFlags + 4 * n;
}

// A node the level lacks is skipped.
void StartNode(Env& g, u32 node) {
  // A start goes through SimBodyClearThunk and a stop through SimBodyRestartThunk. Keep this
  // pairing, whatever the two names suggest.
  if (node != 0) g.Call(sym::game::SimBodyClearThunk, node);
}
void StopNode(Env& g, u32 node) {
  if (node != 0) g.Call(sym::game::SimBodyRestartThunk, node);
}

}  // namespace

// Empties the lists before anything can be read into them. The result is 1 even when the ring
// effect's block is refused; rendering then does without the effect.
u32 LevelObjectManagerSetup(Env& g, Guest<LevelObjectManager> self) {
  g.Call(sym::game::LevelListCReset);
  g.Call(sym::game::BillboardListReset);
  g.Call(sym::game::SimBodyListReset);
  LevelRenderStatesReset(g);
  CreateInFrame(g, LevelRingEffect::kSize, sym::game::LevelObjectManagerSetupUnwind.address,
                Guest<u32>{g[self].ring_effect().Address()}, [&](u32 block) {
                  return LevelRingEffectConstruct(g, Guest<LevelRingEffect>{block});
                });
  g.Call(sym::game::EffectSlotsReset);
  return 1;
}

u32 LevelObjectsStreamRead(Env& g, Guest<LevelObjectManager> self, u32 stream) {
  const u32 world = CurrentEngineWorldUnchecked(g).address;
  const u32 version = g[CurrentWorldRoot(g)].level_version();
  // Must come before the readers, which can then see the version of the level they are reading.
  SetLevelDataVersion(g, version);
  if (g.Call(sym::game::BillboardsStreamRead, stream, world) == 0) return 0;
  if (g.Call(sym::game::SimBodiesStreamRead, stream, world) == 0) return 0;
  // The first failure ends the read with 0. What was read before it stays in place, and the node
  // lookups below are not reached.
  if (static_cast<s32>(version) >= kRenderStatesVersion && LevelRenderStatesRead(g, stream) == 0) {
    return 0;
  }
  if (LevelGameMode(g) == kSequenceMode) {
    const LevelObjectManager m = g[self];
    // The bodies must already be in the list for these lookups. An id the level lacks leaves 0,
    // which StartNode and StopNode skip.
    for (u32 i = 0; i < 4; ++i) m.sequence()[i] = 0;
    for (u32 i = 0; i < 4; ++i) {
      m.sequence()[i] = g.Call(sym::game::LevelObjectFindById, self.address, kSequenceFirstId - i);
    }
  }
  LevelObjectsBindSpinNodes(g, self);
  return 1;
}

// Writes the chunks in the order in which the reader expects them and stops at the first writer
// that gives 0. Any nonzero result becomes 1.
u32 LevelObjectsStreamWrite(Env& g, Guest<LevelObjectManager> /*self*/, u32 stream) {
  u32 result = g.Call(sym::game::BillboardsStreamWrite, stream);
  if (result != 0) result = g.Call(sym::game::SimBodyLevelChunkWrite, stream);
  if (result != 0) result = LevelRenderStatesWrite(g, stream);
  return result != 0 ? 1 : 0;
}

void LevelObjectsUpdate(Env& g, Guest<LevelObjectManager> self) {
  const u32 camera = CurrentEngineCamera(g).address;
  const u32 elapsed = LevelFrameMilliseconds(g);
  const u32 world = CurrentEngineWorldUnchecked(g).address;
  // Published before the calls below, so that routines which are not handed the camera or the
  // world can read them from the globals.
  SetBodyCamera(g, camera);
  SetBodyWorld(g, world);
  g.Call(sym::game::BillboardsFaceCamera, camera);
  LevelObjectsUpdateHook(g, world, camera, elapsed);
  g.Call(sym::game::CrystalRingTick);
  g.Call(sym::game::SpinBodyUpdate);
  g.Call(sym::game::PickupImpactsSpawn);
  BodyRingAUpdate(g, world);
  // The sequence and the spin take their step from ScreenFrameTime, not from the level time in
  // `elapsed`.
  LevelObjectsRunSequence(g, self);
  BodyRingBUpdate(g, world);
  if (LevelGameMode(g) == kBurstsMode) BodyBurstsUpdate(g, world);
  LevelObjectsSpin(g, self);
}

void LevelObjectsRender(Env& g, Guest<LevelObjectManager> self) {
  const u32 camera = CurrentEngineCamera(g).address;
  const u32 elapsed = LevelFrameMilliseconds(g);
  const u32 world = CurrentEngineWorldUnchecked(g).address;
  SetBodyCamera(g, camera);
  g.Call(sym::game::BillboardsRender);
  g.Call(sym::game::CrystalRingDraw);
  // The bodies' own update runs in this pass, so rendering twice in a frame would hand them the
  // same elapsed time twice.
  g.Call(sym::game::SimBodiesUpdate, world, camera, elapsed);
  // Without the effect (its allocation refused) only its draw is skipped.
  const u32 effect = g[self].ring_effect();
  if (effect != 0) LevelRingEffectDraw(g, Guest<LevelRingEffect>{effect});
  g.Call(sym::game::DeferredDrawFlush);
  // Comes after the flush, so that the deferred draws still run under the previous states.
  LevelRenderStatesApply(g);
}

void LevelObjectsAddToWorld(Env& g, Guest<LevelObjectManager> /*self*/) {
  const u32 world = CurrentEngineWorldUnchecked(g).address;
  g.Call(sym::game::BillboardsAddToWorld, world);
  g.Call(sym::game::SimBodiesAddToWorld, world);
}

void LevelObjectsRemoveFromWorld(Env& g, Guest<LevelObjectManager> /*self*/) {
  const u32 world = CurrentEngineWorldUnchecked(g).address;
  g.Call(sym::game::BillboardsRemoveFromWorld, world);
  g.Call(sym::game::SimBodiesRemoveFromWorld, world);
}

// Empties the level but leaves the manager itself alive. A second call finds no effect and only
// repeats the list routines.
void LevelObjectsDestroyAll(Env& g, Guest<LevelObjectManager> self) {
  const u32 world = CurrentEngineWorldUnchecked(g).address;
  const LevelObjectManager m = g[self];
  if (m.ring_effect() != 0) {
    LevelRingEffectDelete(g, Guest<LevelRingEffect>{m.ring_effect()}, kDeleteFrees);
    // A render before the next set-up must not reach the freed effect.
    m.ring_effect() = 0;
  }
  g.Call(sym::game::TranslucentListsFree);
  g.Call(sym::game::BillboardDestroyAll, world);
  g.Call(sym::game::SimBodiesDestroyAll, world);
}

// Derives the window from the clock on each call: 9999 is window 0, 10000 is window 1 and 22000 or
// more is window 5. A node is started and stopped only when the window changes.
void LevelObjectsRunSequence(Env& g, Guest<LevelObjectManager> self) {
  const u32 elapsed = ScreenFrameTime(g);
  const LevelObjectManager m = g[self];
  if (LevelGameMode(g) != kSequenceMode) {
    g.Store<u32>(kSequenceClock, 0);
    return;
  }
  const u32 clock = g.Load<u32>(kSequenceClock);
  u32 window = 0;
  while (window < 5 && clock >= kSequenceStarts[window + 1]) ++window;
  if (window < 4) {
    // The flag marks a window as entered. Without it the node would be started again on each
    // frame.
    if (g.Load<u32>(SequenceFlag(window)) == 0) {
      if (window > 0) {
        g.Store<u32>(SequenceFlag(window - 1), 0);
        g.Store<u32>(SequenceFlag(window), 1);
        StopNode(g, m.sequence()[window - 1]);
      } else {
        g.Store<u32>(SequenceFlag(0), 1);
      }
      StartNode(g, m.sequence()[window]);
    }
  } else if (window == 4 && g.Load<u32>(SequenceFlag(3)) == 1) {
    g.Store<u32>(SequenceFlag(3), 0);
    StopNode(g, m.sequence()[3]);
    g.Store<u32>(kSequenceClock, 0);
    return;
  }
  g.Store<u32>(kSequenceClock, clock + elapsed);
}

// Turns the mode's bodies about the Y axis to one shared angle, which carries on when the mode
// changes between spinning cases.
void LevelObjectsSpin(Env& g, Guest<LevelObjectManager> self) {
  const u32 elapsed = ScreenFrameTime(g);
  GuestFrame frame(g, self.address, 12);
  const u32 axis = frame.Local(16, 12);
  g.Store<f32>(axis, 0.0f);
  g.Store<f32>(axis + 4, 1.0f);
  g.Store<f32>(axis + 8, 0.0f);
  // Unsigned, so modes 0 and 1 wrap to large values and fail the same test as modes above 24.
  const u32 m = LevelGameMode(g) - kFirstSpinMode;
  if (m >= kSpinModes) {
    g.Store<f32>(kSpinAngle, 0.0f);
    return;
  }
  const u8 select = g.Load<u8>(kSpinSelect + m);
  const u32 which = JumpTableCase(g, kSpinTable, select, kSpinCases);
  if (which == kJumpedAway) return;
  if (which == kSpinResetCase) {
    g.Store<f32>(kSpinAngle, 0.0f);
    return;
  }
  const std::span<const u32> members = kSpinNodeSets[which];
  // Checked for the whole set before the angle changes: one missing body keeps the others still
  // and the angle as it was.
  for (u32 member : members) {
    if (g.Load<u32>(self.address + member) == 0) return;
  }
  const f64 turn = cpu::ApplyPrecision(g.ctx, static_cast<f64>(elapsed) * kSpinRate);
  const f32 angle = static_cast<f32>(f64{g.Load<f32>(kSpinAngle)} + turn);
  g.Store<f32>(kSpinAngle, angle);
  for (u32 member : members) {
    g.Call(sym::game::SimBodyFloatUpdateThunk, g.Load<u32>(self.address + member), axis,
           std::bit_cast<u32>(angle));
  }
}

// Only restores the vtable word. The ring effect and the lists are released by
// LevelObjectsDestroyAll, which has to run earlier.
void LevelObjectManagerDestruct(Env& g, Guest<LevelObjectManager> self) {
  g[self].vtable() = kLevelObjectManagerVtable.address;
}

u32 LevelObjectManagerDelete(Env& g, Guest<LevelObjectManager> self, u32 flags) {
  LevelObjectManagerDestruct(g, self);
  if ((flags & kDeleteFrees) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  // Returned as a plain address, even when the block has just been freed.
  return self.address;
}

u32 LevelObjectManagerDeleteCopy(Env& g, Guest<LevelObjectManager> self, u32 flags) {
  return LevelObjectManagerDelete(g, self, flags);
}

void SetBodyCamera(Env& g, u32 camera) {
  g[kBodyCamera] = camera;
}

void SetBodyWorld(Env& g, u32 world) {
  g.Store<u32>(kBodyWorld, world);
}

void SetLevelDataVersion(Env& g, u32 version) {
  g.Store<u32>(kLevelDataVersionWord, version);
}

void LevelObjectsUpdateHook(Env& /*g*/, u32 /*world*/, u32 /*camera*/, u32 /*elapsed*/) {}

// Thiscall rows take the manager as `this`, while the Cdecl setters and the hook have none.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectsStreamRead),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectsStreamWrite),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectsUpdate),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectsRender),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectsAddToWorld),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectsRemoveFromWorld),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectsDestroyAll),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectsRunSequence),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectsSpin),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectManagerDestruct),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectManagerDelete),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectManagerDeleteCopy),
    QV_SYMBOL_ROW(Cdecl, game::SetBodyCamera),
    QV_SYMBOL_ROW(Cdecl, game::SetBodyWorld),
    QV_SYMBOL_ROW(Cdecl, game::SetLevelDataVersion),
    QV_SYMBOL_ROW(Cdecl, game::LevelObjectsUpdateHook),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectManagerSetup),
    QV_SYMBOL_ROW(Cdecl, game::LevelObjectManagerSetupUnwind),
};

}  // namespace qv::game
