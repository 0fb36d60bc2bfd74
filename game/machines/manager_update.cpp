/*
 * Drives a manager object in guest memory through an opening sequence and then through its regular
 * cycle of modes, launches and stations. GlobalManagerUpdate goes no further until
 * GlobalManagerSequence returns 1, which depends on the word at kManagerStage and the object's own
 * sequence value. After that, GlobalManagerModeStep waits for the flag of the first shown object,
 * picks the next mode and lets GlobalManagerSetMode swap the visible pair. ManagerStationsStep
 * comes later in the same update and puts the pair and the body component on the anchor matrix,
 * which the earlier steps may have turned.
 */
#include <array>
#include <bit>

#include "game/behaviour/view_request.h"
#include "game/camera/frame_nudge.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/manager.h"
#include "game/machines/manager_calls.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

using namespace manager;

constexpr u32 kAnchorY = GlobalManager::kAnchorPosition + 4;
// The word of a pair's table the routine reads: it does not range-test the pair, so the
// index may pass the table's six words.
template <class Table>
u32 PairWord(const Table& table, u32 pair) {
  return table.Address() + 4 * pair;
}
constexpr u32 kCueVariants = 0x2000025;
constexpr u32 kCueStationsClosed = 0x2000028;
constexpr u32 kMarkerId = 0x4000134;
constexpr u32 kFocusA = 0x4000001;
constexpr u32 kFocusB = 0x400013C;
constexpr u32 kO1 = 0x20001B2;
constexpr u32 kO2 = 0x20001B4;
constexpr u32 kO3 = 0x20001F6;
constexpr u32 kFirstTrigger = 67;
constexpr u32 kTriggerSpan = 20;
// WaitForTrigger puts this in the actor's marker if it was zero. Closing clears the marker only if
// it still holds this value, so a marker set elsewhere in the meantime survives.
constexpr u32 kHeldByOpening = 0xFFFF;

// The enumerators are positions in kModeBodies: the result of JumpTableCase is switched on by
// these names, so both lists must keep the same order. The same holds for SequenceBody with
// kSequenceBodies, and for kPairPlain, kPairNone and kPairZero, which are positions 5, 6 and 7 of
// kPairBlocks.
enum ModeBody : u32 { kChoose, kBackA, kBackB, kCut, kTurnOne, kTurnZero };
constexpr std::array<u32, 6> kModeBodies = {0x9A7DD, 0x9A8A4, 0x9A8B3, 0x9A8C2, 0x9AB9B, 0x9ABB1};
// Five marking blocks, then plain, none and zero.
constexpr std::array<u32, 8> kPairBlocks = {0x99DA9, 0x99DC2, 0x99DDB, 0x99DF6,
                                            0x99E0F, 0x99DF4, 0x99E28, 0x99E2D};
constexpr u32 kPairPlain = 5;
constexpr u32 kPairNone = 6;
constexpr u32 kPairZero = 7;
enum SequenceBody : u32 { kWait, kFirstObject, kSecondObject, kClosing };
constexpr std::array<u32, 4> kSequenceBodies = {0x98CDC, 0x99089, 0x9955B, 0x98BF7};
constexpr std::array<u32, 2> kTriggerBodies = {0x98D2C, 0x99082};

