#pragma once
// What the layers below online co-op ask of it: leaving the session, the session's own
// saves and settings files, setting a session up and closing the guest's sockets. Online co-op
// fills the slots at start-up; until then (and in the lower layers' tests) no session exists.

#include <atomic>
#include <filesystem>

namespace qv::hooks {

struct OnlineSession {
  // Leaves the online game once per process; called from any thread at any time.
  void (*shutdown)();
  // Empty when the session keeps no files of its own.
  std::filesystem::path (*saves_path)();
  std::filesystem::path (*settings_path)();
  void (*run_setup)();
  // Closes the guest network emulation's sockets, so that a relaunched image can bind
  // their ports; nothing until online co-op fills it.
  void (*close_guest_sockets)() = [] {};
};

// The defaults answer as idle. Set once at start-up, before the settings are read and
// before any other thread starts; the pointer swap is atomic for the fatal exit, which may
// run on any thread.
void SetOnlineSession(const OnlineSession& session);
const OnlineSession& GetOnlineSession();

}  // namespace qv::hooks
