// The hub level's frame: the first frame's world (the values 9, 0 and 127, the last taken
// as world 0), the intro timer and its one prompt, the zones' entry and exit, the world
// change, the gates (open, closed, past 28, two on one pair), the records panel's texts,
// pages and cells, slides and placement under both precisions, the camera's framing (anchor
// 7, a camera record of 0) and heading, the hub prompt's two results, and frames without the
// screen a refused allocation left out.

#include "game/levels/hub_level.h"

#include <bit>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/front_end_screen.h"
#include "game/frontend/image_data.h"
#include "game/levels/image_data.h"
#include "game/machines/image_data.h"
#include "game/records/actor_record.h"
#include "game/shell/shell.h"
#include "game/testing/fake.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/table.h"

namespace qv::game::hub_level_test {
namespace {

using testing::Fake;
using testing::LogNumber;
using testing::LogText;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// The two x87 control words differ in the precision field: 0x027F rounds results to 53 bits, and
// 0x007F to 24.
constexpr u16 kDoublePrecision = 0x027F;
constexpr u16 kSinglePrecision = 0x007F;
// An address that is passed on and logged; the camera routines are faked, so no record is set up
// behind it.
constexpr u32 kCamera = 0xCA000;

// A pair the tests give each table entry: distinct across the tables.
u32 Id(u32 table, u32 i) {
  // The tables have at most 31 entries, well under 100, so the ids of one table do not run into
  // those of another whose address differs in its low half.
  return (table & 0xFFFF) * 100 + i;
}

// Sets up a run, an actor and a screen in guest memory and replaces the hub's callees with fakes
// that write their name and arguments to one log. The tests then compare that log, and the guest
// words, after calling the hub through its guest address.
class HubLevelTest : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    FakeBatch batch(*this);
    Env g = env();
    run = Allocate(WorldRoot::kSize);
    g[Guest<WorldRoot>{run}].world_holder() = Guest<WorldHolder>{Allocate(16)};
    g[kWorldRootPointer] = Guest<WorldRoot>{run};
    g[Guest<WorldRoot>{run}].camera_holder() = Guest<CameraController>{kCamera};
    actor = Allocate(ActorRecord::kSize);
    g[kActorPointer] = Guest<ActorRecord>{actor};
    screen = Allocate(1464);
    g[kFrontEndObjectPointer] = screen;
    // Neither 0 nor 1, so HubPrompt finds no answer and does nothing but step the screen.
    Screen().prompt_result() = 0xFF;
    for (const u32 table : {kWorldAnchors, kHubZonePairs, kHubGatePairs, kHubStandPairs}) {
      const u32 n = table == kWorldAnchors || table == kHubZonePairs ? 8 : 31;
      for (u32 i = 0; i < n; ++i) {
        g.Store<u32>(table + 8 * i, Id(table, i));
        g.Store<u32>(table + 8 * i + 4, i);
      }
    }
    // Round values in place of the game's own let the expectations be worked by hand: heading
    // bounds of 160 and 200, a divisor of 4, and a slide of 0.1 / 3 per step.
    for (const auto& [at, value] : std::initializer_list<std::pair<Guest<f32>, f32>>{
             {kBodyCueTimerLimit, 0.1f},
             {kPatchWeight5, 3.0f},
             {kHubPanelBase, 0.7f},
             {kOverlayWidthFraction, 0.3f},
             {kPatchWeight10, 2.0f},
             {kCameraOffsetDivisor, 4.0f},
             {kPatchWeight90, 10.0f},
             {kTrackFreePullCap, 20.0f},
             {kApproachCutZoom, 30.0f},
             {kYawFullTurn, 360.0f},
             {kFloatZero, 0.0f},
             {kHubHeadingUpper, 200.0f},
             {kForbiddenBound8, 160.0f},
             {kPictureColumnWidth, 0.25f},
         }) {
      g[at] = value;
    }
    // These two are doubles in guest memory, unlike the singles planted above, so they are written
    // as such.
    g[kCameraNearJump] = 30.0;
    g[kHubBoxOffset] = 0.05;
    // A record with this text counts as one without a time, and its row shows dashes.
    PlantTextAt(kEmptyPathText, "NONAME");
    PlantTextAt(kHubTimeFormat, "T");
    PlantTextAt(kHubCountFormat, "C");
    PlantTextAt(kHubPromptTitle, "HUB");

