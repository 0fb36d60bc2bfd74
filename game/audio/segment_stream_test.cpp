// The segment stream on the real disc reads over in-memory segment files, with the voice
// operations faked: the open and the song's start, the lists' alternation through the
// image's case table, the cross-fade, the filter's bounds and the one-shots; and headers
// the stream cannot use, which leave it stopped or the song unplayed without a trap.

#include "game/audio/segment_stream.h"

#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/disc_reads.h"
#include "game/audio/image_data.h"
#include "game/audio/testing/stream_fakes.h"
#include "game/testing/game_fixture.h"
#include "game/testing/game_ledger.h"
#include "game/testing/sdk_file_fakes.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::segment_stream_test {
namespace {

using testing::SdkFileFakes;
using testing::StreamFakes;

constexpr s32 kBlock = 0x1000;
constexpr s32 kBlock0 = 0x1000;
// The voices the fakes hand out at the open: the two channels', then the four one-shots'.
constexpr u32 kBedVoice = 0x40, kNextVoice = 0x41, kOneShot0 = 0x42;

struct Entry {
  s32 block, samples, first;
};
struct SongDef {
  std::vector<Entry> a, b;
  s32 a_count = -1, b_count = -1;  // -1: the lists' sizes
};
struct SampleDef {
  s32 start, length;
};

// A segment file: the header (block size, songs, samples), then `blocks` blocks, block b
// filled with the byte b + 1.
std::vector<u8> SegmentFile(s32 block_size, s32 block0, const std::vector<SongDef>& songs,
                            const std::vector<SampleDef>& samples, u32 blocks = 6) {
  const u32 block_bytes = block_size > 0 ? static_cast<u32>(block_size) : 0;
  std::vector<u8> file(4096 + blocks * block_bytes, 0);
  const auto put = [&](u32 at, s32 v) { std::memcpy(file.data() + at, &v, 4); };
  put(0, block_size);
  put(4, static_cast<s32>(songs.size()));
  put(8, block0);
  for (u32 s = 0; s < songs.size(); ++s) {
    const SongDef& d = songs[s];
    put(12 + 200 * s, d.a_count >= 0 ? d.a_count : static_cast<s32>(d.a.size()));
    put(16 + 200 * s, d.b_count >= 0 ? d.b_count : static_cast<s32>(d.b.size()));
    for (u32 i = 0; i < d.a.size() && i < 8; ++i) {
      put(20 + 200 * s + 12 * i, d.a[i].block);
      put(24 + 200 * s + 12 * i, d.a[i].samples);
      put(28 + 200 * s + 12 * i, d.a[i].first);
    }
    for (u32 j = 0; j < d.b.size() && j < 8; ++j) {
      put(116 + 200 * s + 12 * j, d.b[j].block);
      put(120 + 200 * s + 12 * j, d.b[j].samples);
      put(124 + 200 * s + 12 * j, d.b[j].first);
    }
  }
  for (u32 k = 0; k < samples.size(); ++k) {
    put(1612 + 8 * k, samples[k].start);
    put(1616 + 8 * k, samples[k].length);
  }
  for (u32 b = 0; b < blocks && block0 >= 4096; ++b)
    std::memset(file.data() + static_cast<u32>(block0) + b * block_bytes, static_cast<int>(b + 1),
                block_bytes);
  return file;
}

// Song 0: beds in blocks 2 and 3 (sample 0), samples in block 4 (samples 1 and 2); song 1:
// a bed in block 5 and samples in block 4.
std::vector<u8> TwoSongFile(s32 block_size = kBlock) {
  return SegmentFile(block_size, kBlock0,
                     {{{{2, 0, 0}, {3, 0, 0}}, {{4, 2, 1}}}, {{{5, 0, 0}}, {{4, 2, 1}}}},
                     {{0, 0x800}, {0x100, 0x200}, {0x400, 0x300}});
}

class SegmentStream : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    sdk = std::make_unique<SdkFileFakes>(files);
    fakes = std::make_unique<StreamFakes>();
    Env g = env();
    // The update's cases in the routine's order (states 0 to 5, 7, 6), and the pairing of
    // the states with them that the state flow needs; the filter inside its bounds.
    qv::testing::PlantFromLedger(
        g, {kReadRequestCaseTable, kReadRequestCases, kSegmentCaseTable, kSegmentCases,
            kOneShotSetTable, kOneShotSets, kSegmentFilterValue.address, kSegmentFilterLow.address,
            kSegmentFilterHigh.address, kSegmentFilterDir.address});
    env()[kSegmentAmbientWait] = 1000000;  // no one-shots unless a test wants them
    env()[kStreamLevel] = 8;
    CallCdecl<u32>(sym::game::InitReadRequest.address, kReadRequest, 0x12000u);
    file_word = Plant<u32>(0).address;
  }
  void TearDown() override {
    for (const u32 block :
         {u32{env()[kSegmentHeader]}, u32{env()[kSegmentRing]}, u32{env()[kSegmentRetiredRing]}})
      if (block != 0) CallCdecl<void>(sym::game::CrtFree.address, block);
    CallCdecl<void>(sym::game::ReleaseReadRequest.address, kReadRequest);
    if (env().Load<u32>(file_word) != 0)
      CallCdecl<void>(sym::game::CloseAudioFile.address, env().Load<u32>(file_word));
    fakes.reset();
    sdk.reset();
    GameFixture::TearDown();
  }

  void OpenFile(const std::vector<u8>& bytes) {
    if (env().Load<u32>(file_word) != 0)
      CallCdecl<void>(sym::game::CloseAudioFile.address, env().Load<u32>(file_word));
    files.Put("d:\\level.seg", bytes);
    env().Store<u32>(file_word,
                     CallCdecl(sym::game::OpenAudioFile.address, PlantText("d:\\level.seg")));
  }
  // Opens the stream on the file and starts song 0, audible.
  void Start(const std::vector<u8>& bytes) {
    OpenFile(bytes);
    CallCdecl<void>(sym::game::OpenSegmentStream.address, file_word, kReadRequest);
    CallCdecl<void>(sym::game::SelectSegmentSong.address, 0u);
    CallCdecl<void>(sym::game::StartSegmentSong.address);
    CallCdecl<void>(sym::game::StartSegmentChannel.address);
  }
  // One frame of the stream with the reads it waits for.
  void Frame() {
    CallCdecl<void>(sym::game::PollAsyncRead.address);
    CallCdecl<void>(sym::game::ProcessReadRequest.address, kReadRequest);
    CallCdecl<void>(sym::game::UpdateSegmentStream.address);
  }
  SegmentChannel Channel(u32 i) { return env()[Guest<SegmentChannel>{kSegmentChannels + 24 * i}]; }
  u32 Ring() { return env()[kSegmentRing]; }
  u8 RingByte(s32 offset) { return mem[Ring() + static_cast<u32>(offset)]; }
  s32 BlockOffset(s32 block) { return block * kBlock + kBlock0; }

  std::unique_ptr<SdkFileFakes> sdk;
  std::unique_ptr<StreamFakes> fakes;
  u32 file_word = 0;
};

