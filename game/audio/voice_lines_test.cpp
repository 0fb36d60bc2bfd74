// Voice lines from an in-memory voice-line file read through the real disc reads: the
// index and the tables it places, the idle-player rule, the chance against the random
// byte and the clip chosen; the index's own offsets held inside its buffer; and the
// object flag routine.

#include "game/audio/voice_lines.h"

#include <cstring>
#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/music_player.h"
#include "game/testing/game_fixture.h"
#include "game/testing/sdk_file_fakes.h"
#include "symbols/game/audio.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game::voice_lines_test {
namespace {

using testing::Fake;
using testing::SdkFileFakes;

// Doubles as the size handed to InitVoiceLineIndex and the file offset where clip data begins, so
// clip ranges start at 4096.
constexpr u32 kIndexSize = 4096;
// The tables lie clear of the 20-byte head and of each other: from 64 to 512 there is room for 112
// four-byte groups, more than the 92 passed to InitVoiceLineIndex.
constexpr u32 kGroupOffset = 64;
constexpr u32 kClipOffset = 512;

// Copied byte for byte over a VoiceLineGroup, so field order and the packed size of 4 bytes must
// match that record.
struct Group {
  u16 first;
  u8 chance, clips;
};

// A voice-line file: the index (tables at the offsets given), then clip data.
std::vector<u8> VoiceLineFile(u32 group_offset, u32 clip_offset, const std::vector<Group>& groups,
                              u32 clip_count) {
  // Bytes that are not written stay 0xCD, so an entry read from the wrong place does not look like
  // a zeroed one.
  std::vector<u8> file(kIndexSize + 0x1000, 0xCD);
  std::memcpy(file.data() + 12, &group_offset, 4);
  std::memcpy(file.data() + 16, &clip_offset, 4);
  // Groups that would not fit wholly inside the index are left out, which keeps the copy from
  // running into the clip data.
  for (size_t i = 0; i < groups.size() && group_offset + 4 * i + 4 <= kIndexSize; ++i)
    std::memcpy(file.data() + group_offset + 4 * i, &groups[i], 4);
  for (u32 k = 0; k < clip_count; ++k) {
    // Clips are 256 bytes apart and 128 long, so start and end identify the clip: clip 3 runs from
    // 4864 to 4992.
    const s32 range[2] = {static_cast<s32>(kIndexSize + 0x100 * k),
                          static_cast<s32>(kIndexSize + 0x100 * k + 0x80)};
    std::memcpy(file.data() + clip_offset + 8 * k, range, 8);
  }
  return file;
}

// File reads go through SdkFileFakes, while the random number, player start and start request are
// faks that record what PlayVoiceLine asks for. No sound has to play for a test to see the clip
// chosen.
class PlayVoiceLine : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    sdk = std::make_unique<SdkFileFakes>(files);
    // Draws come from the front of the queue and turn to 0 once it is empty. The count rises
    // either way, so a test can prove that no draw took place.
    rand = std::make_unique<Fake<u32()>>(sym::game::CrtRand.address, [this] {
      ++rand_calls;
      const u32 r = randoms.empty() ? 0 : randoms.front();
      if (!randoms.empty()) randoms.pop_front();
      return r;
    });
    start = std::make_unique<Fake<void(u32, u32, s32, s32, u32, u32, u32)>>(
        sym::game::StartMusicPlayer.address,
        [this](u32 p, u32 f, s32 s, s32 e, u32 format, u32, u32) {
          started.push_back({p, f, s, e, format});
        });
    request = std::make_unique<Fake<void(u32)>>(sym::game::RequestMusicPlayerStart.address,
                                                [this](u32 p) { start_requests.push_back(p); });
    // An idle player is the precondition for a line to start; 0x31 is the voice that a successful
    // PlayVoiceLine is expected to return.
    Player().state() = kPlayerIdle;
    Player().voice() = 0x31;
    CallCdecl<void>(sym::game::InitVoiceLineIndex.address, static_cast<s32>(kIndexSize), 92,
                    kMusicPlayer0);
  }
  // The index is freed and the file closed while the file fakes still stand; the fakes then go
  // before the base fixture is torn down.
  void TearDown() override {
    CallCdecl<void>(sym::game::CrtFree.address, u32{env()[kVoiceLineIndex]});
    if (file_word != 0)
      CallCdecl<void>(sym::game::CloseAudioFile.address, env().Load<u32>(file_word));
    rand.reset();
    start.reset();
    request.reset();
    sdk.reset();
    GameFixture::TearDown();
  }

  MusicPlayer Player() { return env()[Guest<MusicPlayer>{kMusicPlayer0}]; }

  void Load(const std::vector<u8>& file) {
    files.Put("d:\\voices.bin", file);
    // LoadVoiceLineIndex takes the address of a variable holding the file, not the file itself, so
    // the opened file is planted in guest memory first.
    file_word = Plant<u32>(CallCdecl(sym::game::OpenAudioFile.address, PlantText("d:\\voices.bin")))
                    .address;
    CallCdecl<void>(sym::game::LoadVoiceLineIndex.address, file_word);
  }

  u32 Play(u32 group) { return CallCdecl(sym::game::PlayVoiceLine.address, group); }

  struct Started {
    u32 player, file;
    s32 start, end;
    u32 format;
  };
  std::unique_ptr<SdkFileFakes> sdk;
  u32 file_word = 0;
  std::deque<u32> randoms;
  u32 rand_calls = 0;
  std::vector<Started> started;
  std::vector<u32> start_requests;
  std::unique_ptr<Fake<u32()>> rand;
  std::unique_ptr<Fake<void(u32, u32, s32, s32, u32, u32, u32)>> start;
  std::unique_ptr<Fake<void(u32)>> request;
};

