#include <string>
#include <vector>

#include "app/fatal_exit.h"
#include "app/game/game_info.h"
#include "app/log.h"
#include "app/main.h"
#include "app/paths.h"
#include "app/settings/describe.h"
#include "platform/process.h"

namespace qv::app {
namespace {

bool IsRelaunch(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.find("--relaunched") != std::string::npos) return true;
  }
  return false;
}

void OpenLog(const Paths& paths, bool relaunch) {
  std::string base_name = GetGameInfo().short_name;
  if (paths.instance >= 2) base_name += "-" + std::to_string(paths.instance);
  if (!paths.log.empty()) base_name = paths.log.stem().string();
  log::Open(LogFolder().string(), base_name, relaunch);
}

}  // namespace

int Main(int argc, char** argv) {
  SetCommandLine(std::vector<std::string>(argv, argv + argc));
  const Paths& paths = GetPaths();

  if (paths.version) {
    platform::WriteStandardOutput(GetGameInfo().version_text + "\n");
    return 0;
  }
  if (paths.describe_settings) {
    platform::WriteStandardOutput(settings::DescribeSettings());
    return 0;
  }

  InstallCrashFilter();
  OpenLog(paths, IsRelaunch(CommandLine()));
  return 0;
}

}  // namespace qv::app
