/*
 * Keeps the window pointer and the relaunch flag as atomics allocated on first use and never
 * freed, so they stay readable while the process ends.
 */
#include "base/main_window.h"

namespace qv::app {
namespace {

std::atomic<platform::Window*>& Main() {
  static auto* main = new std::atomic<platform::Window*>(nullptr);
  return *main;
}

}  // namespace

platform::Window* MainWindow() {
  return Main().load();
}

void SetMainWindow(platform::Window* window) {
  Main().store(window);
}

std::atomic<bool>& RelaunchInProgress() {
  static auto* relaunch = new std::atomic<bool>(false);
  return *relaunch;
}

}  // namespace qv::app