    // Closing the prompt also clears its answer here. Without that, the same result would be acted
    // on again in the next frame.
    Logged<kThis, void, u32, u32, u32, u32, u32>(sym::game::BuildQuitMenuLabels.address,
                                                 [this](Env&, u32, u32 mode, u32, u32, u32) {
                                                   if (mode == 0xFF)
                                                     Screen().prompt_result() = 0xFF;
                                                 });
    Heard<kThis, void, u32, u32, u32>(sym::game::FrontEndPlaceItems.address);
    // The fake moves the player by writing the pair, so the steps that follow in the same frame
    // already see the anchor.
    Logged<kThis, u32, u32, u32, u32>(sym::game::PlaceActorAtChildPoint.address,
                                      [this](Env&, u32, u32 id, u32 node) {
                                        Stand(id, node);
                                        return 0u;
                                      });
    Logged<kThis, u32, u32, f32, f32, f32, f32>(sym::game::SetMemberQuad.address,
                                                [](Env&, u32, f32, f32, f32, f32) { return 0u; });
    Heard<kThis, void, u32, u8, f32, f32, u8, u8, u8, u8, u8, u8, u32, u8, u8, u8, u8>(
        sym::game::PanelBoxSetup.address);
    Heard<kThis, void, u32, s32, f32, f32, f32, f32, f32, f32>(
        sym::game::WidgetSetValuePlaceSprite.address);
    Heard<kPlain, void, u32, u32, u32>(sym::game::SetItemMarkerInWorld.address);
    // Read while the fixture is being set up, so a derived fixture has to clear the flag in its
    // constructor to keep the real request post.
    if (fake_post) {
      Logged<kThis, u32, u32, u32, u32, u32, u32>(sym::game::PostFrontEndRequest.address,
                                                  [](Env&, u32, u32, u32, u32, u32) { return 0u; });
    }
    Heard<kPlain, void, u32, u32>(sym::game::MarkItemDeselected.address);
    Heard<kPlain, void, u32, u32>(sym::game::MarkItemSelected.address);
    // Codes map to themselves, as they do in the game's table.
    fakes.push_back(std::make_shared<Fake<u32(u8), kPlain>>(
        sym::game::MapCodeToValue.address, [](Env&, u8 code) { return u32{code}; }));
    // The value 0x777 comes back in the log as ForEachSlotOfTen:1911, which shows that the result
    // is handed on.
    Logged<kThis, u32, u32>(sym::game::GetMember1.address, [](Env&, u32) { return 0x777u; });
    Heard<kPlain, void, u32>(sym::game::ForEachSlotOfTen.address);
    Heard<kPlain, void, s32, s32>(sym::game::ScreenFadeStartMode1.address);
    Logged<kThis, u32, u32, s32>(sym::game::WidgetSetValue.address,
                                 [](Env&, u32 w, s32) { return w; });
    Logged<kThis, u32, u32, f32, f32, f32, f32>(sym::game::ForwardSetQuad.address,
                                                [](Env&, u32 w, f32, f32, f32, f32) { return w; });
    Logged<kThis, u32, u32, f32, f32, f32, f32, f32, f32, f32, f32>(
        sym::game::WidgetSetParams.address,
        [](Env&, u32 w, f32, f32, f32, f32, f32, f32, f32, f32) { return w; });
    Logged<kThis, u32, u32, u8, u8, u8, u8>(sym::game::WidgetSetColourA.address,
                                            [](Env&, u32 w, u8, u8, u8, u8) { return w; });
    Logged<kThis, u32, u32, f32, f32>(sym::game::SetMemberPair.address,
                                      [](Env&, u32 w, f32, f32) { return w; });
    Logged<kThis, u32, u32, f32>(sym::game::SetMember1B.address,
                                 [](Env&, u32 w, f32) { return w; });
    Heard<kPlain, void>(sym::game::FrontEndSyncMode.address);
    // Fills the nine floats the hub asks for. They land in the hub's stack locals, so the logged
    // output address depends on the stack, and tests that compare camera calls cut it off.
    Logged<kThis, u32, u32, u32>(sym::game::CameraGetFrame.address, [this](Env& e, u32, u32 out) {
      for (u32 i = 0; i < 9; ++i) e.Store<f32>(out + 4 * i, camera_frame[i]);
      return out;
    });
    for (const u32 entry :
         {sym::game::CameraApplyValueB.address, sym::game::CameraApplyValueA.address,
          sym::game::CameraControllerZoom.address}) {
      Logged<kThis, u32, u32, f32>(entry, [](Env&, u32 c, f32) { return c; });
    }
    Logged<kThis, u32, u32, f32, f32, f32>(sym::game::CameraStep.address,
                                           [](Env&, u32 c, f32, f32, f32) { return c; });
    Logged<kThis, u32, u32, s32>(sym::game::CameraSetTarget.address,
                                 [](Env&, u32 c, s32) { return c; });
    Logged<kThis, u32, u32, u32>(sym::game::CameraGetAtVector.address,
                                 [this](Env& e, u32, u32 out) {
                                   for (u32 i = 0; i < 3; ++i) e.Store<f32>(out + 4 * i, at_row[i]);
                                   return out;
                                 });
    // The heading asks twice a frame, first for the direction to the player and then for the
    // camera's own. With nothing queued both are 180, and the heading applied is 0.
    Logged<kPlain, f64, f32, f32, f32, f32>(sym::game::AngleDifferenceDegrees.address,
                                            [this](Env&, f32, f32, f32, f32) {
                                              if (angles.empty()) return 180.0;
                                              const f64 a = angles.front();
                                              angles.pop_front();
                                              return a;
                                            });
    Heard<kThis, void, u32, u32>(sym::game::ClearFlagBit.address);
    // The formatting routine writes its format's text and its values.
    auto format = std::make_shared<Fake<s32(u32, u32, u32, u32), kPlain>>(
        [](Env& e, u32 out, u32 fmt, u32 a, u32 b) {
          const std::string f = ReadGuestCString(e.mem, fmt, 8);
          const std::string text = f == "T" ? "T" + std::to_string(a) + "." + std::to_string(b)
                                            : "C" + std::to_string(a);
          WriteGuestCString(e, out, text);
          return 0;
        });
    g.Store<u32>(kStringFunctions, format->address());
    fakes.push_back(format);
    // Logs whether the screen itself was passed, so a correct call reads ScreenStep:1.
    auto step = std::make_shared<Fake<void(u32), kThis>>(
        [this](Env&, u32 self) { log.push_back("ScreenStep:" + LogText(self == screen)); });
    // The two zero words put the fake in slot 2, the one HubPrompt calls.
    Screen().vtable() = PlantWords({0, 0, step->address()});
    fakes.push_back(step);
  }

  template <Convention Cv, class R, class... A, class Body>
  void Logged(u32 entry, Body body) {
    // The log takes its names from the symbol table, without the game:: prefix; an address that is
    // not in the table is logged as a question mark.
    const Symbol* symbol = FindSymbol(entry);
    std::string name(symbol == nullptr ? "?" : symbol->name);
    if (name.starts_with("game::")) name = name.substr(6);
    testing::AddLoggedText<Cv, R, A...>(fakes, log, entry, name, std::move(body));
  }
  // For callees whose result the hub does not use: the call is logged and nothing else happens.
  template <Convention Cv, class R, class... A>
  void Heard(u32 entry) {
    Logged<Cv, R, A...>(entry, [](Env&, A...) {});
  }