TEST_F(SegmentStream, OpenReadsTheHeaderAndTheSongsFirstBlocksWithoutStartingTheBed) {
  OpenFile(TwoSongFile());
  CallCdecl<void>(sym::game::OpenSegmentStream.address, file_word, kReadRequest);
  EXPECT_EQ(fakes->Calls("AllocVoice"),
            (std::vector<std::vector<u32>>{{1, 1}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(env()[kSegmentBlockSize], kBlock);
  EXPECT_NE(Ring(), 0u);
  EXPECT_EQ(env()[kSegmentHeaderCopy], u32{env()[kSegmentHeader]});
  EXPECT_EQ(env()[kSegmentStopped], 1);
  EXPECT_EQ(env()[kSegmentPlayingSong], -1);
  EXPECT_EQ(Channel(1).song(), -1);
  fakes->ClearLog();

  CallCdecl<void>(sym::game::StartSegmentSong.address);
  EXPECT_EQ(RingByte(0), 3);  // block 2
  EXPECT_EQ(RingByte(kBlock - 1), 3);
  EXPECT_EQ(RingByte(kBlock), 5);  // block 4
  EXPECT_EQ(env()[kSegmentRingPos], 2 * kBlock);
  EXPECT_EQ(env()[kSegmentAmbientData], Ring() + kBlock);
  EXPECT_EQ(env()[kSegmentPlayingSong], 0);
  EXPECT_EQ(Channel(0).song(), 0);
  EXPECT_EQ(fakes->Calls("SetVoiceData"),
            (std::vector<std::vector<u32>>{{kBedVoice, Ring(), 0x800}}));
  EXPECT_TRUE(fakes->Calls("PlayVoice").empty());

  CallCdecl<void>(sym::game::StartSegmentChannel.address);
  EXPECT_EQ(env()[kSegmentStopped], 0);
  EXPECT_EQ(fakes->Calls("PlayVoice"), (std::vector<std::vector<u32>>{{kBedVoice, 1}}));
  EXPECT_EQ(Channel(0).target(), 0x3FFF);
  EXPECT_EQ(Channel(0).step(), 768);
}

TEST_F(SegmentStream, BedBlocksAlternateBetweenListAEntriesInterleavedWithSampleBlocks) {
  Start(TwoSongFile());
  std::vector<s32> scheduled;
  std::vector<s32> modes;
  for (u32 frame = 0; frame < 1800 && scheduled.size() < 5; ++frame) {
    const s32 before = env()[kSegmentState];
    Frame();
    if (before == 0 && env()[kSegmentState] == 1) {
      scheduled.push_back(env()[kSegmentBlockOffset]);
      modes.push_back(env()[kSegmentMode]);
    }
  }
  EXPECT_EQ(scheduled, (std::vector<s32>{BlockOffset(2), BlockOffset(4), BlockOffset(3),
                                         BlockOffset(4), BlockOffset(2)}));
  EXPECT_EQ(modes, (std::vector<s32>{0, 2, 0, 2, 0}));
  EXPECT_EQ(env()[kSegmentInterval], 420);
  // Each bed block was started on the prepared channel's voice and the voices swapped.
  EXPECT_GE(fakes->Calls("StopVoiceBuffer").size(), 4u);
}

TEST_F(SegmentStream, TheCrossFadeSwapsTheVoicesAndEndsBelowTheStep) {
  Start(TwoSongFile());
  // A bed level that passes below the step on its way down, and one already below it,
  // which the ramp lands on its target at once.
  for (const s32 bed_level : {0x3FFF, 100}) {
    Channel(0).target() = bed_level;
    Channel(0).current() = bed_level;
    Channel(1).entry() = u32{Channel(0).entry()};
    env()[kSegmentMode] = 0;
    env()[kSegmentState] = 3;
    const u16 old_bed = Channel(0).voice();
    Frame();  // starts the prepared bed
    ASSERT_EQ(env()[kSegmentState], 4);
    Frame();  // the cross-fade
    ASSERT_EQ(env()[kSegmentState], 5);
    EXPECT_EQ(u32{Channel(1).voice()}, u32{old_bed});
    EXPECT_EQ(Channel(1).current(), bed_level);
    EXPECT_EQ(Channel(0).current(), 0);
    EXPECT_EQ(Channel(0).target(), bed_level);
    u32 frames = 0;
    while (env()[kSegmentState] == 5 && frames < 200) {
      Frame();
      ++frames;
    }
    EXPECT_EQ(env()[kSegmentState], 6) << bed_level;
    EXPECT_LT(Channel(1).current(), 200) << bed_level;
    Frame();  // finishes: the old bed stopped, the ring moved on
    EXPECT_EQ(env()[kSegmentState], 0);
    EXPECT_EQ(fakes->Calls("StopVoiceBuffer").back(), (std::vector<u32>{old_bed}));
  }
}

TEST_F(SegmentStream, SelectingTheSameSongOrOnePastTheCountDoesNothing) {
  Start(TwoSongFile());
  env()[kSegmentInterval] = 420;
  env()[kSegmentNextList] = 1;
  for (const u32 song : {0u, 2u, 0xFFFFFFFFu}) {
    CallCdecl<void>(sym::game::SelectSegmentSong.address, song);
    EXPECT_EQ(env()[kSegmentSong], 0) << song;
    EXPECT_EQ(env()[kSegmentInterval], 420) << song;
    EXPECT_EQ(env()[kSegmentNextList], 1) << song;
  }
  CallCdecl<void>(sym::game::SelectSegmentSong.address, 1u);
  EXPECT_EQ(env()[kSegmentSong], 1);
  EXPECT_EQ(env()[kSegmentInterval], 0);
  EXPECT_EQ(env()[kSegmentNextList], 0);
  // The song change schedules at once, from list A of the new song.
  Frame();
  EXPECT_EQ(env()[kSegmentState], 1);
  EXPECT_EQ(env()[kSegmentBlockOffset], BlockOffset(5));
}

TEST_F(SegmentStream, TheFilterStaysWithinItsBoundsOnceItReachedThem) {
  Start(TwoSongFile());
  env()[kSegmentState] = 7;  // holding, so that nothing is scheduled
  env()[kSegmentHold] = 1000000;
  env()[kSegmentFilterValue] = 7990;
  bool reached = false;
  u32 flips = 0;
  for (u32 frame = 0; frame < 9000; ++frame) {
    const s32 dir = env()[kSegmentFilterDir];
    fakes->ClearLog();
    Frame();
    if (env()[kSegmentFilterDir] != dir) {
      reached = true;
      ++flips;
    }
    const auto filter = fakes->Calls("SetVoiceFilter");
    ASSERT_EQ(filter.size(), 1u);
    EXPECT_EQ(filter[0][0], kBedVoice);
    if (reached) {
      ASSERT_GE(static_cast<s32>(filter[0][1]), 5000) << frame;
      ASSERT_LE(static_cast<s32>(filter[0][1]), 7999) << frame;
    }
    if (flips == 1 && dir == -1 && env()[kSegmentFilterValue] > env()[kSegmentFilterLow] + 5)
      env()[kSegmentFilterValue] = env()[kSegmentFilterLow] + 5;  // speed the walk down
  }
  EXPECT_GE(flips, 2u);
  EXPECT_GE(env()[kSegmentFilterLow], 5000);
  EXPECT_LT(env()[kSegmentFilterLow], 5500);
  EXPECT_GE(env()[kSegmentFilterHigh], 7800);
  EXPECT_LT(env()[kSegmentFilterHigh], 8000);
}

class AmbientOneShot : public SegmentStream {
 protected:
  void SetUp() override {
    SegmentStream::SetUp();
    Start(TwoSongFile());
    rand = std::make_unique<testing::ScriptedRand>();
    fakes->ClearLog();
  }
  void TearDown() override {
    rand.reset();
    SegmentStream::TearDown();
  }
  void Play() { CallCdecl<void>(sym::game::PlayAmbientOneShot.address); }

  std::unique_ptr<testing::ScriptedRand> rand;
};

TEST_F(AmbientOneShot, ABusyVoiceIsSkippedAndTheNextOneShotUsesTheNextVoice) {
  fakes->status[kOneShot0] = 1;
  rand->values = {1};
  Play();
  EXPECT_TRUE(fakes->Calls("SetVoiceData").empty());
  EXPECT_EQ(env()[kSegmentAmbientNext], 1);

  // Sample 1 + 1 = 2; 19000 + 100 Hz; set 3 ({a0, a2}); levels 4096 and 4096 + 256; cut-off
  // 100 + 50.
  rand->values = {3, 100, 3, 0, 0x100, 50};
  Play();
  const u32 voice = kOneShot0 + 1;
  const u32 data = env()[kSegmentAmbientData];
  EXPECT_EQ(fakes->log, (std::vector<testing::StreamCall>{
                            {"SetVoiceData", {voice, data + 0x400, 0x300}},
                            {"SetVoiceFrequency", {voice, 19100}},
                            {"EnableVoiceEffectSend", {voice}},
                            {"SetVoiceVolume4", {voice, 0, 4096 + 256, 0, 4096}},
                            {"SetVoiceFilter", {voice, 150, 0}},
                            {"PlayVoice", {voice, 0}},
                        }));
  EXPECT_EQ(env()[kSegmentAmbientNext], 2);
}

TEST_F(AmbientOneShot, TheLevelSetsFollowTheImagesTableScaledByTheStreamLevel) {
  env()[kStreamLevel] = 4;
  struct Case {
    std::deque<u32> randoms;  // sample, frequency, set, the set's levels, cut-off
    std::vector<u32> levels;  // front left, front right, back left, back right
  };
  const Case cases[] = {
      {{0, 0, 0, 2, 3, 0}, {4099 / 2, 4098 / 2, 0, 0}},
      {{0, 0, 1, 4, 6, 0}, {0, 0, 4102 / 2, 4100 / 2}},
      {{0, 0, 2, 0, 2, 4, 6, 0}, {4102 / 2, 4100 / 2, 4098 / 2, 4096 / 2}},
  };
  for (const Case& c : cases) {
    fakes->ClearLog();
    rand->values = c.randoms;
    Play();
    const auto levels = fakes->Calls("SetVoiceVolume4");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(std::vector<u32>(levels[0].begin() + 1, levels[0].end()), c.levels);
    EXPECT_TRUE(rand->values.empty());
  }
}

TEST_F(AmbientOneShot, AnEntryWithoutUsableSamplesIsSkipped) {
  const u32 header = env()[kSegmentHeader];
  const u32 entry = env()[kSegmentAmbientEntry];
  struct Case {
    const char* what;
    s32 samples, first, start, length;
  };
  const Case cases[] = {{"no samples", 0, 1, 0x100, 0x200},
                        {"past the sample table", 1, 310, 0x100, 0x200},
                        {"past its block", 1, 1, 0xF00, 0x200},
                        {"before its block", 1, 1, -4, 0x200}};
  for (const Case& c : cases) {
    env().Store<s32>(entry + 4, c.samples);
    env().Store<s32>(entry + 8, c.first);
    env().Store<s32>(header + 1612 + 8, c.start);
    env().Store<s32>(header + 1616 + 8, c.length);
    fakes->ClearLog();
    rand->values = {0};
    Play();
    EXPECT_TRUE(fakes->Calls("SetVoiceData").empty()) << c.what;
    EXPECT_TRUE(fakes->Calls("PlayVoice").empty()) << c.what;
  }
}

TEST_F(SegmentStream, HeadersTheStreamCannotUseTrapNothingAndReadNothingPastTheRing) {
  struct Case {
    const char* what;
    std::vector<u8> file;
    bool stream_runs;  // the block size serves: the channel starts
  };
  const std::vector<SampleDef> samples = {{0, 0x800}, {0x100, 0x200}};
  const Case cases[] = {
      {"block size 0", SegmentFile(0, kBlock0, {{{{2, 0, 0}}, {{4, 1, 1}}}}, samples), false},
      {"a bounced block above the largest read",
       SegmentFile(0x12100, kBlock0, {{{{0, 0, 0}}, {{0, 1, 1}}}}, samples, 1), false},
      {"a list count of 0", SegmentFile(kBlock, kBlock0, {{{{2, 0, 0}}, {}}}, samples), true},
      {"a list count of 9",
       SegmentFile(kBlock, kBlock0, {{{{2, 0, 0}}, {{4, 1, 1}}, 9, 1}}, samples), true},
      {"a bed longer than its block",
       SegmentFile(kBlock, kBlock0, {{{{2, 0, 0}}, {{4, 1, 1}}}}, {{0, kBlock + 1}}), true},
      {"a bed past the sample table",
       SegmentFile(kBlock, kBlock0, {{{{2, 0, 310}}, {{4, 1, 1}}}}, samples), true},
  };
  for (const Case& c : cases) {
    fakes->ClearLog();
    Start(c.file);
    for (u32 frame = 0; frame < 30; ++frame) Frame();
    EXPECT_EQ(env()[kSegmentStopped], c.stream_runs ? 0 : 1) << c.what;
    // No block was read, no bed given data or played, nothing scheduled.
    EXPECT_TRUE(fakes->Calls("SetVoiceData").empty()) << c.what;
    EXPECT_TRUE(fakes->Calls("PlayVoice").empty()) << c.what;
    EXPECT_EQ(env()[kSegmentPlayingSong], -1) << c.what;
    EXPECT_EQ(env()[kSegmentState], 0) << c.what;
    EXPECT_EQ(sdk->reads().size(), 1u) << c.what;  // the header
    for (const u32 block : {u32{env()[kSegmentHeader]}, Ring()})
      if (block != 0) CallCdecl<void>(sym::game::CrtFree.address, block);
    env()[kSegmentHeader] = 0;
    env()[kSegmentRing] = 0;
    sdk.reset();
    sdk = std::make_unique<SdkFileFakes>(files);
    env().Store<u32>(file_word, 0);
  }
}

TEST_F(SegmentStream, ALargerHeaderGetsANewRingAndTheOldOneIsFreedOnceItsReadArrived) {
  Start(TwoSongFile());
  // Run until a block read into the ring is on its way.
  u32 frames = 0;
  while (!(env()[kSegmentState] == 2 && env()[kSegmentReadPending] == 1) && frames++ < 100) Frame();
  ASSERT_EQ(env()[kSegmentReadPending], 1);
  const u32 old_ring = Ring();
  const u32 destination = env()[Guest<ReadRequest>{kReadRequest}].destination();
  EXPECT_GE(destination, old_ring);

  CallCdecl<void>(sym::game::StopSegmentVoices.address);
  OpenFile(TwoSongFile(2 * kBlock));
  CallCdecl<void>(sym::game::ReopenSegmentStream.address, file_word);
  EXPECT_EQ(env()[kSegmentBlockSize], 2 * kBlock);
  EXPECT_NE(Ring(), old_ring);
  EXPECT_EQ(env()[kSegmentRetiredRing], old_ring);
  // The read still arrives in the old ring; the next idle request frees it.
  for (u32 i = 0; i < 20 && env()[kSegmentRetiredRing] != 0; ++i) Frame();
  EXPECT_EQ(env()[kSegmentRetiredRing], 0u);
  EXPECT_EQ(env()[kSegmentReadPending], 0);

  CallCdecl<void>(sym::game::StartSegmentSong.address);
  EXPECT_EQ(RingByte(0), 3);
  EXPECT_EQ(RingByte(2 * kBlock - 1), 3);
  EXPECT_EQ(RingByte(2 * kBlock), 5);
  EXPECT_EQ(RingByte(4 * kBlock - 1), 5);
}

TEST_F(SegmentStream, OneShotsAfterALargerHeaderPlayFromTheNewRingOrNotAtAll) {
  struct Case {
    const char* what;
    std::vector<u8> file;
    bool one_shots;  // song 0 of the new header is usable
  };
  const Case cases[] = {
      {"song 0 usable", TwoSongFile(2 * kBlock), true},
      {"song 0 without beds",
       SegmentFile(2 * kBlock, kBlock0, {{{}, {{4, 2, 1}}}},
                   {{0, 0x800}, {0x100, 0x200}, {0x400, 0x300}}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(TwoSongFile());
    // A block read on its way keeps the old ring until it arrives, so the new one is
    // elsewhere.
    for (u32 frame = 0; !(env()[kSegmentState] == 2 && env()[kSegmentReadPending] == 1); ++frame) {
      ASSERT_LT(frame, 100u);
      Frame();
    }
    const u32 old_ring = Ring();
    // Command 6: the stream stops, the level's file is reopened and its song started; then
    // command 19 and frames with a one-shot due at each.
    CallCdecl<void>(sym::game::StopSegmentVoices.address);
    OpenFile(c.file);
    CallCdecl<void>(sym::game::ReopenSegmentStream.address, file_word);
    ASSERT_NE(Ring(), old_ring);
    CallCdecl<void>(sym::game::StartSegmentSong.address);
    CallCdecl<void>(sym::game::StartSegmentChannel.address);
    fakes->ClearLog();
    for (u32 frame = 0; frame < 20; ++frame) {
      env()[kSegmentAmbientWait] = 0;
      Frame();
    }
    std::set<u32> one_shot_voices;
    for (u32 i = 0; i < 4; ++i)
      one_shot_voices.insert(env().Load<u16>(kSegmentAmbientVoices + 2 * i));
    u32 one_shots = 0;
    for (const std::vector<u32>& call : fakes->Calls("SetVoiceData")) {
      EXPECT_FALSE(call[1] >= old_ring && call[1] < old_ring + 3 * kBlock) << std::hex << call[1];
      if (one_shot_voices.count(call[0]) == 0) continue;
      ++one_shots;
      EXPECT_GE(call[1], Ring());
      EXPECT_LT(call[1], Ring() + 6 * kBlock);
    }
    EXPECT_EQ(one_shots != 0, c.one_shots);
    for (const u32 block : {u32{env()[kSegmentHeader]}, Ring()})
      if (block != 0) CallCdecl<void>(sym::game::CrtFree.address, block);
    env()[kSegmentHeader] = 0;
    env()[kSegmentRing] = 0;
    env()[kSegmentSong] = -1;  // the next start selects song 0 afresh
    ASSERT_EQ(env()[kSegmentRetiredRing], 0u);
  }
}

TEST_F(SegmentStream, StopSilencesAndStopsEveryVoiceAndTheAbsoluteValueWraps) {
  Start(TwoSongFile());
  fakes->ClearLog();
  CallCdecl<void>(sym::game::StopSegmentVoices.address);
  EXPECT_EQ(env()[kSegmentStopped], 1);
  EXPECT_EQ(fakes->Calls("StopVoiceBuffer").size(), 6u);
  EXPECT_EQ(Channel(0).target(), 0);
  EXPECT_EQ(Channel(1).step(), 1000);
  fakes->ClearLog();
  Frame();
  EXPECT_TRUE(fakes->log.empty());
  for (const auto& [in, out] :
       std::vector<std::pair<s32, s32>>{{5, 5}, {-5, 5}, {0, 0}, {INT32_MIN, INT32_MIN}})
    EXPECT_EQ(CallCdecl<s32>(sym::game::AbsValue.address, in), out);
}

}  // namespace
}  // namespace qv::game::segment_stream_test
