/*
 * Builds, drives and tears down the stage controller whose address is kept in the
 * kTrackStateObjectB slot. Construction first records the world's tables and the home point, then
 * runs StageControllerSetup to fill in handles, ids and level objects, and after that places the
 * lifts and pieces that depend on them. The frame entry point updates the controller when the slot
 * is non-zero and switches the audio state by the current actor's z. Destruction stops the sounds,
 * frees the block and clears the slot.
 */
#include "game/behaviour/stage_calls.h"
#include "game/behaviour/stage_controller.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using namespace stage;

constexpr u32 kVariantHandles[] = {0x2000100, 0x2000102, 0x2000104, 0x200011E, 0x2000120};
constexpr u32 kVariantChildren[] = {0x4000082, 0x4000083, 0x4000084, 0x4000091, 0x4000092};
constexpr u32 kPartValues[] = {0x1000005, 0x1000006, 0x1000007, 0x1000008, 0x1000009};
constexpr u32 kBodyIds[] = {0x7100003, 0x7100004, 0x7100005, 0x7100006, 0x7100007, 0x7100008};
constexpr u32 kLiftHandles[] = {0x2000006, 0x2000004, 0x2000106};
constexpr u32 kLiftIds[] = {0x4000004, 0x4000003, 0x4000085};
// Lifts 1 and 2 begin in state 5, in which StageControllerRunLifts keeps turner objects 1 to 3 out
// of the world until another state is set. Lift 0 begins at rest.
constexpr u32 kLiftStates[] = {0, 5, 5};
constexpr u32 kTurnerHandles[] = {0x200014C, 0x2000152, 0x2000154, 0x2000156};
// Pieces by i mod 3, stepping 2 in handle and 1 in child id with i div 3.
constexpr u32 kPieceHandles[] = {0x2000122, 0x200017C, 0x200019C};
constexpr u32 kPieceChildren[] = {0x4000093, 0x40000CE, 0x40000DE};
constexpr u32 kFirstMarkerHandle = 0x20001C6;
constexpr f32 kHome[] = {305.0f, 10.0f, -524.0f};
constexpr u32 kSounds = 4;

// Index 0 stands alone, 1 to 7 give 0x200016C to 0x2000178, and 8 to 14 give 0x20001D2 to
// 0x20001DE, in steps of 2. Index 15 and anything above it give 0x20001E0.
u32 GroupHandle(u32 i) {
  if (i == 0) return 0x200016A;
  if (i <= 7) return 0x200016C + 2 * (i - 1);
  if (i <= 14) return 0x20001D2 + 2 * (i - 8);
  return 0x20001E0;
}

u32 SoundA(u32 i) {
  return kStageSoundsA + kStageSoundBytes * i;
}
u32 SoundB(u32 i) {
  return kStageSoundsB + kStageSoundBytes * i;
}

// The lift's object moved to its height, x and z kept; a lift without an object stays.
void PlaceLift(Env& g, Guest<StageController> self, u32 lift) {
  const StageLift l = LiftOf(g, self, lift);
  const u32 position = GetPosition(g, self, l.handle());
  if (position == 0) return;
  GuestFrame frame(g, self.address, 12);
  const u32 copy = frame.Local(16, 12);
  // Copied as raw words, so x and z keep their exact bits; the store after the loop replaces the y
  // at offset 4.
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(copy + 4 * k, g.Load<u32>(position + 4 * k));
  g.Store<f32>(copy + 4, l.height());
  SetModelPosition(g, self, l.handle(), copy);
}

// Word +12 of the area child's point list, or 0 without the child or list.
u32 SpotListWord(Env& g, Guest<StageController> self, u32 id) {
  const u32 child = FindChild(g, self, id);
  if (child == 0) return 0;
  const u32 list = g[Guest<AreaChild>{child}].points();
  return list == 0 ? 0 : u32{g[Guest<SpotList>{list}].first()};
}

}  // namespace

void StageControllerCreate(Env& g, u32 context) {
  // The slot passed here is the one StageControllerFrame and StageControllerDestroy read to find
  // the controller.
  CreateInFrame(g, StageController::kSize, sym::game::StageControllerCreateUnwind.address,
                Guest<u32>{kTrackStateObjectB}, [&](u32 block) {
                  return StageControllerCtor(g, Guest<StageController>{block}, context);
                });
}

