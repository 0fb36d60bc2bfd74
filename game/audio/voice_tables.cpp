/*
 * Builds three tables of voice slots, gives each slot a DirectSound buffer in its table's format,
 * and translates between handles and slots. The slot counts must be in guest memory before
 * CreateVoiceTables runs, and the tables must exist before a handle is resolved to a slot.
 * Afterwards SweepFinishedVoices completes what the voice operations only request through slot
 * flags: it waits for a buffer to fall silent, detaches its data and clears or frees the slot.
 * Tables, counts and the handle shift are read from guest globals.
 */
#include "game/audio/voice_tables.h"

#include <iterator>

#include "audio/dsound_records.h"
#include "game/audio/image_data.h"
#include "game/audio/voice_operations.h"
#include "game/common/guest_frame.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kBankEntryBytes = 28;
// The descriptor with its input mix bin.
constexpr u32 kDescriptorBytes = 24;

// The buffer descriptor with its input mix bin, and the wave format with the ADPCM
// format's samples per block after it, below the frame's object word.
struct TableLocals : GuestRecord<44> {
  // The offsets leave no gaps: 20 bytes of descriptor, the mix bin to 24, 18 bytes of wave format
  // to 42, then the samples per block.
  auto descriptor() const { return Field<dsound::BufferDescriptor, 0>(); }
  auto input_mix_bin() const { return Field<u32, 20>(); }
  auto format() const { return Field<dsound::WaveFormat, 24>(); }
  auto samples_per_block() const { return Field<u16, 42>(); }
};

struct TableFormat {
  u16 tag;
  u16 channels;
  u32 rate;
  u32 bytes_per_second;
  u16 block_align;
  u16 bits;
  u16 extra_bytes;
  u16 samples_per_block;
  u32 buffer_bytes;
};

// Bytes per second follow from the other columns: 22050 x 2 = 44100 for mono, x 4 = 88200 for
// stereo. The ADPCM row packs 64 samples into 72 bytes, so 44100 x 72 / 64 = 49612 rounded down.
constexpr TableFormat kTableFormats[kVoiceTableCount] = {
    {1, 1, 22050, 44100, 2, 16, 0, 0, 4},
    {1, 2, 22050, 88200, 4, 16, 0, 0, 4},
    {0x69, 2, 44100, 49612, 72, 4, 2, 64, 0},
};

// The console's audio setting (stereo, mono, surround) as the speaker mode.
constexpr s32 kModeOfAudioFlags[] = {1, 0, 2};

void DescribeTable(const TableLocals& l, const TableFormat& f) {
  const dsound::WaveFormat w = l.format();
  w.format_tag() = f.tag;
  w.channels() = f.channels;
  w.samples_per_second() = f.rate;
  w.average_bytes_per_second() = f.bytes_per_second;
  w.block_align() = f.block_align;
  w.bits_per_sample() = f.bits;
  w.extra_size() = f.extra_bytes;
  l.samples_per_block() = f.samples_per_block;
  l.descriptor().buffer_bytes() = f.buffer_bytes;
}

}  // namespace

u16 VoiceCount(Env& g, u32 table) {
  return g.Load<u16>(kVoiceCounts + 2 * table);
}

VoiceSlot SlotAt(Env& g, u32 table, u32 index) {
  // The index is not checked here; FindVoiceSlot compares it with the count before calling, and
  // loops stay below the count.
  const u32 slots = g.Load<u32>(kVoiceTables + 4 * table);
  return g[Guest<VoiceSlot>{slots}.At(index)];
}

u32 VoiceHandle(Env& g, u32 table, u32 index) {
  // The shift binds before the or. With a shift of 2, slot 3 of table 1 becomes 12 | 1 = 13; the
  // mask keeps the shift count below 32.
  return index << (g[kVoiceHandleShift] & 31) | table;
}

std::optional<VoiceSlot> FindVoiceSlot(Env& g, u32 handle) {
  const u32 h = handle & 0xFFFF;
  if (h == kNoVoice) return std::nullopt;
  // Undoes VoiceHandle: with a shift of 2, handle 13 gives table 1 and index 3. Two bits can also
  // say 3, which the next test rejects.
  const u32 table = h & 3;
  if (table >= kVoiceTableCount) return std::nullopt;
  const u32 index = h >> (g[kVoiceHandleShift] & 31);
  if (index >= VoiceCount(g, table)) return std::nullopt;
  return SlotAt(g, table, index);
}

