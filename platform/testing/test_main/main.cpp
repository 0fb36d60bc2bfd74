// The main of every test program. It runs each test it selects in a child process of its own,
// forked from this one once the program has started (loaded, relocated, its static set-up
// done), so that every test starts from the state a fresh program has while the start-up is
// paid once: no test inherits the process-wide state, sanitizer findings or hung threads
// another left behind. CTest runs a program as a few shards (--test_shard=I/N, each taking
// every Nth of the selected tests); run by hand, a program is one shard.
//
// Own flags, taken out before GoogleTest sees the command line:
//   --test_shard=I/N    run the I-th of N shares of the selected tests (0-based)
//   --test_timeout=S    a test still running after S seconds is killed (180)
//   --test_times=FILE   write each test's seconds and outcome to FILE, a line a test

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>
#include <gtest/gtest.h>

namespace {

struct Options {
  int shard = 0;
  int shards = 1;
  bool sharded = false;
  int timeout_seconds = 180;  // as long as CTest gave one test before the shards
  std::string times_file;
};

bool TakeFlag(std::string_view arg, std::string_view flag, std::string& value) {
  if (arg.substr(0, flag.size()) != flag) return false;
  value = std::string(arg.substr(flag.size()));
  return true;
}

// Takes the main's own flags out of argv; false on a malformed one.
bool TakeOwnFlags(int& argc, char** argv, Options& options) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string value;
    if (TakeFlag(argv[i], "--test_shard=", value)) {
      if (std::sscanf(value.c_str(), "%d/%d", &options.shard, &options.shards) != 2 ||
          options.shards < 1 || options.shard < 0 || options.shard >= options.shards) {
        return false;
      }
      options.sharded = true;
    } else if (TakeFlag(argv[i], "--test_timeout=", value)) {
      options.timeout_seconds = std::atoi(value.c_str());
      if (options.timeout_seconds < 1) return false;
    } else if (TakeFlag(argv[i], "--test_times=", value)) {
      options.times_file = value;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return true;
}

// The threads of this process. A fork copies only the thread that calls it: a child forked
// while another thread ran (one a static initialiser started, say) would hold that thread's
// locks and half-made state with nobody to finish them, and would not be what a fresh
// program is. So the main checks before every fork that it is alone, and stops the run
// loudly when it is not. It starts no thread itself: it waits for its children with
// sigtimedwait, not with a watchdog thread.
int ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

bool AloneBeforeFork(const char* what) {
  const int threads = ThreadCount();
  if (threads == 1) return true;
  std::fprintf(stderr,
               "test main: %d threads run in this process before %s; each test is forked "
               "from it, which needs it to run one thread (a static initialiser must not "
               "start one)\n",
               threads, what);
  return false;
}

double Seconds(const timespec& from, const timespec& to) {
  return static_cast<double>(to.tv_sec - from.tv_sec) +
         static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e9;
}

// How a child ended: its exit code, 128 + the signal that ended it, -1 when it could not be
// made, -2 when it was still running after the time and was killed.
struct ChildEnd {
  int code = 0;
  double seconds = 0;
};

// The signal mask the program started with, which every child gets back; the main itself
// keeps SIGCHLD blocked so that it can wait for a child with a time limit.
sigset_t started_mask;

// Forks a child that runs `body` and exits with what it returns; the child leads a process
// group of its own, so that what it started (an X server, a program) ends with it, and it
// dies with this process (CTest killing a shard). Its output, standard and error, goes to
// `out_fd` when given.
template <typename Body>
ChildEnd RunChild(int timeout_seconds, int out_fd, Body body) {
  // What this process has buffered would be written again by the child's exit.
  std::fflush(nullptr);
  const pid_t parent = getpid();
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid < 0) return {-1, 0};
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    sigprocmask(SIG_SETMASK, &started_mask, nullptr);
    if (out_fd >= 0) {
      dup2(out_fd, STDOUT_FILENO);
      dup2(out_fd, STDERR_FILENO);
      close(out_fd);
    }
    // Through exit, so that the leak checker and the program's own exit handlers run as at
    // the end of a program.
    std::exit(body());
  }
  setpgid(pid, pid);

  ChildEnd end;
  int status = 0;
  const timespec deadline{start.tv_sec + timeout_seconds, start.tv_nsec};
  sigset_t child_signal;
  sigemptyset(&child_signal);
  sigaddset(&child_signal, SIGCHLD);
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return {-1, 0};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double left = Seconds(now, deadline);
    if (left <= 0) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      end.code = -2;
      break;
    }
    const timespec wait{
        static_cast<time_t>(left),
        static_cast<long>((left - static_cast<double>(static_cast<time_t>(left))) * 1e9)};
    sigtimedwait(&child_signal, nullptr, &wait);
  }
  // Helpers the test left behind end with it.
  kill(-pid, SIGKILL);
  timespec stop{};
  clock_gettime(CLOCK_MONOTONIC, &stop);
  end.seconds = Seconds(start, stop);
  if (end.code == -2) return end;
  end.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return end;
}

bool IsDisabled(const std::string& name) {
  return name.rfind("DISABLED_", 0) == 0 || name.find(".DISABLED_") != std::string::npos ||
         name.find("/DISABLED_") != std::string::npos;
}