f64 Precise(Env& g, f64 v) {
  // Applies the floating-point precision held in g.ctx to an intermediate result. Callers narrow
  // to f32 afterwards, so leaving this step out could change the last bit of a stored coordinate.
  return cpu::ApplyPrecision(g.ctx, v);
}
u32 FlagSet(Env& g, Guest<GlobalManager> self, u32 handle) {
  return g.Call(sym::game::HandleIsFlagSet, Table(g, self), handle);
}
// The body component at the anchor lifted and pushed (sums in double, stored as floats).
void PlaceBodyRef(Env& g, Guest<GlobalManager> self, f64 lift, f64 push) {
  const u32 p = self.address + GlobalManager::kAnchorPosition;
  const f32 x = g.Load<f32>(p);
  const f32 y = static_cast<f32>(Precise(g, f64{g.Load<f32>(p + 4)} + lift));
  const f32 z = static_cast<f32>(Precise(g, f64{g.Load<f32>(p + 8)} + push));
  g.Call(sym::game::ComponentRefSetPositionXyz, self.address + GlobalManager::kBodyRef, x, y, z,
         1u);
}
void PlacePair(Env& g, Guest<GlobalManager> self) {
  // Both handles are read afresh here, because GlobalManagerSetMode may have replaced them earlier
  // in the same update.
  const GlobalManager m = g[self];
  SetMatrix(g, self, m.first(), self.address + GlobalManager::kAnchor);
  SetMatrix(g, self, m.second(), self.address + GlobalManager::kAnchor);
}
// The shown pair object at `slot`: its handle stored there, shown fresh at the anchor. A
// record the level lacked leaves no handle.
void ShowPairObject(Env& g, Guest<GlobalManager> self, u32 slot, u32 record) {
  const u32 h = HandleOf(g, record);
  // Stored before the test for an empty record, so an empty entry also replaces the previous
  // handle, which belongs to an object that has just been hidden.
  g.Store<u32>(self.address + slot, h);
  if (record == 0) return;
  SetFlag4(g, self, h, 1);
  SetInWorld(g, self, h, 1);
  StopAnimation(g, self, h);
  SetMatrix(g, self, h, self.address + GlobalManager::kAnchor);
}

// Zone code 1 with a_state zero gives mode 2, whose clip fires launcher A; code 0 with b_state
// zero gives mode 1, for launcher B. The negative codes, or a state that is not zero, leave the
// mode alone and set turn to 1.
void Choose(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  const u32 z = GlobalManagerZoneCode(g, self);
  if (z == 1 && m.a_state() == 0) {
    GlobalManagerSetMode(g, self, 2);
    const u32 n = GlobalManagerFreeStations(g, self);
    // With one to three stations free a variant is drawn for each station and the cue plays. With
    // four free, or none, the pick is 0, which only clears the earlier choices.
    if (n >= 1 && n <= 3) {
      GlobalManagerPickVariants(g, self, 1);
      g.Call(sym::game::PlaySoundCue, kCueVariants, 0u);
    } else {
      GlobalManagerPickVariants(g, self, 0);
    }
  } else if (z == 0 && m.b_state() == 0) {
    GlobalManagerSetMode(g, self, 1);
  } else {
    m.turn() = 1;
  }
}

// The shot words carry floats as raw bits, hence the casts: 90, the caller's two values, then 60.
// The centre is the current actor's position at the moment of the call, so a request has to be
// built anew for each use.
ViewRequest OpeningView(Env& g, f32 w1, f32 w2, f32 reach) {
  ViewRequest r;
  r.reach = reach;
  r.point[0] = -25.0f;
  r.point[1] = 0.0f;
  r.point[2] = -415.0f;
  r.shot_words[0] = std::bit_cast<u32>(90.0f);
  r.shot_words[1] = std::bit_cast<u32>(w1);
  r.shot_words[2] = std::bit_cast<u32>(w2);
  r.shot_words[3] = std::bit_cast<u32>(60.0f);
  for (u32 k = 0; k < 3; ++k) r.centre[k] = g[CurrentActor(g)].position()[k];
  r.half_xz = F32(g, kCameraFrameDeltaCap);
  r.half_y = F32(g, kSplitBucketNumerator);
  return r;
}

void Cut(Env& g, Guest<GlobalManager> self) {
  SetInWorld(g, self, g[self].first(), 0);
  const u32 q = CurrentCameraController(g).address;
  // The object is hidden in every case, but the view needs stage 9 and a camera. Moving to stage
  // 10 keeps a later call from requesting it again.
  if (g[kManagerStage] != 9 || q == 0) return;
  ViewRequest r = OpeningView(g, 75.0f, 80.0f, 100.0f);
  // Replaces the fixed point set by OpeningView, so that point and centre both lie on the current
  // actor.
  for (u32 k = 0; k < 3; ++k) r.point[k] = g[CurrentActor(g)].position()[k];
  // A refused shot record skips only the hand-over.
  RequestView(g, q, r);
  g[kManagerStage] = 10;
}

