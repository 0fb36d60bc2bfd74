// The front end's start-up, frame, rendering and shutdown over faked neighbours: their order,
// the failures that cut the start-up short, the pause on a pulled controller and its swallowed
// START, the statistics window, the pause box, the slot loader, the camera value sync and the
// input source's recording start.

#include "game/options/front_end_lifetime.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pictures/textures.h"
#include "engine/transforms/cameras.h"
#include "game/common/image_data.h"
#include "game/frontend/front_end_screen.h"
#include "game/frontend/image_data.h"
#include "game/levels/image_data.h"
#include "game/options/image_data.h"
#include "game/options/texture_slots.h"
#include "game/records/front_end_controller.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::front_end_lifetime_test {
namespace {

using testing::AddLogged;
using testing::GameFixture;
using Names = std::vector<std::string>;

// Free functions are faked as cdecl and methods as thiscall. In a logged thiscall the object's
// address is word 0 and the first real argument word 1.
constexpr Convention kPlain = Convention::kCdecl;
constexpr Convention kThis = Convention::kThiscall;
// Made-up handles, not allocated blocks. The fakes hand them out and the tests compare them, but
// nothing here reads through them, so their values need only be non-zero and distinct.
constexpr u32 kWorld = 0x7100;
constexpr u32 kNode = 0x7200;
constexpr u32 kPaint = 0x7300;
constexpr u32 kController = kFrontEndController.address;

// Builds a fake body that takes the given argument types, ignores them and answers 0. The types
// must match those given to the registration beside it.
template <class... A>
auto Zero() {
  return [](Env&, A...) { return 0u; };
}

// One call as a fake received it, with a word for each argument in order. Floats are kept as their
// bits, so expectations on them compare through bit_cast.
struct Call {
  std::string name;
  std::vector<u32> words;
};

// The neighbours of the routines under test are replaced by fakes that append to one shared log,
// so a test checks the order of calls as well as their arguments. Fakes that capture the fixture
// read its members at the time of the call: setting `connected` or `world` later changes the
// answer without registering again.
class FrontEndLifetime : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Env g = env();
    g[kFloatOne] = 1.0f;
    g[kView2DDivisor] = 2.0f;
    camera = Allocate(Camera::kSize);
    pad = Allocate(PadManager::kSize);
    // Port 0 is a definite port, which lets a pulled controller pause the front end. Tests of the
    // any-port case set -1 instead.
    g[Guest<PadManager>{pad}].port() = 0;
    TheShell().pad_manager() = Guest<PadManager>{pad};
    // The six floats are copied during the call, because the box may be gone once its caller
    // returns. The answer comes from `world`, which a test sets to 0 to make the creation fail.
    Plain<u32, u32>(sym::game::WorldCreate.address, "WorldCreate", [this](Env& e, u32 box) {
      for (u32 i = 0; i < 6; ++i) box_.push_back(e.Load<f32>(box + 4 * i));
      return world;
    });
    Plain<u32, u32, u32>(sym::game::CameraCreateForWorld.address, "CreateGameCamera",
                         [this](Env&, u32, u32) { return camera_made; });
    Plain<void, u32>(sym::game::ConsoleDebugBreak.address, "DebugBreak", [](Env&, u32) {});
    Plain<u32, u32>(sym::game::Open2D.address, "Open2D", [](Env&, u32) { return 1u; });
    // Successive calls give different nodes, kNode and then kNode + 1, so a test can tell the
    // temporary node that is destroyed from the one that is kept.
    Plain<u32>(sym::game::PathCreate.address, "PathCreate", [this](Env&) { return nodes++; });
    Plain<u32, u32>(sym::game::PathSetToView.address, "PathSetToView", Zero<u32>());
    Plain<u32, u32, u32>(sym::game::PathGetBounds.address, "PathGetBounds", Zero<u32, u32>());
    Plain<u32, u32>(sym::game::PathDestroy.address, "PathDestroy", Zero<u32>());
    Plain<u32>(sym::game::PaintCreate.address, "PaintCreate", [](Env&) { return kPaint; });
    Plain<u32, u32>(sym::game::PaintDestroy.address, "PaintDestroy", Zero<u32>());
    // Only the first pair names its type; the braced ones after it convert to that type. The
    // logged name is free text and differs from the symbol in places (OptionsApplyValues is logged
    // as "Begin2D"), so expectations must use the name given here.
    for (const auto& [entry, name] :
         {std::pair{sym::game::TextInit.address, "TextInit"},
          {sym::game::TexSlotsInit.address, "TexSlotsInit"},
          {sym::game::TexSlotsShutdown.address, "TexSlotsShutdown"},
          {sym::game::UnloadFonts.address, "UnloadFonts"},
          {sym::game::ScreenFadeClearTimers.address, "ScreenFadeClearTimers"},
          {sym::game::UpdateStreaks.address, "UpdateStreaks"},
          {sym::game::DrawStreaks.address, "DrawStreaks"},
          {sym::game::HudUpdate.address, "HudUpdate"},
          {sym::game::HudDraw.address, "HudDraw"},
          {sym::game::DrawScreenFadeOverlay.address, "DrawScreenFadeOverlay"},
          {sym::game::OptionsApplyValues.address, "Begin2D"},
          {sym::game::OptionsSetDefaults.address, "End2D"}}) {
      Plain<void>(entry, name, [](Env&) {});
    }
    Plain<u32>(sym::game::ScreenFade.address, "ScreenFade", [](Env&) { return 0u; });
    Method<void, u32>(sym::game::FrontEndShowSplash.address, "FrontEndShowSplash",
                      [](Env&, u32) {});
    Method<void, u32>(sym::game::FrontEndCallCurrentScreen.address, "FrontEndCallCurrentScreen",
                      [](Env&, u32) {});
    Method<void, u32>(sym::game::FrontEndClose.address, "FrontEndClose", [](Env&, u32) {});
    Method<void, u32>(sym::game::MessagePanelDraw.address, "MessagePanelDraw", [](Env&, u32) {});
    Method<u32, u32>(sym::game::InputConnected.address, "InputConnected",
                     [this](Env&, u32) { return connected; });
    Method<u32, u32>(sym::game::FrontEndPreUpdate.address, "FrontEndPreUpdate",
                     [](Env&, u32) { return 1u; });
    // Notes the buttons as they stand when the update runs, which shows whether a press was
    // removed before it. The answer 7 differs from the paused result 0 and from the 1 of
    // FrontEndPreUpdate, so a test can see whose result the frame returned.
    Method<u32, u32>(sym::game::FrontEndUpdate.address, "FrontEndUpdate", [this](Env&, u32) {
      seen_buttons.push_back(TheShell().buttons());
      return 7u;
    });
    Plain<u32, u32, u32, u32>(sym::game::CameraClear.address, "CameraClear",
                              [](Env&, u32, u32, u32) { return 1u; });
    for (const auto& [entry, name] :
         {std::pair{sym::game::CameraBeginUpdate.address, "CameraBeginUpdate"},
          {sym::game::CameraEndUpdate.address, "CameraEndUpdate"},
          {sym::game::ShowCameraRaster.address, "ShowCamera"},
          {sym::game::FrameDestroy.address, "FrameDestroy"},
          {sym::game::RasterDestroy.address, "RasterDestroy"},
          {sym::game::CameraDestroy.address, "CameraDestroy"},
          {sym::game::WorldDestroy.address, "WorldDestroy"}}) {
      Plain<u32, u32>(entry, name, Zero<u32>());
    }
    Plain<u32, u32, u32>(sym::game::CameraFreeVisibleSectors.address, "FreeVisibleSectors",
                         Zero<u32, u32>());
    Plain<u32, u32, u32>(sym::game::ObjectSetFrame.address, "ObjectSetFrame", Zero<u32, u32>());
    Plain<void, u32, u32, u32, u32>(sym::game::SetDrawColour.address, "SetDrawColour",
                                    [](Env&, u32, u32, u32, u32) {});
    Plain<void, u8, u8, u8, u8>(sym::game::SetGlobalColour.address, "SetTextBackground",
                                [](Env&, u8, u8, u8, u8) {});
    Plain<u32, u8>(sym::game::SelectSlotIfPresent.address, "SelectSlotIfPresent",
                   [](Env&, u8) { return 0u; });
  }

  // R and A are spelled out by the caller because they set how the guest's arguments are read,
  // while F is deduced from the body. The object that AddLogged registers through `fakes` belongs
  // to the fixture, so a fake added inside a test lasts to the end of that test.
  template <class R, class... A, class F>
  void Plain(u32 entry, std::string name, F body) {
    AddLogged<kPlain, R, A...>(fakes, log, entry, std::move(name), std::move(body));
  }
  template <class R, class... A, class F>
  void Method(u32 entry, std::string name, F body) {
    AddLogged<kThis, R, A...>(fakes, log, entry, std::move(name), std::move(body));
  }
  Shell TheShell() { return env()[CurrentShell(env())]; }
  Names Heard() const {
    Names names;
    for (const Call& c : log) names.push_back(c.name);
    return names;
  }
  // Gives the first call of that name, or null if there was none. A later call of the same name
  // has to be reached by its index in the log. The pointer leads into `log`, so clearing the log
  // or logging another call can make it invalid.
  const Call* Find(const std::string& name) const {
    for (const Call& c : log) {
      if (c.name == name) return &c;
    }
    return nullptr;
  }
  // Runs one frame lasting now - previous milliseconds. The pressed and the held buttons get the
  // same word, so a test can check that both are cleared when a press is swallowed. Both are
  // written afresh on each call, so no press carries over from the frame before.
  void Step(u32 previous, u32 now, u32 pressed = 0) {
    TheShell().previous_frame_time() = previous;
    TheShell().frame_time() = now;
    TheShell().buttons() = pressed;
    TheShell().held_buttons() = pressed;
    result = CallCdecl<u32>(sym::game::FrontEndStep.address);
  }
  // Points the current attract controller at a new record in the given state, without running the
  // start-up. In these tests a pulled controller pauses in state 502 and does not in 501.
  void Playing(u32 state) {
    const u32 attract = Allocate(GameStateRecord::kSize);
    env()[Guest<GameStateRecord>{attract}].state_code() = state;
    env()[kGameStateRecordPointer] = Guest<GameStateRecord>{attract};
  }

  std::vector<std::shared_ptr<void>> fakes;
  std::vector<Call> log;
  std::vector<f32> box_;
  std::vector<u32> seen_buttons;
  std::vector<u32> frame_colours;
  u32 world = kWorld;
  u32 camera = 0;
  u32 camera_made = 0;
  u32 pad = 0;
  u32 connected = 1;
  u32 result = 0;
  u32 nodes = kNode;
};

