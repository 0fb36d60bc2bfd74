// The sound page: its enter from the stored settings (a speaker mode outside 0..2 taken as
// 1), the buttons with the commands they send, back and the defaults, the fade, the exit
// steps and the options menu made on leaving, the draw with its two bars, and the volume
// post.

#include "game/options/sound_settings.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/options/image_data.h"
#include "game/options/testing/options_fixture.h"
#include "game/options/testing/page_fakes.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game::sound_settings_test {
namespace {

using testing::F;
using testing::Fake;
using Lines = std::vector<std::string>;

// Runs the sound page's enter, input, step and draw entries on a planted guest record, then checks
// the fields they leave and the calls they make. The fakes append their calls as text to one
// vector, so a comparison covers arguments and order together. A test sets the stored settings or
// the page's own fields, runs an entry through Call, Input or Step, and compares. The layout and
// fade cells planted in SetUp hold for every test, and the expected positions and alphas follow
// from them.
class SoundSettings : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    page = PlantRecord<SoundSettingsScreen>();
    for (u32 i = 0; i < 3; ++i) {
      PlantF32At(kSoundModeX + 4 * i, 0.25f * static_cast<f32>(i + 1));
      PlantByteTableAt(kSoundModeRects + 4 * i, {static_cast<u8>(i), 0, 4, 4});
      // Both arrow tables are indexed by speaker mode, the second starting 12 bytes after the
      // first. Mode 1 gives 0.2 in the first and 0.7 in the second.
      PlantF32At(kSoundArrowX + 4 * i, 0.1f * static_cast<f32>(i + 1));
      PlantF32At(kSoundArrowX + 12 + 4 * i, 0.5f + 0.1f * static_cast<f32>(i + 1));
    }
    env()[kSoundModeY] = 0.4f;
    env()[kSoundArrowY] = 0.45f;
    env()[kSoundBarX] = 0.5f;
    env()[kSoundSegmentStep] = 0.25f;
    // The offsets are x, y pairs, music first. The x is added to kSoundBarX, so the bars start at
    // 0.5 + 0.5 = 1.0 and 0.5 + 1.5 = 2.0; the y values 0.6 and 0.7 are used as they are.
    PlantF32At(kSoundBarOffsets, 0.5f);
    PlantF32At(kSoundBarOffsets + 4, 0.6f);
    PlantF32At(kSoundBarOffsets + 8, 1.5f);
    PlantF32At(kSoundBarOffsets + 12, 0.7f);
    env()[kSoundFadeLevel] = 160;
    // 255 is the value with no exit under way: confirm writes 0, back writes 1, and the page puts
    // 255 back once the defaults are applied.
    env()[kSoundExitReason] = 255;
    env()[kSoundExitStep] = 0;
    Stored(2, 5, 6);
    page_fakes_ = std::make_unique<testing::PageFakes>(page.address, calls);
    mode_ = std::make_unique<Fake<void(u32)>>(sym::game::PostAudioCommand7,
                                              [this](u32 m) { Log("mode " + std::to_string(m)); });
    post_ = std::make_unique<Fake<u32(u32, u32, u32, u32)>>(
        sym::game::PostAudioCommand.address, [this](u32 c, u32 a, u32 b, u32 d) {
          return Log("command " + std::to_string(c) + " {" + std::to_string(a) + ", " +
                     std::to_string(b) + ", " + std::to_string(d) + "}");
        });
    // Widgets are logged by their byte offset in the page, so the numbers in the expected lines
    // are the field offsets of SoundSettingsScreen, such as +2264 for the filled segment.
    value_ = std::make_unique<Fake<u32(u32, s32), Convention::kThiscall>>(
        sym::game::WidgetSetValue.address, [this](u32 w, s32 slot) {
          return Log("slot +" + std::to_string(w - page.address) + " " + std::to_string(slot));
        });
    pair_ = std::make_unique<Fake<u32(u32, f32, f32), Convention::kThiscall>>(
        sym::game::SetMemberPair.address, [this](u32 w, f32 x, f32 y) {
          return Log("at +" + std::to_string(w - page.address) + " " + F(x) + " " + F(y));
        });
    items_ = std::make_unique<Fake<void(u32, u32, u32), Convention::kThiscall>>(
        sym::game::FrontEndPlaceItems, [](u32, u32, u32) {});
  }
  // The fakes are released by hand because the members' own destruction would come only after
  // GameFixture::TearDown has run.
  void TearDown() override {
    page_fakes_.reset();
    mode_.reset();
    post_.reset();
    value_.reset();
    pair_.reset();
    items_.reset();
    GameFixture::TearDown();
  }
  // The 0 returned here is also what the faked guest functions give back to their caller.
  u32 Log(const std::string& line) {
    calls.push_back(line);
    return 0;
  }
  // P and S are two views of one guest address: P names the sound page's own fields, S the
  // front-end screen's. Assigning through either writes guest memory, so a change made by an entry
  // is seen on the next read.
  SoundSettingsScreen P() { return env()[page]; }
  FrontEndScreen S() { return env()[Guest<FrontEndScreen>{page.address}]; }
  auto Settings() { return env()[CurrentShell(env())].state().settings(); }
  void Stored(s8 mode, s8 music, s8 effects) {
    Settings()[3] = static_cast<u8>(mode);
    Settings()[4] = static_cast<u8>(music);
    Settings()[5] = static_cast<u8>(effects);
  }
  // Step 0 with ready 1 is the state in which the page takes input, so a test can skip the enter
  // and the fade.
  void Page(s8 mode, s8 music, s8 effects, s32 row) {
    P().speaker_mode() = mode;
    P().music_volume() = music;
    P().effects_volume() = effects;
    S().first() = row;
    S().step() = 0;
    S().ready() = 1;
  }
  // The log is emptied first, so it holds the calls of the latest entry alone.
  void Call(u32 entry) {
    calls.clear();
    CallThiscall<void>(entry, page.address);
  }
  // The input step's calls without the display update's placements.
  Lines Input(u32 pressed) {
    env()[CurrentShell(env())].buttons() = pressed;
    Call(sym::game::SoundSettingsInput.address);
    Lines acted;
    for (const std::string& line : calls) {
      if (line.rfind("place", 0) != 0 && line.rfind("at", 0) != 0) acted.push_back(line);
    }
    return acted;
  }
  void Step(u32 dt) {
    const Shell shell = env()[CurrentShell(env())];
    // The old time is saved before the clock moves, which makes the frame's length exactly dt.
    shell.previous_frame_time() = u32{shell.frame_time()};
    shell.frame_time() += dt;
    Call(sym::game::SoundSettingsStep.address);
  }
  u8 Alpha(Drawable w) { return w.colour()[3]; }

  Guest<SoundSettingsScreen> page;
  Lines calls;

 private:
  std::unique_ptr<Fake<void(u32)>> mode_;
  std::unique_ptr<Fake<u32(u32, u32, u32, u32)>> post_;
  std::unique_ptr<Fake<u32(u32, s32), Convention::kThiscall>> value_;
  std::unique_ptr<Fake<u32(u32, f32, f32), Convention::kThiscall>> pair_;
  std::unique_ptr<Fake<void(u32, u32, u32), Convention::kThiscall>> items_;
  std::unique_ptr<testing::PageFakes> page_fakes_;
};

