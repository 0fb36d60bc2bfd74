// The voice tables on the real DirectSound replacements: their formats and slots, the
// speaker mode from the console's audio setting, and the sweep of finished voices.

#include "game/audio/voice_tables.h"

#include <gtest/gtest.h>

#include "audio/dsound_records.h"
#include "audio/dsound_state.h"
#include "game/audio/image_data.h"
#include "game/audio/testing/voice_fixture.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::voice_tables_test {
namespace {

using testing::Fake;
using testing::StdFake;
using testing::VoiceFixture;

using VoiceTables = VoiceFixture;

// Two slots in table 0 and one each in tables 1 and 2 give four buffers. The rows pin down which
// format each table gets: 16-bit mono, 16-bit stereo and the 4-bit 0x69 format, whose buffer is
// made with 0 bytes where the two PCM tables ask for 4.
TEST_F(VoiceTables, CreateVoiceTables) {
  MakeTables(2, 1, 1);
  Env g = env();
  struct Format {
    u32 table, index;
    u16 tag, channels;
    u32 rate;
    u16 block_align, bits;
    u32 bytes;
  };
  const Format formats[] = {
      {0, 0, 1, 1, 22050, 2, 16, 4},
      {0, 1, 1, 1, 22050, 2, 16, 4},
      {1, 0, 1, 2, 22050, 4, 16, 4},
      {2, 0, 0x69, 2, 44100, 72, 4, 0},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(testing::AnyValue(f.table * 16 + f.index));
    const dsound::Voice& v = BufferVoice(f.table, f.index);
    EXPECT_EQ(v.format_tag, f.tag);
    EXPECT_EQ(v.channels, f.channels);
    EXPECT_EQ(v.sample_rate, f.rate);
    EXPECT_EQ(v.block_align, f.block_align);
    EXPECT_EQ(v.bits_per_sample, f.bits);
    EXPECT_EQ(v.buffer_bytes, f.bytes);
    EXPECT_EQ(Slot(f.table, f.index).created_mark(), 255);
    EXPECT_EQ(Slot(f.table, f.index).flags(), kSlotFree);
    EXPECT_EQ(Slot(f.table, f.index).effect_send(), 0);
  }
  EXPECT_EQ(dsound::VoiceMap().size(), 4u);
  EXPECT_EQ(g[kDirectSound], dsound::DirectSoundObject());
  // One block serves three banks: their base words must hold the same address, so replacing it for
  // one bank would touch the others. The word after them stays 0, which shows that the filling
  // stops at three.
  const u32 samples = g[kSampleMemory];
  EXPECT_EQ(BlockSize(samples), 0x1000u);
  for (u32 bank = 0; bank < 3; ++bank) EXPECT_EQ(g.Load<u32>(kBankSampleBase + 4 * bank), samples);
  EXPECT_EQ(g.Load<u32>(kBankSampleBase + 12), 0u);
  // Table 0's slots lie in one block at 68 bytes each, so two slots take 136.
  EXPECT_EQ(BlockSize(g.Load<u32>(kVoiceTables)), 2u * 68);
  EXPECT_EQ(effects_image->calls().size(), 1u);
  EXPECT_EQ(audio_flags_query->calls().size(), 1u);
}

// What the creation calls are handed: the descriptor and the whole wave format, with the
// words the replacement does not read.
TEST_F(VoiceTables, CreateVoiceTablesDescribesEachTable) {
  std::vector<std::vector<u32>> seen;
  // Descriptor and format are read during the call, while the caller's memory still holds them,
  // and kept as plain numbers for the comparison afterwards.
  StdFake<u32(u32, u32, u32, u32)> create(
      sym::game::SdkSoundCreateSoundBuffer.address,
      [&](Env& g, u32 object, u32 descriptor, u32 out, u32 outer) {
        const dsound::BufferDescriptor d = g[Guest<dsound::BufferDescriptor>{descriptor}];
        const dsound::WaveFormat f = g[d.format()];
        seen.push_back({u32{object == g[kDirectSound]}, outer, d.size(), d.flags(),
                        d.buffer_bytes(), d.mix_bins().Get().address, g.Load<u32>(descriptor + 20),
                        f.format_tag(), f.channels(), f.samples_per_second(),
                        f.average_bytes_per_second(), f.block_align(), f.bits_per_sample(),
                        f.extra_size(), g.Load<u16>(f.Address() + dsound::WaveFormat::kSize)});
        // The row is pushed first, so the buffers handed out are 0x101, 0x102 and 0x103 in call
        // order. The slot checks below rely on this to tie each call to its table.
        g.Store<u32>(out, 0x100 + static_cast<u32>(seen.size()));
        return 0u;
      });
  MakeTables(1, 1, 1);
  // The byte rates follow from the other columns: 22050 * 2 = 44100 and 22050 * 4 = 88200. For
  // 0x69, 44100 * 72 / 64 = 49612.5 is kept as 49612; the 64 is that row's last word, after an
  // extra size of 2.
  const std::vector<std::vector<u32>> expected = {
      {1, 0, 24, 0, 4, 0, 0, 1, 1, 22050, 44100, 2, 16},
      {1, 0, 24, 0, 4, 0, 0, 1, 2, 22050, 88200, 4, 16},
      {1, 0, 24, 0, 0, 0, 0, 0x69, 2, 44100, 49612, 72, 4, 2, 64},
  };
  ASSERT_EQ(seen.size(), 3u);
  for (u32 t = 0; t < 3; ++t) {
    // The PCM formats' extra words are not looked at.
    seen[t].resize(expected[t].size());
    EXPECT_EQ(seen[t], expected[t]) << t;
    EXPECT_EQ(Slot(t, 0).buffer(), 0x101 + t);
  }
}

TEST_F(VoiceTables, CreateVoiceTablesTakesTheSpeakerModeFromTheAudioFlags) {
  struct Case {
    u32 flags;
    s32 mode;
  };
  // The low 16 bits: 0 stereo, 1 mono, 2 surround; another value keeps the image's mode.
  for (const Case c : {Case{0x10000, 1}, Case{1, 0}, Case{2, 2}, Case{3, 7}}) {
    Env g = env();
    // None of the flags gives mode 7, so finding it again after flags of 3 proves the word was
    // left alone. Flags of 0x10000 have a low half of 0 and give mode 1, which proves the high
    // half is ignored.
    g[kSpeakerMode] = 7;
    g[kMixBins] = 0;
    audio_flags = c.flags;
    MakeTables(0, 0, 0);
    EXPECT_EQ(g[kSpeakerMode], c.mode) << c.flags;
    // The mode is applied before the effects image is loaded.
    EXPECT_EQ(g[kMixBins], c.mode == 7 ? 0 : kModeMixBins + 8 * static_cast<u32>(c.mode));
    FreeRunBlocks();
  }
}

TEST_F(VoiceTables, SweepFinishedVoicesWithNoSlotsOnlyCommits) {
  std::vector<u32> commits;
  StdFake<u32(u32)> commit(sym::game::SdkSoundCommitDeferredSettings.address, [&](u32 object) {
    commits.push_back(object);
    return 0u;
  });
  // This fake is here to count calls: with no slots, no buffer's status may be asked for.
  StdFake<u32(u32, u32)> status(sym::game::SdkBufferGetStatus.address, [](u32, u32) { return 0u; });
  MakeTables(0, 0, 0);
  EXPECT_TRUE(dsound::VoiceMap().empty());
  CallCdecl<void>(sym::game::SweepFinishedVoices.address);
  EXPECT_EQ(commits, std::vector<u32>{env()[kDirectSound]});
  EXPECT_TRUE(status.calls().empty());
}

TEST_F(VoiceTables, SweepFinishedVoices) {
  struct Case {
    u16 flags;
    bool playing;
    u16 swept;
    bool detached;
  };
  // A one-shot or stop-requested slot is swept once its buffer is silent, and of its flags only
  // the reserved bit survives. Stop with release ends free, stop with reserved ends reserved, and
  // both lose their samples. A silent slot that is merely reserved or free is left as it is,
  // samples included.
  const Case cases[] = {
      {kSlotOneShot, false, kSlotFree, true},
      {kSlotOneShot, true, kSlotOneShot, false},
      {kSlotStopRequested | kSlotReleaseRequested, false, kSlotFree, true},
      {kSlotStopRequested | kSlotReserved, false, kSlotReserved, true},
      {kSlotStopRequested | kSlotOneShot, false, kSlotFree, true},
      {kSlotReleaseRequested, true, kSlotReleaseRequested, false},
      {kSlotReserved, false, kSlotReserved, false},
      {kSlotFree, false, kSlotFree, false},
  };
  const u32 n = std::size(cases);
  MakeTables(static_cast<u16>(n), 0, 0);
  const u32 samples = PlantConstantSamples(1000, 64);
  Env g = env();
  for (u32 i = 0; i < n; ++i) {
    const u32 buffer = Slot(0, i).buffer();
    // Each buffer gets samples, playing or not, so a data word of 0 afterwards must come from the
    // sweep.
    g.Call(sym::game::SdkBufferSetBufferData, buffer, samples, 128);
    if (cases[i].playing) g.Call(sym::game::SdkBufferPlay, buffer, 0, 0, 1);
    // Written after the play call, so the sweep meets exactly the row's flags.
    Slot(0, i).flags() = cases[i].flags;
  }
  // The hook runs before any slot is looked at.
  Fake<void()> hook([&] { EXPECT_EQ(Slot(0, 0).flags(), kSlotOneShot); });
  g[kVoiceSweepHook] = hook.address();

  CallCdecl<void>(sym::game::SweepFinishedVoices.address);
  EXPECT_EQ(hook.calls().size(), 1u);
  for (u32 i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Slot(0, i).flags(), cases[i].swept);
    EXPECT_EQ(BufferVoice(0, i).data, cases[i].detached ? 0 : samples);
  }
}

