// The 3D and listener entries: the listener, the voices' 3D fields and the room parameters
// the mixer reads.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/dsound_records.h"
#include "audio/dsound_state.h"
#include "audio/mixer.h"
#include "audio/voice_entries.h"
#include "audio/voice_gains.h"
#include "base/log.h"
#include "runtime/guest.h"
#include "runtime/status.h"

namespace qv::dsound {
namespace {

// A larger count from the guest is cut to this, so one call reads at most 256 bytes of curve data
// and the curve a voice keeps stays bounded.
constexpr u32 kMaxCurvePoints = 64;

// A field added to only one of the two layouts stops the build here. The bytewise compare in
// hle_IDirectSound_SetI3DL2Listener also needs a struct without padding.
static_assert(sizeof(audio::I3dl2Parameters) == I3dl2ListenerRecord::kSize);

// Runs the body on the voice while the state mutex is held, so several fields change as one step.
// An unknown handle is still counted, then gives status::kFail without running the body.
template <class Body>
u32 OnBuffer3d(const char* method, u32 self, Body&& body) {
  const std::lock_guard lock(StateMutex());
  Voice* voice = FindVoice(self);
  CountCall(method, voice != nullptr);
  if (voice == nullptr) return status::kFail;
  body(*voice);
  return 0;
}

// The body is skipped for an unknown handle, but the entry still goes on to LookUpStream: the
// result comes from that second lookup, and deferred completions are delivered either way.
template <class Body>
u32 OnStream3d(Env& g, u32 self, Body&& body) {
  {
    // The inner block ends this lock before LookUpStream is called, so it is not held here while
    // completions are delivered.
    const std::lock_guard lock(StateMutex());
    if (Voice* voice = FindVoice(self)) body(*voice);
  }
  return LookUpStream(g, self);
}

template <class Array>
std::array<f32, 3> Vector(const Array& a) {
  return {a[0], a[1], a[2]};
}

// The initialiser is positional: the accessors must stay in the field order of I3dl2Parameters,
// since swapping two of the same type would still compile.
audio::I3dl2Parameters ReadI3dl2(Env& g, u32 record) {
  const auto r = g[Guest<I3dl2ListenerRecord>{record}];
  return {r.room(),
          r.room_hf(),
          r.room_rolloff_factor(),
          r.decay_time(),
          r.decay_hf_ratio(),
          r.reflections(),
          r.reflections_delay(),
          r.reverb(),
          r.reverb_delay(),
          r.diffusion(),
          r.density(),
          r.hf_reference()};
}

// The variable is read once, at the first call, and only its first character counts: "0" and "01"
// both give the suffix, while unset, empty or "1" gives none. The result only words the log line.
const char* ReverbOffSuffix() {
  static const char* const suffix = [] {
    const char* value = std::getenv("DSOUND_REVERB");
    return value != nullptr && value[0] == '0' ? " (reverb off: DSOUND_REVERB=0)" : "";
  }();
  return suffix;
}

// The listener and the room (no lookup, no count).
u32 hle_IDirectSound_SetI3DL2Listener(Env& g, u32, u32 record, u32) {
  if (record == 0) return 0;
  const audio::I3dl2Parameters p = ReadI3dl2(g, record);
  const std::lock_guard lock(StateMutex());
  audio::I3dl2Reverb& reverb = Reverb();
  // The reverb keeps a clamped copy: a record outside its limits differs on every call.
  if (!RoomSet() || std::memcmp(&p, &reverb.parameters(), sizeof p) != 0) {
    // The first room is logged even if it equals the parameters the reverb already has, because
    // RoomSet() is tested before the compare. After that a record is logged only when its bits
    // differ from the stored copy.
    log::Write(log::Severity::kAlways,
               "dsound: room %d hf %d, decay %.2f s hf %.2f, reflections %d at %.3f s, reverb "
               "%d at %.3f s, diffusion %.0f density %.0f, %.0f Hz%s",
               p.room, p.room_hf, p.decay_time, p.decay_hf_ratio, p.reflections,
               p.reflections_delay, p.reverb, p.reverb_delay, p.diffusion, p.density,
               p.hf_reference, ReverbOffSuffix());
  }
  // Has to follow the compare, which needs the previous parameters.
  reverb.SetParameters(p);
  RoomSet() = true;
  return 0;
}
// Takes only position, front and top from the record, all under one lock. A zero record changes
// nothing and still returns 0.
u32 hle_IDirectSound_SetAllParameters(Env& g, u32, u32 record, u32) {
  if (record == 0) return 0;
  const auto r = g[Guest<ListenerParameters>{record}];
  const std::lock_guard lock(StateMutex());
  Listener& l = TheListener();
  l.position = Vector(r.position());
  l.front = Vector(r.front());
  l.top = Vector(r.top());
  return 0;
}
u32 hle_IDirectSound_SetPosition(u32, f32 x, f32 y, f32 z, u32) {
  const std::lock_guard lock(StateMutex());
  TheListener().position = {x, y, z};
  return 0;
}
// Stored as given, not normalised.
u32 hle_IDirectSound_SetOrientation(u32, f32 fx, f32 fy, f32 fz, f32 tx, f32 ty, f32 tz, u32) {
  const std::lock_guard lock(StateMutex());
  // Apply3d crosses top with front without scaling them, so their lengths matter: a top of length
  // 2 doubles the side component, and a zero front makes it 0.
  TheListener().front = {fx, fy, fz};
  TheListener().top = {tx, ty, tz};
  return 0;
}
// The velocity and the three factors below are accepted with success and dropped; no state is
// touched, so no lock is taken.
u32 hle_IDirectSound_SetVelocity(u32, f32, f32, f32, u32) {
  return 0;
}
u32 hle_IDirectSound_SetDistanceFactor(u32, f32, u32) {
  return 0;
}
u32 hle_IDirectSound_SetDopplerFactor(u32, f32, u32) {
  return 0;
}
u32 hle_IDirectSound_SetRolloffFactor(u32, f32, u32) {
  return 0;
}

// Buffers. The record of SetAllParameters is read without a check for 0, as the console
// library does.
u32 hle_IDirectSoundBuffer_SetAllParameters(Env& g, u32 self, u32 record, u32) {
  return OnBuffer3d("SetAllParameters", self, [&](Voice& v) {
    // Read inside the body, so the record is not touched when the handle is unknown.
    const auto r = g[Guest<Buffer3dParameters>{record}];
    v.position_3d = Vector(r.position());
    v.min_distance = r.min_distance();
    v.max_distance = r.max_distance();
    v.mode_3d = r.mode();
    v.all_parameters_given = 1;
  });
}
u32 hle_IDirectSoundBuffer_SetPosition(u32 self, f32 x, f32 y, f32 z, u32) {
  return OnBuffer3d("SetPosition", self, [&](Voice& v) { v.position_3d = {x, y, z}; });
}
// No check that the minimum is not above the maximum.
u32 hle_IDirectSoundBuffer_SetMinDistance(u32 self, f32 d, u32) {
  return OnBuffer3d("SetMinDistance", self, [&](Voice& v) { v.min_distance = d; });
}
u32 hle_IDirectSoundBuffer_SetMaxDistance(u32 self, f32 d, u32) {
  return OnBuffer3d("SetMaxDistance", self, [&](Voice& v) { v.max_distance = d; });
}
// Stored unchecked. VoiceGains takes 1 as a position already relative to the listener, 2 as no 3D
// processing, and other values as a position in the world.
u32 hle_IDirectSoundBuffer_SetMode(u32 self, u32 mode, u32) {
  return OnBuffer3d("SetMode", self, [&](Voice& v) { v.mode_3d = mode; });
}
u32 hle_IDirectSoundBuffer_SetRolloffCurve(Env& g, u32 self, u32 points, u32 count, u32) {
  return OnBuffer3d("SetRolloffCurve", self, [&](Voice& v) {
    // Cleared before the null test: a null array or a count of 0 leaves the curve empty, and
    // Attenuation then falls back to minimum over distance.
    v.rolloff_curve.clear();
    if (points == 0) return;
    const u32 kept = std::min(count, kMaxCurvePoints);
    for (u32 i = 0; i < kept; ++i) v.rolloff_curve.push_back(g.Load<f32>(points + 4 * i));
  });
}
// The values given to this and the following buffer setters are dropped, but the handle is still
// looked up and the call counted, so an unknown handle fails here too.
u32 hle_IDirectSoundBuffer_SetVelocity(u32 self, f32, f32, f32, u32) {
  return LookUpBuffer("SetVelocity", self);
}
u32 hle_IDirectSoundBuffer_SetConeAngles(u32 self, u32, u32, u32) {
  return LookUpBuffer("SetConeAngles", self);
}
u32 hle_IDirectSoundBuffer_SetConeOrientation(u32 self, f32, f32, f32, u32) {
  return LookUpBuffer("SetConeOrientation", self);
}
u32 hle_IDirectSoundBuffer_SetConeOutsideVolume(u32 self, s32, u32) {
  return LookUpBuffer("SetConeOutsideVolume", self);
}
u32 hle_IDirectSoundBuffer_SetDistanceFactor(u32 self, f32, u32) {
  return LookUpBuffer("SetDistanceFactor", self);
}
u32 hle_IDirectSoundBuffer_SetDopplerFactor(u32 self, f32, u32) {
  return LookUpBuffer("SetDopplerFactor", self);
}
u32 hle_IDirectSoundBuffer_SetRolloffFactor(u32 self, f32, u32) {
  return LookUpBuffer("SetRolloffFactor", self);
}
u32 hle_IDirectSoundBuffer_SetI3DL2Source(u32 self, u32, u32) {
  return LookUpBuffer("SetI3DL2Source", self);
}

// Streams.
u32 hle_IDirectSoundStream_SetPosition(Env& g, u32 self, f32 x, f32 y, f32 z, u32) {
  return OnStream3d(g, self, [&](Voice& v) { v.position_3d = {x, y, z}; });
}
u32 hle_IDirectSoundStream_SetMinDistance(Env& g, u32 self, f32 d, u32) {
  return OnStream3d(g, self, [&](Voice& v) { v.min_distance = d; });
}
u32 hle_IDirectSoundStream_SetMaxDistance(Env& g, u32 self, f32 d, u32) {
  return OnStream3d(g, self, [&](Voice& v) { v.max_distance = d; });
}
u32 hle_IDirectSoundStream_SetVelocity(Env& g, u32 self, f32, f32, f32, u32) {
  // No value is kept, yet the call must go through LookUpStream so that the thread's deferred
  // completions are delivered.
  return LookUpStream(g, self);
}
u32 hle_IDirectSoundStream_SetI3DL2Source(Env& g, u32 self, u32, u32) {
  return LookUpStream(g, self);
}

}  // namespace
}  // namespace qv::dsound