u32 WaitForTrigger(Env& g, Guest<GlobalManager> self) {
  const ActorRecord f = g[CurrentActor(g)];
  // The unsigned subtraction folds both range limits into one comparison: spot 67 gives 0 and 87
  // gives 20, while 66 wraps to 0xFFFFFFFF and fails.
  const u32 place = f.spot() - kFirstTrigger;
  if (f.id() != kFocusA || place > kTriggerSpan) return 0;
  const u32 index = g.Load<u8>(kManagerTriggerIndex + place);
  if (JumpTableCase(g, kManagerTriggerTable, index, kTriggerBodies) != 0) return 0;
  const GlobalManager m = g[self];
  // The sequence moves on before the camera is looked at. Without a camera, or at a stage other
  // than 0, the objects still appear; just the view request, the stage change and the hold on the
  // actor are skipped.
  m.sequence() = 1;
  GlobalManagerShowMarker(g, self);
  GlobalManagerShowObject(g, self, kO1);
  // Words 12 to 14 of the base matrix are its position row, at byte offset 48 as in MatrixAimAt.
  // The target comes from the base because the anchor is not copied from it until FirstObject
  // runs.
  const f32 x = m.base()[12];
  const f32 y = static_cast<f32>(Precise(g, f64{m.base()[13]} - F64(g, kManagerOpeningDrop)));
  const f32 z = static_cast<f32>(Precise(g, f64{m.base()[14]} + F64(g, kStageLandHeight)));
  g.Call(sym::game::ComponentRefMoveTo, self.address + GlobalManager::kBodyRef, x, y, z, 1u);
  g.Call(sym::game::UpdateAudioState, 16u);
  const u32 q = CurrentCameraController(g).address;
  if (g[kManagerStage] != 0 || q == 0) return 0;
  RequestView(g, q, OpeningView(g, 30.0f, 120.0f, 100.0f));
  g[kManagerStage] = 1;
  if (f.marker() == 0) f.marker() = kHeldByOpening;
  return 0;
}

// Until the flag of kO1 reads 1, each update sets the anchor's height from the clip's progress.
// The update that finds the flag set shows the next objects and moves the sequence to 2 instead,
// leaving the anchor as it was.
u32 FirstObject(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  if (GlobalManagerHandleFlag(g, self, kO1) == 1) {
    m.sequence() = 2;
    SetFlag4(g, self, kO1, 0);
    GlobalManagerShowObject(g, self, kO2);
    GlobalManagerShowObject(g, self, kO3);
    for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
      const u32 record = StationOf(g, self, e).children()[1];
      if (record != 0) GlobalManagerShowObject(g, self, HandleOf(g, record));
    }
    const u32 q = CurrentCameraController(g).address;
    if (g[kManagerStage] == 1 && q != 0) {
      ViewRequest r = OpeningView(g, 60.0f, 210.0f, 0.0f);
      r.clear_first = false;
      RequestView(g, q, r);
      g[kManagerStage] = 2;
    }
    return 0;
  }
  const f32 p = static_cast<f32>(ManagerClipProgress(g, self, kO1));
  const u32 anchor = self.address + GlobalManager::kAnchor;
  // Each branch copies the base over the anchor before changing its height, so the offset never
  // adds up over updates. Below the first threshold the whole of kb is subtracted; then up to kc
  // the amount is (kc - p) * kb / span, which shrinks to 0 as p nears kc; from kc on the anchor
  // equals the base.
  const f64 kb = F64(g, kManagerAnchorDrop);
  if (p < F64(g, kCameraShakeAtCentre)) {
    // This shows pair 0 or the mode's own pair at the anchor as the last update left it; PlacePair
    // at the end moves both objects to the new height.
    GlobalManagerSetMode(g, self, 0);
    shuttle::CopyWords(g, anchor, self.address + GlobalManager::kBase, 16);
    g.Store<f32>(self.address + kAnchorY,
                 static_cast<f32>(Precise(g, f64{g.Load<f32>(self.address + kAnchorY)} - kb)));
  } else {
    shuttle::CopyWords(g, anchor, self.address + GlobalManager::kBase, 16);
    const f64 kc = F64(g, kAssemblySteerTime);
    if (p < kc) {
      const f64 drop = Precise(g, Precise(g, (kc - f64{p}) * kb) / F64(g, kManagerAnchorDropSpan));
      g.Store<f32>(self.address + kAnchorY,
                   static_cast<f32>(Precise(g, f64{g.Load<f32>(self.address + kAnchorY)} - drop)));
    }
    PlaceBodyRef(g, self, F64(g, kAssemblySlotBack), F64(g, kStageLandHeight));
  }
  PlacePair(g, self);
  return 0;
}