TEST_F(VoiceTables, EnableVoiceEffectSendAndIsVoiceStopping) {
  MakeTables(2, 0, 0);
  CallCdecl<void>(sym::game::EnableVoiceEffectSend.address, Handle(0, 1));
  EXPECT_EQ(Slot(0, 1).effect_send(), 1);
  EXPECT_EQ(Slot(0, 0).effect_send(), 0);
  // A call with no voice must change no send; slot 0 is the one a mistaken index of 0 would hit.
  CallCdecl<void>(sym::game::EnableVoiceEffectSend.address, kNoVoice);
  EXPECT_EQ(Slot(0, 0).effect_send(), 0);

  Slot(0, 1).flags() = kSlotReserved | kSlotStopRequested;
  EXPECT_EQ(CallCdecl(sym::game::IsVoiceStopping.address, Handle(0, 1)), 1u);
  // The low 16 bits of the handle pick the slot, so 0x10000 added on top gives the same answer.
  EXPECT_EQ(CallCdecl(sym::game::IsVoiceStopping.address, 0x10000u | Handle(0, 1)), 1u);
  EXPECT_EQ(CallCdecl(sym::game::IsVoiceStopping.address, Handle(0, 0)), 0u);
}

TEST_F(VoiceTables, AllocSoundBankEntries) {
  CallCdecl<void>(sym::game::AllocSoundBankEntries.address, 1u, 37u);
  Env g = env();
  // Bank 1's words sit 4 bytes into both arrays; 37 entries of 28 bytes make a block of 1036.
  EXPECT_EQ(BlockSize(g.Load<u32>(kSoundBankEntries + 4)), 37u * 28);
  EXPECT_EQ(g.Load<u32>(kSoundBankCounts + 4), 37u);
}

}  // namespace
}  // namespace qv::game::voice_tables_test
