// The audio start-up and the global load with the routines of other changes faked: the
// start-up's order and the music directory it keeps; the global load's banks, players,
// voice-line index and segment stream; the level load's paths, with the level past the
// names falling back to level 1, and its reopened stream.

#include "game/audio/audio_loads.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/music_player.h"
#include "game/audio/segment_stream.h"
#include "game/audio/testing/stream_fakes.h"
#include "game/testing/fake.h"
#include "game/testing/game_fixture.h"
#include "game/testing/sdk_file_fakes.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::audio_loads_test {
namespace {

using testing::SdkFileFakes;
using testing::StreamCall;
using testing::StreamFakes;

// Plants the fixed file paths in guest memory and offers logged fakes, so a test can compare both
// the order and the arguments of the calls a load makes.
class AudioLoads : public testing::GameFixture {
 protected:
  // The base set-up runs first because the planting below writes into the guest memory it
  // prepares.
  void SetUp() override {
    GameFixture::SetUp();
    PlantTextAt(kVoiceLinePath, "d:\\voices.bin");
    PlantTextAt(kMusicPath, "d:\\music.bin");
    PlantTextAt(kSegmentPath, "d:\\global.seg");
    for (u32 bank = 0; bank < 3; ++bank)
      PlantTextAt(kGlobalBankPaths[bank], "d:\\bank" + std::to_string(bank) + ".bnk");
  }
  template <class R, class... A, class F>
  void Logged(u32 entry, const char* name, F body) {
    // Every fake made this way appends to the one shared log, which is what makes the order
    // between different routines visible.
    testing::AddLogged<Convention::kCdecl, R, A...>(logged, log, entry, name, std::move(body));
  }
  // Reads a zero-terminated string straight from guest memory and copies it, so the result
  // outlives later changes to the buffer.
  std::string Text(u32 at) { return reinterpret_cast<const char*>(mem + at); }
  // A segment file of one song: a bed in block 0 (sample 0), samples in block 1, every
  // data byte `fill`.
  static std::vector<u8> SegmentFile(u8 fill) {
    // The file is 4096 bytes of header area and two blocks of 0x800, 8192 bytes in all. The fill
    // goes in first and the tables are copied over it, so both data blocks keep the fill and
    // reveal which file was read.
    std::vector<u8> segment(4096 + 2 * 0x800, fill);
    const s32 header[] = {0x800, 1, 4096, 1, 1, 0, 0, 0};
    std::memcpy(segment.data(), header, sizeof header);
    const s32 list_b[] = {1, 1, 0};
    std::memcpy(segment.data() + 116, list_b, sizeof list_b);
    const s32 sample[] = {0, 0x400};
    std::memcpy(segment.data() + 1612, sample, sizeof sample);
    return segment;
  }
  // Undoes what the loads allocated and opened, and must run while the globals still hold those
  // values. The braced list is evaluated before the loop starts, so all four addresses are read
  // before the first block is freed.
  void FreeLoadedAudio() {
    for (const u32 block : {u32{env()[Guest<MusicPlayer>{kMusicPlayer0}].buffer()},
                            u32{env()[Guest<MusicPlayer>{kMusicPlayer1}].buffer()},
                            u32{env()[kSegmentHeader]}, u32{env()[kSegmentRing]}})
      CallCdecl<void>(sym::game::CrtFree.address, block);
    CallCdecl<void>(sym::game::CloseAudioFile.address, u32{env()[kSegmentFile]});
    CallCdecl<void>(sym::game::ReleaseReadRequest.address, kReadRequest);
  }

