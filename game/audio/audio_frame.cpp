/*
 * Posts numbered audio commands once a frame and at start-up, with lasting state kept in guest
 * globals reached through Env. The frame update first places the listener at the current actor,
 * because the zone, trigger and level steps after it work from that position. The point-pair step
 * reads coordinates that InitPointPairs writes into guest memory, so the start-up has to come
 * before the first frame that uses them. The rows at the end register the four externally visible
 * routines under their guest symbols.
 */
#include "game/audio/audio_frame.h"

#include "game/audio/image_data.h"
#include "game/audio/listener_math.h"
#include "game/camera/camera_state.h"
#include "game/common/float_helpers.h"
#include "game/common/guest_frame.h"
#include "game/records/actor_record.h"
#include "symbols/game/audio.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

constexpr u32 kStartUpCommand = 0;
constexpr u32 kFrameCommand = 1;
constexpr u32 kGlobalAudioCommand = 5;
constexpr u32 kLevelAudioCommand = 6;
constexpr u32 kFrequencyCommand = 15;
constexpr u32 kSegmentSongCommand = 22;
constexpr u32 kListenerCommand = 23;
constexpr u32 kVoiceLineCommand = 25;

constexpr u32 kFirstLevel = 1;
constexpr s32 kBandLevel = 29;
constexpr s32 kPairLevel = 7;
constexpr s32 kListenerOnlyLevel = 31;
constexpr s32 kPitchStep = 10;
constexpr u32 kFirstPairLine = 17;
constexpr u32 kPairLineRange = 210;

// The camera frame's record and the float of it that gives the heading.
constexpr u32 kCameraFrameBytes = CameraFrame::kSize;
constexpr u32 kCameraFrameOffset = kCameraFrameBytes + 4;

// Row order is 2 * pair + side: rows 0 and 1 are pair 0 at z -595, rows 2 and 3 are pair 1 at z
// -405.
constexpr f32 kPairPoints[kPointPairPoints][3] = {
    {621.0f, -45.0f, -595.0f},
    {739.0f, -45.0f, -595.0f},
    {621.0f, -45.0f, -405.0f},
    {739.0f, -45.0f, -405.0f},
};

u32 Post(Env& g, u32 command, u32 w0 = 0) {
  return g.Call(sym::game::PostAudioCommand, command, w0, 0u, 0u);
}

f32 ListenerAxis(Env& g, u32 axis) {
  // The global holds the address of a position, not the coordinates, so this reads whatever the
  // record contains now; axis 1 is the height at offset 4.
  return g.Load<f32>(g[kListenerPosition] + 4 * axis);
}

// The player must not be null; both callers check that first. Later steps get the address of the
// exact position, while the command gets whole numbers.
void PlaceListener(Env& g, Guest<ActorRecord> player) {
  const u32 position = g[player].position().Address();
  g[kListenerPosition] = position;
  // Truncation is toward zero, so -3.9 becomes -3 and travels as the word 0xFFFFFFFD.
  const u32 x = Truncated(g.Load<f32>(position));
  const u32 y = Truncated(g.Load<f32>(position + 4));
  const u32 z = Truncated(g.Load<f32>(position + 8));
  g[kListenerHeight] = static_cast<s32>(y);
  // The camera routine writes its record through a guest address, so the record needs room in
  // guest memory until the heading has been read.
  GuestFrame frame(g, 0, kCameraFrameBytes);
  const u32 camera_frame = frame.Local(kCameraFrameOffset, kCameraFrameBytes);
  g.Call(sym::game::CameraGetFrame, 0u, camera_frame);
  g[kListenerHeading] = static_cast<s32>(Truncated(g[Guest<CameraFrame>{camera_frame}].yaw()));
  g.Call(sym::game::PostAudioCommand5, kListenerCommand, x, y, z,
         static_cast<u32>(s32{g[kListenerHeading]}), 0u);
}

// The segment song by the listener's height: above the upper bound, above the lower, else
// the lowest; a NaN height is above neither.
void UpdateSongBand(Env& g) {
  const f32 y = ListenerAxis(g, 1);
  u32 song = 0;
  // Both tests are strict: with bounds 100 and -20, a height of 100 gives song 1 and -20 gives
  // song 0.
  if (y > g[kSongBandUpper]) {
    song = 2;
  } else if (y > g[kSongBandLower]) {
    song = 1;
  }
  Post(g, kSegmentSongCommand, song);
}

