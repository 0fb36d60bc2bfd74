/*
 * Runs an X server for a test and works on the windows programs show there. Start yields a display
 * name, WaitForShownWindow turns a title into a window id on that display, and the id then goes to
 * SendCloseRequest or the pixel readers. The window functions open a connection of their own and
 * close it before they return, so only the name and the id pass between them. Xlib's error handler
 * is process-wide; it is replaced while they work, and g_erred tells whose connection an error
 * came on.
 */
#include "platform/testing/xvfb.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include "platform/testing/eventually.h"

extern char** environ;

namespace qv::platform::testing {
namespace {

// Starts the program, looked up on PATH, and returns its pid without waiting, or -1. The child
// gets this process's environment with the extra entries put in place of those of the same name.
int Spawn(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& extra_environment) {
  std::vector<std::string> owned_args{program};
  owned_args.insert(owned_args.end(), args.begin(), args.end());
  // The pointers lead into owned_args, which must be complete by now: adding a string later could
  // move the others.
  std::vector<char*> argv;
  for (std::string& arg : owned_args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> owned_env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& extra : extra_environment) {
      // The '=' stays in the name, so "DISPLAY=:5" replaces "DISPLAY=:0" but leaves "DISPLAY_X=1"
      // alone.
      std::string name = extra.substr(0, extra.find('=') + 1);
      if (entry.rfind(name, 0) == 0) replaced = true;
    }
    if (!replaced) owned_env.push_back(entry);
  }
  owned_env.insert(owned_env.end(), extra_environment.begin(), extra_environment.end());
  std::vector<char*> envp;
  for (std::string& entry : owned_env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // No file actions are passed, so the child inherits descriptors not marked close-on-exec. Start
  // relies on this to hand the server its end of the pipe.
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
    return -1;
  return pid;
}

// The last connection an ignored error came on.
std::atomic<Display*> g_erred{nullptr};

// Windows of a program in this same process come and go while the tree is walked: an X
// error about one is not worth ending the process for, as Xlib's default handler does (and
// a process ended from inside Xlib may hang on its way out, holding the test until its time
// runs out).
int IgnoreError(Display* dpy, XErrorEvent*) {
  g_erred = dpy;
  return 0;
}

// Installs IgnoreError for a scope and puts the earlier handler back. The functions below declare
// it after opening their connection and close that connection inside the scope, so errors that
// arrive during the close are ignored too.
class IgnoredErrors {
 public:
  IgnoredErrors() : previous_(XSetErrorHandler(&IgnoreError)) {}
  ~IgnoredErrors() { XSetErrorHandler(previous_); }
  IgnoredErrors(const IgnoredErrors&) = delete;
  IgnoredErrors& operator=(const IgnoredErrors&) = delete;

