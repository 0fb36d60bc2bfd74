#include "platform/x11_errors.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/testing/xvfb.h"
#include "platform/window_system.h"

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/Xlib.h>

namespace qv::platform::x11_errors_test {
namespace {

int g_passed_on = 0;

int Record(Display*, XErrorEvent*) {
  ++g_passed_on;
  return 0;
}

int64_t Procedure(Window* window, uint32_t message, uint64_t wparam, int64_t lparam) {
  return Windows().DefWindowProc(window, message, wparam, lparam);
}

// SDL's X11 video started, with a handler of the test's own there before it that takes the
// place of Xlib's default one (which ends the process).
class X11Errors : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!server_.Start(error)) GTEST_SKIP() << error;
    setenv("DISPLAY", server_.display().c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    XSetErrorHandler(&Record);
    window_ = Windows().CreateWindow({"x11 errors", &Procedure, 0, 0, 64, 64});
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    Windows().DestroyWindow(window_);
    SDL_Quit();
  }

  testing::XvfbServer server_;
  Window* window_ = nullptr;
};

TEST_F(X11Errors, AMessageToAGoneWindowIsHarmlessAndOtherErrorsGoOn) {
  Display* dpy = XOpenDisplay(server_.display().c_str());
  ASSERT_NE(dpy, nullptr);
  const ::Window gone = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(dpy, gone);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = gone;
  event.xclient.format = 32;
  XSendEvent(dpy, gone, False, NoEventMask, &event);
  XSync(dpy, False);
  EXPECT_EQ(g_passed_on, 0);

  XMapWindow(dpy, gone);
  XSync(dpy, False);
  EXPECT_EQ(g_passed_on, 1);
  XCloseDisplay(dpy);
}

}  // namespace
}  // namespace qv::platform::x11_errors_test
