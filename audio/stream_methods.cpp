// The stream methods and DoWork: packets queued under the DirectSound lock, and the rule
// that every stream entry delivers the completions its thread collected (a flush's) after
// releasing the lock, before it returns.

#include <mutex>
#include <vector>

#include "audio/dsound_records.h"
#include "audio/dsound_state.h"
#include "audio/packets.h"
#include "audio/voice_entries.h"
#include "audio/voices.h"
#include "base/log.h"
#include "runtime/allocators.h"
#include "runtime/guest.h"
#include "runtime/status.h"

namespace qv::dsound {
namespace {

constexpr u32 kPauseOn = 1;
constexpr u32 kPauseHold = 2;
constexpr u32 kInfoFlags = 3;
constexpr u32 kAdpcmBlockBytes = 36;  // per channel

// The lookup under the lock, then the calling thread's deferred completions delivered
// without it; stream entries do not count their calls.
template <class Body>
u32 OnStream(Env& g, u32 self, Body&& body) {
  // Also the answer for a handle that FindVoice does not know; the body is then not run at all.
  u32 result = status::kFail;
  {
    const std::lock_guard lock(StateMutex());
    if (Voice* voice = FindVoice(self)) result = body(*voice);
  }
  // Reached after a failed lookup too, so completions left on this thread still go out. The result
  // is already fixed, whatever the callbacks do to the voice.
  DeliverDeferred(g);
  return result;
}

// For setters whose argument is dropped: the handle is still looked up, so a live voice gives 0
// and an unknown one kFail.
u32 NoEffect(Env& g, u32 self) {
  return LookUpStream(g, self);
}

u32 hle_IDirectSoundStream_AddRef(Env& g, u32 self) {
  return OnStream(g, self, [](Voice& v) { return ++v.ref_count; });
}

u32 hle_IDirectSoundStream_Release(Env& g, u32 self) {
  return OnStream(g, self, [&](Voice& v) -> u32 {
    // The old count decides. From 2, before is 2 and the answer is 1; from 1, before is 1 and the
    // voice goes away.
    const u32 before = v.ref_count--;
    if (before > 1) return v.ref_count;
    FlushStream(g.mem, v);
    // Must follow the flush, which needs the voice and its packets. The flushed callbacks run once
    // OnStream has dropped the lock, so they find the handle gone. v is not read after this call,
    // hence the literal 0.
    DestroyVoice(v.handle);
    return 0;
  });
}

u32 hle_IDirectSoundStream_GetInfo(Env& g, u32 self, Guest<StreamInfo> out_info) {
  return OnStream(g, self, [&](Voice& v) {
    auto info = g[out_info];
    info.flags() = kInfoFlags;
    // Two ADPCM channels give 2 * 36 = 72 bytes; another format answers with its own block
    // alignment.
    info.input_size() =
        v.format_tag == kFormatXboxAdpcm ? v.channels * kAdpcmBlockBytes : u32{v.block_align};
    info.output_size() = 0;
    info.max_lookahead() = 0;
    return 0u;
  });
}

u32 hle_IDirectSoundStream_GetStatus(Env& g, u32 self, u32 out_status) {
  return OnStream(g, self, [&](Voice& v) {
    g.Store<u32>(out_status, v.packets.size() < v.max_packets ? 1 : 0);
    return 0u;
  });
}

u32 hle_IDirectSoundStream_Process(Env& g, u32 self, Guest<PacketRecord> input, u32 /*output*/) {
  return OnStream(g, self, [&](Voice& v) {
    // A null packet is accepted and changes nothing, so it neither starts an idle stream nor
    // cancels a pending end.
    if (!input) return 0u;
    const auto p = g[input];
    // The fields are copied into the queue's own packet. The record's completed_size and status
    // fields hold addresses of result words, which must stay valid until the packet completes and
    // they are written.
    const Packet packet{p.data(), p.size(), p.completed_size(), p.status(), p.context(), 0};
    // Either address may be 0, and that result is then not stored. Until completion the words read
    // 0 bytes and pending.
    if (packet.completed_size_address != 0) g.Store<u32>(packet.completed_size_address, 0);
    if (packet.status_address != 0) g.Store<u32>(packet.status_address, kPacketPending);
    // No limit: GetStatus is the game's only brake.
    v.packets.push_back(packet);
    // Discontinuity tells a drained stream from an idle one by this mark, since both have an empty
    // queue.
    v.stream_active = 1;
    v.stream_ending = 0;
    return 0u;
  });
}

u32 hle_IDirectSoundStream_Discontinuity(Env& g, u32 self) {
  return OnStream(g, self, [&](Voice& v) {
    if (!v.packets.empty()) {
      v.stream_ending = 1;
    } else if (v.stream_active != 0) {
      // No packet is left to play out, so the stream ends now. An idle stream reaches neither
      // branch and keeps its held mark.
      FlushStream(g.mem, v);
    }
    return 0u;
  });
}

u32 hle_IDirectSoundStream_Flush(Env& g, u32 self) {
  return OnStream(g, self, [&](Voice& v) {
    FlushStream(g.mem, v);
    return 0u;
  });
}

u32 hle_IDirectSoundStream_FlushEx(Env& g, u32 self, u32, u32, u32 flags) {
  return OnStream(g, self, [&](Voice& v) {
    // Nonzero flags on an idle stream do nothing, so a held mark survives; flags of 0 flush in
    // either state. The two unnamed words are ignored.
    if (flags == 0 || v.stream_active != 0) FlushStream(g.mem, v);
    return 0u;
  });
}

u32 hle_IDirectSoundStream_Pause(Env& g, u32 self, u32 mode) {
  return OnStream(g, self, [&](Voice& v) {
    // Both marks are written on each call, so one mode replaces the other: 1 gives paused 1 and
    // held 0, 2 gives paused 0 and held 1, and 0 clears both.
    v.paused = mode == kPauseOn ? 1 : 0;
    v.held = mode == kPauseHold ? 1 : 0;
    return 0u;
  });
}

u32 hle_IDirectSoundStream_SetFormat(Env& g, u32 self, u32 format) {
  return OnStream(g, self, [&](Voice& v) {
    // Comes before CopyFormat, because the queued packets were handed over under the old format.
    // It also happens when format is 0 and the old format stays.
    FlushStream(g.mem, v);
    if (format != 0) CopyFormat(g.mem, v, format);
    // Drops a rate set by SetFrequency or SetPitch, which share this field, so it does not carry
    // over into the new format.
    v.frequency = 0;
    v.adpcm_block = kNoAdpcmBlock;
    return 0u;
  });
}

u32 hle_IDirectSoundStream_SetVolume(Env& g, u32 self, s32 millibels) {
  return OnStream(g, self, [&](Voice& v) {
    const f32 gain = VolumeGain(millibels);
    // Has to precede the store below, after which the two gains would compare equal and no change
    // would be logged.
    if (StatsOn() && v.channels == 2 && !(gain == v.volume)) {
      log::Write(log::Severity::kInfo, "dsound: stream %08X volume %d mB", self, millibels);
    }
    v.volume = gain;
    return 0u;
  });
}

u32 hle_IDirectSoundStream_SetHeadroom(Env& g, u32 self, s32 millibels) {
  return OnStream(g, self, [&](Voice& v) {
    v.headroom = HeadroomGain(millibels);
    return 0u;
  });
}

u32 hle_IDirectSoundStream_SetFrequency(Env& g, u32 self, u32 hz) {
  return OnStream(g, self, [&](Voice& v) {
    v.frequency = hz;
    return 0u;
  });
}

u32 hle_IDirectSoundStream_SetPitch(Env& g, u32 self, s32 pitch) {
  return OnStream(g, self, [&](Voice& v) {
    v.frequency = PitchFrequency(pitch);
    return 0u;
  });
}

u32 hle_IDirectSoundStream_SetMixBins(Env& g, u32 self, u32 record) {
  return OnStream(g, self, [&](Voice& v) {
    ReadMixBins(g.mem, v, record);
    return 0u;
  });
}

u32 hle_IDirectSoundStream_SetMixBinVolumes(Env& g, u32 self, u32 record) {
  return OnStream(g, self, [&](Voice& v) {
    ReadMixBinVolumes(g.mem, v, record);
    return 0u;
  });
}

// A stream's output target is never set.
u32 hle_IDirectSoundStream_SetOutputBuffer(Env& g, u32 self, u32) {
  return NoEffect(g, self);
}

u32 hle_IDirectSoundStream_SetFilter(Env& g, u32 self, u32) {
  return NoEffect(g, self);
}

u32 hle_IDirectSoundStream_SetLFO(Env& g, u32 self, u32) {
  return NoEffect(g, self);
}

u32 hle_IDirectSoundStream_SetEG(Env& g, u32 self, u32) {
  return NoEffect(g, self);
}

// The exported entry in front of SetEG: no lookup, no lock, no callbacks.
u32 hle_IDirectSoundStream_SetEGWrapper(u32 /*self*/, u32 /*record*/) {
  return 0;
}

u32 hle_DirectSoundDoWork(Env& g) {
  LastDoWork().exchange(DoWorkClockMilliseconds());
  std::vector<Completion> taken;
  {
    const std::lock_guard lock(StateMutex());
    std::deque<Completion>& queue = FinishedQueue().entries;
    taken.assign(queue.begin(), queue.end());
    // Swapping with a temporary empties the queue and gives up its storage. Completions that
    // finish while the callbacks run go into the emptied queue and wait for a later call or flush.
    std::deque<Completion>().swap(queue);
  }
  CallCompletions(g, taken);
  return 0;
}

}  // namespace

u32 LookUpStream(Env& g, u32 self) {
  return OnStream(g, self, [](Voice&) { return 0u; });
}

}  // namespace qv::dsound