  std::vector<StreamCall> log;
  // Holds the fakes' owners for the length of the test. Declared after the log, it is destroyed
  // before it.
  std::vector<std::shared_ptr<void>> logged;
};

// Every routine whose order matters here is faked, so the start-up runs without real files. The
// sector's allocation, copy and release are not faked and therefore do not appear in the log.
TEST_F(AudioLoads, StartUpBuildsTheLayerInItsOrderAndKeepsTheMusicDirectory) {
  // Accepts any arguments and returns nothing, so one body serves the void fakes of different
  // signatures.
  const auto none = [](Env&, auto...) {};
  Logged<u32>(sym::game::CreateVoiceTables.address, "CreateVoiceTables", [](Env&) { return 1u; });
  Logged<void, u32, u32>(sym::game::AllocSoundBankEntries.address, "AllocSoundBankEntries", none);
  Logged<void>(sym::game::ResetSoundRequests.address, "ResetSoundRequests", none);
  Logged<u32, u32, u32>(sym::game::InitReadRequest.address, "InitReadRequest",
                        [](Env&, u32, u32) { return 1u; });
  Logged<void, s32, s32, u32>(sym::game::InitVoiceLineIndex.address, "InitVoiceLineIndex", none);
  std::vector<std::string> opened;
  Logged<u32, u32>(sym::game::OpenAudioFile.address, "OpenAudioFile", [&](Env&, u32 path) {
    opened.push_back(Text(path));
    // The count is taken after the push, so the two files get 0x701 and 0x702 and a swapped store
    // would show.
    return 0x700u + static_cast<u32>(opened.size());
  });
  u32 sector = 0;
  Logged<void, u32, u32, u32, u32>(sym::game::ReadSync.address, "ReadSync",
                                   [&](Env& g, u32, u32, u32 end, u32 buffer) {
                                     // The buffer's address is chosen at run time, so it is caught
                                     // here for the expected call list.
                                     sector = buffer;
                                     // The pattern does not repeat within 256 bytes because 7 is
                                     // odd, so a copy that starts a few bytes off fails the
                                     // comparison.
                                     for (u32 i = 0; i < end; ++i)
                                       g.Store<u8>(buffer + i, static_cast<u8>(i * 7));
                                   });
  // A nonzero state beforehand makes the later check for 0 prove that the start-up wrote it.
  for (const u32 p : {kMusicPlayer0, kMusicPlayer1}) env()[Guest<MusicPlayer>{p}].state() = 2;

  EXPECT_EQ(CallCdecl(sym::game::AudioStartUp.address), 1u);
  // Built after the call, since the sector address is known only once the read has happened.
  const std::vector<StreamCall> expected = {
      {"CreateVoiceTables", {}},
      {"AllocSoundBankEntries", {0, 13}},
      {"AllocSoundBankEntries", {1, 37}},
      {"AllocSoundBankEntries", {2, 70}},
      {"ResetSoundRequests", {}},
      {"InitReadRequest", {kReadRequest, 0x12000}},
      {"InitVoiceLineIndex", {4096, 92, kMusicPlayer0}},
      {"OpenAudioFile", {kVoiceLinePath}},
      {"OpenAudioFile", {kMusicPath}},
      {"ReadSync", {kMusicFile.address, 0, 2048, sector}},
  };
  EXPECT_EQ(log, expected);
  EXPECT_EQ(opened, (std::vector<std::string>{"d:\\voices.bin", "d:\\music.bin"}));
  EXPECT_EQ(env()[kVoiceLineFile], 0x701u);
  EXPECT_EQ(env()[kMusicFile], 0x702u);
  for (u32 i = 0; i < kMusicDirectoryBytes; ++i)
    ASSERT_EQ(env().Load<u8>(kMusicDirectory + i), static_cast<u8>(i * 7)) << i;
  for (const u32 p : {kMusicPlayer0, kMusicPlayer1})
    EXPECT_EQ(env()[Guest<MusicPlayer>{p}].state(), 0);
  EXPECT_EQ(env()[kAudioStarted], 1);
}

// Bank and index loading are faked, while the players and the segment stream run for real against
// a file held by the fixture.
TEST_F(AudioLoads, TheGlobalLoadMakesTheBanksPlayersIndexAndSegmentStream) {
  SdkFileFakes sdk(files);
  StreamFakes voices;
  files.Put("d:\\global.seg", SegmentFile(0x11));
  // The start-up does not run in this test, so the read request the loads depend on is prepared
  // directly.
  CallCdecl<u32>(sym::game::InitReadRequest.address, kReadRequest, 0x12000u);
  std::vector<std::string> banks;
  Logged<u32, u32, u32, u32>(sym::game::LoadSoundBank.address, "LoadSoundBank",
                             [&](Env&, u32, u32 bank, u32 path) {
                               banks.push_back(Text(path));
                               // Each bank gets its own result, 0x50 to 0x52, so the value
                               // returned by the load tells which bank it came from.
                               return 0x50u + bank;
                             });
  Logged<void, u32>(sym::game::LoadVoiceLineIndex.address, "LoadVoiceLineIndex", [](Env&, u32) {});

  EXPECT_EQ(CallCdecl(sym::game::LoadGlobalAudio.address), 0x52u);
  EXPECT_EQ(log, (std::vector<StreamCall>{{"LoadSoundBank", {kReadRequest, 0, kGlobalBankPaths[0]}},
                                          {"LoadSoundBank", {kReadRequest, 1, kGlobalBankPaths[1]}},
                                          {"LoadSoundBank", {kReadRequest, 2, kGlobalBankPaths[2]}},
                                          {"LoadVoiceLineIndex", {kVoiceLineFile.address}}}));
  EXPECT_EQ(banks, (std::vector<std::string>{"d:\\bank0.bnk", "d:\\bank1.bnk", "d:\\bank2.bnk"}));
  struct Made {
    u32 player;
    s32 size, number;
  };
  for (const Made& m : {Made{kMusicPlayer0, 0x20000, 0}, Made{kMusicPlayer1, 0x90000, 1}}) {
    const MusicPlayer p = env()[Guest<MusicPlayer>{m.player}];
    EXPECT_EQ(p.state(), kPlayerIdle);
    EXPECT_EQ(p.buffer_size(), m.size);
    // For player 0 this is 0x20000 / 4 = 0x8000, and for player 1 it is 0x90000 / 4 = 0x24000.
    EXPECT_EQ(p.quarter_size(), m.size / 4);
    EXPECT_EQ(p.number(), m.number);
    EXPECT_EQ(p.request(), kReadRequest);
    EXPECT_NE(p.buffer(), 0u);
  }
  // The segment file is the one file opened here, as the bank and index loaders are faked.
  EXPECT_EQ(sdk.opens().size(), 1u);
  EXPECT_EQ(env()[kSegmentFileVar], kSegmentFile.address);
  EXPECT_EQ(env()[kSegmentRequest], kReadRequest);
  EXPECT_EQ(env()[kSegmentBlockSize], 0x800);
  EXPECT_EQ(env()[kSegmentPlayingSong], 0);
  const SegmentChannel bed = env()[Guest<SegmentChannel>{kSegmentChannels}];
  // The full level passed at the end of the global load arrives as the bed channel's target.
  EXPECT_EQ(bed.target(), 0x3FFF);
  EXPECT_EQ(bed.step(), 200);
  EXPECT_EQ(env()[kSegmentStopped], 1);
  EXPECT_EQ(voices.Calls("SetVoiceData").size(), 1u);

  FreeLoadedAudio();
}

// The cases run one after another on the same stream, so each load starts from what the previous
// one left, and the first from the global load.
TEST_F(AudioLoads, TheLevelLoadReopensTheStreamAndLoadsTheLevelsBanks) {
  SdkFileFakes sdk(files);
  StreamFakes voices;
  PlantTextAt(kLevelAudioPrefix, "d:\\lv\\");
  PlantTextAt(kLevelStreamSuffix, ".str");
  PlantTextAt(kLevelBankSuffix, ".bnk");
  // Names and files exist for the first level, the last one and level 1, which the out-of-range
  // cases fall back to.
  for (const u32 level : {0u, 1u, 31u}) {
    const std::string n = std::to_string(level);
    const u32 names = kLevelAudioNames + kLevelAudioLevelBytes * level;
    PlantTextAt(names, "seg" + n);
    PlantTextAt(names + kLevelAudioNameBytes, "one" + n);
    PlantTextAt(names + 2 * kLevelAudioNameBytes, "two" + n);
    // The fill is 0x20 plus the level, giving 0x20, 0x21 and 0x3F, so a single byte of sound data
    // identifies the file it came from.
    files.Put("d:\\lv\\seg" + n + ".str", SegmentFile(static_cast<u8>(0x20 + level)));
  }
  files.Put("d:\\global.seg", SegmentFile(0x11));
  CallCdecl<u32>(sym::game::InitReadRequest.address, kReadRequest, 0x12000u);
  std::vector<std::string> banks;
  Logged<u32, u32, u32, u32>(sym::game::LoadSoundBank.address, "LoadSoundBank",
                             [&](Env&, u32, u32, u32 path) {
                               // The text is copied during the call because the load builds both
                               // bank paths in the same buffer; afterwards only the second would
                               // be left.
                               banks.push_back(Text(path));
                               return 1u;
                             });
  Logged<void, u32>(sym::game::LoadVoiceLineIndex.address, "LoadVoiceLineIndex", [](Env&, u32) {});
  CallCdecl(sym::game::LoadGlobalAudio.address);
  // Kept to show that reopening the stream goes on using the ring made by the global load.
  const u32 ring = env()[kSegmentRing];
  // The stack pointer before the call is the upper limit for any local of the called routine.
  const u32 esp = ctx.esp;

  struct Case {
    u32 level, loaded;
  };
  // Past the 32 levels, and a negative level compared unsigned, level 1's audio.
  for (const Case& c : {Case{0, 0}, Case{31, 31}, Case{32, 1}, Case{40, 1}, Case{0xFFFFFFFF, 1}}) {
    SCOPED_TRACE(c.level);
    log.clear();
    banks.clear();
    voices.ClearLog();
    // The song is already 0 from the load before, so it is set to -1 to make the later check prove
    // that this call started it.
    env()[kSegmentPlayingSong] = -1;
    const u32 before = env()[kSegmentFile];
    CallCdecl<void>(sym::game::LoadLevelAudio.address, c.level);
    const std::string n = std::to_string(c.loaded);
    EXPECT_EQ(sdk.opens().back().name, "d:\\lv\\seg" + n + ".str");
    // One handle means the previous segment file was closed; a leaked one would raise the count
    // with each case.
    EXPECT_EQ(sdk.OpenHandles(), 1u);  // the stream's file before it closed
    EXPECT_NE(u32{env()[kSegmentFile]}, before);
    // The path's address is not known ahead, so it is taken from the first call; the second entry
    // then proves that both banks were given the same buffer.
    EXPECT_EQ(log,
              (std::vector<StreamCall>{{"LoadSoundBank", {kReadRequest, 1, log[0].words[2]}},
                                       {"LoadSoundBank", {kReadRequest, 2, log[0].words[2]}}}));
    EXPECT_EQ(banks,
              (std::vector<std::string>{"d:\\lv\\one" + n + ".bnk", "d:\\lv\\two" + n + ".bnk"}));
    // The path is a local of the routine's own frame.
    EXPECT_LT(log[0].words[2], esp);
    // Together with the check above, this places the buffer within 256 bytes below the caller's
    // stack pointer.
    EXPECT_GT(log[0].words[2], esp - 256);
    // Song 0 of the level's own header started, its bed read from the level's file.
    EXPECT_EQ(env()[kSegmentPlayingSong], 0);
    EXPECT_EQ(u32{env()[kSegmentRing]}, ring);
    const auto data = voices.Calls("SetVoiceData");
    // An assertion rather than an expectation, because the next line indexes the first element.
    // The log was cleared for this case, so the one call belongs to this load.
    ASSERT_EQ(data.size(), 1u);
    // For level 32 the loaded level is 1, so the byte must be 0x21.
    EXPECT_EQ(env().Load<u8>(data[0][1]), static_cast<u8>(0x20 + c.loaded));
  }
  // Runs once after all cases, since each load has already closed the file of the one before.
  FreeLoadedAudio();
}

}  // namespace
}  // namespace qv::game::audio_loads_test