TEST_F(FrontEndLifetime, SetUpBuildsTheFrontEndAndShutdownLeavesTheHeapAsBefore) {
  // The camera creation answers 0 unless a test asks for more, so a full start-up has to be
  // requested here.
  camera_made = camera;
  const u32 blocks = LiveBlocks();
  CallCdecl<u32>(sym::game::FrontEndSetUp.address);
  EXPECT_EQ(Heard(),
            (Names{"WorldCreate", "CreateGameCamera", "Open2D", "PathCreate", "PathSetToView",
                   "PathGetBounds", "PathDestroy", "PathCreate", "PaintCreate", "TextInit",
                   "TexSlotsInit", "ScreenFadeClearTimers", "FrontEndShowSplash"}));
  // The world's box is given as two opposite corners, the upper one first: (10, 10, 10), then
  // (-10, -10, -10).
  EXPECT_EQ(box_, (std::vector<f32>{10, 10, 10, -10, -10, -10}));
  // The first node exists only to measure the view. Its bounds are written straight to the 2-D
  // offset, after which it is destroyed.
  EXPECT_EQ(Find("PathGetBounds")->words, (std::vector<u32>{kNode, kView2DOffsetX.address}));
  EXPECT_EQ(Find("PathDestroy")->words, std::vector<u32>{kNode});
  // The front end's start is the controller's splash opening, on the controller alone.
  EXPECT_EQ(Find("FrontEndShowSplash")->words, std::vector<u32>{kController});
  Env g = env();
  EXPECT_EQ(g[kFrontEndWorld], kWorld);
  EXPECT_EQ(g[kViewCamera], camera);
  EXPECT_EQ(g.Load<u32>(kFrontEndCameraWord), camera);
  // The second node is the one kept for drawing quads, hence kNode + 1.
  EXPECT_EQ(g[kQuadNode], kNode + 1);
  EXPECT_EQ(g[kQuadPaint], kPaint);
  ASSERT_TRUE(CurrentGameState(g));
  EXPECT_EQ(g[CurrentGameState(g)].state_code(), 501u);
  // The one block that outlives the start-up is the attract controller's. The shutdown has to free
  // it to bring the count back.
  EXPECT_EQ(LiveBlocks(), blocks + 1);

  // The camera gets a frame and two rasters because the shutdown is expected to take each of them
  // down before the camera itself. The frame is detached through ObjectSetFrame before it is
  // destroyed.
  const u32 frame = Allocate(64);
  const Camera c = g[Guest<Camera>{camera}];
  c.frame() = Guest<Frame>{frame};
  c.raster() = 0x7400;
  c.second_raster() = 0x7500;
  log.clear();
  CallCdecl<u32>(sym::game::FrontEndShutdown.address);
  EXPECT_EQ(Heard(), (Names{"PaintDestroy", "PathDestroy", "TexSlotsShutdown", "FreeVisibleSectors",
                            "ObjectSetFrame", "FrameDestroy", "RasterDestroy", "RasterDestroy",
                            "CameraDestroy", "WorldDestroy", "UnloadFonts", "FrontEndClose"}));
  EXPECT_EQ(LiveBlocks(), blocks);
  EXPECT_EQ(g[kQuadNode], 0u);
  EXPECT_EQ(g[kQuadPaint], 0u);
  // CameraDestroy is a fake and leaves the record in place, so the raster fields can still be read
  // here to see that they were zeroed.
  EXPECT_EQ(u32{c.raster()}, 0u);
  EXPECT_EQ(u32{c.second_raster()}, 0u);
  EXPECT_EQ(g.Load<u32>(kFrontEndCameraWord), 0u);
}

