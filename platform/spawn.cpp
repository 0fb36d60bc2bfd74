#include "platform/spawn.h"

#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace qv::platform {

bool StartProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::filesystem::path& folder) {
  const std::string path = program.string();
  std::vector<std::string> owned;
  owned.push_back(path);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  bool ready = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
               posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) == 0;
  pid_t pid = 0;
  bool started =
      ready && posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

}  // namespace qv::platform