  FrontEndScreen Screen() { return env()[Guest<FrontEndScreen>{screen}]; }
  ActorRecord Actor() { return env()[Guest<ActorRecord>{actor}]; }
  void Stand(u32 id, u32 node) {
    // Both words have to be written, because a table entry matches only when id and spot agree.
    Actor().id() = id;
    Actor().spot() = node;
  }
  // The player on entry i of a table.
  void StandOn(u32 table, u32 i) { Stand(Id(table, i), i); }
  void Frame(u32 ms = 16) {
    const Shell shell = env()[CurrentShell(env())];
    shell.previous_frame_time() = 1000;
    // The two shell times are set afresh on each call, so a frame lasts exactly ms, whatever the
    // frames before it did.
    shell.frame_time() = 1000 + ms;
    CallCdecl<void>(sym::game::UpdateHubLevel.address, run);
  }
  // The hub past its first frame and intro, the player on no table entry.
  void Started(u8 mode = 2) {
    Env g = env();
    g[kFrontEndPendingWord] = 0;
    g[kHubInZone] = 0;
    g[kHubZoneMarked] = 0;
    g[kHubEntryMode] = mode;
    // With entry mode 1 the world comes from here, (5 - 1) / 4 = 1; with mode 2 it is the selected
    // world set next. Both ways the hub starts on world 1.
    g[CurrentShell(g)].state().last_stage_code() = 5;  // world 1
    g[kSelectedWorld] = 1;
    Frame();
    // Parks the intro timer, so that later frames neither clear the buttons nor open the prompt.
    g[kHubIntroTimer] = 6000;
    Stand(1, 1);
    // A second frame with the player off the anchor settles what the first one left, and the log
    // is then emptied for the test.
    Frame();
    Take();
  }
  std::string Take() {
    std::string out;
    for (const std::string& line : log) out += (out.empty() ? "" : " ") + line;
    log.clear();
    return out;
  }
  // The calls of the log with the name, each "Name:words", and the log cleared.
  std::vector<std::string> TakeNamed(const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& line : log) {
      // The name must be followed by a colon or end the line, so WidgetSetValue does not also pick
      // up WidgetSetValuePlaceSprite.
      if (line.starts_with(name + ":") || line == name) out.push_back(line);
    }
    log.clear();
    return out;
  }
  // The log without the camera and screen calls every frame makes.
  std::string TakeOwn() {
    std::string out;
    for (const std::string& line : log) {
      if (line.starts_with("Camera") || line.starts_with("AngleDifference") ||
          line.starts_with("ScreenStep")) {
        continue;
      }
      out += (out.empty() ? "" : " ") + line;
    }
    log.clear();
    return out;
  }

  bool fake_post = true;
  u32 run = 0;
  u32 actor = 0;
  u32 screen = 0;
  // The last three floats are the ones the camera nudge uses, which is why they differ from one
  // another and from zero.
  f32 camera_frame[9] = {1, 2, 3, 0, 0, 0, 4, 5, 6};
  f32 at_row[3] = {0, 0, 1};
  // Answers for the angle fake, used up in order. They have to be queued after Started, whose own
  // frames would otherwise take them.
  std::deque<f64> angles;
  std::vector<std::string> log;
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(HubLevelTest, UpdateHubLevelFirstFramePlacesThePlayerAtTheWorldOfTheEntry) {
  struct Case {
    u8 mode;
    u8 last_stage;
    u8 selected;
    u8 world;
  };
  const Case cases[] = {
      {1, 9, 6, 2},    // (9 - 1) / 4
      {1, 0, 6, 0},    // (0 - 1) / 4 truncates to 0
      {1, 127, 6, 0},  // 127 would give world 31, past the eight anchors: world 0
      {1, 30, 6, 7},   // the last stage's world
      {2, 9, 5, 5},    // from the world select, its world
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.last_stage));
    Env g = env();
    g[kFrontEndPendingWord] = 0;
    g[kHubEntryMode] = c.mode;
    g[CurrentShell(g)].state().last_stage_code() = c.last_stage;
    g[kSelectedWorld] = c.selected;
    // Worlds, states and flags are planted with values the set-up must overwrite, so an
    // expectation cannot pass on what was there before.
    g[kHubAppliedWorld] = 3;
    g[kHubIntroTimer] = 6000;
    g[kPanelSwitch] = 2;
    g[kHubPanelTextsStale] = 0;
    Stand(1, 1);
    Frame();
    const std::string w = std::to_string(c.world);
    // The log covers the whole first frame in order. It ends with the world change, where 255 as
    // the world deselected shows that the planted 3 was replaced before WorldChange ran.
    EXPECT_EQ(TakeOwn(),
              "PlaceActorAtChildPoint:" + std::to_string(actor) + "," +
                  std::to_string(Id(kWorldAnchors, c.world)) + "," + w +
                  " SetMemberQuad:" + std::to_string(kPanelWidget) + ",0,0,1,0.32" +
                  " PanelBoxSetup:" + std::to_string(kPanelWidgetScale) +
                  ",7,-0.1,-1,12,3,0,0,8,4,0,0,0,0,0" +
                  " WidgetSetValuePlaceSprite:" + std::to_string(kPanelRowLeft) +
                  ",6,0,0,21,19,2,2 WidgetSetValuePlaceSprite:" + std::to_string(kPanelRowRight) +
                  ",6,0,0,21,17,2,2 MarkItemDeselected:" + std::to_string(run) +
                  ",255 MarkItemSelected:" + std::to_string(run) + "," + w);
    EXPECT_EQ(g[kSelectedWorld], c.world);
    EXPECT_EQ(g[kHubAppliedWorld], c.world);
    EXPECT_EQ(g.Load<u16>(kHubGateCode.address), 0xFFFF);
    EXPECT_EQ(g[kHubPanelStand], 255);
    EXPECT_EQ(g[kPanelSwitch], 0);
    EXPECT_EQ(g[kHubPanelTextsStale], 1);
    EXPECT_EQ(g[kFrontEndPendingWord], 1u);
    EXPECT_EQ(g[kHubIntroTimer], 0u);
    EXPECT_EQ(Actor().id(), Id(kWorldAnchors, c.world));
    // The next frame sets nothing up again.
    Frame();
    // An empty log also shows that standing on a world's anchor is no zone, gate or stand.
    EXPECT_EQ(TakeOwn(), "");
  }
}

