// The music players on the real disc reads over an in-memory music file, with the voice
// operations faked: priming and streaming through the image's case table, a short piece
// played once to its end mark, a looping piece carried across its wrap, and the music
// requests, the start and the fade of the per-frame audio work.

#include "game/audio/music_player.h"

#include <cstring>
#include <memory>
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

namespace qv::game::music_player_test {
namespace {

using testing::SdkFileFakes;
using testing::StreamFakes;

// Gives quarters of 0x1000 bytes, the unit of the positions and marks expected below.
constexpr s32 kPlayerBytes = 0x4000;
constexpr s32 kQuarter = kPlayerBytes / 4;
constexpr u32 kFirstVoice = 0x40;

// The pattern repeats every 251 bytes, which does not divide a quarter, so data from the wrong
// quarter does not compare equal: 0x1000 bytes further on, the values are shifted by 80.
std::vector<u8> Numbered(u32 size) {
  std::vector<u8> bytes(size);
  for (u32 i = 0; i < size; ++i) bytes[i] = static_cast<u8>(i % 251);
  return bytes;
}

// Two players initialised on one shared read request, as RunAudioFrame expects, with one open
// file. The tests steer playback by setting the faked voice's status and position between frames.
class MusicPlayers : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    sdk = std::make_unique<SdkFileFakes>(files);
    fakes = std::make_unique<StreamFakes>();
    file = Numbered(0x10000);
    files.Put("d:\\music.bin", file);
    Env g = env();
    // States 3 and 4 prime and stream; 5 and 6 go to the exit.
    qv::testing::PlantFromLedger(
        g, {kReadRequestCaseTable, kReadRequestCases, kPlayerCaseTable, kPlayerCases});
    env()[kSegmentStopped] = 1;
    // The levels expected on the voice are this 6 times the music level, over 8.
    env()[kMusicVolume] = 6;
    CallCdecl<u32>(sym::game::InitReadRequest.address, kReadRequest, 0x12000u);
    for (const u32 p : {kMusicPlayer0, kMusicPlayer1})
      CallCdecl<void>(sym::game::InitMusicPlayer.address, p, kReadRequest, 0u, kPlayerBytes,
                      p == kMusicPlayer1 ? 1 : 0);
    // Players take the address of a word that holds the handle, not the handle itself, so the word
    // is planted first and filled once the file is open.
    file_word = Plant<u32>(0).address;
    env().Store<u32>(file_word,
                     CallCdecl(sym::game::OpenAudioFile.address, PlantText("d:\\music.bin")));
  }
  void TearDown() override {
    // InitMusicPlayer allocates a buffer for each player, so each is freed here.
    for (const u32 p : {kMusicPlayer0, kMusicPlayer1})
      CallCdecl<void>(sym::game::CrtFree.address, u32{Player(p).buffer()});
    CallCdecl<void>(sym::game::ReleaseReadRequest.address, kReadRequest);
    CallCdecl<void>(sym::game::CloseAudioFile.address, env().Load<u32>(file_word));
    fakes.reset();
    // Built on the fixture's files, so it goes before the base class tears down.
    sdk.reset();
    GameFixture::TearDown();
  }

  // The result is a view of guest memory, so a test can take it once and still see the values
  // later frames store.
  MusicPlayer Player(u32 p = kMusicPlayer1) { return env()[Guest<MusicPlayer>{p}]; }
  void Frame() { CallCdecl<void>(sym::game::RunAudioFrame.address); }
  // Frames until the player's reads are all delivered and it has nothing left to queue.
  void FramesUntilSettled(u32 frames = 40) {
    // Runs a fixed number of frames without checking for an end; the count only has to be large
    // enough for the reads in hand.
    for (u32 i = 0; i < frames; ++i) Frame();
  }
  void Request(s32 start, s32 end, u32 format, u32 loop, s32 level, u32 mode) {
    CallCdecl<void>(sym::game::RequestMusic.address, file_word, start, end, format, loop, level,
                    mode);
  }
  std::vector<u8> Buffer(u32 p, u32 offset, u32 size) {
    std::vector<u8> bytes(size);
    std::memcpy(bytes.data(), mem + Player(p).buffer() + offset, size);
    return bytes;
  }
  // The offset counts from the start of the file, not from the start of the piece.
  std::vector<u8> Piece(u32 offset, u32 size) {
    return {file.begin() + offset, file.begin() + offset + size};
  }

  std::unique_ptr<SdkFileFakes> sdk;
  std::unique_ptr<StreamFakes> fakes;
  std::vector<u8> file;
  u32 file_word = 0;
};

