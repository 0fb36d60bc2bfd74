/*
 * Drives the sound buffer entries through their guest addresses with Call, then checks both the
 * answer and the Voice that V(buffer) finds for the handle. Arguments are 32-bit guest words, so
 * results beyond the return value come back through planted guest memory, read with Load. Some
 * tests write Voice fields directly, to show whether an entry keeps or resets them. The steps
 * within a test build on each other: the regions, flags and counts left by one call are the
 * starting point of the next.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "audio/testing/dsound_fixture.h"
#include "runtime/status.h"

namespace qv::dsound::buffer_methods_test {
namespace {

using namespace testing;  // NOLINT: the entry addresses
using BufferMethodTest = DsoundFixture;

// The first part stops at the end of the data and the rest starts again at its beginning: 300
// bytes from 900 in a 1000-byte buffer give 100 bytes at 900 and 200 at 0. A range that stops
// exactly at the end, such as 1000 bytes from 0, has no second part.
TEST_F(BufferMethodTest, LockGivesPointersIntoTheDataWrappingAtItsEnd) {
  const uint32_t buffer = MakeBuffer(1000);
  const uint32_t data = V(buffer).data;
  struct Case {
    uint32_t offset, bytes, flags;
    uint32_t first, first_bytes, second, second_bytes;
  };
  const Case cases[] = {
      {900, 300, 0, data + 900, 100, data, 200},
      {0, 100, 0, data, 100, 0, 0},
      {1050, 10, 0, data + 50, 10, 0, 0},       // the offset is taken modulo the size
      {500, 7, 1, data + 500, 500, data, 500},  // flag bit 0: the whole buffer
      {0, 1000, 0, data, 1000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // The words start as 1, so the zeros expected for a missing second part show that Lock wrote
    // them.
    const uint32_t out = PlantWords({1, 1, 1, 1});
    EXPECT_EQ(Call(kLock, {buffer, c.offset, c.bytes, out, out + 4, out + 8, out + 12, c.flags}),
              0u);
    EXPECT_EQ(Load<uint32_t>(mem, out), c.first);
    EXPECT_EQ(Load<uint32_t>(mem, out + 4), c.first_bytes);
    EXPECT_EQ(Load<uint32_t>(mem, out + 8), c.second);
    EXPECT_EQ(Load<uint32_t>(mem, out + 12), c.second_bytes);
  }
  const uint32_t out = PlantWords({7, 7});
  EXPECT_EQ(Call(kLock, {buffer, 900, 300, out, out + 4, 0, 0, 0}), 0u);  // no second pair
  EXPECT_EQ(Load<uint32_t>(mem, out + 4), 100u);
}

// Data address 0 with a size makes SetBufferData allocate the memory itself; own_data then equals
// data, which marks the memory as the buffer's own to free.
TEST_F(BufferMethodTest, AnEmptyBufferLocksOnlyAfterSetBufferData) {
  const uint32_t buffer = MakeBuffer(0);
  const uint32_t out = PlantWords({7, 7, 7, 7});
  EXPECT_EQ(Call(kLock, {buffer, 0, 16, out, out + 4, out + 8, out + 12, 0}), status::kFail);
  EXPECT_EQ(Load<uint32_t>(mem, out), 7u);  // nothing written
  EXPECT_EQ(Call(kSetBufferData, {buffer, 0, 512}), 0u);
  const Voice& v = V(buffer);
  EXPECT_NE(v.data, 0u);
  EXPECT_EQ(v.own_data, v.data);
  EXPECT_EQ(v.buffer_bytes, 512u);
  EXPECT_EQ(Call(kLock, {buffer, 0, 16, out, out + 4, out + 8, out + 12, 0}), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, out), v.data);
}

// No contiguous memory leaves the buffer without data and without a size, so that Lock
// never hands out pointers at guest address 0.
TEST_F(BufferMethodTest, ABufferWithoutMemoryHasNoSizeAndDoesNotLock) {
  const uint32_t out = PlantWords({7, 7});
  // Two ways to lose the memory: the huge size fails at creation, while the 16-byte buffer gets
  // its data first and loses it when SetBufferData asks for too much. That call still answers 0,
  // so the failure shows in the fields and in the next Lock.
  for (const uint32_t buffer : {MakeBuffer(0x7FFFF000), MakeBuffer(16)}) {
    if (V(buffer).data != 0) {
      EXPECT_EQ(Call(kSetBufferData, {buffer, 0, 0x7FFFF000}), 0u);
    }
    EXPECT_EQ(V(buffer).data, 0u);
    EXPECT_EQ(V(buffer).buffer_bytes, 0u);
    EXPECT_EQ(V(buffer).play_length, 0u);
    EXPECT_EQ(Call(kLock, {buffer, 0, 16, out, out + 4, 0, 0, 0}), status::kFail);
    EXPECT_EQ(Load<uint32_t>(mem, out), 7u);
  }
}

// Giving the same address and size again must not disturb playback, while new data rewinds it.
// Block 0 is a real block number, unlike kNoAdpcmBlock, so a wrong reset would show.
TEST_F(BufferMethodTest, SetBufferDataKeepsTheSameDataAndDetachesWithZero) {
  const uint32_t buffer = MakeBuffer(1000);
  Voice& v = V(buffer);
  const uint32_t own = v.data;
  v.position = 40;
  v.adpcm_block = 0;
  EXPECT_EQ(Call(kSetBufferData, {buffer, own, 1000}), 0u);
  EXPECT_EQ(v.position, 40.0);
  EXPECT_EQ(v.adpcm_block, 0u);

  const uint32_t game_data = Allocate(256);
  Call(kPlay, {buffer, 0, 0, 1});
  EXPECT_EQ(Call(kSetBufferData, {buffer, game_data, 256}), 0u);
  EXPECT_EQ(memory::AllocationSize(own), 0u);  // its own data freed
  EXPECT_EQ(v.own_data, 0u);
  EXPECT_EQ(v.data, game_data);
  EXPECT_EQ(v.play_length, 256u);
  EXPECT_EQ(v.loop_length, 256u);
  EXPECT_EQ(v.position, 0.0);
  EXPECT_EQ(v.adpcm_block, kNoAdpcmBlock);
  EXPECT_EQ(v.playing, 1);  // a playing buffer goes on with the new data

  // Address 0 detaches when the size is 0 too; with a size it would ask for an allocation.
  EXPECT_EQ(Call(kSetBufferData, {buffer, 0, 0}), 0u);
  EXPECT_EQ(v.data, 0u);
  EXPECT_EQ(v.buffer_bytes, 0u);
  const uint32_t out = Allocate(16);
  EXPECT_EQ(Call(kLock, {buffer, 0, 16, out, out + 4, 0, 0, 0}), status::kFail);
}

// A length of 0 means up to the end, so start 100 gives 900 of the 1000 bytes. Setting the play
// region also widens the loop to all of it and rewinds the voice. A start equal to the size is
// accepted, but 500 + 501 = 1001 is one byte too far.
TEST_F(BufferMethodTest, RegionsMustFitTheDataAndThePlayRegion) {
  const uint32_t buffer = MakeBuffer(1000);
  Voice& v = V(buffer);
  v.position = 9;
  v.adpcm_block = 0;
  EXPECT_EQ(Call(kSetPlayRegion, {buffer, 100, 0}), 0u);
  EXPECT_EQ(v.play_start, 100u);
  EXPECT_EQ(v.play_length, 900u);
  EXPECT_EQ(v.loop_start, 0u);
  EXPECT_EQ(v.loop_length, 900u);
  EXPECT_EQ(v.position, 0.0);
  EXPECT_EQ(v.adpcm_block, kNoAdpcmBlock);
  EXPECT_EQ(Call(kSetPlayRegion, {buffer, 1001, 0}), kInvalidCall);
  EXPECT_EQ(Call(kSetPlayRegion, {buffer, 0, 1001}), kInvalidCall);
  EXPECT_EQ(Call(kSetPlayRegion, {buffer, 500, 501}), kInvalidCall);
  EXPECT_EQ(v.play_start, 100u);  // unchanged by the refusals

  // Loop offsets count from the start of the play region, so the limit is its 900 bytes: 800 + 101
  // = 901 is refused although the data holds 1000. This first loop gives the {0, 0} call something
  // to replace. Unlike a new play region, a new loop keeps the position.
  EXPECT_EQ(Call(kSetLoopRegion, {buffer, 200, 300}), 0u);
  v.position = 12;
  EXPECT_EQ(Call(kSetLoopRegion, {buffer, 0, 0}), 0u);  // the whole play region
  EXPECT_EQ(v.loop_start, 0u);
  EXPECT_EQ(v.loop_length, 900u);
  EXPECT_EQ(v.position, 12.0);
  EXPECT_EQ(Call(kSetLoopRegion, {buffer, 901, 0}), kInvalidCall);
  EXPECT_EQ(Call(kSetLoopRegion, {buffer, 800, 101}), kInvalidCall);

  EXPECT_EQ(Call(kSetPlayRegion, {buffer, 1000, 0}), 0u);  // an empty region at the end
  EXPECT_EQ(v.play_length, 0u);
}

// The voice's position counts frames, the guest's cursors count bytes. The write cursor runs ahead
// of the play cursor, by 1024 bytes for this PCM format and by four 72-byte blocks (288) for
// ADPCM, and wraps at the play region's end.
TEST_F(BufferMethodTest, CursorsCountBytesOfFramesOrWholeAdpcmBlocks) {
  struct Case {
    uint32_t format;
    double position;
    uint32_t play, write;
    uint32_t set_cursor;
    double set_position;
  };
  const uint32_t pcm = PlantFormat(kFormatPcm, 2, 48000, 4, 16);
  const uint32_t adpcm = PlantFormat(kFormatXboxAdpcm, 2, 48000, 72, 4);
  // PCM frames take 4 bytes: 100.7 drops to frame 100, byte 400, and setting byte 402 goes back to
  // frame 100. An ADPCM block holds 64 frames in 72 bytes: frame 130 lies in block 2, byte 144,
  // and setting byte 154 lands on block 2, frame 128.
  const Case cases[] = {
      {pcm, 100.7, 400, 1424, 402, 100},
      {pcm, 1000, 4000, (4000 + 1024) % 4096, 3, 0},
      {adpcm, 130, 144, 432, 154, 128},
      {adpcm, 63.9, 0, 288, 71, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    const uint32_t buffer = MakeBuffer(4096, 0, c.format);
    V(buffer).position = c.position;
    const uint32_t out = PlantWords({0, 0});
    EXPECT_EQ(Call(kGetCurrentPosition, {buffer, out, out + 4}), 0u);
    EXPECT_EQ(Load<uint32_t>(mem, out), c.play);
    EXPECT_EQ(Load<uint32_t>(mem, out + 4), c.write);
    EXPECT_EQ(Call(kGetCurrentPosition, {buffer, 0, 0}), 0u);  // both skipped at 0
    EXPECT_EQ(Call(kSetCurrentPosition, {buffer, c.set_cursor}), 0u);
    EXPECT_EQ(V(buffer).position, c.set_position);
  }
  // With no data the play region has length 0, so there is nothing to wrap the write cursor by and
  // it must come out as 0.
  const uint32_t empty = MakeBuffer(0);
  const uint32_t out = PlantWords({7, 7});
  Call(kGetCurrentPosition, {empty, out, out + 4});
  EXPECT_EQ(Load<uint32_t>(mem, out + 4), 0u);  // no play region
}

TEST_F(BufferMethodTest, PitchVolumeAndHeadroomBecomeRatesAndGains) {
  const uint32_t buffer = MakeBuffer(0);
  const Voice& v = V(buffer);
  // 4096 pitch steps make an octave around 48000 Hz. At 70000 the rate would be about 6.7e9 Hz,
  // more than 32 bits hold, and the result is 0.
  const struct {
    int32_t pitch;
    uint32_t hz;
  } pitches[] = {{-4096, 24000}, {0, 48000}, {4096, 96000}, {70000, 0}};
  for (const auto& p : pitches) {
    Call(kBufferSetPitch, {buffer, static_cast<uint32_t>(p.pitch)});
    EXPECT_EQ(v.frequency, p.hz) << p.pitch;
  }
  // Levels are hundredths of a decibel: -600 gives 10^(-600/2000) = 0.501. Headroom is the
  // inverse, so the same -600 gives 1.995. At -10000 the volume is exactly 0 instead of 1e-5, and
  // headroom does the same at 10000.
  const struct {
    int32_t mb;
    float volume;
    float headroom;
  } levels[] = {{-10000, 0.0f, 1.0e5f},
                {0, 1.0f, 1.0f},
                {-600, 0.501187f, 1.99526f},
                {600, 1.99526f, 0.501187f},
                {10000, 1.0e5f, 0.0f}};
  for (const auto& l : levels) {
    SCOPED_TRACE(l.mb);
    Call(kBufferSetVolume, {buffer, static_cast<uint32_t>(l.mb)});
    // The tolerance scales with the expected value, so an expected 0 must be met exactly.
    EXPECT_NEAR(v.volume, l.volume, l.volume * 1e-4);
    Call(kBufferSetHeadroom, {buffer, static_cast<uint32_t>(l.mb)});
    EXPECT_NEAR(v.headroom, l.headroom, l.headroom * 1e-4);
  }
}

// Status adds up bits: 1 playing, 2 paused, 4 looping. Play's own flags are different: 1 loops, 2
// starts from the beginning and 4 holds the voice until SynchPlayback.
TEST_F(BufferMethodTest, PlayStopAndPauseSetTheFlagsAndCount) {
  const uint32_t buffer = MakeBuffer(1000);
  const Voice& v = V(buffer);
  const uint32_t status = PlantWords({7});
  const auto Status = [&] {
    Call(kBufferGetStatus, {buffer, status});
    return Load<uint32_t>(mem, status);
  };
  const uint32_t plays = PlayCount().load();
  EXPECT_EQ(Status(), 0u);
  Call(kPlay, {buffer, 0, 0, 1});
  EXPECT_EQ(Status(), 5u);  // playing and looping
  // Stop leaves the position alone, which is why the next Play without flag 2 goes on from 77.
  V(buffer).position = 77;
  Call(kStop, {buffer});
  EXPECT_EQ(Status(), 0u);
  Call(kPlay, {buffer, 0, 0, 0});
  EXPECT_EQ(v.position, 77.0);  // resumes where it stood
  EXPECT_EQ(Status(), 1u);
  Call(kPlayEx, {buffer, 0, 0, 2});
  EXPECT_EQ(v.position, 0.0);  // from the start
  // The two Play calls and the PlayEx count; Stop does not.
  EXPECT_EQ(PlayCount().load(), plays + 3);

  Call(kPause, {buffer, 1});
  EXPECT_EQ(v.paused, 1);
  EXPECT_EQ(Status(), 3u);  // a paused voice still plays, and says it is paused
  Call(kPause, {buffer, 0});
  EXPECT_EQ(v.paused, 0);
  // Mode 2 holds the voice instead of pausing it, and mode 0 undoes either.
  Call(kPause, {buffer, 2});
  EXPECT_EQ(v.held, 1);
  Call(kPause, {buffer, 0});
  EXPECT_EQ(v.held, 0);
  Call(kStop, {buffer});
  Call(kPause, {buffer, 2});
  EXPECT_EQ(v.held, 0);  // a stopped voice is not held

  // One SynchPlayback call releases both held voices, including one that has no data.
  const uint32_t other = MakeBuffer(0);
  Call(kPlay, {buffer, 0, 0, 4});
  Call(kPlay, {other, 0, 0, 4});
  EXPECT_EQ(v.held, 1);
  EXPECT_EQ(V(other).held, 1);
  Call(kSynchPlayback, {0});
  EXPECT_EQ(v.held, 0);
  EXPECT_EQ(V(other).held, 0);
}

// SetMixBinVolumes changes the volume table without touching which bins the voice feeds, so the
// list stays {3}. SetMixBins replaces that list, and address 0 empties it.
TEST_F(BufferMethodTest, MixBinVolumesTakeAtMostThirtyTwoPairsAndKeepTheList) {
  const uint32_t buffer = MakeBuffer(0, 0, 0, PlantBins({{3, -100}}));
  std::vector<std::pair<uint32_t, int32_t>> pairs;
  // Pair i carries -10 * i - 1, so reading the 33rd pair would leave -321 in bin 0 instead of -1.
  for (uint32_t i = 0; i < 33; ++i) pairs.push_back({i, -10 * static_cast<int32_t>(i) - 1});
  EXPECT_EQ(Call(kBufferSetMixBinVolumes, {buffer, PlantBins(pairs)}), 0u);
  const Voice& v = V(buffer);
  EXPECT_EQ(v.bin_count, 1);
  EXPECT_EQ(v.bins[0], 3);
  EXPECT_EQ(v.bin_volume[0], -1);  // the 33rd pair (bin 32, that is 0) is not read
  EXPECT_EQ(v.bin_volume[31], -311);
  EXPECT_EQ(Call(kBufferSetMixBins, {buffer, PlantBins({{7, -5}, {8, -6}})}), 0u);
  EXPECT_EQ(v.bin_count, 2);
  EXPECT_EQ(v.bin_volume[7], -5);
  EXPECT_EQ(Call(kBufferSetMixBins, {buffer, 0}), 0u);
  EXPECT_EQ(v.bin_count, 0);
}

// Even a format address of 0 succeeds, clears the frequency set earlier and forgets the current
// ADPCM block.
TEST_F(BufferMethodTest, SetFormatPutsTheVoiceBackOnTheFormatRate) {
  const uint32_t buffer = MakeBuffer(0);
  Voice& v = V(buffer);
  v.frequency = 1234;
  v.adpcm_block = 0;
  EXPECT_EQ(Call(kBufferSetFormat, {buffer, 0}), 0u);
  EXPECT_EQ(v.frequency, 0u);
  EXPECT_EQ(v.adpcm_block, kNoAdpcmBlock);
  EXPECT_EQ(Call(kBufferSetFormat, {buffer, PlantFormat(kFormatXboxAdpcm, 2, 44100, 72, 4)}), 0u);
  EXPECT_EQ(v.format_tag, kFormatXboxAdpcm);
  EXPECT_EQ(v.channels, 2);
  EXPECT_EQ(v.sample_rate, 44100u);
}

// The handle starts with one reference, so AddRef answers 2 and the second Release ends the voice.
// Its data and handle are freed, and the target of the voice that fed it is cleared; a target
// naming another address stays.
TEST_F(BufferMethodTest, TheLastReleaseEndsTheVoiceAndClearsTargetsNamingIt) {
  const uint32_t buffer = MakeBuffer(1000);
  // Read now, because the voice that holds this address is gone after the last Release.
  const uint32_t data = V(buffer).data;
  const uint32_t source = MakeBuffer(0);
  const uint32_t unrelated = MakeBuffer(0);
  Call(kSetOutputBuffer, {source, buffer});
  Call(kSetOutputBuffer, {unrelated, 0x1000});
  EXPECT_EQ(V(source).output_target, buffer);
  EXPECT_EQ(Call(kBufferAddRef, {buffer}), 2u);
  EXPECT_EQ(Call(kBufferRelease, {buffer}), 1u);
  EXPECT_NE(FindVoice(buffer), nullptr);
  EXPECT_EQ(Call(kBufferRelease, {buffer}), 0u);
  EXPECT_EQ(FindVoice(buffer), nullptr);
  EXPECT_EQ(V(source).output_target, 0u);
  EXPECT_EQ(V(unrelated).output_target, 0x1000u);
  EXPECT_EQ(memory::AllocationSize(data), 0u);
  EXPECT_EQ(memory::AllocationSize(buffer), 0u);
  EXPECT_EQ(Call(kPlay, {buffer, 0, 0, 0}), status::kFail);  // a released buffer is unknown
}

}  // namespace
}  // namespace qv::dsound::buffer_methods_test
