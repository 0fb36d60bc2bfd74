#include "platform/process_dump.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/crash.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// The stack words shown per thread: enough for the frames of a wait.
constexpr uint64_t kStackBytes = 16 * 1024;

struct Mapping {
  uint64_t begin = 0;
  uint64_t end = 0;
  bool readable = false;
};

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ReadFd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

std::vector<Mapping> ParseMaps(const std::string& maps) {
  std::vector<Mapping> out;
  std::istringstream lines(maps);
  for (std::string line; std::getline(lines, line);) {
    Mapping m;
    char* rest = nullptr;
    m.begin = std::strtoull(line.c_str(), &rest, 16);
    if (rest == nullptr || *rest != '-') continue;
    m.end = std::strtoull(rest + 1, &rest, 16);
    m.readable = rest != nullptr && rest[0] == ' ' && rest[1] == 'r';
    out.push_back(m);
  }
  return out;
}

bool ReadRemote(uint32_t pid, uint64_t address, void* out, size_t size) {
  struct iovec local {
    out, size
  };
  struct iovec remote {
    reinterpret_cast<void*>(address), size
  };
  return ::process_vm_readv(static_cast<pid_t>(pid), &local, 1, &remote, 1, 0) ==
         static_cast<ssize_t>(size);
}

// The memory read that the process must allow, tried on its first readable page.
bool MemoryIsReadable(uint32_t pid, const std::vector<Mapping>& maps) {
  for (const Mapping& m : maps) {
    if (!m.readable) continue;
    uint64_t word = 0;
    if (ReadRemote(pid, m.begin, &word, sizeof word)) return true;
    if (errno == EPERM || errno == ESRCH) return false;
  }
  return false;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

void WriteStackWords(const CrashReport& report, uint32_t pid, uint64_t sp,
                     const std::vector<Mapping>& maps) {
  auto it = std::find_if(maps.begin(), maps.end(),
                         [sp](const Mapping& m) { return sp >= m.begin && sp < m.end; });
  if (it == maps.end() || !it->readable) {
    report.Print("  stack pointer outside readable memory\n");
    return;
  }
  uint64_t begin = sp & ~7ull;
  uint64_t size = std::min(kStackBytes, it->end - begin);
  std::vector<uint64_t> words(size / 8);
  if (words.empty() || !ReadRemote(pid, begin, words.data(), words.size() * 8)) {
    report.Print("  stack not readable (errno %d)\n", errno);
    return;
  }
  for (size_t i = 0; i < words.size(); i += 4) {
    report.Print("  %016llx:", static_cast<unsigned long long>(begin + 8 * i));
    for (size_t j = i; j < std::min(words.size(), i + 4); ++j) {
      report.Print(" %016llx", static_cast<unsigned long long>(words[j]));
    }
    report.Print("\n");
  }
}

void WriteThread(const CrashReport& report, uint32_t pid, const fs::path& task,
                 const std::vector<Mapping>& maps) {
  std::string name = Trimmed(ReadWholeFile(task / "comm"));
  std::string stat = ReadWholeFile(task / "stat");
  size_t close = stat.rfind(')');
  char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
  report.Print("\nthread %s (%s), state %c\n", task.filename().c_str(), name.c_str(), state);

  // "<call> <six arguments> <sp> <pc>", "-1 <sp> <pc>" outside a call, or "running".
  std::istringstream syscall(ReadWholeFile(task / "syscall"));
  std::vector<std::string> fields;
  for (std::string field; syscall >> field;) fields.push_back(field);
  if (fields.size() < 3) {
    report.Print("  %s\n", fields.empty() ? "registers not readable" : fields[0].c_str());
    return;
  }
  uint64_t sp = std::strtoull(fields[fields.size() - 2].c_str(), nullptr, 16);
  uint64_t pc = std::strtoull(fields[fields.size() - 1].c_str(), nullptr, 16);
  report.Print("  system call %s, stack pointer 0x%016llx, instruction 0x%016llx\n",
               fields[0].c_str(), static_cast<unsigned long long>(sp),
               static_cast<unsigned long long>(pc));
  WriteStackWords(report, pid, sp, maps);
}

void WriteReport(const CrashReport& report, uint32_t pid, const fs::path& folder,
                 const std::string& maps_text, const std::vector<Mapping>& maps) {
  std::string name = Trimmed(ReadWholeFile(folder / "comm"));
  report.Print("process report of %u (%s)\n", pid, name.c_str());
  std::error_code ec;
  report.Print("executable: %s\n", fs::read_symlink(folder / "exe", ec).c_str());
  std::string command = ReadWholeFile(folder / "cmdline");
  std::replace(command.begin(), command.end(), '\0', ' ');
  report.Print("command line: %s\n", Trimmed(command).c_str());

  std::vector<fs::path> tasks;
  for (fs::directory_iterator it(folder / "task", ec), end; !ec && it != end; it.increment(ec)) {
    tasks.push_back(it->path());
  }
  std::sort(tasks.begin(), tasks.end(), [](const fs::path& a, const fs::path& b) {
    return std::strtoul(a.filename().c_str(), nullptr, 10) <
           std::strtoul(b.filename().c_str(), nullptr, 10);
  });
  report.Print("threads: %zu\n", tasks.size());
  for (const fs::path& task : tasks) WriteThread(report, pid, task, maps);

  report.Print("\nopen files:\n");
  std::vector<std::pair<unsigned long, std::string>> files;
  for (fs::directory_iterator it(folder / "fd", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code link_error;
    fs::path target = fs::read_symlink(it->path(), link_error);
    files.emplace_back(std::strtoul(it->path().filename().c_str(), nullptr, 10),
                       link_error ? std::string("?") : target.string());
  }
  std::sort(files.begin(), files.end());
  for (const auto& [fd, target] : files) report.Print("  %lu -> %s\n", fd, target.c_str());

  report.Print("\nmemory map:\n");
  report.Write(maps_text.data(), maps_text.size());
  report.Print("\nend of report\n");
}

}  // namespace

bool WriteProcessDump(uint32_t process_id, const fs::path& file) {
  fs::path folder = "/proc/" + std::to_string(process_id);
  // Open: the memory map must be readable and so must the memory itself.
  int maps_fd = -1;
  std::string maps_text;
  std::vector<Mapping> maps;
  if (process_id != 0) maps_fd = ::open((folder / "maps").c_str(), O_RDONLY | O_CLOEXEC);
  if (maps_fd >= 0) {
    maps_text = ReadFd(maps_fd);
    maps = ParseMaps(maps_text);
    ::close(maps_fd);
  }
  bool opened = maps_fd >= 0 && MemoryIsReadable(process_id, maps);

  CrashReport report;
  bool created = report.Create(file.c_str());
  if (opened && created) WriteReport(report, process_id, folder, maps_text, maps);
  report.Close();
  return opened && created;
}

bool StartProcessReader(const fs::path& program, const std::vector<std::string>& args) {
  // Everything the children need is built before fork: after it, only calls that
  // are safe in a copy of a threaded process.
  std::string path = program.string();
  std::vector<std::string> storage;
  storage.push_back(path);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int go[2], report[2];
  if (::pipe2(go, O_CLOEXEC) != 0) return false;
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(go[0]);
    ::close(go[1]);
    return false;
  }
  // The middle child ends at once, so the reader has no parent left to wait for it.
  pid_t middle = ::fork();
  if (middle == 0) {
    pid_t reader = ::fork();
    if (reader == 0) {
      char byte;
      while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
      if (::close_range(3, ~0u, 0) != 0) {
        for (int fd = 3; fd < 4096; ++fd) ::close(fd);
      }
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    int32_t value = reader;
    ssize_t n = ::write(report[1], &value, sizeof value);
    ::_exit(n == sizeof value ? 0 : 1);
  }
  ::close(go[0]);
  ::close(report[1]);
  int32_t reader = -1;
  if (middle > 0) {
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (::read(report[0], &reader, sizeof reader) != sizeof reader) reader = -1;
  }
  ::close(report[0]);
  // Where ptrace is limited to a process's descendants, the reader must be let in.
  if (reader > 0) ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(reader), 0, 0, 0);
  ssize_t sent = ::write(go[1], "g", 1);
  (void)sent;
  ::close(go[1]);
  return reader > 0;
}

}  // namespace qv::platform
