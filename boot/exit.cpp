// The orderly exit: every planned end of the process but a relaunch goes through here.

#include "base/log.h"
#include "boot/boot.h"
#include "boot/fs/device_map.h"
#include "netplay/netplay.h"
#include "platform/process.h"

namespace qv::boot {

void Exit(int32_t code) {
  netplay::Shutdown();
  fs::Unmount();
  log::Write(log::Severity::Always, "Exit (%d)", code);
  log::Flush();
  // At once: guest and service threads still run, so no exit handler or static
  // destructor may tear anything down under them.
  platform::ExitProcessNow(code);
}

}  // namespace qv::boot