u32 StageControllerCtor(Env& g, Guest<StageController> self, u32 context) {
  const StageController c = g[self];
  const WorldRoot creation = g[Guest<WorldRoot>{context}];
  c.child_owner() = creation.child_list_owner().Get().address;
  c.table() = creation.object_table().Get().address;
  c.holder() = g[CurrentWorldRoot(g)].level_objects().Get().address;
  // Phase 7 is the idle phase of StageControllerRunMarkers, so no markers come out until something
  // changes the phase.
  c.marker_phase() = 7;
  c.stage_stamp() = 0;
  for (u32 k = 0; k < 3; ++k) c.home()[k] = kHome[k];
  // Must follow the holder, table and home writes: setup looks up and clones level objects through
  // holder and places the clones at home. It must also precede the rest, because the lift ids,
  // lift handles and variant handles used below are written by it.
  StageControllerSetup(g, self);
  c.sequence() = 0;
  c.cycle() = 0;
  c.chosen() = 0;
  c.stage() = 7;
  c.turn_stamp() = 0;
  c.spots_a() = SpotListWord(g, self, LiftOf(g, self, 0).id());
  c.spots_b() = SpotListWord(g, self, LiftOf(g, self, 1).id());
  // The height is stored first because PlaceLift takes it from the lift record.
  LiftOf(g, self, 1).height() = 1.0f;
  PlaceLift(g, self, 1);
  LiftOf(g, self, 2).height() = 1.0f;
  PlaceLift(g, self, 2);
  StageControllerPlacePieces(g, self);
  c.busy() = 0;
  c.contact_fired() = 0;
  // The slots of one bank are all requested from the same data address;
  // StageControllerReleaseSounds walks the same slots to stop them.
  for (u32 i = 0; i < kSounds; ++i) {
    g.Call(sym::game::AudioLoadRequest, kStageSoundDataA, SoundA(i));
    g.Call(sym::game::AudioLoadRequest, kStageSoundDataB, SoundB(i));
  }
  return self.address;
}

void StageControllerSetup(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  for (u32 i = 0; i < StageController::kVariants; ++i) {
    c.variants()[i] = kVariantHandles[i];
    c.variant_children()[i] = kVariantChildren[i];
    c.part_values()[i] = kPartValues[i];
  }
  c.node_a_id() = 0x7100009;
  c.node_b_id() = 0x710000F;
  c.group_clone_id() = 0x710000A;
  c.piece_clone_id() = 0x7100001;
  for (u32 i = 0; i < 6; ++i) c.body_ids()[i] = kBodyIds[i];
  for (u32 i = 0; i < StageController::kGroup; ++i) c.group()[i] = GroupHandle(i);

  for (u32 i = 0; i < StageController::kPieces; ++i) {
    const StagePiece p = PieceOf(g, self, i);
    // Piece 4, for example, has i % 3 = 1 and i / 3 = 1, giving handle 0x200017C + 2 = 0x200017E
    // and child 0x40000CE + 1 = 0x40000CF.
    p.handle() = kPieceHandles[i % 3] + 2 * (i / 3);
    p.child() = kPieceChildren[i % 3] + i / 3;
    SetInWorld(g, self, p.handle(), 0);
    g.Call(sym::game::HandleSetLinkedValue, u32{c.table()}, u32{p.handle()}, 0u, 15.0f);
    // State 0 marks a free piece, and a zero clone tells the reset step in
    // StageControllerRunPieces that there is no body to restart.
    p.state() = 0;
    p.clone() = 0;
  }
  for (u32 i = 0; i < StageController::kLifts; ++i) {
    const StageLift l = LiftOf(g, self, i);
    l.handle() = kLiftHandles[i];
    l.id() = kLiftIds[i];
    l.state() = kLiftStates[i];
  }
  for (u32 i = 0; i < StageController::kMarkers; ++i) {
    // Marker 5 gets 0x20001D0, directly below 0x20001D2, where the second run of GroupHandle
    // begins.
    MarkerOf(g, self, i).handle() = kFirstMarkerHandle + 2 * i;
  }
  for (u32 i = 0; i < StageController::kMarkers; ++i) {
    const StageMarker m = MarkerOf(g, self, i);
    m.state() = 0;
    for (u32 k = 0; k < 3; ++k) m.scale()[k] = 1.0f;
    SetInWorld(g, self, m.handle(), 0);
  }
  for (u32 i = 0; i < 4; ++i) c.turners()[i] = kTurnerHandles[i];
  c.angle() = 0.0f;
  c.angle_step() = 0.5f;
  for (u32 i = 0; i < 4; ++i) {
    const u32 node =
        g.Call(sym::game::LevelObjectCloneById, u32{c.holder()}, u32{c.group_clone_id()});
    c.clones()[i] = node;
    // The transform is passed as the address of the home field inside the controller, so the
    // constructor has to fill it before setup runs.
    SetTransform(g, self, node, self.address + StageController::kHome);
    g.Call(sym::game::SimBodyClearThunk, node);
  }
  c.group_state() = 4;
  c.node_a() = g.Call(sym::game::LevelObjectFindById, u32{c.holder()}, u32{c.node_a_id()});
  c.node_b() = g.Call(sym::game::LevelObjectFindById, u32{c.holder()}, u32{c.node_b_id()});
  g.Call(sym::game::SimBodyRestartThunk, u32{c.node_a()});
  g.Call(sym::game::SimBodyRestartThunk, u32{c.node_b()});
  for (u32 i = 0; i < 6; ++i) {
    c.bodies()[i] = g.Call(sym::game::LevelObjectFindById, u32{c.holder()}, u32{c.body_ids()[i]});
    g.Call(sym::game::SimBodyRestartThunk, u32{c.bodies()[i]});
  }
}

