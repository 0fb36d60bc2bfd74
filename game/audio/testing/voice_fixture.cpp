#include "game/audio/testing/voice_fixture.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "runtime/allocators.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::testing {
namespace {

constexpr u32 kPairBytes = 8;
constexpr u32 kModePairsBytes = 64;

}  // namespace

void VoiceFixture::SetUp() {
  GameFixture::SetUp();
  memory::InitRegions();
  dsound::SetMixingThreadsForTest(false);
  audio_flags_query = std::make_unique<Fake<u32(), Convention::kStdcall>>(
      sym::game::SdkXGetAudioFlags.address, [this] { return audio_flags; });
  effects_image = std::make_unique<Fake<void()>>(sym::game::LoadEffectsImage.address, [] {});
  Env g = env();
  g[kVoiceHandleShift] = kTestHandleShift;
  g[kSampleMemorySize] = 0x1000;
  PlantCurve({-10000, -6000, -4000, -3000, -2000, -1200, -600, -200, 0});
  for (u32 mode = 0; mode < 3; ++mode) {
    const u32 pairs = kModeMixBinPairs + kModePairsBytes * mode;
    g.Store<u32>(kModeMixBins + 8 * mode, 8);
    g.Store<u32>(kModeMixBins + 8 * mode + 4, pairs);
    for (u32 i = 0; i < 8; ++i) {
      g.Store<u32>(pairs + kPairBytes * i, kTestPairBins[i]);
      g.Store<s32>(pairs + kPairBytes * i + 4, 0);
    }
  }
  g[kSpeakerMode] = 1;
}

void VoiceFixture::TearDown() {
  FreeRunBlocks();
  GameFixture::TearDown();
}

void VoiceFixture::FreeRunBlocks() {
  Env g = env();
  std::vector<u32> words = {kSampleMemory.address};
  for (u32 i = 0; i < 3; ++i) {
    words.push_back(kVoiceTables + 4 * i);
    words.push_back(kSoundBankEntries + 4 * i);
  }
  for (const u32 word : words) {
    if (const u32 block = g.Load<u32>(word); block != 0) g.Call(sym::game::CrtFree, block);
    g.Store<u32>(word, 0);
  }
  for (u32& entries : bank_entries_) entries = 0;
}

void VoiceFixture::PlantCurve(const std::vector<s32>& curve) {
  for (u32 i = 0; i < curve.size(); ++i) env().Store<s32>(kVolumeCurve + 4 * i, curve[i]);
}

void VoiceFixture::MakeTables(u16 mono, u16 stereo, u16 adpcm) {
  Env g = env();
  g.Store<u16>(kVoiceCounts, mono);
  g.Store<u16>(kVoiceCounts + 2, stereo);
  g.Store<u16>(kVoiceCounts + 4, adpcm);
  EXPECT_EQ(CallCdecl(sym::game::CreateVoiceTables.address), 1u);
}

VoiceSlot VoiceFixture::Slot(u32 table, u32 index) {
  Env g = env();
  return SlotAt(g, table, index);
}

dsound::Voice& VoiceFixture::BufferVoice(u32 table, u32 index) {
  dsound::Voice* voice = dsound::FindVoice(Slot(table, index).buffer());
  if (voice == nullptr) {
    ADD_FAILURE() << "slot " << index << " of table " << table << " has no voice";
    std::abort();
  }
  return *voice;
}

s32 VoiceFixture::PairVolume(u32 mode, u32 pair) {
  return env().Load<s32>(kModeMixBinPairs + kModePairsBytes * mode + kPairBytes * pair + 4);
}

u32 VoiceFixture::PlantEntry(u32 bank, u32 count, u32 index, u32 data, u32 length, u16 flags,
                             u16 base_frequency, u16 min_frequency, u16 max_frequency) {
  Env g = env();
  if (bank_entries_[bank] == 0) {
    CallCdecl<void>(sym::game::AllocSoundBankEntries.address, bank, count);
    bank_entries_[bank] = g.Load<u32>(kSoundBankEntries + 4 * bank);
    for (u32 i = 0; i < count; ++i) g.Store<u16>(bank_entries_[bank] + 28 * i + 24, 0);
  }
  const u32 at = bank_entries_[bank] + 28 * index;
  g.Store<u32>(at, data);
  g.Store<u32>(at + 4, length);
  g.Store<u16>(at + 10, base_frequency);
  g.Store<u16>(at + 12, min_frequency);
  g.Store<u16>(at + 14, max_frequency);
  g.Store<u16>(at + 24, static_cast<u16>(flags | 8));
  return bank << 24 | index;
}

u32 VoiceFixture::PlantConstantSamples(s16 value, u32 frames) {
  const std::vector<s16> samples(frames, value);
  return PlantBytes(samples.data(), frames * 2);
}

}  // namespace qv::game::testing
