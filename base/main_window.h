#pragma once
// The main window as the layers below the shell see it: which window it is (the fatal
// exit hides it) and whether a relaunch is handing the screen to a successor. The shell
// makes the window and sets both.

#include <atomic>

#include "platform/window_system.h"

namespace qv::app {

// Null until the shell has made the window; read from any thread.
platform::Window* MainWindow();
void SetMainWindow(platform::Window* window);

// Set by a relaunch while this process hands the screen to its successor.
std::atomic<bool>& RelaunchInProgress();

}  // namespace qv::app
