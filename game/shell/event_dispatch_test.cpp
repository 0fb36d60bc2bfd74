// The game's main routine and its dispatcher, run through the real pre-handler with the
// game's handlers faked at their entries behind planted selection tables.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/shell/app_state.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::event_dispatch_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// Each handler table ends where its selection bytes begin: 0x19400 plus 8 words of 4 bytes is
// 0x19420, and 0x1E41F plus 10 words is 0x1E447.
constexpr u32 kGameSelect = 0x19420;
constexpr u32 kGameHandlers = 0x19400;
constexpr u32 kPlatformSelect = 0x1E447;
constexpr u32 kPlatformHandlers = 0x1E41F;

// The pre-handler's cases by position, and the platform handlers'.
enum GameCase : u8 { kInit, kStart, kCameraSize, kShutdown, kPlugins, kFrame, kOne, kTwo };
// The order must follow the case numbers in the dispatcher's platform switch, since these values
// are planted as its selection bytes.
enum PlatformCase : u8 {
  kAppStateInit,
  kStartEngine,
  kStopEngine,
  kRegisterFormats,
  kPickMode,
  kModeOption,
  kAccept,
  kForward,
  kEmptyHook,
  kPlatformTwo
};

// Fakes the six game handlers and lets each test plant its own selection bytes, so the dispatch
// path itself runs unfaked. The log shows which handlers ran, and optional callbacks let a test
// look at the data or act during a call.
class EventDispatch : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Handler words the cases never read, so any read of them shows.
    PlantJumpTableAt(kGameHandlers, {1, 2, 3, 4, 5, 6, 7, 8});
    PlantJumpTableAt(kPlatformHandlers, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    // The answer is read when the call comes, so a test can change it after SetUp.
    init = std::make_unique<Fake<u32()>>(sym::game::OnInitialise.address, [this] {
      log.push_back("init");
      return init_answer;
    });
    start = std::make_unique<Fake<u32(u32)>>(sym::game::OnStart.address, [this](Env& g, u32 data) {
      log.push_back("start");
      if (on_start) on_start(g, data);
      return start_answer;
    });
    camera =
        std::make_unique<Fake<u32(u32)>>(sym::game::OnCameraSize.address, [this](Env& g, u32 data) {
          log.push_back("camera");
          if (on_camera) on_camera(g, data);
          // Answers 0 on purpose: the dispatcher must still report 1 for this step.
          return 0u;
        });
    shutdown = std::make_unique<Fake<void()>>(sym::game::OnShutdown.address,
                                              [this] { log.push_back("shutdown"); });
    plugins = std::make_unique<Fake<u32()>>(sym::game::OnAttachPlugins.address, [this] {
      log.push_back("plugins");
      return plugins_answer;
    });
    frame = std::make_unique<Fake<void()>>(sym::game::OnFrame.address, [this](Env& g) {
      log.push_back("frame");
      if (on_frame) on_frame(g);
    });
  }
  void TearDown() override {
    init.reset();
    start.reset();
    camera.reset();
    shutdown.reset();
    plugins.reset();
    frame.reset();
    GameFixture::TearDown();
  }
  void PlantGameSelect(std::vector<u8> bytes) { PlantAt(kGameSelect, bytes, 19); }
  void PlantPlatformSelect(std::vector<u8> bytes) { PlantAt(kPlatformSelect, bytes, 28); }
  void PlantAt(u32 at, std::vector<u8> bytes, u32 size) {
    // A short list is stretched with its last byte, so {kTwo} fills the whole table with kTwo; an
    // empty list gives zeros.
    bytes.resize(size, bytes.empty() ? 0 : bytes.back());
    Env g{ctx, mem};
    for (u32 i = 0; i < size; ++i) g.Store<u8>(at + i, bytes[i]);
  }
  AppState App() { return Env{ctx, mem}[kAppState]; }
  u32 Dispatch(u32 code, u32 data) {
    return CallCdecl(sym::game::DispatchEvent.address, code, data);
  }

  std::vector<std::string> log;
  std::unique_ptr<Fake<u32()>> init;
  std::unique_ptr<Fake<u32(u32)>> start;
  std::unique_ptr<Fake<u32(u32)>> camera;
  std::unique_ptr<Fake<void()>> shutdown;
  std::unique_ptr<Fake<u32()>> plugins;
  std::unique_ptr<Fake<void()>> frame;
  // Run by the matching fake only when a test has set them.
  std::function<void(Env&, u32)> on_start;
  std::function<void(Env&, u32)> on_camera;
  std::function<void(Env&)> on_frame;
  // Raw answers of the handlers, before the dispatcher reduces them to 0 or 1.
  u32 init_answer = 1;
  u32 start_answer = 1;
  u32 plugins_answer = 1;
};

