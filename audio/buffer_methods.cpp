// The buffer methods: each changes the buffer's voice record under the DirectSound lock
// and counts its call; the mixer turns the record into sound.

#include <algorithm>
#include <mutex>

#include "audio/dsound_state.h"
#include "audio/voice_entries.h"
#include "audio/voices.h"
#include "base/log.h"
#include "runtime/allocators.h"
#include "runtime/cpu.h"
#include "runtime/guest.h"
#include "runtime/status.h"

namespace qv::dsound {
namespace {

// The play flags are bits and may be combined: 5 asks for a looping voice that waits for
// SynchPlayback.
constexpr u32 kPlayLooping = 1;
constexpr u32 kPlayFromStart = 2;
constexpr u32 kPlaySynchronised = 4;
constexpr u32 kLockWholeBuffer = 1;
// Pause modes are compared as whole values, not tested as bits; a mode other than these two
// resumes the voice.
constexpr u32 kPauseOn = 1;
constexpr u32 kPauseHold = 2;
constexpr u32 kStatusPlaying = 1;
constexpr u32 kStatusPaused = 2;
constexpr u32 kStatusLooping = 4;
constexpr u32 kAdpcmBlockBytes = 36;  // per channel
// The frame count does not depend on the channels: a stereo block takes 72 bytes and still holds
// 64 frames.
constexpr u32 kAdpcmBlockFrames = 64;
// How far the write cursor is reported ahead of the play cursor; 256 frames are four ADPCM blocks.
constexpr u32 kWriteLeadFrames = 256;

// The lookup, the count and the unknown-handle answer every buffer method shares.
template <class Body>
u32 OnBuffer(const char* method, u32 self, Body&& body) {
  // Held until the body returns, so a body can walk VoiceMap or call FindVoice without taking the
  // lock itself.
  const std::lock_guard lock(StateMutex());
  Voice* voice = FindVoice(self);
  // Counted before the null test, so calls with an unknown handle are counted too.
  CountCall(method, voice != nullptr);
  if (voice == nullptr) return status::kFail;
  return body(*voice);
}

// For methods that are accepted but leave the voice as it is. An unknown handle still gets the
// failure answer, and the call is still counted.
u32 NoEffect(const char* method, u32 self) {
  return LookUpBuffer(method, self);
}

void PlayVoice(Voice& v, u32 flags) {
  PlayCount().fetch_add(1);
  v.playing = 1;
  // Playing also ends a pause.
  v.paused = 0;
  v.looping = (flags & kPlayLooping) != 0 ? 1 : 0;
  // Without this flag the voice goes on from where its position stands, even after a stop.
  if ((flags & kPlayFromStart) != 0) v.position = 0;
  // A held voice waits until SynchPlayback clears the mark, so several can be started together.
  v.held = (flags & kPlaySynchronised) != 0 ? 1 : 0;
}

void PauseVoice(Voice& v, u32 mode) {
  v.paused = mode == kPauseOn ? 1 : 0;
  // Copies playing, so holding a stopped voice leaves it unheld. This mode also clears paused,
  // since the voice then waits on held instead.
  v.held = mode == kPauseHold ? v.playing : 0;
}

bool IsAdpcm(const Voice& v) {
  return v.format_tag == kFormatXboxAdpcm;
}

u32 hle_IDirectSoundBuffer_AddRef(u32 self) {
  return OnBuffer("AddRef", self, [](Voice& v) { return ++v.ref_count; });
}

u32 hle_IDirectSoundBuffer_Release(u32 self) {
  return OnBuffer("Release", self, [](Voice& v) -> u32 {
    const u32 before = v.ref_count--;
    // Tests the count from before the decrement: 2 returns 1 and the voice lives on, 1 destroys
    // it. A count already at 0 also takes the destroy path, although the decrement wraps.
    if (before > 1) return v.ref_count;
    DestroyVoice(v.handle);
    // The voice must not be read after DestroyVoice, so the answer is a constant.
    return 0;
  });
}

u32 hle_IDirectSoundBuffer_SetBufferData(Env& g, u32 self, u32 data, u32 bytes) {
  return OnBuffer("SetBufferData", self, [&](Voice& v) {
    // Setting the same data and size again changes nothing, so the position and both regions
    // survive.
    if (data == v.data && bytes == v.buffer_bytes) return 0u;
    // Frees memory this method allocated earlier once the buffer moves to other data. If the
    // caller passes that same address back with a new size, the block is kept and still owned.
    if (v.own_data != 0 && v.own_data != data) {
      memory::FreeContiguous(v.own_data);
      v.own_data = 0;
    }
    v.data = data;
    u32 size = bytes;
    // Data 0 with a size asks for memory owned by the voice; data 0 with size 0 leaves the buffer
    // empty.
    if (data == 0 && bytes != 0) {
      v.data = memory::AllocateContiguous(g.mem, bytes, 0, 0xFFFFFFFFu, 4);
      v.own_data = v.data;
      // Without memory the buffer is empty: a size beside data 0 would lock guest page 0.
      if (v.data == 0) size = 0;
    }
    // Old regions may not fit the new size, so both now span the whole buffer.
    v.buffer_bytes = v.play_length = v.loop_length = size;
    v.play_start = v.loop_start = 0;
    v.position = 0;
    // Reset wherever the data, play region or format changes, so no block number from the old
    // layout carries over.
    v.adpcm_block = kNoAdpcmBlock;
    return 0u;
  });
}

// Treats the buffer as a ring and answers with up to two pieces. With 1000 bytes, offset 900 and a
// request for 300, the first piece is 100 bytes at data + 900 and the second is 200 bytes at data.
u32 hle_IDirectSoundBuffer_Lock(Env& g, u32 self, u32 offset, u32 bytes, u32 out_first,
                                u32 out_first_bytes, Out<u32> out_second, Out<u32> out_second_bytes,
                                u32 flags) {
  return OnBuffer("Lock", self, [&](Voice& v) {
    const u32 size = v.buffer_bytes;
    // Also keeps the remainder below from dividing by zero.
    if (size == 0) return status::kFail;
    // The whole-buffer flag replaces only the length. The offset still counts, so a non-zero one
    // gives two pieces.
    const u32 n = (flags & kLockWholeBuffer) != 0 ? size : bytes;
    const u32 from = offset % size;
    const u32 first = std::min(size - from, n);
    g.Store<u32>(out_first, v.data + from);
    g.Store<u32>(out_first_bytes, first);
    // A range that ends exactly at the buffer's end does not wrap: the second piece is then
    // address 0 with 0 bytes.
    out_second.Set(size - from < n ? v.data : 0);
    out_second_bytes.Set(n - first);
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_Unlock(u32 self, u32, u32, u32, u32) {
  return NoEffect("Unlock", self);
}

// Shared by Play and PlayEx, which differ only in the name they are counted under.
u32 PlayWith(const char* method, u32 self, u32 flags) {
  return OnBuffer(method, self, [&](Voice& v) {
    PlayVoice(v, flags);
    return 0u;
  });
}

// The unnamed parameters hold the places of unused arguments, so flags is read from the fourth.
u32 hle_IDirectSoundBuffer_Play(u32 self, u32, u32, u32 flags) {
  return PlayWith("Play", self, flags);
}

u32 hle_IDirectSoundBuffer_PlayEx(u32 self, u32, u32, u32 flags) {
  return PlayWith("PlayEx", self, flags);
}

// Leaves the position alone, so a later play without the from-start flag resumes there.
u32 StopVoice(const char* method, u32 self) {
  return OnBuffer(method, self, [](Voice& v) {
    v.playing = 0;
    v.paused = 0;
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_Stop(u32 self) {
  return StopVoice("Stop", self);
}

u32 hle_IDirectSoundBuffer_StopEx(u32 self, u32, u32, u32) {
  return StopVoice("StopEx", self);
}

u32 PauseWith(const char* method, u32 self, u32 mode) {
  return OnBuffer(method, self, [&](Voice& v) {
    PauseVoice(v, mode);
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_Pause(u32 self, u32 mode) {
  return PauseWith("Pause", self, mode);
}

u32 hle_IDirectSoundBuffer_PauseEx(u32 self, u32, u32, u32 mode) {
  return PauseWith("PauseEx", self, mode);
}

u32 hle_IDirectSoundBuffer_GetStatus(Env& g, u32 self, u32 out_status) {
  return OnBuffer("GetStatus", self, [&](Voice& v) {
    // A paused voice still plays; it says so with a bit of its own, which the game's
    // resume after its pause looks for.
    const u32 playing = v.playing != 0 ? kStatusPlaying : 0;
    // The paused and looping bits are given only with the playing bit: a paused looping voice
    // reports 7, and a stopped one reports 0 even if its looping mark is still set.
    const u32 paused = v.playing != 0 && v.paused != 0 ? kStatusPaused : 0;
    const u32 looping = v.playing != 0 && v.looping != 0 ? kStatusLooping : 0;
    g.Store<u32>(out_status, playing | paused | looping);
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_SetPlayRegion(u32 self, u32 start, u32 length) {
  return OnBuffer("SetPlayRegion", self, [&](Voice& v) {
    // The subtraction comes after the start check, so it cannot wrap, as start + length could. In
    // a 1000-byte buffer, start 800 with length 300 is refused because only 200 bytes remain.
    if (start > v.buffer_bytes || v.buffer_bytes - start < length) return kInvalidCall;
    v.play_start = start;
    // Length 0 means the rest of the buffer: start 800 of 1000 gives 200.
    v.play_length = length != 0 ? length : v.buffer_bytes - start;
    // The loop is measured from the start of the play region, so 0 and the full length loop all of
    // it.
    v.loop_start = 0;
    v.loop_length = v.play_length;
    v.position = 0;
    v.adpcm_block = kNoAdpcmBlock;
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_SetLoopRegion(u32 self, u32 start, u32 length) {
  return OnBuffer("SetLoopRegion", self, [&](Voice& v) {
    // Checked against the play region, not the buffer. SetPlayRegion resets the loop, so a loop
    // region has to be set after it.
    if (start > v.play_length || v.play_length - start < length) return kInvalidCall;
    v.loop_start = start;
    v.loop_length = length != 0 ? length : v.play_length - start;
    return 0u;
  });
}

// The position is kept in frames, while both cursors are given in bytes.
u32 hle_IDirectSoundBuffer_GetCurrentPosition(u32 self, Out<u32> out_play, Out<u32> out_write) {
  return OnBuffer("GetCurrentPosition", self, [&](Voice& v) {
    const u32 frames = static_cast<u32>(cpu::TruncateToInt<s64>(v.position));
    // Dividing first rounds down to a whole block. Frame 200 of a stereo ADPCM voice is in block
    // 3, so the cursor is 3 * 2 * 36 = 216.
    const u32 play = IsAdpcm(v) ? frames / kAdpcmBlockFrames * v.channels * kAdpcmBlockBytes
                                : frames * v.block_align;
    out_play.Set(play);
    // For stereo ADPCM the lead is 2 * 36 * 4 = 288 bytes; for PCM with a block_align of 4 it is
    // 1024.
    const u32 lead = IsAdpcm(v) ? v.channels * kAdpcmBlockBytes * (kWriteLeadFrames / 64)
                                : v.block_align * kWriteLeadFrames;
    // The write cursor wraps inside the play region: 216 + 288 in a region of 432 gives 72. An
    // empty region answers 0, as the remainder would divide by zero.
    out_write.Set(v.play_length == 0 ? 0 : (play + lead) % v.play_length);
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_SetCurrentPosition(u32 self, u32 play_cursor) {
  return OnBuffer("SetCurrentPosition", self, [&](Voice& v) {
    // The reverse of GetCurrentPosition, rounding down to a whole block or frame. Byte 250 of a
    // stereo ADPCM voice gives 250 / 72 = 3 blocks, or frame 192, and reads back as 216.
    const u32 frames = IsAdpcm(v)
                           ? play_cursor / (v.channels * kAdpcmBlockBytes) * kAdpcmBlockFrames
                           : play_cursor / v.block_align;
    v.position = static_cast<f64>(frames);
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_SetFormat(Env& g, u32 self, u32 format) {
  return OnBuffer("SetFormat", self, [&](Voice& v) {
    if (format != 0) CopyFormat(g.mem, v, format);
    // Drops what SetFrequency or SetPitch stored, even when format is 0 and the old format stays.
    // Either has to be called again after SetFormat.
    v.frequency = 0;
    v.adpcm_block = kNoAdpcmBlock;
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_SetVolume(u32 self, s32 millibels) {
  return OnBuffer("SetVolume", self, [&](Voice& v) {
    const f32 gain = VolumeGain(millibels);
    // This block only logs. It compares with the old gain, so it must come before the assignment,
    // and it searches the voices only when statistics are on and the gain changes.
    if (StatsOn() && !(gain == v.volume)) {
      const auto& voices = VoiceMap();
      const bool target = std::any_of(voices.begin(), voices.end(), [&](const auto& entry) {
        // Only a buffer that some voice plays into is worth a line.
        return entry.second.output_target == self;
      });
      if (target) {
        log::Write(log::Severity::kInfo, "dsound: output buffer %08X volume %d mB", self,
                   millibels);
      }
    }
    v.volume = gain;
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_SetHeadroom(u32 self, s32 millibels) {
  return OnBuffer("SetHeadroom", self, [&](Voice& v) {
    v.headroom = HeadroomGain(millibels);
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_SetFrequency(u32 self, u32 hz) {
  return OnBuffer("SetFrequency", self, [&](Voice& v) {
    v.frequency = hz;
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_SetPitch(u32 self, s32 pitch) {
  return OnBuffer("SetPitch", self, [&](Voice& v) {
    // Stored in the same field as SetFrequency's value, so the later of the two calls wins.
    v.frequency = PitchFrequency(pitch);
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_SetMixBins(Env& g, u32 self, u32 record) {
  return OnBuffer("SetMixBins", self, [&](Voice& v) {
    ReadMixBins(g.mem, v, record);
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_SetMixBinVolumes(Env& g, u32 self, u32 record) {
  return OnBuffer("SetMixBinVolumes", self, [&](Voice& v) {
    ReadMixBinVolumes(g.mem, v, record);
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_SetOutputBuffer(u32 self, u32 target) {
  return OnBuffer("SetOutputBuffer", self, [&](Voice& v) {
    if (StatsOn() && target != v.output_target) {
      // Looked up for the log line alone: an unknown target is reported as such and still stored
      // below.
      const Voice* t = FindVoice(target);
      log::Write(log::Severity::kInfo,
                 "dsound: %08X plays into %08X (%s, vol %.3f headroom %.3f, %u bins)", self, target,
                 t == nullptr        ? "unknown"
                 : t->is_stream != 0 ? "stream"
                                     : "buffer",
                 t == nullptr ? 0.0 : f64{t->volume}, t == nullptr ? 0.0 : f64{t->headroom},
                 t == nullptr ? 0u : u32{t->bin_count});
    }
    v.output_target = target;
    return 0u;
  });
}

u32 hle_IDirectSoundBuffer_SetFilter(u32 self, u32) {
  return NoEffect("SetFilter", self);
}

u32 hle_IDirectSoundBuffer_SetLFO(u32 self, u32) {
  return NoEffect("SetLFO", self);
}

u32 hle_IDirectSoundBuffer_SetEG(u32 self, u32) {
  return NoEffect("SetEG", self);
}

// Takes the lock itself, since self is no buffer handle to look up. All voices are released under
// one lock, so other holders of it see either none or all of them let go.
u32 hle_IDirectSound_SynchPlayback(u32 /*self*/) {
  const std::lock_guard lock(StateMutex());
  for (auto& [handle, voice] : VoiceMap()) voice.held = 0;
  return 0;
}

}  // namespace

// Lets code outside this namespace use the same lookup: 0 for a known buffer, the failure status
// otherwise.
u32 LookUpBuffer(const char* method, u32 self) {
  return OnBuffer(method, self, [](Voice&) { return 0u; });
}

}  // namespace qv::dsound

namespace qv {
namespace {

// Pairs each guest address with its handler. The handlers are local to this file and reached
// through these rows, so a new method needs a row as well.
const dispatch::RegisterRows kRows{
    QV_REPLACEMENT_ROW(0x2225EB, Stdcall, dsound::hle_IDirectSoundBuffer_AddRef, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x222601, Stdcall, dsound::hle_IDirectSoundBuffer_Release, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x2269BF, Stdcall, dsound::hle_IDirectSoundBuffer_SetBufferData,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x22412A, Stdcall, dsound::hle_IDirectSoundBuffer_Lock, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x2225E1, Stdcall, dsound::hle_IDirectSoundBuffer_Unlock, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223FEE, Stdcall, dsound::hle_IDirectSoundBuffer_Play, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x224012, Stdcall, dsound::hle_IDirectSoundBuffer_PlayEx, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x224036, Stdcall, dsound::hle_IDirectSoundBuffer_Stop, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x22404E, Stdcall, dsound::hle_IDirectSoundBuffer_StopEx, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x224072, Stdcall, dsound::hle_IDirectSoundBuffer_Pause, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x22408E, Stdcall, dsound::hle_IDirectSoundBuffer_PauseEx, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x2240D2, Stdcall, dsound::hle_IDirectSoundBuffer_GetStatus,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x225DF5, Stdcall, dsound::hle_IDirectSoundBuffer_SetPlayRegion,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x2240B2, Stdcall, dsound::hle_IDirectSoundBuffer_SetLoopRegion,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x2240EE, Stdcall, dsound::hle_IDirectSoundBuffer_GetCurrentPosition,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x22410E, Stdcall, dsound::hle_IDirectSoundBuffer_SetCurrentPosition,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x225B86, Stdcall, dsound::hle_IDirectSoundBuffer_SetFormat,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223F0E, Stdcall, dsound::hle_IDirectSoundBuffer_SetVolume,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223F9A, Stdcall, dsound::hle_IDirectSoundBuffer_SetHeadroom,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x225BA2, Stdcall, dsound::hle_IDirectSoundBuffer_SetFrequency,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223F2A, Stdcall, dsound::hle_IDirectSoundBuffer_SetPitch, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223FB6, Stdcall, dsound::hle_IDirectSoundBuffer_SetMixBins,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223FD2, Stdcall, dsound::hle_IDirectSoundBuffer_SetMixBinVolumes,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x225BBE, Stdcall, dsound::hle_IDirectSoundBuffer_SetOutputBuffer,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223F7E, Stdcall, dsound::hle_IDirectSoundBuffer_SetFilter,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223F46, Stdcall, dsound::hle_IDirectSoundBuffer_SetLFO, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223F62, Stdcall, dsound::hle_IDirectSoundBuffer_SetEG, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223EC8, Stdcall, dsound::hle_IDirectSound_SynchPlayback, Entry::kRuntime),
};

}  // namespace
}  // namespace qv