TEST_F(MusicPlayers, AShortPieceIsReadWholePlayedOnceAndStopsAtItsEndMark) {
  env()[kMusicAutoStart] = 1;
  // The 0x1800 bytes are fewer than the 0x3000 that priming reads, so the piece ends while priming
  // and is never streamed.
  Request(0x800, 0x800 + 0x1800, 0, 0, 0x3000, 0);
  // The players are updated before the request is looked at, so the first frame only gets as far
  // as priming.
  Frame();
  const MusicPlayer p = Player();
  EXPECT_EQ(p.state(), kPlayerPriming);
  EXPECT_EQ(env()[kMusicStartPending], 0);
  EXPECT_EQ(env()[kMusicLevel], 0x3000);
  EXPECT_EQ(fakes->Calls("AllocVoice"), (std::vector<std::vector<u32>>{{0, 0}}));
  EXPECT_EQ(fakes->Calls("SetVoiceData"),
            (std::vector<std::vector<u32>>{{kFirstVoice, p.buffer(), u32{kPlayerBytes}}}));
  EXPECT_TRUE(fakes->Calls("SetVoiceFrequency").empty());
  // The level applied at the start: the volume setting times the request level over 8.
  EXPECT_EQ(fakes->Calls("SetVoiceVolumeStereo"),
            (std::vector<std::vector<u32>>{{kFirstVoice, 6 * 0x3000 / 8, 6 * 0x3000 / 8}}));
  // A status of 0 would end the final pass at once, whatever the position.
  fakes->status[kFirstVoice] = 1;
  FramesUntilSettled();
  EXPECT_EQ(p.end_phase(), 2);
  // For a piece read whole, the mark is its length in the buffer.
  EXPECT_EQ(p.end_mark(), 0x1800);
  EXPECT_EQ(Buffer(kMusicPlayer1, 0, 0x1800), Piece(0x800, 0x1800));
  EXPECT_EQ(p.state(), kPlayerPlaying);
  // Played once: without looping.
  EXPECT_EQ(fakes->Calls("PlayVoice"), (std::vector<std::vector<u32>>{{kFirstVoice, 0}}));

  // Just short of the mark, the piece must go on; at exactly 0x1800 it must stop.
  fakes->position[kFirstVoice] = 0x17F0;
  Frame();
  EXPECT_EQ(p.state(), kPlayerPlaying);
  fakes->position[kFirstVoice] = 0x1800;
  Frame();
  EXPECT_EQ(p.state(), kPlayerStopping);
  EXPECT_EQ(fakes->Calls("StopVoiceBuffer"), (std::vector<std::vector<u32>>{{kFirstVoice}}));
  // The stop and the release fall in separate frames.
  Frame();
  EXPECT_EQ(p.state(), kPlayerIdle);
  EXPECT_EQ(fakes->Calls("StopAndReleaseVoice"), (std::vector<std::vector<u32>>{{kFirstVoice}}));
}

// The piece is 0x2D23 bytes long, shorter than the 0x3000 primed, so it wraps for the first time
// while priming: 0x2D23 bytes are read, then 0x2DD more from its start. Later wraps fall inside
// streamed quarters.
TEST_F(MusicPlayers, ALoopingPieceRunsOnAcrossItsWrapQuarterByQuarter) {
  // 11 quarters' worth of bytes less a bit: no read size divides it.
  const u32 start = 0x1000, length = 0x2C00 + 0x123;
  env()[kMusicAutoStart] = 1;
  Request(start, start + length, 1, 1, 0x3FFF, 0);
  Frame();
  EXPECT_EQ(fakes->Calls("AllocVoice"), (std::vector<std::vector<u32>>{{2, 0}}));
  EXPECT_EQ(fakes->Calls("SetVoiceFrequency"),
            (std::vector<std::vector<u32>>{{kFirstVoice, 44100}}));
  fakes->status[kFirstVoice] = 1;
  FramesUntilSettled();
  const MusicPlayer p = Player();
  ASSERT_EQ(p.state(), kPlayerPlaying);
  // The 1 asks for looping, since the end phase is not the final pass.
  EXPECT_EQ(fakes->Calls("PlayVoice"), (std::vector<std::vector<u32>>{{kFirstVoice, 1}}));
  // The stream of the piece's bytes, over and over.
  std::vector<u8> stream;
  // The last step checks the ninth stretch, so twelve quarters of expected bytes are enough.
  while (stream.size() < 12 * kQuarter) {
    const auto more = Piece(start, length);
    stream.insert(stream.end(), more.begin(), more.end());
  }
  // Priming filled three quarters.
  EXPECT_EQ(Buffer(kMusicPlayer1, 0, 3 * kQuarter),
            std::vector<u8>(stream.begin(), stream.begin() + 3 * kQuarter));
  EXPECT_EQ(p.filled_quarters(), 3);
  // The cursor moving into quarters 1, 2, 3, 0, ... frees each quarter it leaves; the
  // quarter being written takes the next stretch of the stream.
  for (u32 q = 1; q <= 6; ++q) {
    // Sixteen bytes in is past the quarter's start and well short of the margin at its end, so the
    // move counts.
    fakes->position[kFirstVoice] = (q % 4) * kQuarter + 0x10;
    FramesUntilSettled(20);
    // Moving into quarter 1 gets quarter 3 filled with the fourth stretch; moving into quarter 2
    // gets quarter 0 filled with the fifth, and so on round the buffer.
    const u32 refilled = (q + 2) % 4;
    const auto from = stream.begin() + (q + 2) * kQuarter;
    EXPECT_EQ(Buffer(kMusicPlayer1, refilled * kQuarter, kQuarter),
              std::vector<u8>(from, from + kQuarter))
        << q;
    EXPECT_EQ(p.playing_quarter(), static_cast<s32>(q % 4));
    // One quarter was freed and one refilled, so the count is back at three.
    EXPECT_EQ(p.filled_quarters(), 3);
  }
  EXPECT_EQ(p.state(), kPlayerPlaying);
  // A loop wraps the read offset before any end phase can be set, so the piece has no end of its
  // own.
  EXPECT_EQ(p.end_phase(), 0);
}