TEST_F(HubLevelTest, UpdateHubLevelClearsTheFirstSecondsEdgesAndOpensThePromptOnce) {
  Env g = env();
  const Shell shell = g[CurrentShell(g)];
  g[kHubEntryMode] = 1;
  g[kLevelEnded] = 1;
  Stand(1, 1);
  // Runs the first-frame set-up with no time passing, so the counted frames below start from a
  // timer of 0.
  Frame(0);
  Take();
  std::vector<u32> edges;
  std::vector<u32> timers;
  for (u32 i = 0; i < 6; ++i) {
    // Pressed again before each frame, so the value left afterwards tells whether that frame
    // cleared it.
    shell.buttons() = 0x10;
    Frame(400);
    edges.push_back(shell.buttons());
    timers.push_back(g[kHubIntroTimer]);
    const std::string prompt = "BuildQuitMenuLabels:" + std::to_string(screen) + ",2," +
                               std::to_string(kHubPromptTitle) +
                               ",0,0 FrontEndPlaceItems:" + std::to_string(screen + 656) + ",0,0";
    EXPECT_EQ(TakeOwn(), i == 2 ? prompt : "") << i;
  }
  // The third frame starts at 800, below 1000, so its buttons are still cleared although it ends
  // at 1200, inside the window, and opens the prompt.
  EXPECT_EQ(edges, (std::vector<u32>{0, 0, 0, 0x10, 0x10, 0x10}));
  EXPECT_EQ(timers, (std::vector<u32>{400, 800, 6000, 6000, 6000, 6000}));
  EXPECT_EQ(g[kLevelEnded], 0u);
  // With nothing pending the timer parks without a prompt; outside Story Mode it runs to
  // above 5000 and stops.
  g[kHubIntroTimer] = 900;
  Frame(400);
  EXPECT_EQ(g[kHubIntroTimer], 6000u);
  EXPECT_EQ(TakeOwn(), "");
  g[kHubEntryMode] = 2;
  // 4900 passes the test against 5000 and becomes 5300; the second frame finds it above the limit
  // and adds nothing.
  g[kHubIntroTimer] = 4900;
  Frame(400);
  Frame(400);
  EXPECT_EQ(g[kHubIntroTimer], 5300u);
  EXPECT_EQ(TakeOwn(), "");
}

// A refused allocation of the screen: the frames make every call but those on the screen,
// and the intro prompt waits for a screen made later in its window.
TEST_F(HubLevelTest, UpdateHubLevelWithoutAScreenLeavesOutItsCallsAndOpensThePromptLater) {
  Env g = env();
  const auto calls_off_the_screen = [this] {
    std::vector<std::string> out;
    for (const std::string& line : log) {
      if (!line.starts_with("BuildQuitMenuLabels") && !line.starts_with("FrontEndPlaceItems") &&
          !line.starts_with("ClearFlagBit") && !line.starts_with("ScreenStep")) {
        out.push_back(line);
      }
    }
    return out;
  };
  // Indexed by with_screen: frames[1] holds the run with a screen and frames[0] the run without.
  std::vector<std::vector<std::string>> frames[2];
  // Both runs from one stack, so that their frames' locals are at the same addresses.
  const u32 stack = ctx.esp;
  for (const bool with_screen : {true, false}) {
    SCOPED_TRACE(with_screen);
    ctx.esp = stack;
    g[kFrontEndObjectPointer] = 0;
    if (with_screen) {
      // As the hub's set-up leaves them: no hub start, no camera framing yet.
      g[kFrontEndObjectPointer] = screen;
      g[kFrontEndPendingWord] = 0;
      g[kFrontEndPendingPair] = 0;
    } else {
      // The routine that makes the screen meets a refused allocation and has to leave the pointer
      // at 0, so the state tested is one the program itself produces.
      FailAllocation(1);
      CallCdecl<void>(sym::game::RecreateFrontEndObject.address, 0u);
      ASSERT_EQ(g[kFrontEndObjectPointer], 0u);
      ASSERT_EQ(g[kFrontEndPendingWord], 0u);
      ctx.esp = stack;
    }
    g[kHubEntryMode] = 1;
    g[kLevelEnded] = 1;
    g[kHubIntroTimer] = 0;
    g[CurrentShell(g)].state().last_stage_code() = 5;
    g[kHubInZone] = 0;
    g[kHubZoneMarked] = 0;
    // An answer is waiting in both runs. Without a screen the pointer is 0, so HubPrompt does not
    // get as far as reading it.
    Screen().prompt_result() = 0;
    Stand(1, 1);
    // The first frame starts the timer again from 0: the prompt's window opens in the fourth.
    for (u32 i = 0; i < 4; ++i) {
      Frame(400);
      frames[with_screen].push_back(calls_off_the_screen());
      if (!with_screen) {
        // The filter takes out calls on the screen. Equal sizes mean it found none to take out, so
        // the run without a screen made no such call.
        EXPECT_EQ(frames[0].back().size(), log.size()) << i;
      }
      log.clear();
    }
  }
  // With the screen the first frame acted on its first item, which posts to the device screen.
  ASSERT_EQ(frames[1][0].back(),
            "PostFrontEndRequest:" + std::to_string(kFrontEndController.address) + ",18,1,14,0");
  // That post depends on the screen's answer and is the one allowed difference, so it is removed
  // before the runs are compared frame by frame.
  frames[1][0].pop_back();
  EXPECT_EQ(frames[0], frames[1]);
  // The four frames leave the timer at 0, 400, 800 and 1200; in the last one the missing screen
  // kept it from being parked.
  EXPECT_EQ(g[kHubIntroTimer], 1200u) << "the timer runs on in the prompt's window";
  EXPECT_EQ(g[kLevelEnded], 1u) << "the prompt is still pending";

  g[kFrontEndObjectPointer] = screen;
  Screen().prompt_result() = 0xFF;
  // 1200 + 400 = 1600 is still inside the window, so the pending prompt opens as soon as there is
  // a screen.
  Frame(400);
  EXPECT_EQ(TakeNamed("BuildQuitMenuLabels"),
            std::vector<std::string>{"BuildQuitMenuLabels:" + std::to_string(screen) + ",2," +
                                     std::to_string(kHubPromptTitle) + ",0,0"});
  EXPECT_EQ(g[kHubIntroTimer], 6000u);
  EXPECT_EQ(g[kLevelEnded], 0u);
}

