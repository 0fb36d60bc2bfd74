#include <atomic>
#include <string>

#include <windows.h>

#include "platform/message_box.h"
#include "platform/wide_text.h"

namespace qv::platform {
namespace {

std::atomic<MessageBoxHook> g_hook{nullptr};

UINT IconFlag(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kWarning:
      return MB_ICONWARNING;
    case MessageBoxIcon::kInformation:
      return MB_ICONINFORMATION;
    default:
      return MB_ICONERROR;
  }
}

}  // namespace

MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request) {
  if (MessageBoxHook hook = g_hook.load()) return hook(request);

  UINT flags = IconFlag(request.icon) | MB_SETFOREGROUND | MB_TOPMOST;
  if (request.buttons == MessageBoxButtons::kOk) {
    flags |= MB_OK;
  } else {
    flags |= MB_YESNO | (request.default_no ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
  }
  const std::wstring text = WideFromUtf8(request.text);
  const std::wstring caption = WideFromUtf8(request.caption);
  switch (MessageBoxW(nullptr, text.c_str(), caption.c_str(), flags)) {
    case IDOK:
      return MessageBoxAnswer::kOk;
    case IDYES:
      return MessageBoxAnswer::kYes;
    case IDNO:
      return MessageBoxAnswer::kNo;
    default:
      return MessageBoxAnswer::kNone;
  }
}

void SetMessageBoxHook(MessageBoxHook hook) {
  g_hook.store(hook);
}

}  // namespace qv::platform
