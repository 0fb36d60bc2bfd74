/*
 * Checks ReadSample by planting sound bytes in guest memory, describing them with a hand-filled
 * Voice and comparing the floats read back. PCM voices are read straight from memory, while ADPCM
 * voices go through DecodeAdpcmBlock and the voice's one-block cache. The ADPCM tests therefore
 * depend on read order, and some also look at adpcm_block to see which block is held.
 */
#include "audio/sample_reader.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/testing/guest_fixture.h"

namespace qv::dsound::sample_reader_test {
namespace {

class SampleReaderTest : public qv::testing::GuestFixture {
 protected:
  uint32_t Bytes(const std::vector<uint8_t>& bytes) {
    return PlantBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  static Voice Pcm(uint16_t channels, uint16_t bits) {
    Voice v;
    v.channels = channels;
    v.bits_per_sample = bits;
    v.block_align = static_cast<uint16_t>(channels * bits / 8);
    return v;
  }

  // ReadSample tests the format tag first and finds blocks from the channel count alone, so the
  // bit depth and alignment here do not affect an ADPCM read.
  static Voice Adpcm(uint16_t channels) {
    Voice v;
    v.format_tag = kFormatXboxAdpcm;
    v.channels = channels;
    v.bits_per_sample = 4;
    v.block_align = static_cast<uint16_t>(36 * channels);
    return v;
  }
};

TEST_F(SampleReaderTest, PcmValues) {
  struct Case {
    uint16_t bits;
    std::vector<uint8_t> bytes;
    float expected;
  };
  // 8-bit samples are unsigned around 128, so 0xFF gives (255 - 128) / 128; 16-bit ones are signed
  // and little-endian, so 00 80 is -32768.
  const Case cases[] = {
      {8, {0x80}, 0.0f},
      {8, {0x00}, -1.0f},
      {8, {0xFF}, 127.0f / 128},
      {16, {0x00, 0x80}, -1.0f},
      {16, {0xFF, 0x7F}, 32767.0f / 32768},
      {16, {0x00, 0x00}, 0.0f},
  };
  for (const Case& c : cases) {
    Voice v = Pcm(1, c.bits);
    EXPECT_EQ(ReadSample(v, Bytes(c.bytes), 0, 0), c.expected) << c.bits;
  }
}

TEST_F(SampleReaderTest, FramesAndChannelsByBlockAlignment) {
  Voice v = Pcm(2, 16);
  // Four bytes per frame put frame 1 at byte 4: 0x4000 on the left, 0xC000 on the right.
  const uint32_t data = Bytes({0, 0, 0, 0, 0x00, 0x40, 0x00, 0xC0});
  EXPECT_EQ(ReadSample(v, data, 1, 0), 0.5f);
  EXPECT_EQ(ReadSample(v, data, 1, 1), -0.5f);
  EXPECT_EQ(ReadSample(v, data, 1, 7), -0.5f);  // clamped to the last channel
  Voice mono = Pcm(1, 8);
  const uint32_t bytes = Bytes({0x80, 0xC0});
  EXPECT_EQ(ReadSample(mono, bytes, 1, 1), 0.5f);  // channel 1 of mono reads channel 0
}

// Predictor 1000, step index 200 (taken as 88); nibbles 7, F, F, 0, 0, ...
TEST_F(SampleReaderTest, AHandComputedAdpcmBlock) {
  std::vector<uint8_t> block(36, 0);
  block[0] = 0xE8;
  block[1] = 0x03;
  block[2] = 200;
  block[4] = 0xF7;
  block[5] = 0x0F;
  Voice v = Adpcm(1);
  const uint32_t data = Bytes(block);
  // At index 88 the step is 32767, so nibble 7 adds 4095 + 32767 + 16383 + 8191 = 61436 and
  // clamps. Each F subtracts as much. The zeros then add an eighth of a shrinking step: 4095,
  // 3724, 3385.
  const int16_t expected[] = {1000, 32767, -28669, -32768, -28673, -24949, -21564};
  for (uint32_t f = 0; f < 7; ++f) {
    EXPECT_EQ(ReadSample(v, data, f, 0), expected[f] / 32768.0f) << f;
  }
}

TEST_F(SampleReaderTest, AStereoBlockInterleavesItsGroups) {
  std::vector<uint8_t> block(72, 0);
  block[4] = 0xFB;  // channel 1's predictor -5
  block[5] = 0xFF;
  block[12] = 0x01;  // channel 1's first group: nibble 1 at step 7 adds 1
  block[8] = 0x04;   // channel 0's first group: nibble 4 at step 7 adds 7
  Voice v = Adpcm(2);
  const uint32_t data = Bytes(block);
  EXPECT_EQ(ReadSample(v, data, 0, 1), -5 / 32768.0f);
  EXPECT_EQ(ReadSample(v, data, 1, 1), -4 / 32768.0f);
  EXPECT_EQ(ReadSample(v, data, 1, 0), 7 / 32768.0f);
}

TEST_F(SampleReaderTest, EachBlockIsDecodedOnceWhileReadInOrder) {
  std::vector<uint8_t> blocks(72, 0);
  blocks[0] = 10;
  blocks[36] = 20;
  Voice v = Adpcm(1);
  const uint32_t data = Bytes(blocks);
  EXPECT_EQ(ReadSample(v, data, 0, 0), 10 / 32768.0f);
  EXPECT_EQ(v.adpcm_block, data);
  mem[data] = 99;  // not seen again while the block stays cached
  for (uint32_t f = 1; f < 64; ++f) ReadSample(v, data, f, 0);
  EXPECT_EQ(ReadSample(v, data, 0, 0), 10 / 32768.0f);
  // Frame 64 is the next block's header sample; the 65th sample decoded from the first block is
  // never read.
  EXPECT_EQ(ReadSample(v, data, 64, 0), 20 / 32768.0f);
  EXPECT_EQ(v.adpcm_block, data + 36);
  EXPECT_EQ(ReadSample(v, data, 0, 0), 99 / 32768.0f);  // looping back decodes again
}

TEST_F(SampleReaderTest, AnAdpcmVoiceOfMoreThanEightChannelsIsSilent) {
  // Nonzero data, so the zero must come from the early return, which also leaves the cache
  // unmarked.
  std::vector<uint8_t> block(36 * 9, 0x77);
  Voice v = Adpcm(9);
  EXPECT_EQ(ReadSample(v, Bytes(block), 0, 0), 0.0f);
  EXPECT_EQ(v.adpcm_block, kNoAdpcmBlock);
}

TEST_F(SampleReaderTest, AddressesWrapAtFourGigabytes) {
  // data + frame x alignment passes 2^32 and lands on the planted sample.
  Voice v = Pcm(1, 16);
  const uint32_t at = Bytes({0x00, 0x20});
  const uint32_t data = at + 0x10000u * 2;  // frame 0x7FFF0000 x 2 wraps back to `at`
  EXPECT_EQ(ReadSample(v, data, 0x7FFF0000u, 0), 0.25f);
}

}  // namespace
}  // namespace qv::dsound::sample_reader_test
