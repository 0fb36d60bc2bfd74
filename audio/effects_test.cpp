/*
 * Checks the effects entries from the game's side: images built word by word are planted in guest
 * memory or named as sections, sent through the entry addresses, and the resulting descriptor is
 * read back. The EffectsTest helpers repeat the descriptor's layout by hand, so a change of layout
 * has to be made here too. The LevelsTest half sets the mixer's meters directly and moves fake_now
 * by hand, which makes each refresh of the output levels predictable to the nanosecond.
 */
#include "audio/effects.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mixer.h"
#include "audio/testing/dsound_fixture.h"
#include "base/testing/log_capture.h"
#include "boot/xbe.h"
#include "runtime/allocators.h"

namespace qv::dsound::effects_test {
namespace {

using namespace testing;  // NOLINT: the entry addresses

// An image of n bytes with the words given at their offsets, the rest 0xEE.
std::vector<uint8_t> Image(size_t n, const std::vector<std::pair<size_t, uint32_t>>& words) {
  // The filler makes a stray read visible: a count taken from it would be 0xEEEEEEEE, cut to 64,
  // and not a harmless 0.
  std::vector<uint8_t> bytes(n, 0xEE);
  for (const auto& [offset, word] : words) std::memcpy(bytes.data() + offset, &word, 4);
  return bytes;
}

class EffectsTest : public DsoundFixture {
 protected:
  // The descriptor the memory entry builds from the bytes.
  uint32_t Download(const std::vector<uint8_t>& image) {
    const uint32_t at = PlantBytes(image.data(), static_cast<uint32_t>(image.size()));
    // Starts as a value no descriptor has, so an entry that stores nothing is told apart from one
    // that stores 0.
    const uint32_t out = PlantWords({0xFFFFFFFF});
    EXPECT_EQ(Call(kDownloadEffectsImage, {0, at, static_cast<uint32_t>(image.size()), 0, out}),
              0u);
    return Load<uint32_t>(mem, out);
  }
  uint32_t Word(uint32_t descriptor, uint32_t offset) {
    return Load<uint32_t>(mem, descriptor + offset);
  }
  uint32_t SegmentAddress(uint32_t d, uint32_t i, uint32_t k) {
    // 8 header bytes, 32 for each effect and 8 for each segment: effect 1, segment 2 is at 8 + 32
    // + 16 = 56. The size follows 4 bytes later.
    return Word(d, 8 + 32 * i + 8 * k);
  }
  uint32_t SegmentSize(uint32_t d, uint32_t i, uint32_t k) { return Word(d, 12 + 32 * i + 8 * k); }
};

TEST_F(EffectsTest, AShortImageGivesNoEffectsAndTheSmallestDescriptor) {
  const app::testing::LogCapture log(1);
  // One byte too short for the word at 2052, which ends at 2056.
  const uint32_t d = Download(Image(2055, {}));  // the words past its end are never read
  ASSERT_NE(d, 0u);
  EXPECT_EQ(Word(d, 0), 0u);
  EXPECT_EQ(Word(d, 4), 0u);
  EXPECT_EQ(memory::AllocationSize(d), 48u);  // 40 bytes in 16-byte steps
  EXPECT_TRUE(log.Has("dsound: effects image from memory, 0 effects\n")) << log.Text();
}

TEST_F(EffectsTest, ACountAbove64IsCutAndEachSegmentGetsItsSizeOrAtLeast64Bytes) {
  const app::testing::LogCapture log(1);
  // a = 2 + 1: the count sits at 2072 + 12.
  std::vector<std::pair<size_t, uint32_t>> words = {
      {2052, 2}, {2060, 1}, {2084, 100}, {2088, 0xABCD}};
  for (uint32_t i = 0; i < 64; ++i) {
    // The size is the second word of a segment's pair, hence the + 4. The sizes run from 0 to 16 *
    // 3 + 63 = 111, on both sides of the 64-byte minimum.
    for (uint32_t k = 0; k < 4; ++k) words.push_back({2092 + 32 * i + 8 * k + 4, 16 * k + i});
  }
  const uint32_t d = Download(Image(2092 + 32 * 64, words));
  // The image asks for 100 effects.
  EXPECT_EQ(Word(d, 0), 64u);
  EXPECT_EQ(Word(d, 4), 0xABCDu);
  EXPECT_EQ(memory::AllocationSize(d), 2064u);  // 2056 in 16-byte steps
  // Steps of 21 visit effects 0, 21, 42 and 63, so the first and the last record are both checked.
  for (uint32_t i = 0; i < 64; i += 21) {
    for (uint32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(SegmentSize(d, i, k), 16 * k + i);
      ASSERT_NE(SegmentAddress(d, i, k), 0u);
      // The descriptor keeps the size as given, while the allocation is rounded: 111 becomes 112,
      // and anything below 64 becomes 64.
      EXPECT_EQ(memory::AllocationSize(SegmentAddress(d, i, k)),
                std::max((16 * k + i + 15) / 16 * 16, 64u));
      EXPECT_EQ(Load<uint32_t>(mem, SegmentAddress(d, i, k)), 0u);  // zero-filled
    }
  }
  EXPECT_TRUE(log.Has("dsound: effects image from memory, 64 effects\n")) << log.Text();
}

TEST_F(EffectsTest, ARecordCutShortGivesSizesZeroAnd64ByteSegments) {
  // Two effects, the image ends after the first segment of the second.
  const uint32_t d =
      Download(Image(2080 + 32 + 8, {{2052, 0}, {2060, 0}, {2072, 2}, {2084, 500}, {2116, 300}}));
  // The image is 2120 bytes long. 2084 and 2116 are the first segment sizes of the two records,
  // which start at 2080 and 2112.
  ASSERT_EQ(Word(d, 0), 2u);
  EXPECT_EQ(SegmentSize(d, 0, 0), 500u);
  EXPECT_EQ(SegmentSize(d, 1, 0), 300u);
  // The next pair would need 2128 bytes, so the sizes of these three are not read at all.
  for (uint32_t k = 1; k < 4; ++k) {
    EXPECT_EQ(SegmentSize(d, 1, k), 0u);
    EXPECT_EQ(memory::AllocationSize(SegmentAddress(d, 1, k)), 64u);
  }
}

TEST_F(EffectsTest, OffsetsPastFourGigabytesReadNoWrappedWord) {
  // 4a is 4 GB: read in 32 bits it would wrap onto the count word at 2072.
  const uint32_t d = Download(Image(4096, {{2052, 0x40000000}, {2060, 0}, {2072, 5}}));
  EXPECT_EQ(Word(d, 0), 0u);
  // Here the sum of the two words already exceeds 32 bits, before it is multiplied by 4.
  const uint32_t e = Download(Image(4096, {{2052, 0xFFFFFFFF}, {2060, 0xFFFFFFFF}}));
  EXPECT_EQ(Word(e, 0), 0u);
}

TEST_F(EffectsTest, AHugeSegmentOrAnExhaustedPoolWritesNothingAtAddressZero) {
  const std::vector<uint8_t> huge =
      Image(2080 + 32, {{2052, 0}, {2060, 0}, {2072, 1}, {2084, 0xFFFFFFF8}, {2092, 8}});
  const uint32_t d = Download(huge);
  // 0xFFFFFFF8 plus the 15 bytes of rounding passes 4 GB, so no segment is made, yet the size is
  // still recorded.
  EXPECT_EQ(SegmentAddress(d, 0, 0), 0u);
  EXPECT_EQ(SegmentSize(d, 0, 0), 0xFFFFFFF8u);
  // One failed segment does not stop the ones after it.
  EXPECT_NE(SegmentAddress(d, 0, 1), 0u);

  // Planted before the pool is emptied, so that the call has valid arguments when no memory is
  // left.
  const uint32_t at = PlantBytes(huge.data(), static_cast<uint32_t>(huge.size()));
  const uint32_t out = PlantWords({0xFFFFFFFF});
  // Takes blocks of each size until none is left, then halves the size, down to 16 bytes; after
  // that not even the smallest descriptor fits.
  for (uint32_t size = 0x8000000; size >= 16; size /= 2) {
    while (memory::AllocateSystem(mem, size, 16) != 0) {
    }
  }
  // The status is 0 all the same; the failure shows only in the stored address.
  EXPECT_EQ(Call(kDownloadEffectsImage, {0, at, static_cast<uint32_t>(huge.size()), 0, out}), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, out), 0u);
}

TEST_F(EffectsTest, AnImageAtTheTopOfTheSpaceIsReadOnlyUpToIt) {
  // A damaged length: the range stops at 4 GB and the header words are read in place.
  EXPECT_EQ(GuestImage(0xFFFFF000, 0xFFFFFFFF).length, 0x1000u);
  EXPECT_EQ(GuestImage(0x1000, 0x20).length, 0x20u);
}

TEST_F(EffectsTest, ASectionImageIsTheLastSectionOfThatExactName) {
  const app::testing::LogCapture log(1);
  const std::vector<uint8_t> one = Image(2080, {{2052, 0}, {2060, 0}, {2072, 1}});
  const std::vector<uint8_t> three = Image(2080 + 96, {{2052, 0}, {2060, 0}, {2072, 3}});
  const uint32_t first = PlantBytes(one.data(), static_cast<uint32_t>(one.size()));
  const uint32_t last = PlantBytes(three.data(), static_cast<uint32_t>(three.size()));
  boot::Xbe xbe;
  // The first name is one letter short and must not match. The other two are equal but hold 1 and
  // 3 effects, so the count tells which was used.
  xbe.sections = {{"DSPImag", 0, first, static_cast<uint32_t>(one.size()), 0, 0},
                  {"DSPImage", 0, first, static_cast<uint32_t>(one.size()), 0, 0},
                  {"DSPImage", 0, last, static_cast<uint32_t>(three.size()), 0, 0}};
  boot::SetCurrentXbe(&xbe);
  const uint32_t out = PlantWords({0});
  EXPECT_EQ(Call(kXAudioDownloadEffectsImage, {PlantString("DSPImage"), 0, 1, out}), 0u);
  EXPECT_EQ(Word(Load<uint32_t>(mem, out), 0), 3u);
  // A mere beginning of a section name must not match either.
  EXPECT_EQ(Call(kXAudioDownloadEffectsImage, {PlantString("DSP"), 0, 1, out}), 0u);
  EXPECT_EQ(Word(Load<uint32_t>(mem, out), 0), 0u);  // no section: an empty image
  // Cleared before xbe goes out of scope, because the current executable is held by address.
  boot::SetCurrentXbe(nullptr);
  EXPECT_TRUE(log.Has("dsound: effects image DSPImage, 3 effects\n")) << log.Text();
  EXPECT_TRUE(log.Has("dsound: effects image DSP, 0 effects\n")) << log.Text();

  // A file that cannot be read is an empty image too.
  EXPECT_EQ(Call(kXAudioDownloadEffectsImage, {PlantString("D:\\media\\none.bin"), 0, 0, out}), 0u);
  EXPECT_EQ(Word(Load<uint32_t>(mem, out), 0), 0u);
}

TEST_F(EffectsTest, GetEffectDataZeroesTheGameBuffer) {
  const uint32_t data = PlantWords({1, 2, 3});
  // 8 of the 12 planted bytes are cleared; the third word shows that the entry stops there.
  EXPECT_EQ(Call(kGetEffectData, {0, 0, 0, data, 8}), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, data), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, data + 4), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, data + 8), 3u);
  // An address of 0 is accepted and still returns 0.
  EXPECT_EQ(Call(kGetEffectData, {0, 0, 0, 0, 8}), 0u);
}

