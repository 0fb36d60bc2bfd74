/*
 * Starts, stops and adjusts the DirectSound buffer behind a voice handle, and selects the mix-bin
 * layout for the current speaker mode. Operations that touch a buffer here resolve the handle
 * through FindVoiceSlot first; when it names no slot they do nothing, and the queries return 0.
 * Stopping and releasing take two stages: flags are set on the slot here, and SweepFinishedVoices
 * acts on them once the buffer has gone quiet. Volume setters convert their values to millibels
 * and hand them to the level setters. The speaker mode lives in guest globals, which
 * ApplySpeakerMode turns into two table addresses.
 */
#include "game/audio/voice_operations.h"

#include "game/audio/bank_sounds.h"
#include "game/audio/image_data.h"
#include "game/audio/speaker_levels.h"
#include "game/audio/voice_slot.h"
#include "game/audio/voice_tables.h"
#include "game/common/guest_frame.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kPlayLooping = 1;
constexpr u32 kPlayOnce = 0;
constexpr u32 kDataFrequency = 22050;
// One below the span, so the largest frequency coefficient is 32768 + 32763 = 65531; a cutoff of
// 8000 would give 65536, which no longer fits in 16 bits.
constexpr u32 kCutoffLimit = 7999;
constexpr s32 kCutoffSpan = 8000;
constexpr s32 kResonanceSpan = 22;
constexpr u32 kCoefficientUnit = 32768;
constexpr u32 kFilterOn = 1;
constexpr u32 kFilterQuality = 3;
constexpr u32 kModeCount = 3;
constexpr u32 kModeMixBinsBytes = 8;
constexpr u32 kModePairsBytes = 64;

u32 Low16(u32 word) {
  return word & 0xFFFF;
}

// The buffer of the slot a handle names, none for a handle that names no slot.
std::optional<u32> BufferOf(Env& g, u32 voice) {
  const auto slot = FindVoiceSlot(g, voice);
  if (!slot) return std::nullopt;
  return u32{slot->buffer()};
}

// A word the buffer call writes, read back from a local of the caller's frame.
template <class Query>
u32 QueryWord(Env& g, u32 voice, Query query) {
  // A handle without a slot gives 0, which a caller cannot tell from a real position or status of
  // 0.
  const auto buffer = BufferOf(g, voice);
  if (!buffer) return 0;
  // The buffer call writes through a guest address, so the word has to live in guest memory, and
  // it is read back while the frame still stands.
  GuestFrame frame(g, 0, 4);
  const u32 word = frame.Local(8, 4);
  query(*buffer, word);
  return g.Load<u32>(word);
}

// 32768 + value x 32768 / span, the product in 32 bits, the division signed.
u32 Coefficient(Env& g, u32 value, s32 span, bool subtract) {
  // The product wraps before the division: 0x10000 x 32768 becomes -2^31, which over 22 truncates
  // to -97612893, and subtracting that gives 97645661.
  const s32 product = static_cast<s32>(value * kCoefficientUnit);
  const s32 step =
      cpu::Divide<s32>(g.ctx, g.mem, s64{product}, span, sym::game::SetVoiceFilter.address)
          .quotient;
  // The step is added or subtracted as unsigned, so a negative step wraps to the right result
  // without signed overflow.
  return subtract ? kCoefficientUnit - static_cast<u32>(step)
                  : kCoefficientUnit + static_cast<u32>(step);
}

}  // namespace

// Only the low byte of the loop argument counts: 0x100 plays once, 2 loops.
void PlayVoice(Env& g, u32 voice, u32 loop) {
  if (const auto buffer = BufferOf(g, voice))
    g.Call(sym::game::SdkBufferPlay, *buffer, 0, 0, (loop & 0xFF) != 0 ? kPlayLooping : kPlayOnce);
}

void PlayVoiceOnce(Env& g, u32 voice) {
  if (const auto buffer = BufferOf(g, voice))
    g.Call(sym::game::SdkBufferPlay, *buffer, 0, 0, kPlayOnce);
}