// The piece is 0x5200 bytes: three quarters are primed, two more are streamed whole and 0x200
// bytes are left for the last. Both meanings of the end mark are checked, first the quarter's
// index and then the byte position.
TEST_F(MusicPlayers, ALongPieceEndsAfterItsLastQuarterPlays) {
  const u32 start = 0, length = 5 * kQuarter + 0x200;
  env()[kMusicAutoStart] = 1;
  Request(start, start + length, 0, 0, 0x3FFF, 0);
  fakes->status[kFirstVoice] = 1;
  FramesUntilSettled();
  const MusicPlayer p = Player();
  ASSERT_EQ(p.state(), kPlayerPlaying);
  // Quarters 3 and 0 take the fourth and fifth stretches; quarter 1 the rest of the piece,
  // zeros after it, and the end is marked there.
  for (const u32 q : {1u, 2u, 3u}) {
    fakes->position[kFirstVoice] = q * kQuarter + 0x10;
    FramesUntilSettled(20);
  }
  // The last read is queued, but its quarter is not playing yet, so the mark is still an index.
  EXPECT_EQ(p.end_phase(), 1);
  EXPECT_EQ(p.end_mark(), 1);
  std::vector<u8> tail = Piece(5 * kQuarter, 0x200);
  // The 0x200 bytes left of the piece are followed by 0xE00 zeros.
  tail.resize(kQuarter, 0);
  EXPECT_EQ(Buffer(kMusicPlayer1, kQuarter, kQuarter), tail);
  EXPECT_TRUE(fakes->Calls("PlayVoiceOnce").empty());
  // Entering quarter 0 changes no phase. In quarter 1, the marked one, quarter 2 was freed earlier
  // and never refilled, which begins the final pass.
  for (const u32 q : {0u, 1u}) {
    fakes->position[kFirstVoice] = q * kQuarter + 0x10;
    FramesUntilSettled(3);
  }
  // The last quarter playing and none after it: the buffer plays on once to its end.
  EXPECT_EQ(p.end_phase(), 2);
  // The mark is now the position 0x2000 - 8 = 0x1FF8.
  EXPECT_EQ(p.end_mark(), 2 * kQuarter - 8);
  EXPECT_EQ(fakes->Calls("PlayVoiceOnce"), (std::vector<std::vector<u32>>{{kFirstVoice}}));
  fakes->position[kFirstVoice] = 2 * kQuarter - 8;
  Frame();
  EXPECT_EQ(p.state(), kPlayerStopping);
  Frame();
  EXPECT_EQ(p.state(), kPlayerIdle);
}

TEST_F(MusicPlayers, StopOnAnIdlePlayerDoesNothing) {
  CallCdecl<void>(sym::game::StopMusicPlayer.address, kMusicPlayer1);
  EXPECT_EQ(Player().state(), kPlayerIdle);
  // An empty log also shows that initialising the players calls no voice operation.
  EXPECT_TRUE(fakes->log.empty());
}

