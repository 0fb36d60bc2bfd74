// The orderly exit: every planned end of the process but a relaunch goes through here.

#include "base/hooks/online_session.h"
#include "base/hooks/title_exit.h"
#include "base/log.h"
#include "boot/boot.h"
#include "boot/fs/device_map.h"
#include "boot/relaunch.h"
#include "platform/process.h"

namespace qv::boot {

void Exit(int32_t code) {
  hooks::GetOnlineSession().shutdown();
  fs::Unmount();
  log::Write(log::Severity::kAlways, "Exit (%d)", code);
  log::Flush();
  // At once: guest and service threads still run, so no exit handler or static
  // destructor may tear anything down under them.
  platform::ExitProcessNow(code);
}

void InstallTitleExit() {
  hooks::SetTitleExit({&Exit, &Relaunch});
}

}  // namespace qv::boot
