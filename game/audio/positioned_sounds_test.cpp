// The listener and the game's own 3-D placement, read back as the bin volumes of the real
// DirectSound replacements, and the starts, moves and stops of positioned sounds.

#include "game/audio/positioned_sounds.h"

#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/bank_entry.h"
#include "game/audio/image_data.h"
#include "game/audio/sound_set.h"
#include "game/audio/testing/voice_fixture.h"
#include "symbols/game/audio.h"

namespace qv::game::positioned_sounds_test {
namespace {

using testing::Fake;
using testing::VoiceFixture;

constexpr u16 kLevel = 0x3000;

class PositionedSounds : public VoiceFixture {
 protected:
  void SetUp() override {
    VoiceFixture::SetUp();
    MakeTables(2, 0, 0);
    PlantPanLaw();
    Listen(0, 0, 0, 0);
    CallCdecl<void>(sym::game::SetEffectLevel.address, 0x10000u | kLevel);
  }

  void Listen(s32 x, s32 y, s32 z, s32 heading) {
    CallCdecl<void>(sym::game::SetListener.address, x, y, z, heading);
  }
  // A heading that the planted scale turns into a quarter turn: sine 1.
  void FaceAQuarterTurn() {
    env()[kHeadingScale] = std::numbers::pi / 2;
    Listen(0, 0, 0, 1);
  }
  u32 Place(u32 voice, s32 x, s32 y, s32 z, u32 range) {
    const u32 position =
        PlantWords({static_cast<u32>(x), static_cast<u32>(y), static_cast<u32>(z)});
    return CallCdecl(sym::game::PlaceVoice3D.address, voice, position, range);
  }
  s32 Mb(u32 level) { return CallCdecl<s32>(sym::game::VolumeToMb.address, level); }
  // The voice's front left, front right, back left and back right bin volumes.
  std::vector<s32> Bins(u32 index) {
    const dsound::Voice& v = BufferVoice(0, index);
    return {v.bin_volume[0], v.bin_volume[1], v.bin_volume[4], v.bin_volume[5]};
  }
  std::vector<s32> Levels(u32 fl, u32 fr, u32 bl, u32 br) {
    return {Mb(fl), Mb(fr), Mb(bl), Mb(br)};
  }
};

TEST_F(PositionedSounds, PlaceVoice3DRollsOffInsideTheRange) {
  EXPECT_EQ(env()[kEffectLevel], kLevel);
  struct Case {
    s32 x, y, z;
    u32 range;
    u32 placed;
    u32 level;
  };
  const Case cases[] = {
      {300, 0, 400, 1000, 1, 500 * kLevel / 750},
      {600, 0, 800, 1000, 0, 0},  // exactly at the range
      {0, 0, 0, 1000, 1, kLevel},
      {3, 0, 0, 4, 1, kLevel / 3},
      {0, 249, 0, 1000, 1, kLevel},  // inside the quarter
      {0, 0, -250, 1000, 1, 750 * kLevel / 750},
      {100000, 0, 0, 60000, 0, 0},  // the square past 32 bits
      {-2000000000, 0, 0, 1000, 0, 0},
      {1, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x + c.y + c.z);
    EXPECT_EQ(Place(Handle(0, 1), c.x, c.y, c.z, c.range), c.placed);
    EXPECT_EQ(Bins(1), Levels(c.level, c.level, c.level, c.level));
  }
  // The listener moved, the same source: in range again.
  Listen(100000, 5, 0, 0);
  EXPECT_EQ(Place(Handle(0, 1), 100000, 5, 3, 4), 1u);
  EXPECT_EQ(Bins(1), Levels(kLevel / 3, kLevel / 3, kLevel / 3, kLevel / 3));
}

TEST_F(PositionedSounds, PlaceVoice3DPansWithOneSine) {
  ForEachPrecision([&] {
    FaceAQuarterTurn();
    // 500 of 1000: level 8192; a = 0.3 to the right, b = 0.4 to the front.
    EXPECT_EQ(Place(Handle(0, 0), 300, 0, 400, 1000), 1u);
    EXPECT_EQ(Bins(0), Levels(3440, 4915, 5734, 8192));
    // To the left and the back.
    EXPECT_EQ(Place(Handle(0, 0), -300, 0, -400, 1000), 1u);
    EXPECT_EQ(Bins(0), Levels(8192, 5734, 4915, 3440));
    // A pan centre of its own, above both: the right side and the back take a + 1, b + 1.
    env()[kPanCentre] = 0.5;
    EXPECT_EQ(Place(Handle(0, 0), 300, 0, 400, 1000), 1u);
    EXPECT_EQ(Bins(0), Levels(8192, 10649, 11468, 14908));
    env()[kPanCentre] = 0.0;
  });
}

TEST_F(PositionedSounds, IsNearerToListener) {
  Listen(10, 999, -10, 0);
  struct Case {
    s32 ax, az, bx, bz;
    u32 nearer;
  };
  const Case cases[] = {
      {10, -10, 20, -10, 1},       {20, -10, 10, -10, 0},
      {13, -6, 10, -5, 0},          // 5 against 5: not nearer
      {60010, -10, 50010, -10, 0},  // squares past 32 bits
      {50010, -10, 60010, -10, 1}, {2147483647, 0, -2147483647, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallCdecl(sym::game::IsNearerToListener.address, c.ax, c.az, c.bx, c.bz), c.nearer)
        << c.ax << " " << c.bx;
  }
}

TEST_F(PositionedSounds, StartPositionedSound) {
  const u32 id = PlantEntry(0, 13, 4, PlantConstantSamples(100, 64), 128, 0);
  env().Store<u16>(kVoiceCursors, 0);
  const u32 voice = CallCdecl(sym::game::StartPositionedSound.address, id, 300, 0, 400, 1000u);
  ASSERT_EQ(voice, Handle(0, 1));
  EXPECT_EQ(Slot(0, 1).flags(), kSlotReserved);
  EXPECT_EQ(Slot(0, 1).effect_send(), 1);
  const dsound::Voice& v = BufferVoice(0, 1);
  EXPECT_EQ(v.playing, 1);
  EXPECT_EQ(v.looping, 1);
  const s32 placed = Mb(500 * kLevel / 750);
  EXPECT_EQ(Bins(1), (std::vector<s32>{placed, placed, placed, placed}));
  EXPECT_EQ(v.bin_volume[10], placed);  // the effect send

  // Moved out of range: silenced, still its voice.
  EXPECT_EQ(CallCdecl(sym::game::MovePositionedSound.address, voice, 5000, 0, 0, 1000u), voice);
  EXPECT_EQ(Bins(1), Levels(0, 0, 0, 0));
  EXPECT_EQ(CallCdecl(sym::game::StopVoice.address, voice), 0xFFFFFFFFu);
  EXPECT_EQ(Slot(0, 1).flags(), kSlotReserved | kSlotStopRequested | kSlotReleaseRequested);
  EXPECT_EQ(v.playing, 0);
}

TEST_F(PositionedSounds, StartPositionedSoundWithoutASound) {
  env().Store<u16>(kVoiceCursors, 0);
  PlantEntry(0, 13, 4, PlantConstantSamples(100, 64), 128, 0);
  EXPECT_EQ(CallCdecl(sym::game::StartPositionedSound.address, 5u, 0, 0, 0, 1000u), 0xFFFFFFFFu);
  EXPECT_EQ(Slot(0, 1).flags(), kSlotReserved | kSlotStopRequested | kSlotReleaseRequested);
  // No voice free.
  Slot(0, 0).flags() = kSlotReserved;
  Slot(0, 1).flags() = kSlotReserved;
  EXPECT_EQ(CallCdecl(sym::game::StartPositionedSound.address, 4u, 0, 0, 0, 1000u), 0xFFFFFFFFu);
}

TEST_F(PositionedSounds, HandleNoVoiceMakesNoCall) {
  Fake<void(u32, u32, u32, u32, u32)> levels(sym::game::SetVoiceVolume4.address,
                                             [](u32, u32, u32, u32, u32) {});
  EXPECT_EQ(CallCdecl(sym::game::MovePositionedSound.address, kNoVoice, 0, 0, 0, 1000u),
            0xFFFFFFFFu);
  EXPECT_EQ(CallCdecl(sym::game::StopVoice.address, kNoVoice), 0xFFFFFFFFu);
  EXPECT_TRUE(levels.calls().empty());
  EXPECT_EQ(CallCdecl(sym::game::MovePositionedSound.address, Handle(0, 0), 1, 2, 3, 1000u),
            Handle(0, 0));
  ASSERT_EQ(levels.calls().size(), 1u);
}

TEST_F(PositionedSounds, PlayVoiceLineAt) {
  u32 line_voice = Handle(0, 0);
  Fake<u32(u32)> line(sym::game::PlayVoiceLine.address, [&](u32) { return line_voice; });
  // Placed: the bins from the position, the effect send on.
  EXPECT_EQ(CallCdecl(sym::game::PlayVoiceLineAt.address, 7u, 300, 0, 400, 1000u, 0u), 1u);
  EXPECT_EQ(std::get<0>(line.calls().at(0).args), 7u);
  const s32 placed = Mb(500 * kLevel / 750);
  EXPECT_EQ(Bins(0), (std::vector<s32>{placed, placed, placed, placed}));
  EXPECT_EQ(Slot(0, 0).effect_send(), 1);
  // Flat: the centre at the effect level, the sides at half of it.
  line_voice = Handle(0, 1);
  EXPECT_EQ(CallCdecl(sym::game::PlayVoiceLineAt.address, 8u, 300, 0, 400, 1000u, 1u), 1u);
  const dsound::Voice& v = BufferVoice(0, 1);
  EXPECT_EQ(v.bin_volume[2], Mb(kLevel));
  EXPECT_EQ(v.bin_volume[0], Mb(kLevel / 2));
  EXPECT_EQ(Slot(0, 1).effect_send(), 1);
  line_voice = kNoVoice;
  EXPECT_EQ(CallCdecl(sym::game::PlayVoiceLineAt.address, 9u, 0, 0, 0, 1000u, 0u), 0u);
}

TEST_F(PositionedSounds, StopSoundHandle) {
  Fake<void(u32, u32)> cue(sym::game::PlaySoundCue.address, [](u32, u32) {});
  std::vector<std::vector<u32>> posted;
  Fake<u32(u32, u32, u32, u32, u32, u32, u32)> post(
      sym::game::PostAudioCommand6.address, [&](u32 c, u32 a, u32 b, u32 d, u32 e, u32 f, u32 h) {
        posted.push_back({c, a, b, d, e, f, h});
        return 0u;
      });
  const u32 record = Allocate(SoundSet::kSize);
  const SoundSet s = env()[Guest<SoundSet>{record}];
  const auto stop = [&](s32 voice, s32 stop_cue, u32 flag) {
    s.voice() = voice;
    s.stop_cue() = stop_cue;
    s.range() = 60;
    s.byte32() = 1;
    s.has_sound() = 1;
    return CallCdecl(sym::game::StopSoundHandle.address, record, flag);
  };
  // No sound: only the byte cleared.
  EXPECT_EQ(stop(-1, 0x2000033, 1), 0xFFFFFFFFu);
  EXPECT_EQ(s.byte32(), 0);
  EXPECT_EQ(s.has_sound(), 1);
  EXPECT_TRUE(cue.calls().empty());
  EXPECT_TRUE(posted.empty());
  // Without the flag: no cue.
  EXPECT_EQ(stop(0x41, 0x2000033, 0), 0xFFFFFFFFu);
  EXPECT_TRUE(cue.calls().empty());
  EXPECT_EQ(posted, (std::vector<std::vector<u32>>{{26, 0x41, 0xFFFFFFFF, 0, 0, 0, 60}}));
  EXPECT_EQ(s.byte32(), 0);
  // With the flag but no stop cue: none.
  stop(0x41, -1, 1);
  EXPECT_TRUE(cue.calls().empty());
  // With both: the cue first.
  stop(0x45, 0x2000033, 1);
  ASSERT_EQ(cue.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(cue.calls()[0].args), 0x2000033u);
  EXPECT_EQ(posted.size(), 3u);
  EXPECT_EQ(s.voice(), 0x45);  // the caller stores the result
}

}  // namespace
}  // namespace qv::game::positioned_sounds_test