TEST_F(FrontEndLifetime, AFailedWorldStopsAtTheDebugBreak) {
  world = 0;
  CallCdecl<u32>(sym::game::FrontEndSetUp.address);
  // The faked debug break returns, so the short list shows that the start-up itself ends there and
  // does not merely hang in the break.
  EXPECT_EQ(Heard(), (Names{"WorldCreate", "DebugBreak"}));
  EXPECT_EQ(Find("DebugBreak")->words, std::vector<u32>{kWorldFailedMessage});
}

TEST_F(FrontEndLifetime, WithoutACameraTheRestOfTheStartUpStillRuns) {
  // The temporary node is made for the view camera, whoever set it.
  for (const u32 view : {0u, camera}) {
    log.clear();
    env()[kViewCamera] = view;
    CallCdecl<u32>(sym::game::FrontEndSetUp.address);
    Names expected{"WorldCreate", "CreateGameCamera"};
    if (view != 0) {
      for (const char* n : {"PathCreate", "PathSetToView", "PathGetBounds", "PathDestroy"}) {
        expected.push_back(n);
      }
    }
    for (const char* n : {"PathCreate", "PaintCreate", "TextInit", "TexSlotsInit",
                          "ScreenFadeClearTimers", "FrontEndShowSplash"}) {
      expected.push_back(n);
    }
    EXPECT_EQ(Heard(), expected) << view;
    EXPECT_EQ(env().Load<u32>(kFrontEndCameraWord), 0u);
    // Each round is shut down, so the next one starts from a front end that has been taken apart.
    CallCdecl<u32>(sym::game::FrontEndShutdown.address);
  }
}