TEST_F(PlayVoiceLine, ReadsTheIndexAndStartsTheChosenClipOnTheIdlePlayer) {
  Load(VoiceLineFile(kGroupOffset, kClipOffset, {{0, 255, 1}, {2, 255, 3}}, 6));
  const u32 index = env()[kVoiceLineIndex];
  // The global keeps the address of the file variable, and the group and clip globals hold
  // absolute addresses inside the index buffer.
  EXPECT_EQ(env()[kVoiceLineFileVar], file_word);
  EXPECT_EQ(env()[kVoiceLineGroups], index + kGroupOffset);
  EXPECT_EQ(env()[kVoiceLineClips], index + kClipOffset);
  EXPECT_EQ(env()[kVoiceLineGroupCount], 92);

  // Group 1: clips 2 to 4, the clip by the second random number.
  randoms = {200, 7};
  EXPECT_EQ(Play(1), 0x31u);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].player, kMusicPlayer0);
  EXPECT_EQ(started[0].file, file_word);
  // The first draw, 200, passes a chance of 255; the second picks 7 % 3 = 1, which from first clip
  // 2 gives clip 3.
  EXPECT_EQ(started[0].start, static_cast<s32>(kIndexSize + 0x100 * (2 + 7 % 3)));
  EXPECT_EQ(started[0].end, started[0].start + 0x80);
  EXPECT_EQ(started[0].format, 0u);
  EXPECT_EQ(start_requests, std::vector<u32>{kMusicPlayer0});
}

TEST_F(PlayVoiceLine, ChanceAgainstTheRandomByte) {
  Load(VoiceLineFile(kGroupOffset, kClipOffset, {{0, 255, 1}, {0, 0, 1}, {0, 100, 1}}, 1));
  // Only the low byte of the draw counts, and equality plays: 0x100 has low byte 0 and passes
  // chance 0, while 101 fails against 100.
  struct Case {
    u32 group, random;
    bool plays;
  } cases[] = {{0, 0xFF, true},  {0, 0x7FFF, true}, {1, 0, true},   {1, 1, false},
               {1, 0x100, true}, {2, 100, true},    {2, 101, false}};
  for (const Case& c : cases) {
    started.clear();
    // The queue is replaced for each case, because a refused line leaves the second number
    // undrawn.
    randoms = {c.random, 0};
    EXPECT_EQ(Play(c.group), c.plays ? 0x31u : 255u) << c.group << " " << c.random;
    EXPECT_EQ(started.size(), c.plays ? 1u : 0u);
  }
}

