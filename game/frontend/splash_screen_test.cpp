// The splash screen: its construction, each variant's start, frames and drawing (the fades,
// the requests, the groups brought in once, buttons ignored), the pictures' release, the
// progress record's reset, and the start-up run from the controller to the main menu.

#include "game/frontend/splash_screen.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/frontend/image_data.h"
#include "game/frontend/progress_reset.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/shell/shell.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game::splash_screen_test {
namespace {

using testing::Fake;
using C = FrontEndController;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// Puts the splash screen's real methods between fakes that log the calls they make, and keeps the
// controller real enough to post and read back requests. Frame sets the clock, Start, Update and
// Draw call a method at its guest address, and TakeLog() gives the lines since it was last called.
class SplashTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    splash = Allocate(SplashScreen::kSize);
    // The fixture fakes the constructors of every screen; this one is the real one.
    Add<u32(u32)>(sym::game::ConstructSplashScreen.address, [this](Env& g, u32 self) {
      // When the controller creates the screen, its address replaces the one allocated above, so
      // S() and Name() follow the object that is really in use.
      log.push_back("Construct:9");
      splash = self;
      return ConstructSplashScreen(g, Guest<SplashScreen>{self});
    });
    Add<u32(u32, s32)>(sym::game::WidgetSetValue.address, [this](Env&, u32 self, s32 v) {
      log.push_back("Value:" + Name(self) + "," + std::to_string(v));
      return self;
    });
    Add<void(u32, f32, f32, f32, f32, f32, f32)>(
        sym::game::WidgetPlaceSprite.address,
        [this](Env&, u32 self, f32 x, f32 y, f32 u, f32 v, f32 w, f32 h) {
          log.push_back("Place:" + Name(self) + "," + F(x) + "," + F(y) + "," + F(u) + "," + F(v) +
                        "," + F(w) + "," + F(h));
        });
    Add<u32(u32)>(sym::game::WidgetDraw.address, [this](Env&, u32 self) {
      log.push_back("Draw:" + Name(self));
      return 0u;
    });
    // Logs the rectangle's four floats and the first corner's four colour bytes, so a white
    // full-screen fill reads Fill:0,0,1,1,255,255,255,255.
    Add<void(u32, u32, f32), kPlain>(
        sym::game::DrawWidgetGraphics.address, [this](Env& g, u32 rect, u32 colours, f32) {
          std::string line = "Fill:" + F(g.Load<f32>(rect)) + "," + F(g.Load<f32>(rect + 4)) + "," +
                             F(g.Load<f32>(rect + 8)) + "," + F(g.Load<f32>(rect + 12));
          for (u32 k = 0; k < 4; ++k) line += "," + std::to_string(g.Load<u8>(colours + k));
          log.push_back(line);
        });
    // The set is printed as a signed byte, so 0xFF appears as Set:-1.
    Add<void(u8), kPlain>(sym::game::LoadFonts.address, [this](Env&, u8 set) {
      log.push_back("Set:" + std::to_string(s8(set)));
    });
    Add<void(), kPlain>(sym::game::PrepareSharedWidgets.address,
                        [this](Env&) { log.push_back("Shared"); });
    Add<void(s32, s32), kPlain>(
        sym::game::ScreenFadeStartMode1.address,
        [this](Env&, s32 duration, s32) { log.push_back("FadeOut:" + std::to_string(duration)); });
    Add<u32(s32), kPlain>(sym::game::TexSlotRelease.address, [this](Env&, s32 slot) {
      log.push_back("SlotRelease:" + std::to_string(slot));
      return 1u;
    });
    // Reads the state word straight from the record, so a test turns drawing on or off by writing
    // state().
    Add<u32(u32), kThis>(sym::game::ScreenGetState.address,
                         [](Env& g, u32 self) { return g.Load<u32>(self + 652); });
  }
  template <class Signature, Convention Conv = kThis, class Body>
  void Add(u32 entry, Body body) {
    fakes.push_back(std::make_shared<Fake<Signature, Conv>>(entry, body));
  }
  static std::string F(f32 v) { return testing::DrawnNumber(v); }
  std::string Name(u32 at) {
    for (u32 i = 0; i < SplashScreen::kPictures; ++i) {
      if (at == S().pictures()[i].Address()) return "P" + std::to_string(i + 1);
    }
    return "?";
  }
  SplashScreen S() { return env()[Guest<SplashScreen>{splash}]; }
  // A frame of `ms` milliseconds.
  void Frame(u32 ms) {
    // The frame's length is the difference of the two clock values, so with the earlier one fixed
    // at 1000, a call with 16 gives 1000 and 1016. The values stay until the next call, and a
    // second Update() adds the same time again.
    const Shell shell = env()[CurrentShell(env())];
    shell.previous_frame_time() = 1000;
    shell.frame_time() = 1000 + ms;
  }
  void Start(u8 variant) {
    CallThiscall<void>(sym::game::StartSplashScreen.address, splash, variant);
  }
  void Update() { CallThiscall<void>(sym::game::UpdateSplashScreen.address, splash); }
  void Draw() { CallThiscall<void>(sym::game::DrawSplashScreen.address, splash); }

  u32 splash = 0;
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(SplashTest, ConstructSplashScreenBuildsTheBaseThenThreePictures) {
  // Fills the record with 0xCD so that a byte the constructor leaves alone can be recognised
  // afterwards.
  for (u32 i = 0; i < SplashScreen::kSize; ++i) env().Store<u8>(splash + i, 0xCD);
  std::vector<u32> seen;
  Add<u32(u32, u32, u32)>(sym::game::OpenQuitMenu.address, [&](Env& g, u32 self, u32 a, u32 b) {
    seen.insert(seen.end(), {self, a, b});
    // Writes the base's vtable as a base constructor would. If the splash vtable were stored
    // before this call, it would be overwritten and the check below would fail.
    g.Store<u32>(self, kScreenBaseVtable);
    return self;
  });
  Add<u32(u32)>(sym::game::InitSpriteDefaults.address, [&](Env& g, u32 self) {
    // Records each picture's offset with the vtable at that moment. The offsets 656, 736 and 816
    // are 80 bytes apart, and the splash vtable is already in place at the first.
    seen.insert(seen.end(), {self - splash, g.Load<u32>(splash)});
    return self;
  });
  EXPECT_EQ(CallThiscall(sym::game::ConstructSplashScreen.address, splash), splash);
  EXPECT_EQ(seen, (std::vector<u32>{splash, 0, 0, 656, kSplashScreenVtable, 736,
                                    kSplashScreenVtable, 816, kSplashScreenVtable}));
  // The third picture ends at 816 + 80 = 896, so this last word of the 900-byte record must still
  // hold the filling.
  EXPECT_EQ(env().Load<u32>(splash + 896), 0xCDCDCDCDu);
}

