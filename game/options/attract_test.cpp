// The attract controller over faked neighbours: the 90 s idle count and its reset by a press,
// the player counts cycling 2, 3, 4, the variant, the level request, the press that ends the
// wait for the level while the demo still starts, the demo's ends and the way back.

#include "game/options/attract.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/frontend/front_end_screen.h"
#include "game/options/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/front_end_controller.h"
#include "game/shell/shell.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game::attract_test {
namespace {

using testing::AddLogged;
using testing::GameFixture;

constexpr Convention kPlain = Convention::kCdecl;
constexpr Convention kThis = Convention::kThiscall;
constexpr u32 kController = kFrontEndController.address;

// A faked call as the log keeps it: the name given to AddLogged and the argument words. The
// defaulted == lets a test compare a whole frame's calls, order and arguments included, with one
// expected list.
struct Call {
  std::string name;
  std::vector<u32> words;
  bool operator==(const Call&) const = default;
};
using Calls = std::vector<Call>;

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints calls as "fade
// 500 0" and not as raw bytes. It has to stay in the namespace of Call.
void PrintTo(const Call& c, std::ostream* os) {
  *os << c.name;
  for (const u32 w : c.words) *os << " " << w;
}

// Builds the controller's surroundings in guest memory and replaces the functions it calls with
// logging fakes. Tests set the state directly, run single frames through Update and then check the
// calls, the state code and the idle count.
class Attract : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Env g = env();
    self = Guest<GameStateRecord>{Allocate(GameStateRecord::kSize)};
    pad = Allocate(PadManager::kSize);
    TheShell().pad_manager() = Guest<PadManager>{pad};
    screen = Allocate(FrontEndScreen::kSize);
    const FrontEndController fe = g[kFrontEndController];
    // The current screen and the main menu are the same address, so the idle count runs by
    // default. A test that wants another screen has to change current().
    fe.current() = Guest<FrontEndScreen>{screen};
    fe.main_menu() = Guest<MainMenu>{screen};
    for (u32 i = 0; i < 3; ++i) {
      PlantTextAt(kDemoDefaultNames + 40 * i, "demo" + std::to_string(i + 1));
    }
    g[kDemoVariantDivisor] = 38.0f;  // the fixture's first rand() is 38: o = 1
    g[kDemoVariantBound1] = 2.0f;
    g[kDemoVariantBound2] = 3.0f;
    g[kDemoVariantEnd] = 4.0f;
    // The fake reads the member when it is called, so a test only sets pressed before Update to
    // simulate a press in that frame.
    AddLogged<kThis, u32, u32>(fakes, log, sym::game::InputAnyPressed.address, "pressed",
                               [this](Env&, u32) { return pressed; });
    AddLogged<kThis, u32, u32, u32>(fakes, log, sym::game::InputLoadDemo.address, "load",
                                    [](Env&, u32, u32) { return 1u; });
    AddLogged<kThis, u32, u32>(fakes, log, sym::game::InputStopPlayback.address, "stop",
                               [](Env&, u32) { return 1u; });
    AddLogged<kThis, u32, u32, u32, u32, u32, u32>(
        fakes, log, sym::game::PostFrontEndRequest.address, "request",
        [](Env&, u32, u32, u32, u32, u32) { return 1u; });
    AddLogged<kThis, u32, u32, u32>(fakes, log, sym::game::SetPendingRequest.address, "panel",
                                    [](Env&, u32, u32) { return 1u; });
    AddLogged<kPlain, void, s32, s32>(fakes, log, sym::game::ScreenFadeStartMode1.address, "fade",
                                      [](Env&, s32, s32) {});
    AddLogged<kPlain, void>(fakes, log, sym::game::ResetAudio.address, "reset audio", [](Env&) {});
    AddLogged<kPlain, void>(fakes, log, sym::game::FrontEndSyncMode.address, "sync", [](Env&) {});
    // Init runs last, because it copies the default names planted above. Whatever it logs is
    // dropped by the clear in the first Update.
    CallThiscall<u32>(sym::game::AttractInit.address, self.address);
  }
  Shell TheShell() { return env()[CurrentShell(env())]; }
  GameStateRecord A() { return env()[self]; }
  // One frame of dt ms; the calls it made, without the press polls.
  Calls Update(u32 dt) {
    // The log starts empty for each frame. The two times differ by exactly dt, so the frame length
    // does not depend on earlier calls.
    log.clear();
    TheShell().previous_frame_time() = 1000;
    TheShell().frame_time() = 1000 + dt;
    CallThiscall<void>(sym::game::AttractUpdate.address, self.address);
    Calls calls;
    for (const Call& c : log) {
      // Polls are dropped only from the returned list. They stay in log, which lets a test prove
      // that not even a poll was made.
      if (c.name != "pressed") calls.push_back(c);
    }
    return calls;
  }
  // From idle to the wait for the level of the next demo: gives the level requested.
  u32 StartDemo() {
    A().state_code() = kAttractChoose;
    // StartDemo resets the seed each time so that the same random number, and so the same variant,
    // comes up for every demo.
    RandSeed() = 0;
    // The first frame moves from choosing to requesting the level, the second makes the request
    // and starts the wait. The request's words are the controller, three more arguments and then
    // the level, so index 4 is the level.
    Update(16);
    const Calls calls = Update(16);
    EXPECT_EQ(u32{A().state_code()}, kAttractWaitForLevel);
    return calls.at(0).words.at(4);
  }

  std::vector<std::shared_ptr<void>> fakes;
  Calls log;
  Guest<GameStateRecord> self;
  u32 pad = 0;
  u32 screen = 0;
  u32 pressed = 0;
};