// Once the flag of kO2 reads 1, hides both opening objects and brings the stations to their
// working look: the second child goes from animation value 0, set by GlobalManagerShowObject, to
// 1, and the first of the station's three records is shown.
u32 SecondObject(Env& g, Guest<GlobalManager> self) {
  if (GlobalManagerHandleFlag(g, self, kO2) != 1) return 0;
  const GlobalManager m = g[self];
  const u32 table = Table(g, self);
  m.sequence() = 0;
  SetFlag4(g, self, kO2, 0);
  SetInWorld(g, self, kO2, 0);
  SetFlag4(g, self, kO3, 0);
  SetInWorld(g, self, kO3, 0);
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    const u32 record = StationOf(g, self, e).children()[1];
    if (record != 0) {
      const u32 h = HandleOf(g, record);
      g.Call(sym::game::HandleSetAnimation, table, h, 1u);
      g.Call(sym::game::HandleSetLinkedValue, table, h, 1u, 1.0f);
      g.Call(sym::game::HandleSetTimedMode, table, h, 1u, 1u, 1u);
      SetInWorld(g, self, h, 1);
      g.Call(sym::game::HandleSetAnimationModes, table, h, 4u);
      StopAnimation(g, self, h);
    }
    const u32 body = m.station_records()[3 * e];
    if (body != 0) {
      SetInWorld(g, self, HandleOf(g, body), 1);
      StopAnimation(g, self, HandleOf(g, body));
    }
  }
  // The stage moves to 3 only from 2, the value FirstObject leaves after its camera request.
  // Closing in turn insists on 3, so it cannot run before this fade has been started.
  if (g[kManagerStage] == 2) {
    g.Call(sym::game::ScreenFadeStartMode1, 500u, std::bit_cast<u32>(0.0f));
    g[kManagerStage] = 3;
  }
  return 0;
}

// Waits for stage 3 and for AudioFrameAndClock to return 0, then gives up the opening's hold on
// camera and actor. Returning 1 lets GlobalManagerUpdate run its regular steps in this same
// update; later updates get their 1 from the stage test in GlobalManagerSequence.
u32 Closing(Env& g, Guest<GlobalManager> self) {
  if (g[kManagerStage] != 3 || g.Call(sym::game::AudioFrameAndClock) != 0) return 0;
  const u32 q = CurrentCameraController(g).address;
  GuestFrame locals(g, self.address, CameraFrame::kSize);
  // CameraGetFrame takes a guest address for its result, so the camera frame gets room on the
  // guest stack, and NudgeCamera is handed the same address.
  const u32 frame = locals.Local(4 + CameraFrame::kSize, CameraFrame::kSize);
  g.Call(sym::game::CameraGetFrame, q, frame);
  NudgeCamera(g, q, Guest<CameraFrame>{frame}, F32(g, kPatchWeight90), F32(g, kAssemblyFollowPitch),
              F32(g, kStageCycleEndDistance));
  g.Call(sym::game::CameraSetMode1, q);
  const ActorRecord f = g[CurrentActor(g)];
  if (static_cast<u32>(f.marker()) == kHeldByOpening) f.marker() = 0;
  g.Call(sym::game::ViewRecordB, q);
  g.Call(sym::game::CameraControllerUpdate, q);
  g.Call(sym::game::CopyTransformState, CurrentActor(g).address, 68u);
  g[kManagerStage] = 4;
  g.Call(sym::game::UpdateAudioState, 17u);
  return 1;
}

