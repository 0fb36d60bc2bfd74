#pragma once
// For the window tests: an X server of their own (Xvfb on a display number it
// picks itself), a look at its windows, and a child program run on it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::platform::testing {

class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  // Asks the server to end and kills it when it has not within 10 s.
  ~XvfbServer();

  // False with the reason when the server cannot start (no Xvfb, no display).
  bool Start(std::string& error);
  // ":<n>"
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;
};

// The first viewable top-level window with the title, waiting at most the time;
// 0 when none appeared.
unsigned long WaitForShownWindow(const std::string& display, const std::string& title,
                                 uint32_t timeout_ms);
// Asks the window to close, as a window manager's close button does; false when the server
// refused (the window is gone).
bool SendCloseRequest(const std::string& display, unsigned long window);
// What the server shows of the window: width x height pixels 0xFFRRGGBB, top row first;
// false when the window cannot be read.
bool ReadWindowPixels(const std::string& display, unsigned long window, uint32_t* width,
                      uint32_t* height, std::vector<uint32_t>* pixels);
// Reads the window every 50 ms until the check accepts its pixels, for at most 5 s; false
// when a read fails or the time runs out. The last pixels read stay in the out arguments.
using PixelCheck =
    std::function<bool(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height)>;
bool WaitForWindowPixels(const std::string& display, unsigned long window, const PixelCheck& shows,
                         uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels);

// A child process with extra "NAME=value" environment entries; -1 on failure.
int StartChild(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& environment);
// True with the exit code once the child has ended; a running child is left running.
bool ChildEnded(int pid, int& exit_code);
// True with the exit code when the child ended within the time; otherwise it is killed.
bool WaitForChild(int pid, uint32_t timeout_ms, int& exit_code);

}  // namespace qv::platform::testing