TEST_F(SoundSettings, EnterTakesTheStoredValuesAndAStrayModeAsStereo) {
  // Modes 5 and -1 both become 1, which shows the two arrows; mode 0 hides the left one and mode 2
  // the right one by leaving its alpha at 0.
  for (const auto& [stored, taken] : {std::pair{0, 0}, {2, 2}, {5, 1}, {-1, 1}}) {
    SCOPED_TRACE(stored);
    Stored(static_cast<s8>(stored), 5, 6);
    Call(sym::game::SoundSettingsEnter.address);
    EXPECT_EQ(s32{P().speaker_mode()}, taken);
    EXPECT_EQ(s32{P().music_volume()}, 5);
    EXPECT_EQ(s32{P().effects_volume()}, 6);
    EXPECT_EQ(u32{S().step()}, 1u);
    EXPECT_EQ(u32{S().ready()}, 0u);
    EXPECT_EQ(Alpha(P().arrows()[0]), taken > 0 ? 160u : 0u);
    EXPECT_EQ(Alpha(P().arrows()[1]), taken < 2 ? 160u : 0u);
    EXPECT_EQ(Alpha(P().mode_picture()), 160u);
    EXPECT_EQ(u32{P().arrows()[1].mode()}, 2u);
  }
  // Mode 1 places the arrows at their x for it, from signed rectangle bytes.
  PlantByteTableAt(kSoundArrowRects, {0xFE, 1, 2, 3});
  // The loop's last case left -1 stored, so this enter again takes mode 1. The byte 0xFE must
  // arrive as -2, not 254.
  Call(sym::game::SoundSettingsEnter.address);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "place +1944 0.2 0.45 -2 1 2 3"), calls.end());
}

