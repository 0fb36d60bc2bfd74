#include <atomic>
#include <utility>

#include "app/log.h"
#include "boot/boot.h"
#include "netplay/netplay.h"
#include "platform/process.h"

namespace qv::boot {
namespace {

std::atomic<bool> g_wrong_executable{false};

}  // namespace

bool BootXbe(std::vector<uint8_t> xbe, const std::string& xbe_name, const std::string&,
             const std::string&) {
  // Kept for the rest of the process, as the boot keeps the running executable.
  static auto* kept = new std::vector<uint8_t>();
  *kept = std::move(xbe);
  log::Write(log::Severity::Info, "boot: %s taken (%zu bytes), nothing started yet",
             xbe_name.c_str(), kept->size());
  return true;
}

bool WrongExecutable() {
  return g_wrong_executable.load();
}

void Exit(int32_t code) {
  netplay::Shutdown();
  log::Write(log::Severity::Always, "Exit (%d)", code);
  log::Flush();
  platform::ExitProcessNow(code);
}

}  // namespace qv::boot
