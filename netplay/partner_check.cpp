/*
 * Looks once at the co-op window and the partner's state, then either returns at once or never: a
 * cancel quits first, and a gone or silent partner is explained in the window until the player
 * closes it.
 */
#include "netplay/partner_check.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "netplay/netplay.h"
#include "netplay/session.h"

namespace qv::netplay {

void CheckPartnerDuringTransfer(const std::string& doing) {
  const CoopWindowCallbacks window = GetCoopWindowCallbacks();
  if (window.cancelled != nullptr && window.cancelled()) QuitSession("cancelled");
  Session& s = EnsureSession();
  int64_t last_receive_ns = 0;
  bool gone = false;
  {
    // Both values come from one hold, so they fit together; it ends before the wait below, which
    // would otherwise block the receive thread.
    std::lock_guard<std::mutex> hold(s.lock);
    last_receive_ns = s.last_receive_ns;
    gone = s.partner_gone.load();
  }
  if (SessionNow() - last_receive_ns <= kSilenceLimitNs && !gone) return;
  const std::string reason =
      (gone ? "the partner left while " : "the partner stopped answering while ") + doing;
  // Without both callbacks no text could be shown or close noticed, and the loop below would never
  // end.
  if (window.show == nullptr || window.cancelled == nullptr) QuitSession(reason);
  log::Write(log::Severity::kAlways, "netplay: %s", reason.c_str());
  window.show(std::string("Online co-op can't start.\n\n") +
              (gone ? "The other player left (they cancelled, or their game couldn't start: "
                      "their window says why)."
                    : "The other player stopped answering (their game closed, or the "
                      "connection was lost).") +
              "\n\nClose this window to quit.");
  // The player reads why, then closes the window.
  for (;;) {
    if (window.cancelled() || (window.failed != nullptr && window.failed())) QuitSession(reason);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace qv::netplay
