/*
 * Tests the objects of the manager against the focus record's box and carries out what a decisive
 * contact causes. Touching the active pair closes the mode; touching a waiting station opens it.
 * Both may request a camera cut, and they move the shared stage byte that also selects the cut.
 * The other contacts just raise the result, which the homing launcher A takes as its signal to
 * land. The debug drawing walks the same stations and variants, but outlines boxes instead of
 * testing them.
 */
#include <bit>

#include "game/behaviour/view_request.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/launcher_b.h"
#include "game/machines/manager.h"
#include "game/machines/manager_calls.h"
#include "game/records/actor_record.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "symbols/game/audio.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

using namespace manager;
using shuttle::Precise;

constexpr u32 kBoxBytes = 24;
constexpr u32 kClosed = 3;
// Highest mode that indexes the pair records. Mode 3 lies inside the range but returns before the
// pair test, so it is never used as an index there.
constexpr u32 kLastPair = 5;
constexpr u32 kCueStationOpened = 0x2000026;
constexpr u32 kCuePairTouched = 0x2000029;
constexpr u32 kHeldByCut = 0xFFFF;
constexpr u8 kStageCutA = 8;
constexpr u8 kStageLongCutB = 7;
constexpr u32 kCutADuration = 10000;
constexpr u32 kLongCutB = 5000;
constexpr u32 kShortCutB = 1000;
constexpr u32 kCutBMode = 1;
constexpr f32 kCutReach = 100.0f;

// Byte 48 of a matrix is word 12, the start of its translation row; word 13 is the height.
constexpr u32 kLauncherPosition = GlobalManager::kAMatrix + 48;
constexpr u32 kPairRef = 560;
constexpr u32 kPairPlaceRef = 656;

u32 LevelOwner(Env& g) {
  return g[CurrentWorldRoot(g)].child_list_owner().Get().address;
}

// Part `part` of the record's child touches the focus record; a record the level lacked or a
// box its owner did not fill touches nothing.
bool Touches(Env& g, Guest<GlobalManager> self, u32 owner, u32 record, u32 part, u32 box) {
  // The record's first word is the child's id, which the box query takes. `box` is scratch that
  // each query overwrites, so a caller can share one buffer across all its tests.
  if (record == 0) return false;
  if (g.Call(sym::game::ChildGetBox, owner, g.Load<u32>(record), box, part) == 0) return false;
  return ManagerBoxHitsBox(g, self, box, 0) == 1;
}
// A missing record counts as 0 parts, so the callers' part loops need no check of their own.
u32 Parts(Env& g, u32 owner, u32 record) {
  return record == 0 ? 0u : g.Call(sym::game::HandleFindChildAction, owner, g.Load<u32>(record));
}

// Fills what both cuts share, centred on the focus record's position at the time of the call. The
// caller still has to set the duration and the point, and the mode where it differs from the
// default.
ViewRequest Cut(Env& g, f32 w1, f32 w2) {
  ViewRequest r;
  r.reach = kCutReach;
  r.shot_words[0] = std::bit_cast<u32>(90.0f);
  r.shot_words[1] = std::bit_cast<u32>(w1);
  r.shot_words[2] = std::bit_cast<u32>(w2);
  r.shot_words[3] = std::bit_cast<u32>(60.0f);
  for (u32 k = 0; k < 3; ++k) r.centre[k] = g[CurrentActor(g)].position()[k];
  r.half_xz = F32(g, kCameraFrameDeltaCap);
  r.half_y = F32(g, kSplitBucketNumerator);
  return r;
}

void CutA(Env& g, Guest<GlobalManager> self, u32 camera) {
  ViewRequest r = Cut(g, 75.0f, 80.0f);
  r.duration = kCutADuration;
  // The anchor is given only while the opening is not running; otherwise the origin.
  const u32 at = g.Call(sym::game::GetEmbeddedIfFree, self.address);
  for (u32 k = 0; k < 3; ++k) r.point[k] = at != 0 ? g.Load<f32>(at + 4 * k) : 0.0f;
  RequestView(g, camera, r);
}

void CutB(Env& g, u32 camera) {
  ViewRequest r = Cut(g, 65.0f, 120.0f);
  // Reads the stage before OpenStation moves it on: opening in stage 7 gives 5000 and leaves stage
  // 8. Moving the stage first would give that opening the short cut.
  r.duration = g[kManagerStage] == kStageLongCutB ? kLongCutB : kShortCutB;
  r.mode = kCutBMode;
  r.point[0] = -25.0f;
  r.point[1] = 0.0f;
  r.point[2] = -415.0f;
  RequestView(g, camera, r);
}

