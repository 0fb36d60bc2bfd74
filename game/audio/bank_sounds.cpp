/*
 * Starts sounds on voice slots kept in guest memory. A routine given a sound id looks the entry up
 * first, so a sound that is not loaded costs no voice; it then takes a slot from AllocVoice,
 * points the slot's buffer at the samples and starts it. Calls share a cursor per table and the
 * flag word in each slot. AllocVoice resets the effect send and the levels, so both must be set
 * after it.
 */
#include "game/audio/bank_sounds.h"

#include "game/audio/bank_entry.h"
#include "game/audio/image_data.h"
#include "game/audio/speaker_levels.h"
#include "game/audio/voice_slot.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kLevelSegmentShift = 11;
constexpr u32 kLevelFraction = 0x7FF;
constexpr s32 kFractionSpan = 2047;
constexpr u32 kSampleDataFrequency = 14000;
constexpr u32 kPlayOnce = 0;

// The base frequency, or with the random flag and a minimum below the maximum, minimum +
// rand() mod (maximum - minimum).
u32 EntryFrequency(Env& g, const BankEntry& e, u32 routine) {
  // Bounds of 10000 and 12000 with a draw of 12345 give 10000 + 345; the maximum itself is not
  // reached. Equal bounds return before the divide, which would be by zero, and draw nothing from
  // rand.
  const u16 min = e.min_frequency();
  const u16 max = e.max_frequency();
  if ((e.flags() & kEntryRandomFrequency) == 0 || min >= max) return e.base_frequency();
  const s32 r = static_cast<s32>(g.Call(sym::game::CrtRand));
  return min + static_cast<u32>(
                   cpu::Divide<s32>(g.ctx, g.mem, s64{r}, s32{max} - s32{min}, routine).remainder);
}

// The slot a play routine just took becomes a one-shot the sweep frees.
void MakeOneShot(const VoiceSlot& slot) {
  // AllocVoice does not hand out a reserved slot, but it may take over a one-shot, even one that
  // still sounds.
  slot.flags() = static_cast<u16>((slot.flags() & ~kSlotReserved) | kSlotOneShot);
}

void PointAt(Env& g, const VoiceSlot& slot, u32 data, u32 bytes, u32 frequency) {
  // The buffer may come from a one-shot cut off midway, so the position goes back to 0.
  g.Call(sym::game::SdkBufferSetBufferData, slot.buffer(), data, bytes);
  g.Call(sym::game::SdkBufferSetCurrentPosition, slot.buffer(), 0);
  g.Call(sym::game::SdkBufferSetFrequency, slot.buffer(), frequency);
}

void StartAt(Env& g, u32 handle, const VoiceSlot& slot, u32 a, u32 b, u32 c, u32 d) {
  SetVoiceLevels(g, handle, VolumeToMb(g, a), VolumeToMb(g, b), VolumeToMb(g, c), VolumeToMb(g, d));
  g.Call(sym::game::SdkBufferPlay, slot.buffer(), 0, 0, kPlayOnce);
}

// The entry on a fresh voice of its table at `frequency` (the entry's rule when none is
// given) with the four linear levels; the handle or 255.
u32 PlayEntry(Env& g, const BankEntry& e, u32 a, u32 b, u32 c, u32 d, std::optional<u32> frequency,
              u32 routine) {
  // The stereo bit itself serves as the table number: stereo entries draw on table 1, the others
  // on table 0.
  const u32 handle = AllocVoice(g, e.flags() & kEntryStereo, 0);
  if (handle == kNoVoice) return kNoVoice;
  const VoiceSlot slot = *FindVoiceSlot(g, handle);
  if ((e.flags() & kEntryEffectSend) != 0) slot.effect_send() = 1;
  MakeOneShot(slot);
  // A given frequency wins even when it is 0; only an absent one falls back to the entry's rule.
  PointAt(g, slot, e.data(), e.length(), frequency ? *frequency : EntryFrequency(g, e, routine));
  StartAt(g, handle, slot, a, b, c, d);
  return handle;
}

}  // namespace

std::optional<BankEntry> FindLoadedEntry(Env& g, u32 id) {
  // The top byte is the bank and the low 24 bits the index: 0x01000024 is entry 36 of bank 1.
  const u32 bank = id >> 24;
  const u32 index = id & 0xFFFFFF;
  if (bank >= kSoundBankCount || index >= g.Load<u32>(kSoundBankCounts + 4 * bank))
    return std::nullopt;
  const u32 entries = g.Load<u32>(kSoundBankEntries + 4 * bank);
  const BankEntry e = g[Guest<BankEntry>{entries}.At(index)];
  if ((e.flags() & kEntryLoaded) == 0) return std::nullopt;
  return e;
}

u32 AllocVoice(Env& g, u32 table, u32) {
  const u16 count = VoiceCount(g, table);
  const u32 cursor = kVoiceCursors + 2 * table;
  u32 result = kNoVoice;
  for (u32 n = 0; result == kNoVoice && n < count; ++n) {
    // The cursor holds the slot tried last, so the search begins one past it and wraps: cursor 2
    // of 3 slots gives slot 0. With a count of 0 the loop, and so this divide, is not entered.
    const u16 s = static_cast<u16>(cpu::Divide<u32>(g.ctx, g.mem, u64{g.Load<u16>(cursor)} + 1,
                                                    count, sym::game::AllocVoice.address)
                                       .remainder);
    // Stored for skipped slots too, so a full pass that finds nothing ends where it began.
    g.Store<u16>(cursor, s);
    const VoiceSlot slot = SlotAt(g, table, s);
    const u16 flags = slot.flags();
    if ((flags & (kSlotKeptOut | kSlotStopRequested)) != 0 ||
        (flags & (kSlotFree | kSlotOneShot)) == 0)
      continue;
    slot.flags() = kSlotReserved;
    const u32 handle = VoiceHandle(g, table, s);
    slot.effect_send() = 0;
    SetVoiceLevels(g, handle, kSilentMb, kSilentMb, kSilentMb, kSilentMb);
    const VoiceFilter filter = slot.filter();
    filter.mode() = 0;
    filter.quality() = 0;
    for (u32 i = 0; i < 4; ++i) filter.coefficients()[i] = 0;
    g.Call(sym::game::SdkBufferSetFilter, slot.buffer(), filter.Address());
    result = handle;
  }
  return result;
}