// Walks codes through both tables at once. A code the game's side leaves at 2 is offered to the
// platform, while 0 or 1 ends the search there.
TEST_F(EventDispatch, DispatchEventRunsThePreHandlerThenThePlatformTable) {
  // Codes 0 to 18 by the pre-handler's table, 1 to 28 by the platform's.
  PlantGameSelect({kCameraSize, kTwo, kTwo, kInit, kStart, kShutdown, kPlugins, kFrame, kOne, kTwo,
                   kTwo, kTwo, kTwo, kTwo, kTwo, kTwo, kTwo, kTwo, kTwo});
  std::vector<u8> platform(28, kPlatformTwo);
  // The index is written as code - 1 to keep the event code readable, as this table has no entry
  // for code 0.
  platform[1 - 1] = kPlatformTwo;
  platform[2 - 1] = kAccept;
  platform[9 - 1] = kEmptyHook;
  platform[10 - 1] = kModeOption;
  platform[11 - 1] = kAppStateInit;
  platform[19 - 1] = kAccept;
  platform[20 - 1] = kForward;
  platform[21 - 1] = kEmptyHook;
  platform[28 - 1] = kAccept;
  PlantPlatformSelect(platform);
  // Code 10 gets a text that differs from this one, so the option handler answers 0, and that 0
  // must not be turned into not handled.
  PlantTextAt(0x2B9BF8, "-mode");
  const u32 other_text = PlantText("-other");
  // 7 and 9 are neither 0 nor 1, so they show that answers are reduced.
  init_answer = 7;
  start_answer = 0;
  plugins_answer = 9;

  struct Case {
    u32 code;
    u32 data;
    u32 result;
    const char* handler;  // the game handler called, or ""
  };
  const Case cases[] = {
      {0, 0x100, 1, "camera"},  // the camera-size step answers 1
      {1, 0, 2, ""},            // 2 from both tables
      {2, 0, 1, ""},            // the platform's accept
      {3, 0, 1, "init"},        // 7 reduced
      {4, 0, 0, "start"},
      {5, 0, 1, "shutdown"},
      {6, 0, 1, "plugins"},  // 9 reduced
      {7, 0, 1, "frame"},
      {8, 0, 1, ""},  // the plain answer 1
      {9, 0, 1, ""},  // the empty hook, forced 1
      {10, other_text, 0, ""},
      {11, 0, 1, ""},  // the application record's init
      {12, 0, 2, ""},
      {18, 0, 2, ""},
      {19, 0, 1, ""},  // from 19 on the
                       // pre-handler answers 2
      {20, 0x55, 1, ""},
      {21, 0, 1, ""},
      {22, 0, 2, ""},
      {28, 0, 1, ""},
      {29, 0, 2, ""},  // past the platform's table
      {30, 0, 2, ""},
      {0xFFFFFFFF, 0, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    log.clear();
    EXPECT_EQ(Dispatch(c.code, c.data), c.result);
    // An empty name means that no game handler may run, and the log must then have no entries.
    if (*c.handler != 0) {
      EXPECT_EQ(log, std::vector<std::string>{c.handler});
    } else {
      EXPECT_TRUE(log.empty());
    }
  }
  // The handlers with data got it.
  EXPECT_EQ(std::get<0>(camera->calls().back().args), 0x100u);
}

// The quit flag depends on the code alone. With both tables answering 2, code 20 leaves it clear
// and code 21 sets it.
TEST_F(EventDispatch, DispatchEventSetsTheQuitFlagOnCode21WhateverTheAnswer) {
  PlantGameSelect({kTwo});
  PlantPlatformSelect({kPlatformTwo});
  App().quit() = 0;
  Dispatch(20, 0);
  EXPECT_EQ(u32{App().quit()}, 0u);
  EXPECT_EQ(Dispatch(21, 0), 2u);
  EXPECT_EQ(u32{App().quit()}, 1u);
  // Handled by the platform, code 21 quits too; the pre-handler alone sets nothing.
  std::vector<u8> platform(28, kPlatformTwo);
  platform[21 - 1] = kAccept;
  PlantPlatformSelect(platform);
  App().quit() = 0;
  // Called without the dispatcher, the pre-handler refuses 21 as past its last code and leaves the
  // flag alone.
  EXPECT_EQ(CallCdecl(sym::game::HandleGameEvent.address, 21u, 0u), 2u);
  EXPECT_EQ(u32{App().quit()}, 0u);
  EXPECT_EQ(Dispatch(21, 0), 1u);
  EXPECT_EQ(u32{App().quit()}, 1u);
}

// Follows one event into another: 20 is unhandled by the game, the platform forwards it as 2, and
// that reaches the start fake.
TEST_F(EventDispatch, ForwardAsEvent2SendsEvent2WithTheDataAndAnswersOne) {
  PlantGameSelect({kTwo, kTwo, kStart});  // event 2 reaches the start fake, answering 0
  std::vector<u8> platform(28, kPlatformTwo);
  platform[20 - 1] = kForward;
  PlantPlatformSelect(platform);
  // The inner event fails, which makes the outer answer of 1 proof that the inner one is dropped.
  start_answer = 0;
  EXPECT_EQ(Dispatch(20, 0x4444), 1u);
  ASSERT_EQ(start->calls().size(), 1u);
  EXPECT_EQ(std::get<0>(start->calls()[0].args), 0x4444u);
}

// The ledger's selection bytes, which the synthetic game's start-up runs on: each code main
// and the engine start send reaches the handler its step names.
TEST_F(EventDispatch, TheLedgersTablesSendMainsAndTheEngineStartsEventsToTheirHandlers) {
  // Uses the recorded selection bytes in place of invented ones, so this test guards the tables
  // and not only the code reading them.
  PlantFromLedger({kGameSelect, kPlatformSelect});
  const std::pair<u32, const char*> cases[] = {{16, "init"},  {13, "start"},    {0, "camera"},
                                               {18, "frame"}, {17, "shutdown"}, {4, "plugins"}};
  for (const auto& [code, handler] : cases) {
    SCOPED_TRACE(code);
    log.clear();
    // Nonzero is enough here; the log check is what shows the right handler ran.
    EXPECT_NE(Dispatch(code, 0), 0u);
    EXPECT_EQ(log, std::vector<std::string>{handler});
  }
  // Stop is handled by the shutdown after it; the engine's ready is accepted.
  for (u32 code : {14u, 9u}) {
    log.clear();
    EXPECT_EQ(Dispatch(code, 0), 1u) << code;
    EXPECT_TRUE(log.empty()) << code;
  }
}

// The eight handler words end where the selection bytes begin: a byte past the table reads
// selection bytes as the word it jumps to, which is no translated code.
TEST_F(EventDispatch, HandleGameEventJumpsToTheWordABytePastTheTableReads) {
  // Code 4 and those after it get byte 8, one past the handlers. The word read there is the first
  // four selection bytes, each 7, hence 07070707 as the jump target.
  PlantGameSelect({kTwo, kTwo, kTwo, kTwo, 8});
  EXPECT_DEATH(CallCdecl(sym::game::HandleGameEvent.address, 4u, 0u), "indirect call to 07070707");
}

// Adds fakes for the two SDK calls that Main makes outside the dispatcher, and a table giving each
// of its events a distinct log name.
class MainLoop : public EventDispatch {
 protected:
  void SetUp() override {
    EventDispatch::SetUp();
    std::vector<u8> game(19, kTwo);
    game[16] = kInit;
    game[13] = kStart;
    game[0] = kCameraSize;
    game[18] = kFrame;
    // The stop event is sent to the plug-in fake merely to leave a trace, so "plugins" in the log
    // stands for event 14.
    game[14] = kPlugins;
    game[17] = kShutdown;
    PlantGameSelect(game);
    std::vector<u8> platform(28, kPlatformTwo);
    // The platform accepts the quit event, as its code lies past the game's table.
    platform[21 - 1] = kAccept;
    PlantPlatformSelect(platform);
    // Distinct values, so a swapped width and height in the camera rectangle would show.
    App().width() = 720;
    App().height() = 576;
    App().quit() = 0;
    buffers = std::make_unique<Fake<u32(u32, u32, u32), Convention::kStdcall>>(
        sym::game::Direct3DSetBufferSizes.address, [this](u32, u32, u32) {
          log.push_back("buffers");
          return 0u;
        });
    launch = std::make_unique<Fake<u32(u32, u32), Convention::kStdcall>>(
        sym::game::SdkXLaunchNewImage.address, [this](u32, u32) {
          log.push_back("launch");
          // A nonzero answer, to show that Main returns 0 whatever the launch gives back.
          return 2u;
        });
  }
  std::unique_ptr<Fake<u32(u32, u32, u32), Convention::kStdcall>> buffers;
  std::unique_ptr<Fake<u32(u32, u32), Convention::kStdcall>> launch;
  void TearDown() override {
    // The derived fakes go first, then the base fixture's, the reverse of how they were built.
    buffers.reset();
    launch.reset();
    EventDispatch::TearDown();
  }
  u32 RunMain() { return CallCdecl(sym::game::Main.address, 0u, 0u, 0u); }
};

// Checks one complete run: set-up, three frames, then stop, shutdown and launch in that order.
TEST_F(MainLoop, MainSendsTheEventsInOrderUntilAFramePostsQuit) {
  std::vector<u32> start_words;
  std::vector<s32> rect;
  // Copies the words during the call, because the record lies in Main's frame and does not outlast
  // it. The camera callback does the same.
  on_start = [&](Env& g, u32 data) {
    for (u32 i = 0; i < 4; ++i) start_words.push_back(g.Load<u32>(data + 4 * i));
  };
  on_camera = [&](Env& g, u32 data) {
    for (u32 i = 0; i < 4; ++i) rect.push_back(g.Load<s32>(data + 4 * i));
  };
  u32 frames = 0;
  on_frame = [&](Env& g) {
    // Quits from inside the third frame with a nested dispatch. That frame still finishes, and the
    // loop sees the flag before a fourth begins.
    if (++frames == 3) g.Call(sym::game::DispatchEvent, 21, 0);
  };
  EXPECT_EQ(RunMain(), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"buffers", "init", "start", "camera", "frame", "frame",
                                           "frame", "plugins", "shutdown", "launch"}));
  ASSERT_EQ(buffers->calls().size(), 1u);
  EXPECT_EQ(buffers->calls()[0].args, std::make_tuple(0u, 0x80000u, 2048u));
  EXPECT_EQ(start_words, (std::vector<u32>{4129, 42, 1, 0}));
  EXPECT_EQ(rect, (std::vector<s32>{0, 0, 720, 576}));
  // Both records lie in the routine's own frame.
  EXPECT_LT(std::get<0>(start->calls()[0].args), ctx.esp);
  EXPECT_LT(std::get<0>(camera->calls()[0].args), ctx.esp);
  EXPECT_EQ(launch->calls()[0].args, std::make_tuple(0u, 0u));
}

// A failed initialise sends nothing more, while a failed start is followed by shutdown. Neither
// run reaches the frame loop or the launch.
TEST_F(MainLoop, MainStopsAfterAFailedInitialiseOrStart) {
  init_answer = 0;
  EXPECT_EQ(RunMain(), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"buffers", "init"}));
  // Cleared so that the second comparison sees only the second run.
  log.clear();
  init_answer = 1;
  start_answer = 0;
  EXPECT_EQ(RunMain(), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"buffers", "init", "start", "shutdown"}));
}

}  // namespace
}  // namespace qv::game::event_dispatch_test