 private:
  XErrorHandler previous_;
};

// Finds a viewable window with the name below `parent`, depth first.
::Window FindNamed(Display* dpy, ::Window parent, const std::string& title, Atom net_wm_name,
                   Atom utf8) {
  ::Window root_return, parent_return;
  ::Window* children = nullptr;
  unsigned int count = 0;
  // A window that vanished since its parent was listed fails here and counts as having no match
  // below it.
  if (XQueryTree(dpy, parent, &root_return, &parent_return, &children, &count) == 0) return 0;
  ::Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    bool viewable = XGetWindowAttributes(dpy, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable;
    std::string name;
    char* plain = nullptr;
    // The older name property comes first; _NET_WM_NAME is asked for only when that one gives
    // nothing.
    if (XFetchName(dpy, children[i], &plain) != 0 && plain != nullptr) {
      name = plain;
      XFree(plain);
    } else {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      // The length of 1024 counts 32-bit units, so up to 4096 bytes of a title are read.
      if (XGetWindowProperty(dpy, children[i], net_wm_name, 0, 1024, False, utf8, &type, &format,
                             &items, &after, &data) == Success &&
          data != nullptr) {
        name.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
      }
    }
    if (viewable && name == title) {
      found = children[i];
    } else {
      found = FindNamed(dpy, children[i], title, net_wm_name, utf8);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // A server stuck on a client that never lets go would hold the test until its time ran
  // out.
  int exit_code = 0;
  // This also reaps the server; after 10 seconds it is killed instead.
  WaitForChild(pid_, 10000, exit_code);
}

// When the server was spawned but gave no number, pid_ stays set, so the destructor still ends it.
bool XvfbServer::Start(std::string& error) {
  int fds[2];
  if (::pipe(fds) != 0) {
    error = "no pipe";
    return false;
  }
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  // -displayfd: the server takes a free display number and writes it to the pipe.
  pid_ = Spawn("Xvfb",
               {"-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x720x24", "-nolisten",
                "tcp", "-noreset"},
               {});
  ::close(fds[1]);
  if (pid_ <= 0) {
    ::close(fds[0]);
    error = "Xvfb cannot be started";
    return false;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // Waking every 200 ms lets the loop check its deadline while the server is silent.
    if (::poll(&p, 1, 200) <= 0) continue;
    char c;
    ssize_t n = ::read(fds[0], &c, 1);
    // The number ends at the newline: "99\n" gives ":99". This process has closed its write end,
    // so a server that exits early shows up as end of file rather than using up the 20 seconds.
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) {
    error = "Xvfb gave no display";
    return false;
  }
  display_ = ":" + number;
  return true;
}

// Returns 0 both when the display cannot be opened and when no such window showed up in time. The
// id outlives this connection because the window belongs to another client.
unsigned long WaitForShownWindow(const std::string& display, const std::string& title,
                                 uint32_t timeout_ms) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return 0;
  const IgnoredErrors ignored;
  Atom net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  ::Window found = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (found == 0 && std::chrono::steady_clock::now() < deadline) {
    found = FindNamed(dpy, DefaultRootWindow(dpy), title, net_wm_name, utf8);
    if (found == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(dpy);
  return found;
}

bool SendCloseRequest(const std::string& display, unsigned long window) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return false;
  const IgnoredErrors ignored;
  // Cleared first, since a new connection can get the address of a closed one, and an old error
  // would then look like this one's.
  g_erred = nullptr;
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask the server sends the event to the client that created the window. A nonzero
  // result only means that the request was queued; a bad window is reported later, as an error.
  bool sent = XSendEvent(dpy, window, False, NoEventMask, &event) != 0;
  // The server's answer, so that a window already gone fails here.
  XSync(dpy, False);
  sent = sent && g_erred.exchange(nullptr) != dpy;
  XCloseDisplay(dpy);
  // True means the request went out, not that the window has closed: that is up to the program.
  return sent;
}

// The outputs are written only on success, row by row from the top: pixel (x, y) is at y * width +
// x. The top byte is forced to 0xFF, so 0x123456 is stored as 0xFF123456.
bool ReadWindowPixels(const std::string& display, unsigned long window, uint32_t* width,
                      uint32_t* height, std::vector<uint32_t>* pixels) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return false;
  const IgnoredErrors ignored;
  XSync(dpy, False);
  XWindowAttributes attributes;
  bool read = false;
  if (XGetWindowAttributes(dpy, window, &attributes) != 0 && attributes.width > 0 &&
      attributes.height > 0) {
    XImage* image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    // Null when, for example, the window was unmapped or destroyed after its attributes were read.
    if (image != nullptr) {
      *width = static_cast<uint32_t>(attributes.width);
      *height = static_cast<uint32_t>(attributes.height);
      pixels->assign(size_t{*width} * *height, 0);
      for (uint32_t y = 0; y < *height; ++y)
        for (uint32_t x = 0; x < *width; ++x)
          (*pixels)[size_t{y} * *width + x] =
              0xFF000000u |
              (static_cast<uint32_t>(XGetPixel(image, static_cast<int>(x), static_cast<int>(y))) &
               0xFFFFFFu);
      XDestroyImage(image);
      read = true;
    }
  }
  XCloseDisplay(dpy);
  return read;
}

bool WaitForWindowPixels(const std::string& display, unsigned long window, const PixelCheck& shows,
                         uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels) {
  bool read = true;
  const bool seen = qv::testing::Eventually(
      [&] {
        read = ReadWindowPixels(display, window, width, height, pixels);
        // A failed read ends the wait at once, and `read` then turns the result to false. When the
        // time runs out, the outputs keep the last picture read.
        return !read || shows(*pixels, *width, *height);
      },
      std::chrono::seconds(5), std::chrono::milliseconds(50));
  return read && seen;
}

// The caller has to collect the child with ChildEnded or WaitForChild, or it stays a zombie after
// it ends.
int StartChild(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& environment) {
  return Spawn(program, args, environment);
}

// False while the child runs, but also once it has been collected: true comes at most once for a
// child.
bool ChildEnded(int pid, int& exit_code) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != pid) return false;
  // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

// False means that the child was killed at the deadline or could not be waited for, and exit_code
// is then untouched. The status is checked before the clock, so a child that ended during the last
// sleep still counts as ended, even with a timeout of 0.
bool WaitForChild(int pid, uint32_t timeout_ms, int& exit_code) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    // Such as a pid that is no child of this process or was collected already; retrying would not
    // help.
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace qv::platform::testing
