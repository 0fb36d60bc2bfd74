#include "platform/x11_errors.h"

#include <mutex>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace qv::platform {
namespace {

XErrorHandler g_previous = nullptr;

int Tolerate(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return g_previous != nullptr ? g_previous(display, error) : 0;
}

}  // namespace

void TolerateMessagesToGoneWindows() {
  static std::once_flag once;
  std::call_once(once, [] { g_previous = XSetErrorHandler(&Tolerate); });
}

}  // namespace qv::platform