void StopVoiceBuffer(Env& g, u32 voice) {
  const auto slot = FindVoiceSlot(g, voice);
  if (!slot) return;
  g.Call(sym::game::SdkBufferStop, slot->buffer());
  // The slot stays reserved. The flag makes the sweep watch the buffer, and it is cleared when the
  // status reads 0.
  slot->flags() |= kSlotStopRequested;
}

void StopAndReleaseVoice(Env& g, u32 voice) {
  const auto slot = FindVoiceSlot(g, voice);
  if (!slot) return;
  StopVoiceBuffer(g, voice);
  // With this bit beside the stop request, the sweep returns the slot to free instead of leaving
  // it reserved for its holder.
  slot->flags() |= kSlotReleaseRequested;
}

void SetVoiceVolume(Env& g, u32 voice, u32 left, u32 right) {
  // The upper half of the argument is dropped, so 0x13FFF counts as 0x3FFF. The back pair repeats
  // the front pair.
  const s32 l = VolumeToMb(g, Low16(left));
  const s32 r = VolumeToMb(g, Low16(right));
  SetVoiceLevels(g, voice, l, r, l, r);
}

void SetVoiceVolume4(Env& g, u32 voice, u32 a, u32 b, u32 c, u32 d) {
  // Unlike the other volume setters, this one passes its arguments on without cutting them to 16
  // bits.
  SetVoiceLevels(g, voice, VolumeToMb(g, a), VolumeToMb(g, b), VolumeToMb(g, c), VolumeToMb(g, d));
}

void SetVoiceVolumeStereo(Env& g, u32 voice, u32 a, u32 b) {
  SetVoiceLevelsStereo(g, voice, VolumeToMb(g, Low16(a)), VolumeToMb(g, Low16(b)));
}

void SetVoiceVolumeCentre(Env& g, u32 voice, u32 level, u32 effect) {
  // The send must be on before the levels are set, because setting them reads it from the slot.
  if (effect != 0) EnableVoiceEffectSend(g, voice);
  const u32 v = Low16(level);
  // The second level is that of half the volume: 4096 gives -4000 mb and, for 2048, -6000 mb.
  SetVoiceLevelsCentre(g, voice, VolumeToMb(g, v), VolumeToMb(g, v >> 1));
}

void SetVoiceFrequency(Env& g, u32 voice, u32 frequency) {
  if (const auto buffer = BufferOf(g, voice))
    g.Call(sym::game::SdkBufferSetFrequency, *buffer, Low16(frequency));
}

void SetVoiceData(Env& g, u32 voice, u32 data, u32 bytes) {
  const auto buffer = BufferOf(g, voice);
  if (!buffer) return;
  // Position and frequency are reset after the new data is in place. A rate set earlier is lost,
  // so a caller wanting another rate must call SetVoiceFrequency afterwards.
  g.Call(sym::game::SdkBufferSetBufferData, *buffer, data, bytes);
  g.Call(sym::game::SdkBufferSetCurrentPosition, *buffer, 0);
  g.Call(sym::game::SdkBufferSetFrequency, *buffer, kDataFrequency);
}

void SetVoiceLoopRegion(Env& g, u32 voice, u32 start, u32 length) {
  if (const auto buffer = BufferOf(g, voice))
    g.Call(sym::game::SdkBufferSetLoopRegion, *buffer, start, length);
}

u32 GetVoicePosition(Env& g, u32 voice) {
  return QueryWord(g, voice, [&](u32 buffer, u32 word) {
    g.Call(sym::game::SdkBufferGetCurrentPosition, buffer, word, 0);
  });
}

void SetVoicePosition(Env& g, u32 voice, u32 position) {
  if (const auto buffer = BufferOf(g, voice))
    g.Call(sym::game::SdkBufferSetCurrentPosition, *buffer, position);
}

