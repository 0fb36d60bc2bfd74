/*
 * Creates buffers and streams through the fixture, with descriptors, formats and bin records
 * planted in guest memory, and checks the voice record and the handle's bytes that result. It
 * covers the defaults, the clamping of zero fields, the cutting of bin lists, the creation flags
 * and the limit on log lines. An argument of 0 for a format or bin record stands for a null
 * pointer in the descriptor.
 */
#include "audio/voices.h"

#include <gtest/gtest.h>

#include "audio/testing/dsound_fixture.h"
#include "base/testing/log_capture.h"

namespace qv::dsound::voices_test {
namespace {

using VoiceCreationTest = testing::DsoundFixture;

TEST_F(VoiceCreationTest, ABufferStartsWithTheDefaultsAndDataOfItsOwn) {
  EXPECT_FALSE(Started());
  const uint32_t handle = MakeBuffer(1024);
  EXPECT_TRUE(Started());  // a buffer before the DirectSound object starts mixing
  const Voice& v = V(handle);
  EXPECT_EQ(v.handle, handle);
  EXPECT_GE(handle, memory::kSystemStart);
  // The handle's memory comes zero-filled, and a buffer writes no interface tables into it, unlike
  // a stream.
  for (uint32_t i = 0; i < kBufferHandleBytes; i += 4)
    EXPECT_EQ(Load<uint32_t>(mem, handle + i), 0u);
  EXPECT_EQ(v.is_stream, 0);
  EXPECT_EQ(v.ref_count, 1u);
  EXPECT_EQ(v.format_tag, kFormatPcm);
  EXPECT_EQ(v.channels, 1);
  EXPECT_EQ(v.bits_per_sample, 16);
  EXPECT_EQ(v.block_align, 2);
  EXPECT_EQ(v.sample_rate, 48000u);
  EXPECT_NE(v.data, 0u);
  // Equal at creation: the buffer plays the memory it owns and will free.
  EXPECT_EQ(v.own_data, v.data);
  EXPECT_NE(memory::AllocationSize(v.data), 0u);
  EXPECT_EQ(v.buffer_bytes, 1024u);
  EXPECT_EQ(v.play_length, 1024u);
  EXPECT_EQ(v.loop_length, 1024u);
  EXPECT_EQ(v.play_start, 0u);
  EXPECT_EQ(v.playing, 0);
  EXPECT_EQ(v.volume, 1.0f);
  EXPECT_EQ(v.headroom, kDefaultHeadroom);
  EXPECT_EQ(v.bin_count, 0);
  EXPECT_EQ(v.adpcm_block, kNoAdpcmBlock);
  EXPECT_EQ(v.min_distance, 1.0f);
  EXPECT_EQ(v.max_distance, 1'000'000'000.0f);
}

TEST_F(VoiceCreationTest, AFormatWithoutChannelsOrAlignmentGivesOne) {
  // Zero channels and zero block alignment are raised to 1, while rate and bits are taken as they
  // are. The size of 0 bytes also means that no data is allocated, so data stays 0.
  const Voice& v = V(MakeBuffer(0, 0, PlantFormat(kFormatXboxAdpcm, 0, 22050, 0, 4)));
  EXPECT_EQ(v.format_tag, kFormatXboxAdpcm);
  EXPECT_EQ(v.channels, 1);
  EXPECT_EQ(v.block_align, 1);
  EXPECT_EQ(v.sample_rate, 22050u);
  EXPECT_EQ(v.bits_per_sample, 4);
  EXPECT_EQ(v.data, 0u);
  EXPECT_EQ(v.buffer_bytes, 0u);
}

TEST_F(VoiceCreationTest, MixBinsKeepEightWithTheirNumbersCutToFiveBits) {
  std::vector<std::pair<uint32_t, int32_t>> pairs;
  // Ten pairs, bins 26 to 35 at 0 to -900 mB. Pair 6 is bin 32, cut to 0, at -600; pair 7 is bin
  // 33, cut to 1, at -700.
  for (uint32_t i = 0; i < 10; ++i) pairs.push_back({i + 26, -100 * static_cast<int32_t>(i)});
  const Voice& v = V(MakeBuffer(0, 0, 0, PlantBins(pairs)));
  EXPECT_EQ(v.bin_count, 8);
  const uint8_t expected[8] = {26, 27, 28, 29, 30, 31, 0, 1};  // 32 and 33 become 0 and 1
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v.bins[i], expected[i]);
  EXPECT_EQ(v.bin_volume[0], -600);
  EXPECT_EQ(v.bin_volume[1], -700);
  EXPECT_EQ(v.bin_volume[2], 0);  // pairs 8 and 9 (bins 2 and 3) are not read
  EXPECT_EQ(v.bin_volume[3], 0);
}

// Volumes are held per bin number and not per list entry, so both entries are heard at -900.
TEST_F(VoiceCreationTest, ABinNamedTwiceIsListedTwiceWithTheLaterVolume) {
  const Voice& v = V(MakeStream(1, 0, 0, 0, 0, PlantBins({{5, -300}, {5, -900}})));
  EXPECT_EQ(v.bin_count, 2);
  EXPECT_EQ(v.bins[0], 5);
  EXPECT_EQ(v.bins[1], 5);
  EXPECT_EQ(v.bin_volume[5], -900);
}

TEST_F(VoiceCreationTest, HeadroomAndThreeDimensionsFollowTheFlags) {
  struct Case {
    uint32_t flags;
    float headroom;
    uint8_t is_3d;
  };
  // Each of the five bits of 0x382010 is tried alone and lifts the headroom, but only 0x10 makes
  // the voice 3D. 0x1 and 0x4000 lie outside the mask and change neither.
  const Case cases[] = {
      {0, kDefaultHeadroom, 0},   {0x10, 1.0f, 1},
      {0x2000, 1.0f, 0},          {0x80000, 1.0f, 0},
      {0x100000, 1.0f, 0},        {0x200000, 1.0f, 0},
      {0x1, kDefaultHeadroom, 0}, {0x4000, kDefaultHeadroom, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    for (const uint32_t handle : {MakeBuffer(0, c.flags), MakeStream(1, 0, 0, c.flags)}) {
      EXPECT_EQ(V(handle).headroom, c.headroom);
      EXPECT_EQ(V(handle).is_3d, c.is_3d);
    }
  }
}

TEST_F(VoiceCreationTest, AStreamHandleCarriesTheTwoInterfaceTables) {
  const uint32_t callback = 0x00C02F00;
  const uint32_t handle = MakeStream(0, callback, 0x1234);
  EXPECT_EQ(Load<uint32_t>(mem, handle), 0x2C12ECu);
  EXPECT_EQ(Load<uint32_t>(mem, handle + 4), 0x2C12E0u);
  // The two tables take the first 8 bytes; the rest of the 128 must stay zero.
  for (uint32_t i = 8; i < kStreamHandleBytes; i += 4)
    EXPECT_EQ(Load<uint32_t>(mem, handle + i), 0u);
  const Voice& v = V(handle);
  EXPECT_EQ(v.is_stream, 1);
  EXPECT_EQ(v.max_packets, 1u);  // 0 is taken as 1
  EXPECT_EQ(v.callback, callback);
  EXPECT_EQ(v.callback_context, 0x1234u);
  EXPECT_EQ(v.data, 0u);
}

TEST_F(VoiceCreationTest, AnUnsupportedTagIsKeptAndLoggedEightTimesARun) {
  app::testing::LogCapture log(1);
  const uint32_t format = PlantFormat(2, 2, 44100, 4, 16);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(V(MakeBuffer(0, 0, format)).format_tag, 2);
  // Made without a format, both keep the default PCM tag and so take nothing from the log budget.
  // The six buffers before them used six lines, and the six SetFormat calls below compete for the
  // last two: 12 attempts, 8 lines.
  const uint32_t buffer = MakeBuffer(0);
  const uint32_t stream = MakeStream(1);
  for (int i = 0; i < 3; ++i) {
    Call(testing::kBufferSetFormat, {buffer, format});
    Call(testing::kStreamSetFormat, {stream, format});
  }
  EXPECT_EQ(log.Count("dsound: format tag 2 not supported"), 8u);
}

}  // namespace
}  // namespace qv::dsound::voices_test