// The right row (at.z, 0, -at.x) and the up row at × right of a matrix, each normalised,
// from its normalised at row; single precision.
void SquareToAt(Env& g, u32 matrix) {
  // Right has to be finished first because up is built from it. An at row of (0, 0, 1) gives right
  // (1, 0, 0) and up (0, 1, 0). The at row needs a horizontal part: pointing straight up it would
  // give a right row of zero length.
  const u32 r = matrix;
  const u32 u = matrix + 16;
  const u32 a = matrix + 32;
  const f32 nx = g.Load<f32>(a);
  const f32 ny = g.Load<f32>(a + 4);
  const f32 nz = g.Load<f32>(a + 8);
  g.Store<f32>(r, nz);
  g.Store<f32>(r + 4, 0.0f);
  g.Store<f32>(r + 8, -nx);
  g.Call(sym::game::Vec3Normalize, r, r);
  const f32 rx = g.Load<f32>(r);
  const f32 ry = g.Load<f32>(r + 4);
  const f32 rz = g.Load<f32>(r + 8);
  g.Store<f32>(u, ny * rz - nz * ry);
  g.Store<f32>(u + 4, nz * rx - nx * rz);
  g.Store<f32>(u + 8, nx * ry - ny * rx);
  g.Call(sym::game::Vec3Normalize, u, u);
}

}  // namespace

// The mode step precedes the stations step so that a new pair or a turned anchor reaches the
// objects within the same update.
void GlobalManagerUpdate(Env& g, Guest<GlobalManager> self) {
  if (GlobalManagerSequence(g, self) != 1) return;
  g.Call(sym::game::ComponentShakeUpdate, self.address + GlobalManager::kShake);
  GlobalManagerModeStep(g, self);
  g.Call(sym::game::ManagerLauncherAStep, self.address);
  g.Call(sym::game::LauncherBStep, self.address);
  ManagerStationsStep(g, self);
  g.Call(sym::game::GlobalManagerFollow, self.address);
}

void GlobalManagerModeStep(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  // Cleared on every entry; Choose sets it again if it finds no mode to start, so a 1 lasts for
  // one update at a time.
  m.turn() = 0;
  const u32 f = FlagSet(g, self, m.first());
  const u32 mode = m.mode();
  // The first object's flag is not set yet, so the current mode goes on and only a launch can
  // happen. Launches are not counted here: the fire routine is called on each update in which the
  // clip is past the threshold.
  if (f != 1) {
    if (mode == 2 && ManagerClipProgressAbove(g, self, m.first(), kManagerFireA) == 1) {
      g.Call(sym::game::ManagerLauncherAFire, self.address);
    } else if (mode == 1 && ManagerClipProgressAbove(g, self, m.first(),
                                                     std::bit_cast<f32>(kManagerFireBBits)) == 1) {
      g.Call(sym::game::ManagerLauncherBFire, self.address);
    }
    return;
  }
  if (mode > 5) return;
  switch (JumpTableCase(g, kManagerModeTable, mode, kModeBodies)) {
    case kChoose:
      Choose(g, self);
      break;
    case kBackA:
    case kBackB:
      GlobalManagerSetMode(g, self, 0);
      break;
    case kCut:
      Cut(g, self);
      break;
    // GlobalManagerSetMode shows the pair on the anchor before it is turned. PlacePair, called
    // from ManagerStationsStep, moves it to the turned anchor later in the update.
    case kTurnOne:
      GlobalManagerSetMode(g, self, 0);
      GlobalManagerTurnAnchor(g, self, 1);
      break;
    case kTurnZero:
      GlobalManagerSetMode(g, self, 0);
      GlobalManagerTurnAnchor(g, self, 0);
      break;
    default:
      break;
  }
}

// Hides the objects of all six pairs, records the mode, then shows the pair the mode maps to. The
// byte table turns the mode into a block number, and the block decides whether the pair is marked,
// shown plainly, replaced by pair 0 or not shown.
void GlobalManagerSetMode(Env& g, Guest<GlobalManager> self, u32 mode) {
  const GlobalManager m = g[self];
  for (u32 k = 0; k < 6; ++k) {
    for (const u32 record : {u32{m.firsts()[k]}, u32{m.seconds()[k]}}) {
      if (record == 0) continue;
      // The word at offset 224 is cleared on every record here and set to 1 below on just one, the
      // first record of a pair whose block is a marking one.
      g.Store<u32>(record + 224, 0);
      SetFlag4(g, self, HandleOf(g, record), 0);
      SetInWorld(g, self, HandleOf(g, record), 0);
    }
  }
  m.mode() = mode;
  u32 pair = mode;
  // The byte table is read for modes 0 to 99 only. A larger mode shows pair 0 and marks nothing.
  if (pair > 99) {
    pair = 0;
  } else {
    const u32 index = g.Load<u8>(kManagerPairIndex + pair);
    const u32 block = JumpTableCase(g, kManagerPairTable, index, kPairBlocks);
    // By now the mode is stored and the pairs are hidden, so returning here leaves none of them
    // shown and keeps the old handles in both slots.
    if (block == kJumpedAway || block == kPairNone) return;
    if (block == kPairZero) pair = 0;
    if (block < kPairPlain) {
      const u32 record = g.Load<u32>(PairWord(m.firsts(), pair));
      if (record != 0) g.Store<u32>(record + 224, 1);
    }
  }
  ShowPairObject(g, self, GlobalManager::kFirstHandle, g.Load<u32>(PairWord(m.firsts(), pair)));
  ShowPairObject(g, self, GlobalManager::kFirstHandle + 4,
                 g.Load<u32>(PairWord(m.seconds(), pair)));
}