TEST_F(FrontEndLifetime, AFailedAttractAllocationLeavesItZeroAndShutdownSkipsIt) {
  // A stale non-zero pointer is planted first, so finding it zero afterwards proves that the
  // failed start-up wrote the zero.
  env()[kGameStateRecordPointer] = Guest<GameStateRecord>{0x1234};
  FailAllocation(1);
  CallCdecl<u32>(sym::game::FrontEndSetUp.address);
  EXPECT_FALSE(CurrentGameState(env()));
  log.clear();
  CallCdecl<u32>(sym::game::FrontEndShutdown.address);
  // Leaving out the attract controller does not cut the shutdown short: the front end's close, its
  // last step, is still reached.
  EXPECT_EQ(Find("FrontEndClose")->words, std::vector<u32>{kController});
  // A frame without the controller neither updates it nor pauses.
  log.clear();
  connected = 0;
  Step(0, 16);
  EXPECT_EQ(result, 7u);
}

TEST_F(FrontEndLifetime, APulledControllerPausesUntilStartWhosePressIsSwallowed) {
  Playing(502);
  connected = 0;
  // START (0x1000) is down in the very frame the controller is found missing, and the pause still
  // begins. The front end's update is not reached, so `seen_buttons` stays empty, yet the streaks,
  // the HUD and the fade go on running.
  Step(0, 16, 0x1000);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(env()[kFrontEndSuspended], 1u);
  EXPECT_EQ(env()[kPadConnected], 0);
  EXPECT_TRUE(seen_buttons.empty());
  EXPECT_EQ(Heard(), (Names{"UpdateStreaks", "InputConnected", "HudUpdate", "ScreenFade"}));

  connected = 1;
  // Plugging the controller back in is not enough: the pause outlasts it, and a button other than
  // START (0x10) leaves it in place.
  Step(16, 32, 0x10);
  EXPECT_EQ(result, 0u) << "only START ends the pause";
  // START is tested as a bit, so 0x1010 ends the pause although 0x10 is down too. The whole word
  // is then cleared, not just START: the update in this same frame sees 0, and the held buttons
  // are 0 as well. Without that the press would also act on the screen below.
  Step(32, 48, 0x1010);
  EXPECT_EQ(env()[kFrontEndSuspended], 0u);
  EXPECT_EQ(result, 7u);
  EXPECT_EQ(seen_buttons, std::vector<u32>{0u});
  EXPECT_EQ(TheShell().held_buttons(), 0u);
  Step(48, 64, 0x1000);
  EXPECT_EQ(seen_buttons, (std::vector<u32>{0u, 0x1000u})) << "a START while running is seen";
}

