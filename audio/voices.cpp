/*
 * Creates and destroys voices and turns the game's format, mix-bin, volume and pitch values into
 * voice fields. Both creation functions lock the state, start the mixer, take a zero-filled guest
 * handle, fill the voice from the descriptor and store the handle in guest memory last. The
 * handle's guest address is also the key under which FindVoice finds the voice, so DestroyVoice
 * has to take apart both.
 */
#include "audio/voices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/dsound_records.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "runtime/allocators.h"
#include "runtime/cpu.h"
#include "runtime/guest_view.h"
#include "runtime/math/math.h"

namespace qv::dsound {
namespace {

constexpr u32 kDataAlignment = 4;

log::LineBudget format_tag_lines{8};

// The 3D bit 0x10 is part of the no-headroom mask 0x382010, so a 3D voice starts at gain 1.0.
void ApplyCreationFlags(Voice& voice, u32 flags) {
  voice.is_3d = (flags & kFlag3d) != 0 ? 1 : 0;
  voice.headroom = (flags & kNoHeadroomFlags) != 0 ? 1.0f : kDefaultHeadroom;
}

// A fresh zero-filled handle of the system pool and its voice; null when the pool is out,
// since a voice under handle 0 would be found again by the next failed creation.
Voice* NewVoice(u8* mem, u32 bytes) {
  const u32 handle = memory::AllocateSystem(mem, bytes, 16);
  if (handle == 0) {
    log::Write(log::Severity::kError, "dsound: no system memory for a voice handle");
    return nullptr;
  }
  return &AddVoice(handle);
}

}  // namespace

void CopyFormat(u8* mem, Voice& voice, u32 format) {
  const auto f = Deref(mem, Guest<WaveFormat>{format});
  voice.format_tag = f.format_tag();
  voice.channels = std::max<u16>(f.channels(), 1);
  voice.sample_rate = f.samples_per_second();
  voice.block_align = std::max<u16>(f.block_align(), 1);
  voice.bits_per_sample = f.bits_per_sample();
  // A format can also be set on a voice that already has one, so the block mark of the old format
  // must not outlive it.
  voice.adpcm_block = kNoAdpcmBlock;
  // Take comes last in the condition so that supported tags use up none of the budget, which
  // buffers and streams share.
  if (voice.format_tag != kFormatPcm && voice.format_tag != kFormatXboxAdpcm &&
      format_tag_lines.Take()) {
    log::Write(log::Severity::kInfo, "dsound: format tag %X not supported", voice.format_tag);
  }
}

void ReadMixBins(u8* mem, Voice& voice, u32 record) {
  // Cleared before the early returns: a null record or a count of 0 leaves an empty list, not the
  // former one. Volumes of bins that the record does not name are kept.
  voice.bin_count = 0;
  if (record == 0) return;
  const auto r = Deref(mem, Guest<MixBinRecord>{record});
  const u32 count = r.count();
  if (count == 0) return;
  const u32 used = std::min(count, kMaxBins);
  const Guest<MixBinPair> pairs = r.pairs();
  for (u32 i = 0; i < used; ++i) {
    const auto pair = Deref(mem, pairs.At(i));
    // The mask keeps both array indexes in range whatever the game passes; bin 33 becomes 1.
    const u32 bin = pair.bin() & (kBinNumbers - 1);
    voice.bins[i] = static_cast<u8>(bin);
    voice.bin_volume[bin] = pair.volume();
  }
  voice.bin_count = static_cast<u8>(used);
}

// -600 mB gives 10^-0.3, about 0.501, and 0 gives 1. Positive values amplify, with no upper limit
// here.
f32 VolumeGain(s32 millibels) {
  if (millibels < -9999) return 0.0f;
  return std::pow(10.0f, static_cast<f32>(millibels) / 2000.0f);
}

// Headroom counts downwards, so the sign is turned: 600 gives about 0.501.
f32 HeadroomGain(s32 millibels) {
  if (millibels > 9999) return 0.0f;
  return std::pow(10.0f, static_cast<f32>(-millibels) / 2000.0f);
}

// Pitch 0 is 48000 Hz, 4096 is 96000 and -4096 is 24000. At 65536 the result would be 3145728000,
// above INT32_MAX, so it gives 0; the indefinite 64-bit value lies below INT32_MIN and ends the
// same way.
u32 PitchFrequency(s32 pitch) {
  const f64 rounded = std::round(math::Exp2(pitch / 4096.0) * 48000.0);
  const s64 hz = cpu::TruncateToInt<s64>(rounded);  // out of range: the indefinite value
  if (hz < INT32_MIN || hz > INT32_MAX) return 0;
  return static_cast<u32>(hz);
}

void ReadMixBinVolumes(u8* mem, Voice& voice, u32 record) {
  // Unlike in ReadMixBins, a null record changes nothing.
  if (record == 0) return;
  const auto r = Deref(mem, Guest<MixBinRecord>{record});
  const u32 used = std::min<u32>(r.count(), kBinNumbers);
  const Guest<MixBinPair> pairs = r.pairs();
  for (u32 i = 0; i < used; ++i) {
    const auto pair = Deref(mem, pairs.At(i));
    voice.bin_volume[pair.bin() & (kBinNumbers - 1)] = pair.volume();
  }
}

void CreateBufferVoice(u8* mem, u32 descriptor, u32 out_handle) {
  const std::lock_guard lock(StateMutex());
  Start();
  Voice* voice = NewVoice(mem, kBufferHandleBytes);
  if (voice == nullptr) {
    Store<u32>(mem, out_handle, 0);
    return;
  }
  const auto d = Deref(mem, Guest<BufferDescriptor>{descriptor});
  const u32 flags = d.flags();
  const u32 bytes = d.buffer_bytes();
  if (const u32 format = d.format().Get().address; format != 0) CopyFormat(mem, *voice, format);
  ReadMixBins(mem, *voice, d.mix_bins().Get().address);
  ApplyCreationFlags(*voice, flags);
  // Without memory the voice stays empty (and silent) rather than sized beside data 0.
  if (bytes != 0) {
    const u32 data = memory::AllocateContiguous(mem, bytes, 0, 0xFFFFFFFFu, kDataAlignment);
    if (data != 0) {
      // data is what gets played; own_data marks the allocation that DestroyVoice must free.
      voice->own_data = voice->data = data;
      voice->buffer_bytes = voice->play_length = voice->loop_length = bytes;
    }
  }
  Store<u32>(mem, out_handle, voice->handle);
}

void CreateStreamVoice(u8* mem, u32 descriptor, u32 out_handle) {
  const std::lock_guard lock(StateMutex());
  Start();
  Voice* voice = NewVoice(mem, kStreamHandleBytes);
  if (voice == nullptr) {
    Store<u32>(mem, out_handle, 0);
    return;
  }
  // The game calls through these two words, so they are filled in before it is given the handle.
  const auto h = Deref(mem, Guest<StreamHandle>{voice->handle});
  h.interface_table() = kStreamTable;
  h.second_interface_table() = kStreamTable2;
  const auto d = Deref(mem, Guest<StreamDescriptor>{descriptor});
  voice->is_stream = 1;
  voice->max_packets = std::max<u32>(d.max_packets(), 1);
  if (const u32 format = d.format().Get().address; format != 0) CopyFormat(mem, *voice, format);
  voice->callback = d.callback();
  voice->callback_context = d.callback_context();
  ReadMixBins(mem, *voice, d.mix_bins().Get().address);
  ApplyCreationFlags(*voice, d.flags());
  Store<u32>(mem, out_handle, voice->handle);
}

void DestroyVoice(u32 handle) {
  Voice* voice = FindVoice(handle);
  if (voice == nullptr) return;
  // Read before EraseVoice, after which the voice pointer is no longer valid.
  if (voice->own_data != 0) memory::FreeContiguous(voice->own_data);
  EraseVoice(handle);
  // The pool may hand out the same address again, and a target left behind would then route into
  // an unrelated new voice.
  for (auto& [key, other] : VoiceMap()) {
    if (other.output_target == handle) other.output_target = 0;
  }
  // Freed last, so that the address cannot be reused while the map still holds a voice under it.
  memory::FreeSystem(handle);
}

}  // namespace qv::dsound
