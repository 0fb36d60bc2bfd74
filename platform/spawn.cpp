#include "platform/spawn.h"

#include <cerrno>
#include <climits>
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qv::platform {
namespace {

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// What the held child does between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunHeldChild(int gate, int status, const char* path, char* const* argv) {
  char go = 0;
  ssize_t n;
  do {
    n = ::read(gate, &go, 1);
  } while (n < 0 && errno == EINTR);
  // The parent went away or gave up on the child.
  if (n != 1) ::_exit(127);
  ::close(gate);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Every file of the parent but the standard streams closes at the exec; so does `status`.
  ::close_range(3, UINT_MAX, CLOSE_RANGE_CLOEXEC);
  ::execve(path, argv, environ);
  const int error = errno;
  ssize_t written;
  do {
    written = ::write(status, &error, sizeof error);
  } while (written < 0 && errno == EINTR);
  ::_exit(127);
}

}  // namespace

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

HeldProcess::~HeldProcess() {
  CloseIfOpen(gate_);
  CloseIfOpen(status_);
}

bool HeldProcess::Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                        int& error) {
  const std::string path = program.string();
  if (::access(path.c_str(), X_OK) != 0) {
    error = errno;
    return false;
  }
  std::vector<std::string> owned;
  owned.push_back(path);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int gate[2];
  int status[2];
  if (::pipe2(gate, O_CLOEXEC) != 0) {
    error = errno;
    return false;
  }
  if (::pipe2(status, O_CLOEXEC) != 0) {
    error = errno;
    ::close(gate[0]);
    ::close(gate[1]);
    return false;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(gate[1]);
    ::close(status[0]);
    RunHeldChild(gate[0], status[1], path.c_str(), argv.data());
  }
  ::close(gate[0]);
  ::close(status[1]);
  if (pid < 0) {
    error = errno;
    ::close(gate[1]);
    ::close(status[0]);
    return false;
  }
  pid_ = pid;
  gate_ = gate[1];
  status_ = status[0];
  return true;
}

bool HeldProcess::Release(int& error) {
  const char go = 1;
  ssize_t n;
  do {
    n = ::write(gate_, &go, 1);
  } while (n < 0 && errno == EINTR);
  CloseIfOpen(gate_);
  // The status pipe closes without a word when the exec succeeded.
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(status_, &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  CloseIfOpen(status_);
  if (n != 1) {
    error = EPIPE;
    return false;
  }
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    error = child_error;
    return false;
  }
  return true;
}

bool HeldProcess::Ended(int& exit_code) {
  if (!ended_ && pid_ > 0) {
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == pid_) {
      ended_ = true;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  exit_code = exit_code_;
  return ended_;
}

}  // namespace qv::platform