TEST_F(FrontEndLifetime, NoPauseOnAnyPortOrOutsideAttractPlay) {
  struct Case {
    s8 port;
    u32 state;
    s32 pad_connected;
  };
  // The first case has the pausing state but takes any port (-1); the other two have a definite
  // port but state 501. In those two the connected flag reads 1 although the fake answers 0, so
  // outside state 502 a missing controller is not recorded as missing.
  for (const Case c : {Case{-1, 502, 0}, Case{0, 501, 1}, Case{2, 501, 1}}) {
    env()[Guest<PadManager>{pad}].port() = c.port;
    Playing(c.state);
    connected = 0;
    // A value that no fake returns is planted as the old frame result, so a 7 afterwards must come
    // from this frame's update.
    env()[kFrameResult] = 9;
    Step(0, 16);
    EXPECT_EQ(env()[kFrontEndSuspended], 0u) << int{c.port};
    EXPECT_EQ(result, 7u) << int{c.port};
    EXPECT_EQ(env()[kPadConnected], c.pad_connected) << int{c.port};
  }
  // On any port a pause set elsewhere is left as it is.
  env()[Guest<PadManager>{pad}].port() = -1;
  // With port -1 the step neither starts nor ends a pause: START leaves the flag at 1, and the
  // result is still the paused 0.
  env()[kFrontEndSuspended] = 1;
  Step(16, 32, 0x1000);
  EXPECT_EQ(env()[kFrontEndSuspended], 1u);
  EXPECT_EQ(result, 0u);
}

TEST_F(FrontEndLifetime, TheStatisticsWindowClosesAtExactly1000MsWithoutThatFrame) {
  Env g = env();
  // The first counter and the one at index 24 are filled. The second has its top bit set, so that
  // adding it as a signed number would give a negative sum.
  g.Store<u32>(kStatCounters, 3);
  g.Store<u32>(kStatCounters + 4 * 24, 0x80000000u);
  // Two frames of 500 and 490 ms bring the window to 990. The counters stay at their values, so
  // the sums are 2 * 3 = 6 and 2 * 2^31 = 4294967296.
  Step(0, 500);
  Step(500, 990);
  EXPECT_EQ(g[kStatsFrames], 2u);
  EXPECT_EQ(g[kStatsWindow], 990u);
  EXPECT_EQ(g.Load<f32>(kStatSums), 6.0f);
  EXPECT_EQ(g.Load<f32>(kStatSums + 4 * 24), 4294967296.0f) << "counters add unsigned";
  // 990 + 10 reaches exactly 1000, which closes the window. The closing frame is not counted: the
  // rate is 2, where counting it would give 3. The average of 6 / 2 = 3 would not show the
  // difference, as 9 / 3 is 3 too.
  Step(990, 1000);
  EXPECT_EQ(g[kStatsFps], 2.0f);
  EXPECT_EQ(g.Load<f32>(kStatAverages), 3.0f);
  EXPECT_EQ(g.Load<f32>(kStatSums), 0.0f);
  EXPECT_EQ(g[kStatsWindow], 0u);
  EXPECT_EQ(g[kStatsFrames], 0u);
  // One frame longer than a window counts none: the averages stay the last window's.
  Step(1000, 2200);
  EXPECT_EQ(g[kStatsFps], 0.0f);
  EXPECT_EQ(g.Load<f32>(kStatAverages), 3.0f);
  EXPECT_EQ(g[kStatsWindow], 0u);
}

