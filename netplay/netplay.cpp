#include "netplay/netplay.h"

#include <atomic>

namespace qv::netplay {
namespace {
std::atomic<bool> g_shut_down{false};
}

void Shutdown() {
  if (g_shut_down.exchange(true)) return;
}

bool IsPlaying() { return false; }

std::filesystem::path SessionSavesPath() { return {}; }

std::filesystem::path SessionSettingsPath() { return {}; }

void RunSessionSetup() {}

}  // namespace qv::netplay
