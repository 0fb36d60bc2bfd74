#pragma once
// The choices of the display.screen setting: "main", then the connected
// monitors by name.

#include <string>
#include <vector>

#include "platform/window_system.h"

namespace qv::app {

struct Monitor {
  platform::MonitorHandle handle = 0;
  std::string name;  // the device name without its leading "\\.\"
  bool primary = false;
};

// The monitors whose details can be read, sorted by name in byte order.
std::vector<Monitor> EnumerateMonitors();
// "main", then the names of the monitors present now.
std::vector<std::string> BuildScreenList();

// Built once per process and never changed, so its texts may be referred to.
const std::vector<std::string>& ScreenList();

}  // namespace qv::app