TEST_F(SplashTest, StartSplashScreenShowsTheVariantsPictureAndFadesIn) {
  // The rows include two values without a picture, 0 and 0xFF. The second is stored with its sign,
  // as -1, and still gets the 500 ms fade in.
  for (const auto& [variant, expected] :
       {std::pair{u8{0}, "FadeIn:500,0"},
        {u8{1}, "Value:P1,16 FadeIn:1000,0"},
        {u8{2}, "Value:P2,17 FadeIn:500,0"},
        {u8{3}, "Value:P3,18 Place:P3,0.1,0.38,0,0,32,8 FadeIn:500,0"},
        {u8{0xFF}, "FadeIn:500,0"}}) {
    SCOPED_TRACE(variant);
    Start(variant);
    EXPECT_EQ(TakeLog(), expected);
    EXPECT_EQ(s32{S().base().first()}, s32{s8(variant)});
  }
}

// Each variant's frames: the picture stays until 4000 ms whatever the pad holds, then the
// fade out, the clock back to 0 and the request for the next.
TEST_F(SplashTest, UpdateSplashScreenLeavesEachVariantAfterFourSeconds) {
  struct Case {
    u8 variant;
    const char* before;  // the frame that ends at 3999 ms
    const char* leaving;
  };
  const Case cases[] = {
      {0, "Set:-1", "Set:-1 FadeOut:500 Request:9,1,9,1"},
      {1, "Set:-1 GroupLoad:0,0 Shared GroupLoad:31,0", "Set:-1 FadeOut:600 Request:9,1,9,2"},
      {2, "", "FadeOut:500 Request:9,1,9,3"},
      {3, "", "FadeOut:500 Request:9,1,1,-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    // The cases share one guest memory; without this a flag left at 1 would keep variant 1 from
    // logging its group loads.
    env()[kSplashGroupsPrepared] = 0;
    S().base().first() = c.variant;
    S().base().elapsed() = 0;
    // Fourteen button bits are set for the whole case. The picture must neither leave early for
    // them nor clear them, which the last check of the loop confirms.
    SetEdges(0x3FFF);
    // A single frame of 3999 ms stops just short of the limit. For variant 1 it is well past 1000
    // ms, so the groups load in this frame.
    Frame(3999);
    Update();
    // The request words are read back from the controller.
    EXPECT_EQ(TakeLog(), c.before);
    EXPECT_EQ(u32{Controller().request_pending()}, 0u);
    EXPECT_EQ(u32{S().base().elapsed()}, 3999u);
    // One more millisecond makes exactly 4000, which is enough to leave.
    Frame(1);
    Update();
    const C r = Controller();
    std::string seen = TakeLog();
    // The request is read from the controller's fields and added to the log text in the same form.
    // The bytes are taken as signed, so the main menu's missing parameter shows as -1.
    if (r.request_pending() == 1) {
      seen += " Request:" + std::to_string(s32{s8(r.request_from())}) + "," +
              std::to_string(s32{s8(r.request_action())}) + "," +
              std::to_string(s32{s8(r.request_to())}) + "," +
              std::to_string(s32{s8(r.request_parameter())});
      // Taking the request off by hand lets the next case begin with none pending.
      r.request_pending() = 0;
    }
    EXPECT_EQ(seen, c.leaving);
    EXPECT_EQ(u32{S().base().elapsed()}, 0u);
    EXPECT_EQ(Edges(), 0x3FFFu);
  }
}

TEST_F(SplashTest, UpdateSplashScreenBringsTheGroupsInOnceASecondIntoVariantOne) {
  S().base().first() = 1;
  S().base().elapsed() = 0;
  // 999 ms is one short of the loading time; the next millisecond reaches 1000 and brings in the
  // groups.
  Frame(999);
  Update();
  EXPECT_EQ(TakeLog(), "Set:-1");
  Frame(1);
  Update();
  EXPECT_EQ(TakeLog(), "Set:-1 GroupLoad:0,0 Shared GroupLoad:31,0");
  EXPECT_EQ(env()[kSplashGroupsPrepared], 1u);
  // Without a new Frame this adds another 1 ms, giving 1001. The time condition still holds, so it
  // is the flag that stops a second load.
  Update();
  EXPECT_EQ(TakeLog(), "Set:-1");
  // Shown a second time, the groups are not brought in again.
  S().base().elapsed() = 0;
  // The clock was set back to 0 but not the flag, so passing 1000 ms again loads nothing.
  Frame(1500);
  Update();
  EXPECT_EQ(TakeLog(), "Set:-1");
}

TEST_F(SplashTest, UpdateSplashScreenOnlyCountsWhileAFadeRuns) {
  S().base().first() = 3;
  S().base().elapsed() = 3990;
  // A running fade makes the update return early. The clock goes from 3990 to 4010, past the
  // limit, yet no request is posted while it runs.
  fade_running = 2;
  Frame(20);
  Update();
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(u32{S().base().elapsed()}, 4010u);
  EXPECT_EQ(u32{Controller().request_pending()}, 0u);
}

TEST_F(SplashTest, DrawSplashScreenDrawsTheVariantsPictureWhileTheScreenIsCurrent) {
  // Each row is drawn twice, with state 1 and then with state 0, where nothing may be drawn.
  // Variants 0 and 4 draw nothing in either state, and variant 2 has no fill behind its two
  // halves.
  for (const auto& [variant, expected] :
       {std::pair{0, ""},
        {1, "Fill:0,0,1,1,255,255,255,255 Draw:P1"},
        {2, "Place:P2,0.075,0.433,0,0,21,6 Draw:P2 Place:P2,0.6,0.433,0,6,14,6 Draw:P2"},
        {3, "Fill:0,0,1,1,0,0,0,255 Draw:P3"},
        {4, ""}}) {
    SCOPED_TRACE(variant);
    S().base().first() = variant;
    S().base().state() = 1;
    Draw();
    EXPECT_EQ(TakeLog(), expected);
    S().base().state() = 0;
    Draw();
    EXPECT_EQ(TakeLog(), "");
  }
}

TEST_F(SplashTest, ReleaseSplashImagesReleasesSlotsSixteenToEighteen) {
  // Passes 0 as the screen's address, which works because the method takes its slots from
  // constants and doesn't read the object.
  CallThiscall<void>(sym::game::ReleaseSplashImages.address, 0u);
  EXPECT_EQ(TakeLog(), "SlotRelease:16 SlotRelease:17 SlotRelease:18");
}

TEST_F(SplashTest, ResetProgressRecordSetsItsFieldsAndKeepsTheOldNamesTail) {
  PlantTextAt(kDefaultPlayerName, "PLAYER");
  const u32 record = Allocate(ShellState::kSize);
  for (u32 i = 0; i < ShellState::kSize; ++i) env().Store<u8>(record + i, 0xCD);
  // Copies the ten letters and their NUL to +1. PLAYER and its NUL then take +1 to +7, which
  // leaves the A, M, E and NUL of the longer name at +8 to +11.
  std::memcpy(mem + record + 1, "LONGERNAME", 11);
  CallThiscall<void>(sym::game::ResetProgressRecord.address, record);
  // The new name and its NUL, the old name's tail to +11, then the fields to +39.
  const std::vector<u8> expected_head = {
      1, 'P', 'L', 'A', 'Y', 'E', 'R', 0, 'A', 'M',  'E',  0,    0, 0, 0xCD, 0xCD, 5, 0, 0, 0,
      0, 0,   0,   0,   0,   0,   0,   0, 0,   0xCD, 0xCD, 0xCD, 0, 0, 0,    0,    0, 0, 0, 0};
  // The 0xCD bytes in the expected list are ones the reset must leave untouched, such as +14 and
  // +15 and +29 to +31.
  EXPECT_EQ(std::vector<u8>(mem + record, mem + record + 40), expected_head);
  // These 32 words cover +40 to +167, and the list after them carries on from +168 to +187.
  for (u32 i = 0; i < 32; ++i) EXPECT_EQ(env().Load<u32>(record + 40 + 4 * i), 0u) << i;
  EXPECT_EQ(std::vector<u8>(mem + record + 168, mem + record + 188),
            (std::vector<u8>{1, 0, 0, 1, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The word right after the last field keeps its filling, so the reset doesn't write beyond +187.
  EXPECT_EQ(env().Load<u32>(record + 188), 0xCDCDCDCDu);
}

// Start-up: the controller shows variant 1 on the real splash screen, and frames of four
// seconds with no fade running go through variants 2 and 3 to the main menu.
TEST_F(SplashTest, FrontEndShowSplashRunsTheVariantsToTheMainMenu) {
  std::vector<u32> slots;
  // Starts from the fixture's nine vtable entries and swaps in the real start, update, draw and
  // release methods, at slots 0, 4, 5 and 6. The controller then reaches them through the table,
  // as it would for any screen.
  for (u32 i = 0; i < 9; ++i) slots.push_back(env().Load<u32>(vtable + 4 * i));
  slots[0] = sym::game::StartSplashScreen.address;
  slots[4] = sym::game::UpdateSplashScreen.address;
  slots[5] = sym::game::DrawSplashScreen.address;
  slots[6] = sym::game::ReleaseSplashImages.address;
  for (u32 i = 0; i < 9; ++i) env().Store<u32>(kSplashScreenVtable + 4 * i, slots[i]);

  CallThiscall<void>(sym::game::FrontEndShowSplash.address, kFrontEndController.address);
  EXPECT_EQ(CurrentScreen(), splash);
  EXPECT_EQ(s32{S().base().first()}, 1);
  EXPECT_EQ(TakeLog(), "Construct:9 Value:P1,16 FadeIn:1000,0");
  // One pass of the controller: update, then draw. At 4000 ms each pass is long enough for the
  // variant on show to finish.
  auto frame = [&] {
    Frame(4000);
    CallThiscall(sym::game::FrontEndUpdate.address, kFrontEndController.address);
    CallThiscall<void>(sym::game::FrontEndCallCurrentScreen.address, kFrontEndController.address);
    return TakeLog();
  };
  // 4000 ms meets both of variant 1's limits at once, so loading and leaving fall in the same
  // frame. The picture is still drawn, since the request is taken up by the next update.
  EXPECT_EQ(frame(),
            "Input:0 Set:-1 GroupLoad:0,0 Shared GroupLoad:31,0 FadeOut:600 "
            "Fill:0,0,1,1,255,255,255,255 Draw:P1");
  // The log has no Construct line here: the controller starts the same object again with variant
  // 2, then updates and draws it in the same pass.
  EXPECT_EQ(frame(),
            "FadeIn:500,0 Activate:0 Value:P2,17 FadeIn:500,0 Input:0 FadeOut:500 "
            "Place:P2,0.075,0.433,0,0,21,6 Draw:P2 Place:P2,0.6,0.433,0,6,14,6 Draw:P2");
  EXPECT_EQ(frame(),
            "FadeIn:500,0 Activate:0 Value:P3,18 Place:P3,0.1,0.38,0,0,32,8 FadeIn:500,0 "
            "Input:0 FadeOut:500 Fill:0,0,1,1,0,0,0,255 Draw:P3");
  EXPECT_EQ(u32{Controller().request_pending()}, 1u);
  EXPECT_EQ(s32{s8(Controller().request_to())}, 1);
  EXPECT_EQ(s32{s8(Controller().request_parameter())}, -1);
  Frame(4000);
  CallThiscall(sym::game::FrontEndUpdate.address, kFrontEndController.address);
  // Moving to another screen is what releases the three picture slots and deletes the splash
  // screen. Just then is the main menu constructed and opened with -1.
  EXPECT_EQ(TakeLog(),
            "SlotRelease:16 SlotRelease:17 SlotRelease:18 Delete:0 Construct:1 Open0:1,-1 "
            "FadeIn:500,0 Activate:1 Input:1 Step:1");
  EXPECT_EQ(KindOf(CurrentScreen()), 1u);
  // The controller's slot for the splash screen is empty again, so no address of the deleted
  // object is left there.
  EXPECT_EQ(SlotScreen(C::kSplash), 0u);
}

}  // namespace
}  // namespace qv::game::splash_screen_test