TEST_F(SoundSettings, InputActsOnEachButtonAndSendsEveryChange) {
  struct Case {
    const char* what;
    s8 mode, music, effects;
    s32 row;
    u32 pressed;
    Lines calls;
    s8 mode_after, music_after, effects_after;
  };
  // Command 9 carries the music flag, the level and the preview flag, so {1, 8, 0} is music at 8
  // and {0, 5, 1} is effects at 5 with a preview. At either end of a range the value stays but the
  // command is still sent. In the last case up is handled before right: row 0 wraps to row 2, so
  // right raises the effects from 4 to 5 and leaves the speaker mode alone.
  const Case cases[] = {
      {"left at effects 0 still previews", 0, 0, 0, 2, 0x4, {"command 9 {0, 0, 1}"}, 0, 0, 0},
      {"right on music", 1, 7, 3, 1, 0x8, {"command 9 {1, 8, 0}"}, 1, 8, 3},
      {"right at music 8 clamps", 1, 8, 3, 1, 0x8, {"command 9 {1, 8, 0}"}, 1, 8, 3},
      {"left on the mode", 1, 4, 4, 0, 0x4, {"mode 0"}, 0, 4, 4},
      {"right at mode 2 clamps", 2, 4, 4, 0, 0x8, {"mode 2"}, 2, 4, 4},
      {"up from row 0 wraps", 1, 4, 4, 0, 0x1, {"cue 0"}, 1, 4, 4},
      {"defaults make no sound", 1, 4, 4, 0, 0x20, {}, 1, 4, 4},
      {"up then right in one frame", 1, 4, 4, 0, 0x9, {"cue 0", "command 9 {0, 5, 1}"}, 1, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page(c.mode, c.music, c.effects, c.row);
    EXPECT_EQ(Input(c.pressed), c.calls);
    EXPECT_EQ(s32{P().speaker_mode()}, c.mode_after);
    EXPECT_EQ(s32{P().music_volume()}, c.music_after);
    EXPECT_EQ(s32{P().effects_volume()}, c.effects_after);
  }
  // With ready at 0 the same kind of presses must neither send a command nor play a cue.
  Page(1, 4, 4, 0);
  S().ready() = 0;
  EXPECT_TRUE(Input(0x8 | 0x80 | 0x10).empty()) << "input off";
}

TEST_F(SoundSettings, BackRestoresTheStoredAudioAndConfirmStoresThePage) {
  Stored(2, 5, 6);
  Page(0, 1, 2, 1);
  // The page holds 0, 1, 2, yet the stored 2, 5, 6 are sent, undoing what the page had already
  // passed to the audio layer. The cue comes last.
  EXPECT_EQ(Input(0x80), (Lines{"mode 2", "command 9 {1, 5, 0}", "command 9 {0, 6, 1}", "cue 2"}));
  EXPECT_EQ(u32{S().step()}, 6u);
  EXPECT_EQ(u32{env()[kSoundExitReason]}, 1u);
  EXPECT_EQ(u32{Settings()[4]}, 5u) << "the record is kept";

  Page(0, 1, 2, 1);
  // Confirm sends no audio command, since each change went out when it was made; it only writes
  // the record and plays its cue.
  EXPECT_EQ(Input(0x1000), Lines{"cue 1"});
  EXPECT_EQ(u32{Settings()[3]}, 0u);
  EXPECT_EQ(u32{Settings()[4]}, 1u);
  EXPECT_EQ(u32{Settings()[5]}, 2u);
  EXPECT_EQ(u32{env()[kSoundExitReason]}, 0u);
}

TEST_F(SoundSettings, DefaultsAfterSixExitStepsAreSentButNotStored) {
  Stored(2, 5, 6);
  Page(0, 1, 2, 0);
  Input(0x20);
  // An exit step counts only when the frame is longer than 30 ms. Five frames of 31 ms count, the
  // 30 ms frame below does not, and the next 31 ms frame is the sixth, on which the defaults are
  // applied.
  for (u32 i = 0; i < 5; ++i) {
    Step(31);
    EXPECT_TRUE(calls.empty()) << i;
  }
  Step(30);
  EXPECT_TRUE(calls.empty()) << "30 ms is not above the step";
  Step(31);
  EXPECT_EQ(calls, (Lines{"mode 1", "command 9 {1, 8, 0}", "command 9 {0, 8, 1}"}));
  EXPECT_EQ(s32{P().speaker_mode()}, 1);
  EXPECT_EQ(s32{P().music_volume()}, 8);
  EXPECT_EQ(s32{P().effects_volume()}, 8);
  EXPECT_EQ(u32{Settings()[3]}, 2u) << "not stored";
  EXPECT_EQ(u32{S().step()}, 0u);
  EXPECT_EQ(u32{S().ready()}, 1u);
  EXPECT_EQ(u32{env()[kSoundExitReason]}, 255u);
  EXPECT_EQ(u32{env()[kSoundExitStep]}, 0u);

  // The defaults left the page at step 0 with ready 1, so it takes this confirm without a new
  // enter. Six counted steps now lead to step 7 rather than back to the page.
  Input(0x1000);
  for (u32 i = 0; i < 6; ++i) Step(31);
  EXPECT_EQ(u32{S().step()}, 7u);
  // Making the next screen needs no elapsed time, so a frame of 0 ms is enough.
  Step(0);
  EXPECT_EQ(calls, Lines{"options menu row 2"});
  EXPECT_NE(u32{S().successor()}, 0u);
  // The successor was allocated in guest memory and nothing here takes it over, so the test frees
  // it.
  CallCdecl<void>(sym::game::CrtOperatorDelete.address, u32{S().successor()});
}

TEST_F(SoundSettings, TheFadeSkipsAnArrowTheModeDoesNotAllow) {
  Stored(0, 5, 6);
  Call(sym::game::SoundSettingsEnter.address);
  // A 21 ms frame raises the alpha by 10, from 160 to 170. The left arrow stays at 0, because at
  // mode 0 it must not fade in.
  Step(21);
  EXPECT_EQ(Alpha(P().labels()[0]), 170u);
  EXPECT_EQ(Alpha(P().arrows()[1]), 170u);
  EXPECT_EQ(Alpha(P().arrows()[0]), 0u) << "no left arrow at mode 0";
  // Nine steps in all bring the alpha to its full 255. The page then opens for input and the level
  // cell returns to 160, ready for the next enter.
  for (u32 i = 0; i < 8; ++i) Step(21);
  EXPECT_EQ(Alpha(P().empty_segment()), 255u);
  EXPECT_EQ(u32{S().step()}, 0u);
  EXPECT_EQ(u32{S().ready()}, 1u);
  EXPECT_EQ(u32{env()[kSoundFadeLevel]}, 160u);
}

TEST_F(SoundSettings, DrawShowsEachVolumeAsFilledThenEmptySegments) {
  S().state() = 1;
  for (const auto& [music, effects] : {std::pair{0, 8}, {3, 0}}) {
    Page(1, static_cast<s8>(music), static_cast<s8>(effects), 0);
    Call(sym::game::SoundSettingsDraw.address);
    // Ten calls draw the fixed parts, then each of the 2 bars makes 8 placements and 8 draws,
    // which is 32.
    ASSERT_EQ(calls.size(), 10u + 32u);
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + 10),
              (Lines{"screen +1464", "draw +1544", "draw +1624", "draw +1784", "draw +1864",
                     "draw +1704", "draw +2104", "draw +1944", "draw +2024", "panels +656"}));
    // Music fills entries 10 to 25 and effects start at 26, a placement and a draw in turn. At
    // music 3, segments 0 to 2 use the filled widget and 3 to 7 the empty one; one widget of each
    // kind is moved and drawn again.
    for (u32 i = 0; i < 8; ++i) {
      const std::string m = static_cast<s32>(i) < music ? "+2264" : "+2184";
      EXPECT_EQ(calls[10 + 2 * i],
                "at " + m + " " + F(1.0f + 0.25f * static_cast<f32>(i)) + " 0.6");
      EXPECT_EQ(calls[11 + 2 * i], "draw " + m);
      const std::string e = static_cast<s32>(i) < effects ? "+2264" : "+2184";
      EXPECT_EQ(calls[26 + 2 * i],
                "at " + e + " " + F(2.0f + 0.25f * static_cast<f32>(i)) + " 0.7");
    }
  }
  // A screen whose state is 0 draws nothing, not even its background.
  S().state() = 0;
  Call(sym::game::SoundSettingsDraw.address);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace qv::game::sound_settings_test
