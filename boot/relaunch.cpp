#include "boot/relaunch.h"

#include <chrono>
#include <string>

#include "base/hooks/online_session.h"
#include "base/log.h"
#include "base/main_window.h"
#include "base/paths.h"
#include "platform/named_event.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "runtime/relaunch_names.h"

namespace qv::boot {
namespace {

constexpr char kRelaunchedFlag[] = "--relaunched";
constexpr char kLauncherFlag[] = "--launcher";
constexpr int kCannotStartCode = 1;
constexpr auto kHandoverWait = std::chrono::milliseconds(15'000);
constexpr uint32_t kWaitSliceMs = 5;

// The event's name is ASCII: the window class name and digits.
std::string NarrowName(const std::wstring& wide) {
  std::string name;
  for (wchar_t c : wide) name += static_cast<char>(c);
  return name;
}

[[noreturn]] void CannotStart(const char* image, int error) {
  log::Write(log::Severity::kError, "relaunch: cannot start %s.exe (%lu)", image,
             static_cast<unsigned long>(error));
  log::Flush();
  platform::ExitProcessNow(kCannotStartCode);
}

// Returns once the event is set, the child has ended or the wait has timed out.
void WaitForHandover(platform::NamedEvent event, platform::HeldProcess& child) {
  const auto until = std::chrono::steady_clock::now() + kHandoverWait;
  int code = 0;
  while (!platform::WaitNamedEvent(event, kWaitSliceMs) && !child.Ended(code) &&
         std::chrono::steady_clock::now() < until) {
  }
}

}  // namespace

std::filesystem::path RelaunchProgram(const std::filesystem::path& exe_folder,
                                      const std::string& image) {
  return exe_folder / image;
}

std::vector<std::string> RelaunchArguments(const std::filesystem::path& program,
                                           const std::vector<std::string>& command_line) {
  std::vector<std::string> args;
  bool relaunched = program.string().find(kRelaunchedFlag) != std::string::npos;
  for (size_t i = 1; i < command_line.size(); ++i) {
    const std::string& arg = command_line[i];
    if (arg.find(kRelaunchedFlag) != std::string::npos) relaunched = true;
    if (arg != kLauncherFlag) args.push_back(arg);
  }
  if (!relaunched) args.push_back(kRelaunchedFlag);
  return args;
}

void Relaunch(const char* image) {
  log::Flush();
  const std::filesystem::path program = RelaunchProgram(app::ExeFolder(), image);
  const std::vector<std::string> args = RelaunchArguments(program, app::CommandLine());
  // Leaving the online session and closing the guest's sockets free the ports the child
  // binds again.
  hooks::GetOnlineSession().shutdown();
  hooks::GetOnlineSession().close_guest_sockets();

  platform::HeldProcess child;
  int error = 0;
  if (!child.Start(program, args, error)) CannotStart(image, error);
  // Made under the child's id before the child runs, so its start-up finds it.
  const std::string event_name = NarrowName(HandoverEventName(child.Id()));
  platform::NamedEvent event = platform::CreateNamedEvent(event_name);
  // Nothing to grant for the foreground on this host: the child's window raises itself.
  app::RelaunchInProgress().exchange(true);
  if (!child.Release(error)) {
    platform::CloseNamedEvent(event);
    platform::UnlinkNamedEvent(event_name);
    CannotStart(image, error);
  }
  if (event != nullptr) {
    WaitForHandover(event, child);
    platform::CloseNamedEvent(event);
    platform::UnlinkNamedEvent(event_name);
  }

  int code = 0;
  if (!child.Ended(code)) platform::ExitProcessNow(0);
  log::Write(log::Severity::kError, "relaunch: %s.exe ended at the start (exit code %lu)", image,
             static_cast<unsigned long>(code));
  log::Flush();
  platform::ExitProcessNow(code);
}

}  // namespace qv::boot
