// The main of every test program. With one test selected (as CTest runs them) it runs that
// test here; with more it runs each selected test in a child process of its own, so that a
// plain run of a program sees what CTest sees: no test inherits the process-wide state,
// sanitizer findings or hung threads another left behind.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace {

// As long as CTest gives one test (PROPERTIES TIMEOUT in cmake/project.cmake).
constexpr int kTestSeconds = 180;

// Runs the program with the arguments; the child gets a process group of its own, so that
// what it started ends with it. Its output goes to `out` when given, else to ours. The exit
// code, 128 + the signal that ended it, or -1 when it could not start; a child still
// running after the time is killed and gives -2.
int RunChild(const std::vector<std::string>& args, std::string* out) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int pipe_fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out != nullptr) {
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int error =
      posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (out != nullptr) {
    close(pipe_fds[1]);
    if (error == 0) {
      char buffer[4096];
      ssize_t got = 0;
      while ((got = read(pipe_fds[0], buffer, sizeof(buffer))) > 0) {
        out->append(buffer, static_cast<size_t>(got));
      }
    }
    close(pipe_fds[0]);
  }
  if (error != 0) return -1;

  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // Helpers the test left behind (an X server, a child it started) end with it.
      kill(-pid, SIGKILL);
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return 128 + WTERMSIG(status);
    }
    if (done < 0) return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec >= kTestSeconds) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    const timespec step{0, 10'000'000};
    nanosleep(&step, nullptr);
  }
}

// The full names of the tests the arguments select, as the program itself lists them.
bool SelectedTests(const std::vector<std::string>& args, std::vector<std::string>& names) {
  std::vector<std::string> list = args;
  list.push_back("--gtest_list_tests");
  std::string text;
  if (RunChild(list, &text) != 0) return false;
  // "Suite." lines, then "  Test" lines; either may end in "  # GetParam() = ...".
  std::string suite;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    const size_t comment = line.find("  #");
    if (comment != std::string::npos) line.resize(comment);
    if (line.empty()) continue;
    if (line[0] != ' ') {
      suite = line;
    } else {
      names.push_back(suite + line.substr(line.find_first_not_of(' ')));
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  // InitGoogleTest took out its own flags: what is left goes to each child, with the one
  // test it runs as its filter.
  std::vector<std::string> args{argv[0]};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  // A filter without patterns names one test at most (as CTest and death tests run them).
  const std::string pattern = GTEST_FLAG_GET(filter);
  if (pattern.find_first_of("*?:-") == std::string::npos) return RUN_ALL_TESTS();
  const std::string filter = "--gtest_filter=" + pattern;
  std::vector<std::string> list_args = args;
  list_args.push_back(filter);
  if (GTEST_FLAG_GET(also_run_disabled_tests)) {
    list_args.push_back("--gtest_also_run_disabled_tests");
  }

  std::vector<std::string> names;
  if (!SelectedTests(list_args, names)) {
    std::fprintf(stderr, "test main: the program could not list its tests\n");
    return 1;
  }
  if (names.size() <= 1) return RUN_ALL_TESTS();

  // Each child names only its failures; the names of the tests come from here.
  std::vector<std::string> child_args = args;
  child_args.push_back("--gtest_brief=1");
  if (GTEST_FLAG_GET(also_run_disabled_tests)) {
    child_args.push_back("--gtest_also_run_disabled_tests");
  }
  if (!GTEST_FLAG_GET(color).empty())
    child_args.push_back("--gtest_color=" + GTEST_FLAG_GET(color));

  std::vector<std::string> failed;
  for (const std::string& name : names) {
    std::vector<std::string> one = child_args;
    one.push_back("--gtest_filter=" + name);
    std::printf("[ RUN      ] %s\n", name.c_str());
    std::fflush(stdout);
    const int code = RunChild(one, nullptr);
    if (code == 0) continue;
    std::string why = " (exit code " + std::to_string(code) + ")";
    if (code == -1) why = " (could not start)";
    if (code == -2) why = " (still running after " + std::to_string(kTestSeconds) + " s)";
    if (code > 128) why = " (signal " + std::to_string(code - 128) + ")";
    failed.push_back(name + why);
  }

  std::printf("[==========] %zu tests ran, each in a process of its own.\n", names.size());
  std::printf("[  PASSED  ] %zu tests.\n", names.size() - failed.size());
  if (!failed.empty()) {
    std::printf("[  FAILED  ] %zu tests, listed below:\n", failed.size());
    for (const std::string& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
  }
  std::fflush(stdout);
  return failed.empty() ? 0 : 1;
}
