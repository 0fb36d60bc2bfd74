/*
 * Tests here run the audio layer against working voices and read the outcome from slots, buffers
 * or mixed samples instead of a call log. SetUp prepares the memory regions and planted image
 * data, MakeTables then creates the slots, and PlantEntry supplies sounds to play in them. With
 * the mixing threads off, sound advances only when a test mixes it, which keeps results
 * repeatable. Blocks the audio layer holds through guest pointers are released before the base
 * fixture is torn down.
 */
#include "game/audio/testing/voice_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "audio/dsound_records.h"
#include "audio/mixer.h"
#include "game/audio/bank_entry.h"
#include "game/audio/image_data.h"
#include "game/testing/game_ledger.h"
#include "runtime/allocators.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::testing {
namespace {

// Stride between the pair blocks of consecutive modes: mode 2 starts 128 bytes into
// kModeMixBinPairs.
constexpr u32 kModePairsBytes = 64;

}  // namespace

void VoiceFixture::SetUp() {
  GameFixture::SetUp();
  memory::InitRegions();
  dsound::SetMixingThreadsForTest(false);
  // The lambda reads the member on each query, so a test can set audio_flags after SetUp and still
  // be answered with the new value.
  audio_flags_query = std::make_unique<Fake<u32(), Convention::kStdcall>>(
      sym::game::SdkXGetAudioFlags.address, [this] { return audio_flags; });
  effects_image = std::make_unique<Fake<void()>>(sym::game::LoadEffectsImage.address, [] {});
  Env g = env();
  g[kVoiceHandleShift] = kTestHandleShift;
  g[kSampleMemorySize] = 0x1000;
  qv::testing::PlantFromLedger(
      g, {kVolumeCurve, kModeMixBins, kModeMixBinPairs, kSpeakerMode.address});
}

void VoiceFixture::TearDown() {
  FreeRunBlocks();
  GameFixture::TearDown();
}

// The list holds addresses of pointer variables, not of the blocks. Each variable is zeroed after
// its block is freed, so calling this again, as TearDown does after a test's own call, frees
// nothing twice.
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
  // Forgetting the cached arrays makes the next PlantEntry allocate afresh instead of writing into
  // freed memory.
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

// A reference has to refer to something, so a missing voice records which slot failed and then
// ends the process.
dsound::Voice& VoiceFixture::BufferVoice(u32 table, u32 index) {
  dsound::Voice* voice = dsound::FindVoice(Slot(table, index).buffer());
  if (voice == nullptr) {
    ADD_FAILURE() << "slot " << index << " of table " << table << " has no voice";
    std::abort();
  }
  return *voice;
}

s32 VoiceFixture::PairVolume(u32 mode, u32 pair) {
  const Guest<dsound::MixBinPair> pairs{kModeMixBinPairs + kModePairsBytes * mode};
  return env()[pairs.At(pair)].volume();
}

// The bank must be 0 to 2. Only the first call for a bank allocates, and count is ignored
// afterwards, so that first count must cover every index planted later. The returned cue packs
// both numbers: bank 1, index 5 gives 0x01000005.
u32 VoiceFixture::PlantEntry(u32 bank, u32 count, u32 index, u32 data, u32 length, u16 flags,
                             u16 base_frequency, u16 min_frequency, u16 max_frequency) {
  Env g = env();
  if (bank_entries_[bank] == 0) {
    CallCdecl<void>(sym::game::AllocSoundBankEntries.address, bank, count);
    bank_entries_[bank] = g.Load<u32>(kSoundBankEntries + 4 * bank);
    // Entries not planted yet must not carry a stray loaded bit.
    for (u32 i = 0; i < count; ++i) g[Guest<BankEntry>{bank_entries_[bank]}.At(i)].flags() = 0;
  }
  const BankEntry e = g[Guest<BankEntry>{bank_entries_[bank]}.At(index)];
  e.data() = data;
  e.length() = length;
  e.base_frequency() = base_frequency;
  e.min_frequency() = min_frequency;
  e.max_frequency() = max_frequency;
  e.flags() = static_cast<u16>(flags | kEntryLoaded);
  return bank << 24 | index;
}

u32 VoiceFixture::PlantConstantSamples(s16 value, u32 frames) {
  const std::vector<s16> samples(frames, value);
  return PlantBytes(samples.data(), frames * 2);
}

void VoiceFixture::PlantPanLaw() {
  Env g = env();
  g[kHeadingScale] = 1.0;
  g[kHeadingDivisor] = 1.0;
  g[kPanCentre] = 0.0;
  g[kPanOne] = 1.0;
}

// Each call mixes the stretch after the previous one, so calling it twice measures consecutive
// sound. Samples are interleaved left, right, and the peaks are absolute values.
std::pair<f32, f32> VoiceFixture::MixPeaks(u32 frames) {
  std::vector<float> stereo(2 * frames);
  dsound::Mix(stereo.data(), nullptr, frames);
  f32 left = 0, right = 0;
  for (u32 i = 0; i < frames; ++i) {
    left = std::max(left, std::abs(stereo[2 * i]));
    right = std::max(right, std::abs(stereo[2 * i + 1]));
  }
  return {left, right};
}

}  // namespace qv::game::testing