TEST_F(HubLevelTest, UpdateHubLevelPostsOnAZoneEntryAndPutsTheMarkerBackOnLeaving) {
  for (const u8 mode : {u8{1}, u8{2}}) {
    SCOPED_TRACE(mode);
    Started(mode);
    Env g = env();
    g[kSelectedWorld] = 1;
    StandOn(kHubZonePairs, 4);
    Frame();
    const std::string r = std::to_string(run);
    // In entry mode 1 a zone asks for screen 18 with parameter 0; in mode 2 it asks for screen 15
    // with the selected world, which is 1 here.
    const std::string post = mode == 1 ? "18,0" : "15,1";
    EXPECT_EQ(TakeOwn(), "PostFrontEndRequest:" + std::to_string(kFrontEndController.address) +
                             ",100,1," + post + " SetItemMarkerInWorld:" + r + ",4,0");
    Frame();
    EXPECT_EQ(TakeOwn(), "");
    // Stepping from zone 4 straight onto zone 6 only leaves zone 4 in that frame.
    StandOn(kHubZonePairs, 6);
    Frame();
    EXPECT_EQ(TakeOwn(), "SetItemMarkerInWorld:" + r + ",4,1");
    EXPECT_EQ(g[kHubInZone], 0u);
    // The second frame on zone 6 is the one that searches again and enters it.
    Frame();
    EXPECT_EQ(g[kHubZone], 6);
    EXPECT_EQ(TakeNamed("SetItemMarkerInWorld"),
              std::vector<std::string>{"SetItemMarkerInWorld:" + r + ",6,0"});
    Stand(1, 1);
    Frame();
    Take();
  }
  // Two zones on one pair: the last one wins.
  Env g = env();
  // Zone 7 is given zone 2's pair. The search runs through all eight entries, so the later match
  // overwrites the earlier one.
  g.Store<u32>(kHubZonePairs + 8 * 7, Id(kHubZonePairs, 2));
  g.Store<u32>(kHubZonePairs + 8 * 7 + 4, 2);
  StandOn(kHubZonePairs, 2);
  Frame();
  EXPECT_EQ(g[kHubZone], 7);
}

TEST_F(HubLevelTest, UpdateHubLevelEntersANewWorldFromTheOneApplied) {
  Started();
  Env g = env();
  g[kSelectedWorld] = 4;
  Frame();
  const std::string r = std::to_string(run);
  EXPECT_EQ(TakeOwn(), "MarkItemDeselected:" + r + ",1 MarkItemSelected:" + r + ",4");
  Frame();
  EXPECT_EQ(TakeOwn(), "");
}

TEST_F(HubLevelTest, UpdateHubLevelStartsAStageOnceFromAnOpenGate) {
  struct Case {
    u32 gate;
    u32 open_code;
    u8 code;
    bool starts;
  };
  const Case cases[] = {
      {5, 7, 7, true},     // gate i leads to code i + 2
      {5, 8, 7, false},    // a closed stage disarms the gates
      {29, 30, 30, true},  // gates from 28 on lead to stage 30
  };
  const std::string fade = "ScreenFadeStartMode1:500,0";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gate);
    Started();
    Env g = env();
    // One stage is open at a time. In the second case that is stage 8 while the gate leads to 7,
    // so a start there would mean the wrong flag was read.
    for (u32 n = 0; n < 32; ++n)
      g[CurrentShell(g)].state().stage_flags()[n] = n == c.open_code ? 1 : 0;
    StandOn(kHubGatePairs, c.gate);
    Frame();
    const std::string world = std::to_string(g[Guest<WorldRoot>{run}].world_holder().Get().address);
    EXPECT_EQ(TakeOwn(),
              c.starts ? "GetMember1:" + world + " ForEachSlotOfTen:1911 " + fade +
                             " PostFrontEndRequest:" + std::to_string(kFrontEndController.address) +
                             ",100,1,22," + std::to_string(c.code)
                       : "");
    // The code is kept for a closed stage too, and that is what disarms the gates.
    EXPECT_EQ(g[kHubGateCode], c.code);
    // Fired or disarmed, no gate acts again in this visit.
    g[CurrentShell(g)].state().stage_flags()[9] = 1;
    StandOn(kHubGatePairs, 7);
    Frame();
    EXPECT_EQ(TakeOwn(), "");
    g[kFrontEndPendingWord] = 0;
  }
  // Two gates on one pair both act; the second code stays.
  Started();
  Env g = env();
  for (u32 n = 0; n < 32; ++n) g[CurrentShell(g)].state().stage_flags()[n] = 1;
  // Gate 3 takes over gate 1's pair, so one place leads to stages 3 and 5 and both are posted in a
  // single frame.
  g.Store<u32>(kHubGatePairs + 8 * 3, Id(kHubGatePairs, 1));
  g.Store<u32>(kHubGatePairs + 8 * 3 + 4, 1);
  StandOn(kHubGatePairs, 1);
  Frame();
  const std::vector<std::string> posts = TakeNamed("PostFrontEndRequest");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_TRUE(posts[0].ends_with(",22,3"));
  EXPECT_TRUE(posts[1].ends_with(",22,5"));
  EXPECT_EQ(g[kHubGateCode], 5);
}