namespace qv {
namespace {

// Each row ties a guest address to its handler. The addresses must agree with kEntries in the test
// fixture, whose RowAt finds a row by address.
const dispatch::RegisterRows kRows{
    QV_REPLACEMENT_ROW(0x223443, Stdcall, dsound::hle_IDirectSoundStream_AddRef, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x22348A, Stdcall, dsound::hle_IDirectSoundStream_Release, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x2234D8, Stdcall, dsound::hle_IDirectSoundStream_GetInfo, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x2235D9, Stdcall, dsound::hle_IDirectSoundStream_GetStatus,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x22362A, Stdcall, dsound::hle_IDirectSoundStream_Process, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x22353F, Stdcall, dsound::hle_IDirectSoundStream_Discontinuity,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x22358C, Stdcall, dsound::hle_IDirectSoundStream_Flush, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x22374B, Stdcall, dsound::hle_IDirectSoundStream_FlushEx, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x2236A1, Stdcall, dsound::hle_IDirectSoundStream_Pause, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x22554D, Stdcall, dsound::hle_IDirectSoundStream_SetFormat,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223B38, Stdcall, dsound::hle_IDirectSoundStream_SetVolume,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223C80, Stdcall, dsound::hle_IDirectSoundStream_SetHeadroom,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x22559F, Stdcall, dsound::hle_IDirectSoundStream_SetFrequency,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223AE6, Stdcall, dsound::hle_IDirectSoundStream_SetPitch, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223CD2, Stdcall, dsound::hle_IDirectSoundStream_SetMixBins,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223D24, Stdcall, dsound::hle_IDirectSoundStream_SetMixBinVolumes,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x2255F1, Stdcall, dsound::hle_IDirectSoundStream_SetOutputBuffer,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223C2E, Stdcall, dsound::hle_IDirectSoundStream_SetFilter,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223B8A, Stdcall, dsound::hle_IDirectSoundStream_SetLFO, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223BDC, Stdcall, dsound::hle_IDirectSoundStream_SetEG, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x224189, Stdcall, dsound::hle_IDirectSoundStream_SetEGWrapper,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x2241D7, Stdcall, dsound::hle_DirectSoundDoWork, Entry::kRuntime),
};

}  // namespace
}  // namespace qv