void StageControllerFrame(Env& g) {
  const u32 instance = g[Guest<u32>{kTrackStateObjectB}];
  if (instance != 0) StageControllerUpdate(g, Guest<StageController>{instance});
  const f32 z = g[CurrentActor(g)].position()[2];
  // Two thresholds and a flag keep the audio from flickering: a state is sent when z passes a
  // limit and the flag still holds the other side. A z that meets neither test leaves both flag
  // and audio alone. This part runs even when no controller exists.
  if (z < f32{g[kStageAudioLow]}) {
    if (g[kStageAudioFlag] != 0) {
      g[kStageAudioFlag] = 0;
      AudioState(g, 21);
    }
  } else if (z > f32{g[kStageAudioHigh]}) {
    if (g[kStageAudioFlag] == 0) {
      g[kStageAudioFlag] = 1;
      AudioState(g, 20);
    }
  }
}

void StageControllerDestroy(Env& g) {
  const u32 instance = g[Guest<u32>{kTrackStateObjectB}];
  if (instance != 0) StageControllerDeletingDtor(g, Guest<StageController>{instance}, 1);
  // With the slot at zero, StageControllerFrame skips the update and another destroy call skips
  // the destructor.
  g[Guest<u32>{kTrackStateObjectB}] = 0;
}

// Bit 0 of flags decides whether the block is freed after the destructor has run; with flags 0 the
// memory stays with the caller. The returned address is just a number once the block has been
// freed.
u32 StageControllerDeletingDtor(Env& g, Guest<StageController> self, u32 flags) {
  StageControllerDtor(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

void StageControllerDtor(Env& g, Guest<StageController> self) {
  StageControllerReleaseSounds(g, self);
}

// The controller argument is unused because the sound slots sit at fixed addresses outside the
// object.
void StageControllerReleaseSounds(Env& g, Guest<StageController>) {
  for (u32 i = 0; i < kSounds; ++i) {
    g.Call(sym::game::StopSoundHandle, SoundA(i), 0u);
    // The slot is overwritten after the stop, so it no longer holds the handle of a stopped sound.
    g.Store<u32>(SoundA(i), 0xFFFFFFFF);
    g.Call(sym::game::StopSoundHandle, SoundB(i), 0u);
    g.Store<u32>(SoundB(i), 0xFFFFFFFF);
  }
}

namespace {

// Functions that take the controller as self are listed as Thiscall, while create, frame and
// destroy, which find or make it themselves, are Cdecl.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::StageControllerCreate),
    QV_SYMBOL_ROW(Thiscall, game::StageControllerCtor),
    QV_SYMBOL_ROW(Thiscall, game::StageControllerSetup),
    QV_SYMBOL_ROW(Cdecl, game::StageControllerFrame),
    QV_SYMBOL_ROW(Cdecl, game::StageControllerDestroy),
    QV_SYMBOL_ROW(Thiscall, game::StageControllerDeletingDtor),
    QV_SYMBOL_ROW(Thiscall, game::StageControllerDtor),
    QV_SYMBOL_ROW(Thiscall, game::StageControllerReleaseSounds),
    QV_SYMBOL_ROW(Cdecl, game::StageControllerCreateUnwind),
};

}  // namespace
}  // namespace qv::game