TEST_F(FrontEndLifetime, RenderDrawsIntoTheViewCameraWithThePauseBox) {
  CallCdecl<u32>(sym::game::FrontEndRender.address);
  EXPECT_TRUE(log.empty()) << "no view camera";

  Env g = env();
  g[kViewCamera] = camera;
  // The pause flag alone brings up the pause box here; no frame is stepped. The fakes registered
  // below serve the drawing of that box.
  g[kFrontEndSuspended] = 1;
  g[Guest<PadManager>{pad}].port() = 2;
  g.Store<u32>(kRequestRecord, 0x7600);
  TheShell().level_index() = 1;
  Plain<u32, u32, u32, u32>(sym::game::CrtSprintf.address, "sprintf",
                            [](Env&, u32, u32, u32) { return 1u; });
  Method<u32, u32, u32, u32, u32, u32>(sym::game::SetMemberQuad.address, "WidgetSetSize",
                                       [](Env&, u32 self, u32, u32, u32, u32) { return self; });
  Plain<void, u32, u32, f32>(sym::game::DrawWidgetGraphics.address, "DrawWidgetGraphics",
                             [](Env&, u32, u32, f32) {});
  // The colours arrive by pointer, so the first and the fourth word are read while the call is
  // still running.
  Plain<void, u32, f32, u32, f32>(
      sym::game::DrawTextBlock.address, "DrawTextBlock",
      [this](Env& e, u32, f32, u32 colours, f32) {
        frame_colours = {e.Load<u32>(colours), e.Load<u32>(colours + 12)};
      });
  Plain<f64, s32>(sym::game::SetSharedInt.address, "SetSharedFloat", [](Env&, s32) { return 0.0; });
  Plain<void, u32, f32, f32, f32, f32, u8>(sym::game::TextPrintBox.address, "TextPrintBox",
                                           [](Env&, u32, f32, f32, f32, f32, u8) {});
  CallCdecl<u32>(sym::game::FrontEndRender.address);
  // Both clears come before the camera update opens. The 2-D drawing is nested inside that update,
  // and the camera is shown only after the update has closed. The pause box is drawn last, over
  // the fade overlay, so a faded screen does not hide it.
  EXPECT_EQ(Heard(), (Names{"CameraClear",
                            "CameraClear",
                            "CameraBeginUpdate",
                            "Begin2D",
                            "DrawStreaks",
                            "MessagePanelDraw",
                            "FrontEndCallCurrentScreen",
                            "HudDraw",
                            "DrawScreenFadeOverlay",
                            "SetDrawColour",
                            "SetTextBackground",
                            "SelectSlotIfPresent",
                            "sprintf",
                            "WidgetSetSize",
                            "WidgetSetSize",
                            "DrawWidgetGraphics",
                            "DrawTextBlock",
                            "SetDrawColour",
                            "SetTextBackground",
                            "SetSharedFloat",
                            "TextPrintBox",
                            "SetSharedFloat",
                            "End2D",
                            "CameraEndUpdate",
                            "ShowCamera"}));
  EXPECT_EQ(Find("CameraClear")->words[2], 1u);
  // Find would give the first clear again, so the second is taken by its index.
  EXPECT_EQ(log[1].words[2], 2u);
  // The panel gets the address stored in kRequestRecord, not the address of that variable.
  EXPECT_EQ(Find("MessagePanelDraw")->words, std::vector<u32>{0x7600});
  EXPECT_EQ(Find("sprintf")->words[1], kPauseFormat);
  // The port counts from 0 and the text from 1, and the number is passed as a character: port 2
  // gives '3'.
  EXPECT_EQ(Find("sprintf")->words[2], u32{'3'});
  // A box 0.8 wide centred on a width of 1 leaves a margin of about 0.1 at each side. The sum is
  // written out because the bits are compared, and a literal 0.1f would differ in the last of
  // them.
  EXPECT_EQ(Find("WidgetSetSize")->words[1], std::bit_cast<u32>((1.0f - 0.8f) / 2.0f));
  EXPECT_EQ(frame_colours, (std::vector<u32>{0xFFF6DDD4u, 0xFFE9947Fu}));
  EXPECT_EQ(Find("TextPrintBox")->words[5], 4u);
}