TEST_F(Attract, InitCopiesTheDefaultNamesAndIdles) {
  EXPECT_EQ(u32{A().state_code()}, kAttractIdle);
  EXPECT_EQ(u32{A().menu_return()}, 0u);
  for (u32 i = 0; i < 9; ++i) {
    // Nine names come from three defaults, each used three times in a row: indexes 0 to 2 hold
    // "demo1", 3 to 5 "demo2" and 6 to 8 "demo3".
    EXPECT_EQ(ReadGuestCString(env().mem, A().demo_name(i), 40), "demo" + std::to_string(i / 3 + 1))
        << i;
  }
}

TEST_F(Attract, NinetySecondsOfIdlingStartADemoAndAPressResetsTheCount) {
  // Pins the limit to the millisecond: 89999 does nothing and one more makes 90000, which starts
  // the fade.
  EXPECT_TRUE(Update(89999).empty());
  EXPECT_EQ(u32{A().state_code()}, kAttractIdle);
  EXPECT_EQ(Update(1), (Calls{{"fade", {500, 0}}}));
  EXPECT_EQ(u32{A().state_code()}, kAttractChoose);

  // The press comes last: the demo starts and the count is 0 again.
  A().state_code() = kAttractIdle;
  // 89990 + 16 = 90006 passes the limit in the same frame as the press. The fade and the new state
  // show that the press does not stop the demo, and the zero shows that the count is still reset.
  A().menu_return() = 89990;
  pressed = 1;
  EXPECT_EQ(Update(16), (Calls{{"fade", {500, 0}}}));
  EXPECT_EQ(u32{A().state_code()}, kAttractChoose);
  EXPECT_EQ(u32{A().menu_return()}, 0u);
}

TEST_F(Attract, WithoutAnInputSourceNothingHappens) {
  TheShell().pad_manager() = Guest<PadManager>{};
  // One frame short of the limit and with a press waiting, so either path would show if it ran.
  // The count must stay at 89999, and the unfiltered log must hold no poll.
  A().menu_return() = 89999;
  pressed = 1;
  EXPECT_TRUE(Update(16).empty());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(u32{A().menu_return()}, 89999u);
}

TEST_F(Attract, IdleTimeCountsOnlyOnTheIdleScreenInModeZeroOnRowZeroOrMinusOne) {
  Env g = env();
  const FrontEndScreen s = g[Guest<FrontEndScreen>{screen}];
  struct Case {
    s32 row;
    u32 mode;
    bool other_screen;
    u32 state;
    u32 counted;
  };
  // Each of the last four cases breaks just one condition of the first: the row, the mode, the
  // screen or the state. The count restarts at 0, so a frame of 100 ms reads either 100 or 0.
  for (const Case c : {Case{0, 0, false, kAttractIdle, 100}, Case{-1, 0, false, kAttractIdle, 100},
                       Case{1, 0, false, kAttractIdle, 0}, Case{0, 1, false, kAttractIdle, 0},
                       Case{0, 0, true, kAttractIdle, 0}, Case{0, 0, false, kAttractOff, 0}}) {
    s.first() = c.row;
    TheShell().level_index() = c.mode;
    // The address only has to differ from the main menu's, so one byte further on is enough to
    // stand for another screen.
    g[kFrontEndController].current() = Guest<FrontEndScreen>{c.other_screen ? screen + 1 : screen};
    A().state_code() = c.state;
    A().menu_return() = 0;
    Update(100);
    EXPECT_EQ(u32{A().menu_return()}, c.counted) << c.row << " " << c.mode << " " << c.state;
  }
}

TEST_F(Attract, DemosCyclePlayerCountsAndRequestTheirLevels) {
  // From 0 the first demo gets 2 players, and after 4 the count wraps back to 2. With the seed
  // fixed in StartDemo, the levels change with the player count alone.
  env()[kDemoPlayers] = 0;
  std::vector<u32> levels;
  std::vector<u32> players;
  for (int i = 0; i < 4; ++i) {
    levels.push_back(StartDemo());
    players.push_back(env()[kDemoPlayers]);
  }
  EXPECT_EQ(players, (std::vector<u32>{2, 3, 4, 2}));
  EXPECT_EQ(levels, (std::vector<u32>{15, 18, 24, 15}));
  EXPECT_EQ(log.at(0), (Call{"request", {kController, 100, 1, 22, 15}}));
}

