/*
 * Asks the window system for its monitors, shortens and sorts their names, and puts "main" in
 * front to form the screen choices, a list that is then frozen on first use.
 */
#include "base/settings/screen_list.h"

#include <algorithm>
#include <cstring>

namespace qv::app {
namespace {

constexpr char kDevicePrefix[] = "\\\\.\\";

}  // namespace

std::vector<Monitor> EnumerateMonitors() {
  platform::WindowSystem& ws = platform::Windows();
  std::vector<Monitor> monitors;
  for (platform::MonitorHandle handle : ws.EnumerateMonitors()) {
    platform::MonitorInfo info;
    if (!ws.GetMonitorInfo(handle, info)) continue;
    std::string name = info.device_name;
    // "\\.\DISPLAY1" becomes "DISPLAY1"; a name without the prefix stays whole.
    if (name.rfind(kDevicePrefix, 0) == 0) name.erase(0, std::strlen(kDevicePrefix));
    monitors.push_back(Monitor{handle, name, info.primary});
  }
  std::stable_sort(monitors.begin(), monitors.end(),
                   [](const Monitor& a, const Monitor& b) { return a.name < b.name; });
  return monitors;
}

std::vector<std::string> BuildScreenList() {
  std::vector<std::string> list{"main"};
  for (const Monitor& monitor : EnumerateMonitors()) list.push_back(monitor.name);
  return list;
}

const std::vector<std::string>& ScreenList() {
  // Left unfreed, so references stay valid while the process ends; a monitor connected later does
  // not appear.
  static const std::vector<std::string>* list = new std::vector<std::string>(BuildScreenList());
  return *list;
}

}  // namespace qv::app