u32 GetVoiceStatus(Env& g, u32 voice) {
  return QueryWord(
      g, voice, [&](u32 buffer, u32 word) { g.Call(sym::game::SdkBufferGetStatus, buffer, word); });
}

void SetVoiceFilter(Env& g, u32 voice, u32 cutoff, u32 resonance) {
  const auto slot = FindVoiceSlot(g, voice);
  if (!slot) return;
  // The comparison is signed, so negative cutoffs pass unclamped: -8000 brings the frequency
  // coefficient to 0.
  if (static_cast<s32>(cutoff) > static_cast<s32>(kCutoffLimit)) cutoff = kCutoffLimit;
  // The descriptor is kept in the slot itself, which gives the buffer call a guest address to
  // read.
  const VoiceFilter f = slot->filter();
  f.mode() = kFilterOn;
  f.quality() = kFilterQuality;
  // A cutoff of 4000 gives 32768 + 16384 = 49152; a resonance of 22 takes the damping to 0.
  const u32 frequency = Coefficient(g, cutoff, kCutoffSpan, false);
  const u32 damping = Coefficient(g, resonance, kResonanceSpan, true);
  f.coefficients()[0] = frequency;
  f.coefficients()[1] = damping;
  f.coefficients()[2] = frequency;
  f.coefficients()[3] = damping;
  g.Call(sym::game::SdkBufferSetFilter, slot->buffer(), f.Address());
}

void SilenceAllVoices(Env& g) {
  for (u32 t = 0; t < kVoiceTableCount; ++t) {
    // Slot flags are not looked at, so free slots are silenced as well.
    for (u32 i = 0; i < VoiceCount(g, t); ++i) SetVoiceVolume(g, VoiceHandle(g, t, i), 0, 0);
  }
}

void SetSpeakerMode(Env& g, u32 mode) {
  // The mode is stored even when out of range; ApplySpeakerMode then leaves the previous layout in
  // force.
  g[kSpeakerMode] = static_cast<s32>(mode);
  ApplySpeakerMode(g);
}

void ApplySpeakerMode(Env& g) {
  // Read as unsigned, a negative mode becomes huge, so the single comparison below rejects both
  // ends.
  const u32 mode = static_cast<u32>(s32{g[kSpeakerMode]});
  if (mode >= kModeCount) return;
  g[kMixBins] = kModeMixBins + kModeMixBinsBytes * mode;
  g[kMixBinPairs] = kModeMixBinPairs + kModePairsBytes * mode;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PlayVoice),
    QV_SYMBOL_ROW(Cdecl, game::PlayVoiceOnce),
    QV_SYMBOL_ROW(Cdecl, game::StopVoiceBuffer),
    QV_SYMBOL_ROW(Cdecl, game::StopAndReleaseVoice),
    QV_SYMBOL_ROW(Cdecl, game::SetVoiceVolume),
    QV_SYMBOL_ROW(Cdecl, game::SetVoiceVolume4),
    QV_SYMBOL_ROW(Cdecl, game::SetVoiceVolumeStereo),
    QV_SYMBOL_ROW(Cdecl, game::SetVoiceVolumeCentre),
    QV_SYMBOL_ROW(Cdecl, game::SetVoiceFrequency),
    QV_SYMBOL_ROW(Cdecl, game::SetVoiceData),
    QV_SYMBOL_ROW(Cdecl, game::SetVoiceLoopRegion),
    QV_SYMBOL_ROW(Cdecl, game::GetVoicePosition),
    QV_SYMBOL_ROW(Cdecl, game::SetVoicePosition),
    QV_SYMBOL_ROW(Cdecl, game::GetVoiceStatus),
    QV_SYMBOL_ROW(Cdecl, game::SetVoiceFilter),
    QV_SYMBOL_ROW(Cdecl, game::SilenceAllVoices),
    QV_SYMBOL_ROW(Cdecl, game::SetSpeakerMode),
    QV_SYMBOL_ROW(Cdecl, game::ApplySpeakerMode),
};

}  // namespace
}  // namespace qv::game