namespace qv {
namespace {

#define QV_DSOUND_ROW(address, function) \
  QV_REPLACEMENT_ROW(address, Stdcall, dsound::function, Entry::kRuntime)

// The functions have internal linkage and are named only here, so one without a row cannot be
// reached. audio/three_d_test.cpp repeats some of these addresses, so change both together.
const dispatch::RegisterRows kRows{
    QV_DSOUND_ROW(0x22699F, hle_IDirectSound_SetI3DL2Listener),
    QV_DSOUND_ROW(0x22685F, hle_IDirectSound_SetAllParameters),
    QV_DSOUND_ROW(0x226911, hle_IDirectSound_SetPosition),
    QV_DSOUND_ROW(0x2268C7, hle_IDirectSound_SetOrientation),
    QV_DSOUND_ROW(0x22696A, hle_IDirectSound_SetVelocity),
    QV_DSOUND_ROW(0x22687F, hle_IDirectSound_SetDistanceFactor),
    QV_DSOUND_ROW(0x2268A3, hle_IDirectSound_SetDopplerFactor),
    QV_DSOUND_ROW(0x226946, hle_IDirectSound_SetRolloffFactor),
    QV_DSOUND_ROW(0x225BDA, hle_IDirectSoundBuffer_SetAllParameters),
    QV_DSOUND_ROW(0x225CDB, hle_IDirectSoundBuffer_SetPosition),
    QV_DSOUND_ROW(0x225C97, hle_IDirectSoundBuffer_SetMinDistance),
    QV_DSOUND_ROW(0x225C73, hle_IDirectSoundBuffer_SetMaxDistance),
    QV_DSOUND_ROW(0x225CBB, hle_IDirectSoundBuffer_SetMode),
    QV_DSOUND_ROW(0x225DB1, hle_IDirectSoundBuffer_SetRolloffCurve),
    QV_DSOUND_ROW(0x225D10, hle_IDirectSoundBuffer_SetVelocity),
    QV_DSOUND_ROW(0x225BFA, hle_IDirectSoundBuffer_SetConeAngles),
    QV_DSOUND_ROW(0x225C1E, hle_IDirectSoundBuffer_SetConeOrientation),
    QV_DSOUND_ROW(0x225C53, hle_IDirectSoundBuffer_SetConeOutsideVolume),
    QV_DSOUND_ROW(0x225D45, hle_IDirectSoundBuffer_SetDistanceFactor),
    QV_DSOUND_ROW(0x225D69, hle_IDirectSoundBuffer_SetDopplerFactor),
    QV_DSOUND_ROW(0x225D8D, hle_IDirectSoundBuffer_SetRolloffFactor),
    QV_DSOUND_ROW(0x225DD5, hle_IDirectSoundBuffer_SetI3DL2Source),
    QV_DSOUND_ROW(0x2258BE, hle_IDirectSoundStream_SetPosition),
    QV_DSOUND_ROW(0x22580E, hle_IDirectSoundStream_SetMinDistance),
    QV_DSOUND_ROW(0x2257B4, hle_IDirectSoundStream_SetMaxDistance),
    QV_DSOUND_ROW(0x225929, hle_IDirectSoundStream_SetVelocity),
    QV_DSOUND_ROW(0x225AFC, hle_IDirectSoundStream_SetI3DL2Source),
};

#undef QV_DSOUND_ROW

}  // namespace
}  // namespace qv
