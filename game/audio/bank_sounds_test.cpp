// The allocator, the volume curve and the bank-sound play routines on the real DirectSound
// replacements.

#include "game/audio/bank_sounds.h"

#include <gtest/gtest.h>

#include "game/audio/bank_entry.h"
#include "game/audio/image_data.h"
#include "game/audio/testing/voice_fixture.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::bank_sounds_test {
namespace {

using testing::Fake;
using testing::VoiceFixture;

// Drives the routines through their guest addresses, as the game would call them, and checks both
// the slot records and the DirectSound voices behind them. Tests that expect a certain slot set
// the cursor first, because the search starts one past it.
class BankSounds : public VoiceFixture {
 protected:
  u16 Cursor(u32 table) { return env().Load<u16>(kVoiceCursors + 2 * table); }
  void SetCursor(u32 table, u16 value) { env().Store<u16>(kVoiceCursors + 2 * table, value); }
  // The third argument is an arbitrary word: the allocator ignores it.
  u32 Alloc(u32 table) { return CallCdecl(sym::game::AllocVoice.address, table, 0xABCDu); }
  // Every slot's flags, table 0.
  std::vector<u16> Flags(u32 count) {
    std::vector<u16> flags;
    for (u32 i = 0; i < count; ++i) flags.push_back(Slot(0, i).flags());
    return flags;
  }
};

// From cursor 0 the slots come as 1, 2, 0, since the cursor moves before a slot is looked at.
TEST_F(BankSounds, AllocVoiceHandsSlotsOutInTurn) {
  MakeTables(3, 0, 0);
  SetCursor(0, 0);
  EXPECT_EQ(Alloc(0), Handle(0, 1));
  EXPECT_EQ(Alloc(0), Handle(0, 2));
  EXPECT_EQ(Alloc(0), Handle(0, 0));
  EXPECT_EQ(Flags(3), (std::vector<u16>{kSlotReserved, kSlotReserved, kSlotReserved}));
  // Every slot reserved: one pass, the cursor back where it began.
  EXPECT_EQ(Alloc(0), kNoVoice);
  // The failed pass tried 1, 2 and 0 and stored the cursor each time.
  EXPECT_EQ(Cursor(0), 0);
}

TEST_F(BankSounds, AllocVoiceSkipsWhatItMayNotTake) {
  MakeTables(5, 0, 0);
  // Each slot fails for its own reason: reserved slots are neither free nor one-shot, and a stop
  // request or the kept-out bit rules out even a free or one-shot slot.
  const u16 flags[] = {kSlotReserved, kSlotFree | kSlotStopRequested, kSlotFree | kSlotKeptOut,
                       kSlotOneShot | kSlotKeptOut, kSlotReserved | kSlotStopRequested};
  for (u32 i = 0; i < 5; ++i) Slot(0, i).flags() = flags[i];
  SetCursor(0, 2);
  EXPECT_EQ(Alloc(0), kNoVoice);
  EXPECT_EQ(Cursor(0), 2);
  // A one-shot may be taken over.
  Slot(0, 4).flags() = kSlotOneShot;
  // From cursor 2 the search skips slot 3, still kept out, and stops at 4 without going round.
  EXPECT_EQ(Alloc(0), Handle(0, 4));
  EXPECT_EQ(Cursor(0), 4);
}

// A table with a count of 0 must answer without reaching the modulo by its count.
TEST_F(BankSounds, AllocVoiceWithNoSlots) {
  MakeTables(2, 0, 0);
  EXPECT_EQ(Alloc(1), kNoVoice);
  EXPECT_EQ(Alloc(2), kNoVoice);
}

TEST_F(BankSounds, AllocVoiceSilencesTheSlotAndClearsItsFilter) {
  MakeTables(1, 0, 0);
  const VoiceSlot slot = Slot(0, 0);
  // The slot is a view of guest memory, so the checks after the call read what the allocator
  // wrote. Nonzero values go in first, or the clearing would not show.
  slot.effect_send() = 1;
  slot.filter().mode() = 1;
  slot.filter().coefficients()[3] = 9;
  Env g = env();
  g.Call(sym::game::SdkBufferSetFilter, slot.buffer(), slot.filter().Address());
  EXPECT_EQ(Alloc(0), Handle(0, 0));
  EXPECT_EQ(slot.flags(), kSlotReserved);
  EXPECT_EQ(slot.effect_send(), 0);
  EXPECT_EQ(slot.filter().mode(), 0u);
  EXPECT_EQ(slot.filter().coefficients()[3], 0u);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(slot.levels()[i], kSilentMb);
  // The silence must reach the mixer's voice as well as the levels kept in the slot.
  for (const u32 bin : testing::kTestPairBins)
    EXPECT_EQ(BufferVoice(0, 0).bin_volume[bin], kSilentMb);
}

TEST_F(BankSounds, VolumeToMb) {
  // Nine points bound eight segments. The falling and flat stretches are there to test negative
  // steps and steps of zero.
  PlantCurve({-10000, -6000, 0, -1000, -1000, -500, -300, -100, 0});
  struct Case {
    u32 level;
    s32 mb;
  };
  // Level 2 * 2048 + 1024 is halfway down segment 2: -1000 * 1024 / 2047 is -500.2, cut to -500.
  // Levels 2047 and 2048 agree because one segment ends on the point where the next begins.
  const Case cases[] = {
      {0, -10000},
      {1, -9999},  // 4000 / 2047 truncated
      {2047, -6000},
      {2048, -6000},
      {2 * 2048 + 1, 0},  // -1000 / 2047 truncated toward zero, not down
      {2 * 2048 + 1024, -500},
      {0x3FFF, 0},
      {0x4000, -10000},  // the segment is three bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallCdecl<s32>(sym::game::VolumeToMb.address, c.level), c.mb) << c.level;
  }
}

TEST_F(BankSounds, PlaySoundSimple) {
  MakeTables(2, 0, 0);
  const u32 samples = PlantConstantSamples(100, 32);
  // The random flag and a valid range are set so that the expected 11025 proves this routine
  // ignores them.
  const u32 id = PlantEntry(0, 13, 5, samples, 64, kEntryEffectSend | kEntryRandomFrequency, 11025,
                            8000, 9000);
  SetCursor(0, 0);
  const u32 handle = CallCdecl(sym::game::PlaySoundSimple.address, id);
  ASSERT_EQ(handle, Handle(0, 1));
  const VoiceSlot slot = Slot(0, 1);
  EXPECT_EQ(slot.flags(), kSlotOneShot);
  EXPECT_EQ(slot.effect_send(), 1);
  const dsound::Voice& v = BufferVoice(0, 1);
  EXPECT_EQ(v.data, samples);
  EXPECT_EQ(v.buffer_bytes, 64u);
  EXPECT_EQ(v.frequency, 11025u);  // no random frequency here
  EXPECT_EQ(v.playing, 1);
  EXPECT_EQ(v.looping, 0);
  // These zeros are millibels written directly, not level 0, which the curve would turn into
  // -10000.
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(slot.levels()[i], 0);
  EXPECT_EQ(v.bin_volume[0], 0);
  EXPECT_EQ(v.bin_volume[10], 0);
}

TEST_F(BankSounds, PlaySoundLevels) {
  MakeTables(1, 1, 0);
  const u32 samples = PlantConstantSamples(100, 32);
  const u32 id = PlantEntry(1, 37, 36, samples, 64, kEntryStereo, 22050);
  // Four different levels, so that two swapped channels would be noticed. The expected values need
  // a curve that begins -10000, -6000 and ends at 0.
  const u32 handle = CallCdecl(sym::game::PlaySoundLevels.address, id, 0u, 2048u, 0x3FFFu, 1u);
  // The stereo flag sends the entry to table 1, though table 0 has a free slot too.
  ASSERT_EQ(handle, Handle(1, 0));
  const VoiceSlot slot = Slot(1, 0);
  EXPECT_EQ(slot.flags(), kSlotOneShot);
  EXPECT_EQ(slot.effect_send(), 0);
  EXPECT_EQ(slot.levels()[0], -10000);
  EXPECT_EQ(slot.levels()[1], -6000);
  EXPECT_EQ(slot.levels()[2], 0);
  EXPECT_EQ(slot.levels()[3], -9999);
  const dsound::Voice& v = BufferVoice(1, 0);
  EXPECT_EQ(v.data, samples);
  EXPECT_EQ(v.frequency, 22050u);
  EXPECT_EQ(v.playing, 1);
}

TEST_F(BankSounds, PlaySoundStereoAtARandomFrequency) {
  MakeTables(3, 0, 0);
  const u32 samples = PlantConstantSamples(100, 32);
  // A fixed draw makes the frequency predictable: 12345 mod 2000 is 345, so 10345.
  Fake<u32()> rand(sym::game::CrtRand.address, [] { return 12345u; });
  const u32 random = PlantEntry(0, 13, 0, samples, 64, kEntryRandomFrequency, 22050, 10000, 12000);
  const u32 equal = PlantEntry(0, 13, 1, samples, 64, kEntryRandomFrequency, 22050, 9000, 9000);
  const u32 off = PlantEntry(0, 13, 2, samples, 64, 0, 22050, 10000, 12000);
  // With three slots, cursor 2 makes the three sounds land in slots 0, 1 and 2.
  SetCursor(0, 2);
  CallCdecl(sym::game::PlaySoundStereo.address, random, 0x3FFFu, 0x3FFFu);
  CallCdecl(sym::game::PlaySoundStereo.address, equal, 0x3FFFu, 0x3FFFu);
  CallCdecl(sym::game::PlaySoundStereo.address, off, 0x3FFFu, 0x3FFFu);
  EXPECT_EQ(BufferVoice(0, 0).frequency, 10000u + 12345 % 2000);
  EXPECT_EQ(BufferVoice(0, 1).frequency, 22050u);
  EXPECT_EQ(BufferVoice(0, 2).frequency, 22050u);
  // Only the first entry draws: the second has equal bounds and the third lacks the flag.
  EXPECT_EQ(rand.calls().size(), 1u);
}

TEST_F(BankSounds, PlaySoundAtFrequency) {
  MakeTables(1, 0, 0);
  const u32 samples = PlantConstantSamples(100, 32);
  const u32 id = PlantEntry(2, 70, 69, samples, 64, kEntryEffectSend, 22050);
  EXPECT_EQ(CallCdecl(sym::game::PlaySoundAtFrequency.address, id, 0x3FFFu, 0u, 31000u),
            Handle(0, 0));
  const VoiceSlot slot = Slot(0, 0);
  EXPECT_EQ(slot.effect_send(), 1);
  // Left goes to levels 0 and 2, right to levels 1 and 3.
  EXPECT_EQ(slot.levels()[0], 0);
  EXPECT_EQ(slot.levels()[1], -10000);
  EXPECT_EQ(slot.levels()[2], 0);
  EXPECT_EQ(slot.levels()[3], -10000);
  EXPECT_EQ(BufferVoice(0, 0).frequency, 31000u);
}

// With a single slot both calls return the same handle, so the first sound's handle now names the
// second sound.
TEST_F(BankSounds, PlaySoundStereoTakesOverAOneShotStillPlaying) {
  MakeTables(1, 0, 0);
  const u32 first = PlantConstantSamples(100, 4000);
  const u32 second = PlantConstantSamples(200, 32);
  const u32 a = PlantEntry(0, 13, 0, first, 8000, 0);
  const u32 b = PlantEntry(0, 13, 1, second, 64, 0);
  EXPECT_EQ(CallCdecl(sym::game::PlaySoundStereo.address, a, 0x3FFFu, 0x3FFFu), Handle(0, 0));
  EXPECT_EQ(BufferVoice(0, 0).playing, 1);
  EXPECT_EQ(CallCdecl(sym::game::PlaySoundStereo.address, b, 0x3FFFu, 0x3FFFu), Handle(0, 0));
  EXPECT_EQ(BufferVoice(0, 0).data, second);
  EXPECT_EQ(BufferVoice(0, 0).buffer_bytes, 64u);
  EXPECT_EQ(BufferVoice(0, 0).playing, 1);
}

TEST_F(BankSounds, PlaySampleData) {
  MakeTables(1, 1, 0);
  const u32 samples = PlantConstantSamples(100, 32);
  EXPECT_EQ(CallCdecl(sym::game::PlaySampleDataStereo.address, 0x3FFFu, 2048u, samples, 64u, 1u),
            Handle(0, 0));
  const VoiceSlot slot = Slot(0, 0);
  EXPECT_EQ(slot.flags(), kSlotOneShot);
  EXPECT_EQ(slot.effect_send(), 1);
  EXPECT_EQ(slot.levels()[1], -6000);
  EXPECT_EQ(slot.levels()[3], -6000);
  const dsound::Voice& v = BufferVoice(0, 0);
  EXPECT_EQ(v.frequency, 14000u);
  EXPECT_EQ(v.data, samples);
  EXPECT_EQ(v.playing, 1);
  // Reserved by hand, the only slot of table 0 is out of reach. Table 1 still has a free one, but
  // sample data is played from table 0 alone.
  slot.flags() = kSlotReserved;
  EXPECT_EQ(CallCdecl(sym::game::PlaySampleData.address, 0u, 0u, 0u, 0u, samples, 64u, 0u),
            kNoVoice);
}

TEST_F(BankSounds, LoadSoundIntoVoice) {
  MakeTables(1, 0, 0);
  const u32 samples = PlantConstantSamples(100, 32);
  const u32 id = PlantEntry(0, 13, 3, samples, 64, kEntryEffectSend, 16000);
  const u32 handle = Alloc(0);
  EXPECT_EQ(CallCdecl(sym::game::LoadSoundIntoVoice.address, handle, id), 1u);
  // Loading leaves the slot reserved and the voice stopped: starting it is up to whoever allocated
  // it.
  EXPECT_EQ(Slot(0, 0).flags(), kSlotReserved);
  EXPECT_EQ(Slot(0, 0).effect_send(), 1);
  const dsound::Voice& v = BufferVoice(0, 0);
  EXPECT_EQ(v.data, samples);
  EXPECT_EQ(v.frequency, 16000u);
  EXPECT_EQ(v.playing, 0);
  EXPECT_EQ(CallCdecl(sym::game::LoadSoundIntoVoice.address, kNoVoice, id), 0u);
}

TEST_F(BankSounds, PlayRoutinesOnSoundsNotLoaded) {
  MakeTables(2, 0, 0);
  const u32 samples = PlantConstantSamples(100, 32);
  PlantEntry(0, 13, 0, samples, 64, 0);
  const u32 unloaded = 0 << 24 | 1;  // planted without the loaded bit
  // The bank was planted with 13 entries, so its indexes run from 0 to 12 and 13 is the first one
  // refused.
  const u32 past_count = 0 << 24 | 13;
  const u32 bank3 = 3u << 24;
  const u32 bank1 = 1u << 24;  // no array made for bank 1
  SetCursor(0, 0);
  for (const u32 id : {unloaded, past_count, bank3, bank1}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(CallCdecl(sym::game::PlaySoundSimple.address, id), kSoundNotLoaded);
    EXPECT_EQ(CallCdecl(sym::game::PlaySoundLevels.address, id, 1u, 2u, 3u, 4u), kNoVoice);
    EXPECT_EQ(CallCdecl(sym::game::PlaySoundStereo.address, id, 1u, 2u), kNoVoice);
    EXPECT_EQ(CallCdecl(sym::game::PlaySoundAtFrequency.address, id, 1u, 2u, 3u), kSoundNotLoaded);
    EXPECT_EQ(CallCdecl(sym::game::LoadSoundIntoVoice.address, Handle(0, 0), id), 0u);
  }
  // No slot was taken and the cursor did not move, which shows that the entry is checked before a
  // voice is asked for.
  EXPECT_EQ(Flags(2), (std::vector<u16>{kSlotFree, kSlotFree}));
  EXPECT_EQ(Cursor(0), 0);
}

}  // namespace
}  // namespace qv::game::bank_sounds_test