// The hub on the front end's own request post.
class HubLevelPlayTest : public HubLevelTest {
 protected:
  // The constructor runs before SetUp, in time for the fake post to be left out.
  HubLevelPlayTest() { fake_post = false; }
  std::vector<s32> TakeRequest() {
    // Reads the request from the controller's own fields, in the order from, action, to and
    // parameter, and clears the pending mark so that the next call reports new requests alone.
    const FrontEndController c = env()[kFrontEndController];
    std::vector<s32> r{c.request_from(), c.request_action(), c.request_to(), c.request_parameter()};
    if (c.request_pending() != 1) r.clear();
    c.request_pending() = 0;
    return r;
  }
};

TEST_F(HubLevelPlayTest, UpdateHubLevelPlacesThePlayerAndPostsForAZoneAndAnOpenGate) {
  Env g = env();
  g[kHubEntryMode] = 2;
  g[kSelectedWorld] = 3;
  g[kHubIntroTimer] = 6000;
  // Stage 6 is the only open one, and gate 4 leads to it.
  for (u32 n = 0; n < 32; ++n) g[CurrentShell(g)].state().stage_flags()[n] = n == 6 ? 1 : 0;
  Frame();
  EXPECT_EQ(Actor().id(), Id(kWorldAnchors, 3));
  EXPECT_EQ(Actor().spot(), 3u);
  EXPECT_TRUE(TakeRequest().empty());
  StandOn(kHubZonePairs, 5);
  Frame();
  EXPECT_EQ(TakeRequest(), (std::vector<s32>{100, 1, 15, 3}));
  Frame();
  EXPECT_TRUE(TakeRequest().empty());
  StandOn(kHubGatePairs, 4);
  Frame();
  EXPECT_EQ(TakeRequest(), (std::vector<s32>{100, 1, 22, 6}));
  EXPECT_EQ(TakeNamed("ScreenFadeStartMode1"),
            std::vector<std::string>{"ScreenFadeStartMode1:500,0"});
}

class HubPanelTest : public HubLevelTest {
 protected:
  // Stage value 5's three best times: rank 1 without a name.
  void PlantRecords(u32 value) {
    const ShellState p = env()[CurrentShell(env())].state();
    for (u32 r = 0; r < 3; ++r) {
      // The same place BestTime reads: value 5 starts at entry 3 x 4 = 12 and takes entries 12 to
      // 14.
      const ShellStateEntry e = p.entries()[3 * (value - 1) + r];
      e.collected() = static_cast<u8>(10 + r);
      e.minutes() = static_cast<u8>(1 + r);
      e.seconds() = static_cast<u8>(20 + r);
      WriteGuestCString(env(), e.text().Address(), r == 1 ? "NONAME" : "ANNA");
    }
  }
  std::string Row(u32 r, u32 second) {
    // The rank's row starts 128 bytes further on for each rank, and its count text lies 64 bytes
    // into the row.
    return ReadGuestCString(mem, kPanelRows + 128 * r + 64 * second, 64);
  }
  void OpenStages() {
    for (u32 n = 0; n < 32; ++n) env()[CurrentShell(env())].state().stage_flags()[n] = 1;
  }
};

TEST_F(HubPanelTest, UpdateHubLevelBuildsTheRecordTextsOncePerSlideIn) {
  Started();
  OpenStages();
  PlantRecords(5);
  Env g = env();
  StandOn(kHubStandPairs, 3);
  // One frame does both halves: RecordStands finds the stand and opens the panel, and RecordsPanel
  // builds its texts and starts the slide. Stand 3 shows stage 3 + 2 = 5.
  Frame(15);
  EXPECT_EQ(g[kPanelSwitch], 1);
  EXPECT_EQ(g[kSelectedEntry], 5);
  EXPECT_EQ(g[kHubPanelStand], 3);
  EXPECT_EQ(Row(0, 0), "T1.20");
  EXPECT_EQ(Row(0, 1), "C10");
  EXPECT_EQ(Row(1, 0), "------");
  EXPECT_EQ(Row(1, 1), "------");
  EXPECT_EQ(Row(2, 0), "T3.22");
  EXPECT_EQ(Row(2, 1), "C12");
  // WidgetSetValue is called just when the picture is built, so counting it counts the builds.
  EXPECT_EQ(TakeNamed("WidgetSetValue").size(), 1u);
  // Five steps of more than 14 ms each bring it in; the texts are not built again.
  std::vector<u8> states;
  for (u32 i = 0; i < 5; ++i) {
    Frame(15);
    states.push_back(g[kPanelSwitch]);
  }
  // The first step fell in the frame that opened the panel, so the fifth comes in the fourth frame
  // here; the last frame finds the player still on the stand and stays shown.
  EXPECT_EQ(states, (std::vector<u8>{1, 1, 1, 2, 2}));
  EXPECT_TRUE(TakeNamed("WidgetSetValue").empty());
  // Leaving the stand slides it out, with the mode sync every frame of it.
  Stand(1, 1);
  states.clear();
  for (u32 i = 0; i < 5; ++i) {
    Frame(15);
    states.push_back(g[kPanelSwitch]);
  }
  // The frame that notices the player is gone already takes a step out, so five frames are enough
  // to hide the panel.
  EXPECT_EQ(states, (std::vector<u8>{3, 3, 3, 3, 0}));
  EXPECT_EQ(TakeNamed("FrontEndSyncMode").size(), 5u);
  EXPECT_EQ(g[kHubPanelTextsStale], 1);
  // The next slide-in builds them again.
  WriteGuestCString(g, kPanelRows, "old");
  StandOn(kHubStandPairs, 3);
  Frame(15);
  EXPECT_EQ(Row(0, 0), "T1.20");
}

