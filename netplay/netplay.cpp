/*
 * Ends a session and answers whether one is being played. Shutdown and QuitSession both leave
 * through SendLeave, whose g_left flag lets the goodbye and the removal of the port mapping happen
 * once per process, whichever comes first.
 */
#include "netplay/netplay.h"

#include <atomic>
#include <cstdio>

#include "base/hooks/online_session.h"
#include "base/log.h"
#include "netplay/datagram.h"
#include "netplay/frame_step.h"
#include "netplay/port_mapping.h"
#include "netplay/session.h"
#include "netplay/xnet/guest_network.h"
#include "platform/process.h"

namespace qv::netplay {
namespace {
std::atomic<bool> g_left{false};
std::atomic<bool> g_playing_for_test{false};
CoopWindowCallbacks g_coop_window;
}  // namespace

void SendLeave() {
  if (g_left.exchange(true)) return;
  Session& s = EnsureSession();
  if (s.connected.load()) {
    const Datagram left = BuildLeft();
    // A datagram can get lost without notice, so the goodbye goes out three times.
    for (int i = 0; i < 3; ++i) Send(left);
  }
  if (PortMappingMade()) RemovePortMapping();
}

void Shutdown() {
  SendLeave();
}

void QuitSession(const std::string& reason) {
  log::Write(log::Severity::kAlways, "netplay: %s", reason.c_str());
  const CoopWindowCallbacks window = GetCoopWindowCallbacks();
  if (window.show != nullptr) window.show("");
  SendLeave();
  log::Flush();
  // Passing null flushes every open C output stream, while the process is still there to do it.
  std::fflush(nullptr);
  platform::ExitProcessNow(0);
}

bool IsPlaying() {
  // When the test flag is set, StartIfConfigured is not called, so asking starts no session.
  return g_playing_for_test.load() || StartIfConfigured();
}

void SetPlayingForTest(bool playing) {
  g_playing_for_test.store(playing);
}

void InstallSessionHooks() {
  hooks::SetOnlineSession(
      {&Shutdown, &SessionSavesPath, &SessionSettingsPath, &RunSessionSetup, &CloseGuestSockets});
}

// Set once on the window thread before any session could start.
void SetCoopWindowCallbacks(const CoopWindowCallbacks& callbacks) {
  g_coop_window = callbacks;
}

CoopWindowCallbacks GetCoopWindowCallbacks() {
  return g_coop_window;
}

}  // namespace qv::netplay