TEST_F(Attract, TheVariantComesFromRandOverR) {
  struct Case {
    f32 w1, w2, end;
    u8 old;
    u8 variant;
  };
  // o is 1 throughout.
  for (const Case c : {Case{2, 3, 4, 2, 0}, Case{0.5f, 1, 4, 2, 1}, Case{0.2f, 0.5f, 2, 0, 2},
                       Case{1, 1, 1, 1, 1}, Case{1, 1, 1, 7, 0}}) {
    env()[kDemoVariantBound1] = c.w1;
    env()[kDemoVariantBound2] = c.w2;
    env()[kDemoVariantEnd] = c.end;
    env()[kDemoVariant] = c.old;
    A().state_code() = kAttractChoose;
    RandSeed() = 0;
    Update(16);
    EXPECT_EQ(env()[kDemoVariant], c.variant) << c.w1 << " " << c.w2 << " " << c.end;
    EXPECT_EQ(u32{A().state_code()}, kAttractRequestLevel);
  }
}

TEST_F(Attract, APressWhileWaitingForTheLevelEndsTheDemoThatStillStarts) {
  env()[kDemoPlayers] = 2;
  env()[kDemoVariant] = 1;
  StartDemo();  // 3 players, variant 0
  Update(16);
  EXPECT_EQ(u32{A().state_code()}, kAttractWaitForLevel) << "the level has not started";
  // 18 is the level requested for 3 players, so the wait is over in this frame. The button and the
  // press arrive together with it.
  TheShell().level_index() = 18;
  TheShell().buttons() = 0x20;
  pressed = 1;
  // Index 3 fits three names per player count: (3 - 2) * 3 + variant 0.
  const u32 name = A().demo_name(3);
  // The recording is still loaded, and there is no "stop" call in this frame. The button word is
  // cleared and the demo clock starts at 0.
  EXPECT_EQ(Update(16), (Calls{{"load", {pad, name}}, {"sync", {}}}));
  EXPECT_EQ(u32{A().state_code()}, kAttractPlaying);
  EXPECT_EQ(TheShell().buttons(), 0u);
  EXPECT_EQ(env()[kDemoClock], 0u);
}

TEST_F(Attract, TheDemoEndsOnLiveModeAPressOrAFallAndGoesBack) {
  Env g = env();
  const Guest<ActorRecord> player{Allocate(ActorRecord::kSize)};
  g[kActorPointer] = player;
  const u32 panel = Allocate(16);
  // The "panel" calls below are expected to carry this address as their first word, read from the
  // request record.
  g.Store<u32>(kRequestRecord, panel);
  const PadManager p = g[Guest<PadManager>{pad}];
  // One ending per case: live mode, a press, or a value under 5, where 4 ends the demo and 5 does
  // not. In the last case all three apply at once, yet a non-zero held word keeps the demo
  // running.
  struct Case {
    s32 mode;
    u32 press;
    u16 value;
    u32 held;
    bool ends;
  };
  for (const Case c :
       {Case{PadManager::kLive, 0, 10, 0, true}, Case{PadManager::kPlayback, 1, 10, 0, true},
        Case{PadManager::kPlayback, 0, 4, 0, true}, Case{PadManager::kPlayback, 0, 5, 0, false},
        Case{PadManager::kLive, 1, 0, 1, false}}) {
    A().state_code() = kAttractPlaying;
    p.mode() = c.mode;
    pressed = c.press;
    g[player].word326() = c.value;
    g[player].no_shadow() = c.held;
    TheShell().level_index() = 1;
    const Calls calls = Update(16);
    if (c.ends) {
      EXPECT_EQ(calls, (Calls{{"panel", {panel, 1000}}, {"stop", {pad}}})) << c.value;
      EXPECT_EQ(u32{A().state_code()}, kAttractEnd);
    } else {
      EXPECT_TRUE(calls.empty()) << c.value;
      EXPECT_EQ(u32{A().state_code()}, kAttractPlaying);
    }
  }
  // The loop leaves pressed at 1, so it is cleared before the way back is tested. The count of 500
  // must also be gone once the controller idles again.
  pressed = 0;
  A().menu_return() = 500;
  A().state_code() = kAttractEnd;
  EXPECT_EQ(Update(16), (Calls{{"panel", {panel, 1003}},
                               {"request", {kController, 100, 1, 1, 255}},
                               {"reset audio", {}},
                               {"fade", {500, 0}}}));
  EXPECT_EQ(u32{A().state_code()}, kAttractIdle);
  EXPECT_EQ(u32{A().menu_return()}, 0u);
}

}  // namespace
}  // namespace qv::game::attract_test