TEST_F(FrontEndLifetime, TexSlotLoadReadsByExtensionAndLogsTheOutcome) {
  Env g = env();
  PlantTextAt(kImageFileExtension, "dds");
  g[kTextureFolder] = PlantText("tex");
  const u32 texture = Allocate(Texture::kSize);
  // The readers capture this by reference, so each case below chooses between a found texture and
  // a failed read.
  u32 loaded = texture;
  Plain<u32, u32>(sym::game::ImageSetSearchPath.address, "SearchPath", Zero<u32>());
  Plain<u32, u32>(sym::game::TextureReadDdsFile.address, "ImageReadFile",
                  [&](Env&, u32) { return loaded; });
  Plain<u32, u32, u32>(sym::game::TextureRead.address, "TextureRead",
                       [&](Env&, u32, u32) { return loaded; });
  Plain<void, s32, u8>(sym::game::TexSlotLogAdd.address, "LogAdd", [](Env&, s32, u8) {});
  const TexSlot slot = g[TexSlotOf(5)];

  // The slot has no name yet, which is treated like the empty name after it: 0, with no search and
  // no log entry.
  EXPECT_EQ(CallCdecl<u32>(sym::game::TexSlotLoad.address, s32{5}), 0u);
  slot.name() = PlantText("");
  EXPECT_EQ(CallCdecl<u32>(sym::game::TexSlotLoad.address, s32{5}), 0u);
  EXPECT_TRUE(log.empty()) << "an empty name logs nothing";

  struct Case {
    const char* name;
    bool found;
    const char* reader;
    u32 kind;
  };
  // The reader is chosen by comparing the end of the name with the extension. No dot is required,
  // so a bare "dds" counts as a match, and a name shorter than the extension, such as "x", goes to
  // the other reader. The logged kind is 1 for a texture found and 2 for one missing.
  for (const Case c :
       {Case{"menu.dds", true, "ImageReadFile", 1}, Case{"menu.tga", true, "TextureRead", 1},
        Case{"dds", true, "ImageReadFile", 1}, Case{"x", false, "TextureRead", 2}}) {
    log.clear();
    loaded = c.found ? texture : 0;
    slot.name() = PlantText(c.name);
    slot.flags() = 0x1234;
    // Zeroed for each case, so the value checked afterwards was set by this load. Only the low
    // byte of the flags becomes the filter: 0x1234 gives 0x34.
    g[Guest<Texture>{texture}].filter() = 0;
    EXPECT_EQ(CallCdecl<u32>(sym::game::TexSlotLoad.address, s32{5}), loaded) << c.name;
    EXPECT_EQ(Heard(), (Names{"SearchPath", c.reader, "LogAdd"})) << c.name;
    EXPECT_EQ(log.back().words, (std::vector<u32>{5, c.kind})) << c.name;
    // A failed read also writes the slot, replacing the texture left by the case before with 0.
    EXPECT_EQ(u32{slot.texture()}, loaded) << c.name;
    if (c.found) {
      EXPECT_EQ(g[Guest<Texture>{texture}].filter(), 0x34) << c.name;
    }
  }
}

TEST_F(FrontEndLifetime, SyncCameraParamHandsOnOnlyAChange) {
  Env g = env();
  const Guest<WorldRoot> root{Allocate(WorldRoot::kSize)};
  g[root].camera_holder() = Guest<CameraController>{0x7700};
  g[kWorldRootPointer] = root;
  f32 value = 2.5f;
  Method<u32, u32, u32>(sym::game::CameraGetFrame.address, "CopyRecord", [&](Env& e, u32, u32 out) {
    e.Store<f32>(out, value);
    return out;
  });
  Plain<u32, f32>(sym::game::SetPositiveFloatParam.address, "SetParam",
                  [](Env&, f32) { return 1u; });
  // Called twice with the same camera value: the record is copied both times, but the value is
  // handed on only the first time, when it differs from the one remembered.
  CallThiscall<void>(sym::game::SyncCameraParam.address, 0u);
  CallThiscall<void>(sym::game::SyncCameraParam.address, 0u);
  EXPECT_EQ(Heard(), (Names{"CopyRecord", "SetParam", "CopyRecord"}));
  EXPECT_EQ(log[0].words[0], 0x7700u);
  // The value is passed on with 1 added, 2.5 becoming 3.5, while the remembered one is the plain
  // 2.5. Comparing the next reading with 3.5 would make it look like a change every time.
  EXPECT_EQ(log[1].words[0], std::bit_cast<u32>(3.5f));
  EXPECT_EQ(g[kLastCameraParam], 2.5f);
}

