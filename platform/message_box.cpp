#include "platform/message_box.h"

#include <atomic>

#include <SDL.h>

#include "platform/sdl_main_window.h"

namespace qv::platform {
namespace {

std::atomic<MessageBoxHook> g_hook{nullptr};

Uint32 IconFlag(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kWarning:
      return SDL_MESSAGEBOX_WARNING;
    case MessageBoxIcon::kInformation:
      return SDL_MESSAGEBOX_INFORMATION;
    default:
      return SDL_MESSAGEBOX_ERROR;
  }
}

}  // namespace

MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request) {
  if (MessageBoxHook hook = g_hook.load()) return hook(request);

  const SDL_MessageBoxButtonData ok[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
       static_cast<int>(MessageBoxAnswer::kOk), "OK"}};
  const Uint32 yes_flags = request.default_no ? 0 : SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  const Uint32 no_flags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT |
                          (request.default_no ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0);
  const SDL_MessageBoxButtonData yes_no[] = {
      {yes_flags, static_cast<int>(MessageBoxAnswer::kYes), "Yes"},
      {no_flags, static_cast<int>(MessageBoxAnswer::kNo), "No"}};
  bool is_ok = request.buttons == MessageBoxButtons::kOk;

  SDL_MessageBoxData data{};
  data.flags = IconFlag(request.icon);
  data.window = MainSdlWindow();
  data.title = request.caption.c_str();
  data.message = request.text.c_str();
  data.numbuttons = is_ok ? 1 : 2;
  data.buttons = is_ok ? ok : yes_no;
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) return MessageBoxAnswer::kNone;
  return static_cast<MessageBoxAnswer>(pressed);
}

void SetMessageBoxHook(MessageBoxHook hook) {
  g_hook.store(hook);
}

}  // namespace qv::platform
