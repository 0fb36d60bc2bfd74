/*
 * Turns a voice's levels into eight pair volumes by speaker mode or by layout. Each setter finds
 * the slot, returns without effect if there is none, keeps the levels in the slot, and lets
 * HandPairs stage the volumes and pass them to the slot's buffer.
 */
#include "game/audio/speaker_levels.h"

#include <algorithm>
#include <array>

#include "audio/dsound_records.h"
#include "game/audio/image_data.h"
#include "game/audio/voice_slot.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kPairCount = 8;

// The volumes of pairs 0 to 7 (front left, front right, centre, low frequency, back left,
// back right, the two effect sends), written into the current mode's pairs and handed to
// the buffer.
void HandPairs(Env& g, const VoiceSlot& slot, const std::array<s32, kPairCount>& volumes,
               u32 first_unchanged = kPairCount, u32 end_unchanged = kPairCount) {
  const Guest<dsound::MixBinPair> pairs{g[kMixBinPairs]};
  for (u32 i = 0; i < kPairCount; ++i) {
    // Pairs in this half-open span keep what was staged before, but are still handed over; the
    // defaults skip none.
    if (i >= first_unchanged && i < end_unchanged) continue;
    g[pairs.At(i)].volume() = volumes[i];
  }
  g.Call(sym::game::SdkBufferSetMixBins, slot.buffer(), g[kMixBins]);
  g.Call(sym::game::SdkBufferSetMixBinVolumes, slot.buffer(), g[kMixBins]);
}

void KeepLevels(const VoiceSlot& slot, s32 a, s32 b, s32 c, s32 d) {
  slot.levels()[0] = a;
  slot.levels()[1] = b;
  slot.levels()[2] = c;
  slot.levels()[3] = d;
}

s32 EffectSend(const VoiceSlot& slot, s32 level) {
  return slot.effect_send() != 0 ? level : kSilentMb;
}

}  // namespace

void SetVoiceLevels(Env& g, u32 voice, s32 a, s32 b, s32 c, s32 d) {
  const auto slot = FindVoiceSlot(g, voice);
  if (!slot) return;
  // The largest level is the loudest: -700, -800, -300, -900 give -300. A first level under -9999
  // counts as kSilentMb, which keeps the maximum from falling lower.
  const s32 m = std::max({a < -9999 ? kSilentMb : a, b, c, d});
  KeepLevels(*slot, a, b, c, d);
  const s32 send = EffectSend(*slot, m);
  switch (g[kSpeakerMode]) {
    case 0:
      HandPairs(g, *slot, {m, m, kSilentMb, kSilentMb, m, m, send, send});
      break;
    case 1:
      HandPairs(g, *slot, {a, b, kSilentMb, kSilentMb, c, d, send, send});
      break;
    case 2:
      HandPairs(g, *slot, {a, b, kSilentMb, m, c, d, send, send});
      break;
    default:
      // The six zeros are never written, as the span 0 to 6 skips them; only the sends change.
      HandPairs(g, *slot, {0, 0, 0, 0, 0, 0, send, send}, 0, 6);
      break;
  }
}

void SetVoiceLevelsStereo(Env& g, u32 voice, s32 l, s32 r) {
  const auto slot = FindVoiceSlot(g, voice);
  if (!slot) return;
  KeepLevels(*slot, l, r, l, r);
  // The sends stay silent whatever the slot's effect_send says.
  HandPairs(g, *slot, {l, r, kSilentMb, kSilentMb, l, r, kSilentMb, kSilentMb});
}

void SetVoiceLevelsCentre(Env& g, u32 voice, s32 c, s32 s) {
  const auto slot = FindVoiceSlot(g, voice);
  if (!slot) return;
  KeepLevels(*slot, c, c, c, c);
  const s32 send = EffectSend(*slot, c);
  HandPairs(g, *slot, {s, s, c, s, s, s, send, send});
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SetVoiceLevels),
    QV_SYMBOL_ROW(Cdecl, game::SetVoiceLevelsStereo),
    QV_SYMBOL_ROW(Cdecl, game::SetVoiceLevelsCentre),
};

}  // namespace
}  // namespace qv::game