TEST_F(FrontEndLifetime, InputStartRecordingClearsAListWithACountOrAFirstEntry) {
  Env g = env();
  const Guest<WorldRoot> root{Allocate(WorldRoot::kSize)};
  g[root].time() = 4321;
  g[kWorldRootPointer] = root;
  Method<u32, u32>(sym::game::InputClearList.address, "InputClearList", Zero<u32>());
  Plain<u32>(sym::game::ClosePads.address, "ClosePads", [](Env&) { return 5u; });
  const PadManager p = g[Guest<PadManager>{pad}];
  // Playback must not be interrupted: the call answers 0 and leaves the mode as it was.
  p.mode() = PadManager::kPlayback;
  EXPECT_EQ(CallThiscall<u32>(sym::game::InputStartRecording.address, pad), 0u);
  EXPECT_EQ(s32{p.mode()}, PadManager::kPlayback);
  struct Case {
    u32 count, first;
    bool cleared;
  };
  // The count and the first entry are tested separately, so either one being non-zero is enough to
  // have the list cleared.
  for (const Case c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 0x7800, true}}) {
    log.clear();
    p.mode() = PadManager::kLive;
    p.count() = c.count;
    p.first() = c.first;
    p.hold() = 3;
    EXPECT_EQ(CallThiscall<u32>(sym::game::InputStartRecording.address, pad), 1u);
    EXPECT_EQ(!log.empty(), c.cleared) << c.count << " " << c.first;
    EXPECT_EQ(s32{p.mode()}, PadManager::kRecord);
    EXPECT_EQ(s32{p.hold()}, 0);
    // Recording measures from the world's current time, so the last time is set to it and the hold
    // count to 0.
    EXPECT_EQ(u32{p.last_time()}, 4321u);
  }
  log.clear();
  // The list is cleared before the pads are closed, and the 5 is the answer of ClosePads passed
  // through.
  EXPECT_EQ(CallThiscall<u32>(sym::game::PadManagerRelease.address, pad), 5u);
  EXPECT_EQ(Heard(), (Names{"InputClearList", "ClosePads"}));
}

TEST_F(FrontEndLifetime, NinetyIdleSecondsOfFramesPostTheDemoLevelAndAPulledPadPausesPlay) {
  camera_made = camera;
  CallCdecl<u32>(sym::game::FrontEndSetUp.address);
  Env g = env();
  const FrontEndController fe = g[kFrontEndController];
  const u32 title = Allocate(FrontEndScreen::kSize);
  // One block serves as both the current screen and the main menu, so the front end is seen to be
  // standing at its main menu.
  fe.current() = Guest<FrontEndScreen>{title};
  fe.main_menu() = Guest<MainMenu>{title};
  g[kDemoPlayers] = 4;
  u32 frames = 0;
  // Frames of 16 ms run until a request is pending. The limit of 6000 ends the loop if none ever
  // comes, and the count below then fails. Frame 5624 brings the idle time to 89,984 ms, frame
  // 5625 to 90,000.
  for (u32 now = 16; fe.request_pending() == 0 && frames < 6000; now += 16, ++frames) {
    Step(now - 16, now);
    CallCdecl<u32>(sym::game::FrontEndRender.address);
  }
  // Above 89,999 ms at frame 5625, the level requested two frames later.
  EXPECT_EQ(frames, 5627u);
  EXPECT_EQ(s32{fe.request_from()}, 100);
  EXPECT_EQ(s32{fe.request_action()}, 1);
  EXPECT_EQ(s32{fe.request_to()}, 22);
  EXPECT_EQ(s32{fe.request_parameter()}, 15);

  const GameStateRecord attract = g[CurrentGameState(g)];
  // The state is set by hand on the controller made by the start-up, so the pause is checked here
  // on the real record and not on one from Playing().
  attract.state_code() = 502;
  connected = 0;
  // The thousands of idle frames each added an entry, so the list is emptied to leave only what
  // the update sees after the pause.
  seen_buttons.clear();
  Step(0, 16);
  connected = 1;
  Step(16, 32);
  EXPECT_EQ(result, 0u);
  Step(32, 48, 0x1000);
  EXPECT_EQ(result, 7u);
  EXPECT_EQ(seen_buttons, std::vector<u32>{0u});
  CallCdecl<u32>(sym::game::FrontEndShutdown.address);
}

}  // namespace
}  // namespace qv::game::front_end_lifetime_test
