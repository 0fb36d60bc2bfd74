#include "app/handover.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/window.h"
#include "base/paths.h"
#include "base/testing/log_capture.h"
#include "platform/named_event.h"
#include "platform/process.h"
#include "platform/testing/fake_window_system.h"
#include "runtime/relaunch_names.h"

namespace qv::app::handover_test {
namespace {

std::string OwnEventName() {
  std::wstring wide = boot::HandoverEventName(platform::CurrentProcessId());
  std::string name;
  for (wchar_t c : wide) name += static_cast<char>(c);
  return name;
}

TEST(Handover, WithoutAWaitingInstanceNothingIsPending) {
  platform::UnlinkNamedEvent(OwnEventName());
  EXPECT_FALSE(OpenHandover());
  EXPECT_FALSE(HandoverPending());
}

TEST(Handover, TheFirstFramesShowTheWindowThenReleaseThePreviousInstanceOnce) {
  testing::LogCapture log(1);
  testing::FakeWindowSystem ws;
  ws.AddMonitor(1, {0, 0, 1280, 720}, true);
  CreateMainWindow();
  ws.calls.clear();

  // The previous instance made the event under this process's id.
  platform::NamedEvent waiting = platform::CreateNamedEvent(OwnEventName());
  ASSERT_NE(waiting, nullptr);
  EXPECT_TRUE(OpenHandover());
  EXPECT_TRUE(HandoverPending());
  EXPECT_TRUE(log.Has("handover: the previous instance waits for the first frames\n"));
  EXPECT_FALSE(platform::WaitNamedEvent(waiting, 0));

  SignalHandover();
  // Shown without the display mode, before the event is set.
  EXPECT_EQ(ws.calls, (std::vector<std::string>{"send 8002 0", "show", "foreground"}));
  EXPECT_TRUE(platform::WaitNamedEvent(waiting, 1000));
  EXPECT_FALSE(HandoverPending());

  ws.calls.clear();
  SignalHandover();
  EXPECT_TRUE(ws.calls.empty());
  EXPECT_FALSE(platform::WaitNamedEvent(waiting, 0));

  platform::CloseNamedEvent(waiting);
  platform::UnlinkNamedEvent(OwnEventName());
  ResetWindowForTest();
}

TEST(Handover, TheRelaunchMarkIsFoundAnywhereInTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool relaunched;
  };
  const Case cases[] = {{{"QuillbyVantage"}, false},
                        {{"QuillbyVantage", "--relaunched"}, true},
                        {{"QuillbyVantage", "--launcher", "x--relaunchedy"}, true},
                        {{"QuillbyVantage", "--relaunch"}, false}};
  for (const Case& c : cases) {
    SetCommandLine(c.args);
    EXPECT_EQ(IsRelaunched(), c.relaunched) << c.args.back();
  }
  SetCommandLine({});
}

}  // namespace
}  // namespace qv::app::handover_test
