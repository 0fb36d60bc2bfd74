// The game's event handlers over the shell: the frame step with the exit pair, the plug-in
// attach table, the camera size, and the start and shutdown steps.

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/testing/engine_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/guest_text.h"
#include "game/shell/testing/shell_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game::shell_testing::game_handlers_test {
namespace {

// The event handlers.
using Handlers = Shell;

TEST_F(Handlers, OnFrameLaunchesAfterTheExitPairIsHeldAbove3000Ms) {
  // This word is the pad manager's address; any non-zero value makes OnFrame look at the buttons.
  // 0x32FE14 below is the exit held time.
  E().Store<u32>(kShell + 28, Allocate(64));
  E().Store<u32>(0x32FE14, 0);
  E().Store<u32>(kShell + 560, 1);
  PlantTextAt(0x2B9B14, "d:\\dash.xbe");
  std::vector<std::string> launched;
  // The fake returns instead of leaving the game, so the frames after the launch can be checked
  // too.
  Fake<u32(u32, u32), Convention::kStdcall> launch(sym::game::SdkXLaunchNewImage.address,
                                                   [&](u32 path, u32 data) {
                                                     EXPECT_EQ(data, 0u);
                                                     launched.push_back(Text(path));
                                                     return 0u;
                                                   });
  // 0x3000 has both buttons of the exit pair down; 0x1000, used further on, has only one.
  held = 0x3000;
  u32 now = 10000;
  // The clock moves before the handler runs, so each frame counts the step since the frame before
  // it.
  const auto frame = [&](u32 step) {
    now += step;
    TickCount() = now;
    CallCdecl<void>(sym::game::OnFrame.address);
  };
  frame(0);  // the first frame: duration 0
  // Thirty frames of 100 ms make exactly 3000, which is not above the limit. The single
  // millisecond that follows makes 3001, which launches and clears the total.
  for (int i = 0; i < 30; ++i) frame(100);
  EXPECT_EQ(E().Load<u32>(0x32FE14), 3000u);
  EXPECT_TRUE(launched.empty());
  frame(1);
  EXPECT_EQ(launched, (std::vector<std::string>{"d:\\dash.xbe"}));
  EXPECT_EQ(E().Load<u32>(0x32FE14), 0u);
  // The pair is still down after the launch, so counting starts again from 0 and reaches 500.
  frame(500);
  EXPECT_EQ(E().Load<u32>(0x32FE14), 500u);
  held = 0x1000;
  frame(500);
  EXPECT_EQ(E().Load<u32>(0x32FE14), 0u);
  // No pad manager: the held time stays.
  E().Store<u32>(0x32FE14, 77);
  E().Store<u32>(kShell + 28, 0);
  held = 0x3000;
  // 5000 ms would pass the limit if it were counted; an unchanged 77 and a single launch show that
  // the whole check was skipped.
  frame(5000);
  EXPECT_EQ(E().Load<u32>(0x32FE14), 77u);
  EXPECT_EQ(launched.size(), 1u);
}

// The clock moves only inside the two fakes: from 100 to 107 in the update and from 107 to 112 in
// the render. That gives 7 and 5 for the phases and 12 for the whole frame.
TEST_F(Handlers, OnFrameTimesTheUpdateRenderAndFrame) {
  u32 now = 100;
  Routine timed_step(sym::game::FrontEndStep.address, [&] {
    now += 7;
    TickCount() = now;
    return 0u;
  });
  Routine timed_render(sym::game::FrontEndRender.address, [&] {
    now += 5;
    TickCount() = now;
    return 1u;
  });
  TickCount() = now;
  CallCdecl<void>(sym::game::OnFrame.address);
  EXPECT_EQ(E().Load<u32>(0x33A410), 7u);
  EXPECT_EQ(E().Load<u32>(0x33A40C), 5u);
  EXPECT_EQ(E().Load<u32>(0x33A408), 12u);
}

TEST_F(Handlers, OnAttachPluginsStopsOrReportsEachFailingStep) {
  // The order is that of kAttachSteps. One index ties a name, its text and its fake together, so a
  // step added or moved in the table has to be changed in both arrays here.
  const char* names[] = {
      "game::WorldModuleAttach",         "game::OverlayImageAttach",      "game::PvsPluginAttach",
      "game::CollisionTreeModuleAttach", "game::KeyframeModuleAttach",    "game::SkinModuleAttach",
      "game::MorphSequenceModuleAttach", "game::DeltaTargetModuleAttach", "game::RandomRegister",
      "game::PrimitiveRegister",         "game::MaterialEffectsAttach",   "game::PatchModuleAttach",
      "game::LodModuleAttach",           "game::BillboardModuleAttach"};
  const u32 texts[] = {0,        0,        0x2B9AD0, 0,        0x2B9A84, 0x2B9A40, 0x2B99FC,
                       0x2B99FC, 0x2B99B4, 0x2B996C, 0x2B9928, 0x2B98E4, 0x2B98A0, 0x2B985C};
  for (u32 i = 0; i < 14; ++i) {
    // Each text carries its own address, so the caught message tells which one was printed. Steps
    // 6 and 7 share a text.
    if (texts[i] != 0) PlantTextAt(texts[i], "attach failed " + std::to_string(texts[i]));
  }
  int failing = -1;
  std::vector<int> ran;
  std::vector<std::unique_ptr<Routine>> steps;
  for (int i = 0; i < 14; ++i) {
    // i is captured by value to give each fake its own number; failing is captured by reference,
    // so the loop below can pick another step to fail without new fakes.
    steps.push_back(std::make_unique<Routine>(testing::SymbolNamed(names[i]), [&, i] {
      ran.push_back(i);
      return i == failing ? 0u : 1u;
    }));
  }
  EXPECT_EQ(CallCdecl(sym::game::OnAttachPlugins.address), 1u);
  EXPECT_EQ(ran.size(), 14u);
  for (int i = 0; i < 14; ++i) {
    SCOPED_TRACE(i);
    failing = i;
    ran.clear();
    if (texts[i] == 0) {
      EXPECT_EQ(CallCdecl(sym::game::OnAttachPlugins.address), 0u);
      // The failing step itself counts as run: for i = 3, steps 0 to 3 ran, four in all.
      EXPECT_EQ(ran.size(), static_cast<size_t>(i + 1));
    } else {
      // In the test the debug print surfaces as a GuestDebugBreak that unwinds out of the attach,
      // so the steps after the failing one are not looked at here.
      try {
        CallCdecl(sym::game::OnAttachPlugins.address);
        ADD_FAILURE() << "no debug break";
      } catch (const GuestDebugBreak& b) {
        EXPECT_EQ(b.text, "attach failed " + std::to_string(texts[i]));
      }
    }
  }
}

TEST_F(Handlers, OnCameraSizeTracksTheLevelCameraAndTellsTheFrontEnd) {
  std::vector<std::string> calls;
  Fake<u32(u32, u32, u32), Convention::kThiscall> track(
      sym::game::CameraSetRasterSize.address, [&](u32 holder, u32 w, u32 h) {
        calls.push_back("track " + std::to_string(holder) + " " + std::to_string(w) + "x" +
                        std::to_string(h));
        return 1u;
      });
  Fake<u32(u32, u32, u32), Convention::kThiscall> front(
      sym::game::FrontEndCameraSize.address, [&](u32 word, u32 w, u32 h) {
        calls.push_back("front " + std::to_string(word) + " " + std::to_string(w) + "x" +
                        std::to_string(h));
        return 1u;
      });
  // The front end's camera word, passed on unchanged as the first argument. No level is planted
  // yet, so the first call finds no controller to track.
  E().Store<u32>(0x338B10, 9);
  const u32 rect = Allocate(16);
  E().Store<u32>(rect, 0);
  E().Store<u32>(rect + 4, 0);
  E().Store<u32>(rect + 8, 640);
  E().Store<u32>(rect + 12, 480);
  EXPECT_EQ(CallCdecl(sym::game::OnCameraSize.address, rect), 1u);
  EXPECT_EQ(calls, (std::vector<std::string>{"front 9 640x480"}));
  PlantLevel();
  // A level whose controller word is 0 has to behave like no level at all.
  E().Store<u32>(scene + 24, 0);
  calls.clear();
  CallCdecl(sym::game::OnCameraSize.address, rect);
  EXPECT_EQ(calls, (std::vector<std::string>{"front 9 640x480"}));
  // 0x5000 appears as 20480 in the log, and the controller must be told before the front end.
  E().Store<u32>(scene + 24, 0x5000);
  calls.clear();
  CallCdecl(sym::game::OnCameraSize.address, rect);
  EXPECT_EQ(calls, (std::vector<std::string>{"track 20480 640x480", "front 9 640x480"}));
}

TEST_F(Handlers, OnInitialiseDefaultsOnlyAZeroSize) {
  // The size is planted from inside the init call, so the test fails if the handler reads it any
  // earlier. The height of 720 shows that a side already set is kept.
  Routine init(sym::game::AppStateInit.address, [&](Env& e) {
    e.Store<u32>(0x34EFC4, 0);
    e.Store<u32>(0x34EFC8, 720);
    return 1u;
  });
  EXPECT_EQ(CallCdecl(sym::game::OnInitialise.address), 1u);
  EXPECT_EQ(E().Load<u32>(0x34EFC4), 640u);
  EXPECT_EQ(E().Load<u32>(0x34EFC8), 720u);
}

TEST_F(Handlers, OnStartAndOnShutdownRunTheirStepsAndStopOnEachFailure) {
  PlantTextAt(0x2B9834, "engine failed");
  PlantTextAt(0x2B9810, "font failed");
  PlantTextAt(0x2B97F0, "menu failed");
  u32 engine = 1, font = 0x6600, menu = 1;
  Fake<u32(u32)> start(sym::game::StartEngine.address, [&](u32 data) {
    Log("start " + std::to_string(data));
    return engine;
  });
  Fake<u32(u32, u32)> raster(sym::game::DebugFontCreateRaster.address, [&](u32 fg, u32 bg) {
    Log("font " + std::to_string(fg) + " " + std::to_string(bg));
    return font;
  });
  Fake<u32(u32, u32, u32)> menu_setup(sym::game::DebugMenuSetUp.address, [&](u32 a, u32, u32) {
    Log("menu " + std::to_string(a));
    return menu;
  });
  Fake<u32(u32, u32, u32)> add(sym::game::DebugMenuAddSwitch.address, [&](u32 l, u32 v, u32 c) {
    Log("switch " + std::to_string(l) + " " + std::to_string(v) + " " + std::to_string(c));
    return 1u;
  });
  EXPECT_EQ(CallCdecl(sym::game::OnStart.address, 0x77u), 1u);
  // The three lines between the font and the menu come from ShellInit, which fixes its place in
  // the order. 119 is the 0x77 passed in, handed on to the engine start.
  EXPECT_EQ(log, (std::vector<std::string>{"start 119", "font 2946044 3341836", "front set-up",
                                           "audio set-up", "front after", "menu 1",
                                           "switch 2946048 3341824 0"}));
  EXPECT_EQ(E().Load<u32>(0x32FE10), 0x6600u);
  const auto fatal = [&]() -> std::string {
    try {
      CallCdecl(sym::game::OnStart.address, 0x77u);
    } catch (const GuestDebugBreak& b) {
      return b.text;
    }
    return "";
  };
  // The steps are made to fail from the last back to the first and stay failing, so each message
  // also proves that the earliest failure ends the start.
  menu = 0;
  EXPECT_EQ(fatal(), "menu failed");
  // This run leaves 0 in the raster word, so the shutdown part has to plant a raster again.
  font = 0;
  EXPECT_EQ(fatal(), "font failed");
  engine = 0;
  EXPECT_EQ(fatal(), "engine failed");

  // Shutdown: the font raster destroyed, its word kept.
  E().Store<u32>(0x32FE10, 0x6600);
  Routine close(sym::game::DebugMenuClose.address, [&] {
    Log("menu close");
    return 1u;
  });
  Fake<u32(u32)> destroy(sym::game::RasterDestroy.address, [&](u32 r) {
    Log("raster destroy " + std::to_string(r));
    return 1u;
  });
  Routine stop(sym::game::StopEngine.address, [&] {
    Log("stop");
    return 1u;
  });
  log.clear();
  CallCdecl<void>(sym::game::OnShutdown.address);
  // Guards the indexing below. The shell's own shutdown may log between the second and the last
  // entry, so only the two ends are compared.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "menu close");
  EXPECT_EQ(log[1], "raster destroy 26112");
  EXPECT_EQ(log.back(), "stop");
  EXPECT_EQ(E().Load<u32>(0x32FE10), 0x6600u);
}

}  // namespace
}  // namespace qv::game::shell_testing::game_handlers_test
