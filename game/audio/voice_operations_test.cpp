// The operations on a held voice, the silencing of all voices and the speaker mode, on the
// real DirectSound replacements; and the handles that name no slot.

#include "game/audio/voice_operations.h"

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/testing/voice_fixture.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::voice_operations_test {
namespace {

using testing::Fake;
using testing::StdFake;
using testing::VoiceFixture;

// Each test starts with one allocated voice whose buffer already holds samples. Calls go through
// the guest addresses, so argument passing is tested along with the operations.
class VoiceOperations : public VoiceFixture {
 protected:
  void SetUp() override {
    VoiceFixture::SetUp();
    // Two slots in table 0 and one in each of the others: small counts that let the tests visit
    // every slot and step just past the end of a table.
    MakeTables(2, 1, 1);
    samples = PlantConstantSamples(1000, 256);
    voice = CallCdecl(sym::game::AllocVoice.address, 0u, 0u);
    Env g = env();
    // The 256 planted samples take two bytes each, hence 512.
    g.Call(sym::game::SdkBufferSetBufferData, Slot(0, voice >> 2).buffer(), samples, 512);
  }

  // Handles here carry the table in the low two bits and the index above them, so shifting by 2
  // finds the slot in table 0.
  dsound::Voice& V() { return BufferVoice(0, voice >> 2); }
  VoiceSlot S() { return Slot(0, voice >> 2); }

  u32 samples = 0;
  u32 voice = 0;
};

TEST_F(VoiceOperations, PlayVoiceLoopsByTheLowByte) {
  struct Case {
    u32 loop;
    u8 looping;
  };
  // The looping cases come first and last, so the looping state must be cleared as well as set
  // from one call to the next.
  for (const Case c : {Case{2, 1}, Case{0x100, 0}, Case{0, 0}, Case{1, 1}}) {
    CallCdecl<void>(sym::game::PlayVoice.address, voice, c.loop);
    EXPECT_EQ(V().playing, 1) << c.loop;
    EXPECT_EQ(V().looping, c.looping) << c.loop;
  }
  CallCdecl<void>(sym::game::PlayVoiceOnce.address, voice);
  // The last case left the voice looping, so this shows that PlayVoiceOnce clears it.
  EXPECT_EQ(V().looping, 0);
  EXPECT_EQ(CallCdecl(sym::game::GetVoiceStatus.address, voice), 1u);
  CallCdecl<void>(sym::game::PlayVoice.address, voice, 1u);
  // The upper half of the handle is ignored. Status 5 is playing (1) plus looping (4).
  EXPECT_EQ(CallCdecl(sym::game::GetVoiceStatus.address, 0xABCD0000u | voice), 5u);
}

TEST_F(VoiceOperations, StopAndReleaseVoiceAndTheSweep) {
  CallCdecl<void>(sym::game::PlayVoice.address, voice, 1u);
  CallCdecl<void>(sym::game::StopAndReleaseVoice.address, voice);
  // The buffer stops at once, but the slot is still held, with both requests pending until the
  // sweep.
  EXPECT_EQ(V().playing, 0);
  EXPECT_EQ(S().flags(), kSlotReserved | kSlotStopRequested | kSlotReleaseRequested);
  EXPECT_EQ(CallCdecl(sym::game::IsVoiceStopping.address, voice), 1u);
  CallCdecl<void>(sym::game::SweepFinishedVoices.address);
  // Free is a whole value, so the equality also proves that the reserved and request bits are
  // gone.
  EXPECT_EQ(S().flags(), kSlotFree);
  // The sweep detaches the samples before the slot can be used again.
  EXPECT_EQ(V().data, 0u);

  const u32 kept = CallCdecl(sym::game::AllocVoice.address, 0u, 0u);
  CallCdecl<void>(sym::game::StopVoiceBuffer.address, kept);
  EXPECT_EQ(Slot(0, kept >> 2).flags(), kSlotReserved | kSlotStopRequested);
  CallCdecl<void>(sym::game::SweepFinishedVoices.address);
  // Without a release request the sweep clears only the stop bit, and the voice remains with its
  // holder.
  EXPECT_EQ(Slot(0, kept >> 2).flags(), kSlotReserved);
}

TEST_F(VoiceOperations, SetVoiceVolumeSetters) {
  // Starting with the send off makes the later check on it meaningful, and keeps bin 10 silent in
  // the stereo step.
  S().effect_send() = 0;
  // The bit above the low half must not matter: 0x13FFF is full volume, 0 mb.
  CallCdecl<void>(sym::game::SetVoiceVolume.address, voice, 0x10000u | 0x3FFF, 2048u);
  EXPECT_EQ(S().levels()[0], 0);
  EXPECT_EQ(S().levels()[1], -6000);
  EXPECT_EQ(S().levels()[2], 0);
  EXPECT_EQ(S().levels()[3], -6000);
  // Four different volumes, so a swapped speaker would be noticed; the order is front left, front
  // right, back left, back right.
  CallCdecl<void>(sym::game::SetVoiceVolume4.address, voice, 0u, 2048u, 4096u, 0x3FFFu);
  EXPECT_EQ(S().levels()[0], -10000);
  EXPECT_EQ(S().levels()[1], -6000);
  EXPECT_EQ(S().levels()[2], -4000);
  EXPECT_EQ(S().levels()[3], 0);
  CallCdecl<void>(sym::game::SetVoiceVolumeStereo.address, voice, 4096u, 0u);
  EXPECT_EQ(V().bin_volume[0], -4000);
  EXPECT_EQ(V().bin_volume[1], -10000);
  EXPECT_EQ(V().bin_volume[10], -10000);

  // The others at V(level >> 1); the effect send switched on first.
  CallCdecl<void>(sym::game::SetVoiceVolumeCentre.address, voice, 4096u, 1u);
  EXPECT_EQ(S().effect_send(), 1);
  // The slot records the main level, -4000, while bin 0 sounds at the level of half the volume,
  // 2048, which is -6000.
  EXPECT_EQ(S().levels()[0], -4000);
  EXPECT_EQ(V().bin_volume[0], -6000);
  EXPECT_EQ(V().bin_volume[2], -4000);
  EXPECT_EQ(V().bin_volume[10], -4000);
}

TEST_F(VoiceOperations, SetVoiceFrequencyLoopRegionPositionAndData) {
  // The voice is started here so that the last check can show new data does not stop it.
  CallCdecl<void>(sym::game::PlayVoice.address, voice, 1u);
  // Cut to 16 bits, 0x12345 becomes 0x2345.
  CallCdecl<void>(sym::game::SetVoiceFrequency.address, voice, 0x12345u);
  EXPECT_EQ(V().frequency, 0x2345u);
  CallCdecl<void>(sym::game::SetVoiceLoopRegion.address, voice, 64u, 128u);
  EXPECT_EQ(V().loop_start, 64u);
  EXPECT_EQ(V().loop_length, 128u);
  // Position 100 lies inside the loop region of 64 to 192 set just before.
  CallCdecl<void>(sym::game::SetVoicePosition.address, voice, 100u);
  EXPECT_EQ(CallCdecl(sym::game::GetVoicePosition.address, voice), 100u);

  // New data: position 0 and 22050 Hz, the voice still playing.
  const u32 other = PlantConstantSamples(50, 64);
  CallCdecl<void>(sym::game::SetVoiceData.address, voice, other, 128u);
  EXPECT_EQ(V().data, other);
  EXPECT_EQ(V().buffer_bytes, 128u);
  EXPECT_EQ(V().frequency, 22050u);
  // The position was 100 before the new data, so 0 shows a reset and not an untouched value.
  EXPECT_EQ(CallCdecl(sym::game::GetVoicePosition.address, voice), 0u);
  EXPECT_EQ(V().playing, 1);
}

TEST_F(VoiceOperations, SetVoiceFilter) {
  struct Case {
    u32 cutoff, resonance;
    u32 frequency, damping;
  };
  // Frequency is 32768 + cutoff x 32768 / 8000 and damping is 32768 - resonance x 32768 / 22, both
  // truncated: resonance 1 takes off 1489 and leaves 31279. Cutoff 9000 is held to 7999, so it
  // gives the same 65531.
  const Case cases[] = {
      {0, 0, 32768, 32768},
      {4000, 1, 49152, 31279},
      {7999, 22, 65531, 0},
      {9000, 0, 65531, 32768},
      {static_cast<u32>(-8000), 0, 0, 32768},  // no lower bound
      {0, 0x10000, 32768, 97645661},           // the product wraps to -2^31
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cutoff);
    CallCdecl<void>(sym::game::SetVoiceFilter.address, voice, c.cutoff, c.resonance);
    const VoiceFilter f = S().filter();
    EXPECT_EQ(f.mode(), 1u);
    EXPECT_EQ(f.quality(), 3u);
    EXPECT_EQ(f.coefficients()[0], c.frequency);
    EXPECT_EQ(f.coefficients()[1], c.damping);
    // The second pair of coefficients repeats the first.
    EXPECT_EQ(f.coefficients()[2], c.frequency);
    EXPECT_EQ(f.coefficients()[3], c.damping);
  }
}

TEST_F(VoiceOperations, SilenceAllVoices) {
  // These are all four slots of the three tables. None is allocated beyond the fixture's voice, so
  // free slots are covered too.
  const std::pair<u32, u32> slots[] = {{0, 0}, {0, 1}, {1, 0}, {2, 0}};
  for (const auto& [table, index] : slots) {
    // A level of 5 is preset so that -10000 afterwards must have been written by the call.
    for (u32 i = 0; i < 4; ++i) Slot(table, index).levels()[i] = 5;
  }
  CallCdecl<void>(sym::game::SilenceAllVoices.address);
  for (const auto& [table, index] : slots) {
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(Slot(table, index).levels()[i], -10000);
  }
}

TEST_F(VoiceOperations, SetSpeakerMode) {
  Env g = env();
  for (const u32 mode : {0u, 1u, 2u}) {
    CallCdecl<void>(sym::game::SetSpeakerMode.address, mode);
    EXPECT_EQ(g[kMixBins], kModeMixBins + 8 * mode);
    EXPECT_EQ(g[kMixBinPairs], kModeMixBinPairs + 64 * mode);
  }
  // These follow mode 2, so the layout must still be that of mode 2, at offsets 16 and 128,
  // although the rejected mode itself is stored.
  for (const u32 mode : {3u, 0xFFFFFFFFu}) {
    CallCdecl<void>(sym::game::SetSpeakerMode.address, mode);
    EXPECT_EQ(g[kSpeakerMode], static_cast<s32>(mode));
    EXPECT_EQ(g[kMixBins], kModeMixBins + 16);
    EXPECT_EQ(g[kMixBinPairs], kModeMixBinPairs + 128);
  }
}

// 255, and the handles that name no slot: table 3 (also 0xFFFF, a voice word of -1) and
// indexes at or past a table's count. No call is made and no flag written.
TEST_F(VoiceOperations, EveryOperationOnHandlesThatNameNoSlot) {
  // Entries with two arguments share one fake type and can sit in one list; the others need their
  // own signatures below. The fakes record calls, which must number none at the end.
  std::vector<std::unique_ptr<StdFake<u32(u32, u32)>>> two;
  for (const u32 entry :
       {sym::game::SdkBufferGetStatus.address, sym::game::SdkBufferSetFilter.address,
        sym::game::SdkBufferSetFrequency.address, sym::game::SdkBufferSetCurrentPosition.address,
        sym::game::SdkBufferSetMixBins.address}) {
    two.push_back(std::make_unique<StdFake<u32(u32, u32)>>(entry, [](u32, u32) { return 0u; }));
  }
  StdFake<u32(u32)> stop(sym::game::SdkBufferStop.address, [](u32) { return 0u; });
  StdFake<u32(u32, u32, u32, u32)> play(sym::game::SdkBufferPlay.address,
                                        [](u32, u32, u32, u32) { return 0u; });
  StdFake<u32(u32, u32, u32)> data(sym::game::SdkBufferSetBufferData.address,
                                   [](u32, u32, u32) { return 0u; });
  StdFake<u32(u32, u32, u32)> loop(sym::game::SdkBufferSetLoopRegion.address,
                                   [](u32, u32, u32) { return 0u; });
  StdFake<u32(u32, u32, u32)> position(sym::game::SdkBufferGetCurrentPosition.address,
                                       [](u32, u32, u32) { return 0u; });
  // Flags are taken before the calls because a stop or release on a wrongly resolved handle would
  // mark one of these slots.
  const u16 before[] = {Slot(0, 0).flags(), Slot(0, 1).flags(), Slot(1, 0).flags(),
                        Slot(2, 0).flags()};
  // 255, 0xFFFF, 0xFFFFFFFF and 3 all have 3 in their low two bits. Handle(0, 2) and Handle(1, 1)
  // are the first indexes past their tables, and 0x3FFF is the largest index that fits above two
  // table bits in 16.
  for (const u32 h :
       {kNoVoice, 0xFFFFu, 0xFFFFFFFFu, 3u, Handle(0, 2), Handle(1, 1), Handle(2, 0x3FFF)}) {
    SCOPED_TRACE(h);
    CallCdecl<void>(sym::game::PlayVoice.address, h, 1u);
    CallCdecl<void>(sym::game::PlayVoiceOnce.address, h);
    CallCdecl<void>(sym::game::StopVoiceBuffer.address, h);
    CallCdecl<void>(sym::game::StopAndReleaseVoice.address, h);
    CallCdecl<void>(sym::game::SetVoiceVolume.address, h, 1u, 2u);
    CallCdecl<void>(sym::game::SetVoiceVolume4.address, h, 1u, 2u, 3u, 4u);
    CallCdecl<void>(sym::game::SetVoiceVolumeStereo.address, h, 1u, 2u);
    CallCdecl<void>(sym::game::SetVoiceVolumeCentre.address, h, 1u, 1u);
    CallCdecl<void>(sym::game::SetVoiceFrequency.address, h, 1u);
    CallCdecl<void>(sym::game::SetVoiceData.address, h, samples, 2u);
    CallCdecl<void>(sym::game::SetVoiceLoopRegion.address, h, 0u, 2u);
    CallCdecl<void>(sym::game::SetVoicePosition.address, h, 2u);
    CallCdecl<void>(sym::game::SetVoiceFilter.address, h, 1u, 1u);
    CallCdecl<void>(sym::game::EnableVoiceEffectSend.address, h);
    // Queries must give 0 themselves, since the fakes never write a result.
    EXPECT_EQ(CallCdecl(sym::game::GetVoicePosition.address, h), 0u);
    EXPECT_EQ(CallCdecl(sym::game::GetVoiceStatus.address, h), 0u);
    EXPECT_EQ(CallCdecl(sym::game::IsVoiceStopping.address, h), 0u);
    EXPECT_EQ(CallCdecl(sym::game::LoadSoundIntoVoice.address, h, 0u), 0u);
  }
  // Checked after the whole loop, so one stray call for one handle is enough to fail.
  for (const auto& fake : two) EXPECT_TRUE(fake->calls().empty());
  EXPECT_TRUE(stop.calls().empty());
  EXPECT_TRUE(play.calls().empty());
  EXPECT_TRUE(data.calls().empty());
  EXPECT_TRUE(loop.calls().empty());
  EXPECT_TRUE(position.calls().empty());
  EXPECT_EQ(Slot(0, 0).flags(), before[0]);
  EXPECT_EQ(Slot(0, 1).flags(), before[1]);
  EXPECT_EQ(Slot(1, 0).flags(), before[2]);
  EXPECT_EQ(Slot(2, 0).flags(), before[3]);
}

}  // namespace
}  // namespace qv::game::voice_operations_test
