#include "netplay/coop_window.h"

namespace qv::netplay {

void ShowCoopWindow(const std::string&) {}

bool CoopWindowCancelled() {
  return false;
}

bool CoopWindowFailed() {
  return true;
}

}  // namespace qv::netplay