// Returns 1 or 0 as a choice of launcher, or a refusal from -1 to -5 wrapped to unsigned, which
// matches neither test in Choose. With four stations free both actor ids give 1; otherwise kFocusB
// gives 1 and kFocusA gives 0, so kFocusA with three free leads to mode 1.
u32 GlobalManagerZoneCode(Env& g, Guest<GlobalManager> self) {
  if (g[self].sequence() != 0) return static_cast<u32>(-1);
  if (g.Call(sym::game::FocusIndexInRange) != 0) return static_cast<u32>(-2);
  if (g.Call(sym::game::FocusMarkerCleared) != 0) return static_cast<u32>(-3);
  const ActorRecord f = g[CurrentActor(g)];
  const u32 id = f.id();
  if (id != kFocusB && id != kFocusA) return static_cast<u32>(-4);
  const f64 x = f.position()[0];
  const f64 z = f.position()[2];
  if (x < F64(g, kManagerZoneX0) || x > F64(g, kEntryHighX) || z < F64(g, kManagerZoneZ0) ||
      z > F64(g, kManagerZoneZ1)) {
    return static_cast<u32>(-5);
  }
  if (GlobalManagerFreeStations(g, self) == 4) return 1;
  return id == kFocusB ? 1u : 0u;
}

// Only state 0 counts as free. States 1 (third record still showing), 2 (finished) and 3 (closed)
// all count as taken.
u32 GlobalManagerFreeStations(Env& g, Guest<GlobalManager> self) {
  u32 n = 0;
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    if (StationOf(g, self, e).state() == 0) ++n;
  }
  return n;
}

void GlobalManagerTurnAnchor(Env& g, Guest<GlobalManager> self, u32 direction) {
  const u32 a = self.address + GlobalManager::kAnchor + 32;
  // Both parts are read before either is written, since each new one is made from the other. This
  // is a quarter turn about the vertical axis: at (0, 0, 1) becomes (-1, 0, 0) for direction 1 and
  // (1, 0, 0) for direction 0. Only the low byte of direction counts, so 0x100 acts as 0.
  const f32 ax = g.Load<f32>(a);
  const f32 az = g.Load<f32>(a + 8);
  const bool left = (direction & 0xFF) != 0;
  g.Store<f32>(a, left ? -az : az);
  g.Store<f32>(a + 4, 0.0f);
  g.Store<f32>(a + 8, left ? ax : -ax);
  g.Call(sym::game::Vec3Normalize, a, a);
  SquareToAt(g, self.address + GlobalManager::kAnchor);
}

// Turns the matrix to face a point, or the current actor if point is 0, without touching its
// position row. If the target equals the position there is no direction to normalise, so the
// matrix stays as it was.
void MatrixAimAt(Env& g, u32 matrix, u32 point) {
  const u32 target = point != 0 ? point : u32{g[CurrentActor(g)].position().Address()};
  const u32 position = matrix + 48;
  const u32 at = matrix + 32;
  f32 d[3];
  bool same = true;
  for (u32 k = 0; k < 3; ++k) {
    const f32 p = g.Load<f32>(position + 4 * k);
    const f32 q = g.Load<f32>(target + 4 * k);
    same = same && p == q;
    d[k] = q - p;
  }
  if (same) return;
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(at + 4 * k, d[k]);
  g.Call(sym::game::Vec3Normalize, at, at);
  SquareToAt(g, matrix);
}