// Closing the mode makes later contact checks return 1 at once, so this runs once per closing. The
// stage and the marker change only in stage 8 with a camera controller present; the refs, the cue
// and the sound stop follow in any case.
void PairTouched(Env& g, Guest<GlobalManager> self, u32 camera) {
  GlobalManagerSetMode(g, self, kClosed);
  if (g[kManagerStage] == kStageCutA && camera != 0) {
    CutA(g, self, camera);
    g[kManagerStage] = kStageCutA + 1;
    const ActorRecord f = g[CurrentActor(g)];
    // A marker that is already set keeps its value; the cut claims it only when it is 0.
    if (f.marker() == 0) f.marker() = kHeldByCut;
  }
  const u32 anchor = self.address + GlobalManager::kAnchorPosition;
  g.Call(sym::game::ComponentRefCreateAt, self.address + kPairRef, anchor, 0u);
  g.Call(sym::game::ComponentRefSetPosition, self.address + kPairPlaceRef, anchor, 1u);
  g.Call(sym::game::ComponentRefClearElements, self.address + GlobalManager::kBodyRef);
  g.Call(sym::game::PlaySoundCue, kCuePairTouched, 0u);
  StopSound(g, kManagerSound2);
}

// The manager keeps three records per station, from index 3 * e. For station 1, entry 3 is hidden
// and entry 5 is shown with its animation stopped; entry 4 is the one that later contact checks
// look at. Leaving state 0 first is what keeps the station from being opened again.
void OpenStation(Env& g, Guest<GlobalManager> self, u32 e, u32 camera) {
  const GlobalManager m = g[self];
  const ShuttleStation s = StationOf(g, self, e);
  s.state() = 1;
  g.Call(sym::game::PlaySoundCue, kCueStationOpened, 0u);
  SetInWorld(g, self, HandleOf(g, s.children()[0]), 0);
  SetInWorld(g, self, HandleOf(g, s.children()[1]), 0);
  const u32 shown = HandleOf(g, s.children()[2]);
  SetInWorld(g, self, shown, 1);
  StopAnimation(g, self, shown);
  SetInWorld(g, self, HandleOf(g, m.station_records()[3 * e]), 0);
  if (camera != 0) {
    CutB(g, camera);
    g[kManagerStage] = static_cast<u8>(g[kManagerStage] + 1);
  }
  const u32 last = HandleOf(g, m.station_records()[3 * e + 2]);
  SetInWorld(g, self, last, 1);
  StopAnimation(g, self, last);
  // The effect is created at launcher A's position, although it is the focus record's touch that
  // opens the station.
  g.Call(sym::game::ComponentRefCreateAt, s.Address() + ShuttleStation::kRefA,
         self.address + kLauncherPosition, 0u);
}

// The object of station e the contact and the drawing look at: its open one once it left
// the waiting state.
u32 StationObject(Env& g, Guest<GlobalManager> self, u32 e) {
  // Station 2, for example, uses entry 6 while it waits and entry 7 in any other state.
  const u32 slot = StationOf(g, self, e).state() != 0 ? 1 : 0;
  return g[self].station_records()[3 * e + slot];
}

}  // namespace

