#pragma once
// Starting another program directly (never through a shell): at once, or held
// before it runs so that the parent can prepare for it under its process id.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::platform {

// Starts `program` with `args` after its own name, the parent's environment and
// `folder` as its current folder, inheriting no files but the standard streams.
// True when the new process runs.
bool StartProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::filesystem::path& folder);

// A child process that exists under its id but runs the program only once it is
// released; it inherits no files but the standard streams.
class HeldProcess {
 public:
  HeldProcess() = default;
  ~HeldProcess();
  HeldProcess(const HeldProcess&) = delete;
  HeldProcess& operator=(const HeldProcess&) = delete;

  // False, with the host's error number, when the process cannot be made.
  bool Start(const std::filesystem::path& program, const std::vector<std::string>& args,
             int& error);
  uint32_t Id() const { return static_cast<uint32_t>(pid_); }
  // Lets the child run the program; false, with the error number, when it could not.
  bool Release(int& error);
  // True once the child ended, with its exit code (128 + the signal that ended it);
  // never blocks.
  bool Ended(int& exit_code);

 private:
  int pid_ = -1;
  int gate_ = -1;    // the parent's end of the pipe the held child waits on
  int status_ = -1;  // the parent's end of the pipe that reports a failed start
  bool ended_ = false;
  int exit_code_ = 0;
};

}  // namespace qv::platform