TEST_F(HubPanelTest, UpdateHubLevelPicksThePicturePageAndCellOfTheStage) {
  struct Case {
    u32 stand;
    const char* calls;
  };
  // Stand i shows stage i + 2 (from 28 on stage 30); the cell width is 0.25.
  const Case cases[] = {
      {0,
       "WidgetSetValue:3 ForwardSetQuad:0.09,0.04,0.265625,0.2125 "
       "WidgetSetParams:0,0.1998,0.25,0.1998,0.25,0,0,0"},
      {14,
       "WidgetSetValue:3 ForwardSetQuad:0.09,0.04,0.265625,0.2125 "
       "WidgetSetParams:0.5,0.999,0.75,0.999,0.75,0.7992,0.5,0.7992"},
      {15,
       "WidgetSetValue:4 ForwardSetQuad:0.09,0.04,0.265625,0.2125 "
       "WidgetSetParams:0,1.1988,0.25,1.1988,0.25,0.999,0,0.999"},
  };
  // Stand 14 is stage 16, the last on the first page: cell 14, column 2, row 4, so u runs from 0.5
  // to 0.75 and v from 0.7992 to 0.999. Stand 15 changes the page, but its row goes on to 5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stand);
    Started();
    OpenStages();
    PlantRecords(c.stand + 2);
    StandOn(kHubStandPairs, c.stand);
    Frame(1);
    std::string calls;
    for (const std::string& line : log) {
      for (const char* name : {"WidgetSetValue:", "ForwardSetQuad:", "WidgetSetParams:"}) {
        if (!line.starts_with(name)) continue;
        // The widget's address is left out.
        const size_t comma = line.find(',');
        calls += (calls.empty() ? "" : " ") + std::string(name) + line.substr(comma + 1);
      }
    }
    log.clear();
    EXPECT_EQ(calls, c.calls);
    env()[kPanelSwitch] = 0;
    env()[kHubPanelTextsStale] = 1;
  }
}

TEST_F(HubPanelTest, UpdateHubLevelSlidesOnlyOnceMoreThan14MsHaveGathered) {
  Started();
  OpenStages();
  PlantRecords(4);
  env()[kHubPanelTimer] = 0;
  StandOn(kHubStandPairs, 2);
  std::vector<u8> steps;
  for (u32 i = 0; i < 6; ++i) {
    Frame(7);
    steps.push_back(env()[kHubPanelStep]);
  }
  // 7 and 14 ms are not enough, since the limit of 14 must be exceeded; 21 is. The count then
  // starts at 0 again, so the steps come in the third and sixth frames.
  EXPECT_EQ(steps, (std::vector<u8>{0, 0, 1, 1, 1, 2}));
}

TEST_F(HubPanelTest, UpdateHubLevelPlacesThePanelAtThePrecisionInForce) {
  for (const u16 control : {kDoublePrecision, kSinglePrecision}) {
    SCOPED_TRACE(control);
    Started();
    OpenStages();
    PlantRecords(4);
    ctx.fpu_control = control;
    StandOn(kHubStandPairs, 2);
    Frame(15);
    // The first step: k = 5 - 1 = 4, u = 0.1 x 4 / 3.
    const bool single = control == kSinglePrecision;
    // Repeats the rounding of the precision under test: at 24 bits every operation's result is cut
    // to a single, at 53 bits it stays a double.
    const auto round = [&](f64 v) { return single ? f64{static_cast<f32>(v)} : v; };
    const f64 u = round(round(f64{0.1f} * 4) / f64{3.0f});
    const f64 base = round(f64{0.7f} - u);
    const f32 frame_y = static_cast<f32>(round(base - 30.0));
    // The box starts from the origin as stored, a single, while the widget's y above comes from
    // the unrounded base. At double precision the two can differ in the last bits.
    const f32 box_y = static_cast<f32>(round(f64{static_cast<f32>(base)} - 0.05));
    const std::string widget = std::to_string(kPanelWidget);
    const std::string box = std::to_string(kPanelWidgetScale);
    std::vector<std::string> placed;
    for (const std::string& line : log) {
      if (line.starts_with("SetMemberPair") || line.starts_with("SetMember1B")) {
        placed.push_back(line);
      }
    }
    log.clear();
    EXPECT_EQ(placed,
              (std::vector<std::string>{"SetMemberPair:" + widget + ",0," + LogNumber(frame_y),
                                        "SetMember1B:" + box + "," + LogNumber(box_y)}));
    EXPECT_EQ(env().Load<f32>(kPanelBackdrop + 4), static_cast<f32>(round(f64{0.3f} - u)));
    EXPECT_EQ(f32{env()[kPanelOriginY]}, static_cast<f32>(base));
    // Back to double precision, so the set-up of the next pass does not run at this one's setting.
    ctx.fpu_control = kDoublePrecision;
    env()[kPanelSwitch] = 0;
    env()[kHubPanelTextsStale] = 1;
    env()[kHubPanelStep] = 0;
  }
}