// The full names of the tests the filter selects, as the program lists them: listed by a
// child, since GoogleTest applies its filter only inside a run.
bool SelectedTests(std::vector<std::string>& names) {
  int pipe_fds[2] = {-1, -1};
  if (pipe(pipe_fds) != 0) return false;
  // The list fits the pipe's buffer only for small programs, so it is read while the child
  // writes: the child is waited for after its output ends.
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(pipe_fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    dup2(pipe_fds[1], STDOUT_FILENO);
    GTEST_FLAG_SET(list_tests, true);
    const int code = RUN_ALL_TESTS();
    std::fflush(stdout);
    // A listing leaks nothing worth the leak checker's scan.
    _exit(code);
  }
  close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(pipe_fds[0], buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) text.append(buffer, static_cast<size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;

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
      continue;
    }
    const std::string name = suite + line.substr(line.find_first_not_of(' '));
    if (IsDisabled(name) && !GTEST_FLAG_GET(also_run_disabled_tests)) continue;
    names.push_back(name);
  }
  return true;
}

std::string Why(int code, int timeout_seconds) {
  if (code == -1) return "could not start";
  if (code == -2) return "still running after " + std::to_string(timeout_seconds) + " s";
  if (code > 128) return "signal " + std::to_string(code - 128);
  return "exit code " + std::to_string(code);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!TakeOwnFlags(argc, argv, options)) {
    std::fprintf(stderr,
                 "test main: --test_shard=I/N needs 0 <= I < N, --test_timeout=S a number of "
                 "seconds\n");
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // A death test's child, started again by GoogleTest with its one test, runs it here.
  if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return RUN_ALL_TESTS();
  // By hand, a filter without patterns names one test at most: it runs in place.
  const std::string pattern = GTEST_FLAG_GET(filter);
  if (!options.sharded && pattern.find_first_of("*?:-") == std::string::npos) {
    return RUN_ALL_TESTS();
  }

  sigset_t child_signal;
  sigemptyset(&child_signal);
  sigaddset(&child_signal, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child_signal, &started_mask);

  if (!AloneBeforeFork("its tests are listed")) return 1;
  std::vector<std::string> selected;
  if (!SelectedTests(selected)) {
    std::fprintf(stderr, "test main: the program could not list its tests\n");
    return 1;
  }
  if (!options.sharded && selected.size() <= 1) {
    sigprocmask(SIG_SETMASK, &started_mask, nullptr);
    return RUN_ALL_TESTS();
  }
  std::vector<std::string> names;
  for (size_t i = 0; i < selected.size(); ++i) {
    if (static_cast<int>(i % static_cast<size_t>(options.shards)) == options.shard) {
      names.push_back(selected[i]);
    }
  }

  FILE* times = nullptr;
  if (!options.times_file.empty()) {
    const size_t slash = options.times_file.rfind('/');
    if (slash != std::string::npos) mkdir(options.times_file.substr(0, slash).c_str(), 0755);
    times = std::fopen(options.times_file.c_str(), "w");
  }

  // A child's output is kept in memory and shown when its test fails: a passing test's
  // lines would bury the failures among thousands.
  const int output = memfd_create("test output", MFD_CLOEXEC);
  if (output < 0) {
    std::perror("test main: memfd_create");
    return 1;
  }
  std::vector<std::string> failed;
  for (const std::string& name : names) {
    std::printf("[ RUN      ] %s\n", name.c_str());
    if (!AloneBeforeFork(("the test " + name + " starts").c_str())) return 1;
    if (ftruncate(output, 0) != 0 || lseek(output, 0, SEEK_SET) != 0) {
      std::perror("test main: the output of a test");
      return 1;
    }
    const ChildEnd end = RunChild(options.timeout_seconds, output, [&name] {
      GTEST_FLAG_SET(filter, name);
      return RUN_ALL_TESTS();
    });
    const long milliseconds = static_cast<long>(end.seconds * 1000);
    if (end.code == 0) {
      std::printf("[       OK ] %s (%ld ms)\n", name.c_str(), milliseconds);
    } else {
      std::fflush(stdout);
      lseek(output, 0, SEEK_SET);
      char buffer[4096];
      ssize_t got = 0;
      while ((got = read(output, buffer, sizeof(buffer))) > 0) {
        fwrite(buffer, 1, static_cast<size_t>(got), stdout);
      }
      const std::string why = Why(end.code, options.timeout_seconds);
      std::printf("[  FAILED  ] %s (%s, %ld ms)\n", name.c_str(), why.c_str(), milliseconds);
      failed.push_back(name + " (" + why + ")");
    }
    if (times != nullptr) {
      std::fprintf(times, "%.3f\t%s\t%s\n", end.seconds, end.code == 0 ? "passed" : "failed",
                   name.c_str());
    }
  }
  close(output);
  if (times != nullptr) std::fclose(times);

  std::printf("[==========] %zu tests ran, each in a process of its own.\n", names.size());
  std::printf("[  PASSED  ] %zu tests.\n", names.size() - failed.size());
  if (!failed.empty()) {
    std::printf("[  FAILED  ] %zu tests, listed below:\n", failed.size());
    for (const std::string& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
  }
  std::fflush(stdout);
  return failed.empty() ? 0 : 1;
}