u32 GlobalManagerCheckContact(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  const u32 mode = m.mode();
  // A closed mode returns 1 without any test or side effect, so a homing launcher A lands on its
  // next step.
  if (mode == kClosed) return 1;
  u32 flag = 0;
  const u32 camera = CurrentCameraController(g).address;
  GuestFrame frame(g, self.address, 2 * kBoxBytes);
  const u32 probe = frame.Local(4 + 2 * kBoxBytes, kBoxBytes);
  const u32 box = frame.Local(4 + kBoxBytes, kBoxBytes);
  const f64 half = g[kCameraOrbitRootBias];
  // Builds a box around launcher A: words 0 to 2 hold position + half and words 3 to 5 position -
  // half, the same corner order as the boxes compared with it.
  for (u32 k = 0; k < 3; ++k) {
    const f64 p = g.Load<f32>(self.address + kLauncherPosition + 4 * k);
    g.Store<f32>(probe + 4 * k, static_cast<f32>(Precise(g, p + half)));
    g.Store<f32>(probe + 12 + 4 * k, static_cast<f32>(Precise(g, p - half)));
  }
  // An index in range counts as contact by itself and skips the probe, hence the knock-back too.
  // The tests below still run, because they can close the mode or open a station.
  if (g.Call(sym::game::FocusIndexInRange) == 1) {
    flag = 1;
  } else if (ManagerBoxHitsBox(g, self, probe, 0) == 1) {
    if (g[CurrentShell(g)].mode() != 2 && g.Call(sym::game::FocusMarkerCleared) != 1) {
      FocusKnockBack(g);
    }
    flag = 1;
  }
  const u32 owner = m.level();
  // The pair can be touched only when no station is free. While one is, the station objects raise
  // the flag and nothing else.
  if (GlobalManagerFreeStations(g, self) != 0) {
    for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
      const u32 record = StationObject(g, self, e);
      const u32 parts = Parts(g, owner, record);
      for (u32 j = 0; j < parts; ++j) {
        if (Touches(g, self, owner, record, j, box)) flag = 1;
      }
    }
  } else if (mode <= kLastPair) {
    if (Touches(g, self, owner, m.seconds()[mode], 0, box)) {
      PairTouched(g, self, camera);
      flag = 1;
    }
  } else {
    // Modes above 5 have no pair record, so they count as contact instead of indexing past the
    // pairs.
    flag = 1;
  }
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    const ShuttleStation s = StationOf(g, self, e);
    // The stations' own children are looked up through the world root's owner, while the manager's
    // records use m.level(); the two owners are not interchangeable here.
    if (s.state() != 0 || !Touches(g, self, LevelOwner(g), s.children()[0], 0, box)) continue;
    OpenStation(g, self, e, camera);
    flag = 1;
    // One opening per call: if stations 1 and 2 are both touched, 1 opens and 2 stays waiting, so
    // a single cut is requested and the stage moves by one.
    break;
  }
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    const ManagerVariantGroup v = VariantOf(g, self, e);
    const u32 c = v.chosen();
    if (c == 0) continue;
    // `chosen` counts from 1, with 0 for none: choice 1 reads offset 52 and choice 2 offset 56.
    const u32 record = g.Load<u32>(v.Address() + 48 + 4 * c);
    const u32 parts = Parts(g, owner, record);
    for (u32 j = 0; j < parts; ++j) {
      if (Touches(g, self, owner, record, j, box)) {
        flag = 1;
        // Ends this group's parts only; the remaining groups are still tested.
        break;
      }
    }
  }
  // A launcher below the height limit counts as contact even when it touches nothing, which ends a
  // flight that has dropped too low.
  if (f64{m.a_matrix()[13]} < g[kHitSpeedStep]) flag = 1;
  return flag;
}

void GlobalManagerDebugDraw(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  const u32 owner = m.level();
  GuestFrame frame(g, self.address, kBoxBytes + 4);
  const u32 box = frame.Local(4 + kBoxBytes, kBoxBytes);
  const u32 colour = frame.Local(4 + kBoxBytes + 4, 4);
  const auto draw = [&](u32 with, u32 record, u32 part) {
    if (record == 0) return;
    if (g.Call(sym::game::ChildGetBox, with, g.Load<u32>(record), box, part) == 0) return;
    g.Call(sym::game::DrawBoxOutline, box, 0u, 0u);
  };
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    const u32 record = StationObject(g, self, e);
    const u32 parts = Parts(g, owner, record);
    for (u32 j = 0; j < parts; ++j) draw(owner, record, j);
  }
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    // Drawn in every station state, whereas the contact check tests this child in state 0 alone.
    draw(LevelOwner(g), StationOf(g, self, e).children()[0], 0);
    const ManagerVariantGroup v = VariantOf(g, self, e);
    const u32 c = v.chosen();
    if (c == 0) continue;
    const u32 record = g.Load<u32>(v.Address() + 48 + 4 * c);
    const u32 parts = Parts(g, owner, record);
    for (u32 j = 0; j < parts; ++j) draw(owner, record, j);
  }
  // The zone code picks the focus box's colour: 0 red, 1 green, 2 white, anything else black, all
  // with alpha 255.
  u8 rgba[4] = {0, 0, 0, 255};
  switch (GlobalManagerZoneCode(g, self)) {
    case 0:
      rgba[0] = 255;
      break;
    case 1:
      rgba[1] = 255;
      break;
    case 2:
      rgba[0] = rgba[1] = rgba[2] = 255;
      break;
    default:
      break;
  }
  // The outline call takes the colour by address, so the bytes are first written to the guest
  // frame.
  for (u32 k = 0; k < 4; ++k) g.Store<u8>(colour + k, rgba[k]);
  g.Call(sym::game::DrawBoxOutline, g[CurrentActor(g)].box().Address(), 0u, colour);
  g.Call(sym::game::SetGlobalColour, 0u, 0u, 0u, 0u);
  g.Call(sym::game::OptionsSetDefaults);
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerCheckContact),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerDebugDraw),
};

}  // namespace qv::game
