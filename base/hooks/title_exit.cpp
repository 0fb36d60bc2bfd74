/*
 * Routes the title's exit and relaunch through a replaceable table behind one atomic pointer, with
 * a logging default until a table is set. The launch path has its own mutex because a string
 * cannot be swapped atomically; the display address is a plain atomic.
 */
#include "base/hooks/title_exit.h"

#include <mutex>

#include "base/log.h"
#include "platform/process.h"

namespace qv::hooks {
namespace {

void LogAndExit(int32_t code) {
  log::Write(log::Severity::kAlways, "Exit (%d)", code);
  log::Flush();
  platform::ExitProcessNow(code);
}

const TitleExit kDefault = {
    &LogAndExit,
    [](const char*) { LogAndExit(1); },
};

std::atomic<const TitleExit*>& Slot() {
  static std::atomic<const TitleExit*> slot{&kDefault};
  return slot;
}

std::atomic<uint32_t> g_saved_display{0};

struct LaunchPath {
  std::mutex mutex;
  std::string path;
};

LaunchPath& GetLaunchPath() {
  static auto* path = new LaunchPath();
  return *path;
}

}  // namespace

void SetTitleExit(const TitleExit& title_exit) {
  // The copy is never freed, because GetTitleExit hands out references that callers may still
  // hold.
  Slot().store(new TitleExit(title_exit));
}

const TitleExit& GetTitleExit() {
  return *Slot().load();
}

void ExitTitle(int32_t code) {
  GetTitleExit().exit(code);
  // Ends the process even if the slot's function returns, which keeps the [[noreturn]] promise.
  platform::ExitProcessNow(code);
}

void RelaunchTitle(const char* image) {
  GetTitleExit().relaunch(image);
  platform::ExitProcessNow(1);
}

std::string LaunchDataPath() {
  LaunchPath& p = GetLaunchPath();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.path;
}

void SetLaunchDataPath(const std::string& path) {
  LaunchPath& p = GetLaunchPath();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.path = path;
}

uint32_t SavedDisplayAddress() {
  return g_saved_display.load();
}

void SetSavedDisplayAddress(uint32_t address) {
  g_saved_display.store(address);
}

}  // namespace qv::hooks
