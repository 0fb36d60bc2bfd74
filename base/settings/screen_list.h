#pragma once
// The choices of the display.screen setting: "main", then the connected
// monitors by name.

#include <string>
#include <vector>

namespace qv::app {

// Built once per process and never changed, so its texts may be referred to.
const std::vector<std::string>& ScreenList();

}  // namespace qv::app
