/*
 * Ends the process on an unrecoverable error, from whichever thread calls FatalExit. The message
 * is logged and flushed first, then shown unless dialogs are off; after that the online session is
 * left, and the code is stored just before the process ends.
 */
#include "base/fatal_exit.h"

#include <atomic>
#include <string>

#include "base/game/game_info.h"
#include "base/hooks/online_session.h"
#include "base/log.h"
#include "base/main_window.h"
#include "base/paths.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/window_system.h"

namespace qv::app {
namespace {
// -1 stands for no fatal exit, since 0 is a code callers may pass.
std::atomic<int32_t> g_fatal_exit_code{-1};
}

void FatalExit(int32_t code, std::string_view text) {
  // A string_view need not end in a zero byte, so its length bounds the %s.
  log::Write(log::Severity::kError, "Exit (%d): %.*s", code, static_cast<int>(text.size()),
             text.data());
  // Flushed before the box, which can hold this thread until it is answered.
  log::Flush();
  if (!GetPaths().no_dialogs) {
    // Out of the box's way; the window thread may be the one that is stuck.
    if (platform::Window* window = MainWindow()) {
      platform::Windows().ShowWindowAsync(window, platform::ShowCommand::kHide);
    }
    platform::MessageBoxRequest request;
    request.caption = GetGameInfo().dialog_caption;
    request.text = std::string(text);
    request.icon = platform::MessageBoxIcon::kError;
    platform::ShowMessageBox(request);
  }
  hooks::GetOnlineSession().shutdown();
  g_fatal_exit_code.exchange(code);
  platform::ExitProcessNow(code);
}

int32_t FatalExitCode() {
  return g_fatal_exit_code.load();
}

void SetFatalExitCodeForTest(int32_t code) {
  g_fatal_exit_code.store(code);
}

}  // namespace qv::app