void UpdatePitchRamp(Env& g) {
  // Returning before the addition freezes the frequency during a pause, so the ramp resumes at the
  // same value.
  if (g[kLoopSoundState] == 0 || g[kAudioPausedFlag] != 0) return;
  g[kLoopSoundFrequency] += kPitchStep;
  g.Call(sym::game::PostAudioCommand, kFrequencyCommand, u32{g[kLoopSoundVoice]},
         static_cast<u32>(s32{g[kLoopSoundFrequency]}), 0u);
}

}  // namespace

void UpdateAudioFrame(Env& g) {
  Post(g, kFrameCommand);
  const Guest<ActorRecord> player = CurrentActor(g);
  if (g[kAudioEnabled] != 0) {
    if (player.address != 0) PlaceListener(g, player);
    // Read after the placement, so zones and triggers get this frame's address.
    const u32 listener = g[kListenerPosition];
    g.Call(sym::game::UpdateAudioZone, listener);
    g.Call(sym::game::UpdateSoundTriggers, listener);
    g.Call(sym::game::UpdateSoundPoints);
    g.Call(sym::game::UpdateDelayedCues);
    if (g[kAmbientLoopState] != 0) g.Call(sym::game::UpdateAmbientLoopFade);
    UpdatePitchRamp(g);
    const s32 level = g[kAudioLevel];
    if (level == kBandLevel) {
      UpdateSongBand(g);
    } else if (level == kPairLevel) {
      UpdatePointPairSounds(g);
    }
  } else if (g[kAudioLevel] == kListenerOnlyLevel && player.address != 0) {
    PlaceListener(g, player);
    g.Call(sym::game::UpdateSoundPoints);
  }
}

void AudioSetUp(Env& g) {
  Post(g, kStartUpCommand);
  Post(g, kGlobalAudioCommand);
  Post(g, kLevelAudioCommand, kFirstLevel);
  g.Call(sym::game::ClearDelayedCues);
  InitPointPairs(g);
}

void UpdatePointPairSounds(Env& g) {
  const s32 pair = g[kPointPairIndex];
  const s32 side = g[kPointPairSide];
  // A point is three 4-byte floats: pair 1, side 1 is point 3, at byte 36.
  const u32 point = kPointPairs + 12 * (2 * static_cast<u32>(pair) + static_cast<u32>(side));
  f32 at[3];
  SquareSum d2(g);
  for (u32 axis = 0; axis < 3; ++axis) {
    at[axis] = g.Load<f32>(point + 4 * axis);
    d2.Add(GuestDifference(g, at[axis], ListenerAxis(g, axis)));
  }
  // The reach is compared with a squared distance. From (625, -45, -600) to point 0 the sum is 16
  // + 0 + 25 = 41, inside a reach of 100; a sum equal to the reach starts nothing.
  if (d2.Stored() < g[kPointPairReach]) {
    const u32 started = g.Call(sym::game::PostAudioCommand6, kVoiceLineCommand,
                               kFirstPairLine + static_cast<u32>(pair), Truncated(at[0]),
                               Truncated(at[1]), Truncated(at[2]), kPairLineRange, 0u);
    // A result of zero leaves the pair current, so the same point is tried again two frames later.
    if (started != 0) g[kPointPairIndex] = static_cast<s32>(1 - static_cast<u32>(pair));
  }
  // The side flips whether or not a line started: 0 gives 1, and 1 gives 2 mod 2 = 0. The 64-bit
  // sum cannot overflow.
  g[kPointPairSide] =
      cpu::Divide<s32>(g.ctx, g.mem, s64{side} + 1, 2, sym::game::UpdatePointPairSounds.address)
          .remainder;
}

void InitPointPairs(Env& g) {
  for (u32 p = 0; p < kPointPairPoints; ++p) {
    for (u32 axis = 0; axis < 3; ++axis)
      g.Store<f32>(kPointPairs + 12 * p + 4 * axis, kPairPoints[p][axis]);
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::UpdateAudioFrame),
    QV_SYMBOL_ROW(Cdecl, game::AudioSetUp),
    QV_SYMBOL_ROW(Cdecl, game::UpdatePointPairSounds),
    QV_SYMBOL_ROW(Cdecl, game::InitPointPairs),
};

}  // namespace
}  // namespace qv::game