s32 VolumeToMb(Env& g, u32 level) {
  // Three bits of segment and eleven of fraction: 0x3FFF is the end of segment 7, which reads the
  // curve's ninth point, and 0x4000 wraps to segment 0.
  const u32 segment = (level >> kLevelSegmentShift) & 7;
  const u32 fraction = level & kLevelFraction;
  const s32 low = g.Load<s32>(kVolumeCurve + 4 * segment);
  const s32 high = g.Load<s32>(kVolumeCurve + 4 * (segment + 1));
  // The product wraps as unsigned and is then read as signed, so a falling segment gives a
  // negative step. Dividing by 2047 makes the last fraction land exactly on the next point.
  const s32 product = static_cast<s32>((static_cast<u32>(high) - static_cast<u32>(low)) * fraction);
  const s32 step =
      cpu::Divide<s32>(g.ctx, g.mem, s64{product}, kFractionSpan, sym::game::VolumeToMb.address)
          .quotient;
  return static_cast<s32>(static_cast<u32>(low) + static_cast<u32>(step));
}

u32 PlaySoundSimple(Env& g, u32 id) {
  const auto e = FindLoadedEntry(g, id);
  if (!e) return kSoundNotLoaded;
  const u32 handle = AllocVoice(g, e->flags() & kEntryStereo, 0);
  if (handle == kNoVoice) return kNoVoice;
  const VoiceSlot slot = *FindVoiceSlot(g, handle);
  MakeOneShot(slot);
  if ((e->flags() & kEntryEffectSend) != 0) slot.effect_send() = 1;
  g.Call(sym::game::SdkBufferStop, slot.buffer());
  g.Call(sym::game::SdkBufferSetBufferData, slot.buffer(), 0, 0);
  // The base frequency is used even when the entry carries the random flag.
  PointAt(g, slot, e->data(), e->length(), e->base_frequency());
  SetVoiceLevels(g, handle, 0, 0, 0, 0);
  g.Call(sym::game::SdkBufferPlay, slot.buffer(), 0, 0, kPlayOnce);
  return handle;
}

u32 PlaySoundLevels(Env& g, u32 id, u32 a, u32 b, u32 c, u32 d) {
  const auto e = FindLoadedEntry(g, id);
  // The caller sees the same value here as when no slot can be taken; PlaySoundSimple and
  // PlaySoundAtFrequency tell the two apart.
  if (!e) return kNoVoice;
  return PlayEntry(g, *e, a, b, c, d, std::nullopt, sym::game::PlaySoundLevels.address);
}

u32 PlaySoundStereo(Env& g, u32 id, u32 left, u32 right) {
  return PlaySoundLevels(g, id, left, right, left, right);
}

u32 PlaySoundAtFrequency(Env& g, u32 id, u32 left, u32 right, u32 frequency) {
  const auto e = FindLoadedEntry(g, id);
  if (!e) return kSoundNotLoaded;
  return PlayEntry(g, *e, left, right, left, right, frequency,
                   sym::game::PlaySoundAtFrequency.address);
}

u32 PlaySampleData(Env& g, u32 a, u32 b, u32 c, u32 d, u32 data, u32 bytes, u32 effect) {
  const u32 handle = AllocVoice(g, 0, 0);
  if (handle == kNoVoice) return kNoVoice;
  const VoiceSlot slot = *FindVoiceSlot(g, handle);
  MakeOneShot(slot);
  PointAt(g, slot, data, bytes, kSampleDataFrequency);
  if (effect != 0) slot.effect_send() = 1;
  StartAt(g, handle, slot, a, b, c, d);
  return handle;
}

u32 PlaySampleDataStereo(Env& g, u32 left, u32 right, u32 data, u32 bytes, u32 effect) {
  return PlaySampleData(g, left, right, left, right, data, bytes, effect);
}

u32 LoadSoundIntoVoice(Env& g, u32 voice, u32 id) {
  const auto e = FindLoadedEntry(g, id);
  const auto slot = FindVoiceSlot(g, voice);
  // Both lookups come before any write, so a failure leaves the voice untouched. On success the
  // slot keeps its flags and levels, and nothing is started.
  if (!e || !slot) return 0;
  if ((e->flags() & kEntryEffectSend) != 0) slot->effect_send() = 1;
  PointAt(g, *slot, e->data(), e->length(),
          EntryFrequency(g, *e, sym::game::LoadSoundIntoVoice.address));
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::AllocVoice),
    QV_SYMBOL_ROW(Cdecl, game::VolumeToMb),
    QV_SYMBOL_ROW(Cdecl, game::PlaySoundSimple),
    QV_SYMBOL_ROW(Cdecl, game::PlaySoundLevels),
    QV_SYMBOL_ROW(Cdecl, game::PlaySoundStereo),
    QV_SYMBOL_ROW(Cdecl, game::PlaySoundAtFrequency),
    QV_SYMBOL_ROW(Cdecl, game::PlaySampleData),
    QV_SYMBOL_ROW(Cdecl, game::PlaySampleDataStereo),
    QV_SYMBOL_ROW(Cdecl, game::LoadSoundIntoVoice),
};

}  // namespace
}  // namespace qv::game
