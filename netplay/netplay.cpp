#include "netplay/netplay.h"

#include <atomic>

#include "base/hooks/online_session.h"
#include "netplay/datagram.h"
#include "netplay/port_mapping.h"
#include "netplay/session.h"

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
    for (int i = 0; i < 3; ++i) Send(left);
  }
  if (PortMappingMade()) RemovePortMapping();
}

void Shutdown() {
  SendLeave();
}

bool IsPlaying() {
  return g_playing_for_test.load();
}

void PadForPort(input::PadState* out, uint32_t /*port*/) {
  *out = input::PadState();
}

uint32_t LocalPort() {
  return 0;
}

void SetPlayingForTest(bool playing) {
  g_playing_for_test.store(playing);
}

std::filesystem::path SessionSavesPath() {
  return {};
}

std::filesystem::path SessionSettingsPath() {
  return {};
}

void RunSessionSetup() {}

void OnFrame(hooks::Redraw /*redraw*/) {}

void InstallSessionHooks() {
  hooks::SetOnlineSession({&Shutdown, &SessionSavesPath, &SessionSettingsPath, &RunSessionSetup});
}

// Set once on the window thread before any session could start.
void SetCoopWindowCallbacks(const CoopWindowCallbacks& callbacks) {
  g_coop_window = callbacks;
}

CoopWindowCallbacks GetCoopWindowCallbacks() {
  return g_coop_window;
}

}  // namespace qv::netplay
