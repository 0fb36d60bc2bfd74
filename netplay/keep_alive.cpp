/*
 * Loops on a thread of its own: wait, take the next round number, renew the port mapping if it is
 * due, send if connected. The round counter is atomic because tests read and move it while the
 * loop runs.
 */
#include "netplay/keep_alive.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "netplay/datagram.h"
#include "netplay/port_mapping.h"
#include "netplay/session.h"
#include "platform/host_thread.h"

namespace qv::netplay {
namespace {

constexpr std::chrono::milliseconds kRound{500};
// Rounds of an hour: the router's lease lasts four.
constexpr uint32_t kRenewalRounds = 7200;

std::atomic<uint32_t> g_next_round{1};

void SleepUntil(std::chrono::steady_clock::time_point due) {
  using Clock = std::chrono::steady_clock;
  // Rounding up keeps a remainder under 1 ms from becoming a zero sleep that spins.
  for (Clock::time_point now = Clock::now(); now < due; now = Clock::now())
    std::this_thread::sleep_for(std::chrono::ceil<std::chrono::milliseconds>(due - now));
}

}  // namespace

void KeepAliveThread() {
  platform::SetCurrentThreadName("netplay keep-alive");
  Session& s = EnsureSession();
  const Datagram alive = BuildAlive();
  const Datagram left = BuildLeft();
  for (;;) {
    // Counted from now, so time spent renewing or sending lengthens the period and missed rounds
    // are not made up.
    SleepUntil(std::chrono::steady_clock::now() + kRound);
    const uint32_t round = g_next_round.fetch_add(1);
    if (round % kRenewalRounds == 0 && PortMappingMade()) RenewPortMapping();
    // The partner's address and the socket no longer change once connected is set.
    if (s.connected.load()) Send(s, s.partner_gone.load() ? left : alive);
  }
}

uint32_t KeepAliveRound() {
  return g_next_round.load();
}

void SetKeepAliveRoundForTest(uint32_t round) {
  g_next_round.store(round);
}

}  // namespace qv::netplay