u32 CreateVoiceTables(Env& g) {
  for (u32 t = 0; t < kVoiceTableCount; ++t) {
    const u32 bytes = u32{VoiceCount(g, t)} * VoiceSlot::kSize;
    g.Store<u32>(kVoiceTables + 4 * t, g.Call(sym::game::CrtMalloc, bytes));
  }
  const u32 samples = g.Call(sym::game::CrtMalloc, g[kSampleMemorySize]);
  g[kSampleMemory] = samples;
  // All three banks begin at the same address, the start of the one block of sample memory.
  for (u32 bank = 0; bank < 3; ++bank) g.Store<u32>(kBankSampleBase + 4 * bank, samples);

  g.Call(sym::game::SdkDirectSoundCreate, 0, kDirectSound.address, 0);
  const u32 audio_flags = g.Call(sym::game::SdkXGetAudioFlags) & 0xFFFF;
  // A setting beyond the three known ones leaves the stored speaker mode as it was, and that mode
  // is then applied.
  if (audio_flags < std::size(kModeOfAudioFlags)) g[kSpeakerMode] = kModeOfAudioFlags[audio_flags];
  ApplySpeakerMode(g);
  g.Call(sym::game::LoadEffectsImage);

  GuestFrame frame(g, 0, TableLocals::kSize);
  const TableLocals l =
      g[Guest<TableLocals>{frame.Local(TableLocals::kSize + 4, TableLocals::kSize)}];
  const dsound::BufferDescriptor d = l.descriptor();
  d.size() = kDescriptorBytes;
  d.flags() = 0;
  // The descriptor points at the format in the same frame, so DescribeTable can rewrite the format
  // for each table without touching this pointer.
  d.format() = PointerTo(l.format());
  d.mix_bins() = Guest<dsound::MixBinRecord>{};
  l.input_mix_bin() = 0;
  for (u32 t = 0; t < kVoiceTableCount; ++t) {
    DescribeTable(l, kTableFormats[t]);
    for (u32 i = 0; i < VoiceCount(g, t); ++i) {
      const VoiceSlot slot = SlotAt(g, t, i);
      // The new buffer is written straight into the slot's first field, whose address is passed.
      g.Call(sym::game::SdkSoundCreateSoundBuffer, g[kDirectSound], d.Address(),
             slot.buffer().Address(), 0);
      slot.created_mark() = 255;
      slot.flags() = kSlotFree;
      // The levels set on the slot read it: no effect send until a play enables one.
      slot.effect_send() = 0;
    }
  }
  return 1;
}

void AllocSoundBankEntries(Env& g, u32 bank, u32 count) {
  // Only the memory and the count are set up; the entries are not filled here.
  g.Store<u32>(kSoundBankEntries + 4 * bank, g.Call(sym::game::CrtMalloc, count * kBankEntryBytes));
  g.Store<u32>(kSoundBankCounts + 4 * bank, count);
}

void SweepFinishedVoices(Env& g) {
  // The hook is optional, and runs before the first slot is examined.
  if (const u32 hook = g[kVoiceSweepHook]; hook != 0) g.Call(GuestFn<void()>{hook});
  GuestFrame frame(g, 0, 4);
  const u32 status = frame.Local(8, 4);
  for (u32 t = 0; t < kVoiceTableCount; ++t) {
    const u16 count = VoiceCount(g, t);
    const Guest<VoiceSlot> slots{g.Load<u32>(kVoiceTables + 4 * t)};
    for (u32 i = 0; i < count; ++i) {
      const VoiceSlot slot = g[slots.At(i)];
      const u16 flags = slot.flags();
      // Slots without a one-shot, stop or release flag are skipped, so a reserved voice that ends
      // by itself keeps its data and its slot.
      if ((flags & (kSlotOneShot | kSlotStopRequested)) == 0 &&
          (flags & kSlotReleaseRequested) == 0)
        continue;
      g.Call(sym::game::SdkBufferGetStatus, slot.buffer(), status);
      // A buffer that is still playing keeps its flags and is looked at again in the next sweep.
      if (g.Load<u32>(status) != 0) continue;
      g.Call(sym::game::SdkBufferSetBufferData, slot.buffer(), 0, 0);
      // The stop bit goes first, then release or one-shot overwrites the whole word with free.
      // Reserved with stop, 0x42, ends as 2; with release too, 0xC2 becomes 0x82 and then 1.
      if ((slot.flags() & kSlotStopRequested) != 0) slot.flags() &= ~kSlotStopRequested;
      if ((slot.flags() & kSlotReleaseRequested) != 0) slot.flags() = kSlotFree;
      if ((slot.flags() & kSlotOneShot) != 0) slot.flags() = kSlotFree;
    }
  }
  g.Call(sym::game::SdkSoundCommitDeferredSettings, g[kDirectSound]);
}

void EnableVoiceEffectSend(Env& g, u32 voice) {
  // Only the slot's switch changes; the levels pick it up the next time they are set.
  if (const auto slot = FindVoiceSlot(g, voice)) slot->effect_send() = 1;
}

u32 IsVoiceStopping(Env& g, u32 voice) {
  const auto slot = FindVoiceSlot(g, voice);
  if (!slot) return 0;
  // Moves bit 0x40 down to give exactly 0 or 1. It reads 1 from the stop request until a sweep
  // finds the buffer silent.
  return (slot->flags() & kSlotStopRequested) >> 6;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CreateVoiceTables),
    QV_SYMBOL_ROW(Cdecl, game::AllocSoundBankEntries),
    QV_SYMBOL_ROW(Cdecl, game::SweepFinishedVoices),
    QV_SYMBOL_ROW(Cdecl, game::EnableVoiceEffectSend),
    QV_SYMBOL_ROW(Cdecl, game::IsVoiceStopping),
};

}  // namespace
}  // namespace qv::game