// Progress is animation time over length, divided in single precision: 1.5 of 6 gives 0.25. If
// both are zero the quotient is NaN, and the Above and Between tests then return 0.
f64 ManagerClipProgress(Env& g, Guest<GlobalManager> self, u32 handle) {
  const u32 table = Table(g, self);
  const f32 extent = static_cast<f32>(g.Call(sym::game::HandleGetAnimationTime, table, handle));
  const f32 length = static_cast<f32>(g.Call(sym::game::HandleGetFloatValue, table, handle, 0u));
  return f64{extent / length};
}

u32 ManagerClipProgressAbove(Env& g, Guest<GlobalManager> self, u32 handle, f32 threshold) {
  return static_cast<f32>(ManagerClipProgress(g, self, handle)) > threshold ? 1u : 0u;
}

u32 ManagerClipProgressBetween(Env& g, Guest<GlobalManager> self, u32 handle, f32 low, f32 high) {
  const f32 p = static_cast<f32>(ManagerClipProgress(g, self, handle));
  return low < p && p < high ? 1u : 0u;
}

u32 GlobalManagerHandleFlag(Env& g, Guest<GlobalManager> self, u32 handle) {
  return FlagSet(g, self, handle);
}

// Finishes stations in state 1, then handles the marker, the sound and the placing of objects. The
// marker is looked at after the loop because closing the stations is what shows it.
void ManagerStationsStep(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    const ShuttleStation s = StationOf(g, self, e);
    if (s.state() != 1) continue;
    // Each station owns three consecutive words of station_records; station 2, for example, has
    // words 6, 7 and 8. This loop swaps the third record for the second once the third's flag is
    // set.
    const u32 third = m.station_records()[3 * e + 2];
    const u32 second = m.station_records()[3 * e + 1];
    if (third == 0 || FlagSet(g, self, HandleOf(g, third)) != 1) continue;
    SetInWorld(g, self, HandleOf(g, third), 0);
    if (second != 0) {
      SetInWorld(g, self, HandleOf(g, second), 1);
      StopAnimation(g, self, HandleOf(g, second));
    }
    // This station is still in state 1, so it does not count as free itself. When no other is free
    // either, all of them close together, including any still in state 1, and the loop then skips
    // those because their state is 3.
    if (GlobalManagerFreeStations(g, self) != 0) {
      s.state() = 2;
    } else {
      GlobalManagerCloseStations(g, self);
      StopSound(g, kManagerSound3);
      g.Call(sym::game::PlaySoundCue, kCueStationsClosed, 0u);
    }
  }
  const u32 marker = m.marker_record();
  if (marker != 0) {
    const u32 h = HandleOf(g, marker);
    // Once the marker's flag is set it is hidden, the variants are cleared and body_flag goes to
    // 1, which turns on the patrol call below from this update onwards.
    if (g.Call(sym::game::HandleRefreshInWorld, Table(g, self), h, 0u) == 1 &&
        FlagSet(g, self, h) == 1) {
      SetInWorld(g, self, h, 0);
      GlobalManagerPickVariants(g, self, 0);
      m.body_flag() = 1;
    }
  }
  if (GlobalManagerFreeStations(g, self) != 0) {
    // The word at kManagerSound3 is replaced by what the call returns, so the next update and
    // StopSound work with the current value.
    g.Store<u32>(kManagerSound3, g.Call(sym::game::UpdateSoundSource, kManagerSound3,
                                        self.address + GlobalManager::kAnchorPosition));
  }
  if (m.body_flag() == 1) g.Call(sym::game::GlobalManagerPatrol, self.address);
  // Placed after the patrol call, so any change that call makes to the anchor shows in the same
  // update.
  PlacePair(g, self);
  PlaceBodyRef(g, self, F64(g, kAssemblySlotBack), F64(g, kStageLandHeight));
}

void GlobalManagerCloseStations(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    StationOf(g, self, e).state() = 3;
    for (u32 k = 0; k < 3; ++k) {
      const u32 record = m.station_records()[3 * e + k];
      if (record != 0) SetInWorld(g, self, HandleOf(g, record), 0);
    }
  }
  const u32 marker = m.marker_record();
  if (marker == 0) return;
  SetInWorld(g, self, HandleOf(g, marker), 1);
  StopAnimation(g, self, HandleOf(g, marker));
}

