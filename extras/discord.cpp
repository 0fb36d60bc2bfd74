/*
 * Shows the game's status on Discord from a detached thread that owns the pipe, the last status
 * sent and the nonce as locals, so they need no lock. Start decides whether presence is wanted and
 * passes the application id on; the loop then sleeps, checks the switch, connects if it has no
 * pipe, asks the descriptor for its texts and sends them when they changed. A failure on the pipe
 * just drops it, and a later pass connects afresh.
 */
#include "extras/discord.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "base/game/game_info.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "extras/discord_frames.h"
#include "platform/discord_pipe.h"
#include "platform/host_clock.h"
#include "platform/host_thread.h"
#include "platform/host_time.h"
#include "platform/process.h"

namespace qv::discord {
namespace {

constexpr uint32_t kPassMilliseconds = 2000;
constexpr uint32_t kReplyMilliseconds = 300;
// Counted from the start of an attempt, whether it succeeded or not.
constexpr int64_t kReconnectNanoseconds = 20'000'000'000;
constexpr int kPipeCount = 10;

log::LineBudget g_status_lines{20};

int64_t HostUtcSeconds() {
  return platform::UtcNow100ns() / 10'000'000;
}

void HostSleep(uint32_t milliseconds) {
  platform::SleepNanoseconds(static_cast<int64_t>(milliseconds) * 1'000'000);
}

constexpr WorkerClock kHostClock{&platform::MonotonicNanoseconds, &HostUtcSeconds, &HostSleep};
std::atomic<const WorkerClock*> g_clock{&kHostClock};

bool Send(platform::DiscordPipe& pipe, const std::string& frame) {
  return pipe.Write(frame.data(), frame.size());
}

// Drops whatever the Discord client sent; its replies are never looked at. False when
// the pipe failed.
bool Drain(platform::DiscordPipe& pipe) {
  // Unread replies would pile up in the pipe. This is also how a hang-up is noticed while the
  // status stays the same and nothing is sent.
  for (;;) {
    size_t waiting = 0;
    if (!pipe.BytesWaiting(waiting)) return false;
    if (waiting == 0) return true;
    if (!pipe.Discard(waiting)) return false;
  }
}

// Adds in unsigned arithmetic because signed overflow is undefined; 2147483647 is followed by
// -2147483648.
int32_t NextNonce(int32_t nonce) {
  return static_cast<int32_t>(static_cast<uint32_t>(nonce) + 1);
}

}  // namespace

void Start() {
  const settings::Settings& s = settings::Get();
  if (!s.discord_enabled) return;
  // An id from the settings goes before the descriptor's.
  std::string id = s.discord_app_id.Get();
  if (id.empty()) id = GetGameInfo().discord_app_id;
  if (id.empty()) {
    log::Write(log::Severity::kAlways, "discord: no application id for this game, status off");
    return;
  }
  // std::thread throws when no thread can be made; caught here, that costs the presence and not
  // the game.
  try {
    std::thread(&WorkerLoop, std::move(id)).detach();
  } catch (const std::system_error&) {
    log::Write(log::Severity::kWarn, "discord: the worker thread could not be started");
  }
}

void WorkerLoop(std::string application_id) {
  platform::SetCurrentThreadName("discord");
  // Copied once, so a later change of the test clock does not reach a running worker.
  const WorkerClock clock = *g_clock.load();
  const GameInfo& game = GetGameInfo();
  const uint32_t pid = platform::CurrentProcessId();
  // Discord counts the time played from here, across reconnections.
  const int64_t start_time = clock.utc_seconds();
  std::unique_ptr<platform::DiscordPipe> pipe;
  // Already due, so the first pass tries to connect without waiting 20 s.
  int64_t next_connection = clock.steady_nanoseconds();
  std::string last_status;  // details, LF, state; empty when nothing was sent on this pipe
  int32_t nonce = 0;        // kept across reconnections
  bool not_running_logged = false;

  for (;;) {
    clock.sleep_milliseconds(kPassMilliseconds);
    // The menu may switch it at any time; this pass sees what it holds now.
    if (!settings::Get().discord_enabled) {
      if (pipe) {
        // The clearing takes a nonce of its own. Its send result does not matter, as the pipe is
        // closed next. next_connection is left alone, so switching back on soon still waits out
        // the rest of the 20 s.
        nonce = NextNonce(nonce);
        Send(*pipe, Frame(kCommandOpcode, ClearActivityPayload(pid, nonce)));
        pipe.reset();
        last_status.clear();
      }
      continue;
    }

    if (!pipe) {
      const int64_t now = clock.steady_nanoseconds();
      if (now < next_connection) continue;
      // Set before trying, so failed attempts are spaced as well.
      next_connection = now + kReconnectNanoseconds;
      for (int n = 0; n < kPipeCount && !pipe; ++n) pipe = platform::DiscordPipe::Open(n);
      if (!pipe) {
        if (!not_running_logged) {
          not_running_logged = true;
          log::Write(log::Severity::kAlways,
                     "discord: Discord isn't running, trying again now and then");
        }
        continue;
      }
      if (!Send(*pipe, Frame(kHandshakeOpcode, HandshakePayload(application_id)))) {
        pipe.reset();
        continue;
      }
      // Leaves the client time to answer or hang up, so that a refused handshake can fail in Drain
      // before "connected" is logged.
      clock.sleep_milliseconds(kReplyMilliseconds);
      if (!Drain(*pipe)) {
        pipe.reset();
        continue;
      }
      log::Write(log::Severity::kAlways, "discord: connected");
      last_status.clear();
    }

    std::string details;
    std::string state;
    if (game.presence_details != nullptr) game.presence_details(&details);
    if (game.presence_state != nullptr) game.presence_state(&state);
    if (details.empty()) details = "In the menus";
    // The LF keeps the two parts apart in the comparison. As details is never empty here, a
    // cleared last_status always differs and the first status on a new pipe is sent.
    std::string status = details + "\n" + state;
    if (status != last_status) {
      nonce = NextNonce(nonce);
      if (!Send(*pipe, Frame(kCommandOpcode,
                             SetActivityPayload(pid, details, state, start_time, nonce)))) {
        log::Write(log::Severity::kAlways, "discord: connection closed");
        pipe.reset();
        continue;
      }
      // Reached only after a successful send.
      last_status = std::move(status);
      if (g_status_lines.Take())
        log::Write(log::Severity::kInfo, "discord: status \"%s\"%s%s", details.c_str(),
                   state.empty() ? "" : " / ", state.c_str());
    }
    if (!Drain(*pipe)) {
      log::Write(log::Severity::kAlways, "discord: connection closed");
      pipe.reset();
    }
  }
}

void SetWorkerClockForTest(const WorkerClock* clock) {
  g_clock.store(clock != nullptr ? clock : &kHostClock);
}

}  // namespace qv::discord