TEST_F(HubLevelTest, UpdateHubLevelFramesTheCameraOncePerAnchor) {
  Started();
  Env g = env();
  Actor().position()[0] = 100.0f;
  Actor().position()[1] = 200.0f;
  Actor().position()[2] = 300.0f;
  const std::string cam = std::to_string(kCamera);
  for (const u32 anchor : {3u, 7u}) {
    SCOPED_TRACE(anchor);
    StandOn(kWorldAnchors, anchor);
    Frame();
    std::vector<std::string> framing;
    for (const std::string& line : log) {
      // CameraSetTarget opens the heading step, so the lines before it are the framing alone.
      if (line.starts_with("CameraSetTarget")) break;
      framing.push_back(line.starts_with("CameraGetFrame") ? line.substr(0, line.find(',')) : line);
    }
    log.clear();
    // Anchor 7 adds 4 to y and 2 to z; the other anchors add 4 to z and leave y. From 200 and 300
    // that makes 204 and 302, or 200 and 304.
    const std::string step =
        anchor == 7 ? "CameraStep:" + cam + ",100,204,302" : "CameraStep:" + cam + ",100,200,304";
    // The nudge values are the planted limits less the frame's last floats: 10 - 4 = 6, 20 - 5 =
    // 15 and 30 - 6 = 24.
    EXPECT_EQ(framing,
              (std::vector<std::string>{"CameraGetFrame:" + cam, "CameraApplyValueB:" + cam + ",6",
                                        "CameraApplyValueA:" + cam + ",15",
                                        "CameraControllerZoom:" + cam + ",24", step}))
        << "the frame's 7th, 8th and 9th floats are 4, 5 and 6";
    EXPECT_EQ(g.Load<u32>(kFrontEndPendingPair.address), anchor);
    EXPECT_EQ(g.Load<u32>(kFrontEndPendingPair.address + 4), Id(kWorldAnchors, anchor));
    // The player has not moved, so the recorded pair matches and the camera is not stepped again.
    Frame();
    EXPECT_TRUE(TakeNamed("CameraStep").empty());
  }
}

TEST_F(HubLevelTest, UpdateHubLevelTurnsTheHeadingWithACameraRecordOfZeroToo) {
  Started();
  Env g = env();
  g[Guest<WorldRoot>{run}].camera_holder() = Guest<CameraController>{};
  // Remembered from before, since a framing skipped for want of a camera must leave the recorded
  // pair as it was.
  const u32 framed = g.Load<u32>(kFrontEndPendingPair.address);
  StandOn(kWorldAnchors, 2);
  angles = {90.0, 100.0};
  Frame();
  std::vector<std::string> calls;
  for (const std::string& line : log) {
    if (!line.starts_with("Camera")) continue;
    // These two calls take a stack address for their output, which is cut off because it is no
    // part of what is tested.
    const bool out = line.starts_with("CameraGetFrame") || line.starts_with("CameraGetAtVector");
    calls.push_back(out ? line.substr(0, line.find(',')) : line);
  }
  log.clear();
  // No framing; a1 = 90 is raised to 170, a2 = 100, and -70 is divided by 4.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"CameraSetTarget:0,0", "CameraGetFrame:0", "CameraGetFrame:0",
                                      "CameraGetFrame:0", "CameraGetAtVector:0",
                                      "CameraApplyValueB:0,-17.5", "CameraSetTarget:0,1"}));
  EXPECT_EQ(g.Load<u32>(kFrontEndPendingPair.address), framed) << "no framing recorded";
}

TEST_F(HubLevelTest, UpdateHubLevelClampsAndDividesTheHeading) {
  struct Case {
    f64 a1, a2;
    f32 delta;
  };
  // The first number is the direction to the player, which is bounded, and the second the camera's
  // own, which is only normalised. The result is the second less the first, divided by 4 when its
  // size is above 30.
  const Case cases[] = {
      {180.0, 190.0, 10.0f},   // within the bounds, below the threshold
      {90.0, 175.0, 5.0f},     // below 160 becomes 170
      {250.0, 200.0, 10.0f},   // above 200 becomes 190
      {-170.0, 200.0, 10.0f},  // -170 normalises to 190
      {180.0, 260.0, 20.0f},   // 80 is above 30: divided by 4
      {180.0, 900.0, 0.0f},    // 900 normalises to 180
      {180.0, 120.0, -15.0f},  // -60 divided
      {180.0, 210.0, 30.0f},   // exactly the threshold is not divided
  };
  for (const u16 control : {kDoublePrecision, kSinglePrecision}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.a1) + " " + std::to_string(c.a2));
      ctx.fpu_control = control;
      Started();
      angles = {c.a1, c.a2};
      Frame();
      const std::vector<std::string> applied = TakeNamed("CameraApplyValueB");
      // The player stands on no anchor here, so the framing makes no call of this name and the one
      // found is the heading's.
      ASSERT_EQ(applied.size(), 1u);
      EXPECT_EQ(applied[0],
                "CameraApplyValueB:" + std::to_string(kCamera) + "," + LogNumber(c.delta));
    }
  }
}

TEST_F(HubLevelTest, UpdateHubLevelActsOnTheHubPromptsTwoItems) {
  Started();
  const std::string s = std::to_string(screen);
  Screen().prompt_result() = 0;
  Frame();
  // The fake sets the result to 255 when the prompt is closed, so the second item's check that
  // follows in the same frame finds nothing to do.
  EXPECT_EQ(TakeOwn(), "BuildQuitMenuLabels:" + s +
                           ",255,0,0,0 ClearFlagBit:" + std::to_string(screen + 656) +
                           ",0 PostFrontEndRequest:" + std::to_string(kFrontEndController.address) +
                           ",18,1,14,0");
  // The second item closes the prompt in the same way but posts no request.
  Screen().prompt_result() = 1;
  Frame();
  EXPECT_EQ(TakeOwn(), "BuildQuitMenuLabels:" + s +
                           ",255,0,0,0 ClearFlagBit:" + std::to_string(screen + 656) + ",0");
  Frame();
  // With the answer cleared, the screen is still stepped once a frame.
  EXPECT_EQ(TakeNamed("ScreenStep"), std::vector<std::string>{"ScreenStep:1"});
}

}  // namespace
}  // namespace qv::game::hub_level_test