// Releases the previous choice of every station, then draws a new one if the low byte of pick is
// not zero. A chosen value of 0 means none; 1 to 3 refer to records 0 to 2.
void GlobalManagerPickVariants(Env& g, Guest<GlobalManager> self, u32 pick) {
  const u32 table = Table(g, self);
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    const ManagerVariantGroup v = VariantOf(g, self, e);
    const u32 old = v.chosen();
    // The range test guards the index: a chosen value of 0 would otherwise wrap when 1 is
    // subtracted.
    if (old >= 1 && old <= 3 && v.records()[old - 1] != 0) {
      g.Call(sym::game::HandleResumeAnimation, table, HandleOf(g, v.records()[old - 1]), 1u);
    }
    if ((pick & 0xFF) == 0) {
      v.chosen() = 0;
      continue;
    }
    // A random value of 7 gives 7 % 3 + 1 = 2 and so record 1. The choice is stored even if that
    // record is empty, which is why the release above tests the record again.
    const u32 c = g.Call(sym::game::Random) % 3 + 1;
    v.chosen() = c;
    const u32 record = v.records()[c - 1];
    if (record == 0) continue;
    g.Call(sym::game::HandleSetLinkedValue, table, HandleOf(g, record), 0u, 3.0f);
    StopAnimation(g, self, HandleOf(g, record));
  }
}

// Sets the animation up from value 0 before the object enters the world, and calls StopAnimation
// last, as the other routines here that show an object do.
void GlobalManagerShowObject(Env& g, Guest<GlobalManager> self, u32 handle) {
  const u32 table = Table(g, self);
  g.Call(sym::game::HandleSetAnimation, table, handle, 0u);
  g.Call(sym::game::HandleSetLinkedValue, table, handle, 0u, 1.0f);
  g.Call(sym::game::HandleSetTimedMode, table, handle, 0u, 2u, 1u);
  SetInWorld(g, self, handle, 1);
  SetFlag4(g, self, handle, 1);
  g.Call(sym::game::HandleSetAnimationModes, table, handle, 1u);
  StopAnimation(g, self, handle);
}

// A level without the marker node is accepted: nothing is shown and the opening goes on.
void GlobalManagerShowMarker(Env& g, Guest<GlobalManager> self) {
  const u32 node = g.Call(sym::game::ChildListFindById, u32{g[self].level()}, kMarkerId);
  if (node == 0) return;
  g.Store<u32>(node + 224, 0);
  GlobalManagerShowObject(g, self, HandleOf(g, node));
}

u32 GlobalManagerSequence(Env& g, Guest<GlobalManager> self) {
  if (g[kManagerStage] > 3) return 1;
  // Adding 1 maps sequence values -1 to 2 onto table entries 0 to 3. Anything else, such as -2,
  // which wraps to 0xFFFFFFFF, fails the unsigned test and returns 0, holding back the regular
  // steps.
  const u32 u = static_cast<u32>(g[self].sequence()) + 1;
  if (u > 3) return 0;
  switch (JumpTableCase(g, kManagerSequenceTable, u, kSequenceBodies)) {
    case kWait:
      return WaitForTrigger(g, self);
    case kFirstObject:
      return FirstObject(g, self);
    case kSecondObject:
      return SecondObject(g, self);
    case kClosing:
      return Closing(g, self);
    default:
      return 0;
  }
}

// Each row ties a function to its guest symbol and calling convention. The convention has to match
// how guest code passes arguments: the manager routines take self as a this pointer, while
// MatrixAimAt takes only stack arguments.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerUpdate),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerModeStep),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerSetMode),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerZoneCode),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerFreeStations),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerTurnAnchor),
    QV_SYMBOL_ROW(Thiscall, game::ManagerClipProgress),
    QV_SYMBOL_ROW(Thiscall, game::ManagerClipProgressAbove),
    QV_SYMBOL_ROW(Thiscall, game::ManagerClipProgressBetween),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerHandleFlag),
    QV_SYMBOL_ROW(Thiscall, game::ManagerStationsStep),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerCloseStations),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerPickVariants),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerShowObject),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerShowMarker),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerSequence),
    QV_SYMBOL_ROW(Stdcall, game::MatrixAimAt),
};

}  // namespace qv::game
