// The 3D, listener, effects-image and output-level entries. For now they answer as the
// game expects and keep nothing: the voice entries look their handle up (buffers count
// the call), the DirectSound-object entries answer 0. The listener, the 3D fields and the
// effects image attach here.

#include "audio/voice_entries.h"
#include "runtime/guest.h"

namespace qv::dsound {
namespace {

// The listener and the room (no lookup, no count).
u32 hle_IDirectSound_SetI3DL2Listener(u32, u32, u32) {
  return 0;
}
u32 hle_IDirectSound_SetAllParameters(u32, u32, u32) {
  return 0;
}
u32 hle_IDirectSound_SetPosition(u32, f32, f32, f32, u32) {
  return 0;
}
u32 hle_IDirectSound_SetOrientation(u32, f32, f32, f32, f32, f32, f32, u32) {
  return 0;
}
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

// The effects image, effect data and output levels.
u32 hle_XAudioDownloadEffectsImage(u32, u32, u32, u32) {
  return 0;
}
u32 hle_IDirectSound_DownloadEffectsImage(u32, u32, u32, u32, u32) {
  return 0;
}
u32 hle_IDirectSound_SetEffectData(u32, u32, u32, u32, u32, u32) {
  return 0;
}
u32 hle_IDirectSound_GetEffectData(u32, u32, u32, u32, u32) {
  return 0;
}
u32 hle_IDirectSound_GetOutputLevels(u32, u32, u32) {
  return 0;
}

// Buffers.
u32 hle_IDirectSoundBuffer_SetAllParameters(u32 self, u32, u32) {
  return LookUpBuffer("SetAllParameters", self);
}
u32 hle_IDirectSoundBuffer_SetPosition(u32 self, f32, f32, f32, u32) {
  return LookUpBuffer("SetPosition", self);
}
u32 hle_IDirectSoundBuffer_SetMinDistance(u32 self, f32, u32) {
  return LookUpBuffer("SetMinDistance", self);
}
u32 hle_IDirectSoundBuffer_SetMaxDistance(u32 self, f32, u32) {
  return LookUpBuffer("SetMaxDistance", self);
}
u32 hle_IDirectSoundBuffer_SetMode(u32 self, u32, u32) {
  return LookUpBuffer("SetMode", self);
}
u32 hle_IDirectSoundBuffer_SetRolloffCurve(u32 self, u32, u32, u32) {
  return LookUpBuffer("SetRolloffCurve", self);
}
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
u32 hle_IDirectSoundStream_SetPosition(Env& g, u32 self, f32, f32, f32, u32) {
  return LookUpStream(g, self);
}
u32 hle_IDirectSoundStream_SetMinDistance(Env& g, u32 self, f32, u32) {
  return LookUpStream(g, self);
}
u32 hle_IDirectSoundStream_SetMaxDistance(Env& g, u32 self, f32, u32) {
  return LookUpStream(g, self);
}
u32 hle_IDirectSoundStream_SetVelocity(Env& g, u32 self, f32, f32, f32, u32) {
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

const dispatch::RegisterRows kRows{
    QV_DSOUND_ROW(0x22699F, hle_IDirectSound_SetI3DL2Listener),
    QV_DSOUND_ROW(0x22685F, hle_IDirectSound_SetAllParameters),
    QV_DSOUND_ROW(0x226911, hle_IDirectSound_SetPosition),
    QV_DSOUND_ROW(0x2268C7, hle_IDirectSound_SetOrientation),
    QV_DSOUND_ROW(0x22696A, hle_IDirectSound_SetVelocity),
    QV_DSOUND_ROW(0x22687F, hle_IDirectSound_SetDistanceFactor),
    QV_DSOUND_ROW(0x2268A3, hle_IDirectSound_SetDopplerFactor),
    QV_DSOUND_ROW(0x226946, hle_IDirectSound_SetRolloffFactor),
    QV_DSOUND_ROW(0x224200, hle_XAudioDownloadEffectsImage),
    QV_DSOUND_ROW(0x223DDC, hle_IDirectSound_DownloadEffectsImage),
    QV_DSOUND_ROW(0x223E2A, hle_IDirectSound_SetEffectData),
    QV_DSOUND_ROW(0x223E03, hle_IDirectSound_GetEffectData),
    QV_DSOUND_ROW(0x223EA8, hle_IDirectSound_GetOutputLevels),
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
