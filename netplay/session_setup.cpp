/*
 * Brings the two players together, picks the input delay from measured round trips and hands over
 * to the settings and saves transfer. RunSessionSetup drives this on the calling thread and learns
 * what other threads found out through the shared Session record, whose lock it holds in its wait
 * loop except while waiting or showing text. Failures go to ShowSetupFailure, which does not
 * return, so the code after such a call runs only on success.
 */
#include "netplay/session_setup.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "base/paths.h"
#include "netplay/datagram.h"
#include "netplay/frame_step.h"
#include "netplay/lockstep_hash.h"
#include "netplay/netplay.h"
#include "netplay/saves_transfer.h"
#include "netplay/session.h"

namespace qv::netplay {
namespace {

constexpr int64_t kNoAnswerAfterNs = 10'000'000'000;
constexpr int64_t kFrameUs = 16667;

constexpr const char* kJoining = "Online co-op: joining player 1's game...";
constexpr const char* kNoAnswer =
    "Online co-op: joining player 1's game... (no answer yet)\n\nCheck that player 1's game is "
    "waiting for you, that the address and port are the ones it shows, and that player 1 "
    "allowed the game through Windows Firewall (or forwarded the port on their router).";
constexpr const char* kFirewallNote =
    "\n\nIf Windows asks whether to let the game use the network, allow it.";

// The callbacks are copied first, so the pointer tested is the one called. With no window set the
// text is dropped.
void Show(const std::string& text) {
  const CoopWindowCallbacks window = GetCoopWindowCallbacks();
  if (window.show != nullptr) window.show(text);
}

bool Cancelled() {
  const CoopWindowCallbacks window = GetCoopWindowCallbacks();
  return window.cancelled != nullptr && window.cancelled();
}

// The port in host order (the record keeps it as it goes on the wire).
uint32_t BoundPort(const Session& s) {
  // Reading the bytes in memory order gives the same number on any host: 47100 is stored as 183,
  // 252, and 183 * 256 + 252 is 47100 again.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&s.bound_port);
  return (static_cast<uint32_t>(bytes[0]) << 8) | bytes[1];
}

}  // namespace

std::string WaitingText() {
  Session& s = EnsureSession();
  const std::string port = std::to_string(BoundPort(s));
  std::string text = "Online co-op: waiting for player 2 to join.\n\n";
  // The router's address already carries its port; the STUN and LAN addresses do not, so the bound
  // port is added to those.
  if (!s.router_address.empty()) {
    text += "Your friend types this on their Network tab:\n\n    " + s.router_address;
  } else {
    text += "Your friend types ";
    text += s.stun_address.empty() ? "your internet address and port " + port
                                   : s.stun_address + ":" + port;
    text += " on their Network tab.";
    // With a double NAT the text below says that the router did open the port, which this advice
    // would contradict.
    if (!s.double_nat) {
      text += "\n\nYour router didn't open the port by itself: forward UDP port " + port +
              " to this PC in the router's settings first.";
    }
  }
  if (s.double_nat) {
    text +=
        "\n\nYour router opened the port, but another router or your internet provider sits "
        "in front of it, so player 2 may not get through. If they can't, let player 2 host "
        "instead, or use streaming (see the README).";
  }
  if (!s.lan_address.empty()) {
    text +=
        "\n\nA friend on the same home network types " + s.lan_address + ":" + port + " instead.";
  }
  if (s.refused_other_version) {
    text +=
        "\n\nSomeone with a different version of Veskara tried to join: both players need the "
        "same update, on the same kind of PC (a Windows on ARM laptop and a regular PC can't "
        "play together).";
  }
  return text + kFirewallNote;
}

void ShowSetupFailure(const std::string& text) {
  log::Write(log::Severity::kError, "netplay: %s", text.c_str());
  Session& s = EnsureSession();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // The lock covers just this write. Held through the loop below, it would shut other threads
    // out of the record for as long as the player reads.
    s.partner_gone = true;
  }
  const CoopWindowCallbacks window = GetCoopWindowCallbacks();
  // Under --no-dialogs nobody may be at the screen to close the window.
  if (window.show != nullptr && window.cancelled != nullptr && !app::GetPaths().no_dialogs) {
    // Both callbacks are needed: without cancelled, the loop could not learn that the player
    // closed the window.
    window.show("Online co-op can't start.\n\n" + text + "\n\nClose this window to quit.");
    // The player reads why, then closes the window.
    while (!window.cancelled() && !(window.failed != nullptr && window.failed())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  QuitSession("the session couldn't start");
}

// The list must not be empty, since the median is read by index; MeasureRoundTrip returns early in
// that case. It comes by value, so sorting leaves the session's own list in order of arrival.
uint32_t InputDelayForRoundTrips(std::vector<int64_t> round_trips, int64_t* median_us) {
  std::sort(round_trips.begin(), round_trips.end());
  const int64_t t = round_trips[round_trips.size() / 2];
  if (median_us != nullptr) *median_us = t;
  // Adding kFrameUs - 1 rounds up: a round trip of 100000 us is 50000 one way, so 3 frames and a
  // delay of 5. 600000 us gives 18 + 2, cut to 15; 0 gives 2, raised to 3.
  const int64_t frames = (t / 2 + kFrameUs - 1) / kFrameUs;
  return static_cast<uint32_t>(std::clamp<int64_t>(frames + 2, 3, 15));
}

void MeasureRoundTrip() {
  Session& s = EnsureSession();
  for (int i = 0; i < 8; ++i) {
    Datagram ping;
    {
      std::lock_guard<std::mutex> hold(s.lock);
      // The record gets the stamp before the ping leaves, so it is already there when the pong
      // arrives.
      s.last_ping_us = SessionNow() / 1000;
      ping = BuildPing(static_cast<uint64_t>(s.last_ping_us));
    }
    Send(ping);
    // The lock is free during the sleep, so pongs can be recorded meanwhile; the last sleep leaves
    // the eighth ping 60 ms for its answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.round_trips.empty()) return;
  int64_t median_us = 0;
  const uint32_t delay = InputDelayForRoundTrips(s.round_trips, &median_us);
  // A fixed delay wins over the measured one, and the log line gives the delay in use either way.
  if (!s.delay_fixed) s.input_delay = delay;
  log::Write(log::Severity::kAlways, "netplay: round trip %lld ms, input delay %d frames",
             static_cast<long long>(median_us / 1000), static_cast<int>(s.input_delay));
}

void RunSessionSetup() {
  StartIfConfigured();
  Session& s = EnsureSession();
  if (!s.active) return;
  if (!s.error_text.empty()) ShowSetupFailure(s.error_text);

  std::unique_lock<std::mutex> hold(s.lock);
  const bool player1 = s.is_player1;
  log::Write(log::Severity::kAlways, "netplay: waiting for %s",
             player1 ? "player 2 to join" : "player 1");
  const int64_t start_ns = SessionNow();
  hold.unlock();
  Show(player1 ? WaitingText() : kJoining);
  hold.lock();
  bool no_answer_shown = false;
  bool refusal_shown = false;
  while (!s.connected.load()) {
    // Repeated on each pass, because UDP may lose a request and player 1 may not be listening yet.
    if (!player1) Send(BuildJoinRequest(RunningBuildId()));
    // Waiting gives up the lock. The 200 ms limit keeps the join requests, the no-answer text and
    // the cancel check going when nothing arrives.
    s.wake.wait_for(hold, std::chrono::milliseconds(200));
    if (!s.error_text.empty()) {
      const std::string text = s.error_text;
      // ShowSetupFailure locks the same mutex, which is not recursive, so calling it with the lock
      // held would deadlock.
      hold.unlock();
      ShowSetupFailure(text);
    }
    if (!player1 && !no_answer_shown && SessionNow() - start_ns > kNoAnswerAfterNs) {
      no_answer_shown = true;
      hold.unlock();
      Show(kNoAnswer);
      hold.lock();
    }
    if (player1 && !refusal_shown && s.refused_other_version) {
      // WaitingText now includes the other-version note; the flag keeps later passes from showing
      // it again.
      refusal_shown = true;
      hold.unlock();
      Show(WaitingText());
      hold.lock();
    }
    // The cancelled callback runs with the lock held here, so it must not lock the record itself.
    if (Cancelled()) {
      hold.unlock();
      QuitSession("cancelled while waiting");
    }
  }
  hold.unlock();

  // The pings are done before SendSaves starts, so the transfer's own traffic does not lengthen
  // the measured times.
  if (player1) MeasureRoundTrip();
  Show(player1 ? "Online co-op: player 2 joined. Sending them your settings and saves..."
               : "Online co-op: joined. Receiving player 1's settings and saves...");
  if (player1) {
    if (!SendSaves()) ShowSetupFailure(ErrorText());
  } else {
    ReceiveSaves();
    const std::string error = ErrorText();
    if (!error.empty()) ShowSetupFailure(error);
    uint32_t delay = 0;
    {
      std::lock_guard<std::mutex> again(s.lock);
      delay = s.input_delay;
    }
    log::Write(log::Severity::kAlways, "netplay: input delay %d frames (player 1's choice)",
               static_cast<int>(delay));
  }
  Show("");
}

}  // namespace qv::netplay