// At namespace scope because the clock is a plain function pointer, and only a lambda without
// captures converts to one.
int64_t fake_now = 0;

class LevelsTest : public DsoundFixture {
 protected:
  void SetUp() override {
    DsoundFixture::SetUp();
    // Also puts the level state back to its first-read form, so no test inherits the refresh grid
    // of another.
    SetLevelsClockForTest([] { return fake_now; });
    fake_now = 1'000'000'000;
  }
  std::vector<uint32_t> Read(uint32_t reset) {
    const uint32_t out = Allocate(64);
    EXPECT_EQ(Call(kGetOutputLevels, {0, out, reset}), 0u);
    std::vector<uint32_t> values(16);
    for (uint32_t i = 0; i < 16; ++i) values[i] = Load<uint32_t>(mem, out + 4 * i);
    return values;
  }
};

TEST_F(LevelsTest, TheRecordHoldsPeaksLevelsAndTheirMeans) {
  const app::testing::LogCapture log(1);
  Meters().peak_left = 1.5f;
  Meters().peak_right = 0.25f;
  Meters().level_left = 0.5f;
  Meters().level_right = 0.0f;
  constexpr uint32_t kFull = 0x7FFFFF, kQuarter = 2'097'151, kHalf = 4'194'303;
  // Peaks above full scale are full; the mean is taken before the meter conversion.
  const uint32_t peak_mean = static_cast<uint32_t>(0.875 * 8388607);
  EXPECT_EQ(Read(0), (std::vector<uint32_t>{kFull, kQuarter, kHalf, 0, kFull, peak_mean, kQuarter,
                                            kFull, kQuarter, 0, kHalf, kQuarter, 0, kHalf, 0, 0}));
  // Without a record address the entry returns before it touches the meters, so even a reset
  // leaves the peak at 1.5.
  EXPECT_EQ(Call(kGetOutputLevels, {0, 0, 1}), 0u);
  EXPECT_EQ(Meters().peak_left.load(), 1.5f);
  Meters().level_right = NAN;
  // Past the next grid point, so the read takes the new level and does not repeat the old one.
  fake_now += 40'000'000;
  EXPECT_EQ(Read(0)[3], 0u);
  // The line shows the raw peak, 1.50, not the clamped one, and the second read adds no other.
  EXPECT_EQ(log.Count("dsound: output levels read (peak 1.50 / 0.25)\n"), 1u) << log.Text();
}

