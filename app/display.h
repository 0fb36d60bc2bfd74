#pragma once
// Where the main window goes and what size the picture is: the monitor that
// display.screen names, the display mode for borderless, fullscreen or windowed
// play, and the picture rules the renderers ask for every frame.

#include <cstdint>
#include <string>
#include <vector>

#include "base/settings/screen_list.h"
#include "platform/window_system.h"

namespace qv::app {

platform::MonitorHandle ChosenMonitor();
// The chosen monitor's desktop mode: width in the low 32 bits, height in the high.
uint64_t DesktopSize();
uint64_t OutputSize();
bool WidescreenActive();
float GameAspect();
float RenderScale(uint32_t guest_height);

bool UnderGamescope();

// Places the main window for the current display settings (window thread).
void ApplyDisplayMode();

// True while the chosen monitor runs a mode set for fullscreen.
bool DisplayChanged();
// Puts the desktop mode back on the device when a fullscreen mode was set.
void RestoreDesktopMode(const std::string& device);
// At shutdown: the desktop mode of the chosen monitor, when it was changed.
void RestoreDisplayAtShutdown();

// Test hook: forgets the flags, the caches and the one-time note.
void ResetDisplayForTest();

}  // namespace qv::app
