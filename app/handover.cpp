#include "app/handover.h"

#include <string>

#include "app/window.h"
#include "base/log.h"
#include "base/paths.h"
#include "platform/named_event.h"
#include "platform/process.h"
#include "runtime/relaunch_names.h"

namespace qv::app {
namespace {

struct HandoverState {
  std::atomic<int32_t> exit_code{0};
  std::atomic<bool> pending{false};
  std::atomic<platform::NamedEvent> event{nullptr};
};

HandoverState& State() {
  static auto* state = new HandoverState();
  return *state;
}

}  // namespace

std::atomic<int32_t>& ExitCode() {
  return State().exit_code;
}

bool IsRelaunched() {
  for (const std::string& arg : CommandLine()) {
    if (arg.find("--relaunched") != std::string::npos) return true;
  }
  return false;
}

bool OpenHandover() {
  HandoverState& state = State();
  const std::wstring wide = boot::HandoverEventName(platform::CurrentProcessId());
  // The name is ASCII: the class name and digits.
  std::string name;
  for (wchar_t c : wide) name += static_cast<char>(c);
  platform::NamedEvent event = platform::OpenNamedEvent(name);
  state.event.store(event);
  const bool pending = event != nullptr;
  state.pending.store(pending);
  if (pending)
    log::Write(log::Severity::kInfo, "handover: the previous instance waits for the first frames");
  return pending;
}

bool HandoverPending() {
  return State().pending.load();
}

void SignalHandover() {
  HandoverState& state = State();
  if (!state.pending.exchange(false)) return;
  RequestShowWindow(false);
  platform::NamedEvent event = state.event.exchange(nullptr);
  platform::SetNamedEvent(event);
  platform::CloseNamedEvent(event);
}

}  // namespace qv::app
