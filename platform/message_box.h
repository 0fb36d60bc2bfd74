#pragma once
// Modal message boxes for the player, shown with SDL; tests install a hook that
// answers in place of the player.

#include <string>

namespace qv::platform {

enum class MessageBoxIcon { kError, kWarning, kInformation };
enum class MessageBoxButtons { kOk, kYesNo };
enum class MessageBoxAnswer { kNone, kOk, kYes, kNo };

struct MessageBoxRequest {
  std::string caption;
  std::string text;
  MessageBoxIcon icon = MessageBoxIcon::kError;
  MessageBoxButtons buttons = MessageBoxButtons::kOk;
  // With YesNo: whether Enter answers No (a risky choice should not be the default).
  bool default_no = false;
};

// Shows the box and waits until the player closes it; None when no box could
// be shown (no display, for instance). Callers skip it under --no-dialogs.
MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request);

// Test hook: answers every box in place of SDL; null restores SDL.
using MessageBoxHook = MessageBoxAnswer (*)(const MessageBoxRequest& request);
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace qv::platform