TEST_F(LevelsTest, ReadsBetweenRefreshesRepeatAndResetOnlyAtARefresh) {
  const app::testing::LogCapture log(1);
  Meters().peak_left = 0.5f;
  const std::vector<uint32_t> first = Read(1);
  EXPECT_EQ(first[0], 4'194'303u);
  EXPECT_EQ(Meters().peak_left.load(), 0.0f);
  Meters().peak_left = 0.75f;  // the mixer goes on raising it
  // Now 1,020 ms; the next grid point is 1,033.333 ms, and a refresh is allowed from 1,025.333 ms
  // on.
  fake_now += 20'000'000;
  EXPECT_EQ(Read(1), first);
  // The reset asked for by this read was not carried out, so the new peak is still there for the
  // next refresh.
  EXPECT_EQ(Meters().peak_left.load(), 0.75f);
  fake_now += 6'000'000;  // 8 ms before the next grid point: a refresh
  EXPECT_EQ(Read(1)[0], static_cast<uint32_t>(0.75 * 8388607));
  EXPECT_EQ(Meters().peak_left.load(), 0.0f);
  // The period began at the first read and is now 5.026 s long. Of the four reads, all but the
  // second were refreshes.
  fake_now += 5'000'000'000;
  Read(0);
  EXPECT_TRUE(log.Has("dsound: output levels read 4 times in 5.0 s, 3 of them new\n"))
      << log.Text();
}

}  // namespace
}  // namespace qv::dsound::effects_test