// Both refusals must come before the first draw, or the random sequence would shift for whoever
// draws next.
TEST_F(PlayVoiceLine, NoClipsOrABusyPlayerDrawNoRandomNumber) {
  Load(VoiceLineFile(kGroupOffset, kClipOffset, {{0, 255, 0}, {0, 255, 1}}, 1));
  EXPECT_EQ(Play(0), 255u);
  for (const s32 state : {0, kPlayerStarting, kPlayerPriming, kPlayerPlaying, kPlayerStopping}) {
    Player().state() = state;
    EXPECT_EQ(Play(1), 255u) << state;
  }
  EXPECT_EQ(rand_calls, 0u);
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(start_requests.empty());
}

TEST_F(PlayVoiceLine, EntriesOutsideTheIndexGiveNoLine) {
  // Group table past the buffer; group 1023 is the last one inside at offset 0; a clip
  // table whose chosen entry ends past the buffer.
  Load(VoiceLineFile(kIndexSize, kClipOffset, {}, 0));
  EXPECT_EQ(Play(0), 255u);
  // Read as a signed offset this is -4096, which places the group table before the buffer.
  Load(VoiceLineFile(0xFFFFF000, kClipOffset, {}, 0));
  EXPECT_EQ(Play(0), 255u);
  // The clip table at 4088 has room for exactly one 8-byte entry: clip 0 ends at 4096 and plays,
  // clip 1 would begin there and is refused.
  Load(VoiceLineFile(kGroupOffset, kIndexSize - 8, {{0, 255, 1}, {1, 255, 1}}, 1));
  EXPECT_EQ(Play(0), 0x31u);
  EXPECT_EQ(Play(1), 255u);
  // Four times this group number wraps to 0 in 32 bits, so a check on the wrapped offset would
  // mistake it for group 0.
  EXPECT_EQ(Play(0x40000000), 255u);
  EXPECT_EQ(started.size(), 1u);
}

class ObjectFlag10 : public testing::GameFixture {};

TEST_F(ObjectFlag10, SetsOnlyBit10OfTheHandlesObject) {
  const u32 object = Allocate(Object::kSize);
  const Object o = env()[Guest<Object>{object}];
  // All bits but 0x10 are set, so a write that disturbs another bit shows up.
  o.play_flags() = 0xFFFFFFEF;
  const u32 table = Allocate(ObjectTable::kSize);
  // Only handle 7 in this very table resolves, which also checks that the routine passes its own
  // table on.
  Fake<u32(u32, u32), Convention::kThiscall> from_handle(
      sym::game::ObjectFromHandle.address,
      [&](u32 t, u32 h) { return t == table && h == 7 ? object : 0u; });
  // The value 2 shows that a nonzero argument switches the flag on, not just 1; 0xAAAA fills the
  // argument the routine does not read.
  CallThiscall<void>(sym::game::HandleSetFlag16.address, table, 7u, 0xAAAAu, 2u);
  EXPECT_EQ(o.play_flags(), 0xFFFFFFFFu);
  CallThiscall<void>(sym::game::HandleSetFlag16.address, table, 7u, 0xAAAAu, 0u);
  EXPECT_EQ(o.play_flags(), 0xFFFFFFEFu);
  // No object for the handle: nothing written.
  CallThiscall<void>(sym::game::HandleSetFlag16.address, table, 8u, 0u, 1u);
  // The call asked for the flag to be set while it was clear, so an unchanged word proves that
  // nothing was written.
  EXPECT_EQ(o.play_flags(), 0xFFFFFFEFu);
  o.play_flags() = 0;
  CallThiscall<void>(sym::game::ObjectSetFlag10.address, object, 1u);
  EXPECT_EQ(o.play_flags(), 0x10u);
}

}  // namespace
}  // namespace qv::game::voice_lines_test
