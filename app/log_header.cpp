#include "app/log_header.h"

#include <cstdint>
#include <ctime>
#include <string>

#include "app/display.h"
#include "app/system_description.h"
#include "base/game/game_info.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/settings/writer.h"
#include "platform/system_info.h"

namespace qv::log {

void WriteHeader() {
  std::time_t now = std::time(nullptr);
  char when[32] = "";
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", local);
  }
  Write(Severity::kAlways, "%s (%s), %s", GetGameInfo().window_title.c_str(), "default.xbe", when);
  // Not masked: the folder of the game is what a report needs to see.
  Write(Severity::kAlways, "Path: %s", app::ExeFolder().string().c_str());
  app::LogLaunchContext();
  Write(Severity::kAlways, "OS: %s", platform::OperatingSystemText().c_str());
  Write(Severity::kAlways, "CPU: %s (%lu threads)", platform::ProcessorBrand().c_str(),
        static_cast<unsigned long>(platform::LogicalProcessorCount()));
  Write(Severity::kAlways, "Build: x64%s", "");
  Write(Severity::kAlways, "RAM: %.1f GB",
        static_cast<double>(platform::TotalPhysicalMemory()) / (1ull << 30));
  for (const std::string& line : app::GpuLines(platform::DisplayAdapters())) {
    Write(Severity::kAlways, "%s", line.c_str());
  }
  const uint64_t desktop = app::DesktopSize();
  Write(Severity::kAlways, "Desktop: %ux%u", static_cast<uint32_t>(desktop),
        static_cast<uint32_t>(desktop >> 32));
  settings::LogAll();
}

}  // namespace qv::log