// State and voice are set by hand and no frame runs, so the checks see only what RequestMusic
// itself does.
TEST_F(MusicPlayers, RequestsWhilePlayerOneIsBusyFollowTheirMode) {
  Player().state() = kPlayerPlaying;
  Player().voice() = 0x33;
  Request(0, 0x100, 1, 0, 100, 0);
  EXPECT_EQ(env()[kMusicStartPending], 0);
  // A dropped request leaves the stored words untouched, the level included.
  EXPECT_EQ(env()[kMusicRequestLevel], 0);

  Request(0, 0x100, 1, 0, 100, 3);
  EXPECT_EQ(env()[kMusicFadeOut], 1);
  // The fade mode only raises the flag; lowering the level is the work of later frames.
  EXPECT_EQ(Player().state(), kPlayerPlaying);
  Request(0x200, 0x400, 0, 1, 200, 3);  // replaces the waiting one
  EXPECT_EQ(env()[kMusicStartPending], 1);
  EXPECT_EQ(env()[kMusicRequestStart], 0x200);
  EXPECT_EQ(env()[kMusicRequestEnd], 0x400);
  EXPECT_EQ(env()[kMusicRequestFormat], 0u);
  EXPECT_EQ(env()[kMusicRequestLoop], 1u);
  EXPECT_EQ(env()[kMusicRequestLevel], 200);
  EXPECT_EQ(env()[kMusicRequestFile], file_word);
  EXPECT_TRUE(fakes->Calls("StopVoiceBuffer").empty());

  Request(0, 0x100, 1, 0, 300, 1);
  // Mode 1 stops the player within the call, while the new request stays stored for a later frame.
  EXPECT_EQ(Player().state(), kPlayerStopping);
  EXPECT_EQ(fakes->Calls("StopVoiceBuffer"), (std::vector<std::vector<u32>>{{0x33}}));
  EXPECT_EQ(env()[kMusicRequestLevel], 300);
}

// 8191 is 90 times 91 plus 1, so the level is still above zero after 90 steps and falls below it
// on the next.
TEST_F(MusicPlayers, AFadeOf8191By91StopsPlayerOneOnThe91stFrame) {
  const MusicPlayer p = Player();
  p.state() = kPlayerPlaying;
  p.voice() = 0x33;
  p.last_queued() = 1;  // nothing more to read
  env()[kMusicLevel] = 8191;
  env()[kMusicFadeStep] = 91;
  env()[kMusicFadeOut] = 1;
  for (u32 frame = 1; frame <= 90; ++frame) {
    Frame();
    ASSERT_EQ(p.state(), kPlayerPlaying) << frame;
  }
  EXPECT_EQ(env()[kMusicLevel], 1);
  // A level of 1 already rounds down to silence, 6 * 1 / 8 being 0, yet the player goes on until
  // the level itself is used up.
  EXPECT_EQ(fakes->Calls("SetVoiceVolumeStereo").back(), (std::vector<u32>{0x33, 0, 0}));
  Frame();
  EXPECT_EQ(p.state(), kPlayerStopping);
  EXPECT_EQ(env()[kMusicFadeOut], 0);
  // The stopping frame sets no volume, so there is one call for each of the 90 frames before it.
  EXPECT_EQ(fakes->Calls("SetVoiceVolumeStereo").size(), 90u);
}

TEST_F(MusicPlayers, APausedFrameOnlyDoesTheLibraryWorkAndTheSweep) {
  env()[kAudioPaused] = 1;
  env()[kMusicAutoStart] = 1;
  Request(0, 0x100, 0, 0, 100, 0);
  Frame();
  // Comparing the whole log shows that nothing past the pause check reached a voice operation.
  EXPECT_EQ(fakes->log, (std::vector<testing::StreamCall>{{"DirectSoundDoWork", {}},
                                                          {"SweepFinishedVoices", {}}}));
  EXPECT_EQ(Player().state(), kPlayerIdle);
  EXPECT_EQ(env()[kMusicStartPending], 1);
}

// The end at 0x400 lies before the start at 0x800, so the length is clamped to 0. The read is
// still queued, which counts as reaching the end while priming and gives an end mark of 0. Player
// 0 is started directly because RequestMusic serves player 1 only.
TEST_F(MusicPlayers, AClipEndingBeforeItsStartReadsNothing) {
  CallCdecl<void>(sym::game::StartMusicPlayer.address, kMusicPlayer0, file_word, 0x800, 0x400, 0u,
                  0u, 0u);
  CallCdecl<void>(sym::game::RequestMusicPlayerStart.address, kMusicPlayer0);
  FramesUntilSettled(10);
  const MusicPlayer p = Player(kMusicPlayer0);
  EXPECT_EQ(p.end_phase(), 2);
  EXPECT_EQ(p.end_mark(), 0);
  // A length of 0 leaves the read offset at the start.
  EXPECT_EQ(p.read_offset(), 0x800);
  // Unclamped, the length of -0x400 would be 0xFFFFFC00 as an unsigned number, far above this
  // bound.
  for (const auto& r : sdk->reads()) EXPECT_LE(r.length, 2048u);
}

}  // namespace
}  // namespace qv::game::music_player_test
