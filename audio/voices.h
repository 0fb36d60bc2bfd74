#pragma once
// Making and ending voices: the guest handle that stands for a buffer or stream inside
// the game, its voice record filled from the game's descriptor, and the reads of the wave
// format and mix-bin records that creation and the methods share.

#include "audio/dsound_state.h"
#include "runtime/guest_types.h"

namespace qv::dsound {

// The interface tables of the game's own stream objects, the first two words of a stream
// handle: the game makes its virtual calls on streams through them.
constexpr u32 kStreamTable = 0x2C12EC;
constexpr u32 kStreamTable2 = 0x2C12E0;
constexpr u32 kBufferHandleBytes = 64;
constexpr u32 kStreamHandleBytes = 128;
// The creation flags after which a voice has no default headroom (the 3D flag among them).
constexpr u32 kFlag3d = 0x10;
constexpr u32 kNoHeadroomFlags = 0x382010;
constexpr f32 kDefaultHeadroom = 0.501187f;  // 600 mB

// Both take StateMutex themselves and write the new handle to the guest word at
// out_handle; creation always succeeds towards the game.
void CreateBufferVoice(u8* mem, u32 descriptor, u32 out_handle);
void CreateStreamVoice(u8* mem, u32 descriptor, u32 out_handle);

// The rest are called under StateMutex.

// Copies the wave format into the voice (channels and block alignment at least 1); a tag
// other than PCM and Xbox ADPCM is kept and logged, at most 8 times a run.
void CopyFormat(u8* mem, Voice& voice, u32 format);
// Replaces the bin list: at most 8 bins, numbers reduced to 0..31, the listed volumes set.
void ReadMixBins(u8* mem, Voice& voice, u32 record);
// The volume and headroom settings shared by buffers and streams, as linear gains: below
// -9999 mB (above 9999 mB of headroom) silence.
f32 VolumeGain(s32 millibels);
f32 HeadroomGain(s32 millibels);
// 2^(pitch / 4096) x 48000 Hz rounded half away from zero; 0 when no 32-bit integer holds it.
u32 PitchFrequency(s32 pitch);
// The volumes of the first min(count, 32) pairs by bin number; the bin list stays.
void ReadMixBinVolumes(u8* mem, Voice& voice, u32 record);
// The last Release: own data freed, the voice erased, targets naming it cleared, the guest
// handle freed. A stream is flushed before this.
void DestroyVoice(u32 handle);

}  // namespace qv::dsound
